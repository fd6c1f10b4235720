#include "view/chat_view.h"

#include <algorithm>

#include "platform/text_format.h"
#include "store/preferences.h"
#include "store/strings.h"

namespace zuvek {

namespace {

// Strings 14-16: "Tahoma", "Verdana", "Courier New".
constexpr int kFontFaceCount = 3;
constexpr size_t kMaxFaceLength = 31;

}  // namespace

FontDescription ChatFont(int fontFace, int fontSize) {
  FontDescription font;
  if (fontFace >= 0 && fontFace < kFontFaceCount) {
    font.face = LoadString(kStrFirstFontFace + static_cast<unsigned>(fontFace));
  }
  if (font.face.empty()) font.face = u"Verdana";
  if (font.face.size() > kMaxFaceLength) font.face.resize(kMaxFaceLength);
  // Sizes are in logical pixels: the toolkit's device scaling already does what doubling
  // did on wide screens.
  font.height = fontSize == 1 ? 14 : fontSize == 2 ? 20 : 12;
  return font;
}

FontDescription ChatFontFromSettings() {
  const CPreferences& preferences = Preferences();
  std::lock_guard<std::recursive_mutex> hold(preferences.Lock());
  return ChatFont(preferences.GetFontFace(), preferences.GetFontSize());
}

ChatView::ChatView(FontDescription baseFont) : baseFont_(std::move(baseFont)) {}

ChatView::~ChatView() {
  // The window goes first: it may still talk to the view while it is being destroyed.
  window_.reset();
}

void ChatView::AttachWindow(std::unique_ptr<ViewWindow> window) {
  window_ = std::move(window);
  if (window_) {
    const Size size = window_->ClientSize();
    OnSize(size.width, size.height);
  }
}

int ChatView::MeasureLine(Surface* surface, std::u16string_view text) {
  if (surface == nullptr) return 0;
  surface->SelectFont(baseFont_);
  return LayoutMarkup(0, surface, text, ClientRect().Shrunk(1), true);
}

std::u16string ViewLine::Text() const { return Utf8ToUtf16(markup); }

void ChatView::AppendLine(std::u16string_view text, bool atTop) {
  const size_t kept = static_cast<size_t>(Preferences().GetLinesKept());
  if (lines_.size() >= kept) {
    // As the handheld's 100 lines lost their oldest 90: a tenth stays, under the notice.
    const auto dropped = lines_.end() - static_cast<std::ptrdiff_t>(kept / 10);
    for (auto it = lines_.begin(); it != dropped; ++it) totalHeight_ -= it->height;
    ShiftReadingPlaces(static_cast<int>(dropped - lines_.begin()));
    lines_.erase(lines_.begin(), dropped);
    ForgetTextPoints();
    AppendLine(FormatText(u"<font color=\"green\">%s</font>", LoadString(kStrChatCleared)), true);
    Repaint();
  }

  std::unique_ptr<Surface> surface = window_ ? window_->CreateSurface() : nullptr;
  const int height = MeasureLine(surface.get(), text);
  ViewLine line{Utf16ToUtf8(text), height, clientWidth_};
  if (atTop) {
    lines_.insert(lines_.begin(), std::move(line));
    ShiftReadingPlaces(-1);
  } else {
    lines_.push_back(std::move(line));
  }
  totalHeight_ += height;
  AfterAppend();
  if (window_ && !atTop) window_->LineAppended();
}

void ChatView::ClearView() {
  ForgetTextPoints();
  // Nothing shown is left to mark; whatever comes next is unread if the user is away.
  markerLine_ = -1;
  if (readUpTo_ > 0) readUpTo_ = 0;
  lines_.clear();
  measuredWidth_ = clientWidth_;
  totalHeight_ = 0;
  scrollOffset_ = 0;
  Repaint();
}

void ChatView::ShiftReadingPlaces(int count) {
  // The marker goes with the last line read before it; a place among dropped lines is the front.
  markerLine_ = markerLine_ > count ? markerLine_ - count : -1;
  if (readUpTo_ >= 0) readUpTo_ = std::max(0, readUpTo_ - count);
}

void ChatView::LeaveReading() {
  if (readUpTo_ < 0) readUpTo_ = static_cast<int>(lines_.size());
}

void ChatView::ReturnToReading() {
  // With no read line left above them, the new lines need no marker.
  if (readUpTo_ > 0 && static_cast<size_t>(readUpTo_) < lines_.size()) {
    markerLine_ = readUpTo_;
    Repaint();
  }
  readUpTo_ = -1;
}

void ChatView::ReloadFont() { ReloadFont(ChatFontFromSettings()); }

void ChatView::ReloadFont(const FontDescription& baseFont) {
  baseFont_ = baseFont;
  MeasureAllLines();
  UpdateScrollPage();
  Repaint();
}

void ChatView::MeasureAllLines() {
  std::unique_ptr<Surface> surface = window_ ? window_->CreateSurface() : nullptr;
  totalHeight_ = 0;
  for (ViewLine& line : lines_) {
    line.height = MeasureLine(surface.get(), line.Text());
    line.width = clientWidth_;
    totalHeight_ += line.height;
  }
  measuredWidth_ = clientWidth_;
}

std::unique_ptr<ChatView> CreateChatView(ViewWindowFactory& factory,
                                         std::optional<Rect> placement) {
  auto view = std::make_unique<ChatView>();
  view->AttachWindow(factory.CreateViewWindow(*view));
  if (placement && view->Window() != nullptr) view->Window()->Move(*placement);
  return view;
}

}  // namespace zuvek
