#pragma once
// The network thread: sleeps until a connection is asked for, then makes one attempt (ident
// responder, "Connecting" status, connect, register, read lines until the connection ends),
// saves the traffic totals, reports the loss unless a disconnect was asked for, and sleeps
// again. It ends only through `shuttingDown`.
//
// Both kinds of connection (plain TCP, TLS) use a non-blocking socket: the thread polls the
// socket and the session's sendEvent, reads what arrives and transmits what is pending (in
// plain mode only what the sender's own attempt left; in secure mode everything the user
// interface queued); Close wakes it through sendEvent.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "net/ident_server.h"
#include "net/irc_event.h"
#include "net/irc_session.h"
#include "net/keep_alive.h"
#include "platform/manual_reset_event.h"
#include "platform/secure_text.h"
#include "platform/tcp_connect.h"
#include "platform/tls_socket.h"
#include "store/preferences.h"

namespace zuvek {

inline constexpr std::chrono::milliseconds kTlsHandshakeTimeout{15000};
// One attempt's connect, every address of the host together, gives up after this long.
inline constexpr std::chrono::milliseconds kConnectAttemptTimeout{30000};

// Why the last attempt ended for good: the same attempt would fail the same way, so the user
// interface does not reconnect by itself.
enum class FinalFailure {
  kNone,
  kLoginRefused,        // a wrong password, no login offered (tried again, it can lock the account)
  kCertificateRefused,  // the server's certificate did not pass the check
};

// A certificate the check refused, for the user to see and perhaps to trust.
struct RefusedCertificate {
  CertificateDetails details;
  CertificateRefusalKind kind = CertificateRefusalKind::kNone;
  std::string reason;           // TlsSocket::CertificateRefusal
  std::string host;             // as the attempt used it
  uint16_t port = 0;
  std::string pinnedFingerprint;  // what was trusted for the server instead; may be empty
};

// Where the thread is: waiting for connectEvent, preparing an attempt, connected (inside the
// receive loop), or closing the attempt; ended once it has returned.
enum class NetworkState { kWaiting, kPreparing, kConnected, kClosing, kEnded };

// What the thread shares with the main window, which owns it for the whole run and keeps it
// (with the session, the settings and the event target) alive until the thread has ended.
struct NetworkContext {
  NetworkContext(IrcSession& session, CPreferences& prefs, IrcEventSink* events)
      : session(session), prefs(prefs), events(events) {}

  IrcSession& session;
  CPreferences& prefs;
  // Receives the thread's own events (status, registered, connection lost) and the ident
  // responder's; the main window's target, the same one the session notifies.
  IrcEventSink* const events;

  // Set by the user interface to start an attempt, or to wake the thread for shutdown; the
  // thread resets it.
  ManualResetEvent connectEvent;
  // Written by the user interface before it sets connectEvent or closes the session.
  std::atomic<bool> shuttingDown{false};
  std::atomic<bool> disconnectRequested{false};
  // The server welcomed the client; cleared by the thread before every attempt.
  std::atomic<bool> registered{false};

  // Written by the thread only; for diagnostics and for tests that must know it is idle.
  std::atomic<NetworkState> state{NetworkState::kWaiting};

  // Trust settings for secure connections; empty: the system's store.
  TlsOptions tls;
  // Looks up the server's addresses; empty: getaddrinfo (ResolveTcpAddresses).
  TcpResolver resolver;

  // Network thread only: the running ident responder.
  std::unique_ptr<IdentServer> identServer;

  // A TLS handshake that gets no answer for this long fails the attempt.
  std::chrono::milliseconds handshakeTimeout{kTlsHandshakeTimeout};
  std::chrono::milliseconds connectTimeout{kConnectAttemptTimeout};
  // When a silent server is asked whether it is still there, and how long it has to answer.
  KeepAliveLimits keepAlive;
  // Set by RequestKeepAliveProbe; the receive loop takes it.
  std::atomic<bool> probeRequested{false};
  // The capability negotiation, and then the login in it, gives up when it takes longer than
  // this from its start.
  std::chrono::milliseconds negotiationTimeout{kNegotiationTimeout};
  // Written by the thread before it reports the loss.
  std::atomic<FinalFailure> finalFailure{FinalFailure::kNone};

