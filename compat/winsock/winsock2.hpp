// Winsock 2 stand-in over POSIX UDP sockets: only the calls the network layer uses.
//
// The declarations live in namespace lark_winsock and are made visible globally, so code written against
// Winsock compiles unchanged. The implementation file defines LARK_WINSOCK_IMPL to keep them out of the
// global namespace, where the POSIX names of the same spelling live.
#pragma once

#include <cstdint>

#include "compat/win32/types.hpp"

namespace lark_winsock {

using SOCKET = uintptr_t;
constexpr SOCKET INVALID_SOCKET = ~SOCKET(0);
constexpr int SOCKET_ERROR = -1;

constexpr int AF_INET = 2;
constexpr int SOCK_DGRAM = 2;
constexpr int IPPROTO_UDP = 17;
constexpr int SOL_SOCKET = 0xffff;
constexpr int SO_BROADCAST = 0x0020;
constexpr long FIONBIO = long(0x8004667Eu);
constexpr ULONG INADDR_ANY = 0x00000000;
constexpr ULONG INADDR_NONE = 0xffffffff;
constexpr ULONG INADDR_BROADCAST = 0xffffffff;

constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSASYSNOTREADY = 10091;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;

constexpr WORD MAKEWORD(BYTE low, BYTE high) { return WORD(low | (WORD(high) << 8)); }

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[257];
  char szSystemStatus[129];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
};
using LPWSADATA = WSADATA*;

// Address in network byte order.
struct in_addr {
  ULONG s_addr;
};

struct sockaddr {
  WORD sa_family;
  char sa_data[14];
};

struct sockaddr_in {
  short sin_family;
  WORD sin_port;  // network byte order
  in_addr sin_addr;
  char sin_zero[8];
};
static_assert(sizeof(sockaddr_in) == 16 && sizeof(sockaddr) == 16);

struct hostent {
  char* h_name;
  char** h_aliases;
  short h_addrtype;
  short h_length;
  char** h_addr_list;
};

int WSAStartup(WORD version, WSADATA* data);
int WSACleanup();
int WSAGetLastError();

SOCKET socket(int family, int type, int protocol);
int closesocket(SOCKET s);
int bind(SOCKET s, const sockaddr* name, int namelen);
int getsockname(SOCKET s, sockaddr* name, int* namelen);
int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);
int sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen);
int recvfrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen);
// FIONBIO: *argp non-zero makes the socket non-blocking (recvfrom then fails with WSAEWOULDBLOCK).
int ioctlsocket(SOCKET s, long cmd, ULONG* argp);

// Dotted text needs no look-up; any other name is resolved to its IPv4 addresses.
hostent* gethostbyname(const char* name);
ULONG inet_addr(const char* text);
char* inet_ntoa(in_addr address);

WORD htons(WORD v);
WORD ntohs(WORD v);
ULONG htonl(ULONG v);
ULONG ntohl(ULONG v);

// ---- controls of the stand-in (not part of Winsock) ----

// Refuses every send to an address outside 127.0.0.0/8 and every name look-up other than "localhost"
// (WSAEACCES / WSAHOST_NOT_FOUND), counting the refusals. Tests switch it on.
void SetLoopbackOnly(bool on);
int RefusedCount();

// Makes the next WSAStartup calls fail with WSASYSNOTREADY while set.
void SetStartupFailure(bool on);

// A send filter sees every datagram before it leaves; returning true means it took the datagram over
// (to drop, hold, duplicate or reorder it). RawSendTo sends past the filter.
using SendFilter = bool (*)(void* user, SOCKET s, const char* buf, int len, const sockaddr_in& to);
void SetSendFilter(SendFilter filter, void* user);
int RawSendTo(SOCKET s, const char* buf, int len, const sockaddr_in& to);

}  // namespace lark_winsock

#ifndef LARK_WINSOCK_IMPL
using namespace lark_winsock;
#endif
