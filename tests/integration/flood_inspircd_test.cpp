// The window against an InspIRCd that closes the link of a user who floods it ("Excess
// Flood"), as many networks do: typed lines and a burst of sixty keep the connection and
// reach another user whole and in order; without the pace the same server closes the link;
// and a flood of CTCP requests from other users gets four answers.
//
// The server's limit and the client's pace are both faster than on a real network, so that
// a test lasts seconds: the server takes 20 lines a second and closes the link at a penalty
// of 20; the client sends 5 at once, then one every 125 ms (8 a second). InspIRCd takes the
// penalty off once a second, so the most one of its seconds can see is 5 + 8 + 1.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "input/interpreter.h"
#include "integration/window_on_inspircd.h"
#include "platform/text_format.h"
#include "support/raw_irc_client.h"
#include "support/test_pki.h"

namespace zuvek::test {
namespace {

using namespace std::chrono_literals;

constexpr SendPace kTestPace{.burst = 5, .interval = 125ms};

class FloodOnInspircd : public WindowOnInspircd, public ::testing::WithParamInterface<bool> {
 protected:
  FloodOnInspircd() : WindowOnInspircd({.threshold = 20, .commandRate = 20000, .tls = true}) {}

  bool Tls() const { return GetParam(); }

  // Bob waits in #flood; the window connects (over TLS or not) and joins it.
  void BothInChannel() {
    ASSERT_EQ(Beside([&] {
                if (!bob.Register(server.port(), "bob")) return std::string("not registered");
                bob.Send("JOIN #flood");
                return bob.WaitForLine(" 366 ").empty() ? std::string("bob not in #flood") : "ok";
              }),
              "ok");
    MainWindow& main = *harness->main;
    if (Tls()) {
      Preferences().SetHost(u"localhost");
      Preferences().SetPort(server.tlsPort());
      Preferences().SetSecure(1);
      main.networkContext.tls.caFile = TestPki::Get().caFile;
    }
    main.OnCommand(kCmdConnect);
    ASSERT_TRUE(Pump([&] { return main.registered.load(); })) << Diagnostics();
    InterpretLine(main, u"/join #flood");
    ASSERT_TRUE(Pump([&] { return main.tabs.CurrentTabName() == u"#flood"; })) << Diagnostics();
  }

  // Types `count` lines into #flood; the lines they make.
  std::vector<std::string> Type(int count, const std::string& label) {
    std::vector<std::string> sent;
    for (int i = 0; i < count; ++i) {
      const std::string text = label + " " + std::to_string(i);
      InterpretLine(*harness->main, Utf8ToUtf16(text));
      sent.push_back("PRIVMSG #flood :" + text);
    }
    return sent;
  }

  // Bob's lines from #flood once `last` came, or "timeout".
  std::vector<std::string> BobReceives(const std::string& last) {
    const std::string got = Beside([&] { return bob.WaitForLine(last, 60s); });
    std::vector<std::string> lines;
    for (const std::string& line : bob.Lines()) {
      const size_t command = line.find(" PRIVMSG #flood :");
      if (command != std::string::npos) lines.push_back(line.substr(command + 1));
    }
    if (got.empty()) lines.push_back("timeout");
    return lines;
  }

  std::string Diagnostics() {
    std::string out;
    for (const auto& line : harness->Lines(u"System")) out += Utf16ToUtf8(line) + "\n";
    return out + server.Log();
  }

