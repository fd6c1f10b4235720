// The passwords in a real desktop keyring: gnome-keyring-daemon on the private session bus of
// private_bus.sh, with a login keyring of its own in the test's temporary home, unlocked by the
// test through the daemon's standard input. Each case starts and stops what it needs.
#include <fcntl.h>
#include <gio/gio.h>
#include <libsecret/secret.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "integration/network_harness.h"
#include "platform/keyring.h"
#include "platform/protection.h"
#include "platform/registry_store.h"
#include "platform/text_format.h"
#include "store/preferences.h"
#include "support/child_process.h"
#include "support/secret_forms.h"
#include "support/temp_home.h"
#include "support/wait_until.h"

extern char** environ;

// GLib keeps its type system and its bus threads for the whole process, on purpose; and it
// synchronises its threads in ways ThreadSanitizer cannot see, since it is not built with it.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgio-2.0.so\nleak:libsecret-1.so\n";
}
extern "C" const char* __tsan_default_suppressions() {
  return "race:libglib-2.0.so\nrace:libgobject-2.0.so\nrace:libgio-2.0.so\nrace:libsecret-1.so\n"
         "mutex:libglib-2.0.so\nmutex:libgobject-2.0.so\nmutex:libgio-2.0.so\n"
         "deadlock:libglib-2.0.so\ndeadlock:libgobject-2.0.so\ndeadlock:libgio-2.0.so\n"
         "called_from_lib:libglib-2.0.so\ncalled_from_lib:libgio-2.0.so\n";
}

namespace zuvek {
namespace {

using test::TempHome;

constexpr const char* kSecretsName = "org.freedesktop.secrets";

bool NameHasOwner(const char* name) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  gboolean owned = FALSE;
  if (bus != nullptr) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply != nullptr) {
      g_variant_get(reply, "(b)", &owned);
      g_variant_unref(reply);
    }
    g_object_unref(bus);
  }
  g_clear_error(&error);
  return owned;
}

// The keyring's default collection, asked afresh; with `lock`, locked first.
bool DefaultCollectionUnlocked(bool lock = false) {
  SecretService* service =
      secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, nullptr, nullptr);
  if (service == nullptr) return false;
  SecretCollection* collection = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
  bool unlocked = false;
  if (collection != nullptr) {
    if (lock) {
      GList* objects = g_list_append(nullptr, collection);
      secret_service_lock_sync(service, objects, nullptr, nullptr, nullptr);
      g_list_free(objects);
    }
    unlocked = !secret_collection_get_locked(collection);
    g_object_unref(collection);
  }
  g_object_unref(service);
  return unlocked;
}

// gnome-keyring-daemon with its files under the test's home; its login keyring is made on the
// first start and unlocked with the password the test gives it on standard input.
class KeyringDaemon {
 public:
  explicit KeyringDaemon(const TempHome& home) {
    const std::string runtime = home.Root() + "/run";
    mkdir(runtime.c_str(), 0700);
    std::vector<std::string> environment = {"XDG_RUNTIME_DIR=" + runtime};
    for (char** at = environ; *at != nullptr; ++at) {
      if (std::string(*at).rfind("XDG_RUNTIME_DIR=", 0) != 0) environment.emplace_back(*at);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    const std::string log = home.Root() + "/gnome-keyring.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::array<char*, 5> argv = {const_cast<char*>("gnome-keyring-daemon"),
                                 const_cast<char*>("--foreground"),
                                 const_cast<char*>("--unlock"),
                                 const_cast<char*>("--components=secrets"), nullptr};
    const int spawned =
        posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    if (spawned != 0) {
      close(input[1]);
      throw std::runtime_error("gnome-keyring-daemon could not be started");
    }
    const std::string password = "login-password-of-the-test";
    const bool written = write(input[1], password.data(), password.size()) ==
                         static_cast<ssize_t>(password.size());
    close(input[1]);
    if (!written ||
        !test::WaitUntil([] { return NameHasOwner(kSecretsName) && DefaultCollectionUnlocked(); })) {
      Stop();
      throw std::runtime_error("gnome-keyring-daemon did not come up: " +
                               test::ReadWholeFile(log));
    }
  }
  ~KeyringDaemon() { Stop(); }
  KeyringDaemon(const KeyringDaemon&) = delete;
  KeyringDaemon& operator=(const KeyringDaemon&) = delete;

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    test::WaitUntil([] { return !NameHasOwner(kSecretsName); });
  }

 private:
  pid_t pid_ = -1;
};

