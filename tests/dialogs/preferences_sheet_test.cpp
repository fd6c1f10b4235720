// The Preferences sheet's pages over a settings record: what they show, what confirming and
// cancelling leave in the record, and the Server page's switch and scroll bar.
#include "dialogs/preferences_sheet.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/text_format.h"
#include "store/chat_log.h"
#include "store/preferences.h"
#include "support/temp_home.h"

namespace zuvek {
namespace {

using Page = PreferencesPageId;

// Every field the sheet touches, for before/after comparisons.
struct Snapshot {
  std::u16string nick, userName, fullName, email, sndFile, pvtSndFile, logPath, identUserId,
      identSystem;
  int32_t fontFace, fontSize, newMsgSound, pvtMsgSound, vibrate, pvtVibrate, pvtBalloon, pvtFront,
      logging, identPort, identEnabled, selectedServer;
  std::vector<std::u16string> hosts, passwords, joinCommands, accounts, accountPasswords,
      certFiles, keyFiles;
  std::vector<int32_t> ports, codePages, secure, loginOptional, plainLogin;

  explicit Snapshot(const CPreferences& p)
      : nick(p.GetNick()),
        userName(p.GetUserName()),
        fullName(p.GetFullName()),
        email(p.GetEmail()),
        sndFile(p.GetSndFile()),
        pvtSndFile(p.GetPvtSndFile()),
        logPath(p.GetLogPath()),
        identUserId(p.GetIdentUserId()),
        identSystem(p.GetIdentSystem()),
        fontFace(p.GetFontFace()),
        fontSize(p.GetFontSize()),
        newMsgSound(p.GetNewMsgSound()),
        pvtMsgSound(p.GetPvtMsgSound()),
        vibrate(p.GetVibrate()),
        pvtVibrate(p.GetPvtVibrate()),
        pvtBalloon(p.GetPvtBalloon()),
        pvtFront(p.GetPvtFront()),
        logging(p.GetLogging()),
        identPort(p.GetIdentPort()),
        identEnabled(p.GetIdentEnabled()),
        selectedServer(p.GetSelectedServer()) {
    for (int slot = 0; slot < kServerSlots; ++slot) {
      const ServerEntry e = p.GetServer(slot);
      hosts.push_back(e.host);
      passwords.push_back(e.password.ToUtf16());
      joinCommands.push_back(e.joinCommands);
      ports.push_back(e.port);
      codePages.push_back(e.codePage);
      secure.push_back(e.secure);
      accounts.push_back(e.account);
      accountPasswords.push_back(e.accountPassword.ToUtf16());
      certFiles.push_back(e.clientCertFile);
      keyFiles.push_back(e.clientKeyFile);
      loginOptional.push_back(e.continueWithoutLogin);
      plainLogin.push_back(e.allowPlainLogin);
    }
  }
  bool operator==(const Snapshot&) const = default;
};

class PreferencesSheetTest : public ::testing::Test {
 protected:
  PreferencesSheetTest() {
    settings.SetNick(u"ann");
    settings.SetLogPath(u"/var/tmp/zuvek-logs");
    settings.SetSndFile(u"message.wav");
    settings.SetPvtSndFile(u"private.wav");
    settings.SetNewMsgSound(1);
    settings.SetPvtBalloon(1);
    settings.SetPvtFront(1);
    settings.SetFontFace(2);
    settings.SetFontSize(1);
    settings.SetIdentPort(1113);
    for (int slot = 0; slot < kServerSlots; ++slot) {
      ServerEntry entry = settings.GetServer(slot);
      entry.host = u"irc" + std::u16string(1, char16_t(u'0' + slot)) + u".example.net";
      entry.port = static_cast<uint16_t>(6660 + slot);
      entry.password = slot == 0 ? u"s3cret" : u"";
      entry.joinCommands = slot == 0 ? u"/join #a\r\n/join #b" : u"";
      if (slot == 0) {
        entry.account = u"ann";
        entry.accountPassword = u"acc-s3cret";
        entry.clientCertFile = u"/home/ann/ann.pem";
        entry.clientKeyFile = u"/home/ann/ann.key";
        entry.continueWithoutLogin = 1;
      }
      settings.SetServer(slot, entry);
    }
  }
  ~PreferencesSheetTest() override { SetLogFolder(u""); }

