#pragma once
// The chat markup: a few HTML-like tags and two entities, read only by the chat view, and the
// conversions that turn IRC formatting codes and plain text into it.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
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
  kStrike,
  kTt,
};

struct MarkupTagInfo {
  MarkupTag tag;
  std::u16string_view name;
  bool takesAttributes;
  bool breaksLine;
};

inline constexpr std::array<MarkupTagInfo, 14> kMarkupTags = {{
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
    {MarkupTag::kStrike, u"strike", false, false},  // struck through on / off
    {MarkupTag::kTt, u"tt", false, false},          // monospace on / off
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

// The line drawn where the user stopped reading: the table's red, plain on the white view.
inline constexpr Colour kMarkerLineColour = kNamedColours[4].colour;

// IRC colour number -> the colour name written into the markup.
inline constexpr std::array<std::u16string_view, 16> kIrcPalette = {
    u"white",  u"black", u"blue", u"green", u"red",  u"maroon",  u"purple", u"orange",
    u"yellow", u"lime",  u"teal", u"aqua",  u"navy", u"fuchsia", u"gray",   u"silver"};

// IRC colour numbers 16-98, the extended palette senders use beside the first sixteen.
inline constexpr int kIrcExtendedFirst = 16;
inline constexpr std::array<Colour, 83> kIrcExtendedPalette = {
    // 16-27
    RgbColour(0x47, 0x00, 0x00), RgbColour(0x47, 0x21, 0x00), RgbColour(0x47, 0x47, 0x00),
    RgbColour(0x32, 0x47, 0x00), RgbColour(0x00, 0x47, 0x00), RgbColour(0x00, 0x47, 0x2c),
    RgbColour(0x00, 0x47, 0x47), RgbColour(0x00, 0x27, 0x47), RgbColour(0x00, 0x00, 0x47),
    RgbColour(0x2e, 0x00, 0x47), RgbColour(0x47, 0x00, 0x47), RgbColour(0x47, 0x00, 0x2a),
    // 28-39
    RgbColour(0x74, 0x00, 0x00), RgbColour(0x74, 0x3a, 0x00), RgbColour(0x74, 0x74, 0x00),
    RgbColour(0x51, 0x74, 0x00), RgbColour(0x00, 0x74, 0x00), RgbColour(0x00, 0x74, 0x49),
    RgbColour(0x00, 0x74, 0x74), RgbColour(0x00, 0x40, 0x74), RgbColour(0x00, 0x00, 0x74),
    RgbColour(0x4b, 0x00, 0x74), RgbColour(0x74, 0x00, 0x74), RgbColour(0x74, 0x00, 0x45),
    // 40-51
    RgbColour(0xb5, 0x00, 0x00), RgbColour(0xb5, 0x63, 0x00), RgbColour(0xb5, 0xb5, 0x00),
    RgbColour(0x7d, 0xb5, 0x00), RgbColour(0x00, 0xb5, 0x00), RgbColour(0x00, 0xb5, 0x71),
    RgbColour(0x00, 0xb5, 0xb5), RgbColour(0x00, 0x63, 0xb5), RgbColour(0x00, 0x00, 0xb5),
    RgbColour(0x75, 0x00, 0xb5), RgbColour(0xb5, 0x00, 0xb5), RgbColour(0xb5, 0x00, 0x6b),
    // 52-63
    RgbColour(0xff, 0x00, 0x00), RgbColour(0xff, 0x8c, 0x00), RgbColour(0xff, 0xff, 0x00),
    RgbColour(0xb2, 0xff, 0x00), RgbColour(0x00, 0xff, 0x00), RgbColour(0x00, 0xff, 0xa0),
    RgbColour(0x00, 0xff, 0xff), RgbColour(0x00, 0x8c, 0xff), RgbColour(0x00, 0x00, 0xff),
    RgbColour(0xa5, 0x00, 0xff), RgbColour(0xff, 0x00, 0xff), RgbColour(0xff, 0x00, 0x98),
    // 64-75
    RgbColour(0xff, 0x59, 0x59), RgbColour(0xff, 0xb4, 0x59), RgbColour(0xff, 0xff, 0x71),
    RgbColour(0xcf, 0xff, 0x60), RgbColour(0x6f, 0xff, 0x6f), RgbColour(0x65, 0xff, 0xc9),
    RgbColour(0x6d, 0xff, 0xff), RgbColour(0x59, 0xb4, 0xff), RgbColour(0x59, 0x59, 0xff),
    RgbColour(0xc4, 0x59, 0xff), RgbColour(0xff, 0x66, 0xff), RgbColour(0xff, 0x59, 0xbc),
    // 76-87
    RgbColour(0xff, 0x9c, 0x9c), RgbColour(0xff, 0xd3, 0x9c), RgbColour(0xff, 0xff, 0x9c),
    RgbColour(0xe2, 0xff, 0x9c), RgbColour(0x9c, 0xff, 0x9c), RgbColour(0x9c, 0xff, 0xdb),
    RgbColour(0x9c, 0xff, 0xff), RgbColour(0x9c, 0xd3, 0xff), RgbColour(0x9c, 0x9c, 0xff),
    RgbColour(0xdc, 0x9c, 0xff), RgbColour(0xff, 0x9c, 0xff), RgbColour(0xff, 0x94, 0xd3),
    // 88-98
    RgbColour(0x00, 0x00, 0x00), RgbColour(0x13, 0x13, 0x13), RgbColour(0x28, 0x28, 0x28),
    RgbColour(0x36, 0x36, 0x36), RgbColour(0x4d, 0x4d, 0x4d), RgbColour(0x65, 0x65, 0x65),
    RgbColour(0x81, 0x81, 0x81), RgbColour(0x9f, 0x9f, 0x9f), RgbColour(0xbc, 0xbc, 0xbc),
    RgbColour(0xe2, 0xe2, 0xe2), RgbColour(0xff, 0xff, 0xff)};
// Colour 99 is no colour: the text's own.
inline constexpr int kIrcDefaultColour = 99;

// Nicknames' colours, one chosen for each name (NickColourIndex): distinct hues, each at least
// 4.5 : 1 against the chat view's white; kDarkNickPalette holds their dark equivalents.
inline constexpr std::array<Colour, 16> kNickPalette = {
    RgbColour(178, 34, 34),  RgbColour(184, 80, 0),   RgbColour(140, 100, 0),
    RgbColour(80, 120, 0),   RgbColour(0, 128, 0),    RgbColour(0, 128, 90),
    RgbColour(0, 118, 128),  RgbColour(0, 100, 170),  RgbColour(70, 70, 210),
    RgbColour(110, 50, 180), RgbColour(150, 30, 150), RgbColour(190, 20, 100),
    RgbColour(125, 75, 30),  RgbColour(0, 90, 60),    RgbColour(176, 0, 176),
    RgbColour(60, 90, 150)};

// A line that mentions the user: drawn on this background.
inline constexpr Colour kHighlightBackground = RgbColour(255, 255, 119);

// The dark palette: the chat's ground and text, and for each light colour the chat draws its
// readable equivalent there (each at least 4.5 : 1 against kDarkGround). Applied only when
// drawing, so stored lines, logs and copies keep the light values.
inline constexpr Colour kDarkGround = RgbColour(32, 33, 36);
inline constexpr Colour kDarkText = RgbColour(220, 220, 220);

// Beside each of kNamedColours (the sixteen IRC colours among them), in its order.
inline constexpr std::array<Colour, 16> kDarkNamedColours = {
    RgbColour(255, 255, 255), kDarkText,                 // white, black
    RgbColour(110, 150, 255), RgbColour(80, 200, 80),    // blue, green
    RgbColour(255, 100, 100), RgbColour(220, 120, 120),  // red, maroon
    RgbColour(210, 120, 230), RgbColour(255, 180, 60),   // purple, orange
    RgbColour(255, 255, 100), RgbColour(120, 255, 120),  // yellow, lime
    RgbColour(60, 190, 190),  RgbColour(100, 240, 240),  // teal, aqua
    RgbColour(130, 150, 240), RgbColour(255, 110, 255),  // navy, fuchsia
    RgbColour(160, 160, 160), RgbColour(200, 200, 200),  // gray, silver
};

// Beside each of kNickPalette, in its order.
inline constexpr std::array<Colour, 16> kDarkNickPalette = {
    RgbColour(255, 110, 110), RgbColour(255, 150, 70),  RgbColour(220, 180, 60),
    RgbColour(160, 210, 60),  RgbColour(90, 210, 90),   RgbColour(60, 210, 160),
    RgbColour(60, 200, 210),  RgbColour(90, 170, 255),  RgbColour(150, 150, 255),
    RgbColour(185, 140, 255), RgbColour(230, 120, 230), RgbColour(255, 110, 170),
    RgbColour(210, 160, 110), RgbColour(70, 190, 140),  RgbColour(240, 100, 240),
    RgbColour(140, 170, 230)};

struct DarkColour {
  Colour light;
  Colour dark;
};

// Grounds the program itself draws on. A sender's own background is drawn as sent, and so is
// the text on it: the sender chose the pair.
inline constexpr std::array<DarkColour, 2> kDarkGrounds = {{
    {kWhite, kDarkGround},
    {kHighlightBackground, RgbColour(80, 70, 0)},
}};

// IRC formatting codes: switches, except colours (with their numbers) and the reset.
inline constexpr char16_t kIrcBold = 0x02;
inline constexpr char16_t kIrcColour = 0x03;
inline constexpr char16_t kIrcHexColour = 0x04;
inline constexpr char16_t kIrcReset = 0x0F;
inline constexpr char16_t kIrcMonospace = 0x11;
inline constexpr char16_t kIrcReverse = 0x16;
inline constexpr char16_t kIrcItalic = 0x1D;
inline constexpr char16_t kIrcStrikethrough = 0x1E;
inline constexpr char16_t kIrcUnderline = 0x1F;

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

// A colour as a "color=" attribute writes it: "#" and the platform value in six hex digits.
std::u16string MarkupColourValue(Colour colour);

// The colour named (without regard to case) in kNamedColours; black for any other name.
Colour NamedColourValue(std::u16string_view name);

// The colour to draw a light text colour in on the dark ground: its equivalent in the tables
// above, or, for any other colour (a sender's own), the nearest lighter one that is readable.
Colour DarkTextColour(Colour light);
// The dark equivalent of a ground the program draws on (kDarkGrounds or `more`), if it is one.
std::optional<Colour> DarkGroundColour(Colour light, std::span<const DarkColour> more = {});
// WCAG contrast ratio of two colours, 1 to 21.
double ContrastRatio(Colour a, Colour b);

// "<" -> "&lt;", ">" -> "&gt;"; everything else, "&" included, is copied.
std::u16string EscapeMarkup(std::u16string_view text);

// A word as the view draws it: "&gt;" -> ">" and then "&lt;" -> "<".
std::u16string UnescapeWord(std::u16string_view word);

// IRC formatting codes become tags, as senders mean them: bold, italic, underline,
// strikethrough and monospace switch on and off, colours (numbered or hexadecimal) change until
// the next colour code, reverse swaps the current colours, and the reset ends everything.
// Other characters are copied.
std::u16string IrcCodesToMarkup(std::u16string_view text);

struct ColourCode {
  size_t consumed = 0;  // 0: no colour given, the code sets the colours back to the text's own
  int foreground = -1;  // 0-99, or -1 when only the colours are reset
  int background = -1;  // 0-99, or -1 when the background stays as it was
};

// Reads the numbers of a colour code, "N[N][,M[M]]"; `rest` starts just after the code. A comma
// not followed by a digit is text.
ColourCode ParseColourCode(std::u16string_view rest);

struct HexColourCode {
  size_t consumed = 0;  // 0: no colour given, as for ColourCode
  std::optional<Colour> foreground;
  std::optional<Colour> background;
};

// Reads "RRGGBB[,RRGGBB]" after a hexadecimal colour code.
HexColourCode ParseHexColourCode(std::u16string_view rest);

// The text without any formatting code (colour codes with their numbers).
std::u16string StripIrcCodes(std::u16string_view text);

}  // namespace zuvek
