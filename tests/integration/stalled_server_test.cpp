// A server that stops reading, over plain TCP and TLS: the user interface's calls never wait
// on it, Disconnect and Quit end the connection within the close bound, and what waits to be
// sent stays bounded.
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "integration/network_harness.h"
#include "support/loopback_socket.h"
#include "support/test_pki.h"

namespace zuvek::test {
namespace {

using namespace std::chrono_literals;

// Welcomes the client and pings it (so the network thread has PONGs to send), then reads
// nothing until told to: its receive buffer fills, then the client's send buffer.
class StalledServer {
 public:
  explicit StalledServer(bool tls) : tls_(tls) {
    listen_ = ListenOnLoopback(1, port_);
    thread_ = std::thread([this] { Run(); });
  }
  ~StalledServer() {
    Abandon();
    {
      std::lock_guard guard(mutex_);
      reading_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    SSL_free(ssl_);
    SSL_CTX_free(context_);
    if (client_ >= 0) close(client_);
    close(listen_);
  }
  uint16_t port() const { return port_; }

  // Reads again, until the client's end of the stream; true once it came.
  bool ReadsToTheEnd() {
    {
      std::lock_guard guard(mutex_);
      reading_ = true;
    }
    changed_.notify_all();
    thread_.join();
    return sawEnd_;
  }

  // Ends the server's side at once: a client blocked in a send wakes with an error.
  void Abandon() {
    shutdown(listen_, SHUT_RDWR);
    std::lock_guard guard(mutex_);
    if (client_ >= 0) shutdown(client_, SHUT_RDWR);
  }

 private:
  void Run() {
    const int client = accept(listen_, nullptr, nullptr);
    if (client < 0) return;
    {
      std::lock_guard guard(mutex_);
      client_ = client;
    }
    if (tls_) {
      const TestPki& pki = TestPki::Get();
      context_ = SSL_CTX_new(TLS_server_method());
      SSL_CTX_use_certificate_chain_file(context_, pki.valid.certFile.c_str());
      SSL_CTX_use_PrivateKey_file(context_, pki.valid.keyFile.c_str(), SSL_FILETYPE_PEM);
      ssl_ = SSL_new(context_);
      SSL_set_fd(ssl_, client);
      if (SSL_accept(ssl_) != 1) return;
    }
    std::string greeting = ":irc.stalled.test 001 zuvek :Welcome\r\n";
    for (int i = 0; i < 300; ++i) greeting += "PING :stalled" + std::to_string(i) + "\r\n";
    if (!Write(greeting)) return;

    std::unique_lock guard(mutex_);
    changed_.wait(guard, [&] { return reading_; });
    guard.unlock();
    char buffer[16384];
    for (;;) {
      pollfd entry{client, POLLIN, 0};
      if (poll(&entry, 1, static_cast<int>(kWaitTimeout.count())) <= 0) return;
      const int got = tls_ ? SSL_read(ssl_, buffer, sizeof buffer)
                           : static_cast<int>(read(client, buffer, sizeof buffer));
      if (got <= 0) {
        sawEnd_ = true;  // the end of the stream, or a reset: either way the client is gone
        return;
      }
    }
  }

  bool Write(const std::string& data) {
    if (tls_) return SSL_write(ssl_, data.data(), static_cast<int>(data.size())) > 0;
    return send(client_, data.data(), data.size(), MSG_NOSIGNAL) == ssize_t(data.size());
  }

  const bool tls_;
  int listen_ = -1;
  uint16_t port_ = 0;
  int client_ = -1;
  SSL_CTX* context_ = nullptr;
  SSL* ssl_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reading_ = false;
  bool sawEnd_ = false;
  std::thread thread_;
};

struct Case {
  bool tls;
  bool quit;  // else Disconnect
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return std::string(info.param.tls ? "Tls" : "Plain") + (info.param.quit ? "Quit" : "Disconnect");
}

class StalledServerTest : public ::testing::TestWithParam<Case> {
 protected:
  // Runs `scenario` as the user interface on a thread of its own, so that a call that waits on
  // the server shows as a failure instead of a hung test; the server is abandoned then.
  void AsTheUserInterface(StalledServer& server, const std::function<void()>& scenario) {
    auto done = std::async(std::launch::async, [&] {
      harness.ui.BindToCurrentThread();
      scenario();
    });
    if (done.wait_for(kWaitTimeout) != std::future_status::ready) {
      ADD_FAILURE() << "the user interface waited on a server that reads nothing";
      server.Abandon();
    }
    done.get();
  }

