// The input line: the core's key rules, the "Edit" menu's enable rules on a hold, the right
// button and the menu key, insertions from the menus as undoable edits, and the history.
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <functional>

#include "input/input_aids.h"
#include "qt/support/app_test_case.h"
#include "qt/support/qt_test_env.h"
#include "qt/support/when_modal_shown.h"

using namespace zuvek;

namespace {

struct EditStates {
  bool undo, cut, copy, paste, deleteSelection, selectAll;
};

}  // namespace

class InputLineWidgetTest : public test::AppTestCase {
  Q_OBJECT

 private Q_SLOTS:
  void enterSendsAndNeverInsertsALineBreak() {
    InputLineWidget& input = app_->Input();
    QTest::keyClick(&input, Qt::Key_Return);
    QVERIFY(input.text().isEmpty());
    QCOMPARE(Item(kCmdLastMessages[0])->text(), QStringLiteral("<empty>"));
    // Plain text in "System" is refused with a beep: the line stays as typed, no line break.
    QTest::keyClicks(&input, QStringLiteral("zero"));
    QTest::keyClick(&input, Qt::Key_Return);
    QCOMPARE(input.text(), QStringLiteral("zero"));
    input.clear();
    app_->OpenTabs({u"bob"}, 1);
    for (const char* line : {"one", "two", "three"}) {
      QTest::keyClicks(&input, QLatin1String(line));
      QTest::keyClick(&input, line[1] == 'w' ? Qt::Key_Enter : Qt::Key_Return);
      QVERIFY(input.text().isEmpty());
    }
    // The history has them newest on top, then "zero", and the rest read "<empty>".
    QCOMPARE(Item(kCmdLastMessages[0])->text(), QStringLiteral("three"));
    QCOMPARE(Item(kCmdLastMessages[1])->text(), QStringLiteral("two"));
    QCOMPARE(Item(kCmdLastMessages[2])->text(), QStringLiteral("one"));
    QCOMPARE(Item(kCmdLastMessages[3])->text(), QStringLiteral("zero"));
    QVERIFY(Item(kCmdLastMessages[3])->isEnabled());
    QCOMPARE(Item(kCmdLastMessages[4])->text(), QStringLiteral("<empty>"));
    QVERIFY(!Item(kCmdLastMessages[4])->isEnabled());
    // Choosing an item replaces what was typed, without sending it.
    QTest::keyClicks(&input, QStringLiteral("draft"));
    Item(kCmdLastMessages[1])->trigger();
    QTRY_COMPARE(input.text(), QStringLiteral("two"));
  }

