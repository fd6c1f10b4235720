#pragma once
// A ViewWindow that keeps what the view asks of it and paints onto a FixedSurface.
#include <algorithm>
#include <memory>
#include <vector>

#include "support/fixed_surface.h"
#include "view/chat_view.h"
#include "ports/view_window.h"

namespace zuvek::test {

class FakeViewWindow : public ViewWindow {
 public:
  explicit FakeViewWindow(Size client = {300, 150}, ChatView* view = nullptr)
      : client(client), view(view) {}

  // Paints the view (when one is set) onto a fresh surface kept in lastPaint.
  void Repaint() override {
    ++repaints;
    if (view != nullptr && paintOnRepaint) {
      lastPaint = FixedSurface();
      view->Paint(lastPaint);
    }
  }

  std::unique_ptr<Surface> CreateSurface() override {
    ++surfacesCreated;
    if (noSurface) return nullptr;
    return std::make_unique<FixedSurface>();
  }

  Size ClientSize() const override { return client; }

  // Clamped like a real bar.
  void SetScrollPage(int value) override {
    page = std::clamp(value, 0, kScrollRange);
    ++pageUpdates;
  }
  int ScrollPage() const override { return page; }
  void SetScrollPosition(int value, bool redraw) override {
    position = value;
    positionRedrawn = redraw;
    ++positionUpdates;
  }

  void Show() override { visible = true; }
  void Hide() override { visible = false; }
  void Move(const Rect& where) override {
    placement = where;
    client = {where.Width(), where.Height()};
    if (view != nullptr) view->OnSize(client.width, client.height);
  }

  Size client;
  ChatView* view;
  bool paintOnRepaint = true;
  bool noSurface = false;
  FixedSurface lastPaint;
  int repaints = 0;
  int surfacesCreated = 0;
  int page = kScrollRange;
  int pageUpdates = 0;
  int position = 0;
  bool positionRedrawn = false;
  int positionUpdates = 0;
  bool visible = false;
  Rect placement;
};

// Makes FakeViewWindows shown at 0, 0, 300 x 150 like the real window, and remembers them.
class FakeViewWindowFactory : public ViewWindowFactory {
 public:
  std::unique_ptr<ViewWindow> CreateViewWindow(ChatView& view) override {
    auto window = std::make_unique<FakeViewWindow>(Size{300, 150}, &view);
    window->placement = {0, 0, 300, 150};
    window->visible = true;
    created.push_back(window.get());
    return window;
  }

  std::vector<FakeViewWindow*> created;  // owned by their views
};

// Builds a view with a fake window of the given client size; the window stays owned by the
// view.
inline std::unique_ptr<ChatView> MakeViewWithFakeWindow(
    Size client, FakeViewWindow** window, FontDescription font = FixedSurface::DefaultFont()) {
  auto view = std::make_unique<ChatView>(std::move(font));
  auto fake = std::make_unique<FakeViewWindow>(client, view.get());
  *window = fake.get();
  view->AttachWindow(std::move(fake));
  return view;
}

}  // namespace zuvek::test
