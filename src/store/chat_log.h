#pragma once
// Chat logs: one UTF-8 file with CR LF line ends per tab name and calendar month, in one
// folder. A tab's file stays open from its first line until the tab closes, the month changes,
// logging is switched off or the folder changes; every line is written at once.
#include <ctime>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zuvek {

// The application-wide log folder; the main window sets it from "LogPath" at start-up and
// after the Preferences dialog. Another folder closes the open log files.
void SetLogFolder(std::u16string folder);
std::u16string LogFolder();

// An open log file, positioned at its end; closed when destroyed.
class LogFile {
 public:
  explicit LogFile(int fd) : fd_(fd) {}
  LogFile(LogFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  LogFile& operator=(LogFile&& other) noexcept;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile();

  // Writes all the bytes at the end of the file, or none: false (errno says why) when the file
  // refused some, which are then taken back.
  bool Write(std::string_view bytes);
  // The file was deleted (or its folder) since it was opened.
  bool Deleted() const;

 private:
  int fd_;
};

// The tab name as one file-name component: path separators and the characters other file
// systems refuse in names (: * ? " < > |) become "_", as does NUL.
std::u16string LogFileComponent(std::u16string_view tabName);

// The full path of the tab's log file for the month of `local` (UTF-8, "/" separated):
// folder / component + the locale's "-MM-yy.txt". The file name never leaves the folder.
std::string LogFilePath(std::u16string_view folder, std::u16string_view tabName,
                        const std::tm& local);

// Creates the folder (one level, 0700) when missing and opens the month of `local`'s file for
// appending; a new file (0600) starts with "* Log file started at <long date>\r\n". Nothing on
// failure, with errno saying why.
std::optional<LogFile> OpenLogFile(std::u16string_view folder, std::u16string_view tabName,
                                   const std::tm& local);
std::optional<LogFile> OpenLogFile(std::u16string_view folder, std::u16string_view tabName);

// A log line that was lost: the file (UTF-8) and the system's reason.
struct LogWriteFailure {
  std::string path;
  std::string reason;
};

// The log files held open between lines, one per tab name.
class OpenLogFiles {
 public:
  // As AppendLogLine, for the month of `local`. A line for another folder or month closes what
  // is open for the old one first; a file that was deleted meanwhile is created anew (noticed
  // within a second); a file that refuses a line is closed, so the next line opens it again.
  std::optional<LogWriteFailure> Append(std::u16string_view folder, std::u16string_view tabName,
                                        std::u16string_view line, const std::tm& local);
  // The tab closed: its file (matched without regard to letter case, as tabs are) closes.
  void Close(std::u16string_view tabName);
  void CloseAll();

 private:
  struct Entry {
    std::u16string tabName;
    int month;    // years * 12 + month, of the file's name
    int checked;  // the second of the month in which the file was last found in its folder
    LogFile file;
  };
  // Called with the lock held: the failure when it begins a spell, else nothing.
  std::optional<LogWriteFailure> Lost(std::u16string_view tabName, LogWriteFailure failure);

  std::mutex lock_;
  std::u16string folder_;
  std::vector<Entry> files_;  // one per tab with a logged line: a handful
  // Tabs whose last line was lost: each is told once until one of its lines is written.
  std::set<std::u16string> failing_;
};

// The application's open log files.
OpenLogFiles& LogFiles();

// Appends the plain-text line as UTF-8 with CR LF to the tab's file, kept open in LogFiles();
// an empty line writes nothing. A line is written whole or not at all. A line that cannot be
// written is lost, and the next one tries again; the result tells the user of it once a spell
// of failures: the tab's first line lost since one of its lines was last written.
std::optional<LogWriteFailure> AppendLogLine(std::u16string_view folder,
                                             std::u16string_view tabName,
                                             std::u16string_view line);
// The same in the application-wide log folder.
std::optional<LogWriteFailure> AppendLogLine(std::u16string_view tabName,
                                             std::u16string_view line);
// Closes the tab's log file, or every one (logging was switched off).
void CloseLogFile(std::u16string_view tabName);
void CloseLogFiles();

}  // namespace zuvek
