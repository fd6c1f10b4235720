#include "platform/locale.h"

#include <gtest/gtest.h>

namespace zuvek {
namespace {

TEST(BuiltinLocale, PicturesAndComparisons) {
  std::tm t{};
  t.tm_year = 124;  // 2024
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 9;
  t.tm_min = 5;
  LocalePort& l = BuiltinLocale();
  EXPECT_EQ(l.TimeStamp(t), u"9:05");
  t.tm_hour = 14;
  EXPECT_EQ(l.TimeStamp(t), u"14:05");
  EXPECT_EQ(l.MonthYear(t, u"-MM-yy.txt"), u"-03-24.txt");
  EXPECT_EQ(l.CompareNoCase(u"#Chan", u"#cHAN"), 0);
  EXPECT_LT(l.CompareNoCase(u"#a", u"#B"), 0);
  EXPECT_NE(l.Collate(u"Bob", u"bob"), 0);
}

}  // namespace
}  // namespace zuvek
