// Which lines are meant for the user: the own nickname or a highlight word anywhere as a whole
// word, under the server's case mapping; never from a nickname on "Never highlight".
#include "presentation/mentions.h"

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "platform/text_format.h"
#include "presentation/line_case.h"
#include "store/preferences.h"
#include "support/expected_lines.h"

namespace zuvek::test {
namespace {

struct MentionCase {
  std::u16string text;  // as received, IRC codes and all
  std::u16string ownNick;
  std::vector<std::u16string> words;
  std::vector<std::u16string> never;
  bool highlighted;
  CaseMapping mapping = CaseMapping::kRfc1459;
  std::u16string sender = u"ann";
};

TEST(Mentions, WholeWordsUnderTheCaseMapping) {
  const MentionCase cases[] = {
      {u"hey darkuser how are you", u"darkuser", {}, {}, true},
      {u"darkuser: hi", u"darkuser", {}, {}, true},
      {u"@darkuser, look", u"darkuser", {}, {}, true},
      {u"ask (darkuser).", u"darkuser", {}, {}, true},
      {u"DarkUser!", u"darkuser", {}, {}, true},
      {u"darkuser", u"DarkUser", {}, {}, true},
      {u"darkusers are many", u"darkuser", {}, {}, false},
      {u"mydarkuser", u"darkuser", {}, {}, false},
      {u"darkuser_ is away", u"darkuser", {}, {}, false},
      {u"-darkuser", u"darkuser", {}, {}, false},
      {u"darkuser2", u"darkuser", {}, {}, false},
      {u"dark user", u"darkuser", {}, {}, false},
      {u"", u"darkuser", {}, {}, false},
      {u"anything", u"", {}, {}, false},
      // rfc1459: "[]\~" are the capitals of "{}|^".
      {u"hi darkuser{", u"darkuser[", {}, {}, true},
      {u"hi DARKUSER[", u"darkuser{", {}, {}, true},
      {u"hi x|y", u"X\\Y", {}, {}, true},
      {u"hi a~", u"a^", {}, {}, true},
      {u"hi a~", u"a^", {}, {}, false, CaseMapping::kStrictRfc1459},
      {u"hi darkuser{", u"darkuser[", {}, {}, false, CaseMapping::kAscii},
      {u"hi Darkuser", u"darkuser", {}, {}, true, CaseMapping::kAscii},
      // IRC codes are no part of a word, on either side.
      {u"\x02"
       u"darkuser\x02: hi",
       u"darkuser",
       {},
       {},
       true},
      {u"hi \x03"
       u"4,2darkuser\x0f",
       u"darkuser",
       {},
       {},
       true},
      // Highlight words.
      {u"the Release is out", u"darkuser", {u"release"}, {}, true},
      {u"releases are out", u"darkuser", {u"release"}, {}, false},
      {u"zuvek-dev broke", u"darkuser", {u"zuvek"}, {}, false},
      {u"ping zuvek now", u"darkuser", {u"", u"zuvek"}, {}, true},
      {u"nothing here", u"darkuser", {u"release", u"zuvek"}, {}, false},
      // Never from a nickname on the list, in any case the server knows.
      {u"darkuser: you have mail",
       u"darkuser",
       {},
       {u"MemoBot"},
       false,
       CaseMapping::kRfc1459,
       u"memobot"},
      {u"release darkuser",
       u"darkuser",
       {u"release"},
       {u"bot[1]"},
       false,
       CaseMapping::kRfc1459,
       u"BOT{1}"},
      {u"darkuser: hi", u"darkuser", {}, {u"memobot"}, true},
  };
  for (const MentionCase& c : cases) {
    const HighlightRules rules{c.ownNick, c.words, c.never, c.mapping};
    EXPECT_EQ(HighlightsUser(c.sender, c.text, rules), c.highlighted)
        << Utf16ToUtf8(c.text) << " / own " << Utf16ToUtf8(c.ownNick);
  }
}

TEST(Mentions, ALongLineOfNearMissesStaysCheap) {
  // Each place is looked at once: a megabyte of "darkuse" finds nothing and returns.
  std::u16string text;
  for (int i = 0; i < 150000; ++i) text += u"darkuse";
  EXPECT_FALSE(ContainsWord(text, u"darkuser", CaseMapping::kRfc1459));
  EXPECT_TRUE(ContainsWord(text + u" darkuser", u"darkuser", CaseMapping::kRfc1459));
}

class MentionLines : public LineCaseTest {
 protected:
  void SetUp() override {
    LineCaseTest::SetUp();
    Preferences().SetHighlightWords({u"lunch"});
    Preferences().SetNeverHighlight({u"Bot"});
  }
  void TearDown() override {
    Preferences().SetHighlightWords({});
    Preferences().SetNeverHighlight({});
    LineCaseTest::TearDown();
  }
};

TEST_P(MentionLines, AreHighlighted) { RunCase(); }

INSTANTIATE_TEST_SUITE_P(
    Events, MentionLines,
    ::testing::Values(LineCase{"NickInTheMiddle",
                               {u"#x"},
                               ":Ann PRIVMSG #x :hey pat how are you\r\n",
                               u"#x",
                               {Highlighted(Message(u"Ann", u"hey pat how are you"))},
                               {"Ann (14:05): hey pat how are you"}},
                      LineCase{"HighlightWord",
                               {u"#x"},
                               ":Ann PRIVMSG #x :\x02Lunch anyone?\r\n",
                               u"#x",
                               {Highlighted(Message(u"Ann", u"<b>Lunch anyone?</b>"))},
                               {"Ann (14:05): \x02Lunch anyone?"}},
                      LineCase{"NeverFromABot",
                               {u"#x"},
                               ":bot PRIVMSG #x :Pat: lunch is served\r\n",
                               u"#x",
                               {Message(u"bot", u"Pat: lunch is served")},
                               {"bot (14:05): Pat: lunch is served"}},
                      LineCase{"Action",
                               {u"#x"},
                               ":Ann PRIVMSG #x :\x01"
                               "ACTION pokes Pat\x01\r\n",
                               u"#x",
                               {Highlighted(Action(u"Ann", u"* pokes Pat"))},
                               {"Ann (14:05): * pokes Pat"}},
                      LineCase{"PrivateMessage",
                               {u"Ann"},
                               ":Ann!a@h PRIVMSG Pat :so, pat?\r\n",
                               u"Ann",
                               {Highlighted(Message(u"Ann", u"so, pat?"))},
                               {"Ann (14:05): so, pat?"}},
                      LineCase{"LongerName",
                               {u"#x"},
                               ":Ann PRIVMSG #x :hi patrick\r\n",
                               u"#x",
                               {Message(u"Ann", u"hi patrick")},
                               {"Ann (14:05): hi patrick"}}),
    LineCaseName);

// The server's CASEMAPPING decides which brackets are the same letter.
TEST_F(PresentationTest, MentionsFollowTheServersCaseMapping) {
  Preferences().SetNick(u"pat[1]");
  OpenTabs({u"#x"});
  Receive(":srv 005 pat[1] CASEMAPPING=ascii :are supported\r\n:Ann PRIVMSG #x :hi pat{1}\r\n");
  Receive(":srv 005 pat[1] CASEMAPPING=rfc1459 :are supported\r\n:Ann PRIVMSG #x :hi PAT{1}\r\n");
  Preferences().SetNick(u"Pat");
  EXPECT_EQ(Utf8Lines(Lines(u"#x")),
            Utf8Lines({Message(u"Ann", u"hi pat{1}"), Highlighted(Message(u"Ann", u"hi PAT{1}"))}));
}

}  // namespace
}  // namespace zuvek::test
