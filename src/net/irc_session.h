#pragma once
// The client's side of one connection to an IRC server, reused for every connection: the line
// reader with its handler table and membership table (irc_session.cpp, irc_handlers.cpp) and
// the outgoing commands with the one send path (irc_commands.cpp).
//
// Threads: the reader runs on the network thread only. Commands may be sent from any thread.
// `lock` (re-entrant) guards the membership table, the own nickname, the pending bytes and the
// formatting and hand-over of each command; no event is ever delivered while it is held.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "store/irc_names.h"
#include "net/irc_event.h"
#include "net/member_table.h"
#include "net/sasl.h"
#include "net/send_queue.h"
#include "platform/code_page.h"
#include "platform/manual_reset_event.h"
#include "platform/stream_socket.h"

namespace zuvek {

class IrcSession;

// params: the text after the command (null when the line has none).
using IrcHandler = void (*)(const char* params, const IrcPrefix* prefix, IrcSession& session);

struct HandlerEntry {
  std::string command;
  IrcHandler handler;
};

// Plain: the sending thread writes at once what the socket takes; the rest waits in `pending`
// for the receive loop, like every secure command. Secure: senders queue into `pending` and
// set `sendEvent`; the network thread transmits with FlushPending. The socket is non-blocking
// in both, so no send ever waits while `lock` is held. In both modes a line whose turn has
// not come (the send queue's pace) waits in the queue, and the network thread moves it to
// `pending` when it is due.
enum class SessionMode { Plain, Secure };

// How a server compares names (CASEMAPPING in its 005 reply); rfc1459 unless it says else.
enum class CaseMapping { kAscii, kRfc1459, kStrictRfc1459 };
// `name` in the one case IRC compares names in: A-Z as a-z, and under rfc1459 "[]\~" as
// "{}|^" (strict: all but "~").
std::string FoldIrcCase(std::string_view name, CaseMapping mapping);
// One character of a name the same way; anything beyond ASCII stays as it is.
char16_t FoldIrcChar(char16_t c, CaseMapping mapping);
// Two names (or masks) the same under the case mapping.
bool SameIrcName(std::u16string_view a, std::u16string_view b, CaseMapping mapping);

// Holds one formatted command with its terminator: at most 2047 bytes of line, CR LF included.
constexpr size_t kCommandBufferSize = 2048;
// The longest unterminated line the reader keeps while waiting for its line feed. A line that
// grows beyond it is dropped whole: the kept bytes go, and so does the rest up to its line feed.
// Servers send at most 512 bytes per line (8191 more with message tags), so nothing real is lost.
constexpr size_t kMaxLineBytes = 8192;
// ChannelMembers and ChannelsOfNick return at most this many UTF-16 units per text.
constexpr size_t kMemberTextUnits = 255;
inline constexpr size_t kDefaultModesPerCommand = 3;
// "MODES" without a number sets no limit; one command still has to fit a line.
inline constexpr size_t kUnlimitedModesPerCommand = 12;
// The reason the program gives when the user quits without one.
inline constexpr std::string_view kQuitReason = "Zuvek - bye bye!";
// How long Close gives a busy socket to take what is still pending (a QUIT), without the lock.
constexpr int kCloseFlushMilliseconds = 2000;
// The most that may wait in `pending` and the send queue together. A line the queue has no
// room for is refused and said (ReportUnsent); when the socket itself holds that much, the
// server reads nothing and the connection ends.
constexpr size_t kMaxPendingBytes = size_t{1} << 20;
// The part of it the queue leaves to the lines that never wait (PONG, QUIT), so that a full
// queue cannot keep them out.
constexpr size_t kUnqueuedReserveBytes = size_t{16} << 10;
// What the client's own PINGs carry, so that their answers are known.
inline constexpr std::string_view kKeepAliveToken = "zuvek-keepalive";
// What a server may offer in capabilities: names and values, and the lines of one CAP LS list
// that end in "*" (more follows). Real servers offer a few hundred bytes in one or two lines.
constexpr size_t kMaxOfferedCapabilityBytes = 64 * 1024;
constexpr size_t kMaxCapabilityListLines = 100;

class IrcSession {
 public:
  explicit IrcSession(IrcEventSink* notifyTarget = nullptr, unsigned codePage = 0);
  ~IrcSession();
  IrcSession(const IrcSession&) = delete;
  IrcSession& operator=(const IrcSession&) = delete;

