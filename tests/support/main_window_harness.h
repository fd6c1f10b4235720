#pragma once
// A MainWindow over fake window ports, in a throw-away home, with the settings a test needs:
// the server entry points at a closed loopback port (or a test server), so no attempt ever
// leaves the machine. The UI thread is a PumpingUiThread the test pumps itself; its timers
// are recorded as they are started and killed.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "platform/text_format.h"
#include "platform/ui_thread.h"
#include "store/preferences.h"
#include "support/fake_app_window.h"
#include "support/fake_dialogs.h"
#include "support/fake_menus.h"
#include "support/fake_shell.h"
#include "support/fake_view_window.h"
#include "support/temp_home.h"

namespace zuvek::test {

// Markup lines as one UTF-8 text, a line each, for failure messages and searches.
inline bool AnyLineContains(const std::vector<std::u16string>& lines, std::u16string_view text) {
  for (const auto& line : lines) {
    if (line.find(text) != std::u16string::npos) return true;
  }
  return false;
}

inline std::string Joined(const std::vector<std::u16string>& lines) {
  std::string out;
  for (const auto& line : lines) out += Utf16ToUtf8(line) + "\n";
  return out;
}

class RecordingUiThread final : public PumpingUiThread {
 public:
  // Counts every hand-off as it begins, before it waits for the UI thread.
  bool RunAndWait(const std::function<void()>& call) override {
    ++handOffs;
    return PumpingUiThread::RunAndWait(call);
  }
  void StartTimer(int id, std::chrono::milliseconds interval) override {
    started.push_back({id, interval});
    running[id] = true;
    PumpingUiThread::StartTimer(id, interval);
  }
  void KillTimer(int id) override {
    killed.push_back(id);
    running[id] = false;
    PumpingUiThread::KillTimer(id);
  }
  bool Running(int id) const {
    const auto it = running.find(id);
    return it != running.end() && it->second;
  }

  std::vector<std::pair<int, std::chrono::milliseconds>> started;
  std::vector<int> killed;
  std::map<int, bool> running;
  std::atomic<int> handOffs{0};
};

// Settings every main-window test starts from, whatever an earlier test left in memory.
inline void UseTestSettings(uint16_t port, const std::u16string& nick = u"zuvek") {
  CPreferences& settings = Preferences();
  settings.SetSelectedServer(0);
  settings.SetHost(u"127.0.0.1");
  settings.SetPort(port);
  settings.SetSecure(0);
  settings.SetPassword(u"");
  settings.SetCodePage(65001);
  settings.SetJoinCommands(u"");
  settings.SetNick(nick);
  settings.SetUserName(u"zuvek_user");
  settings.SetFullName(u"Zuvek Test");
  settings.SetLogging(0);
  settings.SetLogPath(u"");
  settings.SetNewMsgSound(0);
  settings.SetPvtMsgSound(0);
  settings.SetPvtBalloon(0);
  settings.SetIdentEnabled(0);
  ServerEntry server = settings.GetCurrentServer();  // no login
  server.account.clear();
  server.accountPassword = {};
  server.clientCertFile.clear();
  server.clientKeyFile.clear();
  server.continueWithoutLogin = 0;
  settings.SetServer(0, server);
  settings.SetFontFace(0);
  settings.SetFontSize(0);
}

class MainWindowHarness {
 public:
  // `port` 1 is never served on loopback: an attempt fails at once with a refused connect.
  explicit MainWindowHarness(uint16_t port = 1) {
    UseTestSettings(port);
    window.onResize = [this](Size) { main->OnSize(SizeType::kRestored); };
    window.onDestroy = [this] { main->OnDestroy(); };
    main = std::make_unique<MainWindow>(MainWindowPorts{window, shell, menus, ui, views, dialogs});
    // Every line at once: the tests of the pace set their own.
    main->session.SetSendPace({.interval = {}});
  }
  ~MainWindowHarness() {
    // As the program's entry does: end the window, then wait for the network thread.
    if (main->created) main->OnDestroy();
    main->WaitForNetworkThread(
        [this](const std::function<bool()>& done) { ui.RunUntil(done, std::chrono::seconds(10)); });
  }

  // Creates the window; the settings are those of UseTestSettings unless changed before.
  bool Create() { return main->OnCreate(); }

  FakeInputLine& Input() { return *window.input; }

  // The markup lines of the named tab, oldest first; empty when there is no such tab.
  std::vector<std::u16string> Lines(std::u16string_view tab) const {
    std::vector<std::u16string> lines;
    const int index = main->tabs.FindTab(tab);
    if (index < 0 || !main->tabs.Tab(index).view) return lines;
    for (const auto& line : main->tabs.Tab(index).view->Lines()) lines.push_back(line.Text());
    return lines;
  }

  TempHome home;
  FakeAppWindow window;
  FakeShell shell;
  FakeMenus menus;
  RecordingUiThread ui;
  FakeViewWindowFactory views;
  FakeDialogs dialogs;
  std::unique_ptr<MainWindow> main;
};

}  // namespace zuvek::test
