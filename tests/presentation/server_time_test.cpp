// Lines of an event that comes with the server's time ("time" tag, a bouncer's replay) carry
// that time, in local time, in the view and in the log; other lines carry the time they arrive.
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>

#include "presentation/line_case.h"
#include "support/expected_lines.h"
#include "support/scoped_time_zone.h"

namespace zuvek::test {
namespace {

// Shows the whole local date and time it is given, so that the arrival time (now) cannot pass
// for a tag's time from another year.
class DatedLocale final : public FakeLocale {
 public:
  std::u16string TimeStamp(const std::tm& local) override {
    char text[32];
    return Utf8ToUtf16(std::string_view(text, std::strftime(text, sizeof text, "%F %T", &local)));
  }
};

// The expected line with another stamp in place of the fake locale's "14:05".
std::u16string At(std::u16string line, std::u16string_view stamp) {
  return line.replace(line.find(u"14:05"), 5, stamp);
}

class ServerTime : public PresentationTest {
 protected:
  ServerTime() { SetLocale(&dated); }
  ~ServerTime() override { SetLocale(&locale.locale); }

  ScopedTimeZone zone{"ZVK-5:30"};  // UTC+5:30: the date changes too
  DatedLocale dated;
};

TEST_F(ServerTime, TaggedLinesAreStampedWithTheTagsLocalTimeInTheViewAndTheLog) {
  OpenTabs({u"#x"});
  // Received together, so handed over together: each line's time travels with its event.
  Receive(
      "@msgid=1;time=2024-03-05T20:31:05.123Z :Ann!a@h PRIVMSG #x :replayed\r\n"
      "@time=2024-03-05T18:13:21Z :Ann!a@h PRIVMSG #x :\x01" "ACTION waves\x01\r\n"
      "@time=2024-03-05T18:14:00.000Z :Ann!a@h TOPIC #x :old topic\r\n");
  EXPECT_EQ(Utf8Lines(Lines(u"#x")),
            Utf8Lines({At(Message(u"Ann", u"replayed"), u"2024-03-06 02:01:05"),
                       At(Action(u"Ann", u"* waves"), u"2024-03-05 23:43:21"),
                       At(Topic(u"Ann sets topic: old topic"), u"2024-03-05 23:44:00")}));
  // In this month's file, where a line written now belongs, with its own stamp.
  EXPECT_EQ(LogLines(u"#x"), (std::vector<std::string>{
                                 "Ann (2024-03-06 02:01:05): replayed",
                                 "Ann (2024-03-05 23:43:21): * waves",
                                 "(2024-03-05 23:44:00): Ann sets topic: old topic"}));
}

TEST_F(ServerTime, LinesWithoutAValidTimeTagTakeTheArrivalTime) {
  OpenTabs({u"#x"});
  Receive(
      ":Ann!a@h PRIVMSG #x :untagged\r\n"
      "@msgid=7 :Ann!a@h PRIVMSG #x :other tags\r\n"
      "@time=2024-03-05T20:31:05.123 :Ann!a@h PRIVMSG #x :no zone\r\n"
      "@time=2024-02-30T20:31:05Z :Ann!a@h PRIVMSG #x :no such day\r\n"
      "@time=garbage :Ann!a@h PRIVMSG #x :garbage\r\n");
  const std::vector<std::u16string> lines = Lines(u"#x");
  const std::vector<std::string> log = LogLines(u"#x");
  ASSERT_EQ(lines.size(), 5u);
  ASSERT_EQ(log.size(), 5u);
  char year[8];
  const std::tm now = LocalNow();
  const std::string thisYear(year, std::strftime(year, sizeof year, "(%Y-", &now));
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(Utf16ToUtf8(lines[i]).find(thisYear), std::string::npos) << Utf16ToUtf8(lines[i]);
    EXPECT_NE(log[i].find(thisYear), std::string::npos) << log[i];
  }
}

}  // namespace
}  // namespace zuvek::test
