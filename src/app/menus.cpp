#include "app/menus.h"

#include <array>

namespace zuvek {
namespace {

constexpr MenuItem Command(unsigned command, std::u16string_view text) {
  return {MenuItemKind::kCommand, command, text, {}};
}
constexpr MenuItem Separator() { return {MenuItemKind::kSeparator, 0, {}, {}}; }
constexpr MenuItem Popup(std::u16string_view text, std::span<const MenuItem> items) {
  return {MenuItemKind::kPopup, 0, text, items};
}

constexpr std::array kTextCommands = {
    Command(40015, u"/join"),  Command(40016, u"/me"),     Command(40017, u"/mode"),
    Command(40027, u"/part"),  Command(40029, u"/notice"), Command(40060, u"/nick "),
    Command(40062, u"/topic"), Command(40063, u"/query"),  Command(40065, u"/away"),
};

// Labelled "0" (newest) to "9" (oldest) until the history fills them.
constexpr std::array kLastMessages = {
    Command(40101, u"0"), Command(40102, u"1"), Command(40103, u"2"), Command(40104, u"3"),
    Command(40110, u"4"), Command(40105, u"5"), Command(40111, u"6"), Command(40106, u"7"),
    Command(40112, u"8"), Command(40107, u"9"),
};

constexpr std::array kSwitchToTab = {
    Command(40011, u"Tab1"), Command(40018, u"Tab2"), Command(40012, u"Tab3"),
    Command(40013, u"Tab4"), Command(40014, u"Tab5"),
};

constexpr std::array kPasteFontCodes = {
    Command(40137, u"&Colors..."), Separator(),
    Command(40138, u"&Bold"),      Command(40139, u"&Underline"),
    Command(40140, u"&Normal"),
};

constexpr std::array kCommandsItems = {
    Command(40031, u"Users List..."),
    Command(40067, u"Select Macros..."),
    Command(40093, u"Add to Macros"),
    Popup(u"Text Commands", kTextCommands),
    Popup(u"Last Messages", kLastMessages),
    Popup(u"Switch to Tab", kSwitchToTab),
    Popup(u"Paste Font C&odes", kPasteFontCodes),
    Separator(),
    Command(40025, u"Close Current Tab"),
    Command(40059, u"Clear Current Tab"),
};

constexpr std::array kServerItems = {
    Command(40020, u"Connect"),
    Command(40021, u"Disconnect"),
};

constexpr std::array kMenuItems = {
    Command(40066, u"About..."),
    Command(40114, u"Quick Help..."),
    Command(40099, u"Traffic Counter..."),
    Command(40019, u"Preferences..."),
    Popup(u"Server", kServerItems),
    Command(40064, u"Enable Auto Scroll"),
    Separator(),
    Command(40002, u"Quit"),
};

constexpr std::array kEditItems = {
    Command(57643, u"&Undo"),       Separator(),
    Command(57635, u"C&ut"),        Command(57634, u"&Copy"),
    Command(57637, u"&Paste"),      Popup(u"Paste Font C&odes", kPasteFontCodes),
    Command(40130, u"&Delete"),     Separator(),
    Command(40131, u"Select &All"),
};

constexpr std::array kTabItems = {
    Command(40031, u"Users List..."),     Command(40161, u"Request Topic"),     Separator(),
    Command(40025, u"Close Current Tab"), Command(40059, u"Clear Current Tab"),
};

constexpr std::array kMenuBar = {
    MenuPopup{MenuId::kCommands, u"Commands", kCommandsItems},
    MenuPopup{MenuId::kMenu, u"Menu", kMenuItems},
};

constexpr std::array kContextMenus = {
    MenuPopup{MenuId::kEdit, u"Edit", kEditItems},
    MenuPopup{MenuId::kTab, u"Tab", kTabItems},
};

const MenuItem* FindIn(std::span<const MenuItem> items, unsigned command) {
  for (const MenuItem& item : items) {
    if (item.kind == MenuItemKind::kCommand && item.command == command) return &item;
    if (item.kind == MenuItemKind::kPopup) {
      if (const MenuItem* found = FindIn(item.items, command)) return found;
    }
  }
  return nullptr;
}

}  // namespace

std::span<const MenuPopup> MenuResource(unsigned resource) {
  switch (resource) {
    case 101:
      return kMenuBar;
    case 134:
      return kContextMenus;
    default:
      return {};
  }
}

const MenuPopup& MenuPopupOf(MenuId id) {
  switch (id) {
    case MenuId::kCommands:
      return kMenuBar[0];
    case MenuId::kMenu:
      return kMenuBar[1];
    case MenuId::kEdit:
      return kContextMenus[0];
    case MenuId::kTab:
      break;
  }
  return kContextMenus[1];
}

const MenuItem* FindMenuCommand(MenuId id, unsigned command) {
  return FindIn(MenuPopupOf(id).items, command);
}

}  // namespace zuvek
