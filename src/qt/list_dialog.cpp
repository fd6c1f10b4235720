#include "qt/list_dialog.h"

#include <QHeaderView>

#include "qt/qt_text.h"

namespace zuvek {

ListDialog::ListDialog(const Looks& looks, QWidget* parent)
    : QDialog(parent),
      header_(new DialogHeader(ToQString(looks.caption), this)),
      list_(new QTreeWidget(this)),
      keys_(new DialogKeyBar(
          looks.bar, [this](unsigned c) { Command(c); }, this)),
      context_(new QMenu(this)) {
  setWindowTitle(ToQString(looks.caption));
  setObjectName(looks.name);
  list_->setObjectName(looks.listName);
  list_->setColumnCount(1);
  list_->setHeaderLabels({ToQString(looks.columnTitle)});
  list_->header()->setSectionsClickable(false);
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Neither list edits on a tap or a key; the macros list opens its editor itself.
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FillDialogMenu(context_, looks.listMenu, [this](unsigned c) { Command(c); });
  new ItemContextMenu(list_, [this](QPoint global) { context_->popup(global); });
  connect(header_->DoneButton(), &QPushButton::clicked, this, [this] { Command(kDialogDone); });
  LayOutDialog(this, header_, list_, keys_);
}

void ListDialog::reject() { Command(kDialogCancel); }

}  // namespace zuvek
