// The line store, scrolling and hit-testing of ChatView on a 300 x 150 fake window with the
// fixed-metric surface: a 12-pixel font, 6 pixels a character, rows 12 pixels high.
#include "view/chat_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/text_format.h"
#include "store/preferences.h"
#include "store/strings.h"
#include "support/fake_view_window.h"
#include "support/fixed_surface.h"
#include "support/scoped_lines_kept.h"
#include "view/markup.h"

namespace zuvek {
namespace {

using test::FakeViewWindow;
using test::FakeViewWindowFactory;
using test::FixedSurface;

class ChatViewTest : public ::testing::Test {
 protected:
  ChatViewTest() { view = test::MakeViewWithFakeWindow({300, 150}, &window); }
  ~ChatViewTest() override { ChatView::autoScroll = true; }

  // `count` one-row lines "L0", "L1", ...
  void AppendRows(int count, int first = 0) {
    for (int i = first; i < first + count; ++i) view->AppendLine(FormatText(u"L%i", i));
  }

  std::vector<std::u16string> DrawnWords() const {
    std::vector<std::u16string> words;
    for (const auto& drawn : window->lastPaint.Words()) words.push_back(drawn.text);
    return words;
  }

  FakeViewWindow* window = nullptr;
  std::unique_ptr<ChatView> view;
};

TEST_F(ChatViewTest, StartsEmpty) {
  ChatView fresh{FixedSurface::DefaultFont()};
  EXPECT_TRUE(fresh.Lines().empty());
  EXPECT_EQ(fresh.TotalHeight(), 0);
  EXPECT_EQ(fresh.ScrollOffset(), 0);
  EXPECT_EQ(fresh.LineHeight(), 16);
  EXPECT_FALSE(fresh.Collecting());
  EXPECT_EQ(view->ClientWidth(), 300);
  EXPECT_EQ(view->ClientHeight(), 150);
}

TEST_F(ChatViewTest, AppendLineStoresTheMarkupWithItsHeight) {
  view->AppendLine(u"first");
  view->AppendLine(u"a<br>b");
  view->AppendLine(u"top", true);
  ASSERT_EQ(view->Lines().size(), 3u);
  EXPECT_EQ(view->Lines()[0].Text(), u"top");
  EXPECT_EQ(view->Lines()[1].Text(), u"first");
  EXPECT_EQ(view->Lines()[2].height, 24);
  EXPECT_EQ(view->TotalHeight(), 48);
  // Measured at the client width less the one-pixel margins: 298 pixels is 49 characters.
  view->AppendLine(std::u16string(49, u'x') + u" y");
  EXPECT_EQ(view->Lines().back().height, 24);
}

TEST_F(ChatViewTest, AtTheSmallestLimitTheHundredAndFirstLineLeavesTwelve) {
  const test::ScopedLinesKept kept(kMinLinesKept);
  // Heights of one, two and three rows in turn.
  int expectedTotal = 0;
  for (int i = 0; i < 100; ++i) {
    std::u16string text = FormatText(u"line%i", i);
    for (int b = 0; b < i % 3; ++b) text += u"<br>more";
    view->AppendLine(text);
  }
  ASSERT_EQ(view->Lines().size(), 100u);
  view->AppendLine(u"newest");

  const auto& lines = view->Lines();
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0].Text(),
            FormatText(u"<font color=\"green\">%s</font>", LoadString(kStrChatCleared)));
  EXPECT_EQ(lines[0].Text(),
            u"<font color=\"green\">* Chat window has been automatically cleared</font>");
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(lines[static_cast<size_t>(i) + 1].Text().substr(0, 6), FormatText(u"line%i", 90 + i));
  }
  EXPECT_EQ(lines[11].Text(), u"newest");
  for (const ViewLine& line : lines) expectedTotal += line.height;
  EXPECT_EQ(view->TotalHeight(), expectedTotal);
  // The notice, lines 90-99 (19 rows between them) and the new line.
  EXPECT_EQ(expectedTotal, 12 + 19 * 12 + 12);
}

