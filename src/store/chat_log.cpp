#include "store/chat_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "platform/file_io.h"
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

// Why the last call failed, as the system says it.
std::string LastError() { return std::strerror(errno); }

}  // namespace

void SetLogFolder(std::u16string folder) {
  {
    std::lock_guard guard(folderLock);
    if (FolderStore() == folder) return;
    FolderStore() = std::move(folder);
  }
  CloseLogFiles();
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

bool LogFile::Write(std::string_view bytes) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  if (WriteAll(fd_, bytes)) return true;
  // Half a line would run into the next one: the file goes back to where the line began.
  const int error = errno;
  if (end >= 0) (void)!::ftruncate(fd_, end);
  errno = error;
  return false;
}

bool LogFile::Deleted() const {
  struct stat info {};
  return fd_ < 0 || ::fstat(fd_, &info) != 0 || info.st_nlink == 0;
}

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
  return OpenLogFile(folder, tabName, LocalNow());
}

std::optional<LogFile> OpenLogFile(std::u16string_view folder, std::u16string_view tabName,
                                   const std::tm& now) {
  // No folder set: never fall back to the working directory or "/".
  const std::string folderPath = Utf16ToUtf8(folder);
  if (folderPath.empty()) return std::nullopt;
  ::mkdir(folderPath.c_str(), 0700);  // an existing folder, or a failure, shows at the open

  const std::string path = LogFilePath(folder, tabName, now);
  int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) return std::nullopt;
    fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return std::nullopt;
    LogFile file(fd);
    const std::u16string header = std::u16string(kHeaderStart) + Locale().LongDate(now) + u"\r\n";
    if (!file.Write(Utf16ToUtf8(header))) {
      // Without its header the file would never get one: the next try starts it afresh.
      const int error = errno;
      ::unlink(path.c_str());
      errno = error;
      return std::nullopt;
    }
    return file;
  }
  return LogFile(fd);
}

std::optional<LogWriteFailure> OpenLogFiles::Append(std::u16string_view folder,
                                                    std::u16string_view tabName,
                                                    std::u16string_view line,
                                                    const std::tm& local) {
  std::lock_guard guard(lock_);
  std::string bytes;
  try {
    bytes = Utf16ToUtf8(line);
    if (bytes.empty()) return std::nullopt;
    bytes += "\r\n";
  } catch (const std::bad_alloc&) {
    return Lost(tabName, {{}, std::strerror(ENOMEM)});
  }
  const int month = local.tm_year * 12 + local.tm_mon;
  const int second = (local.tm_mday * 24 + local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec;
  if (folder != folder_) {
    files_.clear();
    failing_.clear();
    folder_ = folder;
  }
  // No folder set: nowhere to log, which is no failure.
  if (folder.empty()) return std::nullopt;
  auto entry = std::find_if(files_.begin(), files_.end(),
                            [&](const Entry& open) { return open.tabName == tabName; });
  if (entry != files_.end()) {
    // Whether the file was deleted is asked once a second, not for every line of a flood.
    bool stale = entry->month != month;
    if (!stale && entry->checked != second) {
      entry->checked = second;
      stale = entry->file.Deleted();
    }
    if (stale) {
      files_.erase(entry);
      entry = files_.end();
    }
  }
  if (entry == files_.end()) {
    std::optional<LogFile> file = OpenLogFile(folder, tabName, local);
    if (!file) {
      std::string why = LastError();
      return Lost(tabName, {LogFilePath(folder, tabName, local), std::move(why)});
    }
    files_.push_back(Entry{std::u16string(tabName), month, second, std::move(*file)});
    entry = files_.end() - 1;
  }
  if (!entry->file.Write(bytes)) {
    std::string why = LastError();
    LogWriteFailure failure{LogFilePath(folder, tabName, local), std::move(why)};
    files_.erase(entry);  // the next line opens the file again
    return Lost(tabName, std::move(failure));
  }
  failing_.erase(std::u16string(tabName));
  return std::nullopt;
}

std::optional<LogWriteFailure> OpenLogFiles::Lost(std::u16string_view tabName,
                                                  LogWriteFailure failure) {
  // One word for a spell of failures: the tab's first lost line since one was written.
  if (!failing_.insert(std::u16string(tabName)).second) return std::nullopt;
  return failure;
}

void OpenLogFiles::Close(std::u16string_view tabName) {
  std::lock_guard guard(lock_);
  std::erase_if(files_, [&](const Entry& open) {
    return Locale().CompareNoCase(open.tabName, tabName) == 0;
  });
}

void OpenLogFiles::CloseAll() {
  std::lock_guard guard(lock_);
  files_.clear();
  failing_.clear();
}

OpenLogFiles& LogFiles() {
  static OpenLogFiles files;
  return files;
}

std::optional<LogWriteFailure> AppendLogLine(std::u16string_view folder,
                                             std::u16string_view tabName,
                                             std::u16string_view line) {
  return LogFiles().Append(folder, tabName, line, LocalNow());
}

std::optional<LogWriteFailure> AppendLogLine(std::u16string_view tabName,
                                             std::u16string_view line) {
  return AppendLogLine(LogFolder(), tabName, line);
}

void CloseLogFile(std::u16string_view tabName) { LogFiles().Close(tabName); }

void CloseLogFiles() { LogFiles().CloseAll(); }

}  // namespace zuvek
