#pragma once
// One row of a handler table: server bytes in, the lines of one tab and its log out.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/text_format.h"
#include "presentation/presentation_fixture.h"

namespace zuvek::test {

struct LineCase {
  std::string name;
  std::vector<std::u16string> openTabs;  // besides "System", before the bytes arrive
  std::string received;                  // what the server sends, CR LF and all
  std::u16string tab;                    // the tab looked at
  std::vector<std::u16string> lines;     // every markup line the tab holds afterwards
  std::vector<std::string> log;          // every line of the tab's log afterwards
};

inline void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

inline std::string LineCaseName(const ::testing::TestParamInfo<LineCase>& info) {
  return info.param.name;
}

inline std::vector<std::string> Utf8Lines(const std::vector<std::u16string>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) out.push_back(Utf16ToUtf8(line));
  return out;
}

// Runs one row in a fresh window: the tab's lines and log must be exactly those of the row.
class LineCaseTest : public PresentationTest, public ::testing::WithParamInterface<LineCase> {
 protected:
  void RunCase() {
    const LineCase& c = GetParam();
    OpenTabs(c.openTabs);
    Receive(c.received);
    EXPECT_EQ(Utf8Lines(Lines(c.tab)), Utf8Lines(c.lines)) << "received: " << c.received;
    EXPECT_EQ(LogLines(c.tab), c.log) << "received: " << c.received;
  }
};

}  // namespace zuvek::test
