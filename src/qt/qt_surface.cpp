#include "qt/qt_surface.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QStaticText>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "qt/qt_text.h"

namespace zuvek {

struct QtSurface::Metrics {
  QFont font;
  QFontMetrics metrics;
  int height;
  int ascent;
  // Chat text is the same few thousand words again and again; shaping each of them anew for
  // every measure and every paint is most of what a flood costs.
  // Looked up by the caller's text, so a known word costs no string of its own.
  struct WordHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view text) const {
      return std::hash<std::u16string_view>{}(text);
    }
  };
  std::unordered_map<std::u16string, int, WordHash, std::equal_to<>> widths;

  int Width(std::u16string_view text) {
    auto it = widths.find(text);
    if (it != widths.end()) return it->second;
    if (widths.size() >= kMaxCachedWidths) widths.clear();
    const int width = metrics.horizontalAdvance(ToQString(text));
    widths.emplace(text, width);
    return width;
  }
  static constexpr size_t kMaxCachedWidths = 20000;

  // The same for drawing: a word's glyphs laid out once, drawn many times.
  QHash<QString, QStaticText> layouts;

  const QStaticText& Layout(const QString& text) {
    auto it = layouts.constFind(text);
    if (it != layouts.constEnd()) return *it;
    if (layouts.size() >= kMaxCachedLayouts) layouts.clear();
    QStaticText layout(text);
    layout.setTextFormat(Qt::PlainText);
    layout.setPerformanceHint(QStaticText::AggressiveCaching);
    layout.prepare(QTransform(), font);
    return *layouts.insert(text, layout);
  }
  static constexpr qsizetype kMaxCachedLayouts = 4000;
};

namespace {

size_t qHash(const FontDescription& font, size_t seed = 0) {
  return qHashMulti(seed, QStringView(font.face), font.height, font.weight, font.italic,
                    font.underline, font.strikeOut, font.monospace);
}

struct FontKeyHash {
  size_t operator()(const FontDescription& font) const { return qHash(font); }
};

}  // namespace

QFont QtSurface::MakeFont(const FontDescription& description) {
  QFont font = description.monospace ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                     : QFont(ToQString(description.face));
  const QString face = font.family().toLower();
  if (description.monospace || face.contains(QLatin1String("courier"))) {
    font.setStyleHint(QFont::Monospace);
  } else {
    font.setStyleHint(QFont::SansSerif);
  }
  font.setPixelSize(std::max(1, description.height));
  font.setWeight(description.weight >= kFontWeightBold ? QFont::Bold : QFont::Normal);
  font.setItalic(description.italic);
  font.setUnderline(description.underline);
  font.setStrikeOut(description.strikeOut);
  // Chat text is drawn word by word at fixed positions; kerning across words does not apply.
  font.setKerning(false);
  return font;
}

FontDescription QtSurface::DefaultFont() {
  const QFont font = QApplication::font();
  FontDescription description;
  description.face = ToU16(font.family());
  description.height = QFontInfo(font).pixelSize();
  return description;
}

QtSurface::QtSurface(QPainter* painter, const FontDescription& font) : painter_(painter) {
  state_.font = font;
}

QtSurface::Metrics& QtSurface::Current() {
  if (!metrics_) {
    // Fonts and their metrics live for the whole run: a view selects the same few again and
    // again for every word it draws. The UI thread is the only user.
    static std::unordered_map<FontDescription, std::unique_ptr<Metrics>, FontKeyHash> cache;
    auto& entry = cache[state_.font];
    if (!entry) {
      QFont font = MakeFont(state_.font);
      QFontMetrics metrics(font);
      entry.reset(new Metrics{font, metrics, metrics.height(), metrics.ascent(), {}, {}});
    }
    metrics_ = entry.get();
  }
  return *metrics_;
}

void QtSurface::SelectFont(const FontDescription& font) {
  if (font == state_.font && metrics_) return;
  state_.font = font;
  metrics_ = nullptr;
}

Size QtSurface::MeasureText(std::u16string_view text) {
  Metrics& m = Current();
  return {m.Width(text), m.height};
}

void QtSurface::DrawText(std::u16string_view text, const Rect& box, TextAlign align) {
  if (!painter_ || box.right <= box.left || box.bottom <= box.top) return;
  Metrics& m = Current();
  const QString string = ToQString(text);
  const int width = m.Width(text);
  int y = box.top;
  if (align == TextAlign::kCentre) y = box.top + (box.Height() - m.height) / 2;
  if (align == TextAlign::kBottom) y = box.bottom - m.height;
  const QRect cell(box.left, y, width, m.height);
  const QRect clip(box.left, box.top, box.Width(), box.Height());
  if (state_.opaque) {
    painter_->fillRect(cell.intersected(clip), ToQColor(DrawnGround(state_.background)));
  }
  const bool clipped = !clip.contains(cell);
  if (clipped) {
    painter_->save();
    painter_->setClipRect(clip, Qt::IntersectClip);
  }
  if (painterFont_ != &m) {
    painter_->setFont(m.font);
    painterFont_ = &m;
  }
  const Colour pen = DrawnText();
  if (painterPen_ != pen || !penSet_) {
    painter_->setPen(ToQColor(pen));
    painterPen_ = pen;
    penSet_ = true;
  }
  if (m.font.underline() || m.font.strikeOut()) {
    // Under a scaled painter (a device pixel ratio of 2) Qt loses a static text's underline
    // (and strike-out line) and draws a stray one elsewhere; the plain path draws it where it
    // belongs.
    painter_->drawText(QPoint(box.left, y + m.ascent), string);
  } else {
    painter_->drawStaticText(QPoint(box.left, y), m.Layout(string));
  }
  if (clipped) {
    // The painter's font and pen come back as they were before the save.
    painter_->restore();
    painterFont_ = nullptr;
    penSet_ = false;
  }
}

void QtSurface::FillRect(const Rect& rect, Colour colour) {
  if (!painter_ || rect.right <= rect.left || rect.bottom <= rect.top) return;
  painter_->fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()),
                     ToQColor(DrawnGround(colour)));
}

void QtSurface::HighlightRect(const Rect& rect, Colour colour) {
  if (!painter_ || rect.right <= rect.left || rect.bottom <= rect.top) return;
  painter_->save();
  QColor tint = ToQColor(colour);
  if (dark_) {
    // Multiplying would darken a dark ground further: a dimmed tint lightens it instead, and the
    // light text stays light.
    painter_->setCompositionMode(QPainter::CompositionMode_Screen);
    tint = QColor(tint.red() * 2 / 5, tint.green() * 2 / 5, tint.blue() * 2 / 5);
  } else {
    painter_->setCompositionMode(QPainter::CompositionMode_Multiply);
  }
  painter_->fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), tint);
  painter_->restore();
}

void QtSurface::DrawDark(std::span<const DarkColour> grounds) {
  dark_ = true;
  darkGrounds_ = grounds;
  penSet_ = false;
}

Colour QtSurface::DrawnGround(Colour colour) const {
  if (!dark_) return colour;
  return DarkGroundColour(colour, darkGrounds_).value_or(colour);
}

Colour QtSurface::DrawnText() const {
  if (!dark_) return state_.text;
  // On a sender's own background the sender's own pair is drawn.
  if (state_.opaque && !DarkGroundColour(state_.background, darkGrounds_)) return state_.text;
  return DarkTextColour(state_.text);
}

void QtSurface::Restore() {
  if (saved_.empty()) return;
  const bool sameFont = saved_.back().font == state_.font;
  state_ = saved_.back();
  saved_.pop_back();
  if (!sameFont) metrics_ = nullptr;
}

}  // namespace zuvek
