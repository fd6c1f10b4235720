#pragma once
// One protocol event on its way from a worker thread to the user interface, and the port it
// travels through.
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zuvek {

enum IrcEventType : int32_t {
  EvJoin = 0,
  EvQuit = 1,
  EvPrivmsg = 2,
  EvNotice = 3,
  EvPart = 4,
  EvMode = 5,
  EvKick = 6,
  EvNick = 7,
  EvTopic = 8,
  EvTopicReply = 9,
  EvConnectionLost = 10,
  EvMotdStart = 11,
  EvMotdLine = 12,
  EvMotdEnd = 13,
  EvListItem = 14,
  EvListStart = 15,
  EvListEnd = 16,
  EvYield = 17,
  EvWhoisUser = 18,
  EvWhoisServer = 19,
  EvWhoisOperator = 20,
  EvWhoisIdle = 21,
  EvWhoisChannels = 22,
  EvWhoisEnd = 23,
  EvWhoisHost = 24,
  EvWelcome = 25,
  EvNickCollision = 26,
  EvNickInUse = 27,
  EvErroneousNick = 28,
  EvError = 29,
  EvDisconnected = 30,
  EvRegistered = 31,
  EvStatus = 32,
  EvIdentRequest = 33,
  EvIdentReply = 34,
  EvTopicInfo = 35,       // "333": who set the topic, and when
  EvChannelCreated = 36,  // "329": when the channel was made
  EvInvite = 37,          // "INVITE": someone invites the user to a channel
};

constexpr int32_t kLastIrcEventType = EvInvite;

// The reader's split of one received line: zero-terminated texts inside the line buffer, each
// possibly null. `target` is filled for PRIVMSG and NOTICE only.
struct IrcPrefix {
  const char* nick = nullptr;
  const char* user = nullptr;
  const char* host = nullptr;
  const char* target = nullptr;
};

// Lives on the producer's stack for one synchronous delivery; `prefix` and `rawText` point into
// the producer's buffers and are valid only during it. The consumer may change the strings.
struct IrcEvent {
  std::u16string nick;
  std::u16string user;
  std::u16string target;
  std::u16string text;
  int32_t type = -1;  // an IrcEventType; unset until the producer chooses one
  const IrcPrefix* prefix = nullptr;
  const char* rawText = nullptr;  // 8-bit, in the server's code page, exactly as received
  // When the server says the line happened (its "time" tag, as a bouncer's replay has it);
  // without one the lines shown for the event take the time they are made.
  std::optional<std::time_t> serverTime;
};

// The session's notification target. Deliver returns only after the user interface has handled
// the event; it returns false at once, without handling it, once the user interface is gone.
// Producers never hold the session lock while delivering.
class IrcEventSink {
 public:
  virtual ~IrcEventSink() = default;
  virtual bool Deliver(IrcEvent& event) = 0;
  // Several events at once, handled in order as Deliver would handle them one by one; returns
  // after the last was handled (their texts stay valid until then). False when any was refused.
  virtual bool DeliverAll(std::span<IrcEvent> events) {
    bool all = true;
    for (IrcEvent& event : events) all = Deliver(event) && all;
    return all;
  }
  // The server confirmed a change of the client's own nickname (8-bit, server code page). Called
  // on the network thread before the EvNick of that change is delivered; the receiver updates
  // the in-memory settings.
  virtual void OwnNickChanged(std::string_view newNick) { (void)newNick; }
};

}  // namespace zuvek
