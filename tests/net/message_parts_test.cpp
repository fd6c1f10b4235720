// Long messages cut into lines: each relayed line fits 512 bytes with the prefix the server
// adds, the parts give back the whole text, and no cut falls inside a character or a colour
// code. The room is counted with the own user name and host as the server tells them.
#include "net/message_parts.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "net/irc_session.h"
#include "platform/code_page.h"
#include "platform/fd_socket.h"
#include "platform/text_format.h"
#include "support/wired_session.h"

namespace zuvek {
namespace {

using test::WiredSession;

std::u16string Repeat(std::u16string_view piece, size_t times) {
  std::u16string text;
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

std::u16string Joined(const std::vector<MessagePart>& parts) {
  std::u16string text;
  for (const MessagePart& part : parts) text += part.text;
  return text;
}

// The words of a text of a hundred thousand characters, mostly short, some long, no two alike.
std::u16string HundredThousandCharacters() {
  std::u16string text;
  for (int i = 0; text.size() < 100000; ++i) {
    text += FormatText(u"w%i", i);
    if (i % 37 == 0) text += Repeat(u"x", 70);  // longer than the stretch searched for a blank
    text += u' ';
  }
  text.resize(100000);
  return text;
}

struct SplitCase {
  const char* name;
  std::u16string text;
  unsigned codePage;
};

// Every case is sent as a PRIVMSG to "#lane" by "Pat", whose user name and host the server has
// not told: the room is counted with the longest usual ones.
TEST(MessageParts, EveryRelayedLineFitsAndThePartsAreTheText) {
  const std::vector<SplitCase> cases = {
      {"ascii words", Repeat(u"word ", 300), 65001},
      {"no blank at all", Repeat(u"x", 1500), 65001},
      {"e acute in UTF-8", Repeat(u"\u00e9", 3000), 65001},
      {"e acute in CP1252", Repeat(u"\u00e9", 3000), 1252},
      {"CJK in UTF-8", Repeat(u"\u65e5\u672c\u8a9e\u306e\u6587", 600), 65001},
      {"CJK in CP932", Repeat(u"\u65e5\u672c\u8a9e\u306e\u6587", 600), 932},
      {"CJK with ASCII in CP932", Repeat(u"a\u65e5b\u672c \u8a9e", 700), 932},
      {"emoji pairs", Repeat(u"\U0001F600", 700), 65001},
      {"colour codes throughout",
       Repeat(u"\x03"
              u"12,05red\x02"
              u"bold\x0f \x04"
              u"FF8800,001122hex ",
              120),
       65001},
      {"a hundred thousand characters", HundredThousandCharacters(), 65001},
  };
  WiredSession wired;
  wired.session.SetOwnNick("Pat");
  const std::string prefix = ":Pat!" + std::string(kAssumedUserBytes, 'u') + "@" +
                             std::string(kAssumedHostBytes, 'h') + " PRIVMSG #lane :";
  const size_t room = wired.session.MessageTextRoom("PRIVMSG", "#lane");
  EXPECT_EQ(room, kMaxIrcLineBytes - prefix.size() - 2);
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parts = SplitMessageText(c.text, c.codePage, room);
    ASSERT_TRUE(parts);
    std::string encoded;
    ASSERT_TRUE(EncodeText(c.text, c.codePage, encoded));
    ASSERT_GT(parts->size(), 1u);
    std::string bytes;
    for (const MessagePart& part : *parts) {
      EXPECT_LE(prefix.size() + part.bytes.size() + 2, kMaxIrcLineBytes);
      bytes += part.bytes;
      // Each part is whole characters: it reads back as exactly its own text.
      std::u16string decoded;
      ASSERT_TRUE(DecodeText(part.bytes, c.codePage, decoded));
      EXPECT_EQ(decoded, part.text);
    }
    EXPECT_EQ(Joined(*parts), c.text);
    EXPECT_EQ(bytes, encoded);
    // Little of each line is wasted: every part but the last fills most of its room.
    for (size_t i = 0; i + 1 < parts->size(); ++i) {
      EXPECT_GE((*parts)[i].bytes.size() + 16, room - room / 5) << "part " << i;
    }
  }
}

struct CutCase {
  const char* name;
  std::u16string text;
  size_t firstPartUnits;  // where the first cut falls
};

TEST(MessageParts, CutsAtABlankNearTheEndAndNeverInsideACode) {
  constexpr size_t kRoom = 100;
  const std::u16string rest = Repeat(u"z", 150);
  const std::u16string colour(1, char16_t(0x03));
  const std::u16string hex(1, char16_t(0x04));
  const std::vector<CutCase> cases = {
      {"blank in the last fifth ends the part", Repeat(u"a", 85) + u" " + rest, 86},
      {"the last blank that fits wins", Repeat(u"a", 82) + u" b " + rest, 85},
      {"a blank further back is not worth the waste", Repeat(u"a", 10) + u" " + rest, kRoom},
      {"a colour code stays whole", Repeat(u"a", 97) + colour + u"12,05" + rest, 97},
      {"its digits stay with it", Repeat(u"a", 99) + colour + u"4" + rest, 99},
      {"a hex colour stays whole", Repeat(u"a", 95) + hex + u"FF8800,001122" + rest, 95},
      {"a code that fits ends the part", Repeat(u"a", 94) + colour + u"4,12" + rest, kRoom},
      {"a pair is one character", Repeat(u"a", 98) + u"\U0001F600" + rest, 98},
      {"a two-byte character is not halved", Repeat(u"a", 99) + u"\u00e9" + rest, 99},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parts = SplitMessageText(c.text, 65001, kRoom);
    ASSERT_TRUE(parts);
    ASSERT_GT(parts->size(), 1u);
    EXPECT_EQ((*parts)[0].text, std::u16string_view(c.text).substr(0, c.firstPartUnits));
    EXPECT_EQ(Joined(*parts), c.text);
  }
}

TEST(MessageParts, ShortEmptyAndUnconvertibleTexts) {
  const auto one = SplitMessageText(u"hello there", 65001, 400);
  ASSERT_TRUE(one);
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ(one->front().bytes, "hello there");

  const auto empty = SplitMessageText(u"", 65001, 400);
  ASSERT_TRUE(empty);
  ASSERT_EQ(empty->size(), 1u);
  EXPECT_EQ(empty->front().bytes, "");

  // A character the code page lacks is one "?" and counts as such.
  const auto replaced = SplitMessageText(Repeat(u"\u4e2d", 300), 1252, 100);
  ASSERT_TRUE(replaced);
  ASSERT_EQ(replaced->size(), 3u);
  EXPECT_EQ(replaced->front().bytes, std::string(100, '?'));

  EXPECT_FALSE(SplitMessageText(u"hello", 12345, 400));
  // However little room the line leaves, a part holds kMinMessageRoom bytes.
  const auto cramped = SplitMessageText(Repeat(u"x", 200), 65001, 0);
  ASSERT_TRUE(cramped);
  EXPECT_EQ(cramped->front().bytes.size(), kMinMessageRoom);
}

struct AddressCase {
  const char* name;
  std::string received;
  std::string user;
  std::string host;
};

TEST(OwnAddress, TakenFromWhatTheServerTellsAndForgottenOnANewConnection) {
  const std::vector<AddressCase> cases = {
      {"welcome", ":irc.x 001 Pat :Welcome to the Network Pat!~pat@10.1.2.3\r\n", "~pat",
       "10.1.2.3"},
      {"welcome without an address", ":irc.x 001 Pat :Welcome to the network, Pat\r\n", "", ""},
      {"welcome naming another", ":irc.x 001 Pat :Welcome Kim!kim@h\r\n", "", ""},
      {"own join", ":Pat!pat@host.example JOIN #a\r\n", "pat", "host.example"},
      {"someone else's join", ":Kim!kim@other JOIN #a\r\n", "", ""},
      {"displayed host", ":irc.x 396 Pat cloak/pat :is now your displayed host\r\n", "",
       "cloak/pat"},
      {"displayed user and host", ":irc.x 396 Pat ~p@cloak :is now your displayed host\r\n", "~p",
       "cloak"},
      {"changed host", ":Pat!pat@old CHGHOST pat2 new.host\r\n", "pat2", "new.host"},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.name);
    WiredSession wired;
    wired.session.SetOwnNick("Pat");
    wired.session.FeedReceived(c.received);
    EXPECT_EQ(wired.session.OwnAddress(), std::make_pair(c.user, c.host));
  }

  WiredSession wired;
  wired.session.SetOwnNick("Pat");
  const size_t assumed = wired.session.MessageTextRoom("PRIVMSG", "#a");
  wired.session.FeedReceived(":irc.x 001 Pat :Welcome Pat!pat@h\r\n");
  // ":Pat!pat@h PRIVMSG #a :" and CR LF
  EXPECT_EQ(wired.session.MessageTextRoom("PRIVMSG", "#a"), 512u - 23 - 2);
  EXPECT_EQ(wired.session.MessageTextRoom("NOTICE", "#a"), 512u - 22 - 2);
  EXPECT_GT(wired.session.MessageTextRoom("PRIVMSG", "#a"), assumed);
  wired.session.Close();
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  ASSERT_TRUE(wired.session.AttachSocket(std::make_shared<FdSocket>(fds[0]), SessionMode::Plain));
  ::close(fds[1]);
  EXPECT_EQ(wired.session.OwnAddress(), std::make_pair(std::string(), std::string()));
  EXPECT_EQ(wired.session.MessageTextRoom("PRIVMSG", "#a"), assumed);
}

}  // namespace
}  // namespace zuvek
