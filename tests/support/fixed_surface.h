#pragma once
// A Surface with exact, fixed metrics that records what is drawn on it.
//
// Every character of a font is CharWidth(font) pixels wide: half the font's height, one more
// when bold; a text is as high as its font. So a 12-pixel font measures "tb" as 12 x 12, a
// blank as 6, a bold blank as 7, and its 70 % sub/superscript font (8 pixels) as 4 per char.
// Header-only so that the benchmarks can use it without the test support library.
#include <ostream>
#include <string>
#include <vector>

#include "ports/surface.h"

namespace zuvek::test {

struct DrawnText {
  std::u16string text;
  Rect box;
  TextAlign align = TextAlign::kTop;
  FontDescription font;
  Colour textColour = kBlack;
  Colour backgroundColour = kWhite;
  bool opaque = true;
};

struct FilledRect {
  Rect rect;
  Colour colour = kBlack;
};

class FixedSurface : public Surface {
 public:
  static FontDescription DefaultFont() { return {u"Tahoma", 12}; }

  static int CharWidth(const FontDescription& font) {
    const int width = font.height / 2 + (font.weight >= kFontWeightBold ? 1 : 0);
    return width < 1 ? 1 : width;
  }

  // With `record` false nothing is kept (for benchmarks).
  explicit FixedSurface(bool record = true) : record_(record) {}

  void SelectFont(const FontDescription& font) override {
    state_.font = font;
    ++fontSelections;
  }
  const FontDescription& SelectedFont() const override { return state_.font; }

  Size MeasureText(std::u16string_view text) override {
    ++measurements;
    return {static_cast<int>(text.size()) * CharWidth(state_.font), state_.font.height};
  }

  void SetTextColour(Colour colour) override { state_.text = colour; }
  Colour TextColour() const override { return state_.text; }
  void SetBackgroundColour(Colour colour) override { state_.background = colour; }
  Colour BackgroundColour() const override { return state_.background; }
  void SetOpaqueBackground(bool opaque) override { state_.opaque = opaque; }
  bool OpaqueBackground() const override { return state_.opaque; }

  void DrawText(std::u16string_view text, const Rect& box, TextAlign align) override {
    if (record_) {
      texts.push_back({std::u16string(text), box, align, state_.font, state_.text,
                       state_.background, state_.opaque});
    }
  }

  void HighlightRect(const Rect& rect, Colour colour) override {
    highlights.push_back({rect, colour});
  }
  void FillRect(const Rect& rect, Colour colour) override {
    if (record_) fills.push_back({rect, colour});
  }

  void Save() override { saved_.push_back(state_); }
  void Restore() override {
    if (saved_.empty()) return;
    state_ = saved_.back();
    saved_.pop_back();
  }

  int SaveDepth() const { return static_cast<int>(saved_.size()); }

  // The drawn texts, blanks left out, in drawing order.
  std::vector<DrawnText> Words() const {
    std::vector<DrawnText> words;
    for (const DrawnText& drawn : texts) {
      if (drawn.text != u" ") words.push_back(drawn);
    }
    return words;
  }

  std::vector<DrawnText> texts;
  std::vector<FilledRect> fills;
  std::vector<FilledRect> highlights;
  int fontSelections = 0;
  int measurements = 0;

 private:
  struct State {
    FontDescription font = DefaultFont();
    Colour text = kBlack;
    Colour background = kWhite;
    bool opaque = true;
  };

  bool record_;
  State state_;
  std::vector<State> saved_;
};

}  // namespace zuvek::test

namespace zuvek {
// Readable failure output for the geometry types.
inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const Size& s, std::ostream* os) { *os << s.width << " x " << s.height; }
}  // namespace zuvek
