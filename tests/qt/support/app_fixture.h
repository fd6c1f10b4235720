#pragma once
// A started top-level window with its MainWindow, for widget tests that need the real parts
// around the widget (menus, tabs, input line); shut down in the right order at the end.
#include <QCoreApplication>
#include <QTest>
#include <memory>

#include "ports/dialogs_port.h"
#include "app/main_window.h"
#include "qt/app_window.h"
#include "qt/chat_view_widget.h"
#include "qt/input_line_widget.h"
#include "qt/qt_menus.h"
#include "qt/qt_ui_thread.h"
#include "qt/tab_strip_widget.h"

namespace zuvek::test {

class AppFixture {
 public:
  // `dialogs` null: the window's own.
  explicit AppFixture(std::unique_ptr<DialogsPort> dialogs = nullptr)
      : ui(std::make_unique<QtUiThread>()),
        window(std::make_unique<AppWindow>(*ui, std::move(dialogs))) {}
  ~AppFixture() {
    window->Destroy();
    // The window's end asked the application to quit. Once that runs, Qt ends every later
    // event loop at once, the next tests' dialog loops too, so drop it before Shutdown's
    // own loop could run it.
    QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    window->Shutdown();
    window.reset();
    ui.reset();
  }

  bool Start() { return window->Start() && QTest::qWaitForWindowExposed(window.get()); }

  MainWindow& Main() const { return window->Main(); }
  TabList& Tabs() const { return window->Main().tabs; }
  QtMenus& Menus() const { return window->Menus(); }
  InputLineWidget& Input() const { return *window->Input(); }
  ChatViewWidget& CurrentViewWidget() const {
    return *static_cast<ChatViewWidget*>(Tabs().CurrentView()->Window());
  }
  ChatViewWidget& ViewWidget(int tab) const {
    return *static_cast<ChatViewWidget*>(Tabs().Tab(tab).view->Window());
  }
  // Opens tabs after "System" and selects `current`.
  void OpenTabs(std::initializer_list<std::u16string_view> names, int current) {
    for (auto name : names) Tabs().CreateTab(name);
    Tabs().SelectTab(current);
  }

  std::unique_ptr<QtUiThread> ui;
  std::unique_ptr<AppWindow> window;
};

}  // namespace zuvek::test
