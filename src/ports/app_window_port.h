#pragma once
// The main window itself as the window system shows it: its menu bar, its client area and the
// child windows core places in it. The Qt layer implements it over the top-level window.
#include <memory>

#include "ports/input_line.h"
#include "ports/tab_strip_window.h"
#include "ports/surface.h"

namespace zuvek {

class AppWindowPort {
 public:
  virtual ~AppWindowPort() = default;

  // Builds the menu bar from the menu tables of `resource` (101: "Commands" on the left soft
  // key, "Menu" on the right). False when it cannot be made.
  virtual bool CreateMenuBar(unsigned resource) = 0;
  virtual int MenuBarHeight() const = 0;

  virtual Size ClientSize() const = 0;

  // The one-line input line at `placement`; owned by the window, valid until it is destroyed.
  // Null when it cannot be made.
  virtual InputLine* CreateInputLine(const Rect& placement) = 0;
  virtual void MoveInputLine(const Rect& placement) = 0;

  // The tab strip along the top; its presses reach MainWindow::OnStylusDown.
  virtual std::unique_ptr<TabStripWindow> CreateTabStrip(int childId) = 0;

  // Resizes the window without moving it or changing its stacking; the window system then
  // reports the new size through MainWindow::OnSize.
  virtual void Resize(Size size) = 0;

  // Destroys the window; MainWindow::OnDestroy follows.
  virtual void Destroy() = 0;

  // Hands control back to the previously used application (the "back" key).
  virtual void GoBack() = 0;

  // Shows the find bar over the input line, with the focus in it.
  virtual void ShowFindBar() = 0;

  // Draws the chat views, the strip and the input line in the palette the "Colours" setting
  // now asks for.
  virtual void ApplyColours() = 0;
};

}  // namespace zuvek
