#include "view/markup.h"

#include <algorithm>
#include <cmath>

namespace zuvek {

namespace {

char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? c + (u'a' - u'A') : c; }

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The markup value of an IRC colour number (the first sixteen by name); empty for 99, the text's
// own colour.
std::u16string PaletteAttribute(int index) {
  if (index < static_cast<int>(kIrcPalette.size())) {
    return std::u16string(kIrcPalette[static_cast<size_t>(index)]);
  }
  if (index >= kIrcDefaultColour) return {};
  return MarkupColourValue(kIrcExtendedPalette[static_cast<size_t>(index - kIrcExtendedFirst)]);
}

// The codes that switch a style, in the order of CodeState's tags.
constexpr std::array<char16_t, 5> kStyleCodes = {kIrcBold, kIrcUnderline, kIrcItalic,
                                                 kIrcStrikethrough, kIrcMonospace};

// The index of a style-switching code in kStyleCodes, or -1.
int StyleOfCode(char16_t c) {
  for (size_t i = 0; i < kStyleCodes.size(); ++i) {
    if (kStyleCodes[i] == c) return static_cast<int>(i);
  }
  return -1;
}

// The formatting state of received text and the tags open for it. Colours are markup colour
// values, empty for the text's own.
class CodeState {
 public:
  explicit CodeState(std::u16string& out) : out_(out) {}

  void Toggle(size_t style) {
    on_[style] = !on_[style];
    out_ += on_[style] ? kOpen[style] : kClose[style];
  }
  void SetColours(std::u16string foreground, std::optional<std::u16string> background) {
    foreground_ = std::move(foreground);
    if (background) background_ = std::move(*background);
    Sync();
  }
  void ResetColours() { SetColours({}, std::u16string()); }
  void ToggleReverse() {
    reverse_ = !reverse_;
    Sync();
  }
  // Closes every open tag: at a reset and at the end of the text.
  void Reset() {
    foreground_.clear();
    background_.clear();
    reverse_ = false;
    Sync();
    for (size_t style = 0; style < kStyles; ++style) {
      if (on_[style]) Toggle(style);
    }
  }

 private:
  static constexpr size_t kStyles = kStyleCodes.size();
  static constexpr std::u16string_view kOpen[kStyles] = {u"<b>", u"<u>", u"<i>", u"<strike>",
                                                         u"<tt>"};
  static constexpr std::u16string_view kClose[kStyles] = {u"</b>", u"</u>", u"</i>",
                                                          u"</strike>", u"</tt>"};

  // Brings the open colour tags in line with the state; reversed, a colour left to the text
  // is taken as the view's own black on white.
  void Sync() {
    std::u16string foreground = foreground_;
    std::u16string background = background_;
    if (reverse_) {
      foreground = background_.empty() ? u"white" : background_;
      background = foreground_.empty() ? u"black" : foreground_;
    }
    Switch(openForeground_, foreground, u"font");
    Switch(openBackground_, background, u"bgfont");
  }
  void Switch(std::u16string& open, const std::u16string& wanted, std::u16string_view tag) {
    if (open == wanted) return;
    if (!open.empty()) {
      out_ += u"</";
      out_ += tag;
      out_ += u'>';
    }
    if (!wanted.empty()) {
      out_ += u'<';
      out_ += tag;
      out_ += u" color=\"";
      out_ += wanted;
      out_ += u"\">";
    }
    open = wanted;
  }

  std::u16string& out_;
  bool on_[kStyles] = {};
  bool reverse_ = false;
  std::u16string foreground_, background_;
  std::u16string openForeground_, openBackground_;
};

// Up to two decimal digits at `at`; -1 when there is none.
int TwoDigits(std::u16string_view text, size_t& at) {
  if (at >= text.size() || !IsDigit(text[at])) return -1;
  int value = text[at++] - u'0';
  if (at < text.size() && IsDigit(text[at])) value = value * 10 + (text[at++] - u'0');
  return value;
}

// Six hexadecimal digits RRGGBB at `at`.
std::optional<Colour> SixHexDigits(std::u16string_view text, size_t at) {
  if (text.size() < at + 6) return std::nullopt;
  int rgb = 0;
  for (size_t i = at; i < at + 6; ++i) {
    const int digit = HexValue(text[i]);
    if (digit < 0) return std::nullopt;
    rgb = rgb << 4 | digit;
  }
  return RgbColour(rgb >> 16, rgb >> 8, rgb);
}

}  // namespace

