// Who is away and who is logged in: the state the reader keeps per user from away-notify,
// account-notify, extended-join and the replies that tell it, and how long it lives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/irc_session.h"
#include "net/member_table.h"
#include "support/fake_event_sink.h"

namespace zuvek {
namespace {

using test::FakeEventSink;
using Lines = std::vector<std::string>;

// Runs an IrcSession without a network: the tests pass it raw lines through Feed and read back who
// is away and under which account. GoogleTest builds a new fixture per test, so each one starts
// with me, alice and bob in #a, alice also in #b, and nobody away.
class AwayState : public testing::Test {
 protected:
  // The two names replies fill the channels. Their order matters, because Away lists members in
  // the order they were recorded, and the "@" before alice is not part of her nick.
  AwayState() {
    AddIrcHandlers(session);
    session.SetOwnNick("me");
    Feed(":s 353 me = #a :me alice bob\r\n:s 353 me = #b :@alice\r\n");
  }
  void Feed(const std::string& lines) { session.FeedReceived(lines); }

  // "#a alice~ bob me": each channel's members, "~" behind those who are away.
  Lines Away() const {
    // ChannelMembers fills `away` in parallel with the names it returns, so index i is the same
    // member in both. A channel with no members yields its bare name, such as "#b".
    Lines out;
    for (const char* channel : {"#a", "#b"}) {
      std::vector<bool> away;
      const auto names = session.ChannelMembers(channel, 65001, false, &away);
      EXPECT_EQ(away.size(), names.size());
      std::string line = channel;
      for (size_t i = 0; i < names.size(); ++i) {
        line += ' ' + std::string(names[i].begin(), names[i].end()) + (away[i] ? "~" : "");
      }
      out.push_back(line);
    }
    return out;
  }
  // Tells two cases apart: "(none)" means no state is held for the nick, while an empty string
  // means the user is known but has no account.
  std::string Account(std::string_view nick) const {
    const auto state = session.StateOfMember(nick);
    return state ? state->account : "(none)";
  }

