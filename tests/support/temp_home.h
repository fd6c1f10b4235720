#pragma once
// A throw-away home for tests: a fresh temporary folder with HOME, XDG_CONFIG_HOME and
// XDG_DATA_HOME pointed into it, so nothing reaches the real user's files. The previous
// environment comes back and the folder is removed when the object goes.
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zuvek::test {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& Root() const { return root_; }
  std::string Home() const { return root_ + "/home"; }                  // HOME
  std::string ConfigHome() const { return root_ + "/config"; }          // XDG_CONFIG_HOME
  std::string DataHome() const { return root_ + "/data"; }              // XDG_DATA_HOME
  std::string ConfigFolder() const { return ConfigHome() + "/zuvek"; }  // the settings
  std::string DataFolder() const { return DataHome() + "/zuvek"; }

  // The whole content of a file, or nothing when it cannot be read.
  static std::optional<std::string> ReadFile(const std::string& path);
  // Replaces the file's content (creating it 0600); false on failure.
  static bool WriteFile(const std::string& path, const std::string& content);

 private:
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  };
  std::string root_;
  Saved saved_[5] = {{"HOME", {}},
                     {"XDG_CONFIG_HOME", {}},
                     {"XDG_DATA_HOME", {}},
                     {"XDG_RUNTIME_DIR", {}},
                     {"TMPDIR", {}}};
};

// A test whose every case runs in its own TempHome.
class TempHomeTest : public ::testing::Test {
 protected:
  TempHome home;
};

}  // namespace zuvek::test
