#include "qt/start_page_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "qt/qt_text.h"

namespace zuvek {

namespace {

QLineEdit* Field(const QString& text, const QString& name, QWidget* parent) {
  auto* field = new QLineEdit(text, parent);
  field->setObjectName(name);
  return field;
}

}  // namespace

StartPageDialog::StartPageDialog(CStartPage& logic, QWidget* parent)
    : QDialog(parent), logic_(logic) {
  setObjectName(QStringLiteral("startPage"));
  setWindowTitle(ToQString(kStartCaption));

  auto* title = new QLabel(windowTitle(), this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  auto* intro = new QLabel(ToQString(kStartIntro), this);
  intro->setWordWrap(true);

  nick_ = Field(ToQString(logic.nick), QStringLiteral("nick"), this);
  networks_ = new QListWidget(this);
  networks_->setObjectName(QStringLiteral("networks"));
  for (size_t row = 0; row <= CStartPage::kOtherServerRow; ++row) {
    networks_->addItem(ToQString(CStartPage::NetworkRowText(row)));
  }
  networks_->setCurrentRow(static_cast<int>(logic.network));
  // Every row in view, without a scroll bar.
  networks_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  networks_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  host_ = Field(ToQString(logic.host), QStringLiteral("host"), this);
  port_ = Field(ToQString(logic.port), QStringLiteral("port"), this);
  port_->setMaxLength(5);
  secure_ = new QCheckBox(ToQString(kStartSecureLabel), this);
  secure_->setObjectName(QStringLiteral("secure"));
  secure_->setChecked(logic.secure);
  channel_ = Field(ToQString(logic.channel), QStringLiteral("channel"), this);
  channel_->setPlaceholderText(QStringLiteral("#zuvek"));
  problem_ = new QLabel(this);
  problem_->setObjectName(QStringLiteral("problem"));
  problem_->setTextFormat(Qt::PlainText);
  problem_->setWordWrap(true);
  problem_->setStyleSheet(QStringLiteral("color: #c00000;"));
  problem_->hide();

  connect_ = new QPushButton(ToQString(kStartConnect), this);
  connect_->setObjectName(QStringLiteral("connect"));
  connect_->setDefault(true);
  later_ = new QPushButton(ToQString(kStartLater), this);
  later_->setObjectName(QStringLiteral("later"));
  later_->setAutoDefault(false);
  connect(connect_, &QPushButton::clicked, this, &QDialog::accept);
  connect(later_, &QPushButton::clicked, this, &QDialog::reject);
  connect(networks_, &QListWidget::currentRowChanged, this, &StartPageDialog::ShowOtherServer);

  auto* form = new QFormLayout;
  form->addRow(ToQString(kStartNickLabel), nick_);
  form->addRow(ToQString(kStartNetworkLabel), networks_);
  auto* portRow = new QHBoxLayout;
  portRow->addWidget(port_);
  portRow->addWidget(secure_);
  portRow->addStretch(1);
  form->addRow(ToQString(kStartHostLabel), host_);
  form->addRow(ToQString(kStartPortLabel), portRow);
  form->addRow(ToQString(kStartChannelLabel), channel_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(later_);
  buttons->addWidget(connect_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->addWidget(title);
  layout->addWidget(intro);
  layout->addSpacing(8);
  layout->addLayout(form);
  layout->addWidget(problem_);
  layout->addStretch(1);
  layout->addLayout(buttons);

  setTabOrder(nick_, networks_);
  setTabOrder(networks_, host_);
  setTabOrder(host_, port_);
  setTabOrder(port_, secure_);
  setTabOrder(secure_, channel_);
  setTabOrder(channel_, connect_);
  setTabOrder(connect_, later_);
  ShowOtherServer();
  nick_->setFocus();
  nick_->selectAll();
}

void StartPageDialog::ShowOtherServer() {
  // The well-known networks' servers are fixed; only "Other server..." takes one.
  const bool other = networks_->currentRow() == static_cast<int>(CStartPage::kOtherServerRow);
  host_->setEnabled(other);
  port_->setEnabled(other);
  secure_->setEnabled(other);
}

void StartPageDialog::accept() {
  logic_.nick = ToU16(nick_->text());
  const int row = networks_->currentRow();
  logic_.network = row < 0 ? 0 : static_cast<size_t>(row);
  logic_.host = ToU16(host_->text());
  logic_.port = ToU16(port_->text());
  logic_.secure = secure_->isChecked();
  logic_.channel = ToU16(channel_->text());
  const std::u16string problem = logic_.Problem();
  if (!problem.empty() || !logic_.Apply()) {
    problem_->setText(ToQString(problem));
    problem_->show();
    return;
  }
  QDialog::accept();
}

}  // namespace zuvek