  // Declared before the session, so it is built first and destroyed last; the session is given its
  // address.
  FakeEventSink sink;
  IrcSession session{&sink, 65001};
};

// `received` may hold several lines; `away` is what Away returns after the last of them.
struct AwayCase {
  const char* name;
  std::string received;
  Lines away;  // starting from nobody away
};

TEST_F(AwayState, LinesThatTellWhoIsAway) {
  const Lines nobody = {"#a me alice bob", "#b alice"};
  const AwayCase cases[] = {
      {"away in every channel",
       ":alice!a@h AWAY :gone fishing\r\n",
       {"#a me alice~ bob", "#b alice~"}},
      {"back without a reason", ":alice!a@h AWAY :gone\r\n:alice!a@h AWAY\r\n", nobody},
      {"back with an empty reason", ":alice!a@h AWAY :gone\r\n:alice!a@h AWAY :\r\n", nobody},
      {"back with a blank", ":alice!a@h AWAY :gone\r\n:alice!a@h AWAY \r\n", nobody},
      {"a reason without a colon", ":bob!b@h AWAY lunch\r\n", {"#a me alice bob~", "#b alice"}},
      {"unknown nick", ":carol!c@h AWAY :x\r\n", nobody},
      {"no prefix", "AWAY :x\r\n", nobody},
      {"nick matched exactly", ":ALICE!a@h AWAY :x\r\n", nobody},
      {"whois reply", ":s 301 me bob :lunch\r\n", {"#a me alice bob~", "#b alice"}},
      {"whois reply without a nick", ":s 301 me\r\n:s 301\r\n", nobody},
      {"who reply: gone, then here",
       ":s 352 me #a b h srv bob G :0 Bob\r\n:s 352 me #a a h srv alice H@ :0 Al\r\n"
       ":s 352 me #b a h srv alice G* :0 Al\r\n",
       {"#a me alice~ bob~", "#b alice~"}},
      {"who reply here again", ":alice!a@h AWAY :x\r\n:s 352 me #a a h srv alice H :0 Al\r\n",
       nobody},
      {"malformed who replies",
       ":s 352 me #a b h srv bob\r\n:s 352 me #a b h srv bob :\r\n"
       ":s 352 me #a b h srv bob X :0 B\r\n:s 352 me #a b h\r\n",
       nobody},
      {"own away and back",
       ":s 306 me :You have been marked as being away\r\n",
       {"#a me~ alice bob", "#b alice"}},
      {"own back", ":s 306 me :away\r\n:s 305 me :You are no longer marked as being away\r\n",
       nobody},
  };
  for (const AwayCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one session, so WHO replies flagged H (here) first undo what the previous
    // case left. The one for alice names only #a yet clears her in #b too, as the state belongs to
    // the user and not to the channel.
    Feed(
        ":s 352 me #a x h srv me H :0 x\r\n:s 352 me #a x h srv alice H :0 x\r\n"
        ":s 352 me #a x h srv bob H :0 x\r\n");
    // Ends the test if the reset failed, since later cases would start from a wrong state.
    ASSERT_EQ(Away(), nobody);
    Feed(c.received);
    EXPECT_EQ(Away(), c.away);
  }
}

TEST_F(AwayState, AccountLines) {
  Feed(":alice!a@h ACCOUNT alice_acct\r\n");
  EXPECT_EQ(Account("alice"), "alice_acct");
  Feed(":alice!a@h ACCOUNT\r\n:alice!a@h ACCOUNT :\r\n");  // malformed: nothing changes
  EXPECT_EQ(Account("alice"), "alice_acct");
  Feed(":alice!a@h ACCOUNT *\r\n");
  // "*" means logged out: the state stays, with an empty account.
  EXPECT_EQ(Account("alice"), "");
  Feed(":carol!c@h ACCOUNT carol\r\n");
  // An ACCOUNT line for a nick in no channel creates no state.
  EXPECT_EQ(Account("carol"), "(none)");
  EXPECT_TRUE(sink.Events().empty());
}

TEST_F(AwayState, ARenameCarriesTheState) {
  Feed(":alice!a@h AWAY :x\r\n:alice!a@h ACCOUNT al\r\n:alice!a@h NICK ann\r\n");
  EXPECT_EQ(Away(), (Lines{"#a me ann~ bob", "#b ann~"}));
  EXPECT_EQ(Account("ann"), "al");
  EXPECT_EQ(Account("alice"), "(none)");
  // Onto a name recorded already: the state is the renamed user's.
  Feed(":ann!a@h NICK bob\r\n");
  // The old bob's entry in #a is gone and the renamed user keeps alice's place there, so #a
  // shrinks from three members to two.
  EXPECT_EQ(Away(), (Lines{"#a me bob~", "#b bob~"}));
  EXPECT_EQ(Account("bob"), "al");
}

TEST_F(AwayState, LeavingEveryChannelDropsTheState) {
  Feed(":alice!a@h AWAY :x\r\n:alice!a@h ACCOUNT al\r\n:alice!a@h PART #a\r\n");
  EXPECT_EQ(Away(), (Lines{"#a me bob", "#b alice~"}));  // still in #b
  // #b was her last channel, so this JOIN starts from fresh state and puts her at the end of #a.
  Feed(":alice!a@h PART #b\r\n:alice!a@h JOIN #a\r\n");
  EXPECT_EQ(Away(), (Lines{"#a me bob alice", "#b"}));
  EXPECT_EQ(Account("alice"), "");

  // A QUIT, and below a KICK from his only channel, drop bob's away mark just as a PART does.
  Feed(":bob!b@h AWAY :x\r\n:bob!b@h QUIT :bye\r\n:bob!b@h JOIN #a\r\n");
  EXPECT_EQ(Away(), (Lines{"#a me alice bob", "#b"}));

  Feed(":bob!b@h AWAY :x\r\n:me!m@h KICK #a bob :out\r\n:bob!b@h JOIN #a\r\n");
  EXPECT_EQ(Away(), (Lines{"#a me alice bob", "#b"}));
}

TEST_F(AwayState, ExtendedJoinTellsTheAccount) {
  // Acknowledged before the joins, which then carry the account and the real name after the
  // channel.
  Feed(":s CAP * ACK :extended-join\r\n");
  Feed(":carol!c@h JOIN #a carol_acct :Carol C\r\n:dave!d@h JOIN #a * :Dave\r\n");
  EXPECT_EQ(Away(), (Lines{"#a me alice bob carol dave", "#b alice"}));
  EXPECT_EQ(Account("carol"), "carol_acct");
  EXPECT_EQ(Account("dave"), "");
  // The join's handler sees the channel alone.
  EXPECT_EQ(sink.Descriptions(), (Lines{"0 prefix=carol!c@h raw=#a", "0 prefix=dave!d@h raw=#a"}));
}

TEST(MemberTableState, LivesWhileTheNickHasAnEntry) {
  MemberTable table;
  EXPECT_EQ(table.StateOfNick("alice"), nullptr);
  table.Add("#a", "alice");
  table.Add("#b", "alice");
  table.StateOfNick("alice")->away = true;
  table.StateOfNick("alice")->account = "al";
  table.Add("#c", "alice");  // a third channel shares the state
  EXPECT_TRUE(table.StateOfNick("alice")->away);

  table.RenameNick("alice", "ann");
  EXPECT_EQ(table.StateOfNick("alice"), nullptr);
  ASSERT_NE(table.StateOfNick("ann"), nullptr);
  EXPECT_EQ(table.StateOfNick("ann")->account, "al");

  // Two of the three entries go, one singly and one with its whole channel; the entry in #c alone
  // keeps the state alive.
  table.Remove("#a", "ann");
  table.RemoveChannel("#b");
  ASSERT_NE(table.StateOfNick("ann"), nullptr);
  EXPECT_TRUE(table.StateOfNick("ann")->away);
  table.Remove("#c", "ann");
  EXPECT_EQ(table.StateOfNick("ann"), nullptr);

  table.Add("#a", "ann");
  EXPECT_FALSE(table.StateOfNick("ann")->away);  // a new user, nothing known
  // Set again so that the last check can fail: if Clear kept the state, the re-added ann would
  // still be away.
  table.StateOfNick("ann")->away = true;
  table.Clear();
  table.Add("#a", "ann");
  EXPECT_FALSE(table.StateOfNick("ann")->away);
}

}  // namespace
}  // namespace zuvek
