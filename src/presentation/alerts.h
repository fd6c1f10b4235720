#pragma once
// The two alerts for incoming messages: a sound for channel messages, and for private ones a
// sound and, while the program is in the background, one notification bubble.
#include <string>
#include <string_view>

#include "net/irc_event.h"

namespace zuvek {

class MainWindow;
class ShellPort;

inline constexpr unsigned kPrivateNotificationId = 10320;
inline constexpr int kPrivateNotificationSeconds = 10;
inline constexpr unsigned kNotificationOpenCommand = 200;
inline constexpr unsigned kNotificationHideCommand = 201;
inline constexpr std::u16string_view kPrivateNotificationTitle = u"Zuvek: Private Message";

// "NewMsgSound" / "SndFile": the file when one is named, else the built-in sound.
void PlayNewMessageSound(ShellPort& shell);
void PlayNewMessageSound(MainWindow& window);

// A private message or a line that starts with the user's nickname, while the window is in
// the background: the desktop is asked to show that the window wants attention.
void RequestAttentionIfInactive(MainWindow& window);

// `markup` is the message as shown in the tab (escaped, IRC codes converted); the event's
// `nick` is the sender and its `text` the message as received. True when a bubble was shown.
bool AlertPrivateMessage(ShellPort& shell, bool windowActive, const IrcEvent* event,
                         const std::u16string* markup);
// The bubble's "Open" then brings the sender's conversation to the front.
void AlertPrivateMessage(MainWindow& window, const IrcEvent* event, const std::u16string* markup);

// The bubble's HTML body with the "Open" and "Hide" buttons.
std::u16string PrivateNotificationBody(std::u16string_view nick, std::u16string_view markup);

}  // namespace zuvek
