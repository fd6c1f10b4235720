#include "qt/support/qt_test_env.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <cstdlib>

#include "platform/locale.h"
#include "qt/qt_locale.h"
#include "store/preferences.h"
#include "support/main_window_harness.h"

namespace zuvek::test {
namespace {

QtLocale* TestLocale() {
  static QtLocale locale{QLocale(QLocale::English, QLocale::UnitedKingdom)};
  return &locale;
}

}  // namespace

QtTestEnvironment::QtTestEnvironment() {
  QDir().mkpath(ConfigFolder());
  QDir().mkpath(DataFolder());
  QDir().mkpath(RuntimeFolder());
  QFile::setPermissions(RuntimeFolder(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  setenv("XDG_CONFIG_HOME", ConfigFolder().toLocal8Bit().constData(), 1);
  setenv("XDG_DATA_HOME", DataFolder().toLocal8Bit().constData(), 1);
  setenv("XDG_RUNTIME_DIR", RuntimeFolder().toLocal8Bit().constData(), 1);
  LoadFixedFonts();
  SetLocale(TestLocale());
  // Never a real network: the server entry is a loopback port nobody serves until a test
  // points it at its own server.
  UseTestSettings(1);
  Preferences().Save();
}

QtTestEnvironment::~QtTestEnvironment() { SetLocale(nullptr); }

bool LoadFixedFonts() {
  static bool loaded = [] {
    const QString folder = QStringLiteral("/usr/share/fonts/truetype/dejavu/");
    bool ok = true;
    for (const char* file :
         {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
          "DejaVuSans-BoldOblique.ttf", "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"}) {
      ok = QFontDatabase::addApplicationFont(folder + QLatin1String(file)) >= 0 && ok;
    }
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("DejaVu Sans Mono"));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    QApplication::setFont(font);
    return ok;
  }();
  return loaded;
}

QImage SaveScreenshot(QWidget& widget, const QString& name) {
  const QString folder = QStringLiteral(ZUVEK_QT_BINARY_DIR "/screenshots");
  QDir().mkpath(folder);
  const QImage image = widget.grab().toImage();
  image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
  return image;
}

int CountPixels(const QImage& image, QRect area, QColor colour, int tolerance) {
  int count = 0;
  area = area.intersected(image.rect());
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) <= tolerance &&
          std::abs(c.green() - colour.green()) <= tolerance &&
          std::abs(c.blue() - colour.blue()) <= tolerance) {
        ++count;
      }
    }
  }
  return count;
}

}  // namespace zuvek::test
