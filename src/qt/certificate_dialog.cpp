#include "qt/certificate_dialog.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/text_format.h"
#include "qt/qt_text.h"
#include "store/strings.h"

namespace zuvek {
namespace {

// The certificate's texts come from the server: never read as rich text.
QLabel* PlainLabel(const QString& text, const QString& name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return label;
}

}  // namespace

CertificateDialog::CertificateDialog(const CertificateTrustQuestion& question, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("certificate"));
  setWindowTitle(ToQString(LoadString(kStrCertTrustTitle)));

  auto* title = PlainLabel(windowTitle(), QStringLiteral("title"), this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  auto* why = PlainLabel(
      ToQString(FormatText(LoadString(kStrCertTrustQuestion), question.server, question.reason)),
      QStringLiteral("question"), this);
  QStringList lines;
  for (const std::u16string& line : question.details) lines << ToQString(line).trimmed();
  auto* details = PlainLabel(lines.join(QLatin1Char('\n')), QStringLiteral("details"), this);
  details->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  details->setFocusPolicy(Qt::NoFocus);

  // A "&" in the server's name would make the next letter a shortcut.
  trust_ = new QPushButton(
      ToQString(FormatText(LoadString(kStrCertTrustButton), question.server))
          .replace(QLatin1Char('&'), QStringLiteral("&&")),
      this);
  trust_->setObjectName(QStringLiteral("trust"));
  trust_->setAutoDefault(false);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("cancel"));
  cancel_->setDefault(true);
  connect(trust_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(trust_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->addWidget(title);
  layout->addWidget(why);
  layout->addSpacing(8);
  layout->addWidget(details);
  layout->addStretch(1);
  layout->addLayout(buttons);
  setTabOrder(cancel_, trust_);
  cancel_->setFocus();
}

}  // namespace zuvek
