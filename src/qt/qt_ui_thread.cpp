#include "qt/qt_ui_thread.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>

namespace zuvek {
namespace {

using Clock = std::chrono::steady_clock;

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// How long an empty drain sleeps for the next call before it goes back to the event loop:
// well beyond a released worker's wake-up, parse and next receive, and short enough that
// nobody notices the event loop waiting. It costs one timed wake-up per burst of calls.
constexpr auto kUiLinger = std::chrono::milliseconds(1);
// A drain round's share of the UI thread before paint and input events get a turn: about a
// frame, so a flood is painted some 60 times a second and input is never held up for long.
constexpr auto kDrainBudget = std::chrono::milliseconds(16);

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
              std::atomic<uint32_t>::is_always_lock_free);

// The worker's wait: straight to the kernel, since std::atomic::wait spins and yields first.
void FutexWait(std::atomic<uint32_t>& word, uint32_t expected) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr,
          nullptr, 0);
}

void FutexWake(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr,
          0);
}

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
  bool notify = false;
  {
    std::lock_guard guard(mutex_);
    if (IsShutDown()) return false;
    queue_.push_back(pending);
    if (lingering_) {
      notify = true;
    } else if (!wakePending_) {
      post = wakePending_ = true;
    }
  }
  if (notify) arrived_.notify_one();
  if (post) PostWake();

  uint32_t state = pending->state.load(std::memory_order_acquire);
  while (state == kQueued) {
    FutexWait(pending->state, kQueued);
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
  return pending;
}

void QtUiThread::Finish(Pending& pending, uint32_t state) {
  pending.state.store(state, std::memory_order_release);
  FutexWake(pending.state);
}

void QtUiThread::Drain(Clock::duration budget) {
  ++drainDepth_;
  const auto deadline = Clock::now() + budget;
  for (;;) {
    std::shared_ptr<Pending> pending;
    {
      std::unique_lock guard(mutex_);
      if (queue_.empty()) {
        lingering_ = true;
        arrived_.wait_until(guard, std::min(deadline, Clock::now() + kUiLinger), [&] {
          return !queue_.empty() || shutDown_.load(std::memory_order_acquire);
        });
        lingering_ = false;
        if (queue_.empty()) {
          wakePending_ = false;
          break;
        }
      }
      pending = std::move(queue_.front());
      queue_.pop_front();
    }
    struct Finisher {  // a throwing handler still releases its caller
      Pending& pending;
      ~Finisher() { Finish(pending, kRan); }
    };
    {
      Finisher finish{*pending};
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
    Finish(*pending, kRan);
  }
}

void QtUiThread::Shutdown() {
  std::deque<std::shared_ptr<Pending>> dropped;
  {
    std::lock_guard guard(mutex_);
    shutDown_.store(true, std::memory_order_release);
    dropped.swap(queue_);
  }
  arrived_.notify_all();
  for (auto& pending : dropped) Finish(*pending, kDropped);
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
