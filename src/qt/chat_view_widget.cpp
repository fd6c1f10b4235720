#include "qt/chat_view_widget.h"

#include <unistd.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cstdlib>

#include "qt/qt_surface.h"

namespace zuvek {
namespace {

// One notch of a mouse wheel.
constexpr int kWheelStep = 120;
// The shortest time between two paints.
constexpr int kFrameMs = 16;

}  // namespace

ChatViewWidget::ChatViewWidget(ChatView& view, ChatViewRequests requests, QWidget* parent)
    : QWidget(parent),
      view_(view),
      requests_(std::move(requests)),
      bar_(new QScrollBar(Qt::Vertical, this)),
      press_(
          this, [this](QPoint p) { Tap(p); }, [this](QPoint l, QPoint g) { Hold(l, g); }) {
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
  if (event->button() == Qt::LeftButton) {
    pressedAt_ = event->position().toPoint();
    selecting_ = false;
  }
  if (!press_.Press(event)) QWidget::mousePressEvent(event);
}

void ChatViewWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if ((event->buttons() & Qt::LeftButton) && !selecting_ && press_.Pressed() &&
      (at - pressedAt_).manhattanLength() > QApplication::startDragDistance()) {
    selecting_ = true;
  }
  if (selecting_) {
    press_.Cancel();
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
  if (!press_.Release(event)) QWidget::mouseReleaseEvent(event);
}

void ChatViewWidget::contextMenuEvent(QContextMenuEvent* event) {
  press_.Cancel();
  Hold(event->pos(), event->globalPos());
  event->accept();
}

void ChatViewWidget::Tap(QPoint point) {
  view_.ClearSelection();
  // A link opens; any other word goes into the input line, as it always did.
  if (const std::u16string link = view_.LinkAt({point.x(), point.y()}); !link.empty()) {
    if (requests_.openLink) requests_.openLink(link);
    return;
  }
  const std::u16string text = view_.InsertTextForTap({point.x(), point.y()});
  if (!text.empty() && requests_.insertText) requests_.insertText(text);
}

void ChatViewWidget::Hold(QPoint local, QPoint global) {
  view_.SetContextLink(view_.LinkAt({local.x(), local.y()}));
  if (requests_.tabMenu) requests_.tabMenu({global.x(), global.y()});
}

}  // namespace zuvek
