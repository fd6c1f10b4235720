#include "qt/basic_dialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace zuvek {

bool BasicDialogs::ShowPreferences() {
  QApplication::beep();
  return false;
}

void BasicDialogs::ShowUsersList(const std::vector<std::u16string>&) { QApplication::beep(); }
void BasicDialogs::ShowMacros(InputLine&) { QApplication::beep(); }
void BasicDialogs::AddToMacros(std::u16string_view) { QApplication::beep(); }
void BasicDialogs::ShowColourPicker(InputLine&) { QApplication::beep(); }
void BasicDialogs::ShowTraffic() { QApplication::beep(); }

void BasicDialogs::ShowAbout() {
  QMessageBox::about(parent_, QStringLiteral("About Zuvek"),
                     QStringLiteral("<b>Zuvek</b> %1<br>An IRC client.")
                         .arg(QCoreApplication::applicationVersion()));
}

}  // namespace zuvek
