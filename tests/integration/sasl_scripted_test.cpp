// The login during registration through the real network thread and a real socket, with a
// server that answers as the test scripts it: a refused password ends the attempt for good, a
// server that stops answering (or never stops listing) ends the negotiation at the limit, and
// the password never crosses a network in clear.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "integration/network_harness.h"
#include "platform/secure_text.h"
#include "platform/text_format.h"
#include "support/dumpable_memory.h"
#include "support/loopback_socket.h"

namespace zuvek::test {
namespace {

using namespace std::chrono_literals;

constexpr char16_t kAccountPassword[] = u"hunter2-\u00fcber";

class ScriptedLogin : public ::testing::Test {
 protected:
  void UseLogin(bool continueWithoutLogin, const std::string& host = "127.0.0.1",
                bool allowPlain = false) {
    harness.UseServer(Utf8ToUtf16(host), server->port());
    ServerEntry entry = harness.prefs.GetCurrentServer();
    entry.account = u"pat";
    entry.accountPassword = kAccountPassword;
    entry.continueWithoutLogin = continueWithoutLogin ? 1 : 0;
    entry.allowPlainLogin = allowPlain ? 1 : 0;
    harness.prefs.SetServer(harness.prefs.GetSelectedServer(), std::move(entry));
  }

  // Waits until the client has sent `line` (with its CR LF), then answers with `reply`.
  bool Answer(const std::string& line, const std::string& reply) {
    const bool seen = harness.events.PumpUntil(
        [&] { return server->Poll().find(line + "\r\n") != std::string::npos; });
    return seen && (reply.empty() || server->Send(reply));
  }

  // Connects with the slot's login and leads it through PLAIN up to the payload, which the
  // server answers with `reply`.
  bool ConnectAndAnswerPlain(const std::string& reply) {
    UseLogin(false);
    harness.StartThread();
    harness.Connect();
    return Answer("CAP LS 302", ":irc CAP * LS :sasl=PLAIN\r\n") &&
           Answer("CAP REQ :sasl", ":irc CAP * ACK :sasl\r\n") &&
           Answer("AUTHENTICATE PLAIN", "AUTHENTICATE +\r\n") &&
           // base64 of "pat\0pat\0hunter2-über"
           Answer("AUTHENTICATE cGF0AHBhdABodW50ZXIyLcO8YmVy", reply);
  }

  bool ClientGone() {
    return harness.events.PumpUntil([&] {
      server->Poll();
      return server->ClientGone();
    });
  }

  std::vector<std::string> Statuses() const {
    std::vector<std::string> lines;
    for (const RecordedEvent& event : harness.events.Events()) {
      if (event.type == EvStatus) lines.push_back(Utf16ToUtf8(event.text));
    }
    return lines;
  }

  // The password, in UTF-8 and in the base64 of the payload, went nowhere but the wire.
  void ExpectPasswordShownNowhere() const {
    const std::string password = Utf16ToUtf8(kAccountPassword);
    for (const RecordedEvent& event : harness.events.Events()) {
      const std::string all = Utf16ToUtf8(event.text) + event.raw.value_or("");
      EXPECT_EQ(all.find("hunter2"), std::string::npos) << all;
      EXPECT_EQ(all.find("AUTHENTICATE"), std::string::npos) << all;
    }
    EXPECT_EQ(server->Poll().find(password), std::string::npos) << "base64 only";
  }