// A Secret Service that takes the bus name and never answers a call.
class HungService {
 public:
  explicit HungService(const TempHome& home) {
    process_.Spawn({"/usr/bin/python3", "-c",
                    "import dbus, time\n"
                    "dbus.SessionBus().request_name('org.freedesktop.secrets')\n"
                    "time.sleep(3600)\n"},
                   home.Root() + "/hung-service.log");
    if (!test::WaitUntil([] { return NameHasOwner(kSecretsName); })) {
      throw std::runtime_error("the hung service did not take its name");
    }
  }

 private:
  test::ServerProcess process_;
};

struct Slot {
  int index;
  std::u16string host;
  std::u16string password;
  std::u16string accountPassword;
};

const std::vector<Slot> kSlots = {
    {0, u"irc.one.example", u"first-s3cret", u"first-acc0unt"},
    {1, u"irc.two.example", u"zweites-p\u00e4sswort", u""},
    {2, u"irc.three.example", u"", u"third-\u00fcber-acc"},
    {3, u"irc.four.example", u"fourth-pa55", u"fourth-acc-pa55"},
    {4, u"irc.five.example", u"f\u00fcnf-\U0001F511", u"fifth-acc"},
};

std::string Name(const char* value, int slot) { return value + std::to_string(slot); }

class KeyringTest : public test::TempHomeTest {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("ZUVEK_PRIVATE_BUS"), nullptr)
        << "run through tests/keyring/private_bus.sh, never on the user's own bus";
    TakeSettingsProblems();
  }
  void TearDown() override { UsePasswordKeyring(nullptr); }

  // A run of the program: a fresh record and a fresh keyring connection. The last run's
  // keyring calls end first.
  static void Restart(std::shared_ptr<Keyring> keyring) { UsePasswordKeyring(std::move(keyring)); }

  static void SaveSlots() {
    CPreferences prefs;
    prefs.Load();
    for (const Slot& slot : kSlots) {
      ServerEntry entry = prefs.GetServer(slot.index);
      entry.host = slot.host;
      entry.password = slot.password;
      entry.account = u"pat";
      entry.accountPassword = slot.accountPassword;
      prefs.SetServer(slot.index, entry);
    }
    prefs.Save();
  }

  static void ExpectSlotsLoad() {
    CPreferences prefs;
    prefs.Load();
    for (const Slot& slot : kSlots) {
      SCOPED_TRACE(slot.index);
      const ServerEntry entry = prefs.GetServer(slot.index);
      EXPECT_TRUE(entry.password.Awaited(test::kWaitTimeout) == slot.password);
      EXPECT_TRUE(entry.accountPassword.Awaited(test::kWaitTimeout) == slot.accountPassword);
    }
  }

  static std::vector<uint8_t> Stored(const std::string& name) {
    const auto value = OpenUserRegistryKey("Software\\Zuvek").Get(name);
    if (!value || TypeOf(*value) != RegistryType::kBinary) return {};
    return std::get<std::vector<uint8_t>>(*value);
  }

  // The keyring item id a value refers to, or empty when it holds no reference.
  static std::string ReferenceIn(const std::string& name) {
    const std::vector<uint8_t> data = Stored(name);
    if (data.size() < 4 || std::string(data.begin(), data.begin() + 4) != "ZVK1") return {};
    return std::string(data.begin() + 4, data.end());
  }

  std::string SettingsFile() const {
    return TempHome::ReadFile(home.ConfigFolder() + "/Software.Zuvek.json").value_or("");
  }

  // Every password of the slots is in the keyring, and the settings hold none in any form.
  void ExpectAllInTheKeyring() {
    auto keyring = OpenSecretServiceKeyring();
    const std::string file = SettingsFile();
    for (const Slot& slot : kSlots) {
      for (const auto& [value, secret] : {std::pair{"pwd", slot.password},
                                          std::pair{"AccountPwd", slot.accountPassword}}) {
        if (secret.empty()) continue;
        const std::string name = Name(value, slot.index);
        SCOPED_TRACE(name);
        const std::string id = ReferenceIn(name);
        ASSERT_FALSE(id.empty());
        SecretText held;
        EXPECT_EQ(keyring->Lookup(id, held), KeyringAnswer::kDone);
        EXPECT_TRUE(held == secret);
        EXPECT_TRUE(test::HoldsNoFormOf(file, secret));
        const auto opened = Unprotect(Stored(name));
        EXPECT_FALSE(opened.has_value()) << "the sealed form is left as well";
      }
    }
  }

  // Every non-empty password of the slots is sealed in the settings.
  static void ExpectAllSealed() {
    for (const Slot& slot : kSlots) {
      for (const auto& [value, secret] : {std::pair{"pwd", slot.password},
                                          std::pair{"AccountPwd", slot.accountPassword}}) {
        const std::string name = Name(value, slot.index);
        SCOPED_TRACE(name);
        const auto opened = Unprotect(Stored(name));
        ASSERT_TRUE(opened.has_value());
        EXPECT_TRUE(SecretText::FromUtf8(*opened) == secret);
      }
    }
  }
};

