#pragma once
// Links in the chat: which words are links, what they open, and how they are drawn.
#include <cstddef>
#include <string>
#include <string_view>

namespace zuvek {

// A word that is a link: http://, https://, irc://, ircs:// (any case) or "www." and more.
bool IsLinkWord(std::u16string_view word);
// How much of the word is the link (0: none).
size_t LinkLength(std::u16string_view word);
// What the link word opens: without the punctuation that ends a sentence round it, "www."
// with "http://" in front. Empty for a word that is no link.
std::u16string LinkTarget(std::u16string_view word);

// Escaped text (EscapeMarkup) with every link word drawn as a link: blue and underlined.
// Words that hold IRC formatting codes are left as they are.
std::u16string MarkLinks(std::u16string_view escaped);

// Received or typed text as a chat line shows it: escaped, links marked, IRC codes as tags.
std::u16string MessageTextToMarkup(std::u16string_view text);

}  // namespace zuvek
