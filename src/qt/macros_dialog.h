#pragma once
// The "Macros List" window: the macros in one column, kept in order by the logic, edited in
// place; "Paste" and the "Menu" popup on the bar, the list's own menu on a hold or the right
// button. The logic (CMacrosDlg) decides; the window shows its entries after every change.
#include "dialogs/macros.h"
#include "qt/list_dialog.h"

namespace zuvek {

class MacrosDialog final : public ListDialog {
  Q_OBJECT

 public:
  // `logic` runs from its Start for this dialog; its paste target is set by the caller.
  MacrosDialog(CMacrosDlg& logic, QWidget* parent);

  void Command(unsigned command) override;

 private:
  // Shows the logic's entries, its selection and, when one is under way, its in-place edit.
  void Refresh();
  void EditorClosed(QAbstractItemDelegate::EndEditHint hint);

  CMacrosDlg& logic_;
  bool refreshing_ = false;
};

}  // namespace zuvek