TEST_F(KeyringTest, KeepsItemsByIdUntilRemoved) {
  KeyringDaemon daemon(home);
  auto keyring = OpenSecretServiceKeyring();
  const std::string id = NewKeyringId();
  ASSERT_EQ(id.size(), 32u);
  SecretText found;
  EXPECT_EQ(keyring->Lookup(id, found), KeyringAnswer::kMissing);
  EXPECT_EQ(keyring->Store(id, "server password", "label", SecretText(u"one")),
            KeyringAnswer::kDone);
  EXPECT_EQ(keyring->Store(id, "server password", "label", SecretText(u"two")),
            KeyringAnswer::kDone);
  ASSERT_EQ(keyring->Lookup(id, found), KeyringAnswer::kDone);
  EXPECT_TRUE(found == u"two") << "a second store replaces the item";
  EXPECT_EQ(keyring->Remove(id), KeyringAnswer::kDone);
  EXPECT_EQ(keyring->Lookup(id, found), KeyringAnswer::kMissing);
}

TEST_F(KeyringTest, PasswordsLiveInTheKeyringAndComeBackAfterARestart) {
  KeyringDaemon daemon(home);
  Restart(OpenSecretServiceKeyring());
  SaveSlots();
  Restart(OpenSecretServiceKeyring());
  ExpectAllInTheKeyring();
  const auto references = [] {
    std::vector<std::string> ids;
    for (const Slot& slot : kSlots) {
      ids.push_back(ReferenceIn(Name("pwd", slot.index)));
      ids.push_back(ReferenceIn(Name("AccountPwd", slot.index)));
    }
    return ids;
  };
  const std::vector<std::string> before = references();

  Restart(OpenSecretServiceKeyring());
  ExpectSlotsLoad();
  {
    CPreferences prefs;
    prefs.Load();
    prefs.Save();
  }
  Restart(nullptr);
  EXPECT_EQ(references(), before) << "an unchanged password keeps its item";
  EXPECT_EQ(TakeSettingsProblems(), std::vector<std::u16string>{});
}

TEST_F(KeyringTest, WithoutASecretServiceThePasswordsAreSealed) {
  ASSERT_FALSE(NameHasOwner(kSecretsName));
  Restart(OpenSecretServiceKeyring());
  SaveSlots();
  ExpectAllSealed();
  Restart(OpenSecretServiceKeyring());
  ExpectSlotsLoad();
  EXPECT_EQ(TakeSettingsProblems(), std::vector<std::u16string>{});
}

