#pragma once
// What a dialog does after it handled a command.

namespace zuvek {

enum class DialogOutcome {
  kStayOpen,
  kEnd,  // the dialog closes (result 0)
};

}  // namespace zuvek
