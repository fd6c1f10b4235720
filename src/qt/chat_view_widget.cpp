#include "qt/chat_view_widget.h"

#include <unistd.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QStyleHints>
#include <QWheelEvent>

#include <cstdlib>

#include "qt/colour_scheme.h"
#include "qt/qt_surface.h"

namespace zuvek {
namespace {

// One notch of a mouse wheel.
constexpr int kWheelStep = 120;
// The shortest time between two paints.
constexpr int kFrameMs = 16;

// A synthesised mouse event from a touch screen carries that screen as its device.
PointerKind PointerKindOf(const QPointerEvent& event) {
  const QPointingDevice* device = event.pointingDevice();
  switch (device != nullptr ? device->type() : QInputDevice::DeviceType::Mouse) {
    case QInputDevice::DeviceType::TouchScreen:
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush:
    case QInputDevice::DeviceType::Puck:
      return PointerKind::kTouch;
    default:
      return PointerKind::kMouse;
  }
}

}  // namespace

ChatViewWidget::ChatViewWidget(ChatView& view, ChatViewRequests requests, QWidget* parent)
    : QWidget(parent),
      view_(view),
      requests_(std::move(requests)),
      bar_(new QScrollBar(Qt::Vertical, this)),
      press_(
          this, [this](QPoint p) { Click(p, 1); }, [this](QPoint l, QPoint g) { Hold(l, g); }) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
  setFocusPolicy(Qt::NoFocus);
  bar_->setRange(0, kScrollRange);
  bar_->setPageStep(kScrollRange);
  bar_->setSingleStep(1);
  bar_->setFocusPolicy(Qt::NoFocus);
  bar_->installEventFilter(this);
  connect(bar_, &QScrollBar::actionTriggered, this, &ChatViewWidget::OnBarAction);
  connect(bar_, &QScrollBar::sliderReleased, this,
          [this] { view_.OnScrollBar(kScrollThumbPosition, bar_->sliderPosition()); });
  nextFrame_.setSingleShot(true);
  connect(&nextFrame_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
  setGeometry(0, 0, 300, 150);
  show();
}

void ChatViewWidget::Repaint() {
  if (nextFrame_.isActive()) return;
  const qint64 since = sincePaint_.isValid() ? sincePaint_.elapsed() : kFrameMs;
  if (since >= kFrameMs) {
    update();
  } else {
    nextFrame_.start(static_cast<int>(kFrameMs - since));
  }
}

ChatViewWidget::~ChatViewWidget() = default;

std::unique_ptr<Surface> ChatViewWidget::CreateSurface() {
  // Measuring and collecting word boxes need no pixels: a surface without a painter.
  return std::make_unique<QtSurface>(nullptr, view_.BaseFont());
}

Size ChatViewWidget::ClientSize() const {
  return {std::max(0, width() - bar_->sizeHint().width()), height()};
}

void ChatViewWidget::SetScrollPage(int page) {
  page = std::clamp(page, 0, kScrollRange);
  const QSignalBlocker block(bar_);
  // Qt's scroll bar counts positions up to maximum, so a page p leaves 0..100-p for the thumb.
  bar_->setPageStep(page);
  bar_->setMaximum(kScrollRange - page);
}

int ChatViewWidget::ScrollPage() const { return bar_->pageStep(); }

void ChatViewWidget::SetScrollPosition(int position, bool /*redraw*/) {
  const QSignalBlocker block(bar_);
  // Also the slider position: inside an action the bar applies it after the handler.
  bar_->setSliderPosition(position);
  bar_->setValue(position);
}

void ChatViewWidget::Move(const Rect& placement) {
  setGeometry(placement.left, placement.top, placement.Width(), placement.Height());
  // A hidden window gets its resize event only when shown; the view needs the size now.
  ReportSize();
}

void ChatViewWidget::ReportSize() {
  bar_->setGeometry(width() - bar_->sizeHint().width(), 0, bar_->sizeHint().width(), height());
  const Size size = ClientSize();
  if (size == reported_) return;
  reported_ = size;
  view_.OnSize(size.width, size.height);
}

void ChatViewWidget::resizeEvent(QResizeEvent*) { ReportSize(); }

void ChatViewWidget::paintEvent(QPaintEvent*) {
  ++paints_;
  // A measuring harness (the flood benchmark) counts the paints: one byte each on the
  // descriptor it names.
  static const int paintReportFd = [] {
    const char* fd = std::getenv("ZUVEK_PAINT_REPORT_FD");
    return fd != nullptr ? std::atoi(fd) : -1;
  }();
  if (paintReportFd >= 0) {
    [[maybe_unused]] const ssize_t written = ::write(paintReportFd, ".", 1);
  }
  sincePaint_.start();
  // Qt's backing store is the double buffer: nothing reaches the screen half drawn.
  QPainter painter(this);
  const Size size = ClientSize();
  painter.setClipRect(0, 0, size.width, size.height);
  QtSurface surface(&painter, view_.BaseFont());
  if (ChatDrawsDark()) surface.DrawDark();
  view_.Paint(surface);
}

void ChatViewWidget::OnBarAction(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
      view_.OnScrollBar(kScrollLineUp);
      break;
    case QAbstractSlider::SliderSingleStepAdd:
      view_.OnScrollBar(kScrollLineDown);
      break;
    case QAbstractSlider::SliderPageStepSub:
      view_.OnScrollBar(kScrollPageUp);
      break;
    case QAbstractSlider::SliderPageStepAdd:
      view_.OnScrollBar(kScrollPageDown);
      break;
    case QAbstractSlider::SliderMove:
      view_.OnScrollBar(kScrollThumbTrack, bar_->sliderPosition());
      break;
    default:
      break;
  }
}

