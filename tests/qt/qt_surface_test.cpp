// The Qt drawing surface on images of device pixel ratio 1 and 2, as a widget's backing store
// is on a normal and on a doubled screen: an underline lies under its word and nowhere else,
// and the glyphs sit where they sit without it.
#include "qt/qt_surface.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include "qt/support/qt_test_env.h"

using namespace zuvek;

class QtSurfaceTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { env_ = std::make_unique<test::QtTestEnvironment>(); }

  void underlineLiesUnderItsWordOnly_data() {
    QTest::addColumn<int>("scale");
    QTest::newRow("scale 1") << 1;
    QTest::newRow("scale 2") << 2;
  }

  void underlineLiesUnderItsWordOnly() {
    QFETCH(int, scale);
    const FontDescription plain{u"Tahoma", 13};
    FontDescription underlined = plain;
    underlined.underline = true;
    // Two rows: an underlined word, then a plain word, each in a box of its own; the same
    // again with both plain.
    const QImage drawn = Draw(scale, underlined, plain);
    const QImage reference = Draw(scale, plain, plain);
    drawn.save(
        QStringLiteral(ZUVEK_QT_BINARY_DIR "/screenshots/surface_underline_%1.png").arg(scale));

    QtSurface measuring(nullptr, plain);
    const Size word = measuring.MeasureText(kWord);
    const QFontMetrics metrics(QtSurface::MakeFont(underlined));
    // In device pixels: the word's cell, and the rows of its underline.
    const QRect cell(kLeft * scale, kTop * scale, word.width * scale, word.height * scale);
    const int lineTop = (kTop + metrics.ascent() + metrics.underlinePos()) * scale - scale;
    const QRect underline(cell.left(), lineTop, cell.width(),
                          metrics.lineWidth() * scale + 2 * scale);

    // The line: dark across the word in the underline's rows, which the plain word leaves
    // white (or nearly: descenders).
    int covered = 0;
    for (int x = cell.left(); x <= cell.right(); ++x) {
      bool dark = false;
      for (int y = underline.top(); y <= underline.bottom(); ++y) {
        dark = dark || qGray(drawn.pixel(x, y)) < 128;
      }
      covered += dark ? 1 : 0;
    }
    QVERIFY2(covered >= cell.width() * 9 / 10,
             qPrintable(QStringLiteral("%1 of %2 columns").arg(covered).arg(cell.width())));
    // Everything else is as without the underline: the glyphs in place, no line elsewhere.
    for (int y = 0; y < drawn.height(); ++y) {
      for (int x = 0; x < drawn.width(); ++x) {
        if (underline.contains(x, y)) continue;
        if (drawn.pixel(x, y) != reference.pixel(x, y)) {
          QFAIL(qPrintable(QStringLiteral("pixel %1, %2 differs").arg(x).arg(y)));
        }
      }
    }
  }

 private:
  static constexpr std::u16string_view kWord = u"underlined";
  static constexpr int kLeft = 10;
  static constexpr int kTop = 10;

  static QImage Draw(int scale, const FontDescription& first, const FontDescription& second) {
    QImage image(200 * scale, 60 * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    QtSurface surface(&painter, first);
    surface.DrawText(kWord, {kLeft, kTop, 190, kTop + 16}, TextAlign::kTop);
    surface.SelectFont(second);
    surface.DrawText(u"below", {kLeft, kTop + 20, 190, kTop + 36}, TextAlign::kTop);
    painter.end();
    image.setDevicePixelRatio(1);
    return image;
  }

  std::unique_ptr<test::QtTestEnvironment> env_;
};

QTEST_MAIN(QtSurfaceTest)
#include "qt_surface_test.moc"
