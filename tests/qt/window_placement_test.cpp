// The window on a desktop screen too low for the handheld's 640 rows (an 800×600 offscreen
// screen): it opens at the default width and as high as the screen's free area allows, never
// gets smaller than the soft keys and the input line need, and opens where it was last.
#include <QScreen>
#include <QTest>

#include "qt/app_window.h"
#include "qt/chat_view_widget.h"
#include "qt/input_line_widget.h"
#include "qt/soft_key_bar.h"
#include "qt/support/app_test_case.h"
#include "qt/tab_strip_widget.h"

using namespace zuvek;

class WindowPlacementTest : public test::AppTestCase {
  Q_OBJECT

 private Q_SLOTS:
  void opensAtTheDefaultSizeWithinTheScreen() {
    const QRect screen = app_->window->screen()->availableGeometry();
    QCOMPARE(screen.size(), QSize(800, 600));
    QCOMPARE(app_->window->width(), AppWindow::kDefaultWidth);
    QVERIFY(app_->window->height() < AppWindow::kDefaultHeight);
    QVERIFY(app_->window->height() > screen.height() * 3 / 4);
    QVERIFY(screen.contains(app_->window->frameGeometry()));
    const SoftKeyBar& keys = app_->window->Keys();
    QVERIFY(screen.contains(QRect(keys.mapToGlobal(QPoint(0, 0)), keys.size())));
    test::SaveScreenshot(*app_->window, QStringLiteral("placement_default"));
  }

  void smallestSizeKeepsKeysApartAndTheInputLineAboveThem() {
    app_->window->resize(40, 40);
    QCoreApplication::processEvents();
    QCOMPARE(app_->window->size(), app_->window->minimumSize());
    const SoftKeyBar& keys = app_->window->Keys();
    QVERIFY(keys.LeftKey()->geometry().right() < keys.RightKey()->geometry().left());
    // The layout lets the input line's last row touch the bar.
    const QRect input = app_->window->Input()->geometry();
    QVERIFY(input.bottom() <= keys.y());
    const QRect view = app_->CurrentViewWidget().geometry();
    QVERIFY(view.top() > app_->window->Strip()->geometry().bottom());
    QVERIFY(view.bottom() < input.top());
    QVERIFY(view.height() >= 2 * app_->window->fontMetrics().height());
    test::SaveScreenshot(*app_->window, QStringLiteral("placement_smallest"));
  }

  void sizeAndPlaceAreKeptForTheNextStart() {
    const QRect chosen(40, 30, 420, 500);
    app_->window->setGeometry(chosen);
    QCoreApplication::processEvents();
    app_->Main().OnCommand(kCmdQuit);
    app_.reset();
    app_ = std::make_unique<test::AppFixture>();
    QVERIFY(app_->Start());
    QCOMPARE(app_->window->geometry(), chosen);
  }
};

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          "offscreen:configfile=" ZUVEK_SOURCE_DIR "/tests/qt/support/small_screen.json");
  QApplication app(argc, argv);
  WindowPlacementTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "window_placement_test.moc"
