// The membership table the reader keeps, and the order of table changes and events.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "net/irc_session.h"
#include "platform/fd_socket.h"
#include "support/fake_event_sink.h"
#include "support/wired_session.h"

namespace zuvek {
namespace {

using test::FakeEventSink;
using Lines = std::vector<std::string>;

// "nick channel flags" per entry, in table order.
Lines Table(const IrcSession& session) {
  Lines out;
  for (const auto& entry : session.Members()) {
    out.push_back(entry.nick + " " + entry.channel + " " + std::to_string(entry.flags));
  }
  return out;
}

// "nick channel flags status" per entry, in table order.
Lines Statuses(const IrcSession& session) {
  Lines out;
  for (const auto& entry : session.Members()) {
    out.push_back(entry.nick + " " + entry.channel + " " + std::to_string(entry.flags) + " " +
                  entry.status);
  }
  return out;
}

class Members : public testing::Test {
 protected:
  Members() { AddIrcHandlers(session); }
  void Feed(const std::string& lines) { session.FeedReceived(lines); }

  FakeEventSink sink;
  IrcSession session{&sink, 65001};
};

TEST_F(Members, NamesReplyCreatesTheTableWithFlags) {
  EXPECT_FALSE(session.HasMemberTable());
  Feed(":s 353 me = #x :@alice +bob carol \r\n");
  EXPECT_TRUE(session.HasMemberTable());
  EXPECT_EQ(Table(session), (Lines{"alice #x 4", "bob #x 1", "carol #x 0"}));
  Feed(":s 353 me = #x :alice @bob\r\n");  // again: existing entries keep their flags
  EXPECT_EQ(Table(session), (Lines{"alice #x 4", "bob #x 1", "carol #x 0"}));
}

TEST_F(Members, MalformedNamesRepliesOnlyCreateTheTable) {
  for (const char* line : {":s 353 me = x :alice\r\n", ":s 353 me = #x :@ + \r\n",
                           ":s 353 :alice\r\n", ":s 353 me = #x :\r\n"}) {
    session.ClearMembers();
    Feed(line);
    EXPECT_TRUE(session.HasMemberTable()) << line;
    EXPECT_TRUE(Table(session).empty()) << line;
  }
}

TEST_F(Members, JoinRecordsOnlyWhileTheTableIsPresent) {
  Feed(":alice!a@h JOIN :#x\r\n");
  EXPECT_FALSE(session.HasMemberTable());
  Feed(":s 353 me = #x :me\r\n:alice!a@h JOIN :#x\r\n:alice!a@h JOIN #x\r\n:alice!a@h JOIN #y\r\n");
  EXPECT_EQ(Table(session), (Lines{"me #x 0", "alice #x 0", "alice #y 0"}));
  session.ClearMembers();
  EXPECT_FALSE(session.HasMemberTable());
  Feed(":bob!b@h JOIN #x\r\n");
  EXPECT_TRUE(Table(session).empty());
}

TEST_F(Members, PartRemovesOnlyThatEntry) {
  Feed(":s 353 me = #x :alice bob\r\n:s 353 me = #y :alice\r\n");
  Feed(":alice!a@h PART #x :see you\r\n");
  EXPECT_EQ(Table(session), (Lines{"bob #x 0", "alice #y 0"}));
  Feed(":alice!a@h PART :#y\r\n:carol!c@h PART #x\r\n");
  EXPECT_EQ(Table(session), (Lines{"bob #x 0"}));
}

TEST_F(Members, JoinAndPartChangeTheTableBeforeTheirEvent) {
  Feed(":s 353 me = #x :me\r\n");
  Lines seen;
  sink.onDeliver = [&](IrcEvent&) { seen.push_back(std::to_string(Table(session).size())); };
  Feed(":alice!a@h JOIN #x\r\n:alice!a@h PART #x\r\n");
  EXPECT_EQ(seen, (Lines{"2", "1"}));
}

TEST_F(Members, QuitDeliversOneEventPerChannelInTableOrder) {
  Feed(":s 353 me = #a :alice bob\r\n:s 353 me = #b :bob alice\r\n:s 353 me = #c :@alice\r\n");
  Lines stillThere;
  sink.onDeliver = [&](IrcEvent& event) {
    // The entry goes right after its own event, so the handler still finds it.
    auto table = Table(session);
    stillThere.push_back(std::to_string(table.size()));
    EXPECT_EQ(event.prefix, nullptr);
  };
  Feed(":alice!a@h QUIT :Quit: gone fishing\r\n");
  EXPECT_EQ(sink.Descriptions(), (Lines{"1 nick=alice to=#a text=Quit: gone fishing",
                                        "1 nick=alice to=#b text=Quit: gone fishing",
                                        "1 nick=alice to=#c text=Quit: gone fishing"}));
  EXPECT_EQ(stillThere, (Lines{"5", "4", "3"}));
  EXPECT_EQ(Table(session), (Lines{"bob #a 0", "bob #b 0"}));
}

TEST_F(Members, QuitWithEmptyReasonOrUnknownNick) {
  Feed(":s 353 me = #a :alice\r\n");
  Feed(":nobody!n@h QUIT :bye\r\n:alice!a@h QUIT :\r\n");
  EXPECT_EQ(sink.Descriptions(), (Lines{"1 nick=alice to=#a"}));
}

TEST_F(Members, QuitTextsUseTheSessionCodePage) {
  session.SetCodePage(1251);
  Feed(":s 353 me = #\xEA\xE0\xED\xE0\xEB :\xE8\xE2\xE0\xED\r\n");  // "#канал", "иван"
  Feed(":\xE8\xE2\xE0\xED!i@h QUIT :\xEF\xEE\xEA\xE0\r\n");         // "пока"
  auto events = sink.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].nick, u"иван");
  EXPECT_EQ(events[0].target, u"#канал");
  EXPECT_EQ(events[0].text, u"пока");
}

