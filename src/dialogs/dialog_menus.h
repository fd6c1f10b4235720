#pragma once
// The dialogs' menus as data: their menu bars (a command on the left soft key, a popup on the
// right) and their context menus, with the command numbers the dialogs act on.
#include <array>
#include <span>
#include <string_view>

#include "app/menus.h"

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

namespace dialog_menus_detail {
constexpr MenuItem Command(unsigned command, std::u16string_view text) {
  return {MenuItemKind::kCommand, command, text, {}};
}
constexpr MenuItem Separator() { return {MenuItemKind::kSeparator, 0, {}, {}}; }
constexpr MenuItem Popup(std::u16string_view text, std::span<const MenuItem> items) {
  return {MenuItemKind::kPopup, 0, text, items};
}
}  // namespace dialog_menus_detail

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
    dialog_menus_detail::Command(kCmdNickOp, u"Op"),
    dialog_menus_detail::Command(kCmdNickDeOp, u"DeOp"),
    dialog_menus_detail::Separator(),
    dialog_menus_detail::Command(kCmdNickVoice, u"Voice"),
    dialog_menus_detail::Command(kCmdNickDeVoice, u"DeVoice"),
    dialog_menus_detail::Separator(),
    dialog_menus_detail::Command(kCmdNickKick, u"Kick"),
    dialog_menus_detail::Command(kCmdNickBan, u"Ban"),
    dialog_menus_detail::Command(kCmdNickKickBan, u"Kick/Ban"),
};

// The users list's context menu, the popup "Menu" of resource 107.
inline constexpr std::array kNickMenuItems = {
    dialog_menus_detail::Popup(u"Control", kNickControlItems),
    dialog_menus_detail::Separator(),
    dialog_menus_detail::Command(kCmdNickInfo, u"Info"),
    dialog_menus_detail::Command(kCmdNickWhois, u"WhoIs"),
    dialog_menus_detail::Command(kCmdNickQuery, u"Query"),
    dialog_menus_detail::Command(kCmdNickVersion, u"Version"),
    dialog_menus_detail::Separator(),
    dialog_menus_detail::Command(kCmdUsersClose, u"Close"),
};

// "Paste" puts the selected nickname into the input line; "Menu" is the context menu.
inline constexpr DialogMenuBar kUsersListMenuBar = {
    dialog_menus_detail::Command(kCmdDialogPaste, u"Paste"),
    dialog_menus_detail::Popup(u"Menu", kNickMenuItems),
};

// ---- Macros (menus 115 and 133) ----

inline constexpr unsigned kCmdMacroEdit = 40074;
inline constexpr unsigned kCmdMacroDelete = 40075;
inline constexpr unsigned kCmdMacroAdd = 40082;

inline constexpr std::array kMacrosMenuItems = {
    dialog_menus_detail::Command(kCmdMacroAdd, u"Add"),
    dialog_menus_detail::Separator(),
    dialog_menus_detail::Command(kCmdMacroEdit, u"Edit"),
    dialog_menus_detail::Command(kCmdMacroDelete, u"Delete"),
    dialog_menus_detail::Command(kCmdDialogClose, u"Close"),
};

inline constexpr DialogMenuBar kMacrosMenuBar = {
    dialog_menus_detail::Command(kCmdDialogPaste, u"Paste"),
    dialog_menus_detail::Popup(u"Menu", kMacrosMenuItems),
};

// The list's context menu, the popup "Popup" of resource 133.
inline constexpr std::array kMacrosPopupItems = {
    dialog_menus_detail::Command(kCmdDialogPaste, u"Paste"),
    dialog_menus_detail::Separator(),
    dialog_menus_detail::Command(kCmdMacroAdd, u"Add"),
    dialog_menus_detail::Command(kCmdMacroEdit, u"Edit"),
    dialog_menus_detail::Command(kCmdMacroDelete, u"Delete"),
};

// ---- Traffic counter (menu 143) ----

inline constexpr unsigned kCmdResetCounters = 40157;

inline constexpr std::array kTrafficMenuItems = {
    dialog_menus_detail::Command(kCmdResetCounters, u"Reset Counters"),
};

inline constexpr DialogMenuBar kTrafficMenuBar = {
    dialog_menus_detail::Command(kDialogDone, u"Done"),
    dialog_menus_detail::Popup(u"Menu", kTrafficMenuItems),
};

}  // namespace zuvek
