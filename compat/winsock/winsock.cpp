// Winsock 2 stand-in over POSIX UDP sockets.
#define LARK_WINSOCK_IMPL
#include "compat/winsock/winsock2.hpp"

namespace {
// Winsock's values, captured before the POSIX headers define macros of the same names.
constexpr int kWsAfInet = lark_winsock::AF_INET;
// The Winsock numbers can differ from the platform's, as with SO_BROADCAST, so arguments are
// checked against these copies and the system calls get the POSIX macros.
constexpr int kWsSockDgram = lark_winsock::SOCK_DGRAM;
constexpr int kWsSolSocket = lark_winsock::SOL_SOCKET;
constexpr int kWsSoBroadcast = lark_winsock::SO_BROADCAST;
constexpr long kWsFionbio = lark_winsock::FIONBIO;
}  // namespace

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// Some C libraries make these macros; the Winsock functions below take their names.
#undef htons
#undef ntohs
#undef htonl
#undef ntohl

namespace lark_winsock {
namespace {

// Guards changes to the counters, switches and filter below. It is not recursive, so code that
// holds it must not call Started or any of the public functions that lock it.
std::mutex gMutex;
// WSAStartup calls not yet matched by WSACleanup: after two starts and one cleanup it is 1 and
// socket still works.
int gStartups = 0;
bool gFailStartup = false;
bool gLoopbackOnly = false;
int gRefused = 0;
SendFilter gFilter = nullptr;
void* gFilterUser = nullptr;
// Kept per thread, as Winsock does. A successful call does not clear it, so it means something
// just after a failure.
thread_local int gLastError = 0;

// Records the code and gives the failure value in one step. socket and gethostbyname report
// failure with other values and therefore set gLastError themselves.
int Fail(int code) {
  gLastError = code;
  return SOCKET_ERROR;
}

// Errors without a case of their own end up as WSAEINVAL. Pass errno straight after the failed
// call, before anything else can change it.
int MapErrno(int e) {
  switch (e) {
    case EWOULDBLOCK: return WSAEWOULDBLOCK;
    case EACCES: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EBADF:
    case ENOTSOCK: return WSAENOTSOCK;
    case EADDRINUSE: return WSAEADDRINUSE;
    case ENETUNREACH: return WSAENETUNREACH;
    default: return WSAEINVAL;
  }
}

bool Started() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gStartups > 0;
}

// Our sockaddr_in and the POSIX one, field by field.
::sockaddr_in ToPosix(const lark_winsock::sockaddr_in& a) {
  ::sockaddr_in p{};
  // Port and address are in network byte order in both structures, so they are copied without a
  // swap.
  p.sin_family = AF_INET;
  p.sin_port = a.sin_port;
  p.sin_addr.s_addr = a.sin_addr.s_addr;
  return p;
}

lark_winsock::sockaddr_in FromPosix(const ::sockaddr_in& p) {
  lark_winsock::sockaddr_in a{};
  a.sin_family = short(kWsAfInet);
  a.sin_port = p.sin_port;
  a.sin_addr.s_addr = p.sin_addr.s_addr;
  return a;
}

// Null, too short and non-IPv4 addresses all give false, which bind and sendto report as
// WSAEFAULT. The out parameter is written only on success.
bool ReadAddress(const sockaddr* name, int namelen, lark_winsock::sockaddr_in* out) {
  if (!name || namelen < int(sizeof(lark_winsock::sockaddr_in))) return false;
  const auto* in = reinterpret_cast<const lark_winsock::sockaddr_in*>(name);
  if (in->sin_family != kWsAfInet) return false;
  *out = *in;
  return true;
}

bool IsLoopback(ULONG networkOrder) { return (networkOrder & 0xff) == 127; }  // first octet

// The last step of both sendto and RawSendTo, so a datagram that a filter held back and sends
// later still meets the loopback rule.
int PlainSend(SOCKET s, const char* buf, int len, const lark_winsock::sockaddr_in& to) {
  if (gLoopbackOnly && !IsLoopback(to.sin_addr.s_addr)) {
    std::lock_guard<std::mutex> lock(gMutex);
    gRefused++;
    return Fail(WSAEACCES);
  }
  ::sockaddr_in p = ToPosix(to);
  ssize_t n = ::sendto(int(s), buf, size_t(len), MSG_NOSIGNAL, reinterpret_cast<const ::sockaddr*>(&p), sizeof(p));
  if (n < 0) return Fail(MapErrno(errno));
  return int(n);
}

}  // namespace

