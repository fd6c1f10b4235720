#pragma once
// The shell port: the services of the desktop shell around the main window. The Qt layer
// implements it (QApplication::beep, QSoundEffect, freedesktop notifications);
// tests use a recording fake.
#include <string>
#include <string_view>

#include "ports/surface.h"

namespace zuvek {

// One notification bubble. The bubble with the same id is replaced, never stacked.
struct ShellNotification {
  unsigned id = 0;
  std::u16string title;
  // The body as HTML with the buttons "cmd:200" and "cmd:201", for shells that render it.
  std::u16string htmlBody;
  // The same content as plain text, for shells that show plain text (the usual case here).
  std::u16string sender;
  std::u16string message;
  int durationSeconds = 10;
  // Command numbers of the two buttons ("Open", "Hide"), sent to the command dispatcher.
  unsigned openCommand = 200;
  unsigned hideCommand = 201;
};

// Where the screen's free space and the soft input panel are, in main-window coordinates.
struct InputPanelInfo {
  Rect visibleDesktop;  // the area the main window may fill
  Rect panel;           // the input panel's rectangle (empty when there is none)
  bool shown = false;
  bool docked = false;
};

class ShellPort {
 public:
  virtual ~ShellPort() = default;

  // The system's information beep: rejected input in the command line.
  virtual void Beep() = 0;

  // Asynchronous, returning at once; a missing file or a busy device plays nothing.
  virtual void PlaySoundFile(std::u16string_view path) = 0;
  // The program's own alert sound (WAVE resource 124), played the same way.
  virtual void PlayBuiltinSound() = 0;

  virtual void AddNotification(const ShellNotification& notification) = 0;
  virtual void RemoveNotification(unsigned id) = 0;

  // Brings the main window, and the windows it owns, to the front.
  virtual void BringToFront() = 0;
  // Marks the main window as wanting the user's attention (the urgency hint a taskbar
  // flashes), without taking the focus.
  virtual void RequestAttention() = 0;

  // Puts plain text on the clipboard; with `primary` on the primary selection as well (X11
  // and Wayland paste it with the middle button).
  virtual void SetClipboardText(std::u16string_view text, bool primary) = 0;

  virtual InputPanelInfo GetInputPanelInfo() = 0;
};

}  // namespace zuvek
