#include "qt/qt_shell.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputMethod>
#include <QVariantMap>
#include <utility>

#include "qt/qt_text.h"

// The built-in sound lives in the program's resources; a static library's resources must be
// registered by hand.
static void RegisterResources() { Q_INIT_RESOURCE(zuvek); }

namespace zuvek {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kOpenAction = QStringLiteral("open");
const QString kHideAction = QStringLiteral("hide");
// Clicking the bubble itself opens the program, as the "Open" button does.
const QString kDefaultAction = QStringLiteral("default");

}  // namespace

QtShell::QtShell(QWidget* window, std::function<void(unsigned)> dispatch, QObject* parent)
    : QObject(parent), window_(window), dispatch_(std::move(dispatch)) {
  static const bool registered = (RegisterResources(), true);
  (void)registered;
}

bool QtShell::ConnectBus() {
  // Not before the first notification: most runs never show one, and the connection (and on
  // a desktop without a session bus, the bus started for it) costs memory for the whole run.
  if (busTried_) return busConnected_;
  busTried_ = true;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    busConnected_ = true;
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(OnActionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(OnNotificationClosed(uint, uint)));
  }
  return busConnected_;
}

QtShell::~QtShell() {
  if (play_) {
    using Release = void (*)();
    if (auto release = reinterpret_cast<Release>(soundModule_.resolve("zuvek_sound_release"))) {
      release();
    }
  }
}

void QtShell::Beep() { QApplication::beep(); }

bool QtShell::LoadSoundModule() {
  if (play_) return true;
  if (soundModuleFailed_) return false;
  const QString folder = QCoreApplication::applicationDirPath();
  const QString name = QStringLiteral("zuvek-sound.so");
  for (const QString& path : {folder + QLatin1Char('/') + name,
                              folder + QStringLiteral("/" ZUVEK_SOUND_MODULE_RELPATH "/") + name}) {
    if (!QFileInfo::exists(path)) continue;
    soundModule_.setFileName(path);
    if (soundModule_.load()) {
      play_ = reinterpret_cast<void (*)(const QUrl*)>(soundModule_.resolve("zuvek_sound_play"));
      if (play_) return true;
      soundModule_.unload();
    }
  }
  soundModuleFailed_ = true;  // no sound this run; asking again would only fail again
  return false;
}

void QtShell::Play(const QUrl& source) {
  if (LoadSoundModule()) play_(&source);
}

void QtShell::PlaySoundFile(std::u16string_view path) {
  const QFileInfo file(ToQString(path));
  if (!file.isFile() || !file.isReadable()) return;
  Play(QUrl::fromLocalFile(file.absoluteFilePath()));
}

void QtShell::PlayBuiltinSound() { Play(BuiltinSoundUrl()); }

QString QtShell::NotificationBody(const ShellNotification& notification) {
  return ToQString(notification.sender).toHtmlEscaped() + QStringLiteral(": ") +
         ToQString(notification.message).toHtmlEscaped();
}

void QtShell::AddNotification(const ShellNotification& notification) {
  if (!ConnectBus()) return;
  Bubble& bubble = bubbles_[notification.id];
  if (bubble.pending) {
    bubble.queued = notification;  // only the newest is worth showing
    return;
  }
  Notify(notification);
}

void QtShell::Notify(const ShellNotification& notification) {
  Bubble& bubble = bubbles_[notification.id];
  bubble.pending = true;
  bubble.openCommand = notification.openCommand;
  bubble.hideCommand = notification.hideCommand;

  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("zuvek"));
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(1));
  const QStringList actions{kDefaultAction, QStringLiteral("Open"),
                            kOpenAction,    QStringLiteral("Open"),
                            kHideAction,    QStringLiteral("Hide")};
  call << QStringLiteral("Zuvek") << static_cast<uint>(bubble.serverId) << QStringLiteral("zuvek")
       << ToQString(notification.title) << NotificationBody(notification) << actions << hints
       << static_cast<int>(notification.durationSeconds * 1000);

  const unsigned id = notification.id;
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, id](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            const QDBusPendingReply<uint> reply = *finished;
            OnNotifyAnswered(
                id, reply.isError() ? std::nullopt : std::optional<unsigned>(reply.value()));
          });
}

