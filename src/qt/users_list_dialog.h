#pragma once
// The users list window: "Available Users" in one column, a "Paste" key and the nick menu on
// the bar, the same menu on a hold or the right button. The logic (CUsersDlg) decides; the
// window only shows the names and forwards the commands.
#include "dialogs/users_list.h"
#include "qt/list_dialog.h"

namespace zuvek {

class UsersListDialog final : public ListDialog {
  Q_OBJECT

 public:
  UsersListDialog(CUsersDlg& logic, QWidget* parent);

  void Command(unsigned command) override;

 private:
  CUsersDlg& logic_;
};

}  // namespace zuvek
