#include "app/main_window.h"

#include <gtest/gtest.h>

#include <string>

#include "app/menus.h"
#include "net/irc_event.h"
#include "platform/text_format.h"
#include "store/preferences.h"
#include "support/main_window_harness.h"
#include "support/wait_until.h"
#include "view/chat_view.h"

namespace zuvek {
namespace {

using test::MainWindowHarness;

std::string Describe(const Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.Width()) +
         "x" + std::to_string(r.Height());
}

TEST(MainWindowCreate, BuildsTheWindowInOrderAndStartsWaiting) {
  MainWindowHarness h;
  ASSERT_TRUE(h.Create());

  EXPECT_EQ(h.window.menuBarResources, std::vector<unsigned>{101});
  EXPECT_EQ(h.window.stripChildId, 345);
  EXPECT_EQ(h.main->menuBarHeight, 26);
  EXPECT_EQ(h.main->inputHeight, 26);
  EXPECT_EQ(h.main->clientWidth, 240);
  EXPECT_EQ(h.main->clientHeight, 268);

  // One tab, "System", current, with the green welcome line alone.
  ASSERT_EQ(h.main->tabs.TabCount(), 1);
  EXPECT_EQ(h.main->tabs.CurrentTabName(), u"System");
  EXPECT_EQ(h.Lines(u"System"),
            std::vector<std::u16string>{u"<font color=\"green\">Welcome to Zuvek!</font>"});

  // Ten empty history entries, and the ten "Last Messages" items read "<empty>", grey.
  EXPECT_EQ(h.main->history, std::vector<std::u16string>(10));
  for (unsigned command : kCmdLastMessages) {
    const auto item = h.menus.Get(MenuId::kCommands, command);
    EXPECT_EQ(item.text, u"<empty>") << command;
    EXPECT_FALSE(item.enabled) << command;
  }

  // Sized to the visible desktop less the menu bar; the input line has the focus.
  EXPECT_EQ(h.window.resizes, (std::vector<Size>{{240, 242}}));
  EXPECT_GT(h.Input().focusCount, 0);
  EXPECT_EQ(h.main->session.CodePage(), 65001u);

  EXPECT_TRUE(h.main->NetworkThreadRunning());
  EXPECT_FALSE(h.main->connecting);
  EXPECT_FALSE(h.main->loggedOn);
  EXPECT_EQ(h.main->lossCount, 0u);
}

// stderr is seldom seen: a reset of the user's settings must show where the user looks.
TEST(MainWindowCreate, DamagedSettingsAreToldInSystem) {
  MainWindowHarness h;
  const std::string file = h.home.ConfigFolder() + "/Software.Zuvek.json";
  ASSERT_TRUE(test::TempHome::WriteFile(file, "{\"values\": "));
  TakeSettingsProblems();
  testing::internal::CaptureStderr();
  ASSERT_TRUE(h.Create());
  testing::internal::GetCapturedStderr();

  const std::vector<std::u16string> lines = h.Lines(u"System");
  ASSERT_EQ(lines.size(), 2u);
  const std::string told = Utf16ToUtf8(lines[1]);
  EXPECT_EQ(told.find("<font color=\"red\">* The settings file " + file + " was damaged"), 0u)
      << told;
  EXPECT_NE(told.find(file + ".corrupt-"), std::string::npos) << told;
  EXPECT_NE(told.find("back to their defaults"), std::string::npos) << told;
}

TEST(MainWindowCreate, WithTheInputPanelDockedKeepsTheMenuBarHeight) {
  MainWindowHarness h;
  h.shell.inputPanel = {{0, 0, 240, 188}, {0, 188, 240, 268}, true, true};
  ASSERT_TRUE(h.Create());
  EXPECT_EQ(h.window.resizes, (std::vector<Size>{{240, 188}}));
}

TEST(MainWindowCreate, WithoutAMenuBarEndsAtOnce) {
  MainWindowHarness h;
  h.window.menuBarWorks = false;
  EXPECT_FALSE(h.Create());
  EXPECT_TRUE(h.ui.QuitRequested());
  EXPECT_EQ(h.window.input, nullptr);
  EXPECT_EQ(h.main->tabs.TabCount(), 0);
  EXPECT_FALSE(h.main->NetworkThreadRunning());
}

TEST(MainWindowCreate, WithoutAnInputLineEndsAtOnce) {
  MainWindowHarness h;
  h.window.inputLineWorks = false;
  EXPECT_FALSE(h.Create());
  EXPECT_TRUE(h.ui.QuitRequested());
  EXPECT_FALSE(h.main->NetworkThreadRunning());
}

// The layout arithmetic: the visible desktop, the input panel, and where every child goes.
struct LayoutCase {
  const char* name;
  InputPanelInfo panel;
  int bottomReserve;
  Rect views;
  Rect input;
  Rect strip;
};

class MainWindowLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MainWindowLayout, PlacesEveryChild) {
  const LayoutCase& c = GetParam();
  MainWindowHarness h;
  ASSERT_TRUE(h.Create());
  ASSERT_EQ(h.main->tabs.TabBarHeight(), 18);
  // A second tab, so that every view is seen to move, not only the current one.
  ASSERT_TRUE(h.main->tabs.CreateTab(u"#zuvek"));

