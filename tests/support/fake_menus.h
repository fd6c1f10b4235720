#pragma once
// Menus that keep the last state core set on each (menu, command).
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ports/menus_port.h"

namespace zuvek::test {

class FakeMenus final : public MenusPort {
 public:
  struct Item {
    bool enabled = true;
    bool checked = false;
    std::u16string text;
  };
  struct Popup {
    MenuId menu;
    Point screen;
  };

  void EnableItem(MenuId menu, unsigned command, bool enabled) override {
    items[{menu, command}].enabled = enabled;
  }
  void CheckItem(MenuId menu, unsigned command, bool checked) override {
    items[{menu, command}].checked = checked;
  }
  void SetItemText(MenuId menu, unsigned command, std::u16string_view text) override {
    items[{menu, command}].text = text;
  }
  void AddItem(MenuId menu, unsigned command, std::u16string_view text) override {
    items[{menu, command}].text = text;
    added.emplace_back(menu, command);
  }
  void TrackPopup(MenuId menu, Point screen) override { popups.push_back({menu, screen}); }

  // The item as last set; an item never touched reads as enabled, unchecked, no text.
  Item Get(MenuId menu, unsigned command) const {
    const auto it = items.find({menu, command});
    return it == items.end() ? Item{} : it->second;
  }
  bool Touched(MenuId menu, unsigned command) const { return items.count({menu, command}) > 0; }

  std::map<std::pair<MenuId, unsigned>, Item> items;
  std::vector<std::pair<MenuId, unsigned>> added;
  std::vector<Popup> popups;
};

}  // namespace zuvek::test
