#include "platform/fd_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace zuvek {

namespace {

IoResult FromErrno(int error, IoStatus wouldBlock) {
  if (error == EAGAIN || error == EWOULDBLOCK) return {wouldBlock, 0, error};
  if (error == EPIPE) return {IoStatus::Closed, 0, error};
  return {IoStatus::Error, 0, error};
}

}  // namespace

FdSocket::FdSocket(int fd) : fd_(fd) {}

FdSocket::~FdSocket() {
  if (fd_ >= 0) ::close(fd_);
}

IoResult FdSocket::Send(const char* data, size_t size) {
  if (fd_ < 0 || closed_.load()) return {IoStatus::Closed, 0, 0};
  if (size == 0) return {IoStatus::Done, 0, 0};
  for (;;) {
    // MSG_NOSIGNAL: a peer that went away must show as an error, not kill the process.
    ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) n = ::write(fd_, data, size);
    if (n > 0) return {IoStatus::Done, static_cast<size_t>(n), 0};
    if (n == 0) return {IoStatus::WantWrite, 0, 0};
    if (errno == EINTR) continue;
    if (closed_.load()) return {IoStatus::Closed, 0, errno};
    return FromErrno(errno, IoStatus::WantWrite);
  }
}

IoResult FdSocket::Receive(char* buffer, size_t size) {
  if (fd_ < 0 || closed_.load()) return {IoStatus::Closed, 0, 0};
  if (size == 0) return {IoStatus::Done, 0, 0};
  for (;;) {
    ssize_t n = ::read(fd_, buffer, size);
    if (n > 0) return {IoStatus::Done, static_cast<size_t>(n), 0};
    if (n == 0) return {IoStatus::Closed, 0, 0};
    if (errno == EINTR) continue;
    if (closed_.load()) return {IoStatus::Closed, 0, errno};
    return FromErrno(errno, IoStatus::WantRead);
  }
}

void FdSocket::Close() {
  if (fd_ < 0 || closed_.exchange(true)) return;
  ::shutdown(fd_, SHUT_RDWR);
}

std::optional<uid_t> PeerUserId(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
      size != sizeof peer) {
    return std::nullopt;
  }
  return peer.uid;
}

int FdSocket::NativeHandle() const { return fd_; }

bool FdSocket::SetBlocking(bool blocking) {
  if (fd_ < 0) return false;
  int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0) return false;
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return ::fcntl(fd_, F_SETFL, flags) == 0;
}

}  // namespace zuvek
