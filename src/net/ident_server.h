#pragma once
// The ident responder (RFC 1413, server side): a thread that listens on the ident port and
// answers every query with the configured user id, one query at a time.
//
// Wire format: a query holds two decimal port numbers separated by a comma (blanks allowed
// around each); the reply is "%i, %i : USERID : %s : %s" with those numbers, the system and
// the user id, then CR LF. A query without two valid port numbers (1 to 65535) gets the RFC's
// error form "%i, %i : ERROR : INVALID-PORT", with 0 for a number that could not be read.
// Each answered query is reported with EvIdentRequest (the query as received) and then
// EvIdentReply (the reply without its CR LF). A querier that sends nothing and closes gets no
// reply and causes no event. A port that cannot be bound ends the responder quietly.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "net/irc_event.h"

namespace zuvek {

class IdentServer {
 public:
  IdentServer(std::u16string userId, std::u16string system, int32_t port, IrcEventSink* events);
  ~IdentServer();  // stops the responder, as StopIdentServer does
  IdentServer(const IdentServer&) = delete;
  IdentServer& operator=(const IdentServer&) = delete;

  // Starts the responder thread and returns as soon as it listens (or has given up), so that
  // a server asking right after the connect finds it ready.
  void Start();
  // Ends a pending accept or receive, waits until the thread has ended. Idempotent.
  void Stop();

  // True once the thread listens; false before, and for good once it gave up (bind failed).
  bool Listening() const { return listening_.load(); }
  // True once the thread has ended (it gave up, or Stop was called).
  bool Ended() const { return ended_.load(); }
  uint16_t Port() const { return static_cast<uint16_t>(port_ & 0xFFFF); }

  // The reply to one query (exposed for tests): the reply line without CR LF.
  std::string ReplyFor(const char* query) const;

 private:
  void Run();
  void Answer(int client);
  // Lock held: shuts a socket down so that the thread blocked on it wakes; the thread itself
  // closes its sockets, so a number is never used after another thread may have reused it.
  void Unblock(int fd);

  std::thread thread_;
  std::mutex mutex_;  // guards the two socket numbers, stopping_ and bindDone_
  std::condition_variable bindDoneChanged_;
  bool bindDone_ = false;  // the thread has listened, or given up
  int listenSocket_ = -1;
  int clientSocket_ = -1;
  bool stopping_ = false;
  const std::u16string userId_;
  const std::u16string system_;
  const int32_t port_;  // low 16 bits: the TCP port
  IrcEventSink* const events_;
  std::atomic<bool> listening_{false};
  std::atomic<bool> ended_{false};
};

// Starts the responder; it listens when this returns, unless the port could not be had.
// Settings are copied: a change takes effect with the next responder. `events` receives the
// two events per query; it must outlive the responder.
std::unique_ptr<IdentServer> StartIdentServer(const std::u16string& userId,
                                              const std::u16string& system, int32_t port,
                                              IrcEventSink* events);
// Stops the responder, waits for its thread and frees it; a null server is ignored.
void StopIdentServer(std::unique_ptr<IdentServer> server);

// How long a querier may stay silent before its connection is dropped without a reply, so a
// stuck querier cannot block the queries behind it (RFC 1413 suggests 60 to 180 seconds).
inline constexpr int kIdentIdleSeconds = 60;

}  // namespace zuvek
