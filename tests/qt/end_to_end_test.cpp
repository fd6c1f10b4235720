// The real window against a real ngircd: connect through the "Connect" menu command, join
// by typing "/join #t" and Enter, see a second user's lines in the view, the tab turning red
// while it is not current, and a private message opening a query tab; and against InspIRCd
// with services: logging in while connecting and an away user greyed in the users list.
// Screenshots of each state go to the build folder.
#include <QTest>
#include <QTreeWidget>

#include "platform/text_format.h"
#include "qt/support/app_fixture.h"
#include "qt/support/qt_test_env.h"
#include "qt/support/serve_ui.h"
#include "qt/support/when_modal_shown.h"
#include "qt/users_list_dialog.h"
#include "store/preferences.h"
#include "support/atheme_services.h"
#include "support/main_window_harness.h"
#include "support/ngircd_server.h"
#include "support/raw_irc_client.h"
#include "tabs/tab_bar.h"

using namespace zuvek;

namespace {

bool ViewHas(const TabList& tabs, std::u16string_view tab, std::u16string_view text) {
  const int index = tabs.FindTab(tab);
  if (index < 0) return false;
  for (const ViewLine& line : tabs.Tab(index).view->Lines()) {
    if (line.Text().find(text) != std::u16string::npos) return true;
  }
  return false;
}

}  // namespace

class EndToEndTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    env_ = std::make_unique<test::QtTestEnvironment>();
    try {
      server_.Start();
    } catch (const std::exception& e) {
      QFAIL(e.what());
    }
  }

  // Each test starts from the settings of the test ngircd, whatever the one before changed.
  void init() {
    test::UseTestSettings(server_.port(), u"zuvek");
    Preferences().Save();
  }

  // A modern network: the slot's account logs in while connecting, the multi-prefix names and
  // another user's AWAY reach the users list, where the away user is greyed. First: once a
  // test has quit the program, Qt ends later dialog loops at once.
  void loginAndAwayOnANetworkWithServices() {
    test::InspircdServer irc({.modules = {"cap", "ircv3", "namesx"},
                              .servicesServer = test::kServicesServer});
    test::AthemeServices services(irc);
    try {
      irc.Start();
      services.Start();
    } catch (const std::exception& e) {
      QFAIL(e.what());
    }
    test::UseTestSettings(irc.port(), u"zuvek");
    ServerEntry slot = Preferences().GetCurrentServer();
    slot.account = Utf8ToUtf16(services.options().account);
    slot.accountPassword = Utf8ToUtf16(services.options().password);
    Preferences().SetServer(0, slot);
    Preferences().Save();  // the program reads its settings at start

    test::AppFixture app;
    QVERIFY(app.Start());
    app.window->resize(360, 640);
    test::RawIrcClient bob;
    QVERIFY(ConnectAndJoin(app, bob, "bob4", irc.port()));
    QVERIFY(ViewHas(app.Tabs(), u"System", u"* Logged in as zuvekuser"));
    QVERIFY(test::ServeUiWhile([&] { return bob.Send("AWAY :lunch"); }));
    QTRY_VERIFY_WITH_TIMEOUT(app.Main().Session().StateOfMember("bob4").value_or(MemberState{}).away,
                             20000);

    app.Tabs().SelectTab(0);
    QCoreApplication::processEvents();
    test::SaveScreenshot(*app.window, QStringLiteral("e2e_services_login"));
    app.Tabs().SelectTabByName(u"#t");
    QStringList names;
    std::vector<bool> greyed;
    QObject guard;
    test::WhenModalShown(guard, [&](QWidget* modal) {
      auto* dialog = qobject_cast<UsersListDialog*>(modal);
      if (dialog == nullptr) return;
      for (int i = 0; i < dialog->List()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = dialog->List()->topLevelItem(i);
        names << item->text(0);
        greyed.push_back(item->data(0, Qt::ForegroundRole).isValid());
      }
      test::SaveScreenshot(*dialog, QStringLiteral("e2e_services_users_list"));
      QTest::keyClick(dialog, Qt::Key_Escape);
    });
    app.Main().OnCommand(kCmdUsersList);
    QCOMPARE(names, (QStringList{QStringLiteral("@zuvek"), QStringLiteral("bob4")}));
    QCOMPARE(greyed, (std::vector<bool>{false, true}));
  }

  void connectJoinChatAndQuery() {
    test::AppFixture app;
    QVERIFY(app.Start());
    app.window->resize(480, 640);
    MainWindow& main = app.Main();

    app.Menus().Action(MenuId::kMenu, kCmdConnect)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(main.loggedOn && main.Registered(), 20000);
    QVERIFY(!app.Menus().Action(MenuId::kMenu, kCmdConnect)->isEnabled());
    QVERIFY(app.Menus().Action(MenuId::kMenu, kCmdDisconnect)->isEnabled());

    QTest::keyClicks(&app.Input(), QStringLiteral("/join #t"));
    QTest::keyClick(&app.Input(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(app.Tabs().FindTab(u"#t") >= 0, 20000);
    QCOMPARE(app.Tabs().CurrentTabName(), std::u16string(u"#t"));
    QVERIFY(app.Input().text().isEmpty());
    // Logged on, in a channel: the channel's items are enabled, "Tab2" names it.
    QVERIFY(app.Menus().Action(MenuId::kCommands, kCmdUsersList)->isEnabled());
    QVERIFY(app.Menus().Action(MenuId::kCommands, kCmdCloseCurrentTab)->isEnabled());
    QCOMPARE(app.Menus().Action(MenuId::kCommands, kCmdTab2)->text(), QStringLiteral("#t"));

    // The second user joins and talks; the UI keeps serving while it does.
    test::RawIrcClient bob;
    test::ServeUiWhile([&] { return bob.Register(server_.port(), "bob"); });
    test::ServeUiWhile([&] { return bob.Send("JOIN #t") && !bob.WaitForLine("JOIN").empty(); });
    test::ServeUiWhile([&] { return bob.Send("TOPIC #t :Zuvek test channel, be nice"); });
    test::ServeUiWhile([&] { return bob.Send("PRIVMSG #t :hello from bob"); });
    test::ServeUiWhile([&] {
      return bob.Send(
          "PRIVMSG #t :\x01"
          "ACTION waves at everyone\x01");
    });
    test::ServeUiWhile([&] {
      return bob.Send(
          "PRIVMSG #t :colours: \x03"
          "04red\x03, \x03"
          "12blue\x03 and \x02"
          "bold\x02");
    });
    QTRY_VERIFY_WITH_TIMEOUT(ViewHas(app.Tabs(), u"#t", u"hello from bob"), 20000);
    QTRY_VERIFY(ViewHas(app.Tabs(), u"#t", u"waves at everyone"));
    QTRY_VERIFY(ViewHas(app.Tabs(), u"#t", u"bold"));
    // Our own line goes out and shows in the tab too.
    QTest::keyClicks(&app.Input(), QStringLiteral("hi bob"));
    QTest::keyClick(&app.Input(), Qt::Key_Return);
    QVERIFY(test::ServeUiWhile([&] { return !bob.WaitForLine("PRIVMSG #t :hi bob").empty(); }));
    QTRY_VERIFY(ViewHas(app.Tabs(), u"#t", u"hi bob"));
    QCoreApplication::processEvents();
    test::SaveScreenshot(*app.window, QStringLiteral("e2e_channel"));

    // With "System" current, a line in #t turns its name red.
    app.Tabs().SelectTab(0);
    test::ServeUiWhile([&] { return bob.Send("PRIVMSG #t :while you were away"); });
    const int t = app.Tabs().FindTab(u"#t");
    QTRY_VERIFY_WITH_TIMEOUT(app.Tabs().Tab(t).unread, 20000);
    QCoreApplication::processEvents();
    const QImage strip = test::SaveScreenshot(*app.window, QStringLiteral("e2e_unread"));
    const int left = TabLeft(app.Tabs(), t, app.window->Strip()->width());
    const QRect box(left, 2, app.Tabs().Tab(t).width, app.Tabs().TabBarHeight() - 2);
    QVERIFY(test::CountPixels(strip, box, QColor(255, 0, 0), 60) > 5);

    // A private message opens a query tab named after the sender.
    test::ServeUiWhile([&] { return bob.Send("PRIVMSG zuvek :psst, a word in private"); });
    QTRY_VERIFY_WITH_TIMEOUT(ViewHas(app.Tabs(), u"bob", u"psst, a word in private"), 20000);
    app.Tabs().SelectTabByName(u"bob");
    QCoreApplication::processEvents();
    test::SaveScreenshot(*app.window, QStringLiteral("e2e_query"));

    // Quit says goodbye to the server.
    app.Menus().Action(MenuId::kMenu, kCmdQuit)->trigger();
    std::string quit;
    test::ServeUiWhile([&] { return !(quit = bob.WaitForLine(" QUIT ")).empty(); });
    QVERIFY2(quit.find("Zuvek - bye bye!") != std::string::npos, quit.c_str());
  }

  // A private message from a new sender while a line for #t is half typed: the query tab
  // opens behind, red, and Enter still sends the line to #t.
  void typedLineStaysWithItsTabWhileAQueryOpens() {
    test::AppFixture app;
    QVERIFY(app.Start());
    test::RawIrcClient bob;
    QVERIFY(ConnectAndJoin(app, bob, "bob2"));

    QTest::keyClicks(&app.Input(), QStringLiteral("half a line for #t"));
    test::RawIrcClient carol;
    QVERIFY(test::ServeUiWhile([&] { return carol.Register(server_.port(), "carol"); }));
    QVERIFY(test::ServeUiWhile([&] { return carol.Send("PRIVMSG zuvek :got a minute?"); }));
    QTRY_VERIFY_WITH_TIMEOUT(ViewHas(app.Tabs(), u"carol", u"got a minute?"), 20000);
    QCOMPARE(app.Tabs().CurrentTabName(), std::u16string(u"#t"));
    const int query = app.Tabs().FindTab(u"carol");
    QVERIFY(app.Tabs().Tab(query).unread);
    QCoreApplication::processEvents();
    const QImage shot = test::SaveScreenshot(*app.window, QStringLiteral("e2e_query_while_typing"));
    const int left = TabLeft(app.Tabs(), query, app.window->Strip()->width());
    const QRect box(left, 2, app.Tabs().Tab(query).width, app.Tabs().TabBarHeight() - 2);
    QVERIFY(test::CountPixels(shot, box, QColor(255, 0, 0), 60) > 5);

    QTest::keyClick(&app.Input(), Qt::Key_Return);
    QVERIFY(test::ServeUiWhile(
        [&] { return !bob.WaitForLine("PRIVMSG #t :half a line for #t").empty(); }));
    // Quit, so that the next test's "zuvek" finds the name free.
    app.Menus().Action(MenuId::kMenu, kCmdQuit)->trigger();
    QVERIFY(test::ServeUiWhile([&] { return !bob.WaitForLine(" QUIT ").empty(); }));
  }

  // The window manager's close button says goodbye as Quit does.
  void closingTheWindowSendsQuit() {
    test::AppFixture app;
    QVERIFY(app.Start());
    test::RawIrcClient bob;
    QVERIFY(ConnectAndJoin(app, bob, "bob3"));
    QVERIFY(app.window->close());
    std::string quit;
    test::ServeUiWhile([&] { return !(quit = bob.WaitForLine(" QUIT ")).empty(); });
    QVERIFY2(quit.find("Zuvek - bye bye!") != std::string::npos, quit.c_str());
    QVERIFY(!app.Main().created);
  }

 private:
  // Connects the window, joins #t by typing, and has a second user join #t too.
  bool ConnectAndJoin(test::AppFixture& app, test::RawIrcClient& other, const char* nick,
                      uint16_t port = 0) {
    if (port == 0) port = server_.port();
    app.Menus().Action(MenuId::kMenu, kCmdConnect)->trigger();
    // Welcomed, not only logged on: a server that negotiates capabilities first refuses a
    // JOIN that comes before its welcome.
    if (!QTest::qWaitFor([&] { return app.Main().loggedOn && app.Main().Registered(); }, 20000)) {
      return false;
    }
    QTest::keyClicks(&app.Input(), QStringLiteral("/join #t"));
    QTest::keyClick(&app.Input(), Qt::Key_Return);
    if (!QTest::qWaitFor([&] { return app.Tabs().FindTab(u"#t") >= 0; }, 20000)) return false;
    return test::ServeUiWhile([&] { return other.Register(port, nick); }) &&
           test::ServeUiWhile(
               [&] { return other.Send("JOIN #t") && !other.WaitForLine("JOIN").empty(); });
  }

  std::unique_ptr<test::QtTestEnvironment> env_;
  test::NgircdServer server_;
};

QTEST_MAIN(EndToEndTest)
#include "end_to_end_test.moc"
