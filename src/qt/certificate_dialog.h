#pragma once
// Asks whether to trust a refused server certificate: what was wrong with it, what it says,
// and two buttons. "Cancel" has the focus and answers Enter and Escape, so trusting the
// certificate is always a choice of its own (Tab, then Space).
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "ports/dialogs_port.h"

namespace zuvek {

class CertificateDialog final : public QDialog {
  Q_OBJECT

 public:
  CertificateDialog(const CertificateTrustQuestion& question, QWidget* parent);

  QPushButton* TrustButton() const { return trust_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  QPushButton* trust_;
  QPushButton* cancel_;
};

}  // namespace zuvek