  void StartAll(PreferencesSheet& sheet) {
    for (const auto& page : kPreferencesPages) sheet.StartPage(page.id);
  }

  test::TempHome home;
  CPreferences settings;
};

TEST(PreferencesPages, TabsInOrderWithTheirResources) {
  std::vector<std::u16string> titles;
  std::vector<unsigned> resources;
  for (const auto& page : kPreferencesPages) {
    titles.emplace_back(page.title);
    resources.push_back(page.resource);
  }
  EXPECT_EQ(titles, (std::vector<std::u16string>{u"User", u"Server", u"Notifications", u"Misc.",
                                                 u"Ident"}));
  EXPECT_EQ(resources, (std::vector<unsigned>{144, 145, 147, 148, 146}));
  EXPECT_EQ(kPreferencesTitle, u"Preferences");
}

TEST(PreferencesLists, CodePagesFontsAndSoundFilters) {
  ASSERT_EQ(kCodePageChoices.size(), 18u);
  EXPECT_EQ(CodePageLabel(0), u"Active Code Page");
  EXPECT_EQ(CodePageLabel(2), u"1251 Windows Cyrillic");
  EXPECT_EQ(CodePageLabel(7), u"Ukranian - KOI8-U");
  EXPECT_EQ(CodePageLabel(17), u"UTF-8 (Unicode)");
  EXPECT_EQ(CodePageLabel(18), u"");
  EXPECT_EQ(CodePageIndex(0), 0);
  EXPECT_EQ(CodePageIndex(20866), 7);
  EXPECT_EQ(CodePageIndex(65001), 17);
  EXPECT_EQ(CodePageIndex(1250), -1);
  for (size_t i = 0; i < kCodePageChoices.size(); ++i) {
    EXPECT_FALSE(CodePageLabel(i).empty()) << i;
  }
  EXPECT_EQ(FontFaceNames(), (std::vector<std::u16string>{u"Tahoma", u"Verdana", u"Courier New"}));
  EXPECT_EQ(FontSizeNames(), (std::vector<std::u16string>{u"Small", u"Medium", u"Large"}));

  const std::vector<FileFilter> filters = SoundFileFilters();
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].name, u"(*.wav)");
  EXPECT_EQ(filters[0].pattern, u"*.wav");
  EXPECT_EQ(filters[1].name, u"(*.*)");
  EXPECT_EQ(filters[1].pattern, u"*.*");
}

TEST(PreferencesFields, NumbersAndTexts) {
  struct Case {
    std::u16string text;
    uint32_t number;
    uint16_t port;
  };
  for (const Case& c : std::vector<Case>{{u"", 0, 0},
                                         {u"6667", 6667, 6667},
                                         {u"0", 0, 0},
                                         {u"65535", 65535, 65535},
                                         {u"70000", 70000, 65535},
                                         {u"12ab", 12, 12},
                                         {u"99999999999", 4294967295u, 65535}}) {
    EXPECT_EQ(ParseUnsignedField(c.text), c.number);
    EXPECT_EQ(ParsePortField(c.text), c.port);
  }
  EXPECT_EQ(UnsignedFieldText(0), u"0");
  EXPECT_EQ(UnsignedFieldText(4294967295u), u"4294967295");

  // A surrogate pair is never cut in half.
  const std::u16string pair = u"ab\U0001F600";
  EXPECT_EQ(CutText(pair, 3), u"ab");
  EXPECT_EQ(CutText(pair, 4), pair);
  EXPECT_EQ(CutText(u"abc", 2), u"ab");
}

