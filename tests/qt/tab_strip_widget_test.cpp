// The tab strip: painted with the strip's exact colours, a tap selects the tab under it (the
// gap after a box included), a hold or the right button opens the "Tab" menu for the current
// tab, and unread names are red until their tab is selected.
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include "qt/support/app_test_case.h"
#include "qt/support/qt_test_env.h"
#include "tabs/tab_bar.h"

using namespace zuvek;

class TabStripWidgetTest : public test::AppTestCase {
  Q_OBJECT

 private Q_SLOTS:
  void tapSelectsTheTabUnderIt() {
    app_->OpenTabs({u"#one", u"#two"}, 0);
    TabStripWidget& strip = *app_->window->Strip();
    const int w = strip.width();
    const TabList& tabs = app_->Tabs();
    Tap(strip, TabLeft(tabs, 1, w) + 3);
    QCOMPARE(tabs.CurrentIndex(), 1);
    Tap(strip, TabLeft(tabs, 2, w) + tabs.Tab(2).width - 1);
    QCOMPARE(tabs.CurrentIndex(), 2);
    // The one-pixel gap after the first box belongs to it.
    Tap(strip, TabLeft(tabs, 0, w) + tabs.Tab(0).width + 1);
    QCOMPARE(tabs.CurrentIndex(), 0);
    // Right of the last tab: nothing.
    Tap(strip, w - 3);
    QCOMPARE(tabs.CurrentIndex(), 0);
    // The menus follow the selection.
    QCOMPARE(app_->Menus().Action(MenuId::kCommands, kCmdTab2)->text(), QStringLiteral("#one"));
  }

  void paintsWithTheStripColoursAndRedUnreadNames() {
    app_->OpenTabs({u"#one", u"#two"}, 1);
    TabStripWidget& strip = *app_->window->Strip();
    const TabList& tabs = app_->Tabs();
    app_->Tabs().AppendToTab(u"#two", u"a line");
    QVERIFY(tabs.Tab(2).unread);
    QImage image = test::SaveScreenshot(strip, QStringLiteral("strip_unread"));
    const int w = strip.width();
    const int h = tabs.TabBarHeight();
    auto box = [&](int i) { return QRect(TabLeft(tabs, i, w), 2, tabs.Tab(i).width, h - 2); };
    QCOMPARE(image.pixelColor(w - 2, 1), QColor(228, 235, 235));
    QCOMPARE(image.pixelColor(box(1).left() + 1, box(1).bottom()), QColor(253, 253, 253));
    QCOMPARE(image.pixelColor(box(0).left() + 1, box(0).bottom() - 1), QColor(206, 219, 219));
    QCOMPARE(image.pixelColor(box(1).left(), box(1).top() + 4), QColor(156, 155, 145));
    QVERIFY(test::CountPixels(image, box(2), QColor(255, 0, 0), 60) > 5);
    QCOMPARE(test::CountPixels(image, box(0), QColor(255, 0, 0), 60), 0);
    Tap(strip, box(2).left() + 3);
    image = strip.grab().toImage();
    QCOMPARE(test::CountPixels(image, box(2), QColor(255, 0, 0), 60), 0);
    QVERIFY(test::CountPixels(image, box(2), Qt::black, 60) > 5);
  }

  void holdAndRightButtonOpenTheTabMenu() {
    app_->OpenTabs({u"#chan"}, 1);
    TabStripWidget& strip = *app_->window->Strip();
    QMenu* menu = app_->Menus().Menu(MenuId::kTab);
    const QPoint point(5, 5);
    QTest::mousePress(&strip, Qt::LeftButton, {}, point);
    QTRY_VERIFY(menu->isVisible());
    QTest::mouseRelease(&strip, Qt::LeftButton, {}, point);
    // "#chan" while not logged on: Close yes, Users List and Request Topic no. The menu is for
    // the current tab, not the one under the press.
    QCOMPARE(app_->Tabs().CurrentIndex(), 1);
    QVERIFY(app_->Menus().Action(MenuId::kTab, kCmdCloseCurrentTab)->isEnabled());
    QVERIFY(!app_->Menus().Action(MenuId::kTab, kCmdUsersList)->isEnabled());
    QVERIFY(!app_->Menus().Action(MenuId::kTab, kCmdRequestTopic)->isEnabled());
    menu->hide();

    QContextMenuEvent event(QContextMenuEvent::Mouse, point, strip.mapToGlobal(point));
    QApplication::sendEvent(&strip, &event);
    QTRY_VERIFY(menu->isVisible());
    // Close Current Tab on a channel while not logged on removes it at once.
    app_->Menus().Action(MenuId::kTab, kCmdCloseCurrentTab)->trigger();
    QTRY_COMPARE(app_->Tabs().TabCount(), 1);
    QCOMPARE(app_->Tabs().CurrentTabName(), std::u16string(u"System"));
  }

 private:
  static void Tap(QWidget& strip, int x) {
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(x, 6));
  }
};

QTEST_MAIN(TabStripWidgetTest)
#include "tab_strip_widget_test.moc"
