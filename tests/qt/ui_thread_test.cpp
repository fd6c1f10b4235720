// The UI-thread hand-off over Qt: a worker's call runs on the UI thread and returns only after
// it has run; calls from one worker keep their order under load; a handler with an event loop
// of its own does not stall the others; after shutdown every call fails at once; numbered
// timers fire, restart and die.
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>
#include <vector>

#include "qt/qt_ui_thread.h"

using namespace zuvek;

class UiThreadTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void callRunsOnTheUiThreadAndBlocksUntilDone() {
    QtUiThread ui;
    const auto uiId = std::this_thread::get_id();
    std::atomic<bool> returned{false};
    bool ranOnUi = false;
    bool finishedBeforeReturn = false;
    bool result = false;
    std::thread worker([&] {
      int value = 0;
      result = ui.RunAndWait([&] {
        ranOnUi = std::this_thread::get_id() == uiId;
        // Long enough for a worker that did not wait to be seen returning early.
        QTest::qSleep(50);
        value = 42;
      });
      finishedBeforeReturn = value == 42;
      returned = true;
    });
    QTRY_VERIFY(returned.load());
    worker.join();
    QVERIFY(result);
    QVERIFY(ranOnUi);
    QVERIFY(finishedBeforeReturn);
  }

  void callOnTheUiThreadRunsAtOnce() {
    QtUiThread ui;
    bool ran = false;
    QVERIFY(ui.RunAndWait([&] { ran = true; }));
    QVERIFY(ran);
  }

  void callsFromEachWorkerKeepTheirOrder() {
    QtUiThread ui;
    constexpr int kWorkers = 3;
    constexpr int kCalls = 20000;
    std::vector<std::vector<int>> seen(kWorkers);
    std::atomic<int> done{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
      workers.emplace_back([&, w] {
        for (int i = 0; i < kCalls; ++i) {
          if (!ui.RunAndWait([&, i] { seen[w].push_back(i); })) break;
          // Now and then a pause, so the UI thread goes idle and must be woken again.
          if (i % 1000 == 999) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ++done;
      });
    }
    // Paint-like work keeps arriving on the UI thread meanwhile.
    int ticks = 0;
    QTimer busy;
    connect(&busy, &QTimer::timeout, [&] { ++ticks; });
    busy.start(1);
    // A real event loop: QTest's waiting naps between its rounds, which would hide how soon a
    // posted wake-up is served.
    QEventLoop loop;
    QTimer check;
    connect(&check, &QTimer::timeout, &loop, [&] {
      if (done.load() == kWorkers) loop.quit();
    });
    check.start(5);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    QCOMPARE(done.load(), kWorkers);
    for (auto& worker : workers) worker.join();
    for (int w = 0; w < kWorkers; ++w) {
      QCOMPARE(static_cast<int>(seen[w].size()), kCalls);
      for (int i = 0; i < kCalls; ++i) QCOMPARE(seen[w][static_cast<size_t>(i)], i);
    }
    QVERIFY(ticks > 0);
  }

  void handlerWithItsOwnEventLoopDoesNotStallOthers() {
    QtUiThread ui;
    std::atomic<bool> secondDone{false};
    bool secondRanInsideFirst = false;
    bool insideFirst = false;
    std::thread second;
    std::thread first([&] {
      ui.RunAndWait([&] {
        insideFirst = true;
        second = std::thread([&] {
          ui.RunAndWait([&] { secondRanInsideFirst = insideFirst; });
          secondDone = true;
        });
        // A modal dialog's loop, until the second worker has been served.
        QEventLoop loop;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &loop, [&] {
          if (secondDone) loop.quit();
        });
        poll.start(1);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        insideFirst = false;
      });
    });
    QTRY_VERIFY(secondDone.load());
    first.join();
    second.join();
    QVERIFY(secondRanInsideFirst);
  }

  void afterShutdownCallsFailAtOnce() {
    QtUiThread ui;
    // A call queued while the UI thread is busy (here: this test, not returning to the loop)
    // is dropped by the shutdown, and its caller is released.
    bool queuedRan = false;
    std::atomic<int> queuedResult{-1};
    std::thread queued([&] { queuedResult = ui.RunAndWait([&] { queuedRan = true; }) ? 1 : 0; });
    QTest::qSleep(20);
    ui.Shutdown();
    queued.join();
    QCOMPARE(queuedResult.load(), 0);
    QVERIFY(!queuedRan);

    bool ran = false;
    std::thread late([&] { QVERIFY(!ui.RunAndWait([&] { ran = true; })); });
    late.join();
    QVERIFY(!ui.RunAndWait([&] { ran = true; }));
    QCoreApplication::processEvents();
    QVERIFY(!ran);
  }

  void numberedTimers() {
    QtUiThread ui;
    std::vector<int> fired;
    ui.SetTimerHandler([&](int id) {
      fired.push_back(id);
      if (id == 434) ui.KillTimer(434);  // one-shot in effect, as the reconnect timer is
    });
    ui.StartTimer(434, std::chrono::milliseconds(10));
    ui.StartTimer(7, std::chrono::milliseconds(5));
    QTRY_VERIFY(std::count(fired.begin(), fired.end(), 7) >= 3);
    ui.KillTimer(7);
    QTest::qWait(50);
    QCOMPARE(std::count(fired.begin(), fired.end(), 434), 1);
    const auto sevens = std::count(fired.begin(), fired.end(), 7);
    QTest::qWait(30);
    QCOMPARE(std::count(fired.begin(), fired.end(), 7), sevens);
    // A killed timer can be started again.
    ui.StartTimer(434, std::chrono::milliseconds(5));
    QTRY_COMPARE(std::count(fired.begin(), fired.end(), 434), 2);
  }

  void quitEndsTheLoop() {
    QtUiThread ui;
    QTimer::singleShot(0, [&] { ui.Quit(); });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
    QCOMPARE(QCoreApplication::exec(), 0);
  }
};

QTEST_GUILESS_MAIN(UiThreadTest)
#include "ui_thread_test.moc"
