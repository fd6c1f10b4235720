#pragma once
// The drawing port: everything the chat view and the tab strip draw goes through a Surface.
// The Qt layer implements it over QPainter/QFontMetrics; tests use a fixed-metric one.
#include <cstdint>
#include <string>
#include <string_view>

namespace zuvek {

// A platform colour value: red in bits 0-7, green in 8-15, blue in 16-23.
using Colour = std::uint32_t;

constexpr Colour RgbColour(int red, int green, int blue) {
  return static_cast<Colour>(red & 0xFF) | static_cast<Colour>(green & 0xFF) << 8 |
         static_cast<Colour>(blue & 0xFF) << 16;
}
constexpr int RedOf(Colour colour) { return static_cast<int>(colour & 0xFF); }
constexpr int GreenOf(Colour colour) { return static_cast<int>((colour >> 8) & 0xFF); }
constexpr int BlueOf(Colour colour) { return static_cast<int>((colour >> 16) & 0xFF); }

inline constexpr Colour kBlack = RgbColour(0, 0, 0);
inline constexpr Colour kWhite = RgbColour(255, 255, 255);

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// Left and top are inside the rectangle, right and bottom just outside it.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  Rect Shrunk(int by) const { return {left + by, top + by, right - by, bottom - by}; }
  bool operator==(const Rect&) const = default;
};

inline constexpr int kFontWeightNormal = 400;
inline constexpr int kFontWeightBold = 700;

// A font as the program asks for it; the surface finds the nearest real font.
struct FontDescription {
  std::u16string face;  // at most 31 characters
  int height = 12;      // character cell height in pixels (Qt logical pixels)
  int weight = kFontWeightNormal;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  bool monospace = false;  // the system's fixed-width face in place of `face`
  bool operator==(const FontDescription&) const = default;
};

enum class TextAlign {
  kTop,
  kCentre,  // vertically centred
  kBottom,
};

// A drawing surface with a current font, text colour, background colour and background mode.
// A fresh surface draws black text on an opaque white background.
class Surface {
 public:
  virtual ~Surface() = default;

  virtual void SelectFont(const FontDescription& font) = 0;
  virtual const FontDescription& SelectedFont() const = 0;

  // Width and height of a one-line text in the selected font; the height is the font's cell
  // height whatever the text.
  virtual Size MeasureText(std::u16string_view text) = 0;

  virtual void SetTextColour(Colour colour) = 0;
  virtual Colour TextColour() const = 0;
  virtual void SetBackgroundColour(Colour colour) = 0;
  virtual Colour BackgroundColour() const = 0;
  // Opaque (the default): the text's own cells are filled with the background colour first.
  virtual void SetOpaqueBackground(bool opaque) = 0;
  virtual bool OpaqueBackground() const = 0;

  // Draws one line of text left-aligned in the box, aligned vertically as asked and clipped to
  // the box. No prefix ("&") processing; control characters are drawn as the font has them.
  virtual void DrawText(std::u16string_view text, const Rect& box, TextAlign align) = 0;

  // Fills the rectangle (right and bottom excluded); a one-pixel line is a one-pixel-wide fill.
  virtual void FillRect(const Rect& rect, Colour colour) = 0;
  // Tints what is drawn in the rectangle (multiplies it with the colour): white becomes the
  // colour, dark text stays readable. Selections and find hits over drawn lines.
  virtual void HighlightRect(const Rect& rect, Colour colour) = 0;

  // Saves and restores font, colours and background mode; saves nest.
  virtual void Save() = 0;
  virtual void Restore() = 0;
};

}  // namespace zuvek
