// The reader hands the events of data received together over together. Each handler must
// still see the session as it was right after its own line: random line sequences, cut into
// random receive sizes, go through the window once one event at a time and once batched, and
// everything the user and the server can see must come out the same.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/fd_socket.h"
#include "platform/text_format.h"
#include "support/fake_locale.h"
#include "support/loopback_socket.h"
#include "support/main_window_harness.h"

namespace zuvek {
namespace {

// Lines a busy connection brings, over few nicks and channels so that they meet often: joins
// and parts (own ones too, which open and close tabs), quits, nick changes (own too), modes,
// kicks, names, messages with CTCP that is answered on the wire, PINGs, 005 replies that
// change the channel prefixes.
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
        // The channel prefixes change what a message target is.
        out += ":s 005 zuvek CHANTYPES=" + std::string(random() % 4 ? "#" : "&") +
               " NETWORK=Test :are supported " + n;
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

// The window's session, attached to a socketpair, is fed `lines` from a thread in the network
// thread's place: pieces of 1 to 1023 bytes, each at random said to be followed by more data
// (so that events wait for the next piece) or not. The first attempt goes to `refusedPort`,
// the same for both runs, since the refusal's line names it.
Outcome Feed(const std::string& lines, unsigned seed, bool batching, uint16_t refusedPort) {
  test::ScopedFakeLocale locale;
  test::MainWindowHarness harness(refusedPort);
  const std::string logs = harness.home.Root() + "/logs";
  Preferences().SetLogging(1);
  Preferences().SetLogPath(Utf8ToUtf16(logs));
  EXPECT_TRUE(harness.Create());
  MainWindow& window = *harness.main;
  // A refused attempt first: once its loss is shown the network thread has filled the handler
  // table and closed the session, and it waits for the next Connect.
  window.OnCommand(kCmdConnect);
  EXPECT_TRUE(harness.ui.RunUntil([&] { return window.lossCount > 0; }));
  window.KillReconnectTimer();
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  EXPECT_TRUE(window.session.AttachSocket(std::make_shared<FdSocket>(fds[0]), SessionMode::Plain));
  window.session.SetOwnNick("zuvek");
  window.session.SetBatching(batching);
  // Both runs answer the same CTCP requests, however long they take.
  window.ctcpAnswers.clock = [] { return SteadyTime{}; };

  std::atomic<bool> done{false};
  std::thread network([&] {
    const std::string all = ":s 001 zuvek :Welcome\r\n:s 353 zuvek = #q :zuvek\r\n" + lines;
    std::mt19937 cuts(seed);
    for (size_t at = 0; at < all.size();) {
      const size_t size = std::min<size_t>(1 + cuts() % 1023, all.size() - at);
      at += size;
      window.session.FeedReceived(std::string_view(all).substr(at - size, size),
                                  at < all.size() && cuts() % 2 == 0);
    }
    done = true;
  });
  EXPECT_TRUE(harness.ui.RunUntil([&] { return done.load(); }, std::chrono::seconds(60)));
  network.join();

  Outcome outcome;
  for (int i = 0; i < window.tabs.TabCount(); ++i) {
    const std::u16string name = window.tabs.Tab(i).name;
    outcome.tabs[name] = harness.Lines(name);
  }
  if (std::filesystem::exists(logs)) {
    for (const auto& file : std::filesystem::directory_iterator(logs)) {
      outcome.logs[file.path().filename()] = *test::TempHome::ReadFile(file.path());
    }
  }
  char buffer[4096];
  for (ssize_t n; (n = ::recv(fds[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
    outcome.wire.append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[1]);
  for (const MemberEntry& entry : window.session.Members()) {
    outcome.members.push_back(entry.channel + " " + entry.nick + " " +
                              std::to_string(entry.flags));
  }
  outcome.ownNick = window.session.OwnNick();
  outcome.savedNick = Preferences().GetNick();
  return outcome;
}

TEST(EventBatching, RandomSequencesLookTheSameOneByOneAndBatched) {
  const test::RefusingPort refusing;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const std::string lines = RandomLines(random, 300);
    const Outcome single = Feed(lines, seed, false, refusing.port());
    const Outcome batched = Feed(lines, seed, true, refusing.port());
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
