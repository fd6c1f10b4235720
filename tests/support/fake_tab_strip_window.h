#pragma once
// A tab strip window that counts repaint requests and measures with a FixedSurface.
#include <memory>

#include "support/fixed_surface.h"
#include "ports/tab_strip_window.h"

namespace zuvek::test {

class FakeTabStripWindow final : public TabStripWindow {
 public:
  // `destroyed` (optional) is set when the window goes.
  explicit FakeTabStripWindow(bool* destroyed = nullptr) : destroyed_(destroyed) {}
  ~FakeTabStripWindow() override {
    if (destroyed_) *destroyed_ = true;
  }

  void Invalidate() override { ++invalidations; }
  // Its default font is FixedSurface's (12 pixels: 6 per character).
  std::unique_ptr<Surface> CreateSurface() override {
    if (noSurface) return nullptr;
    return std::make_unique<FixedSurface>();
  }
  void Move(const Rect& where) override { placement = where; }

  int invalidations = 0;
  bool noSurface = false;
  Rect placement;

 private:
  bool* destroyed_;
};

}  // namespace zuvek::test
