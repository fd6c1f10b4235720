#include "input/input_aids.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/command_fixture.h"
#include "input/interpreter.h"
#include "platform/text_format.h"

namespace zuvek {
namespace {

using test::CommandTest;
using test::FakeInputLine;
using test::FakeMenus;

// The "Last Messages" items from the top down, as the menu shows them.
std::vector<std::u16string> HistoryItems(const FakeMenus& menus) {
  std::vector<std::u16string> texts;
  for (unsigned command : kHistoryCommands)
    texts.push_back(menus.Get(MenuId::kCommands, command).text);
  return texts;
}

std::vector<std::u16string> Empties(size_t n) {
  return std::vector<std::u16string>(n, std::u16string(kEmptyMenuItem));
}

TEST_F(CommandTest, RightAfterStartEveryHistoryItemIsEmptyAndGrey) {
  EXPECT_EQ(C().history, MessageHistory(10));
  RebuildHistoryMenu(C().history, C().menus);
  EXPECT_EQ(HistoryItems(C().menus), Empties(10));
  for (unsigned command : kHistoryCommands) {
    EXPECT_FALSE(C().menus.Get(MenuId::kCommands, command).enabled) << command;
  }
}

TEST_F(CommandTest, NewestLineIsTheTopItem) {
  Open(u"#chan");
  Type(u"one");
  Type(u"two");
  Type(u"three");
  std::vector<std::u16string> expected = {u"three", u"two", u"one"};
  for (const auto& empty : Empties(7)) expected.push_back(empty);
  EXPECT_EQ(HistoryItems(C().menus), expected);
  EXPECT_TRUE(C().menus.Get(MenuId::kCommands, 40103).enabled);
  EXPECT_FALSE(C().menus.Get(MenuId::kCommands, 40104).enabled);
  // Only the "Commands" popup is touched.
  for (const auto& [key, item] : C().menus.items) EXPECT_EQ(key.first, MenuId::kCommands);
}

TEST_F(CommandTest, SameLineTwiceGivesTwoEntries) {
  Open(u"#chan");
  Type(u"again");
  Type(u"again");
  EXPECT_EQ(C().history[9], u"again");
  EXPECT_EQ(C().history[8], u"again");
  EXPECT_EQ(C().history.size(), kHistorySize);
}

TEST_F(CommandTest, AfterElevenLinesTheFirstIsGoneAndTheBottomItemShowsTheSecond) {
  Open(u"#chan");
  for (int i = 1; i <= 11; ++i) Type(FormatText(u"line %i", i));
  ASSERT_EQ(C().history.size(), kHistorySize);
  EXPECT_EQ(C().history.front(), u"line 2");
  EXPECT_EQ(C().history.back(), u"line 11");
  const std::vector<std::u16string> items = HistoryItems(C().menus);
  EXPECT_EQ(items.front(), u"line 11");
  EXPECT_EQ(items.back(), u"line 2");  // position "9", command 40107
  EXPECT_EQ(C().menus.Get(MenuId::kCommands, 40107).text, u"line 2");
  EXPECT_TRUE(C().menus.Get(MenuId::kCommands, 40107).enabled);
}

TEST(HistoryMenu, CommandsStandForHistoryIndexesInMenuOrder) {
  const std::pair<unsigned, int> cases[] = {
      {40101, 9}, {40102, 8}, {40103, 7}, {40104, 6},  {40110, 5},  {40105, 4}, {40111, 3},
      {40106, 2}, {40112, 1}, {40107, 0}, {40108, -1}, {40113, -1}, {0, -1}};
  for (const auto& [command, index] : cases)
    EXPECT_EQ(HistoryIndexOfCommand(command), index) << command;
}

TEST(HistoryMenu, LongLinesAreShortenedAndAmpersandsKept) {
  EXPECT_EQ(MenuItemText(u"short"), u"short");
  EXPECT_EQ(MenuItemText(u"12345678901234567890"), u"12345678901234567890");
  EXPECT_EQ(MenuItemText(u"123456789012345678901"), u"12345678901234567890...");
  EXPECT_EQ(MenuItemText(u"fish & chips"), u"fish && chips");
  // A character outside the BMP is not cut in half.
  const std::u16string smiley = u"\U0001F600";
  EXPECT_EQ(MenuItemText(std::u16string(19, u'a') + smiley + u"b"),
            std::u16string(19, u'a') + u"...");
}

TEST_F(CommandTest, ChoosingAHistoryItemReplacesAllTypedAndSendsNothing) {
  Connect();
  Open(u"#chan");
  Type(u"first");
  Type(u"second");
  EXPECT_EQ(Wire(), "PRIVMSG #chan :first\r\nPRIVMSG #chan :second\r\n");

  C().input.SetText(u"typed so far");
  C().input.SetSelection(0, 5);
  EXPECT_TRUE(ChooseHistoryItem(C().history, 40102, C().input));  // the second item: "first"
  EXPECT_EQ(C().input.Text(), u"first");
  EXPECT_EQ(Wire(), "");
  EXPECT_EQ(C().history[9], u"second");

  EXPECT_FALSE(ChooseHistoryItem(C().history, 40103, C().input));  // empty entry
  EXPECT_FALSE(ChooseHistoryItem(C().history, 40059, C().input));  // not a history item
  EXPECT_EQ(C().input.Text(), u"first");
}

TEST_F(CommandTest, EnterSendsAndEmptyEnterDoesNothing) {
  Connect();
  Open(u"#chan");
  EXPECT_TRUE(HandleInputKey(C(), InputKey::kEnter));
  EXPECT_EQ(Wire(), "");
  EXPECT_EQ(C().history.back(), u"");
  EXPECT_EQ(C().input.Text(), u"");

  C().input.SetText(u"hi");
  EXPECT_TRUE(HandleInputKey(C(), InputKey::kEnter));
  EXPECT_EQ(Wire(), "PRIVMSG #chan :hi\r\n");
  EXPECT_EQ(C().input.Text(), u"");
}

TEST_F(CommandTest, LeftAndRightSwitchTabsOnlyWhileTheLineIsEmpty) {
  Open(u"#a");
  Open(u"#b");
  C().tabs.SelectTab(1);

  C().input.SetText(u"text");
  EXPECT_FALSE(HandleInputKey(C(), InputKey::kLeft));  // the caret moves instead
  EXPECT_FALSE(HandleInputKey(C(), InputKey::kRight));
  EXPECT_EQ(C().tabs.CurrentTabName(), u"#a");

  C().input.SetText(u"");
  EXPECT_TRUE(HandleInputKey(C(), InputKey::kRight));
  EXPECT_EQ(C().tabs.CurrentTabName(), u"#b");
  EXPECT_TRUE(HandleInputKey(C(), InputKey::kRight));  // last tab: stays
  EXPECT_EQ(C().tabs.CurrentTabName(), u"#b");
  EXPECT_TRUE(HandleInputKey(C(), InputKey::kLeft));
  EXPECT_TRUE(HandleInputKey(C(), InputKey::kLeft));
  EXPECT_TRUE(HandleInputKey(C(), InputKey::kLeft));
  EXPECT_EQ(C().tabs.CurrentTabName(), u"System");

  EXPECT_FALSE(HandleInputKey(C(), InputKey::kOther));
}

TEST_F(CommandTest, UpAndDownScrollTheCurrentViewEvenWithText) {
  Open(u"#a");
  for (int i = 0; i < 60; ++i) C().tabs.AppendToTab(u"#a", u"a line of text");
  ChatView* view = C().tabs.CurrentView();
  ASSERT_NE(view, nullptr);
  const int bottom = view->ScrollOffset();
  ASSERT_LT(bottom, 0);  // auto-scrolled to the end

  C().input.SetText(u"text");
  EXPECT_TRUE(HandleInputKey(C(), InputKey::kUp));
  EXPECT_EQ(view->ScrollOffset(), bottom + 3 * view->LineHeight());
  EXPECT_TRUE(HandleInputKey(C(), InputKey::kDown));
  EXPECT_EQ(view->ScrollOffset(), bottom);
  EXPECT_EQ(C().input.Text(), u"text");
}

TEST(EditMenu, EmptyLineGreysEverythingButPasteAndUndoFollowsEdits) {
  FakeInputLine input;
  EditMenuState state = EditMenuStateOf(input);
  EXPECT_FALSE(state.undo);
  EXPECT_FALSE(state.cut);
  EXPECT_FALSE(state.copy);
  EXPECT_FALSE(state.deleteSelection);
  EXPECT_FALSE(state.selectAll);
  EXPECT_TRUE(state.paste);

  InsertIntoInputLine(input, u"hello world");
  state = EditMenuStateOf(input);
  EXPECT_TRUE(state.undo);
  EXPECT_TRUE(state.selectAll);  // caret at the end, nothing selected
  EXPECT_FALSE(state.copy);

  input.SetSelection(0, 5);
  state = EditMenuStateOf(input);
  EXPECT_TRUE(state.cut && state.copy && state.deleteSelection && state.selectAll);

  input.SetSelection(0, 65535);  // Select All
  state = EditMenuStateOf(input);
  EXPECT_FALSE(state.selectAll);
  EXPECT_TRUE(state.copy);
}

TEST(EditMenu, ShownAtThePointWithItsStatesAndFocusBack) {
  FakeInputLine input;
  FakeMenus menus;
  ShowEditMenu(input, menus, {30, 200});
  ASSERT_EQ(menus.popups.size(), 1u);
  EXPECT_EQ(menus.popups[0].menu, MenuId::kEdit);
  EXPECT_EQ(menus.popups[0].screen, (Point{30, 200}));
  EXPECT_FALSE(menus.Get(MenuId::kEdit, kCmdUndo).enabled);
  EXPECT_FALSE(menus.Get(MenuId::kEdit, kCmdCut).enabled);
  EXPECT_FALSE(menus.Get(MenuId::kEdit, kCmdCopy).enabled);
  EXPECT_FALSE(menus.Get(MenuId::kEdit, kCmdDelete).enabled);
  EXPECT_FALSE(menus.Get(MenuId::kEdit, kCmdSelectAll).enabled);
  EXPECT_TRUE(menus.Get(MenuId::kEdit, kCmdPaste).enabled);
  EXPECT_TRUE(menus.Touched(MenuId::kEdit, kCmdPaste));
  EXPECT_EQ(input.focusCount, 1);
}

TEST(FormattingCodes, BoldReplacesTheSelectedWordAndUndoBringsItBack) {
  FakeInputLine input;
  input.SetText(u"say word now");
  input.SetSelection(4, 8);
  EXPECT_TRUE(InsertFormattingCode(input, kCmdBold));
  EXPECT_EQ(input.Text(), u"say \x02 now");
  input.Undo();
  EXPECT_EQ(input.Text(), u"say word now");

  input.SetSelection(3, 3);
  EXPECT_TRUE(InsertFormattingCode(input, kCmdUnderline));
  EXPECT_TRUE(InsertFormattingCode(input, kCmdNormal));
  EXPECT_EQ(input.Text(), u"say\x1F\x0F word now");
  EXPECT_FALSE(InsertFormattingCode(input, kCmdColours));  // the picker inserts its own text
  EXPECT_EQ(FormattingCodeOfCommand(40059), 0);
}

TEST(FormattingCodes, ColourCodeWithAndWithoutBackground) {
  EXPECT_EQ(ColourCodeText(4, -1),
            u"\x03"
            u"4");
  EXPECT_EQ(ColourCodeText(0, -1),
            u"\x03"
            u"0");
  EXPECT_EQ(ColourCodeText(12, 1),
            u"\x03"
            u"12,1");
  EXPECT_EQ(ColourCodeText(15, 15),
            u"\x03"
            u"15,15");
}

}  // namespace
}  // namespace zuvek
