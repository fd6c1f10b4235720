#pragma once
// A connection that never takes or gives a byte. A secure-mode session over it only queues:
// PONGs go through the formatting and the queue, and a flush always meets a full socket.
#include "platform/stream_socket.h"

namespace zuvek::test {

class BusySocket : public StreamSocket {
 public:
  IoResult Send(const char*, size_t) override { return {IoStatus::WantWrite}; }
  IoResult Receive(char*, size_t) override { return {IoStatus::WantRead}; }
  void Close() override {}
  int NativeHandle() const override { return -1; }
  bool SetBlocking(bool) override { return true; }
};

}  // namespace zuvek::test