struct ModeCase {
  const char* line;
  Lines table;  // after the line, starting from alice #x 0, bob #x 5, carol #y 0
};

class ModeLines : public testing::TestWithParam<ModeCase> {};

TEST_P(ModeLines, ChangeOperatorAndVoiceBits) {
  FakeEventSink sink;
  IrcSession session(&sink);
  AddIrcHandlers(session);
  session.FeedReceived(":s 353 me = #x :alice @bob\r\n:s 353 me = #y :carol\r\n");
  session.FeedReceived(":s MODE #x +v bob\r\n");
  sink.Clear();
  session.FeedReceived(std::string(GetParam().line) + "\r\n");
  EXPECT_EQ(Table(session), GetParam().table) << GetParam().line;
  ASSERT_EQ(sink.Events().size(), 1u);  // the EvMode, and only it
  EXPECT_EQ(sink.Events()[0].type, EvMode);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ModeLines,
    testing::Values(
        ModeCase{":op!o@h MODE #x +ov alice bob", {"alice #x 4", "bob #x 5", "carol #y 0"}},
        ModeCase{":op!o@h MODE #x -o bob", {"alice #x 0", "bob #x 1", "carol #y 0"}},
        ModeCase{":op!o@h MODE #x -o alice", {"alice #x 0", "bob #x 5", "carol #y 0"}},
        ModeCase{":op!o@h MODE #x +o-v alice bob", {"alice #x 4", "bob #x 4", "carol #y 0"}},
        ModeCase{":op!o@h MODE #x ov alice", {"alice #x 0", "bob #x 5", "carol #y 0"}},
        ModeCase{":op!o@h MODE #x +l 10", {"alice #x 0", "bob #x 5", "carol #y 0"}},
        ModeCase{":op!o@h MODE #x +ol alice 10", {"alice #x 4", "bob #x 5", "carol #y 0"}},
        ModeCase{":op!o@h MODE #x +lo 10 alice", {"alice #x 0", "bob #x 5", "carol #y 0"}},
        ModeCase{":op!o@h MODE #x +oo alice", {"alice #x 4", "bob #x 5", "carol #y 0"}},
        ModeCase{":op!o@h MODE #x +o", {"alice #x 0", "bob #x 5", "carol #y 0"}},
        ModeCase{":op!o@h MODE #x +o nobody", {"alice #x 0", "bob #x 5", "carol #y 0"}},
        ModeCase{":op!o@h MODE #x +o carol", {"alice #x 0", "bob #x 5", "carol #y 0"}},
        ModeCase{":op!o@h MODE &x +o alice", {"alice #x 0", "bob #x 5", "carol #y 0"}},
        ModeCase{":op!o@h MODE me +o alice", {"alice #x 0", "bob #x 5", "carol #y 0"}},
        ModeCase{":op!o@h MODE #X +o alice", {"alice #x 0", "bob #x 5", "carol #y 0"}},
        ModeCase{":op!o@h MODE #x", {"alice #x 0", "bob #x 5", "carol #y 0"}},
        // The last parameter may come as a trailing one.
        ModeCase{":op!o@h MODE #x +o :alice", {"alice #x 4", "bob #x 5", "carol #y 0"}},
        ModeCase{":op!o@h MODE #x +ov alice :bob", {"alice #x 4", "bob #x 5", "carol #y 0"}},
        ModeCase{":op!o@h MODE #x -ov  alice  :bob", {"alice #x 0", "bob #x 4", "carol #y 0"}},
        ModeCase{":op!o@h MODE #x :-o", {"alice #x 0", "bob #x 5", "carol #y 0"}}));