  h.shell.inputPanel = c.panel;
  h.main->OnSize(SizeType::kRestored);

  EXPECT_EQ(h.main->bottomReserve, c.bottomReserve);
  for (int i = 0; i < h.main->tabs.TabCount(); ++i) {
    EXPECT_EQ(Describe(h.views.created.at(i)->placement), Describe(c.views)) << "tab " << i;
  }
  EXPECT_EQ(Describe(h.window.inputPlacement), Describe(c.input));
  EXPECT_EQ(Describe(h.window.stripPlacement), Describe(c.strip));

  // A tab made after the layout gets the place the layout gave the others.
  ASSERT_TRUE(h.main->tabs.CreateTab(u"#later"));
  EXPECT_EQ(Describe(h.views.created.back()->placement), Describe(c.views));
}

INSTANTIATE_TEST_SUITE_P(
    Panels, MainWindowLayout,
    ::testing::Values(LayoutCase{"PanelDown",
                                 {{0, 0, 240, 268}, {}, false, false},
                                 26,
                                 {0, 19, 240, 216},
                                 {0, 217, 240, 243},
                                 {0, 0, 240, 19}},
                      LayoutCase{"PanelDocked",
                                 {{0, 0, 240, 188}, {0, 188, 240, 268}, true, true},
                                 80,
                                 {0, 19, 240, 108},
                                 {0, 163, 240, 189},
                                 {0, 0, 240, 19}},
                      LayoutCase{"ZeroHeightPanelDocked",
                                 {{0, 0, 240, 268}, {0, 268, 240, 268}, true, true},
                                 24,
                                 {0, 19, 240, 244},
                                 {0, 243, 240, 269},
                                 {0, 0, 240, 19}},
                      // Shown but floating: the panel covers the views, the menu bar stays.
                      LayoutCase{"PanelFloating",
                                 {{0, 0, 240, 268}, {0, 100, 240, 180}, true, false},
                                 26,
                                 {0, 19, 240, 216},
                                 {0, 217, 240, 243},
                                 {0, 0, 240, 19}},
                      LayoutCase{"Wide",
                                 {{0, 0, 480, 536}, {}, false, false},
                                 26,
                                 {0, 19, 480, 484},
                                 {0, 485, 480, 511},
                                 {0, 0, 480, 19}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MainWindowLayout, MinimisedChangesNothing) {
  MainWindowHarness h;
  ASSERT_TRUE(h.Create());
  const Rect before = h.views.created.at(0)->placement;
  const int moves = h.window.inputMoves;
  h.shell.inputPanel = {{0, 0, 100, 100}, {}, false, false};
  h.main->OnSize(SizeType::kMinimized);
  EXPECT_EQ(Describe(h.views.created.at(0)->placement), Describe(before));
  EXPECT_EQ(h.window.inputMoves, moves);
}

TEST(MainWindowMessages, ActivationFocusAndKeys) {
  MainWindowHarness h;
  ASSERT_TRUE(h.Create());

  h.main->OnActivate(true);
  EXPECT_TRUE(h.main->windowActive);
  h.main->OnActivate(false);
  EXPECT_FALSE(h.main->windowActive);

  // Leaving the window leaves the tab on show; a line meanwhile is marked on coming back.
  ChatView& view = *h.main->tabs.CurrentView();
  h.main->OnActivate(true);
  h.main->tabs.AppendToTab(kSystemTabName, u"read");
  const int read = static_cast<int>(view.Lines().size());
  h.main->OnActivate(false);
  h.main->tabs.AppendToTab(kSystemTabName, u"unread");
  EXPECT_EQ(view.MarkerLine(), -1);
  h.main->OnActivate(true);
  EXPECT_EQ(view.MarkerLine(), read);

  const int focus = h.Input().focusCount;
  h.main->OnSetFocus();
  EXPECT_EQ(h.Input().focusCount, focus + 1);

  EXPECT_EQ(h.main->OnKeyDown('a'), 0);
  EXPECT_EQ(h.Input().Text(), u"");

  h.main->OnHotKey('a');
  EXPECT_EQ(h.window.wentBack, 0);
  h.main->OnHotKey(27);
  EXPECT_EQ(h.window.wentBack, 1);
}

TEST(MainWindowMessages, AddToMacrosFollowsTheInputLine) {
  MainWindowHarness h;
  ASSERT_TRUE(h.Create());

  h.main->OnMenuPopup(MenuId::kCommands);
  EXPECT_FALSE(h.menus.Get(MenuId::kCommands, kCmdAddToMacros).enabled);
  h.Input().SetText(u"hello");
  h.main->OnMenuPopup(MenuId::kCommands);
  EXPECT_TRUE(h.menus.Get(MenuId::kCommands, kCmdAddToMacros).enabled);
}

TEST(MainWindowMessages, InsertTextRequestReplacesTheSelectionUndoably) {
  MainWindowHarness h;
  ASSERT_TRUE(h.Create());
  h.Input().SetText(u"say hi");
  h.Input().SetSelection(4, 6);

  const std::u16string word = u"bob ";
  EXPECT_EQ(h.main->HandleOwnMessage(kInsertTextRequest, 0, word.c_str()), 0);
  EXPECT_EQ(h.Input().Text(), u"say bob ");
  h.Input().Undo();
  EXPECT_EQ(h.Input().Text(), u"say hi");

  // A request without its text is ignored.
  EXPECT_EQ(h.main->HandleOwnMessage(kInsertTextRequest, 0, nullptr), 0);
  EXPECT_EQ(h.Input().Text(), u"say hi");
}

TEST(MainWindowMessages, TabMenuAndStylusOnTheStrip) {
  MainWindowHarness h;
  ASSERT_TRUE(h.Create());
  ASSERT_TRUE(h.main->tabs.CreateTab(u"#zuvek"));
  h.main->tabs.SelectTab(0);

  const Point screen{50, 60};
  h.main->HandleOwnMessage(kTabMenuRequest, 0, &screen);
  ASSERT_EQ(h.menus.popups.size(), 1u);
  EXPECT_EQ(h.menus.popups[0].menu, MenuId::kTab);
  EXPECT_EQ(h.menus.popups[0].screen, screen);

  // A tap on the second box selects it; a tap-and-hold opens the menu instead.
  const int secondLeft = TabLeft(h.main->tabs, 1, h.main->layoutWidth);
  h.main->OnStylusDown({secondLeft + 2, 5});
  EXPECT_EQ(h.main->tabs.CurrentTabName(), u"#zuvek");
  h.main->OnStylusDown({2, 5}, true, {7, 8});
  EXPECT_EQ(h.main->tabs.CurrentTabName(), u"#zuvek");
  ASSERT_EQ(h.menus.popups.size(), 2u);
  EXPECT_EQ(h.menus.popups[1].screen, (Point{7, 8}));
}

TEST(MainWindowMessages, IrcEventMessageReachesTheHandlers) {
  MainWindowHarness h;
  ASSERT_TRUE(h.Create());

  IrcEvent status;
  status.type = EvStatus;
  status.text = u"* Connecting to somewhere ...";
  EXPECT_EQ(h.main->HandleOwnMessage(kIrcEventMessage, 0, &status), 0);
  EXPECT_EQ(h.Lines(u"System").back(), u"<font color=\"red\">* Connecting to somewhere ...</font>");
  // A null record is ignored.
  EXPECT_EQ(h.main->HandleOwnMessage(kIrcEventMessage, 0, nullptr), 0);
}

// The reconnect timer: only a pending reconnection wakes the network thread.
TEST(MainWindowTimer, FiringAfterDisconnectOnlyStopsItself) {
  MainWindowHarness h;
  ASSERT_TRUE(h.Create());
  h.main->OnCommand(kCmdDisconnect);
  h.main->StartReconnectTimer();

  h.main->OnTimer(kReconnectTimer);
  EXPECT_FALSE(h.ui.Running(kReconnectTimer));
  EXPECT_FALSE(h.main->connecting);
  EXPECT_FALSE(h.main->connectEvent.IsSet());
}

TEST(MainWindowTimer, FiringWhileLoggedOnOnlyStopsItself) {
  MainWindowHarness h;
  ASSERT_TRUE(h.Create());
  h.main->loggedOn = true;
  h.main->StartReconnectTimer();

  h.main->OnTimer(kReconnectTimer);
  EXPECT_FALSE(h.ui.Running(kReconnectTimer));
  EXPECT_FALSE(h.main->connecting);
  EXPECT_FALSE(h.main->connectEvent.IsSet());
}

TEST(MainWindowTimer, OtherTimersAreNotHandled) {
  MainWindowHarness h;
  ASSERT_TRUE(h.Create());
  h.main->OnTimer(435);
  EXPECT_TRUE(h.ui.killed.empty());
  EXPECT_FALSE(h.main->connecting);
}

TEST(MainWindowTimer, FiringWhileDisconnectedStartsAnAttempt) {
  MainWindowHarness h;
  ASSERT_TRUE(h.Create());
  h.main->StartReconnectTimer();
  EXPECT_EQ(h.ui.started.back(), (std::pair<int, std::chrono::milliseconds>{434, 10000}));

  h.main->OnTimer(kReconnectTimer);
  EXPECT_FALSE(h.ui.Running(kReconnectTimer));
  EXPECT_TRUE(h.main->connecting);
  // The network thread wakes, says where it connects, and reports the refused attempt as a
  // loss, which schedules the next try.
  ASSERT_TRUE(h.ui.RunUntil([&] { return h.main->lossCount == 1; }));
  const auto lines = h.Lines(u"System");
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      u"<font color=\"red\">* Connecting to 127.0.0.1 ...</font>"),
            lines.end());
  EXPECT_FALSE(h.main->connecting);
  EXPECT_TRUE(h.ui.Running(kReconnectTimer));
}

