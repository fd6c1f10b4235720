#include "net/network_thread.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "net/sts_policy.h"
#include "net/traffic_counters.h"
#include "net/traffic_totals.h"
#include "platform/code_page.h"
#include "platform/fd_socket.h"
#include "platform/keyring.h"
#include "platform/protection.h"
#include "platform/tcp_connect.h"
#include "platform/text_format.h"
#include "store/cert_pins.h"
#include "store/strings.h"

namespace zuvek {
namespace {

constexpr unsigned kStrConnectingTo = 40048;  // "* Connecting to %s ..."
// The receive buffer holds at most this much data and a terminating zero.
constexpr size_t kReceiveBytes = 1023;
// The receive loop stops filling the buffer once it holds this much and hands it to the reader.
constexpr size_t kReceiveFull = 1022;

struct AttemptSettings {
  ConnectionTarget target;
  std::u16string host;  // for the status line
  bool identEnabled = false;
  std::u16string identUserId;
  std::u16string identSystem;
  int32_t identPort = 113;
};

// A text the code page cannot take at all (no converter) becomes empty; the attempt then fails
// where that text is needed (an empty host cannot be resolved).
std::string Encode(const std::u16string& text, unsigned codePage) {
  std::string bytes;
  if (!EncodeText(text, codePage, bytes)) bytes.clear();
  return bytes;
}

// The server password as PASS carries it: the settings' own buffer when the code page gives
// the same bytes as UTF-8 (UTF-8 itself, or a password of ASCII), else a secret of its own.
SecretText PassPassword(const SecretText& password, unsigned codePage) {
  const std::string_view utf8 = password.Utf8();
  const bool ascii = std::all_of(utf8.begin(), utf8.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii || codePage == kCodePageUtf8) return password;
  std::u16string text = password.ToUtf16();
  std::string bytes = Encode(text, codePage);
  SecretText encoded = SecretText::FromUtf8(bytes);
  WipeSecret(text);
  WipeSecret(bytes);
  return encoded;
}

AttemptSettings CopySettings(const NetworkContext& context) {
  AttemptSettings settings;
  const CPreferences& prefs = context.prefs;
  std::unique_lock guard(prefs.Lock());
  const ServerEntry server = ConnectionServer(context);
  const unsigned codePage = static_cast<unsigned>(server.codePage);
  settings.host = server.host;
  settings.target.host = Encode(server.host, codePage);
  settings.target.port = server.port;
  settings.target.secure = server.secure != 0;
  // SASL carries UTF-8 whatever the server's code page; paths are the system's (UTF-8).
  settings.target.account = Utf16ToUtf8(server.account);
  settings.target.clientCertFile = Utf16ToUtf8(server.clientCertFile);
  settings.target.clientKeyFile = Utf16ToUtf8(server.clientKeyFile);
  settings.target.continueWithoutLogin = server.continueWithoutLogin != 0;
  settings.target.allowPlainLogin = server.allowPlainLogin != 0;
  settings.target.fullName = Encode(prefs.GetFullName(), codePage);
  settings.target.userName = Encode(prefs.GetUserName(), codePage);
  settings.target.nick = Encode(prefs.GetNick(), codePage);
  settings.identEnabled = prefs.GetIdentEnabled() != 0;
  settings.identUserId = prefs.GetIdentUserId();
  settings.identSystem = prefs.GetIdentSystem();
  settings.identPort = prefs.GetIdentPort();
  guard.unlock();
  // Passwords still coming from the keyring are waited for here, never by the user interface:
  // as long as the keyring's own limit for a call, and once more for the calls queued before.
  constexpr auto kPasswordWait = 2 * kKeyringTimeout;
  settings.target.password = PassPassword(server.password.Awaited(kPasswordWait), codePage);
  settings.target.accountPassword = server.accountPassword.Awaited(kPasswordWait);
  return settings;
}

void Deliver(NetworkContext& context, IrcEvent& event) {
  if (context.events != nullptr) context.events->Deliver(event);
}

bool GivingUp(const NetworkContext& context) {
  return context.shuttingDown.load() || context.disconnectRequested.load();
}

// One of the lines that tell the user why an attempt failed; the texts are ASCII host names,
// ports and system messages.
std::u16string FailureLine(unsigned id, std::string_view first, std::string_view second = {}) {
  return FormatText(std::u16string_view(LoadString(id)), Utf8ToUtf16(first), Utf8ToUtf16(second));
}

std::string HostAndPort(const ConnectionTarget& target) {
  return zuvek::HostAndPort(target.host, target.port);
}

std::u16string ClientCertificateLine(const ClientCertificateProblem& problem) {
  switch (problem.kind) {
    case ClientCertificateProblem::Kind::kCertificate:
      return FailureLine(kStrClientCertUnusable, problem.file, problem.reason);
    case ClientCertificateProblem::Kind::kKey:
      return FailureLine(kStrClientKeyUnusable, problem.file, problem.reason);
    case ClientCertificateProblem::Kind::kKeyExposed:
      return FailureLine(kStrClientKeyExposed, problem.file, problem.reason);
    case ClientCertificateProblem::Kind::kNone:
      break;
  }
  return {};
}

// The trust settings of every attempt, the certificate the user trusts for this server, and
// the slot's client certificate. A plain connection has no use for the certificate: it is
// offered in TLS handshakes only.
TlsOptions AttemptTlsOptions(const NetworkContext& context, const ConnectionTarget& target) {
  TlsOptions options = context.tls;
  options.pinnedFingerprint = FindCertPin(target.host, target.port);
  if (!target.clientCertFile.empty()) {
    options.certFile = target.clientCertFile;
    options.keyFile = target.clientKeyFile;
  }
  return options;
}

// The handshake on the non-blocking socket, so that a Disconnect or shutdown can end it, and
// so that a server that never answers (a plain port, say) ends it after a while.
bool SecureHandshake(NetworkContext& context, TlsSocket& tls, const ConnectionTarget& target) {
  const auto deadline = std::chrono::steady_clock::now() + context.handshakeTimeout;
  const auto ending = [&] {
    return GivingUp(context) || std::chrono::steady_clock::now() >= deadline;
  };
  for (;;) {
    const IoResult result = tls.Handshake(UnbracketedHost(target.host));
    if (result.status == IoStatus::Done) return true;
    if (result.status == IoStatus::Closed) {
      context.SetLastFailure("cancelled");
      return false;
    }
    if (!result.WouldBlock()) {
      if (const ClientCertificateProblem& own = tls.ClientProblem();
          own.kind != ClientCertificateProblem::Kind::kNone) {
        context.SetLastFailure(tls.FailureReason(), ClientCertificateLine(own));
        return false;
      }
      const std::string refusal = tls.CertificateRefusal();
      context.SetLastFailure(tls.FailureReason(),
                             refusal.empty() ? FailureLine(kStrHandshakeFailed, HostAndPort(target),
                                                           tls.HandshakeProblem())
                                             : FailureLine(kStrCertificateRefused, refusal));
      if (!refusal.empty()) {
        context.SetRefusedCertificate({tls.PeerDetails(), tls.RefusalKind(), refusal, target.host,
                                       target.port, tls.PinnedFingerprint()});
        context.finalFailure = FinalFailure::kCertificateRefused;
      }
      return false;
    }
    const short events = result.status == IoStatus::WantRead ? POLLIN : POLLOUT;
    if (!WaitForSocketOrCancel(tls.NativeHandle(), events, ending)) {
      if (GivingUp(context)) {
        context.SetLastFailure("cancelled");
      } else {
        context.SetLastFailure("TLS handshake timed out",
                               FailureLine(kStrHandshakeTimedOut, HostAndPort(target)));
      }
      return false;
    }
  }
}

int64_t StsNow(const NetworkContext& context) {
  if (context.clock) return context.clock();
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A plain target under a policy (kept in the settings, or learnt on this run from the server's
// plain port) becomes TLS to the policy's port. True when it did.
bool ApplyStsPolicy(NetworkContext& context, ConnectionTarget& target) {
  if (target.secure) return false;
  std::optional<uint16_t> port;
  if (const auto policy = FindStsPolicy(target.host, StsNow(context))) {
    port = policy->port;
  } else if (const auto found = context.stsUpgrades.find(StsHostKey(target.host));
             found != context.stsUpgrades.end()) {
    port = found->second;
  }
  if (!port) return false;
  target.secure = true;
  target.port = *port;
  return true;
}

// Where a connection went, for what its server's sts value means.
struct StsTarget {
  explicit StsTarget(const ConnectionTarget& target)
      : host(target.host), port(target.port), secure(target.secure) {}
  std::string host;
  uint16_t port;
  bool secure;
};

// On a plain connection a port gives the connection up for TLS on that port; on a TLS one a
// duration keeps (or renews, or with 0 removes) the policy for the host and the port used.
void ActOnSts(NetworkContext& context, const StsTarget& target, std::string_view value) {
  const StsValue sts = ParseStsValue(value, target.host);
  if (!target.secure) {
    if (!sts.port) return;
    context.stsUpgradePort = *sts.port;
    context.session.DropConnection();
  } else if (sts.duration &&
             !StoreStsPolicy(target.host, target.port, *sts.duration, StsNow(context))) {
    IrcEvent notice;
    notice.type = EvStatus;
    notice.text = FormatText(std::u16string_view(LoadString(kStrStsNotStored)),
                             Utf8ToUtf16(target.host));
    Deliver(context, notice);
  }
}

enum class Drained { kBlocked, kWantsWrite, kEnded };

// Reads until the socket would block. Decrypted bytes can wait inside the TLS library without
// showing on the descriptor, so a full buffer is handed over and refilled.
Drained DrainSocket(IrcSession& session, StreamSocket& socket) {
  char buffer[kReceiveBytes + 1];
  for (;;) {
    size_t held = 0;
    IoStatus stopped = IoStatus::Done;
    while (held < kReceiveFull) {
      const IoResult result = socket.Receive(buffer + held, kReceiveBytes - held);
      if (result.status == IoStatus::Done && result.bytes > 0) {
        CountReceived(static_cast<uint32_t>(result.bytes));
        held += result.bytes;
        continue;
      }
      stopped = result.status == IoStatus::Done ? IoStatus::WantRead : result.status;
      break;
    }
    if (held > 0) {
      buffer[held] = '\0';
      session.FeedReceived(std::string_view(buffer, held), stopped == IoStatus::Done);
    }
    if (stopped == IoStatus::Done) continue;  // the buffer was full: there may be more
    session.DeliverPosted();
    if (stopped == IoStatus::WantRead) return Drained::kBlocked;
    if (stopped == IoStatus::WantWrite) return Drained::kWantsWrite;
    return Drained::kEnded;
  }
}

uint16_t PortOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  }
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  }
  return 0;
}

// The ident responder answers only for the connection the server will ask about. A server
// that asks before this has run waits: the responder was told a connection was coming
// (happy eyeballs leaves no earlier moment at which the winning socket's port is known).
void TellIdentAboutConnection(NetworkContext& context, int fd) {
  if (!context.identServer) return;
  sockaddr_storage local{}, remote{};
  socklen_t localSize = sizeof local, remoteSize = sizeof remote;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
      ::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remoteSize) != 0) {
    return;
  }
  context.identServer->SetConnection(PortOf(local), PortOf(remote));
}

