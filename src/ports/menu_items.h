#pragma once
// A menu as data: the items of a popup with their texts and command numbers, as the main
// window's and the dialogs' menu tables give them and the window system builds them.
#include <span>
#include <string_view>

#include "ports/menus_port.h"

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

}  // namespace zuvek
