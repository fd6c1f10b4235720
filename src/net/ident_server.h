#pragma once
// The ident responder (RFC 1413, server side): a thread that listens on the ident port and
// answers every query with the configured user id.
//
// Wire format: a query holds two decimal port numbers separated by a comma (blanks allowed
// around each) and ends with its line feed (or when the querier ends its half of the stream);
// it may arrive in several pieces. The reply is "%i, %i : USERID : %s : %s" with those numbers,
// the system and the user id, then CR LF, for the port pair of the current IRC connection
// (our port first, the server's second, as servers ask). Another pair gets "%i, %i : ERROR :
// NO-USER"; a query without two valid port numbers (1 to 65535) gets "%i, %i : ERROR :
// INVALID-PORT", with 0 for a number that could not be read. Each answered query is reported
// with EvIdentRequest (the query as received) and then EvIdentReply (the reply without its
// CR LF). A querier that sends no whole query within kIdentIdleSeconds, or closes first, gets
// no reply and causes no event. A port that cannot be bound ends the responder quietly.
//
// Connections are served side by side (at most kIdentMaxConnections at once; more wait in the
// listen backlog), so a silent querier delays nobody.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "net/irc_event.h"

namespace zuvek {

// How long a querier may take to send its whole query before its connection is dropped.
inline constexpr int kIdentIdleSeconds = 5;
inline constexpr size_t kIdentMaxConnections = 16;

class IdentServer {
 public:
  IdentServer(std::u16string userId, std::u16string system, int32_t port, IrcEventSink* events);
  ~IdentServer();  // stops the responder, as StopIdentServer does
  IdentServer(const IdentServer&) = delete;
  IdentServer& operator=(const IdentServer&) = delete;

  // Starts the responder thread and returns as soon as it listens (or has given up), so that
  // a server asking right after the connect finds it ready.
  void Start();
  // Closes the listening socket and every query connection, then waits until the thread has
  // ended; idempotent. It cannot deadlock against an event delivery in progress (which may
  // need the very thread that calls Stop): one that has not returned within half a second is
  // left to complete or fail on its own, and the thread then ends without touching anything
  // but its own state.
  void Stop();

  // True once the thread listens; false before, and for good once it gave up (bind failed).
  bool Listening() const;
  // True once the thread has ended (it gave up, or Stop was called).
  bool Ended() const;
  uint16_t Port() const { return static_cast<uint16_t>(port_ & 0xFFFF); }

  // The IRC connection that queries may ask about: our port and the server's. Until it is set
  // (and after ClearConnection) every well-formed query gets NO-USER.
  void SetConnection(uint16_t localPort, uint16_t remotePort);
  void ClearConnection();
  // A connection is being made: a server may ask before its port pair is known, so queries
  // wait (up to their idle time) for SetConnection or ClearConnection.
  void ExpectConnection();

  // The reply to one query (exposed for tests): the reply line without CR LF.
  std::string ReplyFor(const char* query) const;

 private:
  struct Core;

  const int32_t port_;  // low 16 bits: the TCP port
  std::shared_ptr<Core> core_;
  std::thread thread_;
};

// Starts the responder; it listens when this returns, unless the port could not be had.
// Settings are copied: a change takes effect with the next responder. `events` receives the
// two events per query; it must stay usable until a delivery already begun has returned (its
// owner shuts the UI-thread port down first, which makes such a delivery fail at once).
std::unique_ptr<IdentServer> StartIdentServer(const std::u16string& userId,
                                              const std::u16string& system, int32_t port,
                                              IrcEventSink* events);
// Stops the responder and frees it; a null server is ignored.
void StopIdentServer(std::unique_ptr<IdentServer> server);

}  // namespace zuvek
