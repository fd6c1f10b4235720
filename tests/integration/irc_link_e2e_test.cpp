// irc:// links through the whole program: the main window over fake window ports, the real
// network thread, and loopback servers that register whoever comes and keep what each client
// sent. A link reaches the server it names with only what the user configured for that host
// and port; the settings file never changes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "app/irc_link.h"
#include "app/main_window.h"
#include "app/menu_commands.h"
#include "platform/registry_store.h"
#include "platform/text_format.h"
#include "store/preferences.h"
#include "support/loopback_socket.h"
#include "support/main_window_harness.h"
#include "support/test_pki.h"
#include "support/tls_test_server.h"

namespace zuvek::test {
namespace {

using namespace std::chrono_literals;

// Accepts any number of clients and plays a server that offers SASL and welcomes everyone;
// a client that opens with a TLS handshake is hung up on, as a plain port would. Poll() does
// the work without blocking, so a test calls it while it pumps the UI.
class RegisteringServer {
 public:
  RegisteringServer() {
    listen_ = ListenOnLoopback(8, port_);
    fcntl(listen_, F_SETFL, O_NONBLOCK);
  }
  ~RegisteringServer() {
    for (Client& client : clients_) {
      if (client.fd >= 0) close(client.fd);
    }
    close(listen_);
  }
  RegisteringServer(const RegisteringServer&) = delete;
  RegisteringServer& operator=(const RegisteringServer&) = delete;

  uint16_t port() const { return port_; }

