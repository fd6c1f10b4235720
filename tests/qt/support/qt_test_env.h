#pragma once
// What every Qt test of the program needs: private settings, data and runtime folders (the
// tests never touch the user's own), fonts loaded from files so pixel figures do not depend on
// the machine's font lookup, and helpers to look at widgets.
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

namespace zuvek::test {

class QtTestEnvironment {
 public:
  // Call from initTestCase: folders, fonts, the program's locale, and settings whose server
  // entry is a closed loopback port.
  QtTestEnvironment();
  ~QtTestEnvironment();

  QString ConfigFolder() const { return root_.path() + QStringLiteral("/config"); }
  QString DataFolder() const { return root_.path() + QStringLiteral("/data"); }
  QString RuntimeFolder() const { return root_.path() + QStringLiteral("/runtime"); }

 private:
  QTemporaryDir root_;
};

// Loads DejaVu Sans (and Mono) from fonts-dejavu-core and maps the design's faces ("Tahoma",
// "Verdana", "Courier New") and the application font onto them. False when a file is missing.
bool LoadFixedFonts();

// Writes a grab of the widget to <build>/screenshots/<name>.png and returns the image.
QImage SaveScreenshot(QWidget& widget, const QString& name);

// Counts the pixels of `image` inside `area` whose colour is close to `colour`.
int CountPixels(const QImage& image, QRect area, QColor colour, int tolerance = 40);

}  // namespace zuvek::test
