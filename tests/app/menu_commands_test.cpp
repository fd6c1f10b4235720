#include "app/menu_commands.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "app/irc_link.h"
#include "app/main_window.h"
#include "platform/fd_socket.h"
#include "platform/paths.h"
#include "platform/text_format.h"
#include "presentation/alerts.h"
#include "store/preferences.h"
#include "support/main_window_harness.h"
#include "view/chat_view.h"

namespace zuvek {
namespace {

using test::MainWindowHarness;

// The main window's session connected to a socketpair; the test reads the other end.
class Wire {
 public:
  explicit Wire(IrcSession& session) {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    peer_ = fds[1];
    EXPECT_TRUE(session.AttachSocket(std::make_shared<FdSocket>(fds[0]), SessionMode::Plain));
  }
  ~Wire() { ::close(peer_); }

  // What the session has written so far.
  std::string Read() {
    std::string out;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::recv(peer_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) return out;
      out.append(buffer, static_cast<size_t>(n));
    }
  }
  // True once the session's end has been shut down.
  bool Closed() {
    pollfd p{peer_, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) return false;
    char byte;
    return ::recv(peer_, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
  }

 private:
  int peer_ = -1;
};

class MenuCommands : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(h.Create()); }

  test::FakeMenus::Item Item(MenuId menu, unsigned command) { return h.menus.Get(menu, command); }

  MainWindowHarness h;
};

TEST_F(MenuCommands, MenusRightAfterStart) {
  EXPECT_TRUE(Item(MenuId::kMenu, kCmdConnect).enabled);
  EXPECT_FALSE(Item(MenuId::kMenu, kCmdDisconnect).enabled);
  EXPECT_TRUE(Item(MenuId::kMenu, kCmdEnableAutoScroll).checked);
  EXPECT_FALSE(Item(MenuId::kCommands, kCmdUsersList).enabled);
  EXPECT_FALSE(Item(MenuId::kCommands, kCmdCloseCurrentTab).enabled);

  EXPECT_EQ(Item(MenuId::kCommands, kCmdTab1).text, u"System");
  EXPECT_TRUE(Item(MenuId::kCommands, kCmdTab1).enabled);
  for (unsigned command : {kCmdTab2, kCmdTab3, kCmdTab4, kCmdTab5}) {
    EXPECT_EQ(Item(MenuId::kCommands, command).text, u"<empty>") << command;
    EXPECT_FALSE(Item(MenuId::kCommands, command).enabled) << command;
  }
}

TEST_F(MenuCommands, ConnectSwapsConnectAndDisconnectAtOnce) {
  h.main->disconnectRequested = true;
  h.main->OnCommand(kCmdConnect);
  EXPECT_TRUE(h.main->connecting);
  EXPECT_FALSE(h.main->disconnectRequested);
  EXPECT_FALSE(Item(MenuId::kMenu, kCmdConnect).enabled);
  EXPECT_TRUE(Item(MenuId::kMenu, kCmdDisconnect).enabled);
}

// A reconnection waiting minutes for its next attempt gives way to the user's own.
TEST_F(MenuCommands, ConnectTakesThePlaceOfAWaitingReconnection) {
  h.main->StartReconnectTimer(std::chrono::seconds(300));
  h.main->OnCommand(kCmdConnect);
  EXPECT_TRUE(h.main->connecting);
  EXPECT_FALSE(h.ui.Running(kReconnectTimer));
  EXPECT_FALSE(h.main->reconnectPending);
}

TEST_F(MenuCommands, LoggedOnGreysConnect) {
  h.main->loggedOn = true;
  UpdateMenus(*h.main);
  EXPECT_FALSE(Item(MenuId::kMenu, kCmdConnect).enabled);
  EXPECT_TRUE(Item(MenuId::kMenu, kCmdDisconnect).enabled);
}

