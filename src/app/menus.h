#pragma once
// The menu resources as data: the menu bar (101, "Commands" and "Menu") and the context menus
// (134, "Edit" and "Tab"), with the texts and command numbers the window system shows and
// sends. The Qt layer builds its menus from these tables; core sets their states by number.
#include <cstddef>
#include <span>
#include <string_view>

#include "app/menus_port.h"

namespace zuvek {

enum class MenuItemKind { kCommand, kSeparator, kPopup };

struct MenuItem {
  MenuItemKind kind = MenuItemKind::kCommand;
  unsigned command = 0;             // kCommand only
  std::u16string_view text;         // kCommand and kPopup; "&" marks the mnemonic
  std::span<const MenuItem> items;  // kPopup only
};

// Builders for the menu tables, here and in the dialogs' menus.
constexpr MenuItem CommandItem(unsigned command, std::u16string_view text) {
  return {MenuItemKind::kCommand, command, text, {}};
}
constexpr MenuItem SeparatorItem() { return {MenuItemKind::kSeparator, 0, {}, {}}; }
constexpr MenuItem PopupItem(std::u16string_view text, std::span<const MenuItem> items) {
  return {MenuItemKind::kPopup, 0, text, items};
}

// One top-level popup of a menu resource.
struct MenuPopup {
  MenuId id;
  std::u16string_view text;
  std::span<const MenuItem> items;
};

// The top-level popups of resource 101 or 134, in order; empty for any other number.
std::span<const MenuPopup> MenuResource(unsigned resource);

// The popup core addresses as `id`.
const MenuPopup& MenuPopupOf(MenuId id);

// The first command item with that number anywhere in the popup (nested popups included), or
// null.
const MenuItem* FindMenuCommand(MenuId id, unsigned command);

}  // namespace zuvek
