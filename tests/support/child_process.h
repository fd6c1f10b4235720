#pragma once
// Starting helper programs (openssl, the IRC servers) from tests, without a shell in between.
#include <sys/types.h>

#include <string>
#include <vector>

namespace zuvek::test {

// Starts `argv[0]` (searched in PATH) with stdin from /dev/null and stdout and stderr
// appended to `logPath`; returns its process id. Throws std::runtime_error on failure.
pid_t SpawnProgram(const std::vector<std::string>& argv, const std::string& logPath);

// Runs a program to its end; throws std::runtime_error, with its output, unless it exits 0.
void RunProgram(const std::vector<std::string>& argv, const std::string& logPath);

// A long-running program (an IRC server) started by a test and stopped by its process id,
// never by name, so that servers of other tests and other users are left alone.
class ServerProcess {
 public:
  ServerProcess() = default;
  ~ServerProcess() { Stop(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // As SpawnProgram; the previous process must have ended.
  void Spawn(const std::vector<std::string>& argv, const std::string& logPath);
  // Reaps the process once it has exited.
  bool Running();
  // Sends `signal` and waits for the end (SIGKILL after a few seconds). Safe to call twice.
  void End(int signal);
  void Stop();  // SIGTERM
  void Kill();  // SIGKILL: open connections are reset, the way a crashed server vanishes
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// Reads a whole file; empty if it cannot be read.
std::string ReadWholeFile(const std::string& path);

// Writes a whole file with the given mode; throws std::runtime_error on failure.
void WriteWholeFile(const std::string& path, const std::string& content, unsigned mode = 0644);

// A fresh folder under the system's temporary folder, removed with everything in it when
// the object goes. Mode 0755, so that a server that drops its privileges can still read it.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "zuvek-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace zuvek::test
