// Network sessions: host and clients in one process on the loopback, with a settable clock.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

#include "tests/base/net/net_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using net_test::Count;
using net_test::Event;
using net_test::RecordingListener;
using net_test::TestData;

// A host whose client sessions report to the test, as the game's host does.
class TestHost : public sNetHost {
 public:
  TestHost(sNetSharedData* data, std::vector<Event>* log) : sNetHost(data), Log(log) {
    SetListener(new RecordingListener(log));
  }
  // The host's own listener and those of its client sessions write to the same log, so a test
  // tells the sessions apart only by the id in each event.
  sNetClientSession* CreateClientSession(sNetSharedData* shared, sNetSharedData* prototype) override {
    sNetClientSession* s = new sNetClientSession(shared, prototype);
    s->SetListener(new RecordingListener(Log));
    return s;
  }
  std::vector<Event>* Log;
};

// The arguments of the job are time, kind, index, id, request and append. Append is 1, so two game
// jobs of the same kind and index both stay in a queue. The caller holds a reference and releases
// it after queueing.
sNetJob* GameJob(sU32 kind, sU32 word, sU32 request) {
  sNetJob* j = new sNetJob(0, kind, 0, 0, request, 1);
  j->SetDataWord(0, word);
  return j;
}

class NetSession : public net_test::NetTest {
 protected:
  // The order matters: the base class sets the game port to 0, so the host binds whatever port is
  // free, and only then can the setting be pointed at that port for the clients.
  void SetUp() override {
    NetTest::SetUp();
    hostData = new TestData;
    host = new TestHost(hostData, &hostLog);
    ASSERT_EQ(host->ListenSocket->State, 2);
    SetGamePort(host->ListenSocket->LocalPort());
  }
  // Clients go before the host and the data, and the base class comes last, so that everything
  // released here still runs on the test clock and the loopback settings.
  void TearDown() override {
    for (auto* c : clients) c->Release();
    clients.clear();
    SafeRelease(host);
    SafeRelease(hostData);
    NetTest::TearDown();
  }

  // The session keeps its own reference to the data, hence the release right after construction.
  // The reference to the client belongs to the list: callers must not release the result, but use
  // DropClient or leave it to TearDown.
  sNetRemoteClient* AddClient() {
    TestData* data = new TestData;
    sNetRemoteClient* c = new sNetRemoteClient(data);
    data->Release();
    c->SetListener(new RecordingListener(&clientLog));
    clients.push_back(c);
    return c;
  }
  // The client must be in the list, since erasing end() is undefined. It leaves the list before it
  // is released, so that Step and TearDown never touch a dead pointer.
  void DropClient(sNetRemoteClient* c) {
    clients.erase(std::find(clients.begin(), clients.end(), c));
    c->Release();
  }
  TestData* DataOf(sNetSession* s) { return static_cast<TestData*>(s->SharedData); }

  // One clock step: the host polls, then every client, then held datagrams go out.
  void Step(sU32 ms = 10, bool pollHost = true, bool pollClients = true) {
    // Both sides see the same new time within a step. Because the host polls first, what a client
    // sends in one step is read by the host in the next one at the earliest. Switching off one of
    // the polls plays a side that has fallen silent.
    net_test::gNow += ms;
    if (pollHost) host->Poll();
    if (pollClients)
      for (auto* c : clients) c->Poll();
    if (transport) transport->Pump();
  }
  // The condition is tested before the first step, so one that already holds costs no time, and
  // once more after the last. With the default step of 10 ms, 2000 steps are 20 s of test clock,
  // and no real waiting is involved.
  bool RunUntil(const std::function<bool()>& done, int maxSteps = 2000) {
    for (int i = 0; i < maxSteps; i++) {
      if (done()) return true;
      Step();
    }
    return done();
  }
  // Both sides must agree: the client has been given an id, which is negative until then, and the
  // host lists that id as active. A session that is merely reserved does not count.
  bool Joined(sNetRemoteClient* c) {
    if (c->Id < 0) return false;
    for (sInt i = 0; i < host->Active.Count(); i++)
      if (host->Active.At(i)->Id == c->Id) return true;
    return false;
  }
  // Gives null when the host has no active session with the client's id, so callers use it after
  // Joined has held, or to check that a session is gone.
  sNetClientSession* HostSide(sNetRemoteClient* c) {
    for (sInt i = 0; i < host->Active.Count(); i++)
      if (host->Active.At(i)->Id == c->Id) return host->Active.At(i);
    return nullptr;
  }
  // The content is written before TouchData announces it. The bytes count up from the value and
  // wrap at 256: value 99 in the 16 bytes of buffer 0 gives 99 to 114. Different values therefore
  // give different content.
  void ChangeBuffer(sInt index, sU8 value) {
    sNetPacketData* b = hostData->Buffer(index);
    for (sU32 i = 0; i < b->Size; i++) b->Data[i] = sU8(value + i);
    EXPECT_EQ(host->TouchData(b), index);
  }