  void Poll() {
    for (int fd; (fd = accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
      clients_.push_back({fd});
    }
    for (Client& client : clients_) Serve(client);
  }

  // What each client sent, in the order they came.
  std::vector<std::string> Received() {
    Poll();
    std::vector<std::string> all;
    for (const Client& client : clients_) all.push_back(client.received);
    return all;
  }
  bool Sent(size_t client, std::string_view line) {
    Poll();
    return client < clients_.size() &&
           clients_[client].received.find(std::string(line) + "\r\n") != std::string::npos;
  }
  // Ends every connection from the server's side.
  void HangUp() {
    for (Client& client : clients_) {
      if (client.fd >= 0) shutdown(client.fd, SHUT_RDWR);
    }
  }

 private:
  struct Client {
    int fd;
    std::string received{};
    size_t handled = 0;  // how much of `received` has been answered
    std::string nick{};
    bool capEnded = false;
    bool welcomed = false;
  };

  void Answer(Client& client, std::string_view text) {
    send(client.fd, text.data(), text.size(), MSG_NOSIGNAL);
  }

  void Serve(Client& client) {
    if (client.fd < 0) return;
    char buffer[4096];
    ssize_t got;
    while ((got = recv(client.fd, buffer, sizeof buffer, 0)) > 0) {
      client.received.append(buffer, static_cast<size_t>(got));
    }
    if (!client.received.empty() && client.received.front() == '\x16') {
      close(client.fd);
      client.fd = -1;
      return;
    }
    size_t end;
    while ((end = client.received.find("\r\n", client.handled)) != std::string::npos) {
      const std::string line = client.received.substr(client.handled, end - client.handled);
      client.handled = end + 2;
      if (line.starts_with("CAP LS")) {
        Answer(client, ":srv CAP * LS :sasl\r\n");
      } else if (line == "CAP REQ :sasl") {
        Answer(client, ":srv CAP * ACK :sasl\r\n");
      } else if (line == "AUTHENTICATE PLAIN") {
        Answer(client, "AUTHENTICATE +\r\n");
      } else if (line.starts_with("AUTHENTICATE ")) {
        Answer(client, ":srv 903 * :SASL authentication successful\r\n");
      } else if (line == "CAP END") {
        client.capEnded = true;
      } else if (line.starts_with("NICK ")) {
        client.nick = line.substr(5);
      } else if (line.starts_with("JOIN ")) {
        Answer(client, ":" + client.nick + "!u@127.0.0.1 " + line + "\r\n");
      }
      if (client.capEnded && !client.nick.empty() && !client.welcomed) {
        client.welcomed = true;
        Answer(client, ":srv 001 " + client.nick + " :Welcome\r\n");
      }
    }
  }

  int listen_ = -1;
  uint16_t port_ = 0;
  std::vector<Client> clients_;
};

// What slot 0 (server A) and slot 1 (server C) hold that no other server may see, and the
// lines that carry it: PASS, the SASL PLAIN payload, the after-connect command.
struct SlotSecrets {
  std::u16string password, account, accountPassword, afterConnect;
  std::vector<std::string> lines;
};
const SlotSecrets kSecretsA = {
    u"pass-of-A",
    u"pat",
    u"login-of-A",
    u"/msg NickServ identify commands-of-A",
    {"PASS pass-of-A", "AUTHENTICATE cGF0AHBhdABsb2dpbi1vZi1B",  // "pat\0pat\0login-of-A"
     "PRIVMSG NickServ :identify commands-of-A"}};
const SlotSecrets kSecretsC = {
    u"pass-of-C",
    u"cat",
    u"login-of-C",
    u"/msg NickServ identify commands-of-C",
    {"PASS pass-of-C", "AUTHENTICATE Y2F0AGNhdABsb2dpbi1vZi1D",  // "cat\0cat\0login-of-C"
     "PRIVMSG NickServ :identify commands-of-C"}};

bool AnyLineContains(const std::vector<std::u16string>& lines, std::u16string_view text) {
  for (const auto& line : lines) {
    if (line.find(text) != std::u16string::npos) return true;
  }
  return false;
}

bool Holds(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// "{A}", "{B}" and "{C}" in `text` as the servers' ports.
std::string WithPorts(std::string text, uint16_t a, uint16_t b, uint16_t c) {
  for (const auto& [mark, port] : {std::pair{"{A}", a}, {"{B}", b}, {"{C}", c}}) {
    for (size_t at; (at = text.find(mark)) != std::string::npos;) {
      text.replace(at, 3, std::to_string(port));
    }
  }
  return text;
}

// The settings file without the traffic totals, which every attempt saves beside them.
std::string WithoutTraffic(std::string text) {
  for (const char* key : {"\"recv\"", "\"send\""}) {
    const size_t at = text.find(key);
    const size_t data = text.find("\"data\":", at);
    if (at == std::string::npos || data == std::string::npos) continue;
    text.erase(data, text.find(',', data) - data);
  }
  return text;
}

// One run of the program: server A is slot 0's (selected), C slot 1's, both with secrets; B
// is no slot's. Slots 2 to 4 hold their built-in servers. The settings are saved once.
class LinkWorld {
 public:
  LinkWorld() {
    harness = std::make_unique<MainWindowHarness>(a.port());
    CPreferences& settings = Preferences();
    UseSlot(0, a.port(), kSecretsA);
    UseSlot(1, c.port(), kSecretsC);
    for (int slot = 2; slot < kServerSlots; ++slot) {
      settings.SetServer(slot, BuiltInServer(slot));
    }
    settings.SetSelectedServer(0);
    EXPECT_TRUE(harness->Create());
    settings.Save();
    settingsFile = harness->home.ConfigFolder() + "/" + RegistryKeyFileName("Software\\Zuvek");
    savedSettings = TempHome::ReadFile(settingsFile).value_or("");
    EXPECT_FALSE(savedSettings.empty());
    for (int slot = 0; slot < kServerSlots; ++slot) slotsBefore.push_back(settings.GetServer(slot));
  }

  static void UseSlot(int slot, uint16_t port, const SlotSecrets& secrets) {
    ServerEntry entry;
    entry.host = u"127.0.0.1";
    entry.port = port;
    entry.codePage = 65001;
    entry.password = secrets.password;
    entry.account = secrets.account;
    entry.accountPassword = secrets.accountPassword;
    entry.joinCommands = secrets.afterConnect;
    Preferences().SetServer(slot, std::move(entry));
  }

  MainWindow& Main() { return *harness->main; }
  std::string Ports(const char* text) { return WithPorts(text, a.port(), b.port(), c.port()); }

  bool Pump(const std::function<bool()>& done) {
    return harness->ui.RunUntil(
        [&] {
          for (RegisteringServer* server : {&a, &b, &c}) server->Poll();
          return done();
        },
        20s);
  }

  // Logged on, and connection `client` of `server` has sent `line`.
  bool LoggedOnAndSent(RegisteringServer& server, size_t client, std::string_view line) {
    return Pump([&] { return Main().loggedOn && server.Sent(client, line); });
  }

  void ExpectSettingsUnchanged() {
    EXPECT_TRUE(WithoutTraffic(TempHome::ReadFile(settingsFile).value_or("")) ==
                WithoutTraffic(savedSettings))
        << "the settings file was written";
    for (int slot = 0; slot < kServerSlots; ++slot) {
      const ServerEntry now = Preferences().GetServer(slot);
      const ServerEntry& before = slotsBefore[static_cast<size_t>(slot)];
      EXPECT_EQ(Utf16ToUtf8(now.host), Utf16ToUtf8(before.host)) << slot;
      EXPECT_EQ(now.port, before.port) << slot;
      EXPECT_EQ(now.secure, before.secure) << slot;
      EXPECT_TRUE(now.password == before.password) << slot;
      EXPECT_TRUE(now.account == before.account) << slot;
      EXPECT_TRUE(now.joinCommands == before.joinCommands) << slot;
    }
  }

  // Declared before the harness: the network thread ends before the servers go.
  RegisteringServer a, b, c;
  std::unique_ptr<MainWindowHarness> harness;
  std::string settingsFile;
  std::string savedSettings;
  std::vector<ServerEntry> slotsBefore;
};

enum class Server { kNone, kA, kB, kC };

struct LinkCase {
  const char* name;
  bool loggedOnToA;  // connected to slot 0 (server A) before the link
  const char* link;  // "{A}", "{B}", "{C}": the servers' ports
  LinkSource source;
  bool answer;           // to the question, if one is asked
  const char* question;  // "" for none
  Server reached;        // where the link's lines go
  Server secretsOf;      // whose slot's secrets the link's connection carries
  bool tls;              // the link's connection starts a TLS handshake (to a plain port)
  const char* join;      // the JOIN the reached server then sees
  int selectedSlot;      // the connection's slot afterwards (in memory only)
};

TEST(IrcLinkEndToEnd, EachLinkReachesOnlyWhatItNamesWithOnlyThatSlotsSecrets) {
  using enum LinkSource;
  using enum Server;
  const LinkCase cases[] = {
      {"a chat link to a server no slot names asks, then connects without secrets", false,
       "irc://127.0.0.1:{B}/b", kChatLine, true, "Connect to 127.0.0.1:{B}?", kB, kNone, false,
       "JOIN #b", 0},
      {"a declined question connects nowhere", false, "irc://127.0.0.1:{B}/b", kChatLine, false,
       "Connect to 127.0.0.1:{B}?", kNone, kNone, false, nullptr, 0},
      {"an argument for the selected slot's server connects it as configured", false,
       "irc://127.0.0.1:{A}/a", kProgramArguments, true, "", kA, kA, false, "JOIN #a", 0},
      {"a chat link to another slot's host and port asks, then connects that slot", false,
       "irc://127.0.0.1:{C}/%23c", kChatLine, true, "Connect to 127.0.0.1:{C}?", kC, kC, false,
       "JOIN #c", 1},
      {"the slot's server under another name is another server", false, "irc://localhost:{A}/a",
       kProgramArguments, true, "", kA, kNone, false, "JOIN #a", 0},
      {"a TLS link never takes the plain slot of that host and port", false, "ircs://127.0.0.1:{A}",
       kProgramArguments, true, "", kA, kNone, true, nullptr, 0},
      {"logged on: a chat link to that host joins there without asking", true,
       "irc://127.0.0.1:{C}/here", kChatLine, true, "", kA, kA, false, "JOIN #here", 0},
      {"logged on: a chat link to another host asks, then leaves for it without secrets", true,
       "irc://localhost:{B}/b", kChatLine, true, "Connect to localhost:{B}?", kB, kNone, false,
       "JOIN #b", 0},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    LinkWorld world;
    MainWindow& main = world.Main();
    if (c.loggedOnToA) {
      main.OnCommand(kCmdConnect);
      ASSERT_TRUE(world.LoggedOnAndSent(world.a, 0, "PRIVMSG NickServ :identify commands-of-A"))
          << Joined(world.harness->Lines(u"System"));
    }
    world.harness->dialogs.answerYes = c.answer;

    OpenIrcLink(main, *ParseIrcLink(Utf8ToUtf16(world.Ports(c.link))), c.source);

    const std::vector<std::u16string> asked =
        *c.question == 0 ? std::vector<std::u16string>{}
                         : std::vector<std::u16string>{Utf8ToUtf16(world.Ports(c.question))};
    EXPECT_EQ(world.harness->dialogs.questions, asked);
    RegisteringServer* const servers[] = {nullptr, &world.a, &world.b, &world.c};
    RegisteringServer* reached = servers[static_cast<int>(c.reached)];
    if (reached == nullptr) {
      EXPECT_FALSE(main.connecting);
    } else if (c.tls) {
      ASSERT_TRUE(world.Pump([&] { return !reached->Received().empty() && !main.connecting; }));
    } else {
      ASSERT_TRUE(world.LoggedOnAndSent(*reached, 0, c.join))
          << Joined(world.harness->Lines(u"System"));
    }
    EXPECT_EQ(Preferences().GetSelectedServer(), c.selectedSlot);

    // Every connection each server saw: the link's carries exactly the secrets of the slot
    // that names its host and port, if any; one made before the link is that slot's own.
    for (const Server server : {kA, kB, kC}) {
      const std::vector<std::string> received = servers[static_cast<int>(server)]->Received();
      const bool before = c.loggedOnToA && server == kA;
      const bool linked = server == c.reached;
      EXPECT_EQ(received.size(), (before ? 1u : 0u) + (linked && !(before && c.secretsOf == kA)))
          << "connections to server " << static_cast<int>(server);
      for (size_t i = 0; i < received.size(); ++i) {
        const std::string& text = received[i];
        SCOPED_TRACE(text);
        const Server carries = before && i == 0 ? kA : c.secretsOf;
        for (const auto& [slot, secrets] : {std::pair{kA, &kSecretsA}, {kC, &kSecretsC}}) {
          for (const std::string& line : secrets->lines) {
            EXPECT_EQ(Holds(text, line + "\r\n"), carries == slot) << line;
          }
        }
        if (carries == kNone) {
          for (const char* trace : {"PASS", "AUTHENTICATE", "CAP REQ :sasl", "identify"}) {
            EXPECT_FALSE(Holds(text, trace)) << trace;
          }
        }
        if (c.tls && linked && !before) {
          EXPECT_EQ(text.front(), '\x16') << "not the link's TLS";
        }
      }
    }
    world.ExpectSettingsUnchanged();
  }
}

// The unsaved server lasts for the connection and its reconnections; the menu's Connect goes
// back to the selected slot; Preferences offers to keep the server in an untouched slot.
TEST(IrcLinkEndToEnd, UnsavedServerReconnectsUntilConnectGoesBackToTheSlotAndCanBeKept) {
  LinkWorld world;
  MainWindow& main = world.Main();
  OpenIrcLink(main, *ParseIrcLink(Utf8ToUtf16(world.Ports("irc://localhost:{B}/b"))),
              LinkSource::kProgramArguments);
  ASSERT_TRUE(world.LoggedOnAndSent(world.b, 0, "JOIN #b"));
  EXPECT_TRUE(AnyLineContains(world.harness->Lines(u"System"), u"* Connected to localhost."));

  world.b.HangUp();
  ASSERT_TRUE(world.Pump([&] { return main.lossCount == 1; }));
  main.OnTimer(kReconnectTimer);  // as the timer does after its ten seconds
  ASSERT_TRUE(world.LoggedOnAndSent(world.b, 1, "JOIN #b"));
  for (const std::string& text : world.b.Received()) {
    for (const char* trace : {"PASS", "AUTHENTICATE", "identify"}) EXPECT_FALSE(Holds(text, trace));
  }
  EXPECT_TRUE(world.a.Received().empty());
  world.ExpectSettingsUnchanged();

  main.OnCommand(kCmdDisconnect);
  main.OnCommand(kCmdConnect);
  ASSERT_TRUE(world.LoggedOnAndSent(world.a, 0, "PRIVMSG NickServ :identify commands-of-A"));
  EXPECT_EQ(world.b.Received().size(), 2u);

  // Back on B, then kept: slot 2 (the first untouched one but the selected) takes its host,
  // port and TLS and nothing else, and becomes the connection's slot; the sheet then saves.
  OpenIrcLink(main, *ParseIrcLink(Utf8ToUtf16(world.Ports("irc://localhost:{B}"))),
              LinkSource::kProgramArguments);
  ASSERT_TRUE(world.Pump([&] { return main.loggedOn && world.b.Received().size() == 3; }));
  // Declined, it stays unsaved and is offered again; taken, it is kept.
  const std::u16string question =
      Utf8ToUtf16(world.Ports("Keep localhost:{B} as a server, in place of ")) +
      kDefaultServerHosts[2] + u"?";
  world.harness->dialogs.answerYes = false;
  main.OnCommand(kCmdPreferences);
  EXPECT_EQ(world.harness->dialogs.questions, std::vector<std::u16string>{question});
  EXPECT_TRUE(main.networkContext.UnsavedServer());
  EXPECT_EQ(Preferences().GetServer(2).host, kDefaultServerHosts[2]);
  world.harness->dialogs.answerYes = true;
  main.OnCommand(kCmdPreferences);
  EXPECT_EQ(world.harness->dialogs.questions, (std::vector<std::u16string>{question, question}));
  EXPECT_EQ(Preferences().GetSelectedServer(), 2);
  const ServerEntry kept = Preferences().GetServer(2);
  EXPECT_EQ(kept.host, u"localhost");
  EXPECT_EQ(kept.port, world.b.port());
  EXPECT_EQ(kept.secure, 0);
  EXPECT_TRUE(kept.password.empty() && kept.account.empty() && kept.joinCommands.empty());
  EXPECT_FALSE(main.networkContext.UnsavedServer());
  CPreferences stored;
  stored.Load();
  EXPECT_EQ(stored.GetServer(2).host, u"localhost");
  EXPECT_EQ(stored.GetServer(2).port, world.b.port());
  EXPECT_EQ(stored.GetSelectedServer(), 2);

  // Nothing left to keep: the next Preferences asks nothing.
  main.OnCommand(kCmdPreferences);
  EXPECT_EQ(world.harness->dialogs.questions.size(), 2u);
}

}  // namespace
}  // namespace zuvek::test
