// The view's lines as plain text: the offsets the layout gives its words, pointing at
// characters, selecting and copying, finding, and the highlights drawn for both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_view_window.h"
#include "support/fixed_surface.h"
#include "support/scoped_lines_kept.h"
#include "view/chat_view.h"

namespace zuvek {
namespace {

using test::FakeViewWindow;

// The fixed surface: 6 pixels a character, rows of 12; the text starts at (1, 1).
constexpr int kChar = 6;
constexpr int kRow = 12;
Point At(int column, int row, int half = 1) {
  return {1 + column * kChar + half * kChar / 4, 1 + row * kRow + kRow / 2};
}

TEST(PlainText, IsTheWordsWithOneBlankBetweenAndABreakPerBreakTag) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"<font color=\"blue\">Joe </font><font color=\"gray\">(14:05)</font>: hi &lt;x&gt;",
       u"Joe (14:05): hi <x>"},
      {u"<b>bold</b>text   spaced", u"boldtext spaced"},
      {u"a<br>b<p>c", u"a\nb\nc"},
      {u"<p>first", u"first"},  // a paragraph at the start breaks nothing
      {u"a & b", u"a & b"},
      {u"", u""},
  };
  for (const auto& [markup, plain] : cases) EXPECT_EQ(PlainTextOfMarkup(markup), plain);
}

class ChatViewTextTest : public ::testing::Test {
 protected:
  ChatViewTextTest() { view = test::MakeViewWithFakeWindow({300, 150}, &window); }
  ~ChatViewTextTest() override { ChatView::autoScroll = true; }

  std::vector<test::FilledRect> Highlights() {
    window->Repaint();
    return window->lastPaint.highlights;
  }

  FakeViewWindow* window = nullptr;
  std::unique_ptr<ChatView> view;
};

TEST_F(ChatViewTextTest, EveryDrawnPieceIsWhereThePlainTextHasIt) {
  // Tags, entities, a break, a word cut at the width (60 characters on a 298-pixel row).
  for (const std::u16string& line :
       {std::u16string(u"<font color=\"blue\">Ann </font>: <b>bold</b>, &lt;tag&gt; x"),
        std::u16string(u"one<br> two <u>three</u>"), u"see " + std::u16string(60, u'w') + u" end"}) {
    view->AppendLine(line);
  }
  const std::optional<TextPoint> point = view->TextPointAt({0, 0});  // collects the boxes
  ASSERT_TRUE(point.has_value());
  ASSERT_FALSE(view->WordBoxes().empty());
  for (const WordBox& box : view->WordBoxes()) {
    const std::u16string plain = PlainTextOfMarkup(view->Lines()[box.line].Text());
    EXPECT_EQ(plain.substr(box.start, box.length), box.word.substr(box.wordOffset, box.length))
        << "line " << box.line << " at " << box.start;
  }
}

TEST_F(ChatViewTextTest, PointsFallOnTheNearestCharacterBoundary) {
  view->AppendLine(u"hello world");
  view->AppendLine(u"<b>second</b> line");
  struct Case {
    Point point;
    TextPoint expected;
  };
  const Case cases[] = {
      {At(2, 0, 1), {0, 2}},   // the first half of "l" is before it
      {At(2, 0, 3), {0, 3}},   // the second half after it
      {At(5, 0), {0, 5}},      // the blank between the words: the end of "hello"
      {At(40, 0), {0, 11}},    // right of the row's last word: the line's end
      {{0, 1 + kRow / 2}, {0, 0}},
      {{1 + 3 * 7 + 5, 1 + kRow + 6}, {1, 4}},  // bold: 7 pixels a character
      {{10, 140}, {1, 11}},    // below every line: the end of the last
  };
  for (const Case& c : cases) {
    const std::optional<TextPoint> point = view->TextPointAt(c.point);
    ASSERT_TRUE(point.has_value());
    EXPECT_EQ(point->line, c.expected.line) << c.point.x << "," << c.point.y;
    EXPECT_EQ(point->offset, c.expected.offset) << c.point.x << "," << c.point.y;
  }
}

TEST_F(ChatViewTextTest, ADragSelectsAcrossLinesInEitherDirectionAndCopiesPlainText) {
  view->AppendLine(u"<font color=\"blue\">Ann </font>: one &lt;two&gt;");
  view->AppendLine(u"three four");
  view->SelectBetween(At(2, 1, 3), At(6, 0, 1));  // backwards: from "thr|ee" up to ": |one"
  EXPECT_EQ(view->SelectedText(), u"one <two>\nthr");
  view->SelectBetween(At(0, 0, 1), At(40, 1));
  EXPECT_EQ(view->SelectedText(), u"Ann : one <two>\nthree four");
  view->ClearSelection();
  EXPECT_FALSE(view->HasSelection());
  EXPECT_EQ(view->SelectedText(), u"");
}

