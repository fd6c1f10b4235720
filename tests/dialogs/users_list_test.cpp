// The users list: what it opens with, its commands, and the nick actions the main window
// sends for it, read off the wire of a real socket.
#include "dialogs/users_list.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/menu_commands.h"
#include "platform/locale.h"
#include "store/preferences.h"
#include "support/fake_input_line.h"
#include "support/fake_locale.h"
#include "support/main_window_harness.h"
#include "support/wait_until.h"
#include "view/chat_view.h"

namespace zuvek {
namespace {

using test::MainWindowHarness;
using Names = std::vector<std::u16string>;

// A one-client IRC server on a loopback port: the test speaks for the server and reads
// exactly what the client puts on the wire.
class LoopbackServer {
 public:
  LoopbackServer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(::bind(listen_, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(::listen(listen_, 1), 0);
    EXPECT_EQ(::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size), 0);
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackServer() {
    if (client_ >= 0) ::close(client_);
    ::close(listen_);
  }
  uint16_t Port() const { return port_; }
  // Without waiting: the client may first need the UI thread pumped.
  bool TryAccept() {
    if (client_ < 0) client_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    return client_ >= 0;
  }
  void Send(std::string_view lines) {
    EXPECT_EQ(::send(client_, lines.data(), lines.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(lines.size()));
  }
  // Whatever the client has sent so far.
  std::string Read() {
    std::string out;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::recv(client_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) return out;
      out.append(buffer, static_cast<size_t>(n));
    }
  }
  // Everything until the client closes the connection.
  std::string ReadToEnd() {
    std::string out;
    char buffer[4096];
    test::WaitUntil([&] {
      const ssize_t n = ::recv(client_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) out.append(buffer, static_cast<size_t>(n));
      return n == 0;
    });
    return out;
  }
  // What the client sent up to and including `last`, which the test makes it send.
  std::string ReadThrough(std::string_view last) {
    std::string out = Read();
    test::WaitUntil([&] {
      out += Read();
      return out.size() >= last.size() &&
             out.compare(out.size() - last.size(), last.size(), last) == 0;
    });
    return out;
  }

 private:
  int listen_ = -1;
  int client_ = -1;
  uint16_t port_ = 0;
};

// The main window logged on to the loopback server, joined to #x with four members.
class UsersList : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h.Create());
    Connect(*h.main);
    ASSERT_TRUE(h.ui.RunUntil([&] { return server.TryAccept(); }));
    server.Send(
        ":s 001 zuvek :Welcome\r\n:zuvek!u@h JOIN :#x\r\n"
        ":s 353 zuvek = #x :zuvek Cy @Ann +Bob\r\n:s 366 zuvek #x :End of names\r\n");
    ASSERT_TRUE(h.ui.RunUntil([&] {
      return h.main->loggedOn && h.main->tabs.FindTab(u"#x") >= 0 &&
             h.main->session.ChannelMembers("#x", 65001, false).size() == 4;
    }));
    // The registration, and whatever else came before this marker.
    OnNickAction(*h.main, kCmdNickWhois, u"marker");
    server.ReadThrough("WHOIS marker\r\n");
  }
  void OpenTab(std::u16string_view name) {
    h.main->tabs.CreateTab(name);
    h.main->tabs.SelectTabByName(name);
  }
  std::vector<std::u16string> Lines(std::u16string_view tab) { return h.Lines(tab); }

  LoopbackServer server;
  MainWindowHarness h{server.Port()};
};

TEST_F(UsersList, OpensNothingForSystem) {
  h.main->tabs.SelectTab(0);
  OpenUsersList(*h.main);
  EXPECT_TRUE(h.dialogs.usersLists.empty());
}

TEST_F(UsersList, QueryTabAndChannelBeforeItsNamesGiveAnEmptyList) {
  OpenTab(u"#early");
  OpenUsersList(*h.main);
  OpenTab(u"bob");
  OpenUsersList(*h.main);
  EXPECT_EQ(h.dialogs.usersLists, (std::vector<Names>{{}, {}}));
}

TEST_F(UsersList, ChannelMembersWithPrefixesSorted) {
  ASSERT_EQ(h.main->tabs.CurrentTabName(), u"#x");
  OpenUsersList(*h.main);
  ASSERT_EQ(h.dialogs.usersLists.size(), 1u);
  EXPECT_EQ(h.dialogs.usersLists[0], (Names{u"+Bob", u"@Ann", u"Cy", u"zuvek"}));
}

