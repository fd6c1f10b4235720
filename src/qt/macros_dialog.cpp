#include "qt/macros_dialog.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTimer>

#include "qt/qt_text.h"

namespace zuvek {

MacrosDialog::MacrosDialog(CMacrosDlg& logic, QWidget* parent)
    : QDialog(parent),
      logic_(logic),
      header_(new DialogHeader(ToQString(kMacrosCaption), this)),
      list_(new QTreeWidget(this)),
      keys_(new DialogKeyBar(
          kMacrosMenuBar, [this](unsigned c) { Command(c); }, this)),
      context_(new QMenu(this)) {
  setWindowTitle(ToQString(kMacrosCaption));
  setObjectName(QStringLiteral("macrosList"));
  list_->setObjectName(QStringLiteral("list1012"));
  list_->setColumnCount(1);
  list_->setHeaderLabels({ToQString(CMacrosDlg::ColumnTitle())});
  list_->header()->setSectionsClickable(false);
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Editing starts only from "Add" and "Edit".
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FillDialogMenu(context_, kMacrosPopupItems, [this](unsigned c) { Command(c); });
  new ItemContextMenu(list_, [this](QPoint global) { context_->popup(global); });

  connect(header_->DoneButton(), &QPushButton::clicked, this, [this] { Command(kDialogDone); });
  connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (!refreshing_) logic_.Select(item != nullptr ? list_->indexOfTopLevelItem(item) : -1);
  });
  // Connected after the view's own handler, so the edited text is in the item by now.
  connect(list_->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
          [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) { EditorClosed(hint); });

  LayOutDialog(this, header_, list_, keys_);

  logic_.Start();
  Refresh();
  list_->setFocus();
}

void MacrosDialog::Refresh() {
  refreshing_ = true;
  list_->clear();
  for (const std::u16string& text : logic_.Entries()) {
    auto* item = new QTreeWidgetItem(QStringList{ToQString(text)});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    list_->addTopLevelItem(item);
  }
  if (logic_.Selected() >= 0) list_->setCurrentItem(list_->topLevelItem(logic_.Selected()));
  refreshing_ = false;
  if (logic_.EditingIndex() >= 0) {
    list_->setFocus();
    list_->editItem(list_->topLevelItem(logic_.EditingIndex()), 0);
    // Typing replaces the old text ("empty" for a new entry).
    if (auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget())) editor->selectAll();
  }
}

void MacrosDialog::EditorClosed(QAbstractItemDelegate::EndEditHint hint) {
  const int index = logic_.EditingIndex();
  if (index < 0) return;
  QTreeWidgetItem* item = list_->topLevelItem(index);
  if (hint == QAbstractItemDelegate::RevertModelCache || item == nullptr) {
    logic_.EndLabelEdit(std::nullopt);
  } else {
    logic_.EndLabelEdit(ToU16(item->text(0)));
  }
  // Not from inside the view's own handling of the closed editor.
  QTimer::singleShot(0, this, [this] { Refresh(); });
}

void MacrosDialog::Command(unsigned command) {
  if (logic_.OnCommand(command) == DialogOutcome::kEnd) {
    done(0);
    return;
  }
  // An ignored "Done" leaves an edit under way as it is.
  if (command != kDialogDone) Refresh();
}

void MacrosDialog::reject() { Command(kDialogCancel); }

}  // namespace zuvek
