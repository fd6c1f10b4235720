#include "platform/text_format.h"

#include <cstddef>

namespace zuvek {

template <typename Char>
std::basic_string<Char> FormatTextArgs(std::basic_string_view<Char> format,
                                       const std::vector<FormatArg<Char>>& args) {
  std::basic_string<Char> out;
  out.reserve(format.size() + 16 * args.size());
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    const Char c = format[i];
    if (c != Char('%') || i + 1 == format.size()) {
      out.push_back(c);
      continue;
    }
    const Char conversion = format[i + 1];
    if (conversion == Char('%')) {
      out.push_back(Char('%'));
      ++i;
      continue;
    }
    const bool known = conversion == Char('s') || conversion == Char('i') || conversion == Char('d') || conversion == Char('u');
    if (!known || next == args.size()) {
      out.push_back(c);
      continue;
    }
    const FormatArg<Char>& arg = args[next++];
    if (auto* s = std::get_if<std::basic_string_view<Char>>(&arg)) {
      out.append(*s);
    } else {
      const std::string digits = std::holds_alternative<int64_t>(arg)
                                     ? std::to_string(std::get<int64_t>(arg))
                                     : std::to_string(std::get<uint64_t>(arg));
      for (char d : digits) out.push_back(Char(d));
    }
    ++i;
  }
  return out;
}

template std::u16string FormatTextArgs<char16_t>(std::u16string_view,
                                                 const std::vector<FormatArg<char16_t>>&);
template std::string FormatTextArgs<char>(std::string_view, const std::vector<FormatArg<char>>&);

size_t EncodeUtf8(std::u16string_view text, char* out) {
  char* at = out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t cp = text[i];
    if (cp < 0x80) {
      *at++ = char(cp);
      continue;
    }
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x800) {
      *at++ = char(0xC0 | (cp >> 6));
      *at++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *at++ = char(0xE0 | (cp >> 12));
      *at++ = char(0x80 | ((cp >> 6) & 0x3F));
      *at++ = char(0x80 | (cp & 0x3F));
    } else {
      *at++ = char(0xF0 | (cp >> 18));
      *at++ = char(0x80 | ((cp >> 12) & 0x3F));
      *at++ = char(0x80 | ((cp >> 6) & 0x3F));
      *at++ = char(0x80 | (cp & 0x3F));
    }
  }
  return static_cast<size_t>(at - out);
}

std::string Utf16ToUtf8(std::u16string_view text) {
  // Chat text is mostly ASCII: the ASCII start is copied unit for byte, without the checks.
  size_t ascii = 0;
  while (ascii < text.size() && text[ascii] < 0x80) ++ascii;
  std::string out(ascii, '\0');
  for (size_t i = 0; i < ascii; ++i) out[i] = static_cast<char>(text[i]);
  if (ascii == text.size()) return out;
  out.resize(ascii + kMaxUtf8PerUnit * (text.size() - ascii));
  out.resize(ascii + EncodeUtf8(text.substr(ascii), out.data() + ascii));
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0x80) == 0) ++i;
  std::u16string out(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(i));
  if (i == text.size()) return out;
  out.reserve(text.size());
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    int len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
    uint32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    bool ok = len != 0 && i + len <= text.size();
    for (int k = 1; ok && k < len; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (b & 0x3F);
    }
    // Reject overlong forms, surrogates and values past U+10FFFF.
    if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
               cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
      ok = false;
    if (!ok) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
    i += len;
  }
  return out;
}

char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

bool StartsWithAsciiNoCase(std::u16string_view text, std::u16string_view head) {
  if (text.size() < head.size()) return false;
  for (size_t i = 0; i < head.size(); ++i) {
    if (AsciiLower(text[i]) != AsciiLower(head[i])) return false;
  }
  return true;
}

bool EqualsAsciiNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && StartsWithAsciiNoCase(a, b);
}

}  // namespace zuvek
