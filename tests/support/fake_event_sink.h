#pragma once
// A notification target for session tests: records every event it is given, copying the raw
// texts while they are still valid, and describes each one in a line that failures print.
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/irc_event.h"

namespace zuvek::test {

struct DeliveredEvent {
  int32_t type = -1;
  std::u16string nick, user, target, text;
  bool hasPrefix = false;
  std::optional<std::string> prefixNick, prefixUser, prefixHost, prefixTarget, rawText;
  std::optional<std::time_t> serverTime;
};

// "2 prefix=alice!al@host target=#x raw=:hello": the type, then the prefix parts ("~" for a
// null part), the raw text, any UTF-16 field that is set (as UTF-8) and the server time
// ("time=1797625865") when there is one.
std::string Describe(const DeliveredEvent& event);

class FakeEventSink : public IrcEventSink {
 public:
  bool Deliver(IrcEvent& event) override;
  void OwnNickChanged(std::string_view newNick) override;

  std::vector<DeliveredEvent> Events() const;
  std::vector<std::string> Descriptions() const;
  std::vector<std::string> OwnNickChanges() const;
  void Clear();

  // Runs inside each delivery (on the delivering thread), before it is recorded.
  std::function<void(IrcEvent&)> onDeliver;
  // What Deliver answers: false plays a user interface that has gone.
  bool accept = true;

 private:
  mutable std::mutex mutex_;
  std::vector<DeliveredEvent> events_;
  std::vector<std::string> ownNickChanges_;
};

}  // namespace zuvek::test
