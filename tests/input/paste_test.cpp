// Pasting into the input line: one line goes into the line; several go out as lines of their
// own, in order, each echoed and logged as sent; more than five ask first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/command_fixture.h"
#include "platform/text_format.h"
#include "support/expected_lines.h"
#include "support/fake_dialogs.h"

namespace zuvek {
namespace {

class PasteTest : public test::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    Connect();
    Open(u"#chan");
  }

  // The input line holds `held` with [start, end) selected; then `pasted` is pasted.
  void Paste(std::u16string_view pasted, std::u16string_view held = u"", int start = -1,
             int end = -1) {
    C().input.SetText(held);
    if (start >= 0) C().input.SetSelection(start, end);
    PasteLines(C(), dialogs_, pasted);
  }

  std::vector<std::u16string> Lines(std::u16string_view tab) const {
    std::vector<std::u16string> texts;
    for (const auto& line : C().tabs.Tab(C().tabs.FindTab(tab)).view->Lines()) {
      texts.push_back(line.Text());
    }
    return texts;
  }

  static std::u16string Message(std::u16string_view text) { return test::Message(u"Pat", text); }

  test::FakeDialogs dialogs_;
};

struct PasteCase {
  const char* name;
  std::u16string pasted;
  std::u16string held;  // the input line before, with the caret at the "|"
  std::string wire;
  std::vector<std::u16string> echo;  // the new lines of "#chan"
};

TEST_F(PasteTest, EachLineGoesOutOnItsOwnInOrder) {
  const std::vector<PasteCase> cases = {
      {"three lines",
       u"one\ntwo\nthree",
       u"|",
       "PRIVMSG #chan :one\r\nPRIVMSG #chan :two\r\nPRIVMSG #chan :three\r\n",
       {Message(u"one"), Message(u"two"), Message(u"three")}},
      {"any line break, empty lines left out",
       u"a\r\n\r\nb\rc\n\n",
       u"|",
       "PRIVMSG #chan :a\r\nPRIVMSG #chan :b\r\nPRIVMSG #chan :c\r\n",
       {Message(u"a"), Message(u"b"), Message(u"c")}},
      {"what was typed joins the first and the last line",
       u"one\ntwo",
       u"say: |!",
       "PRIVMSG #chan :say: one\r\nPRIVMSG #chan :two!\r\n",
       {Message(u"say: one"), Message(u"two!")}},
      {"a line with the command character is a command",
       u"/me waves\nhello\n/join #b",
       u"|",
       "PRIVMSG #chan :\x01"
       "ACTION waves\x01\r\nPRIVMSG #chan :hello\r\nJOIN #b\r\n",
       {test::Action(u"Pat", u"* waves"), Message(u"hello")}},
  };
  for (const PasteCase& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Connect();
    Open(u"#chan");
    const size_t caret = c.held.find(u'|');
    std::u16string held = c.held;
    held.erase(caret, 1);
    Paste(c.pasted, held, static_cast<int>(caret), static_cast<int>(caret));
    EXPECT_EQ(Wire(), c.wire);
    EXPECT_EQ(Lines(u"#chan"), c.echo);
    EXPECT_EQ(C().input.Text(), u"");
    EXPECT_TRUE(dialogs_.questions.empty());
    EXPECT_EQ(C().shell.beeps, 0);
  }
  // Logged and in the history as sent, the newest last.
  Reset();
  Connect();
  Open(u"#chan");
  Paste(u"one\ntwo");
  EXPECT_EQ(LogOf(u"#chan"), header_ + "Pat (14:05): one\r\nPat (14:05): two\r\n");
  EXPECT_EQ(C().history[kHistorySize - 2], u"one");
  EXPECT_EQ(C().history[kHistorySize - 1], u"two");
  EXPECT_EQ(C().menus.Get(MenuId::kCommands, kHistoryCommands[0]).text, u"two");
}

TEST_F(PasteTest, OneLineGoesIntoTheInputLineAsAnyPaste) {
  Paste(u"world\r\n", u"hello !", 6, 6);
  EXPECT_EQ(C().input.Text(), u"hello world!");
  EXPECT_EQ(Wire(), "");
  C().input.Undo();
  EXPECT_EQ(C().input.Text(), u"hello !");
  // It replaces the selection.
  Paste(u"\nthere\n\n", u"hi you", 3, 6);
  EXPECT_EQ(C().input.Text(), u"hi there");
  // Nothing but line breaks: nothing happens.
  Paste(u"\r\n\n", u"kept", 0, 4);
  EXPECT_EQ(C().input.Text(), u"kept");
  EXPECT_EQ(Wire(), "");
}

TEST_F(PasteTest, MoreThanFiveLinesAskFirst) {
  const std::u16string five = u"1\n2\n3\n4\n5";
  Paste(five);
  EXPECT_TRUE(dialogs_.questions.empty());
  Wire();

  // No: nothing sent, the input line as it was, selection and all.
  dialogs_.answerYes = false;
  Paste(five + u"\n6", u"typed", 1, 3);
  ASSERT_EQ(dialogs_.questions.size(), 1u);
  EXPECT_EQ(dialogs_.questions[0], u"Send 6 lines to #chan?");
  EXPECT_EQ(Wire(), "");
  EXPECT_EQ(C().input.Text(), u"typed");
  EXPECT_EQ(C().input.Selection().start, 1);
  EXPECT_EQ(C().input.Selection().end, 3);

  // Yes: all of them, to the tab asked about even when an event changed tabs meanwhile.
  dialogs_.answerYes = true;
  Open(u"bob");
  C().tabs.SelectTabByName(u"#chan");
  dialogs_.onQuestion = [this] { C().tabs.SelectTabByName(u"bob"); };
  std::u16string twelve;
  std::string wire;
  for (int i = 1; i <= 12; ++i) {
    twelve += FormatText(u"line %i\n", i);
    wire += "PRIVMSG #chan :line " + std::to_string(i) + "\r\n";
  }
  Paste(twelve);
  EXPECT_EQ(dialogs_.questions.back(), u"Send 12 lines to #chan?");
  EXPECT_EQ(Wire(), wire);
  EXPECT_EQ(C().tabs.CurrentTabName(), u"#chan");
  EXPECT_EQ(C().input.Text(), u"");
}

TEST_F(PasteTest, PlainTextInSystemSendsNoneOfTheLines) {
  C().tabs.SelectTabByName(u"System");
  Paste(u"/join #a\nhello", u"held");
  EXPECT_EQ(C().shell.beeps, 1);
  EXPECT_EQ(Wire(), "");
  EXPECT_EQ(C().input.Text(), u"held");
  // Commands alone are fine there.
  Paste(u"/join #a\n/join #b");
  EXPECT_EQ(Wire(), "JOIN #a\r\nJOIN #b\r\n");
}

}  // namespace
}  // namespace zuvek