TEST_F(KeyringTest, LockedKeyringLeavesThePasswordsSealed) {
  KeyringDaemon daemon(home);
  ASSERT_FALSE(DefaultCollectionUnlocked(/*lock=*/true));
  Restart(OpenSecretServiceKeyring());
  SaveSlots();
  ExpectAllSealed();
  Restart(OpenSecretServiceKeyring());
  ExpectSlotsLoad();
}

TEST_F(KeyringTest, SealedPasswordsMoveIntoTheKeyringWhole) {
  Restart(nullptr);
  SaveSlots();
  ExpectAllSealed();

  KeyringDaemon daemon(home);
  Restart(OpenSecretServiceKeyring());
  ExpectSlotsLoad();  // the load moves them
  Restart(OpenSecretServiceKeyring());
  ExpectAllInTheKeyring();
  Restart(OpenSecretServiceKeyring());
  ExpectSlotsLoad();
}

// A password only the keyring knows cannot be read without it; it must not be lost either.
TEST_F(KeyringTest, PasswordOfAKeyringThatIsGoneIsToldAndKept) {
  auto daemon = std::make_unique<KeyringDaemon>(home);
  Restart(OpenSecretServiceKeyring());
  SaveSlots();
  Restart(nullptr);
  const std::string reference = ReferenceIn("pwd0");
  ASSERT_FALSE(reference.empty());
  daemon.reset();

  Restart(OpenSecretServiceKeyring());
  std::atomic<int> listened{0};
  SetSettingsProblemsListener([&] { ++listened; });
  {
    CPreferences prefs;
    prefs.Load();
    EXPECT_TRUE(prefs.GetServer(0).password.Awaited(test::kWaitTimeout).empty());
    EXPECT_FALSE(prefs.GetServer(0).password.Pending());
    ASSERT_TRUE(test::WaitUntil([&] { return listened.load() == 8; }))
        << "told of each answer as it comes: " << listened.load();
    const std::vector<std::u16string> told = TakeSettingsProblems();
    ASSERT_EQ(told.size(), 8u) << "one line for each password in the keyring";
    EXPECT_NE(told[0].find(u"server password for irc.one.example is in the desktop keyring"),
              std::u16string::npos);
    // Untouched, and so still the keyring's; a password typed now is the user's new choice.
    ServerEntry third = prefs.GetServer(3);
    third.password = u"typed-while-away";
    prefs.SetServer(3, third);
    prefs.Save();
  }
  SetSettingsProblemsListener({});
  EXPECT_EQ(ReferenceIn("pwd0"), reference);
  EXPECT_TRUE(ReferenceIn("pwd3").empty());

  daemon = std::make_unique<KeyringDaemon>(home);
  Restart(OpenSecretServiceKeyring());
  CPreferences prefs;
  prefs.Load();
  EXPECT_TRUE(prefs.GetServer(0).password.Awaited(test::kWaitTimeout) == kSlots[0].password);
  EXPECT_TRUE(prefs.GetServer(3).password.Awaited(test::kWaitTimeout) == u"typed-while-away");
  EXPECT_TRUE(prefs.GetServer(3).accountPassword.Awaited(test::kWaitTimeout) ==
              kSlots[3].accountPassword);
}

// A bus that never answers costs the keyring's thread its short timeout once, not the bus's
// own 25 seconds a call; the settings keep every password meanwhile.
TEST_F(KeyringTest, HungServiceCostsOnlyTheShortTimeout) {
  {
    KeyringDaemon daemon(home);
    Restart(OpenSecretServiceKeyring());
    SaveSlots();
    Restart(nullptr);
  }
  HungService hung(home);
  Restart(OpenSecretServiceKeyring(std::chrono::milliseconds(100)));
  auto loaded = std::async(std::launch::async, [] {
    CPreferences prefs;
    prefs.Load();
    ServerEntry entry = prefs.GetServer(1);
    entry.password = u"new-while-hung";
    prefs.SetServer(1, entry);
    prefs.Save();
  });
  ASSERT_EQ(loaded.wait_for(test::kWaitTimeout), std::future_status::ready);
  Restart(nullptr);
  const std::vector<std::u16string> told = TakeSettingsProblems();
  ASSERT_FALSE(told.empty());
  EXPECT_NE(told[0].find(u"did not answer within 100 ms"), std::u16string::npos)
      << Utf16ToUtf8(told[0]);
  EXPECT_FALSE(ReferenceIn("pwd0").empty()) << "the keyring's password is kept";
  const auto sealed = Unprotect(Stored("pwd1"));
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(*sealed, "new-while-hung");
}

