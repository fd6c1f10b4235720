#pragma once
// The ignore list: masks of senders ("nick!user@host", with * and ?) whose messages, notices,
// CTCP requests or invites are dropped before anything shows, logs, alerts or answers them.
// The settings keep one entry a text: the mask, then the kinds it is limited to, if any
// ("bob!*@*", "*!*@spam.example ctcp notices").
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/irc_session.h"

namespace zuvek {

enum IgnoreKind : unsigned {
  kIgnoreMessages = 1,
  kIgnoreNotices = 2,
  kIgnoreCtcp = 4,
  kIgnoreInvites = 8,
  kIgnoreAll = 15,
};

struct IgnoreEntry {
  std::u16string mask;  // always "nick!user@host"
  unsigned kinds = kIgnoreAll;
};

// A nickname alone is "nick!*@*"; a missing user or host is "*".
std::u16string FullIgnoreMask(std::u16string_view mask);
// "mask [kind ...]" with the kinds "messages", "notices", "ctcp", "invites" (singular too)
// and "all"; nothing for an empty mask, a blank inside it or an unknown kind.
std::optional<IgnoreEntry> ParseIgnoreEntry(std::u16string_view text);
// The entry as the settings keep it; the kinds are left out when they are all of them.
std::u16string IgnoreEntryText(const IgnoreEntry& entry);

// `mask` against "nick!user@host": "*" any run of characters, "?" any one, letters under the
// server's case mapping. Linear in the text for each star: no pattern makes it explode.
bool MaskMatches(std::u16string_view mask, std::u16string_view address, CaseMapping mapping);

// Whether an entry of `list` (settings texts; those that do not parse match nothing) drops a
// line of this kind from this sender.
bool IsIgnored(const std::vector<std::u16string>& list, std::u16string_view address,
               IgnoreKind kind, CaseMapping mapping);

// What /ignore and /unignore make of the list: the entry added (one with the same mask,
// under the case mapping, replaced) or removed. False when nothing changed: a text that does
// not parse, or a mask the list does not hold.
bool AddIgnore(std::vector<std::u16string>& list, const IgnoreEntry& entry, CaseMapping mapping);
bool RemoveIgnore(std::vector<std::u16string>& list, std::u16string_view mask, CaseMapping mapping);

}  // namespace zuvek
