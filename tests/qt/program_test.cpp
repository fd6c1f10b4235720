// The program as a desktop and a shell meet it: its command line, answered without a display,
// and its desktop entry, checked by the freedesktop validator when that is installed.
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "qt/support/qt_test_env.h"

using namespace zuvek;

namespace {

// The environment of a shell with no display at all.
QProcessEnvironment WithoutDisplay() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    environment.remove(QString::fromLatin1(name));
  }
  return environment;
}

}  // namespace

class ProgramTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { env_ = std::make_unique<test::QtTestEnvironment>(); }

  void commandLineWithoutADisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");       // on stdout
    QTest::addColumn<QString>("errors");       // on stderr
    QTest::addColumn<QStringList>("missing");  // in neither
    QTest::newRow("version") << QStringList{"--version"} << 0 << "zuvek " ZUVEK_VERSION "\n"
                             << "" << QStringList{};
    QTest::newRow("short version") << QStringList{"-v"} << 0 << "zuvek " ZUVEK_VERSION "\n"
                                   << "" << QStringList{};
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--connect"
                          << "" << QStringList{"sizes", "write-icons", "platform", "help-all"};
    QTest::newRow("help after a Qt option")
        << QStringList{"-platform", "offscreen", "-h"} << 0 << "--version"
        << "" << QStringList{};
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                    << "Unknown option 'bogus'" << QStringList{};
    QTest::newRow("unknown option beside help") << QStringList{"--help", "--bogus"} << 2 << ""
                                                << "bogus" << QStringList{"--connect"};
    QTest::newRow("extra argument") << QStringList{"--connect", "irc.example.org"} << 2 << ""
                                    << "Unexpected argument: irc.example.org" << QStringList{};
    QTest::newRow("icon size that is none")
        << QStringList{"--write-icons", "/nonexistent", "big"} << 2 << ""
        << "Not an icon size: big" << QStringList{};
  }
  void commandLineWithoutADisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, errors);
    QFETCH(QStringList, missing);
    QProcess program;
    program.setProcessEnvironment(WithoutDisplay());
    program.start(QStringLiteral(ZUVEK_QT_BINARY_DIR "/zuvek"), arguments);
    QVERIFY(program.waitForFinished(20000));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == exitCode, qPrintable(out + err));
    QVERIFY2(out.contains(output), qPrintable(out));
    QVERIFY2(err.contains(errors), qPrintable(err));
    if (exitCode == 0) QVERIFY2(err.isEmpty(), qPrintable(err));
    for (const QString& text : missing) QVERIFY2(!(out + err).contains(text), qPrintable(text));
  }

  void desktopEntryIsValid() {
    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty()) QSKIP("desktop-file-validate is not installed");
    QProcess check;
    check.start(validator, {QStringLiteral(ZUVEK_SOURCE_DIR "/data/zuvek.desktop")});
    QVERIFY(check.waitForFinished(20000));
    const QString report =
        QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
    QVERIFY2(check.exitCode() == 0, qPrintable(report));
    // Hints are not errors, but each points at something a desktop may read wrongly.
    QVERIFY2(report.isEmpty(), qPrintable(report));
  }

 private:
  std::unique_ptr<test::QtTestEnvironment> env_;
};

QTEST_MAIN(ProgramTest)
#include "program_test.moc"