TEST_F(ChatViewTextTest, SelectionIsDrawnOverTheWordsAndTheBlanksBetweenThem) {
  view->AppendLine(u"aa bb cc");
  view->SelectRange({{0, 1}, {0, 4}});  // "a b"
  const auto rects = Highlights();
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].rect, (Rect{1 + kChar, 1, 1 + 2 * kChar, 1 + kRow}));  // "a"
  EXPECT_EQ(rects[1].rect, (Rect{1 + 2 * kChar, 1, 1 + 4 * kChar, 1 + kRow}));  // " b"
  EXPECT_EQ(rects[0].colour, rects[1].colour);
  view->ClearSelection();
  EXPECT_TRUE(Highlights().empty());
}

TEST_F(ChatViewTextTest, FindMarksEveryHitWithoutRegardToCaseAndBringsTheCurrentIntoView) {
  view->AppendLine(u"Hello there");
  for (int i = 0; i < 40; ++i) view->AppendLine(u"filler line");
  view->AppendLine(u"HELLO again, hello");
  ASSERT_LT(view->ScrollOffset(), -kRow * 20);  // at the end

  const std::vector<TextRange>& hits = view->Find(u"hElLo");
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0], (TextRange{{0, 0}, {0, 5}}));
  EXPECT_EQ(hits[2], (TextRange{{41, 13}, {41, 18}}));
  const auto atEnd = Highlights();
  ASSERT_EQ(atEnd.size(), 2u);  // the two hits in view
  EXPECT_EQ(atEnd[0].colour, atEnd[1].colour);

  view->SetCurrentHit(0);
  EXPECT_EQ(view->CurrentHit(), 0);
  EXPECT_GE(view->ScrollOffset(), -kRow);  // the first line is in view
  EXPECT_TRUE(view->AutoScrollHeld());
  const auto atTop = Highlights();
  ASSERT_EQ(atTop.size(), 1u);
  EXPECT_NE(atTop[0].colour, atEnd[0].colour);  // the current hit stands out

  EXPECT_TRUE(view->Find(u"").empty());
  EXPECT_EQ(view->CurrentHit(), -1);
  EXPECT_TRUE(view->Find(u"absent").empty());
}

TEST_F(ChatViewTextTest, ClearingOrTrimmingTheLinesForgetsSelectionAndHits) {
  const test::ScopedLinesKept kept(kMinLinesKept);
  for (int i = 0; i < 99; ++i) view->AppendLine(u"word");
  view->Find(u"word");
  view->SelectRange({{0, 0}, {5, 2}});
  view->AppendLine(u"the hundredth");
  view->AppendLine(u"trims");
  EXPECT_TRUE(view->FindHits().empty());
  EXPECT_FALSE(view->HasSelection());
  view->Find(u"word");
  view->ClearView();
  EXPECT_TRUE(view->FindHits().empty());
}

// A finger or a stylus taps words into the input line as the handheld did; a mouse selects.
TEST_F(ChatViewTextTest, AClickDoesWhatItsPointerAndCountSay) {
  view->AppendLine(u"bob wrote compiler errors");
  view->AppendLine(u"see https://example.org/x now");
  // "see" on row 2; the long word cut over rows 3 and 4, " end" after it.
  view->AppendLine(u"see " + std::u16string(60, u'w') + u" end");
  using Kind = ClickRequest::Kind;
  constexpr PointerKind kMouse = PointerKind::kMouse;
  constexpr PointerKind kTouch = PointerKind::kTouch;
  const std::u16string wrapped = u"see " + std::u16string(60, u'w') + u" end";
  struct Case {
    const char* what;
    PointerKind kind;
    int count;
    Point point;
    ClickRequest expected;
    TextRange selection;
  };
  const Case cases[] = {
      {"tap", kTouch, 1, At(12, 0), {Kind::kInsertText, u"compiler "}, {}},
      {"a second quick tap inserts again",
       kTouch,
       2,
       At(12, 0),
       {Kind::kInsertText, u"compiler "},
       {}},
      {"tap on a link", kTouch, 1, At(6, 1), {Kind::kOpenLink, u"https://example.org/x"}, {}},
      {"tap on nothing", kTouch, 1, At(5, 11), {}, {}},
      {"click", kMouse, 1, At(12, 0), {}, {}},
      {"click on a link", kMouse, 1, At(6, 1), {Kind::kOpenLink, u"https://example.org/x"}, {}},
      {"double click", kMouse, 2, At(12, 0), {Kind::kSelected, u"compiler"}, {{0, 10}, {0, 18}}},
      {"double click on a cut word's second piece",
       kMouse,
       2,
       At(3, 4),
       {Kind::kSelected, std::u16string(60, u'w')},
       {{2, 4}, {2, 64}}},
      {"double click on nothing", kMouse, 2, At(30, 0), {}, {}},
      {"triple click",
       kMouse,
       3,
       At(12, 0),
       {Kind::kSelected, u"bob wrote compiler errors"},
       {{0, 0}, {0, 25}}},
      {"triple click on a wrapped line's last row, right of its text",
       kMouse,
       3,
       At(45, 4),
       {Kind::kSelected, wrapped},
       {{2, 0}, {2, static_cast<int>(wrapped.size())}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view->SelectRange({{1, 0}, {1, 3}});  // a selection from before
    EXPECT_EQ(view->Click(c.point, c.kind, c.count), c.expected);
    EXPECT_EQ(view->Selection(), c.selection);
  }
}

}  // namespace
}  // namespace zuvek
