// The Preferences sheet's window: its pages in order, every control with its start value, the
// limits, the server switch, the sound file buttons, and what Done and Cancel leave behind.
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include "dialogs/preferences_sheet.h"
#include "qt/preferences_dialog.h"
#include "qt/qt_text.h"
#include "qt/support/qt_test_env.h"
#include "store/cert_pins.h"
#include "store/chat_log.h"
#include "store/preferences.h"

using namespace zuvek;

namespace {

class ScriptedChooser final : public FileChooser {
 public:
  std::optional<std::u16string> ChooseFile(const std::vector<FileFilter>& filters) override {
    filterCount = static_cast<int>(filters.size());
    return answer;
  }
  std::optional<std::u16string> answer;
  int filterCount = 0;
};

}  // namespace

class DialogsPreferencesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { env_ = std::make_unique<test::QtTestEnvironment>(); }

  void init() {
    settings_ = std::make_unique<CPreferences>();
    CPreferences& s = *settings_;
    s.SetNick(u"ann");
    s.SetUserName(u"ann_user");
    s.SetFullName(u"Ann Example");
    s.SetEmail(u"ann@example.org");
    s.SetSndFile(u"message.wav");
    s.SetPvtSndFile(u"private.wav");
    s.SetPvtBalloon(1);
    s.SetLogging(1);
    s.SetLogPath(u"/home/ann/logs");
    s.SetFontFace(1);
    s.SetFontSize(2);
    s.SetIdentPort(1113);
    s.SetHighlightWords({u"release", u"zuvek"});
    s.SetNeverHighlight({u"MemoBot"});
    s.SetIgnoreList({u"bob!*@*", u"*!*@spam.example ctcp"});
    for (int slot = 0; slot < kServerSlots; ++slot) {
      ServerEntry entry = s.GetServer(slot);
      entry.host = u"irc" + std::u16string(1, char16_t(u'0' + slot)) + u".example.net";
      entry.codePage = slot == 0 ? 1251 : 0;
      // Plain on 6667, as slots of older settings files are.
      entry.port = 6667;
      entry.secure = 0;
      entry.password = slot == 0 ? u"s3cret" : u"";
      entry.joinCommands = slot == 0 ? u"/join #a\r\n/join #b" : u"";
      s.SetServer(slot, entry);
    }
    sheet_ = std::make_unique<PreferencesSheet>(s);
    dialog_ = std::make_unique<PreferencesDialog>(*sheet_, &chooser_, nullptr);
    dialog_->resize(360, 560);
    dialog_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
  }
  void cleanup() {
    dialog_.reset();
    sheet_.reset();
    settings_.reset();
    SetLogFolder(u"");
  }

  void pagesInOrderAndEachStartsWhenShown() {
    QTabWidget* tabs = dialog_->Tabs();
    QCOMPARE(dialog_->windowTitle(), QStringLiteral("Preferences"));
    QCOMPARE(dialog_->Header()->Caption()->text(), QStringLiteral("Preferences"));
    QCOMPARE(dialog_->Header()->DoneButton()->text(), QStringLiteral("Done"));
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i) titles << tabs->tabText(i);
    QCOMPARE(titles, (QStringList{QStringLiteral("User"), QStringLiteral("Server"),
                                  QStringLiteral("Notifications"), QStringLiteral("Misc."),
                                  QStringLiteral("Ident")}));
    QVERIFY(sheet_->Started(PreferencesPageId::kUser));
    QVERIFY(!sheet_->Started(PreferencesPageId::kServer));
    QVERIFY(Edit("edit1004")->text().isEmpty());
    tabs->setCurrentIndex(1);
    QVERIFY(sheet_->Started(PreferencesPageId::kServer));
    QCOMPARE(Edit("edit1004")->text(), QStringLiteral("irc0.example.net"));
  }

  void everyPageShowsTheRecord() {
    QTabWidget* tabs = dialog_->Tabs();
    QCOMPARE(Edit("edit1002")->text(), QStringLiteral("ann"));
    QCOMPARE(Edit("edit1003")->text(), QStringLiteral("ann_user"));
    QCOMPARE(Edit("edit1000")->text(), QStringLiteral("Ann Example"));
    QCOMPARE(Edit("edit1001")->text(), QStringLiteral("ann@example.org"));
    QCOMPARE(Edit("edit1002")->maxLength(), 254);
    // Labels are bold.
    const QList<QLabel*> labels = tabs->widget(0)->findChildren<QLabel*>();
    QVERIFY(!labels.isEmpty());
    for (QLabel* label : labels) QVERIFY2(label->font().bold(), qPrintable(label->text()));
    test::SaveScreenshot(*dialog_, QStringLiteral("dialogs_preferences_user"));

    tabs->setCurrentIndex(1);
    QComboBox* servers = Combo("list1033");
    QCOMPARE(servers->count(), 5);
    QCOMPARE(servers->currentIndex(), 0);
    QCOMPARE(servers->itemText(4), QStringLiteral("irc4.example.net"));
    QCOMPARE(Edit("edit1006")->text(), QStringLiteral("6667"));
    QCOMPARE(Edit("edit1007")->echoMode(), QLineEdit::Password);
    QCOMPARE(Edit("edit1007")->text(), QStringLiteral("s3cret"));
    QComboBox* codePages = Combo("list1008");
    QCOMPARE(codePages->count(), 18);
    QCOMPARE(codePages->itemText(0), QStringLiteral("Active Code Page"));
    QCOMPARE(codePages->itemText(17), QStringLiteral("UTF-8 (Unicode)"));
    QCOMPARE(codePages->currentText(), QStringLiteral("1251 Windows Cyrillic"));
    QCOMPARE(Check("check1052")->text(), QStringLiteral("Require encrypted connection (TLS/SSL)"));
    QCOMPARE(Text("edit1058")->toPlainText(), QStringLiteral("/join #a\n/join #b"));
    // Digits only in the port field.
    Edit("edit1006")->clear();
    QTest::keyClicks(Edit("edit1006"), QStringLiteral("7a0b0"));
    QCOMPARE(Edit("edit1006")->text(), QStringLiteral("700"));
    // The keyboard is down on a desktop: no scroll bar.
    QCOMPARE(dialog_->ServerScroll()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    test::SaveScreenshot(*dialog_, QStringLiteral("dialogs_preferences_server"));

    tabs->setCurrentIndex(2);
    QVERIFY(!Check("check1031")->isChecked());
    QCOMPARE(Edit("edit1032")->text(), QStringLiteral("message.wav"));
    QCOMPARE(Edit("edit1034")->text(), QStringLiteral("private.wav"));
    QVERIFY(Check("check1055")->isChecked());
    QCOMPARE(Check("check1053")->text(), QStringLiteral("Vibrate on new message"));
    QCOMPARE(Check("check1054")->text(), QStringLiteral("Vibrate on private message"));
    QCOMPARE(Check("check1055")->text(), QStringLiteral("Balloon tip on private message"));
    QVERIFY(!Check("checkPvtFront")->isChecked());
    QCOMPARE(Check("checkPvtFront")->text(), QStringLiteral("Bring new conversations to the front"));
    QCOMPARE(Edit("editHighlightWords")->text(), QStringLiteral("release, zuvek"));
    QCOMPARE(Edit("editNeverHighlight")->text(), QStringLiteral("MemoBot"));
    test::SaveScreenshot(*dialog_, QStringLiteral("dialogs_preferences_notifications"));

    tabs->setCurrentIndex(3);
    QVERIFY(Check("check1034")->isChecked());
    QCOMPARE(Edit("edit1036")->text(), QStringLiteral("/home/ann/logs"));
    QCOMPARE(Combo("list1057")->currentText(), QStringLiteral("Verdana"));
    QCOMPARE(Combo("list1056")->currentText(), QStringLiteral("Large"));
    QVERIFY(Check("checkNickColours")->isChecked());  // on where never stored
    QCOMPARE(Check("checkNickColours")->text(), QStringLiteral("Colour each nickname"));
    QCOMPARE(Combo("listColours")->currentText(), QStringLiteral("Follow the desktop"));
    QCOMPARE(Combo("listColours")->count(), 3);
    QCOMPARE(Text("editIgnoreList")->toPlainText(),
             QStringLiteral("bob!*@*\n*!*@spam.example ctcp"));
    test::SaveScreenshot(*dialog_, QStringLiteral("dialogs_preferences_misc"));

    tabs->setCurrentIndex(4);
    QVERIFY(!Check("check1050")->isChecked());
    QCOMPARE(Edit("edit1051")->text(), QStringLiteral("zuvek_user"));
    QCOMPARE(Edit("edit1052")->text(), QStringLiteral("UNIX"));
    QCOMPARE(Edit("edit1053")->text(), QStringLiteral("1113"));
    test::SaveScreenshot(*dialog_, QStringLiteral("dialogs_preferences_ident"));
  }

  void loginFieldsComeAfterTheServerFields() {
    dialog_->Tabs()->setCurrentIndex(1);
    // Top to bottom: the server fields first, then the login.
    const QList<QWidget*> column = {Combo("list1033"), Edit("edit1004"),  Edit("edit1006"),
                                    Edit("edit1007"),  Combo("list1008"), Check("check1052"),
                                    Text("edit1058"),  Edit("edit1059"),  Edit("edit1060"),
                                    Edit("edit1061"),  Edit("edit1063"),  Check("check1065"),
                                    Check("check1066")};
    QWidget* page = dialog_->findChild<QWidget*>(QStringLiteral("page145"));
    int above = -1;
    for (QWidget* field : column) {
      const int top = field->mapTo(page, QPoint(0, 0)).y();
      QVERIFY2(top > above, qPrintable(field->objectName()));
      above = top;
    }
    QCOMPARE(Edit("edit1060")->echoMode(), QLineEdit::Password);
    QCOMPARE(Edit("edit1061")->maxLength(), 259);
    QCOMPARE(Check("check1065")->text(), QStringLiteral("Continue without login"));
    QVERIFY(!Check("check1065")->isChecked());  // off by default
    QCOMPARE(Check("check1066")->text(), QStringLiteral("Allow login without encryption"));
    QVERIFY(!Check("check1066")->isChecked());
    QStringList labels;
    for (QLabel* label : page->findChildren<QLabel*>()) labels << label->text();
    for (const char* text : {"Account:", "Account password:", "Client certificate:",
                             "Certificate key:"}) {
      QVERIFY2(labels.contains(QLatin1String(text)), text);
    }
    // Each "..." sits to the right of its own edit.
    for (const auto& [button, edit] : {std::pair{"button1062", "edit1061"},
                                       std::pair{"button1064", "edit1063"}}) {
      QCOMPARE(Button(button)->text(), QStringLiteral("..."));
      QVERIFY(Button(button)->geometry().left() >= Edit(edit)->geometry().right());
      QVERIFY(qAbs(Button(button)->geometry().center().y() -
                   Edit(edit)->geometry().center().y()) < 4);
    }
    // Scrolled to the end, as a user would to see the new fields.
    dialog_->ServerScroll()->ensureWidgetVisible(Check("check1066"));
    test::SaveScreenshot(*dialog_, QStringLiteral("dialogs_preferences_server_login"));
  }

  void certificateButtonsFillTheirOwnEditsAndDoneStoresTheLogin() {
    dialog_->Tabs()->setCurrentIndex(1);
    chooser_.answer = u"/home/ann/ann.pem";
    QTest::mouseClick(Button("button1062"), Qt::LeftButton);
    QCOMPARE(chooser_.filterCount, 2);
    QCOMPARE(Edit("edit1061")->text(), QStringLiteral("/home/ann/ann.pem"));
    QVERIFY(Edit("edit1063")->text().isEmpty());
    chooser_.answer = u"/home/ann/ann.key";
    QTest::mouseClick(Button("button1064"), Qt::LeftButton);
    QCOMPARE(Edit("edit1061")->text(), QStringLiteral("/home/ann/ann.pem"));
    QCOMPARE(Edit("edit1063")->text(), QStringLiteral("/home/ann/ann.key"));
    // What was typed before the chooser opened stays.
    QTest::keyClicks(Edit("edit1059"), QStringLiteral("ann"));
    chooser_.answer.reset();
    QTest::mouseClick(Button("button1062"), Qt::LeftButton);
    QCOMPARE(Edit("edit1059")->text(), QStringLiteral("ann"));
    QTest::keyClicks(Edit("edit1060"), QStringLiteral("pw"));
    Check("check1065")->setChecked(true);
    Check("check1066")->setChecked(true);

    // A switch and back keeps the slot's typed login; the next slot shows its own.
    Combo("list1033")->setCurrentIndex(1);
    QVERIFY(Edit("edit1059")->text().isEmpty());
    QVERIFY(Edit("edit1061")->text().isEmpty());
    QVERIFY(!Check("check1065")->isChecked());
    QVERIFY(!Check("check1066")->isChecked());
    Combo("list1033")->setCurrentIndex(0);
    QCOMPARE(Edit("edit1059")->text(), QStringLiteral("ann"));
    QTest::mouseClick(dialog_->Header()->DoneButton(), Qt::LeftButton);

    const ServerEntry slot = settings_->GetServer(0);
    QCOMPARE(slot.account, std::u16string(u"ann"));
    QCOMPARE(slot.accountPassword, std::u16string(u"pw"));
    QCOMPARE(slot.clientCertFile, std::u16string(u"/home/ann/ann.pem"));
    QCOMPARE(slot.clientKeyFile, std::u16string(u"/home/ann/ann.key"));
    QCOMPARE(slot.continueWithoutLogin, 1);
    QCOMPARE(slot.allowPlainLogin, 1);
    QCOMPARE(settings_->GetServer(1).account, std::u16string());
  }

  // Under "Password:" while it would travel in clear, following the address and the TLS box as
  // they are typed and ticked.
  void passwordNoteFollowsTheAddressAndTls() {
    dialog_->Tabs()->setCurrentIndex(1);
    auto* note = dialog_->findChild<QLabel*>(QStringLiteral("notePassword"));
    QVERIFY(note != nullptr);
    const QString inClear = QStringLiteral("Sent unencrypted: TLS is off");
    QVERIFY(note->isVisibleTo(dialog_.get()));
    QCOMPARE(note->text(), inClear);
    const int top = note->mapTo(dialog_.get(), QPoint(0, 0)).y();
    QVERIFY(top > Edit("edit1007")->mapTo(dialog_.get(), QPoint(0, 0)).y());
    QVERIFY(top < Combo("list1008")->mapTo(dialog_.get(), QPoint(0, 0)).y());
    test::SaveScreenshot(*dialog_, QStringLiteral("dialogs_preferences_password_note"));

    Check("check1052")->setChecked(true);
    QVERIFY(!note->isVisibleTo(dialog_.get()));
    Check("check1052")->setChecked(false);
    QVERIFY(note->isVisibleTo(dialog_.get()));
    for (const char* host : {"127.0.0.1", "localhost", "[::1]"}) {
      Edit("edit1004")->setText(QLatin1String(host));
      QVERIFY2(!note->isVisibleTo(dialog_.get()), host);
    }
    Edit("edit1004")->clear();
    QTest::keyClicks(Edit("edit1004"), QStringLiteral("bnc.example.net"));
    QVERIFY(note->isVisibleTo(dialog_.get()));
    // Another slot shows its own: slot 1 over TLS.
    Check("check1052")->setChecked(false);
    ServerEntry tls = settings_->GetServer(1);
    tls.secure = 1;
    settings_->SetServer(1, tls);
    Combo("list1033")->setCurrentIndex(1);
    QVERIFY(!note->isVisibleTo(dialog_.get()));
  }

  // "Forget trusted certificate" is for the address and port shown, as they are typed, and
  // forgets at once.
  void forgetTrustedCertificateFollowsTheShownServer() {
    QVERIFY(StoreCertPin("irc0.example.net", 6697, "AA:BB"));
    QVERIFY(StoreCertPin("irc1.example.net", 6697, "CC:DD"));
    dialog_->Tabs()->setCurrentIndex(1);
    QPushButton* forget = Button("forgetCertificate");
    QCOMPARE(forget->text(), QStringLiteral("Forget trusted certificate"));
    QVERIFY(!forget->isEnabled());  // the slot's port is 6667
    Edit("edit1006")->clear();
    QTest::keyClicks(Edit("edit1006"), QStringLiteral("6697"));
    QVERIFY(forget->isEnabled());
    Edit("edit1004")->selectAll();
    QTest::keyClicks(Edit("edit1004"), QStringLiteral("IRC0.Example.Net"));
    QVERIFY(forget->isEnabled());
    test::SaveScreenshot(*dialog_, QStringLiteral("preferences_forget_certificate"));
    forget->setFocus();
    QTest::keyClick(forget, Qt::Key_Space);
    QVERIFY(!forget->isEnabled());
    QCOMPARE(FindCertPin("irc0.example.net", 6697), std::string());
    QCOMPARE(FindCertPin("irc1.example.net", 6697), std::string("CC:DD"));
    ForgetCertPin("irc1.example.net", 6697);
  }

  void doneWritesTheControlsBack() {
    QTabWidget* tabs = dialog_->Tabs();
    Edit("edit1002")->setText(QStringLiteral("bob"));
    tabs->setCurrentIndex(1);
    Edit("edit1006")->setText(QString());
    Check("check1052")->setChecked(true);
    Text("edit1058")->setPlainText(QStringLiteral("/join #c\n/join #d"));
    tabs->setCurrentIndex(2);
    Check("check1031")->setChecked(true);
    QTest::mouseClick(Check("checkPvtFront"), Qt::LeftButton);
    Edit("editHighlightWords")->setText(QStringLiteral(" lunch ,, caf\u00e9 "));
    Edit("editNeverHighlight")->clear();
    tabs->setCurrentIndex(3);
    Text("editIgnoreList")
        ->setPlainText(QStringLiteral("carol CTCP\n\n  *!*@spam.example\nbob now"));
    Edit("edit1036")->setText(QStringLiteral("/home/bob/logs/"));
    Combo("list1057")->setCurrentIndex(2);
    Check("checkNickColours")->setChecked(false);
    Combo("listColours")->setCurrentText(QStringLiteral("Dark"));
    tabs->setCurrentIndex(4);
    Edit("edit1053")->setText(QStringLiteral("2113"));
    QTest::mouseClick(dialog_->Header()->DoneButton(), Qt::LeftButton);

    QCOMPARE(dialog_->result(), int(QDialog::Accepted));
    const CPreferences& s = *settings_;
    QCOMPARE(s.GetNick(), std::u16string(u"bob"));
    const ServerEntry slot = s.GetServer(0);
    QCOMPARE(slot.port, uint16_t(0));
    QCOMPARE(slot.secure, 1);
    QCOMPARE(slot.joinCommands, std::u16string(u"/join #c\r\n/join #d"));
    QCOMPARE(slot.codePage, 1251);
    QCOMPARE(s.GetNewMsgSound(), 1);
    QCOMPARE(s.GetPvtFront(), 1);
    QCOMPARE(s.GetHighlightWords(), (std::vector<std::u16string>{u"lunch", u"caf\u00e9"}));
    QCOMPARE(s.GetNeverHighlight(), std::vector<std::u16string>{});
    // Entries in their settings form; a line that reads as none is kept as typed.
    QCOMPARE(s.GetIgnoreList(),
             (std::vector<std::u16string>{u"carol!*@* ctcp", u"*!*@spam.example", u"bob now"}));
    QCOMPARE(s.GetLogPath(), std::u16string(u"/home/bob/logs"));
    QCOMPARE(s.GetFontFace(), 2);
    QCOMPARE(s.GetNickColours(), 0);
    QCOMPARE(s.GetColours(), kColoursDark);
    QCOMPARE(s.GetIdentPort(), 2113);
  }

  // A name IRC cannot carry shows why beside its field while it is typed, and Done stays
  // refused, back on the User page, until it is mended.
  void refusedNamesShowTheReasonAndKeepTheSheetOpen() {
    auto* nickRefusal = dialog_->findChild<QLabel*>(QStringLiteral("refusal1002"));
    auto* userRefusal = dialog_->findChild<QLabel*>(QStringLiteral("refusal1003"));
    QVERIFY(nickRefusal != nullptr && userRefusal != nullptr);
    QVERIFY(!nickRefusal->isVisible() && !userRefusal->isVisible());

    Edit("edit1002")->clear();
    QTest::keyClicks(Edit("edit1002"), QStringLiteral(":ni:ck"));
    QTest::keyClicks(Edit("edit1003"), QStringLiteral(" smith"));
    QVERIFY(nickRefusal->isVisible());
    QCOMPARE(nickRefusal->text(), QStringLiteral("Cannot start with \":\""));
    QVERIFY(userRefusal->isVisible());
    QCOMPARE(userRefusal->text(), QStringLiteral("Cannot contain blanks"));
    // Below its own field, in red.
    QVERIFY(nickRefusal->geometry().top() >= Edit("edit1002")->geometry().bottom());
    QVERIFY(nickRefusal->geometry().bottom() <= Edit("edit1003")->geometry().top());
    QCOMPARE(nickRefusal->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    test::SaveScreenshot(*dialog_, QStringLiteral("dialogs_preferences_user_refused"));

    dialog_->Tabs()->setCurrentIndex(1);
    QTest::mouseClick(dialog_->Header()->DoneButton(), Qt::LeftButton);
    QVERIFY(dialog_->isVisible());
    QCOMPARE(dialog_->Tabs()->currentIndex(), 0);
    QVERIFY(Edit("edit1002")->hasFocus());
    QCOMPARE(settings_->GetNick(), std::u16string(u"ann"));

    Edit("edit1002")->setText(QStringLiteral("ni_ck"));
    QVERIFY(!nickRefusal->isVisible());
    QTest::mouseClick(dialog_->Header()->DoneButton(), Qt::LeftButton);
    QVERIFY2(dialog_->isVisible(), "the user name is still refused");
    QVERIFY(Edit("edit1003")->hasFocus());
    Edit("edit1003")->setText(QStringLiteral("ann_smith"));
    QVERIFY(!userRefusal->isVisible());
    QTest::mouseClick(dialog_->Header()->DoneButton(), Qt::LeftButton);
    QCOMPARE(dialog_->result(), int(QDialog::Accepted));
    QCOMPARE(settings_->GetNick(), std::u16string(u"ni_ck"));
    QCOMPARE(settings_->GetUserName(), std::u16string(u"ann_smith"));
  }

  void cancelAfterASwitchKeepsTheSwitchOnly() {
    dialog_->Tabs()->setCurrentIndex(1);
    Combo("list1033")->setCurrentIndex(2);
    QCOMPARE(Edit("edit1004")->text(), QStringLiteral("irc2.example.net"));
    QCOMPARE(Combo("list1008")->currentText(), QStringLiteral("Active Code Page"));
    QVERIFY(Edit("edit1007")->text().isEmpty());
    Edit("edit1004")->setText(QStringLiteral("typed.example.net"));
    Edit("edit1002")->setText(QStringLiteral("bob"));
    QTest::mouseClick(dialog_->CancelButton(), Qt::LeftButton);

    QCOMPARE(dialog_->result(), int(QDialog::Rejected));
    const CPreferences& s = *settings_;
    QCOMPARE(s.GetSelectedServer(), 2);
    QCOMPARE(s.GetServer(2).host, std::u16string(u"irc2.example.net"));
    QCOMPARE(s.GetServer(0).host, std::u16string(u"irc0.example.net"));
    QCOMPARE(s.GetServer(0).codePage, 1251);
    QCOMPARE(s.GetNick(), std::u16string(u"ann"));
  }

  void soundButtonsFillTheirOwnEdits() {
    dialog_->Tabs()->setCurrentIndex(2);
    chooser_.answer = u"/sounds/new.wav";
    QTest::mouseClick(Button("button1035"), Qt::LeftButton);
    QCOMPARE(chooser_.filterCount, 2);
    QCOMPARE(Edit("edit1032")->text(), QStringLiteral("/sounds/new.wav"));
    QCOMPARE(Edit("edit1034")->text(), QStringLiteral("private.wav"));
    chooser_.answer = u"/sounds/private.wav";
    QTest::mouseClick(Button("button1036"), Qt::LeftButton);
    QCOMPARE(Edit("edit1032")->text(), QStringLiteral("/sounds/new.wav"));
    QCOMPARE(Edit("edit1034")->text(), QStringLiteral("/sounds/private.wav"));
    chooser_.answer.reset();
    QTest::mouseClick(Button("button1035"), Qt::LeftButton);
    QCOMPARE(Edit("edit1032")->text(), QStringLiteral("/sounds/new.wav"));
    QCOMPARE(settings_->GetSndFile(), std::u16string(u"message.wav"));
  }

  void afterConnectTakesAtMost500Units() {
    dialog_->Tabs()->setCurrentIndex(1);
    QPlainTextEdit* edit = Text("edit1058");
    // 497 units and one line break (two units once stored): one more character still fits.
    edit->setPlainText(QString(248, QLatin1Char('a')) + QLatin1Char('\n') +
                       QString(249, QLatin1Char('b')));
    QTextCursor end = edit->textCursor();
    end.movePosition(QTextCursor::End);
    edit->setTextCursor(end);
    QTest::keyClicks(edit, QStringLiteral("cd"));
    QCOMPARE(AfterConnectLength(ToU16(edit->toPlainText())), size_t(500));
    QVERIFY(edit->toPlainText().endsWith(QStringLiteral("bc")));
    QTest::keyClick(edit, Qt::Key_Return);  // a line break would need two more
    QCOMPARE(AfterConnectLength(ToU16(edit->toPlainText())), size_t(500));
  }

  void scrollBarFollowsTheKeyboardInPortrait() {
    dialog_->Tabs()->setCurrentIndex(1);
    dialog_->OnInputPanelChange(InputPanelState{true, 360, 640});
    QCOMPARE(dialog_->ServerScroll()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    dialog_->OnInputPanelChange(InputPanelState{false, 360, 640});
    QCOMPARE(dialog_->ServerScroll()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(dialog_->ServerScroll()->verticalScrollBar()->value(), 0);
    dialog_->OnInputPanelChange(InputPanelState{true, 640, 360});
    QCOMPARE(dialog_->ServerScroll()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  }

 private:
  template <typename T>
  T* Find(const char* name) {
    T* widget = dialog_->findChild<T*>(QLatin1String(name));
    if (widget == nullptr) qFatal("no control %s", name);
    return widget;
  }
  QLineEdit* Edit(const char* name) { return Find<QLineEdit>(name); }
  QComboBox* Combo(const char* name) { return Find<QComboBox>(name); }
  QCheckBox* Check(const char* name) { return Find<QCheckBox>(name); }
  QPushButton* Button(const char* name) { return Find<QPushButton>(name); }
  QPlainTextEdit* Text(const char* name) { return Find<QPlainTextEdit>(name); }

  std::unique_ptr<test::QtTestEnvironment> env_;
  std::unique_ptr<CPreferences> settings_;
  std::unique_ptr<PreferencesSheet> sheet_;
  ScriptedChooser chooser_;
  std::unique_ptr<PreferencesDialog> dialog_;
};

QTEST_MAIN(DialogsPreferencesTest)
#include "dialogs_preferences_test.moc"
