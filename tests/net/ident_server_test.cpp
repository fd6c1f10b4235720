// The ident responder over real loopback sockets, queried the way an IRC server does.
#include "net/ident_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui_thread.h"
#include "support/event_recorder.h"
#include "support/loopback_socket.h"
#include "support/ngircd_server.h"
#include "support/wait_until.h"

namespace zuvek {
namespace {

using test::ConnectToLoopback;
using test::EventRecorder;
using test::QueryLoopback;
using test::ReadUntilClosed;
using test::RecordedEvent;
using test::WaitUntil;

// The IRC connection the responder is told about: our port 6667, the server's 1025.
constexpr uint16_t kOurPort = 6667;
constexpr uint16_t kServerPort = 1025;

// True if `fd` has neither data nor the end of the stream to read yet, after `milliseconds`.
bool StaysSilent(int fd, int milliseconds) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, milliseconds) == 0;
}

class IdentResponder : public ::testing::Test {
 protected:
  void Start(const std::u16string& userId = u"zuvek_user", const std::u16string& system = u"UNIX") {
    // Another process may take a free port before the responder binds it; try another then.
    for (int attempt = 0; attempt < 5 && !(server && server->Listening()); ++attempt) {
      StopIdentServer(std::move(server));
      port = test::FreeLoopbackPort();
      server = StartIdentServer(userId, system, port, &events);
    }
    ASSERT_TRUE(server->Listening()) << "listens by the time it is started";
    server->SetConnection(kOurPort, kServerPort);
  }

  // Queries from another thread while this one, the UI thread, handles the two events. A
  // query without a line feed is ended by ending the querier's half of the stream.
  std::optional<std::string> QueryPumping(const std::string& query, int family = AF_INET) {
    const bool endRequest = query.find('\n') == std::string::npos;
    auto reply = std::async(std::launch::async,
                            [&] { return QueryLoopback(port, query, family, endRequest); });
    events.PumpUntil(
        [&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return reply.get();
  }

  // What the responder writes to `fd` until it closes the connection (serving the UI meanwhile);
  // closes `fd`. Empty when it never closes.
  std::string ReplyUntilClosed(int fd) {
    std::string reply;
    const bool closed = events.PumpUntil([&] {
      char buffer[256];
      const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) reply.append(buffer, size_t(got));
      return got == 0;
    });
    close(fd);
    return closed ? reply : std::string();
  }

  void TearDown() override {
    ui.Shutdown();  // a responder blocked in a delivery gives up at once
    StopIdentServer(std::move(server));
  }

  PumpingUiThread ui;
  EventRecorder events{ui};
  uint16_t port = 0;
  std::unique_ptr<IdentServer> server;
};

TEST_F(IdentResponder, AnswersWithTheExactReplyAndReportsBothEvents) {
  Start();
  EXPECT_EQ(QueryPumping("6667, 1025\r\n"), "6667, 1025 : USERID : UNIX : zuvek_user\r\n");
  ASSERT_TRUE(events.WaitForCount(EvIdentReply, 1));
  ASSERT_EQ(events.Types(), (std::vector<int32_t>{EvIdentRequest, EvIdentReply}));
  const RecordedEvent& request = events.Events()[0];
  const RecordedEvent& reply = events.Events()[1];
  EXPECT_FALSE(request.hasPrefix);
  EXPECT_EQ(request.raw, "6667, 1025\r\n");
  EXPECT_FALSE(reply.hasPrefix);
  EXPECT_EQ(reply.raw, "6667, 1025 : USERID : UNIX : zuvek_user");
}

TEST_F(IdentResponder, AnswersOnBothFamilies) {
  // An IRC connection over IPv6 is asked about over IPv6.
  Start();
  EXPECT_EQ(QueryPumping("6667, 1025\r\n", AF_INET6),
            "6667, 1025 : USERID : UNIX : zuvek_user\r\n");
  EXPECT_EQ(QueryPumping("6667, 1025\r\n", AF_INET), "6667, 1025 : USERID : UNIX : zuvek_user\r\n");
  ASSERT_TRUE(events.WaitForCount(EvIdentReply, 2));
}

TEST_F(IdentResponder, QueryFormsAndMalformedQueries) {
  struct Case {
    std::string query;
    std::string reply;
  };
  const Case cases[] = {
      {"6667,1025", "6667, 1025 : USERID : OS/2 : jdoe"},
      {"  6667 ,\t1025  \r\n", "6667, 1025 : USERID : OS/2 : jdoe"},
      {"6667, 1025\n", "6667, 1025 : USERID : OS/2 : jdoe"},
      // Another connection than the IRC one: nobody of ours.
      {"1025, 6667\r\n", "1025, 6667 : ERROR : NO-USER"},
      {"113, 40000\n", "113, 40000 : ERROR : NO-USER"},
      {"65535, 1\r\n", "65535, 1 : ERROR : NO-USER"},
      {"6667, 1026\r\n", "6667, 1026 : ERROR : NO-USER"},
      // No two port numbers: the error form, with 0 for a number that could not be read.
      {"\r\n", "0, 0 : ERROR : INVALID-PORT"},
      {"hello\r\n", "0, 0 : ERROR : INVALID-PORT"},
      {"6667\r\n", "6667, 0 : ERROR : INVALID-PORT"},
      {"6667 1025\r\n", "6667, 0 : ERROR : INVALID-PORT"},
      {"6667,\r\n", "6667, 0 : ERROR : INVALID-PORT"},
      {", 1025\r\n", "0, 1025 : ERROR : INVALID-PORT"},
      {"70000, 1025\r\n", "0, 1025 : ERROR : INVALID-PORT"},
      {"0, 1025\r\n", "0, 1025 : ERROR : INVALID-PORT"},
      {"6667, 99999999999999999999\r\n", "6667, 0 : ERROR : INVALID-PORT"},
      {"6667, 1025 : USERID\r\n", "6667, 1025 : ERROR : INVALID-PORT"},
      {"-6667, 1025\r\n", "0, 0 : ERROR : INVALID-PORT"},
  };
  Start(u"jdoe", u"OS/2");
  size_t answered = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(QueryPumping(c.query), c.reply + "\r\n");
    ASSERT_TRUE(events.WaitForCount(EvIdentReply, ++answered));
    EXPECT_EQ(events.Events().end()[-2].raw, c.query);
    EXPECT_EQ(events.Events().end()[-1].raw, c.reply);
  }
  EXPECT_EQ(events.Count(EvIdentRequest), answered);
}