// Away users are flagged for the list, the flags sorted with the names.
TEST_F(UsersList, FlagsWhoIsAway) {
  server.Send(":Ann!a@h AWAY :lunch\r\n:s 301 zuvek Cy :gone\r\n:Cy!c@h AWAY\r\n");
  server.Send(":s 306 zuvek :You have been marked as being away\r\n");
  ASSERT_TRUE(h.ui.RunUntil([&] {
    const auto state = h.main->session.StateOfMember("zuvek");
    return state && state->away;
  }));
  OpenUsersList(*h.main);
  ASSERT_EQ(h.dialogs.usersLists.size(), 1u);
  EXPECT_EQ(h.dialogs.usersLists[0], (Names{u"+Bob", u"@Ann", u"Cy", u"zuvek"}));
  EXPECT_EQ(h.dialogs.usersAway[0], (std::vector<bool>{false, true, false, true}));
  // The replies are shown as before; the AWAY lines show nothing, anywhere.
  const auto shows = [&](std::u16string_view text) {
    int count = 0;
    for (std::u16string_view tab : {u"System", u"#x"}) {
      for (const auto& line : Lines(tab)) count += line.find(text) != line.npos;
    }
    return count;
  };
  EXPECT_EQ(shows(u"Cy gone"), 1);
  EXPECT_EQ(shows(u"marked as being away"), 1);
  EXPECT_EQ(shows(u"lunch"), 0);
}

// Orders by length only, so that entries of one length are "equal".
class LengthLocale final : public test::FakeLocale {
 public:
  int Collate(std::u16string_view a, std::u16string_view b) override {
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
  }
};

TEST(UsersListSort, UsesTheLocaleCollationAndKeepsEqualEntriesInOrder) {
  LengthLocale locale;
  SetLocale(&locale);
  Names names = {u"dd", u"@b", u"ccc", u"a", u"+e", u"bb"};
  SortUsersList(names);
  SetLocale(nullptr);
  EXPECT_EQ(names, (Names{u"a", u"dd", u"@b", u"+e", u"bb", u"ccc"}));

  names = {u"dd", u"@b", u"ccc", u"a"};
  std::vector<bool> away = {true, false, true};  // one flag short: that name is not away
  SetLocale(&locale);
  SortUsersList(names, &away);
  SetLocale(nullptr);
  EXPECT_EQ(names, (Names{u"a", u"dd", u"@b", u"ccc"}));
  EXPECT_EQ(away, (std::vector<bool>{false, true, false, true}));
}

struct ActionCase {
  unsigned command;
  std::string wire;
};

TEST_F(UsersList, EveryActionSendsItsCommandToTheCurrentChannel) {
  OpenTab(u"#x");
  const std::vector<ActionCase> cases = {
      {kCmdNickOp, "MODE #x +o Bob\r\n"},
      {kCmdNickDeOp, "MODE #x -o Bob\r\n"},
      {kCmdNickVoice, "MODE #x +v Bob\r\n"},
      {kCmdNickDeVoice, "MODE #x -v Bob\r\n"},
      {kCmdNickKick, "KICK #x Bob\r\n"},
      {kCmdNickBan, "MODE #x +b Bob\r\n"},
      {kCmdNickKickBan, "KICK #x Bob\r\nMODE #x +b Bob\r\n"},
      {kCmdNickInfo, "INFO #x Bob\r\n"},
      {kCmdNickWhois, "WHOIS Bob\r\n"},
      {kCmdNickVersion, "PRIVMSG Bob :\x01VERSION\x01\r\n"},
      {kCmdUsersClose, ""},  // no action
      {0, ""},
  };
  // Each case is followed by a WHOIS of a marker, so that nothing sent goes unseen.
  for (const ActionCase& c : cases) {
    OnNickAction(*h.main, c.command, u"Bob");
    OnNickAction(*h.main, kCmdNickWhois, u"marker");
    EXPECT_EQ(server.ReadThrough("WHOIS marker\r\n"), c.wire + "WHOIS marker\r\n") << c.command;
  }
  OnNickAction(*h.main, kCmdNickOp, u"");
  OnNickAction(*h.main, kCmdNickOp, std::u16string_view());
  OnNickAction(*h.main, kCmdNickWhois, u"marker");
  EXPECT_EQ(server.ReadThrough("WHOIS marker\r\n"), "WHOIS marker\r\n");
  EXPECT_EQ(h.main->tabs.TabCount(), 2);
}