// The login of a slot. The certificate is presented only in a TLS handshake, so only there
// can it log in.
SaslLogin LoginOf(const ConnectionTarget& target) {
  SaslLogin login;
  login.account = target.account;
  login.password = target.accountPassword;
  login.certificate = target.secure && !target.clientCertFile.empty();
  login.continueWithoutLogin = target.continueWithoutLogin;
  login.allowPlainWithoutEncryption = target.allowPlainLogin;
  return login;
}

// poll's timeout for a wait of `wait` (rounded up, never negative).
int PollMilliseconds(std::chrono::steady_clock::duration wait) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait);
  return static_cast<int>(std::clamp<int64_t>(ms.count(), 0, INT_MAX));
}

// Milliseconds for poll until the session's negotiation deadline or the next queued line's
// turn, whichever comes first; -1 (no limit) without either.
int PollTimeout(const IrcSession& session) {
  std::optional<std::chrono::steady_clock::duration> wait = session.UntilNextLine();
  if (const auto deadline = session.NegotiationDeadline()) {
    const auto left = *deadline - std::chrono::steady_clock::now();
    wait = wait ? std::min(*wait, left) : left;
  }
  return wait ? PollMilliseconds(*wait) : -1;
}

// The receive loop's keep-alive: a PING after a silence or on request, and the connection
// given up when it goes unanswered.
class Liveness {
 public:
  explicit Liveness(NetworkContext& context)
      : context_(context), keepAlive_(context.keepAlive, KeepAlive::Clock::now()) {}
  void Received() { keepAlive_.Received(KeepAlive::Clock::now()); }
  // Milliseconds poll may sleep, at most `timeout` (-1: no limit).
  int PollTimeout(int timeout) const {
    if (context_.probeRequested.load()) return 0;
    const int due = PollMilliseconds(keepAlive_.NextCheck() - KeepAlive::Clock::now());
    return timeout < 0 ? due : std::min(timeout, due);
  }
  // False once the connection has been given up.
  bool Check() {
    if (context_.probeRequested.exchange(false)) keepAlive_.Probe();
    switch (keepAlive_.Check(KeepAlive::Clock::now())) {
      case KeepAlive::Step::kNone:
        return true;
      case KeepAlive::Step::kPing:
        context_.session.SendKeepAlivePing();
        return context_.session.IsConnected();
      case KeepAlive::Step::kLost:
        break;
    }
    const auto seconds = std::chrono::round<std::chrono::seconds>(keepAlive_.Unanswered());
    context_.SetLastFailure("no answer from the server",
                            FormatText(std::u16string_view(LoadString(kStrNoAnswer)),
                                       Utf8ToUtf16(std::to_string(seconds.count()))));
    context_.session.DropConnection();
    return false;
  }
  // poll itself failed: the connection can no longer be watched.
  void WaitFailed(int error) {
    const std::string reason = std::strerror(error);
    context_.SetLastFailure("waiting on the connection failed: " + reason,
                            FormatText(std::u16string_view(LoadString(kStrWaitFailed)),
                                       Utf8ToUtf16(reason)));
  }