  // Where every event goes; set before the network thread starts. Without one, events are
  // dropped.
  void SetNotifyTarget(IrcEventSink* target) { notifyTarget_ = target; }
  // Delivers to the notification target, after the events the reader holds back; false if
  // there is none or it is gone. A failed delivery changes nothing in the reader: it carries
  // on, so it never waits on a closed UI.
  bool Notify(IrcEvent& event);
  // Reader: hands an event over with the others of the received data, in one delivery before
  // the data's buffer is reused, the table or the own nickname changes, or anything is sent,
  // so that each handler sees the session as it was right after its own line. Outside
  // FeedReceived, or with batching off, it is Notify.
  void Post(IrcEvent& event);
  // Delivers what Post held back.
  void DeliverPosted();
  // Off: every event is handed over on its own (the reference the batched path is checked by).
  void SetBatching(bool on) { batching_ = on; }
  // The code page of the selected server entry; converts the texts of the QUIT events.
  void SetCodePage(unsigned codePage) { codePage_.store(codePage); }
  unsigned CodePage() const { return codePage_.load(); }

  // ---- Line reader (network thread) ----
  void AddHandler(std::string_view command, IrcHandler handler);
  const std::vector<HandlerEntry>& Handlers() const { return handlers_; }
  // Frames received bytes into lines at line feeds (a CR before the LF is dropped) and parses
  // each; an unterminated tail waits for the next call. A NUL byte ends its line's text.
  // `moreFollows`: more data is waiting to be received at once; the events of this data may
  // then wait for it, to be handed over together (the network thread calls DeliverPosted or a
  // last FeedReceived without it before it waits or reports anything of its own).
  void FeedReceived(std::string_view data, bool moreFollows = false);
  // Forgets an unterminated tail: it belongs to the connection that ended.
  void DiscardTail();
  // Parses one zero-terminated line in place (writes terminators into it) and acts on it. Every
  // event of the line carries the line's server time, if it has one.
  void ParseLine(char* line);
  // Calls the first handler registered for `command`; false if there is none.
  bool Dispatch(const char* command, const char* params, const IrcPrefix* prefix);

  // ---- Membership table ----
  // Deletes every entry; the table is absent until the next names reply ("353").
  void ClearMembers();
  bool HasMemberTable() const;
  // Nicks recorded in `channel` (matched without regard to ASCII letter case), in table order;
  // with prefixes each behind every status symbol it has there, highest first ("@+bob").
  // `away`, when given, gets whether each of them is away, in the same order.
  std::vector<std::u16string> ChannelMembers(std::string_view channel, unsigned codePage,
                                             bool withPrefixes,
                                             std::vector<bool>* away = nullptr) const;
  // What is known of `nick` (matched exactly) while it has an entry; nothing otherwise.
  std::optional<MemberState> StateOfMember(std::string_view nick) const;
  // Channels in which `nick` (matched exactly) is recorded, in table order.
  std::vector<std::u16string> ChannelsOfNick(std::string_view nick, unsigned codePage) const;
  std::vector<MemberEntry> Members() const;

