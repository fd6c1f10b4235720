// The line reader: framing, parsing and which lines become which events.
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
using test::WiredSession;
using Lines = std::vector<std::string>;
using namespace std::string_literals;

struct LineCase {
  const char* name;
  std::string received;  // bytes as they come from the server
  Lines events;          // Describe() of every event, in order
};

class ReaderLines : public testing::TestWithParam<LineCase> {};

TEST_P(ReaderLines, ProduceTheseEvents) {
  FakeEventSink sink;
  IrcSession session(&sink, 65001);
  AddIrcHandlers(session);
  session.FeedReceived(GetParam().received);
  EXPECT_EQ(sink.Descriptions(), GetParam().events) << GetParam().received;
}

INSTANTIATE_TEST_SUITE_P(
    Parsing, ReaderLines,
    testing::Values(
        LineCase{"PrivmsgToChannel",
                 ":alice!al@host.example PRIVMSG #x :hello there\r\n",
                 {"2 prefix=alice!al@host.example target=#x raw=:hello there"}},
        LineCase{"PrivmsgWithoutTextIsDropped", ":alice!al@h PRIVMSG #x\r\n", {}},
        LineCase{"TagsAreSkippedButTheTime",
                 "@time=2026-12-18T18:13:21.000Z;msgid=a\\sb :alice!al@h PRIVMSG #x :hi\r\n",
                 {"2 prefix=alice!al@h target=#x raw=:hi time=1797617601"}},
        // Received together, handed over together: each event keeps its own line's time.
        LineCase{"EachEventHasItsOwnLinesTime",
                 "@time=2026-12-18T20:31:05.123Z :a!u@h PRIVMSG #x :one\r\n"
                 ":a!u@h PRIVMSG #x :two\r\n"
                 "@time=2026-12-18T18:13:21Z :a!u@h NOTICE #x :three\r\n"
                 "@time=2026-12-18T20:31:05 :a!u@h PRIVMSG #x :no zone\r\n"
                 "@msgid=1 :a!u@h TOPIC #x :four\r\n",
                 {"2 prefix=a!u@h target=#x raw=:one time=1797625865",
                  "2 prefix=a!u@h target=#x raw=:two",
                  "3 prefix=a!u@h target=#x raw=:three time=1797617601",
                  "2 prefix=a!u@h target=#x raw=:no zone", "8 prefix=a!u@h raw=#x :four"}},
        LineCase{"EventsTheReaderMakesHaveTheTimeToo",
                 ":irc 353 me = #x :me bob\r\n:irc 353 me = #y :bob\r\n"
                 "@time=2026-12-18T20:31:05Z :bob!u@h QUIT :gone\r\n"
                 "@time=2026-12-18T18:13:21Z :irc 251 me :There are 2 users\r\n"
                 "@time=2026-12-18T18:13:21Z PING :x\r\n"
                 "@time=2026-12-18T18:13:21Z NOTICE AUTH :hi\r\n",
                 {"1 nick=bob to=#x text=gone time=1797625865",
                  "1 nick=bob to=#y text=gone time=1797625865",
                  "32 raw=There are 2 users time=1797617601",
                  "3 prefix=~!~@~ raw=AUTH :hi time=1797617601"}},
        LineCase{"TagsBeforeALineWithoutPrefix",
                 "@account=ann  NOTICE AUTH :hi\r\n",
                 {"3 prefix=~!~@~ raw=AUTH :hi"}},
        LineCase{"TagsAloneAreNoLine", "@time=x\r\n@time=x \r\n", {}},
        LineCase{"CapLinesMakeNoEvent", ":irc CAP * LS :multi-prefix\r\n", {}},
        // Away and account changes are many: they show nothing, nowhere.
        LineCase{"AwayAndAccountLinesMakeNoEvent",
                 ":alice!a@h AWAY :gone fishing\r\n:alice!a@h AWAY\r\n:alice!a@h AWAY :\r\n"
                 ":alice!a@h ACCOUNT alice\r\n:alice!a@h ACCOUNT *\r\n:alice!a@h ACCOUNT\r\n"
                 "AWAY :unprefixed\r\n",
                 {}},
        LineCase{"AwayRepliesAreShownAsBefore",
                 ":irc 301 me bob :out to lunch\r\n:irc 306 me :You have been marked as being "
                 "away\r\n",
                 {"32 raw=bob out to lunch", "32 raw=You have been marked as being away"}},
        LineCase{"PrivmsgWithoutParamsIsDispatchedBare",
                 ":alice!al@h PRIVMSG\r\n",
                 {"2 prefix=alice!al@h"}},
        LineCase{"NoticeWithoutPrefixKeepsItsTarget",
                 "NOTICE AUTH :*** Looking up your hostname\r\n",
                 {"3 prefix=~!~@~ raw=AUTH :*** Looking up your hostname"}},
        LineCase{"NoticeWithTargetOnly",
                 ":irc.example NOTICE me\r\n",
                 {"3 prefix=irc.example!~@~ target=me"}},
        LineCase{"NoticeFromServer",
                 ":irc.example NOTICE me :*** Welcome\r\n",
                 {"3 prefix=irc.example!~@~ target=me raw=:*** Welcome"}},
        LineCase{"PrefixWithoutHost", ":alice!al JOIN #x\r\n", {"0 prefix=alice!al@~ raw=#x"}},
        LineCase{"PrefixWithoutUserIsAllNick",
                 ":alice@host JOIN :#x\r\n",
                 {"0 prefix=alice@host!~@~ raw=:#x"}},
        LineCase{"UserAndHostSplitAtFirstMarks",
                 ":a!b!c@d@e PART #x :bye\r\n",
                 {"4 prefix=a!b!c@d@e raw=#x :bye"}},
        LineCase{
            "MotdStartAndLineButNotEnd",
            ":s 375 me :- s Message of the day -\r\n:s 372 me :- hi\r\n:s 376 me :End\r\n",
            {"11 prefix=s!~@~ raw=me :- s Message of the day -", "12 prefix=s!~@~ raw=me :- hi"}},
        LineCase{"UnhandledNumericWithColonIsStatus",
                 ":s 251 me :There are 5 users and 2 services\r\n",
                 {"32 raw=There are 5 users and 2 services"}},
        LineCase{"StatusWithoutTrailingShowsTheParameters",
                 ":s 341 me bob #x\r\n",
                 {"32 raw=bob #x"}},
        LineCase{"UnhandledNumericWithOnlyTheNickIsSilent", ":s 251 me\r\n", {}},
        LineCase{"PrefixedLineWithoutParams", ":s 001\r\n", {"25 prefix=s!~@~"}},
        LineCase{"UnprefixedError",
                 "ERROR :Closing link: (timeout)\r\n",
                 {"29 prefix=~!~@~ raw=:Closing link: (timeout)"}},
        LineCase{"UnprefixedUnknownIsIgnored", "CAP * LS :multi-prefix\r\n", {}},
        LineCase{"LineWithoutBlankIsIgnored", "PING\r\n:s\r\nERROR\r\n", {}},
        LineCase{"EmptyLinesAreIgnored", "\r\n\n\r\r\n", {}},
        LineCase{"PrefixedPingIsNotAnsweredButReported", ":s PING :token\r\n", {"32 raw=token"}},
        LineCase{"SilentCommandsHaveNoFallback",
                 ":s 366 me #x :End of /NAMES list.\r\n:s 394 me :End of users\r\n"
                 ":a!b@c QUIT :gone\r\n",
                 {}},
        LineCase{"CommandsAreCaseSensitive", ":a!b@c privmsg #x :hi\r\n", {"32 raw=hi"}},
        LineCase{"ModeOnChannel", ":op!o@h MODE #x +o bob\r\n", {"5 prefix=op!o@h raw=#x +o bob"}},
        LineCase{"ModeWithoutParamsHasNoHandler", ":op!o@h MODE\r\n", {}},
        LineCase{"NamesReplyIsSilent", ":s 353 me = #x :@alice +bob carol\r\n", {}},
        LineCase{"CrInsideLineIsKept", ":s 372 me :a\rb\r\n", {"12 prefix=s!~@~ raw=me :a\rb"}},
        LineCase{"NulEndsTheLineText",
                 ":s 372 me :ab\0cd\r\n:s 372 me :next\r\n"s,
                 {"12 prefix=s!~@~ raw=me :ab", "12 prefix=s!~@~ raw=me :next"}},
        LineCase{"NickCutAtANulIsNoNickChange",
                 ":a!b@c NICK n\0ul\r\n:a!b@c NICK :ok\r\n"s,
                 {"7 prefix=a!b@c raw=:ok"}},
        LineCase{"BareLineFeedAndCrLfMixed",
                 ":s 372 me :one\r\n:s 372 me :two\n",
                 {"12 prefix=s!~@~ raw=me :one", "12 prefix=s!~@~ raw=me :two"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct HandlerCase {
  const char* command;
  int32_t code;  // -1: consumed silently
};

// The standard table in its fixed order: lookup takes the first match, so order matters.
const HandlerCase kHandlerTable[] = {
    {"376", -1},
    {"PRIVMSG", EvPrivmsg},
    {"JOIN", EvJoin},
    {"PART", EvPart},
    {"KICK", EvKick},
    {"NICK", EvNick},
    {"NOTICE", EvNotice},
    {"TOPIC", EvTopic},
    {"QUIT", -1},
    {"332", EvTopicReply},
    {"375", EvMotdStart},
    {"372", EvMotdLine},
    {"321", EvListStart},
    {"322", EvListItem},
    {"323", EvListEnd},
    {"432", EvErroneousNick},
    {"433", EvNickInUse},
    {"436", EvNickCollision},
    {"394", -1},
    {"366", -1},
    {"001", EvWelcome},
    {"311", EvWhoisUser},
    {"312", EvWhoisServer},
    {"313", EvWhoisOperator},
    {"317", EvWhoisIdle},
    {"318", EvWhoisEnd},
    {"319", EvWhoisChannels},
    {"378", EvWhoisHost},
    {"333", EvTopicInfo},
    {"329", EvChannelCreated},
    {"INVITE", EvInvite},
    {"ERROR", EvError},
};

std::vector<std::string> tagsSeen;

TEST(Tags, AreKeptForTheLinesHandlersOnly) {
  IrcSession session;
  tagsSeen.clear();
  session.AddHandler("PRIVMSG", [](const char*, const IrcPrefix*, IrcSession& s) {
    tagsSeen.emplace_back(s.LineTags());
  });
  session.FeedReceived(
      "@time=2026-12-18T18:13:21.000Z;+draft/reply=1 :a PRIVMSG #x :one\r\n"
      ":a PRIVMSG #x :two\r\n@c :a PRIVMSG #x :three\r\n");
  EXPECT_EQ(tagsSeen,
            (std::vector<std::string>{"time=2026-12-18T18:13:21.000Z;+draft/reply=1", "", "c"}));
}

TEST(HandlerTable, HasTheStandardEntriesInOrder) {
  IrcSession session;
  AddIrcHandlers(session);
  std::vector<std::string> commands;
  for (const auto& entry : session.Handlers()) commands.push_back(entry.command);
  std::vector<std::string> expected;
  for (const auto& row : kHandlerTable) expected.push_back(row.command);
  EXPECT_EQ(commands, expected);
}

TEST(HandlerTable, EachEntryDeliversItsCodeWithPrefixAndParams) {
  for (const auto& row : kHandlerTable) {
    FakeEventSink sink;
    IrcSession session(&sink);
    AddIrcHandlers(session);
    IrcPrefix prefix{"n", "u", "h", nullptr};
    EXPECT_TRUE(session.Dispatch(row.command, "me :some text", &prefix));
    auto events = sink.Events();
    if (row.code < 0) {
      EXPECT_TRUE(events.empty()) << row.command;
      continue;
    }
    ASSERT_EQ(events.size(), 1u) << row.command;
    EXPECT_EQ(test::Describe(events[0]),
              std::to_string(row.code) + " prefix=n!u@h raw=me :some text")
        << row.command;
  }
}

TEST(HandlerTable, FirstEntryForACommandWins) {
  static int calls[2];
  calls[0] = calls[1] = 0;
  IrcSession session;
  session.AddHandler("X", [](const char*, const IrcPrefix*, IrcSession&) { ++calls[0]; });
  session.AddHandler("X", [](const char*, const IrcPrefix*, IrcSession&) { ++calls[1]; });
  IrcPrefix none;
  EXPECT_TRUE(session.Dispatch("X", nullptr, &none));
  EXPECT_FALSE(session.Dispatch("x", nullptr, &none));
  EXPECT_EQ(calls[0], 1);
  EXPECT_EQ(calls[1], 0);
}

TEST(Framing, LineSplitAcrossBuffersIsParsedOnceWhole) {
  FakeEventSink sink;
  IrcSession session(&sink);
  AddIrcHandlers(session);
  session.FeedReceived(":alice!al@h PRIVMSG #x :hel");
  EXPECT_TRUE(sink.Events().empty());
  session.FeedReceived("lo\r");
  EXPECT_TRUE(sink.Events().empty());
  session.FeedReceived("\n:s 372 me :x");
  EXPECT_EQ(sink.Descriptions(), Lines{"2 prefix=alice!al@h target=#x raw=:hello"});
}

TEST(Framing, DiscardTailForgetsTheUnterminatedLine) {
  FakeEventSink sink;
  IrcSession session(&sink);
  AddIrcHandlers(session);
  session.FeedReceived(":s 372 me :from the old connection");
  session.DiscardTail();
  session.FeedReceived("\r\n:s 372 me :new\r\n");
  EXPECT_EQ(sink.Descriptions(), Lines{"12 prefix=s!~@~ raw=me :new"});
}

// A server that sends a line longer than the bound: that line goes, whole, however it is cut
// into buffers, and the lines around it are read as usual.
TEST(Framing, LineLongerThanTheBoundIsDroppedWhole) {
  const std::string before = ":s 372 me :before\r\n";
  const std::string after = ":s 372 me :after\r\n";
  const Lines expectedAround = {"12 prefix=s!~@~ raw=me :before", "12 prefix=s!~@~ raw=me :after"};
  struct Case {
    size_t lineBytes;  // without the line feed
    bool kept;
  };
  const Case cases[] = {
      {kMaxLineBytes, true}, {kMaxLineBytes + 1, false}, {3 * kMaxLineBytes, false}};
  for (const auto& c : cases) {
    // Looks like a message whose text carries another command: none of it may be parsed.
    const std::string head = ":s 372 me :";
    const std::string end = " \rPRIVMSG #x :spam";
    const std::string longLine =
        head + std::string(c.lineBytes - head.size() - end.size(), 'x') + end;
    ASSERT_EQ(longLine.size(), c.lineBytes);
    const std::string traffic = before + longLine + "\n" + after;
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{1023}, traffic.size()}) {
      FakeEventSink sink;
      IrcSession session(&sink);
      AddIrcHandlers(session);
      for (size_t at = 0; at < traffic.size(); at += chunk) {
        session.FeedReceived(std::string_view(traffic).substr(at, chunk));
      }
      auto events = sink.Descriptions();
      if (c.kept) {
        ASSERT_EQ(events.size(), 3u) << c.lineBytes << " in chunks of " << chunk;
        EXPECT_EQ(events[0], expectedAround[0]);
        EXPECT_EQ(events[2], expectedAround[1]);
      } else {
        EXPECT_EQ(events, expectedAround) << c.lineBytes << " in chunks of " << chunk;
      }
    }
  }
}

TEST(Ping, IsAnsweredWithPongThroughTheSendPath) {
  struct Case {
    const char* received;
    const char* wire;
  } cases[] = {
      {"PING :irc.example.net other\r\n", "PONG irc.example.net other\r\n"},
      {"PING token\r\n", "PONG token\r\n"},
      {"PING ::double\r\n", "PONG :double\r\n"},
      {"PING \r\n", "PONG \r\n"},
      {":irc.example PING :token\r\n", ""},
  };
  for (const auto& c : cases) {
    WiredSession wired;
    wired.session.FeedReceived(c.received);
    EXPECT_EQ(wired.Wire(), c.wire) << c.received;
  }
}

TEST(Ping, DisconnectedSessionSendsNothingAndDoesNotFail) {
  FakeEventSink sink;
  IrcSession session(&sink);
  AddIrcHandlers(session);
  session.FeedReceived("PING :x\r\n:s 372 me :still read\r\n");
  EXPECT_EQ(sink.Descriptions(), Lines{"12 prefix=s!~@~ raw=me :still read"});
}

TEST(Delivery, FailedDeliveryDoesNotStopTheReader) {
  FakeEventSink sink;
  sink.accept = false;  // the user interface has gone
  IrcSession session(&sink);
  AddIrcHandlers(session);
  session.FeedReceived(":s 353 me = #x :alice\r\n:alice!a@h QUIT :bye\r\n:s 372 me :more\r\n");
  EXPECT_EQ(sink.Descriptions(),
            (Lines{"1 nick=alice to=#x text=bye", "12 prefix=s!~@~ raw=me :more"}));
  EXPECT_TRUE(session.Members().empty());
}

TEST(Delivery, NoTargetDropsEvents) {
  IrcSession session;
  AddIrcHandlers(session);
  session.FeedReceived(":s 001 me :Welcome\r\n:s 353 me = #x :alice\r\n");
  EXPECT_EQ(session.Members().size(), 1u);
}

// The text of a reply without a handler: the trailing parameter is the one after " :", with
// the parameters between the own nickname and it in front.
TEST(ReplyText, MiddleParametersThenTheTrailingOne) {
  const struct {
    const char* params;
    const char* text;  // null: nothing to show
  } cases[] = {
      {"Pat bob :No such nick/channel", "bob: No such nick/channel"},
      {"Pat 3 :channels formed", "3 channels formed"},
      {"Pat CHANLIMIT=#&+:10 CHANTYPES=#&+ :are supported on this server",
       "CHANLIMIT=#&+:10 CHANTYPES=#&+ are supported on this server"},
      {"Pat irc.x ircd:7.1 iosw biklmnopstv :bklov", "irc.x ircd:7.1 iosw biklmnopstv bklov"},
      {"Pat irc.x ircd:7.1 iosw biklmnopstv", "irc.x ircd:7.1 iosw biklmnopstv"},
      {"Pat #test bob!b@h 1700000000", "#test bob!b@h 1700000000"},
      {"Pat :There are 5 users", "There are 5 users"},
      {"* :You have not registered", "You have not registered"},
      {"Pat a :b :c", "a b :c"},
      {":token", "token"},
      {"Pat #x :", "#x"},
      {"Pat :", ""},
      {":", ""},
      {"Pat", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    std::string text = "untouched";
    const bool shown = ReplyText(c.params, text);
    EXPECT_EQ(shown, c.text != nullptr) << c.params;
    if (c.text != nullptr) {
      EXPECT_EQ(text, c.text) << c.params;
    }
  }
}

// Which names are channels: the prefixes the server's 005 names, for that connection only.
TEST(Supported, ChannelTypesHoldForTheirConnection) {
  WiredSession wired;
  IrcSession& session = wired.session;
  const auto channels = [&] {
    std::string kinds;
    for (const char* name : {"#a", "&a", "+a", "!a", "bob", ""}) {
      kinds += session.IsChannelName(name) ? 'c' : '-';
    }
    return kinds;
  };
  EXPECT_EQ(channels(), "cccc--");
  // Tokens after " :" are text, not tokens; the last CHANTYPES wins.
  session.FeedReceived(":s 005 me CHANTYPES=#& NICKLEN=30 :CHANTYPES=! are supported\r\n");
  EXPECT_EQ(channels(), "cc----");
  session.FeedReceived(":s 005 me CHANTYPES=+ :are supported\r\n");
  EXPECT_EQ(channels(), "--c---");

  session.Close();
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  ASSERT_TRUE(session.AttachSocket(std::make_shared<FdSocket>(fds[0]), SessionMode::Plain));
  EXPECT_EQ(channels(), "cccc--");
  session.Close();
  ::close(fds[1]);
}

}  // namespace
}  // namespace zuvek
