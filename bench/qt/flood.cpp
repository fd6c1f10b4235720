// A flood through the whole program: the real zuvek (offscreen) connects to a local source
// that registers it, puts it in a channel, sends 100,000 channel messages of mixed lengths
// (some with colour codes) and then a PING. Measured: the time from the first message to the
// PONG, messages per second, and the program's peak resident memory.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/preferences.h"
#include "support/child_process.h"

extern char** environ;

namespace {

// ZUVEK_FLOOD_MESSAGES overrides the count (for profiling runs).
int MessageCount() {
  const char* count = std::getenv("ZUVEK_FLOOD_MESSAGES");
  return count ? std::max(1, std::atoi(count)) : 100000;
}

std::string Lines(int count) {
  std::mt19937 random(1234);
  const std::string words[] = {"hello",   "the",     "quick", "brown", "fox",
                               "jumps",   "over",    "lazy",  "dog",   "irc",
                               "channel", "message", "zuvek", "flood", "test"};
  std::string out;
  out.reserve(static_cast<size_t>(count) * 120);
  for (int i = 0; i < count; ++i) {
    out += ":user" + std::to_string(i % 37) + "!u@flood.test PRIVMSG #flood :";
    const int length = 3 + static_cast<int>(random() % 60);  // 3 to 62 words
    for (int w = 0; w < length; ++w) {
      if (random() % 10 == 0) {
        out += "\x03" + std::to_string(random() % 16);  // a colour code now and then
        if (random() % 2) out += "," + std::to_string(random() % 16);
      }
      if (random() % 25 == 0) out += "\x02";
      out += words[random() % std::size(words)];
      out += ' ';
    }
    out += "\r\n";
  }
  return out;
}

class Source {
 public:
  Source() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 1) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    socklen_t size = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~Source() {
    if (peer_ >= 0) close(peer_);
    close(listener_);
  }
  uint16_t Port() const { return port_; }

  bool Accept(int timeoutMs) {
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, timeoutMs) != 1) return false;
    peer_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return peer_ >= 0;
  }

  // Reads until a received line contains `text`; false on timeout or close.
  bool WaitFor(const std::string& text, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (received_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0 || !ReadSome(static_cast<int>(left))) return false;
    }
    received_.erase(0, received_.find(text) + text.size());
    return true;
  }

  // Writes everything, reading whatever the client says meanwhile.
  bool Send(const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
      pollfd waiting{peer_, POLLOUT | POLLIN, 0};
      if (poll(&waiting, 1, 30000) != 1) return false;
      if (waiting.revents & POLLIN) ReadSome(0);
      if (waiting.revents & POLLOUT) {
        const ssize_t n = send(peer_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
      }
      if (waiting.revents & (POLLERR | POLLHUP)) return false;
    }
    return true;
  }

 private:
  bool ReadSome(int timeoutMs) {
    pollfd waiting{peer_, POLLIN, 0};
    if (poll(&waiting, 1, timeoutMs) != 1) return false;
    char buffer[4096];
    const ssize_t n = recv(peer_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    received_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  int listener_ = -1;
  int peer_ = -1;
  uint16_t port_ = 0;
  std::string received_;
};

long PeakResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

void BM_Flood(benchmark::State& state) {
  zuvek::test::TempFolder home("zuvek-flood");
  for (const char* folder : {"/config", "/data", "/runtime"}) {
    mkdir((home.path() + folder).c_str(), 0700);
  }
  setenv("XDG_CONFIG_HOME", (home.path() + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home.path() + "/data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home.path() + "/runtime").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);

  Source source;
  zuvek::CPreferences& settings = zuvek::Preferences();
  settings.SetSelectedServer(0);
  settings.SetHost(u"127.0.0.1");
  settings.SetPort(source.Port());
  settings.SetSecure(0);
  settings.SetCodePage(65001);
  settings.SetNick(u"zuvek");
  settings.SetUserName(u"zuvek");
  settings.SetNewMsgSound(0);
  settings.SetPvtMsgSound(0);
  settings.SetLogging(0);
  settings.Save();

  const int messages = MessageCount();
  const std::string flood = Lines(messages);
  for (auto _ : state) {
    pid_t pid = -1;
    char program[] = ZUVEK_PROGRAM;
    char connect[] = "--connect";
    char* argv[] = {program, connect, nullptr};
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("cannot start the program");
      return;
    }
    bool ok = source.Accept(20000) && source.WaitFor("USER ", 20000) &&
              source.Send(
                  ":flood.test 001 zuvek :Welcome\r\n"
                  ":flood.test 376 zuvek :End of MOTD\r\n"
                  ":zuvek!zuvek@flood.test JOIN :#flood\r\n"
                  "PING :settled\r\n") &&
              source.WaitFor("PONG", 20000);
    const auto start = std::chrono::steady_clock::now();
    ok = ok && source.Send(flood + "PING :flood-done\r\n") && source.WaitFor("flood-done", 600000);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peakKb = PeakResidentKb(pid);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (!ok) {
      state.SkipWithError("the program did not take the flood");
      return;
    }
    state.SetIterationTime(seconds);
    state.counters["msgs_per_s"] = messages / seconds;
    state.counters["peak_rss_MB"] = static_cast<double>(peakKb) / 1024.0;
  }
}
BENCHMARK(BM_Flood)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
