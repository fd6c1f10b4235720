/*
 * Checks the numbered string table through LoadString and through the raw table that StringTable
 * exposes: exact texts, gaps in the numbering, and ascending order of the entries.
 */
#include "store/strings.h"

#include <gtest/gtest.h>

#include <set>

namespace zuvek {
namespace {

TEST(StringTable, TextsByNumber) {
  struct Case {
    unsigned id;
    const char16_t* text;
  };
  const Case cases[] = {
      {1, u"Zuvek"},
      {10, u"Connection with server lost."},
      {16, u"Courier New"},
      {18, u"Chinese: PRC; Macau SAR, PRC; Singapore (Simplified GBK)"},
      {40036, u"Ukranian - KOI8-U"},
      {40048, u"* Connecting to %s ..."},
      {40062, u"* Failed to join %s, too many channels created"},
      {40069, u"Zuvek for Linux, running on Linux %i.%i (%s)"},
      {40070, u"Menu"},
      {40121, u"(*.wav)#*.wav#(*.*)#*.*##"},
      {40124, u"- %s is %s %s (%s)."},
      {kStrRequestingVersion, u"* Requesting version of %s"},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadString(c.id), c.text) << c.id;
}

// The gaps lie below, between and above used numbers; 0 and 65535 are the 16-bit limits.
TEST(StringTable, MissingNumbersGiveEmptyText) {
  for (unsigned id : {0u, 4u, 5u, 20u, 40052u, 40060u, 65535u, 41999u}) {
    EXPECT_TRUE(LoadString(id).empty()) << id;
  }
}

TEST(StringTable, NumbersAreUniqueAndInOrder) {
  size_t count = 0;
  const StringEntry* table = StringTable(&count);
  // Stops here on a short table, since the loop below would pass on an empty one without checking
  // anything.
  ASSERT_GT(count, 60u);
  std::set<unsigned> seen;
  for (size_t i = 0; i < count; ++i) {
    EXPECT_TRUE(seen.insert(table[i].id).second) << table[i].id;
    if (i > 0) {
      EXPECT_LT(table[i - 1].id, table[i].id);
    }
    // An empty entry would look to LoadString's callers like a missing number.
    EXPECT_NE(table[i].text[0], u'\0') << table[i].id;
  }
}

}  // namespace
}  // namespace zuvek
