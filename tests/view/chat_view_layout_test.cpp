// LayoutMarkup on the fixed-metric surface: a 12-pixel base font, 6 pixels a character (7 in
// bold, 4 in the 8-pixel sub/superscript font), rows 12 pixels high.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_format.h"
#include "support/fixed_surface.h"
#include "view/chat_view.h"
#include "view/markup.h"

namespace zuvek {
namespace {

using test::DrawnText;
using test::FixedSurface;

class LayoutTest : public ::testing::Test {
 protected:
  // The rectangle of a 300 x 150 client area shrunk by one pixel: 298 pixels to wrap at.
  int Layout(std::u16string_view text, Rect rect = {1, 1, 299, 149}, int offset = 0,
             bool measureOnly = false) {
    surface.SelectFont(view.BaseFont());
    return view.LayoutMarkup(offset, &surface, text, rect, measureOnly);
  }

  std::vector<DrawnText> Words() const { return surface.Words(); }

  ChatView view{FixedSurface::DefaultFont()};
  FixedSurface surface;
};

struct HeightCase {
  std::u16string text;
  int fontHeight;
  int height;
};

TEST_F(LayoutTest, LineHeights) {
  const std::vector<HeightCase> cases = {
      {u"", 12, 12},
      {u"<b></b><font color=\"red\"></font>", 12, 12},
      {u"a<br>b", 12, 24},
      {u"<br>", 12, 24},
      {u"a</br>b", 12, 12},
      {u"a <br> <br> b", 12, 36},
      {u"<p>a", 12, 12},
      {u" <p>a", 12, 30},
      {u"a<p>b", 12, 30},
      {u"a<p><p>b", 12, 48},
      {u"a<p>b", 13, 13 + 19},
      {u"a<br>b", 20, 40},
      {u"x<sup>2</sup><sub>3</sub>", 12, 12},
  };
  for (const HeightCase& c : cases) {
    ChatView sized{FontDescription{u"Tahoma", c.fontHeight}};
    FixedSurface s;
    s.SelectFont(sized.BaseFont());
    EXPECT_EQ(sized.LayoutMarkup(0, &s, c.text, {1, 1, 299, 149}, false), c.height)
        << Utf16ToUtf8(c.text) << " at " << c.fontHeight;
    EXPECT_EQ(sized.LineHeight(), c.fontHeight);
  }
}

TEST_F(LayoutTest, WithoutSurfaceTheHeightIsZero) {
  EXPECT_EQ(view.LayoutMarkup(0, nullptr, u"text", {1, 1, 299, 149}, false), 0);
}

TEST_F(LayoutTest, WordsAndTheBlankBetweenThem) {
  EXPECT_EQ(Layout(u"hello world", {1, 1, 299, 149}, 5), 12);
  ASSERT_EQ(surface.texts.size(), 3u);
  EXPECT_EQ(surface.texts[0].text, u"hello");
  EXPECT_EQ(surface.texts[0].box, (Rect{1, 6, 299, 18}));
  EXPECT_EQ(surface.texts[0].align, TextAlign::kTop);
  EXPECT_EQ(surface.texts[1].text, u"world");
  EXPECT_EQ(surface.texts[1].box, (Rect{37, 6, 299, 18}));
  EXPECT_EQ(surface.texts[2].text, u" ");
  EXPECT_EQ(surface.texts[2].box, (Rect{31, 6, 37, 18}));
}

TEST_F(LayoutTest, LeadingWhitespaceIndentsByOneBlank) {
  Layout(u"  \t a");
  ASSERT_EQ(surface.texts.size(), 2u);
  EXPECT_EQ(surface.texts[0].box.left, 7);
  EXPECT_EQ(surface.texts[1].text, u" ");
  EXPECT_EQ(surface.texts[1].box, (Rect{1, 1, 7, 13}));
}

TEST_F(LayoutTest, GluedTagsGiveNoSpaceAndStylesAreSwitches) {
  Layout(u"<b><b>x</b>y <strong>z</strong>");
  const auto words = Words();
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].font.weight, kFontWeightBold);
  EXPECT_EQ(words[0].box.left, 1);
  // One closing tag ends bold however often it was opened.
  EXPECT_EQ(words[1].font.weight, kFontWeightNormal);
  EXPECT_EQ(words[1].box.left, 1 + 7);
  EXPECT_EQ(words[2].font.weight, kFontWeightBold);
  EXPECT_EQ(words[2].box.left, 1 + 7 + 6 + 7);  // the blank in z's (bold) font
}

