// The blocking hand-off between the network thread and the UI thread, with real threads.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "net/irc_session.h"
#include "net/ui_event_sink.h"
#include "platform/ui_thread.h"
#include "support/wired_session.h"

namespace zuvek {
namespace {

using namespace std::chrono_literals;

TEST(HandOff, ProducerWaitsForEachEventAndSeesItsOrder) {
  PumpingUiThread ui;
  std::atomic<int> linesFed{0};
  std::vector<std::string> seen;  // UI thread only
  IrcSession* sessionPtr = nullptr;
  UiThreadEventSink sink(ui, [&](IrcEvent& event) {
    // The producer is blocked in this very delivery: it has not fed the next line.
    seen.push_back(std::to_string(event.type) + "@" + std::to_string(linesFed.load()));
    if (event.type == EvJoin) {
      auto members = sessionPtr->ChannelMembers("#x", 65001, true);
      seen.push_back("members=" + std::to_string(members.size()));
    }
    if (event.type == EvNick) {
      seen.push_back("channels=" + std::to_string(sessionPtr->ChannelsOfNick("al", 65001).size()));
    }
  });
  IrcSession session(&sink, 65001);
  sessionPtr = &session;
  AddIrcHandlers(session);

  const std::vector<std::string> lines = {
      ":s 001 me :Welcome\r\n",  ":s 353 me = #x :@me\r\n",    ":alice!a@h JOIN #x\r\n",
      ":alice!a@h NICK :al\r\n", ":al!a@h PRIVMSG #x :hi\r\n", ":op!o@h MODE #x +o al\r\n",
      ":al!a@h QUIT :bye\r\n",
  };
  std::atomic<bool> done{false};
  std::thread network([&] {
    for (const auto& line : lines) {
      session.FeedReceived(line);
      ++linesFed;
    }
    done = true;
  });
  EXPECT_TRUE(ui.RunUntil([&] { return done.load(); }));
  network.join();
  EXPECT_EQ(seen, (std::vector<std::string>{"25@0", "0@2", "members=2", "7@3", "channels=1", "2@4",
                                            "5@5", "1@6"}));
}

TEST(HandOff, AfterShutdownDeliveryFailsAtOnceAndTheReaderGoesOn) {
  PumpingUiThread ui;
  std::atomic<int> handled{0};
  UiThreadEventSink sink(ui, [&](IrcEvent&) { ++handled; });
  IrcSession session(&sink, 65001);
  AddIrcHandlers(session);
  ui.Shutdown();
  std::thread network([&] {
    for (int i = 0; i < 100; ++i) {
      session.FeedReceived(":s 353 me = #x :n" + std::to_string(i) + "\r\n");
      session.FeedReceived(":n" + std::to_string(i) + "!u@h PRIVMSG #x :hello\r\n");
    }
    session.FeedReceived(":n5!u@h QUIT :bye\r\n");
  });
  network.join();  // never blocks on the UI that is gone
  EXPECT_EQ(handled.load(), 0);
  EXPECT_EQ(session.Members().size(), 99u);
}

TEST(HandOff, TwoProducersInterleaveButEachKeepsItsOrder) {
  PumpingUiThread ui;
  std::vector<std::string> seen;
  UiThreadEventSink sink(ui, [&](IrcEvent& event) { seen.push_back(event.rawText); });
  std::atomic<int> finished{0};
  auto produce = [&](char name) {
    for (int i = 0; i < 200; ++i) {
      std::string text = std::string(1, name) + std::to_string(i);
      IrcEvent event;
      event.type = EvIdentRequest;
      event.rawText = text.c_str();
      EXPECT_TRUE(sink.Deliver(event));
    }
    ++finished;
  };
  std::thread a(produce, 'a'), b(produce, 'b');
  EXPECT_TRUE(ui.RunUntil([&] { return finished.load() == 2; }, 60s));
  a.join();
  b.join();
  int nextA = 0, nextB = 0;
  for (const auto& text : seen) {
    int& next = text[0] == 'a' ? nextA : nextB;
    EXPECT_EQ(text.substr(1), std::to_string(next++));
  }
  EXPECT_EQ(nextA, 200);
  EXPECT_EQ(nextB, 200);
}

// The users list reads the table while the network thread changes it.
TEST(HandOff, TableReadsFromTheUiThreadDuringReaderChanges) {
  IrcSession session;
  AddIrcHandlers(session);
  session.FeedReceived(":s 353 me = #x :me\r\n");
  std::atomic<bool> done{false};
  std::atomic<bool> reading{false};
  std::thread network([&] {
    // A loaded machine could otherwise run all of it before the first read.
    while (!reading.load()) std::this_thread::yield();
    for (int i = 0; i < 2000; ++i) {
      const std::string nick = "u" + std::to_string(i % 40);
      session.FeedReceived(":" + nick + "!u@h JOIN #x\r\n:op!o@h MODE #x +o " + nick + "\r\n");
      if (i % 3 == 0) session.FeedReceived(":" + nick + "!u@h PART #x\r\n");
      if (i % 7 == 0) session.FeedReceived(":" + nick + "!u@h NICK " + nick + "x\r\n");
    }
    done = true;
  });
  size_t reads = 0;
  while (!done.load()) {
    auto members = session.ChannelMembers("#x", 65001, true);
    ASSERT_FALSE(members.empty());
    session.ChannelsOfNick("u1", 65001);
    session.SetOwnNick("me");
    ++reads;
    reading = true;
  }
  network.join();
  EXPECT_GT(reads, 0u);
}

// A PONG from the network thread and commands from the UI thread share the socket: every
// line on the wire must still be whole.
TEST(HandOff, CommandsFromTwoThreadsNeverInterleaveOnTheWire) {
  for (auto mode : {SessionMode::Plain, SessionMode::Secure}) {
    test::WiredSession wired(mode);
    std::string wire;
    std::atomic<bool> stop{false};
    std::thread drain([&] {
      while (!stop.load()) wire += wired.WireAtLeast(1, 20ms);
      wire += wired.Wire();
    });
    std::thread network([&] {
      for (int i = 0; i < 500; ++i) {
        wired.session.FeedReceived("PING :server" + std::to_string(i) + "\r\n");
        // As the receive loop does: what a full socket refused leaves when it has room.
        wired.session.FlushPending();
      }
    });
    for (int i = 0; i < 500; ++i) {
      wired.session.SendPrivmsg("#x", "message " + std::to_string(i) + std::string(100, '.'));
    }
    network.join();
    while (wired.session.HasPending()) wired.session.FlushPending();
    // Every byte is in the socket now; the drain's last read takes what it has not seen.
    stop = true;
    drain.join();
    size_t pongs = 0, privmsgs = 0, at = 0;
    while (at < wire.size()) {
      size_t end = wire.find("\r\n", at);
      ASSERT_NE(end, std::string::npos);
      std::string line = wire.substr(at, end - at);
      if (line.rfind("PONG server", 0) == 0 && line.find(' ', 5) == std::string::npos) {
        ++pongs;
      } else if (line.rfind("PRIVMSG #x :message ", 0) == 0 && line.size() > 100 &&
                 line.find("PONG") == std::string::npos) {
        ++privmsgs;
      } else {
        FAIL() << "mixed line: " << line;
      }
      at = end + 2;
    }
    EXPECT_EQ(pongs, 500u);
    EXPECT_EQ(privmsgs, 500u);
  }
}

}  // namespace
}  // namespace zuvek
