// The ident responder over real loopback sockets, queried the way an IRC server does.
#include "net/ident_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>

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

class IdentResponder : public ::testing::Test {
 protected:
  void Start(const std::u16string& userId = u"zuvek_user", const std::u16string& system = u"UNIX") {
    port = test::FreeLoopbackPort();
    server = StartIdentServer(userId, system, port, &events);
    ASSERT_TRUE(server->Listening()) << "listens by the time it is started";
  }

  // Queries from another thread while this one, the UI thread, handles the two events.
  std::optional<std::string> QueryPumping(const std::string& query, int family = AF_INET) {
    auto reply = std::async(std::launch::async, [&] { return QueryLoopback(port, query, family); });
    events.PumpUntil(
        [&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return reply.get();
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
  EXPECT_EQ(QueryPumping("6697, 1026\r\n", AF_INET), "6697, 1026 : USERID : UNIX : zuvek_user\r\n");
}

TEST_F(IdentResponder, QueryFormsAndMalformedQueries) {
  struct Case {
    std::string query;
    std::string reply;
  };
  const Case cases[] = {
      {"6667,1025", "6667, 1025 : USERID : OS/2 : jdoe"},
      {"  6667 ,\t1025  \r\n", "6667, 1025 : USERID : OS/2 : jdoe"},
      {"113, 40000\n", "113, 40000 : USERID : OS/2 : jdoe"},
      {"65535, 1\r\n", "65535, 1 : USERID : OS/2 : jdoe"},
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
      send(fd, "6697, 2000\r\n", 12, MSG_NOSIGNAL);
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
  EXPECT_EQ(second.get(), "6697, 2000 : USERID : UNIX : zuvek_user\r\n");
  ASSERT_TRUE(events.WaitForCount(EvIdentReply, 2));
  std::vector<std::string> raws;
  for (const RecordedEvent& event : events.Events()) raws.push_back(event.raw.value_or(""));
  EXPECT_EQ(raws, (std::vector<std::string>{
                      "6667, 1025\r\n", "6667, 1025 : USERID : UNIX : zuvek_user", "6697, 2000\r\n",
                      "6697, 2000 : USERID : UNIX : zuvek_user"}));
}

TEST_F(IdentResponder, QuerierThatClosesAtOnceGetsNothingAndCausesNoEvent) {
  Start();
  const int silent = ConnectToLoopback(port);
  ASSERT_GE(silent, 0);
  close(silent);
  EXPECT_EQ(QueryPumping("1, 2\r\n"), "1, 2 : USERID : UNIX : zuvek_user\r\n");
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
  StopIdentServer(std::move(server));
  // The answered connection lingers in TIME_WAIT on the port; the next attempt's responder
  // must still get it.
  server = StartIdentServer(u"second", u"UNIX", port, &events);
  ASSERT_TRUE(server->Listening());
  EXPECT_EQ(QueryPumping("6667, 1026\r\n"), "6667, 1026 : USERID : UNIX : second\r\n");
}

TEST_F(IdentResponder, PortIsTheLow16BitsOfTheSetting) {
  const uint16_t free = test::FreeLoopbackPort();
  server = StartIdentServer(u"zuvek_user", u"UNIX", 0x10000 + free, &events);
  port = free;
  EXPECT_EQ(server->Port(), free);
  ASSERT_TRUE(server->Listening());
  EXPECT_EQ(QueryPumping("1, 2\r\n"), "1, 2 : USERID : UNIX : zuvek_user\r\n");
}

}  // namespace
}  // namespace zuvek