TEST(PreferencesFields, AfterConnectKeepsLineBreaksAsCrLf) {
  const std::u16string stored = u"/join #a\r\n/join #b\r\n";
  EXPECT_EQ(AfterConnectForEdit(stored), u"/join #a\n/join #b\n");
  EXPECT_EQ(AfterConnectFromEdit(u"/join #a\n/join #b\n"), stored);
  EXPECT_EQ(AfterConnectFromEdit(u"a\rb\r\nc"), u"a\r\nb\r\nc");
  EXPECT_EQ(AfterConnectLength(u"ab\ncd"), 6u);
  EXPECT_EQ(AfterConnectLength(u"ab\r\ncd"), 6u);

  // Cut to 511 units, never between CR and LF.
  const std::u16string edit = std::u16string(510, u'x') + u"\nmore";
  const std::u16string cut = AfterConnectFromEdit(edit);
  EXPECT_EQ(cut, std::u16string(510, u'x'));
  EXPECT_EQ(AfterConnectFromEdit(std::u16string(600, u'y')).size(), kAfterConnectUnits);
}

TEST(PreferencesFields, LogFolderLosesOneTrailingSeparator) {
  struct Case {
    std::u16string typed, stored;
  };
  for (const Case& c : std::vector<Case>{{u"C:\\Logs\\", u"C:\\Logs"},
                                         {u"C:\\Logs\\\\", u"C:\\Logs\\"},
                                         {u"/home/ann/logs/", u"/home/ann/logs"},
                                         {u"/home/ann/logs", u"/home/ann/logs"},
                                         {u"/", u""},
                                         {u"", u""}}) {
    EXPECT_EQ(TrimLogFolder(c.typed), c.stored);
  }
}

TEST_F(PreferencesSheetTest, ConfirmWithoutChangesLeavesTheRecord) {
  const Snapshot before(settings);
  PreferencesSheet sheet(settings);
  StartAll(sheet);
  sheet.Confirm();
  EXPECT_EQ(Snapshot(settings), before);
  EXPECT_EQ(LogFolder(), u"/var/tmp/zuvek-logs");
}

TEST_F(PreferencesSheetTest, OverlongValuesAreCutWhenTheirPageStarts) {
  settings.SetNick(std::u16string(300, u'n'));
  settings.SetIdentSystem(std::u16string(300, u's'));
  settings.SetSndFile(std::u16string(300, u'f'));
  PreferencesSheet sheet(settings);
  sheet.StartPage(Page::kUser);
  sheet.StartPage(Page::kIdent);
  sheet.StartPage(Page::kNotifications);
  // User and Ident store their fields back as soon as they start; others wait for confirm.
  EXPECT_EQ(settings.GetNick().size(), kTextFieldUnits);
  EXPECT_EQ(settings.GetIdentSystem().size(), kTextFieldUnits);
  EXPECT_EQ(settings.GetSndFile().size(), 300u);
  sheet.Confirm();
  EXPECT_EQ(settings.GetSndFile().size(), kFileFieldUnits);
}

TEST_F(PreferencesSheetTest, PagesNeverShownNeitherReadNorWrite) {
  PreferencesSheet sheet(settings);
  EXPECT_TRUE(sheet.StartPage(Page::kUser));
  EXPECT_FALSE(sheet.StartPage(Page::kUser));  // once only
  EXPECT_FALSE(sheet.Started(Page::kMisc));
  EXPECT_TRUE(sheet.misc.fields.logPath.empty());
  sheet.misc.fields.logPath = u"/elsewhere";
  sheet.server.fields.host = u"other.example.net";
  sheet.user.fields.nick = u"bob";
  sheet.Confirm();
  EXPECT_EQ(settings.GetNick(), u"bob");
  EXPECT_EQ(settings.GetLogPath(), u"/var/tmp/zuvek-logs");
  EXPECT_EQ(settings.GetServer(0).host, u"irc0.example.net");
}

