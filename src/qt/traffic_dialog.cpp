#include "qt/traffic_dialog.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "qt/qt_text.h"

namespace zuvek {
namespace {

constexpr unsigned kFirstField = 1026;

QGroupBox* Group(std::u16string_view title, QLabel* send, QLabel* recv, QWidget* parent) {
  auto* group = new QGroupBox(ToQString(title), parent);
  auto* form = new QFormLayout(group);
  auto* sendLabel = new QLabel(ToQString(kTrafficSendLabel), group);
  auto* recvLabel = new QLabel(ToQString(kTrafficRecvLabel), group);
  MakeBold(sendLabel);
  MakeBold(recvLabel);
  form->addRow(sendLabel, send);
  form->addRow(recvLabel, recv);
  return group;
}

}  // namespace

TrafficDialog::TrafficDialog(CTrafficDlg& logic, QWidget* parent)
    : QDialog(parent),
      logic_(logic),
      header_(new DialogHeader(ToQString(kTrafficCaption), this)),
      keys_(new DialogKeyBar(
          kTrafficMenuBar, [this](unsigned c) { Command(c); }, this)) {
  setWindowTitle(ToQString(kTrafficCaption));
  setObjectName(QStringLiteral("traffic"));
  for (unsigned i = 0; i < 4; ++i) {
    fields_[i] = new QLabel(this);
    fields_[i]->setObjectName(QStringLiteral("field%1").arg(kFirstField + i));
    fields_[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  auto* session = Group(kTrafficSessionGroup, fields_[0], fields_[1], this);
  auto* totals = Group(kTrafficTotalsGroup, fields_[2], fields_[3], this);
  session->setObjectName(QStringLiteral("sessionGroup"));
  totals->setObjectName(QStringLiteral("totalsGroup"));
  connect(header_->DoneButton(), &QPushButton::clicked, this, [this] { Command(kDialogDone); });

  auto* body = new QVBoxLayout;
  body->setContentsMargins(8, 8, 8, 8);
  body->addWidget(session);
  body->addWidget(totals);
  body->addStretch(1);
  LayOutDialog(this, header_, body, keys_);

  logic_.Start();
  Show();
}

QLabel* TrafficDialog::Field(unsigned id) const {
  return id >= kFirstField && id < kFirstField + 4 ? fields_[id - kFirstField] : nullptr;
}

void TrafficDialog::Show() {
  fields_[0]->setText(ToQString(logic_.fields.sentSession));
  fields_[1]->setText(ToQString(logic_.fields.receivedSession));
  fields_[2]->setText(ToQString(logic_.fields.sentTotal));
  fields_[3]->setText(ToQString(logic_.fields.receivedTotal));
}

void TrafficDialog::Command(unsigned command) {
  if (logic_.OnCommand(command) == DialogOutcome::kEnd) {
    done(0);
    return;
  }
  Show();
}

void TrafficDialog::reject() { Command(kDialogCancel); }

}  // namespace zuvek
