// The colour picker: the codes its taps and buttons insert, as undoable edits.
#include "dialogs/colour_picker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_input_line.h"

namespace zuvek {
namespace {

using namespace std::string_literals;

struct Case {
  std::vector<int> taps;
  bool thenOk;
  std::u16string inserted;
  DialogOutcome outcome;
};

TEST(ColourPicker, TapsAndButtonsInsertTheirCodes) {
  const std::vector<Case> cases = {
      {{4, 8},
       false,
       u"\x03"
       "4,8"s,
       DialogOutcome::kEnd},  // red, yellow
      {{0, 1},
       false,
       u"\x03"
       "0,1"s,
       DialogOutcome::kEnd},  // white, black
      {{12, 12},
       false,
       u"\x03"
       "12,12"s,
       DialogOutcome::kEnd},  // navy twice
      {{4},
       true,
       u"\x03"
       "4"s,
       DialogOutcome::kEnd},                          // red, then OK
      {{15}, false, u""s, DialogOutcome::kStayOpen},  // waiting for the background
      {{}, true, u""s, DialogOutcome::kEnd},          // OK without a tap
  };
  for (const Case& c : cases) {
    test::FakeInputLine input;
    CSelectColor picker;
    picker.Start(input);
    DialogOutcome outcome = DialogOutcome::kStayOpen;
    for (int n : c.taps) outcome = picker.OnCellTapped(n);
    if (c.thenOk) outcome = picker.OnOkOrCancel();
    EXPECT_EQ(input.Text(), c.inserted) << c.taps.size();
    EXPECT_EQ(outcome, c.outcome) << c.taps.size();
  }
}

TEST(ColourPicker, CaptionFollowsTheChoice) {
  test::FakeInputLine input;
  CSelectColor picker;
  picker.Start(input);
  EXPECT_EQ(picker.Caption(), u"Foreground Color");
  EXPECT_EQ(picker.OnCellTapped(16), DialogOutcome::kStayOpen);  // no such cell
  EXPECT_EQ(picker.OnCellTapped(-1), DialogOutcome::kStayOpen);
  EXPECT_EQ(picker.Caption(), u"Foreground Color");
  picker.OnCellTapped(9);
  EXPECT_EQ(picker.foreground, 9);
  EXPECT_EQ(picker.Caption(), u"Background Color");

  // A new run starts over.
  picker.Start(input);
  EXPECT_EQ(picker.Caption(), u"Foreground Color");
  EXPECT_EQ(picker.foreground, -1);
}

TEST(ColourPicker, ReplacesTheSelectionAndUndoRestoresIt) {
  test::FakeInputLine input;
  input.SetText(u"make this red");
  input.SetSelection(5, 9);
  CSelectColor picker;
  picker.Start(input);
  picker.OnCellTapped(4);
  picker.OnCellTapped(0);
  EXPECT_EQ(input.Text(),
            u"make \x03"
            "4,0 red"s);
  ASSERT_TRUE(input.CanUndo());
  input.Undo();
  EXPECT_EQ(input.Text(), u"make this red");
}

TEST(ColourPicker, CellsAndPlacement) {
  EXPECT_EQ(kColourCells.size(), 16u);
  const CellColour orange = kColourCells[7];
  EXPECT_EQ((std::vector<int>{orange.red, orange.green, orange.blue}),
            (std::vector<int>{255, 165, 80}));
  const CellColour silver = kColourCells[15];
  EXPECT_EQ((std::vector<int>{silver.red, silver.green, silver.blue}),
            (std::vector<int>{192, 192, 192}));
  EXPECT_EQ(ColourCode(3),
            u"\x03"
            "3"s);
  EXPECT_EQ(ColourCode(10, 2),
            u"\x03"
            "10,2"s);
  // The picker covers the input line's top 10 pixels.
  EXPECT_EQ(ColourPickerTop(300, 62), 248);
}

}  // namespace
}  // namespace zuvek
