// Logging in to an account while registering (IRCv3 SASL, PLAIN and EXTERNAL), inside the
// capability negotiation, which holds the registration until CAP END:
//
//   C: CAP REQ :... sasl                 S: CAP * ACK :... sasl
//   C: AUTHENTICATE PLAIN                S: AUTHENTICATE +
//   C: AUTHENTICATE <base64 of "account\0account\0password">, 400 characters a line, and
//      "AUTHENTICATE +" after a last line of exactly 400 (EXTERNAL: "AUTHENTICATE +" alone)
//   S: 900 <nick> <mask> <account> :You are now logged in as ...   903 <nick> :... successful
//   C: CAP END
//
// 902 (nickname locked), 904 (refused), 905 (too long) and 906 (aborted) fail the login; 908
// lists the server's mechanisms; 907 says the client is logged in already. The negotiation has
// kNegotiationTimeout from its start, and each mechanism tried as long from its own.
//
// PLAIN carries the password itself, so it goes only where nobody else can read it: over TLS,
// or to a loopback address, unless the slot allows it anyway.
#include "net/sasl.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

#include "net/irc_params.h"
#include "net/irc_session.h"
#include "platform/text_format.h"
#include "store/strings.h"

namespace zuvek {

namespace {

// What a server line says, in UTF-16 from the server's code page.
std::u16string ServerText(std::string_view bytes, unsigned codePage) {
  std::u16string text;
  if (!DecodeText(bytes, codePage, text)) text.clear();
  return text;
}

std::u16string Line(unsigned id, std::string_view first = {}, std::u16string_view second = {}) {
  return FormatText(std::u16string_view(LoadString(id)), Utf8ToUtf16(first), second);
}

// An AUTHENTICATE line carries at most this many base64 characters.
constexpr size_t kAuthenticateChunk = 400;

}  // namespace

std::vector<std::string> SaslLogin::Mechanisms() const {
  std::vector<std::string> mechanisms;
  if (certificate) mechanisms.emplace_back("EXTERNAL");
  if (!account.empty() && !password.empty()) mechanisms.emplace_back("PLAIN");
  return mechanisms;
}

void SaslExchange::Reset() {
  login = SaslLogin();
  step = SaslStep::kIdle;
  mechanisms.clear();
  tried = 0;
  serverMechanisms.clear();
}

bool ListsMechanism(std::string_view list, std::string_view mechanism) {
  std::string_view rest = list;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    if (rest.substr(0, comma) == mechanism) return true;
    if (comma == rest.npos) break;
    rest.remove_prefix(comma + 1);
  }
  return false;
}

void IrcSession::SetLogin(SaslLogin login) {
  sasl_.Reset();
  sasl_.mechanisms = login.Mechanisms();
  sasl_.login = std::move(login);
  const bool wanted = !sasl_.mechanisms.empty();
  sasl_.step = wanted ? SaslStep::kAwaitingList : SaslStep::kIdle;
  loginOutcome_ = wanted ? LoginOutcome::kPending : LoginOutcome::kNone;
}

bool IrcSession::PlainLoginAllowed() const {
  return Mode() == SessionMode::Secure || peerLoopback_ || sasl_.login.allowPlainWithoutEncryption;
}

void IrcSession::SetNegotiationTimeout(std::chrono::milliseconds timeout) {
  std::lock_guard guard(lock_);
  negotiationTimeout_ = timeout;
}

std::optional<std::chrono::steady_clock::time_point> IrcSession::NegotiationDeadline() const {
  std::lock_guard guard(lock_);
  if (!capNegotiating_) return std::nullopt;
  return negotiationStart_ + negotiationTimeout_;
}

void IrcSession::StartNegotiationClock() {
  std::lock_guard guard(lock_);
  negotiationStart_ = std::chrono::steady_clock::now();
}

void IrcSession::PostStatus(std::u16string text) {
  IrcEvent status;
  status.type = EvStatus;
  status.text = std::move(text);
  Post(status);
}

void IrcSession::CheckNegotiationDeadline(std::chrono::steady_clock::time_point now) {
  const auto deadline = NegotiationDeadline();
  if (!deadline || now < *deadline) return;
  if (sasl_.step == SaslStep::kIdle) {
    PostStatus(LoadString(kStrCapTimedOut));
  } else {
    const bool authenticating =
        sasl_.step == SaslStep::kMechanismSent || sasl_.step == SaslStep::kPayloadSent;
    // The login in hand, or the one it would have begun with.
    const std::string mechanism = authenticating ? sasl_.Mechanism() : sasl_.mechanisms.front();
    if (authenticating) SendLine("AUTHENTICATE *\r\n", {});
    FailLogin(Line(kStrLoginTimedOut, mechanism), LoginOutcome::kTimedOut);
  }
  EndCapabilityNegotiation();
}

