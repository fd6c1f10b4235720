#include "qt/macros_dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include "qt/qt_text.h"

namespace zuvek {

MacrosDialog::MacrosDialog(CMacrosDlg& logic, QWidget* parent)
    : ListDialog({.caption = kMacrosCaption,
                  .name = QStringLiteral("macrosList"),
                  .listName = QStringLiteral("list1012"),
                  .columnTitle = CMacrosDlg::ColumnTitle(),
                  .bar = kMacrosMenuBar,
                  .listMenu = kMacrosPopupItems},
                 parent),
      logic_(logic) {
  QTreeWidget* list = List();
  connect(list, &QTreeWidget::currentItemChanged, this, [this, list](QTreeWidgetItem* item) {
    if (!refreshing_) logic_.Select(item != nullptr ? list->indexOfTopLevelItem(item) : -1);
  });
  // Connected after the view's own handler, so the edited text is in the item by now.
  connect(list->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
          [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) { EditorClosed(hint); });

  logic_.Start();
  Refresh();
  list->setFocus();
}

void MacrosDialog::Refresh() {
  QTreeWidget* list = List();
  refreshing_ = true;
  list->clear();
  for (const std::u16string& text : logic_.Entries()) {
    auto* item = new QTreeWidgetItem(QStringList{ToQString(text)});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    list->addTopLevelItem(item);
  }
  if (logic_.Selected() >= 0) list->setCurrentItem(list->topLevelItem(logic_.Selected()));
  refreshing_ = false;
  if (logic_.EditingIndex() >= 0) {
    list->setFocus();
    list->editItem(list->topLevelItem(logic_.EditingIndex()), 0);
    // Typing replaces the old text ("empty" for a new entry).
    if (auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget())) editor->selectAll();
  }
}

void MacrosDialog::EditorClosed(QAbstractItemDelegate::EndEditHint hint) {
  const int index = logic_.EditingIndex();
  if (index < 0) return;
  QTreeWidgetItem* item = List()->topLevelItem(index);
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

}  // namespace zuvek
