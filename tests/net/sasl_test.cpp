// Logging in during registration (SASL PLAIN and EXTERNAL): the bytes the client sends for
// what the server says, the lines it shows, and how the registration ends.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/irc_session.h"
#include "platform/text_format.h"
#include "support/wired_session.h"

namespace zuvek {
namespace {

using namespace std::chrono_literals;
using test::WiredSession;

constexpr const char* kPassword = "secret";
// base64 of "pat\0pat\0secret".
const std::string kPlainPayload = "AUTHENTICATE cGF0AHBhdABzZWNyZXQ=\r\n";
const std::string kFailed = ":irc 904 pat :SASL authentication failed\r\n";
const std::string kLoggedIn =
    ":irc 900 pat pat!u@h pat :You are now logged in as pat\r\n"
    ":irc 903 pat :SASL authentication successful\r\n";

// What the slot logs in with.
enum class Via { kPassword, kCertificate, kBoth };

SaslLogin MakeLogin(Via kind, bool continueWithoutLogin = false, std::string password = kPassword) {
  SaslLogin login;
  if (kind != Via::kCertificate) {
    login.account = "pat";
    login.password = SecretText::FromUtf8(password);
  }
  login.certificate = kind != Via::kPassword;
  login.continueWithoutLogin = continueWithoutLogin;
  return login;
}

// What the session shows ("System" status lines), as UTF-8.
std::vector<std::string> Statuses(const test::FakeEventSink& sink) {
  std::vector<std::string> lines;
  for (const auto& event : sink.Events()) {
    if (event.type != EvStatus) continue;
    lines.push_back(event.text.empty() ? event.rawText.value_or("") : Utf16ToUtf8(event.text));
  }
  return lines;
}

// A session that has sent its registration with `login`; the test sees the bytes after it.
struct Registered {
  explicit Registered(SaslLogin login) {
    // The socketpair's peer is on this machine, like a server on a loopback address.
    wired.session.SetPeerLoopback(true);
    wired.session.SetLogin(std::move(login));
    EXPECT_TRUE(wired.session.SendRegistration("pat", "patu", "Pat", ""));
    EXPECT_EQ(wired.Wire(), "CAP LS 302\r\nNICK pat\r\nUSER patu * 0 :Pat\r\n");
    wired.sink.Clear();
  }
  std::vector<std::string> Statuses() const { return zuvek::Statuses(wired.sink); }
  bool Welcomed() const {
    for (const auto& event : wired.sink.Events()) {
      if (event.type == EvWelcome) return true;
    }
    return false;
  }

