#pragma once
// A StreamSocket over a plain POSIX descriptor (a TCP socket or one end of a socketpair).
#include <atomic>

#include "platform/stream_socket.h"

namespace zuvek {

class FdSocket : public StreamSocket {
 public:
  // Takes ownership of `fd`; the descriptor is closed when the object is destroyed.
  explicit FdSocket(int fd);
  ~FdSocket() override;
  FdSocket(const FdSocket&) = delete;
  FdSocket& operator=(const FdSocket&) = delete;

  IoResult Send(const char* data, size_t size) override;
  IoResult Receive(char* buffer, size_t size) override;
  // shutdown(2) on both directions, which wakes a thread blocked in recv or send.
  void Close() override;
  int NativeHandle() const override;
  bool SetBlocking(bool blocking) override;

 private:
  const int fd_;
  std::atomic<bool> closed_{false};
};

}  // namespace zuvek
