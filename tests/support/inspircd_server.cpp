#include "support/inspircd_server.h"

#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "support/wait_until.h"

namespace zuvek::test {
namespace {

constexpr char kInspircd[] = "/usr/sbin/inspircd";
constexpr std::chrono::milliseconds kStartTimeout{20000};
constexpr char kReady[] = "InspIRCd is now running as";
// Printed before kReady when a <bind> could not be had; the server runs on without it.
constexpr char kBindFailed[] = "failed to bind";
// Whatever a module may look up goes to a loopback address where nothing answers, never to
// the machine's own resolver.
constexpr char kSilentResolver[] = "127.77.0.53";

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

InspircdServer::InspircdServer(InspircdOptions options) : options_(std::move(options)) {}

InspircdServer::~InspircdServer() { Stop(); }

void InspircdServer::WriteConfiguration() {
  const std::string dir = folder_.path();
  WriteWholeFile(folder_.File("motd.txt"), options_.motd + "\n");
  std::string config;
  config += "<server name=" + Quoted(options_.serverName) +
            " description=\"Zuvek integration test server\" network=" + Quoted(options_.network) +
            ">\n";
  config += "<admin name=\"Zuvek tests\" nick=\"admin\" email=\"tests@zuvek.invalid\">\n";
  config += "<path configdir=" + Quoted(dir) + " datadir=" + Quoted(dir) +
            " logdir=" + Quoted(dir) + " runtimedir=" + Quoted(dir) + ">\n";
  config +=
      "<bind address=\"127.0.0.1\" port=\"" + std::to_string(port_) + "\" type=\"clients\">\n";
  // Tests open many connections from one address and send bursts: no limits, no flood kills.
  config +=
      "<connect allow=\"*\" timeout=\"60\" pingfreq=\"120\" hardsendq=\"1M\" softsendq=\"64K\" "
      "recvq=\"64K\" threshold=\"1000\" commandrate=\"1000000\" fakelag=\"no\" localmax=\"1000\" "
      "globalmax=\"1000\" maxconnwarn=\"no\" resolvehostnames=\"no\">\n";
  config += "<dns server=\"" + std::string(kSilentResolver) + "\" timeout=\"1\">\n";
  config += "<files motd=" + Quoted(folder_.File("motd.txt")) + ">\n";
  config += "<log method=\"file\" type=\"* -USERINPUT -USEROUTPUT\" level=\"default\" target=" +
            Quoted(folder_.File("inspircd.log")) + ">\n";
  config += "<options prefixquit=\"Quit: \">\n";
  config += "<security hideserver=\"\">\n";
  for (const std::string& module : options_.modules) {
    config += "<module name=" + Quoted(module) + ">\n";
  }
  config += options_.extraConfig;
  WriteWholeFile(configPath(), config);
}

bool InspircdServer::Launch() {
  const std::string outputPath = folder_.File("output.log");
  const std::size_t outputStart = ReadWholeFile(outputPath).size();
  std::vector<std::string> argv = {kInspircd, "--nofork", "--nopid", "--config=" + configPath()};
  if (geteuid() == 0) argv.push_back("--runasroot");
  process_.Spawn(argv, outputPath);

  bool exited = false;
  const bool ready = WaitUntil(
      [&] {
        if (!Running()) {
          exited = true;
          return true;
        }
        return ReadWholeFile(outputPath).find(kReady, outputStart) != std::string::npos;
      },
      kStartTimeout);
  if (exited || !ready) {
    process_.Kill();
    if (!exited) throw std::runtime_error("inspircd did not get ready:\n" + Log());
    // An exit that is not about a port is a configuration fault: say so at once.
    if (Log().find("Address already in use", outputStart) == std::string::npos) {
      throw std::runtime_error("inspircd ended at start:\n" + Log());
    }
    return false;
  }
  const bool listening =
      ReadWholeFile(outputPath).find(kBindFailed, outputStart) == std::string::npos;
  if (!listening) process_.Stop();
  return listening;
}

void InspircdServer::Start() {
  if (Running()) throw std::runtime_error("inspircd already running");
  // Another test may take the port between our probe and InspIRCd's bind: try another.
  for (int attempt = 0; attempt < 8; ++attempt) {
    port_ = FreeLoopbackPort();
    WriteConfiguration();
    if (Launch()) return;
  }
  throw std::runtime_error("inspircd could not listen on a free port:\n" + Log());
}

void InspircdServer::Restart() {
  if (port_ == 0) throw std::runtime_error("Restart before Start");
  Stop();
  // The old ports may take a moment to come free after the stop.
  if (!WaitUntil([&] { return Launch(); }, kStartTimeout)) {
    throw std::runtime_error("inspircd could not listen on its ports again:\n" + Log());
  }
}

bool InspircdServer::Running() { return process_.Running(); }

void InspircdServer::Stop() { process_.Stop(); }

void InspircdServer::Kill() { process_.Kill(); }

std::string InspircdServer::Log() const {
  return ReadWholeFile(folder_.File("output.log")) + ReadWholeFile(folder_.File("inspircd.log"));
}

bool InspircdServer::LogContains(std::string_view text) const {
  return Log().find(text) != std::string::npos;
}

}  // namespace zuvek::test
