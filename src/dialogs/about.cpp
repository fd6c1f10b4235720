#include "dialogs/about.h"

#include "dialogs/dialog_menus.h"

namespace zuvek {

DialogOutcome AboutCommand(unsigned command) {
  return command == kDialogDone || command == kDialogCancel ? DialogOutcome::kEnd
                                                            : DialogOutcome::kStayOpen;
}

}  // namespace zuvek