  // Seconds since 1970, for the expiry of strict transport security policies; empty: the
  // system clock.
  std::function<int64_t()> clock;
  // Network thread only: hosts whose plain port sent the client to TLS on another port, for
  // the rest of the run, so that a failed TLS attempt never falls back to plain.
  std::map<std::string, uint16_t> stsUpgrades;
  // Network thread only: the plain connection was given up for TLS on this port.
  std::optional<uint16_t> stsUpgradePort;

  // The server of an irc:// link that no slot names: every attempt (reconnections too) goes
  // there instead of to the selected slot until it is cleared. It carries no secrets and is
  // never saved. Set and cleared by the user interface; the thread copies it per attempt.
  void SetUnsavedServer(std::optional<ServerEntry> server);
  std::optional<ServerEntry> UnsavedServer() const;

  // Why the last attempt failed (resolution, connect, certificate...), for diagnostics; empty
  // after an attempt that connected. `line`, when there is one, says it to the user: the
  // EvConnectionLost of the attempt carries it as its text.
  std::string LastFailure() const;
  std::u16string FailureLine() const;
  void SetLastFailure(std::string reason, std::u16string line = {});
  // The certificate refused in the last attempt; kind kNone when none was.
  RefusedCertificate LastRefusedCertificate() const;
  void SetRefusedCertificate(RefusedCertificate refused);

 private:
  mutable std::mutex failureLock_;
  std::string lastFailure_;
  std::u16string failureLine_;
  RefusedCertificate refused_;
  mutable std::mutex unsavedLock_;
  std::optional<ServerEntry> unsavedServer_;
};

// The server entry the connection uses: the unsaved server, read in the selected slot's code
// page (a link names none), or else the selected slot.
ServerEntry ConnectionServer(const NetworkContext& context);
// The host the connection uses: the unsaved server's, or else the selected slot's.
std::u16string ConnectionHost(const NetworkContext& context);

// "irc.example.org:6697", "127.0.0.1:6697", "[::1]:6697".
std::string HostAndPort(std::string_view host, uint16_t port);

// One attempt's copies of the settings, taken under the settings lock; texts already in the
// server's code page. The passwords share the settings' buffers where their bytes are the same.
struct ConnectionTarget {
  std::string host{};
  uint16_t port = 0;
  bool secure = false;
  std::string nick{};
  std::string userName{};
  std::string fullName{};
  SecretText password{};  // empty: no PASS line
  // SASL: PLAIN with an account, EXTERNAL with a client certificate; neither: no login.
  std::string account{};
  SecretText accountPassword{};
  std::string clientCertFile{};  // a file system path (UTF-8)
  std::string clientKeyFile{};   // empty: the key is in clientCertFile
  bool continueWithoutLogin = false;
  bool allowPlainLogin = false;  // PLAIN also without TLS to another machine
};

// The thread's body; returns 0. Fills the session's handler table first, so it runs once per
// session.
int NetworkThreadMain(NetworkContext& context);

// The handheld asked a connection manager for a network; here there is none to ask.
bool EstablishNetwork(NetworkContext& context);

// Opens the connection (every address of the host, IPv6 first, by ConnectToFirstAnswering;
// in secure mode with the TLS handshake and certificate check) and registers. 0 on success, 1 on
// failure. Gives up as soon as `shuttingDown` or `disconnectRequested` is set.
int ConnectAndRegister(NetworkContext& context, const ConnectionTarget& target);

// Reads until the connection ends; 1, or 0 if waiting for the network failed.
int ReceiveLoop(IrcSession& session);
// The same for the context's session, which also asks a silent server whether it is still
// there (context.keepAlive) and ends a connection that does not answer, saying so in the
// failure line.
int ReceiveLoop(NetworkContext& context);

// Any thread: asks the server of a running connection for an answer at once (the machine
// resumed, the network changed); without one within keepAlive.probeAnswer the connection is
// lost.
void RequestKeepAliveProbe(NetworkContext& context);

// The user interface's part of shutdown: set `shuttingDown`, close the session (ending a
// running receive loop or attempt), wake the thread. The caller then waits for the thread
// while event deliveries still complete or fail at once.
void RequestNetworkShutdown(NetworkContext& context);

}  // namespace zuvek