// A nickname or user name IRC cannot carry is refused with its reason, Done is refused while
// one is shown, and the record keeps its own value whatever is confirmed.
TEST_F(PreferencesSheetTest, NamesIrcCannotCarryAreRefusedWithTheReason) {
  settings.SetNick(u"ann");
  settings.SetUserName(u"ann_user");
  PreferencesSheet sheet(settings);
  EXPECT_TRUE(sheet.CanConfirm()) << "nothing started, nothing refused";
  sheet.StartPage(Page::kUser);
  EXPECT_EQ(sheet.user.NickRefusal(), u"");
  EXPECT_TRUE(sheet.CanConfirm());

  sheet.user.fields.nick = u":ni:ck";
  sheet.user.fields.userName = u"ann smith";
  EXPECT_EQ(sheet.user.NickRefusal(), u"Cannot start with \":\"");
  EXPECT_EQ(sheet.user.UserNameRefusal(), u"Cannot contain blanks");
  EXPECT_FALSE(sheet.CanConfirm());
  sheet.Confirm();
  EXPECT_EQ(settings.GetNick(), u"ann");
  EXPECT_EQ(settings.GetUserName(), u"ann_user");

  sheet.user.fields.nick = u"bob";
  EXPECT_FALSE(sheet.CanConfirm()) << "the user name is still refused";
  sheet.user.fields.userName = u"bob_user";
  EXPECT_TRUE(sheet.CanConfirm());
  sheet.Confirm();
  EXPECT_EQ(settings.GetNick(), u"bob");
  EXPECT_EQ(settings.GetUserName(), u"bob_user");
}

TEST_F(PreferencesSheetTest, EditedFieldsReachTheRecordOnConfirm) {
  PreferencesSheet sheet(settings);
  StartAll(sheet);
  EXPECT_EQ(sheet.server.fields.password, u"s3cret");
  EXPECT_EQ(sheet.server.fields.afterConnect, u"/join #a\n/join #b");
  EXPECT_EQ(sheet.server.fields.port, u"6660");

  sheet.server.fields.port = u"";
  sheet.server.fields.secure = true;
  sheet.server.fields.afterConnect = u"/join #c\n/join #d";
  sheet.notifications.fields.pvtVibrate = true;
  sheet.notifications.fields.newMsgSound = false;
  sheet.misc.fields.logging = true;
  sheet.misc.fields.logPath = u"/home/ann/logs/";
  sheet.misc.fields.fontFace = 1;
  EXPECT_EQ(sheet.misc.fields.colours, kColoursFollowDesktop);
  sheet.misc.fields.colours = kColoursLight;
  sheet.ident.fields.enabled = true;
  sheet.ident.fields.port = u"70000";
  sheet.Confirm();

  const ServerEntry slot = settings.GetServer(0);
  EXPECT_EQ(slot.port, 0);  // an empty port field stores 0
  EXPECT_EQ(slot.secure, 1);
  EXPECT_EQ(slot.joinCommands, u"/join #c\r\n/join #d");
  EXPECT_EQ(settings.GetPvtVibrate(), 1);
  EXPECT_EQ(settings.GetNewMsgSound(), 0);
  EXPECT_EQ(settings.GetLogging(), 1);
  EXPECT_EQ(settings.GetLogPath(), u"/home/ann/logs");
  EXPECT_EQ(LogFolder(), u"/home/ann/logs");
  EXPECT_EQ(settings.GetFontFace(), 1);
  EXPECT_EQ(settings.GetColours(), kColoursLight);
  EXPECT_EQ(settings.GetIdentEnabled(), 1);
  EXPECT_EQ(settings.GetIdentPort(), 65535);
}

TEST_F(PreferencesSheetTest, UnknownFontValuesShowNoSelectionAndStoreMinusOne) {
  settings.SetFontFace(5);
  settings.SetFontSize(-3);
  PreferencesSheet sheet(settings);
  sheet.StartPage(Page::kMisc);
  EXPECT_EQ(sheet.misc.fields.fontFace, -1);
  EXPECT_EQ(sheet.misc.fields.fontSize, -1);
  sheet.Confirm();
  EXPECT_EQ(settings.GetFontFace(), -1);
  EXPECT_EQ(settings.GetFontSize(), -1);
}

TEST_F(PreferencesSheetTest, SwitchingServersTakesEffectEvenWhenCancelled) {
  PreferencesSheet sheet(settings);
  sheet.StartPage(Page::kServer);
  EXPECT_EQ(sheet.server.fields.server, 0);
  EXPECT_EQ(sheet.server.serverList.size(), 5u);
  EXPECT_EQ(sheet.server.serverList[2], u"irc2.example.net");

  sheet.server.SelectServer(settings, 2);
  EXPECT_EQ(sheet.server.fields.server, 2);
  EXPECT_EQ(sheet.server.fields.host, u"irc2.example.net");
  EXPECT_EQ(sheet.server.fields.password, u"");
  sheet.server.fields.host = u"typed.example.net";
  // Cancelled: no confirm.
  EXPECT_EQ(settings.GetSelectedServer(), 2);
  EXPECT_EQ(settings.GetEditedServer(), 2);
  EXPECT_EQ(settings.GetServer(2).host, u"irc2.example.net");
  const ServerEntry first = settings.GetServer(0);
  EXPECT_EQ(first.host, u"irc0.example.net");
  EXPECT_EQ(first.password, u"s3cret");
  EXPECT_EQ(first.port, 6660);
  EXPECT_EQ(first.joinCommands, u"/join #a\r\n/join #b");
}

