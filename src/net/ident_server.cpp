#include "net/ident_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/code_page.h"
#include "platform/text_format.h"

namespace zuvek {
namespace {

constexpr int kBacklog = 5;
constexpr size_t kQueryBytes = 1023;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One decimal port number with the blanks around it; 0 and false when there is none or it is
// out of range. Leaves `p` after what it read.
bool ReadPort(const char*& p, int& port) {
  port = 0;
  while (IsBlank(*p)) ++p;
  if (*p < '0' || *p > '9') return false;
  long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (value <= 65535) value = value * 10 + (*p - '0');
  }
  while (IsBlank(*p)) ++p;
  if (value < 1 || value > 65535) return false;
  port = static_cast<int>(value);
  return true;
}

// "<port> , <port>" and nothing after but the line end; the numbers that could be read are
// left in `first` and `second` either way.
bool ParseQuery(const char* query, int& first, int& second) {
  const char* p = query;
  bool valid = ReadPort(p, first);
  if (*p != ',') {
    second = 0;
    return false;
  }
  ++p;
  valid = ReadPort(p, second) && valid;
  while (*p == '\r' || *p == '\n' || IsBlank(*p)) ++p;
  return valid && *p == '\0';
}

void SendAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t sent = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;  // a failed reply is not noticed
    done += static_cast<size_t>(sent);
  }
}

}  // namespace

IdentServer::IdentServer(std::u16string userId, std::u16string system, int32_t port,
                         IrcEventSink* events)
    : userId_(std::move(userId)), system_(std::move(system)), port_(port), events_(events) {}

IdentServer::~IdentServer() { Stop(); }

void IdentServer::Start() {
  std::unique_lock guard(mutex_);
  if (thread_.joinable() || stopping_) return;
  thread_ = std::thread(&IdentServer::Run, this);
  bindDoneChanged_.wait(guard, [this] { return bindDone_; });
}

void IdentServer::Unblock(int fd) {
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void IdentServer::Stop() {
  {
    std::lock_guard guard(mutex_);
    stopping_ = true;
    // shutdown(2) wakes a thread blocked in accept or recv; close(2) would not.
    Unblock(listenSocket_);
    Unblock(clientSocket_);
  }
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

std::string IdentServer::ReplyFor(const char* query) const {
  int first = 0, second = 0;
  const std::u16string reply =
      ParseQuery(query, first, second)
          ? FormatText(std::u16string_view(u"%i, %i : USERID : %s : %s"), first, second, system_,
                       userId_)
          : FormatText(std::u16string_view(u"%i, %i : ERROR : INVALID-PORT"), first, second);
  std::string bytes;
  if (!EncodeText(reply, 0, bytes)) bytes = Utf16ToUtf8(reply);
  return bytes;
}

void IdentServer::Run() {
  // One dual-stack socket answers on whichever family the IRC connection uses; a system
  // without IPv6 gets an IPv4 one.
  int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool dualStack = fd >= 0;
  if (!dualStack) fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  {
    std::lock_guard guard(mutex_);
    if (fd < 0 || stopping_) {
      if (fd >= 0) ::close(fd);
      ended_ = true;
      bindDone_ = true;
      bindDoneChanged_.notify_all();
      return;
    }
    listenSocket_ = fd;
  }
  // Answered queries leave connections in TIME_WAIT on the port; the next responder, started
  // at the next connection attempt, must still be able to bind it.
  const int reuse = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_storage address{};
  socklen_t length;
  if (dualStack) {
    const int v6only = 0;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
    auto& any = reinterpret_cast<sockaddr_in6&>(address);
    any.sin6_family = AF_INET6;
    any.sin6_addr = in6addr_any;
    any.sin6_port = htons(Port());
    length = sizeof any;
  } else {
    auto& any = reinterpret_cast<sockaddr_in&>(address);
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = htons(Port());
    length = sizeof any;
  }
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                     ::listen(fd, kBacklog) == 0;
  {
    std::lock_guard guard(mutex_);
    listening_ = bound;
    bindDone_ = true;
  }
  bindDoneChanged_.notify_all();

  while (bound) {
    const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;  // also how Stop ends the wait
    }
    {
      std::lock_guard guard(mutex_);
      if (stopping_) {
        ::close(client);
        break;
      }
      clientSocket_ = client;
    }
    Answer(client);
  }

  std::lock_guard guard(mutex_);
  ::close(listenSocket_);
  listenSocket_ = -1;
  listening_ = false;
  ended_ = true;
}

void IdentServer::Answer(int client) {
  const auto closeClient = [&] {
    std::lock_guard guard(mutex_);
    ::close(client);
    clientSocket_ = -1;
  };
  timeval idle{kIdentIdleSeconds, 0};
  ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);

  char query[kQueryBytes + 1];
  ssize_t got;
  do {
    got = ::recv(client, query, kQueryBytes, 0);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    closeClient();
    return;
  }
  query[got] = '\0';

  IrcEvent request;
  request.type = EvIdentRequest;
  request.rawText = query;
  if (events_ != nullptr) events_->Deliver(request);

  std::string reply = ReplyFor(query);
  SendAll(client, reply + "\r\n");
  closeClient();

  IrcEvent answered;
  answered.type = EvIdentReply;
  answered.rawText = reply.c_str();
  if (events_ != nullptr) events_->Deliver(answered);
}

std::unique_ptr<IdentServer> StartIdentServer(const std::u16string& userId,
                                              const std::u16string& system, int32_t port,
                                              IrcEventSink* events) {
  auto server = std::make_unique<IdentServer>(userId, system, port, events);
  server->Start();
  return server;
}

void StopIdentServer(std::unique_ptr<IdentServer> server) {
  if (server) server->Stop();
}

}  // namespace zuvek
