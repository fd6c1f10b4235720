#pragma once
// The about box: the program's icon, name and platform, the two addresses in blue and a
// notice in grey.
#include <QDialog>
#include <QLabel>

#include "qt/dialog_frame.h"

namespace zuvek {

class AboutDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(QWidget* parent);

  DialogHeader* Header() const { return header_; }

 public Q_SLOTS:
  void reject() override;

 private:
  DialogHeader* header_;
};

}  // namespace zuvek
