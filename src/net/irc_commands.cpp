// Everything the client sends: the connection state, the one send path in its two modes, and
// the command operations with their exact lines.
#include <openssl/crypto.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <utility>

#include "net/irc_params.h"
#include "net/irc_session.h"
#include "net/traffic_counters.h"
#include "platform/protection.h"
#include "platform/text_format.h"
#include "store/irc_names.h"
#include "store/strings.h"

namespace zuvek {

namespace {

bool BreaksLine(char c) { return c == '\r' || c == '\n' || c == '\0'; }

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether the line's command (its first word, in any case) is `command`.
bool IsCommand(std::string_view line, std::string_view command) {
  const std::string_view word = line.substr(0, line.find_first_of(" \r\n"));
  return word.size() == command.size() &&
         std::equal(word.begin(), word.end(), command.begin(),
                    [](char a, char b) { return UpperAscii(a) == b; });
}

// Lines that never wait behind the queue: the answer to the server's PING and a probe of our
// own, which a late answer would make look dead; QUIT, which the user wants now; and the
// registration, which the server times and which comes before anything the user typed.
bool GoesAtOnce(std::string_view line, bool welcomed) {
  for (std::string_view command : {"PONG", "PING", "QUIT"}) {
    if (IsCommand(line, command)) return true;
  }
  if (welcomed) return false;
  for (std::string_view command : {"CAP", "AUTHENTICATE", "PASS", "NICK", "USER"}) {
    if (IsCommand(line, command)) return true;
  }
  return false;
}

// Waits until the socket can go on with what `status` asked for; false on timeout or failure.
bool WaitForSocket(StreamSocket& socket, IoStatus status, int milliseconds) {
  pollfd entry{socket.NativeHandle(),
               static_cast<short>(status == IoStatus::WantRead ? POLLIN : POLLOUT), 0};
  if (entry.fd < 0) return false;
  for (;;) {
    int n = ::poll(&entry, 1, milliseconds);
    if (n > 0) return (entry.revents & (POLLERR | POLLNVAL)) == 0;
    if (n == 0 || errno != EINTR) return false;
  }
}

// Gives a socket that is slow to take data up to `milliseconds` to take `bytes`; no lock is
// held meanwhile.
void SendWithin(StreamSocket& socket, std::string_view bytes, int milliseconds) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  while (!bytes.empty()) {
    const IoResult result = socket.Send(bytes.data(), bytes.size());
    if (result.status == IoStatus::Done && result.bytes > 0) {
      CountSent(static_cast<uint32_t>(result.bytes));
      bytes.remove_prefix(result.bytes);
      continue;
    }
    if (!result.WouldBlock()) return;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || !WaitForSocket(socket, result.status, static_cast<int>(left.count()))) {
      return;
    }
  }
}

}  // namespace

bool IrcSession::AttachSocket(std::shared_ptr<StreamSocket> socket, SessionMode mode) {
  if (!socket) return false;
  std::lock_guard guard(lock_);
  if (connected_) return false;
  // In both modes, so that no send can block the thread that holds `lock`.
  socket->SetBlocking(false);
  socket_ = std::move(socket);
  mode_ = mode;
  peerLoopback_ = false;
  connected_ = true;
  channelTypes_ = kDefaultChannelTypes;
  modesPerCommand_ = kDefaultModesPerCommand;
  namesAsked_.clear();
  prefixes_.Reset();
  ownUser_.clear();
  ownHost_.clear();
  caseMapping_ = CaseMapping::kRfc1459;
  welcomed_ = false;
  joinsAsked_.clear();
  sendQueue_.Reset();
  DiscardTail();
  return true;
}

std::shared_ptr<StreamSocket> IrcSession::Socket() const {
  std::lock_guard guard(lock_);
  return socket_;
}

SessionMode IrcSession::Mode() const {
  std::lock_guard guard(lock_);
  return mode_;
}

void IrcSession::CloseSocketLocked() {
  connected_ = false;
  droppedLines_ += sendQueue_.Reset();
  // Who was where belongs to the connection; the names replies after a rejoin rebuild it.
  members_.Clear();
  if (socket_) {
    socket_->Close();
    socket_.reset();
  }
  sendEvent_.Set();
}