  void leftAndRightSwitchTabsOnlyWhenEmpty() {
    app_->OpenTabs({u"#a", u"#b"}, 1);
    InputLineWidget& input = app_->Input();
    QTest::keyClick(&input, Qt::Key_Right);
    QCOMPARE(app_->Tabs().CurrentIndex(), 2);
    QTest::keyClick(&input, Qt::Key_Right);
    QCOMPARE(app_->Tabs().CurrentIndex(), 2);  // no wrapping
    QTest::keyClick(&input, Qt::Key_Left);
    QCOMPARE(app_->Tabs().CurrentIndex(), 1);
    QTest::keyClicks(&input, QStringLiteral("ab"));
    QTest::keyClick(&input, Qt::Key_Left);
    QCOMPARE(app_->Tabs().CurrentIndex(), 1);
    QCOMPARE(input.cursorPosition(), 1);
    QTest::keyClick(&input, Qt::Key_Right);
    QCOMPARE(input.cursorPosition(), 2);
    QCOMPARE(app_->Tabs().CurrentIndex(), 1);
    // Shift+Left still selects.
    QTest::keyClick(&input, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(input.selectedText(), QStringLiteral("b"));
  }

  void desktopKeysReachTheCore() {
    // The key table: each key with its modifiers, pressed for real in the line.
    struct Case {
      int key;
      Qt::KeyboardModifiers modifiers;
      InputKey input;
    };
    const Case cases[] = {
        {Qt::Key_Tab, Qt::NoModifier, InputKey::kComplete},
        {Qt::Key_PageUp, Qt::NoModifier, InputKey::kPageUp},
        {Qt::Key_PageDown, Qt::NoModifier, InputKey::kPageDown},
        {Qt::Key_Home, Qt::ControlModifier, InputKey::kTop},
        {Qt::Key_End, Qt::ControlModifier, InputKey::kBottom},
        {Qt::Key_Up, Qt::ControlModifier, InputKey::kOlderLine},
        {Qt::Key_Down, Qt::ControlModifier, InputKey::kNewerLine},
        {Qt::Key_Tab, Qt::ControlModifier, InputKey::kNextTab},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, InputKey::kPreviousTab},
        {Qt::Key_1, Qt::AltModifier, InputKey::kTab1},
        {Qt::Key_9, Qt::AltModifier, InputKey::kTab9},
        {Qt::Key_W, Qt::ControlModifier, InputKey::kCloseTab},
        {Qt::Key_F, Qt::ControlModifier, InputKey::kFind},
        {Qt::Key_Return, Qt::ShiftModifier, InputKey::kEnter},
        {Qt::Key_Left, Qt::ShiftModifier, InputKey::kOther},  // still selects
        {Qt::Key_Home, Qt::NoModifier, InputKey::kOther},     // still moves the caret
        {Qt::Key_W, Qt::NoModifier, InputKey::kOther},
    };
    for (const Case& c : cases) {
      QCOMPARE(InputLineWidget::KeyOf(c.key, c.modifiers), c.input);
    }
    // Through the window: Alt+2 selects the second tab, Ctrl+Tab the next, Ctrl+W closes a
    // private conversation's tab at once, Tab completes its nickname.
    app_->OpenTabs({u"#a", u"bob"}, 0);
    InputLineWidget& input = app_->Input();
    QTest::keyClick(&input, Qt::Key_2, Qt::AltModifier);
    QCOMPARE(app_->Tabs().CurrentIndex(), 1);
    QTest::keyClick(&input, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(app_->Tabs().CurrentTabName(), std::u16string(u"bob"));
    QTest::keyClicks(&input, QStringLiteral("b"));
    QTest::keyClick(&input, Qt::Key_Tab);
    QCOMPARE(input.text(), QStringLiteral("bob: "));
    QTest::keyClick(&input, Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(app_->Tabs().FindTab(u"bob"), -1);
  }

  void editMenuEnableRules() {
    InputLineWidget& input = app_->Input();
    QApplication::clipboard()->setText(QStringLiteral("clip"));
    // Empty line: only Paste (and the codes popup); Undo until an edit was made.
    CheckEditMenu(ByRightClick, {false, false, false, true, false, false});
    QTest::keyClicks(&input, QStringLiteral("abc"));
    // Text, nothing selected.
    CheckEditMenu(ByHold, {true, false, false, true, false, true});
    // Part selected.
    input.setSelection(1, 1);
    CheckEditMenu(ByMenuKey, {true, true, true, true, true, true});
    // All selected: no Select All.
    input.selectAll();
    CheckEditMenu(ByRightClick, {true, true, true, true, true, false});
    test::SaveScreenshot(*app_->window, QStringLiteral("input_line_edit_menu"));
  }

  void editMenuCommandsAct() {
    InputLineWidget& input = app_->Input();
    QTest::keyClicks(&input, QStringLiteral("hello world"));
    input.setSelection(6, 5);
    Trigger(MenuId::kEdit, kCmdCut);
    QTRY_COMPARE(input.text(), QStringLiteral("hello "));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("world"));
    Trigger(MenuId::kEdit, kCmdPaste);
    QTRY_COMPARE(input.text(), QStringLiteral("hello world"));
    Trigger(MenuId::kEdit, kCmdSelectAll);
    QTRY_COMPARE(input.selectedText(), QStringLiteral("hello world"));
    Trigger(MenuId::kEdit, kCmdDelete);
    QTRY_VERIFY(input.text().isEmpty());
    Trigger(MenuId::kEdit, kCmdUndo);
    QTRY_COMPARE(input.text(), QStringLiteral("hello world"));
  }

  void insertionsAreUndoableEdits() {
    InputLineWidget& input = app_->Input();
    QTest::keyClicks(&input, QStringLiteral("say word"));
    input.setSelection(4, 4);
    // "&Bold" over a selected word replaces it; Undo brings the word back.
    Trigger(MenuId::kEdit, kCmdBold);
    QTRY_COMPARE(input.text(), QStringLiteral("say \x02"));
    input.undo();
    QCOMPARE(input.text(), QStringLiteral("say word"));
    // "/join" at the caret inserts the short form.
    input.setCursorPosition(0);
    Trigger(MenuId::kCommands, kCmdInsertJoin);
    QTRY_COMPARE(input.text(), QStringLiteral("/j say word"));
    input.undo();
    QCOMPARE(input.text(), QStringLiteral("say word"));
    // The codes from the "Commands" menu too, each its own step.
    input.end(false);
    Trigger(MenuId::kCommands, kCmdUnderline);
    QTRY_COMPARE(input.text(), QStringLiteral("say word\x1f"));
    Trigger(MenuId::kCommands, kCmdNormal);
    QTRY_COMPARE(input.text(), QStringLiteral("say word\x1f\x0f"));
    input.undo();
    QCOMPARE(input.text(), QStringLiteral("say word\x1f"));
  }

  // The line shows what it will send: pasted line breaks never become blanks in it. Every way
  // of pasting sends several lines each on its own; one line goes into the line. (The middle
  // button's selection paste takes the same way; the offscreen platform has no selection.)
  void everyPasteRouteSendsSeveralLinesEachOnItsOwn() {
    app_->OpenTabs({u"bob"}, 1);
    InputLineWidget& input = app_->Input();
    QClipboard* clipboard = QApplication::clipboard();
    const auto drop = [&input](const QString& text) {
      QMimeData data;
      data.setText(text);
      const QPoint at(4, input.height() / 2);
      // The drop reaches the widget the drag entered.
      QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&input, &enter);
      QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&input, &event);
    };
    const std::function<void()> routes[] = {
        [&] { QTest::keyClick(&input, Qt::Key_V, Qt::ControlModifier); },
        [&] { QTest::keyClick(&input, Qt::Key_Insert, Qt::ShiftModifier); },
        [&] {
          Trigger(MenuId::kEdit, kCmdPaste);
          QCoreApplication::processEvents();
        },
        [&] { drop(QStringLiteral("one\ntwo")); },
    };
    for (const auto& route : routes) {
      clipboard->setText(QStringLiteral("one\ntwo"));
      const size_t before = BobLines();
      route();
      QTRY_COMPARE(BobLines(), before + 2);
      QVERIFY(LastBobLine(1).endsWith(QStringLiteral(": one")));
      QVERIFY(LastBobLine(0).endsWith(QStringLiteral(": two")));
      QVERIFY(input.text().isEmpty());
    }
    // One line goes into the line at the caret, its line break left behind.
    clipboard->setText(QStringLiteral("solo\n"));
    QTest::keyClicks(&input, QStringLiteral("a  b"));
    input.setCursorPosition(2);
    const size_t before = BobLines();
    QTest::keyClick(&input, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(input.text(), QStringLiteral("a solo b"));
    QCOMPARE(BobLines(), before);
  }

