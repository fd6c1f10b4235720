#pragma once
// The session's notification target over the UI-thread port: each event is handled on the UI
// thread while the producing thread waits, so one producer's events arrive in order.
#include <functional>
#include <utility>

#include "net/irc_event.h"
#include "platform/ui_thread.h"

namespace zuvek {

class UiThreadEventSink : public IrcEventSink {
 public:
  using Handler = std::function<void(IrcEvent&)>;

  UiThreadEventSink(UiThread& ui, Handler handler) : ui_(ui), handler_(std::move(handler)) {}

  // False at once, the event unhandled, once the UI thread has shut down.
  bool Deliver(IrcEvent& event) override {
    return ui_.RunAndWait([&] { handler_(event); });
  }
  // One hand-off for all of them.
  bool DeliverAll(std::span<IrcEvent> events) override {
    return ui_.RunAndWait([&] {
      for (IrcEvent& event : events) handler_(event);
    });
  }

 private:
  UiThread& ui_;
  Handler handler_;
};

}  // namespace zuvek
