#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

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

TEST(ProgramPaths, ExecutableAndItsDataFolder) {
  std::string exe = ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.substr(exe.find_last_of('/') + 1), "test_platform");
  std::string data = InstalledDataFolder();
  EXPECT_FALSE(data.empty());
  // Built inside the source tree, the program finds the tree's data folder when it has one.
  struct stat st {};
  if (stat(ZUVEK_SOURCE_DIR "/data", &st) == 0 && exe.rfind(ZUVEK_SOURCE_DIR "/", 0) == 0) {
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(ZUVEK_SOURCE_DIR "/data", resolved), nullptr);
    char found[PATH_MAX];
    ASSERT_NE(realpath(data.c_str(), found), nullptr);
    EXPECT_STREQ(found, resolved);
  }
}

}  // namespace
}  // namespace zuvek
