// The top-level window offscreen: what the menus say after start and after Connect, the
// layout the core's arithmetic gives, the soft keys, and a resize.
#include "qt/app_window.h"

#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/main_window.h"
#include "platform/keyring.h"
#include "platform/registry_store.h"
#include "qt/chat_view_widget.h"
#include "qt/input_line_widget.h"
#include "qt/qt_menus.h"
#include "qt/soft_key_bar.h"
#include "qt/support/app_test_case.h"
#include "qt/support/qt_test_env.h"
#include "qt/tab_strip_widget.h"
#include "store/preferences.h"
#include "tabs/tab_bar.h"

using namespace zuvek;

class AppWindowTest : public test::AppTestCase {
  Q_OBJECT

 private Q_SLOTS:
  void menusAfterStart() {
    QtMenus& menus = app_->Menus();
    QVERIFY(menus.Action(MenuId::kMenu, kCmdConnect)->isEnabled());
    QVERIFY(!menus.Action(MenuId::kMenu, kCmdDisconnect)->isEnabled());
    QVERIFY(menus.Action(MenuId::kMenu, kCmdEnableAutoScroll)->isChecked());
    QCOMPARE(menus.Action(MenuId::kCommands, kCmdTab1)->text(), QStringLiteral("System"));
    QVERIFY(menus.Action(MenuId::kCommands, kCmdTab1)->isEnabled());
    for (unsigned command : {kCmdTab2, kCmdTab3, kCmdTab4, kCmdTab5}) {
      QCOMPARE(menus.Action(MenuId::kCommands, command)->text(), QStringLiteral("<empty>"));
      QVERIFY(!menus.Action(MenuId::kCommands, command)->isEnabled());
    }
    for (unsigned command : kCmdLastMessages) {
      QCOMPARE(menus.Action(MenuId::kCommands, command)->text(), QStringLiteral("<empty>"));
      QVERIFY(!menus.Action(MenuId::kCommands, command)->isEnabled());
    }
    QVERIFY(!menus.Action(MenuId::kCommands, kCmdUsersList)->isEnabled());
    QVERIFY(!menus.Action(MenuId::kCommands, kCmdCloseCurrentTab)->isEnabled());
    test::SaveScreenshot(*app_->window, QStringLiteral("app_started"));
  }

  void connectGreysConnectAtOnce() {
    QtMenus& menus = app_->Menus();
    // The selected server is nowhere to be had here: the attempt fails later, but the
    // menus change before it does.
    app_->Main().OnCommand(kCmdConnect);
    QVERIFY(!menus.Action(MenuId::kMenu, kCmdConnect)->isEnabled());
    QVERIFY(menus.Action(MenuId::kMenu, kCmdDisconnect)->isEnabled());
    app_->Main().OnCommand(kCmdDisconnect);
    QVERIFY(menus.Action(MenuId::kMenu, kCmdConnect)->isEnabled());
    QVERIFY(!menus.Action(MenuId::kMenu, kCmdDisconnect)->isEnabled());
  }

  void autoScrollItemFlips() {
    QtMenus& menus = app_->Menus();
    menus.Action(MenuId::kMenu, kCmdEnableAutoScroll)->trigger();
    QTRY_VERIFY(!ChatView::autoScroll);
    QVERIFY(!menus.Action(MenuId::kMenu, kCmdEnableAutoScroll)->isChecked());
    menus.Action(MenuId::kMenu, kCmdEnableAutoScroll)->trigger();
    QTRY_VERIFY(ChatView::autoScroll);
    QVERIFY(menus.Action(MenuId::kMenu, kCmdEnableAutoScroll)->isChecked());
  }