// Back from suspend, or on another network: a connection that is up is asked about, a
// reconnection that waits is made now, and with neither nothing happens.
TEST(MainWindowCheckConnection, ProbesTheConnectionOrReconnectsAtOnce) {
  MainWindowHarness h;
  ASSERT_TRUE(h.Create());
  h.main->CheckConnection();
  EXPECT_FALSE(h.main->connecting);
  EXPECT_FALSE(h.main->connectEvent.IsSet());
  EXPECT_FALSE(h.main->networkContext.probeRequested.load());

  h.main->StartReconnectTimer(std::chrono::seconds(300));
  h.main->CheckConnection();
  EXPECT_FALSE(h.ui.Running(kReconnectTimer));
  EXPECT_TRUE(h.main->connecting);
  ASSERT_TRUE(h.ui.RunUntil([&] { return h.main->lossCount == 1; }));
  // A Disconnect leaves nothing to reconnect.
  h.main->OnCommand(kCmdDisconnect);
  h.main->CheckConnection();
  EXPECT_FALSE(h.main->connecting);

  h.main->loggedOn = true;
  h.main->CheckConnection();
  EXPECT_TRUE(h.main->networkContext.probeRequested.load());
}

TEST(MainWindowDestroy, EndsTheConnectionWithoutQuitAndStopsTheThread) {
  MainWindowHarness h;
  ASSERT_TRUE(h.Create());
  h.main->OnDestroy();
  EXPECT_TRUE(h.main->shuttingDown);
  EXPECT_EQ(h.main->tabs.TabCount(), 0);
  EXPECT_TRUE(h.ui.QuitRequested());
  h.main->WaitForNetworkThread();
  EXPECT_FALSE(h.main->NetworkThreadRunning());
}