TEST_F(LayoutTest, ClosingBreakTagsMoveNothingButSwallowTheSpace) {
  EXPECT_EQ(Layout(u"a </br> b"), 12);
  const auto words = Words();
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[1].box.left, 7);
  EXPECT_EQ(surface.texts.size(), 2u);  // no blank drawn
}

TEST_F(LayoutTest, BreaksStartTheNextWordAtTheMargin) {
  EXPECT_EQ(Layout(u"a <br> b<p> c"), 12 + 12 + 18);
  const auto words = Words();
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[1].box, (Rect{1, 13, 299, 25}));
  EXPECT_EQ(words[2].box, (Rect{1, 31, 299, 43}));
}

TEST_F(LayoutTest, WrapsAtTheRectangleWidth) {
  // 60 pixels: ten characters a row.
  EXPECT_EQ(Layout(u"aaaa bbbb cc", {1, 1, 61, 101}), 24);
  const auto words = Words();
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[1].box, (Rect{31, 1, 61, 13}));
  EXPECT_EQ(words[2].box, (Rect{1, 13, 61, 25}));
  // A wrapped word gets no blank before it.
  EXPECT_EQ(surface.texts.size(), 4u);
}

struct LongWordCase {
  const char* name;
  std::u16string text;
  int height;
  // The drawn words, blanks left out, with the left and top of each box.
  std::vector<std::u16string> words;
  std::vector<Point> corners;
};

TEST_F(LayoutTest, AWordWiderThanTheRowIsCutAtTheWidthOnRowsOfItsOwn) {
  // 60 pixels: ten characters a row (eight in bold).
  const std::u16string c10(10, u'c');
  const std::vector<LongWordCase> cases = {
      {"after a word, followed by one",
       u"ab " + c10 + c10 + u"ccccc dd",
       48,
       {u"ab", c10, c10, u"ccccc", u"dd"},
       {{1, 1}, {1, 13}, {1, 25}, {1, 37}, {37, 37}}},
      {"first in the line: no empty row",
       u" " + c10 + u"ccc",
       24,
       {c10, u"ccc"},
       {{1, 1}, {1, 13}}},
      {"exactly one row wide still fits", u"ab " + c10, 24, {u"ab", c10}, {{1, 1}, {1, 13}}},
      {"glued to a tag: a row of its own too",
       u"ab<b>" + c10 + u"ccccc</b>",
       36,
       {u"ab", u"cccccccc", u"ccccccc"},
       {{1, 1}, {1, 13}, {1, 25}}},
      {"surrogate pairs stay whole",
       u"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600",
       24,
       {u"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600", u"\U0001F600"},
       {{1, 1}, {1, 13}}},
      {"combining marks stay with their letter",
       u"aaaaaaaaae\u0301e",
       24,
       {u"aaaaaaaaa", u"e\u0301e"},
       {{1, 1}, {1, 13}}},
  };
  for (const LongWordCase& c : cases) {
    SCOPED_TRACE(c.name);
    surface.texts.clear();
    EXPECT_EQ(Layout(c.text, {1, 1, 61, 101}), c.height);
    const auto words = Words();
    ASSERT_EQ(words.size(), c.words.size());
    for (size_t k = 0; k < words.size(); ++k) {
      EXPECT_EQ(words[k].text, c.words[k]) << k;
      EXPECT_EQ((Point{words[k].box.left, words[k].box.top}), c.corners[k]) << k;
      // Every piece is clipped at the row's width, none reaches past it.
      EXPECT_EQ(words[k].box.right, 61) << k;
      EXPECT_LE(static_cast<int>(words[k].text.size()) * FixedSurface::CharWidth(words[k].font), 60)
          << k;
    }
  }
}

