// Netsplits: the quits of a split shown per channel as one line once they stop coming, the
// users' return likewise, every quit and join logged as its own line all the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_window.h"
#include "presentation/line_case.h"
#include "presentation/netsplits.h"
#include "support/expected_lines.h"

namespace zuvek::test {
namespace {

TEST(NetsplitServers, OnlyTwoHostNames) {
  struct Case {
    std::u16string reason;
    bool split;
  };
  const std::vector<Case> cases = {
      {u"irc.a.net irc.b.net", true},
      {u"hub.example.org leaf-2.example.org", true},
      {u"a.b c.d", true},
      {u"irc.a.net", false},
      {u"irc.a.net irc.b.net extra", false},
      {u"irc.a.net  irc.b.net", false},
      {u"irc.a.net irc", false},
      {u"Leaving now", false},
      {u"*.net *.split", true},
      {u"irc.a.net irc.b.net!", false},
      {u"irc.a.net irc.a.net", false},
      {u".a.net b.net", false},
      {u"a..net b.net", false},
      {u"irc.a.net: bye", false},
      {u"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!NetsplitServers(c.reason).first.empty(), c.split) << Utf16ToUtf8(c.reason);
  }
  EXPECT_EQ(NetsplitServers(u"irc.a.net irc.b.net").second, u"irc.b.net");
}

class NetsplitTest : public PresentationTest {
 protected:
  // Each of `nicks` in #a (and the first two in #b too), then all of them split off.
  void SplitOff(const std::vector<std::string>& nicks) {
    std::string names = ":srv 353 Pat = #a :Pat";
    for (const std::string& nick : nicks) names += " " + nick;
    Receive(names + "\r\n:srv 353 Pat = #b :Pat " + nicks[0] + " " + nicks[1] + "\r\n");
    for (const std::string& nick : nicks) {
      Receive(":" + nick + "!u@far QUIT :irc.a.net irc.b.net\r\n");
    }
  }
};

TEST_F(NetsplitTest, QuitsAreOneLinePerChannelOnceTheBurstIsOver) {
  OpenTabs({u"#a", u"#b"});
  SplitOff({"alice", "bob", "carol"});
  // Nothing shown while the burst lasts; each quit logged as ever, the table updated at once.
  EXPECT_EQ(Lines(u"#a"), std::vector<std::u16string>{});
  EXPECT_TRUE(ui.Running(kNetsplitTimer));
  EXPECT_EQ(ui.running[kNetsplitTimer], window->netsplitWindow);
  EXPECT_EQ(LogLines(u"#a"), (std::vector<std::string>{"* alice has quit IRC (irc.a.net irc.b.net)",
                                                       "* bob has quit IRC (irc.a.net irc.b.net)",
                                                       "* carol has quit IRC (irc.a.net irc.b.net)"}));
  EXPECT_TRUE(window->Session().ChannelsOfNick("bob", 65001).empty());

  ui.Fire(kNetsplitTimer);
  EXPECT_FALSE(ui.Running(kNetsplitTimer));
  EXPECT_EQ(Utf8Lines(Lines(u"#a")),
            Utf8Lines({Green(u"* Netsplit irc.a.net \u2194 irc.b.net: 3 users quit: alice, bob, carol")}));
  EXPECT_EQ(Utf8Lines(Lines(u"#b")),
            Utf8Lines({Green(u"* Netsplit irc.a.net \u2194 irc.b.net: 2 users quit: alice, bob")}));
  EXPECT_EQ(LogLines(u"#a").size(), 3u);
}

TEST_F(NetsplitTest, TheReturnIsOneLineAndOtherJoinsStayTheirOwn) {
  OpenTabs({u"#a", u"#b"});
  SplitOff({"alice", "bob", "carol"});
  ui.Fire(kNetsplitTimer);
  Receive(
      ":alice!u@far JOIN #a\r\n:bob!u@far JOIN :#a\r\n:dave!u@near JOIN #a\r\n"
      ":carol!u@far JOIN #a\r\n:alice!u@far JOIN #b\r\n");
  // A newcomer is no return: shown at once.
  const std::u16string splitLine =
      Green(u"* Netsplit irc.a.net \u2194 irc.b.net: 3 users quit: alice, bob, carol");
  EXPECT_EQ(Utf8Lines(Lines(u"#a")), Utf8Lines({splitLine, Green(u"* dave has joined #a")}));
  ui.Fire(kNetsplitTimer);
  EXPECT_EQ(Utf8Lines(Lines(u"#a")),
            Utf8Lines({splitLine, Green(u"* dave has joined #a"),
                       Green(u"* Netsplit irc.a.net \u2194 irc.b.net over: 3 users returned: "
                             u"alice, bob, carol")}));
  // One user back in #b: that user's own join line.
  EXPECT_EQ(Utf8Lines(Lines(u"#b")).back(), Utf16ToUtf8(Green(u"* alice has joined #b")));
  EXPECT_EQ(LogLines(u"#a"),
            (std::vector<std::string>{
                "* alice has quit IRC (irc.a.net irc.b.net)", "* bob has quit IRC (irc.a.net irc.b.net)",
                "* carol has quit IRC (irc.a.net irc.b.net)", "* alice has joined #a",
                "* bob has joined #a", "* dave has joined #a", "* carol has joined #a"}));
  // Back once is back: a later join of the same user is an ordinary one.
  Receive(":alice!u@far PART #a\r\n:alice!u@far JOIN #a\r\n");
  EXPECT_EQ(Utf8Lines(Lines(u"#a")).back(), Utf16ToUtf8(Green(u"* alice has joined #a")));
}

TEST_F(NetsplitTest, ALongSplitListsABoundedNumberOfNames) {
  OpenTabs({u"#a"});
  std::vector<std::string> nicks;
  for (int i = 0; i < 40; ++i) nicks.push_back("u" + std::to_string(i));
  SplitOff(nicks);
  ui.Fire(kNetsplitTimer);
  EXPECT_EQ(Utf8Lines(Lines(u"#a")),
            Utf8Lines({Green(u"* Netsplit irc.a.net \u2194 irc.b.net: 40 users quit: u0, u1, u2, "
                             u"u3, u4, u5, u6, u7, u8, u9, u10, u11, ...")}));
}

TEST_F(NetsplitTest, OrdinaryQuitsAndASplitOfOneLookAsEver) {
  OpenTabs({u"#a"});
  Receive(
      ":srv 353 Pat = #a :Pat alice bob\r\n:alice!u@h QUIT :Leaving irc.a.net\r\n"
      ":bob!u@far QUIT :irc.a.net irc.b.net\r\n");
  EXPECT_EQ(Utf8Lines(Lines(u"#a")), Utf8Lines({Green(u"* alice has quit IRC (Leaving irc.a.net)")}));
  ui.Fire(kNetsplitTimer);
  EXPECT_EQ(Utf8Lines(Lines(u"#a")),
            Utf8Lines({Green(u"* alice has quit IRC (Leaving irc.a.net)"),
                       Green(u"* bob has quit IRC (irc.a.net irc.b.net)")}));
}

TEST_F(NetsplitTest, TwoSplitsInOneBurstAreTwoLines) {
  OpenTabs({u"#a"});
  Receive(
      ":srv 353 Pat = #a :Pat a1 a2 b1 b2\r\n"
      ":a1!u@h QUIT :hub.net a.net\r\n:b1!u@h QUIT :hub.net b.net\r\n"
      ":a2!u@h QUIT :hub.net a.net\r\n:b2!u@h QUIT :hub.net b.net\r\n");
  ui.Fire(kNetsplitTimer);
  EXPECT_EQ(Utf8Lines(Lines(u"#a")),
            Utf8Lines({Green(u"* Netsplit hub.net \u2194 a.net: 2 users quit: a1, a2"),
                       Green(u"* Netsplit hub.net \u2194 b.net: 2 users quit: b1, b2")}));
}

}  // namespace
}  // namespace zuvek::test
