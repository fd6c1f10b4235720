// libFuzzer target for the line reader: the input is what a server sends, cut into buffers
// of a size taken from its first byte, read by a session with the standard handler table.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "net/irc_session.h"
#include "support/fake_stream_socket.h"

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
    if (event.serverTime) checksum += static_cast<size_t>(*event.serverTime);
    return true;
  }
  size_t checksum = 0;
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
  session.AttachSocket(std::make_shared<zuvek::test::BusySocket>(), zuvek::SessionMode::Secure);
  // A login under way, so that the AUTHENTICATE and 90x lines reach it; the first byte's two
  // high bits choose the certificate and whether a failure lets the registration go on.
  zuvek::SaslLogin login;
  login.account = "pat";
  login.password = zuvek::SecretText::FromUtf8("pw");
  login.certificate = (data[0] & 0x40) != 0;
  login.continueWithoutLogin = (data[0] & 0x80) != 0;
  session.SetLogin(std::move(login));
  session.BeginCapabilityNegotiation();
  for (size_t at = 0; at < input.size(); at += chunk) {
    session.FeedReceived(input.substr(at, chunk));
  }
  for (const auto& entry : session.Members()) {
    session.ChannelMembers(entry.channel, 65001, true);
    session.ChannelsOfNick(entry.nick, 65001);
  }
  session.CheckNegotiationDeadline(std::chrono::steady_clock::time_point::max());
  session.SendUserMode("+i");
  session.FlushPending();
  session.DropConnection();
  return 0;
}