  // More than five lines ask first; Escape keeps the line as it was, Enter sends them.
  void aLongPasteAsksAndEscapeKeepsTheText() {
    app_->OpenTabs({u"bob"}, 1);
    InputLineWidget& input = app_->Input();
    QApplication::clipboard()->setText(QStringLiteral("1\n2\n3\n4\n5\n6\n"));
    QTest::keyClicks(&input, QStringLiteral("draft "));
    QString question;
    QObject guard;
    test::WhenModalShown(guard, [&question](QWidget* box) {
      if (auto* message = qobject_cast<QMessageBox*>(box)) question = message->text();
      test::SaveScreenshot(*box, QStringLiteral("paste_question"));
      QTest::keyClick(box, Qt::Key_Escape);
    });
    const size_t before = BobLines();
    QTest::keyClick(&input, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(question, QStringLiteral("Send 6 lines to bob?"));
    QCOMPARE(input.text(), QStringLiteral("draft "));
    QCOMPARE(BobLines(), before);

    QObject again;
    test::WhenModalShown(again, [](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
    QTest::keyClick(&input, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(BobLines(), before + 6);
    QVERIFY(LastBobLine(5).endsWith(QStringLiteral(": draft 1")));
    QVERIFY(input.text().isEmpty());
  }

  void selectionPortClampsAndReplaces() {
    InputLineWidget& input = app_->Input();
    input.SetText(u"abcdef");
    QCOMPARE(input.cursorPosition(), 6);
    input.SetSelection(0, 65535);
    const TextSelection all = input.Selection();
    QCOMPARE(all.start, 0);
    QCOMPARE(all.end, 6);
    input.SetSelection(2, 4);
    input.ReplaceSelection(u"XY");
    QCOMPARE(input.text(), QStringLiteral("abXYef"));
    const TextSelection caret = input.Selection();
    QCOMPARE(caret.start, 4);
    QCOMPARE(caret.end, 4);
    QVERIFY(input.CanUndo());
    input.Undo();
    QCOMPARE(input.text(), QStringLiteral("abcdef"));
  }

 private:
  enum Opening { ByHold, ByRightClick, ByMenuKey };

  QAction* Item(unsigned command) const { return app_->Menus().Action(MenuId::kCommands, command); }

  void Trigger(MenuId menu, unsigned command) { app_->Menus().Action(menu, command)->trigger(); }

  // The query tab "bob" (index 1): how many lines it has, and the n-th from the end as text.
  size_t BobLines() const { return app_->Tabs().Tab(1).view->Lines().size(); }
  QString LastBobLine(size_t fromEnd) const {
    const auto& lines = app_->Tabs().Tab(1).view->Lines();
    return QString::fromStdU16String(lines[lines.size() - 1 - fromEnd].Text());
  }

  void CheckEditMenu(Opening opening, EditStates expected) {
    InputLineWidget& input = app_->Input();
    QMenu* edit = app_->Menus().Menu(MenuId::kEdit);
    const QPoint point(10, input.height() / 2);
    // A press would move the caret and drop the selection; keep them.
    const int start = input.selectionStart(), length = input.selectedText().size();
    const int caret = input.cursorPosition();
    if (opening == ByHold) {
      QTest::mousePress(&input, Qt::LeftButton, {}, point);
      QTRY_VERIFY(edit->isVisible());
      QTest::mouseRelease(&input, Qt::LeftButton, {}, point);
    } else {
      if (start >= 0) input.setSelection(start, length);
      const auto reason =
          opening == ByMenuKey ? QContextMenuEvent::Keyboard : QContextMenuEvent::Mouse;
      QContextMenuEvent event(reason, point, input.mapToGlobal(point));
      QApplication::sendEvent(&input, &event);
      QTRY_VERIFY(edit->isVisible());
    }
    QtMenus& menus = app_->Menus();
    QCOMPARE(menus.Action(MenuId::kEdit, kCmdUndo)->isEnabled(), expected.undo);
    QCOMPARE(menus.Action(MenuId::kEdit, kCmdCut)->isEnabled(), expected.cut);
    QCOMPARE(menus.Action(MenuId::kEdit, kCmdCopy)->isEnabled(), expected.copy);
    QCOMPARE(menus.Action(MenuId::kEdit, kCmdPaste)->isEnabled(), expected.paste);
    QCOMPARE(menus.Action(MenuId::kEdit, kCmdDelete)->isEnabled(), expected.deleteSelection);
    QCOMPARE(menus.Action(MenuId::kEdit, kCmdSelectAll)->isEnabled(), expected.selectAll);
    QVERIFY(menus.Action(MenuId::kEdit, kCmdBold)->isEnabled());
    edit->hide();
    if (start >= 0) {
      input.setSelection(start, length);
    } else {
      input.setCursorPosition(caret);
    }
  }
};

QTEST_MAIN(InputLineWidgetTest)
#include "input_line_widget_test.moc"
