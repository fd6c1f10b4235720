// Connecting to real servers with the whole program but its windows: after the server went
// away the open channels are joined again, for real, and the query tabs are left alone; a
// nickname someone else holds is retried with a suffix. Against ngircd and against InspIRCd,
// whose welcome comes a second after the registration lines.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "input/interpreter.h"
#include "platform/text_format.h"
#include "store/preferences.h"
#include "support/inspircd_server.h"
#include "support/main_window_harness.h"
#include "support/ngircd_server.h"
#include "support/raw_irc_client.h"

namespace zuvek::test {
namespace {

using namespace std::chrono_literals;

template <typename Server>
class ReconnectEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    server.Start();
    harness = std::make_unique<MainWindowHarness>(server.port());
    ASSERT_TRUE(harness->Create());
  }

  bool Pump(const std::function<bool()>& done) { return harness->ui.RunUntil(done, 20s); }

  // The server has the client in #r: its names reply listed the client.
  bool InChannel() {
    for (const auto& nick : harness->main->session.ChannelMembers("#r", 65001, false)) {
      if (nick == u"zuvek") return true;
    }
    return false;
  }

  std::string Diagnostics() { return Joined(harness->Lines(u"System")) + server.Log(); }

  Server server;
  std::unique_ptr<MainWindowHarness> harness;
};

using Servers = ::testing::Types<NgircdServer, InspircdServer>;
TYPED_TEST_SUITE(ReconnectEndToEnd, Servers);

TYPED_TEST(ReconnectEndToEnd, RejoinsTheChannelTabsOnlyOnceWelcomed) {
  MainWindow& main = *this->harness->main;
  main.OnCommand(kCmdConnect);
  ASSERT_TRUE(this->Pump([&] { return main.registered.load(); })) << this->Diagnostics();
  InterpretLine(main, u"/join #r");
  InterpretLine(main, u"/query bob");
  ASSERT_TRUE(this->Pump([&] { return this->InChannel(); })) << this->Diagnostics();
  ASSERT_GE(main.tabs.FindTab(u"bob"), 0);

  this->server.Stop();
  ASSERT_TRUE(this->Pump([&] { return main.lossCount == 1; })) << this->Diagnostics();
  this->server.Restart();
  main.OnTimer(kReconnectTimer);  // at once rather than after its ten seconds
  ASSERT_TRUE(this->Pump([&] { return main.registered.load() && this->InChannel(); }))
      << this->Diagnostics();
  EXPECT_EQ(main.lossCount, 0u);

  // Really in #r again: what is typed there reaches another member.
  RawIrcClient carol;
  auto heard = std::async(std::launch::async, [&] {
    if (!carol.Register(this->server.port(), "carol")) return std::string("carol not registered");
    carol.Send("JOIN #r");
    if (carol.WaitForLine(" 366 ").empty()) return std::string("carol not in #r");
    return std::string("joined");
  });
  ASSERT_TRUE(this->Pump([&] { return heard.wait_for(0s) == std::future_status::ready; }));
  ASSERT_EQ(heard.get(), "joined");
  main.tabs.SelectTabByName(u"#r");
  InterpretLine(main, u"back again");
  EXPECT_NE(carol.WaitForLine("PRIVMSG #r :back again"), "") << this->Diagnostics();

  // Neither a JOIN before the welcome nor one for the query tab: no error came back.
  const std::string system = Joined(this->harness->Lines(u"System"));
  EXPECT_EQ(system.find("not registered"), std::string::npos) << system;
  EXPECT_EQ(system.find("No such channel"), std::string::npos) << system;
  EXPECT_EQ(system.find("bob"), std::string::npos) << system;
}

TYPED_TEST(ReconnectEndToEnd, TakenNicknameIsRetriedWithASuffix) {
  RawIrcClient holder;
  ASSERT_TRUE(holder.Register(this->server.port(), "zuvek"));
  MainWindow& main = *this->harness->main;
  main.OnCommand(kCmdConnect);
  ASSERT_TRUE(this->Pump([&] { return main.registered.load(); })) << this->Diagnostics();
  EXPECT_EQ(main.session.OwnNick(), "zuvek_");
  const std::string system = Joined(this->harness->Lines(u"System"));
  EXPECT_NE(system.find("* Nickname zuvek is in use, trying zuvek_"), std::string::npos) << system;

  // Still the user's own nickname: its JOIN opens the channel tab.
  InterpretLine(main, u"/join #n");
  ASSERT_TRUE(this->Pump([&] { return main.tabs.FindTab(u"#n") >= 0; })) << this->Diagnostics();
  main.OnCommand(kCmdDisconnect);
  EXPECT_EQ(Preferences().GetNick(), u"zuvek");
}

}  // namespace
}  // namespace zuvek::test
