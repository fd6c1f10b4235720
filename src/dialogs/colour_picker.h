#pragma once
// The colour picker: sixteen cells, one per IRC colour number. The first tap picks the
// foreground, the second the background; the code goes into the input line as an edit that
// can be undone, and the picker closes.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "dialogs/dialog_outcome.h"

namespace zuvek {

class InputLine;

struct CellColour {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

// The cells' colours by IRC colour number, the same the chat view draws.
inline constexpr std::array<CellColour, 16> kColourCells = {{
    {255, 255, 255},
    {0, 0, 0},
    {0, 0, 255},
    {0, 128, 0},
    {255, 0, 0},
    {128, 0, 0},
    {128, 0, 128},
    {255, 165, 80},
    {255, 255, 0},
    {0, 255, 0},
    {0, 128, 128},
    {0, 255, 255},
    {0, 0, 128},
    {255, 0, 255},
    {128, 128, 128},
    {192, 192, 192},
}};
inline constexpr int kColourCellCount = 16;
// Cell 1032 + n shows colour n; cells 1032 to 1039 form the first row, 1040 to 1047 the second.
inline constexpr unsigned kFirstColourCell = 1032;
inline constexpr int kColourCellsPerRow = 8;

inline constexpr std::u16string_view kForegroundCaption = u"Foreground Color";
// The picker sits this far from the owner's left edge and covers this much of the input
// line's top.
inline constexpr int kColourPickerLeft = 10;
inline constexpr int kColourPickerOverlap = 10;

// 0x03 and the foreground number, then "," and the background number when there is one.
std::u16string ColourCode(int foreground, int background = -1);

// The picker's top edge for an input line whose top is at `targetTop` (in the owner's
// coordinates): the picker covers the input line's top kColourPickerOverlap pixels.
int ColourPickerTop(int targetTop, int pickerHeight);

class CSelectColor {
 public:
  CSelectColor();
  virtual ~CSelectColor();
  CSelectColor(const CSelectColor&) = delete;
  CSelectColor& operator=(const CSelectColor&) = delete;

  // A new run over `target`: choosing the foreground.
  void Start(InputLine& target);
  // "Foreground Color", then string 40130 "Background Color".
  std::u16string Caption() const;

  // Cell `n` (0 to 15) was tapped.
  DialogOutcome OnCellTapped(int n);
  // OK or cancel: a chosen foreground is inserted alone.
  DialogOutcome OnOkOrCancel();

  bool choosingForeground = true;
  int foreground = -1;

 private:
  InputLine* target_ = nullptr;
};

}  // namespace zuvek
