// The chat view's lines as plain text: selecting with the pointer, copying, finding, and the
// highlights that show a selection and the hits of a search.
#include <algorithm>
#include <cwctype>
#include <memory>

#include "view/chat_view.h"
#include "view/markup.h"

namespace zuvek {

namespace {

constexpr Colour kSelectionColour = RgbColour(153, 201, 255);
constexpr Colour kHitColour = RgbColour(255, 240, 110);
constexpr Colour kCurrentHitColour = RgbColour(255, 165, 0);

char16_t FoldCase(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  return static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
}

std::u16string Folded(std::u16string_view text) {
  std::u16string folded(text);
  for (char16_t& c : folded) c = FoldCase(c);
  return folded;
}

// The width of the piece's first `count` characters in its font.
int PrefixWidth(Surface& surface, const WordBox& box, int count) {
  if (count <= 0) return 0;
  surface.SelectFont(box.font);
  return surface
      .MeasureText(std::u16string_view(box.word).substr(static_cast<size_t>(box.wordOffset),
                                                        static_cast<size_t>(count)))
      .width;
}

bool SameRow(const WordBox& a, const WordBox& b) {
  return a.line == b.line && a.box.top == b.box.top;
}

}  // namespace

std::u16string PlainTextOfMarkup(std::u16string_view markup) {
  // The same walk as LayoutMarkup's, which counts its offsets by these rules.
  std::u16string plain;
  MarkupCursor cursor{markup};
  bool spaceBefore = false;
  for (;;) {
    const MarkupToken token = NextMarkupToken(cursor, spaceBefore);
    if (token.kind == MarkupTokenKind::kEnd) break;
    if (token.kind == MarkupTokenKind::kUnknownClosing) continue;
    const std::u16string_view raw = markup.substr(token.start, token.length);
    if (token.kind == MarkupTokenKind::kTag && token.tag != MarkupTag::kImg) {
      if (!token.closing && (token.tag == MarkupTag::kBr ||
                             (token.tag == MarkupTag::kP && token.start != 0))) {
        plain += u'\n';
      }
      continue;
    }
    if (spaceBefore && !plain.empty()) plain += u' ';
    plain += raw.find(u'&') != std::u16string_view::npos ? UnescapeWord(raw) : std::u16string(raw);
    spaceBefore = false;
  }
  return plain;
}

std::optional<TextPoint> ChatView::TextPointAt(Point point) {
  CollectVisibleBoxes();
  return TextPointInBoxes(point);
}

std::optional<TextPoint> ChatView::TextPointInBoxes(Point point) {
  if (wordBoxes_.empty()) return std::nullopt;
  const WordBox& last = wordBoxes_.back();
  if (point.y >= last.box.bottom) return TextPoint{last.line, last.start + last.length};
  const WordBox* row = nullptr;  // the last box of the row under the point, or above it
  for (const WordBox& box : wordBoxes_) {
    if (box.box.top > point.y) break;
    if (row == nullptr || !SameRow(*row, box) || box.box.left <= point.x) row = &box;
    if (point.y < box.box.bottom && box.box.left <= point.x && point.x < box.box.right) break;
  }
  if (row == nullptr) return TextPoint{wordBoxes_.front().line, wordBoxes_.front().start};
  if (point.x < row->box.left) return TextPoint{row->line, row->start};
  // The boundary nearest the point within the piece.
  std::unique_ptr<Surface> surface = window_ ? window_->CreateSurface() : nullptr;
  if (!surface) return TextPoint{row->line, row->start};
  const int x = point.x - row->box.left;
  int previous = 0;
  for (int count = 1; count <= row->length; ++count) {
    const int width = PrefixWidth(*surface, *row, count);
    if (x < (previous + width) / 2) return TextPoint{row->line, row->start + count - 1};
    previous = width;
  }
  return TextPoint{row->line, row->start + row->length};
}

void ChatView::SelectBetween(Point from, Point to) {
  CollectVisibleBoxes();
  const std::optional<TextPoint> a = TextPointInBoxes(from);
  const std::optional<TextPoint> b = TextPointInBoxes(to);
  if (!a || !b) return ClearSelection();
  SelectRange({std::min(*a, *b), std::max(*a, *b)});
}

std::optional<TextRange> ChatView::WordRangeAt(Point point) {
  CollectVisibleBoxes();
  for (const WordBox& box : wordBoxes_) {
    if (!box.box.Contains(point)) continue;
    // A word cut at the view's width is drawn in pieces; the range is the word's, not the
    // piece's.
    const int begin = box.start - box.wordOffset;
    return TextRange{{box.line, begin}, {box.line, begin + static_cast<int>(box.word.size())}};
  }
  return std::nullopt;
}

std::optional<TextRange> ChatView::LineRangeAt(Point point) {
  const std::optional<TextPoint> at = TextPointAt(point);
  if (!at || at->line < 0 || static_cast<size_t>(at->line) >= lines_.size()) return std::nullopt;
  const size_t length = PlainTextOfMarkup(lines_[static_cast<size_t>(at->line)].Text()).size();
  return TextRange{{at->line, 0}, {at->line, static_cast<int>(length)}};
}

ClickRequest ChatView::Click(Point point, PointerKind kind, int count) {
  using Kind = ClickRequest::Kind;
  if (kind == PointerKind::kMouse && count >= 2) {
    const std::optional<TextRange> range = count == 2 ? WordRangeAt(point) : LineRangeAt(point);
    SelectRange(range.value_or(TextRange{}));
    if (!range) return {};
    return {Kind::kSelected, SelectedText()};
  }
  ClearSelection();
  if (std::u16string link = LinkAt(point); !link.empty()) return {Kind::kOpenLink, std::move(link)};
  if (kind == PointerKind::kMouse) return {};
  std::u16string text = InsertTextForTap(point);
  if (text.empty()) return {};
  return {Kind::kInsertText, std::move(text)};
}

void ChatView::SelectRange(const TextRange& range) {
  if (range == selection_) return;
  selection_ = range;
  Repaint();
}

void ChatView::ClearSelection() { SelectRange({}); }

std::u16string ChatView::SelectedText() const {
  std::u16string text;
  for (int line = selection_.begin.line; line <= selection_.end.line; ++line) {
    if (line < 0 || static_cast<size_t>(line) >= lines_.size()) continue;
    const std::u16string plain = PlainTextOfMarkup(lines_[static_cast<size_t>(line)].Text());
    const size_t from = line == selection_.begin.line
                            ? std::min(plain.size(), static_cast<size_t>(selection_.begin.offset))
                            : 0;
    const size_t to = line == selection_.end.line
                          ? std::min(plain.size(), static_cast<size_t>(selection_.end.offset))
                          : plain.size();
    if (line != selection_.begin.line) text += u'\n';
    if (from < to) text += std::u16string_view(plain).substr(from, to - from);
  }
  return text;
}

const std::vector<TextRange>& ChatView::Find(std::u16string_view query) {
  hits_.clear();
  currentHit_ = -1;
  query_ = query;
  if (!query.empty()) {
    const std::u16string needle = Folded(query);
    for (size_t line = 0; line < lines_.size(); ++line) {
      const std::u16string plain = Folded(PlainTextOfMarkup(lines_[line].Text()));
      for (size_t at = plain.find(needle); at != std::u16string::npos;
           at = plain.find(needle, at + needle.size())) {
        const int l = static_cast<int>(line);
        hits_.push_back({{l, static_cast<int>(at)}, {l, static_cast<int>(at + needle.size())}});
      }
    }
  }
  Repaint();
  return hits_;
}

void ChatView::SetCurrentHit(int index) {
  currentHit_ = index >= 0 && static_cast<size_t>(index) < hits_.size() ? index : -1;
  if (currentHit_ >= 0) ScrollLineIntoView(hits_[static_cast<size_t>(currentHit_)].begin.line);
  Repaint();
}

void ChatView::ScrollLineIntoView(int line) {
  int top = 0;
  for (int i = 0; i < line && static_cast<size_t>(i) < lines_.size(); ++i) {
    top += lines_[static_cast<size_t>(i)].height;
  }
  const int height = static_cast<size_t>(line) < lines_.size()
                         ? lines_[static_cast<size_t>(line)].height
                         : 0;
  // Already in full view: stay. Otherwise the line goes to the middle of the view.
  if (top + scrollOffset_ >= 0 && top + height + scrollOffset_ <= clientHeight_) return;
  ScrollTo(-(top - (clientHeight_ - height) / 2), true);
  autoScrollHeld_ = static_cast<int64_t>(totalHeight_) + scrollOffset_ > clientHeight_;
}

void ChatView::ForgetTextPoints() {
  selection_ = {};
  hits_.clear();
  currentHit_ = -1;
}

void ChatView::PaintHighlights(Surface& surface) {
  const auto paintRange = [&](const TextRange& range, Colour colour) {
    const WordBox* previous = nullptr;
    for (const WordBox& box : wordBoxes_) {
      const TextPoint pieceBegin{box.line, box.start};
      const TextPoint pieceEnd{box.line, box.start + box.length};
      const TextPoint from = std::max(pieceBegin, range.begin);
      const TextPoint to = std::min(pieceEnd, range.end);
      if (from < to) {
        Rect rect = box.box;
        rect.left = box.box.left + PrefixWidth(surface, box, from.offset - box.start);
        rect.right = box.box.left + PrefixWidth(surface, box, to.offset - box.start);
        // The blank before the piece is selected too when the range runs on from the word
        // before it on the same row.
        if (from == pieceBegin && range.begin < pieceBegin && previous != nullptr &&
            SameRow(*previous, box)) {
          rect.left = previous->box.right;
        }
        surface.HighlightRect(rect, colour);
      }
      previous = &box;
    }
  };
  for (size_t i = 0; i < hits_.size(); ++i) {
    paintRange(hits_[i], static_cast<int>(i) == currentHit_ ? kCurrentHitColour : kHitColour);
  }
  if (HasSelection()) paintRange(selection_, kSelectionColour);
}

}  // namespace zuvek
