#pragma once
// The view-window port: the window that hosts one ChatView. The Qt layer implements it with a
// widget that forwards its paint, size, scroll-bar and stylus events to the view.
#include <memory>

#include "ports/surface.h"

namespace zuvek {

class ChatView;

// The scroll bar's fixed range: positions and page are percentages of the content.
inline constexpr int kScrollRange = 100;

class ViewWindow {
 public:
  // Destroys the window.
  virtual ~ViewWindow() = default;

  // Paints the view now rather than later: the window calls ChatView::Paint with a surface of
  // its client area (double-buffered by the window).
  virtual void Repaint() = 0;

  // A surface compatible with the window's for measuring and hit-testing; what is drawn on it
  // need not reach the screen. Null when none can be had.
  virtual std::unique_ptr<Surface> CreateSurface() = 0;

  virtual Size ClientSize() const = 0;

  // Vertical scroll bar of range 0-kScrollRange: the page is 0-kScrollRange and the thumb
  // position runs from 0 to kScrollRange - page. Setting the page redraws the bar.
  virtual void SetScrollPage(int page) = 0;
  virtual int ScrollPage() const = 0;
  virtual void SetScrollPosition(int position, bool redraw) = 0;

  virtual void Show() = 0;
  virtual void Hide() = 0;
  // Places the window in its parent's client area (with repainting); the window then reports
  // its new client size to ChatView::OnSize.
  virtual void Move(const Rect& placement) = 0;

  // A line arrived at the end of the view (after it was stored and scrolled to).
  virtual void LineAppended() {}
};

// Makes the windows for new views; the main window's toolkit layer provides it.
class ViewWindowFactory {
 public:
  virtual ~ViewWindowFactory() = default;
  // A visible child window of the main window hosting the view, at 0, 0, 300 x 150 pixels.
  virtual std::unique_ptr<ViewWindow> CreateViewWindow(ChatView& view) = 0;
};

}  // namespace zuvek
