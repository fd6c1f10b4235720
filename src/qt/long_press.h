#pragma once
// Tap and tap-and-hold on a widget: a press held still for kHoldTime is a hold, a press let go
// earlier is a tap. Touch reaches widgets as synthesised mouse events, so this covers the
// stylus, a finger and a mouse alike; the right button and the menu key arrive as context-menu
// events, which the widgets treat as a hold.
#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QTimer>
#include <functional>

class QMouseEvent;

namespace zuvek {

class LongPress : public QObject {
  Q_OBJECT

 public:
  static constexpr int kHoldTimeMs = 600;

  // Either callback may be empty. Points are in the widget's coordinates; the hold also gets
  // the screen point.
  LongPress(QObject* parent, std::function<void(QPoint local)> onTap,
            std::function<void(QPoint local, QPoint global)> onHold);

  // Feed the widget's left-button events; each returns true when it used the event.
  bool Press(const QMouseEvent* event);
  bool Move(const QMouseEvent* event);
  bool Release(const QMouseEvent* event);
  void Cancel();
  bool Pressed() const { return pressed_; }

 private:
  void Hold();

  std::function<void(QPoint)> onTap_;
  std::function<void(QPoint, QPoint)> onHold_;
  QTimer timer_;
  QPoint local_;
  QPoint global_;
  bool pressed_ = false;
};

}  // namespace zuvek
