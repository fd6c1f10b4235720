// A flood through the whole program, in the mix a real channel brings: the real zuvek (under
// Xvfb when there is one, else offscreen), with logging on, connects to a local source that
// sends 005 lines, a message of the day, a 300-nick names list, then channel messages of 20 to
// 300 bytes (one in ten coloured) and a PING. The program runs pinned to one or two cores; the
// source and the X server run on the others.
//
// Per run: messages per second from the first flood byte to the PONG, the program's CPU
// seconds (all threads) per 100,000 messages, its peak resident memory, its resident memory
// and CPU time while idle in the channel before the flood, and the growth of its peak over
// that idle figure, and how often the chat view painted during the flood.
//
// ZUVEK_FLOOD_MESSAGES overrides the message count of the 100,000-message runs (profiling).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/text_format.h"
#include "store/preferences.h"
#include "support/child_process.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kNicks = 300;
constexpr int kChunkMessages = 10000;

int MessageCount() {
  const char* count = std::getenv("ZUVEK_FLOOD_MESSAGES");
  return count ? std::max(1, std::atoi(count)) : 100000;
}

std::string Nick(int index) { return "user" + std::to_string(index); }

// Everything a server sends between registration and the first channel message.
std::string Preamble() {
  std::string out =
      ":flood.test 001 zuvek :Welcome to the Flood IRC Network zuvek!zuvek@127.0.0.1\r\n"
      ":flood.test 002 zuvek :Your host is flood.test, running version bench-1.0\r\n"
      ":flood.test 003 zuvek :This server was created Mon Jan 1 2024 at 00:00:00 UTC\r\n"
      ":flood.test 004 zuvek flood.test bench-1.0 iosw biklmnopstv bklov\r\n"
      ":flood.test 005 zuvek AWAYLEN=200 CASEMAPPING=rfc1459 CHANLIMIT=#:50 CHANMODES=b,k,l,imnpst "
      "CHANNELLEN=50 CHANTYPES=# ELIST=CMNTU HOSTLEN=64 KEYLEN=32 KICKLEN=255 LINELEN=512 "
      ":are supported by this server\r\n"
      ":flood.test 005 zuvek MAXLIST=b:100 MAXTARGETS=20 MODES=20 NETWORK=Flood NICKLEN=30 "
      "PREFIX=(ov)@+ SAFELIST STATUSMSG=@+ TOPICLEN=307 USERLEN=10 WHOX "
      ":are supported by this server\r\n"
      ":flood.test 251 zuvek :There are 301 users and 0 invisible on 1 servers\r\n"
      ":flood.test 375 zuvek :- flood.test Message of the day - \r\n";
  for (int i = 0; i < 40; ++i) {
    out += ":flood.test 372 zuvek :- Line " + std::to_string(i) +
           " of the message of the day: be kind, keep it on topic, no flooding.\r\n";
  }
  out += ":flood.test 376 zuvek :End of MOTD command\r\n";
  out += ":zuvek!zuvek@127.0.0.1 JOIN :#flood\r\n";
  out += ":flood.test 332 zuvek #flood :Where the flood is measured\r\n";
  std::string names;
  for (int i = 0; i <= kNicks; ++i) {
    const std::string name = i == kNicks ? "zuvek" : (i % 20 == 0 ? "@" : i % 7 == 0 ? "+" : "") +
                                                         Nick(i);
    if (names.size() + name.size() > 400) {
      out += ":flood.test 353 zuvek = #flood :" + names + "\r\n";
      names.clear();
    }
    if (!names.empty()) names += ' ';
    names += name;
  }
  out += ":flood.test 353 zuvek = #flood :" + names + "\r\n";
  out += ":flood.test 366 zuvek #flood :End of /NAMES list.\r\n";
  return out + "PING :settled\r\n";
}

// Channel messages from the 300 nicks: texts of 20 to 300 bytes, one message in ten coloured.
class FloodLines {
 public:
  std::string Next(int count) {
    static const std::string words[] = {"hello", "the",   "quick",   "brown",   "fox",
                                        "jumps", "over",  "lazy",    "dog",     "irc",
                                        "is",    "a",     "channel", "message", "zuvek",
                                        "flood", "test",  "what",    "about",   "tomorrow?"};
    std::string out;
    out.reserve(static_cast<size_t>(count) * 220);
    std::string text;
    for (int i = 0; i < count; ++i) {
      const size_t length = 20 + random_() % 281;
      const bool coloured = random_() % 10 == 0;
      text.clear();
      while (text.size() < length) {
        if (coloured && random_() % 6 == 0) {
          text += "\x03" + std::to_string(random_() % 16);
          if (random_() % 2) text += "," + std::to_string(random_() % 16);
        }
        text += words[random_() % std::size(words)];
        text += ' ';
      }
      text.resize(length);
      out += ":" + Nick(static_cast<int>(random_() % kNicks)) + "!~u@host.flood.test PRIVMSG #flood :";
      out += text;
      out += "\r\n";
    }
    return out;
  }

