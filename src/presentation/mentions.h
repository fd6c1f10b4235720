#pragma once
// Whether a line someone sent is meant for the user: the own nickname or one of the
// "Highlight words" anywhere in it as a whole word, unless the sender is on "Never highlight".
#include <string>
#include <string_view>
#include <vector>

#include "net/irc_session.h"

namespace zuvek {

class MainWindow;

struct HighlightRules {
  std::u16string ownNick;
  std::vector<std::u16string> words;
  std::vector<std::u16string> neverFrom;  // nicknames
  CaseMapping mapping = CaseMapping::kRfc1459;
};

// The settings' lists, the own nickname and the server's case mapping.
HighlightRules CurrentHighlightRules(MainWindow& window);

// `word` in `text` under the case mapping, with no nickname character (letter, digit or one of
// "[]\`_^{|}-") touching it on either side. An empty word is nowhere.
bool ContainsWord(std::u16string_view text, std::u16string_view word, CaseMapping mapping);

// `text` as received, IRC codes and all: the codes are no part of any word.
bool HighlightsUser(std::u16string_view sender, std::u16string_view text,
                    const HighlightRules& rules);

}  // namespace zuvek
