/*
 * The Winsock side of the socket helpers. The two option setters and LastSocketError use Winsock
 * as the caller has already started it, whereas each test client takes its own WSAStartup
 * reference, so it also works in a process that has not. Winsock counts these references, and
 * every successful start is paired with one WSACleanup. The one-shot calls do this through a local
 * guard, HeldConnection through its destructor.
 */
#include "platform/socket.h"

#include <winsock2.h>

#include <algorithm>

#include "platform/utf16_win32.h"

namespace platform {

void SetListenOptions(SocketHandle socket) {
  BOOL yes = TRUE;
  setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
             reinterpret_cast<const char*>(&yes), sizeof(yes));
}

void RaiseListenBacklog(SocketHandle socket, int backlog) { ::listen(static_cast<SOCKET>(socket), backlog); }

std::string LastSocketError() { return ErrorText(static_cast<unsigned long>(WSAGetLastError())); }

namespace {

// A socket connected to 127.0.0.1:port whose reads wait at most 10 s;
// INVALID_SOCKET when no connection was made. REQUIRES: WSAStartup done.
SOCKET ConnectLoopback(int port) {
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return INVALID_SOCKET;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  // Windows takes this timeout as a DWORD of milliseconds, not as a timeval.
  const DWORD timeoutMs = 10000;
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs);
  return s;
}

}  // namespace

std::string RawExchange(int port, const std::string& request, std::size_t zeros) {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return "connect failed";
  // Gives the Winsock reference back on every return below, including a failed connect. It runs
  // after closesocket, which still needs Winsock started.
  struct Cleanup {
    ~Cleanup() { WSACleanup(); }
  } cleanup;
  const SOCKET s = ConnectLoopback(port);
  if (s == INVALID_SOCKET) return "connect failed";
  (void)::send(s, request.data(), static_cast<int>(request.size()), 0);
  const std::string chunk(1 << 20, '\0');
  for (std::size_t sent = 0; sent < zeros; sent += chunk.size()) {
    // send takes an int length; the cap of one chunk (1 MiB) keeps the cast within range however
    // large zeros is.
    const int n = static_cast<int>(std::min(chunk.size(), zeros - sent));
    if (::send(s, chunk.data(), n, 0) <= 0) break;
  }
  char buf[4096];
  const int n = ::recv(s, buf, sizeof buf, 0);
  closesocket(s);
  // Both an orderly close (0) and an error or timeout (SOCKET_ERROR, -1) come out as an empty
  // string.
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

RawAnswer RawRoundTrip(int port, const std::string& request) {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return {"connect failed", false};
  struct Cleanup {
    ~Cleanup() { WSACleanup(); }
  } cleanup;
  const SOCKET s = ConnectLoopback(port);
  if (s == INVALID_SOCKET) return {"connect failed", false};
  (void)::send(s, request.data(), static_cast<int>(request.size()), 0);
  RawAnswer answer{"", false};
  char buf[65536];
  for (;;) {
    const int n = ::recv(s, buf, sizeof buf, 0);
    if (n > 0) {
      answer.bytes.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    // The error must be read before closesocket, which may replace it. A timeout gives
    // WSAETIMEDOUT and leaves closed false.
    answer.closed = n == 0 || WSAGetLastError() == WSAECONNRESET;
    break;
  }
  closesocket(s);
  return answer;
}

HeldConnection::HeldConnection(int port, const std::string& bytes) {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return;
  const SOCKET s = ConnectLoopback(port);
  if (s == INVALID_SOCKET) {
    // connected_ stays false on this path, so the destructor will do nothing and the reference has
    // to be returned here.
    WSACleanup();
    return;
  }
  (void)::send(s, bytes.data(), static_cast<int>(bytes.size()), 0);
  // From here the object owns both the socket and the Winsock reference; copying is deleted in the
  // class, so they are released once.
  handle_ = static_cast<std::uintptr_t>(s);
  connected_ = true;
}

HeldConnection::~HeldConnection() {
  if (!connected_) return;
  // The socket goes first, as the cleanup may drop the last Winsock reference.
  closesocket(static_cast<SOCKET>(handle_));
  WSACleanup();
}

}  // namespace platform