  // The fixture holds a reference of its own to the data besides the host's, so a test can release
  // the host and build another one on the same data.
  TestData* hostData = nullptr;
  TestHost* host = nullptr;
  std::vector<sNetRemoteClient*> clients;
  std::vector<Event> hostLog, clientLog;
  // Stays null in tests that want a lossless loopback; Step then has nothing to pump.
  std::unique_ptr<net_test::LossyTransport> transport;
};

TEST_F(NetSession, ClientJoinsExchangesJobsAndKeepsTheDataInStep) {
  lark_test::LogCapture log;
  // Gives the host a pool of two sessions. The counts logged below add up to two each time: 0
  // active, 1 reserved and 1 free after the client's poll, then 1, 0 and 1 once it has joined.
  host->ResetLists(2);
  sNetRemoteClient* c = AddClient();
  ASSERT_TRUE(RunUntil([&] { return Joined(c); }));
  EXPECT_EQ(c->Id, 0);
  EXPECT_EQ(c->State, 0);
  EXPECT_TRUE(log.Contains("**** NEU 0 reserviert (1)\n"));
  EXPECT_TRUE(log.Contains(" active: 0  reserved: 1 free: 1\n"));
  EXPECT_TRUE(log.Contains("0 aktiv.\n"));
  EXPECT_TRUE(log.Contains(" active: 1  reserved: 0 free: 1\n"));
  EXPECT_EQ(Count(clientLog, "joined"), 1);
  EXPECT_EQ(Count(hostLog, "connect"), 1);
  char16_t expected[] = u"127.0.0.1";
  EXPECT_EQ(0, sWStrCmp(c->AddressText, expected));

  // Shared data: every change of the host's buffers reaches the client.
  ChangeBuffer(1, 10);
  // A second buffer changes before the first change has gone out, so both updates have to get
  // through, not just the latest.
  ChangeBuffer(2, 50);
  ASSERT_TRUE(RunUntil([&] { return net_test::SameBuffers(hostData, c->SharedData); }));
  ChangeBuffer(0, 99);
  ASSERT_TRUE(RunUntil([&] { return net_test::SameBuffers(hostData, c->SharedData); }));

  // A request of the client reaches the host's listener once, with the session's id.
  hostLog.clear();
  sNetJob* ready = GameJob(15, 7, 1);
  c->QueueJob(ready);
  ready->Release();
  auto seen = [&] {
    return std::any_of(hostLog.begin(), hostLog.end(), [](const Event& e) { return e.kind == 15; });
  };
  // Arrival at the host is not enough: the client's queue must be empty as well, which shows that
  // it counts the request as done.
  ASSERT_TRUE(RunUntil([&] { return seen() && c->Queue.Count() == 0; }));
  // Another second of clock time gives a resent copy of the request the chance to show up as a
  // second event.
  for (int i = 0; i < 100; i++) Step();
  auto requests = std::count_if(hostLog.begin(), hostLog.end(),
                                [](const Event& e) { return e.what == "request" && e.kind == 15; });
  EXPECT_EQ(requests, 1);
  for (const Event& e : hostLog)
    if (e.kind == 15) {
      EXPECT_EQ(e.word0, 7u);
      EXPECT_EQ(e.id, 0);
    }
  EXPECT_EQ(c->Queue.Count(), 0);

  // A job of the host reaches the client's listener.
  sNetJob* note = GameJob(20, 5, 0);
  HostSide(c)->QueueJob(note);
  note->Release();
  ASSERT_TRUE(RunUntil([&] {
    return std::any_of(clientLog.begin(), clientLog.end(), [](const Event& e) { return e.kind == 20; });
  }));
  EXPECT_GT(host->GetPacketsReceived(), 0u);
  EXPECT_GT(c->GetPacketsSent(), 0u);
}

TEST_F(NetSession, AFullPoolSendsNewcomersAway) {
  host->ResetLists(1);
  sNetRemoteClient* a = AddClient();
  ASSERT_TRUE(RunUntil([&] { return Joined(a); }));
  sNetRemoteClient* b = AddClient();
  // The newcomer is turned away by a leave, which gives state 3. A timeout would give state 1
  // instead. Its id is still -2, the value of a session that never got one.
  ASSERT_TRUE(RunUntil([&] { return b->State != 0; }));
  EXPECT_EQ(b->State, 3);
  EXPECT_EQ(b->Id, -2);
  EXPECT_EQ(a->State, 0);
  EXPECT_EQ(host->Active.Count(), 1);
}

