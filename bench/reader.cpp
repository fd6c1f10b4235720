// The reader end to end: 1023-byte buffers of a realistic mix of server lines through framing,
// parsing, the membership table and Dispatch, into a delivery that does nothing.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "net/irc_session.h"
#include "support/fake_stream_socket.h"

namespace {

class NullSink : public zuvek::IrcEventSink {
 public:
  bool Deliver(zuvek::IrcEvent&) override { return true; }
};

constexpr int kChannelUsers = 200;

std::string User(int n) { return "user" + std::to_string(n); }

// Per 100 lines: 70 PRIVMSG, 8 JOIN, 5 PART, 3 QUIT, 4 MODE, 4 NICK, 2 PING, 4 numerics. The
// guests who join leave again and renamed users change back, so the table ends as it began.
std::string Traffic(size_t* lineCount) {
  std::mt19937 random(42);
  std::string out;
  size_t lines = 0;
  auto line = [&](const std::string& text) {
    out += text;
    out += "\r\n";
    ++lines;
  };
  const std::string words[] = {"hello", "anyone", "seen",   "the",   "build", "fails",
                               "again", "on",     "arm64",  "yes",   "patch", "is",
                               "up",    "for",    "review", "thanks"};
  for (int block = 0; block < 200; ++block) {
    for (int i = 0; i < 70; ++i) {
      std::string text;
      for (int w = 0, n = 3 + random() % 12; w < n; ++w) {
        if (w) text += ' ';
        text += words[random() % std::size(words)];
      }
      const std::string from = User(random() % kChannelUsers);
      line(":" + from + "!~" + from + "@host-" + std::to_string(random() % 999) +
           ".example.net PRIVMSG #zuvek :" + text);
    }
    for (int g = 0; g < 8; ++g) {
      line(":guest" + std::to_string(g) + "!~g@10.0.0." + std::to_string(g) + " JOIN :#zuvek");
    }
    for (int g = 0; g < 5; ++g)
      line(":guest" + std::to_string(g) + "!~g@10.0.0.1 PART #zuvek :bye");
    for (int g = 5; g < 8; ++g) {
      line(":guest" + std::to_string(g) + "!~g@10.0.0.1 QUIT :Quit: Connection reset by peer");
    }
    const std::string a = User(random() % kChannelUsers), b = User(random() % kChannelUsers);
    line(":op!o@staff.example.net MODE #zuvek +o " + a);
    line(":op!o@staff.example.net MODE #zuvek -o " + a);
    line(":op!o@staff.example.net MODE #zuvek +v " + b);
    line(":op!o@staff.example.net MODE #zuvek -v " + b);
    line(":" + a + "!~a@h NICK :" + a + "_away");
    line(":" + a + "_away!~a@h NICK :" + a);
    line(":" + b + "!~b@h NICK " + b + "|afk");
    line(":" + b + "|afk!~b@h NICK " + b);
    line("PING :irc.example.net");
    line("PING :irc.example.net");
    line(":irc.example.net 332 pat #zuvek :Zuvek development | be kind");
    line(":irc.example.net 372 pat :- Welcome to the Example network");
    line(":irc.example.net 322 pat #zuvek 201 :Zuvek development");
    line(":irc.example.net 251 pat :There are 1204 users and 3 services on 12 servers");
  }
  *lineCount = lines;
  return out;
}

void BM_ReaderEndToEnd(benchmark::State& state) {
  size_t linesPerPass = 0;
  const std::string traffic = Traffic(&linesPerPass);
  std::vector<std::string_view> buffers;
  for (size_t at = 0; at < traffic.size(); at += 1023) {
    buffers.push_back(std::string_view(traffic).substr(at, 1023));
  }

  NullSink sink;
  zuvek::IrcSession session(&sink, 65001);
  zuvek::AddIrcHandlers(session);
  session.SetOwnNick("pat");
  session.AttachSocket(std::make_shared<zuvek::test::BusySocket>(), zuvek::SessionMode::Secure);
  std::string names = ":irc.example.net 353 pat = #zuvek :@pat";
  for (int n = 0; n < kChannelUsers; ++n) names += " " + User(n);
  session.FeedReceived(names + "\r\n");

  for (auto _ : state) {
    for (auto buffer : buffers) session.FeedReceived(buffer);
    session.ClearPending();
  }
  const auto passes = static_cast<double>(state.iterations());
  state.counters["lines/s"] =
      benchmark::Counter(passes * static_cast<double>(linesPerPass), benchmark::Counter::kIsRate);
  state.counters["members"] = static_cast<double>(session.Members().size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(traffic.size()));
}
BENCHMARK(BM_ReaderEndToEnd)->Unit(benchmark::kMillisecond);

}  // namespace