 private:
  NetworkContext& context_;
  KeepAlive keepAlive_;
};

// Both modes: waits on the socket and on sendEvent, reads what arrives and transmits what is
// pending, so the thread never blocks in a send or a receive.
int PollingReceiveLoop(IrcSession& session, StreamSocket& socket, Liveness* liveness) {
  PollableEvent& sendEvent = session.SendEvent();
  bool readWantsWrite = false;
  for (;;) {
    pollfd waiting[2] = {{socket.NativeHandle(), POLLIN, 0}, {sendEvent.Fd(), POLLIN, 0}};
    // Ask for writability only while something waits for it, or poll would never sleep.
    if (readWantsWrite || session.HasPending()) waiting[0].events |= POLLOUT;
    const int timeout = PollTimeout(session);
    if (::poll(waiting, 2, liveness ? liveness->PollTimeout(timeout) : timeout) < 0) {
      if (errno == EINTR) continue;
      if (liveness) liveness->WaitFailed(errno);
      return 0;
    }
    session.CheckNegotiationDeadline(std::chrono::steady_clock::now());
    if (!session.IsConnected()) return 1;

    const short ready = waiting[0].revents;
    if (ready & POLLNVAL) return 0;
    if (liveness && (ready & POLLIN)) liveness->Received();
    if (liveness && !liveness->Check()) return 1;
    if ((ready & (POLLIN | POLLHUP | POLLERR)) || (readWantsWrite && (ready & POLLOUT))) {
      const Drained drained = DrainSocket(session, socket);
      if (drained == Drained::kEnded) {
        session.DropConnection();
        return 1;
      }
      readWantsWrite = drained == Drained::kWantsWrite;
      if (!session.IsConnected()) return 1;
    }
    // Reset before flushing: a command queued after the flush sets the event again.
    if (waiting[1].revents & POLLIN) sendEvent.Reset();
    if (session.FlushPending() < 0 || !session.IsConnected()) return 1;
  }
}

}  // namespace

