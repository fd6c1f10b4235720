// A netsplit on a real network of two linked InspIRCds: an operator on the hub splits the leaf
// off, and the window shows the quits of the leaf's users in the channel as one line; the
// leaf links again by itself, and the users' return is one line too. The log keeps each quit
// and each join as its own line.
#include <gtest/gtest.h>

#include <ctime>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "input/interpreter.h"
#include "platform/text_format.h"
#include "store/chat_log.h"
#include "store/preferences.h"
#include "support/inspircd_server.h"
#include "support/main_window_harness.h"
#include "support/raw_irc_client.h"
#include "support/temp_home.h"
#include "support/wait_until.h"

namespace zuvek::test {
namespace {

using namespace std::chrono_literals;

constexpr char kHub[] = "irc.zuvek.test";
constexpr char kLeaf[] = "leaf.zuvek.test";
constexpr int kLeafUsers = 5;

// An operator who may split servers off and link them again, on either server.
constexpr char kOperConfig[] =
    "<class name=\"Links\" commands=\"SQUIT CONNECT\" privs=\"*\" usermodes=\"*\" "
    "chanmodes=\"*\">\n<type name=\"Linker\" classes=\"Links\">\n"
    "<oper name=\"root\" password=\"zuvek-oper\" host=\"*@*\" type=\"Linker\">\n";

InspircdOptions HubOptions() {
  InspircdOptions options;
  options.serverName = kHub;
  options.peerServer = kLeaf;
  options.extraConfig = kOperConfig;
  return options;
}

class NetsplitOnInspircd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    hub = new InspircdServer(HubOptions());
    hub->Start();
    InspircdOptions leafOptions;
    leafOptions.serverName = kLeaf;
    leafOptions.serverId = "1BB";
    leafOptions.peerServer = kHub;
    leafOptions.peerPort = hub->linkPort();
    leafOptions.extraConfig = kOperConfig;
    leaf = new InspircdServer(leafOptions);
    leaf->Start();
  }
  static void TearDownTestSuite() {
    delete leaf;
    delete hub;
  }

  // True once the hub reports the leaf among its links.
  static bool Linked(RawIrcClient& oper) {
    return WaitUntil(
        [&] {
          oper.Send("LINKS");
          const std::string end = oper.WaitForLine(" 365 ", 2s);
          for (const std::string& line : oper.Lines()) {
            if (line.find(" 364 ") != std::string::npos && line.find(kLeaf) != std::string::npos) {
              return true;
            }
          }
          return false;
        },
        20s);
  }

  bool Pump(const std::function<bool()>& done) { return harness->ui.RunUntil(done, 20s); }

  std::vector<std::u16string> Lines() { return harness->Lines(u"#split"); }
  bool Shows(std::u16string_view text) {
    for (const std::u16string& line : Lines()) {
      if (line.find(text) != std::u16string::npos) return true;
    }
    return false;
  }
  std::string Diagnostics() {
    std::string out;
    for (const std::u16string& line : Lines()) out += Utf16ToUtf8(line) + "\n";
    return out + "--- hub ---\n" + hub->Log() + "--- leaf ---\n" + leaf->Log();
  }

  static InspircdServer* hub;
  static InspircdServer* leaf;
  std::unique_ptr<MainWindowHarness> harness;
};

InspircdServer* NetsplitOnInspircd::hub = nullptr;
InspircdServer* NetsplitOnInspircd::leaf = nullptr;

TEST_F(NetsplitOnInspircd, TheSplitAndTheReturnAreOneLineEach) {
  RawIrcClient oper;
  ASSERT_TRUE(oper.Register(hub->port(), "root"));
  ASSERT_TRUE(Linked(oper)) << hub->Log() << leaf->Log();
  oper.Send("OPER root zuvek-oper");
  ASSERT_FALSE(oper.WaitForLine(" 381 ").empty()) << hub->Log();

  // The leaf's users in the channel first, so that the window's names reply has them all.
  // Registered side by side: each welcome takes InspIRCd a second.
  std::vector<std::unique_ptr<RawIrcClient>> far;
  std::vector<std::future<bool>> joined;
  for (int i = 0; i < kLeafUsers; ++i) {
    far.push_back(std::make_unique<RawIrcClient>());
    joined.push_back(std::async(std::launch::async, [&client = *far.back(), i, this] {
      if (!client.Register(leaf->port(), "far" + std::to_string(i))) return false;
      client.Send("JOIN #split");
      return !client.WaitForLine(" 366 ").empty();
    }));
  }
  for (auto& one : joined) ASSERT_TRUE(one.get()) << leaf->Log();

  harness = std::make_unique<MainWindowHarness>(hub->port());
  const std::u16string logFolder = Utf8ToUtf16(harness->home.Root() + "/logs");
  Preferences().SetLogging(1);
  Preferences().SetLogPath(logFolder);
  ASSERT_TRUE(harness->Create());
  MainWindow& main = *harness->main;
  main.netsplitWindow = 300ms;
  main.OnCommand(kCmdConnect);
  ASSERT_TRUE(Pump([&] { return main.registered.load(); })) << Diagnostics();
  InterpretLine(main, u"/join #split");
  ASSERT_TRUE(Pump([&] {
    return main.session.ChannelMembers("#split", 65001, false).size() == kLeafUsers + 1;
  })) << Diagnostics();

  oper.Send(std::string("SQUIT ") + kLeaf + " :splitting for a test");
  const std::u16string quit =
      u"* Netsplit " + Utf8ToUtf16(kHub) + u" \u2194 " + Utf8ToUtf16(kLeaf) + u": 5 users quit: ";
  ASSERT_TRUE(Pump([&] { return Shows(quit); })) << Diagnostics();
  EXPECT_EQ(main.session.ChannelMembers("#split", 65001, false).size(), 1u);
  for (const std::u16string& line : Lines()) {
    EXPECT_EQ(line.find(u"has quit IRC"), std::u16string::npos) << Diagnostics();
  }

  // Linked again from the leaf (its own retries may take a while after a split); its users
  // come back with the burst.
  RawIrcClient leafOper;
  ASSERT_TRUE(leafOper.Register(leaf->port(), "leafroot"));
  leafOper.Send("OPER root zuvek-oper");
  ASSERT_FALSE(leafOper.WaitForLine(" 381 ").empty()) << leaf->Log();
  leafOper.Send(std::string("CONNECT ") + kHub);
  const std::u16string back = u"* Netsplit " + Utf8ToUtf16(kHub) + u" \u2194 " +
                              Utf8ToUtf16(kLeaf) + u" over: 5 users returned: ";
  ASSERT_TRUE(Pump([&] { return Shows(back); })) << Diagnostics();
  EXPECT_EQ(main.session.ChannelMembers("#split", 65001, false).size(), kLeafUsers + 1u);
  for (const std::u16string& line : Lines()) {
    EXPECT_EQ(line.find(u"has joined"), std::u16string::npos) << Diagnostics();
  }

  std::tm local{};
  const std::time_t now = std::time(nullptr);
  localtime_r(&now, &local);
  const std::string log =
      TempHome::ReadFile(LogFilePath(logFolder, u"#split", local)).value_or("");
  for (int i = 0; i < kLeafUsers; ++i) {
    const std::string nick = "far" + std::to_string(i);
    EXPECT_NE(log.find("* " + nick + " has quit IRC (" + kHub + " " + kLeaf + ")"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("* " + nick + " has joined #split"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace zuvek::test