// The thread may be in the middle of a delivery when the UI loop ends: the wait serves it.
TEST(MainWindowDestroy, WaitServesADeliveryInFlight) {
  MainWindowHarness h;
  ASSERT_TRUE(h.Create());
  h.main->OnCommand(kCmdConnect);
  // The attempt's status event waits for the UI thread, which is not pumping. The window
  // goes; the wait must neither hang nor run handlers on a dead window.
  ASSERT_TRUE(test::WaitUntil([&] { return h.ui.handOffs > 0; }));
  h.main->OnDestroy();
  bool served = false;
  h.main->WaitForNetworkThread([&](const std::function<bool()>& done) {
    served = true;
    h.ui.RunUntil(done, std::chrono::seconds(10));
  });
  EXPECT_TRUE(served);
  EXPECT_FALSE(h.main->NetworkThreadRunning());
  EXPECT_EQ(h.main->tabs.TabCount(), 0);
}

TEST(MainWindowDestroy, WithoutAPumpDeliveriesAreRefused) {
  MainWindowHarness h;
  ASSERT_TRUE(h.Create());
  h.main->OnCommand(kCmdConnect);
  ASSERT_TRUE(test::WaitUntil([&] { return h.ui.handOffs > 0; }));
  h.main->OnDestroy();
  h.main->WaitForNetworkThread();
  EXPECT_FALSE(h.main->NetworkThreadRunning());
  EXPECT_TRUE(h.ui.IsShutDown());
}

}  // namespace
}  // namespace zuvek
