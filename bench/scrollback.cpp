// The memory of a long scrollback: ten tabs of 100,000 kept lines each, and the cost of an
// append while the store trims (amortised over a whole fill-and-trim cycle).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/text_format.h"
#include "resident_memory.h"
#include "store/preferences.h"
#include "support/fake_view_window.h"
#include "view/chat_view.h"

namespace zuvek {
namespace {

// A channel line as the templates write it, 60 to 120 characters of text.
std::u16string ChatLine(int i) {
  std::u16string text = FormatText(u"message %i from a busy channel", i);
  for (int words = i % 4; words > 0; --words) text += u" with some more words";
  return FormatText(
      u"<font color=\"blue\">nick%i </font><font color=\"gray\">(14:05)</font>: %s", i % 300,
      text);
}

std::unique_ptr<ChatView> NewView() {
  auto view = std::make_unique<ChatView>(test::FixedSurface::DefaultFont());
  auto window = std::make_unique<test::FakeViewWindow>(Size{480, 560}, view.get());
  window->paintOnRepaint = false;
  view->AttachWindow(std::move(window));
  view->OnSize(480, 560);
  return view;
}

void BM_TenFullTabs(benchmark::State& state) {
  Preferences().SetLinesKept(kMaxLinesKept);
  for (auto _ : state) {
    const double before = bench::ResidentBytes();
    std::vector<std::unique_ptr<ChatView>> tabs;
    for (int t = 0; t < 10; ++t) {
      tabs.push_back(NewView());
      for (int i = 0; i < kMaxLinesKept - 1; ++i) tabs.back()->AppendLine(ChatLine(i));
    }
    state.counters["MiB_for_1M_lines"] = (bench::ResidentBytes() - before) / (1024.0 * 1024.0);
  }
  Preferences().SetLinesKept(kMinLinesKept);
}
BENCHMARK(BM_TenFullTabs)->Iterations(1)->Unit(benchmark::kMillisecond);

// Appending at a limit: every fill-and-trim cycle is inside the timing, so the time per line
// stays flat from 100 to 100,000 when trimming is O(1) amortised.
void BM_AppendWhileTrimming(benchmark::State& state) {
  Preferences().SetLinesKept(static_cast<int32_t>(state.range(0)));
  auto view = NewView();
  const std::u16string line = ChatLine(7);
  for (auto _ : state) view->AppendLine(line);
  state.SetItemsProcessed(state.iterations());
  Preferences().SetLinesKept(kMinLinesKept);
}
BENCHMARK(BM_AppendWhileTrimming)->Arg(100)->Arg(10000)->Arg(100000)->Iterations(1000000);

}  // namespace
}  // namespace zuvek