  WiredSession wired;
};

struct LoginCase {
  const char* name;
  Via login;
  bool continueWithoutLogin;
  std::string received;
  std::string wire;  // after the registration lines
  std::vector<std::string> statuses;
  LoginOutcome outcome;
};

TEST(Sasl, NegotiationOnTheWire) {
  const std::string lsBoth = ":irc CAP * LS :cap-notify sasl=PLAIN,EXTERNAL\r\n";
  const std::string ackBoth = ":irc CAP * ACK :cap-notify sasl\r\n";
  const std::string requestBoth = "CAP REQ :cap-notify sasl\r\n";
  const std::string plus = "AUTHENTICATE +\r\n";
  const std::string failedLine = "* Login by SASL PLAIN failed: SASL authentication failed";
  const LoginCase cases[] = {
      {"PLAIN: the payload after the server's +, CAP END after 903",
       Via::kPassword,
       false,
       lsBoth + ackBoth + plus + kLoggedIn,
       requestBoth + "AUTHENTICATE PLAIN\r\n" + kPlainPayload + "CAP END\r\n",
       {"* Logged in as pat"},
       LoginOutcome::kLoggedIn},
      {"capabilities NEW during the exchange (one wanted and acknowledged, one refused, one not "
       "wanted) do not end it early",
       Via::kPassword,
       false,
       lsBoth + ackBoth + ":irc CAP pat NEW :chghost\r\n:irc CAP pat NEW :away-notify\r\n" +
           ":irc CAP pat ACK :away-notify\r\n:irc CAP pat NEW :server-time\r\n" +
           ":irc CAP pat NAK :server-time\r\n" + plus + kLoggedIn,
       requestBoth + "AUTHENTICATE PLAIN\r\nCAP REQ :away-notify\r\nCAP REQ :server-time\r\n" +
           kPlainPayload + "CAP END\r\n",
       {"* Logged in as pat"},
       LoginOutcome::kLoggedIn},
      {"a certificate logs in by EXTERNAL, preferred to the password; a prefixed +",
       Via::kBoth,
       false,
       lsBoth + ackBoth + ":irc AUTHENTICATE +\r\n" + kLoggedIn,
       requestBoth + "AUTHENTICATE EXTERNAL\r\n" + plus + "CAP END\r\n",
       {"* Logged in as pat"},
       LoginOutcome::kLoggedIn},
      {"904 ends the registration",
       Via::kPassword,
       false,
       lsBoth + ackBoth + plus + kFailed,
       requestBoth + "AUTHENTICATE PLAIN\r\n" + kPlainPayload + "QUIT\r\n",
       {failedLine},
       LoginOutcome::kRefused},
      {"904 with going on allowed: CAP END",
       Via::kPassword,
       true,
       lsBoth + ackBoth + plus + kFailed,
       requestBoth + "AUTHENTICATE PLAIN\r\n" + kPlainPayload + "CAP END\r\n",
       {failedLine, "* Going on without login"},
       LoginOutcome::kWentOnWithout},
      {"902 nickname locked",
       Via::kPassword,
       false,
       lsBoth + ackBoth + plus + ":irc 902 pat :You must use a nick assigned to you\r\n",
       requestBoth + "AUTHENTICATE PLAIN\r\n" + kPlainPayload + "QUIT\r\n",
       {"* Login by SASL PLAIN failed: You must use a nick assigned to you"},
       LoginOutcome::kRefused},
      {"907 already logged in counts as logged in",
       Via::kPassword,
       false,
       lsBoth + ackBoth + plus + ":irc 907 pat :You have already authenticated using SASL\r\n",
       requestBoth + "AUTHENTICATE PLAIN\r\n" + kPlainPayload + "CAP END\r\n",
       {"You have already authenticated using SASL"},
       LoginOutcome::kLoggedIn},
      {"908 without EXTERNAL, then 904: the password is tried next",
       Via::kBoth,
       false,
       ":irc CAP * LS :sasl\r\n:irc CAP * ACK :sasl\r\n"
       ":irc 908 pat PLAIN :are available SASL mechanisms\r\n" +
           kFailed + plus + kLoggedIn,
       "CAP REQ :sasl\r\nAUTHENTICATE EXTERNAL\r\nAUTHENTICATE PLAIN\r\n" + kPlainPayload +
           "CAP END\r\n",
       {"* The server offers login by SASL PLAIN, not EXTERNAL",
        "* Login by SASL EXTERNAL failed: SASL authentication failed", "* Logged in as pat"},
       LoginOutcome::kLoggedIn},
      {"908 without the only mechanism there is, then 904",
       Via::kCertificate,
       false,
       ":irc CAP * LS :sasl\r\n:irc CAP * ACK :sasl\r\n"
       ":irc 908 pat PLAIN,SCRAM-SHA-256 :are available SASL mechanisms\r\n" +
           kFailed,
       "CAP REQ :sasl\r\nAUTHENTICATE EXTERNAL\r\nQUIT\r\n",
       {"* The server offers login by SASL PLAIN,SCRAM-SHA-256, not EXTERNAL",
        "* Login by SASL EXTERNAL failed: SASL authentication failed"},
       LoginOutcome::kRefused},
      {"LS 302 names the mechanisms: one not listed is not tried",
       Via::kBoth,
       false,
       ":irc CAP * LS :sasl=PLAIN\r\n:irc CAP * ACK :sasl\r\n",
       "CAP REQ :sasl\r\nAUTHENTICATE PLAIN\r\n",
       {},
       LoginOutcome::kPending},
      {"LS 302 without a usable mechanism",
       Via::kPassword,
       false,
       ":irc CAP * LS :cap-notify sasl=EXTERNAL,SCRAM-SHA-256\r\n",
       "QUIT\r\n",
       {"* The server offers login by SASL EXTERNAL,SCRAM-SHA-256, not PLAIN"},
       LoginOutcome::kRefused},
      {"LS 302 without a usable mechanism, going on: the rest is still asked for",
       Via::kBoth,
       true,
       ":irc CAP * LS :cap-notify sasl=SCRAM-SHA-256\r\n:irc CAP * ACK :cap-notify\r\n",
       "CAP REQ :cap-notify\r\nCAP END\r\n",
       {"* The server offers login by SASL SCRAM-SHA-256, not EXTERNAL, PLAIN",
        "* Going on without login"},
       LoginOutcome::kWentOnWithout},
      {"no sasl offered",
       Via::kPassword,
       false,
       ":irc CAP * LS :cap-notify\r\n",
       "QUIT\r\n",
       {"* The server offers no login by SASL"},
       LoginOutcome::kRefused},
      {"no sasl offered, a certificate alone: it was shown in the handshake, that is all",
       Via::kCertificate,
       false,
       ":irc CAP * LS :cap-notify\r\n",
       "CAP REQ :cap-notify\r\n",
       {"* The server offers no login by SASL; the client certificate was shown in the TLS "
        "handshake only"},
       LoginOutcome::kWentOnWithout},
      {"no sasl offered, going on",
       Via::kPassword,
       true,
       ":irc CAP * LS :multi-prefix\r\n",
       "CAP REQ :multi-prefix\r\n",
       {"* The server offers no login by SASL", "* Going on without login"},
       LoginOutcome::kWentOnWithout},
      {"sasl refused (NAK)",
       Via::kPassword,
       false,
       ":irc CAP * LS :sasl\r\n:irc CAP * NAK :sasl\r\n",
       "CAP REQ :sasl\r\nQUIT\r\n",
       {"* The server refused to start a login by SASL"},
       LoginOutcome::kRefused},
      {"a challenge where + belongs: aborted",
       Via::kPassword,
       false,
       lsBoth + ackBoth + "AUTHENTICATE Zm9v\r\n" + ":irc 906 pat :SASL authentication aborted\r\n",
       requestBoth + "AUTHENTICATE PLAIN\r\nAUTHENTICATE *\r\nQUIT\r\n",
       {"* Login by SASL PLAIN given up: the server's answer made no sense"},
       LoginOutcome::kRefused},
      {"a second challenge after the payload, going on; the late 906 shows nothing",
       Via::kPassword,
       true,
       lsBoth + ackBoth + plus + plus + ":irc 906 pat :SASL authentication aborted\r\n",
       requestBoth + "AUTHENTICATE PLAIN\r\n" + kPlainPayload + "AUTHENTICATE *\r\nCAP END\r\n",
       {"* Login by SASL PLAIN given up: the server's answer made no sense",
        "* Going on without login"},
       LoginOutcome::kWentOnWithout},
      {"905 too long",
       Via::kPassword,
       false,
       lsBoth + ackBoth + plus + ":irc 905 pat :SASL message too long\r\n",
       requestBoth + "AUTHENTICATE PLAIN\r\n" + kPlainPayload + "QUIT\r\n",
       {"* Login by SASL PLAIN failed: SASL message too long"},
       LoginOutcome::kRefused},
  };
  for (const LoginCase& c : cases) {
    SCOPED_TRACE(c.name);
    Registered registered(MakeLogin(c.login, c.continueWithoutLogin));
    registered.wired.session.FeedReceived(c.received);
    EXPECT_EQ(registered.wired.Wire(), c.wire);
    EXPECT_EQ(registered.Statuses(), c.statuses);
    EXPECT_EQ(registered.wired.session.LastLoginOutcome(), c.outcome);
    const bool ended = c.outcome == LoginOutcome::kRefused;
    EXPECT_EQ(registered.wired.session.IsConnected(), !ended);
    for (const auto& event : registered.wired.sink.Descriptions()) {
      EXPECT_EQ(event.find(kPassword), std::string::npos) << event;
    }
  }
}

// A server that never answers CAP at all registers as it always did: the welcome tells that no
// login will come.
TEST(Sasl, ServerWithoutCapabilities) {
  const std::string noCap =
      ":irc 421 pat CAP :Unknown command\r\n:irc 001 pat :Welcome to the network\r\n";
  {
    Registered required(MakeLogin(Via::kPassword));
    required.wired.session.FeedReceived(noCap);
    EXPECT_EQ(required.wired.Wire(), "QUIT\r\n");
    EXPECT_FALSE(required.Welcomed());
    EXPECT_FALSE(required.wired.session.IsConnected());
    EXPECT_EQ(required.wired.session.LastLoginOutcome(), LoginOutcome::kRefused);
  }
  {
    Registered optional(MakeLogin(Via::kPassword, true));
    optional.wired.session.FeedReceived(noCap);
    EXPECT_EQ(optional.wired.Wire(), "");  // no CAP END to a server that does not know CAP
    EXPECT_TRUE(optional.Welcomed());
    EXPECT_EQ(optional.Statuses(), (std::vector<std::string>{"CAP: Unknown command",
                                                             "* The server offers no login by SASL",
                                                             "* Going on without login"}));
    EXPECT_EQ(optional.wired.session.NegotiationDeadline(), std::nullopt);
  }
  {
    Registered certificate(MakeLogin(Via::kCertificate));
    certificate.wired.session.FeedReceived(noCap);
    EXPECT_EQ(certificate.wired.Wire(), "");
    EXPECT_TRUE(certificate.Welcomed());
    EXPECT_EQ(certificate.wired.session.LastLoginOutcome(), LoginOutcome::kWentOnWithout);
  }
  {
    Registered none{SaslLogin()};
    none.wired.session.FeedReceived(noCap);
    EXPECT_EQ(none.wired.Wire(), "");
    EXPECT_TRUE(none.Welcomed());
    EXPECT_EQ(none.wired.session.LastLoginOutcome(), LoginOutcome::kNone);
    EXPECT_EQ(none.wired.session.NegotiationDeadline(), std::nullopt);
  }
}

std::string DecodeBase64(const std::string& text) {
  std::string bytes(text.size(), '\0');
  const int length =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                      reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  if (length < 0) return "(not base64)";
  // EVP_DecodeBlock counts the padding as zero bytes.
  size_t padding = 0;
  for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) ++padding;
  bytes.resize(static_cast<size_t>(length) - padding);
  return bytes;
}

// The payload in lines of 400 base64 characters, "+" after a last one of exactly 400.
TEST(Sasl, LongPasswordsCrossTheChunks) {
  struct Case {
    size_t passwordBytes;  // the payload is 8 bytes more ("pat\0pat\0")
    std::vector<size_t> chunks;
    bool plusAfter;
  } cases[] = {
      {292, {400}, true},                   // 300 bytes: 400 characters exactly
      {293, {400, 4}, false},               // one byte more spills into a second line
      {592, {400, 400}, true},              // 600 bytes: two full lines
      {1000, {400, 400, 400, 144}, false},  // 1008 bytes: 1344 characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.passwordBytes);
    std::string password;
    for (size_t i = 0; i < c.passwordBytes; ++i) password += static_cast<char>('a' + i % 26);
    Registered registered(MakeLogin(Via::kPassword, false, password));
    registered.wired.session.FeedReceived(
        ":irc CAP * LS :sasl\r\n:irc CAP * ACK :sasl\r\nAUTHENTICATE +\r\n");
    std::string wire = registered.wired.Wire();
    const std::string head = "CAP REQ :sasl\r\nAUTHENTICATE PLAIN\r\n";
    ASSERT_TRUE(wire.starts_with(head)) << wire;
    wire.erase(0, head.size());
    std::string joined;
    std::vector<size_t> chunks;
    bool plus = false;
    for (size_t end; (end = wire.find("\r\n")) != std::string::npos; wire.erase(0, end + 2)) {
      const std::string line = wire.substr(0, end);
      ASSERT_TRUE(line.starts_with("AUTHENTICATE ")) << line;
      const std::string argument = line.substr(13);
      ASSERT_FALSE(plus) << "nothing after the closing +";
      if (argument == "+") {
        plus = true;
        continue;
      }
      chunks.push_back(argument.size());
      joined += argument;
    }
    EXPECT_EQ(chunks, c.chunks);
    EXPECT_EQ(plus, c.plusAfter);
    EXPECT_EQ(DecodeBase64(joined), std::string("pat\0pat\0", 8) + password);
  }
}

// A server that stops answering during the negotiation: after the limit the client ends it,
// and only then.
TEST(Sasl, NegotiationWithoutAnswerEndsAtTheDeadline) {
  struct Case {
    const char* name;
    bool login;
    bool continueWithoutLogin;
    std::string received;
    std::string wire;  // at the deadline
    std::vector<std::string> statuses;
    bool connected;
  } cases[] = {
      {"no login: an ACK that never comes",
       false,
       false,
       ":irc CAP * LS :cap-notify\r\n",
       "CAP END\r\n",
       {"* The server did not finish negotiating capabilities within 30 seconds; going on"},
       true},
      {"no login: no answer to CAP LS at all",
       false,
       false,
       "",
       "CAP END\r\n",
       {"* The server did not finish negotiating capabilities within 30 seconds; going on"},
       true},
      {"login: no + after AUTHENTICATE",
       true,
       false,
       ":irc CAP * LS :sasl\r\n:irc CAP * ACK :sasl\r\n",
       "AUTHENTICATE *\r\nQUIT\r\n",
       {"* Login by SASL PLAIN got no answer within 30 seconds"},
       false},
      {"login: no 90x after the payload, going on",
       true,
       true,
       ":irc CAP * LS :sasl\r\n:irc CAP * ACK :sasl\r\nAUTHENTICATE +\r\n",
       "AUTHENTICATE *\r\nCAP END\r\n",
       {"* Login by SASL PLAIN got no answer within 30 seconds", "* Going on without login"},
       true},
      {"login: no ACK",
       true,
       false,
       ":irc CAP * LS :sasl\r\n",
       "QUIT\r\n",
       {"* Login by SASL PLAIN got no answer within 30 seconds"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Registered registered(c.login ? MakeLogin(Via::kPassword, c.continueWithoutLogin)
                                  : SaslLogin());
    IrcSession& session = registered.wired.session;
    session.FeedReceived(c.received);
    registered.wired.Wire();
    registered.wired.sink.Clear();
    // Lines that are no step of the negotiation do not put it off.
    const auto deadline = session.NegotiationDeadline();
    ASSERT_TRUE(deadline.has_value());
    session.FeedReceived(":irc NOTICE * :*** Looking up your hostname\r\nPING :irc\r\n");
    EXPECT_EQ(session.NegotiationDeadline(), deadline);
    EXPECT_EQ(registered.wired.Wire(), "PONG irc\r\n");

    session.CheckNegotiationDeadline(*deadline - 1ms);
    EXPECT_EQ(registered.wired.Wire(), "");
    registered.wired.sink.Clear();
    session.CheckNegotiationDeadline(*deadline);
    EXPECT_EQ(registered.wired.Wire(), c.wire);
    EXPECT_EQ(registered.Statuses(), c.statuses);
    EXPECT_EQ(session.IsConnected(), c.connected);
    EXPECT_EQ(session.NegotiationDeadline(), std::nullopt);
    EXPECT_EQ(session.LastLoginOutcome(), !c.login                 ? LoginOutcome::kNone
                                          : c.continueWithoutLogin ? LoginOutcome::kWentOnWithout
                                                                   : LoginOutcome::kTimedOut);
  }
}

// The limit counts from the start of the negotiation, however busy the server keeps it, and
// once more from the start of the login; the end of the negotiation stops it.
TEST(Sasl, TheLimitCountsFromTheStartNotFromTheLastLine) {
  Registered registered(MakeLogin(Via::kPassword));
  IrcSession& session = registered.wired.session;
  session.SetNegotiationTimeout(10min);
  const auto negotiation = session.NegotiationDeadline();
  ASSERT_TRUE(negotiation.has_value());
  const auto fedLater = [&](const char* line) {
    std::this_thread::sleep_for(2ms);  // steady_clock moves on
    session.FeedReceived(line);
    return session.NegotiationDeadline();
  };
  for (const char* line : {":irc CAP * LS * :multi-prefix\r\n", ":irc CAP * LS * :away-notify\r\n",
                           ":irc CAP * LS :sasl\r\n", ":irc NOTICE * :*** Checking ident\r\n"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(fedLater(line), negotiation);
  }
  // The ACK starts the login: AUTHENTICATE PLAIN.
  const auto login = fedLater(":irc CAP * ACK :multi-prefix away-notify sasl\r\n");
  ASSERT_TRUE(login.has_value());
  EXPECT_GT(*login, *negotiation);
  for (const char* line : {"AUTHENTICATE +\r\n", ":irc 900 pat pat!u@h pat :Logged in\r\n"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(fedLater(line), login);
  }
  session.FeedReceived(":irc 903 pat :SASL authentication successful\r\n");
  EXPECT_EQ(session.NegotiationDeadline(), std::nullopt);
  session.CheckNegotiationDeadline(*login + 1h);
  EXPECT_EQ(registered.wired.Wire(),
            "CAP REQ :multi-prefix away-notify sasl\r\nAUTHENTICATE PLAIN\r\n" + kPlainPayload +
                "CAP END\r\n");
}

// A server that keeps sending a list that never ends is given up at the limit all the same.
TEST(Sasl, AnEndlessListEndsAtTheLimit) {
  Registered registered{SaslLogin()};
  IrcSession& session = registered.wired.session;
  const auto deadline = session.NegotiationDeadline();
  ASSERT_TRUE(deadline.has_value());
  for (int line = 0; line < 90; ++line) {
    session.FeedReceived(":irc CAP * LS * :multi-prefix\r\n");
    session.CheckNegotiationDeadline(*deadline - 1ms);
  }
  EXPECT_EQ(registered.wired.Wire(), "");
  session.CheckNegotiationDeadline(*deadline);
  EXPECT_EQ(registered.wired.Wire(), "CAP END\r\n");
  EXPECT_EQ(
      registered.Statuses(),
      std::vector<std::string>{
          "* The server did not finish negotiating capabilities within 30 seconds; going on"});
}

// PLAIN carries the password itself: it goes over TLS, to a loopback address, or where the slot
// allows it. Elsewhere a login the slot requires ends the connection while the negotiation
// holds the registration, and one it may go on without leaves a registration without login.
// A plain port's sts policy comes first: it may lead to TLS, where the login can be made.
TEST(Sasl, PlainOnlyWhereNobodyOnTheWayCanReadIt) {
  struct Case {
    const char* name;
    SessionMode mode;
    bool loopback;
    bool allowPlain;
    bool continueWithoutLogin;
    std::string wire;
    std::vector<std::string> statuses;
    LoginOutcome outcome;
  };
  const std::string registration = "CAP LS 302\r\nNICK pat\r\nUSER patu * 0 :Pat\r\n";
  const std::string login = "CAP REQ :sasl\r\nAUTHENTICATE PLAIN\r\n" + kPlainPayload;
  const std::string notTried =
      "* Login by SASL PLAIN not tried: the connection is not encrypted, so the password could "
      "be read on the way (use TLS, or \"Allow login without encryption\")";
  const Case cases[] = {
      {"plain to another machine: QUIT before anything is registered",
       SessionMode::Plain,
       false,
       false,
       false,
       registration + "QUIT\r\n",
       {notTried},
       LoginOutcome::kRefused},
      {"plain to another machine, going on: registered without login",
       SessionMode::Plain,
       false,
       false,
       true,
       registration + "CAP END\r\n",
       {notTried, "* Going on without login"},
       LoginOutcome::kWentOnWithout},
      {"plain to another machine, allowed by the slot",
       SessionMode::Plain,
       false,
       true,
       false,
       registration + login,
       {},
       LoginOutcome::kPending},
      {"plain to a loopback address",
       SessionMode::Plain,
       true,
       false,
       false,
       registration + login,
       {},
       LoginOutcome::kPending},
      {"TLS",
       SessionMode::Secure,
       false,
       false,
       false,
       registration + login,
       {},
       LoginOutcome::kPending},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WiredSession wired(c.mode);
    wired.session.SetPeerLoopback(c.loopback);
    SaslLogin slot = MakeLogin(Via::kPassword, c.continueWithoutLogin);
    slot.allowPlainWithoutEncryption = c.allowPlain;
    wired.session.SetLogin(std::move(slot));
    const bool refused = c.outcome == LoginOutcome::kRefused;
    EXPECT_TRUE(wired.session.SendRegistration("pat", "patu", "Pat", ""));
    wired.session.FeedReceived(":irc CAP * LS :sasl\r\n:irc CAP * ACK :sasl\r\nAUTHENTICATE +\r\n");
    wired.session.FlushPending();
    EXPECT_EQ(wired.Wire(), c.wire);
    EXPECT_EQ(Statuses(wired.sink), c.statuses);
    EXPECT_EQ(wired.session.LastLoginOutcome(), c.outcome);
    EXPECT_EQ(wired.session.IsConnected(), !refused);
  }
  WiredSession upgraded;
  upgraded.session.SetStsHandler([&](std::string_view) { upgraded.session.DropConnection(); });
  upgraded.session.SetLogin(MakeLogin(Via::kPassword));
  ASSERT_TRUE(upgraded.session.SendRegistration("pat", "patu", "Pat", ""));
  upgraded.Wire();
  upgraded.session.FeedReceived(":irc CAP * LS :sts=port=6697 sasl\r\n");
  EXPECT_EQ(upgraded.Wire(), "");
  EXPECT_EQ(Statuses(upgraded.sink), std::vector<std::string>{});
  EXPECT_EQ(upgraded.session.LastLoginOutcome(), LoginOutcome::kPending);
}

// Without a login nothing is asked for, and the server's 90x lines read as they always did.
TEST(Sasl, NoLoginAsksForNone) {
  for (SaslLogin login : {SaslLogin(), MakeLogin(Via::kPassword, false, "")}) {
    Registered registered(std::move(login));
    registered.wired.session.FeedReceived(":irc CAP * LS :sasl=PLAIN\r\n");
    EXPECT_EQ(registered.wired.Wire(), "CAP END\r\n");
    registered.wired.session.FeedReceived(":irc 904 pat :SASL authentication failed\r\n");
    EXPECT_EQ(registered.Statuses(), std::vector<std::string>{"SASL authentication failed"});
    EXPECT_EQ(registered.wired.session.LastLoginOutcome(), LoginOutcome::kNone);
  }
}

}  // namespace
}  // namespace zuvek
