#include "platform/tcp_connect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "support/loopback_socket.h"

namespace zuvek {
namespace {

TEST(ResolveIPv4, NamesAndAddresses) {
  struct Case {
    const char* host;
    const char* address;  // null: not resolved
  };
  // None of these needs a name server.
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"localhost", "127.0.0.1"},
      {"", nullptr},
      {"::1", nullptr},  // IPv6 only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    const auto resolved = ResolveIPv4(c.host, 6697);
    if (c.address == nullptr) {
      EXPECT_FALSE(resolved);
      continue;
    }
    ASSERT_TRUE(resolved);
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &resolved->sin_addr, text, sizeof text);
    EXPECT_STREQ(text, c.address);
    EXPECT_EQ(resolved->sin_family, AF_INET);
    EXPECT_EQ(ntohs(resolved->sin_port), 6697);
  }
}

class ConnectTcpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    listener = test::ListenOnLoopback(4, port);
    ASSERT_GE(listener, 0);
  }
  void TearDown() override { close(listener); }

  int listener = -1;
  uint16_t port = 0;
};

TEST_F(ConnectTcpTest, ConnectsAndKeepsTheBlockingMode) {
  const int fd = CreateTcpSocket();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(ConnectTcp(fd, *ResolveIPv4("127.0.0.1", port), [] { return false; }), 0);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "blocking again after the connect";
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  const int accepted = accept(listener, nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  ASSERT_EQ(send(fd, "hi", 2, MSG_NOSIGNAL), 2);
  char buffer[2];
  EXPECT_EQ(recv(accepted, buffer, 2, MSG_WAITALL), 2);
  close(accepted);
  close(fd);
}

TEST_F(ConnectTcpTest, RefusedAndCancelledConnects) {
  close(listener);
  listener = -1;
  int fd = CreateTcpSocket();
  EXPECT_EQ(ConnectTcp(fd, *ResolveIPv4("127.0.0.1", port)), ECONNREFUSED);
  close(fd);
  // Given up before it began: nothing is waited for.
  fd = CreateTcpSocket();
  const int result = ConnectTcp(fd, *ResolveIPv4("127.0.0.1", port), [] { return true; });
  EXPECT_TRUE(result == ECANCELED || result == ECONNREFUSED) << result;
  close(fd);
}

}  // namespace
}  // namespace zuvek
