#include "qt/qt_application.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <cstdio>

#include "app/irc_link.h"
#include "app/menu_commands.h"
#include "qt/app_window.h"
#include "qt/qt_icon.h"
#include "qt/qt_locale.h"
#include "qt/qt_shell.h"
#include "qt/qt_text.h"
#include "qt/qt_ui_thread.h"
#include "qt/single_instance.h"
#include "store/preferences.h"

namespace zuvek {
namespace {

// What the command line asks for.
struct CommandLine {
  bool connect = false;
  QString link;  // an irc:// or ircs:// link to open (the desktop's handler for them)
  QString iconFolder;  // --write-icons: write the icons there and end
  QList<int> iconSizes;
};

// Qt's own options, which QGuiApplication and QApplication take out of the arguments when they
// start; the command line is read before that (it must be, without a display), so they pass.
constexpr const char* kQtValueOptions[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
    "style",       "stylesheet",         "qmljsdebugger"};
constexpr const char* kQtFlagOptions[] = {"reverse", "widgetcount"};

enum class Parsed { kRun, kDone, kError };

// Reads the command line; --help and --version are answered here, on the standard output.
// Needs an application object, but no display.
Parsed ParseCommandLine(CommandLine& line) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Zuvek, an IRC client"));
  parser.addPositionalArgument(QStringLiteral("link"),
                               QStringLiteral("An irc:// or ircs:// link to open."),
                               QStringLiteral("[link]"));
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                      QStringLiteral("Show this help and end."));
  const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                         QStringLiteral("Show the version and end."));
  const QCommandLineOption connectOption(QStringLiteral("connect"),
                                         QStringLiteral("Connect to the selected server at once."));
  // For the build: the icon for each size given after the options, as zuvek-<size>.png.
  QCommandLineOption iconsOption(QStringLiteral("write-icons"), QString(),
                                 QStringLiteral("folder"));
  iconsOption.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOptions({helpOption, versionOption, connectOption, iconsOption});
  for (const char* name : kQtValueOptions) {
    QCommandLineOption qt(QString::fromLatin1(name), QString(), QStringLiteral("value"));
    qt.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(qt);
  }
  for (const char* name : kQtFlagOptions) {
    QCommandLineOption qt(QString::fromLatin1(name));
    qt.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(qt);
  }

  QString error;
  if (!parser.parse(QCoreApplication::arguments())) {
    error = parser.errorText();
  } else if (parser.isSet(helpOption)) {
    std::fputs(qPrintable(parser.helpText()), stdout);
    return Parsed::kDone;
  } else if (parser.isSet(versionOption)) {
    std::printf("zuvek %s\n", ZUVEK_VERSION);
    return Parsed::kDone;
  } else if (parser.isSet(iconsOption)) {
    line.iconFolder = parser.value(iconsOption);
    for (const QString& size : parser.positionalArguments()) {
      bool number = false;
      line.iconSizes << size.toInt(&number);
      if (!number || line.iconSizes.last() <= 0)
        error = QStringLiteral("Not an icon size: ") + size;
    }
  } else if (const QStringList rest = parser.positionalArguments(); !rest.isEmpty()) {
    if (rest.size() == 1 && ParseIrcLink(ToU16(rest.constFirst()))) {
      line.link = rest.constFirst();
    } else {
      error = QStringLiteral("Unexpected argument: ") + rest.constLast();
    }
  }
  if (!error.isEmpty()) {
    std::fprintf(stderr, "zuvek: %s\nTry 'zuvek --help' for more information.\n",
                 qPrintable(error));
    return Parsed::kError;
  }
  line.connect = parser.isSet(connectOption);
  return Parsed::kRun;
}

}  // namespace

int RunApplication(int argc, char** argv) {
  CommandLine line;
  {
    const QCoreApplication reading(argc, argv);
    switch (ParseCommandLine(line)) {
      case Parsed::kDone:
        return 0;
      case Parsed::kError:
        return 2;  // a usage error, as command-line programs report one
      case Parsed::kRun:
        break;
    }
  }

  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("zuvek"));
  QCoreApplication::setApplicationVersion(QStringLiteral(ZUVEK_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("zuvek"));

  if (!line.iconFolder.isEmpty()) {
    return WriteProgramIcons(line.iconFolder, line.iconSizes) ? 0 : 1;
  }

  AppWindow* running = nullptr;
  SingleInstance instance([&running](const QString& link) {
    if (!running) return;
    running->Shell().BringToFront();
    if (!link.isEmpty()) running->OpenLink(ToU16(link), LinkSource::kProgramArguments);
  });
  if (instance.AnotherIsRunning(line.link)) return 0;

  QtLocale locale;
  SetLocale(&locale);
  // Before the settings are loaded: the passwords live in the desktop's keyring when it has one.
  UsePasswordKeyring(OpenSecretServiceKeyring());
  int code = 0;
  {
    QtUiThread ui;
    AppWindow window(ui);
    running = &window;
    if (window.Start()) {
      if (!line.link.isEmpty()) {
        QTimer::singleShot(0, &window, [&window, &line] {
          window.OpenLink(ToU16(line.link), LinkSource::kProgramArguments);
        });
      } else if (line.connect) {
        QTimer::singleShot(0, &window, [&window] { window.Main().OnCommand(kCmdConnect); });
      } else {
        QTimer::singleShot(0, &window, [&window] { OfferStartPage(window.Main()); });
      }
      code = QApplication::exec();
    } else {
      // A window that could not be made asked for the quit; there is nothing to run.
      code = 0;
    }
    running = nullptr;
    window.Shutdown();
    // The keyring's calls end while the UI thread they may report to still exists.
    UsePasswordKeyring(nullptr);
  }
  SetLocale(nullptr);
  return code;
}

}  // namespace zuvek
