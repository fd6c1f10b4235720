#pragma once
// The tab strip window port: the strip along the top of the main window. Core keeps its state
// in the TabList and draws it with PaintTabBar; the Qt layer's widget forwards its paint
// event there and hands presses, in main-window coordinates, to the main window.
#include <memory>

#include "ports/surface.h"

namespace zuvek {

class TabStripWindow {
 public:
  // Destroys the window.
  virtual ~TabStripWindow() = default;

  // Marks the whole strip for repainting; it repaints later through PaintTabBar.
  virtual void Invalidate() = 0;

  // A surface of the strip as the window system hands it out, with the toolkit's default
  // font selected (tab widths are measured with it). Null when none can be had.
  virtual std::unique_ptr<Surface> CreateSurface() = 0;

  // Places the strip in the main window's client area.
  virtual void Move(const Rect& placement) = 0;
};

}  // namespace zuvek