TEST_F(Members, ModeEventComesBeforeTheTableChange) {
  Feed(":s 353 me = #x :alice\r\n");
  Lines seen;
  sink.onDeliver = [&](IrcEvent&) { seen = Table(session); };
  Feed(":op!o@h MODE #x +o alice\r\n");
  EXPECT_EQ(seen, (Lines{"alice #x 0"}));
  EXPECT_EQ(Table(session), (Lines{"alice #x 4"}));
}

TEST_F(Members, OwnNickChangeUpdatesOwnNickSettingsAndTable) {
  session.SetOwnNick("me");
  Feed(":s 353 me = #x :@me alice\r\n:s 353 me = #y :me\r\n");
  std::vector<std::u16string> channelsDuringEvent;
  sink.onDeliver = [&](IrcEvent&) { channelsDuringEvent = session.ChannelsOfNick("newme", 65001); };
  Feed(":me!m@h NICK :newme\r\n");
  EXPECT_EQ(session.OwnNick(), "newme");
  EXPECT_EQ(sink.OwnNickChanges(), (Lines{"newme"}));
  EXPECT_EQ(Table(session), (Lines{"newme #x 4", "alice #x 0", "newme #y 0"}));
  EXPECT_EQ(channelsDuringEvent, (std::vector<std::u16string>{u"#x", u"#y"}));
  EXPECT_EQ(sink.Descriptions(), (Lines{"7 prefix=me!m@h raw=:newme"}));
}

TEST_F(Members, OwnNickCutAtANulChangesNothing) {
  session.SetOwnNick("me");
  Feed(":s 353 me = #x :me alice\r\n");
  Feed(std::string(":me!m@h NICK n\0ul\r\n:alice!a@h NICK a\0b\r\n", 40));
  EXPECT_EQ(session.OwnNick(), "me");
  EXPECT_TRUE(sink.OwnNickChanges().empty());
  EXPECT_EQ(Table(session), (Lines{"me #x 0", "alice #x 0"}));
}

TEST_F(Members, OtherNickChangeLeavesOwnNickAlone) {
  session.SetOwnNick("me");
  Feed(":s 353 me = #x :alice\r\n:alice!a@h NICK alicia\r\n");
  EXPECT_EQ(session.OwnNick(), "me");
  EXPECT_TRUE(sink.OwnNickChanges().empty());
  EXPECT_EQ(Table(session), (Lines{"alicia #x 0"}));
  Feed(":ME!m@h NICK other\r\n");  // own-nickname tests compare exactly
  EXPECT_EQ(session.OwnNick(), "me");
}

TEST_F(Members, SetOwnNickIgnoresEmpty) {
  session.SetOwnNick("pat");
  session.SetOwnNick("");
  EXPECT_EQ(session.OwnNick(), "pat");
}

TEST_F(Members, ChannelMembersMatchesChannelWithoutCaseAndAddsPrefixes) {
  Feed(":s 353 me = #Chat :@alice +bob carol\r\n:s 353 me = #other :dave\r\n");
  Feed(":op!o@h MODE #Chat +v alice\r\n");  // every status shown, highest first
  EXPECT_EQ(session.ChannelMembers("#chat", 65001, true),
            (std::vector<std::u16string>{u"@+alice", u"+bob", u"carol"}));
  EXPECT_EQ(session.ChannelMembers("#CHAT", 65001, false),
            (std::vector<std::u16string>{u"alice", u"bob", u"carol"}));
  EXPECT_TRUE(session.ChannelMembers("#nowhere", 65001, true).empty());
  EXPECT_TRUE(session.ChannelMembers("#chat", 99999, true).empty());  // no such code page
}

TEST_F(Members, ChannelsOfNickMatchesNickExactly) {
  Feed(":s 353 me = #a :Alice\r\n:s 353 me = #b :alice\r\n:s 353 me = #c :alice\r\n");
  EXPECT_EQ(session.ChannelsOfNick("alice", 65001), (std::vector<std::u16string>{u"#b", u"#c"}));
  EXPECT_TRUE(session.ChannelsOfNick("ALICE", 65001).empty());
}

