// The headless UI-thread port with real worker threads.
#include "platform/ui_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zuvek {
namespace {

using namespace std::chrono_literals;

TEST(PumpingUiThread, RunAndWaitReturnsOnlyAfterTheUiThreadRanTheCall) {
  PumpingUiThread ui;
  const auto uiId = std::this_thread::get_id();
  std::atomic<bool> ran{false}, returned{false};
  std::thread::id ranOn;
  std::thread worker([&] {
    EXPECT_TRUE(ui.RunAndWait([&] {
      ranOn = std::this_thread::get_id();
      std::this_thread::sleep_for(20ms);  // a slow handler: the worker must still wait
      ran = true;
    }));
    EXPECT_TRUE(ran.load());
    returned = true;
  });
  // Nothing pumps yet, so the call cannot have run and the worker cannot have returned.
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(ran.load());
  EXPECT_FALSE(returned.load());
  EXPECT_TRUE(ui.RunUntil([&] { return ran.load(); }));
  worker.join();
  EXPECT_TRUE(returned.load());
  EXPECT_EQ(ranOn, uiId);
}

TEST(PumpingUiThread, KeepsEachProducersOrder) {
  PumpingUiThread ui;
  constexpr int kProducers = 3, kCalls = 300;
  std::vector<std::vector<int>> seen(kProducers);  // touched on the UI thread only
  std::vector<std::thread> producers;
  std::atomic<int> done{0};
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kCalls; ++i) {
        ASSERT_TRUE(ui.RunAndWait([&, p, i] { seen[p].push_back(i); }));
      }
      ++done;
    });
  }
  EXPECT_TRUE(ui.RunUntil([&] { return done.load() == kProducers; }, 60s));
  for (auto& producer : producers) producer.join();
  for (int p = 0; p < kProducers; ++p) {
    ASSERT_EQ(seen[p].size(), static_cast<size_t>(kCalls));
    for (int i = 0; i < kCalls; ++i) ASSERT_EQ(seen[p][i], i);
  }
}

TEST(PumpingUiThread, ShutdownReleasesWaitingWorkersWithFailure) {
  PumpingUiThread ui;
  std::atomic<int> queued{0};
  std::atomic<bool> ran{false};
  std::vector<std::thread> workers;
  std::vector<int> results(3, -1);
  for (int i = 0; i < 3; ++i) {
    workers.emplace_back([&, i] {
      ++queued;
      results[i] = ui.RunAndWait([&] { ran = true; }) ? 1 : 0;
    });
  }
  while (queued.load() < 3) std::this_thread::yield();
  std::this_thread::sleep_for(10ms);
  ui.Shutdown();
  for (auto& worker : workers) worker.join();
  ui.ProcessPending();
  EXPECT_FALSE(ran.load());
  EXPECT_EQ(results, (std::vector<int>{0, 0, 0}));
  // From now on it fails at once, from any thread.
  std::thread late([&] { EXPECT_FALSE(ui.RunAndWait([&] { ran = true; })); });
  late.join();
  EXPECT_FALSE(ui.RunAndWait([&] { ran = true; }));
  EXPECT_FALSE(ran.load());
  EXPECT_TRUE(ui.IsShutDown());
}

TEST(PumpingUiThread, ShutdownDuringACallLetsThatCallFinish) {
  PumpingUiThread ui;
  bool result = false;
  std::thread worker([&] { result = ui.RunAndWait([&] { ui.Shutdown(); }); });
  ui.RunUntil([&] { return ui.IsShutDown(); });
  worker.join();
  EXPECT_TRUE(result);
}

TEST(PumpingUiThread, CallFromTheUiThreadRunsAtOnce) {
  PumpingUiThread ui;
  int calls = 0;
  EXPECT_TRUE(ui.RunAndWait([&] {
    ++calls;
    EXPECT_TRUE(ui.RunAndWait([&] { ++calls; }));  // nested, still no deadlock
  }));
  EXPECT_EQ(calls, 2);
}

TEST(PumpingUiThread, BindToCurrentThreadMovesTheUiThread) {
  PumpingUiThread ui;
  std::atomic<bool> ran{false};
  std::thread pump([&] {
    ui.BindToCurrentThread();
    ui.RunUntil([&] { return ran.load(); });
  });
  while (ui.IsUiThread()) std::this_thread::yield();
  EXPECT_TRUE(ui.RunAndWait([&] { ran = true; }));
  pump.join();
}

TEST(PumpingUiThread, ACallThatThrowsStillReleasesItsCaller) {
  PumpingUiThread ui;
  bool result = false;
  std::thread worker([&] { result = ui.RunAndWait([] { throw std::runtime_error("x"); }); });
  bool thrown = false;
  while (!thrown) {
    try {
      ui.ProcessPending();
    } catch (const std::runtime_error&) {
      thrown = true;
    }
  }
  worker.join();
  EXPECT_TRUE(result);
}

TEST(PumpingUiThread, NumberedTimersFireUntilKilled) {
  PumpingUiThread ui;
  std::vector<int> fired;
  ui.SetTimerHandler([&](int id) { fired.push_back(id); });
  ui.StartTimer(434, 1ms);
  ui.StartTimer(7, 1ms);
  EXPECT_TRUE(ui.RunUntil([&] { return fired.size() >= 6; }));
  EXPECT_NE(std::count(fired.begin(), fired.end(), 434), 0);
  EXPECT_NE(std::count(fired.begin(), fired.end(), 7), 0);

  ui.KillTimer(434);
  fired.clear();
  EXPECT_TRUE(ui.RunUntil([&] { return fired.size() >= 3; }));
  EXPECT_EQ(std::count(fired.begin(), fired.end(), 434), 0);

  // A handler that kills its own timer (the reconnect timer does) sees it fire once.
  ui.KillTimer(7);
  fired.clear();
  ui.SetTimerHandler([&](int id) {
    fired.push_back(id);
    ui.KillTimer(id);
  });
  ui.StartTimer(434, 1ms);
  EXPECT_TRUE(ui.RunUntil([&] { return !fired.empty(); }));
  ui.RunUntil([] { return false; }, 30ms);
  EXPECT_EQ(fired, std::vector<int>{434});
}

TEST(PumpingUiThread, QuitEndsRun) {
  PumpingUiThread ui;
  std::atomic<int> calls{0};
  std::thread worker([&] {
    ui.RunAndWait([&] { ++calls; });
    ui.Quit();
  });
  ui.Run();
  worker.join();
  EXPECT_EQ(calls.load(), 1);
  EXPECT_TRUE(ui.QuitRequested());
}

}  // namespace
}  // namespace zuvek
