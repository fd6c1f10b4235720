// The desktop's keys in the input line, beside the designed ones: tabs, pages, the sent lines.
#include <gtest/gtest.h>

#include <string>

#include "input/command_fixture.h"
#include "input/input_aids.h"
#include "view/chat_view.h"

namespace zuvek {
namespace {

using test::CommandTest;

InputKey AltDigit(int n) { return static_cast<InputKey>(static_cast<int>(InputKey::kTab1) + n - 1); }

TEST_F(CommandTest, TabKeysSwitchRoundTheEndsAndByNumber) {
  Open(u"#a");
  Open(u"#b");  // tabs: System, #a, #b; #b current
  struct Step {
    InputKey key;
    int current;
  };
  const Step steps[] = {
      {InputKey::kNextTab, 0},      // past the last: round to "System"
      {InputKey::kPreviousTab, 2},  // and back before the first
      {InputKey::kPreviousTab, 1},
      {AltDigit(1), 0},
      {AltDigit(3), 2},
      {AltDigit(9), 2},  // no ninth tab: stays
  };
  for (const Step& step : steps) {
    EXPECT_TRUE(HandleInputKey(C(), step.key));
    EXPECT_EQ(C().tabs.CurrentIndex(), step.current) << static_cast<int>(step.key);
    EXPECT_TRUE(C().tabs.Tab(step.current).current);
  }
  // The window's own keys are not the input line's.
  EXPECT_FALSE(HandleInputKey(C(), InputKey::kCloseTab));
  EXPECT_FALSE(HandleInputKey(C(), InputKey::kFind));
}

TEST_F(CommandTest, CtrlUpAndDownWalkTheSentLinesAndGiveBackWhatWasTyped) {
  Open(u"#a");
  for (const char16_t* line : {u"one", u"two", u"three"}) AddToHistory(C().history, line);
  C().input.SetText(u"draft");
  struct Step {
    InputKey key;
    bool handled;
    std::u16string text;
  };
  const Step steps[] = {
      {InputKey::kOlderLine, true, u"three"}, {InputKey::kOlderLine, true, u"two"},
      {InputKey::kOlderLine, true, u"one"},   {InputKey::kOlderLine, true, u"one"},  // oldest stays
      {InputKey::kNewerLine, true, u"two"},   {InputKey::kNewerLine, true, u"three"},
      {InputKey::kNewerLine, true, u"draft"}, {InputKey::kNewerLine, true, u"draft"},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(HandleInputKey(C(), step.key), step.handled);
    EXPECT_EQ(C().input.Text(), step.text);
  }
  // An edited line is the new starting point: Ctrl+Up from it, Ctrl+Down back to it.
  EXPECT_TRUE(RecallSentLine(C(), true));
  C().input.SetText(u"three!");
  EXPECT_TRUE(RecallSentLine(C(), true));
  EXPECT_EQ(C().input.Text(), u"three");
  EXPECT_TRUE(RecallSentLine(C(), false));
  EXPECT_EQ(C().input.Text(), u"three!");
  // A line is never sent by recalling it.
  EXPECT_EQ(C().history.back(), u"three");
}

TEST_F(CommandTest, PageKeysScrollAndHoldAutoScrollUntilTheEnd) {
  Open(u"#a");
  ChatView& view = *C().tabs.CurrentView();
  for (int i = 0; i < 60; ++i) C().tabs.AppendToTab(u"#a", u"a line");
  ASSERT_GT(view.TotalHeight(), 3 * view.ClientHeight());
  const int end = view.ScrollOffset();
  ASSERT_LT(end, 0);

  EXPECT_TRUE(HandleInputKey(C(), InputKey::kPageUp));
  EXPECT_EQ(view.ScrollOffset(), end + view.ClientHeight());
  EXPECT_TRUE(view.AutoScrollHeld());
  C().tabs.AppendToTab(u"#a", u"new");  // does not pull the page being read away
  EXPECT_EQ(view.ScrollOffset(), end + view.ClientHeight());

  EXPECT_TRUE(HandleInputKey(C(), InputKey::kTop));
  EXPECT_EQ(view.ScrollOffset(), 0);
  EXPECT_TRUE(HandleInputKey(C(), InputKey::kBottom));
  EXPECT_FALSE(view.AutoScrollHeld());
  const int bottom = view.ScrollOffset();
  EXPECT_LT(bottom, end);  // the line added while held is in view now
  C().tabs.AppendToTab(u"#a", u"newer");
  EXPECT_LT(view.ScrollOffset(), bottom);  // auto-scroll follows again

  EXPECT_TRUE(HandleInputKey(C(), InputKey::kPageUp));
  EXPECT_TRUE(HandleInputKey(C(), InputKey::kPageDown));  // back at the end: released
  EXPECT_FALSE(view.AutoScrollHeld());
}

}  // namespace
}  // namespace zuvek