TEST_F(ChatViewTest, AnyLinesKeptLimitTrimsAsTheHundredDoesAndKeepsHeightsRight) {
  struct Case {
    int kept;
    size_t remaining;  // the notice, the newest tenth, the new line
  };
  const test::ScopedLinesKept restore(kMinLinesKept);
  window->paintOnRepaint = false;  // a hundred thousand paints would only cost time
  for (const Case& c : {Case{1000, 102}, Case{105, 12}, Case{100000, 10002}}) {
    Preferences().SetLinesKept(c.kept);
    view->ClearView();
    for (int i = 0; i < c.kept; ++i) view->AppendLine(i % 2 ? u"odd<br>two rows" : u"even");
    ASSERT_EQ(view->Lines().size(), static_cast<size_t>(c.kept)) << c.kept;
    view->AppendLine(u"newest");
    const auto& lines = view->Lines();
    ASSERT_EQ(lines.size(), c.remaining) << c.kept;
    EXPECT_EQ(lines.front().Text(),
              FormatText(u"<font color=\"green\">%s</font>", LoadString(kStrChatCleared)));
    EXPECT_EQ(lines.back().Text(), u"newest");
    int total = 0;
    for (const ViewLine& line : lines) total += line.height;
    EXPECT_EQ(view->TotalHeight(), total) << c.kept;
  }
  // A lower limit set while the store is fuller trims down to its tenth at the next line.
  Preferences().SetLinesKept(100);
  view->AppendLine(u"after");
  EXPECT_EQ(view->Lines().size(), 12u);
}

TEST_F(ChatViewTest, ClearViewEmptiesAndRewinds) {
  AppendRows(30);
  ASSERT_LT(view->ScrollOffset(), 0);
  const int repaints = window->repaints;
  view->ClearView();
  EXPECT_TRUE(view->Lines().empty());
  EXPECT_EQ(view->TotalHeight(), 0);
  EXPECT_EQ(view->ScrollOffset(), 0);
  EXPECT_GT(window->repaints, repaints);
}

TEST_F(ChatViewTest, ReloadFontRemeasuresEveryLineAndKeepsTheOffset) {
  AppendRows(20);
  view->AppendLine(std::u16string(29, u'w') + u" " + std::u16string(29, u'w'));
  ASSERT_EQ(view->Lines().back().height, 24);
  view->ScrollTo(-50, true);
  view->ReloadFont(FontDescription{u"Verdana", 20});
  EXPECT_EQ(view->BaseFont().height, 20);
  // 10 pixels a character now: the two 290-pixel words take a row each.
  EXPECT_EQ(view->Lines().front().height, 20);
  EXPECT_EQ(view->Lines().back().height, 40);
  EXPECT_EQ(view->TotalHeight(), 20 * 20 + 40);
  EXPECT_EQ(view->ScrollOffset(), -50);
  EXPECT_EQ(window->page, 150 * 100 / 440);
}

TEST_F(ChatViewTest, WithoutASurfaceLinesAreStoredWithHeightZero) {
  window->noSurface = true;
  view->AppendLine(u"x");
  ASSERT_EQ(view->Lines().size(), 1u);
  EXPECT_EQ(view->Lines()[0].height, 0);
  EXPECT_EQ(view->TotalHeight(), 0);
  ChatView windowless{FixedSurface::DefaultFont()};
  windowless.AppendLine(u"y");
  windowless.ScrollDownLines();
  EXPECT_EQ(windowless.Lines().size(), 1u);
  EXPECT_EQ(windowless.WordAt({1, 1}), u"");
}

