#include "tabs/tab_bar.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/text_format.h"
#include "support/fake_locale.h"
#include "support/fake_menus.h"
#include "support/fake_tab_list_owner.h"
#include "support/fake_tab_strip_window.h"
#include "support/fixed_surface.h"

namespace zuvek {
namespace {

using test::DrawnText;
using test::FakeMenus;
using test::FakeTabListOwner;
using test::FakeTabStripWindow;
using test::FilledRect;
using test::FixedSurface;

// With FixedSurface metrics: the 10-pixel bar font is 5 pixels a character, so
// "#samplechannel" is 70 x 10: maxTabWidth 75, tabBarHeight 13. Tab widths come from the
// strip's default 12-pixel font, 6 a character, plus 4: "System" 40, "#a" 16.
class TabBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto strip = std::make_unique<FakeTabStripWindow>();
    strip_ = strip.get();
    CreateTabBar(tabs_, std::move(strip), owner_.client.width);
    tabs_.CreateTab(u"System");
    tabs_.SelectTab(0);
  }

  void Open(std::u16string_view name) {
    tabs_.CreateTab(name);
    tabs_.SelectTabByName(name);
  }

  test::ScopedFakeLocale locale_;
  FakeTabListOwner owner_;
  TabList tabs_{owner_};
  FakeTabStripWindow* strip_ = nullptr;
};

TEST_F(TabBarTest, MetricsComeFromTheSampleNameInTheBarFont) {
  EXPECT_EQ(tabs_.MaxTabWidth(), 75);
  EXPECT_EQ(tabs_.TabBarHeight(), 13);
  EXPECT_EQ(tabs_.BarFont(), (FontDescription{u"Tahoma", 10}));
  EXPECT_EQ(strip_->placement, (Rect{0, 0, 240, 14}));
  EXPECT_EQ(tabs_.BarWindow(), strip_);
}

TEST_F(TabBarTest, WithoutASurfaceTheDefaultMetricsStay) {
  FakeTabListOwner owner;
  TabList tabs(owner);
  auto strip = std::make_unique<FakeTabStripWindow>();
  strip->noSurface = true;
  FakeTabStripWindow* window = strip.get();
  CreateTabBar(tabs, std::move(strip), 320);
  EXPECT_EQ(tabs.MaxTabWidth(), kDefaultMaxTabWidth);
  EXPECT_EQ(tabs.TabBarHeight(), kDefaultTabBarHeight);
  EXPECT_EQ(window->placement, (Rect{0, 0, 320, 19}));
}

TEST_F(TabBarTest, DestroyingTheBarDestroysItsWindow) {
  bool destroyed = false;
  FakeTabListOwner owner;
  TabList tabs(owner);
  CreateTabBar(tabs, std::make_unique<FakeTabStripWindow>(&destroyed), 240);
  tabs.DestroyBar();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(tabs.BarWindow(), nullptr);
  tabs.InvalidateBar();  // harmless without a window
}

TEST_F(TabBarTest, ManyTabsShiftTheStripSoTheCurrentTabEndsThreePixelsFromTheRight) {
  for (int i = 1; i < kMaxTabs; ++i) Open(FormatText(u"#chan%i", i));  // each 40 wide
  const int width = 240;
  for (int current = 0; current < kMaxTabs; ++current) {
    SCOPED_TRACE(current);
    tabs_.SelectTab(current);
    const int end = 2 + (current + 1) * 41;
    const int right = TabLeft(tabs_, current, width) + tabs_.Tab(current).width;
    if (end > width) {
      EXPECT_EQ(StripOrigin(tabs_, width), width - end);
      EXPECT_EQ(right, width - 3);
    } else {
      EXPECT_EQ(StripOrigin(tabs_, width), 2);
    }
  }
  tabs_.SelectTab(9);
  EXPECT_EQ(StripOrigin(tabs_, width), 240 - 412);
  tabs_.SelectTab(0);
  EXPECT_EQ(StripOrigin(tabs_, width), 2);
  // With no tab current every tab counts.
  tabs_.SelectTabByName(u"#none");
  EXPECT_EQ(StripOrigin(tabs_, width), 240 - 412);
}