TEST_F(PreferencesSheetTest, TheSlotLeftKeepsWhatWasTypedIntoIt) {
  PreferencesSheet sheet(settings);
  sheet.StartPage(Page::kServer);
  sheet.server.fields.host = u"new0.example.net";
  sheet.server.fields.port = u"7000";
  sheet.server.SelectServer(settings, 1);
  EXPECT_EQ(settings.GetServer(0).host, u"new0.example.net");
  EXPECT_EQ(settings.GetServer(0).port, 7000);
  EXPECT_EQ(sheet.server.serverList[0], u"new0.example.net");

  // Choosing the entry already shown, or none, changes nothing.
  sheet.server.fields.host = u"unsaved.example.net";
  sheet.server.SelectServer(settings, 1);
  sheet.server.SelectServer(settings, -1);
  sheet.server.SelectServer(settings, 5);
  EXPECT_EQ(settings.GetServer(1).host, u"irc1.example.net");
  EXPECT_EQ(sheet.server.fields.host, u"unsaved.example.net");
  EXPECT_EQ(settings.GetSelectedServer(), 1);
}

TEST_F(PreferencesSheetTest, CodePageFollowsTheServerSwitch) {
  ServerEntry cyrillic = settings.GetServer(0);
  cyrillic.codePage = 1251;
  settings.SetServer(0, cyrillic);
  ServerEntry plain = settings.GetServer(1);
  plain.codePage = 0;
  settings.SetServer(1, plain);

  PreferencesSheet sheet(settings);
  sheet.StartPage(Page::kServer);
  EXPECT_EQ(sheet.server.fields.codePage, 2);
  sheet.server.SelectServer(settings, 1);
  ASSERT_EQ(sheet.server.fields.codePage, 0);
  EXPECT_EQ(CodePageLabel(static_cast<size_t>(sheet.server.fields.codePage)), u"Active Code Page");
  sheet.Confirm();
  EXPECT_EQ(settings.GetServer(1).codePage, 0);
  EXPECT_EQ(settings.GetServer(0).codePage, 1251);
}

TEST_F(PreferencesSheetTest, CodePageWithoutListEntryIsKept) {
  ServerEntry odd = settings.GetServer(0);
  odd.codePage = 28605;  // not offered by the list
  settings.SetServer(0, odd);
  PreferencesSheet sheet(settings);
  sheet.StartPage(Page::kServer);
  EXPECT_EQ(sheet.server.fields.codePage, -1);
  sheet.Confirm();
  EXPECT_EQ(settings.GetServer(0).codePage, 28605);
}

class FakeChooser final : public FileChooser {
 public:
  std::optional<std::u16string> ChooseFile(const std::vector<FileFilter>& filters) override {
    seenFilters = filters;
    ++calls;
    return answer;
  }
  std::optional<std::u16string> answer;
  std::vector<FileFilter> seenFilters;
  int calls = 0;
};

