#include "presentation/netsplits.h"

#include "platform/text_format.h"
#include "store/strings.h"

namespace zuvek {

namespace {

constexpr unsigned kStrHasJoined = 40049;
constexpr unsigned kStrHasQuit = 40068;

// Who is remembered as away in a split at most; a network that splits for good must not grow
// the memory without end.
constexpr size_t kMaxAway = 10000;

bool IsHostName(std::u16string_view word) {
  if (word.size() < 3 || word.front() == u'.' || word.back() == u'.') return false;
  if (word.find(u'.') == std::u16string_view::npos) return false;
  for (char16_t c : word) {
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    // "*" where a network hides its server names ("*.net *.split").
    if (!letter && !(c >= u'0' && c <= u'9') && c != u'.' && c != u'-' && c != u'_' &&
        c != u'*') {
      return false;
    }
  }
  return word.find(u"..") == std::u16string_view::npos;
}

std::u16string NameList(const std::vector<std::u16string>& nicks) {
  std::u16string list;
  for (size_t i = 0; i < nicks.size() && i < kNetsplitNamesShown; ++i) {
    if (i > 0) list += u", ";
    list += nicks[i];
  }
  if (nicks.size() > kNetsplitNamesShown) list += u", ...";
  return list;
}

}  // namespace

std::pair<std::u16string_view, std::u16string_view> NetsplitServers(std::u16string_view reason) {
  const size_t blank = reason.find(u' ');
  if (blank == std::u16string_view::npos) return {};
  const std::u16string_view first = reason.substr(0, blank);
  const std::u16string_view second = reason.substr(blank + 1);
  if (!IsHostName(first) || !IsHostName(second) || first == second) return {};
  return {first, second};
}

Netsplits::Burst& Netsplits::BurstFor(bool returning, std::u16string_view channel,
                                      std::u16string_view servers) {
  for (Burst& burst : bursts_) {
    if (burst.returning == returning && burst.channel == channel && burst.servers == servers) {
      return burst;
    }
  }
  bursts_.push_back({returning, std::u16string(channel), std::u16string(servers), {}});
  return bursts_.back();
}

void Netsplits::AddQuit(std::u16string_view channel, std::u16string_view nick,
                        std::u16string_view reason) {
  BurstFor(false, channel, reason).nicks.emplace_back(nick);
  if (away_.size() >= kMaxAway) away_.clear();
  away_[{std::u16string(channel), std::u16string(nick)}] = reason;
}

bool Netsplits::AddJoin(std::u16string_view channel, std::u16string_view nick) {
  const auto found = away_.find({std::u16string(channel), std::u16string(nick)});
  if (found == away_.end()) return false;
  BurstFor(true, channel, found->second).nicks.emplace_back(nick);
  away_.erase(found);
  return true;
}

std::vector<Netsplits::Line> Netsplits::TakeLines() {
  std::vector<Line> lines;
  for (const Burst& burst : bursts_) {
    std::u16string text;
    if (burst.nicks.size() == 1) {
      text = burst.returning
                 ? FormatText(LoadString(kStrHasJoined), burst.nicks[0], burst.channel)
                 : FormatText(LoadString(kStrHasQuit), burst.nicks[0], burst.servers);
    } else {
      const auto [first, second] = NetsplitServers(burst.servers);
      text = FormatText(LoadString(burst.returning ? kStrNetsplitReturned : kStrNetsplitQuit),
                        first, second, static_cast<int>(burst.nicks.size()),
                        NameList(burst.nicks));
    }
    lines.push_back({burst.channel, std::move(text)});
  }
  bursts_.clear();
  return lines;
}

}  // namespace zuvek
