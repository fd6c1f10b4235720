#include "input/ignore_list.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zuvek {

namespace {

struct KindWord {
  std::u16string_view word;
  unsigned kinds;
};

// The first word of each kind is the one the settings keep.
constexpr std::array<KindWord, 9> kKindWords = {{
    {u"messages", kIgnoreMessages},
    {u"notices", kIgnoreNotices},
    {u"ctcp", kIgnoreCtcp},
    {u"invites", kIgnoreInvites},
    {u"message", kIgnoreMessages},
    {u"notice", kIgnoreNotices},
    {u"invite", kIgnoreInvites},
    {u"msg", kIgnoreMessages},
    {u"all", kIgnoreAll},
}};

std::optional<unsigned> KindsOfWord(std::u16string_view word) {
  for (const KindWord& k : kKindWords) {
    if (SameIrcName(k.word, word, CaseMapping::kAscii)) return k.kinds;
  }
  return std::nullopt;
}

// The words of `text` between blanks.
std::vector<std::u16string_view> Words(std::u16string_view text) {
  std::vector<std::u16string_view> words;
  while (!text.empty()) {
    const size_t start = text.find_first_not_of(u' ');
    if (start == text.npos) break;
    text.remove_prefix(start);
    const size_t end = std::min(text.find(u' '), text.size());
    words.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return words;
}

}  // namespace

std::u16string FullIgnoreMask(std::u16string_view mask) {
  const size_t at = mask.find(u'@');
  std::u16string_view host = at == mask.npos ? u"*" : mask.substr(at + 1);
  std::u16string_view front = mask.substr(0, at);
  const size_t bang = front.find(u'!');
  std::u16string_view nick = front.substr(0, bang);
  std::u16string_view user = bang == front.npos ? u"*" : front.substr(bang + 1);
  if (nick.empty()) nick = u"*";
  if (user.empty()) user = u"*";
  if (host.empty()) host = u"*";
  return std::u16string(nick) + u"!" + std::u16string(user) + u"@" + std::u16string(host);
}

std::optional<IgnoreEntry> ParseIgnoreEntry(std::u16string_view text) {
  const std::vector<std::u16string_view> words = Words(text);
  if (words.empty()) return std::nullopt;
  IgnoreEntry entry{FullIgnoreMask(words.front()), 0};
  for (size_t i = 1; i < words.size(); ++i) {
    const std::optional<unsigned> kinds = KindsOfWord(words[i]);
    if (!kinds) return std::nullopt;
    entry.kinds |= *kinds;
  }
  if (entry.kinds == 0) entry.kinds = kIgnoreAll;
  return entry;
}

std::u16string IgnoreEntryText(const IgnoreEntry& entry) {
  std::u16string text = entry.mask;
  if (entry.kinds == kIgnoreAll) return text;
  for (const unsigned kind : {kIgnoreMessages, kIgnoreNotices, kIgnoreCtcp, kIgnoreInvites}) {
    if ((entry.kinds & kind) == 0) continue;
    const auto word = std::ranges::find(kKindWords, kind, &KindWord::kinds);
    text += u" " + std::u16string(word->word);
  }
  return text;
}

bool MaskMatches(std::u16string_view mask, std::u16string_view address, CaseMapping mapping) {
  // Greedy with one point to return to: the text after the last star is matched anew from one
  // place further on, never by trying the earlier stars again.
  size_t m = 0;
  size_t a = 0;
  size_t starAt = mask.npos;
  size_t resumeAt = 0;
  while (a < address.size()) {
    if (m < mask.size() && mask[m] == u'*') {
      starAt = m++;
      resumeAt = a;
    } else if (m < mask.size() && (mask[m] == u'?' || FoldIrcChar(mask[m], mapping) ==
                                                          FoldIrcChar(address[a], mapping))) {
      ++m;
      ++a;
    } else if (starAt != mask.npos) {
      m = starAt + 1;
      a = ++resumeAt;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == u'*') ++m;
  return m == mask.size();
}

bool IsIgnored(const std::vector<std::u16string>& list, std::u16string_view address,
               IgnoreKind kind, CaseMapping mapping) {
  return std::ranges::any_of(list, [&](const std::u16string& text) {
    const std::optional<IgnoreEntry> entry = ParseIgnoreEntry(text);
    return entry && (entry->kinds & kind) != 0 && MaskMatches(entry->mask, address, mapping);
  });
}

namespace {

auto FindMask(std::vector<std::u16string>& list, std::u16string_view mask, CaseMapping mapping) {
  return std::ranges::find_if(list, [&](const std::u16string& text) {
    const std::optional<IgnoreEntry> entry = ParseIgnoreEntry(text);
    return entry && SameIrcName(entry->mask, mask, mapping);
  });
}

}  // namespace

bool AddIgnore(std::vector<std::u16string>& list, const IgnoreEntry& entry, CaseMapping mapping) {
  std::u16string text = IgnoreEntryText(entry);
  if (const auto it = FindMask(list, entry.mask, mapping); it != list.end()) {
    if (*it == text) return false;
    *it = std::move(text);
    return true;
  }
  list.push_back(std::move(text));
  return true;
}

bool RemoveIgnore(std::vector<std::u16string>& list, std::u16string_view mask,
                  CaseMapping mapping) {
  const auto it = FindMask(list, FullIgnoreMask(mask), mapping);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

}  // namespace zuvek
