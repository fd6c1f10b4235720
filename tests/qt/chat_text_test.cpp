// Selecting, copying and finding in the real window: a drag over the chat view, Ctrl+C and
// the Tab menu's "Copy", and the find bar over the input line.
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "qt/find_bar.h"
#include "qt/support/app_test_case.h"
#include "qt/support/pointers.h"
#include "qt/support/qt_test_env.h"
#include "tabs/tab_bar.h"
#include "view/links.h"

using namespace zuvek;

// Stands in for the desktop's handler of a scheme: records what it is asked to open.
class UrlRecorder : public QObject {
  Q_OBJECT

 public Q_SLOTS:
  void open(const QUrl& url) { opened << url.toString(); }

 public:
  QStringList opened;
};

class ChatTextTest : public test::AppTestCase {
  Q_OBJECT

 private Q_SLOTS:
  void dragSelectsAndCopyPutsPlainTextOnTheClipboard() {
    app_->Tabs().AppendToTab(u"System", u"<font color=\"blue\">Ann </font>: <b>first</b> line");
    app_->Tabs().AppendToTab(u"System", u"second line &lt;here&gt;");
    ChatViewWidget& widget = app_->CurrentViewWidget();
    ChatView& view = widget.View();
    const QRect first = WordRect(view, u"first");
    const QRect here = WordRect(view, u"<here>");
    QVERIFY(!first.isEmpty() && !here.isEmpty());

    QTest::mousePress(&widget, Qt::LeftButton, {}, first.topLeft() + QPoint(1, 2));
    QTest::mouseMove(&widget, first.center() + QPoint(20, 0));
    QTest::mouseMove(&widget, here.topRight() + QPoint(-1, 2));
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, here.topRight() + QPoint(-1, 2));
    QCOMPARE(view.SelectedText(), std::u16string(u"first line\nsecond line <here>"));
    QVERIFY(app_->Input().text().isEmpty());  // a drag is no tap
    test::SaveScreenshot(*app_->window, QStringLiteral("selection"));

    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&app_->Input(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("first line\nsecond line <here>"));

    // The Tab menu offers "Copy" while something is selected.
    QGuiApplication::clipboard()->clear();
    app_->Main().OnTabMenuRequest({10, 10});
    QMenu* tabMenu = app_->Menus().Menu(MenuId::kTab);
    QTRY_VERIFY(tabMenu->isVisible());
    QVERIFY(app_->Menus().Action(MenuId::kTab, kCmdCopyText)->isEnabled());
    QVERIFY(!app_->Menus().Action(MenuId::kTab, kCmdCopyLink)->isEnabled());
    app_->Menus().Action(MenuId::kTab, kCmdCopyText)->trigger();
    tabMenu->hide();
    QTRY_COMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("first line\nsecond line <here>"));

    // A tap clears the selection and inserts its word, as before.
    test::Click(widget, first.center(), test::TouchScreen());
    QVERIFY(!view.HasSelection());
    QCOMPARE(app_->Input().text(), QStringLiteral("first "));
    // Ctrl+C with text selected in the input line copies that, not the view.
    app_->Input().selectAll();
    QTest::keyClick(&app_->Input(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("first "));
  }

  void linksAreDrawnOpenedOnAClickAndCopied() {
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "open");
    app_->Tabs().AppendToTab(u"System",
                             MessageTextToMarkup(u"see https://example.org/page. or www.example.com"));
    ChatViewWidget& widget = app_->CurrentViewWidget();
    ChatView& view = widget.View();
    const QRect link = WordRect(view, u"https://example.org/page");  // the stop is drawn apart
    const QRect www = WordRect(view, u"www.example.com");
    const QRect see = WordRect(view, u"see");
    QVERIFY(!link.isEmpty() && !www.isEmpty());
    test::SaveScreenshot(*app_->window, QStringLiteral("links"));

    QTest::mouseClick(&widget, Qt::LeftButton, {}, link.center());
    QTest::mouseClick(&widget, Qt::LeftButton, {}, www.center());
    QCOMPARE(recorder.opened, (QStringList{QStringLiteral("https://example.org/page"),
                                           QStringLiteral("http://www.example.com")}));
    QVERIFY(app_->Input().text().isEmpty());  // a link is opened, not inserted
    test::Click(widget, see.center(), test::TouchScreen());
    QCOMPARE(app_->Input().text(), QStringLiteral("see "));
    test::Click(widget, link.center(), test::TouchScreen());  // a tap opens a link too
    QCOMPARE(recorder.opened.size(), 3);

    // The Tab menu opened on a link offers "Copy Link".
    QContextMenuEvent event(QContextMenuEvent::Mouse, link.center(), widget.mapToGlobal(link.center()));
    QApplication::sendEvent(&widget, &event);
    QMenu* tabMenu = app_->Menus().Menu(MenuId::kTab);
    QTRY_VERIFY(tabMenu->isVisible());
    QVERIFY(app_->Menus().Action(MenuId::kTab, kCmdCopyLink)->isEnabled());
    app_->Menus().Action(MenuId::kTab, kCmdCopyLink)->trigger();
    tabMenu->hide();
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://example.org/page"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
  }

  void findBarCountsStepsAndCloses() {
    for (int i = 0; i < 30; ++i) {
      app_->Tabs().AppendToTab(u"System", i % 10 == 3 ? u"a Needle here" : u"hay");
    }
    QTest::keyClick(&app_->Input(), Qt::Key_F, Qt::ControlModifier);
    FindBar* bar = app_->window->Find();
    QVERIFY(bar != nullptr);
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->geometry(), app_->Input().geometry());
    QTest::keyClicks(bar->Query(), QStringLiteral("needle"));
    QCOMPARE(bar->Status()->text(), QStringLiteral("3 of 3"));
    ChatView& view = *app_->Tabs().CurrentView();
    QCOMPARE(view.FindHits().size(), size_t{3});
    QTest::keyClick(bar->Query(), Qt::Key_Return);
    QCOMPARE(bar->Status()->text(), QStringLiteral("2 of 3"));
    QTest::keyClick(bar->Query(), Qt::Key_F3);
    QCOMPARE(bar->Status()->text(), QStringLiteral("1 of 3"));
    QCOMPARE(view.ScrollOffset(), 0);  // the oldest hit is in view at the top
    QTest::keyClick(bar->Query(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(bar->Status()->text(), QStringLiteral("2 of 3"));
    test::SaveScreenshot(*app_->window, QStringLiteral("find"));
    QTest::keyClicks(bar->Query(), QStringLiteral("zzz"));
    QCOMPARE(bar->Status()->text(), QStringLiteral("No matches"));

    QTest::keyClick(bar->Query(), Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QVERIFY(view.FindHits().empty());
    // "Find..." in the Tab menu opens it again.
    app_->Main().OnCommand(kCmdFind);
    QVERIFY(bar->isVisible());
  }

 private:
  // The rectangle of the first drawn box of `word` in the view, in widget coordinates.
  static QRect WordRect(ChatView& view, std::u16string_view word) {
    view.TextPointAt({0, 0});  // collects the boxes of the words on screen
    for (const WordBox& box : view.WordBoxes()) {
      if (box.word == word) return QRect(QPoint(box.box.left, box.box.top), QPoint(box.box.right - 1, box.box.bottom - 1));
    }
    return {};
  }
};

QTEST_MAIN(ChatTextTest)
#include "chat_text_test.moc"
