#include "view/markup.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <set>
#include <string>
#include <vector>

#include "platform/text_format.h"

namespace zuvek {
namespace {

// The IRC codes written as in the examples: ^B bold, ^C colour, ^D hexadecimal colour, ^I italic,
// ^M monospace, ^O reset, ^S strikethrough, ^_ underline, ^V reverse.
std::u16string Codes(std::u16string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'^' && i + 1 < text.size()) {
      const char16_t c = text[i + 1];
      const char16_t code = c == u'B'   ? 0x02
                            : c == u'C' ? 0x03
                            : c == u'D' ? 0x04
                            : c == u'I' ? 0x1D
                            : c == u'M' ? 0x11
                            : c == u'O' ? 0x0F
                            : c == u'S' ? 0x1E
                            : c == u'_' ? 0x1F
                            : c == u'V' ? 0x16
                                        : 0;
      if (code != 0) {
        out += code;
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

const char* TagName(MarkupTag tag) {
  for (const MarkupTagInfo& info : kMarkupTags) {
    if (info.tag == tag) {
      static thread_local std::string name;
      name = Utf16ToUtf8(info.name);
      return name.c_str();
    }
  }
  return "?";
}

// Tokens as the layout sees them, the pending-space flag cleared after every word:
//   word "x" with a pending space -> "_x", without -> "x"; tag -> "<b>" / "</b>" named by
//   the matched table entry, then "=" and the raw token text; unknown closing -> "!" + raw.
std::vector<std::string> Tokens(std::u16string_view text) {
  std::vector<std::string> out;
  MarkupCursor cursor{text};
  bool spaceBefore = false;
  for (int guard = 0; guard < 1000; ++guard) {
    const MarkupToken token = NextMarkupToken(cursor, spaceBefore);
    if (token.kind == MarkupTokenKind::kEnd) return out;
    const std::string raw = Utf16ToUtf8(text.substr(token.start, token.length));
    switch (token.kind) {
      case MarkupTokenKind::kText:
        out.push_back((spaceBefore ? "_" : "") + raw);
        spaceBefore = false;
        break;
      case MarkupTokenKind::kTag:
        out.push_back(std::string(token.closing ? "</" : "<") + TagName(token.tag) + ">=" + raw);
        if (token.tag == MarkupTag::kImg) spaceBefore = false;
        break;
      case MarkupTokenKind::kUnknownClosing:
        out.push_back("!" + raw);
        break;
      case MarkupTokenKind::kEnd:
        break;
    }
  }
  ADD_FAILURE() << "the tokenizer does not advance";
  return out;
}

struct TokenCase {
  std::u16string text;
  std::vector<std::string> tokens;
};

TEST(NextMarkupToken, TokenStreams) {
  const std::vector<TokenCase> cases = {
      {u"", {}},
      {u"   ", {}},
      {u"a b", {"a", "_b"}},
      {u"a \t\r\n b", {"a", "_b"}},
      {u"  a", {"_a"}},
      // Glued tags: no space either side.
      {u"<b>x</b>y", {"<b>=<b>", "x", "</b>=</b>", "y"}},
      // One space however many non-breaking tags stand between words.
      {u"a <b> <i> b", {"a", "<b>=<b>", "<i>=<i> ", "_b"}},
      {u"a<b> b", {"a", "<b>=<b>", "_b"}},
      {u"a <b>b", {"a", "<b>=<b>", "_b"}},
      // Breaking tags cancel the pending space and swallow the whitespace after them.
      {u"a <br>  b", {"a", "<br>=<br>  ", "b"}},
      {u"a </br> b", {"a", "</br>=</br> ", "b"}},
      {u"x<p>y", {"x", "<p>=<p>", "y"}},
      // Names are prefixes, tried from the last table entry to the first.
      {u"<big>x", {"<b>=<big>", "x"}},
      {u"<bx>", {"<b>=<bx>"}},
      {u"<BR>", {"<br>=<BR>"}},
      {u"<image>", {"<i>=<image>"}},
      {u"<bgfont color=\"red\">x", {"<bgfont>=<bgfont color=\"red\">", "x"}},
      {u"<font color=red>x", {"<font>=<font color=red>", "x"}},
      {u"<font", {"<font>=<font"}},
      // The tags for struck-through and monospace text leave the others as they were.
      {u"<strike>x</strike>", {"<strike>=<strike>", "x", "</strike>=</strike>"}},
      {u"<tt>x</tt>", {"<tt>=<tt>", "x", "</tt>=</tt>"}},
      {u"<strong>x<sub>y<sup>z", {"<strong>=<strong>", "x", "<sub>=<sub>", "y", "<sup>=<sup>", "z"}},
      {u"<s>", {"<s>"}},
      // No tag: drawn as text.
      {u"<hello>", {"<hello>"}},
      {u"<b foo>", {"<b", "_foo>"}},
      {u"<", {"<"}},
      {u"<<b>", {"<", "<b>=<b>"}},
      {u"a>b", {"a>b"}},
      // Unknown or malformed closing tags are ignored.
      {u"</hello>x", {"!</hello>", "x"}},
      {u"</", {"!</"}},
      {u"</font foo>", {"!</font", "_foo>"}},
      // The image tag is recognised, breaks and is shown as its text.
      {u"<img src=x> y", {"<img>=<img src=x> ", "y"}},
      // Entities stay inside the word; they are no tags.
      {u"a&lt;b&gt;c", {"a&lt;b&gt;c"}},
      // A no-break space is not whitespace.
      {u"a\u00a0b", {"a\u00a0b"}},
  };
  for (const TokenCase& c : cases) {
    EXPECT_EQ(Tokens(c.text), c.tokens) << "text: " << Utf16ToUtf8(c.text);
  }
}

TEST(NextMarkupToken, ReportsPositionsInTheText) {
  const std::u16string text = u"  ab<u>cd";
  MarkupCursor cursor{text};
  bool space = false;
  MarkupToken t = NextMarkupToken(cursor, space);
  EXPECT_EQ(t.kind, MarkupTokenKind::kText);
  EXPECT_EQ(t.start, 2u);
  EXPECT_EQ(t.length, 2u);
  EXPECT_TRUE(space);
  space = false;
  t = NextMarkupToken(cursor, space);
  EXPECT_EQ(t.kind, MarkupTokenKind::kTag);
  EXPECT_EQ(t.tag, MarkupTag::kU);
  EXPECT_FALSE(t.closing);
  EXPECT_EQ(t.start, 4u);
  EXPECT_EQ(t.length, 3u);
  EXPECT_FALSE(space);
}

TEST(EscapeMarkup, ReplacesAngleBracketsOnly) {
  EXPECT_EQ(EscapeMarkup(u"a<b>&c"), u"a&lt;b&gt;&c");
  EXPECT_EQ(EscapeMarkup(u"<<>>"), u"&lt;&lt;&gt;&gt;");
  EXPECT_EQ(EscapeMarkup(u"&amp; \u00e9"), u"&amp; \u00e9");
  EXPECT_EQ(EscapeMarkup(u""), u"");
}

TEST(UnescapeWord, ReplacesGtThenLt) {
  EXPECT_EQ(UnescapeWord(u"a&lt;b&gt;&c"), u"a<b>&c");
  EXPECT_EQ(UnescapeWord(u"&amp;"), u"&amp;");
  EXPECT_EQ(UnescapeWord(u"&lt;b&gt;"), u"<b>");
  // "&gt;" goes first, so "&l" + "&gt;" + "t;" is left as "&l>t;".
  EXPECT_EQ(UnescapeWord(u"&l&gt;t;"), u"&l>t;");
  EXPECT_EQ(UnescapeWord(u"&&lt;&lt;"), u"&<<");
}

struct ConversionCase {
  std::u16string codes;
  std::u16string markup;
};

// Colours as the markup writes them: the first sixteen by name, others as platform values.
std::u16string Font(std::u16string_view colour) { return u"<font color=\"" + std::u16string(colour) + u"\">"; }
std::u16string Bg(std::u16string_view colour) { return u"<bgfont color=\"" + std::u16string(colour) + u"\">"; }

// Each row: the received text, its markup, and its text with the codes stripped.
struct CodesCase {
  std::u16string codes;
  std::u16string markup;
  std::u16string plain;
};

TEST(IrcCodes, ToMarkupAndStripped) {
  const std::vector<CodesCase> cases = {
      {u"", u"", u""},
      {u"plain text", u"plain text", u"plain text"},
      // Every style is a switch.
      {u"^Bbold^B plain ^_under^_ plain", u"<b>bold</b> plain <u>under</u> plain",
       u"bold plain under plain"},
      {u"^Iit^I ^Sstruck^S ^Mmono^M x", u"<i>it</i> <strike>struck</strike> <tt>mono</tt> x",
       u"it struck mono x"},
      {u"a^Bb^Bc^Od", u"a<b>b</b>cd", u"abcd"},
      {u"^B^B^Bx", u"<b></b><b>x</b>", u"x"},
      // What is open at a reset or at the end is closed.
      {u"^Bx", u"<b>x</b>", u"x"},
      {u"^B^_^I^S^Mx^Oy", u"<b><u><i><strike><tt>x</b></u></i></strike></tt>y", u"xy"},
      // Numbered colours: one or two digits, a comma before a background only with a digit.
      {u"x^C4,2y", u"x" + Font(u"red") + Bg(u"blue") + u"y</font></bgfont>", u"xy"},
      {u"abc^C4def", u"abc" + Font(u"red") + u"def</font>", u"abcdef"},
      {u"^C04x", Font(u"red") + u"x</font>", u"x"},
      {u"^C1234", Font(u"navy") + u"34</font>", u"34"},
      {u"^C4,", Font(u"red") + u",</font>", u","},
      {u"^C5,x", Font(u"maroon") + u",x</font>", u",x"},
      {u"^C4,5,6", Font(u"red") + Bg(u"maroon") + u",6</font></bgfont>", u",6"},
      {u"^C,4", u",4", u",4"},
      {u"^C15,15x", Font(u"silver") + Bg(u"silver") + u"x</font></bgfont>", u"x"},
      // The extended palette, and 99 for the text's own colour.
      {u"^C16x^C98y^C52z", Font(u"#000047") + u"x</font>" + Font(u"#ffffff") + u"y</font>" +
                               Font(u"#0000ff") + u"z</font>",
       u"xyz"},
      {u"^C4,99x^C99y", Font(u"red") + u"x</font>y", u"xy"},
      // A foreground alone keeps the background; a code without numbers ends both.
      {u"^C4,2a^C3b^Cc", Font(u"red") + Bg(u"blue") + u"a</font>" + Font(u"green") +
                             u"b</font></bgfont>c",
       u"abc"},
      {u"^C4a^C4b", Font(u"red") + u"ab</font>", u"ab"},
      // Hexadecimal colours, red first on the wire; the markup writes the platform value.
      {u"^DFF8000x", Font(u"#0080ff") + u"x</font>", u"x"},
      {u"^D00ff00,0000FFx^Dy", Font(u"#00ff00") + Bg(u"#ff0000") + u"x</font></bgfont>y", u"xy"},
      {u"^DFF80x", u"FF80x", u"FF80x"},
      {u"^D123456,12x", Font(u"#563412") + u",12x</font>", u",12x"},
      // Reverse swaps the colours in effect, the view's black on white when there are none.
      {u"^Vx^Vy", Font(u"white") + Bg(u"black") + u"x</font></bgfont>y", u"xy"},
      {u"^C4,2a^Vb^C3c", Font(u"red") + Bg(u"blue") + u"a</font>" + Font(u"blue") +
                             u"</bgfont>" + Bg(u"red") + u"b</bgfont>" + Bg(u"green") +
                             u"c</font></bgfont>",
       u"abc"},
      {u"^V^C4x^Oy", Font(u"white") + Bg(u"black") + u"</bgfont>" + Bg(u"red") +
                         u"x</font></bgfont>y",
       u"xy"},
      // Other control characters pass through.
      {u"a\x01b\x07c", u"a\x01b\x07c", u"a\x01b\x07c"},
  };
  for (const CodesCase& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.codes));
    EXPECT_EQ(Utf16ToUtf8(IrcCodesToMarkup(Codes(c.codes))), Utf16ToUtf8(c.markup));
    EXPECT_EQ(Utf16ToUtf8(StripIrcCodes(Codes(c.codes))), Utf16ToUtf8(c.plain));
  }
}

TEST(IrcCodesToMarkup, ReceivedTextCannotMakeTags) {
  // Escaped first, as every producer does: the angle brackets stay text, whatever the codes.
  EXPECT_EQ(IrcCodesToMarkup(EscapeMarkup(Codes(u"<^Bnick^B>"))), u"&lt;<b>nick</b>&gt;");
  EXPECT_EQ(IrcCodesToMarkup(EscapeMarkup(Codes(u"^C4<b>\"x\"</b>^D\"><i>"))),
            Font(u"red") + u"&lt;b&gt;\"x\"&lt;/b&gt;</font>\"&gt;&lt;i&gt;");
}

TEST(MarkupTables, ExtendedPaletteRunsFrom16To98) {
  EXPECT_EQ(kIrcExtendedFirst + kIrcExtendedPalette.size(), static_cast<size_t>(kIrcDefaultColour));
  EXPECT_EQ(kIrcExtendedPalette.front(), RgbColour(0x47, 0, 0));
  EXPECT_EQ(kIrcExtendedPalette[52 - 16], RgbColour(0xff, 0, 0));
  EXPECT_EQ(kIrcExtendedPalette.back(), kWhite);
}

struct ColourValueCase {
  std::u16string rest;  // what follows "color="
  Colour colour;
};

TEST(ParseColourValue, QuotesNamesAndHexadecimal) {
  const std::vector<ColourValueCase> cases = {
      {u"\"red\">x", RgbColour(255, 0, 0)},
      {u"\"RED\">x", RgbColour(255, 0, 0)},
      {u"\"Fuchsia\">", RgbColour(255, 0, 255)},
      {u"'orange'>x", RgbColour(255, 165, 0)},
      {u"red\">", RgbColour(255, 0, 0)},
      // An unquoted name gives black; so does an unknown one.
      {u"red>x", kBlack},
      {u"\"nosuch\">", kBlack},
      {u"", kBlack},
      // A name runs to the next double quote anywhere in the rest of the line.
      {u"\"blue\">x <font color='red'>", RgbColour(0, 0, 255)},
      {u"red>x <font color=\"blue\">", kBlack},
      {u"'red'>x \"y\"", kBlack},
      // "#" digits are the platform value: blue, green, red.
      {u"#77ffff\">", RgbColour(255, 255, 119)},
      {u"\"#77ffff\">", RgbColour(255, 255, 119)},
      {u"'#0000FF'>", RgbColour(255, 0, 0)},
      {u"#ff>", RgbColour(255, 0, 0)},
      {u"#ff0000", RgbColour(0, 0, 255)},
      {u"#", kBlack},
      {u"#zz", kBlack},
      {u"#1234567", 0x234567},
  };
  for (const ColourValueCase& c : cases) {
    EXPECT_EQ(ParseColourValue(c.rest), c.colour) << Utf16ToUtf8(c.rest);
  }
}

TEST(MarkupTables, NamesAndPaletteAgree) {
  ASSERT_EQ(kIrcPalette.size(), kNamedColours.size());
  for (size_t i = 0; i < kIrcPalette.size(); ++i) {
    EXPECT_EQ(NamedColourValue(kIrcPalette[i]), kNamedColours[i].colour) << i;
  }
  EXPECT_EQ(NamedColourValue(u"Orange"), RgbColour(255, 165, 0));
  EXPECT_EQ(NamedColourValue(u"silver"), RgbColour(192, 192, 192));
}

// The dark palette, over the whole of each table: every colour the program draws text in reads
// on the dark ground, and on the dark highlight.
TEST(DarkColours, EveryDarkTextColourReadsOnTheDarkGrounds) {
  const Colour highlight = *DarkGroundColour(kHighlightBackground);
  std::vector<Colour> texts(kDarkNamedColours.begin(), kDarkNamedColours.end());
  texts.insert(texts.end(), kDarkNickPalette.begin(), kDarkNickPalette.end());
  texts.push_back(kDarkText);
  for (const Colour colour : texts) {
    EXPECT_GE(ContrastRatio(colour, kDarkGround), 4.5) << std::hex << colour;
    EXPECT_GE(ContrastRatio(colour, highlight), 3.0) << std::hex << colour;
  }
  EXPECT_GE(ContrastRatio(kDarkText, highlight), 4.5);
  const std::set<Colour> nicks(kDarkNickPalette.begin(), kDarkNickPalette.end());
  EXPECT_EQ(nicks.size(), kDarkNickPalette.size());
}

TEST(DarkColours, EachLightColourDrawsAsItsOwnEquivalent) {
  for (size_t i = 0; i < kNamedColours.size(); ++i) {
    EXPECT_EQ(DarkTextColour(kNamedColours[i].colour), kDarkNamedColours[i])
        << Utf16ToUtf8(kNamedColours[i].name);
  }
  for (size_t i = 0; i < kNickPalette.size(); ++i) {
    // Green is both an IRC colour and a nickname's; the IRC colour's equivalent serves both.
    if (kNickPalette[i] == NamedColourValue(u"green")) continue;
    EXPECT_EQ(DarkTextColour(kNickPalette[i]), kDarkNickPalette[i]) << i;
  }
  EXPECT_EQ(DarkTextColour(kBlack), kDarkText);
}

TEST(DarkColours, ASendersOwnColourIsLightenedOnlyAsFarAsItNeeds) {
  for (const Colour colour : kIrcExtendedPalette) {
    const Colour drawn = DarkTextColour(colour);
    EXPECT_GE(ContrastRatio(drawn, kDarkGround), 4.5) << std::hex << colour;
    // Those that are also named colours take the named colour's equivalent.
    const bool named = std::any_of(kNamedColours.begin(), kNamedColours.end(),
                                   [&](const NamedColour& c) { return c.colour == colour; });
    if (!named && ContrastRatio(colour, kDarkGround) >= 4.5) {
      EXPECT_EQ(drawn, colour) << std::hex << colour;
    }
  }
  // A dark blue stays a blue.
  const Colour navyish = DarkTextColour(RgbColour(0, 0, 0x74));
  EXPECT_GT(BlueOf(navyish), RedOf(navyish));
  EXPECT_LT(RedOf(navyish), 255);
}

TEST(DarkColours, OnlyTheProgramsOwnGroundsTurnDark) {
  EXPECT_EQ(DarkGroundColour(kWhite), kDarkGround);
  EXPECT_TRUE(DarkGroundColour(kHighlightBackground).has_value());
  // A sender's background is theirs.
  EXPECT_FALSE(DarkGroundColour(NamedColourValue(u"yellow")).has_value());
  const DarkColour strip[] = {{RgbColour(1, 2, 3), RgbColour(4, 5, 6)}};
  EXPECT_EQ(DarkGroundColour(RgbColour(1, 2, 3), strip), RgbColour(4, 5, 6));
}

}  // namespace
}  // namespace zuvek
