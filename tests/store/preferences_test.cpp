#include "store/preferences.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "platform/protection.h"
#include "platform/registry_store.h"
#include "platform/text_format.h"
#include "platform/paths.h"
#include "store/vo_registry.h"
#include "support/secret_forms.h"
#include "support/small_disk.h"
#include "support/temp_home.h"

namespace zuvek {
namespace {

using test::TempHome;
class PreferencesTest : public test::TempHomeTest {};

RegistryKey ZuvekKey() { return OpenUserRegistryKey("Software\\Zuvek"); }

std::string Slot(const char* name, int slot) { return name + std::to_string(slot); }

ServerEntry Entry(std::u16string host, std::u16string password, uint16_t port, int32_t codePage,
                  int32_t secure, std::u16string joinCommands) {
  ServerEntry entry;
  entry.host = std::move(host);
  entry.password = std::move(password);
  entry.port = port;
  entry.codePage = codePage;
  entry.secure = secure;
  entry.joinCommands = std::move(joinCommands);
  return entry;
}

TEST_F(PreferencesTest, FirstRunWritesEveryValueWithItsDefault) {
  CPreferences prefs;
  prefs.Load();

  std::map<std::string, RegistryType> expected;
  for (const char* name : {"FullName", "Email", "Nick", "User", "UserID", "UNIX", "SndFile",
                           "PvtSndFile", "LogPath"}) {
    expected[name] = RegistryType::kString;
  }
  for (const char* name : {"ff", "fs", "T9", "NewMsgSound", "PvtMsgSound", "Vibrate", "PvtVibrate",
                           "PvtBalloon", "PvtFront", "PreventSuspend", "Logging", "IDPort",
                           "Identd", "aserv", "LinesKept", "NickColours", "Colours"}) {
    expected[name] = RegistryType::kDword;
  }
  for (const char* name : {"HighlightWords", "NeverHighlight", "IgnoreList"}) {
    expected[name] = RegistryType::kMultiString;
  }
  for (int slot = 0; slot < kServerSlots; ++slot) {
    expected[Slot("Server", slot)] = RegistryType::kString;
    expected[Slot("jcmd", slot)] = RegistryType::kString;
    expected[Slot("pwd", slot)] = RegistryType::kBinary;
    expected[Slot("AccountPwd", slot)] = RegistryType::kBinary;
    for (const char* name : {"Account", "ClientCert", "ClientKey"}) {
      expected[Slot(name, slot)] = RegistryType::kString;
    }
    for (const char* name : {"Port", "CodePage", "SSL", "LoginOptional", "PlainLogin"}) {
      expected[Slot(name, slot)] = RegistryType::kDword;
    }
  }
  RegistryKey key = ZuvekKey();
  std::map<std::string, RegistryType> stored;
  for (const auto& name : key.Names()) stored[name] = TypeOf(*key.Get(name));
  EXPECT_EQ(stored, expected);

  auto text = [&](const char* name) { return std::get<std::u16string>(*key.Get(name)); };
  auto number = [&](const std::string& name) { return std::get<uint32_t>(*key.Get(name)); };
  EXPECT_EQ(text("FullName"), u"zuvek_username");
  EXPECT_EQ(text("Nick"), u"zuvek");
  EXPECT_EQ(text("User"), u"zuvek_user");
  EXPECT_EQ(text("UserID"), u"zuvek_user");
  EXPECT_EQ(text("UNIX"), u"UNIX");
  EXPECT_EQ(number("IDPort"), 113u);
  EXPECT_EQ(number("PreventSuspend"), 1u);
  EXPECT_EQ(number("LinesKept"), 10000u);  // a desktop's scrollback, not the handheld's 100
  EXPECT_EQ(prefs.GetLinesKept(), kDefaultLinesKept);
  EXPECT_EQ(number("NickColours"), 1u);
  EXPECT_EQ(number("Colours"), static_cast<uint32_t>(kColoursFollowDesktop));
  EXPECT_EQ(number("ff") + number("fs") + number("aserv") + number("Logging"), 0u);
  EXPECT_EQ(number("PvtFront"), 0u);  // new conversations open behind the current tab
  for (int slot = 0; slot < kServerSlots; ++slot) {
    EXPECT_EQ(text(Slot("Server", slot).c_str()), kDefaultServerHosts[slot]);
    EXPECT_EQ(number(Slot("Port", slot)), kDefaultTlsPort);
    EXPECT_EQ(number(Slot("CodePage", slot)), 65001u);
    EXPECT_EQ(number(Slot("SSL", slot)), 1u);
    EXPECT_EQ(text(Slot("jcmd", slot).c_str()), u"");
    EXPECT_EQ(prefs.GetServer(slot).password, u"");
  }

  // Stored empty, while memory holds the working values.
  EXPECT_EQ(text("SndFile"), u"");
  EXPECT_EQ(text("PvtSndFile"), u"");
  EXPECT_EQ(text("LogPath"), u"");
  EXPECT_EQ(prefs.GetSndFile(), u"message.wav");
  EXPECT_EQ(prefs.GetPvtSndFile(), u"message.wav");
  EXPECT_EQ(prefs.GetLogPath(), Utf8ToUtf16(home.DataFolder() + "/Logs"));
  struct stat st {};
  EXPECT_EQ(stat(home.DataFolder().c_str(), &st), 0) << "the log writer needs the data folder";
  key.Close();

  prefs.Save();
  RegistryKey saved = ZuvekKey();
  EXPECT_EQ(saved.Get("SndFile"), RegistryValue(std::u16string(u"message.wav")));
  EXPECT_EQ(saved.Get("LogPath"), RegistryValue(Utf8ToUtf16(home.DataFolder() + "/Logs")));
}

// A new settings file's slots: the well-known networks over TLS.
TEST_F(PreferencesTest, DefaultSlotsAreTheWellKnownNetworksOverTls) {
  const char16_t* hosts[] = {u"irc.libera.chat", u"irc.oftc.net", u"irc.rizon.net",
                             u"irc.dal.net", u"irc.esper.net"};
  CPreferences prefs;
  for (int slot = 0; slot < kServerSlots; ++slot) {
    ServerEntry entry = prefs.GetServer(slot);
    EXPECT_EQ(entry.host, hosts[slot]) << slot;
    EXPECT_EQ(entry.port, 6697);
    EXPECT_EQ(entry.codePage, 65001);
    EXPECT_EQ(entry.secure, 1);
    EXPECT_TRUE(entry.password.empty() && entry.joinCommands.empty());
    EXPECT_TRUE(IsBuiltInServer(slot, entry)) << slot;
  }
}

TEST_F(PreferencesTest, OutOfRangeChoicesLoadAsZeroOrClamped) {
  struct Case {
    const char* name;
    uint32_t stored;
    int32_t loaded;
    int32_t (CPreferences::*get)() const;
  };
  const Case cases[] = {
      {"ff", 7, 0, &CPreferences::GetFontFace},
      {"ff", 0xFFFFFFFF, 0, &CPreferences::GetFontFace},
      {"ff", 2, 2, &CPreferences::GetFontFace},
      {"fs", 3, 0, &CPreferences::GetFontSize},
      {"fs", 1, 1, &CPreferences::GetFontSize},
      {"aserv", 9, 0, &CPreferences::GetSelectedServer},
      {"aserv", 5, 0, &CPreferences::GetSelectedServer},
      {"aserv", 0xFFFFFFFF, 0, &CPreferences::GetSelectedServer},
      {"aserv", 4, 4, &CPreferences::GetSelectedServer},
      {"IDPort", 70000, 70000, &CPreferences::GetIdentPort},  // taken as stored
      // Lines kept per tab: a stored value is kept, even the old default of 100, and
      // clamped to what the view can hold, not reset.
      {"LinesKept", 100, 100, &CPreferences::GetLinesKept},
      {"LinesKept", 5000, 5000, &CPreferences::GetLinesKept},
      {"LinesKept", 99, 100, &CPreferences::GetLinesKept},
      {"LinesKept", 100001, 100000, &CPreferences::GetLinesKept},
      {"LinesKept", 0xFFFFFFFF, 100, &CPreferences::GetLinesKept},
  };
  for (const Case& c : cases) {
    ZuvekKey().Set(c.name, c.stored);
    CPreferences prefs;
    prefs.Load();
    EXPECT_EQ((prefs.*c.get)(), c.loaded) << c.name << " " << c.stored;
  }
}

// A nickname the server could not take would make every later registration fail, and
// the text of a NUL one was stored cut short.
TEST_F(PreferencesTest, OnlyANicknameTheServerCouldAcceptIsKept) {
  const std::u16string refused[] = {u"", std::u16string(u"n\0ul", 4), u"a b", u"a\rb", u"a\nb",
                                    u" "};
  for (const std::u16string& nick : refused) {
    CPreferences prefs;
    EXPECT_FALSE(prefs.SetNick(nick)) << Utf16ToUtf8(nick);
    EXPECT_EQ(prefs.GetNick(), u"zuvek");
    ZuvekKey().Set("Nick", RegistryValue(nick));
    prefs.Load();
    EXPECT_EQ(prefs.GetNick(), u"zuvek") << Utf16ToUtf8(nick);
  }
  CPreferences prefs;
  EXPECT_TRUE(prefs.SetNick(u"[Pat]-\u00e9"));
  EXPECT_EQ(prefs.GetNick(), u"[Pat]-\u00e9");
}

TEST_F(PreferencesTest, PortKeepsItsLow16Bits) {
  ZuvekKey().Set("Port0", uint32_t{70000});
  CPreferences prefs;
  prefs.Load();
  EXPECT_EQ(prefs.GetPort(), 4464);
}

TEST_F(PreferencesTest, EmptyServerValueKeepsTheWholeSlot) {
  {
    RegistryKey key = ZuvekKey();
    key.Set("Server1", std::u16string());
    key.Set("Port1", uint32_t{1234});
    key.Set("jcmd1", std::u16string(u"/join #x"));
  }
  CPreferences prefs;
  prefs.Load();
  ServerEntry entry = prefs.GetServer(1);
  EXPECT_EQ(entry.host, kDefaultServerHosts[1]);
  EXPECT_EQ(entry.port, kDefaultTlsPort);
  EXPECT_EQ(entry.joinCommands, u"");
  RegistryKey key = ZuvekKey();
  for (const char* name : {"pwd1", "CodePage1", "SSL1"}) {
    EXPECT_FALSE(key.Get(name).has_value()) << name << " is not read for an empty slot";
  }
  EXPECT_TRUE(key.Get("CodePage0").has_value());
}

TEST_F(PreferencesTest, SettingsSurviveARestart) {
  {
    CPreferences prefs;
    prefs.Load();
    prefs.SetFullName(u"Pat Doe");
    prefs.SetEmail(u"pat@example.org");
    prefs.SetNick(u"pat");
    prefs.SetUserName(u"patd");
    prefs.SetFontFace(2);
    prefs.SetFontSize(1);
    prefs.SetT9(1);
    prefs.SetNewMsgSound(1);
    prefs.SetPvtMsgSound(1);
    prefs.SetVibrate(1);
    prefs.SetPvtVibrate(1);
    prefs.SetPvtBalloon(1);
    prefs.SetPvtFront(1);
    prefs.SetPreventSuspend(0);
    prefs.SetColours(kColoursDark);
    prefs.SetSndFile(u"/sounds/a.wav");
    prefs.SetPvtSndFile(u"/sounds/b.wav");
    prefs.SetLogging(1);
    prefs.SetLogPath(u"/logs/irc");
    prefs.SetIdentUserId(u"pid");
    prefs.SetIdentSystem(u"OTHER");
    prefs.SetIdentPort(1113);
    prefs.SetIdentEnabled(1);
    prefs.SetHighlightWords({u"release", u"caf\u00e9"});
    prefs.SetNeverHighlight({u"MemoBot"});
    prefs.SetIgnoreList({u"bob!*@*", u"*!*@spam.example ctcp notices"});
    prefs.SetServer(3, Entry(u"irc.example.net", u"pw\u00e4", 6697, 65001, 1, u"/join #a\r\n/join #b"));
    prefs.SetSelectedServer(3);
    prefs.Save();
  }
  CPreferences prefs;
  prefs.Load();
  EXPECT_EQ(prefs.GetFullName(), u"Pat Doe");
  EXPECT_EQ(prefs.GetEmail(), u"pat@example.org");
  EXPECT_EQ(prefs.GetNick(), u"pat");
  EXPECT_EQ(prefs.GetUserName(), u"patd");
  EXPECT_EQ(prefs.GetFontFace(), 2);
  EXPECT_EQ(prefs.GetFontSize(), 1);
  EXPECT_EQ(prefs.GetT9() + prefs.GetNewMsgSound() + prefs.GetPvtMsgSound() + prefs.GetVibrate() +
                prefs.GetPvtVibrate() + prefs.GetPvtBalloon() + prefs.GetPvtFront() +
                prefs.GetLogging() + prefs.GetIdentEnabled(),
            9);
  EXPECT_EQ(prefs.GetPreventSuspend(), 0);
  EXPECT_EQ(prefs.GetColours(), kColoursDark);
  EXPECT_EQ(prefs.GetSndFile(), u"/sounds/a.wav");
  EXPECT_EQ(prefs.GetPvtSndFile(), u"/sounds/b.wav");
  EXPECT_EQ(prefs.GetLogPath(), u"/logs/irc");
  EXPECT_EQ(prefs.GetIdentUserId(), u"pid");
  EXPECT_EQ(prefs.GetIdentSystem(), u"OTHER");
  EXPECT_EQ(prefs.GetIdentPort(), 1113);
  EXPECT_EQ(prefs.GetHighlightWords(), (std::vector<std::u16string>{u"release", u"caf\u00e9"}));
  EXPECT_EQ(prefs.GetNeverHighlight(), std::vector<std::u16string>{u"MemoBot"});
  EXPECT_EQ(prefs.GetIgnoreList(),
            (std::vector<std::u16string>{u"bob!*@*", u"*!*@spam.example ctcp notices"}));
  EXPECT_EQ(prefs.GetSelectedServer(), 3);
  ServerEntry entry = prefs.GetCurrentServer();
  EXPECT_EQ(entry.host, u"irc.example.net");
  EXPECT_EQ(entry.password, u"pw\u00e4");
  EXPECT_EQ(entry.port, 6697);
  EXPECT_EQ(entry.codePage, 65001);
  EXPECT_EQ(entry.secure, 1);
  EXPECT_EQ(entry.joinCommands, u"/join #a\r\n/join #b");
  EXPECT_EQ(prefs.GetServer(0).host, kDefaultServerHosts[0]);
}

// Both secrets of a slot, the server password and the account password.
TEST_F(PreferencesTest, PasswordIsNeverInTheClear) {
  const std::u16string password = u"s3cr3t-p\u00e4ss";
  const std::u16string accountPassword = u"acc0unt-\u00fcber";
  testing::internal::CaptureStderr();
  {
    CPreferences prefs;
    ServerEntry entry;
    entry.host = u"irc.example.net";
    entry.password = password;
    entry.account = u"pat";
    entry.accountPassword = accountPassword;
    entry.clientCertFile = u"/home/pat/pat.pem";
    entry.continueWithoutLogin = 1;
    entry.allowPlainLogin = 1;
    prefs.SetServer(2, entry);
    prefs.Save();
  }
  CPreferences prefs;
  prefs.Load();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const ServerEntry loaded = prefs.GetServer(2);
  EXPECT_EQ(loaded.password, password);
  EXPECT_EQ(loaded.account, u"pat");
  EXPECT_EQ(loaded.accountPassword, accountPassword);
  EXPECT_EQ(loaded.clientCertFile, u"/home/pat/pat.pem");
  EXPECT_EQ(loaded.clientKeyFile, u"");
  EXPECT_EQ(loaded.continueWithoutLogin, 1);
  EXPECT_EQ(loaded.allowPlainLogin, 1);

  for (const auto& [name, secret] : {std::pair{"pwd2", password},
                                     std::pair{"AccountPwd2", accountPassword}}) {
    SCOPED_TRACE(name);
    auto stored = ZuvekKey().Get(name);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(TypeOf(*stored), RegistryType::kBinary);

    for (const auto& file : {std::string("Software.Zuvek.json"), std::string("protection.key")}) {
      EXPECT_TRUE(test::HoldsNoFormOf(*TempHome::ReadFile(home.ConfigFolder() + "/" + file), secret))
          << file;
    }
  }
}

// The older plain form must not stay in clear in the file for the whole session.
TEST_F(PreferencesTest, OldPlainPasswordIsSealedAtTheFirstLoad) {
  ZuvekKey().Set("pwd0", std::u16string(u"plainpass"));
  CPreferences prefs;
  prefs.Load();
  EXPECT_EQ(prefs.GetPassword(), u"plainpass");
  EXPECT_EQ(TypeOf(*ZuvekKey().Get("pwd0")), RegistryType::kBinary);
  const std::string file = home.ConfigFolder() + "/Software.Zuvek.json";
  EXPECT_EQ(TempHome::ReadFile(file)->find("plainpass"), std::string::npos);
  CPreferences reloaded;
  reloaded.Load();
  EXPECT_EQ(reloaded.GetPassword(), u"plainpass");
  EXPECT_EQ(TakeSettingsProblems(), std::vector<std::u16string>{});
}

// A key file that cannot be used leaves a plain password in clear and a new one unsaved; the
// user must hear of it.
TEST_F(PreferencesTest, UnusableKeyFileIsReported) {
  const std::string key = ProtectionKeyPath();
  const std::string goodKey = home.Root() + "/good.key";
  ASSERT_TRUE(Protect("x", goodKey).has_value());
  struct Case {
    const char* what;
    std::function<void()> spoil;
    const char* reason;
  };
  const Case cases[] = {
      {"short", [&] { TempHome::WriteFile(key, std::string(31, 'k')); }, "not 32 bytes long"},
      {"a folder", [&] { TempHome::WriteFile(key + "/inside", "x"); }, "not a regular file"},
      {"a symbolic link", [&] { symlink(goodKey.c_str(), key.c_str()); }, "a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(key);
    c.spoil();
    TakeSettingsProblems();
    ZuvekKey().Set("pwd0", std::u16string(u"plainpass"));
    CPreferences prefs;
    prefs.Load();
    EXPECT_EQ(prefs.GetPassword(), u"plainpass");
    const std::vector<std::u16string> told = TakeSettingsProblems();
    ASSERT_EQ(told.size(), 1u);
    const std::string text = Utf16ToUtf8(told[0]);
    EXPECT_NE(text.find(key), std::string::npos) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_NE(text.find("stays in clear"), std::string::npos) << text;
  }
}

TEST_F(PreferencesTest, PasswordSealedWithAnotherKeyIsNotRead) {
  {
    CPreferences prefs;
    prefs.SetPassword(u"secret");
    prefs.Save();
  }
  auto sealed = ZuvekKey().Get("pwd0");
  // Another user's key file in place of ours.
  std::string otherKey = home.Root() + "/other.key";
  ASSERT_TRUE(Protect("x", otherKey).has_value());
  ASSERT_EQ(std::rename(otherKey.c_str(), ProtectionKeyPath().c_str()), 0);

  CPreferences prefs;
  prefs.Load();
  EXPECT_EQ(prefs.GetPassword(), u"");
  EXPECT_EQ(ZuvekKey().Get("pwd0"), sealed) << "Load leaves a value it cannot open";
}

// A file this user cannot read may hold good settings: it stays where it is, the run uses the
// defaults, the user is told, and no save of the run writes over it, not even once the file
// can be read again.
TEST_F(PreferencesTest, UnreadableSettingsFileIsNeverWrittenOver) {
  {
    CPreferences prefs;
    prefs.SetNick(u"pat");
    prefs.Save();
  }
  const std::string file = home.ConfigFolder() + "/Software.Zuvek.json";
  const std::optional<std::string> before = TempHome::ReadFile(file);
  ASSERT_TRUE(before.has_value());
  // Root reads any file whatever its mode, so then the run is that of "nobody", who owns it.
  const bool root = geteuid() == 0;
  const passwd* nobody = getpwnam("nobody");
  const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
  const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
  if (root) {
    ASSERT_EQ(chmod(home.Root().c_str(), 0755), 0);
    ASSERT_EQ(chmod(home.ConfigHome().c_str(), 0755), 0);
    ASSERT_EQ(chmod(home.ConfigFolder().c_str(), 0777), 0);
    ASSERT_EQ(chown(file.c_str(), uid, gid), 0);
  }
  ASSERT_EQ(chmod(file.c_str(), 0), 0);
  TakeSettingsProblems();

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (root && (setgid(gid) != 0 || setuid(uid) != 0)) _exit(10);
    CPreferences prefs;
    prefs.Load();
    if (prefs.GetNick() != u"zuvek") _exit(1);
    const std::vector<std::u16string> told = TakeSettingsProblems();
    if (told.size() != 1 || Utf16ToUtf8(told[0]).find("cannot be read") == std::string::npos ||
        Utf16ToUtf8(told[0]).find(file) == std::string::npos) {
      _exit(2);
    }
    prefs.SetNick(u"other");
    prefs.Save();
    if (chmod(file.c_str(), 0600) != 0) _exit(3);
    prefs.Save();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  chmod(file.c_str(), 0600);
  EXPECT_EQ(TempHome::ReadFile(file), before);
  for (const auto& entry : std::filesystem::directory_iterator(home.ConfigFolder())) {
    EXPECT_EQ(entry.path().filename().string().find(".corrupt-"), std::string::npos);
  }
}

// A save into a read-only folder or onto a full disk is told once (until a save succeeds);
// what it would have written, the other writers' values of the key included, stays in memory
// and goes into the file with the next save.
TEST_F(PreferencesTest, FailedSaveIsToldAndKeptForTheNextSave) {
  ASSERT_TRUE(MakeFolders(home.ConfigHome()));
  const test::SmallDiskRun run =
      test::RunOnSmallDisk(home.ConfigHome(), 256, [&](test::SmallDisk& disk) {
        const std::string file = ConfigFolder() + "/Software.Zuvek.json";
        const auto stored = [&] { return TempHome::ReadFile(file).value_or(""); };
        CPreferences prefs;
        prefs.Load();
        prefs.Save();
        TakeSettingsProblems();

        ASSERT_TRUE(disk.MakeReadOnly(true));
        prefs.SetNick(u"pat");
        prefs.Save();
        CVORegistry(RegistryRoot::kCurrentUser, kZuvekKey).WriteDword(u"send", 4242);
        prefs.SetNick(u"quinn");
        prefs.Save();
        std::vector<std::u16string> told = TakeSettingsProblems();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(Utf16ToUtf8(told[0]).find("cannot be saved to " + file), std::string::npos)
            << Utf16ToUtf8(told[0]);
        EXPECT_NE(Utf16ToUtf8(told[0]).find("Read-only file system"), std::string::npos);
        EXPECT_EQ(stored().find("quinn"), std::string::npos);

        ASSERT_TRUE(disk.MakeReadOnly(false));
        prefs.Save();  // nothing new to save but what the failed saves kept
        EXPECT_NE(stored().find("\"quinn\""), std::string::npos);
        EXPECT_NE(stored().find("4242"), std::string::npos);
        EXPECT_TRUE(TakeSettingsProblems().empty());

        disk.Fill();
        prefs.SetNick(u"robin");
        prefs.Save();
        told = TakeSettingsProblems();
        ASSERT_EQ(told.size(), 1u) << "a new spell is told again";
        EXPECT_NE(Utf16ToUtf8(told[0]).find("No space left on device"), std::string::npos);
        EXPECT_NE(stored().find("\"quinn\""), std::string::npos) << "the old file stays whole";
        disk.FreeUp();
        prefs.Save();
        CPreferences next;
        next.Load();
        EXPECT_EQ(next.GetNick(), u"robin");
      });
  if (run == test::SmallDiskRun::kUnavailable) GTEST_SKIP() << test::kNoSmallDisk;
  EXPECT_EQ(run, test::SmallDiskRun::kPassed);
}

TEST_F(PreferencesTest, CurrentServerAccessorsActOnTheSelectedSlot) {
  CPreferences prefs;
  prefs.SetSelectedServer(3);
  prefs.SetHost(u"irc.example.net");
  prefs.SetPort(7000);
  prefs.SetCodePage(1251);
  prefs.SetSecure(1);
  prefs.SetPassword(u"pw");
  prefs.SetJoinCommands(u"/join #x");
  EXPECT_EQ(prefs.GetServer(3).host, u"irc.example.net");
  EXPECT_EQ(prefs.GetServer(3).codePage, 1251);
  EXPECT_EQ(prefs.GetServer(0).host, kDefaultServerHosts[0]);
  EXPECT_EQ(prefs.GetCurrentServer().port, 7000);
  EXPECT_EQ(prefs.GetSecure(), 1);

  for (int32_t slot : {-1, 5, 57072}) {
    prefs.SetSelectedServer(slot);
    prefs.SetEditedServer(slot);
  }
  EXPECT_EQ(prefs.GetSelectedServer(), 3);
  EXPECT_EQ(prefs.GetEditedServer(), 0);
  prefs.SetServer(7, {});
  EXPECT_EQ(prefs.GetServer(7).host, u"");
}

TEST_F(PreferencesTest, UnusableSettingsFolderLeavesTheDefaults) {
  ASSERT_TRUE(TempHome::WriteFile(home.ConfigHome(), "in the way"));
  CPreferences prefs;
  prefs.Load();
  prefs.SetNick(u"pat");
  prefs.Save();
  EXPECT_EQ(prefs.GetNick(), u"pat");
  EXPECT_EQ(prefs.GetFullName(), u"zuvek_username");
  EXPECT_EQ(prefs.GetSndFile(), u"message.wav");
  EXPECT_EQ(TempHome::ReadFile(home.ConfigHome()), "in the way");
}

// The network thread copies the current server entry while the user interface switches
// slots and edits names: every copy is one slot's, whole.
TEST(PreferencesThreads, CurrentServerCopyIsConsistent) {
  CPreferences prefs;
  prefs.SetServer(1, Entry(u"one.example.net", u"pw1", 1111, 1251, 0, u""));
  prefs.SetServer(2, Entry(u"two.example.net", u"pw2", 2222, 65001, 1, u""));
  std::atomic<bool> done{false};
  std::thread network([&] {
    while (!done) {
      ServerEntry entry = prefs.GetCurrentServer();
      std::u16string nick = prefs.GetNick();
      if (entry.host == u"one.example.net") {
        EXPECT_EQ(entry.port, 1111);
        EXPECT_EQ(entry.password, u"pw1");
      } else if (entry.host == u"two.example.net") {
        EXPECT_EQ(entry.port, 2222);
        EXPECT_EQ(entry.codePage, 65001);
      }
      EXPECT_FALSE(nick.empty());
    }
  });
  for (int i = 0; i < 20000; ++i) {
    prefs.SetSelectedServer(1 + i % 2);
    prefs.SetNick(i % 2 ? u"a-rather-long-nickname-that-allocates" : u"pat");
  }
  done = true;
  network.join();
}

TEST(GlobalPreferences, IsOneRecord) { EXPECT_EQ(&Preferences(), &Preferences()); }

}  // namespace
}  // namespace zuvek