TEST_F(NetSession, SilenceEndsSessionsOnBothSides) {
  lark_test::LogCapture log;
  host->ResetLists(2);
  sNetRemoteClient* c = AddClient();
  ASSERT_TRUE(RunUntil([&] { return Joined(c); }));

  // The client falls silent: after 60 s the host gives its session back to the pool.
  for (int i = 0; i < 61; i++) Step(1000, true, false);
  // The 61 steps of one second pass the limit of 60 s. The session returns to the pool, so both
  // places are free again.
  EXPECT_EQ(host->Active.Count(), 0);
  EXPECT_EQ(host->Free.Count(), 2);
  EXPECT_EQ(Count(hostLog, "disconnect"), 1);
  EXPECT_TRUE(log.Contains("0 wieder im freien Pool (aus active)\n"));

  // The client heard nothing for as long: the connection is lost.
  EXPECT_EQ(c->State, 0);
  // The client judges the silence only when it is polled. Its state was still 0 after 61 s without
  // a poll, and this single one turns it into 2.
  Step(10, false, true);
  EXPECT_EQ(c->State, 2);
}

TEST_F(NetSession, AClientThatNeverJoinsTimesOut) {
  sNetListenSocket deaf;  // takes datagrams and never answers
  ASSERT_TRUE(deaf.Bind(0));
  SetGamePort(deaf.LocalPort());
  sNetRemoteClient* c = AddClient();
  // Sixty steps of 1000 ms reach 60000 ms, which is not yet over the limit. The next step makes it
  // 61001 ms and the client gives up with state 1.
  for (int i = 0; i < 60; i++) Step(1000, false, true);
  EXPECT_EQ(c->State, 0);
  Step(1001, false, true);
  EXPECT_EQ(c->State, 1);
  deaf.Receive();
  // Shows that the client did send its requests, so it was the missing answer that ended the
  // attempt.
  EXPECT_GT(deaf.PendingCount(), 0);
}

TEST_F(NetSession, AnUnacknowledgedReservationExpires) {
  lark_test::LogCapture log;
  host->ResetLists(2);
  sNetPeerSocket raw;
  // The raw socket plays a client: a poll with id -2 and the request flag set asks for a session.
  // Nothing here answers on its own, so the host's offer stays unacknowledged.
  net_test::SendRaw(raw, sNetJob(50, sNJ_POLL, 0, -2, 1, 0), host->ListenSocket->LocalPort());
  Step();
  EXPECT_EQ(host->Reserved.Count(), 1);
  raw.Receive();
  sNetDatagram d;
  ASSERT_TRUE(raw.NextPacket(&d));  // the joined job, never acknowledged
  sNetJob joined;
  ASSERT_TRUE(sNetDecodeJob(d.Data, d.Size, d.From, &joined));
  EXPECT_EQ(joined.Kind, sNJ_JOINED);
  EXPECT_EQ(joined.DataWord(0), 0u);
  // No clients are in the list, so these 61 s pass with only the host running, and the reserved
  // session goes over its 60 s.
  for (int i = 0; i < 61; i++) Step(1000);
  EXPECT_EQ(host->Reserved.Count(), 0);
  EXPECT_EQ(host->Free.Count(), 2);
  EXPECT_TRUE(log.Contains("0 wieder im freien Pool (aus reserved)\n"));
}

TEST_F(NetSession, LeavingEndsTheSessionOnTheOtherSide) {
  host->ResetLists(2);
  sNetRemoteClient* a = AddClient();
  ASSERT_TRUE(RunUntil([&] { return Joined(a); }));
  sNetRemoteClient* b = AddClient();
  ASSERT_TRUE(RunUntil([&] { return Joined(b); }));
  EXPECT_EQ(b->Id, 1);

  // A client that goes away tells the host.
  DropClient(a);
  // Fifty steps are only half a second, far less than the 60 s of silence that would also end the
  // session, so it must be the leave that does it.
  ASSERT_TRUE(RunUntil([&] { return host->Active.Count() == 1; }, 50));
  EXPECT_GE(Count(hostLog, "disconnect"), 1);

  // The host sends everyone away.
  host->DisconnectAll();
  // State 3 stands for a leave that arrived; a connection lost through silence would show as 2.
  ASSERT_TRUE(RunUntil([&] { return b->State != 0; }));
  EXPECT_EQ(b->State, 3);
}

