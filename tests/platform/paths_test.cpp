#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/temp_home.h"

namespace zuvek {
namespace {

using test::TempHome;
class PathsTest : public test::TempHomeTest {};

TEST_F(PathsTest, FoldersFollowTheBaseDirectoryVariables) {
  EXPECT_EQ(ConfigFolder(), home.ConfigFolder());
  EXPECT_EQ(DataFolder(), home.DataFolder());

  setenv("XDG_CONFIG_HOME", (home.Root() + "/elsewhere//").c_str(), 1);
  EXPECT_EQ(ConfigFolder(), home.Root() + "/elsewhere/zuvek");

  // Unset, empty or relative values fall back to the home folder.
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/config"}) {
    if (value == nullptr) {
      unsetenv("XDG_CONFIG_HOME");
      unsetenv("XDG_DATA_HOME");
    } else {
      setenv("XDG_CONFIG_HOME", value, 1);
      setenv("XDG_DATA_HOME", value, 1);
    }
    EXPECT_EQ(ConfigFolder(), home.Home() + "/.config/zuvek") << (value ? value : "unset");
    EXPECT_EQ(DataFolder(), home.Home() + "/.local/share/zuvek") << (value ? value : "unset");
  }
}

TEST_F(PathsTest, MakeFoldersCreatesEveryLevelPrivately) {
  std::string deep = home.Root() + "/a/b/c";
  EXPECT_TRUE(MakeFolders(deep));
  EXPECT_TRUE(MakeFolders(deep));  // already there
  struct stat st {};
  ASSERT_EQ(stat(deep.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((home.Root() + "/a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  ASSERT_TRUE(TempHome::WriteFile(home.Root() + "/file", ""));
  EXPECT_FALSE(MakeFolders(home.Root() + "/file"));
  EXPECT_FALSE(MakeFolders(home.Root() + "/file/below"));
  EXPECT_FALSE(MakeFolders(""));
}

// The runtime folder is used only when it is this user's alone; otherwise a 0700 folder of
// the user's own in the temporary folder, and nothing when that name is not the user's own.
TEST_F(PathsTest, PrivateRuntimeFolderIsOnlyEverTheUsersOwn) {
  const std::string runtime = home.Root() + "/runtime";
  const std::string temp = home.Root() + "/tmp";
  ASSERT_TRUE(MakeFolders(runtime) && MakeFolders(temp));
  setenv("TMPDIR", temp.c_str(), 1);
  const std::string fallback = temp + "/zuvek-" + std::to_string(geteuid());
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  EXPECT_EQ(PrivateRuntimeFolder(), runtime);

  ASSERT_EQ(symlink(runtime.c_str(), (home.Root() + "/link").c_str()), 0);
  struct Case {
    const char* what;
    std::string runtime;
    mode_t mode;
  };
  for (const Case& c : {Case{"open to the group", runtime, 0750}, Case{"unset", "", 0700},
                        Case{"a link", home.Root() + "/link", 0700},
                        Case{"missing", home.Root() + "/none", 0700}}) {
    ASSERT_EQ(chmod(runtime.c_str(), c.mode), 0);
    if (c.runtime.empty()) {
      unsetenv("XDG_RUNTIME_DIR");
    } else {
      setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
    }
    EXPECT_EQ(PrivateRuntimeFolder(), fallback) << c.what;
    struct stat st {};
    ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
  }
  // A fallback that somebody opened up, or a file in its place, is not used.
  ASSERT_EQ(chmod(fallback.c_str(), 0777), 0);
  EXPECT_EQ(PrivateRuntimeFolder(), "");
  EXPECT_EQ(UserOnlyFolderProblem(fallback), "open to other users");
  ASSERT_EQ(rmdir(fallback.c_str()), 0);
  ASSERT_TRUE(TempHome::WriteFile(fallback, ""));
  EXPECT_EQ(PrivateRuntimeFolder(), "");
  EXPECT_EQ(UserOnlyFolderProblem(fallback), "not a folder");
}

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// Run where it was built, the program's read-only data is the build tree's share/zuvek.
TEST(ProgramPaths, ExecutableAndItsDataFolder) {
  std::string exe = ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.substr(exe.find_last_of('/') + 1), "test_platform");
  const std::string data = InstalledDataFolder();
  ASSERT_FALSE(RealPath(data).empty()) << data;
  EXPECT_EQ(RealPath(data), RealPath(ZUVEK_BINARY_DIR "/share/zuvek"));
  const auto page = TempHome::ReadFile(data + "/zuvek-help.htm");
  ASSERT_TRUE(page.has_value());
  EXPECT_NE(page->find("<title>Zuvek Help</title>"), std::string::npos);
}

uint32_t Little(const std::string& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// The default "message.wav" the build makes: 16-bit mono PCM, a fraction of a second long,
// loud enough to hear and never clipped.
TEST(ProgramPaths, DefaultMessageSoundIsAShortAudibleWave) {
  const auto wav = TempHome::ReadFile(InstalledDataFolder() + "/message.wav");
  ASSERT_TRUE(wav.has_value());
  ASSERT_GE(wav->size(), 44u);
  EXPECT_EQ(wav->substr(0, 4), "RIFF");
  EXPECT_EQ(Little(*wav, 4, 4), wav->size() - 8);
  EXPECT_EQ(wav->substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Little(*wav, 20, 2), 1u);  // PCM
  EXPECT_EQ(Little(*wav, 22, 2), 1u);  // mono
  const uint32_t rate = Little(*wav, 24, 4);
  EXPECT_EQ(Little(*wav, 34, 2), 16u);
  EXPECT_EQ(wav->substr(36, 4), "data");
  const uint32_t bytes = Little(*wav, 40, 4);
  ASSERT_EQ(bytes, wav->size() - 44);
  const double seconds = bytes / 2.0 / rate;
  EXPECT_GT(seconds, 0.05);
  EXPECT_LT(seconds, 1.0);
  int peak = 0;
  for (size_t at = 44; at + 1 < wav->size(); at += 2) {
    peak = std::max(peak, std::abs(static_cast<int16_t>(Little(*wav, at, 2))));
  }
  EXPECT_GT(peak, 32767 / 8);
  EXPECT_LT(peak, 32767);
}

}  // namespace
}  // namespace zuvek
