#pragma once
// The dialogs port over the program's Qt dialogs: each runs modally over the main window with
// its logic from src/dialogs. The users list's actions go to the main window as its
// NickActionRequest; the macros list is the main window's own, made and loaded on first use.
#include <QPointer>
#include <QWidget>
#include <functional>

#include "ports/dialogs_port.h"

namespace zuvek {

class MainWindow;

class QtDialogs final : public DialogsPort {
 public:
  // `main` gives the main window once it exists (null before).
  QtDialogs(QWidget* owner, std::function<MainWindow*()> main);

  bool ShowPreferences() override;
  void ShowUsersList(const std::vector<std::u16string>& names,
                     const std::vector<bool>& away) override;
  void ShowMacros(InputLine& target) override;
  void AddToMacros(std::u16string_view text) override;
  void ShowColourPicker(InputLine& target) override;
  void ShowAbout() override;
  void ShowTraffic() override;
  void ShowHelp(std::u16string_view path) override;
  std::optional<std::u16string> ShowStartPage() override;
  bool AskYesNo(std::u16string_view question) override;
  bool AskTrustCertificate(const CertificateTrustQuestion& question) override;

 private:
  QPointer<QWidget> owner_;
  std::function<MainWindow*()> main_;
};

}  // namespace zuvek
