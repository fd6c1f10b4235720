#pragma once
// ChatView: the lines of one tab as markup, laid out and drawn through a Surface on every
// paint, scrolled by pixel offset, and hit-tested by word. Its window is a ViewWindow.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/surface.h"
#include "ports/view_window.h"

namespace zuvek {

// The store keeps at most "Lines kept per tab" lines (100 by default); when full, all but the
// newest tenth go, and a notice says so.
inline constexpr int kColourStackDepth = 20;
inline constexpr int kInitialLineHeight = 16;
// "* Chat window has been automatically cleared"
inline constexpr unsigned kStrChatCleared = 40099;

// StyleFlags: the style of a word; together an index into the style-font cache.
inline constexpr unsigned kStyleBold = 1;
inline constexpr unsigned kStyleItalic = 2;
inline constexpr unsigned kStyleUnderline = 4;
inline constexpr unsigned kStyleSuperscript = 8;
inline constexpr unsigned kStyleSubscript = 16;
inline constexpr unsigned kStyleStrikeOut = 32;
inline constexpr unsigned kStyleMonospace = 64;
inline constexpr int kStyleCount = 128;

// Scroll-bar codes as the window reports them.
inline constexpr int kScrollLineUp = 0;
inline constexpr int kScrollLineDown = 1;
inline constexpr int kScrollPageUp = 2;
inline constexpr int kScrollPageDown = 3;
inline constexpr int kScrollThumbPosition = 4;
inline constexpr int kScrollThumbTrack = 5;

// Who pressed: a mouse or a touchpad clicks, selects and pastes as on a desktop; a finger, a
// stylus or a puck taps words into the input line as on the handheld.
enum class PointerKind { kMouse, kTouch };

// What a click on the view asks of the window around it.
struct ClickRequest {
  enum class Kind { kNone, kOpenLink, kInsertText, kSelected };
  Kind kind = Kind::kNone;
  std::u16string text;  // the link's target, the text for the input line, or the selection
  bool operator==(const ClickRequest&) const = default;
};

struct ViewLine {
  // UTF-8: the markup is mostly ASCII, and a long scrollback is mostly these bytes.
  std::string markup;
  std::u16string Text() const;
  int height = 0;  // at `width` and the view's font
  int width = 0;   // the client width the height was measured at
};

struct WordBox {
  std::u16string word;  // as drawn, entities replaced
  Rect box;             // the word's width by its row's height, in client pixels
  // Where the drawn piece sits in its line's plain text (a word cut at the view's width is
  // drawn in several pieces), and the font it was drawn in, for finding characters in it.
  int line = 0;
  int start = 0;
  int wordOffset = 0;  // the piece's first character in `word`
  int length = 0;
  FontDescription font;
};

// A place in the kept lines: a line's index and a position in its plain text.
struct TextPoint {
  int line = 0;
  int offset = 0;
  auto operator<=>(const TextPoint&) const = default;
};

// From `begin` up to (not including) `end`.
struct TextRange {
  TextPoint begin;
  TextPoint end;
  bool Empty() const { return !(begin < end); }
  bool operator==(const TextRange&) const = default;
};

// A markup line's text as the view shows it: its words with a blank between them, and a line
// break for each break tag. Offsets into it are those of TextPoint.
std::u16string PlainTextOfMarkup(std::u16string_view markup);

// The chat font for the settings "ff" (face 0-2) and "fs" (size 0-2).
FontDescription ChatFont(int fontFace, int fontSize);
// The same from the current settings.
FontDescription ChatFontFromSettings();
// The base font changed for a style: bold, italic, underline, 70 % high for sub/superscript.
FontDescription StyleFont(const FontDescription& base, unsigned style);

// Saved colours of open "font" or "bgfont" tags.
class ColourStack {
 public:
  // Starts a layout: empty, with `entry` as the colour an unmatched closing tag returns to.
  void Reset(Colour entry);
  // Saves `current` (twice at depth 0, not at all at full depth); returns `colour`.
  Colour Push(Colour current, Colour colour);
  // The colour to make current on a closing tag.
  Colour Pop();

