#include "qt/about_dialog.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "dialogs/about.h"
#include "qt/qt_icon.h"
#include "qt/qt_text.h"

namespace zuvek {
namespace {

constexpr int kIconSize = 40;

QColor PlatformColour(uint32_t value) {
  return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

QLabel* Label(std::u16string_view text, const QString& name, QWidget* parent) {
  auto* label = new QLabel(ToQString(text), parent);
  label->setObjectName(name);
  return label;
}

void SetTextColour(QLabel* label, QColor colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent), header_(new DialogHeader(ToQString(kAboutCaption), this)) {
  setWindowTitle(ToQString(kAboutCaption));
  setObjectName(QStringLiteral("about"));

  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("icon1017"));
  icon->setPixmap(ProgramIcon().pixmap(kIconSize, kIconSize));
  auto* title = Label(kAboutTitle, QStringLiteral("text1020"), this);
  title->setAlignment(Qt::AlignCenter);

  auto* supportLabel = Label(kAboutSupportLabel, QStringLiteral("text1021"), this);
  auto* support = Label(kAboutSupport, QStringLiteral("text1019"), this);
  auto* webLabel = Label(kAboutWebSiteLabel, QStringLiteral("text1022"), this);
  auto* web = Label(kAboutWebSite, QStringLiteral("text1018"), this);
  // The addresses' blue is for a light window; on a dark one it is lightened to stay legible.
  QColor address = PlatformColour(kAboutAddressColour);
  if (palette().color(QPalette::Window).lightness() < 128) {
    address = QColor::fromHsl(address.hslHue(), address.hslSaturation(), 190);
  }
  for (QLabel* label : {support, web}) SetTextColour(label, address);
  auto* notice = Label(kAboutNotice, QStringLiteral("text1024"), this);
  notice->setWordWrap(true);
  SetTextColour(notice, palette().color(QPalette::Disabled, QPalette::WindowText));

  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addWidget(title, 1);
  top->addSpacing(kIconSize);  // keeps the title centred on the dialog
  auto* addresses = new QGridLayout;
  addresses->addWidget(supportLabel, 0, 0);
  addresses->addWidget(support, 0, 1);
  addresses->addWidget(webLabel, 1, 0);
  addresses->addWidget(web, 1, 1);
  addresses->setColumnStretch(1, 1);
  addresses->setHorizontalSpacing(8);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(12, 12, 12, 12);
  body->addLayout(top);
  body->addSpacing(24);
  body->addLayout(addresses);
  body->addSpacing(16);
  body->addWidget(notice);
  body->addStretch(1);
  LayOutDialog(this, header_, body);

  connect(header_->DoneButton(), &QPushButton::clicked, this, [this] {
    if (AboutCommand(kDialogDone) == DialogOutcome::kEnd) done(0);
  });
}

void AboutDialog::reject() {
  if (AboutCommand(kDialogCancel) == DialogOutcome::kEnd) done(0);
}

}  // namespace zuvek
