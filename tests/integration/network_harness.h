#pragma once
// The network thread as the main window runs it, with the test's thread as the user
// interface: a session, settings of its own, an event recorder on a pumping UI thread, and
// the thread itself. Settings live in a temporary folder (the traffic totals are saved there
// after every attempt), and the client trusts the test authority through SSL_CERT_FILE.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "net/irc_session.h"
#include "net/network_thread.h"
#include "platform/ui_thread.h"
#include "store/preferences.h"
#include "support/child_process.h"
#include "support/event_recorder.h"

namespace zuvek::test {

class NetworkHarness {
 public:
  NetworkHarness();
  // The shutdown order of the main window: the UI stops taking events, the session is
  // closed and the thread woken, and the thread is waited for.
  ~NetworkHarness();

  // Points the current server entry at a server.
  void UseServer(const std::u16string& host, uint16_t port, bool secure = false,
                 const std::u16string& password = u"");
  void StartThread();
  // The Connect command: clear disconnectRequested, set connectEvent.
  void Connect();
  // The Disconnect command: set disconnectRequested, close the session; then pumps until the
  // thread waits again, so that a following Connect cannot clear the flag before the thread
  // has seen it. False if it did not get there.
  bool Disconnect();
  // Pumps until the thread waits for connectEvent.
  bool WaitUntilIdle();
  // Status lines "* Connecting to ..." delivered so far (the reader's status texts aside).
  size_t ConnectingStatuses() const;
  // Shuts down now, as the destructor would.
  void Shutdown();

  // The session's own nickname, converted for messages.
  std::string OwnNick() const { return session.OwnNick(); }

  TempFolder settingsFolder{"zuvek-settings"};
  PumpingUiThread ui;
  EventRecorder events{ui};
  IrcSession session{&events};
  CPreferences prefs;
  NetworkContext context{session, prefs, &events};
  std::thread thread;
};

// The registry value `name` under the program's key, as the traffic totals are kept.
uint32_t StoredDword(const char16_t* name);

// Accepts connections on a loopback port (or on the IPv4 `address` given) and keeps what the
// first client sends; sends it `greeting` at once, and then what the test scripts with Send.
// Poll() does the work without blocking, so a test can call it while it pumps the UI.
class CaptureServer {
 public:
  explicit CaptureServer(std::string greeting = {}, const std::string& address = {});
  ~CaptureServer();
  uint16_t port() const { return port_; }
  // Accepts and reads what is there; returns everything the first client sent so far.
  const std::string& Poll();
  bool ClientConnected() const { return client_ >= 0; }
  // True once the first client has closed its end.
  bool ClientGone() const { return clientGone_; }
  // Sends `bytes` to the first client (once it has been accepted); false if it cannot.
  bool Send(std::string_view bytes);

 private:
  int listen_ = -1;
  int client_ = -1;
  bool clientGone_ = false;
  uint16_t port_ = 0;
  std::string greeting_;
  std::string received_;
};

// A scripted TLS server: accepts one client on a loopback port with the test authority's
// "localhost" certificate, sends it `greeting` once the handshake is done, and keeps what it
// sends until it goes. Runs on a thread of its own.
class TlsLineServer {
 public:
  explicit TlsLineServer(std::string greeting);
  ~TlsLineServer();
  TlsLineServer(const TlsLineServer&) = delete;
  TlsLineServer& operator=(const TlsLineServer&) = delete;
  uint16_t port() const { return port_; }
  // What the client sent so far.
  std::string Received() const;
  bool ClientGone() const { return clientGone_.load(); }
  // Ends the connection from the server's side.
  void Hangup();

 private:
  void Run();

  std::string greeting_;
  int listen_ = -1;
  uint16_t port_ = 0;
  mutable std::mutex lock_;
  int client_ = -1;
  std::string received_;
  std::atomic<bool> clientGone_{false};
  std::thread thread_;
};

}  // namespace zuvek::test