TEST_F(NetSession, ProtocolRecoversFromLossDuplicatesAndReordering) {
  // Of all datagrams about 30% are dropped. Of the remaining 70% another 30%, or 21% of the total,
  // are held until the next Pump, and some 49% go out at once. A duplicate is an extra copy that
  // is held too. The fixed seed repeats the same random draws.
  transport = std::make_unique<net_test::LossyTransport>(0.3, 0.2, 0.3, 1234u);
  // The clients start 50 s before the host opens its pool, so their clocks run ahead of the host's: late
  // echoes of their own requests carry times the host's jobs will not reach for a while.
  sNetRemoteClient* a = AddClient();
  sNetRemoteClient* b = AddClient();
  // Fifty seconds stay below the 60 s after which a client that has not joined gives up.
  for (int i = 0; i < 50; i++) Step(1000, false, true);
  host->ResetLists(3);
  ASSERT_TRUE(RunUntil([&] { return Joined(a) && Joined(b); }, 6000));
  EXPECT_NE(a->Id, b->Id);

  for (sU32 k = 0; k < 6; k++) {
    for (sInt n = 0; n < 2; n++) {
      // The word tells who sent the request and in which place: client 0 sends 0 to 5, client 1
      // sends 100 to 105.
      sNetJob* j = GameJob(15, sU32(n * 100) + k, 1);
      j->Index = sInt(k);
      clients[size_t(n)]->QueueJob(j);
      j->Release();
    }
  }
  for (int round = 0; round < 6; round++) {
    // Each of the three buffers changes twice, and only 400 ms lie between two changes, so a new
    // change may come while the update for an older one is still on its way.
    ChangeBuffer(round % 3, sU8(round * 7));
    for (int i = 0; i < 40; i++) Step();
  }
  auto allRequests = [&] {
    // A set counts a word once even if its request is reported again. Two clients with six
    // requests each make 12 different words.
    std::set<sU32> seen;
    for (const Event& e : hostLog)
      if (e.what == "request" && e.kind == 15) seen.insert(e.word0);
    return seen.size() == 12;
  };
  // Duplicates and stale echoes push the resend delay towards its 2 s limit, so recovery takes a while.
  ASSERT_TRUE(RunUntil([&] {
    return allRequests() && net_test::SameBuffers(hostData, a->SharedData) &&
           net_test::SameBuffers(hostData, b->SharedData);
  }, 60000));
  // Without these checks the test could pass although the transport had never interfered.
  EXPECT_GT(transport->dropped, 0);
  EXPECT_GT(transport->duplicated, 0);
  EXPECT_GT(transport->held, 0);
  EXPECT_EQ(a->State, 0);
  EXPECT_EQ(b->State, 0);
  EXPECT_EQ(host->Active.Count(), 2);
  // Each client's requests arrive in the order they were queued: one is in flight at a time.
  for (sU32 n = 0; n < 2; n++) {
    // Requests are sorted by their word, not by session id, since under loss either client may
    // have joined first. Repeats in a row are folded, so 0, 0, 1 passes as 0, 1, but an old
    // request that returns after a newer one, as in 0, 1, 0, fails.
    std::vector<sU32> order;
    for (const Event& e : hostLog)
      if (e.what == "request" && e.kind == 15 && e.word0 / 100 == n &&
          (order.empty() || order.back() != e.word0))
        order.push_back(e.word0);
    std::vector<sU32> expected;
    for (sU32 k = 0; k < 6; k++) expected.push_back(n * 100 + k);
    EXPECT_EQ(order, expected) << "client " << n;
  }
}

TEST_F(NetSession, AClientAimedAtTheBroadcastAddressJoinsTheFirstHost) {
  sNetSettings settings = sNetGetSettings();
  sStrToWStr(settings.Broadcast, "127.255.255.255", 64);
  sNetSetSettings(settings);
  host->ResetLists(2);
  TestData* data = new TestData;
  sNetRemoteClient* c = new sNetRemoteClient(data);
  data->Release();
  // Built by hand because the address has to be set before Connect. Being in the list, it is still
  // polled by Step and released by TearDown.
  clients.push_back(c);
  c->SetAddressText(u"127.255.255.255");
  ASSERT_TRUE(c->Connect());
  ASSERT_TRUE(RunUntil([&] { return Joined(c); }));
  // The client no longer sends to the broadcast address once it has joined: its destination and
  // its shown address have become those of the host that answered.
  EXPECT_STREQ(sNetAddressText(c->PeerSocket->Destination), "127.0.0.1");
  char16_t expected[] = u"127.0.0.1";
  EXPECT_EQ(0, sWStrCmp(c->AddressText, expected));
}

