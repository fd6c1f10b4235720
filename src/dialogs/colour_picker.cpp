#include "dialogs/colour_picker.h"

#include "ports/input_line.h"
#include "platform/text_format.h"
#include "store/strings.h"

namespace zuvek {
namespace {

constexpr unsigned kStrBackgroundColor = 40130;
constexpr char16_t kColourCodeChar = 0x03;

}  // namespace

std::u16string ColourCode(int foreground, int background) {
  std::u16string code(1, kColourCodeChar);
  code += FormatText(u"%i", foreground);
  if (background >= 0) code += FormatText(u",%i", background);
  return code;
}

int ColourPickerTop(int targetTop, int pickerHeight) {
  return targetTop - pickerHeight + kColourPickerOverlap;
}

CSelectColor::CSelectColor() = default;
CSelectColor::~CSelectColor() = default;

void CSelectColor::Start(InputLine& target) {
  target_ = &target;
  choosingForeground = true;
  foreground = -1;
}

std::u16string CSelectColor::Caption() const {
  return choosingForeground ? std::u16string(kForegroundCaption) : LoadString(kStrBackgroundColor);
}

DialogOutcome CSelectColor::OnCellTapped(int n) {
  if (n < 0 || n >= kColourCellCount) return DialogOutcome::kStayOpen;
  if (choosingForeground) {
    foreground = n;
    choosingForeground = false;
    return DialogOutcome::kStayOpen;
  }
  if (target_ != nullptr) target_->ReplaceSelection(ColourCode(foreground, n));
  return DialogOutcome::kEnd;
}

DialogOutcome CSelectColor::OnOkOrCancel() {
  if (foreground >= 0 && target_ != nullptr) target_->ReplaceSelection(ColourCode(foreground));
  return DialogOutcome::kEnd;
}

}  // namespace zuvek
