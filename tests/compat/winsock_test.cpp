// Winsock stand-in: start-up, UDP on the loopback, addresses, and the stand-in's own controls.
#include <gtest/gtest.h>

#include <cstring>

#include "compat/winsock/winsock2.hpp"

namespace {

class Winsock : public ::testing::Test {
 protected:
  // The guard is set before sockets are started. Each successful WSAStartup here is paired with
  // the WSACleanup in TearDown.
  void SetUp() override {
    SetLoopbackOnly(true);
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 0));
  }
  // Sockets are closed while Winsock is still started, and the cleanup comes after them.
  void TearDown() override {
    for (SOCKET s : open_) closesocket(s);
    EXPECT_EQ(WSACleanup(), 0);
  }
  // Records the socket in open_, so tests do not close it themselves.
  SOCKET Udp() {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    EXPECT_NE(s, INVALID_SOCKET);
    open_.push_back(s);
    return s;
  }
  // Takes the port in host order and stores it in network order, as sockaddr_in requires.
  static sockaddr_in Loopback(WORD port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    return a;
  }
  // Asks the socket for its own port, which is how a test learns the number the system chose after
  // a bind to port 0.
  static WORD PortOf(SOCKET s) {
    sockaddr_in a{};
    int len = sizeof(a);
    EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
    return ntohs(a.sin_port);
  }
  std::vector<SOCKET> open_;
};

// Does not use the fixture, whose SetUp would already have started Winsock.
TEST(WinsockStartup, SocketsNeedStartupAndCleanupPairsWithIt) {
  EXPECT_EQ(socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  WSADATA data;
  SetStartupFailure(true);
  EXPECT_EQ(WSAStartup(MAKEWORD(2, 0), &data), WSASYSNOTREADY);
  SetStartupFailure(false);
  // Starts are counted. After two starts and one cleanup a socket can still be made; the second
  // cleanup ends it and a third has nothing to undo. The failed start above must not count.
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  EXPECT_EQ(WSACleanup(), 0);
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  EXPECT_NE(s, INVALID_SOCKET);
  EXPECT_EQ(closesocket(s), 0);
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
}

TEST_F(Winsock, DatagramsTravelTheLoopbackWithTheirSender) {
  SOCKET a = Udp(), b = Udp();
  // Port 0 lets the system pick a free one, so the test does not depend on a fixed port.
  // INADDR_ANY also accepts what arrives over the loopback.
  sockaddr_in any = Loopback(0);
  any.sin_addr.s_addr = INADDR_ANY;
  ASSERT_EQ(bind(a, reinterpret_cast<sockaddr*>(&any), sizeof(any)), 0);
  WORD port = PortOf(a);
  ASSERT_NE(port, 0);
  // Without non-blocking mode the receive on the empty socket below would wait forever.
  ULONG on = 1;
  ASSERT_EQ(ioctlsocket(a, FIONBIO, &on), 0);

  char buf[64];
  sockaddr_in from{};
  int fromLen = sizeof(from);
  EXPECT_EQ(recvfrom(a, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &fromLen), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

  sockaddr_in to = Loopback(port);
  EXPECT_EQ(sendto(b, "hello", 5, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 5);
  ASSERT_EQ(recvfrom(a, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &fromLen), 5);
  EXPECT_EQ(std::memcmp(buf, "hello", 5), 0);
  EXPECT_EQ(from.sin_family, AF_INET);
  // b was not bound explicitly. Sending gave it a port, and the receiver must see that same one.
  EXPECT_EQ(ntohs(from.sin_port), PortOf(b));
  EXPECT_STREQ(inet_ntoa(from.sin_addr), "127.0.0.1");

  int yes = 1;
  EXPECT_EQ(setsockopt(a, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&yes), sizeof(yes)), 0);
  EXPECT_EQ(setsockopt(a, SOL_SOCKET, 0x1234, reinterpret_cast<const char*>(&yes), sizeof(yes)), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}

TEST_F(Winsock, AddressesAndByteOrder) {
  // The expected values are those of a little-endian machine: the bytes 12 34 swap to 34 12.
  EXPECT_EQ(htons(0x1234), 0x3412);
  EXPECT_EQ(ntohl(0x12345678u), 0x78563412u);
  EXPECT_EQ(inet_addr("1.2.3.4"), 0x04030201u);
  EXPECT_EQ(inet_addr("1.2.3.400"), INADDR_NONE);
  EXPECT_EQ(inet_addr("host"), INADDR_NONE);
  in_addr a;
  a.s_addr = 0x0100007Fu;
  EXPECT_STREQ(inet_ntoa(a), "127.0.0.1");

  // The counter runs on across tests, so the check below compares with this starting value.
  int refused = RefusedCount();
  hostent* e = gethostbyname("10.20.30.40");  // dotted text: no look-up
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->h_addrtype, AF_INET);
  EXPECT_EQ(e->h_length, 4);
  // The bytes 0A 14 1E 28 lie in memory in network order and read as 0x281E140A on a little-endian
  // machine.
  EXPECT_EQ(reinterpret_cast<in_addr*>(e->h_addr_list[0])->s_addr, 0x281E140Au);
  EXPECT_EQ(e->h_addr_list[1], nullptr);
  EXPECT_EQ(gethostbyname("somewhere.invalid"), nullptr);  // refused without asking anyone
  EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
  EXPECT_EQ(RefusedCount(), refused + 1);
}

struct Seen {
  int count = 0;
  sockaddr_in last{};
};

bool Swallow(void* user, SOCKET, const char*, int, const sockaddr_in& to) {
  auto* seen = static_cast<Seen*>(user);
  seen->count++;
  seen->last = to;
  return true;
}

TEST_F(Winsock, LoopbackGuardAndSendFilter) {
  SOCKET a = Udp(), b = Udp();
  sockaddr_in any = Loopback(0);
  any.sin_addr.s_addr = INADDR_ANY;
  ASSERT_EQ(bind(a, reinterpret_cast<sockaddr*>(&any), sizeof(any)), 0);
  sockaddr_in to = Loopback(PortOf(a));

  // The filter takes everything over, so that nothing could leave even if the guard failed.
  Seen seen;
  // The filter keeps a pointer to the local seen, so it must be removed before the test returns.
  SetSendFilter(Swallow, &seen);
  sockaddr_in outside = to;
  // An address from a block reserved for documentation.
  outside.sin_addr.s_addr = inet_addr("192.0.2.1");
  int refused = RefusedCount();
  EXPECT_EQ(sendto(b, "x", 1, 0, reinterpret_cast<sockaddr*>(&outside), sizeof(outside)), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEACCES);
  EXPECT_EQ(RefusedCount(), refused + 1);
  // The guard comes before the filter: a refused datagram is not handed to Swallow.
  EXPECT_EQ(seen.count, 0);

  EXPECT_EQ(sendto(b, "abc", 3, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 3);
  EXPECT_EQ(seen.count, 1);
  EXPECT_EQ(seen.last.sin_port, to.sin_port);
  SetSendFilter(nullptr, nullptr);

  ULONG on = 1;
  ioctlsocket(a, FIONBIO, &on);
  char buf[8];
  EXPECT_EQ(recvfrom(a, buf, sizeof(buf), 0, nullptr, nullptr), SOCKET_ERROR);  // swallowed
  // The receive below gets 2 bytes, which is "de"; the 3 bytes of "abc" did not reach the socket.
  EXPECT_EQ(RawSendTo(b, "de", 2, to), 2);
  EXPECT_EQ(recvfrom(a, buf, sizeof(buf), 0, nullptr, nullptr), 2);
}

}  // namespace
