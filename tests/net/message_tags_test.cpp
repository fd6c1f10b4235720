// Reading message tags: a tag's value with its escapes, and the server's time stamps.
#include "net/message_tags.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zuvek {
namespace {

TEST(MessageTags, ValueOfAKey) {
  struct Case {
    const char* tags;
    const char* key;
    std::optional<std::string> value;
  } cases[] = {
      {"time=2026-12-18T20:31:05.123Z", "time", "2026-12-18T20:31:05.123Z"},
      {"msgid=a;time=x;+draft/reply=1", "time", "x"},
      {"a=b;c", "time", std::nullopt},
      {"", "time", std::nullopt},
      {"+time=x;vendor/time=y;times=z", "time", std::nullopt},  // other keys, not this one
      {"time", "time", ""},
      {"time=", "time", ""},
      {"time=first;time=last", "time", "last"},
      {"k=semi\\:colon\\sblank\\\\back\\rcr\\nlf", "k", "semi;colon blank\\back\rcr\nlf"},
      {"k=\\b\\", "k", "b"},  // an unknown escape is its character; a lone one at the end, none
      {"k=a=b", "k", "a=b"},
      {";;k=v;", "k", "v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tags) + " / " + c.key);
    EXPECT_EQ(TagValue(c.tags, c.key), c.value);
  }
}

TEST(MessageTags, ServerTime) {
  constexpr std::time_t k20261218T203105 = 1797625865;
  struct Case {
    const char* value;
    std::optional<std::time_t> when;
  } cases[] = {
      {"2026-12-18T20:31:05.123Z", k20261218T203105},
      {"2026-12-18T20:31:05Z", k20261218T203105},
      {"2026-12-18T20:31:05.9Z", k20261218T203105},  // the fraction is cut, not rounded
      {"2026-12-18T20:31:05.123456789Z", k20261218T203105},
      {"1970-01-01T00:00:00.000Z", 0},
      {"2024-02-29T12:00:00.000Z", 1709208000},  // a leap day
      {"2016-12-31T23:59:60.000Z", 1483228800},  // a leap second: the next minute
      // No time zone, another one, or a local time: not the UTC the tag is defined in.
      {"2026-12-18T20:31:05.123", std::nullopt},
      {"2026-12-18T20:31:05+01:00", std::nullopt},
      {"2026-12-18T20:31:05.123z", std::nullopt},
      // Garbage and near misses.
      {"", std::nullopt},
      {"yesterday", std::nullopt},
      {"2026-12-18", std::nullopt},
      {"2026-12-18 20:31:05.123Z", std::nullopt},
      {"2026-12-18T20:31:05.Z", std::nullopt},
      {"2026-12-18T20:31:05.123ZZ", std::nullopt},
      {"2026-12-18T20:31:5.123Z", std::nullopt},
      {" 2026-12-18T20:31:05Z", std::nullopt},
      {"+026-12-18T20:31:05Z", std::nullopt},
      {"1797625865", std::nullopt},
      // Out of range.
      {"2026-13-18T20:31:05.123Z", std::nullopt},
      {"2026-00-18T20:31:05.123Z", std::nullopt},
      {"2026-12-32T20:31:05.123Z", std::nullopt},
      {"2026-12-00T20:31:05.123Z", std::nullopt},
      {"2026-02-30T20:31:05.123Z", std::nullopt},
      {"2025-02-29T20:31:05.123Z", std::nullopt},
      {"2026-12-18T24:00:00.000Z", std::nullopt},
      {"2026-12-18T20:60:05.123Z", std::nullopt},
      {"2026-12-18T20:31:61.123Z", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ParseServerTime(c.value), c.when);
  }
}

TEST(MessageTags, LineTimeIsTheTimeTagsValueUnescaped) {
  EXPECT_EQ(LineTime("msgid=1;time=2026-12-18T20:31:05.123Z"), 1797625865);
  EXPECT_EQ(LineTime("time=2026-12-18\\T20:31:05Z"), 1797625865);  // unescaped first
  EXPECT_EQ(LineTime("time=2026-12-18T20\\:31:05Z"), std::nullopt);  // "\:" is a ";"
  EXPECT_EQ(LineTime("time=2026-12-18T20:31:05.123\\sZ"), std::nullopt);
  EXPECT_EQ(LineTime("time"), std::nullopt);
  EXPECT_EQ(LineTime("msgid=1"), std::nullopt);
}

}  // namespace
}  // namespace zuvek