// Keyring calls that wait until the test lets them through, then go to the real keyring.
class HeldKeyring final : public Keyring {
 public:
  explicit HeldKeyring(std::unique_ptr<Keyring> real) : real_(std::move(real)) {}
  void Release() {
    std::call_once(released_once_, [this] { release_.set_value(); });
  }

  KeyringAnswer Store(std::string_view id, std::string_view kind, std::string_view label,
                      const SecretText& secret) override {
    released_.wait();
    return real_->Store(id, kind, label, secret);
  }
  KeyringAnswer Lookup(std::string_view id, SecretText& secret) override {
    released_.wait();
    return real_->Lookup(id, secret);
  }
  KeyringAnswer Remove(std::string_view id) override {
    released_.wait();
    return real_->Remove(id);
  }
  std::string LastProblem() const override { return real_->LastProblem(); }

 private:
  std::unique_ptr<Keyring> real_;
  std::once_flag released_once_;
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
};

// Loading and saving go on while the keyring has not answered; the connection waits for the
// password instead, and whatever the keyring does, the settings hold every password.
TEST_F(KeyringTest, LoadAndSaveNeverWaitForTheKeyring) {
  KeyringDaemon daemon(home);
  test::NetworkHarness harness;  // settings of its own from here on
  test::CaptureServer capture;
  Restart(OpenSecretServiceKeyring());
  harness.UseServer(u"127.0.0.1", capture.port(), false, u"kept-s3cret");
  harness.prefs.Save();
  Restart(nullptr);
  const std::string reference = ReferenceIn("pwd0");
  ASSERT_FALSE(reference.empty());

  auto held = std::make_shared<HeldKeyring>(OpenSecretServiceKeyring());
  // Let through however the test ends, so that its keyring calls can finish.
  const std::unique_ptr<HeldKeyring, void (*)(HeldKeyring*)> releaseAtEnd(
      held.get(), [](HeldKeyring* keyring) { keyring->Release(); });
  Restart(held);
  harness.prefs.Load();
  EXPECT_TRUE(harness.prefs.GetPassword().Pending());
  EXPECT_FALSE(harness.prefs.GetPassword().empty()) << "a password to come counts as one";
  ServerEntry second = harness.prefs.GetServer(1);
  second.password = u"typed-while-held";
  harness.prefs.SetServer(1, second);
  harness.prefs.Save();
  EXPECT_EQ(ReferenceIn("pwd0"), reference) << "the password to come keeps its reference";
  const auto sealed = Unprotect(Stored("pwd1"));
  ASSERT_TRUE(sealed.has_value()) << "written sealed until the keyring has it";
  EXPECT_EQ(*sealed, "typed-while-held");

  harness.StartThread();
  harness.Connect();
  held->Release();
  const std::string pass = "PASS kept-s3cret\r\n";
  EXPECT_TRUE(harness.events.PumpUntil([&] {
    return capture.Poll().find(pass) != std::string::npos;
  })) << capture.Poll();
  harness.Shutdown();

  Restart(nullptr);
  const std::string moved = ReferenceIn("pwd1");
  ASSERT_FALSE(moved.empty()) << "the keyring's reference replaces the sealed form";
  SecretText inKeyring;
  EXPECT_EQ(OpenSecretServiceKeyring()->Lookup(moved, inKeyring), KeyringAnswer::kDone);
  EXPECT_TRUE(inKeyring == u"typed-while-held");
  EXPECT_EQ(TakeSettingsProblems(), std::vector<std::u16string>{});
}

}  // namespace
}  // namespace zuvek
