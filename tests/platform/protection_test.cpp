#include "platform/protection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "support/temp_home.h"

namespace zuvek {
namespace {

using test::TempHome;
class ProtectionTest : public test::TempHomeTest {};

TEST_F(ProtectionTest, ProtectedTextComesBackOnlyWithItsKey) {
  for (std::string plain : {std::string(), std::string("hunter2"),
                            std::string("p\xc3\xa4ss \0x", 8), std::string(300, 'z')}) {
    auto sealed = Protect(plain);
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(std::string(sealed->begin(), sealed->end()).find("hunter2"), std::string::npos);
    EXPECT_EQ(Unprotect(*sealed), plain);
  }

  std::string key = home.ConfigFolder() + "/protection.key";
  EXPECT_EQ(ProtectionKeyPath(), key);
  struct stat st {};
  ASSERT_EQ(stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
}

TEST_F(ProtectionTest, SealingTwiceGivesDifferentBytes) {
  auto first = Protect("secret");
  auto second = Protect("secret");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
}

TEST_F(ProtectionTest, AnotherKeyOrChangedDataFails) {
  auto sealed = Protect("secret");
  ASSERT_TRUE(sealed.has_value());
  std::string otherKey = home.Root() + "/other.key";
  ASSERT_TRUE(Protect("x", otherKey).has_value());  // makes another user's key
  EXPECT_FALSE(Unprotect(*sealed, otherKey).has_value());

  for (size_t i = 0; i < sealed->size(); ++i) {
    auto changed = *sealed;
    changed[i] ^= 0x01;
    EXPECT_FALSE(Unprotect(changed).has_value()) << "byte " << i;
  }
  for (size_t size : {size_t{0}, size_t{4}, size_t{31}, sealed->size() - 1}) {
    EXPECT_FALSE(Unprotect(std::span(sealed->data(), size)).has_value()) << size;
  }
  auto longer = *sealed;
  longer.push_back(0);
  EXPECT_FALSE(Unprotect(longer).has_value());
}

TEST_F(ProtectionTest, MissingOrDamagedKeyFileFails) {
  auto sealed = Protect("secret");
  ASSERT_TRUE(sealed.has_value());
  std::string key = ProtectionKeyPath();
  std::string good = *TempHome::ReadFile(key);

  std::remove(key.c_str());
  EXPECT_FALSE(Unprotect(*sealed).has_value());
  EXPECT_FALSE(TempHome::ReadFile(key).has_value()) << "opening must not make a key";

  for (std::string damaged : {good.substr(0, 31), good + "x", std::string()}) {
    ASSERT_TRUE(TempHome::WriteFile(key, damaged));
    EXPECT_FALSE(Unprotect(*sealed).has_value()) << damaged.size();
    EXPECT_FALSE(Protect("new").has_value()) << damaged.size();
    EXPECT_EQ(TempHome::ReadFile(key), damaged) << "a damaged key is not replaced";
  }
}

// Only a plain file of a key's length is a key: a link could lend another file's bytes, and a
// FIFO would hold the caller in open() for ever.
TEST_F(ProtectionTest, KeyFileThatIsNoPlainFileIsRefused) {
  const std::string key = ProtectionKeyPath();
  EXPECT_EQ(KeyFileProblem(key), "") << "a missing key can still be made";
  auto sealed = Protect("secret");
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(KeyFileProblem(key), "");
  const std::string goodKey = home.Root() + "/good.key";
  ASSERT_EQ(std::rename(key.c_str(), goodKey.c_str()), 0);

  struct Case {
    const char* what;
    std::function<int()> make;
    const char* problem;
  };
  const Case cases[] = {
      {"link", [&] { return symlink(goodKey.c_str(), key.c_str()); }, "it is a symbolic link"},
      {"folder", [&] { return mkdir(key.c_str(), 0700); }, "it is not a regular file"},
      {"fifo", [&] { return mkfifo(key.c_str(), 0600); }, "it is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(key);
    ASSERT_EQ(c.make(), 0);
    EXPECT_EQ(KeyFileProblem(key), c.problem);
    EXPECT_FALSE(Unprotect(*sealed).has_value());
    EXPECT_FALSE(Protect("new").has_value());
  }
}

TEST_F(ProtectionTest, NoKeyWhereNoFolderCanBeMade) {
  ASSERT_TRUE(TempHome::WriteFile(home.ConfigHome(), "a file"));
  EXPECT_FALSE(Protect("secret").has_value());
}

TEST_F(ProtectionTest, FirstUseFromTwoThreadsMakesOneKey) {
  std::optional<std::vector<uint8_t>> a, b;
  std::thread first([&] { a = Protect("from a"); });
  std::thread second([&] { b = Protect("from b"); });
  first.join();
  second.join();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(Unprotect(*a), "from a");
  EXPECT_EQ(Unprotect(*b), "from b");
}

}  // namespace
}  // namespace zuvek
