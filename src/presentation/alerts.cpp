#include "presentation/alerts.h"

#include "app/main_window.h"
#include "platform/paths.h"
#include "platform/text_format.h"
#include "ports/shell_port.h"
#include "store/preferences.h"
#include "view/markup.h"

namespace zuvek {

namespace {

// A name without a folder, as the default "message.wav", is one of the program's own files.
std::u16string SoundFilePath(const std::u16string& file) {
  if (file.find(u'/') != std::u16string::npos) return file;
  return Utf8ToUtf16(InstalledDataFolder()) + u"/" + file;
}

void PlayAlertSound(ShellPort& shell, const std::u16string& file, bool enabled) {
  if (!enabled) return;
  if (!file.empty()) {
    shell.PlaySoundFile(SoundFilePath(file));
  } else {
    shell.PlayBuiltinSound();
  }
}

}  // namespace

void PlayNewMessageSound(ShellPort& shell) {
  const CPreferences& prefs = Preferences();
  PlayAlertSound(shell, prefs.GetSndFile(), prefs.GetNewMsgSound() != 0);
}

void PlayNewMessageSound(MainWindow& window) { PlayNewMessageSound(window.Shell()); }

std::u16string PrivateNotificationBody(std::u16string_view nick, std::u16string_view markup) {
  // The nickname comes from the network; it must not add markup of its own to the body.
  return FormatText(
      u"<html><body><p><b>%s:</b></p><p>%s</p><input type=\"button\" value=\"Open\" "
      u"name=\"cmd:200\"><input type=\"button\" value=\"Hide\" name=\"cmd:201\"></body></html>",
      EscapeMarkup(nick), markup);
}

bool AlertPrivateMessage(ShellPort& shell, bool windowActive, const IrcEvent* event,
                         const std::u16string* markup) {
  const CPreferences& prefs = Preferences();
  PlayAlertSound(shell, prefs.GetPvtSndFile(), prefs.GetPvtMsgSound() != 0);

  if (prefs.GetPvtBalloon() == 0 || event == nullptr || markup == nullptr || windowActive) {
    return false;
  }
  // One bubble at a time: the newest message replaces the one before.
  shell.RemoveNotification(kPrivateNotificationId);

  ShellNotification bubble;
  bubble.id = kPrivateNotificationId;
  bubble.title = kPrivateNotificationTitle;
  bubble.htmlBody = PrivateNotificationBody(event->nick, *markup);
  bubble.sender = event->nick;
  bubble.message = StripIrcCodes(event->text);
  bubble.durationSeconds = kPrivateNotificationSeconds;
  bubble.openCommand = kNotificationOpenCommand;
  bubble.hideCommand = kNotificationHideCommand;
  shell.AddNotification(bubble);
  return true;
}

void RequestAttentionIfInactive(MainWindow& window) {
  if (!window.windowActive) window.Shell().RequestAttention();
}

void AlertPrivateMessage(MainWindow& window, const IrcEvent* event, const std::u16string* markup) {
  if (AlertPrivateMessage(window.Shell(), window.windowActive, event, markup)) {
    window.notifiedConversation = event->nick;
  }
  RequestAttentionIfInactive(window);
}

}  // namespace zuvek