 private:
  std::array<Colour, kColourStackDepth> colours_{};
  int depth_ = 0;
};

class ChatView {
 public:
  // Application-wide: appended lines scroll every view to its end while set.
  static inline bool autoScroll = true;

  explicit ChatView(FontDescription baseFont = ChatFontFromSettings());
  ~ChatView();
  ChatView(const ChatView&) = delete;
  ChatView& operator=(const ChatView&) = delete;

  // Takes the window that hosts the view and reads its client size.
  void AttachWindow(std::unique_ptr<ViewWindow> window);
  ViewWindow* Window() const { return window_.get(); }

  // Lays out (and unless measureOnly draws) one markup line with its top `offset` pixels
  // below the rectangle's top, wrapping at the rectangle's width; returns its height. The
  // surface's font on entry is the base of the styles; the surface is left as it was found.
  // Without a surface the height is 0.
  int LayoutMarkup(int offset, Surface* surface, std::u16string_view text, const Rect& rect,
                   bool measureOnly);

  // Stores a line at the end (or at the front), trimming a full store first.
  void AppendLine(std::u16string_view text, bool atTop = false);
  void ClearView();
  // Re-reads the font settings and re-measures every line.
  void ReloadFont();
  void ReloadFont(const FontDescription& baseFont);

  // Draws the visible lines on a surface of the window's client area, first measuring the
  // lines again when the width changed since they were measured.
  void Paint(Surface& surface);
  // The window's client area changed size. A new width leaves the stored heights stale until
  // the next paint or hit test, so a drag-resize measures once a paint, not once a step; and
  // that paint measures only the lines on screen and a bounded batch of the others, so a long
  // scrollback is fitted over several paints.
  void OnSize(int width, int height);
  // A scroll-bar request; thumbPosition matters for the thumb codes only.
  void OnScrollBar(int code, int thumbPosition = 0);
  void ScrollTo(int offset, bool updateBar);
  void ScrollUpLines();
  void ScrollDownLines();
  // The desktop's keys: a page up (which holds auto-scroll in this view, so the lines being
  // read stay put) or down (the end releases the hold); the top (holds); the end (releases).
  void ScrollPage(bool up);
  void ScrollToTop();
  void ScrollToEnd();
  bool AutoScrollHeld() const { return autoScrollHeld_; }

  // ---- Selecting, finding (the view's text as plain text) ----
  // The character boundary nearest a client point among the visible lines, or none when no
  // line is shown.
  std::optional<TextPoint> TextPointAt(Point point);
  // A drag from `from` to `to` (client points) selects the text between them.
  void SelectBetween(Point from, Point to);
  void SelectRange(const TextRange& range);
  void ClearSelection();
  bool HasSelection() const { return !selection_.Empty(); }
  const TextRange& Selection() const { return selection_; }
  // The selected text, its lines joined by line feeds.
  std::u16string SelectedText() const;
  // Every occurrence of `query` in the kept lines, without regard to case, oldest first; they
  // are drawn highlighted until the next search (an empty query clears them).
  const std::vector<TextRange>& Find(std::u16string_view query);
  const std::vector<TextRange>& FindHits() const { return hits_; }
  const std::u16string& FindQuery() const { return query_; }
  // The hit drawn as the current one (-1: none); scrolls it into view.
  void SetCurrentHit(int index);
  int CurrentHit() const { return currentHit_; }

  // The link the context menu was opened on ("" when none), for its "Copy Link".
  void SetContextLink(std::u16string link) { contextLink_ = std::move(link); }
  const std::u16string& ContextLink() const { return contextLink_; }

