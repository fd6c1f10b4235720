#include "presentation/presentation_fixture.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/code_page.h"
#include "platform/fd_socket.h"
#include "platform/locale.h"
#include "platform/text_format.h"
#include "presentation/event_intake.h"
#include "store/chat_log.h"
#include "store/preferences.h"

namespace zuvek::test {

bool DispatchingSink::Deliver(IrcEvent& event) {
  DispatchIrcEvent(window_, &event);
  return true;
}

void DispatchingSink::OwnNickChanged(std::string_view newNick) {
  std::u16string nick;
  if (DecodeText(newNick, window_.session.CodePage(), nick) && !nick.empty()) {
    Preferences().SetNick(std::move(nick));
  }
}

PresentationTest::PresentationTest() {
  CPreferences& prefs = Preferences();
  prefs.SetSelectedServer(0);
  prefs.SetHost(u"irc.example.net");
  prefs.SetCodePage(65001);
  prefs.SetJoinCommands(u"");
  prefs.SetNick(u"Pat");
  prefs.SetLogging(1);
  // The log folder is made one level deep when missing.
  logFolder = Utf8ToUtf16(home.Root() + "/Logs");
  prefs.SetLogPath(logFolder);
  SetLogFolder(logFolder);
  prefs.SetNewMsgSound(1);
  prefs.SetSndFile(u"");
  prefs.SetPvtMsgSound(1);
  prefs.SetPvtSndFile(u"");
  prefs.SetPvtBalloon(1);

  window =
      std::make_unique<MainWindow>(MainWindowPorts{appWindow, shell, menus, ui, views, dialogs});
  window->inputEdit = &appWindow.input;
  window->tabs.CreateTab(kSystemTabName);
  window->tabs.SelectTab(0);

  IrcSession& session = window->session;
  // Every line at once: the tests of the pace set their own.
  session.SetSendPace({.interval = {}});
  AddIrcHandlers(session);
  sink = std::make_unique<DispatchingSink>(*window);
  session.SetNotifyTarget(sink.get());
  session.SetCodePage(65001);
  Reconnect();
}

void PresentationTest::Reconnect() {
  IrcSession& session = window->session;
  session.Close();
  if (peer >= 0) close(peer);
  peer = -1;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
    ADD_FAILURE() << "socketpair failed";
    return;
  }
  peer = fds[1];
  fcntl(peer, F_SETFL, fcntl(peer, F_GETFL) | O_NONBLOCK);
  EXPECT_TRUE(session.AttachSocket(std::make_shared<FdSocket>(fds[0]), SessionMode::Plain));
  session.SetOwnNick("Pat");
}

PresentationTest::~PresentationTest() {
  if (window) {
    window->session.SetNotifyTarget(nullptr);
    window->session.Close();
  }
  window.reset();
  if (peer >= 0) close(peer);
}

void PresentationTest::Receive(std::string_view bytes) { window->session.FeedReceived(bytes); }

void PresentationTest::Deliver(IrcEvent& event) { DispatchIrcEvent(*window, &event); }

std::vector<std::u16string> PresentationTest::Lines(std::u16string_view tab) const {
  std::vector<std::u16string> lines;
  const int index = window->tabs.FindTab(tab);
  if (index < 0) return lines;
  const ChatTab& chatTab = window->tabs.Tab(index);
  if (!chatTab.view) return lines;
  for (const ViewLine& line : chatTab.view->Lines()) lines.push_back(line.Text());
  return lines;
}

std::vector<std::u16string> PresentationTest::SystemLines() const { return Lines(kSystemTabName); }

std::vector<std::u16string> PresentationTest::TabNames() const {
  std::vector<std::u16string> names;
  for (int i = 0; i < window->tabs.TabCount(); ++i) names.push_back(window->tabs.TabName(i));
  return names;
}

std::string PresentationTest::Wire() {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(peer, buffer, sizeof buffer);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  return bytes;
}

std::vector<std::string> PresentationTest::LogLines(std::u16string_view tab) const {
  std::vector<std::string> lines;
  const auto content = TempHome::ReadFile(LogFilePath(logFolder, tab, LocalNow()));
  if (!content) return lines;
  size_t start = 0;
  while (start < content->size()) {
    const size_t end = content->find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(content->substr(start));
      break;
    }
    lines.push_back(content->substr(start, end - start));
    start = end + 2;
  }
  if (!lines.empty() && lines.front().starts_with("* Log file started at ")) {
    lines.erase(lines.begin());
  }
  return lines;
}

void PresentationTest::OpenTabs(const std::vector<std::u16string>& names) {
  for (const std::u16string& name : names) {
    window->tabs.CreateTab(name);
    window->tabs.SelectTabByName(name);
  }
  window->tabs.SelectTab(0);
}

}  // namespace zuvek::test
