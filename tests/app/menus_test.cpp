#include "app/menus.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/main_window.h"

namespace zuvek {
namespace {

// The items of a popup as one line each: "40031 Users List...", "-" for a separator and
// "> Text Commands" for a nested popup.
std::vector<std::string> Outline(std::span<const MenuItem> items) {
  std::vector<std::string> out;
  for (const MenuItem& item : items) {
    std::string text;
    for (char16_t c : item.text) text += static_cast<char>(c);
    switch (item.kind) {
      case MenuItemKind::kCommand:
        out.push_back(std::to_string(item.command) + " " + text);
        break;
      case MenuItemKind::kSeparator:
        out.push_back("-");
        break;
      case MenuItemKind::kPopup:
        out.push_back("> " + text);
        break;
    }
  }
  return out;
}

const MenuItem& NestedPopup(MenuId id, std::u16string_view text) {
  for (const MenuItem& item : MenuPopupOf(id).items) {
    if (item.kind == MenuItemKind::kPopup && item.text == text) return item;
  }
  ADD_FAILURE() << "no popup";
  static const MenuItem none{};
  return none;
}

TEST(MenuTables, ResourcesHoldTheirPopupsInOrder) {
  const auto bar = MenuResource(kMenuBarResource);
  ASSERT_EQ(bar.size(), 2u);
  EXPECT_EQ(bar[0].id, MenuId::kCommands);
  EXPECT_EQ(bar[0].text, u"Commands");
  EXPECT_EQ(bar[1].id, MenuId::kMenu);
  EXPECT_EQ(bar[1].text, u"Menu");

  const auto context = MenuResource(kContextMenuResource);
  ASSERT_EQ(context.size(), 2u);
  EXPECT_EQ(context[0].text, u"Edit");
  EXPECT_EQ(context[1].text, u"Tab");

  EXPECT_TRUE(MenuResource(102).empty());
}

TEST(MenuTables, TopLevelItems) {
  EXPECT_EQ(Outline(MenuPopupOf(MenuId::kCommands).items),
            (std::vector<std::string>{"40031 Users List...", "40067 Select Macros...",
                                      "40093 Add to Macros", "> Text Commands", "> Last Messages",
                                      "> Switch to Tab", "> Paste Font C&odes", "-",
                                      "40025 Close Current Tab", "40059 Clear Current Tab"}));
  EXPECT_EQ(Outline(MenuPopupOf(MenuId::kMenu).items),
            (std::vector<std::string>{"40066 About...", "40114 Quick Help...",
                                      "40099 Traffic Counter...", "40019 Preferences...",
                                      "> Server", "40064 Enable Auto Scroll", "-", "40002 Quit"}));
  EXPECT_EQ(
      Outline(MenuPopupOf(MenuId::kEdit).items),
      (std::vector<std::string>{"57643 &Undo", "-", "57635 C&ut", "57634 &Copy", "57637 &Paste",
                                "> Paste Font C&odes", "40130 &Delete", "-", "40131 Select &All"}));
  EXPECT_EQ(Outline(MenuPopupOf(MenuId::kTab).items),
            (std::vector<std::string>{"40031 Users List...", "40161 Request Topic", "-",
                                      "40025 Close Current Tab", "40059 Clear Current Tab", "-",
                                      "40170 Copy", "40171 Copy Link", "40172 Find..."}));
}

// The numbers core sets states on must be where core expects them.
TEST(MenuTables, NestedItemsAgreeWithTheNumbersCoreUses) {
  std::vector<unsigned> history;
  for (const MenuItem& item : NestedPopup(MenuId::kCommands, u"Last Messages").items) {
    history.push_back(item.command);
  }
  EXPECT_EQ(history, std::vector<unsigned>(kCmdLastMessages.begin(), kCmdLastMessages.end()));

  std::vector<unsigned> tabs;
  for (const MenuItem& item : NestedPopup(MenuId::kCommands, u"Switch to Tab").items) {
    tabs.push_back(item.command);
  }
  EXPECT_EQ(tabs, std::vector<unsigned>(std::begin(kCmdSwitchToTab), std::end(kCmdSwitchToTab)));

  EXPECT_EQ(Outline(NestedPopup(MenuId::kMenu, u"Server").items),
            (std::vector<std::string>{"40020 Connect", "40021 Disconnect"}));
  EXPECT_EQ(Outline(NestedPopup(MenuId::kEdit, u"Paste Font C&odes").items),
            (std::vector<std::string>{"40137 &Colors...", "-", "40138 &Bold", "40139 &Underline",
                                      "40140 &Normal"}));
  EXPECT_EQ(Outline(NestedPopup(MenuId::kCommands, u"Text Commands").items),
            (std::vector<std::string>{"40015 /join", "40016 /me", "40017 /mode", "40027 /part",
                                      "40029 /notice", "40060 /nick ", "40062 /topic",
                                      "40063 /query", "40065 /away"}));
}

TEST(MenuTables, FindsCommandsAtAnyDepth) {
  ASSERT_NE(FindMenuCommand(MenuId::kMenu, kCmdConnect), nullptr);
  EXPECT_EQ(FindMenuCommand(MenuId::kMenu, kCmdConnect)->text, u"Connect");
  ASSERT_NE(FindMenuCommand(MenuId::kCommands, 40112), nullptr);
  EXPECT_EQ(FindMenuCommand(MenuId::kCommands, 40112)->text, u"8");
  EXPECT_EQ(FindMenuCommand(MenuId::kTab, kCmdConnect), nullptr);
  EXPECT_EQ(FindMenuCommand(MenuId::kCommands, 0), nullptr);
}

}  // namespace
}  // namespace zuvek
