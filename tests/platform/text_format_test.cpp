#include "platform/text_format.h"

#include <gtest/gtest.h>

namespace zuvek {
namespace {

TEST(FormatText, FillsSpecifiersInOrder) {
  EXPECT_EQ(FormatText(u"* Connecting to %s ...", std::u16string(u"irc.example")),
            u"* Connecting to irc.example ...");
  EXPECT_EQ(FormatText(u"%i KB", 2), u"2 KB");
  EXPECT_EQ(FormatText("PRIVMSG %s :%s\r\n", "#t", "hi"), "PRIVMSG #t :hi\r\n");
  EXPECT_EQ(FormatText(u"%i, %i : ERROR", -1, 7u), u"-1, 7 : ERROR");
  EXPECT_EQ(FormatText(u"100%% %s"), u"100% %s");  // missing argument stays visible
  EXPECT_EQ(FormatText(u"%s%", u"a"), u"a%");
  EXPECT_EQ(FormatText(u"%x %s", u"a"), u"%x a");
}

TEST(Utf, RoundTripsAndReplacesMalformedInput) {
  const std::u16string text = u"h\u00e9 \u20ac \U0001F600";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
  EXPECT_EQ(Utf16ToUtf8(u"\u00e9"), "\xC3\xA9");
  EXPECT_EQ(Utf8ToUtf16("a\xC3"), u"a\uFFFD");          // truncated sequence
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong form
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace zuvek
