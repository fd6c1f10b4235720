#pragma once
// The top-level window: the main window's client area (tab strip, chat views, input line, all
// placed by the core's layout) above the soft-key bar. It implements the window ports and owns
// the MainWindow with the shell, menus and dialogs it talks through.
#include <QWidget>
#include <memory>

#include "app/irc_link.h"
#include "app/main_window.h"
#include "ports/app_window_port.h"
#include "ports/dialogs_port.h"
#include "ports/view_window.h"

namespace zuvek {

class QtMenus;
class QtShell;
class QtUiThread;
class SoftKeyBar;
class InputLineWidget;
class TabStripWidget;

class FindBar;
class ConnectionWatch;

class AppWindow final : public QWidget, public AppWindowPort, public ViewWindowFactory {
  Q_OBJECT

 public:
  // The first start's size, the handheld's screen, as far as the screen's free area allows;
  // freely resizable from there, and the last size and place are kept for the next start.
  static constexpr int kDefaultWidth = 360;
  static constexpr int kDefaultHeight = 640;
  // Chat rows the view keeps at the smallest size.
  static constexpr int kMinimumViewRows = 3;

  // `dialogs` may be null: the program's own dialogs (QtDialogs) are then used.
  AppWindow(QtUiThread& ui, std::unique_ptr<DialogsPort> dialogs = nullptr);
  ~AppWindow() override;

  // Creates everything (MainWindow::OnCreate) and shows the window where it was last, or at
  // the default size; false when the program cannot run (the quit has then been asked for).
  bool Start();
  // After the event loop: waits for the network thread while still serving its deliveries.
  void Shutdown();

  // AppWindowPort
  bool CreateMenuBar(unsigned resource) override;
  int MenuBarHeight() const override;
  Size ClientSize() const override;
  InputLine* CreateInputLine(const Rect& placement) override;
  void MoveInputLine(const Rect& placement) override;
  std::unique_ptr<TabStripWindow> CreateTabStrip(int childId) override;
  void Resize(Size size) override;
  void Destroy() override;
  void GoBack() override;
  void ShowFindBar() override;
  void ApplyColours() override;
  // A link from the chat or the program's arguments: irc:// and ircs:// open here, others with
  // the desktop's handler.
  void OpenLink(std::u16string_view target, LinkSource source);

  // ViewWindowFactory
  std::unique_ptr<ViewWindow> CreateViewWindow(ChatView& view) override;

  MainWindow& Main() const { return *main_; }
  QtMenus& Menus() const { return *menus_; }
  QtShell& Shell() const { return *shell_; }
  SoftKeyBar& Keys() const { return *keys_; }
  InputLineWidget* Input() const { return input_; }
  TabStripWidget* Strip() const { return strip_; }
  FindBar* Find() const { return find_; }
  ConnectionWatch* Watch() const { return watch_; }
  QWidget* ClientArea() const { return client_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Created and not yet destroyed: the MainWindow takes messages.
  bool Live() const { return main_ && main_->created && !destroyed_; }
  void Dispatch(unsigned command);
  void PlaceChildren();
  // The kept size and place, or the default size clipped to the screen's free area.
  void PlaceOnScreen();
  // The smallest size at which the soft keys stand apart and the tab strip, a few chat rows
  // and the input line fit above them.
  QSize MinimumWindowSize() const;

  QtUiThread& ui_;
  QWidget* client_;
  SoftKeyBar* keys_;
  InputLineWidget* input_ = nullptr;
  TabStripWidget* strip_ = nullptr;
  FindBar* find_ = nullptr;
  std::unique_ptr<QtShell> shell_;
  std::unique_ptr<QtMenus> menus_;
  std::unique_ptr<DialogsPort> dialogs_;
  std::unique_ptr<MainWindow> main_;
  ConnectionWatch* watch_ = nullptr;
  bool started_ = false;
  bool destroyed_ = false;
};

}  // namespace zuvek
