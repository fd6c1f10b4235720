#include "qt/long_press.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>

namespace zuvek {

LongPress::LongPress(QObject* parent, std::function<void(QPoint)> onTap,
                     std::function<void(QPoint, QPoint)> onHold)
    : QObject(parent), onTap_(std::move(onTap)), onHold_(std::move(onHold)) {
  timer_.setSingleShot(true);
  timer_.setInterval(kHoldTimeMs);
  connect(&timer_, &QTimer::timeout, this, &LongPress::Hold);
}

bool LongPress::Press(const QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return false;
  local_ = event->position().toPoint();
  global_ = event->globalPosition().toPoint();
  pressed_ = true;
  timer_.start();
  return true;
}

bool LongPress::Move(const QMouseEvent* event) {
  if (!pressed_) return false;
  // A finger that slides is no hold and no tap.
  if ((event->position().toPoint() - local_).manhattanLength() >
      QApplication::styleHints()->startDragDistance()) {
    Cancel();
  }
  return true;
}

bool LongPress::Release(const QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return false;
  const bool tap = timer_.isActive();
  Cancel();
  if (tap && onTap_) onTap_(local_);
  return true;
}

void LongPress::Cancel() {
  timer_.stop();
  pressed_ = false;
}

void LongPress::Hold() {
  if (!pressed_) return;
  pressed_ = false;
  if (onHold_) onHold_(local_, global_);
}

}  // namespace zuvek