TEST_F(NetSession, JobsFromStrangersAreDropped) {
  lark_test::LogCapture log;
  host->ResetLists(2);
  sNetRemoteClient* c = AddClient();
  ASSERT_TRUE(RunUntil([&] { return Joined(c); }));
  sNetPeerSocket raw;

  // A leave sent to the client by anyone but the host.
  net_test::SendRaw(raw, sNetJob(999999, sNJ_LEAVE, 0, 0, 0, 0), c->PeerSocket->LocalPort());
  // A request that claims the client's id, from another address.
  hostLog.clear();
  // The time 999999 lies far ahead of the session's, so the job cannot be dropped just for being
  // old. Only the sender's address speaks against it.
  net_test::SendRaw(raw, sNetJob(999999, 15, 0, c->Id, 1, 0), host->ListenSocket->LocalPort());
  // Datagrams of the wrong size.
  sU8 junk[100] = {};
  sNetAddress hostAddress;
  sNetSetAddress("127.0.0.1", host->ListenSocket->LocalPort(), &hostAddress);
  raw.SetDestination(hostAddress);
  raw.SendTo(junk, 100);
  for (int i = 0; i < 50; i++) Step();

  EXPECT_EQ(c->State, 0);
  EXPECT_TRUE(Joined(c));
  EXPECT_FALSE(std::any_of(hostLog.begin(), hostLog.end(), [](const Event& e) { return e.kind == 15; }));
  EXPECT_TRUE(log.Contains("(not the host) dropped\n"));
  EXPECT_TRUE(log.Contains("NETWORK: job for client 0 from another address (127.0.0.1) dropped\n"));
  EXPECT_TRUE(log.Contains("NETWORK: datagram of 100 bytes from 127.0.0.1 dropped\n"));
  raw.Receive();
  sNetDatagram d;
  sNetJob answer;
  ASSERT_TRUE(raw.NextPacket(&d));
  ASSERT_TRUE(sNetDecodeJob(d.Data, d.Size, d.From, &answer));
  EXPECT_EQ(answer.Kind, sNJ_LEAVE);  // strangers are sent away
}

TEST_F(NetSession, AFloodOfBadDatagramsLogsABoundedNumberOfLines) {
  lark_test::LogCapture log;
  sNetPeerSocket raw;
  ASSERT_TRUE(raw.Resolve(u"127.0.0.1", host->ListenSocket->LocalPort()));
  sU8 junk[10] = {};
  for (int i = 0; i < 100; i++) raw.SendTo(junk, 10);
  // The clock then stands still while a single poll takes all 100 datagrams, so they fall under
  // one and the same line limit.
  net_test::gNow += 5000;
  host->Poll();
  auto lines = [&](const std::string& part) {
    int n = 0;
    for (const auto& l : log.Lines()) n += l.find(part) != std::string::npos;
    return n;
  };
  EXPECT_EQ(lines("NETWORK: datagram of 10 bytes from 127.0.0.1 dropped\n"), sNET_DROP_LINES);
  // The first drop a second later brings out the summary of the suppressed lines and is logged
  // itself, hence the one extra line. The 68 is 100 less sNET_DROP_LINES, so it has to change
  // together with that constant.
  raw.SendTo(junk, 10);
  net_test::gNow += 1000;
  host->Poll();
  EXPECT_EQ(lines("NETWORK: 68 more dropped\n"), 1);
  EXPECT_EQ(lines("NETWORK: datagram of 10 bytes from 127.0.0.1 dropped\n"), sNET_DROP_LINES + 1);
}

TEST_F(NetSession, IncomingJobsAreCheckedBeforeUse) {
  TestData* data = new TestData({16, 8});
  sNetSession s(data);
  data->Release();
  std::vector<Event> events;
  s.SetListener(new RecordingListener(&events));
  // The index and size are captured by value, since the returned function runs long after this
  // call has ended. Word 1 of an update carries the size of the buffer.
  auto update = [](sInt index, sU32 size) {
    return [=](sNetJob& j) {
      j.Kind = sNJ_UPDATE;
      j.Index = index;
      j.SetDataWord(0, 1);
      j.SetDataWord(1, size);
    };
  };
  struct Case {
    const char* name;
    std::function<void(sNetJob&)> fill;
    bool ok;
    const char* log;
  } cases[] = {
      {"update in range", update(1, 8), true, ""},
      {"resizing update", update(0, 248), true, ""},
      {"index below", update(-1, 8), false, "NETWORK: update of buffer -1 dropped (2 buffers)\n"},
      {"index beyond", update(2, 8), false, "NETWORK: update of buffer 2 dropped (2 buffers)\n"},
      {"too big", update(0, 252), false, "NETWORK: update of buffer 0 with bad size 252 dropped\n"},
      {"odd size", update(0, 6), false, "NETWORK: update of buffer 0 with bad size 6 dropped\n"},
      {"negative joined id",
       [](sNetJob& j) {
         j.Kind = sNJ_JOINED;
         j.SetDataWord(0, sU32(-5));
       },
       false, "NETWORK: joined job with invalid id -5 dropped\n"},
  };
  for (Case& c : cases) {
    lark_test::LogCapture log;
    events.clear();
    sNetJob job(10, 0, 0, 0, 0, 0);
    c.fill(job);
    // A refused job must return false, stay hidden from the listener and log exactly its one line.
    // An accepted one logs nothing. Size 248 passes, while 252, the next multiple of 4, is already
    // too big.
    EXPECT_EQ(s.ProcessJob(&job, nullptr, false), c.ok) << c.name;
    EXPECT_EQ(Count(events, "job"), c.ok ? 1 : 0) << c.name;
    EXPECT_EQ(log.Text(), c.log) << c.name;
  }
  // Buffer 0 started with 16 bytes and was resized to 248 by the accepted update; the later ones
  // with 252 and 6 left it alone. The refused joined job likewise did not touch the id.
  EXPECT_EQ(static_cast<TestData*>(s.SharedData)->Buffer(0)->Size, 248u);
  EXPECT_EQ(s.Id, -2);
}

