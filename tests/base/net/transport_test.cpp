// UDP transport: wire formats of jobs and data packets, their checks, addresses and sockets on the loopback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tests/base/net/net_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using net_test::NetTest;

// Builds the word from single bytes, lowest first, so the result does not depend on the host's
// byte order: 44 33 22 11 gives 0x11223344.
sU32 Word(const sU8* p) { return sU32(p[0]) | sU32(p[1]) << 8 | sU32(p[2]) << 16 | sU32(p[3]) << 24; }

TEST(NetJob, WireFormatIsFiveLittleEndianWordsAndTheData) {
  sNetJob job(0x11223344, 7, -1, -2, 1, 0);
  job.Data[0] = 0xAB;
  job.Data[255] = 0xCD;
  sU8 wire[300] = {};
  sU8* w = wire;
  job.WritePacket(w);
  // WritePacket moves the caller's pointer past what it wrote: five words of 4 bytes plus 256
  // bytes of data make 276.
  EXPECT_EQ(w - wire, 276);
  EXPECT_EQ(job.GetPacketSize(), 276);
  EXPECT_EQ(Word(wire + 0), 0x11223344u);
  EXPECT_EQ(Word(wire + 4), 7u);
  EXPECT_EQ(Word(wire + 8), 0xFFFFFFFFu);
  EXPECT_EQ(Word(wire + 12), 0xFFFFFFFEu);
  EXPECT_EQ(Word(wire + 16), 1u);
  EXPECT_EQ(wire[20], 0xAB);
  EXPECT_EQ(wire[275], 0xCD);

  sNetJob back;
  const sU8* r = wire;
  // A null flag selects the storing mode. With a flag pointer, as in the next test, ReadPacket
  // compares with the object's own values instead.
  back.ReadPacket(r, nullptr);
  EXPECT_EQ(r - wire, 276);
  EXPECT_EQ(back.Time, 0x11223344u);
  EXPECT_EQ(back.Kind, 7u);
  EXPECT_EQ(back.Index, -1);
  EXPECT_EQ(back.Id, -2);
  EXPECT_EQ(back.Request, 1u);
  EXPECT_EQ(0, std::memcmp(back.Data, job.Data, 256));
}

TEST(NetJob, CompareChecksTheFiveWordsButNotTheData) {
  const sNetJob base(100, 4, 2, 3, 0, 0);
  struct Case {
    const char* name;
    // A plain function pointer is enough because none of the lambdas captures anything.
    void (*change)(sNetJob&);
    sU8 equal;
  } cases[] = {
      {"same", [](sNetJob&) {}, 1},
      {"data", [](sNetJob& j) { j.Data[17] = 9; }, 1},
      {"time", [](sNetJob& j) { j.Time++; }, 0},
      {"kind", [](sNetJob& j) { j.Kind++; }, 0},
      {"index", [](sNetJob& j) { j.Index++; }, 0},
      {"id", [](sNetJob& j) { j.Id++; }, 0},
      {"request", [](sNetJob& j) { j.Request = 1; }, 0},
  };
  for (const Case& c : cases) {
    sNetJob other;
    other.CopyFrom(base);
    c.change(other);
    sU8 wire[276];
    sU8* w = wire;
    other.WritePacket(w);
    const sU8* r = wire;
    // Starts at 1, so a case that expects 0 shows that ReadPacket lowered the flag on a
    // difference.
    sU8 flag = 1;
    sNetJob probe;
    probe.CopyFrom(base);
    probe.ReadPacket(r, &flag);
    EXPECT_EQ(flag, c.equal) << c.name;
    // The cursor must pass the whole job even when the comparison fails, so that a caller can go
    // on with what follows.
    EXPECT_EQ(r - wire, 276) << c.name;
    // The "data" case puts 9 into this byte on the wire, so a 0 here shows that comparing left the
    // probe's own data alone.
    EXPECT_EQ(probe.Data[17], 0) << c.name << ": compare mode must not store";
  }
}

TEST(NetJob, OnlyDatagramsOfExactly276BytesAreJobs) {
  sU8 bytes[1024] = {};
  sNetAddress from;
  sNetSetAddress("127.0.0.1", 4000, &from);
  // Takes both neighbours of 276, the next multiple of 4 (280), and the extremes 0 and 1024, so
  // neither a minimum-size check nor a rounded one would pass.
  for (sInt size : {0, 1, 275, 277, 280, 1024}) {
    sNetJob job;
    EXPECT_FALSE(sNetDecodeJob(bytes, size, from, &job)) << size;
  }
  sNetJob job;
  // Byte 4 is the low byte of the second word, so the decoded Kind is 5 while the rest stays zero.
  bytes[4] = 5;
  ASSERT_TRUE(sNetDecodeJob(bytes, 276, from, &job));
  EXPECT_EQ(job.Kind, 5u);
  // The sender comes from the address argument; the 276 bytes are used up by the five words and
  // the data and carry no address.
  EXPECT_TRUE(sNetSameAddress(job.Sender, from));
}