void NetworkContext::SetUnsavedServer(std::optional<ServerEntry> server) {
  std::lock_guard guard(unsavedLock_);
  unsavedServer_ = std::move(server);
}

std::optional<ServerEntry> NetworkContext::UnsavedServer() const {
  std::lock_guard guard(unsavedLock_);
  return unsavedServer_;
}

ServerEntry ConnectionServer(const NetworkContext& context) {
  std::optional<ServerEntry> unsaved = context.UnsavedServer();
  if (!unsaved) return context.prefs.GetCurrentServer();
  unsaved->codePage = context.prefs.GetCodePage();
  return std::move(*unsaved);
}

std::u16string ConnectionHost(const NetworkContext& context) {
  if (const std::optional<ServerEntry> unsaved = context.UnsavedServer()) return unsaved->host;
  return context.prefs.GetHost();
}

std::string HostAndPort(std::string_view host, uint16_t port) {
  const std::string bare = UnbracketedHost(std::string(host));
  const bool v6 = bare.find(':') != std::string::npos;
  return (v6 ? "[" + bare + "]" : bare) + ":" + std::to_string(port);
}

std::string NetworkContext::LastFailure() const {
  std::lock_guard guard(failureLock_);
  return lastFailure_;
}

std::u16string NetworkContext::FailureLine() const {
  std::lock_guard guard(failureLock_);
  return failureLine_;
}

