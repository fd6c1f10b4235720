#include "qt/app_window.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QUrl>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTimer>

#include "app/find_bar.h"
#include "app/irc_link.h"
#include "qt/qt_text.h"
#include "app/menu_commands.h"
#include "input/input_aids.h"
#include "input/interpreter.h"
#include "qt/accessibility.h"
#include "qt/chat_view_widget.h"
#include "qt/colour_scheme.h"
#include "qt/connection_watch.h"
#include "qt/find_bar.h"
#include "qt/input_line_widget.h"
#include "qt/qt_dialogs.h"
#include "qt/qt_icon.h"
#include "qt/qt_menus.h"
#include "qt/qt_shell.h"
#include "qt/qt_ui_thread.h"
#include "qt/soft_key_bar.h"
#include "qt/tab_strip_widget.h"
#include "store/strings.h"
#include "store/window_geometry.h"
#include "tabs/tab_bar.h"

namespace zuvek {
namespace {

constexpr int kEscapeKey = 27;

}  // namespace

AppWindow::AppWindow(QtUiThread& ui, std::unique_ptr<DialogsPort> dialogs)
    : QWidget(nullptr),
      ui_(ui),
      client_(new QWidget(this)),
      keys_(new SoftKeyBar(this)),
      dialogs_(std::move(dialogs)) {
  setWindowTitle(QString::fromStdU16String(LoadString(kStrTitle)));
  setWindowIcon(ProgramIcon());
  setFocusPolicy(Qt::StrongFocus);
  InstallAccessibility();
  client_->setAutoFillBackground(true);
  ApplyChatColours(*client_);
  PlaceChildren();

  shell_ = std::make_unique<QtShell>(this, [this](unsigned command) { Dispatch(command); });
  menus_ = std::make_unique<QtMenus>([this](unsigned command) { Dispatch(command); },
                                     [this](MenuId menu) {
                                       if (Live()) main_->OnMenuPopup(menu);
                                     },
                                     this);
  if (!dialogs_) {
    dialogs_ = std::make_unique<QtDialogs>(this, [this] { return main_.get(); });
  }
  main_ =
      std::make_unique<MainWindow>(MainWindowPorts{*this, *shell_, *menus_, ui_, *this, *dialogs_});

  auto* left = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(left, &QShortcut::activated, keys_, &SoftKeyBar::OpenLeft);
  auto* right = new QShortcut(QKeySequence(Qt::Key_F2), this);
  connect(right, &QShortcut::activated, keys_, &SoftKeyBar::OpenRight);
}

AppWindow::~AppWindow() {
  // The MainWindow owns the chat views and the strip, which are child widgets: it goes before
  // the widget tree does.
  main_.reset();
  menus_.reset();
}

bool AppWindow::Start() {
  PlaceOnScreen();
  if (!main_->OnCreate()) return false;
  started_ = true;
  ApplyColours();  // as the settings just loaded ask
  watch_ = new ConnectionWatch(
      [this] {
        if (Live()) main_->CheckConnection();
      },
      this);
  setMinimumSize(MinimumWindowSize());
  show();
  if (input_) input_->setFocus();
  return true;
}

void AppWindow::Shutdown() {
  if (!main_) return;
  main_->WaitForNetworkThread([this](const std::function<bool()>& finished) {
    // Deliveries still arrive as posted wake-ups; the loop serves them until the thread ends.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (finished()) loop.quit();
    });
    poll.start(5);
    if (!finished()) loop.exec();
  });
  ui_.Shutdown();
}

void AppWindow::PlaceOnScreen() {
  const std::vector<uint8_t> kept = LoadWindowGeometry();
  // Qt moves a kept place that is off every screen now back onto one.
  if (restoreGeometry(QByteArray(reinterpret_cast<const char*>(kept.data()),
                                 static_cast<qsizetype>(kept.size())))) {
    return;
  }
  QSize size(kDefaultWidth, kDefaultHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // The frame is not known before the window is shown; the style's title bar stands in.
    QStyleOptionTitleBar title;
    title.initFrom(this);
    const int frame = style()->pixelMetric(QStyle::PM_TitleBarHeight, &title, this);
    size = size.boundedTo(screen->availableGeometry().size() - QSize(0, frame));
  }
  resize(size);
}

QSize AppWindow::MinimumWindowSize() const {
  const int keys = keys_->LeftKey()->sizeHint().width() + keys_->RightKey()->sizeHint().width();
  const int rows = kMinimumViewRows * fontMetrics().height();
  const int height = main_->tabs.TabBarHeight() + 1 + rows + main_->inputHeight + MenuBarHeight();
  return {keys + fontMetrics().averageCharWidth() * 2, height};
}

void AppWindow::Dispatch(unsigned command) {
  if (Live()) main_->OnCommand(command);
}

void AppWindow::PlaceChildren() {
  const int bar = keys_->PreferredHeight();
  client_->setGeometry(0, 0, width(), std::max(0, height() - bar));
  keys_->setGeometry(0, std::max(0, height() - bar), width(), bar);
}

bool AppWindow::CreateMenuBar(unsigned resource) {
  if (!menus_->Build(resource) || !menus_->Build(kContextMenuResource)) return false;
  keys_->SetMenus(menus_->Menu(MenuId::kCommands), menus_->Menu(MenuId::kMenu));
  return true;
}

int AppWindow::MenuBarHeight() const { return keys_->PreferredHeight(); }

Size AppWindow::ClientSize() const { return {client_->width(), client_->height()}; }