TEST_F(LayoutTest, AGluedWordNeverWraps) {
  EXPECT_EQ(Layout(u"abcd<b>cccccc", {1, 1, 61, 101}), 12);
  const auto words = Words();
  ASSERT_EQ(words.size(), 2u);
  // 24 + 42 pixels: past the row's end, clipped there.
  EXPECT_EQ(words[1].box, (Rect{25, 1, 61, 13}));
}

TEST_F(LayoutTest, SubAndSuperscriptUseTheSmallFontInTheSameBand) {
  EXPECT_EQ(Layout(u"x<sup>2</sup> y<sub>3</sub>z"), 12);
  const auto words = Words();
  ASSERT_EQ(words.size(), 5u);
  EXPECT_EQ(words[1].text, u"2");
  EXPECT_EQ(words[1].font.height, 8);
  EXPECT_EQ(words[1].align, TextAlign::kTop);
  EXPECT_EQ(words[1].box, (Rect{7, 1, 299, 13}));
  EXPECT_EQ(words[2].box.left, 7 + 4 + 6);
  EXPECT_EQ(words[3].font.height, 8);
  EXPECT_EQ(words[3].align, TextAlign::kBottom);
  EXPECT_EQ(words[4].font.height, 12);
  EXPECT_EQ(words[4].box.left, 17 + 6 + 4);
}

TEST_F(LayoutTest, StyleFontsDeriveFromTheEntryFont) {
  Layout(u"<b><i><u>x</u></i></b><sup><b>y");
  const auto words = Words();
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].font, (FontDescription{u"Tahoma", 12, kFontWeightBold, true, true}));
  EXPECT_EQ(words[1].font, (FontDescription{u"Tahoma", 8, kFontWeightBold, false, false}));
  EXPECT_EQ(StyleFont({u"Verdana", 20}, kStyleSubscript).height, 14);
}

// Received codes as the view draws them: each word in the style and colours its codes gave it.
TEST_F(LayoutTest, ReceivedFormattingDrawsEveryStyleAndColour) {
  Layout(IrcCodesToMarkup(u"\x02" "b\x02 \x1d" "i\x1d \x1f" "u\x1f \x1e" "s\x1e \x11" "m\x11 "
                          u"\x03" "4,2c\x03 \x03" "52e\x03 \x04" "FF8000h\x04 \x16r\x16 n"));
  const auto words = Words();
  std::vector<std::u16string> texts;
  for (const DrawnText& word : words) {
    if (word.text != u" ") texts.push_back(word.text);
  }
  ASSERT_EQ(texts, (std::vector<std::u16string>{u"b", u"i", u"u", u"s", u"m", u"c", u"e", u"h",
                                                 u"r", u"n"}));
  std::vector<DrawnText> drawn;
  for (const DrawnText& word : words) {
    if (word.text != u" ") drawn.push_back(word);
  }
  FontDescription bold = FixedSurface::DefaultFont();
  bold.weight = kFontWeightBold;
  FontDescription italic = FixedSurface::DefaultFont();
  italic.italic = true;
  FontDescription underline = FixedSurface::DefaultFont();
  underline.underline = true;
  FontDescription struck = FixedSurface::DefaultFont();
  struck.strikeOut = true;
  FontDescription mono = FixedSurface::DefaultFont();
  mono.monospace = true;
  EXPECT_EQ(drawn[0].font, bold);
  EXPECT_EQ(drawn[1].font, italic);
  EXPECT_EQ(drawn[2].font, underline);
  EXPECT_EQ(drawn[3].font, struck);
  EXPECT_EQ(drawn[4].font, mono);
  EXPECT_EQ(drawn[5].font, FixedSurface::DefaultFont());
  EXPECT_EQ(drawn[5].textColour, RgbColour(255, 0, 0));
  EXPECT_EQ(drawn[5].backgroundColour, RgbColour(0, 0, 255));
  EXPECT_EQ(drawn[6].textColour, RgbColour(255, 0, 0));  // 52 of the extended palette
  EXPECT_EQ(drawn[6].backgroundColour, kWhite);
  EXPECT_EQ(drawn[7].textColour, RgbColour(255, 128, 0));
  EXPECT_EQ(drawn[8].textColour, kWhite);
  EXPECT_EQ(drawn[8].backgroundColour, kBlack);
  EXPECT_EQ(drawn[9].textColour, kBlack);
  EXPECT_EQ(drawn[9].backgroundColour, kWhite);
  EXPECT_EQ(drawn[9].font, FixedSurface::DefaultFont());
  // One blank between words, as the sender typed them: the codes take no room.
  EXPECT_EQ(drawn[1].box.left, drawn[0].box.left + 7 + 6);
  EXPECT_EQ(drawn[6].box.left, drawn[5].box.left + 6 + 6);
}

