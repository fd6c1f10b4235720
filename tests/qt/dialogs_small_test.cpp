// The small dialogs: the colour picker (cells, captions, codes as undoable edits, placed on the
// input line), the about box (texts and colours), the traffic counter (figures and reset) and
// Quick Help (the page read-only in the program's own window).
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>
#include <QTextBrowser>

#include "dialogs/about.h"
#include "dialogs/colour_picker.h"
#include "dialogs/traffic.h"
#include "net/traffic_counters.h"
#include "net/traffic_totals.h"
#include "qt/about_dialog.h"
#include "qt/certificate_dialog.h"
#include "qt/dialog_frame.h"
#include "qt/colour_picker_dialog.h"
#include "qt/help_dialog.h"
#include "qt/qt_text.h"
#include "qt/support/qt_test_env.h"
#include "qt/traffic_dialog.h"
#include "store/vo_registry.h"
#include "support/fake_input_line.h"

using namespace zuvek;

namespace {

QLabel* LabelNamed(QWidget& dialog, const char* name) {
  auto* label = dialog.findChild<QLabel*>(QLatin1String(name));
  if (label == nullptr) qFatal("no label %s", name);
  return label;
}

}  // namespace

class DialogsSmallTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { env_ = std::make_unique<test::QtTestEnvironment>(); }

  void colourPickerInsertsForegroundAndBackground() {
    test::FakeInputLine input;
    input.SetText(u"make this red");
    input.SetSelection(5, 9);
    CSelectColor logic;
    logic.Start(input);
    ColourPickerDialog dialog(logic, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Foreground Color"));
    // Two rows of eight, cell 1032 + n showing colour n.
    for (int n = 0; n < kColourCellCount; ++n) {
      QPushButton* cell = dialog.Cell(n);
      QCOMPARE(cell->objectName(), QStringLiteral("cell%1").arg(1032 + n));
      QCOMPARE(cell->y() > dialog.Cell(0)->y(), n >= 8);
    }
    const QImage shot = test::SaveScreenshot(dialog, QStringLiteral("dialogs_colour_picker"));
    const QRect orange = dialog.Cell(7)->geometry().adjusted(4, 4, -4, -4);
    QCOMPARE(test::CountPixels(shot, orange, QColor(255, 165, 80), 8),
             orange.width() * orange.height());

    QTest::mouseClick(dialog.Cell(4), Qt::LeftButton);  // red
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Background Color"));
    QCOMPARE(dialog.Header()->Caption()->text(), QStringLiteral("Background Color"));
    QTest::mouseClick(dialog.Cell(8), Qt::LeftButton);  // yellow
    QVERIFY(!dialog.isVisible());
    QCOMPARE(input.Text(), std::u16string(u"make \x03"
                                          "4,8 red"));
    input.Undo();
    QCOMPARE(input.Text(), std::u16string(u"make this red"));
  }

  void colourPickerOkTakesTheForegroundAlone() {
    test::FakeInputLine input;
    for (bool tapFirst : {true, false}) {
      input.SetText(u"");
      CSelectColor logic;
      logic.Start(input);
      ColourPickerDialog dialog(logic, nullptr);
      dialog.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      if (tapFirst) QTest::mouseClick(dialog.Cell(12), Qt::LeftButton);
      QCOMPARE(dialog.Header()->DoneButton()->text(), QStringLiteral("OK"));
      QTest::mouseClick(dialog.Header()->DoneButton(), Qt::LeftButton);
      QVERIFY(!dialog.isVisible());
      QCOMPARE(input.Text(), tapFirst ? std::u16string(u"\x03"
                                                       "12")
                                      : std::u16string());
    }
    // Escape is the same as OK.
    CSelectColor logic;
    logic.Start(input);
    ColourPickerDialog dialog(logic, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.Cell(3), Qt::LeftButton);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(input.Text(), std::u16string(u"\x03"
                                          "3"));
  }

  void colourPickerSitsOnTheInputLine() {
    QWidget owner;
    owner.resize(360, 400);
    auto* line = new QLineEdit(&owner);
    line->setGeometry(0, 360, 360, 30);
    owner.move(50, 100);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    test::FakeInputLine input;
    CSelectColor logic;
    logic.Start(input);
    ColourPickerDialog dialog(logic, &owner);
    dialog.PlaceAbove(*line);
    const QPoint lineTop = line->mapToGlobal(QPoint(0, 0));
    QCOMPARE(dialog.frameGeometry().left(), owner.mapToGlobal(QPoint(0, 0)).x() + 10);
    QCOMPARE(dialog.frameGeometry().top() + dialog.frameGeometry().height(), lineTop.y() + 10);
  }

  void aboutShowsItsTextsInTheirColours() {
    AboutDialog dialog(nullptr);
    dialog.resize(360, 480);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About Zuvek"));
    QCOMPARE(LabelNamed(dialog, "text1020")->text(),
             QStringLiteral("Zuvek 2.2\n IRC Client for Linux"));
    QCOMPARE(LabelNamed(dialog, "text1021")->text(), QStringLiteral("Support:"));
    QCOMPARE(LabelNamed(dialog, "text1022")->text(), QStringLiteral("Web Site:"));
    QVERIFY(!LabelNamed(dialog, "icon1017")->pixmap().isNull());
    const QColor blue(0, 0, 255);
    QCOMPARE(LabelNamed(dialog, "text1019")->palette().color(QPalette::WindowText), blue);
    QCOMPARE(LabelNamed(dialog, "text1018")->palette().color(QPalette::WindowText), blue);
    const QColor grey = LabelNamed(dialog, "text1024")->palette().color(QPalette::WindowText);
    QCOMPARE(grey, dialog.palette().color(QPalette::Disabled, QPalette::WindowText));
    QVERIFY(grey != dialog.palette().color(QPalette::Active, QPalette::WindowText));
    QCOMPARE(LabelNamed(dialog, "text1021")->palette().color(QPalette::WindowText),
             dialog.palette().color(QPalette::WindowText));
    const QImage shot = test::SaveScreenshot(dialog, QStringLiteral("dialogs_about"));
    QVERIFY(test::CountPixels(shot, LabelNamed(dialog, "text1019")->geometry(), blue, 60) > 10);
    QTest::mouseClick(dialog.Header()->DoneButton(), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
  }

  void quickHelpShowsThePageReadOnlyUntilDone() {
    HelpDialog dialog(QStringLiteral(ZUVEK_SOURCE_DIR "/data/zuvek-help.htm"), nullptr);
    dialog.resize(kDialogWidth, kDialogHeight);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.Header()->Caption()->text(), QStringLiteral("Zuvek Help"));
    QVERIFY(dialog.Page()->isReadOnly());
    QVERIFY(dialog.Page()->toPlainText().contains(QStringLiteral("Getting connected")));
    test::SaveScreenshot(dialog, QStringLiteral("dialogs_quick_help"));
    QTest::mouseClick(dialog.Header()->DoneButton(), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    // Without its page the window says where it looked.
    HelpDialog missing(QStringLiteral("/nonexistent/zuvek-help.htm"), nullptr);
    QVERIFY(missing.Page()->toPlainText().contains(QStringLiteral("/nonexistent/zuvek-help.htm")));
  }

  void trafficShowsKilobytesAndResets() {
    LoadCounters();
    CountSent(3000);
    CountReceived(1023);
    Traffic().receivedTotal += 10 * 1024;
    CTrafficDlg logic;
    TrafficDialog dialog(logic, nullptr);
    dialog.resize(360, 480);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Traffic Counter"));
    QCOMPARE(dialog.findChild<QGroupBox*>(QStringLiteral("sessionGroup"))->title(),
             QStringLiteral("Current Session"));
    QCOMPARE(dialog.findChild<QGroupBox*>(QStringLiteral("totalsGroup"))->title(),
             QStringLiteral("Totals"));
    QCOMPARE(dialog.Field(1026)->text(), QStringLiteral("2 KB"));
    QCOMPARE(dialog.Field(1027)->text(), QStringLiteral("0 KB"));
    QCOMPARE(dialog.Field(1028)->text(), QStringLiteral("2 KB"));
    QCOMPARE(dialog.Field(1029)->text(), QStringLiteral("10 KB"));
    QCOMPARE(dialog.Keys()->LeftKey()->text(), QStringLiteral("Done"));
    QCOMPARE(dialog.Keys()->RightMenu()->actions().at(0)->text(), QStringLiteral("Reset Counters"));
    test::SaveScreenshot(dialog, QStringLiteral("dialogs_traffic"));

    dialog.Keys()->RightMenu()->actions().at(0)->trigger();
    for (unsigned id = 1026; id <= 1029; ++id)
      QCOMPARE(dialog.Field(id)->text(), QStringLiteral("0 KB"));
    {
      CVORegistry reg(RegistryRoot::kCurrentUser, kZuvekKey);
      QCOMPARE(reg.ReadDword(u"send", kDwordNoWrite), 0u);
      QCOMPARE(reg.ReadDword(u"recv", kDwordNoWrite), 0u);
    }
    QVERIFY(dialog.isVisible());
    QTest::mouseClick(dialog.Keys()->LeftKey(), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
  }

  // Cancel answers Enter and Escape; trusting is reached with Tab and Space. The
  // server's texts are shown as they are, never as rich text.
  void certificateQuestionIsAnsweredFromTheKeyboard() {
    const CertificateTrustQuestion question{
        u"irc.example.net:6697",
        u"self-signed",
        {u"  Subject: O=Zuvek \\<b\\>Self,CN=irc.example.net", u"  Issuer: <b>Issuer</b>",
         u"  Valid from 2026-12-19 00:56:32 UTC to 2036-12-17 00:56:32 UTC",
         u"  SHA-256 fingerprint: 3F:A0:5B:12:9C:44:E1:07:6D:2B:88:90:AC:1F:5E:73:"
         u"C2:19:0B:EE:47:D6:31:8A:F0:62:95:DB:0C:7E:A4:58"}};
    const auto answer = [&](const std::function<void(CertificateDialog&)>& keys) {
      CertificateDialog dialog(question, nullptr);
      dialog.resize(kDialogWidth, kDialogHeight);
      dialog.show();
      dialog.activateWindow();
      if (!QTest::qWaitForWindowActive(&dialog)) return -1;
      keys(dialog);
      return dialog.isVisible() ? -2 : dialog.result();
    };
    QCOMPARE(answer([](CertificateDialog& d) {
               QCOMPARE(QApplication::focusWidget(), d.CancelButton());
               QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
             }),
             int(QDialog::Rejected));
    QCOMPARE(answer([](CertificateDialog&) {
               QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
             }),
             int(QDialog::Rejected));
    QCOMPARE(answer([](CertificateDialog& d) {
               QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
               QCOMPARE(QApplication::focusWidget(), d.TrustButton());
               QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
             }),
             int(QDialog::Accepted));

    CertificateDialog dialog(question, nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Certificate refused"));
    QCOMPARE(dialog.TrustButton()->text(),
             QStringLiteral("Trust this certificate for irc.example.net:6697"));
    auto* details = dialog.findChild<QLabel*>(QStringLiteral("details"));
    QCOMPARE(details->textFormat(), Qt::PlainText);
    QVERIFY(details->text().contains(QStringLiteral("Issuer: <b>Issuer</b>")));
    QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("question"))
                ->text()
                .startsWith(QStringLiteral(
                    "The certificate of irc.example.net:6697 was refused: self-signed.")));
    dialog.resize(kDialogWidth, kDialogHeight);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    test::SaveScreenshot(dialog, QStringLiteral("dialogs_certificate"));
  }

 private:
  std::unique_ptr<test::QtTestEnvironment> env_;
};

QTEST_MAIN(DialogsSmallTest)
#include "dialogs_small_test.moc"
