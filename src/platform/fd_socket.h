#pragma once
// A StreamSocket over a plain POSIX descriptor (a TCP socket or one end of a socketpair). It
// owns the descriptor; TlsSocket builds on it for the parts that do not depend on TLS.
#include <sys/types.h>

#include <atomic>
#include <optional>

#include "platform/stream_socket.h"

namespace zuvek {

// The effective user id of the process at the other end of a local (AF_UNIX) socket, as the
// kernel recorded it at connect time; nothing when it cannot be had.
std::optional<uid_t> PeerUserId(int fd);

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
