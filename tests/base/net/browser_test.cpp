// Game finder: LAN search, the server list on a test endpoint on the loopback, and the host's announcements.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/base/net/net_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using net_test::Event;
using net_test::RecordingListener;
using net_test::TestData;

// Fills a kind-8 job with a server-list entry: address text, next index, game data.
void MakeEntry(sNetJob* job, const char* address, sInt next, sU32 gameWord, sInt size = 28) {
  // Entry layout: bytes 0 to 15 hold the address text, 16 and 17 the next index and 20 to 23 the
  // game word, both with the low byte first. The fields are filled only as far as size reaches, so
  // size 16 leaves the entry without an address.
  job->Kind = sNJ_SERVERENTRY;
  sNetPacketData entry(0);
  entry.SetSize(size);
  if (size >= 20) {
    // Copies at most 16 characters and no terminator of its own. A text of exactly 16 fills the
    // field, which is how the unterminated case is made.
    std::memcpy(entry.Data, address, std::min<size_t>(std::strlen(address), 16));
    entry.Data[16] = sU8(next);
    entry.Data[17] = sU8(next >> 8);
    if (size >= 24) {
      entry.Data[20] = sU8(gameWord);
      entry.Data[21] = sU8(gameWord >> 8);
      entry.Data[22] = sU8(gameWord >> 16);
      entry.Data[23] = sU8(gameWord >> 24);
    }
  }
  sU8* cursor = job->Data;
  if (entry.GetPacketSize() <= sNET_JOB_DATA) {
    entry.WritePacket(cursor);
  } else {  // an oversized entry as a server might write it: the head claims more than fits
    job->SetDataWord(0, 0);
    job->SetDataWord(1, sU32(size));
  }
}

// The server-list endpoint, on the loopback: answers requests from its entries and records announcements.
class TestEndpoint {
 public:
  // Port 0 lets the system choose a free port; Port() tells the fixture which one it became.
  TestEndpoint() { EXPECT_TRUE(socket.Bind(0)); }
  sInt Port() const { return socket.LocalPort(); }
  // Handles whatever has arrived and returns, so a test decides when the endpoint answers.
  // Datagrams that do not decode as a job are skipped.
  void Serve() {
    socket.Receive();
    sNetDatagram d;
    while (socket.NextPacket(&d)) {
      sNetJob job;
      if (!sNetDecodeJob(d.Data, d.Size, d.From, &job)) continue;
      if (job.Kind == sNJ_ANNOUNCE) {
        announcements.push_back(job.DataWord(0));
      } else if (job.Kind == sNJ_SERVERREQUEST) {
        sInt index = sInt(job.DataWord(0));
        requests.push_back(index);
        // In endless mode each request is answered with entry 0 and next index 1, so the list
        // never names an end.
        if (endless) index = 0;
        // An index outside the list is still recorded in requests but gets no answer.
        if (index < 0 || index >= sInt(entries.size())) continue;
        // Time and game word both carry the index, so a test can tell which answer a listed game
        // came from: entry 2 gives time 7002 and word 0x5E002.
        sNetJob answer(sU32(7000 + index), 0, -1, -1, 0, 0);
        // With three entries the next indices are 1, 2 and 0, where 0 means that the list is
        // finished.
        sInt next = endless ? 1 : (index + 1 < sInt(entries.size()) ? index + 1 : 0);
        MakeEntry(&answer, entries[size_t(index)].c_str(), next, sU32(0x5E000 + index));
        sNetSession::SendJob(&socket, &answer, &d.From);
      }
    }
  }
  sNetListenSocket socket;
  std::vector<std::string> entries;
  std::vector<sInt> requests;
  std::vector<sU32> announcements;
  bool endless = false;
};

class NetBrowser : public net_test::NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    header.Kind = sNJ_GAME;
    header.SetDataWord(0, 0xAABB);
    data = new TestData;
    host = new sNetHost(data);
    // The listener gets the address of header, so a test can change what the host reports while it
    // runs. header must outlive the host, which TearDown releases first.
    host->SetListener(new RecordingListener(&events, &header));
    // The LAN search goes to the configured game port, so it has to be the one the host really
    // listens on.
    SetGamePort(host->ListenSocket->LocalPort());
    endpoint = std::make_unique<TestEndpoint>();
    SetServer(endpoint->Port());
  }
  void TearDown() override {
    endpoint.reset();
    SafeRelease(host);
    SafeRelease(data);
    NetTest::TearDown();
  }
  // The order matters: the clock moves, the host and the endpoint answer what was sent before, and
  // then the browser reads the answers and sends its next request. A request sent by Update is
  // thus answered in the following round.
  void Round(sNetServerBrowser& browser, sU32 ms = 10) {
    net_test::gNow += ms;
    host->Poll();
    endpoint->Serve();
    browser.Update();
  }
  // Compares the address without the port. The returned job still belongs to the browser's list,
  // so a Refresh or Clear ends its use.
  const sNetJob* GameFrom(sNetServerBrowser& b, const char* address) {
    for (sInt i = 0; i < b.Games.Count(); i++)
      if (std::string(sNetAddressText(b.Games.At(i)->Sender)) == address) return b.Games.At(i);
    return nullptr;
  }

  sNetJob header;
  std::vector<Event> events;
  TestData* data = nullptr;
  sNetHost* host = nullptr;
  std::unique_ptr<TestEndpoint> endpoint;
};