TEST_F(PreferencesSheetTest, EachSoundButtonFillsItsOwnEdit) {
  PreferencesSheet sheet(settings);
  sheet.StartPage(Page::kNotifications);
  FakeChooser chooser;

  chooser.answer = u"/usr/share/sounds/new.wav";
  sheet.notifications.Browse(SoundButton::kNewMessage, chooser);
  EXPECT_EQ(sheet.notifications.fields.sndFile, u"/usr/share/sounds/new.wav");
  EXPECT_EQ(sheet.notifications.fields.pvtSndFile, u"private.wav");
  ASSERT_EQ(chooser.seenFilters.size(), 2u);
  EXPECT_EQ(chooser.seenFilters[0].pattern, u"*.wav");

  chooser.answer = u"/usr/share/sounds/private.wav";
  sheet.notifications.Browse(SoundButton::kPrivateMessage, chooser);
  EXPECT_EQ(sheet.notifications.fields.sndFile, u"/usr/share/sounds/new.wav");
  EXPECT_EQ(sheet.notifications.fields.pvtSndFile, u"/usr/share/sounds/private.wav");

  chooser.answer.reset();  // cancelled
  sheet.notifications.Browse(SoundButton::kNewMessage, chooser);
  EXPECT_EQ(sheet.notifications.fields.sndFile, u"/usr/share/sounds/new.wav");
  EXPECT_EQ(chooser.calls, 3);

  // The record changes only on confirm.
  EXPECT_EQ(settings.GetSndFile(), u"message.wav");
  sheet.Confirm();
  EXPECT_EQ(settings.GetSndFile(), u"/usr/share/sounds/new.wav");
  EXPECT_EQ(settings.GetPvtSndFile(), u"/usr/share/sounds/private.wav");
}

TEST_F(PreferencesSheetTest, LoginFieldsBelongToTheirSlotThroughSwitchesAndConfirm) {
  PreferencesSheet sheet(settings);
  sheet.StartPage(Page::kServer);
  ServerPage::Fields& f = sheet.server.fields;
  EXPECT_EQ(f.account, u"ann");
  EXPECT_EQ(f.accountPassword, u"acc-s3cret");
  EXPECT_EQ(f.clientCertFile, u"/home/ann/ann.pem");
  EXPECT_EQ(f.clientKeyFile, u"/home/ann/ann.key");
  EXPECT_TRUE(f.continueWithoutLogin);

  f.account = u"ann2";
  f.clientKeyFile = u"";  // the key now in the certificate's file
  sheet.server.SelectServer(settings, 1);
  // The new slot shows its own login: none, and going on without one is off.
  EXPECT_EQ(f.account, u"");
  EXPECT_EQ(f.accountPassword, u"");
  EXPECT_EQ(f.clientCertFile, u"");
  EXPECT_FALSE(f.continueWithoutLogin);
  EXPECT_FALSE(f.allowPlainLogin);
  f.account = u"bob";
  f.accountPassword = std::u16string(300, u'p');
  f.continueWithoutLogin = true;
  f.allowPlainLogin = true;
  sheet.server.SelectServer(settings, 0);
  EXPECT_FALSE(f.allowPlainLogin);
  // What was typed into slot 0 came back with it.
  EXPECT_EQ(f.account, u"ann2");
  EXPECT_EQ(f.clientKeyFile, u"");
  EXPECT_EQ(f.clientCertFile, u"/home/ann/ann.pem");
  f.clientCertFile = u"/home/ann/both.pem";
  sheet.Confirm();

  const ServerEntry first = settings.GetServer(0);
  EXPECT_EQ(first.account, u"ann2");
  EXPECT_EQ(first.accountPassword, u"acc-s3cret");
  EXPECT_EQ(first.clientCertFile, u"/home/ann/both.pem");
  EXPECT_EQ(first.clientKeyFile, u"");
  EXPECT_EQ(first.continueWithoutLogin, 1);
  const ServerEntry second = settings.GetServer(1);
  EXPECT_EQ(second.account, u"bob");
  EXPECT_EQ(second.accountPassword.ToUtf16().size(), kTextFieldUnits);
  EXPECT_EQ(second.continueWithoutLogin, 1);
  EXPECT_EQ(second.allowPlainLogin, 1);
  EXPECT_EQ(first.allowPlainLogin, 0);
}

// The note beside "Password:": the server password travels in clear without TLS, unless the
// address is this machine's own.
TEST_F(PreferencesSheetTest, PasswordNoteSaysWhenThePasswordTravelsInClear) {
  PreferencesSheet sheet(settings);
  sheet.StartPage(Page::kServer);
  ServerPage& page = sheet.server;
  const std::u16string inClear = u"Sent unencrypted: TLS is off";
  const struct {
    const char16_t* host;
    bool secure;
    bool note;
  } cases[] = {
      {u"irc.example.net", false, true}, {u"irc.example.net", true, false},
      {u"192.0.2.2", false, true},       {u"127.0.0.1", false, false},
      {u"[::1]", false, false},          {u"localhost", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.host));
    page.fields.host = c.host;
    page.fields.secure = c.secure;
    EXPECT_EQ(page.PasswordNote(), c.note ? inClear : u"");
  }
}