TEST_F(NetSession, LeaveJobsSetTheStateByTheirId) {
  struct Case {
    sInt id;
    // The id -2 belongs to a session without an id and counts as an ordinary leave, like 0 and
    // above. The other negative ids tried here, -1 and -7, give state 5.
    sInt state;
  } cases[] = {{-2, 3}, {0, 3}, {4, 3}, {-1, 5}, {-7, 5}};
  for (const Case& c : cases) {
    TestData* data = new TestData;
    sNetSession s(data);
    data->Release();
    s.SetListener(new RecordingListener(&clientLog));
    sNetJob leave(5, sNJ_LEAVE, 0, c.id, 0, 0);
    EXPECT_TRUE(s.ProcessJob(&leave, nullptr, false));
    EXPECT_EQ(s.State, c.state) << c.id;
  }
}

TEST_F(NetSession, QueueKeepsOneJobPerKindAndIndexUnlessAppended) {
  TestData* data = new TestData;
  sNetSession s(data);
  data->Release();
  auto queue = [&](sU32 kind, sInt index, sU32 append) {
    sNetJob* j = new sNetJob(0, kind, index, 0, 0, append);
    s.QueueJob(j);
    j->Release();
  };
  queue(sNJ_UPDATE, 1, 0);
  queue(sNJ_UPDATE, 1, 0);
  EXPECT_EQ(s.Queue.Count(), 1);
  queue(sNJ_UPDATE, 2, 0);
  queue(15, 1, 0);
  // A different index or a different kind is enough for a place of its own: update 1, update 2 and
  // job 15 make three.
  EXPECT_EQ(s.Queue.Count(), 3);
  queue(sNJ_UPDATE, 1, 1);
  queue(sNJ_UPDATE, 1, 1);
  EXPECT_EQ(s.Queue.Count(), 5);

  s.Update();
  // Update takes the oldest job out of the queue and makes it the current one, leaving four of
  // five. The job was built with id 0 and now carries the session's own id, -2.
  EXPECT_EQ(s.Current->Kind, sU32(sNJ_UPDATE));
  EXPECT_EQ(s.Current->Index, 1);
  EXPECT_EQ(s.Current->Id, -2);
  EXPECT_EQ(s.Queue.Count(), 4);
  // The four waiting jobs are thrown away, so that the leave is the next thing to go out.
  s.SendLeave();
  ASSERT_EQ(s.Queue.Count(), 1);
  EXPECT_EQ(s.Queue.At(0)->Kind, sU32(sNJ_LEAVE));
}

TEST_F(NetSession, StaleJobsSlowTheClientDown) {
  host->ResetLists(1);
  sNetRemoteClient* c = AddClient();
  ASSERT_TRUE(RunUntil([&] { return Joined(c); }));
  clientLog.clear();
  c->LastHandled = 5000;
  c->ResendDelay = 100;
  c->MinDelay = 200;
  sNetJob stale(4000, 20, 0, 0, 0, 0);
  // HandleJob is called directly, without a socket that would fill in the sender. It has to be set
  // by hand, or the job would be dropped as not coming from the host.
  stale.Sender = c->PeerSocket->Destination;
  c->HandleJob(&stale);
  // Time 4000 is older than the last handled 5000. Each stale job adds 10 to the minimum delay,
  // 200 to 210 and after two more 230, while the resend delay climbs from 100 to 400 and then
  // stops at 2000.
  EXPECT_EQ(c->ResendDelay, 400);
  EXPECT_EQ(c->MinDelay, 210);
  c->HandleJob(&stale);
  c->HandleJob(&stale);
  EXPECT_EQ(c->ResendDelay, 2000);
  EXPECT_EQ(c->MinDelay, 230);
  EXPECT_EQ(c->LastHandled, 5000u);
  EXPECT_EQ(Count(clientLog, "job"), 0);

  // A late echo of one of its own requests carries the client's clock, not the host's: it slows the client
  // down but must not move the last handled time, or the host's next jobs would look stale.
  sNetJob echo(90000, 15, 0, c->Id, 1, 0);
  echo.Sender = c->PeerSocket->Destination;
  c->HandleJob(&echo);
  EXPECT_EQ(c->LastHandled, 5000u);
  EXPECT_EQ(c->MinDelay, 240);
  // Time 6000 is newer than 5000 but older than the echo's 90000, so this job gets through only if
  // the echo left the last handled time alone.
  sNetJob next(6000, 20, 0, c->Id, 0, 0);
  next.Sender = c->PeerSocket->Destination;
  c->HandleJob(&next);
  EXPECT_EQ(c->LastHandled, 6000u);
  EXPECT_EQ(Count(clientLog, "job"), 1);
}


