#include "qt/qt_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace zuvek {

QImage DrawProgramIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;

  // A rounded tile in deep blue.
  QLinearGradient tile(0, 0, 0, s);
  tile.setColorAt(0, QColor(0x2f, 0x8c, 0xd6));
  tile.setColorAt(1, QColor(0x17, 0x4a, 0x8f));
  p.setPen(Qt::NoPen);
  p.setBrush(tile);
  p.drawRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.2, s * 0.2);

  // Behind: a small orange bubble, the other side of the conversation.
  QPainterPath back;
  back.addRoundedRect(QRectF(s * 0.44, s * 0.16, s * 0.42, s * 0.32), s * 0.1, s * 0.1);
  QPolygonF backTail;
  backTail << QPointF(s * 0.72, s * 0.46) << QPointF(s * 0.80, s * 0.58)
           << QPointF(s * 0.62, s * 0.47);
  back.addPolygon(backTail);
  p.setBrush(QColor(0xff, 0xa8, 0x2e));
  p.drawPath(back.simplified());

  // In front: a white bubble carrying the channel sign.
  QPainterPath front;
  const QRectF body(s * 0.14, s * 0.30, s * 0.56, s * 0.42);
  front.addRoundedRect(body, s * 0.12, s * 0.12);
  QPolygonF tail;
  tail << QPointF(s * 0.24, s * 0.68) << QPointF(s * 0.18, s * 0.86) << QPointF(s * 0.40, s * 0.70);
  front.addPolygon(tail);
  p.setBrush(Qt::white);
  p.drawPath(front.simplified());

  // "#": two slanted verticals and two horizontals.
  QPen hash(QColor(0x17, 0x4a, 0x8f), std::max<qreal>(1.0, s * 0.055), Qt::SolidLine, Qt::RoundCap);
  p.setPen(hash);
  const qreal cx = body.center().x(), cy = body.center().y();
  const qreal h = body.height() * 0.30, w = body.height() * 0.26;
  p.drawLine(QPointF(cx - w * 0.45 + h * 0.18, cy - h), QPointF(cx - w * 0.45 - h * 0.18, cy + h));
  p.drawLine(QPointF(cx + w * 0.45 + h * 0.18, cy - h), QPointF(cx + w * 0.45 - h * 0.18, cy + h));
  p.drawLine(QPointF(cx - w * 1.05, cy - h * 0.38), QPointF(cx + w * 1.15, cy - h * 0.38));
  p.drawLine(QPointF(cx - w * 1.15, cy + h * 0.38), QPointF(cx + w * 1.05, cy + h * 0.38));
  p.end();
  return image;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addPixmap(QPixmap::fromImage(DrawProgramIcon(size)));
  return icon;
}

bool WriteProgramIcons(const QString& folder, const QList<int>& sizes) {
  for (int size : sizes) {
    if (!DrawProgramIcon(size).save(folder + QStringLiteral("/zuvek-%1.png").arg(size)))
      return false;
  }
  return true;
}

}  // namespace zuvek
