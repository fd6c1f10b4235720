#pragma once
// The drawing port over QPainter and QFontMetrics. Fonts are Qt fonts with pixel sizes, so
// Qt's device-pixel scaling does the doubling on dense screens. Without a painter the surface
// only measures (layouts that collect word boxes without reaching the screen).
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <span>
#include <vector>

#include "ports/surface.h"
#include "view/markup.h"

namespace zuvek {

class QtSurface final : public Surface {
 public:
  // `painter` may be null; it is not owned. The surface starts with `font` selected.
  QtSurface(QPainter* painter, const FontDescription& font);
  explicit QtSurface(QPainter* painter) : QtSurface(painter, DefaultFont()) {}

  void SelectFont(const FontDescription& font) override;
  const FontDescription& SelectedFont() const override { return state_.font; }
  Size MeasureText(std::u16string_view text) override;
  void SetTextColour(Colour colour) override { state_.text = colour; }
  Colour TextColour() const override { return state_.text; }
  void SetBackgroundColour(Colour colour) override { state_.background = colour; }
  Colour BackgroundColour() const override { return state_.background; }
  void SetOpaqueBackground(bool opaque) override { state_.opaque = opaque; }
  bool OpaqueBackground() const override { return state_.opaque; }
  void DrawText(std::u16string_view text, const Rect& box, TextAlign align) override;
  void FillRect(const Rect& rect, Colour colour) override;
  void HighlightRect(const Rect& rect, Colour colour) override;
  void Save() override { saved_.push_back(state_); }
  void Restore() override;

  // From now on draws in the dark palette: the program's grounds (those of the chat and
  // `grounds`) and text colours become their dark equivalents as they are drawn, while the
  // surface's state keeps the light values the callers set.
  void DrawDark(std::span<const DarkColour> grounds = {});

  // The Qt font for a description, as every surface makes it.
  static QFont MakeFont(const FontDescription& font);
  // The application's default font as a description (what a fresh window surface selects).
  static FontDescription DefaultFont();
  static QColor ToQColor(Colour colour) {
    return QColor(RedOf(colour), GreenOf(colour), BlueOf(colour));
  }

 private:
  struct Metrics;
  struct State {
    FontDescription font;
    Colour text = kBlack;
    Colour background = kWhite;
    bool opaque = true;
  };

  Metrics& Current();
  // The colours as drawn: unchanged in the light palette.
  Colour DrawnGround(Colour colour) const;
  Colour DrawnText() const;

  QPainter* painter_;
  State state_;
  std::vector<State> saved_;
  Metrics* metrics_ = nullptr;  // of state_.font; owned by the process-wide cache
  // What the painter has now, so that each word does not set them again.
  const Metrics* painterFont_ = nullptr;
  Colour painterPen_ = kBlack;
  bool penSet_ = false;
  bool dark_ = false;
  std::span<const DarkColour> darkGrounds_;
};

}  // namespace zuvek