void IrcSession::Close() {
  std::shared_ptr<StreamSocket> socket;
  std::string unsent;
  {
    std::lock_guard guard(lock_);
    if (!connected_) {
      if (socket_) socket_->Close();
      socket_.reset();
      return;
    }
    // What waits its turn would go behind a QUIT just sent: it is not sent, and said.
    droppedLines_ += sendQueue_.Reset();
    FlushLocked();
    // The session is closed from here on; the socket lives on for the rest of what is pending.
    socket = std::move(socket_);
    unsent.swap(pending_);
    secretPending_ = false;  // `unsent` is wiped below
    CloseSocketLocked();
  }
  // A QUIT queued just before must still reach a server that is slow to read, but a server
  // that reads nothing must not hold the caller (or the lock) for long.
  if (!unsent.empty()) SendWithin(*socket, unsent, kCloseFlushMilliseconds);
  WipeSecret(unsent);
  socket->Close();
}

void IrcSession::DropConnection() {
  std::lock_guard guard(lock_);
  CloseSocketLocked();
}

void IrcSession::ClearPending() {
  std::lock_guard guard(lock_);
  WipeSecret(pending_);
  secretPending_ = false;
  sendQueue_.Reset();
}

bool IrcSession::HasPending() const {
  std::lock_guard guard(lock_);
  return !pending_.empty();
}

size_t IrcSession::PendingBytes() const {
  std::lock_guard guard(lock_);
  return pending_.size();
}

void IrcSession::SetOwnNick(std::string_view nick) {
  if (nick.empty()) return;
  std::lock_guard guard(lock_);
  ownNick_ = nick;
}

std::string IrcSession::OwnNick() const {
  std::lock_guard guard(lock_);
  return ownNick_;
}

int IrcSession::SendCommand(const char* bytes, size_t length) {
  std::unique_lock guard(lock_);
  if (!connected_) return 0;
  const std::string_view line(bytes, length);
  const bool atOnce = GoesAtOnce(line, welcomed_);
  const size_t budget = atOnce ? kMaxPendingBytes : kMaxPendingBytes - kUnqueuedReserveBytes;
  const auto fits = [&] {
    const size_t held = std::min(pending_.size() + sendQueue_.Bytes(), budget);
    return length <= budget - held;
  };
  if (!fits() && (FlushLocked() < 0 || !fits())) {
    if (!atOnce && sendQueue_.Lines() > 0) {
      // The queue is what is full: the user sent more than the pace has let out yet.
      ++refusedLines_;
      guard.unlock();
      sendEvent_.Set();
      return 0;
    }
    // A server that lets this much pile up reads nothing: the connection is as good as lost.
    CloseSocketLocked();
    return -1;
  }
  // Before the welcome the server refuses a JOIN (451): it joins nothing.
  if (welcomed_) NoteJoinLocked(line);
  if (atOnce) {
    AppendPendingLocked(line);
    sendQueue_.CountSent();
  } else {
    sendQueue_.Push(line);
  }
  const bool plain = mode_ == SessionMode::Plain;
  // Plain: what is due and what the socket takes leaves at once; the rest waits for the
  // receive loop.
  if (plain) {
    if (FlushLocked() < 0) return -1;
  } else {
    sendQueue_.ReleaseDue([&](std::string_view due) { AppendPendingLocked(due); });
  }
  const bool waiting = !pending_.empty() || sendQueue_.Lines() > 0;
  guard.unlock();
  // Also when only queued lines wait: the receive loop then sleeps until the next is due.
  if (waiting) sendEvent_.Set();
  return plain ? static_cast<int>(std::min<size_t>(length, INT_MAX)) : 1;
}

void IrcSession::AppendPendingLocked(std::string_view bytes) {
  if (secretPending_ && pending_.size() + bytes.size() > pending_.capacity()) {
    // Growing would leave the old buffer, secret and all, to the allocator.
    std::string grown;
    grown.reserve(2 * (pending_.size() + bytes.size()));
    grown.append(pending_);
    WipeSecret(pending_);
    pending_.swap(grown);
  }
  pending_.append(bytes);
}

void IrcSession::NoteJoinLocked(std::string_view line) {
  if (!IsCommand(line, "JOIN")) return;
  std::string_view rest = line.substr(4);
  while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.remove_suffix(1);
  std::string_view channels;
  if (!NextParam(rest, channels)) return;
  while (!channels.empty()) {
    const size_t comma = channels.find(',');
    joinsAsked_.push_back(FoldIrcCase(channels.substr(0, comma), caseMapping_));
    channels.remove_prefix(comma == std::string_view::npos ? channels.size() : comma + 1);
  }
}

