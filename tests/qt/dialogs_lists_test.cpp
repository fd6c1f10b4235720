// The two list dialogs: the users list (names, first selected, the nick menu on the bar and on
// a hold or the right button, "Paste") and the macros list (sorted entries, in-place editing,
// Enter that does not close, "Paste", "Add", "Delete").
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <memory>

#include "dialogs/macros.h"
#include "dialogs/users_list.h"
#include "qt/macros_dialog.h"
#include "qt/qt_text.h"
#include "qt/support/qt_test_env.h"
#include "qt/users_list_dialog.h"
#include "support/fake_input_line.h"

using namespace zuvek;

namespace {

QStringList Items(QTreeWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i) texts << list->topLevelItem(i)->text(0);
  return texts;
}

// The menu's entries as "text" (separators "-", submenus "text>" followed by their entries).
QStringList Entries(const QMenu* menu) {
  QStringList out;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) {
      out << QStringLiteral("-");
    } else if (action->menu() != nullptr) {
      out << action->text() + QLatin1Char('>');
      out << Entries(action->menu());
      out << QStringLiteral("<");
    } else {
      out << action->text();
    }
  }
  return out;
}

QAction* FindAction(const QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions()) {
    if (action->menu() != nullptr) {
      if (QAction* inner = FindAction(action->menu(), text)) return inner;
    } else if (action->text() == text) {
      return action;
    }
  }
  return nullptr;
}

void Show(QDialog& dialog) {
  dialog.resize(360, 480);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
}

// The macros list over "hi" and "/join #x", shown, its "Paste" going to `input`.
struct ShownMacrosList {
  ShownMacrosList() {
    logic.macroList = {u"hi", u"/join #x"};
    logic.pasteTarget = &input;
    dialog = std::make_unique<MacrosDialog>(logic, nullptr);
    Show(*dialog);
  }

  test::FakeInputLine input;
  CMacrosDlg logic;
  std::unique_ptr<MacrosDialog> dialog;
};

}  // namespace

class DialogsListsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { env_ = std::make_unique<test::QtTestEnvironment>(); }
  void cleanup() {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }

  void usersListShowsTheNamesWithTheFirstSelected() {
    const std::vector<std::u16string> names = {u"+Bob", u"@Ann", u"Cy"};
    test::FakeInputLine input;
    std::vector<std::pair<unsigned, std::u16string>> sent;
    CUsersDlg logic(names, input,
                    [&](unsigned c, std::u16string_view n) { sent.emplace_back(c, n); });
    UsersListDialog dialog(logic, nullptr);
    Show(dialog);

    QCOMPARE(dialog.windowTitle(), QStringLiteral("Users List"));
    QCOMPARE(dialog.Header()->DoneButton()->text(), QStringLiteral("Done"));
    QCOMPARE(dialog.List()->headerItem()->text(0), QStringLiteral("Available Users"));
    QCOMPARE(Items(dialog.List()),
             (QStringList{QStringLiteral("+Bob"), QStringLiteral("@Ann"), QStringLiteral("Cy")}));
    QCOMPARE(dialog.List()->currentItem(), dialog.List()->topLevelItem(0));
    QCOMPARE(dialog.Keys()->LeftKey()->text(), QStringLiteral("Paste"));
    QCOMPARE(dialog.Keys()->RightKey()->text(), QStringLiteral("Menu"));
    const QStringList menu = {
        QStringLiteral("Control>"), QStringLiteral("Op"),    QStringLiteral("DeOp"),
        QStringLiteral("-"),        QStringLiteral("Voice"), QStringLiteral("DeVoice"),
        QStringLiteral("-"),        QStringLiteral("Kick"),  QStringLiteral("Ban"),
        QStringLiteral("Kick/Ban"), QStringLiteral("<"),     QStringLiteral("-"),
        QStringLiteral("Info"),     QStringLiteral("WhoIs"), QStringLiteral("Query"),
        QStringLiteral("Version"),  QStringLiteral("-"),     QStringLiteral("Close")};
    QCOMPARE(Entries(dialog.Keys()->RightMenu()), menu);
    QCOMPARE(Entries(dialog.ContextMenu()), menu);
    test::SaveScreenshot(dialog, QStringLiteral("dialogs_users_list"));

    // The right button on a name selects it and opens the menu; an action goes out and the
    // dialog stays open.
    QTreeWidget* list = dialog.List();
    const QRect second = list->visualItemRect(list->topLevelItem(1));
    QContextMenuEvent event(QContextMenuEvent::Mouse, second.center(),
                            list->viewport()->mapToGlobal(second.center()));
    QApplication::sendEvent(list->viewport(), &event);
    QVERIFY(dialog.ContextMenu()->isVisible());
    QCOMPARE(list->currentItem(), list->topLevelItem(1));
    FindAction(dialog.ContextMenu(), QStringLiteral("Kick/Ban"))->trigger();
    QCOMPARE(sent.size(), size_t(1));
    QCOMPARE(sent[0].first, kCmdNickKickBan);
    QCOMPARE(sent[0].second, std::u16string(u"Ann"));
    QVERIFY(dialog.isVisible());
    dialog.ContextMenu()->close();

    // A long press does the same.
    const QRect third = list->visualItemRect(list->topLevelItem(2));
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, third.center());
    QTRY_VERIFY(dialog.ContextMenu()->isVisible());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, third.center());
    QCOMPARE(list->currentItem(), list->topLevelItem(2));
    FindAction(dialog.ContextMenu(), QStringLiteral("WhoIs"))->trigger();
    QCOMPARE(sent.back(), std::make_pair(kCmdNickWhois, std::u16string(u"Cy")));
    dialog.ContextMenu()->close();

    FindAction(dialog.Keys()->RightMenu(), QStringLiteral("Close"))->trigger();
    QVERIFY(!dialog.isVisible());
  }

  void usersListGreysTheAwayUsers() {
    const std::vector<std::u16string> names = {u"@Ann", u"Bob", u"Cy"};
    test::FakeInputLine input;
    CUsersDlg logic(names, input, {}, u"@+", {false, true});
    UsersListDialog dialog(logic, nullptr);
    Show(dialog);
    QTreeWidget* list = dialog.List();
    const QColor disabled = list->palette().color(QPalette::Disabled, QPalette::Text);
    QVERIFY(disabled != list->palette().color(QPalette::Active, QPalette::Text));
    QCOMPARE(list->topLevelItem(1)->data(0, Qt::ForegroundRole).value<QBrush>().color(), disabled);
    QVERIFY(!list->topLevelItem(2)->data(0, Qt::ForegroundRole).isValid());

    // Drawn so: the away row's darkest pixel is lighter than that of a row in the usual colour
    // (the first row is selected and drawn in the highlight colours, so it is left out).
    const QImage image = list->viewport()->grab().toImage();
    const auto darkest = [&](int row) {
      const QRect rect = list->visualItemRect(list->topLevelItem(row));
      int value = 255;
      for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
          value =
              std::min(value, qGray(image.pixel(x * image.width() / list->viewport()->width(),
                                                y * image.height() / list->viewport()->height())));
        }
      }
      return value;
    };
    QVERIFY2(darkest(1) > darkest(2) + 40,
             qPrintable(QStringLiteral("%1 %2").arg(darkest(1)).arg(darkest(2))));
  }

  void usersListPasteInsertsTheNickAndCloses() {
    const std::vector<std::u16string> names = {u"@Ann", u"Cy"};
    test::FakeInputLine input;
    input.SetText(u"hi ");
    input.SetSelection(3, 3);
    CUsersDlg logic(names, input, {});
    UsersListDialog dialog(logic, nullptr);
    Show(dialog);
    QTest::mouseClick(dialog.Keys()->LeftKey(), Qt::LeftButton);
    QCOMPARE(input.Text(), std::u16string(u"hi Ann"));
    QVERIFY(!dialog.isVisible());
  }

  void usersListEndsOnDoneAndEscape() {
    const std::vector<std::u16string> names = {u"Cy"};
    test::FakeInputLine input;
    CUsersDlg logic(names, input, {});
    UsersListDialog dialog(logic, nullptr);
    Show(dialog);
    QTest::keyClick(dialog.List(), Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    Show(dialog);
    QTest::mouseClick(dialog.Header()->DoneButton(), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
  }

  void macrosListEditsInPlaceAndEnterDoesNotClose() {
    ShownMacrosList macros;
    MacrosDialog& dialog = *macros.dialog;
    const CMacrosDlg& logic = macros.logic;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Macros List"));
    QCOMPARE(dialog.List()->headerItem()->text(0), QStringLiteral("Macros List"));
    QCOMPARE(Items(dialog.List()), (QStringList{QStringLiteral("/join #x"), QStringLiteral("hi")}));
    QCOMPARE(dialog.List()->currentItem(), dialog.List()->topLevelItem(0));
    QCOMPARE(dialog.Keys()->LeftKey()->text(), QStringLiteral("Paste"));
    QCOMPARE(Entries(dialog.Keys()->RightMenu()),
             (QStringList{QStringLiteral("Add"), QStringLiteral("-"), QStringLiteral("Edit"),
                          QStringLiteral("Delete"), QStringLiteral("Close")}));
    QCOMPARE(Entries(dialog.ContextMenu()),
             (QStringList{QStringLiteral("Paste"), QStringLiteral("-"), QStringLiteral("Add"),
                          QStringLiteral("Edit"), QStringLiteral("Delete")}));
    test::SaveScreenshot(dialog, QStringLiteral("dialogs_macros"));

    // "Add": an entry "empty" in its sorted place, open for editing.
    FindAction(dialog.Keys()->RightMenu(), QStringLiteral("Add"))->trigger();
    QCOMPARE(Items(dialog.List()), (QStringList{QStringLiteral("/join #x"), QStringLiteral("empty"),
                                                QStringLiteral("hi")}));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor != nullptr);
    QCOMPARE(editor->text(), QStringLiteral("empty"));
    QCOMPARE(editor->selectedText(), QStringLiteral("empty"));
    test::SaveScreenshot(dialog, QStringLiteral("dialogs_macros_editing"));
    QTest::keyClicks(editor, QStringLiteral("abc"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!logic.editingLabel);
    QVERIFY(dialog.isVisible());
    QTRY_COMPARE(Items(dialog.List()), (QStringList{QStringLiteral("/join #x"),
                                                    QStringLiteral("abc"), QStringLiteral("hi")}));
    QCOMPARE(dialog.List()->currentItem()->text(0), QStringLiteral("abc"));

    // An edit emptied keeps the old text.
    FindAction(dialog.Keys()->RightMenu(), QStringLiteral("Edit"))->trigger();
    editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor != nullptr);
    editor->clear();
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(Items(dialog.List()), (QStringList{QStringLiteral("/join #x"),
                                                    QStringLiteral("abc"), QStringLiteral("hi")}));

    // "Delete" at once; "Done" saves and closes.
    FindAction(dialog.Keys()->RightMenu(), QStringLiteral("Delete"))->trigger();
    QCOMPARE(Items(dialog.List()), (QStringList{QStringLiteral("/join #x"), QStringLiteral("hi")}));
    QTest::mouseClick(dialog.Header()->DoneButton(), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(logic.macroList, (std::vector<std::u16string>{u"/join #x", u"hi"}));
    CMacrosDlg stored;
    stored.LoadMacros();
    QCOMPARE(stored.macroList, (std::vector<std::u16string>{u"/join #x", u"hi"}));
  }

  void macrosListPastesTheSelectedMacro() {
    ShownMacrosList macros;
    MacrosDialog& dialog = *macros.dialog;
    dialog.List()->setCurrentItem(dialog.List()->topLevelItem(1));
    QTest::mouseClick(dialog.Keys()->LeftKey(), Qt::LeftButton);
    QCOMPARE(macros.input.Text(), std::u16string(u"hi"));
    QVERIFY(!dialog.isVisible());
  }

 private:
  std::unique_ptr<test::QtTestEnvironment> env_;
};

QTEST_MAIN(DialogsListsTest)
#include "dialogs_lists_test.moc"