TEST_F(IdentResponder, SecondQueryWaitsInTheBacklogAndIsAnsweredNext) {
  Start();
  // While the first request is being shown (the responder waits in that delivery), a second
  // querier connects and asks.
  std::future<std::optional<std::string>> second;
  std::atomic<bool> secondAsked{false};
  events.SetHandler([&](const RecordedEvent& event) {
    if (event.type != EvIdentRequest || second.valid()) return;
    second = std::async(std::launch::async, [&]() -> std::optional<std::string> {
      const int fd = ConnectToLoopback(port);
      if (fd < 0) return std::nullopt;
      send(fd, "6667,1025\r\n", 11, MSG_NOSIGNAL);
      secondAsked = true;
      std::string reply = ReadUntilClosed(fd);
      close(fd);
      return reply;
    });
    ASSERT_TRUE(WaitUntil([&] { return secondAsked.load(); }));
  });
  EXPECT_EQ(QueryPumping("6667, 1025\r\n"), "6667, 1025 : USERID : UNIX : zuvek_user\r\n");
  ASSERT_TRUE(events.PumpUntil([&] {
    return second.valid() && second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }));
  EXPECT_EQ(second.get(), "6667, 1025 : USERID : UNIX : zuvek_user\r\n");
  ASSERT_TRUE(events.WaitForCount(EvIdentReply, 2));
  std::vector<std::string> raws;
  for (const RecordedEvent& event : events.Events()) raws.push_back(event.raw.value_or(""));
  EXPECT_EQ(raws, (std::vector<std::string>{
                      "6667, 1025\r\n", "6667, 1025 : USERID : UNIX : zuvek_user", "6667,1025\r\n",
                      "6667, 1025 : USERID : UNIX : zuvek_user"}));
}

TEST_F(IdentResponder, QuerierThatClosesAtOnceGetsNothingAndCausesNoEvent) {
  Start();
  const int silent = ConnectToLoopback(port);
  ASSERT_GE(silent, 0);
  close(silent);
  EXPECT_EQ(QueryPumping("6667, 1025\r\n"), "6667, 1025 : USERID : UNIX : zuvek_user\r\n");
  ASSERT_TRUE(events.WaitForCount(EvIdentReply, 1));
  EXPECT_EQ(events.Events().size(), 2u);
}

TEST_F(IdentResponder, StopEndsTheWaitForASilentQuerier) {
  Start();
  const int silent = ConnectToLoopback(port);
  ASSERT_GE(silent, 0);
  StopIdentServer(std::move(server));  // returns although the querier never speaks
  EXPECT_EQ(ReadUntilClosed(silent), "");
  close(silent);
  EXPECT_FALSE(test::PortAcceptsConnections(port));
  EXPECT_TRUE(events.Events().empty());
}