  // ---- Capabilities (CAP) ----
  // Network thread, at registration: forgets the last connection's capabilities and waits for
  // the server's CAP LS answer, if any.
  void BeginCapabilityNegotiation();
  // Whether the server acknowledged `name` on this connection.
  bool CapabilityEnabled(std::string_view name) const;
  // The value the server offers `name` with ("PLAIN,EXTERNAL" for "sasl=PLAIN,EXTERNAL", empty
  // for a bare name), from its LS and NEW lines; nullopt when it does not offer `name`.
  std::optional<std::string> CapabilityValue(std::string_view name) const;
  // Sends CAP END unless the negotiation is over already.
  void EndCapabilityNegotiation();
  // Network thread, before connecting: called with the value of "sts" whenever the server
  // offers it (LS, NEW). sts is never requested; a handler that ends the connection ends the
  // negotiation with it, before anything more is sent.
  void SetStsHandler(std::function<void(std::string_view value)> handler) {
    stsHandler_ = std::move(handler);
  }
  // ---- Login during registration (SASL, sasl.cpp) ----
  // Network thread, after AttachSocket: whether the peer is a loopback address, which nobody
  // else can listen in on. AttachSocket forgets it (a peer is taken to be another machine).
  void SetPeerLoopback(bool loopback) { peerLoopback_ = loopback; }
  // Network thread, before SendRegistration: the login to make while the capabilities are
  // negotiated; one with no mechanism makes none. Its password is wiped when the login ends.
  // On a plain connection to another machine PLAIN is dropped, unless the login allows it,
  // when the server lists its capabilities; a login left with nothing to try fails then.
  void SetLogin(SaslLogin login);
  // How the login of the last registration went (any thread).
  LoginOutcome LastLoginOutcome() const { return loginOutcome_.load(); }
  // How long the negotiation, and the login in it, may take (kNegotiationTimeout).
  void SetNegotiationTimeout(std::chrono::milliseconds timeout);
  // By when the negotiation (or the login, once it has begun) must be over; nullopt when no
  // negotiation is under way.
  std::optional<std::chrono::steady_clock::time_point> NegotiationDeadline() const;
  // Network thread: a negotiation whose deadline has passed at `now` is given up, the login in
  // it failing (CAP END when the registration may go on without it).
  void CheckNegotiationDeadline(std::chrono::steady_clock::time_point now);

  // For the handlers of the line being handled: its tags ("a=b;c", without the "@"); empty
  // when it had none. Not valid after the handler returns.
  std::string_view LineTags() const { return lineTags_; }

  // ---- What the server says it supports (005) ----
  // Both go back to their defaults for every new connection.
  // Whether `name` begins with one of the server's channel prefixes (CHANTYPES, "#&+!").
  bool IsChannelName(std::string_view name) const;
  // The server's membership status symbols, highest first (PREFIX, "@+").
  std::string StatusSymbols() const;
  // How many modes with an argument one MODE command may change (MODES, 3 when not told).
  size_t ModesPerCommand() const;
  // How the server compares names (CASEMAPPING).
  CaseMapping NameCaseMapping() const;

  // ---- Connection ----
  // Network thread: takes over a connected socket and forgets the old connection's unterminated
  // tail; false (socket untouched) if the session is still connected.
  // The socket becomes non-blocking in both modes.
  bool AttachSocket(std::shared_ptr<StreamSocket> socket, SessionMode mode);
  // The current socket for the receive loop, or null; the descriptor stays valid while held.
  std::shared_ptr<StreamSocket> Socket() const;
  bool IsConnected() const { return connected_.load(); }
  SessionMode Mode() const;
  // Ends the connection without sending anything of its own; what is pending is transmitted
  // first, for at most kCloseFlushMilliseconds. Wakes a receive loop waiting on the socket or
  // on `sendEvent`.
  void Close();
  // The connection is already gone (the peer closed it, a receive failed): closes the socket
  // and clears `connected` without trying to send what is pending.
  void DropConnection();
  PollableEvent& SendEvent() { return sendEvent_; }
  // Queued lines that have not reached the socket yet are part of it.
  void ClearPending();
  bool HasPending() const;
  size_t PendingBytes() const;

  // ---- Own nickname ----
  // Ignores an empty nickname.
  void SetOwnNick(std::string_view nick);
  std::string OwnNick() const;
  // The own user name and host as the server last told them (its welcome, the own JOIN, 396,
  // CHGHOST); empty until it does, and again on every new connection. Empty parts are kept.
  void SetOwnAddress(std::string_view user, std::string_view host);
  std::pair<std::string, std::string> OwnAddress() const;
  // The bytes left for the text of "COMMAND target :text" once the server relays it with the
  // own prefix, within kMaxIrcLineBytes; the user name and host not told yet count as the
  // longest usual ones.
  size_t MessageTextRoom(std::string_view command, std::string_view target) const;