  RawIrcClient bob;
};

TEST_P(FloodOnInspircd, TypedLinesAndABurstOfSixtyKeepTheConnection) {
  MainWindow& main = *harness->main;
  main.session.SetSendPace(kTestPace);
  BothInChannel();
  if (HasFatalFailure()) return;

  std::vector<std::string> sent = Type(20, "typed");
  std::vector<std::string> burst = Type(60, "pasted");
  sent.insert(sent.end(), burst.begin(), burst.end());
  EXPECT_EQ(BobReceives(sent.back()), sent) << Diagnostics();
  EXPECT_TRUE(main.session.IsConnected()) << Diagnostics();
  EXPECT_TRUE(main.loggedOn);
  EXPECT_FALSE(server.LogContains("Excess Flood"));
}

// Proof that the server above is one that closes the link: the same lines, all at once.
TEST_P(FloodOnInspircd, WithoutThePaceTheSameServerClosesTheLink) {
  MainWindow& main = *harness->main;
  main.session.SetSendPace({.interval = {}});
  BothInChannel();
  if (HasFatalFailure()) return;

  Type(60, "pasted");
  ASSERT_TRUE(Pump([&] { return !main.loggedOn; })) << Diagnostics();
  const std::string quit = Beside([&] { return bob.WaitForLine(" QUIT "); });
  EXPECT_NE(quit.find("Excess Flood"), std::string::npos) << quit;
}

INSTANTIATE_TEST_SUITE_P(Modes, FloodOnInspircd, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Tls" : "Plain";
                         });

// Six other users ask for the version at once: four answers, one line saying the rest are
// ignored, and the connection stays.
class CtcpFloodOnInspircd : public WindowOnInspircd {
 protected:
  CtcpFloodOnInspircd() : WindowOnInspircd({.threshold = 20, .commandRate = 20000}) {}
};

TEST_F(CtcpFloodOnInspircd, OnlyFourOfSixRequestsAreAnswered) {
  MainWindow& main = *harness->main;
  main.session.SetSendPace(kTestPace);
  main.OnCommand(kCmdConnect);
  ASSERT_TRUE(Pump([&] { return main.registered.load(); }));

  constexpr int kAsking = 6;
  RawIrcClient clients[kAsking];
  // One after another, each request relayed (the server has answered the PING behind it)
  // before the next is sent, so the window sees them in this order; then a message that
  // comes after all of them.
  ASSERT_EQ(Beside([&] {
              // All at once: the server takes a second over each welcome.
              for (int i = 0; i < kAsking; ++i) {
                if (!clients[i].Connect(server.port()) ||
                    !clients[i].Send("NICK asker" + std::to_string(i)) ||
                    !clients[i].Send("USER raw * 0 :Raw test user")) {
                  return "asker" + std::to_string(i) + " not connected";
                }
              }
              for (RawIrcClient& client : clients) {
                if (client.WaitForLine(" 001 ").empty()) return std::string("not registered");
              }
              for (RawIrcClient& client : clients) {
                client.Send("PRIVMSG zuvek :\x01VERSION\x01");
                client.Send("PING :relayed");
                if (client.WaitForLine("relayed").empty()) return std::string("no PONG");
              }
              clients[0].Send("PRIVMSG zuvek :that was all");
              return std::string("ok");
            }),
            "ok");
  ASSERT_TRUE(Pump([&] { return main.tabs.FindTab(u"asker0") >= 0; }));
  // Sent after every answer there is: whoever waits for it has had their answer by then.
  for (int i = 0; i < kAsking; ++i) {
    InterpretLine(main, u"/msg asker" + Utf8ToUtf16(std::to_string(i)) + u" thanks");
  }
  std::vector<bool> answered;
  ASSERT_EQ(Beside([&] {
              for (RawIrcClient& client : clients) {
                if (client.WaitForLine(":thanks").empty()) return std::string("no thanks");
                bool got = false;
                for (const std::string& line : client.Lines()) {
                  got = got || line.find("NOTICE asker") != std::string::npos;
                }
                answered.push_back(got);
              }
              return std::string("ok");
            }),
            "ok");
  EXPECT_EQ(answered, (std::vector<bool>{true, true, true, true, false, false}));
  int ignoring = 0;
  for (const auto& line : harness->Lines(u"System")) {
    ignoring += line.find(u"Ignoring CTCP requests") != std::u16string::npos;
  }
  EXPECT_EQ(ignoring, 1);
  EXPECT_TRUE(main.session.IsConnected());
}

}  // namespace
}  // namespace zuvek::test
