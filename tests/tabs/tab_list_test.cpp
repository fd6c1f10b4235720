#include "tabs/tab_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>

#include "net/irc_session.h"
#include "platform/fd_socket.h"
#include "platform/text_format.h"
#include "presentation/line_templates.h"
#include "store/preferences.h"
#include "support/fake_locale.h"
#include "support/fake_tab_list_owner.h"
#include "support/fake_tab_strip_window.h"
#include "tabs/tab_bar.h"

namespace zuvek {
namespace {

using test::FakeTabListOwner;
using test::FakeTabStripWindow;
using test::FakeViewWindow;

class TabListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto strip = std::make_unique<FakeTabStripWindow>();
    strip_ = strip.get();
    CreateTabBar(tabs_, std::move(strip), owner_.client.width);
    ASSERT_TRUE(tabs_.CreateTab(u"System"));
    ASSERT_TRUE(tabs_.SelectTab(0));
  }

  // Creates and selects, as the join and query paths do.
  void Open(std::u16string_view name) {
    ASSERT_TRUE(tabs_.CreateTab(name));
    tabs_.SelectTabByName(name);
  }

  static FakeViewWindow& WindowOf(const ChatTab& tab) {
    return *static_cast<FakeViewWindow*>(tab.view->Window());
  }

  std::set<std::u16string> CurrentNames() const {
    std::set<std::u16string> names;
    for (int i = 0; i < tabs_.TabCount(); ++i) {
      if (tabs_.Tab(i).current) names.insert(tabs_.Tab(i).name);
    }
    return names;
  }

  test::ScopedFakeLocale locale_;
  FakeTabListOwner owner_;
  TabList tabs_{owner_};
  FakeTabStripWindow* strip_ = nullptr;
};

TEST_F(TabListTest, TenTabsAtMostAndNamesUniqueWithoutRegardToCase) {
  for (int i = 1; i < kMaxTabs; ++i) Open(u"#c" + std::u16string(1, char16_t(u'0' + i)));
  EXPECT_EQ(tabs_.TabCount(), kMaxTabs);
  const int invalidations = strip_->invalidations;
  EXPECT_FALSE(tabs_.CreateTab(u"#eleven"));
  EXPECT_EQ(tabs_.TabCount(), kMaxTabs);
  EXPECT_EQ(tabs_.FindTab(u"#eleven"), -1);
  EXPECT_EQ(strip_->invalidations, invalidations);  // no side effects

  ASSERT_TRUE(tabs_.RemoveTab(u"#c5"));
  EXPECT_FALSE(tabs_.CreateTab(u"#C3"));
  EXPECT_FALSE(tabs_.CreateTab(u"SYSTEM"));
  EXPECT_EQ(tabs_.FindTab(u"#C3"), 3);
  EXPECT_EQ(tabs_.FindTab(u"system"), 0);
  EXPECT_EQ(tabs_.TabCount(), kMaxTabs - 1);
}

TEST_F(TabListTest, NewTabIsCurrentVisibleAndPlacedBetweenStripAndInputLine) {
  const int focus = owner_.focusRequests;
  const int invalidations = strip_->invalidations;
  ASSERT_TRUE(tabs_.CreateTab(u"#new"));
  const ChatTab& tab = tabs_.Tab(1);
  EXPECT_EQ(tab.name, u"#new");
  EXPECT_TRUE(tab.current);
  EXPECT_FALSE(tab.unread);
  EXPECT_EQ(tab.lineCount, 0);
  ASSERT_NE(tab.view, nullptr);
  // Strip 13 high here (10-pixel bar font + 3): views start one pixel below it.
  const int top = tabs_.TabBarHeight() + 1;
  EXPECT_EQ(WindowOf(tab).placement, (Rect{0, top, 240, 242 - 26}));
  EXPECT_TRUE(WindowOf(tab).visible);
  EXPECT_EQ(owner_.focusRequests, focus + 1);
  EXPECT_EQ(strip_->invalidations, invalidations + 1);
  // Until the caller selects it, "System" keeps its flag too.
  EXPECT_EQ(CurrentNames(), (std::set<std::u16string>{u"System", u"#new"}));
  tabs_.SelectTabByName(u"#new");
  EXPECT_EQ(CurrentNames(), (std::set<std::u16string>{u"#new"}));
}