TEST_F(UsersList, TextsGoOutInTheServersCodePage) {
  Preferences().SetCodePage(1251);
  OpenTab(u"#\u043a\u0430\u043d\u0430\u043b");
  OnNickAction(*h.main, kCmdNickKick, u"\u0411\u043e\u0440\u0438\u0441");
  EXPECT_EQ(server.ReadThrough("KICK #\xEA\xE0\xED\xE0\xEB \xC1\xEE\xF0\xE8\xF1\r\n"),
            "KICK #\xEA\xE0\xED\xE0\xEB \xC1\xEE\xF0\xE8\xF1\r\n");
}

TEST_F(UsersList, NothingIsSentWhileNotConnected) {
  Disconnect(*h.main);
  OnNickAction(*h.main, kCmdNickOp, u"Bob");
  OnNickAction(*h.main, kCmdNickVersion, u"Bob");
  EXPECT_EQ(server.ReadToEnd(), "");
}

TEST_F(UsersList, VersionWritesTheInformationLineIntoTheCurrentTab) {
  OpenTab(u"#x");
  OnNickAction(*h.main, kCmdNickVersion, u"Cy");
  EXPECT_EQ(server.ReadThrough("PRIVMSG Cy :\x01VERSION\x01\r\n"),
            "PRIVMSG Cy :\x01VERSION\x01\r\n");
  const auto lines = Lines(u"#x");
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find(u"* Requesting version of Cy"), std::u16string::npos)
      << std::string(lines.back().begin(), lines.back().end());
}

TEST_F(UsersList, QueryOpensTheTabAndLaterActionsAddressIt) {
  OpenTab(u"#x");
  OnNickAction(*h.main, kCmdNickQuery, u"Cy");
  EXPECT_EQ(h.main->tabs.CurrentTabName(), u"Cy");
  const auto lines = Lines(u"Cy");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(u"* Now talking with Cy"), std::u16string::npos);
  // The channel is the tab current when the action runs.
  OnNickAction(*h.main, kCmdNickOp, u"Bob");
  EXPECT_EQ(server.ReadThrough("MODE Cy +o Bob\r\n"),
            "MODE Cy +o Bob\r\n");  // and nothing for the query
}

TEST_F(UsersList, QueryWithTenTabsWritesTheFailureIntoSystem) {
  for (int i = 1; i < kMaxTabs; ++i) OpenTab(u"#c" + std::u16string(1, char16_t(u'0' + i)));
  ASSERT_EQ(h.main->tabs.TabCount(), kMaxTabs);
  const size_t before = Lines(u"System").size();
  OnNickAction(*h.main, kCmdNickQuery, u"Cy");
  EXPECT_EQ(h.main->tabs.FindTab(u"Cy"), -1);
  const auto lines = Lines(u"System");
  ASSERT_EQ(lines.size(), before + 1);
  EXPECT_NE(lines.back().find(u"* Failed to join Cy, too many channels created"),
            std::u16string::npos);
}

TEST_F(UsersList, DialogActionsReachTheWireThroughTheMainWindow) {
  OpenUsersList(*h.main);
  ASSERT_EQ(h.dialogs.usersLists.size(), 1u);
  const Names& names = h.dialogs.usersLists[0];

  CUsersDlg dialog(names, h.Input(), NickActionsTo(*h.main));
  dialog.Start();
  EXPECT_EQ(dialog.Selected(), 0);
  EXPECT_EQ(dialog.SelectedNick(), u"Bob");  // "+Bob" sorts first
  EXPECT_EQ(dialog.OnCommand(kCmdNickOp), DialogOutcome::kStayOpen);
  EXPECT_EQ(server.ReadThrough("MODE #x +o Bob\r\n"), "MODE #x +o Bob\r\n");

  dialog.Select(1);  // "@Ann"
  EXPECT_EQ(dialog.OnCommand(kCmdNickKickBan), DialogOutcome::kStayOpen);
  EXPECT_EQ(server.ReadThrough("KICK #x Ann\r\nMODE #x +b Ann\r\n"),
            "KICK #x Ann\r\nMODE #x +b Ann\r\n");
}

