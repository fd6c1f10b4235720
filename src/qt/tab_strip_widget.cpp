#include "qt/tab_strip_widget.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

#include "qt/accessibility.h"
#include "qt/colour_scheme.h"
#include "qt/qt_surface.h"
#include "tabs/tab_bar.h"

namespace zuvek {

TabStripWidget::TabStripWidget(const TabList& tabs, TabStripPresses presses, QWidget* parent)
    : QWidget(parent),
      tabs_(tabs),
      presses_(std::move(presses)),
      press_(
          this,
          [this](QPoint p) {
            if (presses_.tap) presses_.tap(ToClient(p));
          },
          [this](QPoint p, QPoint g) {
            if (presses_.hold) presses_.hold(ToClient(p), {g.x(), g.y()});
          }) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
  show();
}

void TabStripWidget::Invalidate() {
  update();
  NoteTabsChanged(*this);
}

void TabStripWidget::PressTab(int index) {
  if (index < 0 || index >= tabs_.TabCount() || !presses_.tap) return;
  const int middle = TabLeft(tabs_, index, width()) + tabs_.Tab(index).width / 2;
  presses_.tap(ToClient(QPoint(middle, height() / 2)));
}

std::unique_ptr<Surface> TabStripWidget::CreateSurface() {
  return std::make_unique<QtSurface>(nullptr, QtSurface::DefaultFont());
}

void TabStripWidget::Move(const Rect& placement) {
  setGeometry(placement.left, placement.top, placement.Width(), placement.Height());
  show();
}

Point TabStripWidget::ToClient(QPoint local) const {
  const QPoint p = mapToParent(local);
  return {p.x(), p.y()};
}

void TabStripWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QtSurface surface(&painter);
  if (ChatDrawsDark()) surface.DrawDark(kDarkStripGrounds);
  // The strip is as wide as the main window's client area, which is its own width here.
  PaintTabBar(tabs_, surface, width());
}

void TabStripWidget::mousePressEvent(QMouseEvent* event) {
  if (!press_.Press(event)) QWidget::mousePressEvent(event);
}

void TabStripWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!press_.Move(event)) QWidget::mouseMoveEvent(event);
}

void TabStripWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (!press_.Release(event)) QWidget::mouseReleaseEvent(event);
}

void TabStripWidget::contextMenuEvent(QContextMenuEvent* event) {
  press_.Cancel();
  const QPoint g = event->globalPos();
  if (presses_.hold) presses_.hold(ToClient(event->pos()), {g.x(), g.y()});
  event->accept();
}

}  // namespace zuvek
