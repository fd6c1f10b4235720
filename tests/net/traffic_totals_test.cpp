#include "net/traffic_totals.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "net/traffic_counters.h"
#include "platform/registry_store.h"
#include "support/temp_home.h"

namespace zuvek {
namespace {

class TrafficTotalsTest : public test::TempHomeTest {};

std::optional<RegistryValue> Stored(const char* name) {
  return OpenUserRegistryKey("Software\\Zuvek").Get(name);
}

TEST(FormatKilobytes, WholeKilobytesWithTheRemainderDropped) {
  struct Case {
    uint32_t count;
    const char16_t* text;
  };
  const Case cases[] = {
      {0, u"0 KB"},    {1023, u"0 KB"},       {1024, u"1 KB"},
      {3000, u"2 KB"}, {1048576, u"1024 KB"}, {0xFFFFFFFF, u"4194303 KB"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatKilobytes(c.count), c.text) << c.count;
}

TEST_F(TrafficTotalsTest, FreshInstallationShowsZeroAndStoresZero) {
  Traffic().sentTotal = 99;
  Traffic().receivedSession = 99;
  LoadCounters();
  for (uint32_t count : {Traffic().sentSession.load(), Traffic().receivedSession.load(),
                         Traffic().sentTotal.load(), Traffic().receivedTotal.load()}) {
    EXPECT_EQ(FormatKilobytes(count), u"0 KB");
  }
  EXPECT_EQ(Stored("send"), RegistryValue(uint32_t{0}));
  EXPECT_EQ(Stored("recv"), RegistryValue(uint32_t{0}));
}

TEST_F(TrafficTotalsTest, TotalsGrowAcrossRuns) {
  LoadCounters();
  CountSent(3000);
  CountReceived(5000);
  EXPECT_EQ(FormatKilobytes(Traffic().sentSession), u"2 KB");
  EXPECT_EQ(FormatKilobytes(Traffic().sentTotal), u"2 KB");
  SaveCounters();

  LoadCounters();  // the next run
  EXPECT_EQ(Traffic().sentSession.load(), 0u);
  EXPECT_EQ(Traffic().receivedSession.load(), 0u);
  EXPECT_EQ(Traffic().sentTotal.load(), 3000u);
  EXPECT_EQ(Traffic().receivedTotal.load(), 5000u);
}

// A run that resets the counters and then dies without saving again: the next run sees 0.
TEST_F(TrafficTotalsTest, ResetSurvivesAnAbruptEnd) {
  LoadCounters();
  CountSent(9000);
  SaveCounters();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    LoadCounters();
    CountSent(4000);
    Traffic().sentTotal = Traffic().receivedTotal = 0;
    Traffic().sentSession = Traffic().receivedSession = 0;
    SaveCounters();
    CountSent(7000);
    CountReceived(7000);
    raise(SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  LoadCounters();
  EXPECT_EQ(FormatKilobytes(Traffic().sentTotal), u"0 KB");
  EXPECT_EQ(FormatKilobytes(Traffic().receivedTotal), u"0 KB");
}

TEST_F(TrafficTotalsTest, CountersKeepCountingWhenTheStoreFails) {
  ASSERT_TRUE(test::TempHome::WriteFile(home.ConfigHome(), "in the way"));
  LoadCounters();
  CountSent(2048);
  SaveCounters();
  EXPECT_EQ(Traffic().sentTotal.load(), 2048u);
}

}  // namespace
}  // namespace zuvek