TEST_F(NetBrowser, LanAndServerListGiveOneEntryPerHost) {
  // Listed hosts are documentation addresses: the browser only lists them, nothing is sent there.
  endpoint->entries = {"192.0.2.1", "192.0.2.2", "192.0.2.3"};
  sNetServerBrowser browser;
  browser.Refresh();
  // A game that answered on the LAN from a host that the server list names as well.
  sNetJob* early = new sNetJob(0, sNJ_GAME, -1, -1, 0, 1);
  early->SetDataWord(0, 0xCCDD);
  // Uses the game port because listed games are entered with that port too; with another one the
  // two would not be the same address.
  sNetSetAddress("192.0.2.1", sNetGetSettings().GamePort, &early->Sender);
  // Has to come after Refresh, which empties the list.
  browser.AddGame(early);
  early->Release();
  // The list is walked one request at a time, so three entries need several rounds; ten leaves
  // room to see that no fourth request follows.
  for (int i = 0; i < 10; i++) Round(browser);

  ASSERT_EQ(browser.Games.Count(), 4);
  const sNetJob* lan = GameFrom(browser, "127.0.0.1");
  ASSERT_NE(lan, nullptr);
  EXPECT_EQ(lan->DataWord(0), 0xAABBu);
  EXPECT_EQ(sNetAddressPort(lan->Sender), sNetGetSettings().GamePort);
  const sNetJob* both = GameFrom(browser, "192.0.2.1");
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(both->DataWord(0), 0xCCDDu);  // the first answer stays
  const sNetJob* listed = GameFrom(browser, "192.0.2.3");
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->Kind, sU32(sNJ_GAME));
  EXPECT_EQ(listed->Time, 7002u);
  EXPECT_EQ(listed->DataWord(0), 0x5E002u);
  EXPECT_EQ(listed->Index, -1);
  EXPECT_EQ(listed->Append, 1u);
  EXPECT_EQ(sNetAddressPort(listed->Sender), sNetGetSettings().GamePort);
  EXPECT_EQ(endpoint->requests, (std::vector<sInt>{0, 1, 2}));  // an entry with next index 0 ends it
  EXPECT_TRUE(endpoint->announcements.empty());  // a host without the flag never contacts the endpoint

  browser.Refresh();
  EXPECT_EQ(browser.Games.Count(), 0);
  for (int i = 0; i < 10; i++) Round(browser);
  EXPECT_EQ(browser.Games.Count(), 4);
  // A refresh starts again at index 0 and does not go on from where the last walk stopped.
  EXPECT_EQ(endpoint->requests, (std::vector<sInt>{0, 1, 2, 0, 1, 2}));
}

TEST_F(NetBrowser, ServerListEntriesAreCheckedBeforeUse) {
  sNetServerBrowser browser;
  int refused = lark_winsock::RefusedCount();
  struct Case {
    const char* name;
    const char* address;
    sInt size;
    const char* log;
  } cases[] = {
      {"too small", "127.0.0.2", 16, "NETWORK: sNBJ_SETSERVERLIST data is too big for a job\n"},
      {"too big", "127.0.0.2", 252, "NETWORK: sNBJ_SETSERVERLIST data is too big for a job\n"},
      {"unterminated address", "1111111111111111", 28, "NETWORK: server-list entry with a bad address dropped\n"},
      {"a name", "evil.example", 28, "NETWORK: server-list entry with a bad address dropped\n"},
      // Addresses that are not one other host: joining would broadcast the polls or aim them at this machine.
      {"broadcast", "255.255.255.255", 28, "NETWORK: server-list entry with a bad address dropped\n"},
      {"multicast", "224.0.0.1", 28, "NETWORK: server-list entry with a bad address dropped\n"},
      {"multicast top", "239.255.255.250", 28, "NETWORK: server-list entry with a bad address dropped\n"},
      {"reserved", "240.0.0.1", 28, "NETWORK: server-list entry with a bad address dropped\n"},
      {"any", "0.0.0.0", 28, "NETWORK: server-list entry with a bad address dropped\n"},
      {"loopback", "127.0.0.1", 28, "NETWORK: server-list entry with a bad address dropped\n"},
      {"loopback net", "127.1.2.3", 28, "NETWORK: server-list entry with a bad address dropped\n"},
  };
  for (const Case& c : cases) {
    lark_test::LogCapture log;
    sNetJob job(5, 0, 0, 0, 0, 0);
    MakeEntry(&job, c.address, 3, 1, c.size);
    // 99 is neither the 3 in the entry nor the expected 0, so the check proves that a refusal sets
    // next itself. With 0 the walk ends at a bad entry.
    sInt next = 99;
    EXPECT_EQ(browser.TakeServerList(&job, &next), nullptr) << c.name;
    EXPECT_EQ(next, 0) << c.name;
    EXPECT_EQ(log.Text(), c.log) << c.name;
  }
  EXPECT_EQ(lark_winsock::RefusedCount(), refused);  // no name was looked up

  sNetJob wrongKind(5, sNJ_GAME, 0, 0, 0, 0);
  sInt next = 99;
  EXPECT_EQ(browser.TakeServerList(&wrongKind, &next), nullptr);

  sNetJob good(5, 0, 0, 0, 0, 0);
  // The last two lie just inside the accepted range, above network 0 and below multicast at 224.
  // Size 248 is accepted where 252 was refused above.
  for (const char* address : {"192.0.2.9", "1.0.0.1", "223.255.255.254"}) {
    MakeEntry(&good, address, 4, 0x1234, 248);
    sNetJob* game = browser.TakeServerList(&good, &next);
    ASSERT_NE(game, nullptr) << address;
    EXPECT_EQ(next, 4);
    EXPECT_EQ(game->DataWord(0), 0x1234u);
    EXPECT_STREQ(sNetAddressText(game->Sender), address);
    game->Release();
  }
}

