/*
 * Thin wrappers over the socket calls for the listening side, and small blocking clients for
 * tests. The clients all connect through ConnectLoopback, which hands over an open descriptor that
 * its caller must close. RawExchange and RawRoundTrip close it before they return, while
 * HeldConnection keeps it until its destructor.
 */
#include "platform/socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstring>

namespace platform {

void SetListenOptions(SocketHandle socket) {
  int yes = 1;
  setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

void RaiseListenBacklog(SocketHandle socket, int backlog) { ::listen(static_cast<int>(socket), backlog); }

std::string LastSocketError() { return std::strerror(errno); }

namespace {

// A socket connected to 127.0.0.1:port whose reads wait at most 10 s; -1 when
// no connection was made.
int ConnectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  // Set after connecting, and it bounds each recv separately, not the exchange as a whole.
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

}  // namespace

std::string RawExchange(int port, const std::string& request, std::size_t zeros) {
  const int fd = ConnectLoopback(port);
  if (fd < 0) return "connect failed";
  (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  const std::string chunk(1 << 20, '\0');
  for (std::size_t sent = 0; sent < zeros; sent += chunk.size()) {
    // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE, which
    // would end the test process. The last chunk is cut to fit: for 2.5 MiB of zeros the calls ask
    // for 1, 1 and 0.5 MiB.
    if (::send(fd, chunk.data(), std::min(chunk.size(), zeros - sent), MSG_NOSIGNAL) <= 0) break;
  }
  char buf[4096];
  const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
  ::close(fd);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

RawAnswer RawRoundTrip(int port, const std::string& request) {
  const int fd = ConnectLoopback(port);
  if (fd < 0) return {"connect failed", false};
  (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  RawAnswer answer{"", false};
  char buf[65536];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) {
      answer.bytes.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    // A reset counts as closed too; a timeout sets EAGAIN and leaves this false.
    answer.closed = n == 0 || errno == ECONNRESET;
    break;
  }
  ::close(fd);
  return answer;
}

HeldConnection::HeldConnection(int port, const std::string& bytes) {
  const int fd = ConnectLoopback(port);
  if (fd < 0) return;
  (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  handle_ = static_cast<std::uintptr_t>(fd);
  connected_ = true;
}

HeldConnection::~HeldConnection() {
  // connected_ decides, not the handle's value, since 0 is both the field's default and a valid
  // descriptor.
  if (connected_) ::close(static_cast<int>(handle_));
}

}  // namespace platform
