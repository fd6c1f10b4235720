#include "tabs/tab_bar.h"

#include <utility>

#include "ports/menus_port.h"

namespace zuvek {
namespace {

constexpr int kStripStart = 2;  // left margin of the first box, and the boxes' top
constexpr int kNameIndent = 2;

// A one-pixel line from `from` to `to`, the end point excluded, horizontal or vertical.
void DrawLine(Surface& surface, Point from, Point to, Colour colour) {
  if (from.y == to.y) {
    surface.FillRect({from.x, from.y, to.x, from.y + 1}, colour);
  } else {
    surface.FillRect({from.x, from.y, from.x + 1, to.y}, colour);
  }
}

}  // namespace

FontDescription TabBarFont() {
  FontDescription font;
  font.face = kTabBarFontFace;
  font.height = kTabBarFontHeight;
  return font;
}

void CreateTabBar(TabList& tabs, std::unique_ptr<TabStripWindow> window, int clientWidth) {
  const FontDescription font = TabBarFont();
  int maxTabWidth = kDefaultMaxTabWidth;
  int tabBarHeight = kDefaultTabBarHeight;
  if (window) {
    if (std::unique_ptr<Surface> surface = window->CreateSurface()) {
      surface->SelectFont(font);
      const Size sample = surface->MeasureText(kSampleTabName);
      maxTabWidth = sample.width + 5;
      tabBarHeight = sample.height + 3;
    }
    window->Move({0, 0, clientWidth, tabBarHeight + 1});
  }
  tabs.AttachBar(std::move(window), font, maxTabWidth, tabBarHeight);
}

int StripOrigin(const TabList& tabs, int clientWidth) {
  int end = kStripStart;
  for (int i = 0; i < tabs.TabCount(); ++i) {
    end += tabs.Tab(i).width + 1;
    if (tabs.Tab(i).current) break;
  }
  return end > clientWidth ? clientWidth - end : kStripStart;
}

int TabLeft(const TabList& tabs, int index, int clientWidth) {
  int x = StripOrigin(tabs, clientWidth);
  for (int i = 0; i < index && i < tabs.TabCount(); ++i) x += tabs.Tab(i).width + 1;
  return x;
}

void PaintTabBar(const TabList& tabs, Surface& surface, int clientWidth) {
  const int barHeight = tabs.TabBarHeight();
  surface.Save();
  surface.FillRect({0, 0, clientWidth, barHeight + 1}, kStripBackground);
  surface.SelectFont(tabs.BarFont());
  surface.SetOpaqueBackground(false);

  int x = StripOrigin(tabs, clientWidth);
  for (int i = 0; i < tabs.TabCount(); ++i) {
    const ChatTab& tab = tabs.Tab(i);
    const int right = x + tab.width;
    if (tab.current) {
      DrawLine(surface, {0, barHeight}, {clientWidth, barHeight}, kTabOutline);
      // One pixel deeper than the box, covering the line so the tab joins the view below.
      surface.FillRect({x, kStripStart, right, barHeight + 1}, kCurrentTabBox);
      DrawLine(surface, {x, 3}, {x, barHeight + 1}, kTabOutline);
      DrawLine(surface, {right - 1, 3}, {right - 1, barHeight + 1}, kTabOutline);
      DrawLine(surface, {x + 1, kStripStart}, {right - 1, kStripStart}, kTabOutline);
      DrawLine(surface, {right, 4}, {right, barHeight}, kTabShadow);
    } else {
      surface.FillRect({x, kStripStart, right, barHeight}, kOtherTabBox);
    }
    const Colour saved = surface.TextColour();
    surface.SetTextColour(tab.unread ? kUnreadTabName : kTabName);
    surface.DrawText(tab.name, {x + kNameIndent, kStripStart, right, barHeight},
                     TextAlign::kCentre);
    surface.SetTextColour(saved);
    x = right + 1;
  }
  surface.Restore();
}

int TabAtPoint(TabList& tabs, Point point, int clientWidth) {
  int x = StripOrigin(tabs, clientWidth);
  for (int i = 0; i < tabs.TabCount(); ++i) {
    const int width = tabs.Tab(i).width;
    if (x <= point.x && point.x <= x + width + 1) {
      tabs.SelectTab(i);
      return i;
    }
    x += width + 1;
  }
  return -1;
}

TabMenuState TabMenuStateFor(std::u16string_view currentTabName, bool loggedOn) {
  const bool system = currentTabName == kSystemTabName;
  TabMenuState state;
  state.usersList = !system && loggedOn;
  state.requestTopic = !system && loggedOn;
  state.closeTab = !system;
  state.clearTab = true;
  return state;
}

void ShowTabMenu(TabList& tabs, bool loggedOn, MenusPort& menus, Point screen) {
  TabMenuState state = TabMenuStateFor(tabs.CurrentTabName(), loggedOn);
  if (const ChatView* view = tabs.CurrentView()) {
    state.copy = view->HasSelection();
    state.copyLink = !view->ContextLink().empty();
  }
  menus.EnableItem(MenuId::kTab, kCmdUsersList, state.usersList);
  menus.EnableItem(MenuId::kTab, kCmdRequestTopic, state.requestTopic);
  menus.EnableItem(MenuId::kTab, kCmdCloseCurrentTab, state.closeTab);
  menus.EnableItem(MenuId::kTab, kCmdClearCurrentTab, state.clearTab);
  menus.EnableItem(MenuId::kTab, kCmdCopyText, state.copy);
  menus.EnableItem(MenuId::kTab, kCmdCopyLink, state.copyLink);
  menus.EnableItem(MenuId::kTab, kCmdFind, state.find);
  menus.TrackPopup(MenuId::kTab, screen);
  tabs.Owner().FocusInputLine();
}

}  // namespace zuvek
