#pragma once
// Chat logs: one UTF-8 file with CR LF line ends per tab name and calendar month, in one
// folder. Each line opens, appends to and closes its file, so nothing is held between lines.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace zuvek {

// The application-wide log folder; the main window sets it from "LogPath" at start-up and
// after the Preferences dialog.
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

  // Writes all the bytes at the end of the file; false when the file refused some.
  bool Write(std::string_view bytes);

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

// Creates the folder (one level, 0700) when missing and opens the month's file for appending;
// a new file (0600) starts with "* Log file started at <long date>\r\n". Nothing on failure.
std::optional<LogFile> OpenLogFile(std::u16string_view folder, std::u16string_view tabName);

// Appends the plain-text line as UTF-8 with CR LF; an empty line writes nothing. Returns false
// only when no buffer could be had; a file that cannot be opened or written loses the line.
bool AppendLogLine(std::u16string_view folder, std::u16string_view tabName,
                   std::u16string_view line);
// The same in the application-wide log folder.
bool AppendLogLine(std::u16string_view tabName, std::u16string_view line);

}  // namespace zuvek
