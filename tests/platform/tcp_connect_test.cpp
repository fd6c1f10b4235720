#include "platform/tcp_connect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <tuple>
#include <vector>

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

TEST(ResolveTcpAddresses, LiteralsWithAndWithoutBracketsAndNames) {
  struct Case {
    const char* host;
    std::vector<std::string> addresses;
    int family;
  };
  const Case cases[] = {
      {"::1", {"::1"}, AF_INET6},
      {"[::1]", {"::1"}, AF_INET6},
      {"[fe80::1]", {"fe80::1"}, AF_INET6},
      {"127.0.0.1", {"127.0.0.1"}, AF_INET},
      {"localhost", {"127.0.0.1"}, AF_INET},
      {"", {}, 0},
      {"[]", {}, 0},
      {"[::1", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    std::vector<std::string> found;
    for (const TcpAddress& address : ResolveTcpAddresses(c.host, 6697)) {
      found.push_back(address.Text());
      EXPECT_EQ(address.Family(), c.family);
      const auto* in = reinterpret_cast<const sockaddr_in*>(&address.storage);
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address.storage);
      EXPECT_EQ(ntohs(c.family == AF_INET6 ? in6->sin6_port : in->sin_port), 6697);
    }
    // Only the IPv4 entry of "localhost" is certain on every machine.
    if (std::string(c.host) == "localhost") std::erase(found, "::1");
    EXPECT_EQ(found, c.addresses);
  }
  EXPECT_TRUE(IsIPv6Literal("[::1]"));
  EXPECT_TRUE(IsIPv6Literal("2001:db8::7"));
  EXPECT_FALSE(IsIPv6Literal("127.0.0.1"));
  EXPECT_FALSE(IsIPv6Literal("irc.example.org"));
}

// Happy eyeballs between loopback listeners of both families.
class ConnectToFirstAnsweringTest : public ::testing::Test {
 protected:
  static TcpAddress Address(const char* literal, uint16_t port) {
    const std::vector<TcpAddress> found = ResolveTcpAddresses(literal, port);
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? TcpAddress{} : found[0];
  }
  static size_t OpenDescriptors() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                             std::filesystem::directory_iterator{}));
  }
  // Takes the one connection that reached `listener`; false if none did.
  static bool Accepted(int listener) {
    fcntl(listener, F_SETFL, O_NONBLOCK);
    const int accepted = accept(listener, nullptr, nullptr);
    if (accepted < 0) return false;
    close(accepted);
    return true;
  }
};

TEST_F(ConnectToFirstAnsweringTest, IPv6IsTriedFirstAndWins) {
  uint16_t port6 = 0, port4 = 0;
  const int listener6 = test::ListenOnLoopback(4, port6, AF_INET6);
  const int listener4 = test::ListenOnLoopback(4, port4);
  ASSERT_GE(listener6, 0);
  const TcpConnection connection =
      ConnectToFirstAnswering({Address("::1", port6), Address("127.0.0.1", port4)});
  ASSERT_GE(connection.fd, 0) << connection.error;
  EXPECT_EQ(connection.error, 0);
  EXPECT_EQ(connection.address.Text(), "::1");
  EXPECT_EQ(fcntl(connection.fd, F_GETFL) & O_NONBLOCK, 0) << "handed over blocking";
  EXPECT_NE(fcntl(connection.fd, F_GETFD) & FD_CLOEXEC, 0);
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  getsockname(connection.fd, reinterpret_cast<sockaddr*>(&local), &length);
  EXPECT_EQ(local.ss_family, AF_INET6);
  EXPECT_TRUE(Accepted(listener6));
  close(connection.fd);
  close(listener6);
  close(listener4);
}

TEST_F(ConnectToFirstAnsweringTest, AStalledAddressGivesWayAndIsClosed) {
  const test::StalledListener stalled(AF_INET6);
  uint16_t port4 = 0;
  const int listener4 = test::ListenOnLoopback(4, port4);
  const size_t before = OpenDescriptors();
  const TcpConnection connection = ConnectToFirstAnswering(
      {Address("::1", stalled.port()), Address("127.0.0.1", port4)}, [] { return false; });
  ASSERT_GE(connection.fd, 0) << connection.error;
  EXPECT_EQ(connection.address.Text(), "127.0.0.1");
  EXPECT_TRUE(Accepted(listener4));
  EXPECT_EQ(OpenDescriptors(), before + 1) << "only the winner is left open";
  close(connection.fd);
  close(listener4);
}