TEST_F(TabListTest, TabWidthIsTheNameInTheDefaultFontPlusFourCappedAtMaxTabWidth) {
  // FixedSurface's default font: 6 pixels a character.
  EXPECT_EQ(tabs_.Tab(0).width, 6 * 6 + 4);
  Open(u"#a");
  EXPECT_EQ(tabs_.Tab(1).width, 2 * 6 + 4);
  Open(u"#averyveryverylongchannel");
  EXPECT_EQ(tabs_.Tab(2).width, tabs_.MaxTabWidth());
}

TEST_F(TabListTest, RemovingAMiddleTabMovesLaterTabsLeftWithTheirOwnViews) {
  Open(u"#a");
  Open(u"#b");
  Open(u"#c");
  tabs_.AppendToTab(u"#b", u"in b");
  tabs_.AppendToTab(u"#c", u"in c");
  tabs_.SetTabKicked(u"#c", true);
  ChatView* viewOfC = tabs_.Tab(3).view.get();

  ASSERT_TRUE(tabs_.RemoveTab(u"#a"));
  EXPECT_EQ(tabs_.TabCount(), 3);
  EXPECT_EQ(tabs_.TabName(1), u"#b");
  EXPECT_EQ(tabs_.TabName(2), u"#c");
  EXPECT_EQ(tabs_.Tab(2).view.get(), viewOfC);
  EXPECT_TRUE(tabs_.Tab(2).kicked);
  EXPECT_EQ(tabs_.Tab(2).lineCount, 1);
  // The freed slot is fresh: no view is held twice.
  EXPECT_EQ(tabs_.Tab(3).view, nullptr);
  EXPECT_EQ(tabs_.Tab(3).name, u"");
  EXPECT_FALSE(tabs_.Tab(3).current);

  Open(u"#d");
  tabs_.AppendToTab(u"#d", u"in d");
  std::set<const ChatView*> views;
  for (int i = 0; i < tabs_.TabCount(); ++i) views.insert(tabs_.Tab(i).view.get());
  EXPECT_EQ(views.size(), 4u);
  EXPECT_EQ(tabs_.Tab(1).view->Lines().back().Text(), u"in b");
  EXPECT_EQ(tabs_.Tab(2).view->Lines().back().Text(), u"in c");
  EXPECT_EQ(tabs_.Tab(3).view->Lines().back().Text(), u"in d");

  EXPECT_FALSE(tabs_.RemoveTab(u"#gone"));
}

TEST_F(TabListTest, SystemIsNeverRemoved) {
  Open(u"#a");
  for (const char16_t* name : {u"System", u"system", u"SYSTEM"}) {
    EXPECT_FALSE(tabs_.RemoveTab(name)) << Utf16ToUtf8(name);
  }
  ASSERT_EQ(tabs_.TabCount(), 2);
  EXPECT_EQ(tabs_.TabName(0), u"System");
  EXPECT_NE(tabs_.Tab(0).view, nullptr);
  EXPECT_EQ(tabs_.CurrentTabName(), u"#a");
}

TEST_F(TabListTest, BackgroundLineMarksUnreadOnceAndSelectingClearsIt) {
  Open(u"#a");
  tabs_.SelectTab(0);
  const int invalidations = strip_->invalidations;
  EXPECT_TRUE(tabs_.AppendToTab(u"#A", u"one"));
  EXPECT_TRUE(tabs_.Tab(1).unread);
  EXPECT_EQ(strip_->invalidations, invalidations + 1);
  tabs_.AppendToTab(u"#a", u"two");
  tabs_.AppendToTab(u"#a", u"three");
  EXPECT_EQ(strip_->invalidations, invalidations + 1);
  EXPECT_EQ(tabs_.Tab(1).lineCount, 3);
  EXPECT_EQ(tabs_.Tab(1).view->Lines().size(), 3u);

  // A line in the current tab never marks it.
  tabs_.AppendToTab(u"System", u"here");
  EXPECT_FALSE(tabs_.Tab(0).unread);

  tabs_.SelectTab(1);
  EXPECT_FALSE(tabs_.Tab(1).unread);
  EXPECT_FALSE(tabs_.AppendToTab(u"#nowhere", u"dropped"));
}