TEST(NetPacketData, SetSizeRoundsUpAndZeroes) {
  sNetPacketData p(5);
  p.SetSize(6);
  EXPECT_EQ(p.Size, 8u);
  // The head takes two words, stamp and size, so 8 + 8 = 16. The size counted is the rounded one,
  // not the 6 asked for.
  EXPECT_EQ(p.GetPacketSize(), 16);
  for (sU32 i = 0; i < 8; i++) EXPECT_EQ(p.Data[i], 0);
  p.SetSize(0);
  EXPECT_EQ(p.Size, 0u);
  // A size of 0 leaves no buffer at all, so Data must not be read without looking at Size first.
  EXPECT_EQ(p.Data, nullptr);
}

TEST(NetPacketData, RoundTripResizesAndCompares) {
  sNetPacketData a(77);
  a.SetSize(12);
  for (sU32 i = 0; i < 12; i++) a.Data[i] = sU8(i + 1);
  sU8 wire[64];
  sU8* w = wire;
  a.WritePacket(w);
  ASSERT_EQ(w - wire, 20);
  EXPECT_EQ(Word(wire), 77u);
  EXPECT_EQ(Word(wire + 4), 12u);

  sNetPacketData b;
  // Starts with a smaller buffer than the 12 bytes coming in, so ReadPacket has to replace it
  // before it copies.
  b.SetSize(4);
  const sU8* r = wire;
  ASSERT_TRUE(b.ReadPacket(r, 20, nullptr));
  EXPECT_EQ(r - wire, 20);
  EXPECT_EQ(b.Stamp, 77u);
  EXPECT_EQ(b.Size, 12u);
  EXPECT_EQ(b.Data[11], 12);

  // Each call starts with a fresh cursor and a raised flag. The return value is ignored because
  // the flag carries the answer.
  auto compare = [&](sNetPacketData& with) {
    const sU8* c = wire;
    sU8 flag = 1;
    with.ReadPacket(c, 20, &flag);
    return flag;
  };
  EXPECT_EQ(compare(b), 1);
  b.Data[8] = 0;
  EXPECT_EQ(compare(b), 0);
  // Puts back the original byte (index 8 holds 8 + 1), so that the stamp alone differs in the next
  // comparison.
  b.Data[8] = 9;
  b.Stamp = 1;
  EXPECT_EQ(compare(b), 0);
  // Has the right stamp but only 8 of the 12 bytes, so the difference must be found from the size,
  // without reading past the shorter buffer.
  sNetPacketData shorter(77);
  shorter.SetSize(8);
  EXPECT_EQ(compare(shorter), 0);
}

TEST(NetPacketData, SizesFromTheWireAreBoundedByTheBytesThere) {
  struct Case {
    sU32 size;
    // The byte count ReadPacket is told, apart from the 256 bytes really in the buffer. After the
    // 8-byte head, 256 leaves 248 for data, so a size of 252 must be refused.
    sInt available;
  } cases[] = {
      {252, 256},         // one word more than a job's data holds
      {0xFFFFFFF0u, 256},  // huge
      {6, 256},           // not a multiple of 4
      {8, 15},            // the bytes are not all there
      {0, 7},             // not even the head
  };
  for (const Case& c : cases) {
    sU8 wire[256] = {};
    wire[4] = sU8(c.size);
    wire[5] = sU8(c.size >> 8);
    wire[6] = sU8(c.size >> 16);
    wire[7] = sU8(c.size >> 24);
    // Gives the packet known contents, so the checks below can tell that a refused read changed
    // neither stamp, size nor data.
    sNetPacketData p(3);
    p.SetSize(4);
    p.Data[0] = 42;
    const sU8* r = wire;
    EXPECT_FALSE(p.ReadPacket(r, c.available, nullptr)) << c.size;
    // A refused read leaves the cursor where it was, which also lets the compare call below start
    // from the same place.
    EXPECT_EQ(r, wire);
    EXPECT_EQ(p.Stamp, 3u);
    EXPECT_EQ(p.Size, 4u);
    EXPECT_EQ(p.Data[0], 42);
    sU8 flag = 1;
    p.ReadPacket(r, c.available, &flag);
    // In compare mode a malformed packet counts as different rather than leaving the flag raised.
    EXPECT_EQ(flag, 0);
  }
}

