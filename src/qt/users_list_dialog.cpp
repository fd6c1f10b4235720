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
  // Away users in the palette's disabled text colour, so that the greying follows the theme.
  const QBrush awayText = list->palette().brush(QPalette::Disabled, QPalette::Text);
  const std::vector<std::u16string>& names = logic_.Names();
  for (size_t index = 0; index < names.size(); ++index) {
    auto* item = new QTreeWidgetItem(QStringList{ToQString(names[index])});
    if (logic_.IsAway(index)) item->setForeground(0, awayText);
    list->addTopLevelItem(item);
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
