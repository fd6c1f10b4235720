// The login during registration through the real network thread and a loopback socket, with
// a server that answers as the test scripts it: a refused password ends the attempt for good,
// a server that stops answering ends the negotiation at the limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "integration/network_harness.h"
#include "platform/text_format.h"

namespace zuvek::test {
namespace {

using namespace std::chrono_literals;

constexpr char16_t kAccountPassword[] = u"hunter2-\u00fcber";

class ScriptedLogin : public ::testing::Test {
 protected:
  void UseLogin(bool continueWithoutLogin) {
    harness.UseServer(u"127.0.0.1", server->port());
    ServerEntry entry = harness.prefs.GetCurrentServer();
    entry.account = u"pat";
    entry.accountPassword = kAccountPassword;
    entry.continueWithoutLogin = continueWithoutLogin ? 1 : 0;
    harness.prefs.SetServer(harness.prefs.GetSelectedServer(), std::move(entry));
  }

  // Waits until the client has sent `line` (with its CR LF), then answers with `reply`.
  bool Answer(const std::string& line, const std::string& reply) {
    const bool seen = harness.events.PumpUntil(
        [&] { return server->Poll().find(line + "\r\n") != std::string::npos; });
    return seen && (reply.empty() || server->Send(reply));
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

TEST_F(ScriptedLogin, RefusedPasswordEndsTheAttemptForGood) {
  UseLogin(false);
  harness.StartThread();
  harness.Connect();
  ASSERT_TRUE(Answer("CAP LS 302", ":irc CAP * LS :sasl=PLAIN\r\n"));
  ASSERT_TRUE(Answer("CAP REQ :sasl", ":irc CAP * ACK :sasl\r\n"));
  ASSERT_TRUE(Answer("AUTHENTICATE PLAIN", "AUTHENTICATE +\r\n"));
  // base64 of "pat\0pat\0hunter2-über"
  ASSERT_TRUE(Answer("AUTHENTICATE cGF0AHBhdABodW50ZXIyLcO8YmVy",
                     ":irc 904 pat :SASL authentication failed\r\n"));
  ASSERT_TRUE(ClientGone());
  ASSERT_TRUE(harness.events.WaitForCount(EvConnectionLost, 1));
  ASSERT_TRUE(harness.WaitUntilIdle());
  EXPECT_TRUE(server->Poll().ends_with("AUTHENTICATE cGF0AHBhdABodW50ZXIyLcO8YmVy\r\nQUIT\r\n"))
      << server->Poll();
  EXPECT_TRUE(harness.context.loginRefused.load());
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
      EXPECT_FALSE(harness.context.loginRefused.load());
    }
    ExpectPasswordShownNowhere();
  }
}

}  // namespace
}  // namespace zuvek::test
