#pragma once
// Dialogs for a build without the dialog windows: the about box as a message box, the rest
// answered with the information beep.
#include <QPointer>
#include <QWidget>

#include "app/dialogs_port.h"

namespace zuvek {

class BasicDialogs final : public DialogsPort {
 public:
  explicit BasicDialogs(QWidget* parent) : parent_(parent) {}

  bool ShowPreferences() override;
  void ShowUsersList(const std::vector<std::u16string>& names) override;
  void ShowMacros(InputLine& target) override;
  void AddToMacros(std::u16string_view text) override;
  void ShowColourPicker(InputLine& target) override;
  void ShowAbout() override;
  void ShowTraffic() override;

 private:
  QPointer<QWidget> parent_;
};

}  // namespace zuvek
