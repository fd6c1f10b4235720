#pragma once
// The tab strip along the top of the main window: painted by the core's strip painter, its
// presses handed on in main-window coordinates (a tap selects, a hold opens the "Tab" menu).
#include <QWidget>
#include <functional>

#include "ports/tab_strip_window.h"
#include "qt/long_press.h"
#include "tabs/tab_list.h"

namespace zuvek {

struct TabStripPresses {
  // A tap at a main-window client point.
  std::function<void(Point point)> tap;
  // A hold at a main-window client point and its screen point.
  std::function<void(Point point, Point screen)> hold;
};

class TabStripWidget final : public QWidget, public TabStripWindow {
  Q_OBJECT

 public:
  // `tabs` is read on every paint; `parent` is the main window's client area.
  TabStripWidget(const TabList& tabs, TabStripPresses presses, QWidget* parent);

  void Invalidate() override;
  std::unique_ptr<Surface> CreateSurface() override;
  void Move(const Rect& placement) override;

  const TabList& Tabs() const { return tabs_; }
  // A tap in the middle of tab `index`'s box, as a reader's "press" on the tab asks.
  void PressTab(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  Point ToClient(QPoint local) const;

  const TabList& tabs_;
  TabStripPresses presses_;
  LongPress press_;
};

}  // namespace zuvek
