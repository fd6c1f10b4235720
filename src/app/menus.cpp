#include "app/menus.h"

#include <array>

namespace zuvek {
namespace {

constexpr std::array kTextCommands = {
    CommandItem(40015, u"/join"),  CommandItem(40016, u"/me"),     CommandItem(40017, u"/mode"),
    CommandItem(40027, u"/part"),  CommandItem(40029, u"/notice"), CommandItem(40060, u"/nick "),
    CommandItem(40062, u"/topic"), CommandItem(40063, u"/query"),  CommandItem(40065, u"/away"),
};

// Labelled "0" (newest) to "9" (oldest) until the history fills them.
constexpr std::array kLastMessages = {
    CommandItem(40101, u"0"), CommandItem(40102, u"1"), CommandItem(40103, u"2"),
    CommandItem(40104, u"3"), CommandItem(40110, u"4"), CommandItem(40105, u"5"),
    CommandItem(40111, u"6"), CommandItem(40106, u"7"), CommandItem(40112, u"8"),
    CommandItem(40107, u"9"),
};

constexpr std::array kSwitchToTab = {
    CommandItem(40011, u"Tab1"), CommandItem(40018, u"Tab2"), CommandItem(40012, u"Tab3"),
    CommandItem(40013, u"Tab4"), CommandItem(40014, u"Tab5"),
};

constexpr std::array kPasteFontCodes = {
    CommandItem(40137, u"&Colors..."), SeparatorItem(),
    CommandItem(40138, u"&Bold"),      CommandItem(40139, u"&Underline"),
    CommandItem(40140, u"&Normal"),
};

constexpr std::array kCommandsItems = {
    CommandItem(40031, u"Users List..."),
    CommandItem(40067, u"Select Macros..."),
    CommandItem(40093, u"Add to Macros"),
    PopupItem(u"Text Commands", kTextCommands),
    PopupItem(u"Last Messages", kLastMessages),
    PopupItem(u"Switch to Tab", kSwitchToTab),
    PopupItem(u"Paste Font C&odes", kPasteFontCodes),
    SeparatorItem(),
    CommandItem(40025, u"Close Current Tab"),
    CommandItem(40059, u"Clear Current Tab"),
};

constexpr std::array kServerItems = {
    CommandItem(40020, u"Connect"),
    CommandItem(40021, u"Disconnect"),
};

constexpr std::array kMenuItems = {
    CommandItem(40066, u"About..."),
    CommandItem(40114, u"Quick Help..."),
    CommandItem(40099, u"Traffic Counter..."),
    CommandItem(40019, u"Preferences..."),
    PopupItem(u"Server", kServerItems),
    CommandItem(40064, u"Enable Auto Scroll"),
    SeparatorItem(),
    CommandItem(40002, u"Quit"),
};

constexpr std::array kEditItems = {
    CommandItem(57643, u"&Undo"),       SeparatorItem(),
    CommandItem(57635, u"C&ut"),        CommandItem(57634, u"&Copy"),
    CommandItem(57637, u"&Paste"),      PopupItem(u"Paste Font C&odes", kPasteFontCodes),
    CommandItem(40130, u"&Delete"),     SeparatorItem(),
    CommandItem(40131, u"Select &All"),
};

constexpr std::array kTabItems = {
    CommandItem(40031, u"Users List..."),
    CommandItem(40161, u"Request Topic"),
    SeparatorItem(),
    CommandItem(40025, u"Close Current Tab"),
    CommandItem(40059, u"Clear Current Tab"),
    SeparatorItem(),
    CommandItem(40170, u"Copy"),
    CommandItem(40171, u"Copy Link"),
    CommandItem(40172, u"Find..."),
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
