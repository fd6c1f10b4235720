#include "support/inspircd_server.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <stdexcept>

#include "support/test_pki.h"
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

std::string Bind(uint16_t port, const std::string& rest) {
  return "<bind address=\"127.0.0.1\" port=\"" + std::to_string(port) + "\" " + rest + ">\n";
}

// The modules asked for, then those `tls` and `servicesServer` need, each once: InspIRCd
// refuses a module loaded twice.
std::vector<std::string> ModulesFor(const InspircdOptions& options) {
  std::vector<std::string> modules = options.modules;
  std::vector<std::string> needed;
  if (options.tls) needed = {"ssl_gnutls", "sslinfo"};
  if (!options.servicesServer.empty()) {
    needed.insert(needed.end(), {"spanningtree", "services_account", "cap", "sasl"});
  }
  if (!options.peerServer.empty()) needed.push_back("spanningtree");
  for (const std::string& module : needed) {
    if (std::find(modules.begin(), modules.end(), module) == modules.end()) {
      modules.push_back(module);
    }
  }
  return modules;
}

}  // namespace

InspircdServer::InspircdServer(InspircdOptions options) : options_(std::move(options)) {}

InspircdServer::~InspircdServer() { Stop(); }

void InspircdServer::WriteConfiguration() {
  const std::string dir = folder_.path();
  WriteWholeFile(folder_.File("motd.txt"), options_.motd + "\n");
  std::string config;
  // A fixed server id, so that a linked services server can be given another.
  config += "<server id=" + Quoted(options_.serverId) + " name=" + Quoted(options_.serverName) +
            " description=\"Zuvek integration test server\" network=" + Quoted(options_.network) +
            ">\n";
  config += "<admin name=\"Zuvek tests\" nick=\"admin\" email=\"tests@zuvek.invalid\">\n";
  config += "<path configdir=" + Quoted(dir) + " datadir=" + Quoted(dir) +
            " logdir=" + Quoted(dir) + " runtimedir=" + Quoted(dir) + ">\n";
  config += Bind(port_, "type=\"clients\"");
  if (options_.tls) {
    const TestCertificate& certificate = TestServerCertificate(options_.certificate);
    config +=
        "<sslprofile name=\"tls\" provider=\"gnutls\" certfile=" + Quoted(certificate.certFile) +
        " keyfile=" + Quoted(certificate.keyFile) + " dhfile=" + Quoted(TestPki::Get().dhFile) +
        " hash=\"sha256\" requestclientcert=\"yes\">\n";
    config += Bind(tlsPort_, "type=\"clients\" sslprofile=\"tls\"");
  }
  if (!options_.servicesServer.empty()) {
    config += Bind(linkPort_, "type=\"servers\"");
    config += "<link name=" + Quoted(options_.servicesServer) + " ipaddr=\"127.0.0.1\" port=\"" +
              std::to_string(linkPort_) + "\" allowmask=\"127.0.0.1/32\" sendpass=\"" +
              kServicesLinkPassword + "\" recvpass=\"" + kServicesLinkPassword + "\">\n";
    config += "<uline server=" + Quoted(options_.servicesServer) + " silent=\"yes\">\n";
    config += "<sasl target=" + Quoted(options_.servicesServer) + ">\n";
  }
  if (!options_.peerServer.empty()) {
    const uint16_t port = options_.peerPort != 0 ? options_.peerPort : linkPort_;
    config += Bind(linkPort_, "type=\"servers\"");
    config += "<link name=" + Quoted(options_.peerServer) + " ipaddr=\"127.0.0.1\" port=\"" +
              std::to_string(port) + "\" allowmask=\"127.0.0.1/32\" sendpass=\"" +
              kServicesLinkPassword + "\" recvpass=\"" + kServicesLinkPassword + "\">\n";
    if (options_.peerPort != 0) {
      config += "<autoconnect period=\"1\" server=" + Quoted(options_.peerServer) + ">\n";
    }
  }
  // Tests open many connections from one address: no limits on them.
  config +=
      "<connect allow=\"*\" timeout=\"60\" pingfreq=\"120\" hardsendq=\"1M\" softsendq=\"64K\" "
      "recvq=\"64K\" threshold=\"" +
      std::to_string(options_.threshold) + "\" commandrate=\"" +
      std::to_string(options_.commandRate) +
      "\" fakelag=\"no\" localmax=\"1000\" globalmax=\"1000\" maxconnwarn=\"no\" "
      "resolvehostnames=\"no\">\n";
  config += "<dns server=\"" + std::string(kSilentResolver) + "\" timeout=\"1\">\n";
  config += "<files motd=" + Quoted(folder_.File("motd.txt")) + ">\n";
  config += "<log method=\"file\" type=\"* -USERINPUT -USEROUTPUT\" level=\"default\" target=" +
            Quoted(folder_.File("inspircd.log")) + ">\n";
  config += "<options prefixquit=\"Quit: \">\n";
  config += "<security hideserver=\"\">\n";
  for (const std::string& module : ModulesFor(options_)) {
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
  if (!listening) Stop();
  return listening;
}

void InspircdServer::Start() {
  if (Running()) throw std::runtime_error("inspircd already running");
  // Another test may take the port between our probe and InspIRCd's bind: try another.
  for (int attempt = 0; attempt < 8; ++attempt) {
    port_ = FreeLoopbackPort();
    if (options_.tls) tlsPort_ = FreeLoopbackPort();
    if (!options_.servicesServer.empty() || !options_.peerServer.empty()) {
      linkPort_ = FreeLoopbackPort();
    }
    WriteConfiguration();
    if (Launch()) return;
  }
  throw std::runtime_error("inspircd could not listen on a free port:\n" + Log());
}

void InspircdServer::Restart() {
  if (port_ == 0) throw std::runtime_error("Restart before Start");
  Stop();
  WriteConfiguration();
  // The old ports may take a moment to come free after the stop.
  if (!WaitUntil([&] { return Launch(); }, kStartTimeout)) {
    throw std::runtime_error("inspircd could not listen on its ports again:\n" + Log());
  }
}

bool InspircdServer::Running() { return process_.Running(); }

void InspircdServer::Stop() { process_.End(options_.tls ? SIGKILL : SIGTERM); }

void InspircdServer::Kill() { process_.Kill(); }

std::string InspircdServer::Log() const {
  return ReadWholeFile(folder_.File("output.log")) + ReadWholeFile(folder_.File("inspircd.log"));
}

bool InspircdServer::LogContains(std::string_view text) const {
  return Log().find(text) != std::string::npos;
}

}  // namespace zuvek::test
