#pragma once
// Netsplits: the quits of a split between two servers, and the joins of the same users when the
// servers link again, gathered per channel into one line each once the burst is over.
#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zuvek {

// How long after the last quit or join of a burst its line comes.
inline constexpr std::chrono::milliseconds kNetsplitWindow{2000};
// Names a netsplit line lists; the rest are counted only.
inline constexpr size_t kNetsplitNamesShown = 12;

// The two servers of a quit reason that is a netsplit's: exactly two words, each a host name
// with a dot ("irc.a.net irc.b.net", or "*.net *.split" where a network hides them). Empty
// when the reason is any other text.
std::pair<std::u16string_view, std::u16string_view> NetsplitServers(std::u16string_view reason);

class Netsplits {
 public:
  struct Line {
    std::u16string channel;
    std::u16string text;
  };

  // A quit with a netsplit's reason (see NetsplitServers), kept for the burst's line.
  void AddQuit(std::u16string_view channel, std::u16string_view nick, std::u16string_view reason);
  // True when the join is the return of a user who left in a netsplit; it is then kept for the
  // burst's line.
  bool AddJoin(std::u16string_view channel, std::u16string_view nick);
  bool Pending() const { return !bursts_.empty(); }
  // The lines of the bursts gathered so far, one per channel and split; a burst of one user
  // gives the user's own line (as a quit or a join not gathered would have).
  std::vector<Line> TakeLines();

 private:
  struct Burst {
    bool returning = false;
    std::u16string channel;
    std::u16string servers;  // "irc.a.net irc.b.net"
    std::vector<std::u16string> nicks;
  };
  Burst& BurstFor(bool returning, std::u16string_view channel, std::u16string_view servers);

  std::vector<Burst> bursts_;
  // Who left in a netsplit, by channel and nickname, with the split's servers.
  std::map<std::pair<std::u16string, std::u16string>, std::u16string> away_;
};

}  // namespace zuvek
