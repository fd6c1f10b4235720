// The pace of what the client sends, over a real socketpair with the session's clock in the
// test's hand: a burst, then one line per interval; PONG, PING and QUIT ahead of the queue;
// the registration at once; the bound of what may wait; and the receive loop releasing lines
// when their turn comes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/irc_session.h"
#include "net/network_thread.h"
#include "platform/fd_socket.h"
#include "platform/text_format.h"
#include "support/wired_session.h"

namespace zuvek {
namespace {

using namespace std::chrono_literals;
using test::WiredSession;

constexpr SendPace kPace{.burst = 5, .interval = 2000ms};

// A session past its welcome whose clock moves only when the test moves it.
class PacedSession {
 public:
  explicit PacedSession(SessionMode mode = SessionMode::Plain, SendPace pace = kPace,
                        bool welcome = true)
      : wired(mode) {
    wired.session.SetSendClock(
        [this] { return SteadyTime(std::chrono::milliseconds(now.load())); });
    wired.session.SetSendPace(pace);
    if (welcome) wired.session.FeedReceived(":srv 001 pat :Welcome\r\n");
  }
  void Advance(std::chrono::milliseconds by) { now += by.count(); }
  // What has reached the wire after the network thread's flush.
  std::string Flushed() {
    wired.session.FlushPending();
    return wired.Wire();
  }

  WiredSession wired;
  std::atomic<int64_t> now{3'600'000};  // an hour after the clock's start
};

std::string Line(int i) { return "PRIVMSG #x :line " + std::to_string(i) + "\r\n"; }

std::string Lines(int from, int to) {
  std::string lines;
  for (int i = from; i < to; ++i) lines += Line(i);
  return lines;
}

void SendLines(IrcSession& session, int from, int to) {
  for (int i = from; i < to; ++i) session.SendPrivmsg("#x", "line " + std::to_string(i));
}

TEST(SendQueue, BurstThenOneLinePerInterval) {
  for (auto mode : {SessionMode::Plain, SessionMode::Secure}) {
    SCOPED_TRACE(mode == SessionMode::Plain ? "plain" : "secure");
    PacedSession paced(mode);
    IrcSession& session = paced.wired.session;
    SendLines(session, 0, 8);
    EXPECT_EQ(paced.Flushed(), Lines(0, 5));
    EXPECT_EQ(session.QueuedLines(), 3u);
    EXPECT_EQ(session.UntilNextLine(), 2000ms);

    paced.Advance(1999ms);
    EXPECT_EQ(paced.Flushed(), "");
    EXPECT_EQ(session.UntilNextLine(), 1ms);
    paced.Advance(1ms);
    EXPECT_EQ(paced.Flushed(), Line(5));
    paced.Advance(2000ms);
    EXPECT_EQ(paced.Flushed(), Line(6));
    // A line typed now waits behind the one still queued.
    SendLines(session, 8, 9);
    paced.Advance(2000ms);
    EXPECT_EQ(paced.Flushed(), Line(7));
    paced.Advance(2000ms);
    EXPECT_EQ(paced.Flushed(), Line(8));
    EXPECT_EQ(session.UntilNextLine(), std::nullopt);

    // A quiet spell gives the whole burst back, and no more.
    paced.Advance(10s);
    SendLines(session, 9, 15);
    EXPECT_EQ(paced.Flushed(), Lines(9, 14));
    EXPECT_EQ(session.QueuedLines(), 1u);
  }
}

// They go at once, ahead of what waits, and the server counts them all the same: the queue's
// next line waits for them too.
TEST(SendQueue, PongPingAndQuitNeverWaitBehindTheQueue) {
  PacedSession paced;
  IrcSession& session = paced.wired.session;
  SendLines(session, 0, 8);
  EXPECT_EQ(paced.Flushed(), Lines(0, 5));
  session.FeedReceived("PING :irc.example\r\n");
  session.SendRaw("ping :probe");  // typed: commands are read in any case
  session.SendQuit("bye");
  EXPECT_EQ(paced.wired.Wire(), "PONG irc.example\r\nping :probe\r\nQUIT :bye\r\n");
  paced.Advance(2s);
  EXPECT_EQ(paced.Flushed(), "");
  paced.Advance(6s);
  EXPECT_EQ(paced.Flushed(), Line(5));

  // The Quit command closes right after it: nothing goes behind the QUIT, not even lines that
  // are due by then, and what waited is said.
  paced.Advance(1min);
  paced.wired.sink.Clear();
  session.Close();
  EXPECT_EQ(paced.wired.WireToEnd(2s), "");
  session.ReportUnsent();
  const std::vector<test::DeliveredEvent> said = paced.wired.sink.Events();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(Utf16ToUtf8(said[0].text),
            "* 2 lines not sent: the connection ended before their turn came");
}

// The server times the registration and the user has typed nothing yet: every line of it goes
// at once, but counts. After the welcome only PONG, PING and QUIT skip the queue.
TEST(SendQueue, RegistrationGoesAtOnceAndCounts) {
  PacedSession paced(SessionMode::Plain, kPace, false);
  IrcSession& session = paced.wired.session;
  ASSERT_TRUE(session.SendRegistration("pat", "patu", "Pat", "pw"));
  session.FeedReceived(":srv CAP * LS :multi-prefix\r\n:srv CAP * ACK :multi-prefix\r\n");
  session.FeedReceived(":srv 433 * pat :Nickname is already in use\r\n");
  session.SendNick("pat_");
  EXPECT_EQ(paced.Flushed(),
            "CAP LS 302\r\nPASS pw\r\nNICK pat\r\nUSER patu * 0 :Pat\r\n"
            "CAP REQ :multi-prefix\r\nCAP END\r\nNICK pat_\r\n");
  // Seven lines counted: the first line of the user's waits until the server has let five
  // of them go (the pace's burst is back after ten seconds of quiet).
  session.FeedReceived(":srv 001 pat_ :Welcome\r\n");
  session.SendJoin("#a");
  session.SendNick("pat");
  EXPECT_EQ(paced.Flushed(), "");
  paced.Advance(6s);
  EXPECT_EQ(paced.Flushed(), "JOIN #a\r\n");
  paced.Advance(2s);
  EXPECT_EQ(paced.Flushed(), "NICK pat\r\n");
}

// A server that promises never to close the link for a flood (SAFERATE, as soju does) gets
// every line at once; the next connection is paced again.
TEST(SendQueue, SafeRateLiftsThePaceForTheConnection) {
  PacedSession paced;
  IrcSession& session = paced.wired.session;
  session.FeedReceived(":srv 005 pat SAFERATE CHANTYPES=# :are supported by this server\r\n");
  SendLines(session, 0, 20);
  EXPECT_EQ(paced.Flushed(), Lines(0, 20));

  session.Close();
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  ASSERT_TRUE(session.AttachSocket(std::make_shared<FdSocket>(fds[0]), SessionMode::Plain));
  session.FeedReceived(":srv 001 pat :Welcome\r\n");
  SendLines(session, 0, 6);
  std::string wire(4096, '\0');
  const ssize_t got = ::recv(fds[1], wire.data(), wire.size(), MSG_DONTWAIT);
  ::close(fds[1]);
  ASSERT_GT(got, 0);
  wire.resize(static_cast<size_t>(got));
  EXPECT_EQ(wire, Lines(0, 5));
}

// A paste larger than the send budget: the lines that do not fit are refused and said, the
// connection stays, the queue still leaves room for PONG and QUIT, and what is still queued
// when the connection ends is said as well.
TEST(SendQueue, AFullQueueRefusesLinesAndSaysSo) {
  PacedSession paced(SessionMode::Secure);
  IrcSession& session = paced.wired.session;
  const std::string text(1000, 't');
  int refused = 0;
  int accepted = 0;
  for (int i = 0; i < 1200; ++i) (session.SendPrivmsg("#x", text) == 0 ? refused : accepted)++;
  EXPECT_TRUE(session.IsConnected());
  EXPECT_GT(refused, 0);
  EXPECT_GT(accepted, 1000);
  EXPECT_LE(session.PendingBytes() + session.QueuedLines() * (text.size() + 14),
            kMaxPendingBytes - kUnqueuedReserveBytes);
  paced.wired.sink.Clear();
  session.FeedReceived("PING :irc.example\r\n");
  session.SendQuit("bye");
  const std::string wire = paced.Flushed();
  EXPECT_TRUE(wire.ends_with("PONG irc.example\r\nQUIT :bye\r\n")) << wire.substr(0, 100);
  const std::vector<test::DeliveredEvent> said = paced.wired.sink.Events();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].type, EvStatus);
  EXPECT_EQ(Utf16ToUtf8(said[0].text),
            "* " + std::to_string(refused) +
                " lines not sent: too much was already waiting to be sent to the server");
  // Said once only.
  paced.Flushed();
  EXPECT_EQ(paced.wired.sink.Events().size(), 1u);