TEST_F(ConnectToFirstAnsweringTest, RefusalsMoveOnAndTheLastErrorIsKept) {
  const test::RefusingPort refusing;
  uint16_t port6 = 0;
  const int listener6 = test::ListenOnLoopback(4, port6, AF_INET6);
  // A refused first address hands over at once to the next.
  TcpConnection connection =
      ConnectToFirstAnswering({Address("127.0.0.1", refusing.port()), Address("::1", port6)});
  ASSERT_GE(connection.fd, 0) << connection.error;
  EXPECT_EQ(connection.address.Text(), "::1");
  close(connection.fd);
  close(listener6);

  connection = ConnectToFirstAnswering({Address("127.0.0.1", refusing.port())});
  EXPECT_EQ(connection.fd, -1);
  EXPECT_EQ(connection.error, ECONNREFUSED);
  connection = ConnectToFirstAnswering({});
  EXPECT_EQ(connection.fd, -1);
  EXPECT_NE(connection.error, 0);
}

TEST_F(ConnectToFirstAnsweringTest, CancellingEndsEveryPendingAttempt) {
  const test::StalledListener stalled6(AF_INET6);
  const test::StalledListener stalled4;
  const size_t before = OpenDescriptors();
  int asked = 0;
  // Given up after both attempts have been started.
  const TcpConnection connection = ConnectToFirstAnswering(
      {Address("::1", stalled6.port()), Address("127.0.0.1", stalled4.port())},
      [&] { return ++asked > 6; });
  EXPECT_EQ(connection.fd, -1);
  EXPECT_EQ(connection.error, ECANCELED);
  EXPECT_EQ(OpenDescriptors(), before);
}

// Addresses that drop every SYN would each wait for the system's own time-out (two minutes);
// all of them together get the attempt's limit, and nothing is left open.
TEST_F(ConnectToFirstAnsweringTest, ManyStallingAddressesEndTogetherAtTheLimit) {
  const test::StalledListener stalled6(AF_INET6);
  const test::StalledListener stalled4;
  std::vector<TcpAddress> addresses;
  for (int i = 0; i < 15; ++i) {
    addresses.push_back(Address("::1", stalled6.port()));
    addresses.push_back(Address("127.0.0.1", stalled4.port()));
  }
  const size_t before = OpenDescriptors();
  for (const auto limit : {std::chrono::milliseconds(0), std::chrono::milliseconds(600)}) {
    SCOPED_TRACE(limit.count());
    const TcpConnection connection = ConnectToFirstAnswering(
        addresses, [] { return false; }, limit);
    EXPECT_EQ(connection.fd, -1);
    EXPECT_EQ(connection.error, ETIMEDOUT);
    EXPECT_EQ(OpenDescriptors(), before);
  }
}

// The limit is for the addresses that do not answer: one that does still wins.
TEST_F(ConnectToFirstAnsweringTest, AnAnsweringAddressBehindStalledOnesWinsWithinTheLimit) {
  const test::StalledListener stalled;
  uint16_t port6 = 0;
  const int listener6 = test::ListenOnLoopback(4, port6, AF_INET6);
  const TcpConnection connection =
      ConnectToFirstAnswering({Address("127.0.0.1", stalled.port()), Address("::1", port6)},
                              nullptr, std::chrono::seconds(20));
  ASSERT_GE(connection.fd, 0) << connection.error;
  EXPECT_EQ(connection.address.Text(), "::1");
  close(connection.fd);
  close(listener6);
}

// The address as getpeername gives it for a connection from `family` to `connectTo`:`port`.
std::optional<sockaddr_storage> PeerOf(int family, const char* connectTo, uint16_t port) {
  sockaddr_storage address{};
  socklen_t length = 0;
  if (family == AF_INET6) {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    if (inet_pton(AF_INET6, connectTo, &v6.sin6_addr) != 1) return std::nullopt;
    length = sizeof v6;
  } else {
    auto& v4 = reinterpret_cast<sockaddr_in&>(address);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    if (inet_pton(AF_INET, connectTo, &v4.sin_addr) != 1) return std::nullopt;
    length = sizeof v4;
  }
  const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_storage peer{};
  socklen_t peerLength = sizeof peer;
  const bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                  getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0;
  if (fd >= 0) close(fd);
  if (!ok) return std::nullopt;
  return peer;
}

