#include "platform/manual_reset_event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <system_error>

namespace zuvek {

ManualResetEvent::ManualResetEvent(bool initiallySet) : set_(initiallySet) {}

void ManualResetEvent::Set() {
  {
    std::lock_guard guard(mutex_);
    set_ = true;
  }
  changed_.notify_all();
}

void ManualResetEvent::Reset() {
  std::lock_guard guard(mutex_);
  set_ = false;
}

bool ManualResetEvent::IsSet() const {
  std::lock_guard guard(mutex_);
  return set_;
}

void ManualResetEvent::Wait() const {
  std::unique_lock guard(mutex_);
  changed_.wait(guard, [this] { return set_; });
}

bool ManualResetEvent::WaitFor(std::chrono::milliseconds timeout) const {
  std::unique_lock guard(mutex_);
  return changed_.wait_for(guard, timeout, [this] { return set_; });
}

PollableEvent::PollableEvent() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

PollableEvent::~PollableEvent() { ::close(fd_); }

void PollableEvent::Set() {
  // The counter only has to stay non-zero; adding to it keeps it readable until Reset.
  const uint64_t one = 1;
  while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void PollableEvent::Reset() {
  uint64_t value;
  while (::read(fd_, &value, sizeof value) < 0 && errno == EINTR) {
  }
}

bool PollableEvent::IsSet() const { return WaitFor(std::chrono::milliseconds(0)); }

void PollableEvent::Wait() const {
  while (!WaitFor(std::chrono::milliseconds(-1))) {
  }
}

bool PollableEvent::WaitFor(std::chrono::milliseconds timeout) const {
  pollfd entry{fd_, POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int wait = -1;
    if (timeout.count() >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      wait = static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT_MAX));
    }
    int n = ::poll(&entry, 1, wait);
    if (n > 0) return (entry.revents & POLLIN) != 0;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

}  // namespace zuvek