TEST_F(TabListTest, SelectingShowsOneViewHidesTheOthersAndRefreshesMenus) {
  Open(u"#a");
  Open(u"#b");
  const int menus = owner_.menuUpdates;
  ASSERT_TRUE(tabs_.SelectTab(1));
  EXPECT_EQ(tabs_.CurrentIndex(), 1);
  EXPECT_EQ(tabs_.CurrentTabName(), u"#a");
  EXPECT_EQ(tabs_.CurrentView(), tabs_.Tab(1).view.get());
  EXPECT_FALSE(WindowOf(tabs_.Tab(0)).visible);
  EXPECT_TRUE(WindowOf(tabs_.Tab(1)).visible);
  EXPECT_FALSE(WindowOf(tabs_.Tab(2)).visible);
  EXPECT_EQ(owner_.menuUpdates, menus + 1);

  EXPECT_FALSE(tabs_.SelectTab(3));
  EXPECT_FALSE(tabs_.SelectTab(-1));
  EXPECT_EQ(tabs_.CurrentIndex(), 1);
}

TEST_F(TabListTest, SwitchingAwayAndBackMarksWhereReadingStopped) {
  Open(u"#a");
  Open(u"#b");
  tabs_.AppendToTab(u"#a", u"read");
  tabs_.AppendToTab(u"#b", u"read");
  tabs_.SelectTabByName(u"#a");
  tabs_.AppendToTab(u"#b", u"unread");
  tabs_.SelectTabByName(u"#a");  // already current: no return to it
  EXPECT_EQ(tabs_.Tab(1).view->MarkerLine(), -1);
  tabs_.AppendToTab(u"#a", u"new in a");
  EXPECT_EQ(tabs_.Tab(1).view->MarkerLine(), -1);  // read as it came

  tabs_.SelectTab(2);  // by index too
  EXPECT_EQ(tabs_.Tab(2).view->MarkerLine(), 1);
  tabs_.AppendToTab(u"#a", u"unread in a");
  tabs_.SelectPreviousTab();
  EXPECT_EQ(tabs_.Tab(1).view->MarkerLine(), 2);
}

TEST_F(TabListTest, PreviousAndNextStopAtTheEnds) {
  tabs_.SelectPreviousTab();
  EXPECT_EQ(tabs_.CurrentTabName(), u"System");
  tabs_.SelectNextTab();  // only one tab
  EXPECT_EQ(tabs_.CurrentTabName(), u"System");

  Open(u"#a");
  Open(u"#b");
  tabs_.SelectNextTab();
  EXPECT_EQ(tabs_.CurrentTabName(), u"#b");
  tabs_.SelectPreviousTab();
  EXPECT_EQ(tabs_.CurrentTabName(), u"#a");
  tabs_.SelectPreviousTab();
  tabs_.SelectPreviousTab();
  EXPECT_EQ(tabs_.CurrentTabName(), u"System");
}

TEST_F(TabListTest, SelectingAnUnknownNameLeavesNoTabCurrent) {
  Open(u"#a");
  tabs_.SelectTabByName(u"#nobody");
  EXPECT_EQ(tabs_.CurrentTabName(), u"");
  EXPECT_TRUE(CurrentNames().empty());
  EXPECT_FALSE(WindowOf(tabs_.Tab(0)).visible);
  EXPECT_FALSE(WindowOf(tabs_.Tab(1)).visible);
  EXPECT_EQ(tabs_.CurrentIndex(), 1);  // kept
  // With no tab current, moving left or right does nothing.
  tabs_.SelectNextTab();
  tabs_.SelectPreviousTab();
  EXPECT_EQ(tabs_.CurrentTabName(), u"");

  EXPECT_EQ(tabs_.TabName(10), u"");
  EXPECT_EQ(tabs_.TabName(2), u"");
  EXPECT_EQ(tabs_.TabName(-1), u"");
}