 private:
  std::mt19937 random_{1234};
};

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
    Hangup();
    close(listener_);
  }
  uint16_t Port() const { return port_; }

  bool Accept(int timeoutMs) {
    Hangup();
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, timeoutMs) != 1) return false;
    peer_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return peer_ >= 0;
  }

  void Hangup() {
    if (peer_ >= 0) close(peer_);
    peer_ = -1;
    received_.clear();
  }

  // Reads until a received line contains `text`; false on timeout or close.
  bool WaitFor(const std::string& text, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (received_.find(text) == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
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

long StatusKb(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + strlen(field), nullptr, 10);
  }
  return -1;
}

// User plus system time of every thread of the process, dead ones included.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  for (int i = 3; i < 14; ++i) fields >> skip;  // state .. cmajflt
  unsigned long long user = 0, system = 0;
  fields >> user >> system;
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The processors this process may use, split into the program's and everyone else's.
struct Processors {
  cpu_set_t program;
  cpu_set_t others;
};

Processors SplitProcessors(int programCores) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  sched_getaffinity(0, sizeof allowed, &allowed);
  Processors split;
  CPU_ZERO(&split.program);
  CPU_ZERO(&split.others);
  int taken = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    if (taken++ < programCores) {
      CPU_SET(cpu, &split.program);
    } else {
      CPU_SET(cpu, &split.others);
    }
  }
  // With no processor left over, the source shares the program's.
  if (CPU_COUNT(&split.others) == 0) split.others = split.program;
  return split;
}