  // ---- Send path ----
  // 0 when not connected (nothing sent); secure mode 1 after queueing; plain mode the number
  // of bytes handed over (sent, or queued behind what the socket did not take); 0 too when the
  // send queue is full and refuses the line; -1 when the socket failed or `pending` alone would
  // pass the bound (the session is then closed).
  int SendCommand(const char* bytes, size_t length);
  // Network thread: moves the queued lines whose turn has come to `pending` and transmits
  // until the socket would block; then ReportUnsent. Returns the bytes transmitted, or -1 if
  // the session is not connected afterwards.
  int FlushPending();

  // ---- Send queue ----
  // Every line but PONG, PING, QUIT and the registration (CAP, AUTHENTICATE, PASS, NICK, USER
  // before the welcome) waits its turn; those go at once, ahead of the queue, and count
  // against the pace all the same.
  void SetSendPace(SendPace pace);
  // Empty: the steady clock.
  void SetSendClock(SteadyClock clock);
  // How long until the next queued line is due; nothing when no line waits.
  std::optional<std::chrono::milliseconds> UntilNextLine() const;
  size_t QueuedLines() const;
  // Network thread: says in "System" how many lines were not sent since it last said so:
  // refused because the send budget was full, or still queued when the connection ended.
  void ReportUnsent();
  // Whether a JOIN for `channel` went out or waits on this connection since the welcome (names
  // compared as the server compares them).
  bool JoinAsked(std::string_view channel) const;

  // ---- Commands ----
  // Arguments are 8-bit text in the server's code page. CR, LF and NUL are removed from every
  // argument, so no argument can end a command early or start a second one. A command whose
  // line would not fit kCommandBufferSize is refused whole (cutting it could change its
  // target). Each returns SendCommand's result, or 0 when nothing was sent.
  int SendPrivmsg(std::string_view target, std::string_view text);
  int SendNotice(std::string_view target, std::string_view text);
  int SendJoin(std::string_view channel);
  // An empty reason sends the form without one.
  int SendPart(std::string_view channel, std::string_view reason = {});
  int SendKick(std::string_view channel, std::string_view nick, std::string_view reason = {});
  int SendRaw(std::string_view line);
  // An empty argument sends the two-parameter form.
  int SendMode(std::string_view target, std::string_view modes, std::string_view argument = {});
  // MODE for the own nickname; nothing is sent while it is not known.
  int SendUserMode(std::string_view modes);
  int SendInfo(std::string_view first, std::string_view second);
  // A nickname IRC cannot carry (CheckNick) is not sent: 0.
  int SendNick(std::string_view nick);
  // Empty text: "AWAY" alone, which ends being away.
  int SendAway(std::string_view text);
  int SendWhois(std::string_view nick);
  // NAMES for the channels (comma-separated); their replies are shown, not only recorded.
  int SendNames(std::string_view channels);
  int SendTopic(std::string_view channel, std::string_view topic);
  int QueryTopic(std::string_view channel);
  // Empty reason: "QUIT" alone.
  int SendQuit(std::string_view reason = {});
  int SendPong(std::string_view server);
  // "PING :<kKeepAliveToken>"; the server's PONG to it is taken without a line.
  int SendKeepAlivePing();
  // Network thread, right after connecting: CAP LS 302, PASS (when there is a password), NICK,
  // USER, then EvRegistered. False, with nothing sent, for a nickname IRC cannot carry, and if
  // the USER line was not handed over. The user name goes as SendableUserName makes it.
  bool SendRegistration(std::string_view nick, std::string_view user, std::string_view fullName,
                        std::string_view password);

