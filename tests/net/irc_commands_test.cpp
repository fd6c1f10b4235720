// The outgoing side over a real socketpair: exact bytes on the wire, both send modes, closing,
// registration, the command buffer bound, and the line-break safety of arguments.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/irc_session.h"
#include "net/network_thread.h"
#include "net/traffic_counters.h"
#include "platform/fd_socket.h"
#include "platform/text_format.h"
#include "support/wired_session.h"

namespace zuvek {
namespace {

using test::WiredSession;
using namespace std::chrono_literals;
using namespace std::string_literals;

struct CommandCase {
  const char* name;
  std::function<int(IrcSession&)> send;
  std::string wire;
};

const std::vector<CommandCase>& Commands() {
  static const std::vector<CommandCase> cases = {
      {"Privmsg", [](IrcSession& s) { return s.SendPrivmsg("#x", "hello there"); },
       "PRIVMSG #x :hello there\r\n"},
      {"Notice", [](IrcSession& s) { return s.SendNotice("bob", "\x01VERSION Zuvek\x01"); },
       "NOTICE bob :\x01VERSION Zuvek\x01\r\n"},
      {"Join", [](IrcSession& s) { return s.SendJoin("#x"); }, "JOIN #x\r\n"},
      {"Part", [](IrcSession& s) { return s.SendPart("#x"); }, "PART #x\r\n"},
      {"Kick", [](IrcSession& s) { return s.SendKick("#x", "bob"); }, "KICK #x bob\r\n"},
      {"Raw", [](IrcSession& s) { return s.SendRaw("LIST >10"); }, "LIST >10\r\n"},
      {"ModeWithArgument", [](IrcSession& s) { return s.SendMode("#x", "+o", "bob"); },
       "MODE #x +o bob\r\n"},
      {"ModeWithoutArgument", [](IrcSession& s) { return s.SendMode("#x", "+m"); },
       "MODE #x +m\r\n"},
      {"UserMode", [](IrcSession& s) { return s.SendUserMode("+i"); }, "MODE pat +i\r\n"},
      {"Info", [](IrcSession& s) { return s.SendInfo("bob", "irc.example"); },
       "INFO bob irc.example\r\n"},
      {"Nick", [](IrcSession& s) { return s.SendNick("patrick"); }, "NICK patrick\r\n"},
      {"AwayWithText", [](IrcSession& s) { return s.SendAway("lunch"); }, "AWAY :lunch\r\n"},
      {"AwayEmpty", [](IrcSession& s) { return s.SendAway(""); }, "AWAY\r\n"},
      {"Whois", [](IrcSession& s) { return s.SendWhois("bob"); }, "WHOIS bob\r\n"},
      {"Topic", [](IrcSession& s) { return s.SendTopic("#x", "new topic"); },
       "TOPIC #x :new topic\r\n"},
      {"QueryTopic", [](IrcSession& s) { return s.QueryTopic("#x"); }, "TOPIC #x\r\n"},
      {"QuitWithReason", [](IrcSession& s) { return s.SendQuit("Zuvek - bye bye!"); },
       "QUIT :Zuvek - bye bye!\r\n"},
      {"QuitWithoutReason", [](IrcSession& s) { return s.SendQuit(); }, "QUIT\r\n"},
      {"Pong", [](IrcSession& s) { return s.SendPong("irc.example"); }, "PONG irc.example\r\n"},
      {"EightBitTextAsIs", [](IrcSession& s) { return s.SendPrivmsg("#x", "\xEF\xF0\xE8"); },
       "PRIVMSG #x :\xEF\xF0\xE8\r\n"},
  };
  return cases;
}

TEST(Commands, PlainModeWritesEachLineExactly) {
  for (const auto& c : Commands()) {
    WiredSession wired(SessionMode::Plain);
    wired.session.SetOwnNick("pat");
    const uint32_t sentBefore = Traffic().sentSession.load();
    EXPECT_EQ(c.send(wired.session), static_cast<int>(c.wire.size())) << c.name;
    EXPECT_EQ(wired.Wire(), c.wire) << c.name;
    EXPECT_EQ(Traffic().sentSession.load() - sentBefore, c.wire.size()) << c.name;
  }
}

TEST(Commands, SecureModeQueuesUntilFlushed) {
  for (const auto& c : Commands()) {
    WiredSession wired(SessionMode::Secure);
    wired.session.SetOwnNick("pat");
    wired.session.SendEvent().Reset();
    EXPECT_EQ(c.send(wired.session), 1) << c.name;
    EXPECT_TRUE(wired.session.SendEvent().IsSet()) << c.name;
    EXPECT_EQ(wired.Wire(), "") << c.name;
    EXPECT_EQ(wired.session.FlushPending(), static_cast<int>(c.wire.size())) << c.name;
    EXPECT_FALSE(wired.session.HasPending());
    EXPECT_EQ(wired.Wire(), c.wire) << c.name;
  }
}

TEST(Commands, DisconnectedSessionSendsNothing) {
  IrcSession session;
  session.SetOwnNick("pat");
  for (const auto& c : Commands()) EXPECT_EQ(c.send(session), 0) << c.name;
  EXPECT_EQ(session.SendCommand("X\r\n", 3), 0);
  EXPECT_FALSE(session.HasPending());
}

TEST(Commands, AfterCloseEveryOperationIsANoOp) {
  for (auto mode : {SessionMode::Plain, SessionMode::Secure}) {
    WiredSession wired(mode);
    wired.session.Close();
    EXPECT_FALSE(wired.session.IsConnected());
    for (const auto& c : Commands()) EXPECT_EQ(c.send(wired.session), 0) << c.name;
    EXPECT_EQ(wired.WireToEnd(2s), "");
  }
}

TEST(Commands, UserModeFollowsTheConfirmedNickname) {
  WiredSession wired;
  wired.session.SetOwnNick("pat");
  wired.session.FeedReceived(":pat!p@h NICK :patrick\r\n");
  wired.session.SendUserMode("+w");
  EXPECT_EQ(wired.Wire(), "MODE patrick +w\r\n");
}

TEST(Commands, UserModeWithoutOwnNickSendsNothing) {
  WiredSession wired;
  EXPECT_EQ(wired.session.SendUserMode("+i"), 0);
  EXPECT_EQ(wired.Wire(), "");
}

// CR, LF or NUL inside an argument must never end the command early and start another.
TEST(Safety, LineBreaksInUserTextNeverSplitACommand) {
  struct Case {
    std::function<int(IrcSession&)> send;
    std::string wire;
  } cases[] = {
      {[](IrcSession& s) { return s.SendPrivmsg("#x", "hi\r\nQUIT :pwned"); },
       "PRIVMSG #x :hiQUIT :pwned\r\n"},
      {[](IrcSession& s) { return s.SendPrivmsg("#x\nJOIN #evil", "t"); },
       "PRIVMSG #xJOIN #evil :t\r\n"},
      {[](IrcSession& s) { return s.SendRaw("PRIVMSG #x :a\rKICK #x bob"); },
       "PRIVMSG #x :aKICK #x bob\r\n"},
      {[](IrcSession& s) { return s.SendTopic("#x", "a\0b\n\r"s); }, "TOPIC #x :ab\r\n"},
      {[](IrcSession& s) { return s.SendAway("\r\n"); }, "AWAY :\r\n"},
      {[](IrcSession& s) { return s.SendQuit("bye\nNICK x"); }, "QUIT :byeNICK x\r\n"},
      {[](IrcSession& s) { return s.SendMode("#x", "+b", "*!*@h\r\nPART #x"); },
       "MODE #x +b *!*@hPART #x\r\n"},
  };
  for (auto mode : {SessionMode::Plain, SessionMode::Secure}) {
    for (const auto& c : cases) {
      WiredSession wired(mode);
      c.send(wired.session);
      wired.session.FlushPending();
      EXPECT_EQ(wired.Wire(), c.wire);
    }
  }
}

TEST(Safety, RegistrationTextsCannotAddLines) {
  WiredSession wired;
  EXPECT_TRUE(wired.session.SendRegistration("pat", "p\r\nJOIN #x", "Pat\nQUIT", "pw\rOPER a b"));
  EXPECT_EQ(wired.Wire(),
            "CAP LS 302\r\nPASS pwOPER a b\r\nNICK pat\r\nUSER p__JOIN_#x * 0 :PatQUIT\r\n");
  // A nickname that would add a line is no nickname at all.
  WiredSession refused;
  EXPECT_FALSE(refused.session.SendRegistration("pat\r\nJOIN #x", "p", "Pat", ""));
  EXPECT_EQ(refused.Wire(), "");
}

// NICK and USER carry one parameter each: a nickname IRC cannot carry is never sent (nor a
// registration with it), and a user name goes with "_" for each character USER cannot carry.
TEST(Names, NickAndUserNeverShiftTheirParameters) {
  struct Case {
    const char* nick;
    const char* user;
    std::string wire;  // after CAP LS 302; empty: nothing at all
  };
  const std::vector<Case> cases = {
      {"pat", "patu", "NICK pat\r\nUSER patu * 0 :Pat\r\n"},
      {"[p]at-2", "pat.u~x", "NICK [p]at-2\r\nUSER pat.u~x * 0 :Pat\r\n"},
      {"P\xC3\xA4t", "p\xC3\xA4tu", "NICK P\xC3\xA4t\r\nUSER p\xC3\xA4tu * 0 :Pat\r\n"},
      {"pat", "pat smith", "NICK pat\r\nUSER pat_smith * 0 :Pat\r\n"},
      {"pat", ":pat", "NICK pat\r\nUSER _pat * 0 :Pat\r\n"},
      {"pat", "#p@t\x01", "NICK pat\r\nUSER _p_t_ * 0 :Pat\r\n"},
      {"pat", "", "NICK pat\r\nUSER _ * 0 :Pat\r\n"},
      {":ni:ck", "patu", ""},
      {"ni ck", "patu", ""},
      {"#pat", "patu", ""},
      {"1pat", "patu", ""},
      {"pat!u", "patu", ""},
      {"", "patu", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.nick) + " / " + c.user);
    WiredSession wired;
    EXPECT_EQ(wired.session.SendRegistration(c.nick, c.user, "Pat", ""), !c.wire.empty());
    EXPECT_EQ(wired.Wire(), c.wire.empty() ? "" : "CAP LS 302\r\n" + c.wire);
    wired.session.SendNick(c.nick);
    EXPECT_EQ(wired.Wire(), c.wire.empty() ? "" : "NICK " + std::string(c.nick) + "\r\n");
  }
}

// The automatic VERSION reply is addressed to the sender's nickname as the network sent it. A
// bare CR can sit inside a received prefix (only LF ends a line), and some servers end lines
// at a CR: the reply must still be one line.
TEST(Safety, NetworkNicknameAsReplyTargetCannotAddLines) {
  WiredSession wired;
  wired.sink.onDeliver = [&](IrcEvent& event) {
    if (event.type == EvPrivmsg && event.prefix && event.prefix->nick) {
      wired.session.SendNotice(event.prefix->nick, "\x01VERSION Zuvek\x01");
    }
  };
  wired.session.FeedReceived(":ann\rQUIT\r!a@h PRIVMSG pat :\x01VERSION\x01\r\n");
  EXPECT_EQ(wired.Wire(), "NOTICE annQUIT :\x01VERSION Zuvek\x01\r\n");
}

TEST(CommandBuffer, OverLongCommandIsRefusedWhole) {
  const std::string fixed = "PRIVMSG #x :\r\n";
  const size_t fits = kCommandBufferSize - 1 - fixed.size();  // 2047 bytes with CR LF
  for (auto mode : {SessionMode::Plain, SessionMode::Secure}) {
    WiredSession wired(mode);
    std::string longest(fits, 'a');
    EXPECT_NE(wired.session.SendPrivmsg("#x", longest), 0);
    EXPECT_EQ(wired.session.SendPrivmsg("#x", longest + "b"), 0);
    EXPECT_EQ(wired.session.SendRaw(std::string(5000, 'z')), 0);
    // Removed line breaks do not count against the bound.
    EXPECT_NE(wired.session.SendPrivmsg("#x", longest + "\r\n"), 0);
    EXPECT_NE(wired.session.SendJoin("#after"), 0);
    wired.session.FlushPending();
    const std::string expected =
        "PRIVMSG #x :" + longest + "\r\n" + "PRIVMSG #x :" + longest + "\r\nJOIN #after\r\n";
    EXPECT_EQ(wired.WireAtLeast(expected.size(), 5s), expected);
  }
}

TEST(Registration, SendsCapPassNickUserThenReportsRegistered) {
  struct Case {
    const char* password;
    std::string wire;
  } cases[] = {
      {"secret", "CAP LS 302\r\nPASS secret\r\nNICK pat\r\nUSER patu * 0 :Pat Smith\r\n"},
      {"", "CAP LS 302\r\nNICK pat\r\nUSER patu * 0 :Pat Smith\r\n"},
  };
  for (auto mode : {SessionMode::Plain, SessionMode::Secure}) {
    for (const auto& c : cases) {
      WiredSession wired(mode);
      EXPECT_TRUE(wired.session.SendRegistration("pat", "patu", "Pat Smith", c.password));
      EXPECT_EQ(wired.sink.Descriptions(), std::vector<std::string>{"31"});
      if (mode == SessionMode::Secure) {
        EXPECT_EQ(wired.Wire(), "");  // handed over only: it leaves at the first flush
        wired.session.FlushPending();
      }
      EXPECT_EQ(wired.Wire(), c.wire);
    }
  }
}

TEST(Registration, FailsWhenTheUserLineCannotBeSent) {
  WiredSession wired;
  wired.ClosePeer();
  EXPECT_FALSE(wired.session.SendRegistration("pat", "patu", "Pat", ""));
  EXPECT_FALSE(wired.session.IsConnected());
  EXPECT_TRUE(wired.sink.Events().empty());

  IrcSession notConnected;
  EXPECT_FALSE(notConnected.SendRegistration("pat", "patu", "Pat", ""));

  WiredSession tooLong;
  EXPECT_FALSE(tooLong.session.SendRegistration("pat", "patu", std::string(3000, 'f'), ""));
  EXPECT_TRUE(tooLong.sink.Events().empty());
}

// What the client answers to the server's CAP lines, after its CAP LS 302 and registration.
TEST(Capabilities, NegotiationOnTheWire) {
  struct Case {
    const char* name;
    std::string received;
    std::string wire;  // after the registration lines
    bool capNotify;    // enabled at the end
  } cases[] = {
      {"nothing supported offered", ":irc CAP * LS :chghost sasl=PLAIN\r\n", "CAP END\r\n", false},
      {"every supported one in one request, in the server's order",
       ":irc CAP * LS :multi-prefix sasl cap-notify\r\n"
       ":irc CAP * ACK :multi-prefix cap-notify\r\n",
       "CAP REQ :multi-prefix cap-notify\r\nCAP END\r\n", true},
      {"server-time requested when offered", ":irc CAP * LS :echo-message server-time\r\n",
       "CAP REQ :server-time\r\n", false},
      {"supported one requested and acknowledged",
       ":irc CAP * LS :chghost cap-notify\r\n:irc CAP * ACK :cap-notify\r\n",
       "CAP REQ :cap-notify\r\nCAP END\r\n", true},
      {"who is away and logged in",
       ":irc CAP * LS :extended-join account-notify chghost away-notify\r\n",
       "CAP REQ :extended-join account-notify away-notify\r\n", false},
      {"LS over several lines", ":irc CAP * LS * :a b\r\n:irc CAP * LS :cap-notify c=1\r\n",
       "CAP REQ :cap-notify\r\n", false},
      {"refused", ":irc CAP * LS :cap-notify\r\n:irc CAP * NAK :cap-notify\r\n",
       "CAP REQ :cap-notify\r\nCAP END\r\n", false},
      {"no CAP at all: registration goes on, nothing more sent",
       ":irc 421 pat CAP :Unknown command\r\n:irc 001 pat :Welcome\r\n", "", false},
      {"CAP END once only", ":irc CAP * LS :x\r\n:irc CAP * NAK :y\r\n", "CAP END\r\n", false},
      {"lines without a prefix, as some servers and bouncers send them",
       "CAP * LS :cap-notify\r\nCAP * ACK :cap-notify\r\n", "CAP REQ :cap-notify\r\nCAP END\r\n",
       true},
      {"NEW later in the session asks again; DEL drops it",
       ":irc CAP * LS :x\r\n:irc CAP pat NEW :cap-notify\r\n:irc CAP pat ACK :cap-notify\r\n"
       ":irc CAP pat DEL :cap-notify\r\n",
       "CAP END\r\nCAP REQ :cap-notify\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WiredSession wired;
    ASSERT_TRUE(wired.session.SendRegistration("pat", "patu", "Pat", ""));
    const std::string registration = wired.Wire();
    ASSERT_TRUE(registration.starts_with("CAP LS 302\r\nNICK pat\r\n")) << registration;
    wired.session.FeedReceived(c.received);
    EXPECT_EQ(wired.Wire(), c.wire);
    EXPECT_EQ(wired.session.CapabilityEnabled("cap-notify"), c.capNotify);
  }
}

// sts is never requested: its value goes to the handler, from LS and NEW, before anything is
// answered, and a handler that ends the connection leaves the negotiation unanswered.
TEST(Capabilities, StsValueIsHandedOverBeforeAnyAnswer) {
  struct Case {
    const char* name;
    std::string received;
    bool drop;  // the handler ends the connection
    std::vector<std::string> handed;
    std::string wire;  // after the registration lines
  } cases[] = {
      {"plain port: connection given up, nothing more sent",
       ":irc CAP * LS :cap-notify sts=port=6697\r\n", true, {"port=6697"}, ""},
      {"kept on: the others requested, sts not",
       ":irc CAP * LS :sts=duration=300 cap-notify\r\n:irc CAP * ACK :cap-notify\r\n", false,
       {"duration=300"}, "CAP REQ :cap-notify\r\nCAP END\r\n"},
      {"a multi-line LS hands it over once, at its end",
       ":irc CAP * LS * :sts=port=6697\r\n:irc CAP * LS :x\r\n", false, {"port=6697"},
       "CAP END\r\n"},
      {"NEW later in the session", ":irc CAP * LS :x\r\n:irc CAP pat NEW :sts=duration=0\r\n",
       false, {"duration=0"}, "CAP END\r\n"},
      {"not offered: never called", ":irc CAP * LS :x\r\n", false, {}, "CAP END\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WiredSession wired;
    std::vector<std::string> handed;
    wired.session.SetStsHandler([&](std::string_view value) {
      handed.emplace_back(value);
      if (c.drop) wired.session.DropConnection();
    });
    ASSERT_TRUE(wired.session.SendRegistration("pat", "patu", "Pat", ""));
    wired.Wire();
    wired.session.FeedReceived(c.received);
    EXPECT_EQ(handed, c.handed);
    EXPECT_EQ(wired.Wire(), c.wire);
  }
}

// The values offered with each capability, which later lines replace or withdraw.
TEST(Capabilities, OfferedValuesFollowTheServer) {
  WiredSession wired;
  ASSERT_TRUE(wired.session.SendRegistration("pat", "patu", "Pat", ""));
  wired.session.FeedReceived(
      ":irc CAP * LS * :sasl=PLAIN,EXTERNAL sts=port=6697,duration=300\r\n"
      ":irc CAP * LS :bare\r\n");
  EXPECT_EQ(wired.session.CapabilityValue("sasl"), "PLAIN,EXTERNAL");
  EXPECT_EQ(wired.session.CapabilityValue("sts"), "port=6697,duration=300");
  EXPECT_EQ(wired.session.CapabilityValue("bare"), "");
  EXPECT_EQ(wired.session.CapabilityValue("none"), std::nullopt);

  wired.session.FeedReceived(":irc CAP pat NEW :sasl=PLAIN\r\n:irc CAP pat DEL :bare\r\n");
  EXPECT_EQ(wired.session.CapabilityValue("sasl"), "PLAIN");
  EXPECT_EQ(wired.session.CapabilityValue("bare"), std::nullopt);
  // An sts policy cannot be withdrawn by DEL.
  wired.session.FeedReceived(":irc CAP pat DEL :sts\r\n");
  EXPECT_EQ(wired.session.CapabilityValue("sts"), "port=6697,duration=300");

  // A second LS (sent by nobody here, but servers may) replaces the whole list.
  wired.session.FeedReceived(":irc CAP pat LS :other\r\n");
  EXPECT_EQ(wired.session.CapabilityValue("sasl"), std::nullopt);
  EXPECT_EQ(wired.session.CapabilityValue("other"), "");

  wired.session.BeginCapabilityNegotiation();
  EXPECT_EQ(wired.session.CapabilityValue("other"), std::nullopt);
}

// `count` LS lines that say more follows, each offering one capability of `bytes` bytes.
std::string ListThatGoesOn(int count, size_t bytes) {
  std::string lines;
  for (int i = 0; i < count; ++i) {
    const std::string number = std::to_string(i);
    lines += ":irc CAP * LS * :" + std::string(bytes - number.size(), 'c') + number + "\r\n";
  }
  return lines;
}

std::vector<std::string> Statuses(const test::FakeEventSink& sink) {
  std::vector<std::string> lines;
  for (const auto& event : sink.Events()) {
    if (event.type == EvStatus) lines.push_back(Utf16ToUtf8(event.text));
  }
  return lines;
}

// A server offers at most 64 KB in at most 100 lines that say more follows; past that it is
// flooding, and the negotiation ends as with a server that knows no CAP: the registration goes
// on without capabilities (CAP END), a login the slot requires fails, and the server's later
// CAP lines are ignored.
TEST(Capabilities, AFloodOfOffersEndsTheNegotiation) {
  const std::string flood =
      "* The server offered more capabilities than a client takes (over 64 KB or 100 lines); "
      "going on without any";
  const std::string after = ":irc CAP * LS :cap-notify\r\n:irc CAP * ACK :cap-notify\r\n";
  enum class Login { kNone, kRequired, kOptional };
  struct Case {
    const char* name;
    std::string received;
    Login login;
    std::string wire;  // after the registration lines
    std::vector<std::string> statuses;
    bool capNotify;
  } cases[] = {
      {"100 lines that say more, then the last: taken",
       ListThatGoesOn(100, 20) + after,
       Login::kNone,
       "CAP REQ :cap-notify\r\nCAP END\r\n",
       {},
       true},
      {"a 101st line that says more",
       ListThatGoesOn(101, 20) + after,
       Login::kNone,
       "CAP END\r\n",
       {flood},
       false},
      {"64,000 bytes offered: taken",
       ListThatGoesOn(8, 8000) + after,
       Login::kNone,
       "CAP REQ :cap-notify\r\nCAP END\r\n",
       {},
       true},
      {"72,000 bytes offered",
       ListThatGoesOn(9, 8000) + after,
       Login::kNone,
       "CAP END\r\n",
       {flood},
       false},
      {"a login the slot requires fails before CAP END",
       ListThatGoesOn(101, 20),
       Login::kRequired,
       "QUIT\r\n",
       {flood, "* The server offers no login by SASL"},
       false},
      {"a login the slot may go without",
       ListThatGoesOn(101, 20),
       Login::kOptional,
       "CAP END\r\n",
       {flood, "* The server offers no login by SASL", "* Going on without login"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WiredSession wired;
    if (c.login != Login::kNone) {
      SaslLogin login;
      login.account = "pat";
      login.password = SecretText::FromUtf8("secret");
      login.continueWithoutLogin = c.login == Login::kOptional;
      wired.session.SetPeerLoopback(true);
      wired.session.SetLogin(std::move(login));
    }
    ASSERT_TRUE(wired.session.SendRegistration("pat", "patu", "Pat", ""));
    wired.Wire();
    wired.session.FeedReceived(c.received);
    EXPECT_EQ(wired.Wire(), c.wire);
    EXPECT_EQ(Statuses(wired.sink), c.statuses);
    EXPECT_EQ(wired.session.CapabilityEnabled("cap-notify"), c.capNotify);
    EXPECT_EQ(wired.session.IsConnected(), c.login != Login::kRequired);
    // Nothing of a flood is kept.
    const bool firstKept = wired.session.CapabilityValue(std::string(19, 'c') + "0") ||
                           wired.session.CapabilityValue(std::string(7999, 'c') + "0");
    EXPECT_EQ(firstKept, c.statuses.empty());
  }
}

// Later in the session a NEW that would pass 64 KB is not taken, the rest stays; an ACK
// enables only what the client asks for.
TEST(Capabilities, LaterOffersStayWithinTheBound) {
  WiredSession wired;
  ASSERT_TRUE(wired.session.SendRegistration("pat", "patu", "Pat", ""));
  wired.session.FeedReceived(":irc CAP * LS :x\r\n");
  wired.Wire();
  for (int i = 0; i < 9; ++i) {
    const std::string name = std::string(7999, 'n') + std::to_string(i);
    wired.session.FeedReceived(":irc CAP pat NEW :" + name + "\r\n");
  }
  EXPECT_TRUE(wired.session.CapabilityValue(std::string(7999, 'n') + "7").has_value());
  EXPECT_FALSE(wired.session.CapabilityValue(std::string(7999, 'n') + "8").has_value());
  wired.session.FeedReceived(":irc CAP pat NEW :cap-notify\r\n");
  EXPECT_EQ(wired.Wire(), "CAP REQ :cap-notify\r\n");
  wired.session.FeedReceived(":irc CAP pat ACK :cap-notify made-up\r\n");
  EXPECT_TRUE(wired.session.CapabilityEnabled("cap-notify"));
  EXPECT_FALSE(wired.session.CapabilityEnabled("made-up"));
  EXPECT_EQ(Statuses(wired.sink), std::vector<std::string>{});
}

TEST(SendPath, PlainModeFailureClosesTheSession) {
  WiredSession wired;
  wired.ClosePeer();
  EXPECT_EQ(wired.session.SendJoin("#x"), -1);
  EXPECT_FALSE(wired.session.IsConnected());
  EXPECT_EQ(wired.session.Socket(), nullptr);
  EXPECT_EQ(wired.session.SendJoin("#x"), 0);
}

TEST(SendPath, SecureModeFailureClosesInFlushPending) {
  WiredSession wired(SessionMode::Secure);
  wired.session.SendJoin("#x");
  wired.ClosePeer();
  EXPECT_EQ(wired.session.FlushPending(), -1);
  EXPECT_FALSE(wired.session.IsConnected());
  EXPECT_TRUE(wired.session.SendEvent().IsSet());
}

// Small socket buffers make the socket refuse data long before the queue is empty.
void ShrinkBuffers(WiredSession& wired) {
  int small = 4096;
  auto socket = wired.session.Socket();
  ASSERT_EQ(setsockopt(socket->NativeHandle(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  ASSERT_EQ(setsockopt(wired.PeerFd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
}

std::string NumberedLines(IrcSession& session, int count, std::string* expected) {
  for (int i = 0; i < count; ++i) {
    std::string text = "line " + std::to_string(i) + " " + std::string(200, 'a' + i % 26);
    session.SendPrivmsg("#x", text);
    *expected += "PRIVMSG #x :" + text + "\r\n";
  }
  return *expected;
}

TEST(SendPath, WouldBlockKeepsTheRestInOrderUntilWritable) {
  WiredSession wired(SessionMode::Secure);
  ShrinkBuffers(wired);
  std::string expected;
  NumberedLines(wired.session, 2000, &expected);
  const int first = wired.session.FlushPending();
  ASSERT_GT(first, 0);
  ASSERT_LT(static_cast<size_t>(first), expected.size()) << "the socket never refused data";
  EXPECT_TRUE(wired.session.HasPending());
  EXPECT_TRUE(wired.session.IsConnected());

  // Commands issued while the socket is busy go behind the queued ones.
  wired.session.SendJoin("#late");
  expected += "JOIN #late\r\n";

  std::string wire;
  while (wire.size() < expected.size()) {
    std::string more = wired.WireAtLeast(1, 5s);
    ASSERT_FALSE(more.empty()) << "stalled after " << wire.size() << " bytes";
    wire += more;
    ASSERT_GE(wired.session.FlushPending(), 0);
  }
  EXPECT_FALSE(wired.session.HasPending());
  EXPECT_TRUE(wire == expected) << "bytes differ from the commands in order";
}

TEST(SendPath, SecureQuitThenCloseStillPutsQuitOnTheWire) {
  WiredSession wired(SessionMode::Secure);
  wired.session.SendQuit("Zuvek - bye bye!");
  wired.session.Close();
  EXPECT_FALSE(wired.session.IsConnected());
  EXPECT_TRUE(wired.session.SendEvent().IsSet());  // wakes the receive loop
  EXPECT_EQ(wired.WireToEnd(5s), "QUIT :Zuvek - bye bye!\r\n");
}

TEST(SendPath, SecureCloseWaitsBrieflyForABusySocket) {
  WiredSession wired(SessionMode::Secure);
  ShrinkBuffers(wired);
  std::string expected;
  NumberedLines(wired.session, 300, &expected);
  wired.session.FlushPending();
  ASSERT_TRUE(wired.session.HasPending()) << "the socket never refused data";
  wired.session.SendQuit("bye");
  expected += "QUIT :bye\r\n";
  std::string wire;
  std::thread reader([&] { wire = wired.WireToEnd(20s); });
  wired.session.Close();
  reader.join();
  EXPECT_TRUE(wire == expected) << wire.size() << " of " << expected.size() << " bytes";
}

TEST(SendPath, CloseWithoutConnectionAndTwice) {
  WiredSession wired;
  wired.session.Close();
  wired.session.Close();
  EXPECT_EQ(wired.WireToEnd(2s), "");
  IrcSession never;
  never.Close();
  EXPECT_FALSE(never.IsConnected());
}

TEST(SendPath, AttachRefusedWhileConnected) {
  WiredSession wired;
  auto current = wired.session.Socket();
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  auto other = std::make_shared<FdSocket>(fds[0]);
  EXPECT_FALSE(wired.session.AttachSocket(other, SessionMode::Plain));
  EXPECT_EQ(wired.session.Socket(), current);
  close(fds[1]);
}

TEST(SendPath, CloseWakesAWaitingReceiveLoop) {
  for (auto mode : {SessionMode::Plain, SessionMode::Secure}) {
    WiredSession wired(mode);
    std::atomic<int> result{-1};
    std::thread receiver([&] { result = ReceiveLoop(wired.session); });
    std::this_thread::sleep_for(20ms);  // let it wait (not required for correctness)
    wired.session.Close();
    receiver.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_FALSE(wired.session.IsConnected());
  }
}

TEST(SendPath, DropConnectionSendsNothingPending) {
  WiredSession wired(SessionMode::Secure);
  wired.session.SendQuit("x");
  wired.session.DropConnection();
  EXPECT_FALSE(wired.session.IsConnected());
  EXPECT_EQ(wired.WireToEnd(2s), "");
}

TEST(Encoding, UnsupportedCodePageMeansTheCommandIsNotSent) {
  WiredSession wired;
  auto privmsg = [&](std::string_view target, std::string_view text) {
    wired.session.SendPrivmsg(target, text);
  };
  EXPECT_FALSE(SendEncoded(99999, privmsg, u"#x", u"hello"));
  EXPECT_FALSE(SendEncoded(1200, privmsg, u"#x", u"hello"));
  EXPECT_EQ(wired.Wire(), "");

  EXPECT_TRUE(SendEncoded(65001, privmsg, u"#x", u"привет 😀"));
  EXPECT_EQ(wired.Wire(),
            "PRIVMSG #x :\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xF0\x9F\x98\x80\r\n");
  EXPECT_TRUE(SendEncoded(1251, privmsg, u"#x", u"привет 😀 中"));
  EXPECT_EQ(wired.Wire(), "PRIVMSG #x :\xEF\xF0\xE8\xE2\xE5\xF2 ? ?\r\n");
}

}  // namespace
}  // namespace zuvek