// Loopback by the address itself, whatever the family it comes in.
TEST(IsLoopbackAddress, AddressesAsTheSystemGivesThem) {
  struct Case {
    int family;
    const char* address;
    bool loopback;
  };
  const Case cases[] = {
      {AF_INET, "127.0.0.1", true},
      {AF_INET, "127.255.255.254", true},
      {AF_INET, "126.255.255.255", false},
      {AF_INET, "128.0.0.1", false},
      {AF_INET, "0.0.0.0", false},
      {AF_INET, "192.0.2.2", false},
      {AF_INET6, "::1", true},
      {AF_INET6, "::ffff:127.0.0.2", true},
      {AF_INET6, "::ffff:10.0.0.1", false},
      {AF_INET6, "::127.0.0.1", false},  // IPv4-compatible
      {AF_INET6, "::", false},
      {AF_INET6, "::2", false},
      {AF_INET6, "fe80::1", false},
      {AF_INET6, "fd00::2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    sockaddr_storage address{};
    address.ss_family = static_cast<sa_family_t>(c.family);
    void* ip = c.family == AF_INET
                   ? static_cast<void*>(&reinterpret_cast<sockaddr_in&>(address).sin_addr)
                   : static_cast<void*>(&reinterpret_cast<sockaddr_in6&>(address).sin6_addr);
    ASSERT_EQ(inet_pton(c.family, c.address, ip), 1);
    EXPECT_EQ(IsLoopbackAddress(address), c.loopback);
  }
  sockaddr_storage unix{};
  unix.ss_family = AF_UNIX;
  EXPECT_FALSE(IsLoopbackAddress(unix));

  // The peers of real connections: IPv4, IPv6, and IPv4 through an IPv6 socket.
  uint16_t v4Port = 0, v6Port = 0;
  const int v4 = test::ListenOnLoopback(4, v4Port);
  const int v6 = test::ListenOnLoopback(4, v6Port, AF_INET6);
  ASSERT_GE(v4, 0);
  ASSERT_GE(v6, 0);
  for (const auto& [family, to, port] :
       {std::tuple{AF_INET, "127.0.0.1", v4Port}, std::tuple{AF_INET6, "::1", v6Port},
        std::tuple{AF_INET6, "::ffff:127.0.0.1", v4Port}}) {
    SCOPED_TRACE(to);
    const auto peer = PeerOf(family, to, port);
    ASSERT_TRUE(peer.has_value());
    EXPECT_EQ(peer->ss_family, family);
    EXPECT_TRUE(IsLoopbackAddress(*peer));
  }
  close(v4);
  close(v6);
  // The machine's own address on a network is not loopback, though it is this machine.
  const std::string other = test::NonLoopbackAddress();
  if (other.empty()) return;
  uint16_t otherPort = 0;
  const int listening = test::ListenOnAddress(other, 4, otherPort);
  ASSERT_GE(listening, 0);
  const auto peer = PeerOf(AF_INET, other.c_str(), otherPort);
  ASSERT_TRUE(peer.has_value());
  EXPECT_FALSE(IsLoopbackAddress(*peer));
  close(listening);
}

// The host as typed, before it is resolved (the Preferences note on the server password).
TEST(IsLoopbackHost, LiteralsAndTheLocalhostNames) {
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1", true},
      {"127.1.2.3", true},
      {"[::1]", true},
      {"::1", true},
      {"::ffff:127.0.0.1", true},
      {"localhost", true},
      {"LocalHost.", true},
      {"bnc.localhost", true},
      {"192.0.2.2", false},
      {"irc.example.net", false},
      {"localhost.example.net", false},
      {"mylocalhost", false},
      {"", false},
  };
  for (const auto& [host, loopback] : cases) {
    SCOPED_TRACE(host);
    EXPECT_EQ(IsLoopbackHost(host), loopback);
  }
}

}  // namespace
}  // namespace zuvek
