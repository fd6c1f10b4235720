#pragma once
// An IrcSession connected to one end of a real socketpair; the test holds the other end and
// sees exactly the bytes the session puts on the wire. Events go to a FakeEventSink.
#include <chrono>
#include <string>
#include <string_view>

#include "net/irc_session.h"
#include "support/fake_event_sink.h"

namespace zuvek::test {

class WiredSession {
 public:
  // Fills the standard handler table unless told not to. Code page 65001 (UTF-8).
  explicit WiredSession(SessionMode mode = SessionMode::Plain, bool standardHandlers = true);
  ~WiredSession();
  WiredSession(const WiredSession&) = delete;
  WiredSession& operator=(const WiredSession&) = delete;

  // Whatever the peer can read right now, without waiting (plain mode: a command's bytes are
  // all there once its operation has returned).
  std::string Wire();
  // Reads until `bytes` bytes arrived, the peer sees the end of the stream, or `timeout`.
  std::string WireAtLeast(size_t bytes, std::chrono::milliseconds timeout);
  // Reads until the end of the stream (or `timeout`).
  std::string WireToEnd(std::chrono::milliseconds timeout);
  // Closes the test's end: the session's next send or receive fails.
  void ClosePeer();
  int PeerFd() const { return peer_; }

  FakeEventSink sink;
  IrcSession session{&sink, 65001};

 private:
  int peer_ = -1;
};

}  // namespace zuvek::test