TEST_F(ChatViewTest, PageSizeIsTheVisibleShareOfTheContent) {
  EXPECT_EQ(window->page, 100);  // no content yet
  AppendRows(25);                // 300 pixels
  EXPECT_EQ(window->page, 50);
  view->OnSize(300, 100);
  EXPECT_EQ(window->page, 33);
  view->OnSize(300, 400);
  EXPECT_EQ(window->page, 100);
}

TEST_F(ChatViewTest, ShortContentNeverScrolls) {
  AppendRows(5);
  for (int offset : {-1, -60, -1000, 7}) {
    view->ScrollTo(offset, true);
    EXPECT_EQ(view->ScrollOffset(), 0) << offset;
  }
  for (int code : {kScrollLineDown, kScrollPageDown, kScrollThumbTrack}) {
    view->OnScrollBar(code, 50);
    EXPECT_EQ(view->ScrollOffset(), 0) << code;
  }
}

TEST_F(ChatViewTest, ScrollToClampsToTheTopAndToTheBottomMargin) {
  ChatView::autoScroll = false;
  AppendRows(25);  // 300 pixels in 150
  struct Case {
    int request;
    int offset;
  };
  for (const Case& c : std::vector<Case>{
           {5, 0}, {0, 0}, {-75, -75}, {-150, -150}, {-151, 150 - 300 - 10}, {-100000, -160}}) {
    view->ScrollTo(c.request, false);
    EXPECT_EQ(view->ScrollOffset(), c.offset) << c.request;
  }
}

TEST_F(ChatViewTest, ThumbPositionFollowsTheOffset) {
  ChatView::autoScroll = false;
  AppendRows(25);
  ASSERT_EQ(window->page, 50);
  struct Case {
    int offset;
    int position;
  };
  // |trunc((100 - page) * offset / (total - client))|
  for (const Case& c : std::vector<Case>{{0, 0}, {-75, 25}, {-149, 49}, {-1000, 53}}) {
    view->ScrollTo(c.offset, true);
    EXPECT_EQ(window->position, c.position) << c.offset;
    EXPECT_TRUE(window->positionRedrawn);
  }
  // A page of 0 lets the end (past the range by the margin) reach the cap of 100.
  view->OnSize(300, 1);
  ASSERT_EQ(window->page, 0);
  view->ScrollTo(-1000, true);
  EXPECT_EQ(view->ScrollOffset(), 1 - 300 - 10);
  EXPECT_EQ(window->position, 100);
}

TEST_F(ChatViewTest, ContentExactlyAsHighAsTheViewHasAThumbAtZero) {
  ChatView::autoScroll = false;
  view->OnSize(300, 144);
  AppendRows(12);
  ASSERT_EQ(window->page, 100);
  view->ScrollTo(-5, true);
  EXPECT_EQ(view->ScrollOffset(), -10);
  EXPECT_EQ(window->position, 0);
  view->OnScrollBar(kScrollThumbPosition, 30);
  EXPECT_EQ(view->ScrollOffset(), 0);
}

TEST_F(ChatViewTest, ScrollBarCodes) {
  ChatView::autoScroll = false;
  AppendRows(50);  // 600 pixels, page 25, 450 to scroll
  ASSERT_EQ(window->page, 25);
  struct Case {
    int start;
    int code;
    int thumb;
    int offset;
  };
  const std::vector<Case> cases = {
      {-100, kScrollLineUp, 0, -64},  // three line heights
      {-100, kScrollLineDown, 0, -136},
      {0, kScrollLineUp, 0, 0},
      {-100, kScrollPageUp, 0, 0},
      {-200, kScrollPageUp, 0, -50},
      {-100, kScrollPageDown, 0, -250},
      {-400, kScrollPageDown, 0, -460},
      // -((thumb * (total - client)) / (100 - page))
      {0, kScrollThumbTrack, 30, -180},
      {0, kScrollThumbPosition, 75, -450},
      {0, kScrollThumbTrack, 76, -460},
      {-100, 8, 0, -100},  // ignored
  };
  for (const Case& c : cases) {
    view->ScrollTo(c.start, true);
    const int updates = window->positionUpdates;
    view->OnScrollBar(c.code, c.thumb);
    EXPECT_EQ(view->ScrollOffset(), c.offset) << "code " << c.code << " from " << c.start;
    if (c.code == kScrollThumbTrack || c.code == kScrollThumbPosition) {
      // The thumb stays where it was dragged, set once, without redrawing.
      EXPECT_EQ(window->positionUpdates, updates + 1);
      EXPECT_EQ(window->position, c.thumb);
      EXPECT_FALSE(window->positionRedrawn);
    }
  }
}

