#pragma once
// Until the users list's logic is in, its two entry points do nothing.
#include <string_view>

#if __has_include("dialogs/users_list.h")
#include "dialogs/users_list.h"
#else
namespace zuvek {
class MainWindow;
inline void OpenUsersList(MainWindow&) {}
inline void OnNickAction(MainWindow&, unsigned, std::u16string_view) {}
}  // namespace zuvek
#endif
