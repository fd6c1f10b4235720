#include "view/markup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_format.h"

namespace zuvek {
namespace {

// The IRC codes written as in the examples: ^B bold, ^C colour, ^O reset, ^_ underline, ^V.
std::u16string Codes(std::u16string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'^' && i + 1 < text.size()) {
      const char16_t c = text[i + 1];
      const char16_t code = c == u'B'   ? 2
                            : c == u'C' ? 3
                            : c == u'O' ? 15
                            : c == u'_' ? 31
                            : c == u'V' ? 22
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

TEST(IrcCodesToMarkup, Conversions) {
  const std::vector<ConversionCase> cases = {
      {u"", u""},
      {u"plain text", u"plain text"},
      {u"x^C4,2y", u"x<font color=\"red\"> <bgfont color=\"blue\"> y</font></bgfont>"},
      {u"abc^C4def", u"abc<font color=\"red\"> def</font>"},
      {u"^C04x", u"<font color=\"red\"> x</font>"},
      // Out-of-range numbers are consumed and open nothing.
      {u"^C99x", u"x"},
      {u"^C16x", u"x"},
      {u"^C15,15x", u"<font color=\"silver\"> x</font>"},
      {u"^C3,14x", u"<font color=\"green\"> <bgfont color=\"gray\"> x</font></bgfont>"},
      // A code without digits only closes the colours.
      {u"^C4a^C,4", u"<font color=\"red\"> a</font>,4"},
      {u"^C,4", u",4"},
      {u"^C4a^Cb", u"<font color=\"red\"> a</font>b"},
      {u"^C", u""},
      // An empty background after the comma reads as 0, white.
      {u"^C5,x", u"<font color=\"maroon\"> <bgfont color=\"white\"> x</font></bgfont>"},
      // At most six units are read.
      {u"^C1234567", u"7"},
      {u"^C04,012345", u"<font color=\"red\"> <bgfont color=\"navy\"> 345</font></bgfont>"},
      // Bold and underline open once and close at a reset or at the end.
      {u"a^Bb^Bc^Od", u"a<b>bc</b>d"},
      {u"^Bx", u"<b>x</b>"},
      {u"^_u^_v", u"<u>uv</u>"},
      {u"^C4,2^B^_x^Oy",
       u"<font color=\"red\"> <bgfont color=\"blue\"> <b><u>x</font></bgfont></b></u>y"},
      {u"^B^C4x", u"<b><font color=\"red\"> x</font></b>"},
      {u"^Ox^O", u"x"},
      // Other control characters pass through.
      {u"a^Vb", u"a^Vb"},
  };
  for (const ConversionCase& c : cases) {
    EXPECT_EQ(IrcCodesToMarkup(Codes(c.codes)), Codes(c.markup))
        << "codes: " << Utf16ToUtf8(c.codes);
  }
}

TEST(IrcCodesToMarkup, LeavesEscapedTextAlone) {
  // The second bold code is dropped, not taken as the end of bold.
  EXPECT_EQ(IrcCodesToMarkup(EscapeMarkup(Codes(u"<^Bnick^B>"))), u"&lt;<b>nick&gt;</b>");
}

struct ColourCodeCase {
  std::u16string rest;
  bool ok;
  size_t consumed;
  int foreground;
  int background;
};

TEST(ParseColourCode, Table) {
  const std::vector<ColourCodeCase> cases = {
      {u"", false, 0, -1, -1},   {u"x", false, 0, -1, -1},      {u",5", false, 0, -1, -1},
      {u"4", true, 1, 4, -1},    {u"4x", true, 1, 4, -1},       {u"04,02", true, 5, 4, 2},
      {u"99", true, 2, -1, -1},  {u"15", true, 2, 15, -1},      {u"16", true, 2, -1, -1},
      {u"3,15", true, 4, 3, -1}, {u"3,14", true, 4, 3, 14},     {u"5,x", true, 2, 5, 0},
      {u"4,5,6", true, 5, 4, 5}, {u"1234567", true, 6, -1, -1}, {u"1,2345", true, 6, 1, -1},
      {u"0,0", true, 3, 0, 0},
  };
  for (const ColourCodeCase& c : cases) {
    const ColourCode code = ParseColourCode(c.rest);
    SCOPED_TRACE(Utf16ToUtf8(c.rest));
    EXPECT_EQ(code.ok, c.ok);
    EXPECT_EQ(code.consumed, c.consumed);
    if (c.ok) {
      EXPECT_EQ(code.foreground, c.foreground);
      EXPECT_EQ(code.background, c.background);
    }
  }
}

TEST(StripIrcCodes, Table) {
  const std::vector<ConversionCase> cases = {
      {u"", u""},
      {u"^C12345678x", u"x"},
      {u"^C4,5,6", u",6"},
      {u"^C,5x", u"x"},
      {u"^Bbold^B ^_under^_ ^Oend", u"bold under end"},
      {u"a^C", u"a"},
      {u"a^C12", u"a"},
      {u"^C^Cx", u"x"},
      // A code right after a colour number is removed as well.
      {u"^C4^Bx^C3,2^Oy", u"xy"},
      {u"a^Vb", u"a^Vb"},
      {u"1^C22 3", u"1 3"},
  };
  for (const ConversionCase& c : cases) {
    EXPECT_EQ(StripIrcCodes(Codes(c.codes)), Codes(c.markup)) << "codes: " << Utf16ToUtf8(c.codes);
  }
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

}  // namespace
}  // namespace zuvek
