#include "view/markup.h"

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

// Decimal value of the leading digits, capped well above any palette index.
int LeadingNumber(std::u16string_view digits) {
  int value = 0;
  for (char16_t c : digits) {
    if (!IsDigit(c)) break;
    value = value * 10 + (c - u'0');
    if (value > 1000000) value = 1000000;
  }
  return value;
}

void AppendColourTag(std::u16string& out, std::u16string_view head, int index) {
  out += head;
  out += u'"';
  out += kIrcPalette[static_cast<size_t>(index)];
  out += u"\"> ";
}

void CloseCodes(std::u16string& out, bool& font, bool& background, bool& bold, bool& underline) {
  if (font) out += u"</font>";
  if (background) out += u"</bgfont>";
  if (bold) out += u"</b>";
  if (underline) out += u"</u>";
  font = background = bold = underline = false;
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

Colour NamedColourValue(std::u16string_view name) {
  for (const NamedColour& named : kNamedColours) {
    if (EqualNoCase(name, named.name)) return named.colour;
  }
  return kBlack;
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
  size_t run = 0;
  while (run < rest.size() && run < 6 && (IsDigit(rest[run]) || rest[run] == u',')) ++run;
  if (run == 0) return code;
  const std::u16string_view digits = rest.substr(0, run);
  const size_t comma = digits.find(u',');
  if (comma == 0) return code;

  code.ok = true;
  code.consumed = run;
  if (comma == std::u16string_view::npos) {
    code.foreground = LeadingNumber(digits);
  } else {
    code.foreground = LeadingNumber(digits.substr(0, comma));
    code.background = LeadingNumber(digits.substr(comma + 1));
  }
  if (code.foreground > 15) code.foreground = -1;
  if (code.background >= 15) code.background = -1;
  return code;
}

std::u16string IrcCodesToMarkup(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size() + 16);
  bool font = false, background = false, bold = false, underline = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    switch (c) {
      case kIrcColour: {
        if (font) out += u"</font>";
        if (background) out += u"</bgfont>";
        font = background = false;
        const ColourCode code = ParseColourCode(text.substr(i + 1));
        if (code.ok && code.consumed > 0) {
          if (code.foreground != -1) {
            AppendColourTag(out, u"<font color=", code.foreground);
            font = true;
          }
          if (code.background != -1) {
            AppendColourTag(out, u"<bgfont color=", code.background);
            background = true;
          }
          i += code.consumed;
        }
        break;
      }
      case kIrcBold:
        if (!bold) out += u"<b>";
        bold = true;
        break;
      case kIrcUnderline:
        if (!underline) out += u"<u>";
        underline = true;
        break;
      case kIrcReset:
        CloseCodes(out, font, background, bold, underline);
        break;
      default:
        out += c;
    }
  }
  CloseCodes(out, font, background, bold, underline);
  return out;
}

std::u16string StripIrcCodes(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c == kIrcBold || c == kIrcReset || c == kIrcUnderline) {
      ++i;
    } else if (c == kIrcColour) {
      // The colour numbers go with the code: digits, and one comma.
      ++i;
      bool comma = false;
      while (i < text.size() && (IsDigit(text[i]) || (text[i] == u',' && !comma))) {
        if (text[i] == u',') comma = true;
        ++i;
      }
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace zuvek
