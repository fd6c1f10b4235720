#include "qt/qt_dialogs.h"

#include <QApplication>
#include <QMessageBox>

#include "app/main_window.h"
#include "dialogs/colour_picker.h"
#include "dialogs/macros.h"
#include "dialogs/preferences_sheet.h"
#include "dialogs/start_page.h"
#include "dialogs/traffic.h"
#include "dialogs/users_list.h"
#include "qt/about_dialog.h"
#include "qt/certificate_dialog.h"
#include "qt/colour_picker_dialog.h"
#include "qt/help_dialog.h"
#include "qt/macros_dialog.h"
#include "qt/preferences_dialog.h"
#include "qt/qt_text.h"
#include "qt/start_page_dialog.h"
#include "qt/traffic_dialog.h"
#include "qt/users_list_dialog.h"
#include "store/preferences.h"
#include "store/strings.h"

namespace zuvek {

QtDialogs::QtDialogs(QWidget* owner, std::function<MainWindow*()> main)
    : owner_(owner), main_(std::move(main)) {}

bool QtDialogs::ShowPreferences() {
  PreferencesSheet sheet(Preferences());
  PreferencesDialog dialog(sheet, nullptr, owner_);
  return RunModal(dialog) == QDialog::Accepted;
}

void QtDialogs::ShowUsersList(const std::vector<std::u16string>& names,
                              const std::vector<bool>& away) {
  MainWindow* main = main_ ? main_() : nullptr;
  if (main == nullptr || main->inputEdit == nullptr) return;
  CUsersDlg logic(names, *main->inputEdit, NickActionsTo(*main), ListedStatusSymbols(*main), away);
  UsersListDialog dialog(logic, owner_);
  RunModal(dialog);
}

void QtDialogs::ShowMacros(InputLine& target) {
  MainWindow* main = main_ ? main_() : nullptr;
  if (main == nullptr) return;
  // Held for the run: the main window keeps its own reference as well.
  const std::shared_ptr<CMacrosDlg> macros = (EnsureMacros(*main), main->macros);
  macros->pasteTarget = &target;
  MacrosDialog dialog(*macros, owner_);
  RunModal(dialog);
  macros->pasteTarget = nullptr;
}

void QtDialogs::AddToMacros(std::u16string_view text) {
  MainWindow* main = main_ ? main_() : nullptr;
  if (main == nullptr) return;
  EnsureMacros(*main).AddToMacros(text);
}

void QtDialogs::ShowColourPicker(InputLine& target) {
  CSelectColor logic;
  logic.Start(target);
  ColourPickerDialog dialog(logic, owner_);
  if (const auto* widget = dynamic_cast<const QWidget*>(&target)) dialog.PlaceAbove(*widget);
  dialog.exec();
}

void QtDialogs::ShowAbout() {
  AboutDialog dialog(owner_);
  RunModal(dialog);
}

void QtDialogs::ShowHelp(std::u16string_view path) {
  HelpDialog dialog(ToQString(path), owner_);
  RunModal(dialog);
}

std::optional<std::u16string> QtDialogs::ShowStartPage() {
  CStartPage logic(Preferences());
  StartPageDialog dialog(logic, owner_);
  if (RunModal(dialog) != QDialog::Accepted) return std::nullopt;
  return logic.channelToJoin;
}

bool QtDialogs::AskYesNo(std::u16string_view question) {
  QMessageBox box(QMessageBox::Question, ToQString(LoadString(kStrTitle)), ToQString(question),
                  QMessageBox::Yes | QMessageBox::No, owner_);
  // A question may quote what a link says: never as markup.
  box.setTextFormat(Qt::PlainText);
  // Enter answers what the user was about to do; Escape declines.
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

bool QtDialogs::AskTrustCertificate(const CertificateTrustQuestion& question) {
  CertificateDialog dialog(question, owner_);
  return RunModal(dialog) == QDialog::Accepted;
}

void QtDialogs::ShowTraffic() {
  CTrafficDlg logic;
  TrafficDialog dialog(logic, owner_);
  RunModal(dialog);
}

}  // namespace zuvek
