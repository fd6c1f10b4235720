// Typed commands whose answers matter, against a real server: the names of a channel shown on
// request, a channel mode, a kick with its reason and a quit with its reason, as another user
// on the server sees them.
#include <gtest/gtest.h>

#include <string>

#include "app/main_window.h"
#include "input/interpreter.h"
#include "integration/window_on_inspircd.h"
#include "platform/text_format.h"
#include "support/raw_irc_client.h"

namespace zuvek::test {
namespace {

class CommandsOnInspircd : public WindowOnInspircd {
 protected:
  CommandsOnInspircd() : WindowOnInspircd(InspircdOptions{}) {}

  // The lines of `tab` that hold all of `texts`.
  int Shown(std::u16string_view tab, std::initializer_list<std::u16string_view> texts) {
    int count = 0;
    for (const auto& line : harness->Lines(tab)) {
      bool all = true;
      for (std::u16string_view text : texts) all = all && line.find(text) != line.npos;
      count += all;
    }
    return count;
  }
  // Bob's next line that holds `text`, waited for while the window runs.
  std::string BobSees(RawIrcClient& bob, std::string text) {
    return Beside([&] { return bob.WaitForLine(text); });
  }
  std::string Diagnostics() {
    std::string out;
    for (std::u16string_view tab : {u"System", u"#a"}) {
      for (const auto& line : harness->Lines(tab)) out += Utf16ToUtf8(line) + "\n";
    }
    return out + server.Log();
  }
  bool BobIsIn() { return harness->main->session.StateOfMember("bob").has_value(); }
};

TEST_F(CommandsOnInspircd, NamesModeKickAndQuitAsTheServerAnswersThem) {
  MainWindow& main = *harness->main;
  main.OnCommand(kCmdConnect);
  ASSERT_TRUE(Pump([&] { return main.registered.load(); })) << Diagnostics();
  // The window is first in #a, so it is the channel's operator.
  InterpretLine(main, u"/JOIN #a");
  ASSERT_TRUE(Pump([&] { return main.tabs.FindTab(u"#a") >= 0; })) << Diagnostics();
  RawIrcClient bob;
  ASSERT_EQ(JoinBeside(bob, "bob", "#a"), "ok");
  ASSERT_TRUE(Pump([&] { return BobIsIn(); })) << Diagnostics();
  main.tabs.SelectTabByName(u"#a");

  // The names the join brought in were not shown; asked for, they are.
  EXPECT_EQ(Shown(u"System", {u"#a", u"@zuvek", u"bob"}), 0) << Diagnostics();
  InterpretLine(main, u"/names");
  ASSERT_TRUE(Pump([&] {
    return Shown(u"System", {u"#a", u"@zuvek", u"bob"}) == 1;
  })) << Diagnostics();

  InterpretLine(main, u"/mode #a +m");
  const std::string mode = BobSees(bob, " MODE #a ");
  EXPECT_NE(mode.find("+m"), std::string::npos) << mode << Diagnostics();

  InterpretLine(main, u"/kick bob take a break");
  const std::string kick = BobSees(bob, " KICK #a bob ");
  EXPECT_NE(kick.find(":take a break"), std::string::npos) << kick << Diagnostics();
  ASSERT_TRUE(Pump([&] { return !BobIsIn(); })) << Diagnostics();

  bob.Send("JOIN #a");
  ASSERT_TRUE(Pump([&] { return BobIsIn(); })) << Diagnostics();
  InterpretLine(main, u"/quit see you");
  const std::string quit = BobSees(bob, " QUIT ");
  EXPECT_NE(quit.find("see you"), std::string::npos) << quit << Diagnostics();
  // The window stays, disconnected, with no reconnection on the way.
  EXPECT_FALSE(main.loggedOn);
  EXPECT_TRUE(main.disconnectRequested);
  EXPECT_EQ(Shown(u"System", {u"You are now disconnected from server"}), 1) << Diagnostics();
}

}  // namespace
}  // namespace zuvek::test