void QtShell::OnNotifyAnswered(unsigned id, std::optional<unsigned> serverId) {
  auto it = bubbles_.find(id);
  if (it == bubbles_.end()) return;
  it->pending = false;
  // A failed call leaves whatever was on screen before it.
  if (serverId) it->serverId = *serverId;
  if (it->removed) {
    it->removed = false;
    CloseOnServer(std::exchange(it->serverId, 0));
  }
  if (it->queued) {
    const ShellNotification next = *std::exchange(it->queued, std::nullopt);
    Notify(next);
  } else if (it->serverId == 0) {
    bubbles_.erase(it);
  }
}

void QtShell::RemoveNotification(unsigned id) {
  auto it = bubbles_.find(id);
  if (it == bubbles_.end() || !busConnected_) return;
  if (it->pending) {
    // Closed as soon as the server tells its id; what was to follow it goes too.
    it->removed = true;
    it->queued.reset();
    return;
  }
  CloseOnServer(it->serverId);
  bubbles_.erase(it);
}

void QtShell::CloseOnServer(unsigned serverId) {
  if (serverId == 0) return;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                     QStringLiteral("CloseNotification"));
  call << static_cast<uint>(serverId);
  QDBusConnection::sessionBus().asyncCall(call);
}

void QtShell::OnActionInvoked(uint serverId, const QString& action) {
  for (const Bubble& bubble : std::as_const(bubbles_)) {
    if (bubble.serverId != serverId || serverId == 0) continue;
    const unsigned command = action == kHideAction ? bubble.hideCommand : bubble.openCommand;
    if (action != kHideAction && action != kOpenAction && action != kDefaultAction) return;
    if (dispatch_) dispatch_(command);
    return;
  }
}

void QtShell::OnNotificationClosed(uint serverId, uint /*reason*/) {
  for (auto it = bubbles_.begin(); it != bubbles_.end(); ++it) {
    if (it->serverId != serverId || serverId == 0) continue;
    it->serverId = 0;
    // A bubble on its way keeps its entry: its answer still has to find it.
    if (!it->pending) bubbles_.erase(it);
    return;
  }
}

void QtShell::BringToFront() {
  if (!window_) return;
  if (window_->isMinimized()) {
    window_->showNormal();
  } else {
    window_->show();
  }
  window_->raise();
  window_->activateWindow();
}

void QtShell::RequestAttention() {
  if (window_) QApplication::alert(window_);
}

void QtShell::SetClipboardText(std::u16string_view text, bool primary) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QString plain = ToQString(text);
  if (primary) {
    if (clipboard->supportsSelection()) clipboard->setText(plain, QClipboard::Selection);
    return;
  }
  clipboard->setText(plain, QClipboard::Clipboard);
}

InputPanelInfo QtShell::GetInputPanelInfo() {
  InputPanelInfo info;
  if (!window_) return info;
  const int width = window_->width();
  const int height = window_->height();
  info.visibleDesktop = {0, 0, width, height};
  const QInputMethod* input = QGuiApplication::inputMethod();
  const QRectF keyboard = input ? input->keyboardRectangle() : QRectF();
  if (input && input->isVisible() && keyboard.height() > 0) {
    // The on-screen keyboard covers the bottom of the window: docked, and the visible
    // desktop ends where it begins.
    const int panelHeight = std::min(height, static_cast<int>(keyboard.height()));
    info.shown = true;
    info.docked = true;
    info.panel = {0, height - panelHeight, width, height};
    info.visibleDesktop.bottom = height - panelHeight;
  }
  return info;
}

}  // namespace zuvek