// A server with more status modes than "@" and "+": the list shows its symbols, and every
// action goes to the bare nickname.
TEST_F(UsersList, ServersStatusSymbolsAreShownAndLeftOutOfActions) {
  server.Send(
      ":s 005 zuvek PREFIX=(qaohv)~&@%+ :are supported\r\n:zuvek!u@h JOIN :&y\r\n"
      ":s 353 zuvek = &y :zuvek ~Quinn &Ada %Hal @+Oz\r\n");
  ASSERT_TRUE(h.ui.RunUntil(
      [&] { return h.main->session.ChannelMembers("&y", 65001, false).size() == 5; }));
  OpenTab(u"&y");
  OpenUsersList(*h.main);
  ASSERT_EQ(h.dialogs.usersLists.size(), 1u);
  Names names = h.dialogs.usersLists[0];
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Names{u"%Hal", u"&Ada", u"@+Oz", u"zuvek", u"~Quinn"}));

  CUsersDlg dialog(names, h.Input(), NickActionsTo(*h.main), ListedStatusSymbols(*h.main));
  for (int i = 0; i < 5; ++i) {
    dialog.Select(i);
    dialog.OnCommand(kCmdNickWhois);
  }
  EXPECT_EQ(server.ReadThrough("WHOIS Quinn\r\n"),
            "WHOIS Hal\r\nWHOIS Ada\r\nWHOIS Oz\r\nWHOIS zuvek\r\nWHOIS Quinn\r\n");
}

TEST(UsersDialog, SelectedNickLosesEveryStatusSymbol) {
  const Names names = {u"@Ann", u"+Bob", u"Cy", u"@+Dee", u"@", u"%Eve", std::u16string(300, u'z')};
  test::FakeInputLine input;
  CUsersDlg dialog(names, input, {});
  CUsersDlg server(names, input, {}, u"~&@%+");
  EXPECT_EQ(dialog.SelectedNick(), u"");  // nothing selected before the start
  // "%" is a symbol only where the server says so.
  const std::vector<std::u16string> expected = {
      u"Ann", u"Bob", u"Cy", u"Dee", u"", u"%Eve", std::u16string(kNickTextUnits, u'z')};
  for (size_t i = 0; i < names.size(); ++i) {
    dialog.Select(static_cast<int>(i));
    EXPECT_EQ(dialog.SelectedNick(), expected[i]) << i;
  }
  server.Select(5);
  EXPECT_EQ(server.SelectedNick(), u"Eve");
  dialog.Select(7);
  EXPECT_EQ(dialog.Selected(), -1);
}

TEST(UsersDialog, CommandsEndOrStayOpen) {
  const Names names = {u"@Ann", u"Cy"};
  test::FakeInputLine input;
  std::vector<std::pair<unsigned, std::u16string>> sent;
  CUsersDlg dialog(names, input, [&](unsigned command, std::u16string_view nick) {
    sent.emplace_back(command, nick);
  });
  dialog.Start();
  for (unsigned command :
       {kCmdNickInfo, kCmdNickWhois, kCmdNickQuery, kCmdNickOp, kCmdNickDeOp, kCmdNickVoice,
        kCmdNickDeVoice, kCmdNickKick, kCmdNickBan, kCmdNickKickBan, kCmdNickVersion}) {
    EXPECT_EQ(dialog.OnCommand(command), DialogOutcome::kStayOpen) << command;
  }
  ASSERT_EQ(sent.size(), 11u);
  EXPECT_EQ(sent.front(), std::make_pair(kCmdNickInfo, std::u16string(u"Ann")));
  EXPECT_EQ(sent.back(), std::make_pair(kCmdNickVersion, std::u16string(u"Ann")));

  // Numbers that are no action, and actions with nothing selected, send nothing.
  dialog.OnCommand(40147);
  dialog.OnCommand(40148);
  dialog.Select(-1);
  dialog.OnCommand(kCmdNickOp);
  EXPECT_EQ(sent.size(), 11u);

  for (unsigned command : {kDialogDone, kDialogCancel, kCmdUsersClose, kCmdDialogClose}) {
    EXPECT_EQ(dialog.OnCommand(command), DialogOutcome::kEnd) << command;
  }
}

TEST(UsersDialog, PasteReplacesTheSelectionAndEnds) {
  const Names names = {u"@Ann", u"Cy"};
  test::FakeInputLine input;
  input.SetText(u"hi there!");
  input.SetSelection(3, 8);
  CUsersDlg dialog(names, input, {});
  EXPECT_EQ(dialog.OnCommand(kCmdDialogPaste), DialogOutcome::kStayOpen);  // nothing selected
  EXPECT_EQ(input.Text(), u"hi there!");
  dialog.Start();
  EXPECT_EQ(dialog.OnCommand(kCmdDialogPaste), DialogOutcome::kEnd);
  EXPECT_EQ(input.Text(), u"hi Ann!");
}

TEST(UsersDialog, ColumnTitle) { EXPECT_EQ(CUsersDlg::ColumnTitle(), u"Available Users"); }

}  // namespace
}  // namespace zuvek
