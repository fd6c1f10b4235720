#include "net/ident_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/code_page.h"
#include "platform/text_format.h"

namespace zuvek {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kQueryBytes = 1023;
constexpr std::chrono::milliseconds kStopWaitsForADelivery{500};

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

uint32_t PortPair(uint16_t local, uint16_t remote) { return (uint32_t{local} << 16) | remote; }

void SendAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t sent = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;  // a failed reply (or a querier too slow to take it) is not noticed
    done += static_cast<size_t>(sent);
  }
}

struct Querier {
  int fd;
  Clock::time_point deadline;
  std::string query;
  bool whole = false;  // the query is in, its answer waits for the connection's port pair
};

// How often a waiting query looks whether the connection is known by now.
constexpr int kWaitingQueryPollMs = 10;

}  // namespace

// What the thread and the handle share. The thread holds it too, so a thread that outlives
// Stop (it was delivering) never touches freed memory.
struct IdentServer::Core {
  Core(std::u16string userId, std::u16string system, IrcEventSink* events)
      : userId(std::move(userId)), system(std::move(system)), events(events) {}
  ~Core() {
    CloseSockets();
    if (wake >= 0) ::close(wake);
  }

  void Run(uint16_t port);
  // Serves the connections until Stop; returns at once when Stop came during a delivery.
  void Serve();
  // false: the querier is done with (answered, silent, gone) and its socket closed.
  bool Read(Querier& querier, bool& stopped);
  // Answers and closes; false when Stop came meanwhile (the sockets are then Stop's).
  bool Answer(Querier& querier);
  // Delivers unless stopping; false when Stop came before or during the delivery.
  bool Deliver(IrcEvent& event);
  // Mutex held, or the thread alone: closes the listening socket and every querier.
  void CloseSockets();
  std::string ReplyFor(const char* query) const;

  const std::u16string userId;
  const std::u16string system;
  IrcEventSink* const events;
  std::atomic<uint32_t> connection{0};  // PortPair of the IRC connection, 0: none
  std::atomic<bool> expecting{false};   // a connection is being made: queries wait

  std::mutex mutex;  // guards the flags below, and the sockets while the thread delivers
  std::condition_variable changed;
  bool bindDone = false;    // the thread has listened, or given up
  bool listening = false;   // true from a successful listen until the thread ends
  bool stopping = false;    // Stop was called: no delivery starts any more
  bool delivering = false;  // the thread is inside a delivery and touches no socket
  bool ended = false;

  int wake = -1;  // eventfd: Stop wakes the poll
  int listenSocket = -1;
  std::vector<Querier> queriers;
};

void IdentServer::Core::CloseSockets() {
  // Only the numbers: a querier's text may be in a delivery at this moment.
  if (listenSocket >= 0) ::close(listenSocket);
  listenSocket = -1;
  for (Querier& querier : queriers) {
    if (querier.fd >= 0) ::close(querier.fd);
    querier.fd = -1;
  }
}

bool IdentServer::Core::Deliver(IrcEvent& event) {
  {
    std::lock_guard guard(mutex);
    if (stopping) return false;
    delivering = true;
  }
  if (events != nullptr) events->Deliver(event);
  std::lock_guard guard(mutex);
  delivering = false;
  changed.notify_all();
  return !stopping;
}

std::string IdentServer::Core::ReplyFor(const char* query) const {
  int first = 0, second = 0;
  std::u16string reply;
  if (!ParseQuery(query, first, second)) {
    reply = FormatText(std::u16string_view(u"%i, %i : ERROR : INVALID-PORT"), first, second);
  } else if (PortPair(static_cast<uint16_t>(first), static_cast<uint16_t>(second)) !=
             connection.load()) {
    reply = FormatText(std::u16string_view(u"%i, %i : ERROR : NO-USER"), first, second);
  } else {
    reply = FormatText(std::u16string_view(u"%i, %i : USERID : %s : %s"), first, second, system,
                       userId);
  }
  std::string bytes;
  if (!EncodeText(reply, 0, bytes)) bytes = Utf16ToUtf8(reply);
  return bytes;
}

void IdentServer::Core::Run(uint16_t port) {
  // One dual-stack socket answers on whichever family the IRC connection uses; a system
  // without IPv6 gets an IPv4 one.
  int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const bool dualStack = fd >= 0;
  if (!dualStack) fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  bool bound = false;
  if (fd >= 0) {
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
      any.sin6_port = htons(port);
      length = sizeof any;
    } else {
      auto& any = reinterpret_cast<sockaddr_in&>(address);
      any.sin_family = AF_INET;
      any.sin_addr.s_addr = htonl(INADDR_ANY);
      any.sin_port = htons(port);
      length = sizeof any;
    }
    bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
            ::listen(fd, static_cast<int>(kIdentMaxConnections)) == 0;
  }
  {
    std::lock_guard guard(mutex);
    listenSocket = fd;
    listening = bound && !stopping;
    bindDone = true;
    changed.notify_all();
  }
  if (listening) Serve();

  std::lock_guard guard(mutex);
  CloseSockets();
  queriers.clear();
  listening = false;
  ended = true;
  changed.notify_all();
}