TEST_F(TabBarTest, TapSelectsTheTabUnderXWithTheGapBelongingToTheLeft) {
  Open(u"#a");
  Open(u"#b");
  // System 2..41, gap 42, #a 43..58, gap 59, #b 60..75, gap 76.
  struct Tap {
    int x;
    int selected;
  };
  const Tap taps[] = {{2, 0},  {41, 0}, {42, 0}, {43, 0},  {44, 1}, {59, 1},
                      {60, 1}, {61, 2}, {77, 2}, {78, -1}, {1, -1}};
  for (const Tap& tap : taps) {
    SCOPED_TRACE(tap.x);
    tabs_.SelectTab(2);
    EXPECT_EQ(TabAtPoint(tabs_, {tap.x, 500}, 240), tap.selected);
    EXPECT_EQ(tabs_.CurrentIndex(), tap.selected < 0 ? 2 : tap.selected);
  }
}

TEST_F(TabBarTest, TapOnAShiftedStripUsesTheShiftedBoxes) {
  for (int i = 1; i < kMaxTabs; ++i) Open(FormatText(u"#chan%i", i));
  // Last tab current: origin -172, the last box spans 197..236.
  EXPECT_EQ(TabAtPoint(tabs_, {236, 5}, 240), 9);
  tabs_.SelectTab(9);
  EXPECT_EQ(TabAtPoint(tabs_, {196, 5}, 240), 8);
}

TEST_F(TabBarTest, PaintDrawsBoxesEdgesAndNamesInTheirColours) {
  Open(u"#a");
  tabs_.SelectTab(0);
  tabs_.AppendToTab(u"#a", u"news");
  FixedSurface surface;
  PaintTabBar(tabs_, surface, 100);

  const Colour outline = RgbColour(156, 155, 145);
  const std::vector<std::pair<Rect, Colour>> expectedFills = {
      {{0, 0, 100, 14}, RgbColour(228, 235, 235)},  // strip background
      {{0, 13, 100, 14}, outline},                  // bottom line
      {{2, 2, 42, 14}, RgbColour(253, 253, 253)},   // current box, one pixel deeper
      {{2, 3, 3, 14}, outline},                     // left edge
      {{41, 3, 42, 14}, outline},                   // right edge
      {{3, 2, 41, 3}, outline},                     // top edge
      {{42, 4, 43, 13}, RgbColour(204, 201, 205)},  // shadow
      {{43, 2, 59, 13}, RgbColour(206, 219, 219)},  // other box
  };
  ASSERT_EQ(surface.fills.size(), expectedFills.size());
  for (size_t i = 0; i < expectedFills.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(surface.fills[i].rect, expectedFills[i].first);
    EXPECT_EQ(surface.fills[i].colour, expectedFills[i].second);
  }

  ASSERT_EQ(surface.texts.size(), 2u);
  const DrawnText& system = surface.texts[0];
  EXPECT_EQ(system.text, u"System");
  EXPECT_EQ(system.box, (Rect{4, 2, 42, 13}));
  EXPECT_EQ(system.align, TextAlign::kCentre);
  EXPECT_EQ(system.textColour, kBlack);
  EXPECT_FALSE(system.opaque);
  EXPECT_EQ(system.font, (FontDescription{u"Tahoma", 10}));
  const DrawnText& unread = surface.texts[1];
  EXPECT_EQ(unread.text, u"#a");
  EXPECT_EQ(unread.box, (Rect{45, 2, 59, 13}));
  EXPECT_EQ(unread.textColour, RgbColour(255, 0, 0));

  // The surface is handed back as it came.
  EXPECT_EQ(surface.SaveDepth(), 0);
  EXPECT_EQ(surface.SelectedFont(), FixedSurface::DefaultFont());
  EXPECT_TRUE(surface.OpaqueBackground());
  EXPECT_EQ(surface.TextColour(), kBlack);

  // Selected, the name turns black.
  tabs_.SelectTab(1);
  FixedSurface again;
  PaintTabBar(tabs_, again, 100);
  EXPECT_EQ(again.texts[1].textColour, kBlack);
}

