#include "store/chat_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <new>
#include <utility>

#include "platform/locale.h"
#include "platform/text_format.h"

namespace zuvek {
namespace {

constexpr std::u16string_view kMonthPicture = u"-MM-yy.txt";
constexpr std::u16string_view kHeaderStart = u"* Log file started at ";
// Longest file name most Linux file systems take, in bytes.
constexpr size_t kMaxFileNameBytes = 255;

std::mutex folderLock;
std::u16string& FolderStore() {
  static std::u16string folder;
  return folder;
}

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
void CutUtf8(std::string& text, size_t limit) {
  if (text.size() <= limit) return;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

void SetLogFolder(std::u16string folder) {
  std::lock_guard guard(folderLock);
  FolderStore() = std::move(folder);
}

std::u16string LogFolder() {
  std::lock_guard guard(folderLock);
  return FolderStore();
}

LogFile& LogFile::operator=(LogFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

LogFile::~LogFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool LogFile::Write(std::string_view bytes) { return fd_ >= 0 && WriteAll(fd_, bytes); }

std::u16string LogFileComponent(std::u16string_view tabName) {
  std::u16string out(tabName);
  for (char16_t& c : out) {
    switch (c) {
      case u'\\':
      case u'/':
      case u':':
      case u'*':
      case u'?':
      case u'"':
      case u'<':
      case u'>':
      case u'|':
      case u'\0':
        c = u'_';
        break;
      default:
        break;
    }
  }
  return out;
}

std::string LogFilePath(std::u16string_view folder, std::u16string_view tabName,
                        const std::tm& local) {
  // The date part comes from the locale port, so it is cleaned like the tab name.
  const std::string suffix =
      Utf16ToUtf8(LogFileComponent(Locale().MonthYear(local, kMonthPicture)));
  std::string name = Utf16ToUtf8(LogFileComponent(tabName));
  // A nickname can be far longer than a file name may be; keep the date whole.
  CutUtf8(name, suffix.size() < kMaxFileNameBytes ? kMaxFileNameBytes - suffix.size() : 0);
  name += suffix;
  CutUtf8(name, kMaxFileNameBytes);
  // "", "." and ".." would name the folder itself or its parent.
  if (name.find_first_not_of('.') == std::string::npos) {
    name.assign(name.empty() ? 1 : name.size(), '_');
  }

  std::string path = Utf16ToUtf8(folder);
  if (path.empty() || path.back() != '/') path += '/';
  return path + name;
}

std::optional<LogFile> OpenLogFile(std::u16string_view folder, std::u16string_view tabName) {
  // No folder set: never fall back to the working directory or "/".
  const std::string folderPath = Utf16ToUtf8(folder);
  if (folderPath.empty()) return std::nullopt;
  ::mkdir(folderPath.c_str(), 0700);  // an existing folder, or a failure, shows at the open

  const std::tm now = LocalNow();
  const std::string path = LogFilePath(folder, tabName, now);
  int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) return std::nullopt;
    fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return std::nullopt;
    LogFile file(fd);
    const std::u16string header = std::u16string(kHeaderStart) + Locale().LongDate(now) + u"\r\n";
    if (!file.Write(Utf16ToUtf8(header))) return std::nullopt;
    return file;
  }
  return LogFile(fd);
}

bool AppendLogLine(std::u16string_view folder, std::u16string_view tabName,
                   std::u16string_view line) {
  std::string bytes;
  try {
    bytes = Utf16ToUtf8(line);
    if (bytes.empty()) return true;
    bytes += "\r\n";
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (std::optional<LogFile> file = OpenLogFile(folder, tabName)) file->Write(bytes);
  return true;
}

bool AppendLogLine(std::u16string_view tabName, std::u16string_view line) {
  return AppendLogLine(LogFolder(), tabName, line);
}

}  // namespace zuvek
