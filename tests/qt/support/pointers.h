#pragma once
// Presses by a chosen pointing device, as a widget receives them: a mouse, or a touch screen
// or a stylus whose taps arrive as mouse events that carry that device.
#include <QEvent>
#include <QPoint>
#include <QPointingDevice>
#include <QWidget>

namespace zuvek::test {

const QPointingDevice* Mouse();
const QPointingDevice* TouchScreen();  // also known to the window system, for QTest::touchEvent
const QPointingDevice* Stylus();

// One mouse event to the widget. Its time stamps are `time` milliseconds after the previous
// event's, so events sent in a row never make an accidental double click.
void SendMouse(QWidget& widget, QEvent::Type type, QPoint point, const QPointingDevice* device,
               Qt::MouseButton button = Qt::LeftButton, ulong time = 1000);
// A press and its release.
void Click(QWidget& widget, QPoint point, const QPointingDevice* device,
           Qt::MouseButton button = Qt::LeftButton);
// `count` presses in quick succession: the second a double click, the third a triple.
void MultiClick(QWidget& widget, QPoint point, int count);

}  // namespace zuvek::test