TEST_F(PreferencesSheetTest, CancelledLoginEditsLeaveTheRecord) {
  const Snapshot before(settings);
  PreferencesSheet sheet(settings);
  sheet.StartPage(Page::kServer);
  ServerPage::Fields& f = sheet.server.fields;
  f.account = u"typed";
  f.accountPassword = u"typed";
  f.clientCertFile = u"/typed.pem";
  f.clientKeyFile = u"/typed.key";
  f.continueWithoutLogin = false;
  f.allowPlainLogin = true;
  // Cancelled: the sheet goes without a confirm.
  EXPECT_EQ(Snapshot(settings), before);
}

TEST_F(PreferencesSheetTest, AccountPasswordConfirmedIsSealedWhenSaved) {
  const std::u16string secret = u"Sealed-acc0unt-pw";
  {
    PreferencesSheet sheet(settings);
    sheet.StartPage(Page::kServer);
    sheet.server.fields.accountPassword = secret;
    sheet.Confirm();
  }
  settings.Save();
  const std::optional<std::string> stored =
      test::TempHome::ReadFile(home.ConfigFolder() + "/Software.Zuvek.json");
  ASSERT_TRUE(stored.has_value());
  EXPECT_NE(stored->find("AccountPwd0"), std::string::npos);
  EXPECT_EQ(stored->find("Sealed-acc"), std::string::npos);
  CPreferences loaded;
  loaded.Load();
  EXPECT_EQ(loaded.GetServer(0).accountPassword, secret);
}