TEST_F(Members, ResultsAreLimitedTo255Units) {
  const std::string longNick(300, 'n');
  const std::string longChannel = "#" + std::string(299, 'c');
  Feed(":s 353 me = " + longChannel + " :@" + longNick + "\r\n");
  auto names = session.ChannelMembers(longChannel, 65001, true);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], u"@" + std::u16string(254, u'n'));
  auto channels = session.ChannelsOfNick(longNick, 65001);
  ASSERT_EQ(channels.size(), 1u);
  EXPECT_EQ(channels[0].size(), 255u);
  // A character outside the basic plane is never cut in half.
  const std::string emojiNick = std::string(254, 'e') + "\xF0\x9F\x98\x80";
  session.ClearMembers();
  Feed(":s 353 me = #e :" + emojiNick + "\r\n");
  EXPECT_EQ(session.ChannelMembers("#e", 65001, false)[0], std::u16string(254, u'e'));
}

// The server's membership prefixes (PREFIX) and channel prefixes (CHANTYPES) decide what a
// names entry holds; the channel is the reply's channel parameter.
struct NamesCase {
  const char* supported;  // a 005 line first, or nothing
  const char* names;
  Lines table;
};

class NamesLines : public testing::TestWithParam<NamesCase> {};

TEST_P(NamesLines, TakeTheServersPrefixes) {
  FakeEventSink sink;
  IrcSession session(&sink);
  AddIrcHandlers(session);
  session.FeedReceived(std::string(GetParam().supported) + GetParam().names + "\r\n");
  EXPECT_EQ(Statuses(session), GetParam().table) << GetParam().supported << GetParam().names;
}

constexpr const char* kInspircdPrefix = ":s 005 me PREFIX=(qaohv)~&@%+ :are supported\r\n";

INSTANTIATE_TEST_SUITE_P(
    Prefixes, NamesLines,
    testing::Values(
        // Without a 005, "@" and "+" only: other symbols are part of the nick.
        NamesCase{"",
                  ":s 353 me = #x :@op +v %h plain",
                  {"op #x 4 @", "v #x 1 +", "%h #x 0 ", "plain #x 0 "}},
        NamesCase{kInspircdPrefix,
                  ":s 353 me = #x :~q &a @o %h +v plain",
                  {"q #x 4 ~", "a #x 4 &", "o #x 4 @", "h #x 0 %", "v #x 1 +", "plain #x 0 "}},
        // Several symbols each (multi-prefix), kept highest first; the operator mark
        // follows the highest.
        NamesCase{kInspircdPrefix,
                  ":s 353 me = #x :~@bob %+carol +@dave",
                  {"bob #x 4 ~@", "carol #x 1 %+", "dave #x 5 @+"}},
        NamesCase{":s 005 me PREFIX= :are supported\r\n", ":s 353 me = #x :@bob", {"@bob #x 0 "}},
        NamesCase{":s 005 me PREFIX=(ov)@ :are supported\r\n",
                  ":s 353 me = #x :@bob +cy",
                  {"bob #x 4 @", "cy #x 1 +"}},
        // The channel is the parameter before the names, whatever its prefix.
        NamesCase{"", ":s 353 me = &local :@bob", {"bob &local 4 @"}},
        NamesCase{"", ":s 353 me @ +modeless :bob", {"bob +modeless 0 "}},
        NamesCase{"", ":s 353 me = !ABCDEchan :bob", {"bob !ABCDEchan 0 "}},
        NamesCase{"", ":s 353 me #x :bob", {"bob #x 0 "}},
        NamesCase{"", ":s 353 me = #x bob", {"bob #x 0 "}},
        NamesCase{":s 005 me CHANTYPES=# :are supported\r\n", ":s 353 me = &local :bob", {}}));

