// The first start's page: its keys (Tab order, Enter for Connect, Escape for Later, a refused
// nickname with its reason), and the three steps to a joined channel against a real ngircd
// through "Other server...". Screenshots go to the build folder.
#include <QDir>
#include <QTest>

#include "app/menu_commands.h"
#include "dialogs/start_page.h"
#include "qt/start_page_dialog.h"
#include "qt/support/app_fixture.h"
#include "qt/support/qt_test_env.h"
#include "qt/support/when_modal_shown.h"
#include "store/preferences.h"
#include "support/main_window_harness.h"
#include "support/ngircd_server.h"

using namespace zuvek;

namespace {

// The focus chain from the nickname field, as far as it goes before coming back.
QList<QWidget*> TabChain(QDialog& dialog, QWidget* first) {
  QList<QWidget*> chain;
  first->setFocus();
  for (int i = 0; i < 12 && !chain.contains(QApplication::focusWidget()); ++i) {
    chain << QApplication::focusWidget();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  Q_UNUSED(dialog);
  return chain;
}

}  // namespace

class StartPageTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { env_ = std::make_unique<test::QtTestEnvironment>(); }

  void init() {
    test::UseTestSettings(1, u"zuvek");
    Preferences().Save();
  }

  void tabOrderSkipsTheServerFieldsOfAWellKnownNetwork() {
    CStartPage logic(Preferences());
    StartPageDialog dialog(logic, nullptr);
    dialog.resize(420, 560);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(QApplication::focusWidget(), dialog.Nick());
    QCOMPARE(dialog.Networks()->count(), int(kWellKnownNetworks.size()) + 1);
    QCOMPARE(dialog.Networks()->currentRow(), 0);
    test::SaveScreenshot(dialog, QStringLiteral("start_page"));
    QCOMPARE(TabChain(dialog, dialog.Nick()),
             (QList<QWidget*>{dialog.Nick(), dialog.Networks(), dialog.Channel(),
                              dialog.ConnectButton(), dialog.LaterButton()}));

    dialog.Networks()->setFocus();
    QTest::keyClick(dialog.Networks(), Qt::Key_End);
    QCOMPARE(dialog.Networks()->currentRow(), int(CStartPage::kOtherServerRow));
    QCOMPARE(TabChain(dialog, dialog.Nick()),
             (QList<QWidget*>{dialog.Nick(), dialog.Networks(), dialog.Host(), dialog.Port(),
                              dialog.Secure(), dialog.Channel(), dialog.ConnectButton(),
                              dialog.LaterButton()}));
    QVERIFY(dialog.Secure()->isChecked());
    QCOMPARE(dialog.Port()->text(), QStringLiteral("6697"));
    test::SaveScreenshot(dialog, QStringLiteral("start_page_other_server"));
  }

