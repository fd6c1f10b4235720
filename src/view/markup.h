#pragma once
// The chat markup: a few HTML-like tags and two entities, read only by the chat view, and the
// conversions that turn IRC formatting codes and plain text into it.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "ports/surface.h"

namespace zuvek {

// Tag codes are the 1-based positions in kMarkupTags.
enum class MarkupTag {
  kNone = 0,
  kB,
  kBr,
  kEm,
  kFont,
  kI,
  kP,
  kStrong,
  kSub,
  kSup,
  kU,
  kBgFont,
  kImg,
};

struct MarkupTagInfo {
  MarkupTag tag;
  std::u16string_view name;
  bool takesAttributes;
  bool breaksLine;
};

inline constexpr std::array<MarkupTagInfo, 12> kMarkupTags = {{
    {MarkupTag::kB, u"b", false, false},
    {MarkupTag::kBr, u"br", false, true},
    {MarkupTag::kEm, u"em", false, false},
    {MarkupTag::kFont, u"font", true, false},
    {MarkupTag::kI, u"i", false, false},
    {MarkupTag::kP, u"p", false, true},
    {MarkupTag::kStrong, u"strong", false, false},
    {MarkupTag::kSub, u"sub", false, false},
    {MarkupTag::kSup, u"sup", false, false},
    {MarkupTag::kU, u"u", false, false},
    {MarkupTag::kBgFont, u"bgfont", true, false},
    {MarkupTag::kImg, u"img", true, true},
}};

struct NamedColour {
  std::u16string_view name;
  Colour colour;
};

inline constexpr std::array<NamedColour, 16> kNamedColours = {{
    {u"white", RgbColour(255, 255, 255)},
    {u"black", RgbColour(0, 0, 0)},
    {u"blue", RgbColour(0, 0, 255)},
    {u"green", RgbColour(0, 128, 0)},
    {u"red", RgbColour(255, 0, 0)},
    {u"maroon", RgbColour(128, 0, 0)},
    {u"purple", RgbColour(128, 0, 128)},
    {u"orange", RgbColour(255, 165, 0)},
    {u"yellow", RgbColour(255, 255, 0)},
    {u"lime", RgbColour(0, 255, 0)},
    {u"teal", RgbColour(0, 128, 128)},
    {u"aqua", RgbColour(0, 255, 255)},
    {u"navy", RgbColour(0, 0, 128)},
    {u"fuchsia", RgbColour(255, 0, 255)},
    {u"gray", RgbColour(128, 128, 128)},
    {u"silver", RgbColour(192, 192, 192)},
}};

// IRC colour number -> the colour name written into the markup.
inline constexpr std::array<std::u16string_view, 16> kIrcPalette = {
    u"white",  u"black", u"blue", u"green", u"red",  u"maroon",  u"purple", u"orange",
    u"yellow", u"lime",  u"teal", u"aqua",  u"navy", u"fuchsia", u"gray",   u"silver"};

// IRC formatting codes.
inline constexpr char16_t kIrcBold = 2;
inline constexpr char16_t kIrcColour = 3;
inline constexpr char16_t kIrcReset = 15;
inline constexpr char16_t kIrcUnderline = 31;

bool IsMarkupSpace(char16_t c);

enum class MarkupTokenKind {
  kEnd,
  kText,            // a word, or a "<" sequence that is no tag; drawn as text
  kTag,             // a known tag, opening or closing
  kUnknownClosing,  // "</" with no known tag after it; ignored
};

struct MarkupToken {
  MarkupTokenKind kind = MarkupTokenKind::kEnd;
  MarkupTag tag = MarkupTag::kNone;  // for kTag
  bool closing = false;              // for kTag
  size_t start = 0;                  // index in the cursor's text
  size_t length = 0;
};

struct MarkupCursor {
  std::u16string_view text;
  size_t position = 0;
};

// Reads the next token and moves the cursor past it. `spaceBefore` carries the pending-space
// state between calls: false at the start of a line; the layout clears it after each word.
MarkupToken NextMarkupToken(MarkupCursor& cursor, bool& spaceBefore);

// The colour of a "color=" attribute; `rest` starts just after "color=" and runs to the end
// of the line (a colour name ends at the next quote anywhere in it).
Colour ParseColourValue(std::u16string_view rest);

// The colour named (without regard to case) in kNamedColours; black for any other name.
Colour NamedColourValue(std::u16string_view name);

// "<" -> "&lt;", ">" -> "&gt;"; everything else, "&" included, is copied.
std::u16string EscapeMarkup(std::u16string_view text);

// A word as the view draws it: "&gt;" -> ">" and then "&lt;" -> "<".
std::u16string UnescapeWord(std::u16string_view word);

// Bold, colour, underline and reset codes become tags; other characters are copied.
std::u16string IrcCodesToMarkup(std::u16string_view text);

struct ColourCode {
  bool ok = false;
  size_t consumed = 0;
  int foreground = -1;  // 0-15 or -1
  int background = -1;  // 0-14 or -1
};

// Reads the digits of a colour code; `rest` starts just after the code.
ColourCode ParseColourCode(std::u16string_view rest);

// The text without bold, colour (with its numbers), underline and reset codes.
std::u16string StripIrcCodes(std::u16string_view text);

}  // namespace zuvek
