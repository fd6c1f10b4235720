#include "view/links.h"

#include <gtest/gtest.h>

#include <string>

namespace zuvek {
namespace {

TEST(Links, WhichWordsAreLinksAndWhatTheyOpen) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"https://example.org/a?b=1&c=2", u"https://example.org/a?b=1&c=2"},
      {u"HTTP://Example.org", u"HTTP://Example.org"},
      {u"irc://irc.example.org/zuvek", u"irc://irc.example.org/zuvek"},
      {u"ircs://irc.example.org:6697/#zuvek", u"ircs://irc.example.org:6697/#zuvek"},
      {u"www.example.org/x.", u"http://www.example.org/x"},  // a sentence's full stop
      {u"(https://example.org/x),", u""},                     // the bracket starts the word
      {u"https://en.wikipedia.org/wiki/C_(language)", u"https://en.wikipedia.org/wiki/C_(language)"},
      {u"https://example.org/).", u"https://example.org/"},
      {u"http://", u""},
      {u"www.", u""},
      {u"mailto:someone@example.org", u""},
      {u"wwwexample", u""},
      {u"", u""},
  };
  for (const auto& [word, target] : cases) {
    EXPECT_EQ(LinkTarget(word), target) << std::string(word.begin(), word.end());
  }
}

TEST(Links, MessageTextMarksLinksAndLeavesTheRestAsBefore) {
  EXPECT_EQ(MessageTextToMarkup(u"see https://example.org/x, and <b>"),
            u"see <font color=\"blue\"><u>https://example.org/x</u></font>, and &lt;b&gt;");
  EXPECT_EQ(MessageTextToMarkup(u"plain  text"), u"plain  text");
  // A link holding a formatting code is left alone; the code still becomes its tag.
  EXPECT_EQ(MessageTextToMarkup(u"\x02https://example.org\x02"),
            u"<b>https://example.org</b>");
  EXPECT_EQ(MessageTextToMarkup(u"www.example.org"),
            u"<font color=\"blue\"><u>www.example.org</u></font>");
}

}  // namespace
}  // namespace zuvek