TEST_F(IdentResponder, PortInUseEndsTheResponderQuietly) {
  const int holder = test::ListenOnLoopback(1, port);
  ASSERT_GE(holder, 0);

  server = StartIdentServer(u"zuvek_user", u"UNIX", port, &events);
  EXPECT_FALSE(server->Listening());
  EXPECT_TRUE(WaitUntil([&] { return server->Ended(); }));
  StopIdentServer(std::move(server));
  EXPECT_TRUE(events.Events().empty());
  close(holder);
}

TEST_F(IdentResponder, NextResponderBindsThePortAgainAfterAnsweredQueries) {
  Start();
  EXPECT_EQ(QueryPumping("6667, 1025\r\n"), "6667, 1025 : USERID : UNIX : zuvek_user\r\n");
  // The reply's event follows the querier's end of the stream.
  ASSERT_TRUE(events.WaitForCount(EvIdentReply, 1));
  StopIdentServer(std::move(server));
  // The answered connection lingers in TIME_WAIT on the port; the next attempt's responder
  // must still get it.
  server = StartIdentServer(u"second", u"UNIX", port, &events);
  ASSERT_TRUE(server->Listening());
  server->SetConnection(6667, 1026);
  EXPECT_EQ(QueryPumping("6667, 1026\r\n"), "6667, 1026 : USERID : UNIX : second\r\n");
  ASSERT_TRUE(events.WaitForCount(EvIdentReply, 2));
}

TEST_F(IdentResponder, PortIsTheLow16BitsOfTheSetting) {
  const uint16_t free = test::FreeLoopbackPort();
  server = StartIdentServer(u"zuvek_user", u"UNIX", 0x10000 + free, &events);
  port = free;
  EXPECT_EQ(server->Port(), free);
  ASSERT_TRUE(server->Listening());
  server->SetConnection(1, 2);
  EXPECT_EQ(QueryPumping("1, 2\r\n"), "1, 2 : USERID : UNIX : zuvek_user\r\n");
}


TEST_F(IdentResponder, OnlyTheCurrentConnectionIsAnsweredFor) {
  port = test::FreeLoopbackPort();
  server = StartIdentServer(u"zuvek_user", u"UNIX", port, &events);
  ASSERT_TRUE(server->Listening());
  // Before the IRC connection is made, and after it ended, there is nobody to name.
  EXPECT_EQ(QueryPumping("6667, 1025\r\n"), "6667, 1025 : ERROR : NO-USER\r\n");
  server->SetConnection(kOurPort, kServerPort);
  EXPECT_EQ(QueryPumping("6667, 1025\r\n"), "6667, 1025 : USERID : UNIX : zuvek_user\r\n");
  server->ClearConnection();
  EXPECT_EQ(QueryPumping("6667, 1025\r\n"), "6667, 1025 : ERROR : NO-USER\r\n");
  ASSERT_TRUE(events.WaitForCount(EvIdentReply, 3));
}

// A server may ask while the network thread is still between connect() and telling the
// responder the port pair: the query waits for it instead of getting NO-USER.
TEST_F(IdentResponder, QueryWhileTheConnectionIsBeingMadeWaitsForItsPortPair) {
  port = test::FreeLoopbackPort();
  server = StartIdentServer(u"zuvek_user", u"UNIX", port, &events);
  ASSERT_TRUE(server->Listening());
  struct Case {
    bool connects;
    std::string reply;
  };
  for (const Case& c : {Case{true, "6667, 1025 : USERID : UNIX : zuvek_user\r\n"},
                        Case{false, "6667, 1025 : ERROR : NO-USER\r\n"}}) {
    server->ExpectConnection();
    const int fd = ConnectToLoopback(port);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, "6667, 1025\r\n", 12, MSG_NOSIGNAL), 12);
    EXPECT_TRUE(StaysSilent(fd, 100)) << "answered before the connection was known";
    if (c.connects) {
      server->SetConnection(kOurPort, kServerPort);
    } else {
      server->ClearConnection();  // the attempt failed
    }
    EXPECT_EQ(ReplyUntilClosed(fd), c.reply);
    server->ClearConnection();
  }
}