TEST(NetAddress, DottedTextIsParsedStrictly) {
  struct Case {
    const char* text;
    bool ok;
    sU32 addr;
  } cases[] = {
      {"127.0.0.1", true, 0x0100007Fu},
      {"255.255.255.255", true, 0xFFFFFFFFu},
      {"0.0.0.0", true, 0},
      {"10.1.2.3", true, 0x0302010Au},
      {"256.0.0.1", false, 0},
      {"1.2.3", false, 0},
      {"1.2.3.4.5", false, 0},
      {"1..2.3", false, 0},
      {"1.2.3.4 ", false, 0},
      {"0001.2.3.4", false, 0},
      {"localhost", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    sU32 addr = 0;
    EXPECT_EQ(sNetParseDotted(c.text, &addr), c.ok) << c.text;
    // The output is checked for accepted texts only; the test promises nothing about its value
    // after a refusal.
    if (c.ok) {
      EXPECT_EQ(addr, c.addr) << c.text;
    }
  }
  sNetAddress a;
  ASSERT_TRUE(sNetSetAddress("10.1.2.3", 13435, &a));
  EXPECT_STREQ(sNetAddressText(a), "10.1.2.3");
  EXPECT_EQ(sNetAddressPort(a), 13435);
}

TEST(NetSettings, DefaultsAreTheGamesValues) {
  sNetSettings s;
  EXPECT_EQ(s.GamePort, 13435);
  EXPECT_EQ(s.ServerPort, 13691);
  sChar text[64];
  sWStrToStr(text, s.Broadcast, 64);
  EXPECT_STREQ(text, "255.255.255.255");
}

TEST(NetSettings, TheEnvironmentOverridesTheDefaults) {
  // The settings are read once, on first use: look at them in a fresh process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style starts the test program again and runs this test up to the death
  // statement, so the child sets these variables too before it first reads the settings.
  setenv("LARK_NET_GAME_PORT", "23435", 1);
  setenv("LARK_NET_SERVER_PORT", "99999", 1);  // out of range: the default stays
  setenv("LARK_NET_BROADCAST", "127.0.0.255", 1);
  setenv("LARK_NET_SERVER", "list.example", 1);
  auto check = [] {
    const sNetSettings& s = sNetGetSettings();
    sChar broadcast[64], server[128];
    sWStrToStr(broadcast, s.Broadcast, 64);
    sWStrToStr(server, s.ServerHost, 128);
    bool ok = s.GamePort == 23435 && s.ServerPort == 13691 && std::strcmp(broadcast, "127.0.0.255") == 0 &&
              std::strcmp(server, "list.example") == 0;
    // The child can only report through its exit code, so the four comparisons are folded into 0
    // or 1.
    std::exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
  // Removes the values again so that later tests in this process do not pick them up.
  unsetenv("LARK_NET_GAME_PORT");
  unsetenv("LARK_NET_SERVER_PORT");
  unsetenv("LARK_NET_BROADCAST");
  unsetenv("LARK_NET_SERVER");
}

class NetSocket : public NetTest {};

TEST_F(NetSocket, AnUnboundSocketSendsAndReceives) {
  lark_test::LogCapture log;
  {
    // Both sockets live in this inner block because the cleanup message and the stopped network
    // are checked after the last of them is gone.
    sNetListenSocket bound;
    // Port 0 lets the system choose a free port, so the test cannot collide with one in use;
    // LocalPort then tells which it was.
    ASSERT_TRUE(bound.Bind(0));
    EXPECT_EQ(bound.State, 2);
    sInt port = bound.LocalPort();
    ASSERT_GT(port, 0);

    sNetPeerSocket peer;
    EXPECT_EQ(peer.State, 1);
    ASSERT_TRUE(peer.Resolve(u"127.0.0.1", port));
    sU8 hello[5] = {1, 2, 3, 4, 5};
    EXPECT_TRUE(peer.SendTo(hello, 5));
    EXPECT_EQ(peer.PacketsSent, 1u);

    // Receive moves waiting datagrams from the system into the socket's list, and NextPacket takes
    // them from there one at a time.
    bound.Receive();
    ASSERT_EQ(bound.PendingCount(), 1);
    sNetDatagram d;
    ASSERT_TRUE(bound.NextPacket(&d));
    EXPECT_EQ(d.Size, 5);
    EXPECT_EQ(d.Data[4], 5);
    EXPECT_FALSE(bound.NextPacket(&d));

    // Answer to the sender's address: the unbound socket got a port when it sent.
    bound.SetDestination(d.From);
    EXPECT_TRUE(bound.SendTo(hello, 3));
    peer.Receive();
    ASSERT_TRUE(peer.NextPacket(&d));
    EXPECT_EQ(d.Size, 3);
    EXPECT_EQ(peer.PacketsReceived, 1u);
  }
  EXPECT_TRUE(log.Contains("<NETWORK> Network initialized!\n"));
  EXPECT_TRUE(log.Contains("<NETWORK> Network cleanup succeeded!\n"));
  EXPECT_FALSE(sNetIsStarted());
}

TEST_F(NetSocket, ResolveGivesBroadcastAndRefusesWhatItCannotFind) {
  sNetPeerSocket s;
  EXPECT_TRUE(s.Resolve(u"255.255.255.255", 13435));
  EXPECT_EQ(s.Destination.Addr, 0xFFFFFFFFu);
  EXPECT_EQ(sNetAddressPort(s.Destination), 13435);
  // A name: the loopback-only guard refuses the look-up, as a resolver that knows nothing would.
  int refused = lark_winsock::RefusedCount();
  EXPECT_FALSE(s.Resolve(u"no-such-host.invalid", 13435));
  EXPECT_EQ(lark_winsock::RefusedCount(), refused + 1);
  ExpectRefusals(1);
  // The broadcast address resolved above must not survive the failed look-up, or the SendTo below
  // would still send to it.
  EXPECT_FALSE(s.DestinationValid);
  sU8 b[4] = {};
  EXPECT_FALSE(s.SendTo(b, 4));
  EXPECT_EQ(s.PacketsSent, 0u);
}

TEST_F(NetSocket, ReceiveTakesAtMostItsBoundPerCall) {
  sNetListenSocket bound;
  ASSERT_TRUE(bound.Bind(0));
  sNetPeerSocket peer;
  ASSERT_TRUE(peer.Resolve(u"127.0.0.1", bound.LocalPort()));
  sU8 b[8] = {};
  // The system queue holds only a couple of hundred small datagrams itself, so send in two bursts.
  for (int i = 0; i < 200; i++) peer.SendTo(b, 8);
  bound.Receive();
  // Holds only while the bound is at least 200. The next burst then brings the total to 300, which
  // has to exceed it.
  EXPECT_EQ(bound.PendingCount(), 200);
  for (int i = 0; i < 100; i++) peer.SendTo(b, 8);
  bound.Receive();  // the list takes no more than its bound; the rest waits in the system
  EXPECT_EQ(bound.PendingCount(), sNET_RECEIVE_MAX);
  sNetDatagram d;
  // Empties the list to make room; without this the next Receive could not take the datagrams
  // still waiting in the system.
  while (bound.NextPacket(&d)) {
  }
  bound.Receive();
  EXPECT_EQ(bound.PendingCount(), 300 - sNET_RECEIVE_MAX);
}

TEST_F(NetSocket, FailedStartupLeavesSocketsClosed) {
  lark_test::LogCapture log;
  lark_winsock::SetStartupFailure(true);
  {
    sNetPeerSocket s;
    EXPECT_EQ(s.State, 0);
    // Dotted text needs no look-up, so Resolve succeeds even though the socket is closed; sending
    // is what fails.
    EXPECT_TRUE(s.Resolve(u"127.0.0.1", 5));
    sU8 b[4] = {};
    EXPECT_FALSE(s.SendTo(b, 4));
    s.Receive();
    EXPECT_EQ(s.PendingCount(), 0);
  }
  // Switched back after the socket is gone, so that the failure does not reach later tests.
  lark_winsock::SetStartupFailure(false);
  EXPECT_TRUE(log.Contains("<NETWORK> Network initiallization failed!\n"));
  EXPECT_FALSE(log.Contains("cleanup"));
}

TEST(NetSendJob, OversizedJobsAreFatal) {
  class BigJob : public sNetJob {
   public:
    // Reports 1024 through the virtual call without adding data, so SendJob meets a job that is
    // larger than the 276-byte wire form.
    sInt GetPacketSize() const override { return 1024; }
  };
  BigJob job;
  EXPECT_EXIT(sNetSession::SendJob(nullptr, &job, nullptr), ::testing::ExitedWithCode(1), "Assertion");
}

}  // namespace
