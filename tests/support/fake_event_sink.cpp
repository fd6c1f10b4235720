#include "support/fake_event_sink.h"

#include "platform/text_format.h"

namespace zuvek::test {

namespace {

std::optional<std::string> Copy(const char* text) {
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

std::string Part(const std::optional<std::string>& part) { return part ? *part : "~"; }

}  // namespace

std::string Describe(const DeliveredEvent& event) {
  std::string out = std::to_string(event.type);
  if (event.hasPrefix) {
    out += " prefix=" + Part(event.prefixNick) + "!" + Part(event.prefixUser) + "@" +
           Part(event.prefixHost);
    if (event.prefixTarget) out += " target=" + *event.prefixTarget;
  }
  if (event.rawText) out += " raw=" + *event.rawText;
  if (!event.nick.empty()) out += " nick=" + Utf16ToUtf8(event.nick);
  if (!event.user.empty()) out += " user=" + Utf16ToUtf8(event.user);
  if (!event.target.empty()) out += " to=" + Utf16ToUtf8(event.target);
  if (!event.text.empty()) out += " text=" + Utf16ToUtf8(event.text);
  if (event.serverTime) out += " time=" + std::to_string(*event.serverTime);
  return out;
}

bool FakeEventSink::Deliver(IrcEvent& event) {
  if (onDeliver) onDeliver(event);
  DeliveredEvent record;
  record.type = event.type;
  record.nick = event.nick;
  record.user = event.user;
  record.target = event.target;
  record.text = event.text;
  if (event.prefix != nullptr) {
    record.hasPrefix = true;
    record.prefixNick = Copy(event.prefix->nick);
    record.prefixUser = Copy(event.prefix->user);
    record.prefixHost = Copy(event.prefix->host);
    record.prefixTarget = Copy(event.prefix->target);
  }
  record.rawText = Copy(event.rawText);
  record.serverTime = event.serverTime;
  std::lock_guard guard(mutex_);
  events_.push_back(std::move(record));
  return accept;
}

void FakeEventSink::OwnNickChanged(std::string_view newNick) {
  std::lock_guard guard(mutex_);
  ownNickChanges_.emplace_back(newNick);
}

std::vector<DeliveredEvent> FakeEventSink::Events() const {
  std::lock_guard guard(mutex_);
  return events_;
}

std::vector<std::string> FakeEventSink::Descriptions() const {
  std::lock_guard guard(mutex_);
  std::vector<std::string> out;
  for (const auto& event : events_) out.push_back(Describe(event));
  return out;
}

std::vector<std::string> FakeEventSink::OwnNickChanges() const {
  std::lock_guard guard(mutex_);
  return ownNickChanges_;
}

void FakeEventSink::Clear() {
  std::lock_guard guard(mutex_);
  events_.clear();
  ownNickChanges_.clear();
}

}  // namespace zuvek::test
