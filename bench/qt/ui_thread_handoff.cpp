// The worker-to-UI hand-off: calls per second from a worker whose calls the Qt event loop runs,
// against Qt's BlockingQueuedConnection. The benchmarks run on a worker thread while the main
// thread runs the event loop, as the network thread and the window do.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "qt/qt_ui_thread.h"

namespace {

zuvek::QtUiThread* ui = nullptr;
QObject* target = nullptr;

// A handler that does about as much as appending a short chat line does.
void SomeWork(int microseconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
  while (std::chrono::steady_clock::now() < until) {
  }
}

void BM_HandOffBackToBack(benchmark::State& state) {
  const int work = static_cast<int>(state.range(0));
  long long sum = 0;
  for (auto _ : state) {
    ui->RunAndWait([&] {
      ++sum;
      if (work) SomeWork(work);
    });
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandOffBackToBack)->Arg(0)->Arg(5)->Arg(20)->UseRealTime();

// One call after the UI thread has gone back to its event loop (its drain sleeps 1 ms for a
// next call before it does): a posted wake-up and a futex wake.
void BM_HandOffLone(benchmark::State& state) {
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const auto start = std::chrono::steady_clock::now();
    ui->RunAndWait([] {});
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandOffLone)->UseManualTime();

void BM_BlockingQueuedConnection(benchmark::State& state) {
  long long sum = 0;
  for (auto _ : state) {
    QMetaObject::invokeMethod(
        target, [&] { ++sum; }, Qt::BlockingQueuedConnection);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BlockingQueuedConnection)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  zuvek::QtUiThread handOff;
  QObject object;
  ui = &handOff;
  target = &object;
  std::thread runner([] {
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::quit(); });
  });
  QCoreApplication::exec();
  runner.join();
  return 0;
}
