#include "support/event_recorder.h"

namespace zuvek::test {

bool EventRecorder::Deliver(IrcEvent& event) {
  return ui_.RunAndWait([&] {
    RecordedEvent copy;
    copy.type = event.type;
    if (event.prefix != nullptr) {
      copy.hasPrefix = true;
      if (event.prefix->nick) copy.nick = event.prefix->nick;
      if (event.prefix->user) copy.user = event.prefix->user;
      if (event.prefix->host) copy.host = event.prefix->host;
      if (event.prefix->target) copy.target = event.prefix->target;
    }
    if (event.rawText != nullptr) copy.raw = std::string(event.rawText);
    copy.text = event.text;
    copy.nick16 = event.nick;
    copy.target16 = event.target;
    copy.serverTime = event.serverTime;
    events_.push_back(copy);
    if (handler_) handler_(events_.back());
  });
}

size_t EventRecorder::Count(int32_t type) const {
  size_t count = 0;
  for (const RecordedEvent& event : events_) count += event.type == type;
  return count;
}

std::vector<int32_t> EventRecorder::Types() const {
  std::vector<int32_t> types;
  for (const RecordedEvent& event : events_) types.push_back(event.type);
  return types;
}

std::optional<RecordedEvent> EventRecorder::Find(
    int32_t type, const std::function<bool(const RecordedEvent&)>& match) const {
  for (const RecordedEvent& event : events_) {
    if (event.type == type && (!match || match(event))) return event;
  }
  return std::nullopt;
}

bool EventRecorder::WaitForCount(int32_t type, size_t count, std::chrono::milliseconds timeout) {
  return ui_.RunUntil([&] { return Count(type) >= count; }, timeout);
}

std::optional<RecordedEvent> EventRecorder::WaitFor(
    int32_t type, const std::function<bool(const RecordedEvent&)>& match,
    std::chrono::milliseconds timeout) {
  ui_.RunUntil([&] { return Find(type, match).has_value(); }, timeout);
  return Find(type, match);
}

bool EventRecorder::PumpUntil(const std::function<bool()>& done,
                              std::chrono::milliseconds timeout) {
  return ui_.RunUntil(done, timeout);
}

std::string EventTypeName(int32_t type) {
  static const char* const kNames[] = {
      "EvJoin",           "EvQuit",          "EvPrivmsg",       "EvNotice",        "EvPart",
      "EvMode",           "EvKick",          "EvNick",          "EvTopic",         "EvTopicReply",
      "EvConnectionLost", "EvMotdStart",     "EvMotdLine",      "EvMotdEnd",       "EvListItem",
      "EvListStart",      "EvListEnd",       "EvYield",         "EvWhoisUser",     "EvWhoisServer",
      "EvWhoisOperator",  "EvWhoisIdle",     "EvWhoisChannels", "EvWhoisEnd",      "EvWhoisHost",
      "EvWelcome",        "EvNickCollision", "EvNickInUse",     "EvErroneousNick", "EvError",
      "EvDisconnected",   "EvRegistered",    "EvStatus",        "EvIdentRequest",  "EvIdentReply",
      "EvTopicInfo",      "EvChannelCreated", "EvInvite"};
  if (type >= 0 && type <= kLastIrcEventType) return kNames[type];
  return "type " + std::to_string(type);
}

}  // namespace zuvek::test