TEST_F(IdentResponder, QuerySplitOverSeveralPacketsIsAnsweredWhole) {
  Start();
  const int fd = ConnectToLoopback(port);
  ASSERT_GE(fd, 0);
  for (const std::string piece : {"66", "67 , 10", "25"}) {
    ASSERT_EQ(send(fd, piece.data(), piece.size(), MSG_NOSIGNAL), ssize_t(piece.size()));
    EXPECT_TRUE(StaysSilent(fd, 50)) << "answered before the line feed, after " << piece;
  }
  ASSERT_EQ(send(fd, "\r\n", 2, MSG_NOSIGNAL), 2);
  EXPECT_EQ(ReplyUntilClosed(fd), "6667, 1025 : USERID : UNIX : zuvek_user\r\n");
  ASSERT_TRUE(events.WaitForCount(EvIdentReply, 1));
  EXPECT_EQ(events.Events()[0].raw, "6667 , 1025\r\n");
}

TEST_F(IdentResponder, SilentQueriersDelayNobodyUpToTheCap) {
  Start();
  // All but one place taken by queriers that never speak: a real query is still answered,
  // while they all stay connected.
  std::vector<int> silent;
  for (size_t i = 0; i + 1 < kIdentMaxConnections; ++i) {
    silent.push_back(ConnectToLoopback(port));
    ASSERT_GE(silent.back(), 0);
  }
  EXPECT_EQ(QueryPumping("6667, 1025\r\n"), "6667, 1025 : USERID : UNIX : zuvek_user\r\n");
  for (int fd : silent) EXPECT_TRUE(StaysSilent(fd, 0));

  // With every place taken, the next querier waits in the backlog until one is free.
  silent.push_back(ConnectToLoopback(port));
  ASSERT_GE(silent.back(), 0);
  ASSERT_TRUE(events.WaitForCount(EvIdentReply, 1));
  auto waiting = std::async(std::launch::async, [&] { return QueryLoopback(port, "6667,1025\n"); });
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  close(silent.front());
  silent.erase(silent.begin());
  EXPECT_TRUE(events.PumpUntil(
      [&] { return waiting.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(waiting.get(), "6667, 1025 : USERID : UNIX : zuvek_user\r\n");
  for (int fd : silent) {
    EXPECT_TRUE(StaysSilent(fd, 0));
    close(fd);
  }
}

// A target whose deliveries wait until the test lets them go: a user interface that does not
// serve them, for instance because it is the thread calling Stop.
class HeldDeliveries : public IrcEventSink {
 public:
  bool Deliver(IrcEvent& event) override {
    std::unique_lock guard(mutex_);
    types_.push_back(event.type);
    changed_.notify_all();
    changed_.wait(guard, [&] { return released_; });
    ++returned_;
    changed_.notify_all();
    return false;
  }
  bool WaitForDeliveries(size_t count) {
    std::unique_lock guard(mutex_);
    return changed_.wait_for(guard, test::kWaitTimeout, [&] { return types_.size() >= count; });
  }
  // Lets every delivery go and waits until they have all returned.
  void ReleaseAndWait() {
    std::unique_lock guard(mutex_);
    released_ = true;
    changed_.notify_all();
    changed_.wait_for(guard, test::kWaitTimeout, [&] { return returned_ == types_.size(); });
  }
  std::vector<int32_t> Types() {
    std::lock_guard guard(mutex_);
    return types_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int32_t> types_;
  size_t returned_ = 0;
  bool released_ = false;
};

TEST(IdentResponderStop, DoesNotWaitOnAPendingDelivery) {
  HeldDeliveries held;
  const uint16_t port = test::FreeLoopbackPort();
  auto server = StartIdentServer(u"zuvek_user", u"UNIX", port, &held);
  ASSERT_TRUE(server->Listening());
  server->SetConnection(kOurPort, kServerPort);
  auto querier = std::async(std::launch::async, [&] { return QueryLoopback(port, "6667, 1025\r\n"); });
  ASSERT_TRUE(held.WaitForDeliveries(1));

  auto stopped = std::async(std::launch::async, [&] { StopIdentServer(std::move(server)); });
  const bool returned = stopped.wait_for(test::kWaitTimeout) == std::future_status::ready;
  EXPECT_TRUE(returned) << "Stop waited on the delivery";
  if (returned) {
    // Everything is closed already: the querier gets no reply and the port is free.
    EXPECT_EQ(querier.get(), "");
    auto next = StartIdentServer(u"zuvek_user", u"UNIX", port, nullptr);
    EXPECT_TRUE(next->Listening());
    StopIdentServer(std::move(next));
  }
  held.ReleaseAndWait();
  stopped.wait();
  // No delivery starts once Stop has been called.
  EXPECT_EQ(held.Types(), (std::vector<int32_t>{EvIdentRequest}));
}

}  // namespace
}  // namespace zuvek