// The error code is the return value and gLastError stays as it was, since WSAGetLastError is not
// meant to be used for a failed start.
int WSAStartup(WORD version, WSADATA* data) {
  if (!data) return WSAEFAULT;
  std::lock_guard<std::mutex> lock(gMutex);
  if (gFailStartup) return WSASYSNOTREADY;
  // The major version is in the low byte: 0x0202 gives 2 and passes, 0x0100 gives 0 and is
  // refused.
  if ((version & 0xff) < 1) return WSAVERNOTSUPPORTED;
  std::memset(data, 0, sizeof(*data));
  data->wVersion = version;
  data->wHighVersion = MAKEWORD(2, 2);
  std::strcpy(data->szDescription, "POSIX UDP");
  std::strcpy(data->szSystemStatus, "Running");
  // The largest IPv4 UDP payload: 65535 less 20 bytes of IP header and 8 of UDP header.
  data->iMaxUdpDg = 65507;
  gStartups++;
  return 0;
}

// Lowers the count and nothing more; sockets that are still open stay open until closesocket.
int WSACleanup() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gStartups == 0) return Fail(WSANOTINITIALISED);
  gStartups--;
  return 0;
}

int WSAGetLastError() { return gLastError; }

SOCKET socket(int family, int type, int protocol) {
  if (!Started()) {
    gLastError = WSANOTINITIALISED;
    return INVALID_SOCKET;
  }
  if (family != kWsAfInet || type != kWsSockDgram || (protocol != 0 && protocol != IPPROTO_UDP)) {
    gLastError = WSAEINVAL;
    return INVALID_SOCKET;
  }
  // SOCK_CLOEXEC keeps the descriptor from being inherited by a program started with exec.
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    gLastError = MapErrno(errno);
    return INVALID_SOCKET;
  }
  // The handle is the descriptor itself, so 0 is a valid socket; test for failure with
  // INVALID_SOCKET.
  return SOCKET(fd);
}

int closesocket(SOCKET s) {
  if (s == INVALID_SOCKET || ::close(int(s)) != 0) return Fail(WSAENOTSOCK);
  return 0;
}

int bind(SOCKET s, const sockaddr* name, int namelen) {
  lark_winsock::sockaddr_in a;
  if (!ReadAddress(name, namelen, &a)) return Fail(WSAEFAULT);
  ::sockaddr_in p = ToPosix(a);
  if (::bind(int(s), reinterpret_cast<const ::sockaddr*>(&p), sizeof(p)) != 0) return Fail(MapErrno(errno));
  return 0;
}

// namelen works both ways: it must come in as at least 16 and is set to 16 on success. After a
// bind to port 0 this is how the chosen port is found.
int getsockname(SOCKET s, sockaddr* name, int* namelen) {
  if (!name || !namelen || *namelen < int(sizeof(lark_winsock::sockaddr_in))) return Fail(WSAEFAULT);
  ::sockaddr_in p{};
  socklen_t len = sizeof(p);
  if (::getsockname(int(s), reinterpret_cast<::sockaddr*>(&p), &len) != 0) return Fail(MapErrno(errno));
  *reinterpret_cast<lark_winsock::sockaddr_in*>(name) = FromPosix(p);
  *namelen = int(sizeof(lark_winsock::sockaddr_in));
  return 0;
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
  if (level != kWsSolSocket || optname != kWsSoBroadcast) return Fail(WSAEINVAL);
  if (!optval || optlen < 1) return Fail(WSAEFAULT);
  int on = 0;
  // Four bytes or more are read as an int; a shorter option counts by its first byte, so a
  // one-byte true works as well.
  if (optlen >= int(sizeof(int))) std::memcpy(&on, optval, sizeof(int));
  else on = optval[0];
  on = on ? 1 : 0;
  if (::setsockopt(int(s), SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0) return Fail(MapErrno(errno));
  return 0;
}

int sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen) {
  (void)flags;
  lark_winsock::sockaddr_in a;
  if (!buf || len < 0 || !ReadAddress(to, tolen, &a)) return Fail(WSAEFAULT);
  SendFilter filter;
  void* user;
  {
    // The pair is copied under the lock and the filter is called after it is released, so a filter
    // may call RawSendTo or SetSendFilter without a deadlock.
    std::lock_guard<std::mutex> lock(gMutex);
    filter = gFilter;
    user = gFilterUser;
  }
  // Checked ahead of the filter, so a refused datagram is not shown to it.
  if (gLoopbackOnly && !IsLoopback(a.sin_addr.s_addr)) return PlainSend(s, buf, len, a);  // refused there
  // A datagram the filter took over is reported as sent in full, even if the filter drops it.
  if (filter && filter(user, s, buf, len, a)) return len;
  return PlainSend(s, buf, len, a);
}

// Meant for use inside a filter, where sendto would call the filter again.
int RawSendTo(SOCKET s, const char* buf, int len, const sockaddr_in& to) { return PlainSend(s, buf, len, to); }

int recvfrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen) {
  (void)flags;
  if (!buf || len < 0) return Fail(WSAEFAULT);
  ::sockaddr_in p{};
  socklen_t plen = sizeof(p);
  ssize_t n = ::recvfrom(int(s), buf, size_t(len), 0, reinterpret_cast<::sockaddr*>(&p), &plen);
  if (n < 0) return Fail(MapErrno(errno));
  // Without room for the address the sender is left out, but the datagram is still delivered. A
  // result of 0 is an empty datagram, not an error.
  if (from && fromlen && *fromlen >= int(sizeof(lark_winsock::sockaddr_in))) {
    *reinterpret_cast<lark_winsock::sockaddr_in*>(from) = FromPosix(p);
    *fromlen = int(sizeof(lark_winsock::sockaddr_in));
  }
  return int(n);
}

