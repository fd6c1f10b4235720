// Long messages on a real server: what the window types goes out in lines that InspIRCd relays
// whole, each within 512 bytes with the window's own prefix, and another user gets every word.
#include <gtest/gtest.h>

#include <string>

#include "app/main_window.h"
#include "input/interpreter.h"
#include "integration/window_on_inspircd.h"
#include "net/message_parts.h"
#include "platform/text_format.h"
#include "support/raw_irc_client.h"

namespace zuvek::test {
namespace {

class LongLinesOnInspircd : public WindowOnInspircd {
 protected:
  LongLinesOnInspircd() : WindowOnInspircd({}) {}
};

std::u16string Words(int count, std::u16string_view word) {
  std::u16string text;
  for (int i = 0; i < count; ++i) text += FormatText(i == 0 ? u"%s%i" : u" %s%i", word, i);
  return text;
}

TEST_F(LongLinesOnInspircd, AnotherUserReceivesEveryWordInLinesThatFit) {
  MainWindow& main = *harness->main;
  RawIrcClient bob;
  ASSERT_EQ(JoinBeside(bob, "bob", "#a"), "ok");
  main.OnCommand(kCmdConnect);
  ASSERT_TRUE(Pump([&] { return main.registered.load(); }));
  InterpretLine(main, u"/join #a");
  ASSERT_TRUE(Pump([&] { return main.tabs.CurrentTabName() == u"#a"; }));
  // The welcome told the window its user name and host.
  EXPECT_FALSE(main.session.OwnAddress().second.empty());

  // About 880 bytes of words, then 1,200 bytes of two-byte characters, then an action.
  const std::u16string words = Words(110, u"word");
  const std::u16string accents(600, u'\u00e9');
  const std::u16string action = Words(90, u"waves");
  InterpretLine(main, words);
  InterpretLine(main, accents);
  InterpretLine(main, u"/me " + action);

  const std::string expectedText = Utf16ToUtf8(words + accents);
  const std::string expectedAction = Utf16ToUtf8(action);
  std::string text, acted;
  int lines = 0;
  ASSERT_EQ(Beside([&] {
              const std::string head = " PRIVMSG #a :";
              const std::string actionStart =
                  "\x01"
                  "ACTION ";
              while (text.size() < expectedText.size() || acted.size() < expectedAction.size()) {
                const std::string line = bob.WaitForLine(head);
                if (line.empty()) return std::string("no more lines");
                ++lines;
                if (line.size() + 2 > kMaxIrcLineBytes) return "too long: " + line;
                std::string body = line.substr(line.find(head) + head.size());
                if (body.starts_with(actionStart) && body.ends_with('\x01')) {
                  acted += body.substr(actionStart.size(), body.size() - actionStart.size() - 1);
                } else {
                  text += body;
                }
              }
              return std::string("ok");
            }),
            "ok")
      << server.Log();
  EXPECT_EQ(text, expectedText);
  EXPECT_EQ(acted, expectedAction);
  EXPECT_GE(lines, 6);
}

}  // namespace
}  // namespace zuvek::test
