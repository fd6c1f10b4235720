#include "qt/soft_key_bar.h"

#include <QFontMetrics>
#include <QPainter>
#include <QScreen>

namespace zuvek {
namespace {

QPushButton* MakeKey(const QString& text, QWidget* parent) {
  auto* key = new QPushButton(text, parent);
  key->setAccessibleName(text);
  key->setFocusPolicy(Qt::NoFocus);
  StyleSoftKey(key);
  return key;
}

}  // namespace

void StyleSoftKey(QPushButton* key) {
  key->setFlat(true);
  QFont font = key->font();
  font.setBold(true);
  key->setFont(font);
  key->setStyleSheet(QStringLiteral(
      "QPushButton { color: white; border: none; padding: 0 14px; }"
      "QPushButton:pressed, QPushButton:open { background: rgba(255, 255, 255, 60); }"));
}

void PaintSoftKeyBar(QWidget& bar) {
  QPainter p(&bar);
  QLinearGradient fill(0, 0, 0, bar.height());
  fill.setColorAt(0, QColor(0x3a, 0x6e, 0xa5));
  fill.setColorAt(1, QColor(0x1f, 0x4b, 0x7c));
  p.fillRect(bar.rect(), fill);
  p.setPen(QColor(0x14, 0x33, 0x55));
  p.drawLine(0, 0, bar.width(), 0);
}

int SoftKeyBarHeight(const QFont& keyFont) {
  return std::max(28, QFontMetrics(keyFont).height() + 14);
}

SoftKeyBar::SoftKeyBar(QWidget* parent)
    : QWidget(parent),
      left_(MakeKey(QStringLiteral("Commands"), this)),
      right_(MakeKey(QStringLiteral("Menu"), this)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  connect(left_, &QPushButton::clicked, this, &SoftKeyBar::OpenLeft);
  connect(right_, &QPushButton::clicked, this, &SoftKeyBar::OpenRight);
}

void SoftKeyBar::SetMenus(QMenu* left, QMenu* right) {
  leftMenu_ = left;
  rightMenu_ = right;
}

int SoftKeyBar::PreferredHeight() const { return SoftKeyBarHeight(left_->font()); }

void SoftKeyBar::resizeEvent(QResizeEvent*) {
  const int h = height();
  const int leftWidth = left_->sizeHint().width();
  const int rightWidth = right_->sizeHint().width();
  left_->setGeometry(0, 0, leftWidth, h);
  right_->setGeometry(width() - rightWidth, 0, rightWidth, h);
}

void SoftKeyBar::paintEvent(QPaintEvent*) { PaintSoftKeyBar(*this); }

void SoftKeyBar::Open(QPushButton* key, QMenu* menu, bool alignRight) {
  if (!menu || menu->isVisible()) return;
  const QSize size = menu->sizeHint();
  const QPoint topLeft = key->mapToGlobal(QPoint(0, 0));
  int x = alignRight ? topLeft.x() + key->width() - size.width() : topLeft.x();
  int y = mapToGlobal(QPoint(0, 0)).y() - size.height();
  if (const QScreen* screen = this->screen()) {
    const QRect area = screen->availableGeometry();
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() - size.width()));
    y = std::max(y, area.top());
  }
  key->setDown(true);
  connect(
      menu, &QMenu::aboutToHide, key, [key] { key->setDown(false); }, Qt::SingleShotConnection);
  menu->popup(QPoint(x, y));
}

}  // namespace zuvek
