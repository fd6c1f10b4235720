#pragma once
// A StreamSocket over a plain POSIX descriptor (a TCP socket or one end of a socketpair). It
// owns the descriptor; TlsSocket builds on it for the parts that do not depend on TLS.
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

 protected:
  bool IsClosed() const { return closed_.load(); }

 private:
  const int fd_;
  std::atomic<bool> closed_{false};
};

}  // namespace zuvek
