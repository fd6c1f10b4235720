#include "view/links.h"

#include <array>

#include "platform/text_format.h"
#include "view/markup.h"

namespace zuvek {

namespace {

constexpr std::array<std::u16string_view, 4> kLinkSchemes = {u"http://", u"https://", u"irc://",
                                                            u"ircs://"};

bool HoldsFormattingCode(std::u16string_view word) {
  for (char16_t c : word) {
    if (c < 0x20) return true;
  }
  return false;
}

}  // namespace

bool IsLinkWord(std::u16string_view word) {
  for (std::u16string_view scheme : kLinkSchemes) {
    if (StartsWithAsciiNoCase(word, scheme) && word.size() > scheme.size()) return true;
  }
  return StartsWithAsciiNoCase(word, u"www.") && word.size() > 4;
}

size_t LinkLength(std::u16string_view word) {
  // A link that opens a bracket may end with its closing one; else ")" belongs to the text.
  while (!word.empty()) {
    const char16_t last = word.back();
    const bool closes = last == u')' && word.find(u'(') == std::u16string_view::npos;
    if (std::u16string_view(u".,;:!?'\">").find(last) == std::u16string_view::npos && !closes) {
      break;
    }
    word.remove_suffix(1);
  }
  return IsLinkWord(word) ? word.size() : 0;
}

std::u16string LinkTarget(std::u16string_view word) {
  word = word.substr(0, LinkLength(word));
  if (word.empty()) return {};
  if (StartsWithAsciiNoCase(word, u"www.")) return u"http://" + std::u16string(word);
  return std::u16string(word);
}

std::u16string MessageTextToMarkup(std::u16string_view text) {
  return IrcCodesToMarkup(MarkLinks(EscapeMarkup(text)));
}

std::u16string MarkLinks(std::u16string_view escaped) {
  // Most lines hold no link; every link holds "://" or "www." (in any case).
  if (escaped.find(u"://") == std::u16string_view::npos) {
    bool www = false;
    for (size_t at = escaped.find(u'.'); at != std::u16string_view::npos && !www;
         at = escaped.find(u'.', at + 1)) {
      www = at >= 3 && EqualsAsciiNoCase(escaped.substr(at - 3, 3), u"www");
    }
    if (!www) return std::u16string(escaped);
  }
  std::u16string out;
  size_t at = 0;
  while (at < escaped.size()) {
    const size_t end = std::min(escaped.find(u' ', at), escaped.size());
    const std::u16string_view word = escaped.substr(at, end - at);
    // The unescaped word decides; "&lt;" and "&gt;" stay as they are inside the link.
    const size_t length =
        HoldsFormattingCode(word) || word.find(u'&') != std::u16string_view::npos
            ? 0
            : LinkLength(word);
    if (length > 0) {
      out += u"<font color=\"blue\"><u>";
      out += word.substr(0, length);
      out += u"</u></font>";
      out += word.substr(length);
    } else {
      out += word;
    }
    if (end < escaped.size()) out += u' ';
    at = end + 1;
  }
  return out;
}

}  // namespace zuvek