  void escapeIsLaterAndChangesNothing() {
    const ServerEntry before = Preferences().GetServer(0);
    CStartPage logic(Preferences());
    StartPageDialog dialog(logic, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClicks(dialog.Nick(), QStringLiteral("pat"));
    QTest::keyClick(dialog.Nick(), Qt::Key_Escape);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(Preferences().GetNick(), std::u16string(u"zuvek"));
    QCOMPARE(Preferences().GetServer(0).host, before.host);
    QCOMPARE(Preferences().GetServer(0).port, before.port);
  }

  // Enter is Connect from any field; a nickname IRC cannot carry keeps the page open with
  // the reason, and the corrected one goes through.
  void enterConnectsOnceTheNicknameIsGood() {
    CStartPage logic(Preferences());
    StartPageDialog dialog(logic, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClicks(dialog.Nick(), QStringLiteral("9lives"));  // replaces the selected text
    QTest::keyClick(dialog.Nick(), Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.Problem()->isVisible());
    QCOMPARE(dialog.Problem()->text(), QStringLiteral("Cannot start with \"9\""));
    test::SaveScreenshot(dialog, QStringLiteral("start_page_refused_nick"));
    QCOMPARE(Preferences().GetNick(), std::u16string(u"zuvek"));

    dialog.Nick()->selectAll();
    QTest::keyClicks(dialog.Nick(), QStringLiteral("pat"));
    QTest::keyClick(dialog.Networks(), Qt::Key_Down);  // OFTC
    QTest::keyClick(dialog.Networks(), Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(Preferences().GetNick(), std::u16string(u"pat"));
    QCOMPARE(Preferences().GetServer(0).host, std::u16string(u"irc.oftc.net"));
    QCOMPARE(Preferences().GetServer(0).port, kDefaultTlsPort);
    QCOMPARE(Preferences().GetServer(0).secure, 1);
  }

  // A new user's first run: no settings file, the page at the start, a nickname typed, the
  // server picked (here "Other server..." for the test's own), Connect, and the channel is
  // joined.
  void threeStepsToAJoinedChannel() {
    test::NgircdServer server;
    try {
      server.Start();
    } catch (const std::exception& e) {
      QFAIL(e.what());
    }
    QVERIFY(QDir(env_->ConfigFolder() + QStringLiteral("/zuvek")).removeRecursively());

    test::AppFixture app;
    QVERIFY(app.Start());
    app.window->resize(480, 640);
    QVERIFY(Preferences().IsFirstStart());

    bool shown = false;
    QObject guard;
    test::WhenModalShown(guard, [&](QWidget* modal) {
      auto* page = qobject_cast<StartPageDialog*>(modal);
      if (page == nullptr) return;
      shown = true;
      QTest::keyClicks(page->Nick(), QStringLiteral("newcomer"));
      QTest::keyClick(page->Nick(), Qt::Key_Tab);
      QTest::keyClick(page->Networks(), Qt::Key_End);
      QTest::keyClick(page->Networks(), Qt::Key_Tab);
      QTest::keyClicks(page->Host(), QStringLiteral("127.0.0.1"));
      QTest::keyClick(page->Host(), Qt::Key_Tab);
      page->Port()->selectAll();
      QTest::keyClicks(page->Port(), QString::number(server.port()));
      QTest::keyClick(page->Port(), Qt::Key_Tab);
      QTest::keyClick(page->Secure(), Qt::Key_Space);  // the test's ngircd is plain
      QTest::keyClick(page->Secure(), Qt::Key_Tab);
      QTest::keyClicks(page->Channel(), QStringLiteral("welcome"));
      test::SaveScreenshot(*page, QStringLiteral("e2e_start_page"));
      QTest::keyClick(page->Channel(), Qt::Key_Return);
    });
    OfferStartPage(app.Main());
    QVERIFY(shown);
    MainWindow& main = app.Main();
    QTRY_VERIFY_WITH_TIMEOUT(main.loggedOn && main.Registered(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(app.Tabs().FindTab(u"#welcome") >= 0, 20000);
    QCOMPARE(app.Tabs().CurrentTabName(), std::u16string(u"#welcome"));
    QCOMPARE(main.Session().OwnNick(), std::string("newcomer"));
    const ServerEntry slot = Preferences().GetServer(0);
    QCOMPARE(slot.host, std::u16string(u"127.0.0.1"));
    QCOMPARE(slot.port, server.port());
    QCOMPARE(slot.secure, 0);
    QCOMPARE(slot.codePage, kUtf8CodePage);
    QCoreApplication::processEvents();
    test::SaveScreenshot(*app.window, QStringLiteral("e2e_start_page_joined"));

    // Once the choice is stored the page never comes again.
    CPreferences stored;
    stored.Load();
    QVERIFY(!stored.IsFirstStart());
  }

 private:
  std::unique_ptr<test::QtTestEnvironment> env_;
};

QTEST_MAIN(StartPageTest)
#include "start_page_test.moc"
