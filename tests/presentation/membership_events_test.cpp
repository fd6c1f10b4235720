// Joins, parts, quits, kicks, modes, topics and nickname changes, as the server sends them.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/registry_store.h"
#include "presentation/handlers.h"
#include "presentation/line_case.h"
#include "store/preferences.h"
#include "support/expected_lines.h"
#include "tabs/tab_bar.h"
#include "tabs/tab_list.h"

namespace zuvek::test {
namespace {

class MembershipLines : public LineCaseTest {};

TEST_P(MembershipLines, ShowsAndLogs) { RunCase(); }

INSTANTIATE_TEST_SUITE_P(
    Events, MembershipLines,
    ::testing::Values(
        LineCase{"JoinOfAnother",
                 {u"#x"},
                 ":Bob!bob@host JOIN :#x\r\n",
                 u"#x",
                 {Green(u"* Bob has joined #x")},
                 {"* Bob has joined #x"}},
        LineCase{"JoinWithoutColon",
                 {u"#x"},
                 ":Bob!bob@host JOIN #x\r\n",
                 u"#x",
                 {Green(u"* Bob has joined #x")},
                 {"* Bob has joined #x"}},
        LineCase{"JoinForNoTabIsDropped", {}, ":Bob!bob@host JOIN :#y\r\n", u"System", {}, {}},
        LineCase{"NickWithAngleBracketsIsEscaped",
                 {u"#x"},
                 ":B<o>b JOIN :#x\r\n",
                 u"#x",
                 {Green(u"* B&lt;o&gt;b has joined #x")},
                 {"* B<o>b has joined #x"}},
        LineCase{"OwnJoinOpensTheTab",
                 {},
                 ":Pat!pat@host JOIN :#x\r\n",
                 u"#x",
                 {Green(u"* Now talking in #x")},
                 {"* Now talking in #x"}},
        LineCase{"PartWithReason",
                 {u"#x"},
                 ":Bob PART #x :see you\r\n",
                 u"#x",
                 {Green(u"* Bob has left #x (see you)")},
                 {"* Bob has left #x (see you)"}},
        LineCase{"PartWithoutReason",
                 {u"#x"},
                 ":Bob PART #x\r\n",
                 u"#x",
                 {Green(u"* Bob has left #x")},
                 {"* Bob has left #x"}},
        LineCase{"PartWithColonChannel",
                 {u"#x"},
                 ":Bob PART :#x\r\n",
                 u"#x",
                 {Green(u"* Bob has left #x")},
                 {"* Bob has left #x"}},
        LineCase{"PartWithTrailingBlank",
                 {u"#x"},
                 ":Bob PART #x \r\n",
                 u"#x",
                 {Green(u"* Bob has left #x")},
                 {"* Bob has left #x"}},
        LineCase{"PartWithColonChannelAndReason",
                 {u"#x"},
                 ":Bob PART :#x :bye\r\n",
                 u"#x",
                 {Green(u"* Bob has left #x (bye)")},
                 {"* Bob has left #x (bye)"}},
        LineCase{"QuitWithEmptyReason",
                 {u"#x"},
                 ":srv 353 Pat = #x :Pat Bob\r\n:Bob!bob@host QUIT :\r\n",
                 u"#x",
                 {Green(u"* Bob has quit IRC ( )")},
                 {"* Bob has quit IRC ( )"}},
        LineCase{"QuitOfUntrackedUserShowsNothing",
                 {u"#x"},
                 ":Bob!bob@host QUIT :gone\r\n",
                 u"#x",
                 {},
                 {}},
        LineCase{"KickWithReason",
                 {u"#x"},
                 ":Op!op@host KICK #x Bob :spam\r\n",
                 u"#x",
                 {Red(u"* Op has kicked Bob (spam)")},
                 {"* Op has kicked Bob (spam)"}},
        LineCase{"KickWithoutReason",
                 {u"#x"},
                 ":Op KICK #x Bob\r\n",
                 u"#x",
                 {Red(u"* Op has kicked Bob ()")},
                 {"* Op has kicked Bob ()"}},
        LineCase{"KickWithoutVictimShowsNothing", {u"#x"}, ":Op KICK #x\r\n", u"#x", {}, {}},
        LineCase{"ChannelModeWithArguments",
                 {u"#x"},
                 ":Op!op@host MODE #x +ov Ann Bob\r\n",
                 u"#x",
                 {Red(u"Op sets mode: +ov Ann Bob")},
                 {"Op sets mode: +ov Ann Bob"}},
        LineCase{"ChannelModeWithTrailingArgument",
                 {u"#x"},
                 ":Op!op@host MODE #x +ov Ann :Bob\r\n",
                 u"#x",
                 {Red(u"Op sets mode: +ov Ann Bob")},
                 {"Op sets mode: +ov Ann Bob"}},
        LineCase{"ModeOfAnAmpersandChannel",
                 {u"&x"},
                 ":Op!op@host MODE &x +o :Ann\r\n",
                 u"&x",
                 {Red(u"Op sets mode: +o Ann")},
                 {"Op sets mode: +o Ann"}},
        LineCase{"ChannelModeWithoutArgumentsShowsNothing",
                 {u"#x"},
                 ":Op MODE #x +m\r\n",
                 u"#x",
                 {},
                 {}},
        LineCase{"UserModeGoesToSystemUnlogged",
                 {},
                 ":Pat MODE Pat :+i\r\n",
                 u"System",
                 {Red(u"Pat  sets mode: +i")},
                 {}},
        LineCase{"UserModeWithoutColonShowsNothing", {}, ":Pat MODE Pat +i\r\n", u"System", {}, {}},
        LineCase{"TopicChange",
                 {u"#x"},
                 ":Bob!bob@host TOPIC #x :new topic\r\n",
                 u"#x",
                 {Topic(u"Bob sets topic: new topic")},
                 {"(14:05): Bob sets topic: new topic"}},
        LineCase{"TopicCodesAreStrippedOnScreenButLogged",
                 {u"#x"},
                 ":Bob TOPIC #x :\x03"
                 "4red\x03 topic\r\n",
                 u"#x",
                 {Topic(u"Bob sets topic: red topic")},
                 {"(14:05): Bob sets topic: \x03"
                  "4red\x03 topic"}},
        LineCase{"TopicCleared", {u"#x"}, ":Bob TOPIC #x :\r\n", u"#x", {}, {}},
        LineCase{"TopicWithoutColon", {u"#x"}, ":Bob TOPIC #x\r\n", u"#x", {}, {}},
        LineCase{"TopicReply",
                 {u"#x"},
                 ":srv 332 Pat #x :the <topic>\r\n",
                 u"#x",
                 {Topic(u"* Current topic is the &lt;topic&gt;")},
                 {"(14:05): * Current topic is the <topic>"}},
        LineCase{"TopicReplyForNonHashChannel",
                 {u"&local"},
                 ":srv 332 Pat &local :t\r\n",
                 u"&local",
                 {},
                 {}}),
    LineCaseName);

TEST_F(PresentationTest, OwnJoinCreatesAndSelectsTheTab) {
  Receive(":Pat!pat@host JOIN :#x\r\n");
  EXPECT_EQ(TabNames(), (std::vector<std::u16string>{u"System", u"#x"}));
  EXPECT_EQ(window->tabs.CurrentTabName(), u"#x");
  EXPECT_EQ(Wire(), "");
}

TEST_F(PresentationTest, OwnJoinWithAllTabsInUseLeavesTheChannelAgain) {
  OpenTabs({u"#1", u"#2", u"#3", u"#4", u"#5", u"#6", u"#7", u"#8", u"#9"});
  Receive(":Pat!pat@host JOIN :#x\r\n");
  EXPECT_EQ(Wire(), "PART #x\r\n");
  EXPECT_EQ(window->tabs.FindTab(u"#x"), -1);
  EXPECT_EQ(Utf8Lines(SystemLines()),
            Utf8Lines({Red(u"* Failed to join #x, too many channels created")}));
  EXPECT_EQ(LogLines(u"#x"), std::vector<std::string>{});
}

// After a reconnection every channel is joined again; with all ten tabs in use the joins of
// the channels that have tabs must not be refused.
TEST_F(PresentationTest, OwnJoinOfAnOpenChannelWithAllTabsInUseKeepsIt) {
  OpenTabs({u"#1", u"#2", u"#3", u"#4", u"#5", u"#6", u"#7", u"#8", u"#9"});
  Receive(":Pat!pat@host JOIN :#5\r\n");
  EXPECT_EQ(Wire(), "");
  EXPECT_EQ(window->tabs.CurrentTabName(), u"#5");
  EXPECT_EQ(Utf8Lines(Lines(u"#5")), Utf8Lines({Green(u"* Now talking in #5")}));
  EXPECT_EQ(SystemLines(), std::vector<std::u16string>{});
}

TEST_F(PresentationTest, OwnPartClosesTheTabSilently) {
  OpenTabs({u"#x", u"#y"});
  window->tabs.SelectTabByName(u"#x");
  Receive(":Pat!pat@host PART #x :bye\r\n");
  EXPECT_EQ(TabNames(), (std::vector<std::u16string>{u"System", u"#y"}));
  EXPECT_EQ(window->tabs.CurrentTabName(), u"System");
  EXPECT_EQ(SystemLines(), std::vector<std::u16string>{});
  EXPECT_EQ(Lines(u"#y"), std::vector<std::u16string>{});
  EXPECT_EQ(LogLines(u"#x"), std::vector<std::string>{});
}

// A server's own PART of "System" would leave no tab to show status lines or take input.
TEST_F(PresentationTest, OwnPartOfSystemRemovesNothing) {
  OpenTabs({u"#x"});
  window->tabs.SelectTabByName(u"#x");
  Receive(":Pat!pat@host PART System\r\n:Pat!pat@host PART :system :bye\r\n");
  EXPECT_EQ(TabNames(), (std::vector<std::u16string>{u"System", u"#x"}));
  EXPECT_EQ(window->tabs.CurrentTabName(), u"#x");
  Receive(":srv NOTICE Pat :still here\r\n");
  EXPECT_EQ(SystemLines().size(), 1u);
}

TEST_F(PresentationTest, QuitShowsInEveryChannelTheUserShared) {
  OpenTabs({u"#a", u"#b", u"#c"});
  Receive(
      ":srv 353 Pat = #a :Pat @Bob\r\n:srv 353 Pat = #b :+Bob Ann\r\n:srv 353 Pat = #c :Ann\r\n"
      ":Bob!bob@host QUIT :Leaving now\r\n");
  for (const char16_t* channel : {u"#a", u"#b"}) {
    EXPECT_EQ(Utf8Lines(Lines(channel)), Utf8Lines({Green(u"* Bob has quit IRC (Leaving now)")}))
        << Utf16ToUtf8(channel);
    EXPECT_EQ(LogLines(channel), std::vector<std::string>{"* Bob has quit IRC (Leaving now)"});
  }
  EXPECT_EQ(Lines(u"#c"), std::vector<std::u16string>{});
}

TEST_F(PresentationTest, OwnKickMarksTheTabKickedAndKeepsIt) {
  OpenTabs({u"#x"});
  Receive(":Op!op@host KICK #x Pat :spam\r\n");
  EXPECT_EQ(Utf8Lines(Lines(u"#x")), Utf8Lines({Red(u"* Op has kicked Pat (spam)")}));
  EXPECT_TRUE(window->tabs.IsTabKicked(u"#x"));
  EXPECT_NE(window->tabs.FindTab(u"#x"), -1);
}

// Back in after a kick: closing the tab must part the channel again, not just drop the tab.
TEST_F(PresentationTest, OwnJoinAfterAKickClearsTheMark) {
  OpenTabs({u"#x"});
  window->loggedOn = true;
  Receive(":Op!op@host KICK #x Pat :spam\r\n");
  ASSERT_TRUE(window->tabs.IsTabKicked(u"#x"));
  Receive(":Pat!pat@host JOIN :#X\r\n");
  EXPECT_FALSE(window->tabs.IsTabKicked(u"#x"));
  window->tabs.SelectTabByName(u"#x");
  window->OnCommand(kCmdCloseCurrentTab);
  EXPECT_EQ(Wire(), "PART #x\r\n");
  EXPECT_GE(window->tabs.FindTab(u"#x"), 0);
}

TEST_F(PresentationTest, KickOfAnotherLeavesTheTabUnmarked) {
  OpenTabs({u"#x"});
  // Own-nickname tests compare exactly: "pat" is someone else.
  Receive(":Op KICK #x pat :spam\r\n");
  EXPECT_FALSE(window->tabs.IsTabKicked(u"#x"));
}

TEST_F(PresentationTest, NickChangeShowsInTheChannelsOfTheNewNick) {
  OpenTabs({u"#a", u"#b", u"#c", u"Bob"});
  Receive(
      ":srv 353 Pat = #a :Pat Bob\r\n:srv 353 Pat = #b :@Bob\r\n:srv 353 Pat = #c :Ann\r\n"
      ":Bob!bob@host NICK :Robert\r\n");
  const auto line = Green(u"* Bob changed name to Robert");
  EXPECT_EQ(Utf8Lines(Lines(u"#a")), Utf8Lines({line}));
  EXPECT_EQ(Utf8Lines(Lines(u"#b")), Utf8Lines({line}));
  EXPECT_EQ(Lines(u"#c"), std::vector<std::u16string>{});
  // The query tab keeps its name and gets no line.
  EXPECT_EQ(Lines(u"Bob"), std::vector<std::u16string>{});
  EXPECT_EQ(LogLines(u"#b"), std::vector<std::string>{"* Bob changed name to Robert"});
  EXPECT_EQ(Preferences().GetNick(), u"Pat");
}

// Every own NICK used to rewrite the whole settings file with two fsyncs on this thread.
TEST_F(PresentationTest, OwnNickChangesAreSavedOnceASecondAndAtExit) {
  OpenTabs({u"#a"});
  const std::string settings = home.ConfigFolder() + "/" + RegistryKeyFileName("Software\\Zuvek");
  std::string lines = ":srv 353 Pat = #a :Pat Bob\r\n:Pat!pat@host NICK :Patricia\r\n";
  for (int i = 0; i < 50; ++i) {
    lines += ":" + (i == 0 ? std::string("Patricia") : "Pat" + std::to_string(i - 1)) +
             " NICK :Pat" + std::to_string(i) + "\r\n";
  }
  Receive(lines);
  EXPECT_EQ(Lines(u"#a").front(), Green(u"* Pat changed name to Patricia"));
  EXPECT_EQ(Preferences().GetNick(), u"Pat49");
  EXPECT_EQ(window->session.OwnNick(), "Pat49");
  EXPECT_FALSE(std::filesystem::exists(settings)) << "saved on the line's path";
  ASSERT_TRUE(ui.Running(kSettingsSaveTimer));

  ui.Fire(kSettingsSaveTimer);
  EXPECT_FALSE(ui.Running(kSettingsSaveTimer));
  ASSERT_TRUE(std::filesystem::exists(settings));
  EXPECT_NE(TempHome::ReadFile(settings)->find("\"Pat49\""), std::string::npos);

  // A change still waiting for its timer is saved when the window goes.
  Receive(":Pat49 NICK :Patty\r\n");
  EXPECT_EQ(TempHome::ReadFile(settings)->find("\"Patty\""), std::string::npos);
  window->created = true;
  window->OnDestroy();
  EXPECT_NE(TempHome::ReadFile(settings)->find("\"Patty\""), std::string::npos);
}

// A nickname the server could not accept is not kept, from the wire or from an event.
TEST_F(PresentationTest, OwnNickChangeToAnUnusableNameIsNotKept) {
  Receive(":Pat!pat@host NICK :a b\r\n:Pat!pat@host NICK :a\rb\r\n");
  EXPECT_EQ(Preferences().GetNick(), u"Pat");
  IrcEvent event;
  event.type = EvNick;
  event.nick = u"Pat";
  event.text = std::u16string(u":n\0ul", 5);
  OnNick(*window, event);
  EXPECT_EQ(Preferences().GetNick(), u"Pat");
  EXPECT_FALSE(ui.Running(kSettingsSaveTimer));
}

TEST_F(PresentationTest, NothingIsLoggedWhileLoggingIsOff) {
  Preferences().SetLogging(0);
  OpenTabs({u"#x"});
  Receive(":Bob JOIN :#x\r\n:Bob TOPIC #x :hello\r\n");
  EXPECT_EQ(Lines(u"#x").size(), 2u);
  EXPECT_EQ(LogLines(u"#x"), std::vector<std::string>{});
}

}  // namespace
}  // namespace zuvek::test