  // Connects to `server` and waits for its welcome.
  bool ConnectTo(StalledServer& server) {
    harness.UseServer(u"localhost", server.port(), GetParam().tls);
    harness.StartThread();
    harness.Connect();
    return harness.events.WaitFor(EvWelcome).has_value();
  }

  // Types lines while the UI goes on serving events, until `done` holds or the connection
  // ends; false if neither happened.
  bool TypeUntil(const std::function<bool()>& done) {
    const std::string text(300, 't');
    for (int i = 0; i < 200000 && harness.session.IsConnected(); ++i) {
      harness.session.SendPrivmsg("#stalled", text);
      if (done()) return true;
      if (i % 64 == 0) harness.ui.ProcessPending();
    }
    return !harness.session.IsConnected();
  }

  NetworkHarness harness;
};

TEST_P(StalledServerTest, EndingTheConnectionNeverWaitsOnTheServer) {
  StalledServer server(GetParam().tls);
  AsTheUserInterface(server, [&] {
    ASSERT_TRUE(ConnectTo(server)) << harness.context.LastFailure();
    // Both sides' buffers full, and plenty waiting behind them (PONGs among it).
    ASSERT_TRUE(TypeUntil([&] { return harness.session.PendingBytes() >= 64 * 1024; }));
    ASSERT_TRUE(harness.session.IsConnected());

    const auto start = std::chrono::steady_clock::now();
    if (GetParam().quit) {
      // The Quit command's part of it.
      harness.context.shuttingDown = true;
      harness.session.SendQuit("Zuvek - bye bye!");
      harness.session.Close();
      harness.context.connectEvent.Set();
      EXPECT_TRUE(harness.events.PumpUntil(
          [&] { return harness.context.state.load() == NetworkState::kEnded; }));
    } else {
      EXPECT_TRUE(harness.Disconnect());
      EXPECT_EQ(harness.events.Count(EvConnectionLost), 0u);
    }
    EXPECT_LE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(kCloseFlushMilliseconds) + 2s)
        << "the connection outlived the close bound";
    EXPECT_FALSE(harness.session.IsConnected());
    // Typing on after the end sends nothing and returns at once.
    EXPECT_EQ(harness.session.SendPrivmsg("#stalled", "after"), 0);
  });
  EXPECT_TRUE(server.ReadsToTheEnd()) << "the server never saw the connection end";
}

// The queue's bound, with no ending of the user's own.
using StalledServerQueue = StalledServerTest;

TEST_P(StalledServerQueue, WhatWaitsToBeSentIsBoundedAndAFullQueueLosesTheConnection) {
  StalledServer server(GetParam().tls);
  AsTheUserInterface(server, [&] {
    ASSERT_TRUE(ConnectTo(server)) << harness.context.LastFailure();
    size_t most = 0;
    EXPECT_TRUE(TypeUntil([&] {
      most = std::max(most, harness.session.PendingBytes());
      return false;
    })) << "the queue took " << most << " bytes without end";
    EXPECT_LE(most, kMaxPendingBytes);
    EXPECT_GT(most, kMaxPendingBytes / 2) << "the connection ended before the queue filled";
    EXPECT_FALSE(harness.session.IsConnected());
    // A lost connection, as if the server had gone.
    EXPECT_TRUE(harness.events.WaitForCount(EvConnectionLost, 1));
  });
  EXPECT_TRUE(server.ReadsToTheEnd());
}

INSTANTIATE_TEST_SUITE_P(Modes, StalledServerTest,
                         ::testing::Values(Case{false, false}, Case{false, true}, Case{true, false},
                                           Case{true, true}),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Modes, StalledServerQueue,
                         ::testing::Values(Case{false, false}, Case{true, false}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.tls ? "Tls" : "Plain");
                         });

}  // namespace
}  // namespace zuvek::test