TEST_F(MenuCommands, SwitchToTabFollowsTheTabs) {
  h.main->loggedOn = true;
  ASSERT_TRUE(h.main->tabs.CreateTab(u"#zuvek"));
  ASSERT_TRUE(h.main->tabs.CreateTab(u"#a&b-with-a-long-name-indeed"));
  h.main->tabs.SelectTab(0);

  EXPECT_EQ(Item(MenuId::kCommands, kCmdTab2).text, u"#zuvek");
  // "&" is no mnemonic in a tab name, and a long name is shortened.
  EXPECT_EQ(Item(MenuId::kCommands, kCmdTab3).text, MenuItemText(u"#a&b-with-a-long-name-indeed"));
  EXPECT_NE(Item(MenuId::kCommands, kCmdTab3).text.find(u"&&"), std::u16string::npos);
  EXPECT_EQ(Item(MenuId::kCommands, kCmdTab4).text, u"<empty>");
  EXPECT_FALSE(Item(MenuId::kCommands, kCmdTab5).enabled);

  h.main->OnCommand(kCmdTab2);
  EXPECT_EQ(h.main->tabs.CurrentTabName(), u"#zuvek");
  EXPECT_TRUE(Item(MenuId::kCommands, kCmdUsersList).enabled);
  EXPECT_TRUE(Item(MenuId::kCommands, kCmdCloseCurrentTab).enabled);
  h.main->OnCommand(kCmdTab5);
  EXPECT_EQ(h.main->tabs.CurrentTabName(), u"#zuvek");
}

// Close Current Tab: PART for a joined channel, removal for everything else, never "System".
struct CloseCase {
  const char* name;
  std::u16string tab;
  bool loggedOn;
  bool kicked;
  std::string sent;
  bool removed;
};

class CloseCurrentTab : public MenuCommands, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseCurrentTab, SendsPartOrRemoves) {
  const CloseCase& c = GetParam();
  Wire wire(h.main->session);
  if (c.tab != u"System") {
    ASSERT_TRUE(h.main->tabs.CreateTab(c.tab));
    h.main->tabs.SelectTabByName(c.tab);
  }
  h.main->loggedOn = c.loggedOn;
  h.main->tabs.SetTabKicked(c.tab, c.kicked);

  h.main->OnCommand(kCmdCloseCurrentTab);

