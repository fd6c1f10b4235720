#include "qt/users_list_dialog.h"

#include <QHeaderView>

#include "qt/qt_text.h"

namespace zuvek {

UsersListDialog::UsersListDialog(CUsersDlg& logic, QWidget* parent)
    : QDialog(parent),
      logic_(logic),
      header_(new DialogHeader(ToQString(kUsersListCaption), this)),
      list_(new QTreeWidget(this)),
      keys_(new DialogKeyBar(
          kUsersListMenuBar, [this](unsigned c) { Command(c); }, this)),
      context_(new QMenu(this)) {
  setWindowTitle(ToQString(kUsersListCaption));
  setObjectName(QStringLiteral("usersList"));
  list_->setObjectName(QStringLiteral("list1011"));
  list_->setColumnCount(1);
  list_->setHeaderLabels({ToQString(CUsersDlg::ColumnTitle())});
  list_->header()->setSectionsClickable(false);
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (const std::u16string& name : logic_.Names()) {
    list_->addTopLevelItem(new QTreeWidgetItem(QStringList{ToQString(name)}));
  }
  FillDialogMenu(context_, kNickMenuItems, [this](unsigned c) { Command(c); });
  new ItemContextMenu(list_, [this](QPoint global) { context_->popup(global); });

  connect(header_->DoneButton(), &QPushButton::clicked, this, [this] { Command(kDialogDone); });
  connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    logic_.Select(item != nullptr ? list_->indexOfTopLevelItem(item) : -1);
  });

  LayOutDialog(this, header_, list_, keys_);

  logic_.Start();
  if (logic_.Selected() >= 0) list_->setCurrentItem(list_->topLevelItem(logic_.Selected()));
  list_->setFocus();
}

void UsersListDialog::Command(unsigned command) {
  if (logic_.OnCommand(command) == DialogOutcome::kEnd) done(0);
}

void UsersListDialog::reject() { Command(kDialogCancel); }

}  // namespace zuvek
