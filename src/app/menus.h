#pragma once
// The menu resources as data: the menu bar (101, "Commands" and "Menu") and the context menus
// (134, "Edit" and "Tab"), with the texts and command numbers the window system shows and
// sends. The Qt layer builds its menus from these tables; core sets their states by number.
#include <cstddef>
#include <span>
#include <string_view>

#include "ports/menu_items.h"

namespace zuvek {

// The top-level popups of resource 101 or 134, in order; empty for any other number.
std::span<const MenuPopup> MenuResource(unsigned resource);

// The popup core addresses as `id`.
const MenuPopup& MenuPopupOf(MenuId id);

// The first command item with that number anywhere in the popup (nested popups included), or
// null.
const MenuItem* FindMenuCommand(MenuId id, unsigned command);

}  // namespace zuvek
