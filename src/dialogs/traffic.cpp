#include "dialogs/traffic.h"

#include "net/traffic_counters.h"
#include "net/traffic_totals.h"

namespace zuvek {

CTrafficDlg::CTrafficDlg() = default;
CTrafficDlg::~CTrafficDlg() = default;

void CTrafficDlg::Start() {
  const TrafficCounters& traffic = Traffic();
  fields.sentSession = FormatKilobytes(traffic.sentSession.load());
  fields.receivedSession = FormatKilobytes(traffic.receivedSession.load());
  fields.sentTotal = FormatKilobytes(traffic.sentTotal.load());
  fields.receivedTotal = FormatKilobytes(traffic.receivedTotal.load());
}

DialogOutcome CTrafficDlg::OnCommand(unsigned command) {
  switch (command) {
    case kCmdResetCounters: {
      TrafficCounters& traffic = Traffic();
      traffic.sentSession = 0;
      traffic.receivedSession = 0;
      traffic.sentTotal = 0;
      traffic.receivedTotal = 0;
      Start();
      SaveCounters();
      return DialogOutcome::kStayOpen;
    }
    case kDialogDone:
    case kDialogCancel:
      return DialogOutcome::kEnd;
    default:
      return DialogOutcome::kStayOpen;
  }
}

}  // namespace zuvek