TEST_F(ChatViewTest, LineUpAndDownMoveThreeRows) {
  ChatView::autoScroll = false;
  AppendRows(50);
  view->ScrollTo(-300, true);
  view->ScrollUpLines();
  EXPECT_EQ(view->ScrollOffset(), -300 + 36);
  EXPECT_EQ(window->position, 44);  // |trunc(75 * -264 / 450)|
  view->ScrollDownLines();
  view->ScrollDownLines();
  EXPECT_EQ(view->ScrollOffset(), -300 - 36);
}

TEST_F(ChatViewTest, AutoScrollShowsTheNewestLineAtTheBottom) {
  AppendRows(10);  // 120 pixels: still shorter than the view
  EXPECT_EQ(view->ScrollOffset(), 0);
  AppendRows(5, 10);
  EXPECT_EQ(view->ScrollOffset(), 150 - 180 - 10);
  // Page 83: |trunc(17 * -40 / 30)|.
  EXPECT_EQ(window->position, 22);
  const auto words = DrawnWords();
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(words.back(), u"L14");
  // The newest line's row ends above the window's bottom.
  EXPECT_LE(window->lastPaint.Words().back().box.bottom, 150);
}

TEST_F(ChatViewTest, WithoutAutoScrollTheOffsetStays) {
  ChatView::autoScroll = false;
  AppendRows(30);
  EXPECT_EQ(view->ScrollOffset(), 0);
  const int repaints = window->repaints;
  view->AppendLine(u"unseen");
  EXPECT_EQ(view->ScrollOffset(), 0);
  EXPECT_EQ(window->repaints, repaints + 1);
  const auto words = DrawnWords();
  EXPECT_EQ(words.front(), u"L0");
  EXPECT_NE(words.back(), u"unseen");
}

TEST_F(ChatViewTest, PaintsTheVisibleLinesFromTheOldest) {
  ChatView::autoScroll = false;
  AppendRows(30);
  view->ScrollTo(-100, false);
  const auto& paint = window->lastPaint;
  ASSERT_FALSE(paint.fills.empty());
  EXPECT_EQ(paint.fills[0].rect, (Rect{0, 0, 300, 150}));
  EXPECT_EQ(paint.fills[0].colour, kWhite);
  // Line 8 is the first whose bottom is on screen (at 1 - 4); line 20 is the last laid out.
  std::vector<std::u16string> expected;
  for (int i = 8; i <= 20; ++i) expected.push_back(FormatText(u"L%i", i));
  EXPECT_EQ(DrawnWords(), expected);
  EXPECT_EQ(paint.Words().front().box, (Rect{1, -3, 299, 9}));
  EXPECT_EQ(paint.Words().front().textColour, kBlack);
  EXPECT_EQ(paint.Words().front().backgroundColour, kWhite);
}

