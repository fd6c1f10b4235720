// LayoutMarkup: one markup line tokenized, measured and (unless measuring) drawn, word by word.
#include <algorithm>

#include "platform/text_format.h"
#include "view/chat_view.h"
#include "view/markup.h"

namespace zuvek {

namespace {

// True when the token starts with `head` (a tag name and one blank) and "color=" follows.
// Returns the index just after "color=".
bool ColourAttribute(std::u16string_view token, std::u16string_view head, size_t* valueAt) {
  constexpr std::u16string_view kColour = u"color=";
  if (token.size() < head.size() + kColour.size() || token[head.size() - 1] != u' ') {
    return false;
  }
  for (size_t i = 0; i < kColour.size(); ++i) {
    if (AsciiLower(token[head.size() + i]) != kColour[i]) return false;
  }
  *valueAt = head.size() + kColour.size();
  return true;
}

unsigned StyleBit(MarkupTag tag) {
  switch (tag) {
    case MarkupTag::kB:
    case MarkupTag::kStrong:
      return kStyleBold;
    case MarkupTag::kI:
    case MarkupTag::kEm:
      return kStyleItalic;
    case MarkupTag::kU:
      return kStyleUnderline;
    case MarkupTag::kSup:
      return kStyleSuperscript;
    case MarkupTag::kSub:
      return kStyleSubscript;
    case MarkupTag::kStrike:
      return kStyleStrikeOut;
    case MarkupTag::kTt:
      return kStyleMonospace;
    default:
      return 0;
  }
}

// False inside a character: between the halves of a surrogate pair, before a combining mark
// or variation selector, and on either side of a zero-width joiner.
bool CanCutBefore(std::u16string_view word, size_t at) {
  if (at == 0 || at >= word.size()) return true;
  const char16_t c = word[at];
  const char16_t before = word[at - 1];
  if (c >= 0xDC00 && c <= 0xDFFF) return false;
  if (c == 0x200D || before == 0x200D) return false;
  return !((c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
           (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
           (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F));
}

// The length of the longest head of `word` no wider than `width`, cut between characters;
// at least one character, so that every piece makes progress.
size_t FittingHead(Surface& surface, std::u16string_view word, int width) {
  size_t fits = 0;
  size_t tooLong = word.size() + 1;
  while (tooLong - fits > 1) {
    const size_t middle = fits + (tooLong - fits) / 2;
    if (surface.MeasureText(word.substr(0, middle)).width <= width) {
      fits = middle;
    } else {
      tooLong = middle;
    }
  }
  size_t cut = std::max<size_t>(fits, 1);
  while (cut > 1 && !CanCutBefore(word, cut)) --cut;
  while (cut < word.size() && !CanCutBefore(word, cut)) ++cut;
  return cut;
}

}  // namespace

FontDescription StyleFont(const FontDescription& base, unsigned style) {
  FontDescription font = base;
  font.weight = (style & kStyleBold) ? kFontWeightBold : kFontWeightNormal;
  font.italic = (style & kStyleItalic) != 0;
  font.underline = (style & kStyleUnderline) != 0;
  font.strikeOut = (style & kStyleStrikeOut) != 0;
  font.monospace = (style & kStyleMonospace) != 0;
  if (style & (kStyleSuperscript | kStyleSubscript)) font.height = base.height * 7 / 10;
  return font;
}

void ColourStack::Reset(Colour entry) {
  depth_ = 0;
  colours_[0] = entry;
}

Colour ColourStack::Push(Colour current, Colour colour) {
  if (depth_ == 0) {
    colours_[0] = current;
    depth_ = 1;
  }
  if (depth_ < kColourStackDepth) colours_[static_cast<size_t>(depth_++)] = current;
  return colour;
}

Colour ColourStack::Pop() {
  if (depth_ > 0) --depth_;
  return colours_[static_cast<size_t>(depth_)];
}

int ChatView::LayoutMarkup(int offset, Surface* surface, std::u16string_view text, const Rect& rect,
                           bool measureOnly) {
  if (surface == nullptr) return 0;
  const int left = rect.left;
  const int top = rect.top;
  const int wrapWidth = std::max(0, rect.right - rect.left);

  surface->Save();
  // Slot 0 is the font selected on entry; the others are made from it when first needed.
  std::array<std::optional<FontDescription>, kStyleCount> fonts;
  fonts[0] = surface->SelectedFont();

  lineHeight_ = surface->MeasureText(u"tb").height;
  const int lineHeight = lineHeight_;
  int x = 0;
  int y = 0;
  unsigned style = 0;
  int lastStyle = -1;
  unsigned wordBeforeStyle = 0;  // the style of the word drawn last on the line
  int spaceWidth = 0;
  bool spaceBefore = false;
  textColours_.Reset(surface->TextColour());
  backgroundColours_.Reset(surface->BackgroundColour());

  MarkupCursor cursor{text};
  std::u16string unescaped;
  int plain = 0;  // where the next character falls in PlainTextOfMarkup(text)
  for (;;) {
    const MarkupToken token = NextMarkupToken(cursor, spaceBefore);
    if (token.kind == MarkupTokenKind::kEnd) break;
    if (token.kind == MarkupTokenKind::kUnknownClosing) continue;
    const std::u16string_view raw = text.substr(token.start, token.length);

    if (token.kind == MarkupTokenKind::kTag && token.tag != MarkupTag::kImg) {
      size_t valueAt = 0;
      switch (token.tag) {
        case MarkupTag::kBr:
          if (!token.closing) {
            y += lineHeight;
            x = 0;
            ++plain;
          }
          break;
        case MarkupTag::kP:
          if (!token.closing) {
            x = 0;
            if (token.start != 0) {
              y += 3 * lineHeight / 2;
              ++plain;
            }
          }
          break;
        case MarkupTag::kFont:
          if (token.closing) {
            surface->SetTextColour(textColours_.Pop());
          } else if (ColourAttribute(raw, u"<font ", &valueAt)) {
            const Colour colour = ParseColourValue(text.substr(token.start + valueAt));
            surface->SetTextColour(textColours_.Push(surface->TextColour(), colour));
          }
          break;
        case MarkupTag::kBgFont:
          if (token.closing) {
            surface->SetBackgroundColour(backgroundColours_.Pop());
          } else if (ColourAttribute(raw, u"<bgfont ", &valueAt)) {
            const Colour colour = ParseColourValue(text.substr(token.start + valueAt));
            surface->SetBackgroundColour(
                backgroundColours_.Push(surface->BackgroundColour(), colour));
          }
          break;
        default:
          if (token.closing) {
            style &= ~StyleBit(token.tag);
          } else {
            style |= StyleBit(token.tag);
          }
      }
      continue;
    }

    // A word: text, a "<" sequence that is no tag, or an image tag shown as its text.
    if (static_cast<int>(style) != lastStyle) {
      auto& font = fonts[style];
      if (!font) font = StyleFont(*fonts[0], style);
      surface->SelectFont(*font);
      lastStyle = static_cast<int>(style);
      spaceWidth = surface->MeasureText(u" ").width;
    }
    std::u16string_view word = raw;
    if (raw.find(u'&') != std::u16string_view::npos) {
      unescaped = UnescapeWord(raw);
      word = unescaped;
    }
    const TextAlign align = (style & kStyleSubscript) ? TextAlign::kBottom : TextAlign::kTop;
    if (spaceBefore && plain > 0) ++plain;
    const int wordStart = plain;
    plain += static_cast<int>(word.size());
    // Draws `drawn` at x on the current row; its box records the whole word.
    auto place = [&](std::u16string_view drawn, int drawnWidth) {
      const Rect box{left + x, top + y + offset, left + wrapWidth, top + y + lineHeight + offset};
      if (!measureOnly) surface->DrawText(drawn, box, align);
      if (collecting_) {
        const int inWord = static_cast<int>(drawn.data() - word.data());
        wordBoxes_.push_back({std::u16string(word),
                              {box.left, box.top, left + x + drawnWidth, box.bottom},
                              collectLine_,
                              wordStart + inWord,
                              inWord,
                              static_cast<int>(drawn.size()),
                              *fonts[style]});
      }
    };

    const int width = surface->MeasureText(word).width;
    const bool rowHasWords = x > 0;
    if (spaceBefore) x += spaceWidth;
    if (width > wrapWidth) {
      // Too wide for any row: it starts a row of its own and is cut at the width, so that
      // all of it can be read.
      if (rowHasWords) y += lineHeight;
      x = 0;
      std::u16string_view rest = word;
      for (;;) {
        const size_t head = FittingHead(*surface, rest, wrapWidth);
        const int headWidth = surface->MeasureText(rest.substr(0, head)).width;
        place(rest.substr(0, head), headWidth);
        rest.remove_prefix(head);
        if (rest.empty()) {
          x = headWidth;
          break;
        }
        y += lineHeight;
      }
      spaceBefore = false;
      continue;
    }
    if (spaceBefore && x + width > wrapWidth) {
      x = 0;
      y += lineHeight;
    }
    place(word, width);
    if (spaceBefore && x >= spaceWidth && !measureOnly) {
      // The blank is drawn so that a background colour runs on under the gap; a line under or
      // through the text only where it runs on from the word before.
      const unsigned lines = kStyleUnderline | kStyleStrikeOut;
      const unsigned gapStyle = style & (wordBeforeStyle | ~lines);
      if (gapStyle != style) {
        auto& font = fonts[gapStyle];
        if (!font) font = StyleFont(*fonts[0], gapStyle);
        surface->SelectFont(*font);
        lastStyle = static_cast<int>(gapStyle);
      }
      surface->DrawText(
          u" ", {left + x - spaceWidth, top + y + offset, left + x, top + y + lineHeight + offset},
          TextAlign::kTop);
    }
    wordBeforeStyle = style;
    x += width;
    spaceBefore = false;
  }

  surface->Restore();
  return y + lineHeight;
}

}  // namespace zuvek
