// A bouncer that is down for a while: the whole program but its windows, logged in to a real
// ZNC in front of a real ngircd, loses ZNC, fails attempt after attempt past the first five,
// and once ZNC is back reconnects by itself and is welcomed. The reconnection's seconds are
// milliseconds here, so ZNC's two minutes away are over in about two seconds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_window.h"
#include "support/main_window_harness.h"
#include "support/ngircd_server.h"
#include "support/znc_bouncer.h"

namespace zuvek::test {
namespace {

using namespace std::chrono_literals;

TEST(BouncerReconnect, AttemptsGoOnPastTheFirstFiveUntilTheBouncerIsBack) {
  NgircdServer server;
  server.Start();
  ZncBouncer znc(server.port());
  znc.Start();
  MainWindowHarness harness(znc.port());
  Preferences().SetPassword(ZncBouncer::kClientPassword);
  MainWindow& main = *harness.main;
  main.reconnectSecond = 10ms;
  ASSERT_TRUE(harness.Create());
  const auto diagnostics = [&] { return Joined(harness.Lines(u"System")) + "ZNC:\n" + znc.Log(); };

  main.OnCommand(kCmdConnect);
  ASSERT_TRUE(harness.ui.RunUntil([&] { return main.registered.load(); }, 20s)) << diagnostics();

  znc.Stop();
  // The loss of the connection, then six refused attempts: four 10 s apart, one after 30 s,
  // one after 60 s.
  ASSERT_TRUE(harness.ui.RunUntil([&] { return main.lossCount == 7; }, 20s)) << diagnostics();
  EXPECT_FALSE(main.loggedOn);
  znc.Start();
  ASSERT_TRUE(harness.ui.RunUntil([&] { return main.registered.load(); }, 20s)) << diagnostics();
  EXPECT_EQ(main.lossCount, 0u);
  EXPECT_TRUE(main.loggedOn);
  EXPECT_FALSE(harness.ui.Running(kReconnectTimer));

  // One line per attempt said when the next would come; a slow start of ZNC may have cost
  // one attempt more.
  std::vector<std::string> delays;
  size_t connecting = 0;
  for (const std::u16string& line : harness.Lines(u"System")) {
    const std::string text = Utf16ToUtf8(line);
    if (text.find("* Connecting to 127.0.0.1 ...") != std::string::npos) ++connecting;
    const size_t at = text.find("* Reconnecting in ");
    if (at != std::string::npos)
      delays.push_back(text.substr(at + 18, text.find(' ', at + 18) - at - 18));
    EXPECT_EQ(text.find("given up"), std::string::npos) << text;
  }
  ASSERT_GE(delays.size(), 7u) << diagnostics();
  EXPECT_EQ(std::vector<std::string>(delays.begin(), delays.begin() + 7),
            (std::vector<std::string>{"10", "10", "10", "10", "30", "60", "120"}));
  EXPECT_EQ(connecting, delays.size() + 1) << diagnostics();
}

}  // namespace
}  // namespace zuvek::test
