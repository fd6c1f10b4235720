#include "qt/users_list_dialog.h"

#include "qt/qt_text.h"

namespace zuvek {

UsersListDialog::UsersListDialog(CUsersDlg& logic, QWidget* parent)
    : ListDialog({.caption = kUsersListCaption,
                  .name = QStringLiteral("usersList"),
                  .listName = QStringLiteral("list1011"),
                  .columnTitle = CUsersDlg::ColumnTitle(),
                  .bar = kUsersListMenuBar,
                  .listMenu = kNickMenuItems},
                 parent),
      logic_(logic) {
  QTreeWidget* list = List();
  for (const std::u16string& name : logic_.Names()) {
    list->addTopLevelItem(new QTreeWidgetItem(QStringList{ToQString(name)}));
  }
  connect(list, &QTreeWidget::currentItemChanged, this, [this, list](QTreeWidgetItem* item) {
    logic_.Select(item != nullptr ? list->indexOfTopLevelItem(item) : -1);
  });

  logic_.Start();
  if (logic_.Selected() >= 0) list->setCurrentItem(list->topLevelItem(logic_.Selected()));
  list->setFocus();
}

void UsersListDialog::Command(unsigned command) {
  if (logic_.OnCommand(command) == DialogOutcome::kEnd) done(0);
}

}  // namespace zuvek