 private:
  // Formats `format`, whose "%s" take `args` in turn, into `buffer` and sends it.
  int SendFormatted(std::array<char, kCommandBufferSize>& buffer, std::string_view format,
                    std::initializer_list<std::string_view> args);
  int SendLine(std::string_view format, std::initializer_list<std::string_view> args);
  // Lock held: transmits pending until the socket would block.
  int FlushLocked();
  // Lock held: appends to `pending`, never leaving a copy of a pending secret behind.
  void AppendPendingLocked(std::string_view bytes);
  // Lock held: records the channels of an outgoing JOIN line.
  void NoteJoinLocked(std::string_view line);
  // Lock held: closes and forgets the socket, clears `connected`, wakes the receive loop.
  void CloseSocketLocked();

  // The line after its tags.
  void ParseMessage(char* line);
  // Takes the own user name and host from the lines that tell them.
  void NoteOwnAddress(const char* command, const IrcPrefix& prefix, const char* params);
  void ParsePrefixedLine(char* line);
  // Gives an event of the line being parsed that line's server time.
  void StampLineTime(IrcEvent& event) const;
  void ProcessQuit(std::string_view nick, const char* params);
  void ProcessMode(const IrcPrefix& prefix, const char* params);
  // Records the names; true when the user asked for them.
  bool ProcessNames(const char* params);
  void EndNames(const char* params);
  void ProcessNick(std::string_view nick, const char* params);
  void ProcessJoin(std::string_view nick, char* params);
  void ProcessAway(std::string_view nick, const char* params);
  void ProcessAccount(std::string_view nick, const char* params);
  // The away state told by a reply that is shown as well: 301, 305, 306 and WHO's 352.
  void ProcessAwayReply(std::string_view command, const char* params);
  void ProcessPart(std::string_view nick, const char* params);
  void ProcessKick(const char* params);
  void ProcessSupported(const char* params);
  void ProcessCapability(const char* params);
  // Asks for the supported ones among `offered` that are not enabled yet; CAP END if none.
  void RequestCapabilities(const std::vector<std::pair<std::string, std::string>>& offered,
                           bool endIfNothingWanted = true);
  // Hands an offered sts value to the handler; false when the connection is gone after it.
  bool HandOverSts(const std::vector<std::pair<std::string, std::string>>& offered);
  // Login (sasl.cpp). A failed login that ends the registration closes the session.
  // Adds "sasl" to `wanted` when the login can use what the server offers.
  // The mechanism is sent and the server's answer awaited.
  bool LoginUnderWay() const;
  void AddLoginRequest(const std::vector<std::pair<std::string, std::string>>& offered,
                       std::string& wanted);
  // After the ACK or NAK of a request: the first AUTHENTICATE, or the failure. True when the
  // login is under way (no CAP END yet).
  bool StartLogin(bool acknowledged);
  // Numerics 900-908, 001 and 421: true when the line needs nothing more.
  bool ProcessLoginReply(const char* command, const char* params);
  void ProcessAuthenticate(const char* params);
  void SendAuthenticatePayload();
  // Says why, then ends the registration (QUIT, Close) or lets it go on without the login.
  void FailLogin(std::u16string line, LoginOutcome failure);
  // No sasl offered, or no CAP at all.
  void LoginNotOffered();
  void PostStatus(std::u16string text);
  // SendLine for a line that carries a secret: no copy of it stays behind in the session.
  int SendSecretLine(std::string_view format, std::string_view secret);
  // The negotiation's limit counts from now: its start, and the start of each login mechanism.
  void StartNegotiationClock();
  // Whether PLAIN may carry the password on this connection.
  bool PlainLoginAllowed() const;
  // The server offered more than kMaxOfferedCapabilityBytes or kMaxCapabilityListLines: the
  // negotiation ends as with a server that knows no CAP, and its CAP lines are ignored.
  void AbandonNegotiation();

  IrcEventSink* notifyTarget_;
  std::atomic<unsigned> codePage_;