TEST_F(NetBrowser, GameListKeepsOneEntryPerAddressAndHasABound) {
  lark_test::LogCapture log;
  sNetServerBrowser browser;
  // Offers five games more than the list may hold, so the bound is reached by distinct addresses
  // and not by the repeats.
  for (sInt i = 0; i < sNET_GAMES_MAX + 5; i++) {
    sNetJob* j = new sNetJob(0, sNJ_GAME, -1, -1, 0, 1);
    std::string a = "127.0." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1);
    sNetSetAddress(a.c_str(), 1000 + i, &j->Sender);
    browser.AddGame(j);
    browser.AddGame(j);  // the same address again
    // The list holds its own reference to a job it accepted, so the test drops the one from new.
    j->Release();
  }
  EXPECT_EQ(browser.Games.Count(), sNET_GAMES_MAX);
  EXPECT_TRUE(log.Contains("NETWORK: game list full"));
  // This job lives on the stack, which works because the list refuses its kind and keeps no
  // pointer to it.
  sNetJob other(0, sNJ_ANNOUNCE, -1, -1, 0, 1);
  browser.Games.Clear();
  browser.AddGame(&other);  // only game entries are kept
  EXPECT_EQ(browser.Games.Count(), 0);
}

TEST_F(NetBrowser, AnEndlessServerListIsCut) {
  endpoint->entries = {"192.0.2.2"};
  endpoint->endless = true;
  sNetServerBrowser browser;
  browser.Refresh();
  // Runs 20 rounds past the limit, so the count stops because of the browser's bound and not
  // because the test ended.
  for (int i = 0; i < sNET_SERVER_REQUESTS_MAX + 20; i++) Round(browser);
  EXPECT_EQ(sInt(endpoint->requests.size()), sNET_SERVER_REQUESTS_MAX);
  EXPECT_EQ(browser.Games.Count(), 2);  // the listed one and the host on the LAN
}

TEST_F(NetBrowser, OnlyTheEndpointFeedsTheServerList) {
  lark_test::LogCapture log;
  sNetServerBrowser browser;
  browser.Refresh();  // the server socket now has a port
  sNetPeerSocket stranger;
  sNetJob entry(1, 0, 0, 0, 0, 0);
  MakeEntry(&entry, "192.0.2.5", 0, 1);
  // The entry is well formed and its address would be accepted from the endpoint, so only its
  // sender can be the reason for the drop.
  net_test::SendRaw(stranger, entry, browser.ServerSocket->LocalPort());
  for (int i = 0; i < 3; i++) Round(browser);
  EXPECT_EQ(GameFrom(browser, "192.0.2.5"), nullptr);
  EXPECT_TRUE(log.Contains("(not the server list) dropped\n"));
}

TEST_F(NetBrowser, AnnouncingHostContactsTheEndpointEveryFiveSeconds) {
  host->AnnounceFlag = 1;
  host->Poll();
  endpoint->Serve();
  ASSERT_EQ(endpoint->announcements.size(), 1u);  // at once
  EXPECT_EQ(endpoint->announcements[0], 0xAABBu);
  // Four steps of 1000 and one of 999 make 4999 ms, one short of the interval; the next single
  // millisecond completes 5000. Announcements sent meanwhile would wait in the endpoint's socket,
  // so one Serve at the end is enough to count them.
  for (int i = 0; i < 4; i++) {
    net_test::gNow += 1000;
    host->Poll();
  }
  net_test::gNow += 999;
  host->Poll();
  endpoint->Serve();
  EXPECT_EQ(endpoint->announcements.size(), 1u);
  net_test::gNow += 1;
  host->Poll();
  endpoint->Serve();
  EXPECT_EQ(endpoint->announcements.size(), 2u);

  // Only game entries are announced.
  header.Kind = 20;
  // 6000 ms is past the interval, so an announcement would be due; the kind in header is what
  // holds it back.
  net_test::gNow += 6000;
  host->Poll();
  endpoint->Serve();
  EXPECT_EQ(endpoint->announcements.size(), 2u);
}

}  // namespace
