#pragma once
// The users list window: "Available Users" in one column, a "Paste" key and the nick menu on
// the bar, the same menu on a hold or the right button. The logic (CUsersDlg) decides; the
// window only shows the names and forwards the commands.
#include <QDialog>
#include <QTreeWidget>

#include "dialogs/users_list.h"
#include "qt/dialog_frame.h"

namespace zuvek {

class UsersListDialog final : public QDialog {
  Q_OBJECT

 public:
  UsersListDialog(CUsersDlg& logic, QWidget* parent);

  // A command from the bar, the menus or the "Done" button.
  void Command(unsigned command);

  QTreeWidget* List() const { return list_; }
  DialogHeader* Header() const { return header_; }
  DialogKeyBar* Keys() const { return keys_; }
  QMenu* ContextMenu() const { return context_; }

 public Q_SLOTS:
  void reject() override;

 private:
  CUsersDlg& logic_;
  DialogHeader* header_;
  QTreeWidget* list_;
  DialogKeyBar* keys_;
  QMenu* context_;
};

}  // namespace zuvek