// A password still coming from the keyring is shown by the mask, never waited for; left
// untouched it stays the keyring's whatever it answers meanwhile, and a typed one replaces it.
TEST_F(PreferencesSheetTest, PasswordStillComingIsMaskedAndKeptUntilRetyped) {
  enum class Answer { kNone, kWhileShown, kBeforeShown };
  struct Case {
    const char* name;
    Answer answer;
    std::u16string typed;  // empty: the field left as shown
  };
  const Case cases[] = {
      {"no answer yet", Answer::kNone, u""},
      {"answered while shown", Answer::kWhileShown, u""},
      {"answered before shown", Answer::kBeforeShown, u""},
      {"retyped", Answer::kWhileShown, u"typed-instead"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SecretText coming = SecretText::Later();
    ServerEntry entry = settings.GetServer(0);
    entry.password = coming;
    entry.accountPassword = coming;
    settings.SetServer(0, entry);
    if (c.answer == Answer::kBeforeShown) coming.Fulfil(SecretText(u"from-keyring"));
    PreferencesSheet sheet(settings);
    sheet.StartPage(Page::kServer);
    ServerPage::Fields& f = sheet.server.fields;
    const std::u16string shown =
        c.answer == Answer::kBeforeShown ? u"from-keyring" : std::u16string(kPasswordComingShown);
    EXPECT_EQ(f.password, shown);
    EXPECT_EQ(f.accountPassword, shown);
    if (c.answer == Answer::kWhileShown) coming.Fulfil(SecretText(u"from-keyring"));
    if (!c.typed.empty()) f.password = f.accountPassword = c.typed;
    sheet.Confirm();
    const ServerEntry kept = settings.GetServer(0);
    for (const SecretText* secret : {&kept.password, &kept.accountPassword}) {
      if (c.typed.empty()) {
        EXPECT_TRUE(secret->SharesBufferWith(coming));
      } else {
        EXPECT_FALSE(secret->Promised());
        EXPECT_EQ(*secret, c.typed);
      }
    }
  }
}

TEST_F(PreferencesSheetTest, EachCertificateButtonFillsItsOwnEdit) {
  PreferencesSheet sheet(settings);
  sheet.StartPage(Page::kServer);
  FakeChooser chooser;
  chooser.answer = u"/home/ann/new.pem";
  sheet.server.Browse(CertificateButton::kCertificate, chooser);
  EXPECT_EQ(sheet.server.fields.clientCertFile, u"/home/ann/new.pem");
  EXPECT_EQ(sheet.server.fields.clientKeyFile, u"/home/ann/ann.key");
  ASSERT_EQ(chooser.seenFilters.size(), 2u);
  EXPECT_EQ(chooser.seenFilters[0].name, u"(*.pem)");
  EXPECT_EQ(chooser.seenFilters[0].pattern, u"*.pem");
  EXPECT_EQ(chooser.seenFilters[1].pattern, u"*.*");

  chooser.answer = u"/home/ann/new.key";
  sheet.server.Browse(CertificateButton::kKey, chooser);
  EXPECT_EQ(sheet.server.fields.clientCertFile, u"/home/ann/new.pem");
  EXPECT_EQ(sheet.server.fields.clientKeyFile, u"/home/ann/new.key");
  chooser.answer.reset();  // cancelled
  sheet.server.Browse(CertificateButton::kKey, chooser);
  EXPECT_EQ(sheet.server.fields.clientKeyFile, u"/home/ann/new.key");
  EXPECT_EQ(settings.GetServer(0).clientCertFile, u"/home/ann/ann.pem");
}

TEST(ServerPageScrollTest, RequestsMoveWithinTheClientHeight) {
  struct Case {
    int from;
    ScrollRequest request;
    int thumb;
    int to;
  };
  // Client height 200: the step is 100. At height 40 the step is 30.
  const std::vector<Case> cases = {
      {0, ScrollRequest::kLineUp, 0, 0},       {150, ScrollRequest::kLineUp, 0, 50},
      {60, ScrollRequest::kPageUp, 0, 0},      {0, ScrollRequest::kLineDown, 0, 100},
      {150, ScrollRequest::kPageDown, 0, 200}, {200, ScrollRequest::kLineDown, 0, 200},
      {10, ScrollRequest::kThumb, 120, 120},   {10, ScrollRequest::kThumb, 500, 200},
      {120, ScrollRequest::kTop, 0, 0},        {0, ScrollRequest::kBottom, 0, 50},
      {180, ScrollRequest::kBottom, 0, 200},
  };
  for (const Case& c : cases) {
    ServerPageScroll scroll;
    scroll.position = c.from;
    EXPECT_EQ(scroll.Scroll(c.request, 200, c.thumb), c.to - c.from)
        << c.from << " " << static_cast<int>(c.request);
    EXPECT_EQ(scroll.position, c.to);
  }
  EXPECT_EQ(ServerPageScroll::Step(40), 30);
  EXPECT_EQ(ServerPageScroll::Step(200), 100);
}

TEST_F(PreferencesSheetTest, ScrollBarShowsOnlyWithTheKeyboardUpInPortrait) {
  PreferencesSheet sheet(settings);
  ServerPage& page = sheet.server;
  const InputPanelState portraitUp{true, 240, 320};
  EXPECT_EQ(page.OnSettingChange(portraitUp, 200), 0);
  EXPECT_FALSE(page.scroll.barShown);  // not started yet

  sheet.StartPage(Page::kServer);
  EXPECT_FALSE(page.scroll.barShown);
  page.OnSettingChange(portraitUp, 200);
  EXPECT_TRUE(page.scroll.barShown);
  page.scroll.Scroll(ScrollRequest::kLineDown, 200);

  // The keyboard goes down: back to the top, bar hidden.
  EXPECT_EQ(page.OnSettingChange(InputPanelState{false, 240, 320}, 200), -100);
  EXPECT_EQ(page.scroll.position, 0);
  EXPECT_FALSE(page.scroll.barShown);

  page.OnSettingChange(InputPanelState{true, 320, 240}, 200);  // landscape
  EXPECT_FALSE(page.scroll.barShown);
  page.OnSettingChange(portraitUp, 200);
  page.OnSettingChange(std::nullopt, 200);  // no keyboard information: nothing changes
  EXPECT_TRUE(page.scroll.barShown);
}

}  // namespace
}  // namespace zuvek