void NetworkContext::SetLastFailure(std::string reason, std::u16string line) {
  std::lock_guard guard(failureLock_);
  lastFailure_ = std::move(reason);
  failureLine_ = std::move(line);
}

RefusedCertificate NetworkContext::LastRefusedCertificate() const {
  std::lock_guard guard(failureLock_);
  return refused_;
}

void NetworkContext::SetRefusedCertificate(RefusedCertificate refused) {
  std::lock_guard guard(failureLock_);
  refused_ = std::move(refused);
}

bool EstablishNetwork(NetworkContext&) { return true; }

int ConnectAndRegister(NetworkContext& context, const ConnectionTarget& target) {
  IrcSession& session = context.session;
  context.SetLastFailure({});
  context.SetRefusedCertificate({});
  session.ClearPending();
  if (session.IsConnected()) {
    context.SetLastFailure("already connected");
    return 1;
  }
  const std::vector<TcpAddress> addresses =
      context.resolver ? InterleaveFamilies(context.resolver(target.host, target.port))
                       : ResolveTcpAddresses(target.host, target.port);
  if (addresses.empty()) {
    context.SetLastFailure("cannot resolve \"" + target.host + "\"",
                           FailureLine(kStrCannotResolve, target.host));
    return 1;
  }
  if (context.identServer) context.identServer->ExpectConnection();
  const TcpConnection connection = ConnectToFirstAnswering(
      addresses, [&] { return GivingUp(context); }, context.connectTimeout);
  if (connection.fd < 0) {
    const std::string reason = std::strerror(connection.error);
    context.SetLastFailure("connect: " + reason,
                           connection.error == ECANCELED ? std::u16string()
                           : connection.error == ECONNREFUSED
                               ? FailureLine(kStrConnectionRefused, HostAndPort(target))
                               : FailureLine(kStrCannotConnect, HostAndPort(target), reason));
    return 1;
  }
  // The socket object owns the descriptor from here on.
  std::shared_ptr<StreamSocket> socket;
  std::shared_ptr<TlsSocket> tls;
  if (target.secure) {
    tls = std::make_shared<TlsSocket>(connection.fd, AttemptTlsOptions(context, target));
    socket = tls;
  } else {
    socket = std::make_shared<FdSocket>(connection.fd);
  }
  TellIdentAboutConnection(context, connection.fd);
  if (tls) {
    tls->SetBlocking(false);
    if (!SecureHandshake(context, *tls, target)) return 1;
  }

  if (!session.AttachSocket(socket, tls ? SessionMode::Secure : SessionMode::Plain)) {
    context.SetLastFailure("already connected");
    return 1;
  }
  // A Disconnect or shutdown that came while connecting found nothing to close; close now.
  if (GivingUp(context)) {
    session.DropConnection();
    context.SetLastFailure("cancelled");
    return 1;
  }
  session.SetOwnNick(target.nick);
  context.stsUpgradePort.reset();
  session.SetStsHandler([&context, sts = StsTarget(target)](std::string_view value) {
    ActOnSts(context, sts, value);
  });
  session.SetNegotiationTimeout(context.negotiationTimeout);
  // By the address connected to, not the name: a name can lead anywhere.
  session.SetPeerLoopback(IsLoopbackAddress(connection.address.storage));
  session.SetLogin(LoginOf(target));
  if (!session.SendRegistration(target.nick, target.userName, target.fullName,
                                target.password.Utf8())) {
    session.DropConnection();
    context.SetLastFailure("registration could not be sent");
    return 1;
  }
  return 0;
}

