// The options of the service's listening socket, and socket error texts, which
// differ between the systems' socket APIs. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// A socket as the system knows it: a descriptor on Linux, a SOCKET handle on
// Windows; both fit here.
using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

// Before the socket is bound: the address may be bound again at once after a
// restart, but no other socket, of this program or another, may share the
// port (address reuse without SO_REUSEPORT on Linux; SO_EXCLUSIVEADDRUSE on
// Windows, where SO_REUSEADDR would let another program take the port).
void SetListenOptions(SocketHandle socket);

// Listens again on a bound socket, with a longer queue of pending connections.
void RaiseListenBacklog(SocketHandle socket, int backlog);

// The text of the calling thread's last socket error (errno on Linux,
// WSAGetLastError on Windows).
std::string LastSocketError();

// For tests that speak to the service below HTTP: connects to 127.0.0.1:port,
// sends `request` and then `zeros` zero bytes (stopping when the peer closes),
// and returns the bytes of the answer's first read: empty when none came
// within 10 s or the connection closed, "connect failed" when none was made.
std::string RawExchange(int port, const std::string& request, std::size_t zeros);

struct RawAnswer {
  std::string bytes;  // everything the service sent
  bool closed;        // it closed the connection (rather than 10 s passing)
};

// For tests: connects to 127.0.0.1:port, sends `request` whole (as far as the
// peer takes it) and reads until the peer closes the connection or 10 s pass
// without a byte. "connect failed" as the bytes when no connection was made.
RawAnswer RawRoundTrip(int port, const std::string& request);

// For tests: a connection to 127.0.0.1:port that sends `bytes` and then stays
// open and silent until it is destroyed (a client that never finishes).
class HeldConnection {
 public:
  HeldConnection(int port, const std::string& bytes);
  ~HeldConnection();
  HeldConnection(const HeldConnection&) = delete;
  HeldConnection& operator=(const HeldConnection&) = delete;

  bool connected() const { return connected_; }

 private:
  std::uintptr_t handle_ = 0;
  bool connected_ = false;
};

}  // namespace platform
