#pragma once
// The main window against an InspIRCd of the test's own, with a second user's part run beside
// it while the window keeps handling events.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "support/inspircd_server.h"
#include "support/main_window_harness.h"
#include "support/raw_irc_client.h"

namespace zuvek::test {

class WindowOnInspircd : public ::testing::Test {
 protected:
  explicit WindowOnInspircd(InspircdOptions options) : server(std::move(options)) {}

  void SetUp() override {
    server.Start();
    harness = std::make_unique<MainWindowHarness>(server.port());
    ASSERT_TRUE(harness->Create());
  }

  bool Pump(const std::function<bool()>& done) {
    return harness->ui.RunUntil(done, std::chrono::seconds(20));
  }
  // Runs `part` on its own thread; its result, or "timeout".
  std::string Beside(std::function<std::string()> part) {
    auto result = std::async(std::launch::async, std::move(part));
    if (!Pump(
            [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }))
      return "timeout";
    return result.get();
  }

  // `client` registers as `nick` and joins `channel` beside the window: "ok" or what failed.
  std::string JoinBeside(RawIrcClient& client, const std::string& nick,
                         const std::string& channel) {
    return Beside([&] {
      if (!client.Register(server.port(), nick)) return std::string("not registered");
      client.Send("JOIN " + channel);
      return client.WaitForLine(" 366 ").empty() ? nick + " not in " + channel : "ok";
    });
  }

  InspircdServer server;
  std::unique_ptr<MainWindowHarness> harness;
};

}  // namespace zuvek::test