bool IrcSession::JoinAsked(std::string_view channel) const {
  std::lock_guard guard(lock_);
  const std::string folded = FoldIrcCase(channel, caseMapping_);
  return std::find(joinsAsked_.begin(), joinsAsked_.end(), folded) != joinsAsked_.end();
}

void IrcSession::SetSendPace(SendPace pace) {
  std::lock_guard guard(lock_);
  sendQueue_.SetPace(pace);
}

void IrcSession::SetSendClock(SteadyClock clock) {
  std::lock_guard guard(lock_);
  sendQueue_.SetClock(std::move(clock));
}

std::optional<std::chrono::milliseconds> IrcSession::UntilNextLine() const {
  std::lock_guard guard(lock_);
  return sendQueue_.UntilNext();
}

size_t IrcSession::QueuedLines() const {
  std::lock_guard guard(lock_);
  return sendQueue_.Lines();
}

void IrcSession::ReportUnsent() {
  size_t refused;
  size_t dropped;
  {
    std::lock_guard guard(lock_);
    refused = std::exchange(refusedLines_, 0);
    dropped = std::exchange(droppedLines_, 0);
  }
  for (const auto& [count, id] :
       {std::pair{refused, kStrLinesRefused}, std::pair{dropped, kStrLinesDropped}}) {
    if (count == 0) continue;
    IrcEvent status;
    status.type = EvStatus;
    status.text = FormatText(std::u16string_view(LoadString(id)), count);
    Notify(status);
  }
}

int IrcSession::FlushPending() {
  int result;
  {
    std::lock_guard guard(lock_);
    result = FlushLocked();
  }
  ReportUnsent();
  return result;
}

int IrcSession::FlushLocked() {
  if (connected_) {
    sendQueue_.ReleaseDue([&](std::string_view due) { AppendPendingLocked(due); });
  }
  size_t sent = 0;
  while (sent < pending_.size() && connected_) {
    IoResult result = socket_->Send(pending_.data() + sent, pending_.size() - sent);
    if (result.status == IoStatus::Done && result.bytes > 0) {
      sent += result.bytes;
      CountSent(static_cast<uint32_t>(result.bytes));
      continue;
    }
    // Kept for the next write notification.
    if (result.WouldBlock() || result.status == IoStatus::Done) break;
    CloseSocketLocked();
  }
  pending_.erase(0, sent);
  if (secretPending_) {
    // What was sent still lies behind the new end.
    const size_t kept = pending_.size();
    pending_.resize(pending_.capacity());
    OPENSSL_cleanse(pending_.data() + kept, pending_.size() - kept);
    pending_.resize(kept);
    secretPending_ = kept > 0;
  }
  if (!connected_) return -1;
  return static_cast<int>(std::min<size_t>(sent, INT_MAX));
}

int IrcSession::SendFormatted(std::array<char, kCommandBufferSize>& buffer, std::string_view format,
                              std::initializer_list<std::string_view> args) {
  const size_t capacity = buffer.size() - 1;  // room for the terminator
  size_t length = 0;
  auto arg = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      ++i;
      if (arg == args.end()) continue;
      for (char c : *arg++) {
        if (BreaksLine(c)) continue;
        if (length == capacity) return 0;
        buffer[length++] = c;
      }
      continue;
    }
    if (length == capacity) return 0;
    buffer[length++] = format[i];
  }
  buffer[length] = '\0';
  return SendCommand(buffer.data(), length);
}

int IrcSession::SendLine(std::string_view format, std::initializer_list<std::string_view> args) {
  std::lock_guard guard(lock_);
  if (!connected_) return 0;
  return SendFormatted(commandBuffer_, format, args);
}

int IrcSession::SendSecretLine(std::string_view format, std::string_view secret) {
  std::lock_guard guard(lock_);
  if (!connected_) return 0;
  std::array<char, kCommandBufferSize> buffer{};
  secretPending_ = true;
  const int result = SendFormatted(buffer, format, {secret});
  OPENSSL_cleanse(buffer.data(), buffer.size());
  return result;
}