  void layoutFollowsTheWindow() {
    for (QSize size : {QSize(360, 640), QSize(800, 500), QSize(240, 320)}) {
      app_->window->resize(size);
      QCoreApplication::processEvents();
      MainWindow& main = app_->Main();
      const int bar = main.menuBarHeight;
      const int clientHeight = size.height() - bar;
      QCOMPARE(app_->window->ClientArea()->geometry(), QRect(0, 0, size.width(), clientHeight));
      QCOMPARE(app_->window->Keys().geometry(), QRect(0, clientHeight, size.width(), bar));
      const int viewTop = main.tabs.TabBarHeight() + 1;
      auto* view = static_cast<ChatViewWidget*>(main.tabs.CurrentView()->Window());
      QCOMPARE(view->geometry(), QRect(0, viewTop, size.width(), clientHeight - viewTop - bar));
      QCOMPARE(app_->window->Input()->geometry(),
               QRect(0, clientHeight - main.inputHeight + 1, size.width(), main.inputHeight));
      QCOMPARE(app_->window->Strip()->geometry(), QRect(0, 0, size.width(), viewTop));
      test::SaveScreenshot(*app_->window,
                           QStringLiteral("app_%1x%2").arg(size.width()).arg(size.height()));
    }
  }

  void softKeysOpenTheirMenus() {
    QMenu* commands = app_->Menus().Menu(MenuId::kCommands);
    QMenu* menu = app_->Menus().Menu(MenuId::kMenu);
    QTest::mouseClick(app_->window->Keys().LeftKey(), Qt::LeftButton);
    QTRY_VERIFY(commands->isVisible());
    commands->hide();
    QTest::keyClick(app_->window.get(), Qt::Key_F2);
    QTRY_VERIFY(menu->isVisible());
    // The popup sits right above the bar, its right edge at the key's.
    QCOMPARE(menu->geometry().bottom() + 1, app_->window->Keys().mapToGlobal(QPoint(0, 0)).y());
    test::SaveScreenshot(*menu, QStringLiteral("menu_popup"));
    menu->hide();
    QTest::keyClick(app_->window.get(), Qt::Key_F1);
    QTRY_VERIFY(commands->isVisible());
    commands->hide();
  }

  void addToMacrosFollowsTheInputLine() {
    QtMenus& menus = app_->Menus();
    QMenu* commands = menus.Menu(MenuId::kCommands);
    commands->popup(QPoint(0, 0));
    QVERIFY(!menus.Action(MenuId::kCommands, kCmdAddToMacros)->isEnabled());
    commands->hide();
    QTest::keyClicks(app_->window->Input(), QStringLiteral("hello"));
    commands->popup(QPoint(0, 0));
    QVERIFY(menus.Action(MenuId::kCommands, kCmdAddToMacros)->isEnabled());
    commands->hide();
  }

  // A password kept in a keyring that cannot be had is named in System at start, and its
  // reference stays in the settings.
  void keyringPasswordThatCannotBeReadIsSaidAtStart() {
    app_.reset();
    const std::string reference = "ZVK1" + NewKeyringId();
    const std::vector<uint8_t> data(reference.begin(), reference.end());
    OpenUserRegistryKey("Software\\Zuvek").Set("pwd0", data);
    app_ = std::make_unique<test::AppFixture>();
    QVERIFY(app_->Start());
    std::u16string system;
    for (const ViewLine& line : app_->Tabs().CurrentView()->Lines()) system += line.Text() + u"\n";
    const std::u16string host = Preferences().GetServer(0).host;
    QVERIFY2(system.find(u"The server password for " + host + u" is in the desktop keyring") !=
                 std::u16string::npos,
             qPrintable(QString::fromStdU16String(system)));
    test::SaveScreenshot(*app_->window, QStringLiteral("keyring_password_unreadable"));
    Preferences().Save();
    QCOMPARE(OpenUserRegistryKey("Software\\Zuvek").Get("pwd0"), RegistryValue(data));
    // The next tests start from the test settings.
    UsePasswordKeyring(nullptr);
    OpenUserRegistryKey("Software\\Zuvek").Remove("pwd0");
  }
};

QTEST_MAIN(AppWindowTest)
#include "app_window_test.moc"
