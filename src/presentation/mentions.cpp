#include "presentation/mentions.h"

#include <algorithm>

#include "app/main_window.h"
#include "store/preferences.h"
#include "view/markup.h"

namespace zuvek {

namespace {

bool IsNickChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         std::u16string_view(u"[]\\`_^{|}-").find(c) != std::u16string_view::npos;
}

}  // namespace

HighlightRules CurrentHighlightRules(MainWindow& window) {
  const CPreferences& prefs = Preferences();
  return {prefs.GetNick(), prefs.GetHighlightWords(), prefs.GetNeverHighlight(),
          window.Session().NameCaseMapping()};
}

bool ContainsWord(std::u16string_view text, std::u16string_view word, CaseMapping mapping) {
  const size_t n = word.size();
  if (n == 0 || text.size() < n) return false;
  for (size_t at = 0; at + n <= text.size(); ++at) {
    if (at > 0 && IsNickChar(text[at - 1])) continue;
    if (at + n < text.size() && IsNickChar(text[at + n])) continue;
    if (SameIrcName(text.substr(at, n), word, mapping)) return true;
  }
  return false;
}

bool HighlightsUser(std::u16string_view sender, std::u16string_view text,
                    const HighlightRules& rules) {
  for (const auto& nick : rules.neverFrom) {
    if (SameIrcName(nick, sender, rules.mapping)) return false;
  }
  const std::u16string plain = StripIrcCodes(text);
  if (ContainsWord(plain, rules.ownNick, rules.mapping)) return true;
  return std::ranges::any_of(rules.words, [&](const std::u16string& word) {
    return ContainsWord(plain, word, rules.mapping);
  });
}

}  // namespace zuvek
