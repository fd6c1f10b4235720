#include "support/ngircd_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "support/wait_until.h"

namespace zuvek::test {
namespace {

constexpr char kNgircd[] = "/usr/sbin/ngircd";
// A loaded machine with a sanitizer build can be slow to start a process.
constexpr std::chrono::milliseconds kStartTimeout{20000};

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

std::string YesNo(bool value) { return value ? "yes" : "no"; }

// Whether `log` says that every address of `listen` listens on `port`.
bool ListensEverywhere(const std::string& log, const std::string& listen, uint16_t port) {
  size_t start = 0;
  while (start <= listen.size()) {
    size_t end = listen.find(',', start);
    if (end == std::string::npos) end = listen.size();
    std::string address = listen.substr(start, end - start);
    if (address.starts_with("::")) address.insert(0, "0");  // ngircd writes ::1 as 0::1
    const std::string line = "Now listening on [" + address + "]:" + std::to_string(port) + " ";
    if (log.find(line) == std::string::npos) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

const TestCertificate& TestServerCertificate(ServerCertificate which) {
  const TestPki& pki = TestPki::Get();
  switch (which) {
    case ServerCertificate::kWrongHost:
      return pki.wrongHost;
    case ServerCertificate::kUnknownCa:
      return pki.unknownCa;
    case ServerCertificate::kExpired:
      return pki.expired;
    case ServerCertificate::kSelfSigned:
      return pki.selfSigned;
    case ServerCertificate::kSelfSignedOther:
      return pki.selfSignedOther;
    case ServerCertificate::kValid:
      break;
  }
  return pki.valid;
}

uint16_t FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    throw std::runtime_error("cannot find a free loopback port");
  }
  close(fd);
  return ntohs(address.sin_port);
}

bool PortAcceptsConnections(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const sockaddr_in address = Loopback(port);
  const bool accepted =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return accepted;
}

NgircdServer::NgircdServer(NgircdOptions options) : options_(std::move(options)) {}

NgircdServer::~NgircdServer() { Stop(); }

void NgircdServer::WriteConfiguration() {
  std::string config;
  config += "[Global]\n";
  config += "Name = " + options_.serverName + "\n";
  config += "Info = Zuvek integration test server\n";
  config += "AdminInfo1 = Zuvek tests\nAdminInfo2 = loopback\nAdminEMail = tests@zuvek.invalid\n";
  config += "Listen = " + options_.listen + "\n";
  config += "Ports = " + std::to_string(port_) + "\n";
  config += "MotdPhrase = " + options_.motd + "\n";
  if (!options_.password.empty()) config += "Password = " + options_.password + "\n";
  config += "[Limits]\n";
  config += "PingTimeout = " + std::to_string(options_.pingTimeout) + "\n";
  config += "PongTimeout = " + std::to_string(options_.pongTimeout) + "\n";
  config += "MaxConnectionsIP = 0\n";
  // No throttling: tests send bursts a real user would not.
  config += "MaxPenaltyTime = 0\n";
  config += "[Options]\n";
  config += "PAM = no\n";
  config += "Ident = " + YesNo(options_.ident) + "\n";
  config += "DNS = " + YesNo(options_.dns) + "\n";
  config += "RequireAuthPing = " + YesNo(options_.requireAuthPing) + "\n";
  if (options_.tls) {
    // Copies in our own folder: the kept originals may sit where "nobody" cannot look.
    const TestCertificate& source = TestServerCertificate(options_.certificate);
    std::filesystem::copy_file(source.certFile, folder_.File("server.pem"),
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(source.keyFile, folder_.File("server.key"),
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(TestPki::Get().dhFile, folder_.File("dh.pem"),
                               std::filesystem::copy_options::overwrite_existing);
    for (const char* name : {"server.pem", "server.key", "dh.pem"}) {
      std::filesystem::permissions(folder_.File(name), std::filesystem::perms(0644));
    }
    config += "[SSL]\n";
    config += "CertFile = " + folder_.File("server.pem") + "\n";
    config += "KeyFile = " + folder_.File("server.key") + "\n";
    config += "DHFile = " + folder_.File("dh.pem") + "\n";
    config += "Ports = " + std::to_string(tlsPort_) + "\n";
  }
  config += options_.extraConfig;
  WriteWholeFile(configPath(), config);
}

bool NgircdServer::Launch() {
  const std::string logPath = folder_.File("ngircd.log");
  const std::size_t logStart = ReadWholeFile(logPath).size();
  process_.Spawn({kNgircd, "-n", "-f", configPath()}, logPath);

  bool exited = false;
  const bool ready = WaitUntil(
      [&] {
        if (!Running()) {
          exited = true;
          return true;
        }
        return Log().find(") ready.", logStart) != std::string::npos;
      },
      kStartTimeout);
  if (exited || !ready) {
    process_.Kill();
    if (!exited) throw std::runtime_error("ngircd did not get ready:\n" + Log());
    return false;
  }
  // ngircd carries on when one of its ports is taken; ours must all be there.
  const std::string log = Log().substr(logStart);
  const bool listening = ListensEverywhere(log, options_.listen, port_) &&
                         (!options_.tls || ListensEverywhere(log, options_.listen, tlsPort_));
  if (!listening) process_.Stop();
  return listening;
}

void NgircdServer::Start() {
  if (Running()) throw std::runtime_error("ngircd already running");
  // Another test may take a port between our probe and ngircd's bind: try other ports.
  for (int attempt = 0; attempt < 8; ++attempt) {
    port_ = FreeLoopbackPort();
    do {
      tlsPort_ = options_.tls ? FreeLoopbackPort() : 0;
    } while (options_.tls && tlsPort_ == port_);
    WriteConfiguration();
    if (Launch()) return;
  }
  throw std::runtime_error("ngircd could not listen on a free port:\n" + Log());
}

void NgircdServer::Restart() {
  if (port_ == 0) throw std::runtime_error("Restart before Start");
  Stop();
  // The old ports may take a moment to come free after the stop.
  if (!WaitUntil([&] { return Launch(); }, kStartTimeout)) {
    throw std::runtime_error("ngircd could not listen on its ports again:\n" + Log());
  }
}

bool NgircdServer::Running() { return process_.Running(); }

void NgircdServer::Stop() { process_.Stop(); }

void NgircdServer::Kill() { process_.Kill(); }

std::string NgircdServer::Log() const { return ReadWholeFile(folder_.File("ngircd.log")); }

bool NgircdServer::LogContains(std::string_view text) const {
  return Log().find(text) != std::string::npos;
}

}  // namespace zuvek::test
