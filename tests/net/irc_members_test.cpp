// The membership table the reader keeps, and the order of table changes and events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/irc_session.h"
#include "support/fake_event_sink.h"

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
  for (const char* line :
       {":s 353 me = x :alice\r\n", ":s 353 me = #x alice\r\n", ":s 353 me = #x :@ + \r\n"}) {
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
        ModeCase{":op!o@h MODE #x", {"alice #x 0", "bob #x 5", "carol #y 0"}}));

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
  Feed(":op!o@h MODE #Chat +v alice\r\n");  // operator wins over voice
  EXPECT_EQ(session.ChannelMembers("#chat", 65001, true),
            (std::vector<std::u16string>{u"@alice", u"+bob", u"carol"}));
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

}  // namespace
}  // namespace zuvek