void IrcSession::FailLogin(std::u16string line, LoginOutcome failure) {
  PostStatus(std::move(line));
  const bool goOn = sasl_.login.continueWithoutLogin;
  sasl_.Reset();
  if (goOn) {
    loginOutcome_ = LoginOutcome::kWentOnWithout;
    PostStatus(LoadString(kStrGoingOnWithoutLogin));
    return;
  }
  // Registering without the login the slot requires would show the user where they did not
  // want to be seen.
  loginOutcome_ = failure;
  DeliverPosted();
  SendQuit();
  Close();
}

void IrcSession::LoginNotOffered() {
  const std::vector<std::string> all = sasl_.login.Mechanisms();
  if (std::find(all.begin(), all.end(), "PLAIN") != all.end()) {
    FailLogin(LoadString(kStrLoginNotOffered), LoginOutcome::kRefused);
    return;
  }
  // A certificate alone has done its part in the handshake: networks that know their users by
  // its fingerprint ask for nothing more.
  sasl_.Reset();
  loginOutcome_ = LoginOutcome::kWentOnWithout;
  PostStatus(LoadString(kStrLoginByHandshakeOnly));
}

void IrcSession::AddLoginRequest(const std::vector<std::pair<std::string, std::string>>& offered,
                                 std::string& wanted) {
  if (sasl_.step != SaslStep::kAwaitingList) return;
  // Decided here, not before registering: a plain port's sts value, handed over first, may
  // still lead to TLS. The negotiation holds the registration, so a QUIT now registers nobody.
  if (!PlainLoginAllowed()) {
    std::erase(sasl_.mechanisms, "PLAIN");
    if (sasl_.mechanisms.empty()) {
      FailLogin(LoadString(kStrLoginNotEncrypted), LoginOutcome::kRefused);
      return;
    }
  }
  const auto sasl =
      std::find_if(offered.begin(), offered.end(), [](const auto& c) { return c.first == "sasl"; });
  if (sasl == offered.end()) {
    LoginNotOffered();
    return;
  }
  // "sasl=PLAIN,EXTERNAL" (CAP LS 302) names the mechanisms; a bare "sasl" leaves them to try.
  const std::string& listed = sasl->second;
  if (!listed.empty()) {
    std::string wantedOnes;
    for (const std::string& mechanism : sasl_.mechanisms) {
      wantedOnes += (wantedOnes.empty() ? "" : ", ") + mechanism;
    }
    std::erase_if(sasl_.mechanisms, [&](const auto& m) { return !ListsMechanism(listed, m); });
    if (sasl_.mechanisms.empty()) {
      FailLogin(Line(kStrLoginNoMechanism, listed, Utf8ToUtf16(wantedOnes)),
                LoginOutcome::kRefused);
      return;
    }
  }
  if (!wanted.empty()) wanted += ' ';
  wanted += "sasl";
  sasl_.step = SaslStep::kRequested;
}

bool IrcSession::LoginUnderWay() const {
  return sasl_.step == SaslStep::kMechanismSent || sasl_.step == SaslStep::kPayloadSent;
}

bool IrcSession::StartLogin(bool acknowledged) {
  if (sasl_.step != SaslStep::kRequested) return false;
  if (!acknowledged) {
    FailLogin(LoadString(kStrLoginRefused), LoginOutcome::kRefused);
    return false;
  }
  sasl_.step = SaslStep::kMechanismSent;
  StartNegotiationClock();
  SendLine("AUTHENTICATE %s\r\n", {sasl_.Mechanism()});
  return true;
}

void IrcSession::ProcessAuthenticate(const char* params) {
  if (sasl_.step != SaslStep::kMechanismSent && sasl_.step != SaslStep::kPayloadSent) return;
  std::string_view rest = params;
  std::string_view challenge;
  NextParam(rest, challenge);
  if (sasl_.step == SaslStep::kMechanismSent && challenge == "+") {
    SendAuthenticatePayload();
    return;
  }
  // PLAIN and EXTERNAL take one empty challenge and nothing more.
  const std::string mechanism = sasl_.Mechanism();
  SendLine("AUTHENTICATE *\r\n", {});
  FailLogin(Line(kStrLoginGarbled, mechanism), LoginOutcome::kRefused);
  EndCapabilityNegotiation();
}

