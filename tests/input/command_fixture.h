#pragma once
// The command line's world for tests: real tabs, a real session whose socket is one end of a
// socketpair (plain mode, so every command is on the wire when the call returns), real log
// files in a temporary folder, and fakes for the input line, the menus and the shell.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "input/command_context.h"
#include "input/input_aids.h"
#include "input/interpreter.h"
#include "net/irc_session.h"
#include "platform/fd_socket.h"
#include "store/chat_log.h"
#include "store/preferences.h"
#include "support/fake_input_line.h"
#include "support/fake_locale.h"
#include "support/fake_menus.h"
#include "support/fake_shell.h"
#include "support/fake_tab_list_owner.h"
#include "support/fake_tab_strip_window.h"
#include "tabs/tab_bar.h"
#include "tabs/tab_list.h"

namespace zuvek::test {

class TestCommandContext final : public CommandContext {
 public:
  TestCommandContext() {
    CreateTabBar(tabs, std::make_unique<FakeTabStripWindow>(), owner.client.width);
    tabs.CreateTab(kSystemTabName);
    tabs.SelectTab(0);
  }

  TabList& Tabs() override { return tabs; }
  IrcSession& Session() override { return session; }
  InputLine& InputEdit() override { return input; }
  MessageHistory& History() override { return history; }
  MenusPort& Menus() override { return menus; }
  ShellPort& Shell() override { return shell; }
  InputAidsState& Aids() override { return aids; }
  bool Registered() const override { return registered; }
  bool RunWindowCommand(WindowCommand command) override {
    windowCommands.push_back(command);
    return refuseWindowCommands == 0;
  }
  bool OpenServer(std::u16string_view link) override {
    servers.emplace_back(link);
    return link.find(u"bad") == std::u16string_view::npos;
  }

  FakeTabListOwner owner;
  TabList tabs{owner};
  IrcSession session;
  FakeInputLine input;
  MessageHistory history = NewHistory();
  InputAidsState aids;
  FakeMenus menus;
  FakeShell shell;
  bool registered = true;
  // What the window was asked to do; it refuses while refuseWindowCommands is not 0, and
  // takes every server link without "bad" in it.
  std::vector<WindowCommand> windowCommands;
  int refuseWindowCommands = 0;
  std::vector<std::u16string> servers;
};

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zuvek-commands-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    logFolder_ = root_ / "Logs";
    SetLogFolder(Utf16(logFolder_.string()));

    Preferences().SetNick(u"Pat");
    Preferences().SetLogging(1);
    Preferences().SetCodePage(65001);
  }

  void TearDown() override {
    SetLogFolder(u"");
    Preferences().SetLogging(0);
    if (peer_ >= 0) ::close(peer_);
    std::filesystem::remove_all(root_);
  }

  // A fresh context, no connection and no logs: for tables of cases.
  void Reset() {
    if (peer_ >= 0) ::close(peer_);
    peer_ = -1;
    context_ = std::make_unique<TestCommandContext>();
    // The next case starts with no logs: the program notices deleted files only once a second.
    CloseLogFiles();
    std::filesystem::remove_all(logFolder_);
  }

  TestCommandContext& C() { return *context_; }
  const TestCommandContext& C() const { return *context_; }

  // Connects the session to a socketpair; the test reads the other end.
  void Connect() {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ASSERT_TRUE(C().session.AttachSocket(std::make_shared<FdSocket>(fds[0]), SessionMode::Plain));
    // Every line at once: the tests of the pace set their own.
    C().session.SetSendPace({.interval = {}});
    peer_ = fds[1];
    C().session.SetOwnNick("Pat");
  }

  // Everything the session has written so far.
  std::string Wire() {
    std::string bytes;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::recv(peer_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
  }

  // Opens a tab and makes it current, as a join or query does.
  void Open(std::u16string_view name) {
    C().tabs.CreateTab(name);
    C().tabs.SelectTabByName(name);
  }

  // Types the line and presses Enter.
  void Type(std::u16string_view line) {
    C().input.SetText(line);
    SendInputLine(C());
  }

  std::u16string LastLineOf(std::u16string_view tab) const {
    const int index = C().tabs.FindTab(tab);
    if (index < 0 || C().tabs.Tab(index).view->Lines().empty()) return {};
    return C().tabs.Tab(index).view->Lines().back().Text();
  }

  // The tab's log file for this month, or nothing when it does not exist.
  std::optional<std::string> LogOf(std::u16string_view tab) const {
    const std::string path = LogFilePath(Utf16(logFolder_.string()), tab, LocalNow());
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The file content for one logged line.
  std::string Logged(const std::string& line) const { return header_ + line + "\r\n"; }

  bool AnyLogFile() const {
    return std::filesystem::exists(logFolder_) && !std::filesystem::is_empty(logFolder_);
  }

  static std::u16string Utf16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

  ScopedFakeLocale locale_;
  std::unique_ptr<TestCommandContext> context_ = std::make_unique<TestCommandContext>();
  int peer_ = -1;
  std::filesystem::path root_;
  std::filesystem::path logFolder_;
  const std::string header_ = "* Log file started at Tuesday, 5 March 2024\r\n";
};

}  // namespace zuvek::test
