// Every dialog opens from its menu command in the running window, modally over it, and the
// commands that fill the input line reach it.
#include <QMessageBox>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

#include "app/main_window.h"
#include "dialogs/macros.h"
#include "input/input_aids.h"
#include "qt/app_window.h"
#include "qt/help_dialog.h"
#include "qt/input_line_widget.h"
#include "qt/macros_dialog.h"
#include "qt/qt_dialogs.h"
#include "qt/support/app_test_case.h"
#include "qt/support/qt_test_env.h"
#include "qt/support/when_modal_shown.h"
#include "qt/users_list_dialog.h"
#include "tabs/tab_bar.h"

using namespace zuvek;
using test::WhenModalShown;

class DialogsFromMenusTest : public test::AppTestCase {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    app_ = std::make_unique<test::AppFixture>(std::make_unique<QtDialogs>(
        nullptr, [this]() -> MainWindow* { return app_ ? &app_->Main() : nullptr; }));
    QVERIFY(app_->Start());
  }

  void everyDialogOpensFromItsCommand() {
    app_->Main().tabs.CreateTab(u"#x");
    app_->Main().tabs.SelectTabByName(u"#x");
    const std::vector<std::pair<unsigned, QString>> commands = {
        {kCmdPreferences, QStringLiteral("preferences")},
        {kCmdUsersList, QStringLiteral("usersList")},
        {kCmdSelectMacros, QStringLiteral("macrosList")},
        {kCmdColours, QStringLiteral("colourPicker")},
        {kCmdAbout, QStringLiteral("about")},
        {kCmdTrafficCounter, QStringLiteral("traffic")},
        {kCmdQuickHelp, QStringLiteral("quickHelp")},
    };
    for (const auto& [command, name] : commands) {
      QCOMPARE(OpenAndClose(command), name);
    }
  }

  // Run from the build tree, the page is the build's own copy.
  void quickHelpShowsTheProgramsPage() {
    QString text;
    QObject guard;
    WhenModalShown(guard, [&text](QWidget* modal) {
      if (auto* dialog = qobject_cast<HelpDialog*>(modal)) text = dialog->Page()->toPlainText();
      QTest::keyClick(modal, Qt::Key_Escape);
    });
    app_->Main().OnCommand(kCmdQuickHelp);
    QVERIFY2(text.contains(QStringLiteral("Getting connected")), qPrintable(text));
  }

  void addToMacrosReachesTheMacrosList() {
    InputLineWidget& input = app_->Input();
    input.setText(QStringLiteral("hello"));
    app_->Main().OnCommand(kCmdAddToMacros);
    QVERIFY(app_->Main().macros != nullptr);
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
    app_->Main().OnCommand(kCmdSelectMacros);
    QCOMPARE(shown, QStringList{QStringLiteral("hello")});
    QCOMPARE(input.text(), QStringLiteral("hello"));
  }

  void usersListActionsGoToTheMainWindow() {
    MainWindow& main = app_->Main();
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

  // A link clicked in a chat line asks before it connects anywhere: Escape declines, Enter
  // connects (to a loopback port that refuses, as a server no slot names).
  void chatLinkAsksBeforeConnecting() {
    MainWindow& main = app_->Main();
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
      QString question;
      QObject guard;
      WhenModalShown(guard, [&question, key](QWidget* modal) {
        QVERIFY(QTest::qWaitForWindowExposed(modal));
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
          question = box->text();
          // What a link names is shown as it stands, never as markup.
          QCOMPARE(box->textFormat(), Qt::PlainText);
        }
        if (key == Qt::Key_Escape) {
          test::SaveScreenshot(*modal, QStringLiteral("dialogs_connect_question"));
        }
        QTest::keyClick(modal, key);
      });
      app_->window->OpenLink(u"irc://localhost:1/zuvek", LinkSource::kChatLine);
      QCOMPARE(question, QStringLiteral("Connect to localhost:1?"));
      const std::optional<ServerEntry> unsaved = main.networkContext.UnsavedServer();
      QCOMPARE(main.connecting, key == Qt::Key_Return);
      QCOMPARE(unsaved.has_value(), key == Qt::Key_Return);
      if (unsaved) QCOMPARE(unsaved->host, std::u16string(u"localhost"));
    }
    main.OnCommand(kCmdDisconnect);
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
    app_->Main().OnCommand(command);
    return name;
  }
};

QTEST_MAIN(DialogsFromMenusTest)
#include "dialogs_from_menus_test.moc"
