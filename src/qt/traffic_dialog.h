#pragma once
// The "Traffic Counter" window: this run's and all runs' bytes in kilobytes, "Done" and a
// "Menu" with "Reset Counters" on the bar.
#include <QDialog>
#include <QLabel>

#include "dialogs/traffic.h"
#include "qt/dialog_frame.h"

namespace zuvek {

class TrafficDialog final : public QDialog {
  Q_OBJECT

 public:
  TrafficDialog(CTrafficDlg& logic, QWidget* parent);

  void Command(unsigned command);

  // Fields 1026 to 1029.
  QLabel* Field(unsigned id) const;
  DialogKeyBar* Keys() const { return keys_; }
  DialogHeader* Header() const { return header_; }

 public Q_SLOTS:
  void reject() override;

 private:
  void Show();

  CTrafficDlg& logic_;
  DialogHeader* header_;
  DialogKeyBar* keys_;
  QLabel* fields_[4];
};

}  // namespace zuvek
