// The traffic counter dialog's figures and reset, and the about box's commands.
#include <gtest/gtest.h>

#include <optional>

#include "dialogs/about.h"
#include "dialogs/traffic.h"
#include "net/traffic_counters.h"
#include "net/traffic_totals.h"
#include "store/vo_registry.h"
#include "support/temp_home.h"

namespace zuvek {
namespace {

std::optional<uint32_t> Stored(const char16_t* name) {
  CVORegistry reg(RegistryRoot::kCurrentUser, kZuvekKey);
  if (reg.ValueType(name) != RegistryType::kDword) return std::nullopt;
  return reg.ReadDword(name, kDwordNoWrite);
}

class TrafficDialog : public test::TempHomeTest {
 protected:
  ~TrafficDialog() override {
    TrafficCounters& t = Traffic();
    t.sentSession = t.receivedSession = t.sentTotal = t.receivedTotal = 0;
  }
};

TEST_F(TrafficDialog, FreshInstallationShowsZeroAndStoresZero) {
  LoadCounters();
  CTrafficDlg dialog;
  dialog.Start();
  for (const std::u16string* field : {&dialog.fields.sentSession, &dialog.fields.receivedSession,
                                      &dialog.fields.sentTotal, &dialog.fields.receivedTotal}) {
    EXPECT_EQ(*field, u"0 KB");
  }
  EXPECT_EQ(Stored(u"send"), 0u);
  EXPECT_EQ(Stored(u"recv"), 0u);
}

TEST_F(TrafficDialog, FiguresAreWholeKilobytesAndDoNotFollowTraffic) {
  LoadCounters();
  CountSent(3000);
  CountReceived(1023);
  Traffic().receivedTotal += 5 * 1024 * 1024;
  CTrafficDlg dialog;
  dialog.Start();
  EXPECT_EQ(dialog.fields.sentSession, u"2 KB");
  EXPECT_EQ(dialog.fields.sentTotal, u"2 KB");
  EXPECT_EQ(dialog.fields.receivedSession, u"0 KB");
  EXPECT_EQ(dialog.fields.receivedTotal, u"5120 KB");
  CountSent(4096);
  EXPECT_EQ(dialog.fields.sentSession, u"2 KB");
  Traffic().sentTotal = 0xFFFFFFFFu;
  dialog.Start();
  EXPECT_EQ(dialog.fields.sentTotal, u"4194303 KB");
}

TEST_F(TrafficDialog, ResetZeroesShowsAndSaves) {
  LoadCounters();
  CountSent(10000);
  CountReceived(20000);
  SaveCounters();
  CTrafficDlg dialog;
  dialog.Start();
  EXPECT_EQ(dialog.OnCommand(kCmdResetCounters), DialogOutcome::kStayOpen);
  EXPECT_EQ(dialog.fields.sentSession, u"0 KB");
  EXPECT_EQ(dialog.fields.receivedTotal, u"0 KB");
  EXPECT_EQ(Traffic().sentSession.load(), 0u);
  EXPECT_EQ(Stored(u"send"), 0u);
  EXPECT_EQ(Stored(u"recv"), 0u);

  // After a restart, even one without a final save, the totals stay 0.
  CountSent(500);
  LoadCounters();
  EXPECT_EQ(Traffic().sentTotal.load(), 0u);

  EXPECT_EQ(dialog.OnCommand(40158), DialogOutcome::kStayOpen);
  EXPECT_EQ(dialog.OnCommand(kDialogDone), DialogOutcome::kEnd);
  EXPECT_EQ(dialog.OnCommand(kDialogCancel), DialogOutcome::kEnd);
}

TEST(AboutBox, ClosesOnDoneOkAndCancelOnly) {
  EXPECT_EQ(AboutCommand(kDialogDone), DialogOutcome::kEnd);
  EXPECT_EQ(AboutCommand(kDialogCancel), DialogOutcome::kEnd);
  EXPECT_EQ(AboutCommand(40066), DialogOutcome::kStayOpen);
  EXPECT_EQ(kAboutTitle.substr(0, 10), u"Zuvek 2.2\n");
  EXPECT_EQ(kAboutTitle.find(u"Windows"), std::u16string_view::npos);
}

}  // namespace
}  // namespace zuvek
