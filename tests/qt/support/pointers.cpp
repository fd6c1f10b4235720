#include "qt/support/pointers.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

namespace zuvek::test {

const QPointingDevice* Mouse() { return QPointingDevice::primaryPointingDevice(); }

const QPointingDevice* TouchScreen() {
  static QPointingDevice* device = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
  return device;
}

const QPointingDevice* Stylus() {
  static QPointingDevice device(QStringLiteral("test stylus"), 4242,
                                QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                                QInputDevice::Capability::Position, 1, 3);
  return &device;
}

void SendMouse(QWidget& widget, QEvent::Type type, QPoint point, const QPointingDevice* device,
               Qt::MouseButton button, ulong time) {
  static ulong clock = 0;
  clock += time;
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
  QMouseEvent event(type, point, widget.mapToGlobal(point),
                    type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier,
                    device);
  event.setTimestamp(clock);
  QApplication::sendEvent(&widget, &event);
}

void Click(QWidget& widget, QPoint point, const QPointingDevice* device, Qt::MouseButton button) {
  SendMouse(widget, QEvent::MouseButtonPress, point, device, button);
  SendMouse(widget, QEvent::MouseButtonRelease, point, device, button, 50);
}

void MultiClick(QWidget& widget, QPoint point, int count) {
  // As the window system sends them: the second press comes as a double click.
  for (int i = 0; i < count; ++i) {
    SendMouse(widget, i == 1 ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, point,
              Mouse(), Qt::LeftButton, i == 0 ? 1000 : 50);
    SendMouse(widget, QEvent::MouseButtonRelease, point, Mouse(), Qt::LeftButton, 50);
  }
}

}  // namespace zuvek::test
