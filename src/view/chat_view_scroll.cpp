// The window half of ChatView: painting the visible lines, the scroll offset and its bar, and
// finding the word under a tap.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "view/chat_view.h"
#include "view/links.h"
#include "view/markup.h"

namespace zuvek {

namespace {

// Below the last line when scrolled to the end.
constexpr int kBottomMargin = 10;
// The auto-scroll target lies this far past the end, so that it always clamps to it.
constexpr int kAutoScrollOvershoot = 20;
constexpr int kLinesPerStep = 3;
// Stale lines off screen measured by one paint after a new width.
constexpr int kRemeasureBatch = 500;
// The marker's pixel rows: the last of the line read and the first of the line after it.
constexpr int kMarkerThickness = 2;

}  // namespace

void ChatView::Repaint() {
  if (window_) window_->Repaint();
}

void ChatView::Show() {
  if (window_) window_->Show();
}

void ChatView::Hide() {
  if (window_) window_->Hide();
}

void ChatView::LayoutVisibleLines(Surface& surface, bool measureOnly) {
  const Rect rect = ClientRect().Shrunk(1);
  int y = scrollOffset_;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const ViewLine& line = lines_[i];
    collectLine_ = static_cast<int>(i);
    if (y + line.height >= 0) LayoutMarkup(y, &surface, line.Text(), rect, measureOnly);
    y += line.height;
    if (y > clientHeight_) break;
  }
}

void ChatView::Paint(Surface& surface) {
  FitToWidth();
  surface.SetBackgroundColour(kWhite);
  surface.SetTextColour(kBlack);
  surface.SetOpaqueBackground(true);
  surface.SelectFont(baseFont_);
  surface.FillRect(ClientRect(), kWhite);
  // Highlights need the boxes of the words drawn: collected by this same pass.
  collecting_ = HasSelection() || !hits_.empty();
  wordBoxes_.clear();
  LayoutVisibleLines(surface, false);
  if (collecting_) PaintHighlights(surface);
  collecting_ = false;
  PaintMarker(surface);
}

void ChatView::PaintMarker(Surface& surface) {
  if (markerLine_ <= 0 || static_cast<size_t>(markerLine_) >= lines_.size()) return;
  int top = ClientRect().Shrunk(1).top + scrollOffset_;
  for (int i = 0; i < markerLine_ && top <= clientHeight_; ++i) {
    top += lines_[static_cast<size_t>(i)].height;
  }
  const int upper = top - kMarkerThickness / 2;
  if (upper >= clientHeight_ || upper + kMarkerThickness <= 0) return;
  surface.FillRect({0, upper, clientWidth_, upper + kMarkerThickness}, kMarkerLineColour);
}

void ChatView::OnSize(int width, int height) {
  const bool heightChanged = std::max(0, height) != clientHeight_;
  clientWidth_ = std::max(0, width);
  clientHeight_ = std::max(0, height);
  if (lines_.empty()) measuredWidth_ = clientWidth_;
  // After a new width the window's paint measures and places the lines.
  if (measuredWidth_ != clientWidth_) return;
  UpdateScrollPage();
  if (heightChanged && autoScroll && !autoScrollHeld_) ScrollTo(EndTarget(), true);
}

void ChatView::FitToWidth() {
  if (measuredWidth_ == clientWidth_) return;
  std::unique_ptr<Surface> surface = window_ ? window_->CreateSurface() : nullptr;
  if (!surface) return;
  // True when the line's height changed.
  auto remeasure = [&](ViewLine& line) {
    if (line.width == clientWidth_) return false;
    const int height = MeasureLine(surface.get(), line.Text());
    const bool changed = height != line.height;
    totalHeight_ += height - line.height;
    line.height = height;
    line.width = clientWidth_;
    return changed;
  };

  // The line at the top stays at the top, as far into it as before in proportion; with
  // auto-scroll the end stays at the bottom.
  size_t anchor = 0;
  int lineTop = scrollOffset_;
  while (anchor < lines_.size() && lineTop + lines_[anchor].height <= 0) {
    lineTop += lines_[anchor].height;
    ++anchor;
  }
  int into = -lineTop;
  if (!autoScroll && anchor < lines_.size()) {
    const int oldHeight = lines_[anchor].height;
    remeasure(lines_[anchor]);
    if (oldHeight > 0) {
      into = static_cast<int>(static_cast<int64_t>(into) * lines_[anchor].height / oldHeight);
    }
  }
  // A batch of the others, oldest first; the rest wait for the next paints.
  int batch = kRemeasureBatch;
  for (auto it = lines_.begin(); it != lines_.end() && batch > 0; ++it) {
    if (it->width != clientWidth_) {
      remeasure(*it);
      --batch;
    }
  }
  // Place the lines, then measure those on screen there; a new height can move the place (the
  // end, the clamp at the bottom), so again until it holds.
  for (bool moved = true; moved;) {
    int offset = -into;
    for (size_t i = 0; i < anchor; ++i) offset -= lines_[i].height;
    scrollOffset_ = ClampedOffset(autoScroll ? EndTarget() : offset);
    moved = false;
    int y = scrollOffset_;
    for (ViewLine& line : lines_) {
      if (y > clientHeight_) break;
      if (y + line.height >= 0) moved = remeasure(line) || moved;
      y += line.height;
    }
  }
  if (std::all_of(lines_.begin(), lines_.end(),
                  [this](const ViewLine& line) { return line.width == clientWidth_; })) {
    measuredWidth_ = clientWidth_;
  }
  UpdateScrollPage();
  UpdateThumb();
}

