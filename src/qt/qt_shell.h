#pragma once
// The shell port over Qt: beep, sounds through the lazily loaded sound module, freedesktop
// notifications over D-Bus with the "Open" and "Hide" actions, bringing the window to the
// front, and the on-screen keyboard's place from QInputMethod.
#include <QHash>
#include <QLibrary>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

#include "ports/shell_port.h"

namespace zuvek {

class QtShell final : public QObject, public ShellPort {
  Q_OBJECT

 public:
  // `window` is the top-level window; `dispatch` receives the commands of notification
  // buttons. The notifications go to the session bus (none: they are silently skipped).
  QtShell(QWidget* window, std::function<void(unsigned command)> dispatch,
          QObject* parent = nullptr);
  ~QtShell() override;

  void Beep() override;
  void PlaySoundFile(std::u16string_view path) override;
  void PlayBuiltinSound() override;
  void AddNotification(const ShellNotification& notification) override;
  void RemoveNotification(unsigned id) override;
  void BringToFront() override;
  void RequestAttention() override;
  void SetClipboardText(std::u16string_view text, bool primary) override;
  InputPanelInfo GetInputPanelInfo() override;

  void SetWindow(QWidget* window) { window_ = window; }

  // The built-in alert sound, compiled into the program.
  static QUrl BuiltinSoundUrl() { return QUrl(QStringLiteral("qrc:/zuvek/alert.wav")); }
  // Whether the multimedia module has been loaded (it is not until a sound plays).
  bool SoundModuleLoaded() const { return play_ != nullptr; }
  // The D-Bus id of the bubble shown for a program id, 0 when none.
  unsigned ServerIdOf(unsigned id) const { return bubbles_.value(id).serverId; }

  // Plain text body of a notification: sender and message, escaped for servers that render
  // markup.
  static QString NotificationBody(const ShellNotification& notification);

 private Q_SLOTS:
  void OnActionInvoked(uint serverId, const QString& action);
  void OnNotificationClosed(uint serverId, uint reason);

 private:
  // One program id's bubble. While a Notify call is unanswered its bubble has no server id
  // yet, so it can be neither replaced nor closed: what comes meanwhile waits for the answer.
  struct Bubble {
    unsigned serverId = 0;  // the bubble on screen, 0 when none
    bool pending = false;   // a Notify call has not been answered yet
    bool removed = false;   // removed while pending: closed as soon as the server answers
    std::optional<ShellNotification> queued;  // added while pending: shown after the answer
    unsigned openCommand = 0;
    unsigned hideCommand = 0;
  };

  void Notify(const ShellNotification& notification);
  void OnNotifyAnswered(unsigned id, std::optional<unsigned> serverId);
  void CloseOnServer(unsigned serverId);
  void Play(const QUrl& source);
  bool LoadSoundModule();
  // The session bus, connected on first use; false when there is none.
  bool ConnectBus();

  QPointer<QWidget> window_;
  std::function<void(unsigned)> dispatch_;
  QLibrary soundModule_;
  void (*play_)(const QUrl*) = nullptr;
  bool soundModuleFailed_ = false;
  QHash<unsigned, Bubble> bubbles_;  // by program id
  bool busTried_ = false;
  bool busConnected_ = false;
};

}  // namespace zuvek
