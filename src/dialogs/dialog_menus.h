#pragma once
// The dialogs' menus as data: their menu bars (a command on the left soft key, a popup on the
// right) and their context menus, with the command numbers the dialogs act on.
#include <array>
#include <span>
#include <string_view>

#include "ports/menu_items.h"

namespace zuvek {

// The title bar's "Done" (or OK) and cancel (Escape, the window's close button).
inline constexpr unsigned kDialogDone = 1;
inline constexpr unsigned kDialogCancel = 2;

inline constexpr unsigned kCmdDialogPaste = 40054;
inline constexpr unsigned kCmdDialogClose = 40057;

// A dialog's menu bar.
struct DialogMenuBar {
  MenuItem left;   // a command
  MenuItem right;  // a popup
};

// ---- Users list (menu 107) ----

inline constexpr unsigned kCmdNickInfo = 40144;
inline constexpr unsigned kCmdNickWhois = 40145;
inline constexpr unsigned kCmdNickQuery = 40146;
inline constexpr unsigned kCmdNickOp = 40149;
inline constexpr unsigned kCmdNickDeOp = 40150;
inline constexpr unsigned kCmdNickVoice = 40151;
inline constexpr unsigned kCmdNickDeVoice = 40152;
inline constexpr unsigned kCmdNickKick = 40153;
inline constexpr unsigned kCmdNickBan = 40154;
inline constexpr unsigned kCmdNickKickBan = 40155;
inline constexpr unsigned kCmdNickVersion = 40156;
inline constexpr unsigned kCmdUsersClose = 40143;

inline constexpr std::array kNickControlItems = {
    CommandItem(kCmdNickOp, u"Op"),
    CommandItem(kCmdNickDeOp, u"DeOp"),
    SeparatorItem(),
    CommandItem(kCmdNickVoice, u"Voice"),
    CommandItem(kCmdNickDeVoice, u"DeVoice"),
    SeparatorItem(),
    CommandItem(kCmdNickKick, u"Kick"),
    CommandItem(kCmdNickBan, u"Ban"),
    CommandItem(kCmdNickKickBan, u"Kick/Ban"),
};

// The users list's context menu, the popup "Menu" of resource 107.
inline constexpr std::array kNickMenuItems = {
    PopupItem(u"Control", kNickControlItems),
    SeparatorItem(),
    CommandItem(kCmdNickInfo, u"Info"),
    CommandItem(kCmdNickWhois, u"WhoIs"),
    CommandItem(kCmdNickQuery, u"Query"),
    CommandItem(kCmdNickVersion, u"Version"),
    SeparatorItem(),
    CommandItem(kCmdUsersClose, u"Close"),
};

// "Paste" puts the selected nickname into the input line; "Menu" is the context menu.
inline constexpr DialogMenuBar kUsersListMenuBar = {
    CommandItem(kCmdDialogPaste, u"Paste"),
    PopupItem(u"Menu", kNickMenuItems),
};

// ---- Macros (menus 115 and 133) ----

inline constexpr unsigned kCmdMacroEdit = 40074;
inline constexpr unsigned kCmdMacroDelete = 40075;
inline constexpr unsigned kCmdMacroAdd = 40082;

inline constexpr std::array kMacrosMenuItems = {
    CommandItem(kCmdMacroAdd, u"Add"),      SeparatorItem(),
    CommandItem(kCmdMacroEdit, u"Edit"),    CommandItem(kCmdMacroDelete, u"Delete"),
    CommandItem(kCmdDialogClose, u"Close"),
};

inline constexpr DialogMenuBar kMacrosMenuBar = {
    CommandItem(kCmdDialogPaste, u"Paste"),
    PopupItem(u"Menu", kMacrosMenuItems),
};

// The list's context menu, the popup "Popup" of resource 133.
inline constexpr std::array kMacrosPopupItems = {
    CommandItem(kCmdDialogPaste, u"Paste"),  SeparatorItem(),
    CommandItem(kCmdMacroAdd, u"Add"),       CommandItem(kCmdMacroEdit, u"Edit"),
    CommandItem(kCmdMacroDelete, u"Delete"),
};

// ---- Traffic counter (menu 143) ----

inline constexpr unsigned kCmdResetCounters = 40157;

inline constexpr std::array kTrafficMenuItems = {
    CommandItem(kCmdResetCounters, u"Reset Counters"),
};

inline constexpr DialogMenuBar kTrafficMenuBar = {
    CommandItem(kDialogDone, u"Done"),
    PopupItem(u"Menu", kTrafficMenuItems),
};

}  // namespace zuvek
