// Big channels through the reader: a 20,000-nick names reply, then 20,000 joins and 20,000
// quits in the same channel; and the cost of the other table changes by channel size.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "net/irc_session.h"

namespace {

class NullSink : public zuvek::IrcEventSink {
 public:
  bool Deliver(zuvek::IrcEvent&) override { return true; }
};

constexpr int kNames = 20000;
constexpr int kGuests = 20000;

std::string Nick(int n) { return "nick" + std::to_string(n); }
std::string Guest(int n) { return "guest" + std::to_string(n); }

// As servers send it: lines of at most about 400 bytes of names, every tenth an operator.
std::string NamesReply(const std::string& channel, int count) {
  std::string out;
  std::string line;
  for (int n = 0; n < count; ++n) {
    if (line.empty()) line = ":irc.example.net 353 pat = " + channel + " :";
    line += (n % 10 == 0 ? "@" : "") + Nick(n) + " ";
    if (line.size() > 400) {
      out += line + "\r\n";
      line.clear();
    }
  }
  if (!line.empty()) out += line + "\r\n";
  return out + ":irc.example.net 366 pat " + channel + " :End of /NAMES list.\r\n";
}

std::string Host(int n) {
  return "!~g@10." + std::to_string(n / 250) + "." + std::to_string(n % 250);
}

// The reader gets what a socket gives it: 1023 bytes at a time.
void Feed(zuvek::IrcSession& session, const std::string& data) {
  for (size_t at = 0; at < data.size(); at += 1023) {
    session.FeedReceived(std::string_view(data).substr(at, 1023));
  }
}

void BM_BigChannelNamesJoinsQuits(benchmark::State& state) {
  const std::string names = NamesReply("#big", kNames);
  std::string joins;
  std::string quits;
  for (int g = 0; g < kGuests; ++g) {
    joins += ":" + Guest(g) + Host(g) + " JOIN :#big\r\n";
    quits += ":" + Guest(g) + Host(g) + " QUIT :Quit: Connection reset by peer\r\n";
  }

  NullSink sink;
  zuvek::IrcSession session(&sink, 65001);
  zuvek::AddIrcHandlers(session);
  session.SetOwnNick("pat");
  for (auto _ : state) {
    session.ClearMembers();
    Feed(session, names);
    Feed(session, joins);
    Feed(session, quits);
  }
  state.counters["members"] = static_cast<double>(session.Members().size());
}
BENCHMARK(BM_BigChannelNamesJoinsQuits)->Unit(benchmark::kMillisecond);

// JOIN, MODE, NICK and PART of one guest, then QUIT of another, in a channel of the given size:
// the time per round should not depend on it.
void BM_ChangesByChannelSize(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  NullSink sink;
  zuvek::IrcSession session(&sink, 65001);
  zuvek::AddIrcHandlers(session);
  session.SetOwnNick("pat");
  Feed(session, NamesReply("#big", size));

  std::string rounds;
  constexpr int kRounds = 1000;
  for (int r = 0; r < kRounds; ++r) {
    const std::string guest = Guest(r);
    rounds += ":" + guest + Host(r) + " JOIN :#big\r\n";
    rounds += ":op!o@staff MODE #big +o " + guest + "\r\n";
    rounds += ":op!o@staff MODE #big -o :" + guest + "\r\n";
    rounds += ":" + guest + Host(r) + " NICK " + guest + "_\r\n";
    rounds += ":" + guest + "_" + Host(r) + " PART #big :bye\r\n";
    rounds += ":" + guest + "x" + Host(r) + " JOIN #big\r\n";
    rounds += ":" + guest + "x" + Host(r) + " QUIT :bye\r\n";
  }
  for (auto _ : state) Feed(session, rounds);
  state.counters["members"] = static_cast<double>(session.Members().size());
  state.counters["rounds/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRounds,
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChangesByChannelSize)->Arg(200)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
