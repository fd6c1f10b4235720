#pragma once
// The tab strip: one box per tab along the top of the main window, the current one raised and
// joined to the chat view below, unread names in red. Its state lives in the TabList; these
// functions create, paint and hit-test it and show its "Tab" context menu.
#include <array>
#include <memory>
#include <string_view>

#include "tabs/tab_list.h"
#include "ports/tab_strip_window.h"
#include "ports/surface.h"
#include "view/markup.h"

namespace zuvek {

class MenusPort;

inline constexpr int kTabBarChildId = 345;
// The text whose size fixes the strip's metrics.
inline constexpr std::u16string_view kSampleTabName = u"#samplechannel";
inline constexpr std::u16string_view kTabBarFontFace = u"Tahoma";
// Qt's device-pixel scaling already enlarges everything on dense screens, so the handheld's
// doubling on wide screens is not repeated here.
inline constexpr int kTabBarFontHeight = 10;

inline constexpr Colour kStripBackground = RgbColour(228, 235, 235);
inline constexpr Colour kOtherTabBox = RgbColour(206, 219, 219);
inline constexpr Colour kCurrentTabBox = RgbColour(253, 253, 253);
inline constexpr Colour kTabOutline = RgbColour(156, 155, 145);
inline constexpr Colour kTabShadow = RgbColour(204, 201, 205);
inline constexpr Colour kUnreadTabName = RgbColour(255, 0, 0);
inline constexpr Colour kTabName = RgbColour(0, 0, 0);
// The strip's grounds on the dark palette (the names take the chat's dark text colours); the
// current tab joins the view below as it does in the light one.
inline constexpr std::array<DarkColour, 5> kDarkStripGrounds = {{
    {kStripBackground, RgbColour(48, 50, 54)},
    {kOtherTabBox, RgbColour(62, 65, 70)},
    {kCurrentTabBox, kDarkGround},
    {kTabOutline, RgbColour(105, 105, 110)},
    {kTabShadow, RgbColour(24, 24, 26)},
}};

// The "Tab" context menu (second popup of menu 134).
inline constexpr unsigned kCmdUsersList = 40031;
inline constexpr unsigned kCmdRequestTopic = 40161;
inline constexpr unsigned kCmdCloseCurrentTab = 40025;
inline constexpr unsigned kCmdClearCurrentTab = 40059;
// The desktop's items of the chat view's context menu.
inline constexpr unsigned kCmdCopyText = 40170;
inline constexpr unsigned kCmdCopyLink = 40171;
inline constexpr unsigned kCmdFind = 40172;

// The bar font: face "Tahoma", kTabBarFontHeight pixels.
FontDescription TabBarFont();

// Creates the strip: the bar font, maxTabWidth (width of "#samplechannel" + 5) and
// tabBarHeight (its height + 3) measured on the window's surface, the window placed at 0, 0,
// `clientWidth` wide and tabBarHeight + 1 high, and the whole handed to the list.
void CreateTabBar(TabList& tabs, std::unique_ptr<TabStripWindow> window, int clientWidth);

// Where the first box starts: 2, or further left (negative) when the boxes up to the current
// tab would not fit `clientWidth`, so that the current tab ends at clientWidth - 3.
int StripOrigin(const TabList& tabs, int clientWidth);
// Left edge of the box of tab `index`.
int TabLeft(const TabList& tabs, int index, int clientWidth);

// Draws the strip `clientWidth` wide onto the surface; the surface is left as it was found.
void PaintTabBar(const TabList& tabs, Surface& surface, int clientWidth);

// A tap at a main-window client point (y is not tested): selects the tab whose box, or the
// one-pixel gap after it, is under x. Returns the tab's index, or -1 when the tap hit none.
int TabAtPoint(TabList& tabs, Point point, int clientWidth);

struct TabMenuState {
  bool usersList = false;
  bool requestTopic = false;
  bool closeTab = false;
  bool clearTab = true;
  bool copy = false;      // the current view has a selection
  bool copyLink = false;  // the menu was opened on a link
  bool find = true;
};

// The "Tab" menu's rules for the current tab ("System" compared exactly).
TabMenuState TabMenuStateFor(std::u16string_view currentTabName, bool loggedOn);

// Sets the "Tab" items for the current tab, shows the menu at the screen point and gives the
// focus back to the input line. The menu always concerns the current tab.
void ShowTabMenu(TabList& tabs, bool loggedOn, MenusPort& menus, Point screen);

}  // namespace zuvek
