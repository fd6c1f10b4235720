// libFuzzer target for the line reader: the input is what a server sends, cut into buffers
// of a size taken from its first byte, read by a session with the standard handler table.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "net/irc_session.h"

namespace {

// Reads every text of every event while it is valid, as the intake does.
class TouchingSink : public zuvek::IrcEventSink {
 public:
  bool Deliver(zuvek::IrcEvent& event) override {
    if (event.rawText) checksum += std::strlen(event.rawText);
    if (event.prefix) {
      for (const char* part :
           {event.prefix->nick, event.prefix->user, event.prefix->host, event.prefix->target}) {
        if (part) checksum += std::strlen(part);
      }
    }
    checksum += event.nick.size() + event.target.size() + event.text.size();
    return true;
  }
  size_t checksum = 0;
};

// A connection that never takes a byte: secure mode only queues, so PONGs go through the
// formatting and the queue, and a flush always meets a full socket.
class BusySocket : public zuvek::StreamSocket {
 public:
  zuvek::IoResult Send(const char*, size_t) override { return {zuvek::IoStatus::WantWrite}; }
  zuvek::IoResult Receive(char*, size_t) override { return {zuvek::IoStatus::WantRead}; }
  void Close() override {}
  int NativeHandle() const override { return -1; }
  bool SetBlocking(bool) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t chunk = 1 + data[0] % 64 * 17;  // 1 to 1072 bytes: around the real 1023
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  TouchingSink sink;
  zuvek::IrcSession session(&sink, 65001);
  zuvek::AddIrcHandlers(session);
  session.SetOwnNick("pat");
  session.AttachSocket(std::make_shared<BusySocket>(), zuvek::SessionMode::Secure);
  for (size_t at = 0; at < input.size(); at += chunk) {
    session.FeedReceived(input.substr(at, chunk));
  }
  for (const auto& entry : session.Members()) {
    session.ChannelMembers(entry.channel, 65001, true);
    session.ChannelsOfNick(entry.nick, 65001);
  }
  session.SendUserMode("+i");
  session.FlushPending();
  session.DropConnection();
  return 0;
}
