#include "support/temp_home.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zuvek::test {

namespace {

// Tests may have taken permissions away; give them back, top down, so the tree can go.
void OpenUp(const std::filesystem::path& folder) {
  std::error_code ignored;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, ignored))) return;
  chmod(folder.c_str(), 0700);
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    OpenUp(entry.path());
  }
}

}  // namespace

TempHome::TempHome() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/zuvek-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // Resolved, so that paths the code under test canonicalises compare equal.
  char resolved[PATH_MAX];
  root_ = realpath(pattern.c_str(), resolved) != nullptr ? resolved : pattern;
  mkdir(Home().c_str(), 0700);
  for (Saved& saved : saved_) {
    if (const char* value = std::getenv(saved.name)) saved.value = value;
  }
  setenv("HOME", Home().c_str(), 1);
  setenv("XDG_CONFIG_HOME", ConfigHome().c_str(), 1);
  setenv("XDG_DATA_HOME", DataHome().c_str(), 1);
}

TempHome::~TempHome() {
  for (const Saved& saved : saved_) {
    if (saved.value) {
      setenv(saved.name, saved.value->c_str(), 1);
    } else {
      unsetenv(saved.name);
    }
  }
  std::error_code ignored;
  OpenUp(root_);
  std::filesystem::remove_all(root_, ignored);
}

std::optional<std::string> TempHome::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool TempHome::WriteFile(const std::string& path, const std::string& content) {
  std::filesystem::path target(path);
  std::error_code ignored;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << content;
  out.close();
  chmod(path.c_str(), 0600);
  return static_cast<bool>(out);
}

}  // namespace zuvek::test