InputLine* AppWindow::CreateInputLine(const Rect& placement) {
  InputLineHandlers handlers;
  handlers.key = [this](InputKey key) { return Live() && HandleWindowKey(*main_, key); };
  handlers.editMenu = [this](Point screen) {
    if (main_ && input_ && !destroyed_) ShowEditMenu(*input_, *menus_, screen);
  };
  handlers.back = [this] {
    if (main_) main_->OnHotKey(kEscapeKey);
  };
  handlers.paste = [this](std::u16string_view text) {
    if (Live()) PasteLines(*main_, main_->dialogs, text);
  };
  input_ = new InputLineWidget(std::move(handlers), client_);
  ApplyChatColours(*input_);
  MoveInputLine(placement);
  return input_;
}

void AppWindow::MoveInputLine(const Rect& placement) {
  if (!input_) return;
  input_->setGeometry(placement.left, placement.top, placement.Width(), placement.Height());
  input_->show();
  if (find_) find_->setGeometry(input_->geometry());
}

void AppWindow::OpenLink(std::u16string_view target, LinkSource source) {
  if (const std::optional<IrcLink> irc = ParseIrcLink(target)) {
    if (Live()) OpenIrcLink(*main_, *irc, source);
    return;
  }
  QDesktopServices::openUrl(QUrl(ToQString(target)));
}

void AppWindow::ShowFindBar() {
  if (!input_) return;
  if (!find_) {
    FindBarHandlers handlers;
    handlers.search = [this](std::u16string_view query) {
      if (Live()) FindInCurrentTab(*main_, query);
    };
    handlers.step = [this](bool older) {
      if (Live()) StepFind(*main_, older);
    };
    handlers.status = [this] { return Live() ? FindStatusText(*main_) : std::u16string(); };
    handlers.closed = [this] {
      if (Live()) EndFind(*main_);
      if (input_) input_->setFocus(Qt::OtherFocusReason);
    };
    find_ = new FindBar(std::move(handlers), client_);
  }
  find_->setGeometry(input_->geometry());
  find_->Open();
}

std::unique_ptr<TabStripWindow> AppWindow::CreateTabStrip(int /*childId*/) {
  TabStripPresses presses;
  presses.tap = [this](Point point) {
    if (Live()) main_->OnStylusDown(point);
  };
  presses.hold = [this](Point point, Point screen) {
    if (Live()) main_->OnStylusDown(point, true, screen);
  };
  auto strip = std::make_unique<TabStripWidget>(main_->tabs, std::move(presses), client_);
  strip_ = strip.get();
  return strip;
}

std::unique_ptr<ViewWindow> AppWindow::CreateViewWindow(ChatView& view) {
  ChatViewRequests requests;
  requests.insertText = [this](std::u16string_view text) {
    if (Live()) main_->OnInsertTextRequest(text);
  };
  requests.tabMenu = [this](Point screen) {
    if (Live()) main_->OnTabMenuRequest(screen);
  };
  requests.openLink = [this](std::u16string_view target) {
    OpenLink(target, LinkSource::kChatLine);
  };
  requests.selected = [this](std::u16string_view text) {
    if (shell_) shell_->SetClipboardText(text, true);
  };
  requests.pasteSelection = [this] {
    if (input_) input_->PasteSelection();
  };
  auto widget = std::make_unique<ChatViewWidget>(view, std::move(requests), client_);
  // Below the strip and the input line, which never overlap it anyway.
  widget->lower();
  return widget;
}

void AppWindow::Resize(Size size) {
  const QSize wanted(size.width, size.height + MenuBarHeight());
  resize(wanted);
  PlaceChildren();
  // A hidden window hears of its new size only when shown; the layout is wanted now.
  main_->OnSize(SizeType::kRestored);
}

void AppWindow::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  if (started_) {
    const QByteArray geometry = saveGeometry();
    SaveWindowGeometry({geometry.begin(), geometry.end()});
  }
  main_->OnDestroy();
  hide();
}

void AppWindow::GoBack() { lower(); }

void AppWindow::resizeEvent(QResizeEvent*) {
  PlaceChildren();
  if (Live()) main_->OnSize(SizeType::kRestored);
}

void AppWindow::ApplyColours() {
  ApplyChatColours(*client_);
  if (input_) ApplyChatColours(*input_);
  for (ChatViewWidget* view : findChildren<ChatViewWidget*>()) view->update();
  if (strip_) strip_->update();
}

void AppWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The desktop's palette changed while running: following it, the chat changes with it.
  if (event->type() == QEvent::PaletteChange ||
      event->type() == QEvent::ApplicationPaletteChange) {
    ApplyColours();
  }
  if (!Live()) return;
  if (event->type() == QEvent::ActivationChange) {
    main_->OnActivate(isActiveWindow());
  } else if (event->type() == QEvent::WindowStateChange) {
    main_->OnSize(isMinimized()   ? SizeType::kMinimized
                  : isMaximized() ? SizeType::kMaximized
                                  : SizeType::kRestored);
  }
}

void AppWindow::focusInEvent(QFocusEvent*) {
  if (Live()) main_->OnSetFocus();
}

void AppWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Back) {
    if (Live()) main_->OnHotKey(kEscapeKey);
  } else if (main_) {
    main_->OnKeyDown(event->key());
  }
  event->accept();
}

void AppWindow::closeEvent(QCloseEvent* event) {
  // The window manager's close is the desktop's Quit: the server hears QUIT instead of seeing
  // the connection time out.
  if (Live()) {
    Dispatch(kCmdQuit);
  } else {
    Destroy();
  }
  event->accept();
}

}  // namespace zuvek
