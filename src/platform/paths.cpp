#include "platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zuvek {

namespace {

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ParentOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

// The base-directory rules: a relative or empty variable is ignored.
std::string XdgFolder(const char* variable, const char* fallbackUnderHome) {
  const char* value = std::getenv(variable);
  std::string base;
  if (value != nullptr && value[0] == '/') {
    base = value;
  } else {
    std::string home = HomeFolder();
    if (home.empty()) return {};
    base = home + fallbackUnderHome;
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base == "/" ? "/zuvek" : base + "/zuvek";
}

}  // namespace

std::string ConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", "/.config"); }

std::string DataFolder() { return XdgFolder("XDG_DATA_HOME", "/.local/share"); }

std::string ExecutablePath() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

std::string InstalledDataFolder() {
  const std::string programFolder = ParentOf(ExecutablePath());
  const std::string installed =
      programFolder.empty() ? std::string() : ParentOf(programFolder) + "/share/zuvek";
  if (!installed.empty() && IsFolder(installed)) return installed;
  // A program run where it was built: the build's own copy of the data.
  if (IsFolder(ZUVEK_BUILD_DATA_FOLDER)) return ZUVEK_BUILD_DATA_FOLDER;
  return installed;
}

bool MakeFolders(const std::string& path, mode_t mode) {
  if (path.empty()) return false;
  if (IsFolder(path)) return true;
  std::string parent = ParentOf(path);
  if (!parent.empty() && parent != path && !MakeFolders(parent, mode)) return false;
  if (mkdir(path.c_str(), mode) == 0) return true;
  return errno == EEXIST && IsFolder(path);
}

std::string UserOnlyFolderProblem(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "not a folder";
  if (st.st_uid != geteuid()) return "owned by another user";
  if ((st.st_mode & 07777) != 0700) return "open to other users";
  return {};
}

std::string PrivateRuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && UserOnlyFolderProblem(runtime).empty()) {
    return runtime;
  }
  const char* temp = std::getenv("TMPDIR");
  std::string folder = temp != nullptr && temp[0] == '/' ? temp : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  folder += "/zuvek-" + std::to_string(geteuid());
  // In a folder everyone may write to, the name may have been taken first: what is there is
  // checked, never trusted.
  mkdir(folder.c_str(), 0700);
  return UserOnlyFolderProblem(folder).empty() ? folder : std::string();
}

}  // namespace zuvek
