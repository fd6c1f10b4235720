#pragma once
// A connected byte stream the session sends and receives through (plain TCP or TLS).
//
// Threads: Close() may be called from any thread, also while another thread is inside Send or
// Receive; it must wake that thread (which then sees Closed or Error) and never block for long.
// Send and Receive may run at the same time on two threads; an implementation whose library is
// not safe for that (OpenSSL's SSL object) serialises its calls with a mutex of its own.
// The descriptor stays open until the object is destroyed, so a thread polling NativeHandle()
// never sees a number that was reused after Close().
//
// A TLS implementation maps SSL_read/SSL_write results like this:
//   SSL_ERROR_WANT_READ  -> IoStatus::WantRead    SSL_ERROR_WANT_WRITE -> IoStatus::WantWrite
//   SSL_ERROR_ZERO_RETURN (close_notify) -> Closed   SSL_ERROR_SYSCALL / SSL_ERROR_SSL -> Error
// whichever of the two calls returned it. Set SSL_MODE_ENABLE_PARTIAL_WRITE (so `bytes` is
// exact) and SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER: after WantRead/WantWrite the session repeats
// the send with the same leading bytes, possibly from a moved and longer buffer.
// Decrypted bytes still buffered inside the library do not show on NativeHandle(); callers read
// until Receive returns WantRead, so nothing is left behind.
#include <cstddef>

namespace zuvek {

enum class IoStatus {
  Done,       // `bytes` (> 0) were sent or received
  WantRead,   // non-blocking: nothing done; retry when the descriptor is readable
  WantWrite,  // non-blocking: nothing done; retry when the descriptor is writable
  Closed,     // the peer ended the stream, or Close() was called
  Error,      // the connection failed; `error` holds the errno value (0 when unknown)
};

struct IoResult {
  IoStatus status = IoStatus::Error;
  size_t bytes = 0;
  int error = 0;

  bool WouldBlock() const { return status == IoStatus::WantRead || status == IoStatus::WantWrite; }
};

class StreamSocket {
 public:
  virtual ~StreamSocket() = default;

  // Sends some of `data`: blocking mode waits until at least one byte is taken (it may take fewer
  // than `size`); non-blocking mode returns WantWrite/WantRead when nothing can be taken now.
  virtual IoResult Send(const char* data, size_t size) = 0;
  // Receives up to `size` bytes, with the same blocking rules as Send.
  virtual IoResult Receive(char* buffer, size_t size) = 0;
  // Ends the stream for both directions; later calls return Closed. Idempotent.
  virtual void Close() = 0;
  // The descriptor to poll, or -1 if there is none.
  virtual int NativeHandle() const = 0;
  virtual bool SetBlocking(bool blocking) = 0;
};

}  // namespace zuvek
