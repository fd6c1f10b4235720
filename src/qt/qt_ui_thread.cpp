#include "qt/qt_ui_thread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZUVEK_CPU_RELAX() _mm_pause()
#elif defined(__aarch64__)
#define ZUVEK_CPU_RELAX() asm volatile("yield")
#else
#define ZUVEK_CPU_RELAX() std::this_thread::yield()
#endif

namespace zuvek {
namespace {

using Clock = std::chrono::steady_clock;

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// How long a worker waits actively for its call to finish before sleeping: longer than a
// typical handler plus the UI thread's wake-up from the event loop.
constexpr auto kWorkerSpin = std::chrono::microseconds(300);
// How long the UI thread looks for the next call before returning to the event loop: longer
// than the worker takes to parse its next line, read the socket, or wake from a sleep. Both
// windows must outlast the other side's wake-up, or a flood settles into paying two wake-ups
// per event.
constexpr auto kUiLinger = std::chrono::microseconds(200);
// Neither side yields while it spins: under a loaded scheduler a yield can hand the processor
// to a busy process for a whole time slice, milliseconds in which the other side waits.
// A drain round's share of the UI thread before paint and input events get a turn: about a
// frame, so a flood is painted some 60 times a second and input is never held up for long.
constexpr auto kDrainBudget = std::chrono::milliseconds(16);

}  // namespace

QtUiThread::QtUiThread(QObject* parent) : QObject(parent), uiThread_(std::this_thread::get_id()) {
  // A handler that runs an event loop of its own (a modal dialog) must not keep the other
  // workers waiting: when that loop goes idle, queued calls get a wake-up it will see.
  if (auto* dispatcher = QAbstractEventDispatcher::instance(thread())) {
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
      if (drainDepth_ == 0) return;
      bool post = false;
      {
        std::lock_guard guard(mutex_);
        post = !queue_.empty();
        wakePending_ = post;
      }
      if (post) PostWake();
    });
  }
}

QtUiThread::~QtUiThread() { Shutdown(); }

bool QtUiThread::RunAndWait(const std::function<void()>& call) {
  if (IsShutDown()) return false;
  if (IsUiThread()) {
    call();
    return true;
  }
  auto pending = std::make_shared<Pending>();
  pending->call = &call;
  bool post = false;
  {
    std::lock_guard guard(mutex_);
    if (IsShutDown()) return false;
    queue_.push_back(pending);
    queued_.store(queue_.size(), std::memory_order_release);
    if (!wakePending_) post = wakePending_ = true;
  }
  if (post) PostWake();

  const auto spinStart = Clock::now();
  int state = pending->state.load(std::memory_order_acquire);
  for (int i = 0; state == kQueued; ++i) {
    ZUVEK_CPU_RELAX();
    if ((i & 63) == 63) {
      if (Clock::now() - spinStart >= kWorkerSpin) break;
    }
    state = pending->state.load(std::memory_order_acquire);
  }
  while (state == kQueued) {
    pending->state.wait(kQueued, std::memory_order_acquire);
    state = pending->state.load(std::memory_order_acquire);
  }
  return state == kRan;
}

void QtUiThread::PostWake() { QCoreApplication::postEvent(this, new QEvent(kWakeEvent)); }

std::shared_ptr<QtUiThread::Pending> QtUiThread::Pop() {
  std::lock_guard guard(mutex_);
  if (queue_.empty()) return nullptr;
  auto pending = std::move(queue_.front());
  queue_.pop_front();
  queued_.store(queue_.size(), std::memory_order_release);
  return pending;
}

void QtUiThread::Drain(Clock::duration budget) {
  ++drainDepth_;
  const auto deadline = Clock::now() + budget;
  for (;;) {
    auto pending = Pop();
    if (!pending) {
      // Linger: the worker is likely about to queue its next event.
      const auto lingerStart = Clock::now();
      for (int i = 0; queued_.load(std::memory_order_acquire) == 0; ++i) {
        ZUVEK_CPU_RELAX();
        if ((i & 63) == 63) {
          if (Clock::now() - lingerStart >= kUiLinger) break;
        }
      }
      std::lock_guard guard(mutex_);
      if (queue_.empty()) {
        wakePending_ = false;
        break;
      }
      continue;
    }
    struct Finish {  // a throwing handler still releases its caller
      Pending& pending;
      ~Finish() {
        pending.state.store(kRan, std::memory_order_release);
        pending.state.notify_one();
      }
    };
    {
      Finish finish{*pending};
      (*pending->call)();
    }
    if (Clock::now() >= deadline) {
      // Let paint and input events run; the flag stays set, so workers keep from posting.
      PostWake();
      break;
    }
  }
  --drainDepth_;
}

bool QtUiThread::event(QEvent* event) {
  if (event->type() != kWakeEvent) return QObject::event(event);
  Drain(kDrainBudget);
  return true;
}

void QtUiThread::DrainNow() {
  if (!IsUiThread()) return;
  while (auto pending = Pop()) {
    (*pending->call)();
    pending->state.store(kRan, std::memory_order_release);
    pending->state.notify_one();
  }
}

void QtUiThread::Shutdown() {
  std::deque<std::shared_ptr<Pending>> dropped;
  {
    std::lock_guard guard(mutex_);
    shutDown_.store(true, std::memory_order_release);
    dropped.swap(queue_);
    queued_.store(0, std::memory_order_release);
  }
  for (auto& pending : dropped) {
    pending->state.store(kDropped, std::memory_order_release);
    pending->state.notify_one();
  }
}

void QtUiThread::SetTimerHandler(std::function<void(int id)> handler) {
  timerHandler_ = std::move(handler);
}

void QtUiThread::StartTimer(int id, std::chrono::milliseconds interval) {
  QTimer*& timer = timers_[id];
  if (!timer) {
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, id] {
      if (timerHandler_ && timers_.contains(id)) timerHandler_(id);
    });
  }
  timer->start(static_cast<int>(interval.count()));
}

void QtUiThread::KillTimer(int id) {
  if (QTimer* timer = timers_.take(id)) {
    timer->stop();
    timer->deleteLater();
  }
}

void QtUiThread::Quit() {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

}  // namespace zuvek
