// A server that never ends its capability list: 300,000 "CAP LS *" lines fed to a session in
// 1023-byte reads, as the network thread feeds it, and the resident memory before and after.
// The negotiation keeps at most 64 KB of offers and 100 such lines, then ignores the rest.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "resident_memory.h"
#include "net/irc_session.h"
#include "support/fake_stream_socket.h"

namespace zuvek {
namespace {

class NullSink : public IrcEventSink {
 public:
  bool Deliver(IrcEvent&) override { return true; }
};

constexpr double kMiB = 1024.0 * 1024.0;

// One line of the storm: 40 capabilities with values, about 1 KB.
std::string StormLine(int n) {
  std::string line = ":irc.example.net CAP * LS * :";
  for (int cap = 0; cap < 40; ++cap) {
    line += "storm-" + std::to_string(n) + "-" + std::to_string(cap) + "=value,more ";
  }
  line.back() = '\r';
  return line + "\n";
}

void BM_CapLsStorm(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    NullSink sink;
    auto session = std::make_unique<IrcSession>(&sink, 65001);
    AddIrcHandlers(*session);
    session->AttachSocket(std::make_shared<test::BusySocket>(), SessionMode::Secure);
    session->BeginCapabilityNegotiation();
    const double before = bench::ResidentBytes();
    state.ResumeTiming();

    std::string pending;
    for (int n = 0; n < lines; ++n) {
      pending += StormLine(n);
      while (pending.size() >= 1023) {
        session->FeedReceived(std::string_view(pending).substr(0, 1023));
        pending.erase(0, 1023);
      }
    }
    session->FeedReceived(pending);

    state.PauseTiming();
    state.counters["MiB_before"] = before / kMiB;
    state.counters["MiB_after"] = bench::ResidentBytes() / kMiB;
    state.counters["negotiating"] = session->NegotiationDeadline() ? 1 : 0;
    session.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_CapLsStorm)->Arg(300000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zuvek
