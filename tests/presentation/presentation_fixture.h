#pragma once
// A main window made of real parts (tabs with their views, the session, the settings, the chat
// logs) over fake ports, with the session's far end on a socketpair. Server lines go through
// the session's real reader, whose deliveries call DispatchIrcEvent at once, as the main
// window's own delivery does once it is on the UI thread.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_window.h"
#include "platform/ui_thread.h"
#include "ports/app_window_port.h"
#include "ports/dialogs_port.h"
#include "support/fake_input_line.h"
#include "support/fake_locale.h"
#include "support/fake_menus.h"
#include "support/fake_shell.h"
#include "support/fake_tab_strip_window.h"
#include "support/fake_view_window.h"
#include "support/temp_home.h"

namespace zuvek::test {

// Runs calls at once on the test's thread and keeps the timers for the test to fire.
class ManualUiThread final : public UiThread {
 public:
  bool RunAndWait(const std::function<void()>& call) override {
    if (shutDown) return false;
    call();
    return true;
  }
  void Shutdown() override { shutDown = true; }
  void SetTimerHandler(std::function<void(int id)> handler) override {
    timerHandler = std::move(handler);
  }
  void StartTimer(int id, std::chrono::milliseconds interval) override {
    running[id] = interval;
    ++starts;
  }
  void KillTimer(int id) override {
    running.erase(id);
    ++kills;
  }
  void Quit() override { quit = true; }

  bool Running(int id) const { return running.count(id) > 0; }
  // The timer's expiry, as the UI loop would report it.
  void Fire(int id) {
    if (Running(id) && timerHandler) timerHandler(id);
  }

  std::map<int, std::chrono::milliseconds> running;
  std::function<void(int)> timerHandler;
  int starts = 0;
  int kills = 0;
  bool shutDown = false;
  bool quit = false;
};

class StubAppWindow final : public AppWindowPort {
 public:
  bool CreateMenuBar(unsigned) override { return true; }
  int MenuBarHeight() const override { return 26; }
  Size ClientSize() const override { return {240, 242}; }
  InputLine* CreateInputLine(const Rect&) override { return &input; }
  void MoveInputLine(const Rect&) override {}
  std::unique_ptr<TabStripWindow> CreateTabStrip(int) override {
    return std::make_unique<FakeTabStripWindow>();
  }
  void Resize(Size) override {}
  void Destroy() override {}
  void GoBack() override {}
  void ShowFindBar() override {}
  void ApplyColours() override {}

  FakeInputLine input;
};

class StubDialogs final : public DialogsPort {
 public:
  bool ShowPreferences() override { return false; }
  void ShowUsersList(const std::vector<std::u16string>&, const std::vector<bool>&) override {}
  void ShowMacros(InputLine&) override {}
  void AddToMacros(std::u16string_view) override {}
  void ShowColourPicker(InputLine&) override {}
  void ShowAbout() override {}
  void ShowTraffic() override {}
  void ShowHelp(std::u16string_view) override {}
  std::optional<std::u16string> ShowStartPage() override { return std::nullopt; }
  bool AskYesNo(std::u16string_view) override { return false; }
  bool AskTrustCertificate(const CertificateTrustQuestion&) override { return false; }
};

// The session's notification target: hands each event straight to DispatchIrcEvent.
class DispatchingSink final : public IrcEventSink {
 public:
  explicit DispatchingSink(MainWindow& window) : window_(window) {}
  bool Deliver(IrcEvent& event) override;
  void OwnNickChanged(std::string_view newNick) override;

 private:
  MainWindow& window_;
};

class PresentationTest : public ::testing::Test {
 protected:
  PresentationTest();
  ~PresentationTest() override;

  // Feeds server bytes (lines with their CR LF) to the session's reader.
  void Receive(std::string_view bytes);
  // Delivers an event built by the test, as a producer would.
  void Deliver(IrcEvent& event);

  // The markup lines of a tab, oldest first; empty when there is no such tab.
  std::vector<std::u16string> Lines(std::u16string_view tab) const;
  // The lines after the welcome line of "System".
  std::vector<std::u16string> SystemLines() const;
  std::vector<std::u16string> TabNames() const;

  // What the server end can read now.
  std::string Wire();
  // A new connection: the session's socket is closed and a fresh socketpair attached, as a
  // reconnection does; the tabs stay.
  void Reconnect();
  // The lines of this month's log of a tab, without the "Log file started" header.
  std::vector<std::string> LogLines(std::u16string_view tab) const;

  // Makes tabs for these names as an own join would, then drops their lines.
  void OpenTabs(const std::vector<std::u16string>& names);

  TempHome home;
  ScopedFakeLocale locale;  // every time stamp reads "14:05"
  FakeShell shell;
  FakeMenus menus;
  ManualUiThread ui;
  FakeViewWindowFactory views;
  StubAppWindow appWindow;
  StubDialogs dialogs;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<DispatchingSink> sink;
  std::u16string logFolder;
  int peer = -1;
};

}  // namespace zuvek::test