  EXPECT_EQ(wire.Read(), c.sent);
  EXPECT_EQ(h.main->tabs.FindTab(c.tab) < 0, c.removed);
  EXPECT_EQ(h.main->tabs.TabCount(), c.removed ? 1 : (c.tab == u"System" ? 1 : 2));
  if (c.removed) {
    EXPECT_EQ(h.main->tabs.CurrentTabName(), u"System");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CloseCurrentTab,
    ::testing::Values(CloseCase{"ChannelWhileLoggedOn", u"#zuvek", true, false, "PART #zuvek\r\n",
                                false},
                      CloseCase{"QueryWhileLoggedOn", u"bob", true, false, "", true},
                      CloseCase{"KickedChannel", u"#zuvek", true, true, "", true},
                      CloseCase{"ChannelWhileNotLoggedOn", u"#zuvek", false, false, "", true},
                      CloseCase{"System", u"System", true, false, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuCommands, CloseCurrentTabWithNoCurrentTabDoesNothing) {
  ASSERT_TRUE(h.main->tabs.CreateTab(u"#zuvek"));
  h.main->tabs.SelectTabByName(u"nobody");
  h.main->OnCommand(kCmdCloseCurrentTab);
  EXPECT_EQ(h.main->tabs.TabCount(), 2);
}

TEST_F(MenuCommands, QuitSaysGoodbyeThenEndsEverything) {
  Wire wire(h.main->session);
  h.main->OnCommand(kCmdQuit);

  EXPECT_EQ(wire.Read(), "QUIT :Zuvek - bye bye!\r\n");
  EXPECT_TRUE(wire.Closed());
  EXPECT_FALSE(h.main->session.IsConnected());
  EXPECT_TRUE(h.main->shuttingDown);
  EXPECT_EQ(h.window.destroyed, 1);
  EXPECT_EQ(h.main->tabs.TabCount(), 0);
  EXPECT_TRUE(h.ui.QuitRequested());
  EXPECT_EQ(h.main->networkConnection.load(), -1);
  h.main->WaitForNetworkThread();
  EXPECT_FALSE(h.main->NetworkThreadRunning());
}

TEST_F(MenuCommands, DisconnectWhileLoggedOnClosesWithoutQuit) {
  Wire wire(h.main->session);
  h.main->loggedOn = true;
  h.main->registered = true;
  h.main->lossCount = 3;
  h.main->StartReconnectTimer();

  h.main->OnCommand(kCmdDisconnect);

  EXPECT_EQ(wire.Read(), "");
  EXPECT_TRUE(wire.Closed());
  EXPECT_FALSE(h.main->loggedOn);
  EXPECT_FALSE(h.main->connecting);
  EXPECT_FALSE(h.main->registered);
  EXPECT_TRUE(h.main->disconnectRequested);
  EXPECT_EQ(h.main->lossCount, 0u);
  EXPECT_FALSE(h.ui.Running(kReconnectTimer));
  EXPECT_TRUE(Item(MenuId::kMenu, kCmdConnect).enabled);
  EXPECT_FALSE(Item(MenuId::kMenu, kCmdDisconnect).enabled);
  EXPECT_EQ(h.Lines(u"System").back(),
            u"<font color=\"red\">* You are now disconnected from server</font>");
}

TEST_F(MenuCommands, DisconnectWhileNotConnectedStillShowsItsLine) {
  h.main->OnCommand(kCmdDisconnect);
  EXPECT_TRUE(h.main->disconnectRequested);
  EXPECT_EQ(h.Lines(u"System").size(), 2u);
  EXPECT_EQ(h.Lines(u"System").back(),
            u"<font color=\"red\">* You are now disconnected from server</font>");
}

// The text commands and formatting codes go in at the caret, replacing a selection, undoably.
struct InsertCase {
  unsigned command;
  std::u16string inserted;
};

class TextInserts : public MenuCommands, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(TextInserts, ReplaceTheSelectionUndoably) {
  h.Input().SetText(u"ab selected cd");
  h.Input().SetSelection(3, 11);
  h.main->OnCommand(GetParam().command);
  EXPECT_EQ(h.Input().Text(), u"ab " + GetParam().inserted + u" cd");
  h.Input().Undo();
  EXPECT_EQ(h.Input().Text(), u"ab selected cd");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, TextInserts,
    ::testing::Values(InsertCase{40015, u"/j "}, InsertCase{40016, u"/me "},
                      InsertCase{40017, u"/mode "}, InsertCase{40027, u"/part "},
                      InsertCase{40029, u"/notice "}, InsertCase{40060, u"/nick "},
                      InsertCase{40062, u"/topic "}, InsertCase{40063, u"/query "},
                      InsertCase{40065, u"/away "}, InsertCase{40138, u"\x02"},
                      InsertCase{40139, u"\x1f"}, InsertCase{40140, u"\x0f"},
                      InsertCase{40130, u""}),
    [](const auto& info) { return std::to_string(info.param.command); });

TEST_F(MenuCommands, JoinInsertGoesToTheCaretOfAnEmptyLine) {
  h.main->OnCommand(kCmdInsertJoin);
  EXPECT_EQ(h.Input().Text(), u"/j ");
}

TEST_F(MenuCommands, EditCommandsActOnTheInputLine) {
  h.Input().SetText(u"hello world");
  h.main->OnCommand(kCmdSelectAll);
  EXPECT_EQ(h.Input().Selection().start, 0);
  EXPECT_EQ(h.Input().Selection().end, 11);

  h.Input().SetSelection(0, 5);
  h.main->OnCommand(kCmdCopy);
  EXPECT_EQ(h.Input().clipboard, u"hello");
  h.main->OnCommand(kCmdCut);
  EXPECT_EQ(h.Input().Text(), u" world");
  h.main->OnCommand(kCmdPaste);
  EXPECT_EQ(h.Input().Text(), u"hello world");
  h.main->OnCommand(kCmdUndo);
  EXPECT_EQ(h.Input().Text(), u" world");
}

TEST_F(MenuCommands, HistoryItemReplacesTheWholeLine) {
  h.main->history[9] = u"newest";
  h.main->history[0] = u"oldest";
  h.Input().SetText(u"typed so far");
  h.main->OnCommand(40101);
  EXPECT_EQ(h.Input().Text(), u"newest");
  h.main->OnCommand(40107);
  EXPECT_EQ(h.Input().Text(), u"oldest");
}

TEST_F(MenuCommands, AutoScrollFlipsTheViewsFlagAndTheCheck) {
  h.main->OnCommand(kCmdEnableAutoScroll);
  EXPECT_FALSE(h.main->autoScroll);
  EXPECT_FALSE(ChatView::autoScroll);
  EXPECT_FALSE(Item(MenuId::kMenu, kCmdEnableAutoScroll).checked);
  h.main->OnCommand(kCmdEnableAutoScroll);
  EXPECT_TRUE(ChatView::autoScroll);
  EXPECT_TRUE(Item(MenuId::kMenu, kCmdEnableAutoScroll).checked);
}

TEST_F(MenuCommands, NotificationButtons) {
  h.main->OnCommand(200);
  EXPECT_EQ(h.shell.broughtToFront, 1);
  h.main->OnCommand(201);
  EXPECT_EQ(h.shell.removedNotifications, std::vector<unsigned>{kPrivateNotificationId});
}

TEST_F(MenuCommands, DialogsOpenWithTheInputLineAsTarget) {
  h.main->OnCommand(kCmdAbout);
  h.main->OnCommand(kCmdTrafficCounter);
  h.main->OnCommand(kCmdSelectMacros);
  h.main->OnCommand(kCmdColours);
  h.Input().SetText(u"a macro");
  h.main->OnCommand(kCmdAddToMacros);

  EXPECT_EQ(h.dialogs.aboutShown, 1);
  EXPECT_EQ(h.dialogs.trafficShown, 1);
  EXPECT_EQ(h.dialogs.macrosTargets, std::vector<InputLine*>{&h.Input()});
  EXPECT_EQ(h.dialogs.colourTargets, std::vector<InputLine*>{&h.Input()});
  EXPECT_EQ(h.dialogs.addedMacros, std::vector<std::u16string>{u"a macro"});
}

TEST_F(MenuCommands, QuickHelpShowsTheInstalledPage) {
  h.main->OnCommand(kCmdQuickHelp);
  const std::string page = InstalledDataFolder() + "/zuvek-help.htm";
  EXPECT_EQ(h.dialogs.helpPages, std::vector<std::u16string>{Utf8ToUtf16(page)});
  // Run from the build tree, the page is the source tree's.
  EXPECT_TRUE(test::TempHome::ReadFile(page).has_value()) << page;
}

TEST_F(MenuCommands, RequestTopicAsksForTheCurrentChannel) {
  Wire wire(h.main->session);
  ASSERT_TRUE(h.main->tabs.CreateTab(u"#zuvek"));
  h.main->tabs.SelectTabByName(u"#zuvek");
  h.main->OnCommand(kCmdRequestTopic);
  EXPECT_EQ(wire.Read(), "TOPIC #zuvek\r\n");
}

TEST_F(MenuCommands, UnknownNumbersDoNothing) {
  Wire wire(h.main->session);
  for (unsigned command : {0u, 1u, 40000u, 40108u, 65535u}) h.main->OnCommand(command);
  EXPECT_EQ(wire.Read(), "");
  EXPECT_EQ(h.Input().Text(), u"");
  EXPECT_EQ(h.window.destroyed, 0);
}

// Preferences: what happens around the sheet.
TEST_F(MenuCommands, PreferencesNickChangeWhileRegisteredWaitsForTheServer) {
  Wire wire(h.main->session);
  h.main->loggedOn = true;
  h.main->registered = true;
  h.dialogs.onPreferences = [] { Preferences().SetNick(u"newnick"); };

  h.main->OnCommand(kCmdPreferences);

  EXPECT_EQ(wire.Read(), "NICK newnick\r\n");
  EXPECT_EQ(Preferences().GetNick(), u"zuvek");
}

TEST_F(MenuCommands, PreferencesNickChangeBeforeTheWelcomeTakesEffectAtOnce) {
  Wire wire(h.main->session);
  h.main->loggedOn = true;
  h.dialogs.onPreferences = [] { Preferences().SetNick(u"newnick"); };

  h.main->OnCommand(kCmdPreferences);

  EXPECT_EQ(wire.Read(), "NICK newnick\r\n");
  EXPECT_EQ(Preferences().GetNick(), u"newnick");
  EXPECT_EQ(h.main->session.OwnNick(), "newnick");
}

TEST_F(MenuCommands, PreferencesNickChangeWhileOfflineSendsNothing) {
  Wire wire(h.main->session);
  h.dialogs.onPreferences = [] { Preferences().SetNick(u"newnick"); };
  h.main->OnCommand(kCmdPreferences);
  EXPECT_EQ(wire.Read(), "");
  EXPECT_EQ(Preferences().GetNick(), u"newnick");
}

// A password typed while the key file is unusable cannot be saved; the user must know.
TEST_F(MenuCommands, PreferencesPasswordThatCannotBeSealedIsToldInSystem) {
  const std::string key = h.home.ConfigFolder() + "/protection.key";
  ASSERT_TRUE(test::TempHome::WriteFile(key, "short"));
  TakeSettingsProblems();
  h.dialogs.onPreferences = [] { Preferences().SetPassword(u"hunter2"); };
  h.main->OnCommand(kCmdPreferences);
  const std::u16string last = h.Lines(u"System").back();
  EXPECT_EQ(Utf16ToUtf8(last).find("<font color=\"red\">* The password key " + key), 0u)
      << Utf16ToUtf8(last);
}

TEST_F(MenuCommands, PreferencesSaveEvenWhenCancelledAndFollowTheCodePage) {
  h.dialogs.confirmPreferences = false;
  // The Server page's slot switch takes effect even when the sheet is cancelled.
  h.dialogs.onPreferences = [] {
    ServerEntry entry = Preferences().GetServer(2);
    entry.codePage = 1251;
    Preferences().SetServer(2, entry);
    Preferences().SetSelectedServer(2);
  };
  h.main->OnCommand(kCmdPreferences);

  EXPECT_EQ(h.dialogs.preferencesShown, 1);
  EXPECT_EQ(h.main->session.CodePage(), 1251u);
  CPreferences stored;
  stored.Load();
  EXPECT_EQ(stored.GetSelectedServer(), 2);
}

TEST_F(MenuCommands, PreferencesFontChangeReloadsTheViews) {
  const FontDescription before = h.main->tabs.Tab(0).view->BaseFont();
  h.dialogs.onPreferences = [] { Preferences().SetFontSize(2); };
  h.main->OnCommand(kCmdPreferences);
  EXPECT_NE(h.main->tabs.Tab(0).view->BaseFont().height, before.height);
}

// The window redraws in the new palette only when the "Colours" choice changed.
TEST_F(MenuCommands, PreferencesColoursChangeRedrawsTheWindow) {
  h.main->OnCommand(kCmdPreferences);
  EXPECT_EQ(h.window.coloursApplied, 0);
  h.dialogs.onPreferences = [] { Preferences().SetColours(kColoursDark); };
  h.main->OnCommand(kCmdPreferences);
  EXPECT_EQ(h.window.coloursApplied, 1);
}

}  // namespace
}  // namespace zuvek

namespace zuvek {
namespace {

TEST(IrcLinks, ParseHostPortChannel) {
  struct Case {
    std::u16string url;
    bool ok;
    std::u16string host;
    uint16_t port;
    bool secure;
    std::u16string channel;
  };
  const Case cases[] = {
      {u"irc://irc.example.org/zuvek", true, u"irc.example.org", 6667, false, u"#zuvek"},
      {u"IRCS://irc.example.org", true, u"irc.example.org", 6697, true, u""},
      {u"irc://irc.example.org:7000/%23c%2B%2B,needkey", true, u"irc.example.org", 7000, false,
       u"#c++"},
      {u"ircs://[2001:db8::1]:6697/&local?key", true, u"2001:db8::1", 6697, true, u"&local"},
      {u"irc://h/#a b", false, u"", 0, false, u""},
      {u"irc://h:99999/", false, u"", 0, false, u""},
      {u"irc://h:x/", false, u"", 0, false, u""},
      {u"irc:///chan", false, u"", 0, false, u""},
      {u"irc://[::1/chan", false, u"", 0, false, u""},
      {u"https://irc.example.org", false, u"", 0, false, u""},
  };
  for (const Case& c : cases) {
    const std::optional<IrcLink> link = ParseIrcLink(c.url);
    ASSERT_EQ(link.has_value(), c.ok) << Utf16ToUtf8(c.url);
    if (!link) continue;
    EXPECT_EQ(link->host, c.host);
    EXPECT_EQ(link->port, c.port);
    EXPECT_EQ(link->secure, c.secure);
    EXPECT_EQ(link->channel, c.channel);
  }
}

TEST_F(MenuCommands, IrcLinkJoinsOnTheServerItIsLoggedOnToWithoutAsking) {
  Wire wire(h.main->session);
  h.main->session.SetOwnNick("zuvek");
  h.main->loggedOn = true;
  h.main->registered = true;
  Preferences().SetHost(u"IRC.Example.org");
  OpenIrcLink(*h.main, *ParseIrcLink(u"irc://irc.example.org:7000/zuvek"), LinkSource::kChatLine);
  EXPECT_EQ(wire.Read(), "JOIN #zuvek\r\n");
  EXPECT_TRUE(h.dialogs.questions.empty());
  EXPECT_EQ(Preferences().GetHost(), u"IRC.Example.org");
}

}  // namespace
}  // namespace zuvek
