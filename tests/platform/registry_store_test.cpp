#include "platform/registry_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "support/small_disk.h"
#include "support/temp_home.h"

namespace zuvek {
namespace {

using test::TempHome;
class RegistryStoreTest : public test::TempHomeTest {};

constexpr const char* kKey = "Software\\Zuvek";

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

int CountWithInfix(const std::string& folder, const std::string& infix) {
  int count = 0;
  for (const auto& name : FilesIn(folder)) count += name.find(infix) != std::string::npos;
  return count;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(RegistryKeyFileName, StaysInsideTheFolderAndKeepsKeysApart) {
  struct Case {
    std::string path;
    std::string file;
  };
  const Case cases[] = {
      {"Software\\Zuvek", "Software.Zuvek.json"},
      {"\\Software\\\\Zuvek\\", "Software.Zuvek.json"},  // empty parts do not count
      {"..\\..\\etc", "%2E%2E.%2E%2E.etc.json"},
      {"a/b", "a%2Fb.json"},
      {"a.b", "a%2Eb.json"},  // not the same file as "a\b"
      {"a\\b", "a.b.json"},
      {"x%41", "x%2541.json"},  // not the same file as "xA"
      {std::string("nul\0byte", 8), "nul%00byte.json"},
      {"", ""},
      {"\\\\", ""},
      {std::string(201, 'k'), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RegistryKeyFileName(c.path), c.file) << c.path;
  }
}

TEST_F(RegistryStoreTest, ValuesKeepTheirTypesAcrossReopening) {
  {
    RegistryKey key = OpenUserRegistryKey(kKey);
    ASSERT_TRUE(key.IsOpen());
    EXPECT_TRUE(key.Set("ff", uint32_t{0xFFFFFFFF}));
    EXPECT_TRUE(key.Set("Nick", std::u16string(u"Zo\u00eb \U0001F600")));
    EXPECT_TRUE(key.Set("macros", std::vector<std::u16string>{u"hi", u"/join #x"}));
    EXPECT_TRUE(key.Set("pwd0", std::vector<uint8_t>{0, 1, 0xAB, 0xFF}));
    EXPECT_TRUE(key.Close());
  }
  RegistryKey key = OpenUserRegistryKey(kKey);
  EXPECT_EQ(key.Get("ff"), RegistryValue(uint32_t{0xFFFFFFFF}));
  EXPECT_EQ(key.Get("Nick"), RegistryValue(std::u16string(u"Zo\u00eb \U0001F600")));
  EXPECT_EQ(key.Get("macros"), RegistryValue(std::vector<std::u16string>{u"hi", u"/join #x"}));
  EXPECT_EQ(key.Get("pwd0"), RegistryValue(std::vector<uint8_t>{0, 1, 0xAB, 0xFF}));
  EXPECT_FALSE(key.Get("missing").has_value());

  std::string file = home.ConfigFolder() + "/Software.Zuvek.json";
  EXPECT_EQ(key.FilePath(), file);
  EXPECT_EQ(ModeOf(home.ConfigFolder()), 0700u);
  EXPECT_EQ(ModeOf(file), 0600u);
  auto doc = nlohmann::json::parse(*TempHome::ReadFile(file));
  EXPECT_EQ(doc["values"]["ff"]["type"], "dword");
  EXPECT_EQ(doc["values"]["Nick"]["type"], "string");
  EXPECT_EQ(doc["values"]["macros"]["type"], "multi_string");
  EXPECT_EQ(doc["values"]["pwd0"]["data"], "0001abff");
}

TEST(RegistryRawData, IsWhatTheRegistryWouldHandOut) {
  EXPECT_EQ(RawData(uint32_t{0x01020304}), (std::vector<uint8_t>{4, 3, 2, 1}));
  EXPECT_EQ(RawData(std::u16string(u"A\u0142")), (std::vector<uint8_t>{'A', 0, 0x42, 0x01, 0, 0}));
  EXPECT_EQ(RawData(std::vector<std::u16string>{u"a", u"b"}),
            (std::vector<uint8_t>{'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}));
}

TEST_F(RegistryStoreTest, HoldersOfOneKeyShareOneCopy) {
  RegistryKey first = OpenUserRegistryKey(kKey);
  RegistryKey second = OpenUserRegistryKey("\\Software\\Zuvek");
  first.Set("send", uint32_t{7});
  EXPECT_EQ(second.Get("send"), RegistryValue(uint32_t{7}));
  second.Set("Nick", std::u16string(u"pat"));
  EXPECT_TRUE(first.Close());
  EXPECT_TRUE(second.Close());
  RegistryKey again = OpenUserRegistryKey(kKey);
  EXPECT_EQ(again.Get("send"), RegistryValue(uint32_t{7}));
  EXPECT_EQ(again.Get("Nick"), RegistryValue(std::u16string(u"pat")));
}

// The network thread saving the totals while the user interface saves the settings: each
// opens the key, writes its own values and closes it, over and over.
TEST_F(RegistryStoreTest, TwoThreadsWritingOneKeyLoseNothing) {
  constexpr int kRounds = 150;
  auto writer = [](char prefix) {
    for (int i = 0; i < kRounds; ++i) {
      RegistryKey key = OpenUserRegistryKey(kKey);
      key.Set(std::string(1, prefix) + std::to_string(i), uint32_t(i));
      key.Set(std::string(1, prefix), uint32_t(i));
    }
  };
  std::thread network(writer, 'n');
  std::thread ui(writer, 'u');
  network.join();
  ui.join();

  RegistryKey key = OpenUserRegistryKey(kKey);
  for (char prefix : {'n', 'u'}) {
    EXPECT_EQ(key.Get(std::string(1, prefix)), RegistryValue(uint32_t{kRounds - 1}));
    for (int i = 0; i < kRounds; ++i) {
      EXPECT_EQ(key.Get(std::string(1, prefix) + std::to_string(i)), RegistryValue(uint32_t(i)))
          << prefix << i;
    }
  }
  EXPECT_EQ(CountWithInfix(home.ConfigFolder(), ".tmp-"), 0);
}

TEST_F(RegistryStoreTest, DamagedFileIsMovedAsideAndTheKeyStartsEmpty) {
  struct Case {
    const char* what;
    std::string content;
  };
  const Case cases[] = {
      {"truncated", R"({"format": 1, "values": {"ff": {"type": "dword", "da)"},
      {"empty", ""},
      {"not JSON", "Nick=zuvek\n"},
      {"binary junk", std::string("\xff\xfe\0\x01", 4)},
      {"no values", R"({"format": 1})"},
      {"values not an object", R"({"values": [1, 2]})"},
      {"dword as text", R"({"values": {"ff": {"type": "dword", "data": "7"}}})"},
      {"negative dword", R"({"values": {"ff": {"type": "dword", "data": -1}}})"},
      {"dword too big", R"({"values": {"ff": {"type": "dword", "data": 4294967296}}})"},
      {"dword fraction", R"({"values": {"ff": {"type": "dword", "data": 1.5}}})"},
      {"string as number", R"({"values": {"Nick": {"type": "string", "data": 5}}})"},
      {"multi with number", R"({"values": {"m": {"type": "multi_string", "data": ["a", 1]}}})"},
      {"odd hex", R"({"values": {"b": {"type": "binary", "data": "abc"}}})"},
      {"not hex", R"({"values": {"b": {"type": "binary", "data": "zz"}}})"},
      {"unknown type", R"({"values": {"q": {"type": "qword", "data": 1}}})"},
      {"no type", R"({"values": {"q": {"data": 1}}})"},
  };
  const std::string file = home.ConfigFolder() + "/Software.Zuvek.json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(TempHome::WriteFile(file, c.content));
    testing::internal::CaptureStderr();
    RegistryKey key = OpenUserRegistryKey(kKey);
    std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(key.IsOpen());
    EXPECT_TRUE(key.Names().empty());
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("Software.Zuvek.json.corrupt-"), std::string::npos) << said;

    // The damaged content is kept beside, whole.
    std::string aside;
    for (const auto& name : FilesIn(home.ConfigFolder())) {
      if (name.find(".corrupt-") != std::string::npos) aside = name;
    }
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(TempHome::ReadFile(home.ConfigFolder() + "/" + aside), c.content);
    std::remove((home.ConfigFolder() + "/" + aside).c_str());

    key.Set("ff", uint32_t{1});
    EXPECT_TRUE(key.Close());
    RegistryKey reopened = OpenUserRegistryKey(kKey);
    EXPECT_EQ(reopened.Get("ff"), RegistryValue(uint32_t{1}));
  }
}

TEST_F(RegistryStoreTest, EarlierDamagedCopiesAreNotOverwritten) {
  const std::string file = home.ConfigFolder() + "/Software.Zuvek.json";
  for (const char* content : {"first", "second", "third"}) {
    ASSERT_TRUE(TempHome::WriteFile(file, content));
    testing::internal::CaptureStderr();
    OpenUserRegistryKey(kKey);
    testing::internal::GetCapturedStderr();
  }
  EXPECT_EQ(CountWithInfix(home.ConfigFolder(), ".corrupt-"), 3);
}

TEST_F(RegistryStoreTest, FolderInPlaceOfTheFileIsMovedAside) {
  // A folder where the file should be is no settings file, root or not.
  const std::string file = home.ConfigFolder() + "/Software.Zuvek.json";
  ASSERT_TRUE(TempHome::WriteFile(file + "/inside", "x"));
  testing::internal::CaptureStderr();
  RegistryKey key = OpenUserRegistryKey(kKey);
  EXPECT_NE(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(key.IsOpen());
  key.Set("Nick", std::u16string(u"pat"));
  EXPECT_TRUE(key.Close());
  EXPECT_EQ(CountWithInfix(home.ConfigFolder(), ".corrupt-"), 1);
}

// A FIFO in the file's place hung the start-up in open(), and the hung copy then held the
// single-instance socket. It is no settings file: moved aside, and the user told.
TEST_F(RegistryStoreTest, FifoInPlaceOfTheFileIsMovedAsideWithoutWaiting) {
  const std::string file = home.ConfigFolder() + "/Software.Zuvek.json";
  ASSERT_TRUE(TempHome::WriteFile(file, "{}"));
  ASSERT_EQ(std::remove(file.c_str()), 0);
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  TakeRegistryNotices();

  auto opened = std::async(std::launch::async, [] {
    testing::internal::CaptureStderr();
    const bool open = OpenUserRegistryKey(kKey).IsOpen();
    testing::internal::GetCapturedStderr();
    return open;
  });
  if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Free the blocked open() so the test can end.
    close(open(file.c_str(), O_WRONLY | O_NONBLOCK));
    FAIL() << "open() waited on the FIFO";
  }
  EXPECT_TRUE(opened.get());
  const std::vector<RegistryNotice> notices = TakeRegistryNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, RegistryNotice::Kind::kMovedAside);
  EXPECT_EQ(notices[0].path, file);
  struct stat st {};
  ASSERT_EQ(lstat(notices[0].aside.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A process out of descriptors cannot open the file, but the file is fine: it must stay where
// it is, and nothing may be written over it until it can be read again.
TEST_F(RegistryStoreTest, NoDescriptorLeftKeepsTheFileInPlace) {
  {
    RegistryKey key = OpenUserRegistryKey(kKey);
    key.Set("Nick", std::u16string(u"pat"));
  }
  testing::internal::CaptureStderr();
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // Every descriptor below the lowest free one is taken, so a limit there leaves none.
  const int lowestFree = dup(0);
  ASSERT_GE(lowestFree, 0);
  close(lowestFree);
  rlimit none = saved;
  none.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  RegistryKey starved = OpenUserRegistryKey(kKey);
  const bool wrote = starved.Set("Nick", std::u16string(u"default"));
  starved.Close();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  const std::string said = testing::internal::GetCapturedStderr();

  EXPECT_FALSE(wrote);
  EXPECT_NE(said.find("cannot be opened now"), std::string::npos) << said;
  EXPECT_EQ(CountWithInfix(home.ConfigFolder(), ".corrupt-"), 0);
  EXPECT_EQ(OpenUserRegistryKey(kKey).Get("Nick"), RegistryValue(std::u16string(u"pat")));
}

// A crash after the temporary file was written but before it was renamed leaves that file
// behind; the settings are those of the last complete write.
TEST_F(RegistryStoreTest, CrashBeforeTheRenameKeepsTheOldSettings) {
  {
    RegistryKey key = OpenUserRegistryKey(kKey);
    key.Set("Nick", std::u16string(u"old"));
  }
  const std::string file = home.ConfigFolder() + "/Software.Zuvek.json";
  ASSERT_TRUE(TempHome::WriteFile(file + ".tmp-Ab3dE9", R"({"format": 1, "values": {"Nick": )"));
  TakeRegistryNotices();
  testing::internal::CaptureStderr();
  RegistryKey key = OpenUserRegistryKey(kKey);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(key.Get("Nick"), RegistryValue(std::u16string(u"old")));
  EXPECT_TRUE(TakeRegistryNotices().empty());
  key.Set("Nick", std::u16string(u"new"));
  EXPECT_TRUE(key.Close());
  EXPECT_EQ(OpenUserRegistryKey(kKey).Get("Nick"), RegistryValue(std::u16string(u"new")));
}

// Each save killed before its rename left one more temporary file; the first open of the run
// removes them, and nothing else.
TEST_F(RegistryStoreTest, StrayTemporaryFilesAreRemovedAtTheFirstOpen) {
  const std::string folder = home.ConfigFolder();
  const std::string file = folder + "/Software.Zuvek.json";
  ASSERT_TRUE(TempHome::WriteFile(file, R"({"values": {"ff": {"type": "dword", "data": 2}}})"));
  for (const char* stray : {".tmp-Ab3dE9", ".tmp-000000", ".tmp-zZ_9-x"}) {
    ASSERT_TRUE(TempHome::WriteFile(file + stray, "{"));
  }
  const std::vector<std::string> kept = {"Software.Zuvek.json.tmp-long-name",
                                         "Other.json.tmp-Ab3dE9", "protection.key"};
  for (const std::string& name : kept) ASSERT_TRUE(TempHome::WriteFile(folder + "/" + name, "x"));

  RegistryKey key = OpenUserRegistryKey(kKey);
  EXPECT_EQ(key.Get("ff"), RegistryValue(uint32_t{2}));
  std::vector<std::string> left = FilesIn(folder);
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = kept;
  expected.push_back("Software.Zuvek.json");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
}

TEST_F(RegistryStoreTest, FailedRenameLeavesNoTemporaryFileAndKeepsTheChangesForRetry) {
  RegistryKey key = OpenUserRegistryKey(kKey);
  key.Set("send", uint32_t{42});
  // A non-empty folder in the file's place makes rename() fail, for root too.
  const std::string file = home.ConfigFolder() + "/Software.Zuvek.json";
  ASSERT_TRUE(TempHome::WriteFile(file + "/inside", "x"));
  EXPECT_FALSE(key.Flush());
  EXPECT_EQ(CountWithInfix(home.ConfigFolder(), ".tmp-"), 0);

  std::remove((file + "/inside").c_str());
  rmdir(file.c_str());
  EXPECT_TRUE(key.Close());
  EXPECT_EQ(OpenUserRegistryKey(kKey).Get("send"), RegistryValue(uint32_t{42}));
}

TEST_F(RegistryStoreTest, FolderThatCannotBeMadeGivesAClosedKey) {
  // XDG_CONFIG_HOME is a plain file, so no folder can be made below it (root included).
  ASSERT_TRUE(TempHome::WriteFile(home.ConfigHome(), "not a folder"));
  RegistryKey key = OpenUserRegistryKey(kKey);
  EXPECT_FALSE(key.IsOpen());
  EXPECT_FALSE(key.Set("ff", uint32_t{1}));
  EXPECT_FALSE(key.Get("ff").has_value());
  EXPECT_FALSE(key.Flush());
  EXPECT_EQ(TempHome::ReadFile(home.ConfigHome()), "not a folder");
}

// A read-only disk (root ignores a folder's mode, not that): the save fails and is told once,
// the old file stays whole, and the changes stay with the key until a save succeeds.
TEST_F(RegistryStoreTest, ReadOnlyFolderFailsTheWriteAndKeepsTheChangesForTheNextSave) {
  ASSERT_TRUE(MakeFolders(home.ConfigHome()));
  const test::SmallDiskRun run =
      test::RunOnSmallDisk(home.ConfigHome(), 64, [&](test::SmallDisk& disk) {
        const std::string file = home.ConfigFolder() + "/Software.Zuvek.json";
        {
          RegistryKey key = OpenUserRegistryKey(kKey);
          key.Set("Nick", std::u16string(u"old"));
        }
        const std::optional<std::string> before = TempHome::ReadFile(file);
        TakeRegistryNotices();
        ASSERT_TRUE(disk.MakeReadOnly(true));
        RegistryKey key = OpenUserRegistryKey(kKey);
        key.Set("Nick", std::u16string(u"new"));
        EXPECT_FALSE(key.Close());
        EXPECT_FALSE(OpenUserRegistryKey(kKey).Close()) << "the next holder tries again";
        const std::vector<RegistryNotice> told = TakeRegistryNotices();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].kind, RegistryNotice::Kind::kNotSaved);
        EXPECT_EQ(told[0].path, file);
        EXPECT_EQ(told[0].reason, "Read-only file system");
        EXPECT_EQ(TempHome::ReadFile(file), before);
        EXPECT_EQ(OpenUserRegistryKey(kKey).Get("Nick"), RegistryValue(std::u16string(u"new")));

        ASSERT_TRUE(disk.MakeReadOnly(false));
        EXPECT_TRUE(OpenUserRegistryKey(kKey).Close());
        EXPECT_NE(TempHome::ReadFile(file).value_or("").find("\"new\""), std::string::npos);
        EXPECT_TRUE(TakeRegistryNotices().empty());
      });
  if (run == test::SmallDiskRun::kUnavailable) GTEST_SKIP() << test::kNoSmallDisk;
  EXPECT_EQ(run, test::SmallDiskRun::kPassed);
}

TEST_F(RegistryStoreTest, KeysOfDifferentFoldersAreDifferentKeys) {
  TempHome other;  // points XDG_* elsewhere from here on
  RegistryKey mine = OpenRegistryKey(home.ConfigFolder(), kKey);
  RegistryKey theirs = OpenUserRegistryKey(kKey);
  mine.Set("Nick", std::u16string(u"mine"));
  EXPECT_FALSE(theirs.Get("Nick").has_value());
  EXPECT_EQ(theirs.FilePath(), other.ConfigFolder() + "/Software.Zuvek.json");
}

}  // namespace
}  // namespace zuvek
