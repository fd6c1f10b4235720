// Channel members on a server with more status modes than "@" and "+": InspIRCd with founder
// (~), admin (&) and half-operator (%) prefixes, its mode lines that send the last argument
// as a trailing parameter, and names replies with every symbol (multi-prefix, which the client
// negotiates).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "input/interpreter.h"
#include "integration/window_on_inspircd.h"
#include "platform/text_format.h"
#include "support/inspircd_server.h"
#include "support/main_window_harness.h"
#include "support/raw_irc_client.h"

namespace zuvek::test {
namespace {

using Names = std::vector<std::u16string>;

InspircdOptions PrefixServer() {
  InspircdOptions options;
  options.modules = {"cap", "customprefix", "namesx"};
  // Operators may give every status, so the test's users need no services.
  options.extraConfig =
      "<customprefix name=\"founder\" letter=\"q\" prefix=\"~\" rank=\"50000\" "
      "ranktoset=\"30000\">\n"
      "<customprefix name=\"admin\" letter=\"a\" prefix=\"&amp;\" rank=\"40000\" "
      "ranktoset=\"30000\">\n"
      "<customprefix name=\"halfop\" letter=\"h\" prefix=\"%\" rank=\"20000\" "
      "ranktoset=\"30000\">\n";
  return options;
}

class MembersOnInspircd : public WindowOnInspircd {
 protected:
  MembersOnInspircd() : WindowOnInspircd(PrefixServer()) {}

  Names Listed() {
    Names names = harness->main->session.ChannelMembers("#p", 65001, true);
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Diagnostics() {
    std::string out;
    for (const auto& line : harness->Lines(u"#p")) out += Utf16ToUtf8(line) + "\n";
    return out + server.Log();
  }
};

TEST_F(MembersOnInspircd, PrefixesTrailingModeArgumentsAndEverySymbol) {
  MainWindow& main = *harness->main;
  RawIrcClient bob;
  RawIrcClient carol;
  ASSERT_EQ(Beside([&] {
              // Each welcome takes InspIRCd a second: both at once.
              auto carolIn = std::async(std::launch::async,
                                        [&] { return carol.Register(server.port(), "carol"); });
              const bool bobIn = bob.Register(server.port(), "bob");
              if (!carolIn.get() || !bobIn) return std::string("not registered");
              bob.Send("JOIN #p");  // first in: operator
              if (bob.WaitForLine(" 366 ").empty()) return std::string("bob not in #p");
              carol.Send("JOIN #p");
              if (carol.WaitForLine(" 366 ").empty()) return std::string("carol not in #p");
              bob.Send("MODE #p +qhv carol carol carol");
              return bob.WaitForLine(" MODE #p ").empty() ? std::string("no mode") : "ok";
            }),
            "ok");

  main.OnCommand(kCmdConnect);
  ASSERT_TRUE(Pump([&] { return main.registered.load(); })) << Diagnostics();
  EXPECT_TRUE(main.session.CapabilityEnabled("multi-prefix"));
  InterpretLine(main, u"/join #p");
  // Every symbol each user has, highest first.
  ASSERT_TRUE(Pump([&] { return Listed().size() == 3; })) << Diagnostics();
  EXPECT_EQ(Listed(), (Names{u"@bob", u"zuvek", u"~%+carol"}));
  Names bare = main.session.ChannelMembers("#p", 65001, false);
  std::sort(bare.begin(), bare.end());
  EXPECT_EQ(bare, (Names{u"bob", u"carol", u"zuvek"}));
  EXPECT_EQ(main.session.StatusSymbols(), "~&@%+");

  // InspIRCd sends "MODE #p +a :zuvek".
  bob.Send("MODE #p +a zuvek");
  ASSERT_TRUE(Pump([&] {
    return Listed() == Names{u"&zuvek", u"@bob", u"~%+carol"};
  })) << Diagnostics();
  const auto lines = harness->Lines(u"#p");
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find(u"bob sets mode: +a zuvek"), std::u16string::npos) << Diagnostics();

  // Out and in again: the table forgot the channel when the user left it (the admin mark went
  // with the part), and the new names reply carries all of carol's symbols again.
  InterpretLine(main, u"/part #p");
  ASSERT_TRUE(Pump([&] { return Listed().empty(); })) << Diagnostics();
  InterpretLine(main, u"/join #p");
  ASSERT_TRUE(Pump([&] { return Listed().size() == 3; })) << Diagnostics();
  EXPECT_EQ(Listed(), (Names{u"@bob", u"zuvek", u"~%+carol"}));
  for (const MemberEntry& entry : main.session.Members()) {
    if (entry.nick == "carol") {
      EXPECT_EQ(entry.flags, kMemberOperator | kMemberVoice);
    }
  }
}

}  // namespace
}  // namespace zuvek::test
