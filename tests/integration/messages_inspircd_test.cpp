// Another user on a real server (InspIRCd): a notice to a channel the window is in shows in
// that channel's tab, one to the user with a conversation open in the conversation, neither in
// "System"; and an ignored sender's CTCP VERSION gets no answer on the wire.
#include <gtest/gtest.h>

#include <string>

#include "app/main_window.h"
#include "input/interpreter.h"
#include "integration/window_on_inspircd.h"
#include "platform/text_format.h"
#include "store/preferences.h"
#include "support/raw_irc_client.h"

namespace zuvek::test {
namespace {

class MessagesOnInspircd : public WindowOnInspircd {
 protected:
  MessagesOnInspircd() : WindowOnInspircd({}) {}

  // The window connects and joins #a; then bob registers and joins #a as well.
  void BothInChannel() {
    MainWindow& main = *harness->main;
    main.OnCommand(kCmdConnect);
    ASSERT_TRUE(Pump([&] { return main.registered.load(); })) << Diagnostics();
    InterpretLine(main, u"/join #a");
    ASSERT_TRUE(Pump([&] { return main.tabs.FindTab(u"#a") >= 0; })) << Diagnostics();
    ASSERT_EQ(Beside([&] {
                if (!bob.Register(server.port(), "bob")) return std::string("not registered");
                bob.Send("JOIN #a");
                return bob.WaitForLine(" 366 ").empty() ? std::string("bob not in #a") : "ok";
              }),
              "ok");
    ASSERT_TRUE(Pump([&] { return Shown(u"#a", u"bob has joined #a") == 1; })) << Diagnostics();
  }
  int Shown(std::u16string_view tab, std::u16string_view text) {
    int count = 0;
    for (const auto& line : harness->Lines(tab)) count += line.find(text) != line.npos;
    return count;
  }
  std::string Diagnostics() {
    std::string out;
    for (std::u16string_view tab : {u"System", u"#a", u"bob"}) {
      out += Utf16ToUtf8(tab) + ":\n";
      for (const auto& line : harness->Lines(tab)) out += "  " + Utf16ToUtf8(line) + "\n";
    }
    return out + server.Log();
  }

  RawIrcClient bob;
};

TEST_F(MessagesOnInspircd, NoticesGoToTheChannelAndTheConversation) {
  BothInChannel();
  if (HasFatalFailure()) return;
  MainWindow& main = *harness->main;

  bob.Send("NOTICE #a :channel rules");
  ASSERT_TRUE(Pump([&] { return Shown(u"#a", u"channel rules") == 1; })) << Diagnostics();

  // Without a conversation a notice to the user stays in "System"; with one it goes there.
  bob.Send("NOTICE zuvek :before the query");
  ASSERT_TRUE(Pump([&] { return Shown(u"System", u"before the query") == 1; })) << Diagnostics();
  InterpretLine(main, u"/query bob");
  ASSERT_GE(main.tabs.FindTab(u"bob"), 0);
  bob.Send("NOTICE zuvek :just for you");
  ASSERT_TRUE(Pump([&] { return Shown(u"bob", u"just for you") == 1; })) << Diagnostics();

  EXPECT_EQ(Shown(u"System", u"channel rules"), 0) << Diagnostics();
  EXPECT_EQ(Shown(u"System", u"just for you"), 0) << Diagnostics();
  EXPECT_EQ(Shown(u"#a", u"just for you"), 0) << Diagnostics();
}

TEST_F(MessagesOnInspircd, AnIgnoredVersionRequestIsNotAnswered) {
  BothInChannel();
  if (HasFatalFailure()) return;
  MainWindow& main = *harness->main;
  InterpretLine(main, u"/ignore bob!*@* ctcp");
  bob.Send("PRIVMSG zuvek :\x01VERSION\x01");
  bob.Send("PRIVMSG zuvek :after the request");
  ASSERT_TRUE(Pump([&] { return Shown(u"bob", u"after the request") == 1; })) << Diagnostics();
  // The window's lines reach bob in the order it sent them: an answer would come first.
  InterpretLine(main, u"/msg bob marker");
  ASSERT_EQ(Beside([&] { return bob.WaitForLine("marker").empty() ? "no marker" : "ok"; }), "ok");
  for (const std::string& line : bob.Lines()) EXPECT_EQ(line.find("VERSION"), line.npos) << line;

  InterpretLine(main, u"/unignore bob");
  EXPECT_EQ(Preferences().GetIgnoreList(), std::vector<std::u16string>{});
  bob.Send("PRIVMSG zuvek :\x01VERSION\x01");
  ASSERT_EQ(
      Beside([&] { return bob.WaitForLine("\x01VERSION Zuvek").empty() ? "no answer" : "ok"; }),
      "ok");
}

}  // namespace
}  // namespace zuvek::test
