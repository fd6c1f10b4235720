// The ignore list's masks, entries and the /ignore and /unignore commands.
#include <gtest/gtest.h>

#include "input/command_fixture.h"
#include "input/ignore_list.h"
#include "input/interpreter.h"
#include "platform/text_format.h"
#include "store/preferences.h"
#include "store/strings.h"
#include "support/expected_lines.h"
#include "support/temp_home.h"

namespace zuvek {
namespace {

TEST(IgnoreList, MasksAgainstSenders) {
  struct Case {
    std::u16string mask;  // as typed
    std::u16string address;
    bool ignored;
    CaseMapping mapping = CaseMapping::kRfc1459;
  };
  const Case cases[] = {
      {u"bob", u"bob!bob@host.example", true},
      {u"bob", u"BOB!x@y", true},
      {u"bob", u"bobby!bob@host.example", false},
      {u"bob", u"rob!bob@host.example", false},
      {u"bob!*@*", u"bob!u@h", true},
      {u"*!*@spam.example", u"anyone!any@spam.example", true},
      {u"*!*@spam.example", u"anyone!any@spam.example.org", false},
      {u"*@*.spam.example", u"x!y@a.b.spam.example", true},
      {u"*!*@*.spam.example", u"x!y@spam.example", false},
      {u"b?b", u"bab!u@h", true},
      {u"b?b", u"bb!u@h", false},
      {u"bob!~bob@*", u"bob!~bob@h", true},
      {u"bob!~bob@*", u"bob!^bob@h", true},  // "~" is the capital of "^" under rfc1459
      {u"bob!~bob@*", u"bob!^bob@h", false, CaseMapping::kStrictRfc1459},
      {u"bob[m]", u"BOB{M}!u@h", true},
      {u"bob[m]", u"BOB{M}!u@h", false, CaseMapping::kAscii},
      {u"*", u"anyone!u@h", true},
      {u"*!*@*", u"a!b@c", true},
      {u"*b*o*b*", u"xbyozb!u@h", true},
      {u"*b*o*b*", u"xbyoz!u@h", false},
      {u"bob!u", u"bob!u@anywhere", true},
  };
  for (const Case& c : cases) {
    const auto entry = ParseIgnoreEntry(c.mask);
    ASSERT_TRUE(entry) << Utf16ToUtf8(c.mask);
    EXPECT_EQ(IsIgnored({IgnoreEntryText(*entry)}, c.address, kIgnoreMessages, c.mapping),
              c.ignored)
        << Utf16ToUtf8(c.mask) << " against " << Utf16ToUtf8(c.address);
  }
}

TEST(IgnoreList, APathologicalMaskStaysCheap) {
  // Stars that each could take any run: a backtracking matcher would try them all.
  std::u16string mask;
  for (int i = 0; i < 200; ++i) mask += u"*a";
  mask += u"b";
  const std::u16string address = std::u16string(5000, u'a');
  EXPECT_FALSE(MaskMatches(mask, address, CaseMapping::kRfc1459));
  EXPECT_TRUE(MaskMatches(mask, address + u"b", CaseMapping::kRfc1459));
}

TEST(IgnoreList, EntriesAndTheirKinds) {
  struct Case {
    std::u16string typed;
    std::optional<std::u16string> kept;  // the settings text; nothing: refused
  };
  const Case cases[] = {
      {u"bob", u"bob!*@*"},
      {u"  bob  ", u"bob!*@*"},
      {u"bob!u", u"bob!u@*"},
      {u"@host", u"*!*@host"},
      {u"bob ctcp", u"bob!*@* ctcp"},
      {u"bob CTCP notice message", u"bob!*@* messages notices ctcp"},
      {u"bob invites invite", u"bob!*@* invites"},
      {u"bob all", u"bob!*@*"},
      {u"bob messages notices ctcp invites", u"bob!*@*"},
      {u"bob sometimes", std::nullopt},
      {u"", std::nullopt},
      {u"   ", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto entry = ParseIgnoreEntry(c.typed);
    EXPECT_EQ(entry ? std::optional(IgnoreEntryText(*entry)) : std::nullopt, c.kept)
        << Utf16ToUtf8(c.typed);
  }

  // Each kind drops only its own lines.
  const std::vector<std::u16string> list = {u"bob!*@* ctcp", u"*!*@spam.example notices invites"};
  const auto ignored = [&](std::u16string_view address, IgnoreKind kind) {
    return IsIgnored(list, address, kind, CaseMapping::kRfc1459);
  };
  EXPECT_TRUE(ignored(u"bob!u@h", kIgnoreCtcp));
  EXPECT_FALSE(ignored(u"bob!u@h", kIgnoreMessages));
  EXPECT_FALSE(ignored(u"bob!u@h", kIgnoreNotices));
  EXPECT_TRUE(ignored(u"x!y@spam.example", kIgnoreNotices));
  EXPECT_TRUE(ignored(u"x!y@spam.example", kIgnoreInvites));
  EXPECT_FALSE(ignored(u"x!y@spam.example", kIgnoreMessages));
  // A text that does not parse (edited by hand) matches nothing.
  EXPECT_FALSE(IsIgnored({u"bob sometimes"}, u"bob!u@h", kIgnoreMessages, CaseMapping::kAscii));
}

class IgnoreCommands : public test::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    Preferences().SetIgnoreList({});
  }
  void TearDown() override {
    Preferences().SetIgnoreList({});
    CommandTest::TearDown();
  }
  test::TempHome home_;  // the commands save the settings
};

TEST_F(IgnoreCommands, ChangeTheListAndSaySo) {
  struct Case {
    std::u16string typed;
    std::vector<std::u16string> list;  // afterwards
    std::u16string echo;               // the new line in the current tab
    bool kept = false;                 // the input line keeps the text
  };
  const Case cases[] = {
      {u"/ignore", {}, test::Green(u"* The ignore list is empty")},
      {u"/ignore bob", {u"bob!*@*"}, test::Green(u"* Ignoring bob!*@*")},
      {u"/IGNORE *!*@spam.example ctcp notices",
       {u"bob!*@*", u"*!*@spam.example notices ctcp"},
       test::Green(u"* Ignoring *!*@spam.example notices ctcp")},
      // The same mask in another case under the case mapping: it takes the new kinds and spelling.
      {u"/ignore BOB!*@* ctcp",
       {u"BOB!*@* ctcp", u"*!*@spam.example notices ctcp"},
       test::Green(u"* Ignoring BOB!*@* ctcp")},
      {u"/ignore",
       {u"BOB!*@* ctcp", u"*!*@spam.example notices ctcp"},
       test::Green(u"* Ignore list: BOB!*@* ctcp, *!*@spam.example notices ctcp")},
      {u"/ignore carol often",
       {u"BOB!*@* ctcp", u"*!*@spam.example notices ctcp"},
       test::Green(LoadString(kStrHelpIgnore)),
       true},
      {u"/unignore Bob",
       {u"*!*@spam.example notices ctcp"},
       test::Green(u"* No longer ignoring Bob!*@*")},
      {u"/unignore bob",
       {u"*!*@spam.example notices ctcp"},
       test::Red(u"* bob!*@* is not on the ignore list"),
       true},
      {u"/unignore",
       {u"*!*@spam.example notices ctcp"},
       test::Green(LoadString(kStrHelpUnignore)),
       true},
      {u".unignore *!*@spam.example", {}, test::Green(u"* No longer ignoring *!*@spam.example")},
  };
  Connect();
  Open(u"#chan");
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.typed));
    const size_t before = C().tabs.Tab(C().tabs.FindTab(u"#chan")).view->Lines().size();
    Type(c.typed);
    EXPECT_EQ(Preferences().GetIgnoreList(), c.list);
    EXPECT_EQ(C().tabs.Tab(C().tabs.FindTab(u"#chan")).view->Lines().size(), before + 1);
    EXPECT_EQ(LastLineOf(u"#chan"), c.echo);
    EXPECT_EQ(C().input.Text(), c.kept ? c.typed : u"");
    EXPECT_EQ(Wire(), "");
  }
  // Saved as they changed.
  Preferences().SetIgnoreList({u"stale"});
  Type(u"/ignore dave messages");
  CPreferences stored;
  stored.Load();
  EXPECT_EQ(stored.GetIgnoreList(), (std::vector<std::u16string>{u"stale", u"dave!*@* messages"}));
}

TEST_F(IgnoreCommands, NeighbouringWordsStillGoToTheServer) {
  Connect();
  Open(u"#chan");
  Type(u"/info");
  Type(u"/ignores");
  Type(u"/unignored x");
  EXPECT_EQ(Wire(), "info\r\nignores\r\nunignored x\r\n");
  EXPECT_EQ(Preferences().GetIgnoreList(), std::vector<std::u16string>{});
}

}  // namespace
}  // namespace zuvek
