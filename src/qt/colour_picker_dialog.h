#pragma once
// The colour picker window: sixteen cells in two rows, placed just above the input line. The
// first tap picks the foreground, the second the background; OK or Escape take the
// foreground alone.
#include <QDialog>
#include <QPushButton>
#include <array>

#include "dialogs/colour_picker.h"
#include "qt/dialog_frame.h"

namespace zuvek {

class ColourPickerDialog final : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kCellSize = 24;

  // `logic` has been started over its target.
  ColourPickerDialog(CSelectColor& logic, QWidget* parent);

  // Places the picker over `target` (the input line) as the logic says.
  void PlaceAbove(const QWidget& target);

  // Cell 1032 + n.
  QPushButton* Cell(int n) const { return cells_.at(static_cast<size_t>(n)); }
  DialogHeader* Header() const { return header_; }

 public Q_SLOTS:
  // OK and Escape both come here.
  void reject() override;

 private:
  void Tapped(int n);

  CSelectColor& logic_;
  DialogHeader* header_;
  std::array<QPushButton*, kColourCellCount> cells_{};
};

}  // namespace zuvek