TEST_F(TabListTest, ClearingLeavesOnlyTheRedNoticeAndCountsIt) {
  Open(u"#a");
  for (int i = 0; i < 5; ++i) tabs_.AppendToTab(u"#a", u"line");
  tabs_.ClearCurrentTab();
  const ChatTab& tab = tabs_.Tab(1);
  ASSERT_EQ(tab.view->Lines().size(), 1u);
  EXPECT_EQ(tab.view->Lines()[0].Text(), u"<font color=\"red\">Current tab has been cleared.</font>");
  EXPECT_EQ(tab.lineCount, 1);
  EXPECT_EQ(tabs_.Tab(0).view->Lines().size(), 0u);  // other tabs untouched
}

TEST_F(TabListTest, KickedFlagByNameIgnoresUnknownNames) {
  Open(u"#a");
  EXPECT_FALSE(tabs_.IsTabKicked(u"#a"));
  tabs_.SetTabKicked(u"#A", true);
  EXPECT_TRUE(tabs_.IsTabKicked(u"#a"));
  tabs_.SetTabKicked(u"#nobody", true);
  EXPECT_FALSE(tabs_.IsTabKicked(u"#nobody"));
  tabs_.SetTabKicked(u"#a", false);
  EXPECT_FALSE(tabs_.IsTabKicked(u"#a"));
}

TEST_F(TabListTest, ReloadingFontsReachesEveryView) {
  Open(u"#a");
  const int32_t saved = Preferences().GetFontSize();
  Preferences().SetFontSize(saved == 2 ? 0 : 2);
  const FontDescription wanted = ChatFontFromSettings();
  tabs_.ReloadViewFonts();
  Preferences().SetFontSize(saved);
  EXPECT_EQ(tabs_.Tab(0).view->BaseFont(), wanted);
  EXPECT_EQ(tabs_.Tab(1).view->BaseFont(), wanted);
}

TEST_F(TabListTest, DestroyingAllTabsDropsEveryViewAndTheCount) {
  Open(u"#a");
  tabs_.DestroyAllTabs();
  EXPECT_EQ(tabs_.TabCount(), 0);
  EXPECT_EQ(tabs_.Tab(0).view, nullptr);
  EXPECT_EQ(tabs_.Tab(1).view, nullptr);
  EXPECT_EQ(tabs_.CurrentView(), nullptr);
  EXPECT_FALSE(tabs_.AppendToTab(u"#a", u"late line"));
}

TEST_F(TabListTest, MetricsBeforeTheStripExistAreTheDefaults) {
  FakeTabListOwner owner;
  TabList bare(owner);
  EXPECT_EQ(bare.MaxTabWidth(), 44);
  EXPECT_EQ(bare.TabBarHeight(), 18);
  EXPECT_EQ(bare.BarWindow(), nullptr);
  ASSERT_TRUE(bare.CreateTab(u"System"));  // no strip: nothing to measure or invalidate
  EXPECT_EQ(bare.Tab(0).width, 4);
}

// RejoinTabs over a real session in plain mode: the bytes that reach the other end. Only
// channel tabs are joined, by the server's channel prefixes; a query tab would earn an error.
// They go in one list.
TEST_F(TabListTest, RejoinSendsJoinForEveryChannelTab) {
  struct RejoinCase {
    const char* name;
    const char* supported;  // a 005 line the server sent first, or ""
    std::string wire;
  };
  const RejoinCase cases[] = {
      {"default prefixes", "", "JOIN #a,&local,+plain,!safe,#\xC3\xA9t\xC3\xA9\r\n"},
      {"the server's own", ":srv 005 Pat CHANLIMIT=#:20 CHANTYPES=# :are supported\r\n",
       "JOIN #a,#\xC3\xA9t\xC3\xA9\r\n"},
      {"no channels at all", ":srv 005 Pat CHANTYPES= :are supported\r\n", ""},
  };
  Open(u"#a");
  Open(u"bob");
  Open(u"&local");
  Open(u"+plain");
  Open(u"!safe");
  Open(u"#\u00e9t\u00e9");
  for (const RejoinCase& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    IrcSession session;
    ASSERT_TRUE(session.AttachSocket(std::make_shared<FdSocket>(fds[0]), SessionMode::Plain));
    session.FeedReceived(c.supported);
    tabs_.RejoinTabs(session, 65001);
    session.Close();

    std::string received;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[1], buffer, sizeof buffer)) > 0;) received.append(buffer, n);
    ::close(fds[1]);
    EXPECT_EQ(received, c.wire);
  }
}

}  // namespace
}  // namespace zuvek