// A real X server for the run when Xvfb is installed; the program falls back to offscreen.
class XServer {
 public:
  explicit XServer(const std::string& logPath) {
    try {
      pid_ = zuvek::test::SpawnProgram(
          {"Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, logPath);
    } catch (const std::runtime_error&) {
      return;
    }
    // Xvfb writes the display number it chose to the log, alone on a line.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      std::istringstream log(zuvek::test::ReadWholeFile(logPath));
      std::string line;
      while (std::getline(log, line)) {
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
          display_ = ":" + line;
          return;
        }
      }
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The chat view's paints, one byte each on a pipe the program writes (ZUVEK_PAINT_REPORT_FD).
class PaintCounter {
 public:
  PaintCounter() {
    if (pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    reader_ = std::thread([this] {
      char buffer[256];
      for (;;) {
        const ssize_t n = read(fds_[0], buffer, sizeof buffer);
        if (n <= 0) return;
        count_ += static_cast<int>(n);
      }
    });
  }
  ~PaintCounter() {
    if (fds_[1] >= 0) close(fds_[1]);
    reader_.join();
    close(fds_[0]);
  }
  // In the child, before execve: the write end as a descriptor that survives it.
  void HandToChild() {
    const int fd = dup(fds_[1]);  // without O_CLOEXEC
    char value[16];
    std::snprintf(value, sizeof value, "%d", fd);
    setenv("ZUVEK_PAINT_REPORT_FD", value, 1);
  }
  // The parent's copy goes, so the reader ends with the program.
  void CloseWriteEnd() {
    close(fds_[1]);
    fds_[1] = -1;
  }
  int Count() const { return count_.load(); }

 private:
  int fds_[2] = {-1, -1};
  std::atomic<int> count_{0};
  std::thread reader_;
};

// Starts the program on the given processors; every thread it makes inherits the mask.
pid_t StartProgram(const cpu_set_t& processors, PaintCounter& paints) {
  char program[] = ZUVEK_PROGRAM;
  char connect[] = "--connect";
  char* argv[] = {program, connect, nullptr};
  const pid_t pid = fork();
  if (pid == 0) {
    sched_setaffinity(0, sizeof processors, &processors);
    paints.HandToChild();
    execve(program, argv, environ);
    _exit(127);
  }
  paints.CloseWriteEnd();
  return pid;
}

struct Home {
  zuvek::test::TempFolder folder{"zuvek-flood"};
  std::unique_ptr<XServer> x;

  explicit Home(uint16_t port) {
    for (const char* sub : {"/config", "/data", "/runtime"}) {
      mkdir((folder.path() + sub).c_str(), 0700);
    }
    setenv("XDG_CONFIG_HOME", (folder.path() + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder.path() + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (folder.path() + "/runtime").c_str(), 1);
    x = std::make_unique<XServer>(folder.File("xvfb.log"));
    if (x->Display().empty()) {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else {
      setenv("QT_QPA_PLATFORM", "xcb", 1);
      setenv("DISPLAY", x->Display().c_str(), 1);
    }

    zuvek::CPreferences& settings = zuvek::Preferences();
    settings.SetSelectedServer(0);
    settings.SetHost(u"127.0.0.1");
    settings.SetPort(port);
    settings.SetSecure(0);
    settings.SetCodePage(65001);
    settings.SetNick(u"zuvek");
    settings.SetUserName(u"zuvek");
    settings.SetNewMsgSound(0);
    settings.SetPvtMsgSound(0);
    settings.SetLogging(1);
    settings.SetLogPath(zuvek::Utf8ToUtf16(folder.File("logs")));
    settings.Save();
  }
};

// One source, home and X server for all runs: the settings are written once per process.
struct Bench {
  Source source;
  Home home{source.Port()};
};

void RunFlood(benchmark::State& state, int messages) {
  const int cores = static_cast<int>(state.range(0));
  const Processors processors = SplitProcessors(cores);
  sched_setaffinity(0, sizeof processors.others, &processors.others);
  static Bench bench;
  Source& source = bench.source;
  for (auto _ : state) {
    PaintCounter paints;
    const pid_t pid = StartProgram(processors.program, paints);
    if (pid < 0) {
      state.SkipWithError("cannot start the program");
      return;
    }
    bool ok = source.Accept(20000) && source.WaitFor("USER ", 20000) &&
              source.Send(Preamble()) && source.WaitFor("PONG", 20000);
    // Idle in the channel: what the open window holds and whether it spends anything.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double idleStartCpu = CpuSeconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double idleCpu = CpuSeconds(pid) - idleStartCpu;
    const long idleKb = StatusKb(pid, "VmRSS:");

    FloodLines lines;
    std::string chunk = lines.Next(std::min(messages, kChunkMessages));
    const double startCpu = CpuSeconds(pid);
    const int startPaints = paints.Count();
    const auto start = Clock::now();
    for (int sent = 0; ok && sent < messages;) {
      ok = source.Send(chunk);
      sent += std::min(messages - sent, kChunkMessages);
      if (sent < messages) chunk = lines.Next(std::min(messages - sent, kChunkMessages));
    }
    ok = ok && source.Send("PING :flood-done\r\n") && source.WaitFor("flood-done", 1200000);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = CpuSeconds(pid) - startCpu;
    const int floodPaints = paints.Count() - startPaints;
    const long peakKb = StatusKb(pid, "VmHWM:");
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    source.Hangup();
    std::filesystem::remove_all(bench.home.folder.File("logs"));
    if (!ok) {
      state.SkipWithError("the program did not take the flood");
      return;
    }
    state.SetIterationTime(seconds);
    state.counters["msgs_per_s"] = messages / seconds;
    state.counters["cpu_s_per_100k"] = cpu * 100000.0 / messages;
    state.counters["cpu_us_per_msg"] = cpu * 1e6 / messages;
    state.counters["peak_rss_MiB"] = static_cast<double>(peakKb) / 1024.0;
    state.counters["idle_rss_MiB"] = static_cast<double>(idleKb) / 1024.0;
    state.counters["rss_growth_MiB"] = static_cast<double>(peakKb - idleKb) / 1024.0;
    state.counters["idle_cpu_s"] = idleCpu;
    state.counters["paints_per_s"] = floodPaints / seconds;
  }
  state.SetLabel(bench.home.x->Display().empty() ? "offscreen" : "xvfb");
}

void BM_Flood(benchmark::State& state) { RunFlood(state, MessageCount()); }
BENCHMARK(BM_Flood)
    ->ArgName("cores")
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Memory over a long flood: the peak must stay close to the idle window's.
void BM_FloodMillion(benchmark::State& state) { RunFlood(state, 1000000); }
BENCHMARK(BM_FloodMillion)
    ->ArgName("cores")
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