void IrcSession::SendAuthenticatePayload() {
  // EXTERNAL: empty, the server takes the identity from the certificate. PLAIN: authorization
  // identity, authentication identity and password, the account being both identities.
  // The payload and its base64 live in secure pages of their own, wiped when they go.
  SecureBuffer payload;
  size_t size = 0;
  if (sasl_.Mechanism() == "PLAIN") {
    const std::string_view account = sasl_.login.account;
    const std::string_view password = sasl_.login.password.Utf8();
    size = 2 * account.size() + password.size() + 2;
    payload = SecureBuffer(size);
    char* at = payload.Data();
    at = std::copy(account.begin(), account.end(), at);
    *at++ = '\0';
    at = std::copy(account.begin(), account.end(), at);
    *at++ = '\0';
    std::copy(password.begin(), password.end(), at);
  }
  SecureBuffer encoded(4 * ((size + 2) / 3) + 1);
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.Data()),
                                     reinterpret_cast<const unsigned char*>(payload.Data()),
                                     static_cast<int>(size));
  const std::string_view lines(encoded.Data(), static_cast<size_t>(length));
  for (size_t at = 0; at < lines.size(); at += kAuthenticateChunk) {
    SendSecretLine("AUTHENTICATE %s\r\n", lines.substr(at, kAuthenticateChunk));
  }
  if (lines.size() % kAuthenticateChunk == 0) SendLine("AUTHENTICATE +\r\n", {});
  sasl_.step = SaslStep::kPayloadSent;
}

bool IrcSession::ProcessLoginReply(const char* command, const char* params) {
  if (std::strcmp(command, "001") == 0) {
    // Welcomed: whatever was not negotiated will not be.
    {
      std::lock_guard guard(lock_);
      capNegotiating_ = false;
    }
    if (sasl_.step == SaslStep::kIdle) return false;
    LoginNotOffered();
    return !IsConnected();
  }
  std::string_view rest = params;
  std::string_view nick;
  std::string_view first;
  NextParam(rest, nick);
  if (std::strcmp(command, "421") == 0) {
    // A server that does not know CAP registers as servers always did; its welcome tells.
    if (NextParam(rest, first) && first == "CAP") {
      std::lock_guard guard(lock_);
      capNegotiating_ = false;
    }
    return false;
  }
  if (command[0] != '9' || command[1] != '0' || command[2] < '0' || command[2] > '8' ||
      command[3] != '\0') {
    return false;
  }
  const char code = command[2];
  if (code == '0') {  // 900 <nick> <mask> <account> :You are now logged in as <account>
    std::string_view account;
    if (!NextParam(rest, first) || !NextParam(rest, account)) return false;
    PostStatus(FormatText(std::u16string_view(LoadString(kStrLoggedInAs)),
                          ServerText(account, CodePage())));
    return true;
  }
  if (code == '1') {  // 901 <nick> <mask> :You are now logged out
    PostStatus(LoadString(kStrLoggedOut));
    return true;
  }
  if (sasl_.step != SaslStep::kMechanismSent && sasl_.step != SaslStep::kPayloadSent) {
    // A late answer to a login that is over (906 after an abort) has been told already.
    return loginOutcome_.load() != LoginOutcome::kNone;
  }
  const std::string mechanism = sasl_.Mechanism();
  switch (code) {
    case '3':  // 903 success
    case '7':  // 907 logged in already: told as the server says it
      sasl_.Reset();
      loginOutcome_ = LoginOutcome::kLoggedIn;
      EndCapabilityNegotiation();
      return code == '3';
    case '8':  // 908 <nick> <mechanisms> :are available SASL mechanisms
      if (NextParam(rest, first)) {
        sasl_.serverMechanisms = first;
        if (!ListsMechanism(first, mechanism)) {
          PostStatus(Line(kStrLoginNoMechanism, first, Utf8ToUtf16(mechanism)));
        }
      }
      return true;
    default:
      break;
  }
  std::string reason;
  ReplyText(params, reason);
  std::u16string line = Line(kStrLoginFailed, mechanism, ServerText(reason, CodePage()));
  // A certificate the account does not know can still leave the password to try.
  if (code == '4') {
    while (++sasl_.tried < sasl_.mechanisms.size()) {
      if (!sasl_.serverMechanisms.empty() &&
          !ListsMechanism(sasl_.serverMechanisms, sasl_.Mechanism())) {
        continue;
      }
      PostStatus(std::move(line));
      sasl_.step = SaslStep::kMechanismSent;
      StartNegotiationClock();
      SendLine("AUTHENTICATE %s\r\n", {sasl_.Mechanism()});
      return true;
    }
  }
  FailLogin(std::move(line), LoginOutcome::kRefused);
  EndCapabilityNegotiation();
  return true;
}

}  // namespace zuvek