int ioctlsocket(SOCKET s, long cmd, ULONG* argp) {
  if (cmd != kWsFionbio) return Fail(WSAEINVAL);
  if (!argp) return Fail(WSAEFAULT);
  // The current flags are read first so that the other status flags survive the change.
  int flags = ::fcntl(int(s), F_GETFL, 0);
  if (flags < 0) return Fail(MapErrno(errno));
  flags = *argp ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (::fcntl(int(s), F_SETFL, flags) != 0) return Fail(MapErrno(errno));
  return 0;
}

hostent* gethostbyname(const char* name) {
  // One result per thread, valid until the next call, as with Winsock.
  thread_local hostent entry;
  thread_local char nameBuf[257];
  thread_local in_addr addrs[8];
  // One entry more than addrs, for the null pointer that ends the list.
  thread_local char* addrList[9];
  thread_local char* aliases[1];
  if (!name) {
    gLastError = WSAEFAULT;
    return nullptr;
  }
  std::vector<ULONG> found;
  ::in_addr dotted{};
  // Dotted text passes even in loopback-only mode; the address is then checked when something is
  // sent to it.
  if (::inet_pton(AF_INET, name, &dotted) == 1) {
    found.push_back(dotted.s_addr);
  } else {
    if (gLoopbackOnly && std::strcmp(name, "localhost") != 0) {
      std::lock_guard<std::mutex> lock(gMutex);
      gRefused++;
      gLastError = WSAHOST_NOT_FOUND;
      return nullptr;
    }
    ::addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_DGRAM;
    ::addrinfo* list = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &list) != 0 || !list) {
      gLastError = WSAHOST_NOT_FOUND;
      return nullptr;
    }
    // The limit of 8 keeps the copy below inside addrs.
    for (::addrinfo* ai = list; ai && found.size() < 8; ai = ai->ai_next)
      if (ai->ai_family == AF_INET && ai->ai_addrlen >= sizeof(::sockaddr_in))
        found.push_back(reinterpret_cast<const ::sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(list);
    if (found.empty()) {
      gLastError = WSAHOST_NOT_FOUND;
      return nullptr;
    }
  }
  std::strncpy(nameBuf, name, sizeof(nameBuf) - 1);
  // strncpy writes no terminator when the name fills the buffer.
  nameBuf[sizeof(nameBuf) - 1] = 0;
  for (size_t i = 0; i < found.size(); i++) {
    addrs[i].s_addr = found[i];
    addrList[i] = reinterpret_cast<char*>(&addrs[i]);
  }
  addrList[found.size()] = nullptr;
  aliases[0] = nullptr;
  entry.h_name = nameBuf;
  entry.h_aliases = aliases;
  entry.h_addrtype = short(kWsAfInet);
  entry.h_length = 4;
  entry.h_addr_list = addrList;
  return &entry;
}

ULONG inet_addr(const char* text) {
  ::in_addr a{};
  if (!text || ::inet_pton(AF_INET, text, &a) != 1) return INADDR_NONE;
  return a.s_addr;
}

char* inet_ntoa(in_addr address) {
  thread_local char text[16];
  ::in_addr a{};
  a.s_addr = address.s_addr;
  if (!::inet_ntop(AF_INET, &a, text, sizeof(text))) text[0] = 0;
  return text;
}

// Network byte order is big-endian; the host is little-endian.
WORD htons(WORD v) { return WORD((v >> 8) | (v << 8)); }
WORD ntohs(WORD v) { return htons(v); }
// Reverses the four bytes: 0x7F000001 becomes 0x0100007F. The swap undoes itself, which is why
// ntohl can call it.
ULONG htonl(ULONG v) { return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24); }
ULONG ntohl(ULONG v) { return htonl(v); }

void SetLoopbackOnly(bool on) {
  std::lock_guard<std::mutex> lock(gMutex);
  gLoopbackOnly = on;
}

// The count runs on for the life of the process; switching loopback-only mode does not reset it,
// so compare it with an earlier reading.
int RefusedCount() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gRefused;
}

void SetStartupFailure(bool on) {
  std::lock_guard<std::mutex> lock(gMutex);
  gFailStartup = on;
}

// Both values change under one lock, so sendto cannot pair a filter with another filter's user
// pointer. A send already under way may still call the old filter after this returns, so its user
// data must outlive that call. Null removes the filter.
void SetSendFilter(SendFilter filter, void* user) {
  std::lock_guard<std::mutex> lock(gMutex);
  gFilter = filter;
  gFilterUser = user;
}

}  // namespace lark_winsock
