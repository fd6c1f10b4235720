#include "qt/qt_application.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include "qt/app_window.h"
#include "qt/qt_icon.h"
#include "qt/qt_locale.h"
#include "qt/qt_shell.h"
#include "qt/qt_ui_thread.h"
#include "qt/single_instance.h"

namespace zuvek {

int RunApplication(int argc, char** argv) {
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("zuvek"));
  QCoreApplication::setApplicationVersion(QStringLiteral(ZUVEK_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("zuvek"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Zuvek, an IRC client"));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption connectOption(QStringLiteral("connect"),
                                         QStringLiteral("Connect to the selected server at once."));
  const QCommandLineOption iconsOption(
      QStringLiteral("write-icons"),
      QStringLiteral("Write the program's icon as zuvek-<size>.png for each size and end."),
      QStringLiteral("folder"));
  parser.addOption(connectOption);
  parser.addOption(iconsOption);
  parser.addPositionalArgument(QStringLiteral("sizes"), QStringLiteral("Icon sizes."));
  parser.process(app);

  if (parser.isSet(iconsOption)) {
    QList<int> sizes;
    for (const QString& size : parser.positionalArguments()) sizes << size.toInt();
    return WriteProgramIcons(parser.value(iconsOption), sizes) ? 0 : 1;
  }

  AppWindow* running = nullptr;
  SingleInstance instance([&running] {
    if (running) running->Shell().BringToFront();
  });
  if (instance.AnotherIsRunning()) return 0;

  QtLocale locale;
  SetLocale(&locale);
  int code = 0;
  {
    QtUiThread ui;
    AppWindow window(ui);
    running = &window;
    if (window.Start()) {
      if (parser.isSet(connectOption)) {
        QTimer::singleShot(0, &window, [&window] { window.Main().OnCommand(kCmdConnect); });
      }
      code = QApplication::exec();
    } else {
      // A window that could not be made asked for the quit; there is nothing to run.
      code = 0;
    }
    running = nullptr;
    window.Shutdown();
  }
  SetLocale(nullptr);
  return code;
}

}  // namespace zuvek
