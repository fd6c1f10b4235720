#pragma once
// A shell that records what core asked of it.
#include <string>
#include <vector>

#include "ports/shell_port.h"

namespace zuvek::test {

class FakeShell final : public ShellPort {
 public:
  void Beep() override { ++beeps; }
  void PlaySoundFile(std::u16string_view path) override { soundFiles.emplace_back(path); }
  void PlayBuiltinSound() override { ++builtinSounds; }
  void AddNotification(const ShellNotification& notification) override {
    notifications.push_back(notification);
  }
  void RemoveNotification(unsigned id) override { removedNotifications.push_back(id); }
  void BringToFront() override { ++broughtToFront; }
  void RequestAttention() override { ++attentionRequests; }
  void SetClipboardText(std::u16string_view text, bool primary) override {
    (primary ? primarySelection : clipboard) = text;
  }
  InputPanelInfo GetInputPanelInfo() override { return inputPanel; }

  int beeps = 0;
  std::vector<std::u16string> soundFiles;
  int builtinSounds = 0;
  std::vector<ShellNotification> notifications;
  std::vector<unsigned> removedNotifications;
  int broughtToFront = 0;
  int attentionRequests = 0;
  std::u16string clipboard;
  std::u16string primarySelection;
  InputPanelInfo inputPanel{{0, 0, 240, 268}, {}, false, false};
};

}  // namespace zuvek::test
