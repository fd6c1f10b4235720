// Replies that carry a moment (the topic's, the channel's creation, a user's signon) show it
// as the local date and time; what is no number of seconds is shown as it was sent.
#include <gtest/gtest.h>

#include "presentation/line_case.h"
#include "support/expected_lines.h"
#include "support/scoped_time_zone.h"

namespace zuvek::test {
namespace {

class ReplyTimes : public LineCaseTest {
 protected:
  ScopedTimeZone zone{"ZVK-5:30"};  // UTC+5:30: 1797637079 is 2026-12-19 05:07 here
};

TEST_P(ReplyTimes, ShowTheLocalDateAndTime) { RunCase(); }

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyTimes,
    ::testing::Values(
        LineCase{"TopicSetBy",
                 {u"#lane"},
                 ":srv 333 Pat #lane bob 1797637079\r\n",
                 u"#lane",
                 {Topic(u"* Topic set by bob on 2026-12-19 05:07")},
                 {"(14:05): * Topic set by bob on 2026-12-19 05:07"}},
        LineCase{"TopicSetByAMaskWithTheTimeAsTrailing",
                 {u"#lane"},
                 ":srv 333 Pat #lane bob!b@host :1797637079\r\n",
                 u"#lane",
                 {Topic(u"* Topic set by bob!b@host on 2026-12-19 05:07")},
                 {"(14:05): * Topic set by bob!b@host on 2026-12-19 05:07"}},
        LineCase{"TopicSetByWithANonNumber",
                 {u"#lane"},
                 ":srv 333 Pat #lane bob 17976x\r\n",
                 u"#lane",
                 {Topic(u"* Topic set by bob on 17976x")},
                 {"(14:05): * Topic set by bob on 17976x"}},
        LineCase{"TopicSetByANumberTooLongForADate",
                 {u"#lane"},
                 ":srv 333 Pat #lane bob 99999999999999999999\r\n",
                 u"#lane",
                 {Topic(u"* Topic set by bob on 99999999999999999999")},
                 {"(14:05): * Topic set by bob on 99999999999999999999"}},
        LineCase{"TopicSetByWithoutTime", {u"#lane"}, ":srv 333 Pat #lane bob\r\n", u"#lane", {}, {}},
        LineCase{"TopicSetByForAChannelWithoutTab",
                 {u"#lane"},
                 ":srv 333 Pat #other bob 1797637079\r\n",
                 u"#lane",
                 {},
                 {}},
        LineCase{"ChannelCreated",
                 {u"#lane"},
                 ":srv 329 Pat #lane 1709660000\r\n",
                 u"#lane",
                 {Green(u"* Channel created on 2024-03-05 23:03")},
                 {"* Channel created on 2024-03-05 23:03"}},
        LineCase{"ChannelCreatedWithANegativeNumber",
                 {u"#lane"},
                 ":srv 329 Pat #lane -5\r\n",
                 u"#lane",
                 {Green(u"* Channel created on -5")},
                 {"* Channel created on -5"}},
        LineCase{"ChannelCreatedWithoutTime", {u"#lane"}, ":srv 329 Pat #lane\r\n", u"#lane", {}, {}},
        LineCase{"WhoisSignon",
                 {},
                 ":srv 317 Pat Bob 120 999 :seconds idle, signon time\r\n",
                 u"System",
                 {Green(u"- Bob is idle for 120, signon time 1970-01-01 05:46.")},
                 {}},
        LineCase{"WhoisSignonNotANumber",
                 {},
                 ":srv 317 Pat Bob 120 soon :seconds idle, signon time\r\n",
                 u"System",
                 {Green(u"- Bob is idle for 120, signon time soon .")},
                 {}},
        LineCase{"WhoisIdleWithoutSignon",
                 {},
                 ":srv 317 Pat Bob 120\r\n",
                 u"System",
                 {Green(u"- Bob is idle for 120, signon time  .")},
                 {}}),
    LineCaseName);

}  // namespace
}  // namespace zuvek::test
