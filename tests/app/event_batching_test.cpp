// The reader hands a received buffer's events over together. Each handler must still see the
// session as it was right after its own line: random line sequences, cut into random receive
// sizes, go through the window once one event at a time and once batched, and everything the
// user and the server can see must come out the same.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/text_format.h"
#include "support/fake_locale.h"
#include "support/loopback_socket.h"
#include "support/main_window_harness.h"

namespace zuvek {
namespace {

// Lines a busy connection brings, over few nicks and channels so that they meet often: joins
// and parts (own ones too, which open and close tabs), quits, nick changes (own too), modes,
// kicks, names, messages with CTCP that is answered on the wire, PINGs, unknown replies.
std::string RandomLines(std::mt19937& random, int count) {
  const std::vector<std::string> nicks = {"zuvek", "ann", "bob", "Cy", "dee", "zuvek2"};
  const std::vector<std::string> channels = {"#x", "#y", "#Z"};
  auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  std::string out;
  for (int i = 0; i < count; ++i) {
    const std::string nick = pick(nicks);
    const std::string channel = pick(channels);
    const std::string from = ":" + nick + "!u@h ";
    const std::string n = std::to_string(i);
    switch (random() % 16) {
      case 0:
        out += from + "JOIN :" + channel;
        break;
      case 1:
        out += from + "PART " + channel + " :gone " + n;
        break;
      case 2:
        out += from + "QUIT :bye " + n;
        break;
      case 3:
        out += from + "NICK :" + pick(nicks);
        break;
      case 4:
        out += from + "MODE " + channel + (random() % 2 ? " +o " : " -v ") + pick(nicks);
        break;
      case 5:
        out += from + "KICK " + channel + " " + pick(nicks) + " :out " + n;
        break;
      case 6:
        out += ":s 353 zuvek = " + channel + " :@" + pick(nicks) + " +" + pick(nicks) + " " +
               pick(nicks);
        break;
      case 7:
        out += from + "PRIVMSG " + pick(nicks) + " :\x01VERSION\x01";
        break;
      case 8:
        out += from + "PRIVMSG " + pick(nicks) + " :private " + n;
        break;
      case 9:
        out += "PING :token" + n;
        break;
      case 10:
        out += from + "NOTICE zuvek :notice " + n;
        break;
      case 11:
        out += from + "TOPIC " + channel + " :topic " + n;
        break;
      case 12:
        out += ":s 005 zuvek NETWORK=Test :are supported " + n;
        break;
      case 13:
        out += from + "PRIVMSG " + channel + " :\x01" "ACTION waves " + n + "\x01";
        break;
      default:
        out += from + "PRIVMSG " + channel + " :\x03" "4hello\x03 " + n;
        break;
    }
    out += "\r\n";
  }
  return out;
}

// Everything a run leaves behind that the user or the server could notice.
struct Outcome {
  std::map<std::u16string, std::vector<std::u16string>> tabs;
  std::map<std::string, std::string> logs;
  std::string wire;
  std::vector<std::string> members;
  std::string ownNick;
  std::u16string savedNick;

  bool operator==(const Outcome&) const = default;
};

// Reads from the client until `text` has arrived; false after a long silence.
bool ReadUntil(int fd, std::string& received, std::string_view text) {
  while (received.find(text) == std::string::npos) {
    pollfd ready{fd, POLLIN, 0};
    char buffer[4096];
    if (::poll(&ready, 1, 30000) != 1) return false;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    received.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// The window connects to a local server that sends `lines` in writes of 1 to 1023 bytes; the
// outcome is read once the answer to a last PING has come back.
Outcome Feed(const std::string& lines, unsigned seed, bool batching) {
  test::ScopedFakeLocale locale;
  uint16_t port = 0;
  const int listener = test::ListenOnLoopback(1, port);
  EXPECT_GE(listener, 0);
  test::MainWindowHarness harness(port);
  const std::string logs = harness.home.Root() + "/logs";
  Preferences().SetLogging(1);
  Preferences().SetLogPath(Utf8ToUtf16(logs));
  EXPECT_TRUE(harness.Create());
  MainWindow& window = *harness.main;
  window.session.SetBatching(batching);
  window.OnCommand(kCmdConnect);

  Outcome outcome;
  std::atomic<bool> done{false};
  int peer = -1;  // open until the outcome is read, so no loss of the connection shows in it
  std::thread server([&] {
    peer = ::accept(listener, nullptr, nullptr);
    std::string registration;
    if (peer >= 0 && ReadUntil(peer, registration, "USER ")) {
      const std::string all = ":s 001 zuvek :Welcome\r\n:s 353 zuvek = #q :zuvek\r\n" + lines;
      std::mt19937 cuts(seed);
      for (size_t at = 0; at < all.size();) {
        const size_t size = std::min<size_t>(1 + cuts() % 1023, all.size() - at);
        if (::send(peer, all.data() + at, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) break;
        at += size;
      }
      const std::string last = "PING :the-end\r\n";
      ::send(peer, last.data(), last.size(), MSG_NOSIGNAL);
      EXPECT_TRUE(ReadUntil(peer, outcome.wire, "the-end"));
    }
    done = true;
  });
  EXPECT_TRUE(harness.ui.RunUntil([&] { return done.load(); }, std::chrono::seconds(60)));
  server.join();
  ::close(listener);

  for (int i = 0; i < window.tabs.TabCount(); ++i) {
    const std::u16string name = window.tabs.Tab(i).name;
    outcome.tabs[name] = harness.Lines(name);
  }
  if (std::filesystem::exists(logs)) {
    for (const auto& file : std::filesystem::directory_iterator(logs)) {
      outcome.logs[file.path().filename()] = *test::TempHome::ReadFile(file.path());
    }
  }
  for (const MemberEntry& entry : window.session.Members()) {
    outcome.members.push_back(entry.channel + " " + entry.nick + " " +
                              std::to_string(entry.flags));
  }
  outcome.ownNick = window.session.OwnNick();
  outcome.savedNick = Preferences().GetNick();
  if (peer >= 0) ::close(peer);
  return outcome;
}

TEST(EventBatching, RandomSequencesLookTheSameOneByOneAndBatched) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const std::string lines = RandomLines(random, 300);
    const Outcome single = Feed(lines, seed, false);
    const Outcome batched = Feed(lines, seed, true);
    // The sequence reached the states that matter.
    EXPECT_GT(single.tabs.size(), 2u);
    EXPECT_FALSE(single.logs.empty());
    EXPECT_NE(single.wire.find("PONG"), std::string::npos);
    EXPECT_NE(single.wire.find("VERSION"), std::string::npos);
    EXPECT_FALSE(single.members.empty());
    EXPECT_EQ(batched.tabs, single.tabs);
    EXPECT_EQ(batched.logs, single.logs);
    EXPECT_EQ(batched.wire, single.wire);
    EXPECT_EQ(batched.members, single.members);
    EXPECT_EQ(batched.ownNick, single.ownNick);
    EXPECT_EQ(batched.savedNick, single.savedNick);
  }
}

}  // namespace
}  // namespace zuvek