int ReceiveLoop(IrcSession& session) {
  const std::shared_ptr<StreamSocket> socket = session.Socket();
  if (!socket || !session.IsConnected()) return 1;
  return PollingReceiveLoop(session, *socket, nullptr);
}

int ReceiveLoop(NetworkContext& context) {
  const std::shared_ptr<StreamSocket> socket = context.session.Socket();
  if (!socket || !context.session.IsConnected()) return 1;
  Liveness liveness(context);
  return PollingReceiveLoop(context.session, *socket, &liveness);
}

void RequestKeepAliveProbe(NetworkContext& context) {
  context.probeRequested = true;
  context.session.SendEvent().Set();  // wakes the receive loop
}

int NetworkThreadMain(NetworkContext& context) {
  IrcSession& session = context.session;
  AddIrcHandlers(session);
  const auto waitForConnect = [&] {
    context.state = NetworkState::kWaiting;
    context.connectEvent.Wait();
    context.connectEvent.Reset();
  };
  waitForConnect();

  while (!context.shuttingDown.load()) {
    context.state = NetworkState::kPreparing;
    AttemptSettings settings = CopySettings(context);
    ConnectionTarget& target = settings.target;

    StopIdentServer(std::move(context.identServer));
    if (settings.identEnabled) {
      context.identServer = StartIdentServer(settings.identUserId, settings.identSystem,
                                             settings.identPort, context.events);
    }

    IrcEvent status;
    status.type = EvStatus;
    status.text = FormatText(std::u16string_view(LoadString(kStrConnectingTo)), settings.host);
    Deliver(context, status);
    if (ApplyStsPolicy(context, target)) {
      IrcEvent upgraded;
      upgraded.type = EvStatus;
      upgraded.text = FormatText(std::u16string_view(LoadString(kStrStsConnecting)),
                                 Utf8ToUtf16(HostAndPort(target)));
      Deliver(context, upgraded);
    }

    EstablishNetwork(context);
    session.ClearMembers();
    context.registered = false;
    context.probeRequested = false;  // asked for while no connection was up
    context.finalFailure = FinalFailure::kNone;

    if (ConnectAndRegister(context, target) == 0) {
      context.state = NetworkState::kConnected;
      ReceiveLoop(context);
      // A policy lasts its duration from the end of the connection that last gave it.
      if (const auto value = session.CapabilityValue("sts"); value && target.secure) {
        ActOnSts(context, StsTarget(target), *value);
      }
    }
    if (session.LastLoginOutcome() == LoginOutcome::kRefused) {
      context.finalFailure = FinalFailure::kLoginRefused;
    }
    session.SetLogin({});  // the password goes as soon as the connection does
    // Read at once: a Disconnect sets the flag before it closes the session, and a Connect
    // that follows quickly clears it again while the totals are still being saved.
    const bool disconnectedDuringAttempt = context.disconnectRequested.load();
    const std::optional<uint16_t> upgradePort = std::exchange(context.stsUpgradePort, {});
    context.state = NetworkState::kClosing;
    if (context.identServer) context.identServer->ClearConnection();

    SaveCounters();
    if (context.shuttingDown.load()) break;
    session.Close();
    session.ReportUnsent();
    // Given up for TLS: the next attempt at once, and no loss to count.
    if (upgradePort && !disconnectedDuringAttempt && !context.disconnectRequested.load()) {
      context.stsUpgrades[StsHostKey(target.host)] = *upgradePort;
      continue;
    }
    if (!disconnectedDuringAttempt && !context.disconnectRequested.load()) {
      IrcEvent lost;
      lost.type = EvConnectionLost;
      lost.text = context.FailureLine();
      Deliver(context, lost);
    }
    waitForConnect();
  }

  context.state = NetworkState::kClosing;
  StopIdentServer(std::move(context.identServer));
  // A connection still open at shutdown (the loop left before closing it) is closed here.
  session.Close();
  context.state = NetworkState::kEnded;
  return 0;
}

void RequestNetworkShutdown(NetworkContext& context) {
  context.shuttingDown = true;
  context.session.Close();
  context.connectEvent.Set();
}

}  // namespace zuvek