  // The word drawn under a client point, or empty.
  std::u16string WordAt(Point point);
  // What the link word under the point opens, or empty when no link is there.
  std::u16string LinkAt(Point point);
  // What a tap at the point inserts into the input line: the word and a blank, or empty.
  std::u16string InsertTextForTap(Point point);
  // A click at a client point: `count` 1 for a single click or tap, 2 and 3 for the second
  // and third press of a double and a triple click. A tap opens a link or inserts its word;
  // a mouse click opens a link and clears the selection, a double click selects the word, a
  // triple click the whole line.
  ClickRequest Click(Point point, PointerKind kind, int count);

  // ---- Where the user stopped reading (view state: never copied, logged or found) ----
  // The user left the view (another tab was chosen, or the window lost focus): the lines
  // there now count as read. Leaving again before coming back changes nothing.
  void LeaveReading();
  // The user came back: when lines arrived meanwhile, the marker moves to just above the
  // first of them; otherwise it stays where it was.
  void ReturnToReading();
  // The first line below the marker, or -1 when none is shown.
  int MarkerLine() const { return markerLine_; }

  void Repaint();
  void Show();
  void Hide();

  const std::vector<ViewLine>& Lines() const { return lines_; }
  const std::vector<WordBox>& WordBoxes() const { return wordBoxes_; }
  const FontDescription& BaseFont() const { return baseFont_; }
  int ClientWidth() const { return clientWidth_; }
  int ClientHeight() const { return clientHeight_; }
  int ScrollOffset() const { return scrollOffset_; }
  int TotalHeight() const { return totalHeight_; }
  int LineHeight() const { return lineHeight_; }
  // The width every stored height belongs to (the old width while some are still stale).
  int MeasuredWidth() const { return measuredWidth_; }
  bool Collecting() const { return collecting_; }

 private:
  Rect ClientRect() const { return {0, 0, clientWidth_, clientHeight_}; }
  int MeasureLine(Surface* surface, std::u16string_view text);
  void MeasureAllLines();
  void FitToWidth();
  int ClampedOffset(int offset) const;
  // An offset past the end that clamps to the bottom (or to 0 while the content is short).
  int EndTarget() const;
  void UpdateThumb();
  void LayoutVisibleLines(Surface& surface, bool measureOnly);
  void CollectVisibleBoxes();
  // The whole word, or the whole line, under a client point.
  std::optional<TextRange> WordRangeAt(Point point);
  std::optional<TextRange> LineRangeAt(Point point);
  // TextPointAt over the boxes already collected.
  std::optional<TextPoint> TextPointInBoxes(Point point);
  void PaintHighlights(Surface& surface);
  void PaintMarker(Surface& surface);
  // `count` lines went from the front of the store (negative: lines came in there).
  void ShiftReadingPlaces(int count);
  void ScrollLineIntoView(int line);
  // The lines were cleared or trimmed: a selection or hits in them mean nothing any more.
  void ForgetTextPoints();
  void UpdateScrollPage();
  void AfterAppend();

  std::unique_ptr<ViewWindow> window_;
  std::vector<ViewLine> lines_;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  int scrollOffset_ = 0;
  int totalHeight_ = 0;
  int measuredWidth_ = 0;
  int lineHeight_ = kInitialLineHeight;
  std::vector<WordBox> wordBoxes_;
  bool collecting_ = false;
  bool autoScrollHeld_ = false;
  int collectLine_ = 0;  // the index of the line being laid out, for its word boxes
  TextRange selection_;
  std::vector<TextRange> hits_;
  int currentHit_ = -1;
  // How many lines there were when the user left; -1 while they are reading.
  int readUpTo_ = -1;
  int markerLine_ = -1;
  std::u16string contextLink_;
  std::u16string query_;
  FontDescription baseFont_;
  ColourStack textColours_;
  ColourStack backgroundColours_;
};

// Builds a view with its font from the settings and its window from the factory, then moves
// the window to the placement when one is given.
std::unique_ptr<ChatView> CreateChatView(ViewWindowFactory& factory,
                                         std::optional<Rect> placement = std::nullopt);

}  // namespace zuvek
