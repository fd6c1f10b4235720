/*
 * Runs a real Atheme process linked to a test InspIRCd and prepares one registered account. Start
 * writes the configuration, spawns the process and then acts as an ordinary IRC client, which
 * waits for the link and registers with NickServ. The uplink has to be running first, because its
 * link port goes into the configuration. Failures throw with the logs of both servers.
 */
#include "support/atheme_services.h"

#include <chrono>
#include <stdexcept>

#include "support/raw_irc_client.h"
#include "support/test_pki.h"
#include "support/wait_until.h"

namespace zuvek::test {
namespace {

constexpr char kAtheme[] = "/usr/bin/atheme-services";
// Covers process start, linking and burst together, as nothing waits between the spawn and the
// first poll.
constexpr std::chrono::milliseconds kLinkTimeout{20000};

// Escapes nothing, so the text must not contain a double quote.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// One block of an Atheme service: its nick, user, host and real name.
std::string ServiceBlock(const std::string& block, const std::string& nick,
                         const std::string& extra = {}) {
  // The extra text goes in just before the closing brace and must consist of complete lines, each
  // with its semicolon and newline.
  return block + " {\n  nick = " + Quoted(nick) + ";\n  user = " + Quoted(nick) +
         ";\n  host = " + Quoted(kServicesServer) + ";\n  real = " + Quoted(nick) + ";\n" + extra +
         "};\n";
}

}  // namespace

AthemeServices::AthemeServices(InspircdServer& uplink, AthemeOptions options)
    : uplink_(uplink), options_(std::move(options)) {}

// Also ends a process left behind when Start threw halfway, since the object was already
// constructed by then.
AthemeServices::~AthemeServices() { Stop(); }

// Reads the network name, server name and link port from the uplink, so it runs at Start and not
// in the constructor.
void AthemeServices::WriteConfiguration() {
  std::string config;
  for (const char* module :
       {"protocol/inspircd", "backend/opensex", "crypto/pbkdf2v2", "nickserv/main",
        "nickserv/register", "nickserv/cert", "saslserv/main", "saslserv/plain",
        "saslserv/external", "nickserv/identify", "nickserv/logout"}) {
    config += "loadmodule \"modules/" + std::string(module) + "\";\n";
  }
  // The InspIRCd's server id is 0AA. recontime: a lost link comes back within a second.
  config += "serverinfo {\n  name = " + Quoted(kServicesServer) +
            ";\n  desc = \"Zuvek test services\";\n  numeric = \"0AB\";\n  recontime = 1;\n"
            "  netname = " +
            Quoted(uplink_.options().network) +
            ";\n  hidehostsuffix = \"users.zuvek.test\";\n  adminname = \"Zuvek tests\";\n"
            "  adminemail = \"tests@zuvek.invalid\";\n"
            "  registeremail = \"noreply@zuvek.invalid\";\n  mta = \"/bin/false\";\n"
            "  loglevel = { error; info; admin; network; register; };\n"
            "  maxlogins = 100;\n  maxusers = 5;\n  mdlimit = 30;\n  emaillimit = 10;\n"
            "  emailtime = 300;\n  auth = none;\n  casemapping = rfc1459;\n};\n";
  // The name must be the one the InspIRCd gives itself, or the link is refused.
  config += "uplink " + Quoted(uplink_.options().serverName) +
            " {\n  host = \"127.0.0.1\";\n  password = " + Quoted(kServicesLinkPassword) +
            ";\n  port = " + std::to_string(uplink_.linkPort()) + ";\n};\n";
  config += ServiceBlock("nickserv", "NickServ", "  maxnicks = 5;\n  expire = 0;\n");
  config += ServiceBlock("saslserv", "SaslServ");
  // Tests log in many times in a row from one address: no flood or rate limits.
  config +=
      "general {\n  flood_msgs = 0;\n  flood_time = 10;\n  ratelimit_uses = 1000;\n"
      "  ratelimit_period = 1;\n  commit_interval = 5;\n  default_clone_allowed = 1000;\n"
      "  default_clone_warn = 1000;\n  uplink_sendq_limit = 1048576;\n  language = \"en\";\n};\n";
  WriteWholeFile(folder_.File("atheme.conf"), config);
}

void AthemeServices::Start() {
  if (Running()) throw std::runtime_error("atheme already running");
  // A link port of 0 means there is nothing for Atheme to connect to; failing here spares the long
  // wait for a link.
  if (uplink_.linkPort() == 0 || !uplink_.Running()) {
    Fail("the uplink InspIRCd must run with servicesServer set");
  }
  WriteConfiguration();
  // With -n Atheme stays in the foreground, so the spawned process is the one that Running and
  // Stop act on. A daemon would fork away and look as if it had ended.
  process_.Spawn({kAtheme, "-n", "-c", folder_.File("atheme.conf"), "-D", folder_.path(), "-l",
                  folder_.File("atheme.log"), "-p", folder_.File("atheme.pid")},
                 folder_.File("output.log"));
  // Start returns only once the account exists, so tests can log in at once.
  RegisterAccount();
}

// NickServ is known to the InspIRCd once Atheme has linked and sent its burst; SaslServ and
// the mechanism list come in the same burst.
void AthemeServices::WaitForLink(RawIrcClient& client) {
  // Ending the wait early also requires returning true, so this flag separates a dead process from
  // a finished link.
  bool exited = false;
  const bool linked = WaitUntil(
      [&] {
        if (!Running()) {
          exited = true;
          return true;
        }
        if (!client.Send("ISON NickServ")) return false;
        // ISON is answered with 303 even if nobody is online, so the reply has to be searched for
        // the nick. Until then the poll repeats.
        return client.WaitForLine(" 303 ").find("NickServ") != std::string::npos;
      },
      kLinkTimeout);
  if (exited) Fail("atheme ended at start");
  if (!linked) Fail("atheme did not link");
}

void AthemeServices::RegisterAccount() {
  RawIrcClient client;
  // NickServ registers the nick of the sender, so the client connects under the account name.
  if (!client.Register(uplink_.port(), options_.account)) Fail("cannot reach the InspIRCd");
  WaitForLink(client);
  client.Send("PRIVMSG NickServ :REGISTER " + options_.password + " " + options_.email);
  // InspIRCd's "You are now logged in": the account exists.
  if (client.WaitForLine(" 900 ").empty()) Fail("NickServ REGISTER failed");
  if (options_.addCertificate) {
    // Needs the login that REGISTER has just brought, because the fingerprint is added to the
    // sender's own account.
    client.Send("PRIVMSG NickServ :CERT ADD " + TestPki::Get().clientFingerprint);
    if (client.WaitForLine("Added fingerprint").empty()) Fail("NickServ CERT ADD failed");
  }
  // Frees the account's nick for the tests.
  client.Send("QUIT");
}

bool AthemeServices::Running() { return process_.Running(); }

void AthemeServices::Stop() { process_.Stop(); }

// Returns the captured output of the process, not the atheme.log that Atheme writes itself.
std::string AthemeServices::Log() const { return ReadWholeFile(folder_.File("output.log")); }

// Does not return, which callers rely on to stop at the failed step. Both logs are included
// because a failed link may have its cause on either side.
void AthemeServices::Fail(std::string_view what) const {
  throw std::runtime_error(std::string(what) + "\n--- atheme ---\n" + Log() +
                           "\n--- inspircd ---\n" + uplink_.Log());
}

// The order matters: Atheme's Start throws unless the InspIRCd already runs with a link port. If a
// step throws, the caller's pointers already own what was created so far.
void StartServicesNetwork(std::unique_ptr<InspircdServer>& irc,
                          std::unique_ptr<AthemeServices>& services) {
  irc = std::make_unique<InspircdServer>(
      InspircdOptions{.tls = true, .servicesServer = kServicesServer});
  irc->Start();
  services = std::make_unique<AthemeServices>(*irc);
  services->Start();
}

}  // namespace zuvek::test