void IdentServer::Core::Serve() {
  std::vector<pollfd> waiting;
  for (;;) {
    const auto now = Clock::now();
    // Whole queries that waited for the connection are answered once it is known (or given
    // up on, or their time is up).
    for (Querier& querier : queriers) {
      if (querier.whole && (!expecting.load() || querier.deadline <= now)) {
        if (!Answer(querier)) return;
      }
    }
    // Silent queriers whose time is up go without a word.
    std::erase_if(queriers, [&](const Querier& querier) {
      if (querier.fd >= 0 && querier.deadline > now) return false;
      if (querier.fd >= 0) ::close(querier.fd);
      return true;
    });
    int timeout = -1;
    for (const Querier& querier : queriers) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(querier.deadline - now).count();
      int wait = static_cast<int>(left);
      if (querier.whole) wait = std::min(wait, kWaitingQueryPollMs);
      timeout = timeout < 0 ? wait : std::min(timeout, wait);
    }

    waiting.clear();
    waiting.push_back({wake, POLLIN, 0});
    // At the cap, further queriers wait in the listen backlog.
    waiting.push_back({queriers.size() < kIdentMaxConnections ? listenSocket : -1, POLLIN, 0});
    for (const Querier& querier : queriers) {
      waiting.push_back({querier.whole ? -1 : querier.fd, POLLIN, 0});
    }
    if (::poll(waiting.data(), waiting.size(), timeout) < 0 && errno != EINTR) return;
    {
      std::lock_guard guard(mutex);
      if (stopping) return;
    }

    // Readable queriers first: the vector grows below, and `waiting` follows its old order.
    std::vector<Querier> kept;
    for (size_t i = 0; i < queriers.size(); ++i) {
      bool stopped = false;
      if (waiting[i + 2].revents == 0 || Read(queriers[i], stopped)) {
        kept.push_back(std::move(queriers[i]));
      }
      if (stopped) return;
    }
    queriers = std::move(kept);

    if (waiting[1].revents & POLLIN) {
      while (queriers.size() < kIdentMaxConnections) {
        const int client = ::accept4(listenSocket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) break;  // nothing more waiting (or it went away meanwhile)
        queriers.push_back(
            {client, Clock::now() + std::chrono::seconds(kIdentIdleSeconds), std::string()});
      }
    }
  }
}

bool IdentServer::Core::Read(Querier& querier, bool& stopped) {
  char buffer[kQueryBytes];
  const size_t room = kQueryBytes - querier.query.size();
  ssize_t got;
  do {
    got = ::recv(querier.fd, buffer, room, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
  if (got > 0) querier.query.append(buffer, static_cast<size_t>(got));
  const bool whole = querier.query.find('\n') != std::string::npos ||
                     querier.query.size() == kQueryBytes || (got == 0 && !querier.query.empty());
  if (whole) {
    if (expecting.load()) {
      querier.whole = true;
      return true;
    }
    if (!Answer(querier)) stopped = true;
    return false;
  }
  if (got > 0) return true;
  ::close(querier.fd);  // closed, or failed, before a whole query
  querier.fd = -1;
  return false;
}

bool IdentServer::Core::Answer(Querier& querier) {
  IrcEvent request;
  request.type = EvIdentRequest;
  request.rawText = querier.query.c_str();
  if (!Deliver(request)) return false;

  const std::string reply = ReplyFor(querier.query.c_str());
  SendAll(querier.fd, reply + "\r\n");
  ::close(querier.fd);
  querier.fd = -1;

  IrcEvent answered;
  answered.type = EvIdentReply;
  answered.rawText = reply.c_str();
  return Deliver(answered);
}

IdentServer::IdentServer(std::u16string userId, std::u16string system, int32_t port,
                         IrcEventSink* events)
    : port_(port), core_(std::make_shared<Core>(std::move(userId), std::move(system), events)) {}

IdentServer::~IdentServer() { Stop(); }

void IdentServer::Start() {
  std::unique_lock guard(core_->mutex);
  if (thread_.joinable() || core_->stopping) return;
  core_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (core_->wake < 0) {
    core_->bindDone = core_->ended = true;
    return;
  }
  thread_ = std::thread([core = core_, port = Port()] { core->Run(port); });
  core_->changed.wait(guard, [this] { return core_->bindDone; });
}

void IdentServer::Stop() {
  bool ended;
  {
    std::unique_lock guard(core_->mutex);
    core_->stopping = true;
    if (core_->wake >= 0) {
      const uint64_t one = 1;
      (void)!::write(core_->wake, &one, sizeof one);
    }
    // A delivery in progress returns at once when the UI serves it or has shut its port down.
    // One that does not (Stop called on the very thread that would serve it) is not waited for
    // beyond a short while.
    const auto deadline = Clock::now() + kStopWaitsForADelivery;
    while (thread_.joinable() && !core_->ended) {
      if (!core_->delivering) {
        core_->changed.wait(guard);
      } else if (core_->changed.wait_until(guard, deadline) == std::cv_status::timeout &&
                 core_->delivering) {
        // The thread touches no socket again once its delivery returns.
        core_->CloseSockets();
        break;
      }
    }
    ended = core_->ended;
  }
  if (!thread_.joinable()) return;
  if (ended) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

bool IdentServer::Listening() const {
  std::lock_guard guard(core_->mutex);
  return core_->listening;
}

bool IdentServer::Ended() const {
  std::lock_guard guard(core_->mutex);
  return core_->ended;
}

void IdentServer::SetConnection(uint16_t localPort, uint16_t remotePort) {
  core_->connection = PortPair(localPort, remotePort);
  core_->expecting = false;
}

void IdentServer::ClearConnection() {
  core_->connection = 0;
  core_->expecting = false;
}

void IdentServer::ExpectConnection() { core_->expecting = true; }

std::string IdentServer::ReplyFor(const char* query) const { return core_->ReplyFor(query); }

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
