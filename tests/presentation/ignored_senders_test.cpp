// Lines from senders on the ignore list end before anything shows, logs, alerts or answers
// them; the kinds an entry names are the only ones it drops.
#include <gtest/gtest.h>

#include "app/main_window.h"
#include "presentation/line_case.h"
#include "store/preferences.h"
#include "support/expected_lines.h"

namespace zuvek::test {
namespace {

class IgnoredSenders : public PresentationTest {
 protected:
  IgnoredSenders() {
    Preferences().SetLogging(1);
    Preferences().SetNewMsgSound(1);
    Preferences().SetPvtMsgSound(1);
    Preferences().SetPvtBalloon(1);
  }
  ~IgnoredSenders() override {
    Preferences().SetIgnoreList({});
    Preferences().SetNewMsgSound(0);
    Preferences().SetPvtMsgSound(0);
    Preferences().SetPvtBalloon(0);
  }
  // Nothing at all came of what was received.
  void ExpectNothing(const std::string& received) {
    EXPECT_EQ(TabNames(), (std::vector<std::u16string>{u"System", u"#x"})) << received;
    EXPECT_EQ(Utf8Lines(SystemLines()), Utf8Lines({})) << received;
    EXPECT_EQ(Utf8Lines(Lines(u"#x")), Utf8Lines({})) << received;
    EXPECT_EQ(LogLines(u"#x"), std::vector<std::string>{}) << received;
    EXPECT_EQ(shell.builtinSounds, 0) << received;
    EXPECT_TRUE(shell.soundFiles.empty()) << received;
    EXPECT_TRUE(shell.notifications.empty()) << received;
    EXPECT_EQ(shell.attentionRequests, 0) << received;
    EXPECT_EQ(Wire(), "") << received;
  }
};

TEST_F(IgnoredSenders, LeaveNoTraceAtAll) {
  OpenTabs({u"#x"});
  window->windowActive = false;
  Preferences().SetSndFile(u"");
  Preferences().SetPvtSndFile(u"");
  Preferences().SetIgnoreList({u"bob!*@*", u"*!*@spam.example"});
  for (const std::string received : {
           ":bob!b@h PRIVMSG Pat :hi Pat\r\n",
           ":BOB!b@h PRIVMSG #x :Pat: look\r\n",
           ":bob!b@h PRIVMSG #x :\x01"
           "ACTION waves at Pat\x01\r\n",
           ":bob!b@h PRIVMSG Pat :\x01VERSION\x01\r\n",
           ":bob!b@h PRIVMSG Pat :\x01PING 1\x01\r\n",
           ":bob!b@h NOTICE #x :rules\r\n",
           ":bob!b@h NOTICE Pat :\x01VERSION Other 1.0\x01\r\n",
           ":eve!e@spam.example PRIVMSG Pat :buy now\r\n",
           ":bob!b@h INVITE Pat :#spam\r\n",
       }) {
    Receive(received);
    ExpectNothing(received);
  }
  // Someone else on the same host and a look-alike nickname still get through.
  Receive(":bobby!b@h PRIVMSG #x :hi\r\n:eve!e@home.example PRIVMSG Pat :\x01VERSION\x01\r\n");
  EXPECT_EQ(Lines(u"#x").size(), 1u);
  EXPECT_NE(Wire().find("NOTICE eve :\x01VERSION "), std::string::npos);
}

TEST_F(IgnoredSenders, OnlyTheNamedKinds) {
  OpenTabs({u"#x", u"bob"});
  Preferences().SetIgnoreList({u"bob ctcp notices"});
  Receive(
      ":bob!b@h PRIVMSG Pat :\x01VERSION\x01\r\n"
      ":bob!b@h NOTICE #x :quiet\r\n"
      ":bob!b@h PRIVMSG #x :still heard\r\n"
      ":bob!b@h PRIVMSG #x :\x01"
      "ACTION still seen\x01\r\n");
  EXPECT_EQ(Wire(), "");
  EXPECT_EQ(Utf8Lines(Lines(u"#x")),
            Utf8Lines({Message(u"bob", u"still heard"), Action(u"bob", u"* still seen")}));

  Preferences().SetIgnoreList({u"bob messages"});
  Receive(
      ":bob!b@h PRIVMSG Pat :\x01VERSION\x01\r\n:bob!b@h PRIVMSG Pat :unheard\r\n"
      ":bob!b@h INVITE Pat :#a\r\n");
  EXPECT_NE(Wire().find("NOTICE bob :\x01VERSION "), std::string::npos);
  EXPECT_EQ(Lines(u"bob").size(), 0u);
  EXPECT_EQ(Utf8Lines(SystemLines()), Utf8Lines({Green(u"* bob invites you to #a")}));

  Preferences().SetIgnoreList({u"*!*@h invites"});
  Receive(":bob!b@h INVITE Pat :#b\r\n:bob!b@h PRIVMSG Pat :heard\r\n");
  EXPECT_EQ(SystemLines().size(), 1u);
  EXPECT_EQ(Lines(u"bob").size(), 1u);
}

}  // namespace
}  // namespace zuvek::test
