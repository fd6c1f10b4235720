// The chat view's layout through the Qt surface: one line measured (as every appended line
// is), one line drawn, and a full repaint of a 480 x 560 view. "Fresh words" defeats the
// surface's word caches, as a line of words never seen before would.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <string>

#include "qt/chat_view_widget.h"
#include "qt/qt_surface.h"
#include "view/chat_view.h"

namespace {

const std::u16string kLine =
    u"<font color=\"blue\">alice </font><font color=\"gray\">(12:05)</font>: did anyone see "
    u"the <b>new</b> build? it finally starts in under a second on my phone and the chat "
    u"view keeps up with <font color=\"#0000ff\">#zuvek</font> even during the evening rush";

const zuvek::Rect kRect{1, 1, 479, 559};

void BM_LayoutMarkupMeasure(benchmark::State& state) {
  zuvek::ChatView view;
  zuvek::QtSurface surface(nullptr, view.BaseFont());
  for (auto _ : state) {
    benchmark::DoNotOptimize(view.LayoutMarkup(0, &surface, kLine, kRect, true));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LayoutMarkupMeasure);

void BM_LayoutMarkupMeasureFreshWords(benchmark::State& state) {
  zuvek::ChatView view;
  zuvek::QtSurface surface(nullptr, view.BaseFont());
  long long n = 0;
  for (auto _ : state) {
    std::u16string line;
    for (int w = 0; w < 25; ++w) {
      const std::string word = "w" + std::to_string(n++) + " ";
      line.append(word.begin(), word.end());
    }
    benchmark::DoNotOptimize(view.LayoutMarkup(0, &surface, line, kRect, true));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LayoutMarkupMeasureFreshWords);

void BM_LayoutMarkupDraw(benchmark::State& state) {
  zuvek::ChatView view;
  QImage image(480, 560, QImage::Format_RGB32);
  QPainter painter(&image);
  zuvek::QtSurface surface(&painter, view.BaseFont());
  for (auto _ : state) {
    benchmark::DoNotOptimize(view.LayoutMarkup(0, &surface, kLine, kRect, false));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LayoutMarkupDraw);

// A full view: about 300 words on screen.
void BM_FullRepaint480x560(benchmark::State& state) {
  zuvek::ChatView view;
  auto* widget = new zuvek::ChatViewWidget(view, {}, nullptr);  // the view owns it
  widget->resize(480 + widget->ScrollBar()->sizeHint().width(), 560);
  view.AttachWindow(std::unique_ptr<zuvek::ViewWindow>(widget));
  for (int i = 0; i < 100; ++i) view.AppendLine(kLine);
  QImage image(480, 560, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&image);
    zuvek::QtSurface surface(&painter, view.BaseFont());
    view.Paint(surface);
  }
  (void)view.WordAt({0, 0});
  state.counters["words_on_screen"] = static_cast<double>(view.WordBoxes().size());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FullRepaint480x560)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
