#include "qt/colour_picker_dialog.h"

#include <QGridLayout>
#include <QScreen>
#include <QVBoxLayout>

#include "qt/qt_text.h"

namespace zuvek {

ColourPickerDialog::ColourPickerDialog(CSelectColor& logic, QWidget* parent)
    : QDialog(parent), logic_(logic), header_(new DialogHeader(ToQString(logic.Caption()), this)) {
  setObjectName(QStringLiteral("colourPicker"));
  setWindowTitle(ToQString(logic_.Caption()));
  header_->DoneButton()->setText(QStringLiteral("OK"));
  connect(header_->DoneButton(), &QPushButton::clicked, this, &ColourPickerDialog::reject);

  auto* grid = new QGridLayout;
  grid->setContentsMargins(6, 4, 6, 6);
  grid->setSpacing(4);
  for (int n = 0; n < kColourCellCount; ++n) {
    const CellColour c = kColourCells[static_cast<size_t>(n)];
    auto* cell = new QPushButton(this);
    cell->setObjectName(QStringLiteral("cell%1").arg(kFirstColourCell + unsigned(n)));
    cell->setFixedSize(kCellSize, kCellSize);
    cell->setAutoDefault(false);
    cell->setFocusPolicy(Qt::NoFocus);
    cell->setStyleSheet(QStringLiteral("QPushButton { background-color: rgb(%1, %2, %3); "
                                       "border: 1px solid black; }")
                            .arg(c.red)
                            .arg(c.green)
                            .arg(c.blue));
    connect(cell, &QPushButton::clicked, this, [this, n] { Tapped(n); });
    grid->addWidget(cell, n / kColourCellsPerRow, n % kColourCellsPerRow);
    cells_[static_cast<size_t>(n)] = cell;
  }
  // The picker is as large as its cells, never stretched.
  LayOutDialog(this, header_, grid)->setSizeConstraint(QLayout::SetFixedSize);
}

void ColourPickerDialog::PlaceAbove(const QWidget& target) {
  adjustSize();
  const QWidget* owner = target.window();
  const QPoint origin = owner->mapToGlobal(QPoint(0, 0));
  const int top = ColourPickerTop(target.mapToGlobal(QPoint(0, 0)).y(), frameGeometry().height());
  int y = top;
  if (const QScreen* screen = target.screen()) y = std::max(y, screen->availableGeometry().top());
  move(origin.x() + kColourPickerLeft, y);
}

void ColourPickerDialog::Tapped(int n) {
  if (logic_.OnCellTapped(n) == DialogOutcome::kEnd) {
    done(0);
    return;
  }
  header_->SetCaption(ToQString(logic_.Caption()));
  setWindowTitle(ToQString(logic_.Caption()));
}

void ColourPickerDialog::reject() {
  logic_.OnOkOrCancel();
  done(0);
}

}  // namespace zuvek