TEST_F(TabBarTest, LongNameIsClippedToAMaxWidthBox) {
  Open(u"#averyveryverylongchannelname");
  FixedSurface surface;
  PaintTabBar(tabs_, surface, 240);
  ASSERT_EQ(surface.texts.size(), 2u);
  const int left = 2 + 40 + 1;
  EXPECT_EQ(surface.texts[1].box, (Rect{left + 2, 2, left + 75, 13}));
}

TEST_F(TabBarTest, WithNoCurrentTabNoBottomLineIsDrawn) {
  Open(u"#a");
  tabs_.SelectTabByName(u"#none");
  FixedSurface surface;
  PaintTabBar(tabs_, surface, 240);
  for (const FilledRect& fill : surface.fills) {
    EXPECT_NE(fill.colour, RgbColour(156, 155, 145)) << "outline drawn";
  }
  EXPECT_EQ(surface.fills.size(), 3u);  // background and two boxes
}

TEST(TabMenu, EnableRulesFollowTheTabAndTheConnection) {
  struct Case {
    std::u16string tab;
    bool loggedOn;
    TabMenuState state;
  };
  const Case cases[] = {
      {u"System", true, {false, false, false, true}},
      {u"System", false, {false, false, false, true}},
      {u"#chan", true, {true, true, true, true}},
      {u"#chan", false, {false, false, true, true}},
      {u"bob", true, {true, true, true, true}},
      {u"system", true, {true, true, true, true}},  // only the exact name is the server tab
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.tab) + (c.loggedOn ? " logged on" : " offline"));
    const TabMenuState state = TabMenuStateFor(c.tab, c.loggedOn);
    EXPECT_EQ(state.usersList, c.state.usersList);
    EXPECT_EQ(state.requestTopic, c.state.requestTopic);
    EXPECT_EQ(state.closeTab, c.state.closeTab);
    EXPECT_EQ(state.clearTab, c.state.clearTab);
  }
}

TEST_F(TabBarTest, TabMenuConcernsTheCurrentTabAndGivesTheFocusBack) {
  FakeMenus menus;
  const int focus = owner_.focusRequests;
  ShowTabMenu(tabs_, true, menus, {120, 40});
  EXPECT_FALSE(menus.Get(MenuId::kTab, kCmdUsersList).enabled);
  EXPECT_FALSE(menus.Get(MenuId::kTab, kCmdRequestTopic).enabled);
  EXPECT_FALSE(menus.Get(MenuId::kTab, kCmdCloseCurrentTab).enabled);
  EXPECT_TRUE(menus.Get(MenuId::kTab, kCmdClearCurrentTab).enabled);
  ASSERT_EQ(menus.popups.size(), 1u);
  EXPECT_EQ(menus.popups[0].menu, MenuId::kTab);
  EXPECT_EQ(menus.popups[0].screen, (Point{120, 40}));
  EXPECT_EQ(owner_.focusRequests, focus + 1);

  Open(u"#chan");
  ShowTabMenu(tabs_, true, menus, {0, 0});
  EXPECT_TRUE(menus.Get(MenuId::kTab, kCmdUsersList).enabled);
  EXPECT_TRUE(menus.Get(MenuId::kTab, kCmdCloseCurrentTab).enabled);
  for (const auto& [key, item] : menus.items) EXPECT_EQ(key.first, MenuId::kTab);
}

}  // namespace
}  // namespace zuvek
