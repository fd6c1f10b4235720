#pragma once
// The main window's own window as a test sees it: a menu bar of fixed height, an input line
// over a string, a tab strip whose default font makes the strip 18 pixels high, and a record
// of every placement. Resize and Destroy report back to the main window as a real one does.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ports/app_window_port.h"
#include "support/fake_input_line.h"
#include "support/fixed_surface.h"
#include "ports/tab_strip_window.h"

namespace zuvek::test {

// Texts measure 15 pixels high on it, whatever the font: the strip's metric becomes 15 + 3.
class TallTextSurface final : public FixedSurface {
 public:
  Size MeasureText(std::u16string_view text) override {
    Size size = FixedSurface::MeasureText(text);
    size.height = 15;
    return size;
  }
};

class FakeAppTabStrip final : public TabStripWindow {
 public:
  explicit FakeAppTabStrip(Rect* placement) : placement_(placement) {}
  void Invalidate() override { ++invalidations; }
  std::unique_ptr<Surface> CreateSurface() override { return std::make_unique<TallTextSurface>(); }
  void Move(const Rect& where) override { *placement_ = where; }
  int invalidations = 0;

 private:
  Rect* placement_;
};

class FakeAppWindow final : public AppWindowPort {
 public:
  bool CreateMenuBar(unsigned resource) override {
    menuBarResources.push_back(resource);
    return menuBarWorks;
  }
  int MenuBarHeight() const override { return menuBarHeight; }
  Size ClientSize() const override { return client; }

  InputLine* CreateInputLine(const Rect& placement) override {
    if (!inputLineWorks) return nullptr;
    inputPlacement = placement;
    input = std::make_unique<FakeInputLine>();
    return input.get();
  }
  void MoveInputLine(const Rect& placement) override {
    inputPlacement = placement;
    ++inputMoves;
  }

  std::unique_ptr<TabStripWindow> CreateTabStrip(int childId) override {
    stripChildId = childId;
    return std::make_unique<FakeAppTabStrip>(&stripPlacement);
  }

  void Resize(Size size) override {
    resizes.push_back(size);
    if (onResize) onResize(size);
  }
  void Destroy() override {
    ++destroyed;
    if (onDestroy) onDestroy();
  }
  void GoBack() override { ++wentBack; }
  void ShowFindBar() override { ++findBarsShown; }
  void ApplyColours() override { ++coloursApplied; }

  int findBarsShown = 0;
  int coloursApplied = 0;
  bool menuBarWorks = true;
  bool inputLineWorks = true;
  int menuBarHeight = 26;
  Size client{240, 268};

  std::vector<unsigned> menuBarResources;
  std::unique_ptr<FakeInputLine> input;
  Rect inputPlacement;
  int inputMoves = 0;
  int stripChildId = 0;
  Rect stripPlacement;
  std::vector<Size> resizes;
  int destroyed = 0;
  int wentBack = 0;

  // The window system's answers: a real window reports its new size, and its destruction.
  std::function<void(Size)> onResize;
  std::function<void()> onDestroy;
};

}  // namespace zuvek::test
