// Channel and private messages, actions, notices and the CTCP requests the client answers.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "app/main_window.h"
#include "input/input_aids.h"
#include "presentation/handlers.h"
#include "presentation/line_case.h"
#include "store/preferences.h"
#include "support/expected_lines.h"
#include "support/scoped_time_zone.h"
#include "tabs/tab_list.h"

namespace zuvek::test {
namespace {

class MessageLines : public LineCaseTest {};

TEST_P(MessageLines, ShowsAndLogs) { RunCase(); }

INSTANTIATE_TEST_SUITE_P(
    Events, MessageLines,
    ::testing::Values(
        LineCase{"ChannelMessageIsEscaped",
                 {u"#x"},
                 ":Ann!ann@host PRIVMSG #x :hello <b>\r\n",
                 u"#x",
                 {Message(u"Ann", u"hello &lt;b&gt;")},
                 {"Ann (14:05): hello <b>"}},
        LineCase{"ChannelMessageCodesBecomeMarkup",
                 {u"#x"},
                 ":Ann PRIVMSG #x :\x02"
                 "bold\r\n",
                 u"#x",
                 {Message(u"Ann", u"<b>bold</b>")},
                 {"Ann (14:05): \x02"
                  "bold"}},
        LineCase{"MessageNamingTheUserIsHighlighted",
                 {u"#x"},
                 ":Ann PRIVMSG #x :Pat: lunch?\r\n",
                 u"#x",
                 {Highlighted(Message(u"Ann", u"Pat: lunch?"))},
                 {"Ann (14:05): Pat: lunch?"}},
        LineCase{"MessageMentioningALongerNameIsNot",
                 {u"#x"},
                 ":Ann PRIVMSG #x :patrick hi\r\n",
                 u"#x",
                 {Message(u"Ann", u"patrick hi")},
                 {"Ann (14:05): patrick hi"}},
        LineCase{"MessageWithoutColon",
                 {u"#x"},
                 ":Ann PRIVMSG #x hi\r\n",
                 u"#x",
                 {Message(u"Ann", u"hi")},
                 {"Ann (14:05): hi"}},
        LineCase{"Action",
                 {u"#x"},
                 ":Ann PRIVMSG #x :\x01"
                 "ACTION waves\x01\r\n",
                 u"#x",
                 {Action(u"Ann", u"* waves")},
                 {"Ann (14:05): * waves"}},
        LineCase{"ActionWithoutClosingCtcpKeepsItsText",
                 {u"#x"},
                 ":Ann PRIVMSG #x :\x01"
                 "ACTION waves\r\n",
                 u"#x",
                 {Action(u"Ann", u"* waves")},
                 {"Ann (14:05): * waves"}},
        LineCase{"ActionOfOneCharacter",
                 {u"#x"},
                 ":Ann PRIVMSG #x :\x01"
                 "ACTION w\r\n",
                 u"#x",
                 {Action(u"Ann", u"* w")},
                 {"Ann (14:05): * w"}},
        LineCase{"ActionIsEscaped",
                 {u"#x"},
                 ":Ann PRIVMSG #x :\x01"
                 "ACTION <3\x01\r\n",
                 u"#x",
                 {Action(u"Ann", u"* &lt;3")},
                 {"Ann (14:05): * <3"}},
        LineCase{"VersionRequestToAChannelIsAMessage",
                 {u"#x"},
                 ":Ann PRIVMSG #x :\x01VERSION\x01\r\n",
                 u"#x",
                 {Message(u"Ann", u"\x01VERSION\x01")},
                 {"Ann (14:05): \x01VERSION\x01"}},
        LineCase{"MessageToAnotherNameGoesToSystem",
                 {},
                 ":Ann PRIVMSG $*.net :global news\r\n",
                 u"System",
                 {Green(u"Ann:global news")},
                 {}},
        LineCase{"MessageToNonHashChannelGoesToSystem",
                 {u"&local"},
                 ":Ann PRIVMSG &local :hi\r\n",
                 u"System",
                 {Green(u"Ann:hi")},
                 {}},
        LineCase{"Notice",
                 {},
                 ":Ann!ann@host NOTICE Pat :hi <there>\r\n",
                 u"System",
                 {Directed(false, u"Ann", u"hi &lt;there&gt;")},
                 {}},
        LineCase{"NoticeCodesAreStripped",
                 {},
                 ":Ann NOTICE Pat :\x03"
                 "4red\x02 bold\r\n",
                 u"System",
                 {Directed(false, u"Ann", u"red bold")},
                 {}},
        LineCase{"NoticeWithoutPrefix",
                 {},
                 "NOTICE AUTH :*** Looking up your hostname\r\n",
                 u"System",
                 {Directed(false, u"", u"AUTH :*** Looking up your hostname")},
                 {}},
        LineCase{"VersionAnswer",
                 {},
                 ":Ann NOTICE Pat :\x01VERSION SomeClient 1.0\x01\r\n",
                 u"System",
                 {Green(u"* Ann is using: SomeClient 1.0")},
                 {}},
        LineCase{
            "EmptyVersionAnswer", {}, ":Ann NOTICE Pat :\x01VERSION\x01\r\n", u"System", {}, {}},
        LineCase{"VersionAnswerOfABlank",
                 {},
                 ":Ann NOTICE Pat :\x01VERSION \x01\r\n",
                 u"System",
                 {},
                 {}}),
    LineCaseName);

// A notice shows in the one tab it belongs to, and nowhere else.
class NoticeLines : public LineCaseTest {};

TEST_P(NoticeLines, GoToTheirTab) {
  RunCase();
  if (GetParam().tab != u"System") {
    EXPECT_EQ(Utf8Lines(SystemLines()), Utf8Lines({}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Events, NoticeLines,
    ::testing::Values(LineCase{"ToAChannelGoToItsTab",
                               {u"#x"},
                               ":Bot!b@h NOTICE #X :\x02rules\x02 <here>\r\n",
                               u"#x",
                               {Directed(false, u"Bot", u"rules &lt;here&gt;")},
                               {"<-- Bot (14:05): rules <here>"}},
                      LineCase{"ToTheOperatorsOfAChannel",
                               {u"#x"},
                               ":Bot!b@h NOTICE @#x :ops only\r\n",
                               u"#x",
                               {Directed(false, u"Bot", u"ops only")},
                               {"<-- Bot (14:05): ops only"}},
                      LineCase{"ToAChannelWithoutTab",
                               {u"#y"},
                               ":Bot!b@h NOTICE #x :hi\r\n",
                               u"System",
                               {Directed(false, u"Bot", u"hi")},
                               {}},
                      LineCase{"FromAnOpenConversation",
                               {u"Ann"},
                               ":ann!a@h NOTICE Pat :psst\r\n",
                               u"Ann",
                               {Directed(false, u"ann", u"psst")},
                               {"<-- ann (14:05): psst"}},
                      LineCase{"FromSomeoneWithoutConversation",
                               {u"Bob"},
                               ":Ann!a@h NOTICE Pat :psst\r\n",
                               u"System",
                               {Directed(false, u"Ann", u"psst")},
                               {}},
                      LineCase{"ServicesGreetingForAnOpenChannel",
                               {u"#x"},
                               ":ChanServ!s@services NOTICE Pat :[#x] Welcome!\r\n",
                               u"#x",
                               {Directed(false, u"ChanServ", u"[#x] Welcome!")},
                               {"<-- ChanServ (14:05): [#x] Welcome!"}},
                      LineCase{"ServicesGreetingForAnotherChannel",
                               {u"#y"},
                               ":ChanServ!s@services NOTICE Pat :[#x] Welcome!\r\n",
                               u"System",
                               {Directed(false, u"ChanServ", u"[#x] Welcome!")},
                               {}},
                      LineCase{"BracketsWithoutChannel",
                               {u"#x", u"ChanServ"},
                               ":ChanServ!s@services NOTICE Pat :[x] hi\r\n",
                               u"ChanServ",
                               {Directed(false, u"ChanServ", u"[x] hi")},
                               {"<-- ChanServ (14:05): [x] hi"}},
                      LineCase{"FromTheServer",
                               {u"#x"},
                               ":irc.example.net NOTICE Pat :*** You are exempt\r\n",
                               u"System",
                               {Directed(false, u"irc.example.net", u"*** You are exempt")},
                               {}},
                      LineCase{"WithoutPrefixToAnOpenChannel",
                               {u"#x"},
                               "NOTICE #x :*** hi\r\n",
                               u"System",
                               {Directed(false, u"", u"#x :*** hi")},
                               {}},
                      LineCase{"Invitation",
                 {u"#x"},
                 ":bob!b@h INVITE Pat :#lane\r\n",
                 u"System",
                 {Green(u"* bob invites you to #lane")},
                 {}},
        LineCase{"VersionAnswerFromAnOpenConversation",
                               {u"Ann"},
                               ":Ann!a@h NOTICE Pat :\x01VERSION SomeClient 1.0\x01\r\n",
                               u"System",
                               {Green(u"* Ann is using: SomeClient 1.0")},
                               {}}),
    LineCaseName);

TEST_F(PresentationTest, ChannelMessagePlaysTheNewMessageSoundEvenWithoutTab) {
  OpenTabs({u"#x"});
  Receive(
      ":Ann PRIVMSG #x :one\r\n:Ann PRIVMSG #y :two\r\n:Ann PRIVMSG #x :\x01"
      "ACTION x\r\n");
  EXPECT_EQ(shell.builtinSounds, 3);
  EXPECT_TRUE(shell.notifications.empty());
  EXPECT_EQ(Lines(u"#x").size(), 2u);
}

// The server must not be able to make log files of its choosing: only open tabs are logged,
// each in its own file whatever the case of the name, and "System" never.
TEST_F(PresentationTest, OnlyLinesOfOpenTabsAreLogged) {
  OpenTabs({u"#x"});
  Receive(
      ":Ann PRIVMSG #ghost :one\r\n:Ann PRIVMSG #\x01 a b :two\r\n:Ann JOIN #nowhere\r\n"
      ":system!s@host PRIVMSG Pat :three\r\n:SYSTEM!s@host PRIVMSG Pat :four\r\n"
      ":Ann PRIVMSG #X :five\r\n");
  EXPECT_EQ(LogLines(u"#x"), std::vector<std::string>{"Ann (14:05): five"});
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(Utf16ToUtf8(logFolder))) {
    files.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(files.size(), 1u) << ::testing::PrintToString(files);
}

TEST_F(PresentationTest, PrivateMessagesAndOwnNickLinesAskForAttentionOnlyInTheBackground) {
  OpenTabs({u"#x"});
  struct Case {
    std::string line;
    bool active;
    int requests;
  };
  const Case cases[] = {
      {":Ann PRIVMSG #x :pat: are you there?\r\n", false, 1},
      {":Ann PRIVMSG #x :Pat, lunch\r\n", false, 1},
      {":Ann PRIVMSG #x :Pat\r\n", false, 1},
      {":Ann PRIVMSG #x :hi Pat\r\n", false, 1},  // mentioned anywhere
      {":Ann PRIVMSG #x :\x01"
       "ACTION waves at pat\x01\r\n",
       false, 1},
      {":Ann PRIVMSG #x :Patrick: hi\r\n", false, 0},
      {":Ann PRIVMSG #x :pat: here?\r\n", true, 0},
      {":Ann!a@h PRIVMSG Pat :psst\r\n", false, 1},
      {":Ann!a@h PRIVMSG Pat :psst\r\n", true, 0},
      {":Ann NOTICE Pat :Pat: notice\r\n", false, 0},
  };
  for (const Case& c : cases) {
    window->windowActive = c.active;
    shell.attentionRequests = 0;
    Receive(c.line);
    EXPECT_EQ(shell.attentionRequests, c.requests) << c.line;
  }
}

TEST_F(PresentationTest, NoticesAlertNothing) {
  Receive(":Ann NOTICE Pat :psst\r\n");
  EXPECT_EQ(shell.builtinSounds, 0);
  EXPECT_TRUE(shell.soundFiles.empty());
  EXPECT_TRUE(shell.notifications.empty());
}

TEST_F(PresentationTest, PrivateMessageOpensAQueryTabOnceBehindTheCurrentOne) {
  OpenTabs({u"#x"});
  window->tabs.SelectTabByName(u"#x");
  Receive(":Ann!ann@host PRIVMSG Pat :hi\r\n");
  EXPECT_EQ(TabNames(), (std::vector<std::u16string>{u"System", u"#x", u"Ann"}));
  EXPECT_EQ(window->tabs.CurrentTabName(), u"#x");
  EXPECT_TRUE(window->tabs.Tab(2).unread);
  EXPECT_EQ(Utf8Lines(Lines(u"Ann")),
            Utf8Lines({Green(u"* Now talking with Ann"), Message(u"Ann", u"hi")}));
  EXPECT_EQ(LogLines(u"Ann"),
            (std::vector<std::string>{"* Now talking with Ann", "Ann (14:05): hi"}));
  EXPECT_EQ(shell.builtinSounds, 1);  // the private sound, built-in as no file is set

  // The second message goes to the same tab, which stays where it is.
  window->tabs.SelectTab(2);
  window->tabs.SelectTab(1);
  Receive(":ann!ann@host PRIVMSG Pat :again\r\n");
  EXPECT_EQ(window->tabs.CurrentTabName(), u"#x");
  EXPECT_EQ(TabNames().size(), 3u);
  EXPECT_EQ(Lines(u"Ann").back(), Message(u"ann", u"again"));
  EXPECT_TRUE(window->tabs.Tab(2).unread);
}

// A tab that an event brings forward must not take a line the user is typing for another; a
// new conversation comes forward only when "Bring new conversations to the front" is on.
struct ForwardCase {
  std::string name;
  std::string received;
  std::u16string typed;    // in the input line when the bytes arrive
  std::u16string current;  // the current tab afterwards
  std::u16string behind;   // a tab left behind, marked unread; "" for none
  bool front = false;      // "Bring new conversations to the front"
};

void PrintTo(const ForwardCase& c, std::ostream* os) { *os << c.name; }

class TabsBroughtForward : public PresentationTest,
                           public ::testing::WithParamInterface<ForwardCase> {};

TEST_P(TabsBroughtForward, OnlyWhileNothingIsTyped) {
  const ForwardCase& c = GetParam();
  OpenTabs({u"#x", u"#y"});
  window->tabs.SelectTabByName(u"#y");
  appWindow.input.SetText(c.typed);
  Preferences().SetPvtFront(c.front ? 1 : 0);
  Receive(c.received);
  Preferences().SetPvtFront(0);

  EXPECT_EQ(window->tabs.CurrentTabName(), c.current);
  int currentTabs = 0;
  for (int i = 0; i < window->tabs.TabCount(); ++i) currentTabs += window->tabs.Tab(i).current;
  EXPECT_EQ(currentTabs, 1);
  if (!c.behind.empty()) {
    const int behind = window->tabs.FindTab(c.behind);
    ASSERT_GE(behind, 0);
    EXPECT_TRUE(window->tabs.Tab(behind).unread);
    EXPECT_FALSE(window->tabs.Tab(behind).current);
  }
  // The "Switch to Tab" menu names the new tab either way.
  for (int i = 0; i < window->tabs.TabCount(); ++i) {
    EXPECT_EQ(menus.Get(MenuId::kCommands, kCmdSwitchToTab[i]).text, window->tabs.TabName(i));
  }
  EXPECT_EQ(appWindow.input.Text(), c.typed);
}

INSTANTIATE_TEST_SUITE_P(
    Events, TabsBroughtForward,
    ::testing::Values(
        ForwardCase{"NewQueryWithEmptyLine", ":Ann!a@h PRIVMSG Pat :hi\r\n", u"", u"#y", u"Ann"},
        ForwardCase{"NewQueryWhileTyping", ":Ann!a@h PRIVMSG Pat :hi\r\n", u"for #y", u"#y",
                    u"Ann"},
        ForwardCase{"NewQueryToTheFront", ":Ann!a@h PRIVMSG Pat :hi\r\n", u"", u"Ann", u"", true},
        ForwardCase{"NewQueryToTheFrontWhileTyping", ":Ann!a@h PRIVMSG Pat :hi\r\n", u"for #y",
                    u"#y", u"Ann", true},
        ForwardCase{"NewJoinWithEmptyLine", ":Pat!p@h JOIN :#z\r\n", u"", u"#z", u""},
        ForwardCase{"RejoinWithEmptyLine", ":Pat!p@h JOIN :#x\r\n", u"", u"#x", u""},
        ForwardCase{"RejoinWhileTyping", ":Pat!p@h JOIN :#x\r\n", u"for #y", u"#y", u"#x"},
        ForwardCase{"NewJoinWhileTyping", ":Pat!p@h JOIN :#z\r\n", u"for #y", u"#y", u"#z"}),
    [](const ::testing::TestParamInfo<ForwardCase>& info) { return info.param.name; });

// The next lines typed after a conversation opened go where they were meant to.
TEST_F(PresentationTest, LinesTypedAfterAQueryOpensGoToTheTabTheUserIsIn) {
  OpenTabs({u"#lane"});
  window->tabs.SelectTabByName(u"#lane");
  Receive(":bob!bob@host PRIVMSG Pat :hi\r\n");
  appWindow.input.SetText(u"line two meant for lane");
  ASSERT_TRUE(HandleInputKey(*window, InputKey::kEnter));
  appWindow.input.SetText(u"/topic for lane");
  ASSERT_TRUE(HandleInputKey(*window, InputKey::kEnter));
  EXPECT_EQ(Wire(), "PRIVMSG #lane :line two meant for lane\r\nTOPIC #lane :for lane\r\n");
  // The user's own /query still brings the conversation up.
  appWindow.input.SetText(u"/query bob");
  ASSERT_TRUE(HandleInputKey(*window, InputKey::kEnter));
  EXPECT_EQ(window->tabs.CurrentTabName(), u"bob");
}

TEST_F(PresentationTest, LineTypedWhileAQueryOpensGoesToTheTabItWasBegunIn) {
  OpenTabs({u"#x"});
  window->tabs.SelectTabByName(u"#x");
  appWindow.input.SetText(u"half a line for #x");
  Receive(":Ann!ann@host PRIVMSG Pat :hi\r\n");
  EXPECT_EQ(shell.builtinSounds, 1);  // the private-message alert all the same
  ASSERT_TRUE(HandleInputKey(*window, InputKey::kEnter));
  EXPECT_EQ(Wire(), "PRIVMSG #x :half a line for #x\r\n");
}

TEST_F(PresentationTest, PrivateMessageWithAllTabsInUseGoesToSystemAndStillAlerts) {
  OpenTabs({u"#1", u"#2", u"#3", u"#4", u"#5", u"#6", u"#7", u"#8", u"#9"});
  Receive(":Ann!ann@host PRIVMSG Pat :hi \x02there\r\n");
  EXPECT_EQ(window->tabs.FindTab(u"Ann"), -1);
  EXPECT_EQ(Utf8Lines(SystemLines()), Utf8Lines({Message(u"Ann", u"hi <b>there</b>")}));
  EXPECT_EQ(LogLines(u"Ann"), std::vector<std::string>{});
  EXPECT_EQ(LogLines(u"System"), std::vector<std::string>{});
  ASSERT_EQ(shell.notifications.size(), 1u);
  EXPECT_EQ(shell.notifications[0].sender, u"Ann");
  EXPECT_EQ(shell.notifications[0].message, u"hi there");
  EXPECT_NE(shell.notifications[0].htmlBody.find(u"<p>hi <b>there</b></p>"), std::u16string::npos);
}

TEST_F(PresentationTest, PrivatePingAndTimeAreAnsweredOtherCtcpIsShown) {
  struct Case {
    const char* line;
    std::string reply;  // empty: none, and the text is shown as a message in tab Ann
  };
  const Case cases[] = {
      {":Ann!a@h PRIVMSG Pat :\x01PING 1702915200 123\x01\r\n",
       "NOTICE Ann :\x01PING 1702915200 123\x01\r\n"},
      {":Ann!a@h PRIVMSG Pat :\x01PING\x01\r\n", "NOTICE Ann :\x01PING\x01\r\n"},
      {":Ann!a@h PRIVMSG Pat :\x01PING 7\r\n", "NOTICE Ann :\x01PING 7\x01\r\n"},
      {":Ann!a@h PRIVMSG Pat :\x01PINGS\x01\r\n", ""},
      {":Ann!a@h PRIVMSG Pat :\x01TIMES\x01\r\n", ""},
      {":Ann!a@h PRIVMSG Pat :\x01"
       "CLIENTINFO\x01\r\n",
       ""},
      // Not to the user: never answered.
      {":Ann!a@h PRIVMSG #x :\x01PING 1\x01\r\n", ""},
  };
  OpenTabs({u"#x"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const size_t shown = Lines(u"Ann").size() + Lines(u"#x").size();
    Receive(c.line);
    EXPECT_EQ(Wire(), c.reply);
    EXPECT_EQ(Lines(u"Ann").size() + Lines(u"#x").size() > shown, c.reply.empty());
  }

  const std::time_t before = std::time(nullptr);
  Receive(":Ann!a@h PRIVMSG Pat :\x01TIME\x01\r\n");
  const std::string wire = Wire();
  const std::time_t after = std::time(nullptr);
  bool matched = false;
  for (std::time_t when = before; when <= after; ++when) {
    matched |= wire == "NOTICE Ann :\x01TIME " + Utf16ToUtf8(CtcpTimeText(when)) + "\x01\r\n";
  }
  EXPECT_TRUE(matched) << wire;
}

TEST_F(PresentationTest, CtcpTimeTextIsTheLocalTime) {
  const ScopedTimeZone zone("UTC");
  EXPECT_EQ(CtcpTimeText(1797617601), u"Fri Dec 18 18:13:21 2026");
}

TEST_F(PresentationTest, PrivateActionIsAnActionLineInTheQueryTab) {
  Receive(
      ":Ann!ann@host PRIVMSG Pat :\x01"
      "ACTION waves <3\x01\r\n");
  EXPECT_EQ(Utf8Lines(Lines(u"Ann")),
            Utf8Lines({Green(u"* Now talking with Ann"), Action(u"Ann", u"* waves &lt;3")}));
  EXPECT_EQ(LogLines(u"Ann"),
            (std::vector<std::string>{"* Now talking with Ann", "Ann (14:05): * waves <3"}));
  EXPECT_EQ(Wire(), "");
  EXPECT_EQ(shell.builtinSounds, 1);  // alerted as a private message
}

std::string ExpectedVersion() {
  utsname system{};
  EXPECT_EQ(uname(&system), 0);
  int major = 0, minor = 0;
  EXPECT_EQ(sscanf(system.release, "%d.%d", &major, &minor), 2);
  return "Zuvek for Linux, running on Linux " + std::to_string(major) + "." +
         std::to_string(minor) + " (" + system.machine + ")";
}

TEST_F(PresentationTest, VersionRequestIsAnsweredWithTheRunningSystem) {
  Receive(":Ann!ann@host PRIVMSG Pat :\x01VERSION\x01\r\n");
  EXPECT_EQ(Wire(), "NOTICE Ann :\x01VERSION " + ExpectedVersion() + "\x01\r\n");
  EXPECT_EQ(Utf16ToUtf8(VersionReplyText()), ExpectedVersion());
  // Nothing shown, logged or alerted.
  EXPECT_EQ(TabNames(), std::vector<std::u16string>{u"System"});
  EXPECT_EQ(SystemLines(), std::vector<std::u16string>{});
  EXPECT_EQ(shell.builtinSounds, 0);
  EXPECT_TRUE(shell.notifications.empty());
}

TEST_F(PresentationTest, VersionReplyGoesToTheSenderAsItsBytesCame) {
  // A nickname in the server's code page is addressed with its own bytes.
  Receive(":J\xc3\xb6rg!j@host PRIVMSG Pat :\x01VERSION\x01\r\n");
  EXPECT_EQ(Wire(), "NOTICE J\xc3\xb6rg :\x01VERSION " + ExpectedVersion() + "\x01\r\n");
}

// A nickname holding a line break or a blank could end the NOTICE early or address someone
// else; no reply goes out for it.
TEST_F(PresentationTest, VersionRequestFromAnUnsafeNicknameIsNotAnswered) {
  Receive(":Ann\rQUIT!ann@host PRIVMSG Pat :\x01VERSION\x01\r\n");
  IrcPrefix prefix{"Ann\nPRIVMSG #x :spam", "ann", "host", "Pat"};
  IrcEvent event;
  event.type = EvPrivmsg;
  event.prefix = &prefix;
  event.rawText = ":\x01VERSION\x01";
  Deliver(event);
  for (const char* nick : {"Ann #x", "Ann,Bob"}) {
    IrcPrefix odd{nick, "ann", "host", "Pat"};
    event.prefix = &odd;
    event.text.clear();
    Deliver(event);
  }
  EXPECT_EQ(Wire(), "");

  // The same request from a proper nickname is answered on the same connection.
  Receive(":Ann!ann@host PRIVMSG Pat :\x01VERSION\x01\r\n");
  EXPECT_TRUE(Wire().starts_with("NOTICE Ann :\x01VERSION Zuvek for Linux"));
}

TEST_F(PresentationTest, VersionRequestWhileDisconnectedSendsNothingAndShowsNothing) {
  window->session.Close();
  Receive(":Ann!ann@host PRIVMSG Pat :\x01VERSION\x01\r\n");
  EXPECT_EQ(Wire(), "");
  EXPECT_EQ(SystemLines(), std::vector<std::u16string>{});
}

// A reflected flood: thirty nicknames ask at once. Four answers in any twenty seconds, one
// line saying the rest are ignored, and answers again once the window has passed.
TEST_F(PresentationTest, CtcpRequestsAreAnsweredAtMostFourInTwentySeconds) {
  SteadyTime now = SteadyTime(std::chrono::hours(1));
  window->ctcpAnswers.clock = [&] { return now; };
  const auto flood = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      const std::string nick = "n" + std::to_string(i);
      Receive(":" + nick + "!u@h PRIVMSG Pat :\x01VERSION\x01\r\n");
    }
  };
  const auto answers = [](const std::string& wire) {
    std::vector<std::string> to;
    for (size_t at = 0; (at = wire.find("NOTICE ", at)) != std::string::npos; at += 7) {
      to.push_back(wire.substr(at + 7, wire.find(' ', at + 7) - at - 7));
    }
    return to;
  };
  const std::u16string ignoring = u"* Ignoring CTCP requests: more than 4 came within 20 seconds";
  flood(0, 30);
  EXPECT_EQ(answers(Wire()), (std::vector<std::string>{"n0", "n1", "n2", "n3"}));
  EXPECT_EQ(Utf8Lines(SystemLines()), Utf8Lines({Red(ignoring)}));

  // The window slides: once the four answers are 20 seconds old there is room again; the
  // flood goes on, and is not said again.
  now += std::chrono::seconds(19);
  flood(30, 31);
  EXPECT_EQ(answers(Wire()), std::vector<std::string>{});
  now += std::chrono::seconds(1);
  flood(31, 33);
  EXPECT_EQ(answers(Wire()), (std::vector<std::string>{"n31", "n32"}));
  EXPECT_EQ(SystemLines().size(), 1u);

  // Quiet for a whole window: answers again, and a new flood is said again.
  now += std::chrono::seconds(20);
  flood(40, 46);
  EXPECT_EQ(answers(Wire()), (std::vector<std::string>{"n40", "n41", "n42", "n43"}));
  EXPECT_EQ(Utf8Lines(SystemLines()), Utf8Lines({Red(ignoring), Red(ignoring)}));
  // No request opened a conversation.
  EXPECT_EQ(TabNames(), std::vector<std::u16string>{u"System"});
}

TEST_F(PresentationTest, PrivmsgWithoutTargetShowsNothing) {
  Receive("PRIVMSG Pat :hi\r\n");
  IrcPrefix prefix{"Ann", nullptr, nullptr, nullptr};
  IrcEvent event;
  event.type = EvPrivmsg;
  event.prefix = &prefix;
  event.rawText = ":hi";
  Deliver(event);
  EXPECT_EQ(TabNames(), std::vector<std::u16string>{u"System"});
  EXPECT_EQ(SystemLines(), std::vector<std::u16string>{});
  EXPECT_EQ(shell.builtinSounds, 0);
}

}  // namespace
}  // namespace zuvek::test