bool IsMarkupSpace(char16_t c) {
  // The wide-character "space" class, fixed so the layout does not depend on the C locale.
  if (c == u' ' || (c >= u'\t' && c <= u'\r')) return true;
  if (c < 0x85) return false;
  return c == 0x85 || c == 0x1680 || (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000;
}

MarkupToken NextMarkupToken(MarkupCursor& cursor, bool& spaceBefore) {
  const std::u16string_view text = cursor.text;
  size_t pos = cursor.position;
  const size_t end = text.size();
  const bool wasSpace = spaceBefore;
  MarkupToken token;

  if (pos >= end) return token;
  if (IsMarkupSpace(text[pos])) spaceBefore = true;
  while (pos < end && IsMarkupSpace(text[pos])) ++pos;
  if (pos >= end) {
    cursor.position = end;
    return token;
  }

  token.start = pos;
  if (text[pos] != u'<') {
    size_t stop = pos;
    while (stop < end && text[stop] != u'<' && !IsMarkupSpace(text[stop])) ++stop;
    token.kind = MarkupTokenKind::kText;
    token.length = stop - pos;
    cursor.position = stop;
    return token;
  }

  // A tag candidate: "<" or "</", then the name up to whitespace, "<" or ">".
  const bool closing = end - pos >= 2 && text[pos + 1] == u'/';
  const size_t nameStart = pos + (closing ? 2 : 1);
  size_t scan = nameStart;
  while (scan < end && text[scan] != u'<' && text[scan] != u'>' && !IsMarkupSpace(text[scan])) {
    ++scan;
  }

  // Names are tried from the last to the first as prefixes: "<bgfont" before "<b", "<big>" is b.
  const MarkupTagInfo* match = nullptr;
  for (auto it = kMarkupTags.rbegin(); it != kMarkupTags.rend(); ++it) {
    const size_t n = it->name.size();
    if (end - nameStart >= n && EqualNoCase(text.substr(nameStart, n), it->name)) {
      match = &*it;
      break;
    }
  }

  size_t stop = scan;
  if (match != nullptr) {
    if (!closing && match->takesAttributes) {
      while (stop < end && text[stop] != u'>' && text[stop] != u'<') ++stop;
    } else if (stop >= end || text[stop] != u'>') {
      match = nullptr;
    }
  }
  if (match != nullptr && match->breaksLine) spaceBefore = false;
  if (stop < end && text[stop] == u'>') ++stop;
  if (match != nullptr && (match->breaksLine || wasSpace)) {
    while (stop < end && IsMarkupSpace(text[stop])) ++stop;
  }

  token.length = stop - pos;
  cursor.position = stop;
  if (match != nullptr) {
    token.kind = MarkupTokenKind::kTag;
    token.tag = match->tag;
    token.closing = closing;
  } else {
    token.kind = closing ? MarkupTokenKind::kUnknownClosing : MarkupTokenKind::kText;
  }
  return token;
}

std::u16string MarkupColourValue(Colour colour) {
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  std::u16string value = u"#";
  for (int shift = 20; shift >= 0; shift -= 4) value += kHex[(colour >> shift) & 0xF];
  return value;
}

Colour NamedColourValue(std::u16string_view name) {
  for (const NamedColour& named : kNamedColours) {
    if (EqualNoCase(name, named.name)) return named.colour;
  }
  return kBlack;
}

double ContrastRatio(Colour a, Colour b) {
  const auto luminance = [](Colour c) {
    const auto channel = [](int value) {
      const double v = value / 255.0;
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(RedOf(c)) + 0.7152 * channel(GreenOf(c)) +
           0.0722 * channel(BlueOf(c));
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Colour DarkTextColour(Colour light) {
  for (size_t i = 0; i < kNamedColours.size(); ++i) {
    if (kNamedColours[i].colour == light) return kDarkNamedColours[i];
  }
  for (size_t i = 0; i < kNickPalette.size(); ++i) {
    if (kNickPalette[i] == light) return kDarkNickPalette[i];
  }
  // Towards white in steps, keeping the hue as long as it can.
  Colour colour = light;
  for (int step = 1; step <= 10 && ContrastRatio(colour, kDarkGround) < 4.5; ++step) {
    const auto mix = [step](int channel) { return channel + (255 - channel) * step / 10; };
    colour = RgbColour(mix(RedOf(light)), mix(GreenOf(light)), mix(BlueOf(light)));
  }
  return colour;
}

std::optional<Colour> DarkGroundColour(Colour light, std::span<const DarkColour> more) {
  for (const DarkColour& ground : kDarkGrounds) {
    if (ground.light == light) return ground.dark;
  }
  for (const DarkColour& ground : more) {
    if (ground.light == light) return ground.dark;
  }
  return std::nullopt;
}

Colour ParseColourValue(std::u16string_view rest) {
  if (!rest.empty() && (rest[0] == u'"' || rest[0] == u'\'')) rest.remove_prefix(1);
  if (!rest.empty() && rest[0] == u'#') {
    // The digits are the platform value as it stands: blue, green, red. Longer numbers keep
    // their lowest 24 bits.
    Colour value = 0;
    for (size_t i = 1; i < rest.size(); ++i) {
      const int digit = HexValue(rest[i]);
      if (digit < 0) break;
      value = ((value << 4) | static_cast<Colour>(digit)) & 0xFFFFFF;
    }
    return value;
  }
  size_t quote = rest.find(u'"');
  if (quote == std::u16string_view::npos) quote = rest.find(u'\'');
  if (quote == std::u16string_view::npos) return kBlack;
  return NamedColourValue(rest.substr(0, quote));
}

std::u16string EscapeMarkup(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size() + 8);
  for (char16_t c : text) {
    if (c == u'<') {
      out += u"&lt;";
    } else if (c == u'>') {
      out += u"&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

std::u16string UnescapeWord(std::u16string_view word) {
  auto replaceAll = [](std::u16string& s, std::u16string_view from, char16_t to) {
    size_t at = 0;
    while ((at = s.find(from, at)) != std::u16string::npos) {
      s.replace(at, from.size(), 1, to);
      ++at;
    }
  };
  std::u16string out(word);
  if (out.find(u'&') == std::u16string::npos) return out;
  replaceAll(out, u"&gt;", u'>');
  replaceAll(out, u"&lt;", u'<');
  return out;
}

ColourCode ParseColourCode(std::u16string_view rest) {
  ColourCode code;
  size_t at = 0;
  code.foreground = TwoDigits(rest, at);
  if (code.foreground < 0) return code;
  if (at + 1 < rest.size() && rest[at] == u',' && IsDigit(rest[at + 1])) {
    ++at;
    code.background = TwoDigits(rest, at);
  }
  code.consumed = at;
  return code;
}

HexColourCode ParseHexColourCode(std::u16string_view rest) {
  HexColourCode code;
  code.foreground = SixHexDigits(rest, 0);
  if (!code.foreground) return code;
  code.consumed = 6;
  if (rest.size() > 6 && rest[6] == u',') {
    code.background = SixHexDigits(rest, 7);
    if (code.background) code.consumed = 13;
  }
  return code;
}

std::u16string IrcCodesToMarkup(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size() + 16);
  CodeState state(out);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    switch (c) {
      case kIrcColour: {
        const ColourCode code = ParseColourCode(text.substr(i + 1));
        if (code.consumed == 0) {
          state.ResetColours();
        } else {
          state.SetColours(PaletteAttribute(code.foreground),
                           code.background < 0
                               ? std::nullopt
                               : std::optional<std::u16string>(PaletteAttribute(code.background)));
        }
        i += code.consumed;
        break;
      }
      case kIrcHexColour: {
        const HexColourCode code = ParseHexColourCode(text.substr(i + 1));
        if (code.consumed == 0) {
          state.ResetColours();
        } else {
          state.SetColours(MarkupColourValue(*code.foreground),
                           code.background
                               ? std::optional<std::u16string>(MarkupColourValue(*code.background))
                               : std::nullopt);
        }
        i += code.consumed;
        break;
      }
      case kIrcReverse:
        state.ToggleReverse();
        break;
      case kIrcReset:
        state.Reset();
        break;
      default:
        if (const int style = StyleOfCode(c); style >= 0) {
          state.Toggle(static_cast<size_t>(style));
        } else {
          out += c;
        }
    }
  }
  state.Reset();
  return out;
}

std::u16string StripIrcCodes(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    switch (const char16_t c = text[i]) {
      case kIrcColour:
        i += ParseColourCode(text.substr(i + 1)).consumed;
        break;
      case kIrcHexColour:
        i += ParseHexColourCode(text.substr(i + 1)).consumed;
        break;
      case kIrcReverse:
      case kIrcReset:
        break;
      default:
        if (StyleOfCode(c) < 0) out += c;
    }
  }
  return out;
}

}  // namespace zuvek