TEST_F(LayoutTest, EntitiesAreDrawnAndMeasuredAsTheirCharacters) {
  Layout(u"a&lt;b&gt;&amp; next &lt;b&gt;x");
  const auto words = Words();
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].text, u"a<b>&amp;");
  EXPECT_EQ(words[1].box.left, 1 + 9 * 6 + 6);
  // An escaped tag is a word, not a tag: x is not bold.
  EXPECT_EQ(words[2].text, u"<b>x");
  EXPECT_EQ(words[2].font.weight, kFontWeightNormal);
}

TEST_F(LayoutTest, UnknownTagsAreTextAndUnknownClosingTagsVanish) {
  Layout(u"<hello> <b foo> </hello>x <img src=x> y");
  std::vector<std::u16string> texts;
  for (const DrawnText& word : Words()) texts.push_back(word.text);
  EXPECT_EQ(texts,
            (std::vector<std::u16string>{u"<hello>", u"<b", u"foo>", u"x", u"<img src=x> ", u"y"}));
  const auto words = Words();
  // The image tag cancels the space before it; the whitespace it swallows is part of its text.
  EXPECT_EQ(words[4].box.left, words[3].box.left + 6);
  EXPECT_EQ(words[5].box.left, words[4].box.left + 12 * 6);
}

TEST_F(LayoutTest, FontColoursPushAndPop) {
  surface.SetTextColour(RgbColour(1, 2, 3));
  Layout(u"<font color=\"red\">r <FONT COLOR='blue'>b</font> r2</font> e");
  const auto words = Words();
  ASSERT_EQ(words.size(), 4u);
  EXPECT_EQ(words[0].textColour, RgbColour(255, 0, 0));
  EXPECT_EQ(words[1].textColour, RgbColour(0, 0, 255));
  EXPECT_EQ(words[2].textColour, RgbColour(255, 0, 0));
  EXPECT_EQ(words[3].textColour, RgbColour(1, 2, 3));
}

TEST_F(LayoutTest, AFontTagWithoutColourChangesNothingButItsClosingTagPops) {
  Layout(u"<font color=\"red\">a<font  color=\"blue\">b</font>c <fontcolor=\"blue\">d");
  const auto words = Words();
  ASSERT_EQ(words.size(), 4u);
  EXPECT_EQ(words[0].textColour, RgbColour(255, 0, 0));
  EXPECT_EQ(words[0].text, u"a");
  EXPECT_EQ(words[1].text, u"b");
  EXPECT_EQ(words[1].textColour, RgbColour(255, 0, 0));
  EXPECT_EQ(words[2].text, u"c");
  EXPECT_EQ(words[2].textColour, kBlack);
  EXPECT_EQ(words[3].text, u"d");
  EXPECT_EQ(words[3].textColour, kBlack);
}

TEST_F(LayoutTest, AnUnquotedColourNameGivesBlack) {
  surface.SetTextColour(RgbColour(0, 0, 255));
  Layout(u"<font color=red>x");
  ASSERT_EQ(Words().size(), 1u);
  EXPECT_EQ(Words()[0].textColour, kBlack);
}