  // Declared first: the thread ends before the server.
  std::unique_ptr<CaptureServer> server = std::make_unique<CaptureServer>();
  NetworkHarness harness;
};

// While connected the account password is held once, in the settings' secret, which a core
// dump leaves out; the login and the attempt share it rather than keep copies of their own.
TEST_F(ScriptedLogin, PasswordIsInNoMemoryACoreDumpKeeps) {
  const SecretText password(kAccountPassword);
  ASSERT_TRUE(ConnectAndAnswerPlain(":irc 900 pat pat!u@h pat :You are now logged in as pat\r\n"
                                    ":irc 903 pat :SASL authentication successful\r\n"));
  ASSERT_TRUE(Answer("CAP END", ":irc 001 pat :Welcome\r\n"));
  ASSERT_TRUE(harness.events.WaitForCount(EvWelcome, 1));
  EXPECT_EQ(harness.session.LastLoginOutcome(), LoginOutcome::kLoggedIn);
  EXPECT_EQ(CountInDumpableMemory(password.Utf8()), 0u);
}

TEST_F(ScriptedLogin, RefusedPasswordEndsTheAttemptForGood) {
  ASSERT_TRUE(ConnectAndAnswerPlain(":irc 904 pat :SASL authentication failed\r\n"));
  ASSERT_TRUE(ClientGone());
  ASSERT_TRUE(harness.events.WaitForCount(EvConnectionLost, 1));
  ASSERT_TRUE(harness.WaitUntilIdle());
  EXPECT_TRUE(server->Poll().ends_with("AUTHENTICATE cGF0AHBhdABodW50ZXIyLcO8YmVy\r\nQUIT\r\n"))
      << server->Poll();
  EXPECT_EQ(harness.context.finalFailure.load(), FinalFailure::kLoginRefused);
  EXPECT_EQ(harness.session.LastLoginOutcome(), LoginOutcome::kNone) << "forgotten";
  const std::vector<std::string> statuses = Statuses();
  EXPECT_NE(std::find(statuses.begin(), statuses.end(),
                      "* Login by SASL PLAIN failed: SASL authentication failed"),
            statuses.end());
  EXPECT_EQ(harness.events.Count(EvWelcome), 0u);
  ExpectPasswordShownNowhere();
}

// The limit is the context's: 30 s in the program, a tenth of a second here.
TEST_F(ScriptedLogin, ServerThatStopsAnsweringIsGivenUpAtTheLimit) {
  struct Case {
    const char* name;
    bool continueWithoutLogin;
    std::string ending;  // what the client sends at the limit
    std::string status;
  } cases[] = {
      {"login required: QUIT", false, "AUTHENTICATE *\r\nQUIT\r\n",
       "* Login by SASL PLAIN got no answer within 30 seconds"},
      {"going on without: CAP END, then the welcome", true, "AUTHENTICATE *\r\nCAP END\r\n",
       "* Going on without login"},
  };
  harness.context.negotiationTimeout = 100ms;
  harness.StartThread();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Answered before asked, so that the only wait that counts is the one for the "+".
    server = std::make_unique<CaptureServer>(":irc CAP * LS :sasl\r\n:irc CAP * ACK :sasl\r\n");
    UseLogin(c.continueWithoutLogin);
    const auto connected = std::chrono::steady_clock::now();
    harness.Connect();
    ASSERT_TRUE(harness.events.PumpUntil([&] {
      return server->Poll().ends_with("CAP REQ :sasl\r\nAUTHENTICATE PLAIN\r\n" + c.ending);
    })) << server->Poll();
    EXPECT_GE(std::chrono::steady_clock::now() - connected, 100ms);
    ASSERT_TRUE(harness.events.WaitFor(
        EvStatus, [&](const RecordedEvent& event) { return Utf16ToUtf8(event.text) == c.status; }));
    if (c.continueWithoutLogin) {
      ASSERT_TRUE(server->Send(":irc 001 zuvek :Welcome\r\n"));
      EXPECT_TRUE(harness.events.WaitForCount(EvWelcome, 1));
      ASSERT_TRUE(harness.Disconnect());
    } else {
      ASSERT_TRUE(ClientGone());
      ASSERT_TRUE(harness.events.WaitForCount(EvConnectionLost, 1));
      ASSERT_TRUE(harness.WaitUntilIdle());
      // The server may answer the next time: the attempt is not refused for good.
      EXPECT_EQ(harness.context.finalFailure.load(), FinalFailure::kNone);
    }
    ExpectPasswordShownNowhere();
  }
}

// This machine's own network address stands for another machine: the client goes by the address
// it connected to, which is not a loopback one, though the bytes never leave the machine.
TEST_F(ScriptedLogin, PlainIsNotSentInClearToAnotherMachine) {
  const std::string address = NonLoopbackAddress();
  if (address.empty()) GTEST_SKIP() << "this machine has no address but loopback";
  const std::string notTried =
      "* Login by SASL PLAIN not tried: the connection is not encrypted, so the password could "
      "be read on the way (use TLS, or \"Allow login without encryption\")";
  const std::string ls = ":irc CAP * LS :sasl=PLAIN\r\n";
  harness.StartThread();
  {
    SCOPED_TRACE("required: the attempt ends before the registration, for good");
    server = std::make_unique<CaptureServer>("", address);
    UseLogin(false, address);
    harness.Connect();
    ASSERT_TRUE(Answer("USER zuvek_user * 0 :Zuvek Tester", ls));
    ASSERT_TRUE(ClientGone());
    ASSERT_TRUE(harness.events.WaitForCount(EvConnectionLost, 1));
    ASSERT_TRUE(harness.WaitUntilIdle());
    EXPECT_EQ(server->Poll(),
              "CAP LS 302\r\nNICK zuvek\r\nUSER zuvek_user * 0 :Zuvek Tester\r\nQUIT\r\n");
    EXPECT_EQ(harness.context.finalFailure.load(), FinalFailure::kLoginRefused);
    const std::vector<std::string> statuses = Statuses();
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), notTried), statuses.end());
    ExpectPasswordShownNowhere();
  }
  {
    SCOPED_TRACE("going on without login: registered, sasl not even asked for");
    server = std::make_unique<CaptureServer>("", address);
    UseLogin(true, address);
    harness.Connect();
    ASSERT_TRUE(Answer("USER zuvek_user * 0 :Zuvek Tester", ls));
    ASSERT_TRUE(Answer("CAP END", ":irc 001 zuvek :Welcome\r\n"));
    ASSERT_TRUE(harness.events.WaitForCount(EvWelcome, 1));
    EXPECT_EQ(server->Poll().find("CAP REQ"), std::string::npos) << server->Poll();
    EXPECT_EQ(server->Poll().find("AUTHENTICATE"), std::string::npos) << server->Poll();
    ASSERT_TRUE(harness.Disconnect());
    ExpectPasswordShownNowhere();
  }
  {
    SCOPED_TRACE("allowed by the slot: PLAIN as anywhere else");
    server = std::make_unique<CaptureServer>("", address);
    UseLogin(false, address, true);
    harness.Connect();
    ASSERT_TRUE(Answer("CAP LS 302", ls));
    ASSERT_TRUE(Answer("CAP REQ :sasl", ":irc CAP * ACK :sasl\r\n"));
    ASSERT_TRUE(Answer("AUTHENTICATE PLAIN", "AUTHENTICATE +\r\n"));
    ASSERT_TRUE(Answer("AUTHENTICATE cGF0AHBhdABodW50ZXIyLcO8YmVy",
                       ":irc 903 zuvek :SASL authentication successful\r\n"));
    ASSERT_TRUE(Answer("CAP END", ""));
    ASSERT_TRUE(harness.Disconnect());
  }
}

// A server that keeps its capability list going, each line well within the limit, is given up
// at the limit counted from the start of the negotiation.
TEST_F(ScriptedLogin, EndlessListIsGivenUpAtTheLimit) {
  harness.context.negotiationTimeout = 100ms;
  harness.UseServer(u"127.0.0.1", server->port());
  harness.StartThread();
  harness.Connect();
  ASSERT_TRUE(Answer("CAP LS 302", ""));
  auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(harness.events.PumpUntil([&] {
    if (server->Poll().find("CAP END\r\n") != std::string::npos) return true;
    if (std::chrono::steady_clock::now() - sent >= 10ms) {
      sent = std::chrono::steady_clock::now();
      server->Send(":irc CAP * LS * :multi-prefix\r\n");
    }
    return false;
  })) << server->Poll();
  ASSERT_TRUE(harness.events.WaitFor(EvStatus, [](const RecordedEvent& event) {
    return Utf16ToUtf8(event.text) ==
           "* The server did not finish negotiating capabilities within 30 seconds; going on";
  }));
  ASSERT_TRUE(harness.Disconnect());
}

}  // namespace
}  // namespace zuvek::test
