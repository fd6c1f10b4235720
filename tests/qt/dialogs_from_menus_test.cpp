// Every dialog opens from its menu command in the running window, modally over it, and the
// commands that fill the input line reach it.
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "app/main_window.h"
#include "dialogs/macros.h"
#include "input/input_aids.h"
#include "qt/app_window.h"
#include "qt/input_line_widget.h"
#include "qt/macros_dialog.h"
#include "qt/qt_dialogs.h"
#include "qt/qt_ui_thread.h"
#include "qt/support/qt_test_env.h"
#include "qt/users_list_dialog.h"
#include "tabs/tab_bar.h"

using namespace zuvek;

namespace {

// Calls `act` with the modal dialog once one is up. A zero-time timer may fire before the
// dialog's own loop has shown it on a loaded machine, so this polls until it appears.
template <typename Act>
void WhenModalShown(QObject& guard, Act act) {
  auto* poll = new QTimer(&guard);
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, act]() mutable {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr || !dialog->isVisible()) return;
    poll->stop();
    act(dialog);
  });
  poll->start();
}

}  // namespace

class DialogsFromMenusTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { env_ = std::make_unique<test::QtTestEnvironment>(); }
  void init() {
    ui_ = std::make_unique<QtUiThread>();
    window_ = std::make_unique<AppWindow>(
        *ui_, std::make_unique<QtDialogs>(nullptr, [this]() -> MainWindow* {
          return window_ ? &window_->Main() : nullptr;
        }));
    QVERIFY(window_->Start());
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }
  void cleanup() {
    window_->Destroy();
    // The window's end asked the application to quit. Once that runs, Qt ends every later
    // event loop at once, the next tests' dialog loops too, so drop it before Shutdown's
    // own loop could run it.
    QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    window_->Shutdown();
    window_.reset();
    ui_.reset();
  }

  void everyDialogOpensFromItsCommand() {
    window_->Main().tabs.CreateTab(u"#x");
    window_->Main().tabs.SelectTabByName(u"#x");
    const std::vector<std::pair<unsigned, QString>> commands = {
        {kCmdPreferences, QStringLiteral("preferences")},
        {kCmdUsersList, QStringLiteral("usersList")},
        {kCmdSelectMacros, QStringLiteral("macrosList")},
        {kCmdColours, QStringLiteral("colourPicker")},
        {kCmdAbout, QStringLiteral("about")},
        {kCmdTrafficCounter, QStringLiteral("traffic")},
    };
    for (const auto& [command, name] : commands) {
      QCOMPARE(OpenAndClose(command), name);
    }
  }

  void addToMacrosReachesTheMacrosList() {
    InputLineWidget& input = *window_->Input();
    input.setText(QStringLiteral("hello"));
    window_->Main().OnCommand(kCmdAddToMacros);
    QVERIFY(window_->Main().macros != nullptr);
    QStringList shown;
    QObject guard;  // a timer that did not fire in time goes with it
    WhenModalShown(guard, [&shown](QWidget* modal) {
      auto* dialog = qobject_cast<MacrosDialog*>(modal);
      if (dialog == nullptr) return;
      for (int i = 0; i < dialog->List()->topLevelItemCount(); ++i) {
        shown << dialog->List()->topLevelItem(i)->text(0);
      }
      // "Paste" puts it back into the input line and closes.
      dialog->List()->setCurrentItem(dialog->List()->topLevelItem(0));
      dialog->Command(kCmdDialogPaste);
    });
    input.clear();
    window_->Main().OnCommand(kCmdSelectMacros);
    QCOMPARE(shown, QStringList{QStringLiteral("hello")});
    QCOMPARE(input.text(), QStringLiteral("hello"));
  }

  void usersListActionsGoToTheMainWindow() {
    MainWindow& main = window_->Main();
    main.tabs.CreateTab(u"#x");
    main.tabs.SelectTabByName(u"#x");
    QString current;
    QObject guard;
    WhenModalShown(guard, [&](QWidget* modal) {
      auto* dialog = qobject_cast<UsersListDialog*>(modal);
      if (dialog == nullptr) return;
      // An empty list (no names reply yet): actions have no nickname and do nothing.
      dialog->Command(kCmdNickQuery);
      current = QString::fromStdU16String(main.tabs.CurrentTabName());
      dialog->Command(kCmdUsersClose);
    });
    main.OnCommand(kCmdUsersList);
    QCOMPARE(current, QStringLiteral("#x"));
  }

 private:
  // Runs the command; the dialog it opens is screenshotted and closed. Its object name.
  QString OpenAndClose(unsigned command) {
    QString name;
    QObject guard;
    WhenModalShown(guard, [&name, command](QWidget* dialog) {
      name = dialog->objectName();
      QVERIFY(QTest::qWaitForWindowExposed(dialog));
      test::SaveScreenshot(*dialog, QStringLiteral("dialogs_from_menu_%1").arg(command));
      QTest::keyClick(dialog, Qt::Key_Escape);
    });
    window_->Main().OnCommand(command);
    return name;
  }

  std::unique_ptr<test::QtTestEnvironment> env_;
  std::unique_ptr<QtUiThread> ui_;
  std::unique_ptr<AppWindow> window_;
};

QTEST_MAIN(DialogsFromMenusTest)
#include "dialogs_from_menus_test.moc"
