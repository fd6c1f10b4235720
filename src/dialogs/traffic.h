#pragma once
// The traffic counter dialog: this run's and all runs' bytes in kilobytes, with a reset.
#include <string>
#include <string_view>

#include "dialogs/dialog_menus.h"
#include "dialogs/dialog_outcome.h"

namespace zuvek {

inline constexpr std::u16string_view kTrafficCaption = u"Traffic Counter";
inline constexpr std::u16string_view kTrafficSessionGroup = u"Current Session";
inline constexpr std::u16string_view kTrafficTotalsGroup = u"Totals";
inline constexpr std::u16string_view kTrafficSendLabel = u"Send:";
inline constexpr std::u16string_view kTrafficRecvLabel = u"Recv:";

class CTrafficDlg {
 public:
  // The four fields as shown ("2 KB"); filled when the dialog opens and after a reset only.
  struct Fields {
    std::u16string sentSession;      // 1026
    std::u16string receivedSession;  // 1027
    std::u16string sentTotal;        // 1028
    std::u16string receivedTotal;    // 1029
  };

  CTrafficDlg();
  virtual ~CTrafficDlg();
  CTrafficDlg(const CTrafficDlg&) = delete;
  CTrafficDlg& operator=(const CTrafficDlg&) = delete;

  // Fills the fields from the counters.
  void Start();
  // "Reset Counters" zeroes all four counters, shows them and saves the totals; Done and
  // cancel end the dialog.
  DialogOutcome OnCommand(unsigned command);

  Fields fields;
};

}  // namespace zuvek
