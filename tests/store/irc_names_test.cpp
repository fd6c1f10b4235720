#include "store/irc_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_format.h"

namespace zuvek {
namespace {

struct NameCase {
  std::u16string name;
  std::u16string refusal;  // empty: accepted
};

void ExpectVerdicts(const std::vector<NameCase>& cases, NameFault (*check)(std::u16string_view),
                    NameFault (*checkWire)(std::string_view)) {
  for (const NameCase& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    EXPECT_EQ(NameFaultText(check(c.name)), c.refusal);
    // The wire's UTF-8 gets the same verdict, its multi-byte characters included.
    EXPECT_EQ(checkWire(Utf16ToUtf8(c.name)).ok(), c.refusal.empty());
  }
}

TEST(IrcNames, NicknamesAsServersTakeThem) {
  ExpectVerdicts(
      {
          {u"pat", u""},
          {u"Pat_2", u""},
          {u"[away]", u""},
          {u"\\`^{|}-x", u""},
          {u"a-1", u""},
          {u"J\u00fcrgen", u""},  // beyond ASCII: left to the server
          {u"\u4e2d\u6587", u""},
          {u"", u"Cannot be empty"},
          {u"ni ck", u"Cannot contain blanks"},
          {u"pat ", u"Cannot contain blanks"},
          {u"pa\tt", u"Cannot contain control characters"},
          {u"pat\x7f", u"Cannot contain control characters"},
          {u":ni:ck", u"Cannot start with \":\""},
          {u"#pat", u"Cannot start with \"#\""},
          {u"&pat", u"Cannot start with \"&\""},
          {u"1pat", u"Cannot start with \"1\""},
          {u"-pat", u"Cannot start with \"-\""},
          {u"pat!u", u"Cannot contain \"!\""},
          {u"p@t", u"Cannot contain \"@\""},
          {u"a,b", u"Cannot contain \",\""},
          {u"ni:ck", u"Cannot contain \":\""},
          {u"pat.x", u"Cannot contain \".\""},
      },
      CheckNick, CheckNick);
}

TEST(IrcNames, UserNamesAreOneParameterOfUser) {
  ExpectVerdicts(
      {
          {u"zuvek_user", u""},
          {u"pat.smith~1", u""},
          {u"p\u00e4t", u""},
          {u"-x", u""},
          {u"", u"Cannot be empty"},
          {u"pat smith", u"Cannot contain blanks"},
          {u"pat\r", u"Cannot contain control characters"},
          {u":pat", u"Cannot start with \":\""},
          {u"#pat", u"Cannot start with \"#\""},
          {u"pat@host", u"Cannot contain \"@\""},
      },
      CheckUserName, CheckUserName);
}

TEST(IrcNames, UserNameIsMadeSendable) {
  EXPECT_EQ(SendableUserName("zuvek_user"), "zuvek_user");
  EXPECT_EQ(SendableUserName("pat smith"), "pat_smith");
  EXPECT_EQ(SendableUserName(":#x"), "_#x");
  EXPECT_EQ(SendableUserName("a@b\t"), "a_b_");
  EXPECT_EQ(SendableUserName(""), "_");
  EXPECT_EQ(SendableUserName("p\xC3\xA4t"), "p\xC3\xA4t");
  EXPECT_TRUE(CheckUserName(SendableUserName("#:@ \x01")).ok());
}

}  // namespace
}  // namespace zuvek