bool ChatViewWidget::eventFilter(QObject* watched, QEvent* event) {
  // The wheel over the bar scrolls like the wheel over the text: three lines a notch.
  if (watched == bar_ && event->type() == QEvent::Wheel) {
    wheelEvent(static_cast<QWheelEvent*>(event));
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void ChatViewWidget::wheelEvent(QWheelEvent* event) {
  wheelRemainder_ += event->angleDelta().y();
  while (wheelRemainder_ >= kWheelStep) {
    view_.ScrollUpLines();
    wheelRemainder_ -= kWheelStep;
  }
  while (wheelRemainder_ <= -kWheelStep) {
    view_.ScrollDownLines();
    wheelRemainder_ += kWheelStep;
  }
  event->accept();
}

void ChatViewWidget::mousePressEvent(QMouseEvent* event) {
  // Also the second press of a double click: QWidget hands that on to here.
  pointer_ = PointerKindOf(*event);
  if (event->button() == Qt::MiddleButton && pointer_ == PointerKind::kMouse) {
    event->accept();  // the release pastes
    return;
  }
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressedAt_ = event->position().toPoint();
  selecting_ = false;
  if (pointer_ == PointerKind::kTouch) {
    press_.Press(event);
    return;
  }
  // A held mouse button is no hold: the right button opens the menu.
  const int count = ClickCount(*event);
  mousePressed_ = count == 1;
  if (count > 1) Click(pressedAt_, count);
  event->accept();
}

int ChatViewWidget::ClickCount(const QMouseEvent& event) {
  const QPoint at = event.position().toPoint();
  if (event.type() == QEvent::MouseButtonDblClick) {
    doubleClicked_ = true;
    doubleClickAt_ = at;
    doubleClickTime_ = event.timestamp();
    return 2;
  }
  const bool triple =
      doubleClicked_ &&
      event.timestamp() - doubleClickTime_ <
          static_cast<ulong>(QApplication::styleHints()->mouseDoubleClickInterval()) &&
      (at - doubleClickAt_).manhattanLength() <= QApplication::startDragDistance();
  doubleClicked_ = false;
  return triple ? 3 : 1;
}

void ChatViewWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const bool pressed = pointer_ == PointerKind::kTouch ? press_.Pressed() : mousePressed_;
  if ((event->buttons() & Qt::LeftButton) && !selecting_ && pressed &&
      (at - pressedAt_).manhattanLength() > QApplication::startDragDistance()) {
    selecting_ = true;
  }
  if (selecting_) {
    press_.Cancel();
    mousePressed_ = false;
    view_.SelectBetween({pressedAt_.x(), pressedAt_.y()}, {at.x(), at.y()});
    event->accept();
    return;
  }
  if (!press_.Move(event)) QWidget::mouseMoveEvent(event);
}

void ChatViewWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (selecting_ && event->button() == Qt::LeftButton) {
    selecting_ = false;
    if (view_.HasSelection() && requests_.selected) requests_.selected(view_.SelectedText());
    event->accept();
    return;
  }
  if (PointerKindOf(*event) == PointerKind::kMouse) {
    if (event->button() == Qt::LeftButton && mousePressed_) Click(event->position().toPoint(), 1);
    mousePressed_ = false;
    // The X11 habit: the middle button pastes what was selected last, anywhere.
    if (event->button() == Qt::MiddleButton && requests_.pasteSelection) {
      requests_.pasteSelection();
    }
    event->accept();
    return;
  }
  if (!press_.Release(event)) QWidget::mouseReleaseEvent(event);
}

void ChatViewWidget::contextMenuEvent(QContextMenuEvent* event) {
  press_.Cancel();
  Hold(event->pos(), event->globalPos());
  event->accept();
}

void ChatViewWidget::Click(QPoint point, int count) {
  const ClickRequest request = view_.Click({point.x(), point.y()}, pointer_, count);
  switch (request.kind) {
    case ClickRequest::Kind::kOpenLink:
      if (requests_.openLink) requests_.openLink(request.text);
      break;
    case ClickRequest::Kind::kInsertText:
      if (requests_.insertText) requests_.insertText(request.text);
      break;
    case ClickRequest::Kind::kSelected:
      if (requests_.selected) requests_.selected(request.text);
      break;
    case ClickRequest::Kind::kNone:
      break;
  }
}

void ChatViewWidget::Hold(QPoint local, QPoint global) {
  view_.SetContextLink(view_.LinkAt({local.x(), local.y()}));
  if (requests_.tabMenu) requests_.tabMenu({global.x(), global.y()});
}

}  // namespace zuvek