TEST_F(Members, StatusModesOfThePrefixChangeTheStatus) {
  Feed(kInspircdPrefix);
  Feed(":s 353 me = #x :bob carol\r\n:s 353 me = &y :bob\r\n");
  const std::vector<std::pair<const char*, Lines>> steps = {
      {"MODE #x +qh bob :carol", {"bob #x 4 ~", "carol #x 0 %", "bob &y 0 "}},
      {"MODE #x +o-q bob bob", {"bob #x 4 @", "carol #x 0 %", "bob &y 0 "}},
      {"MODE #x -o+v bob :bob", {"bob #x 1 +", "carol #x 0 %", "bob &y 0 "}},
      // A mode the table cannot place ends the walk: its argument count is unknown.
      {"MODE #x +bv *!*@h carol", {"bob #x 1 +", "carol #x 0 %", "bob &y 0 "}},
      {"MODE &y +a bob", {"bob #x 1 +", "carol #x 0 %", "bob &y 4 &"}},
  };
  for (const auto& [line, table] : steps) {
    Feed(std::string(":op!o@h ") + line + "\r\n");
    EXPECT_EQ(Statuses(session), table) << line;
  }
}

TEST(MembersSupported, PrefixesHoldForTheirConnection) {
  test::WiredSession wired;
  IrcSession& session = wired.session;
  EXPECT_EQ(session.StatusSymbols(), "@+");
  session.FeedReceived(kInspircdPrefix);
  EXPECT_EQ(session.StatusSymbols(), "~&@%+");
  session.Close();
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  ASSERT_TRUE(session.AttachSocket(std::make_shared<FdSocket>(fds[0]), SessionMode::Plain));
  EXPECT_EQ(session.StatusSymbols(), "@+");
  session.Close();
  ::close(fds[1]);
}

// Who left is gone from the table; leaving a channel or the connection forgets all of it.
TEST_F(Members, KickRemovesTheKickedUserBeforeItsEvent) {
  session.SetOwnNick("me");
  Feed(":s 353 me = #x :me @alice bob\r\n:s 353 me = #y :bob\r\n");
  Lines seen;
  sink.onDeliver = [&](IrcEvent&) { seen = Table(session); };
  Feed(":alice!a@h KICK #x bob :spam\r\n");
  EXPECT_EQ(seen, (Lines{"me #x 0", "alice #x 4", "bob #y 0"}));
  Feed(":alice!a@h KICK #x nobody\r\n");
  EXPECT_EQ(Table(session), (Lines{"me #x 0", "alice #x 4", "bob #y 0"}));
}

TEST_F(Members, LeavingAChannelDropsItsEntries) {
  session.SetOwnNick("me");
  for (const char* leave : {":me!m@h PART #x :bye", ":me!m@h PART :#x", ":alice!a@h KICK #x me",
                            ":alice!a@h KICK #x me :out"}) {
    session.ClearMembers();
    Feed(":s 353 me = #x :me @alice bob\r\n:s 353 me = #y :me bob\r\n");
    Feed(std::string(leave) + "\r\n");
    EXPECT_EQ(Table(session), (Lines{"me #y 0", "bob #y 0"})) << leave;
    // Rejoined: the new names reply rebuilds it.
    Feed(":me!m@h JOIN #x\r\n:s 353 me = #x :me alice\r\n");
    EXPECT_EQ(session.ChannelMembers("#x", 65001, true),
              (std::vector<std::u16string>{u"me", u"alice"}))
        << leave;
  }
}

TEST(MembersConnection, EndingTheConnectionClearsTheTable) {
  for (bool dropped : {false, true}) {
    test::WiredSession wired;
    wired.session.FeedReceived(":s 353 me = #x :alice\r\n");
    ASSERT_EQ(wired.session.Members().size(), 1u);
    if (dropped) {
      wired.session.DropConnection();
    } else {
      wired.session.Close();
    }
    EXPECT_FALSE(wired.session.HasMemberTable()) << dropped;
    EXPECT_TRUE(wired.session.Members().empty()) << dropped;
  }
}

// Renames keep each entry's place; a rename onto a name recorded already leaves one entry.
TEST_F(Members, RenameOntoARecordedNickKeepsOneEntryPerChannel) {
  Feed(":s 353 me = #a :bob\r\n:s 353 me = #b :alice bob\r\n:s 353 me = #c :alice\r\n");
  Feed(":alice!a@h NICK bob\r\n");
  EXPECT_EQ(Table(session), (Lines{"bob #a 0", "bob #b 0", "bob #c 0"}));
  EXPECT_EQ(session.ChannelsOfNick("bob", 65001),
            (std::vector<std::u16string>{u"#a", u"#b", u"#c"}));
  Feed(":bob!b@h QUIT :gone\r\n");
  EXPECT_TRUE(Table(session).empty());
  EXPECT_EQ(sink.Events().size(), 4u);  // the NICK, then one quit per channel
}

}  // namespace
}  // namespace zuvek
