#pragma once
// The menus port: the window system's menus, reached by command number. Core decides what is
// enabled, checked and labelled; the Qt layer builds the menus from the menu tables and keeps
// one action per (menu, command).
#include <string_view>

#include "ports/surface.h"

namespace zuvek {

// The four popups core sets items in: the two soft-key menus of the menu bar (resource 101)
// and the two context menus (resource 134). A command number may sit in more than one of them
// (40031 "Users List..." is in "Commands" and "Tab"), so every call names its popup.
enum class MenuId {
  kCommands,  // menu bar, left soft key; holds "Last Messages", "Switch to Tab", ...
  kMenu,      // menu bar, right soft key
  kEdit,      // context menu of the input line
  kTab,       // context menu of the tab strip and the chat views
};

class MenusPort {
 public:
  virtual ~MenusPort() = default;

  // Enabled items can be chosen; disabled ones are shown grey. An unknown command is ignored.
  virtual void EnableItem(MenuId menu, unsigned command, bool enabled) = 0;
  virtual void CheckItem(MenuId menu, unsigned command, bool checked) = 0;
  // The item's text as shown; "&" marks the mnemonic as in the menu tables.
  virtual void SetItemText(MenuId menu, unsigned command, std::u16string_view text) = 0;
  // Appends an item with that command number at the end of the popup.
  virtual void AddItem(MenuId menu, unsigned command, std::u16string_view text) = 0;

  // Shows a context menu (kEdit or kTab) at a screen point, in front of the main window, with
  // the states set on it just before; the chosen command reaches the main window's command
  // dispatcher. May return before or after the choice.
  virtual void TrackPopup(MenuId menu, Point screen) = 0;
};

}  // namespace zuvek
