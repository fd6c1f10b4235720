#pragma once
// An event target for tests that drive real worker threads: every delivered IrcEvent is
// handled on a PumpingUiThread (the test's own thread, which pumps while it waits) and kept
// as a copy, raw texts included, the way the user interface would see it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/irc_event.h"
#include "platform/ui_thread.h"
#include "support/wait_until.h"

namespace zuvek::test {

struct RecordedEvent {
  int32_t type = -1;
  // From the prefix, 8-bit as received; empty when absent.
  std::string nick, user, host, target;
  bool hasPrefix = false;
  std::optional<std::string> raw;   // rawText, when the producer set one
  std::u16string text;              // the ready-made UTF-16 text (status, quit reason)
  std::u16string nick16, target16;  // ready-made UTF-16 fields (quit events)
  std::optional<std::time_t> serverTime;
};

class EventRecorder : public IrcEventSink {
 public:
  // `ui` must have been created on, or bound to, the test's thread.
  explicit EventRecorder(PumpingUiThread& ui) : ui_(ui) {}

  // Worker threads: hands the event to the UI thread and waits, as the real target does.
  bool Deliver(IrcEvent& event) override;

  // Runs on the UI thread for every event, after it was recorded (to act as a handler would).
  void SetHandler(std::function<void(const RecordedEvent&)> handler) {
    handler_ = std::move(handler);
  }

  // UI thread only, like everything below.
  const std::vector<RecordedEvent>& Events() const { return events_; }
  size_t Count(int32_t type) const;
  std::vector<int32_t> Types() const;
  // The first recorded event of `type` for which `match` holds (any, without one).
  std::optional<RecordedEvent> Find(
      int32_t type, const std::function<bool(const RecordedEvent&)>& match = {}) const;
  // Pumps the UI thread until `count` events of `type` have arrived.
  bool WaitForCount(int32_t type, size_t count, std::chrono::milliseconds timeout = kWaitTimeout);
  // Pumps until an event of `type` matching `match` has arrived.
  std::optional<RecordedEvent> WaitFor(int32_t type,
                                       const std::function<bool(const RecordedEvent&)>& match = {},
                                       std::chrono::milliseconds timeout = kWaitTimeout);
  // Pumps until `done` holds.
  bool PumpUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = kWaitTimeout);

 private:
  PumpingUiThread& ui_;
  std::vector<RecordedEvent> events_;
  std::function<void(const RecordedEvent&)> handler_;
};

// A readable name for failure messages ("EvWelcome").
std::string EventTypeName(int32_t type);

}  // namespace zuvek::test
