#include "qt/colour_scheme.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include "qt/qt_surface.h"
#include "store/preferences.h"
#include "view/markup.h"

namespace zuvek {

bool ChatDrawsDark() {
  const int32_t colours = Preferences().GetColours();
  if (colours == kColoursLight) return false;
  if (colours == kColoursDark) return true;
  return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

void ApplyChatColours(QWidget& widget) {
  const bool dark = ChatDrawsDark();
  const QColor ground = QtSurface::ToQColor(dark ? kDarkGround : kWhite);
  const QColor text = QtSurface::ToQColor(dark ? kDarkText : kBlack);
  QPalette palette = widget.palette();
  for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base}) {
    palette.setColor(role, ground);
  }
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text}) {
    palette.setColor(role, text);
  }
  widget.setPalette(palette);
}

}  // namespace zuvek