void ChatView::UpdateScrollPage() {
  if (!window_) return;
  // The bar's range is fixed, so a page larger than it fills the bar.
  int page = kScrollRange;
  if (totalHeight_ > 0) {
    const double share = std::trunc(clientHeight_ * 100.0 / totalHeight_);
    page = share >= kScrollRange ? kScrollRange : static_cast<int>(std::max(0.0, share));
  }
  window_->SetScrollPage(page);
}

void ChatView::AfterAppend() {
  UpdateScrollPage();
  if (autoScroll && !autoScrollHeld_) {
    ScrollTo(EndTarget(), true);
  } else {
    Repaint();
  }
}

int ChatView::EndTarget() const { return clientHeight_ - totalHeight_ - kAutoScrollOvershoot; }

int ChatView::ClampedOffset(int offset) const {
  const int64_t scrollable = static_cast<int64_t>(totalHeight_) - clientHeight_;
  if (totalHeight_ < clientHeight_ || offset > 0) return 0;
  if (-static_cast<int64_t>(offset) > scrollable) {
    return clientHeight_ - totalHeight_ - kBottomMargin;
  }
  return offset;
}

void ChatView::ScrollTo(int offset, bool updateBar) {
  scrollOffset_ = ClampedOffset(offset);
  Repaint();
  if (updateBar) UpdateThumb();
}

void ChatView::UpdateThumb() {
  if (!window_) return;
  const int64_t scrollable = static_cast<int64_t>(totalHeight_) - clientHeight_;
  const int page = window_->ScrollPage();
  int position = 0;
  // Content exactly as high as the view has nothing to scroll (and would divide by zero).
  if (scrollable > 0) {
    const float share =
        std::trunc(static_cast<float>(kScrollRange - page) * static_cast<float>(scrollOffset_) /
                   static_cast<float>(scrollable));
    position = static_cast<int>(std::min(std::fabs(share), static_cast<float>(kScrollRange)));
  }
  window_->SetScrollPosition(std::min(position, kScrollRange), true);
}

void ChatView::ScrollUpLines() { ScrollTo(scrollOffset_ + kLinesPerStep * lineHeight_, true); }

void ChatView::ScrollDownLines() { ScrollTo(scrollOffset_ - kLinesPerStep * lineHeight_, true); }

void ChatView::ScrollPage(bool up) {
  OnScrollBar(up ? kScrollPageUp : kScrollPageDown);
  const bool atEnd = static_cast<int64_t>(totalHeight_) + scrollOffset_ <= clientHeight_;
  autoScrollHeld_ = !atEnd;
}

void ChatView::ScrollToTop() {
  ScrollTo(0, true);
  autoScrollHeld_ = totalHeight_ > clientHeight_;
}

void ChatView::ScrollToEnd() {
  autoScrollHeld_ = false;
  ScrollTo(EndTarget(), true);
}

void ChatView::OnScrollBar(int code, int thumbPosition) {
  switch (code) {
    case kScrollLineUp:
      ScrollUpLines();
      break;
    case kScrollLineDown:
      ScrollDownLines();
      break;
    case kScrollPageUp:
      ScrollTo(scrollOffset_ + clientHeight_, true);
      break;
    case kScrollPageDown:
      ScrollTo(scrollOffset_ - clientHeight_, true);
      break;
    case kScrollThumbPosition:
    case kScrollThumbTrack: {
      const int thumb = std::clamp(thumbPosition, 0, 0xFFFF);
      const int page = window_ ? window_->ScrollPage() : kScrollRange;
      const int64_t scrollable = static_cast<int64_t>(totalHeight_) - clientHeight_;
      // A bar whose page fills it has no track to move along.
      int64_t offset = 0;
      if (page < kScrollRange) offset = -((thumb * scrollable) / (kScrollRange - page));
      ScrollTo(static_cast<int>(std::clamp<int64_t>(offset, INT32_MIN, INT32_MAX)), false);
      if (window_) window_->SetScrollPosition(thumb, false);
      break;
    }
    default:
      break;
  }
}

void ChatView::CollectVisibleBoxes() {
  FitToWidth();
  wordBoxes_.clear();
  collecting_ = true;
  // The same layout as a paint, measuring only: the boxes are those of the words on screen.
  if (std::unique_ptr<Surface> surface = window_ ? window_->CreateSurface() : nullptr) {
    surface->SetBackgroundColour(kWhite);
    surface->SetTextColour(kBlack);
    surface->SelectFont(baseFont_);
    LayoutVisibleLines(*surface, true);
  }
  collecting_ = false;
}

std::u16string ChatView::WordAt(Point point) {
  CollectVisibleBoxes();
  for (const WordBox& box : wordBoxes_) {
    if (box.box.Contains(point)) return box.word;
  }
  return {};
}

std::u16string ChatView::LinkAt(Point point) { return LinkTarget(WordAt(point)); }

std::u16string ChatView::InsertTextForTap(Point point) {
  std::u16string word = WordAt(point);
  if (!word.empty()) word += u' ';
  return word;
}

}  // namespace zuvek