TEST_F(LayoutTest, BackgroundColourRunsUnderTheBlanks) {
  Layout(u"<bgfont color=\"#77ffff\">a b</bgfont> c");
  ASSERT_EQ(surface.texts.size(), 5u);
  const Colour yellow = RgbColour(255, 255, 119);
  EXPECT_EQ(surface.texts[0].backgroundColour, yellow);  // a
  EXPECT_EQ(surface.texts[1].backgroundColour, yellow);  // b
  EXPECT_EQ(surface.texts[2].text, u" ");
  EXPECT_EQ(surface.texts[2].backgroundColour, yellow);
  EXPECT_EQ(surface.texts[3].backgroundColour, kWhite);  // c
  EXPECT_EQ(surface.texts[4].backgroundColour, kWhite);  // the blank before c
  EXPECT_TRUE(surface.texts[0].opaque);
}

TEST_F(LayoutTest, TwentyOneNestedFontTags) {
  // Colours 1..21 as "#" values (the red part); a word after every tag.
  std::u16string text;
  for (int i = 1; i <= 21; ++i) {
    text += FormatText(u"<font color=\"#0000%s%i\">o%i ", std::u16string_view(i < 10 ? u"0" : u""),
                       i, i);
  }
  for (int i = 1; i <= 21; ++i) text += FormatText(u"</font>c%i ", i);
  surface.SetTextColour(RgbColour(0, 0, 200));
  Layout(text);
  const auto words = Words();
  ASSERT_EQ(words.size(), 42u);
  for (int i = 1; i <= 21; ++i) {
    EXPECT_EQ(words[i - 1].textColour, static_cast<Colour>(0x10 * (i / 10) + i % 10)) << i;
  }
  // Pushes beyond depth 20 saved nothing: the first closing tag returns to colour 18.
  for (int j = 1; j <= 21; ++j) {
    const int value = 19 - j;
    const Colour expected =
        j <= 18 ? static_cast<Colour>(0x10 * (value / 10) + value % 10) : RgbColour(0, 0, 200);
    EXPECT_EQ(words[20 + j].textColour, expected) << "after closing tag " << j;
  }
}

TEST_F(LayoutTest, ColoursAndStylesDoNotCarryIntoTheNextLine) {
  Layout(u"<font color=\"red\"><bgfont color=\"blue\"><b>x");
  EXPECT_EQ(surface.TextColour(), kBlack);
  EXPECT_EQ(surface.BackgroundColour(), kWhite);
  EXPECT_EQ(surface.SelectedFont(), view.BaseFont());
  EXPECT_EQ(surface.SaveDepth(), 0);
  surface.texts.clear();
  Layout(u"</font></bgfont>y");
  ASSERT_EQ(surface.texts.size(), 1u);
  EXPECT_EQ(surface.texts[0].textColour, kBlack);
  EXPECT_EQ(surface.texts[0].backgroundColour, kWhite);
  EXPECT_EQ(surface.texts[0].font.weight, kFontWeightNormal);
}

TEST_F(LayoutTest, MeasureOnlyDrawsNothingAndGivesTheSameHeight) {
  const std::u16string text = u"aaaa bbbb cc<br>dd";
  const int measured = Layout(text, {1, 1, 61, 101}, 0, true);
  EXPECT_TRUE(surface.texts.empty());
  EXPECT_EQ(measured, Layout(text, {1, 1, 61, 101}));
}

TEST_F(LayoutTest, AnEmptyRectangleWrapsEveryWord) {
  EXPECT_EQ(Layout(u"a b c", {1, 1, 0, 0}), 36);
}

TEST(ChatFont, FromTheFaceAndSizeSettings) {
  EXPECT_EQ(ChatFont(0, 0), (FontDescription{u"Tahoma", 12}));
  EXPECT_EQ(ChatFont(1, 1), (FontDescription{u"Verdana", 14}));
  EXPECT_EQ(ChatFont(2, 2), (FontDescription{u"Courier New", 20}));
  EXPECT_EQ(ChatFont(3, 3), (FontDescription{u"Verdana", 12}));
  EXPECT_EQ(ChatFont(-1, -1), (FontDescription{u"Verdana", 12}));
}

}  // namespace
}  // namespace zuvek
