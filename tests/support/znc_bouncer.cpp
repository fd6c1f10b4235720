#include "support/znc_bouncer.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "support/ngircd_server.h"
#include "support/wait_until.h"

namespace zuvek::test {
namespace {

constexpr std::chrono::milliseconds kStartTimeout{20000};
// ZNC waits 30 seconds before it runs as root; as root (CI) it runs as this user instead.
constexpr char kUnprivilegedUser[] = "nobody";

}  // namespace

ZncBouncer::ZncBouncer(uint16_t serverPort) : serverPort_(serverPort) {}

ZncBouncer::~ZncBouncer() { Stop(); }

void ZncBouncer::WriteConfiguration() {
  std::filesystem::create_directories(folder_.File("configs"));
  // The password is "sesame"; ZNC keeps only what the configuration gives it.
  WriteWholeFile(folder_.File("configs/znc.conf"),
                 "Version = 1.8.2\n"
                 "ConnectDelay = 0\n"
                 "ServerThrottle = 0\n"
                 "<Listener irc>\n"
                 "  Host = 127.0.0.1\n"
                 "  Port = " +
                     std::to_string(port_) +
                     "\n"
                     "  IPv4 = true\n"
                     "  IPv6 = false\n"
                     "  SSL = false\n"
                     "  AllowIRC = true\n"
                     "  AllowWeb = false\n"
                     "</Listener>\n"
                     "<User zuvek>\n"
                     "  <Pass password>\n"
                     "    Method = plain\n"
                     "    Hash = sesame\n"
                     "  </Pass>\n"
                     "  Nick = zuvek\n"
                     "  AltNick = zuvek_\n"
                     "  Ident = zuvek\n"
                     "  RealName = Zuvek Test\n"
                     "  <Network test>\n"
                     "    Server = 127.0.0.1 " +
                     std::to_string(serverPort_) +
                     "\n"
                     "  </Network>\n"
                     "</User>\n");
}

void ZncBouncer::Start() {
  if (process_.Running()) throw std::runtime_error("ZNC already running");
  if (port_ == 0) port_ = FreeLoopbackPort();
  WriteConfiguration();
  std::vector<std::string> argv = {"znc", "--foreground", "--datadir=" + folder_.path()};
  if (geteuid() == 0) {
    const passwd* user = getpwnam(kUnprivilegedUser);
    if (user == nullptr) throw std::runtime_error("no user nobody to run ZNC as");
    // ZNC writes into its folder (its modules' data, the configuration when it saves).
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path())) {
      if (chown(entry.path().c_str(), user->pw_uid, user->pw_gid) != 0) {
        throw std::runtime_error("cannot give ZNC its folder");
      }
    }
    if (chown(folder_.path().c_str(), user->pw_uid, user->pw_gid) != 0) {
      throw std::runtime_error("cannot give ZNC its folder");
    }
    argv.insert(argv.begin(), {"setpriv", "--reuid=" + std::to_string(user->pw_uid),
                               "--regid=" + std::to_string(user->pw_gid), "--clear-groups"});
  }
  process_.Spawn(argv, folder_.File("znc.log"));
  const bool ready = WaitUntil([&] { return !process_.Running() || PortAcceptsConnections(port_); },
                               kStartTimeout);
  if (!ready || !process_.Running()) {
    process_.Kill();
    throw std::runtime_error("ZNC did not start:\n" + Log());
  }
}

void ZncBouncer::Stop() { process_.Stop(); }

}  // namespace zuvek::test
