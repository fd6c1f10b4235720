// The whole program without a window: the main window over fake window ports, the real
// network thread, a real ngircd, and a second user on a plain socket.
#include <gtest/gtest.h>

#include <ctime>
#include <future>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "platform/text_format.h"
#include "store/chat_log.h"
#include "store/preferences.h"
#include "support/main_window_harness.h"
#include "support/ngircd_server.h"
#include "support/raw_irc_client.h"

namespace zuvek::test {
namespace {

using namespace std::chrono_literals;

// The month's log file of a tab, as the chat log names it.
std::string LogOf(const std::u16string& folder, std::u16string_view tab) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return TempHome::ReadFile(LogFilePath(folder, tab, local)).value_or("");
}

class MainWindowEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    server.Start();
    harness = std::make_unique<MainWindowHarness>(server.port());
    logFolder = Utf8ToUtf16(harness->home.Root() + "/logs");
    Preferences().SetJoinCommands(u"/join #t");
    Preferences().SetLogging(1);
    Preferences().SetLogPath(logFolder);
    ASSERT_TRUE(harness->Create());
  }

  // Pumps the UI thread until `done` holds; the network thread's events are handled meanwhile.
  bool Pump(const std::function<bool()>& done) { return harness->ui.RunUntil(done, 20s); }

  // Runs a second user's script on its own thread while the UI thread keeps serving events.
  template <typename Script>
  auto WhileServing(Script script) {
    auto result = std::async(std::launch::async, std::move(script));
    EXPECT_TRUE(Pump([&] { return result.wait_for(0s) == std::future_status::ready; }));
    return result.get();
  }

  bool InChannel() {
    return harness->main->loggedOn && harness->main->tabs.FindTab(u"#t") >= 0 &&
           !harness->main->session.ChannelMembers("#t", 65001, false).empty();
  }

  NgircdServer server;
  std::unique_ptr<MainWindowHarness> harness;
  std::u16string logFolder;
};

TEST_F(MainWindowEndToEnd, ConnectsTalksReconnectsAndQuits) {
  MainWindow& main = *harness->main;
  main.OnCommand(kCmdConnect);

  // Registered, then the after-connect "/join #t" made the channel tab.
  ASSERT_TRUE(Pump([&] { return InChannel(); }))
      << Joined(harness->Lines(u"System")) << server.Log();
  EXPECT_FALSE(main.connecting);
  EXPECT_TRUE(main.registered);
  EXPECT_TRUE(AnyLineContains(harness->Lines(u"System"), u"* Connected to 127.0.0.1."));
  EXPECT_FALSE(harness->menus.Get(MenuId::kMenu, kCmdConnect).enabled);
  EXPECT_TRUE(harness->menus.Get(MenuId::kMenu, kCmdDisconnect).enabled);

  // A second user speaks in #t, then privately, then asks for the client's version.
  RawIrcClient bob;
  const std::string versionReply = WhileServing([&] {
    if (!bob.Register(server.port(), "bob")) return std::string("bob could not register");
    bob.Send("JOIN #t");
    if (bob.WaitForLine(" 366 ").empty()) return std::string("bob could not join");
    bob.Send("PRIVMSG #t :hello from bob");
    bob.Send("PRIVMSG zuvek :psst, zuvek");
    bob.Send("PRIVMSG zuvek :\x01VERSION\x01");
    return bob.WaitForLine("NOTICE bob :\x01VERSION");
  });
  EXPECT_NE(versionReply.find(":\x01VERSION Zuvek for Linux, running on Linux "), std::string::npos)
      << versionReply;

  ASSERT_TRUE(Pump([&] { return AnyLineContains(harness->Lines(u"bob"), u"psst, zuvek"); }))
      << Joined(harness->Lines(u"System"));
  const auto channel = harness->Lines(u"#t");
  EXPECT_TRUE(AnyLineContains(channel, u"hello from bob")) << Joined(channel);
  EXPECT_TRUE(AnyLineContains(channel, u"bob")) << Joined(channel);

  // Both conversations are in their monthly log files.
  EXPECT_NE(LogOf(logFolder, u"#t").find("hello from bob\r\n"), std::string::npos)
      << LogOf(logFolder, u"#t");
  EXPECT_NE(LogOf(logFolder, u"bob").find("psst, zuvek\r\n"), std::string::npos)
      << LogOf(logFolder, u"bob");

  // The server goes away: one loss, and a reconnection is scheduled in ten seconds.
  bob.Close();
  server.Stop();
  ASSERT_TRUE(Pump([&] { return main.lossCount == 1; })) << Joined(harness->Lines(u"System"));
  EXPECT_FALSE(main.loggedOn);
  EXPECT_TRUE(AnyLineContains(harness->Lines(u"System"), u"Connection with server lost."));
  ASSERT_TRUE(harness->ui.Running(kReconnectTimer));
  EXPECT_EQ(harness->ui.started.back().second, std::chrono::milliseconds(10000));

  // Back again; the timer fires (here at once rather than after its ten seconds) and the
  // client reconnects and rejoins #t.
  server.Restart();
  main.OnTimer(kReconnectTimer);
  ASSERT_TRUE(Pump([&] { return InChannel(); }))
      << Joined(harness->Lines(u"System")) << server.Log();
  // Welcomed again: the losses start counting from nothing.
  EXPECT_EQ(main.lossCount, 0u);
  EXPECT_FALSE(harness->ui.Running(kReconnectTimer));

  // Quit says goodbye on the wire: a user in #t sees it (ngircd passes the client's
  // "QUIT :Zuvek - bye bye!" on with the reason in quotes; the exact bytes the client writes
  // are checked in the menu command tests).
  RawIrcClient carol;
  const std::string joined = WhileServing([&] {
    if (!carol.Register(server.port(), "carol")) return std::string();
    carol.Send("JOIN #t");
    return carol.WaitForLine(" 366 ");
  });
  ASSERT_FALSE(joined.empty());
  main.OnCommand(kCmdQuit);
  EXPECT_EQ(harness->window.destroyed, 1);
  const std::string quit = carol.WaitForLine(" QUIT ");
  EXPECT_NE(quit.find(":zuvek!"), std::string::npos) << quit;
  EXPECT_NE(quit.find("QUIT :\"Zuvek - bye bye!\""), std::string::npos) << quit;

  main.WaitForNetworkThread(
      [&](const std::function<bool()>& done) { harness->ui.RunUntil(done, 20s); });
  EXPECT_FALSE(main.NetworkThreadRunning());
}

}  // namespace
}  // namespace zuvek::test
