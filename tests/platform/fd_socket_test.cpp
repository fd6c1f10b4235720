#include "platform/fd_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace zuvek {
namespace {

using namespace std::chrono_literals;

class FdSocketPair : public testing::Test {
 protected:
  FdSocketPair() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ours = std::make_unique<FdSocket>(fds[0]);
    theirs = std::make_unique<FdSocket>(fds[1]);
  }
  std::unique_ptr<FdSocket> ours, theirs;
};

TEST_F(FdSocketPair, SendsAndReceives) {
  IoResult sent = ours->Send("hello", 5);
  EXPECT_EQ(sent.status, IoStatus::Done);
  EXPECT_EQ(sent.bytes, 5u);
  char buffer[16];
  IoResult got = theirs->Receive(buffer, sizeof buffer);
  ASSERT_EQ(got.status, IoStatus::Done);
  EXPECT_EQ(std::string(buffer, got.bytes), "hello");
}

TEST_F(FdSocketPair, NonBlockingReportsWhichWayToWait) {
  ASSERT_TRUE(theirs->SetBlocking(false));
  char buffer[16];
  EXPECT_EQ(theirs->Receive(buffer, sizeof buffer).status, IoStatus::WantRead);

  ASSERT_TRUE(ours->SetBlocking(false));
  std::string block(65536, 'x');
  IoResult result;
  size_t total = 0;
  do {
    result = ours->Send(block.data(), block.size());
    total += result.bytes;
  } while (result.status == IoStatus::Done && total < (64u << 20));
  EXPECT_EQ(result.status, IoStatus::WantWrite);
  EXPECT_TRUE(result.WouldBlock());
}

TEST_F(FdSocketPair, PeerGoneShowsAsClosedWithoutSignal) {
  theirs.reset();
  char buffer[16];
  EXPECT_EQ(ours->Receive(buffer, sizeof buffer).status, IoStatus::Closed);
  IoResult sent = ours->Send("x", 1);  // no SIGPIPE: the test would die
  EXPECT_NE(sent.status, IoStatus::Done);
  EXPECT_FALSE(sent.WouldBlock());
}

TEST_F(FdSocketPair, CloseWakesABlockedReceiveAndKeepsTheDescriptor) {
  IoResult result;
  std::thread receiver([&] {
    char buffer[16];
    result = ours->Receive(buffer, sizeof buffer);
  });
  std::this_thread::sleep_for(20ms);
  const int fd = ours->NativeHandle();
  ours->Close();
  receiver.join();
  EXPECT_EQ(result.status, IoStatus::Closed);
  EXPECT_EQ(ours->NativeHandle(), fd);  // released only with the object
  EXPECT_EQ(ours->Send("x", 1).status, IoStatus::Closed);
  ours->Close();
  char buffer[16];
  EXPECT_EQ(theirs->Receive(buffer, sizeof buffer).status, IoStatus::Closed);
}

}  // namespace
}  // namespace zuvek