TEST_F(ChatViewTest, WordAtFindsTheDrawnWord) {
  view->AppendLine(u"hello <b>Pat</b>: a&lt;b");
  struct Case {
    Point point;
    std::u16string word;
  };
  // hello 1-31, Pat (bold, after a bold blank) 38-59, ":" 59-65, "a<b" 71-89; row 1-13.
  const std::vector<Case> cases = {
      {{1, 1}, u"hello"}, {{30, 12}, u"hello"}, {{31, 5}, u""},
      {{40, 5}, u"Pat"},  {{58, 5}, u"Pat"},    {{59, 5}, u":"},
      {{75, 12}, u"a<b"}, {{75, 13}, u""},      {{200, 100}, u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(view->WordAt(c.point), c.word) << c.point.x << ", " << c.point.y;
  }
  EXPECT_FALSE(view->Collecting());
  EXPECT_EQ(view->InsertTextForTap({40, 5}), u"Pat ");
  EXPECT_EQ(view->InsertTextForTap({75, 5}), u"a<b ");
  EXPECT_EQ(view->InsertTextForTap({200, 100}), u"");
}

TEST_F(ChatViewTest, WordAtFollowsTheScrollOffset) {
  AppendRows(40);  // auto-scrolled to the end: offset 150 - 480 - 10 = -340
  ASSERT_EQ(view->ScrollOffset(), -340);
  // Line k's row starts at 1 - 340 + 12 k: line 39 at 129.
  EXPECT_EQ(view->WordAt({5, 130}), u"L39");
  EXPECT_EQ(view->WordAt({5, 128}), u"L38");
  EXPECT_EQ(view->WordAt({5, 142}), u"");
}

TEST_F(ChatViewTest, EveryPieceOfACutWordHitTestsAsTheWholeWord) {
  const std::u16string url = u"http://example.org/" + std::u16string(80, u'x');
  view->AppendLine(u"see " + url);
  // 298 pixels: 49 characters a row; the 99-character word takes three rows of its own.
  ASSERT_EQ(view->Lines().back().height, 4 * 12);
  EXPECT_EQ(view->WordAt({5, 5}), u"see");
  for (int row = 1; row <= 3; ++row) EXPECT_EQ(view->WordAt({5, 1 + 12 * row + 5}), url) << row;
  EXPECT_EQ(view->WordAt({5 + 6 * 2, 1 + 12 * 3 + 5}), u"");
}

struct ResizeFixture : ChatViewTest {
  // Lines of eight four-letter words: 234 pixels, one row at 300 and two at 150.
  void AppendWideRows(int count) {
    for (int i = 0; i < count; ++i) {
      view->AppendLine(FormatText(u"L%i", i) + u" www www www www www www www");
    }
  }
  void Resize(int width, int height = 150) { window->Move({0, 0, width, height}); }
  // The words of the last paint that reach into the client area below its top margin.
  std::vector<test::DrawnText> WordsOnScreen() const {
    std::vector<test::DrawnText> words;
    for (const auto& drawn : window->lastPaint.Words()) {
      if (drawn.box.bottom > 1) words.push_back(drawn);
    }
    return words;
  }
  int SumOfHeights() const {
    int sum = 0;
    for (const ViewLine& line : view->Lines()) sum += line.height;
    return sum;
  }
};

TEST_F(ResizeFixture, ANewWidthRemeasuresAtThePaintAndKeepsTheTopLine) {
  ChatView::autoScroll = false;
  AppendWideRows(30);
  ASSERT_EQ(view->TotalHeight(), 30 * 12);
  // Line 5 at the top, 6 of its 12 pixels above the window.
  view->ScrollTo(-5 * 12 - 6, true);

  Resize(150);
  // The heights wait for the window's paint.
  EXPECT_EQ(view->MeasuredWidth(), 300);
  window->Repaint();
  EXPECT_EQ(view->MeasuredWidth(), 150);
  EXPECT_EQ(view->Lines().front().height, 24);
  EXPECT_EQ(view->TotalHeight(), 30 * 24);
  // Still line 5 at the top, the same share of it above the window.
  EXPECT_EQ(view->ScrollOffset(), -5 * 24 - 12);
  EXPECT_EQ(window->page, 150 * 100 / 720);
  EXPECT_EQ(window->position,
            static_cast<int>(std::fabs(std::trunc((100.0f - window->page) * (-132.0f) / 570.0f))));
  EXPECT_EQ(DrawnWords().front(), u"L5");
  // The rows of one line lie below each other, the next line below them: nothing overlaps.
  const auto words = window->lastPaint.Words();
  for (size_t k = 1; k < words.size(); ++k) {
    const Rect& before = words[k - 1].box;
    const Rect& box = words[k].box;
    EXPECT_TRUE(box.top >= before.bottom || (box.top == before.top && box.left > before.left)) << k;
  }

  Resize(300);
  window->Repaint();
  EXPECT_EQ(view->TotalHeight(), 30 * 12);
  EXPECT_EQ(view->ScrollOffset(), -5 * 12 - 6);
}

TEST_F(ResizeFixture, WithAutoScrollTheEndStaysAtTheBottom) {
  AppendWideRows(30);
  ASSERT_EQ(view->ScrollOffset(), 150 - 360 - 10);
  Resize(150);
  window->Repaint();
  EXPECT_EQ(view->ScrollOffset(), 150 - 720 - 10);
  EXPECT_EQ(DrawnWords().back(), u"www");
  EXPECT_LE(window->lastPaint.Words().back().box.bottom, 150);
  // A new height alone keeps the stored heights and the end in view.
  Resize(150, 100);
  EXPECT_EQ(view->TotalHeight(), 720);
  EXPECT_EQ(view->ScrollOffset(), 100 - 720 - 10);
  // Widened until everything fits: back to the top.
  Resize(1000, 400);
  window->Repaint();
  EXPECT_EQ(view->TotalHeight(), 360);
  EXPECT_EQ(view->ScrollOffset(), 0);
}

TEST_F(ResizeFixture, ADragResizeMeasuresOncePerPaint) {
  AppendWideRows(30);
  window->paintOnRepaint = false;
  const int surfaces = window->surfacesCreated;
  for (int width = 300; width >= 80; width -= 10) Resize(width);
  EXPECT_EQ(window->surfacesCreated, surfaces);
  // A line that comes in meanwhile is measured at the new width; the rest wait.
  view->AppendLine(u"L30 www www www www www www www");
  EXPECT_EQ(window->surfacesCreated, surfaces + 1);
  EXPECT_EQ(view->Lines().back().height, 3 * 12);

  FixedSurface paint;
  view->Paint(paint);
  EXPECT_EQ(window->surfacesCreated, surfaces + 2);
  view->Paint(paint);
  EXPECT_EQ(window->surfacesCreated, surfaces + 2);
  EXPECT_EQ(view->TotalHeight(), SumOfHeights());
  EXPECT_EQ(view->TotalHeight(), 31 * 36);
}

TEST_F(ResizeFixture, ALongScrollbackIsFittedOverSeveralPaintsWithTheScreenExactAtEach) {
  const test::ScopedLinesKept kept(5000);
  window->paintOnRepaint = false;
  AppendWideRows(3000);
  for (const bool follow : {false, true}) {
    SCOPED_TRACE(follow ? "auto-scroll" : "top line");
    ChatView::autoScroll = follow;
    window->paintOnRepaint = true;
    Resize(300);
    for (int paint = 0; paint < 10; ++paint) window->Repaint();
    ASSERT_EQ(view->MeasuredWidth(), 300);
    if (!follow) view->ScrollTo(-2000 * 12, true);
    Resize(150);

    // One paint measures the screen and a batch, not the whole store.
    window->Repaint();
    int fitted = 0;
    for (const ViewLine& line : view->Lines()) fitted += line.width == 150 ? 1 : 0;
    EXPECT_LT(fitted, 1000);
    EXPECT_EQ(view->MeasuredWidth(), 300);
    EXPECT_EQ(view->TotalHeight(), SumOfHeights());
    // What is on screen is laid out at the new width already: rows one below the other.
    const auto words = WordsOnScreen();
    ASSERT_FALSE(words.empty());
    for (size_t k = 1; k < words.size(); ++k) {
      const Rect& before = words[k - 1].box;
      const Rect& box = words[k].box;
      EXPECT_TRUE(box.top >= before.bottom || (box.top == before.top && box.left > before.left))
          << k;
    }
    const std::u16string first = words.front().text;
    if (follow) {
      EXPECT_EQ(view->ScrollOffset(), 150 - view->TotalHeight() - 10);
      EXPECT_EQ(words.back().box.bottom, 150 - 10 + 1);
    } else {
      EXPECT_EQ(first, u"L2000");
      EXPECT_EQ(words.front().box.top, 1);
    }

    // Each later paint fits another batch, keeping the same words on screen, until all are.
    for (int paint = 0; paint < 10; ++paint) {
      window->Repaint();
      EXPECT_EQ(WordsOnScreen().front().text, first) << paint;
    }
    EXPECT_EQ(view->MeasuredWidth(), 150);
    EXPECT_EQ(view->TotalHeight(), 3000 * 24);
    if (!follow) {
      EXPECT_EQ(view->ScrollOffset(), -2000 * 24);
    }
  }
}

TEST_F(ResizeFixture, ATapAfterANewWidthFindsTheWordsWhereTheyAreNow) {
  ChatView::autoScroll = false;
  AppendWideRows(3);
  Resize(150);
  // No paint yet: the hit test measures first. Line 0's second row starts at 13.
  EXPECT_EQ(view->WordAt({5, 14}), u"www");
  EXPECT_EQ(view->WordAt({5, 26}), u"L1");
}

// The marker's fill, or none.
std::optional<test::FilledRect> MarkerFill(const FixedSurface& paint) {
  for (const auto& fill : paint.fills) {
    if (fill.colour == kMarkerLineColour) return fill;
  }
  return std::nullopt;
}

TEST_F(ChatViewTest, TheMarkerGoesAboveTheFirstLineThatArrivedWhileTheUserWasAway) {
  AppendRows(3);
  view->LeaveReading();
  view->ReturnToReading();
  EXPECT_EQ(view->MarkerLine(), -1);  // nothing arrived: nothing to mark

  view->LeaveReading();
  AppendRows(2, 3);
  view->LeaveReading();  // leaving again (the window, then the tab) keeps the first place
  view->ReturnToReading();
  EXPECT_EQ(view->MarkerLine(), 3);
  // Between L2 and L3: the last row of the one and the first of the other (L3's top is 37).
  ASSERT_TRUE(MarkerFill(window->lastPaint));
  EXPECT_EQ(MarkerFill(window->lastPaint)->rect, (Rect{0, 36, 300, 38}));
  view->AppendLine(u"while reading");
  EXPECT_EQ(view->MarkerLine(), 3);

  view->LeaveReading();
  view->ReturnToReading();
  EXPECT_EQ(view->MarkerLine(), 3);  // read on, but nothing new: it stays

  view->LeaveReading();
  view->AppendLine(u"later");
  view->ReturnToReading();
  EXPECT_EQ(view->MarkerLine(), 6);
  EXPECT_EQ(view->Lines()[6].Text(), u"later");
  // Not a line: the text, its copy and a search know nothing of it.
  EXPECT_EQ(view->Lines().size(), 7u);
  view->SelectRange({{0, 0}, {6, 5}});
  EXPECT_EQ(view->SelectedText(), u"L0\nL1\nL2\nL3\nL4\nwhile reading\nlater");
}

TEST_F(ChatViewTest, TheMarkerRowFollowsTheScrollAndTallLines) {
  ChatView::autoScroll = false;
  view->AppendLine(u"two<br>rows");
  AppendRows(9, 1);
  view->LeaveReading();
  AppendRows(20, 10);
  view->ReturnToReading();
  ASSERT_EQ(view->MarkerLine(), 10);
  struct Case {
    int offset;
    std::optional<int> upper;  // the marker's first pixel row, none when off screen
  };
  // L10's top: the margin, the offset, 24 + 9 * 12 pixels of lines above it.
  for (const Case& c :
       {Case{0, 132}, Case{-100, 32}, Case{-133, -1}, Case{-134, std::nullopt}}) {
    view->ScrollTo(c.offset, false);
    const auto fill = MarkerFill(window->lastPaint);
    ASSERT_EQ(fill.has_value(), c.upper.has_value()) << c.offset;
    if (fill) {
      EXPECT_EQ(fill->rect, (Rect{0, *c.upper, 300, *c.upper + 2})) << c.offset;
    }
  }
}

TEST_F(ChatViewTest, TrimmingKeepsTheMarkerOnItsLineOrDropsItWithThatLine) {
  const test::ScopedLinesKept kept(kMinLinesKept);
  // A trim at the 101st line keeps L90-L99 under the notice at the front.
  struct Case {
    int readLines;          // lines there when the user left
    int markerAfterTrim;    // -1: gone
  };
  for (const Case& c : {Case{95, 6}, Case{91, 2}, Case{90, -1}, Case{50, -1}}) {
    view->ClearView();
    AppendRows(c.readLines);
    view->LeaveReading();
    AppendRows(100 - c.readLines, c.readLines);
    view->ReturnToReading();
    ASSERT_EQ(view->MarkerLine(), c.readLines);
    view->AppendLine(u"newest");
    ASSERT_EQ(view->Lines().size(), 12u);
    EXPECT_EQ(view->MarkerLine(), c.markerAfterTrim) << c.readLines;
    if (c.markerAfterTrim > 0) {
      const auto& line = view->Lines()[static_cast<size_t>(c.markerAfterTrim)];
      EXPECT_EQ(line.Text(), FormatText(u"L%i", c.readLines)) << c.readLines;
    }
  }

  // A trim while the user is away: the place follows the lines that stay.
  view->ClearView();
  AppendRows(98);
  view->LeaveReading();
  AppendRows(5, 98);  // the 101st line trims
  view->ReturnToReading();
  ASSERT_GT(view->MarkerLine(), 0);
  EXPECT_EQ(view->Lines()[static_cast<size_t>(view->MarkerLine())].Text(), u"L98");

  // With every line read gone while away, nothing read is left to mark the end of.
  view->LeaveReading();
  view->ClearView();
  EXPECT_EQ(view->MarkerLine(), -1);
  AppendRows(3);
  view->ReturnToReading();
  EXPECT_EQ(view->MarkerLine(), -1);
}

TEST_F(ChatViewTest, ShowAndHideReachTheWindow) {
  view->Show();
  EXPECT_TRUE(window->visible);
  view->Hide();
  EXPECT_FALSE(window->visible);
}

TEST(CreateChatView, MakesTheWindowAndPlacesIt) {
  FakeViewWindowFactory factory;
  auto plain = CreateChatView(factory);
  ASSERT_EQ(factory.created.size(), 1u);
  EXPECT_EQ(plain->Window(), factory.created[0]);
  EXPECT_EQ(plain->ClientWidth(), 300);
  EXPECT_EQ(plain->ClientHeight(), 150);
  EXPECT_TRUE(factory.created[0]->visible);
  EXPECT_EQ(plain->BaseFont(), ChatFontFromSettings());

  auto placed = CreateChatView(factory, Rect{0, 19, 240, 219});
  ASSERT_EQ(factory.created.size(), 2u);
  EXPECT_EQ(factory.created[1]->placement, (Rect{0, 19, 240, 219}));
  EXPECT_EQ(placed->ClientWidth(), 240);
  EXPECT_EQ(placed->ClientHeight(), 200);
}

}  // namespace
}  // namespace zuvek