  const size_t queued = session.QueuedLines();
  session.Close();
  session.ReportUnsent();
  const std::vector<test::DeliveredEvent> after = paced.wired.sink.Events();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(Utf16ToUtf8(after[1].text),
            "* " + std::to_string(queued) +
                " lines not sent: the connection ended before their turn came");
}

// Plain mode: the user interface writes what is due itself; the receive loop wakes by itself
// when the next line's turn comes (the clock still the test's) and sends it.
TEST(SendQueue, TheReceiveLoopReleasesQueuedLinesOnTime) {
  for (auto mode : {SessionMode::Plain, SessionMode::Secure}) {
    SCOPED_TRACE(mode == SessionMode::Plain ? "plain" : "secure");
    PacedSession paced(mode, {.burst = 2, .interval = 200ms});
    IrcSession& session = paced.wired.session;
    std::thread loop([&] { ReceiveLoop(session); });
    SendLines(session, 0, 4);
    EXPECT_EQ(paced.wired.WireAtLeast(Lines(0, 2).size(), 10s), Lines(0, 2));
    for (int i = 2; i < 4; ++i) {
      paced.Advance(200ms);
      EXPECT_EQ(paced.wired.WireAtLeast(Line(i).size(), 10s), Line(i));
    }
    session.Close();
    loop.join();
  }
}

}  // namespace
}  // namespace zuvek
