#include "input/completion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/command_fixture.h"
#include "input/input_aids.h"
#include "input/interpreter.h"
#include "platform/text_format.h"

namespace zuvek {
namespace {

using test::CommandTest;
using Names = std::vector<std::u16string>;

TEST(CompletionWords, WordBeforeTheCaret) {
  struct Case {
    std::u16string text;
    int caret;
    int start;
    std::u16string typed;
    bool command;
  };
  const Case cases[] = {
      {u"al", 2, 0, u"al", false},          {u"hi al", 5, 3, u"al", false},
      {u"hi al there", 5, 3, u"al", false},  // caret at the word's end, text after it
      {u"hi alice", 5, 3, u"al", false},     // caret inside: its first part
      {u"hi ", 3, 3, u"", false},           {u"/jo", 3, 0, u"/jo", true},
      {u"say /jo", 7, 4, u"/jo", false},  // only the line's first word is a command
      {u"x", 99, 0, u"x", false},         // a caret past the end is the end
  };
  for (const Case& c : cases) {
    const CompletionWord word = WordBeforeCaret(c.text, c.caret);
    EXPECT_EQ(word.start, c.start) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(word.typed, c.typed);
    EXPECT_EQ(word.command, c.command);
  }
}

TEST(CompletionWords, RecentSpeakersFirstThenAlphabeticalWithoutCaseAndNeverOneself) {
  test::ScopedFakeLocale locale;
  const Names members = {u"zed", u"Bob", u"alice", u"Pat", u"carol", u"dave"};
  // "gone" spoke but left; "Pat" is the user; "carol" spoke twice, counted once.
  const Names recent = {u"carol", u"gone", u"Pat", u"zed", u"carol"};
  EXPECT_EQ(OrderNickCandidates(recent, members, u"pat"),
            (Names{u"carol", u"zed", u"alice", u"Bob", u"dave"}));
  EXPECT_EQ(MatchingCandidates({u"carol", u"Carla", u"bob", u"ca"}, u"CA"),
            (Names{u"carol", u"Carla", u"ca"}));
  EXPECT_TRUE(MatchingCandidates({u"bob"}, u"bobby").empty());
}

class NickCompletionTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    Connect();
    Open(u"#c");
    std::string names = ":irc.test 353 Pat = #c :Pat @alice +albert bob Alfred\r\n";
    C().session.FeedReceived(names);
  }

  // Presses Tab with the caret at the end of `typed` (or where the last press left it).
  std::u16string Tab() {
    HandleInputKey(C(), InputKey::kComplete);
    return C().input.Text();
  }
  void TypeIn(std::u16string_view text) {
    C().input.SetText(text);
    C().input.SetSelection(static_cast<int>(text.size()), static_cast<int>(text.size()));
  }
};

TEST_F(NickCompletionTest, TabCyclesTheMatchesAndAddsColonAtTheStartOfTheLine) {
  C().tabs.NoteSpeaker(u"#c", u"albert");
  TypeIn(u"al");
  EXPECT_EQ(Tab(), u"albert: ");  // the recent speaker first
  EXPECT_EQ(Tab(), u"Alfred: ");  // then alphabetically without regard to case
  EXPECT_EQ(Tab(), u"alice: ");   // without her status symbol
  EXPECT_EQ(Tab(), u"albert: ");  // round again
  EXPECT_EQ(C().input.Selection().start, 8);
}

TEST_F(NickCompletionTest, MidLineCompletionAddsABlankAndTypingStartsAfresh) {
  TypeIn(u"hello B");
  EXPECT_EQ(Tab(), u"hello bob ");
  TypeIn(u"hello bob and al");
  EXPECT_EQ(Tab(), u"hello bob and albert ");
}

TEST_F(NickCompletionTest, NothingMatchingLeavesTheLineAndTabNeverLeavesIt) {
  TypeIn(u"xy");
  EXPECT_TRUE(HandleInputKey(C(), InputKey::kComplete));
  EXPECT_EQ(C().input.Text(), u"xy");
  TypeIn(u"pa");  // the user's own nickname is never offered
  EXPECT_EQ(Tab(), u"pa");
}

TEST_F(NickCompletionTest, QueryTabCompletesTheOtherNickAndSlashCompletesCommands) {
  Open(u"Dana");
  TypeIn(u"d");
  EXPECT_EQ(Tab(), u"Dana: ");
  TypeIn(u"/wh");
  EXPECT_EQ(Tab(), u"/who ");
  TypeIn(u"/whoi");
  EXPECT_EQ(Tab(), u"/whois ");
  // Every command word, any case typed.
  for (const std::u16string& name : CommandNames()) {
    std::u16string typed = u"/" + name;
    typed[1] = AsciiUpper(typed[1]);
    TypeIn(typed);
    EXPECT_EQ(Tab(), u"/" + name + u" ");
  }
  TypeIn(u"/RECO");
  EXPECT_EQ(Tab(), u"/reconnect ");
  TypeIn(u"/to");
  EXPECT_EQ(Tab(), u"/topic ");
  EXPECT_EQ(Tab(), u"/topic ");  // one "topic" though the table has two forms of it
  C().tabs.SelectTab(0);
  TypeIn(u"al");
  EXPECT_EQ(Tab(), u"al");  // "System" has no members
}

TEST_F(NickCompletionTest, CompletionIsOneUndoStep) {
  TypeIn(u"hi bo");
  EXPECT_EQ(Tab(), u"hi bob ");
  C().input.Undo();
  EXPECT_EQ(C().input.Text(), u"hi bo");
}

}  // namespace
}  // namespace zuvek