int IrcSession::SendPrivmsg(std::string_view target, std::string_view text) {
  return SendLine("PRIVMSG %s :%s\r\n", {target, text});
}

int IrcSession::SendNotice(std::string_view target, std::string_view text) {
  return SendLine("NOTICE %s :%s\r\n", {target, text});
}

int IrcSession::SendJoin(std::string_view channel) { return SendLine("JOIN %s\r\n", {channel}); }

int IrcSession::SendPart(std::string_view channel, std::string_view reason) {
  if (reason.empty()) return SendLine("PART %s\r\n", {channel});
  return SendLine("PART %s :%s\r\n", {channel, reason});
}

int IrcSession::SendKick(std::string_view channel, std::string_view nick, std::string_view reason) {
  if (reason.empty()) return SendLine("KICK %s %s\r\n", {channel, nick});
  return SendLine("KICK %s %s :%s\r\n", {channel, nick, reason});
}

int IrcSession::SendRaw(std::string_view line) { return SendLine("%s\r\n", {line}); }

int IrcSession::SendMode(std::string_view target, std::string_view modes,
                         std::string_view argument) {
  if (argument.empty()) return SendLine("MODE %s %s\r\n", {target, modes});
  return SendLine("MODE %s %s %s\r\n", {target, modes, argument});
}

int IrcSession::SendUserMode(std::string_view modes) {
  std::lock_guard guard(lock_);
  if (ownNick_.empty()) return 0;
  return SendMode(ownNick_, modes);
}

int IrcSession::SendInfo(std::string_view first, std::string_view second) {
  return SendLine("INFO %s %s\r\n", {first, second});
}

int IrcSession::SendNick(std::string_view nick) {
  // "NICK :ni:ck" would give the server another nickname than the one we think we have.
  if (!CheckNick(nick).ok()) return 0;
  return SendLine("NICK %s\r\n", {nick});
}

int IrcSession::SendAway(std::string_view text) {
  if (text.empty()) return SendLine("AWAY\r\n", {});
  return SendLine("AWAY :%s\r\n", {text});
}

int IrcSession::SendWhois(std::string_view nick) { return SendLine("WHOIS %s\r\n", {nick}); }

int IrcSession::SendNames(std::string_view channels) {
  {
    std::lock_guard guard(lock_);
    for (std::string_view rest = channels; !rest.empty();) {
      const size_t comma = std::min(rest.find(','), rest.size());
      if (comma > 0) namesAsked_.emplace_back(rest.substr(0, comma));
      rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
  }
  return SendLine("NAMES %s\r\n", {channels});
}

int IrcSession::SendTopic(std::string_view channel, std::string_view topic) {
  return SendLine("TOPIC %s :%s\r\n", {channel, topic});
}

int IrcSession::QueryTopic(std::string_view channel) { return SendLine("TOPIC %s\r\n", {channel}); }

int IrcSession::SendQuit(std::string_view reason) {
  if (reason.empty()) return SendLine("QUIT\r\n", {});
  return SendLine("QUIT :%s\r\n", {reason});
}

int IrcSession::SendPong(std::string_view server) { return SendLine("PONG %s\r\n", {server}); }

int IrcSession::SendKeepAlivePing() { return SendLine("PING :%s\r\n", {kKeepAliveToken}); }

bool IrcSession::SendRegistration(std::string_view nick, std::string_view user,
                                  std::string_view fullName, std::string_view password) {
  if (!CheckNick(nick).ok()) return false;
  // A blank in the user name would shift USER's parameters.
  const std::string userName = SendableUserName(user);
  int userResult;
  {
    // Held across the three lines so that no other command lands between them.
    std::lock_guard guard(lock_);
    std::array<char, kCommandBufferSize> buffer{};
    BeginCapabilityNegotiation();
    SendFormatted(buffer, "CAP LS 302\r\n", {});
    if (!password.empty()) SendSecretLine("PASS %s\r\n", password);
    SendFormatted(buffer, "NICK %s\r\n", {nick});
    userResult = SendFormatted(buffer, "USER %s * 0 :%s\r\n", {userName, fullName});
  }
  // Not connected, or a USER line too long to send, would leave the server waiting forever.
  if (userResult <= 0) return false;
  IrcEvent registered;
  registered.type = EvRegistered;
  Notify(registered);
  return true;
}

}  // namespace zuvek