  mutable std::recursive_mutex lock_;
  std::shared_ptr<StreamSocket> socket_;
  SessionMode mode_ = SessionMode::Plain;
  std::atomic<bool> connected_{false};
  std::string ownNick_;  // empty: not known
  std::string ownUser_;  // empty: not told
  std::string ownHost_;
  MemberTable members_;
  std::string channelTypes_{kDefaultChannelTypes};
  size_t modesPerCommand_ = kDefaultModesPerCommand;
  std::vector<std::string> namesAsked_;  // channels whose names the user asked for
  StatusPrefixes prefixes_;
  std::vector<HandlerEntry> handlers_;
  std::array<char, kCommandBufferSize> commandBuffer_{};
  PollableEvent sendEvent_;
  std::string pending_;
  SendQueue sendQueue_;
  bool welcomed_ = false;    // the server's 001 on this connection: the registration is over
  size_t refusedLines_ = 0;  // not queued for want of room, not yet said
  size_t droppedLines_ = 0;  // queued when the connection ended, not yet said
  CaseMapping caseMapping_ = CaseMapping::kRfc1459;
  std::vector<std::string> joinsAsked_;  // folded channel names

  bool capNegotiating_ = false;
  // Name and value of each capability offered, in the server's order; a multi-line LS fills it
  // on the network thread before anything is requested.
  std::vector<std::pair<std::string, std::string>> capOffered_;
  size_t capOfferedBytes_ = 0;  // the names and values in capOffered_
  bool capListing_ = false;     // an LS ending in "*" awaits its next line
  size_t capListLines_ = 0;     // LS lines ending in "*" of the list under way
  bool capIgnored_ = false;     // the negotiation was abandoned: no CAP line is taken any more
  std::vector<std::string> capEnabled_;
  std::function<void(std::string_view value)> stsHandler_;  // network thread
  std::string_view lineTags_;  // network thread, while a line is handled
  std::optional<std::time_t> lineTime_;  // the same line's valid "time" tag
  // Network thread only, but for the outcome.
  SaslExchange sasl_;
  std::atomic<LoginOutcome> loginOutcome_{LoginOutcome::kNone};
  std::chrono::milliseconds negotiationTimeout_{kNegotiationTimeout};
  // When the negotiation began, or the login mechanism under way.
  std::chrono::steady_clock::time_point negotiationStart_{};
  bool peerLoopback_ = false;   // network thread
  bool secretPending_ = false;  // `pending` has held a secret since it was last empty

  std::string received_;  // lines still pointed at by held events, the unterminated tail, ...
  size_t consumed_ = 0;   // ... which starts here
  bool skippingLine_ = false;
  // The line being parsed was cut short at a NUL byte.
  bool lineCutAtNul_ = false;
  // Events held back by Post: slots are reused, so a flood allocates no records.
  bool batching_ = true;
  bool feeding_ = false;  // inside FeedReceived
  std::vector<IrcEvent> posted_;
  std::vector<IrcPrefix> postedPrefixes_;
  size_t postedCount_ = 0;
};

// The text shown for a reply the reader has no handler for: its parameters after the first (the
// own nickname), then the trailing one (the parameter introduced by " :"), joined by ": " when
// that begins a sentence of its own (a capital letter) and by a blank when it goes on from
// them. False when there is nothing to show.
bool ReplyText(std::string_view params, std::string& text);

// Fills the handler table with the standard 29 entries, in their fixed order. The network
// thread calls it once when it starts.
void AddIrcHandlers(IrcSession& session);

// Converts every UTF-16 argument with `codePage` and calls `send` with the 8-bit texts; sends
// nothing and returns false when any conversion fails (a code page the system does not offer).
template <typename Send, typename... Texts>
bool SendEncoded(unsigned codePage, Send&& send, const Texts&... texts) {
  std::array<std::string, sizeof...(Texts)> encoded;
  size_t index = 0;
  bool ok = (EncodeText(std::u16string_view(texts), codePage, encoded[index++]) && ...);
  if (!ok) return false;
  std::apply([&](const auto&... bytes) { send(std::string_view(bytes)...); }, encoded);
  return true;
}

}  // namespace zuvek
