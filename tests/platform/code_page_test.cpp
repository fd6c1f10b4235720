#include "platform/code_page.h"

#include <gtest/gtest.h>
#include <langinfo.h>

#include <string>
#include <thread>
#include <vector>

namespace zuvek {
namespace {

std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

struct EncodeCase {
  unsigned codePage;
  std::u16string text;
  std::string bytes;
};

TEST(EncodeText, ConvertsToEachMappedCodePage) {
  const EncodeCase cases[] = {
      {65001, u"h\u00e9\u20ac\U0001F600", "h\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {1252, u"caf\u00e9 \u20ac", "caf\xE9 \x80"},
      {1251, u"\u041f\u0440\u0438\u0432\u0435\u0442", "\xCF\xF0\xE8\xE2\xE5\xF2"},
      {866, u"\u041f\u0440\u0438", "\x8F\xE0\xA8"},
      {1253, u"\u03b1\u03b2", "\xE1\xE2"},
      {1254, u"\u011f\u015f", "\xF0\xFE"},
      {1257, u"\u0101", "\xE2"},
      {20866, u"\u041f\u0440\u0438", "\xF0\xD2\xC9"},
      {21866, u"\u0456\u0491", "\xA6\xAD"},
      {28591, u"\u00e9", "\xE9"},
      {28595, u"\u041f", "\xBF"},
      {28597, u"\u03b1", "\xE1"},
      {28605, u"\u20ac", "\xA4"},
      {932, u"\u65e5\u672c", "\x93\xFA\x96\x7B"},
      {936, u"\u4e2d\u6587", "\xD6\xD0\xCE\xC4"},
      {949, u"\ud55c", "\xC7\xD1"},
  };
  for (const auto& c : cases) {
    std::string out;
    ASSERT_TRUE(EncodeText(c.text, c.codePage, out)) << c.codePage;
    EXPECT_EQ(Hex(out), Hex(c.bytes)) << c.codePage;
  }
}

TEST(EncodeText, MissingCharactersBecomeOneQuestionMarkEach) {
  const EncodeCase cases[] = {
      {1252, u"a\u4e2db", "a?b"},
      {1252, u"\U0001F600!", "?!"},  // a pair is one character
      {1251, u"\u00e9\u0416", "?\xC6"},
      {28591, u"\u0100\u0101", "??"},
      {65001,
       u"a\xD800"
       u"b",
       "a?b"},  // an unpaired surrogate
      {65001, u"a\xDC00", "a?"},
      {1252, u"end\xD83D", "end?"},  // a pair cut short at the end
  };
  for (const auto& c : cases) {
    std::string out;
    ASSERT_TRUE(EncodeText(c.text, c.codePage, out)) << c.codePage;
    EXPECT_EQ(Hex(out), Hex(c.bytes)) << c.codePage;
  }
}

TEST(EncodeText, WholeTextHoweverManyBytes) {
  std::u16string text;
  for (int i = 0; i < 20000; ++i) text += u"\u4e2d\U0001F600";
  std::string out;
  ASSERT_TRUE(EncodeText(text, 65001, out));
  EXPECT_EQ(out.size(), 20000u * 7);
  ASSERT_TRUE(EncodeText(text, 936, out));
  EXPECT_EQ(out.size(), 20000u * 3);  // two bytes, then one "?"
  ASSERT_TRUE(EncodeText(u"", 1252, out));
  EXPECT_EQ(out, "");
}

TEST(EncodeText, UnknownCodePageFailsAndLeavesOutputAlone) {
  for (unsigned codePage : {1u, 1200u, 1250u, 28590u, 28600u, 65000u, 99999u}) {
    std::string out = "kept";
    EXPECT_FALSE(EncodeText(u"abc", codePage, out)) << codePage;
    EXPECT_EQ(out, "kept");
    std::u16string decoded = u"kept";
    EXPECT_FALSE(DecodeText("abc", codePage, decoded)) << codePage;
    EXPECT_EQ(decoded, u"kept");
    EXPECT_EQ(CharsetOfCodePage(codePage), "") << codePage;
  }
}

TEST(CodePage, ZeroIsTheLocaleCharset) {
  EXPECT_EQ(CharsetOfCodePage(0), nl_langinfo(CODESET));
  std::string out;
  ASSERT_TRUE(EncodeText(u"plain ascii", 0, out));
  EXPECT_EQ(out, "plain ascii");
}

struct DecodeCase {
  unsigned codePage;
  std::string bytes;
  std::u16string text;
};

TEST(DecodeText, ConvertsAndMarksBytesThatDoNotDecode) {
  const DecodeCase cases[] = {
      {65001, "h\xC3\xA9\xF0\x9F\x98\x80", u"h\u00e9\U0001F600"},
      {65001,
       "a\xFF"
       "b",
       u"a\uFFFDb"},
      {65001, "\xC3\x28", u"\uFFFD("},
      {65001, "cut\xE2\x82", u"cut\uFFFD"},            // incomplete at the end
      {65001, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {1251, "\xCF\xF0\xE8", u"\u041f\u0440\u0438"},
      {1252, "\x80\xE9", u"\u20ac\u00e9"},
      {20866, "\xF0\xD2\xC9", u"\u041f\u0440\u0438"},
      {932, "\x93\xFA\x96\x7B", u"\u65e5\u672c"},
      {932, "ab\x93", u"ab\uFFFD"},
      {936, "\xD6\xD0\xCE\xC4", u"\u4e2d\u6587"},
      {949, "\xC7\xD1", u"\ud55c"},
      {1252, "", u""},
  };
  for (const auto& c : cases) {
    std::u16string out;
    ASSERT_TRUE(DecodeText(c.bytes, c.codePage, out)) << c.codePage << " " << Hex(c.bytes);
    EXPECT_TRUE(out == c.text) << c.codePage << " " << Hex(c.bytes);
  }
}

TEST(DecodeText, EveryByteValueDecodesToSomething) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  for (unsigned codePage : {65001u, 1252u, 1251u, 932u, 936u, 949u, 28591u}) {
    std::u16string out;
    ASSERT_TRUE(DecodeText(all, codePage, out)) << codePage;
    EXPECT_GE(out.size(), 128u) << codePage;
    EXPECT_EQ(out.substr(0, 128).size(), 128u);
    for (int i = 1; i < 128; ++i) EXPECT_EQ(out[i], i) << codePage;
  }
}

TEST(CodePage, ConvertersAreSafeFromManyThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([t, &failures] {
      const unsigned pages[] = {65001, 1251, 932};
      const unsigned codePage = pages[t % 3];
      for (int i = 0; i < 2000; ++i) {
        std::u16string text = u"\u041f\u65e5 x" + std::u16string(static_cast<size_t>(i % 50), u'a');
        std::string bytes;
        std::u16string back;
        if (!EncodeText(text, codePage, bytes) || !DecodeText(bytes, codePage, back)) {
          ++failures;
          continue;
        }
        if (codePage == 65001 && back != text) ++failures;
        if (back.size() != text.size()) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace zuvek