// Sends a job from a socket of the test to the host.
void SendToHost(sNetSocket& from, sNetHost* host, const sNetJob& job) {
  net_test::SendRaw(from, job, host->ListenSocket->LocalPort());
}

sInt LinesWith(const lark_test::LogCapture& log, const std::string& part) {
  sInt n = 0;
  for (const auto& l : log.Lines()) n += l.find(part) != std::string::npos;
  return n;
}

TEST_F(NetSession, HostsNeverAnswerLeavesOfStrangers) {
  // Two hosts with full pools: a leave that one receives from the other must not start an exchange.
  SetGamePort(0);
  std::vector<Event> otherLog;
  TestData* otherData = new TestData;
  TestHost* other = new TestHost(otherData, &otherLog);
  ASSERT_EQ(other->ListenSocket->State, 2);
  sNetJob leave(5, sNJ_LEAVE, 0, -2, 0, 0);
  // Sent from the other host's listening socket, so that an answer would land at that host and
  // could be answered in turn.
  SendToHost(*other->ListenSocket, host, leave);
  // Counted after the leave went out, so any increase is an answer from one of the hosts.
  sU32 sentBefore = host->GetPacketsSent() + other->GetPacketsSent();
  for (int i = 0; i < 50; i++) {
    net_test::gNow += 10;
    host->Poll();
    other->Poll();
  }
  EXPECT_EQ(host->GetPacketsSent() + other->GetPacketsSent(), sentBefore);
  EXPECT_EQ(host->GetPacketsReceived(), 1u);
  EXPECT_EQ(other->GetPacketsReceived(), 0u);

  // With free sessions, leaves and acknowledgements from strangers reserve nothing and are not answered,
  // whatever id they carry; a request is still sent away.
  lark_test::LogCapture log;
  host->ResetLists(2);
  sNetPeerSocket raw;
  // Six leaves: each of the three ids once without and once with the request flag.
  for (sU32 request : {0u, 1u})
    for (sInt id : {-2, 0, 7}) SendToHost(raw, host, sNetJob(100 + request, sNJ_LEAVE, 0, id, request, 0));
  SendToHost(raw, host, sNetJob(200, 15, 0, -2, 0, 0));
  Step();
  EXPECT_EQ(host->Reserved.Count(), 0);
  EXPECT_EQ(host->Free.Count(), 2);
  EXPECT_FALSE(log.Contains("reserviert"));
  EXPECT_TRUE(log.Contains("NETWORK: job 3 from 127.0.0.1 (no session) dropped\n"));
  EXPECT_TRUE(hostLog.empty());
  raw.Receive();
  EXPECT_EQ(raw.PendingCount(), 0);
  // Id 7 claims a session the host does not have. Unlike a poll with id -2 this does not ask to
  // join, so one leave comes back.
  SendToHost(raw, host, sNetJob(300, sNJ_POLL, 0, 7, 1, 0));
  Step();
  raw.Receive();
  sNetDatagram d;
  sNetJob answer;
  ASSERT_TRUE(raw.NextPacket(&d));
  ASSERT_TRUE(sNetDecodeJob(d.Data, d.Size, d.From, &answer));
  EXPECT_EQ(answer.Kind, sU32(sNJ_LEAVE));
  EXPECT_EQ(raw.PendingCount(), 0);

  // The fixture knows nothing of the second host and its data, so the test releases them itself.
  other->Release();
  otherData->Release();
}

TEST_F(NetSession, ASessionThatNeverConnectedLeavesQuietly) {
  host->ResetLists(2);
  sNetPeerSocket raw;
  // A client that asks to join and leaves before it acknowledged its id: the game hears nothing of it.
  SendToHost(raw, host, sNetJob(50, sNJ_POLL, 0, -2, 1, 0));
  Step();
  ASSERT_EQ(host->Reserved.Count(), 1);
  SendToHost(raw, host, sNetJob(60, sNJ_LEAVE, 0, -2, 1, 0));
  Step();
  EXPECT_EQ(host->Reserved.Count(), 0);
  EXPECT_EQ(host->Free.Count(), 2);
  auto heardOf = [&] {
    return Count(hostLog, "request") + Count(hostLog, "connect") + Count(hostLog, "disconnect");
  };
  EXPECT_EQ(heardOf(), 0);

  // Joining and leaving over and over logs a bounded number of pool lines.
  lark_test::LogCapture log;
  net_test::gNow += 5000;
  for (sU32 i = 0; i < 100; i++) {
    // The times rise by one from job to job, 1000 and 1001 in the first round up to 1198 and 1199
    // in the last, so none looks stale. The clock itself stands still, which puts all rounds under
    // one line limit.
    SendToHost(raw, host, sNetJob(1000 + 2 * i, sNJ_POLL, 0, -2, 1, 0));
    host->Poll();
    SendToHost(raw, host, sNetJob(1001 + 2 * i, sNJ_LEAVE, 0, -2, 1, 0));
    host->Poll();
  }
  EXPECT_GT(LinesWith(log, "reserviert"), 0);
  EXPECT_LE(sInt(log.Lines().size()), sNET_DROP_LINES);
  EXPECT_EQ(heardOf(), 0);
  net_test::gNow += 1000;
  SendToHost(raw, host, sNetJob(5000, sNJ_POLL, 0, -2, 1, 0));
  host->Poll();
  EXPECT_EQ(LinesWith(log, "more dropped\n"), 1);
}

TEST_F(NetSession, ALeaveIsHandledWhateverArrivesWithIt) {
  struct Case {
    const char* name;
    bool inFlight;  // the host has a job out to the client, which the client acknowledges with the leave
  } cases[] = {{"behind an acknowledgement", true}, {"behind an older request", false}};
  host->ResetLists(2);
  for (const Case& k : cases) {
    hostLog.clear();
    sNetRemoteClient* c = AddClient();
    ASSERT_TRUE(RunUntil([&] { return Joined(c); })) << k.name;
    sNetClientSession* s = HostSide(c);
    ASSERT_NE(s, nullptr);
    if (k.inFlight) {
      sNetJob* note = GameJob(20, 5, 0);
      s->QueueJob(note);
      note->Release();
      ASSERT_TRUE(RunUntil([&] { return s->Current->Kind == 20; }, 500)) << k.name;
    } else {
      // The host must be idle here, or the older request could meet a job that is still in flight
      // and the two cases would no longer differ.
      ASSERT_TRUE(RunUntil([&] { return s->Current->Kind == sNJ_NONE && s->Queue.Count() == 0; }, 500));
    }
    sNetJob first(c->Elapsed(), sNJ_POLL, 0, c->Id, 1, 0);
    // An acknowledgement is a copy of the job it answers, so the poll is overwritten with the job
    // the host has in flight.
    if (k.inFlight) first.CopyFrom(*s->Current);
    sNetJob leave(c->Elapsed() + 1, sNJ_LEAVE, 0, c->Id, 1, 0);
    // Both go out through the client's own socket, so the host sees the right sender. Only the
    // host is polled afterwards, and that one poll has to deal with both datagrams.
    sNetSession::SendJob(c->PeerSocket, &first, nullptr);
    sNetSession::SendJob(c->PeerSocket, &leave, nullptr);
    net_test::gNow += 10;
    host->Poll();
    EXPECT_EQ(HostSide(c), nullptr) << k.name;
    EXPECT_GE(Count(hostLog, "disconnect"), 1) << k.name;
    DropClient(c);
    Step();
  }
  EXPECT_EQ(host->Free.Count(), 2);
}

TEST_F(NetSession, AClientOfAHostThatRestartedTimesOut) {
  host->ResetLists(2);
  // The old host has run for a while: its jobs carry late times.
  for (sInt i = 0; i < host->All.Count(); i++) host->All.At(i)->ClockStart -= 200000;
  sNetRemoteClient* c = AddClient();
  ASSERT_TRUE(RunUntil([&] { return Joined(c); }));
  // The client remembers the host's times, which now start beyond 200000 because the sessions'
  // clocks were set back by 200 s.
  ASSERT_GT(c->LastHandled, 200000u);

  // The host restarts on the same port; its answers (leaves) carry times the client has long passed.
  sInt port = host->ListenSocket->LocalPort();
  // The old host has to be gone before the new one can bind the same port. The shared data
  // survives through the fixture's reference.
  SafeRelease(host);
  SetGamePort(port);
  host = new TestHost(hostData, &hostLog);
  ASSERT_EQ(host->ListenSocket->State, 2);
  host->ResetLists(2);
  sU32 before = host->GetPacketsSent();
  // The new host's leaves carry small times, stale next to more than 200000, so they do not count
  // as a sign of life. After 59 s the client still waits; three more seconds pass the 60 s limit
  // and end it with state 2, not the 3 of an accepted leave.
  for (int i = 0; i < 59; i++) Step(1000);
  EXPECT_GT(host->GetPacketsSent(), before);  // the client was answered, and heard nothing new
  EXPECT_EQ(c->State, 0);
  for (int i = 0; i < 3; i++) Step(1000);
  EXPECT_EQ(c->State, 2);
}

}  // namespace
