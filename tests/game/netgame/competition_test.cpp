// A network competition in one process on the loopback: the host and three joining sessions (the host's own
// and two clients) go through the lobby and two passes; every result reaches every machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/main.hpp"
#include "game/netgame.hpp"
#include "game/skijumper.hpp"
#include "tests/base/net/net_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace {

struct Machine {
  sNetGameRemote* remote = nullptr;
  std::vector<sJumper> jumpers = std::vector<sJumper>(sNG_STARTERS);
  sNetGame* Data() const { return sNetGameOf(remote); }
};

// The result a machine's game makes for start position k in a pass; `machine` > 0 for a machine that is not
// the host playing a computer jumper (values the host's must replace).
sJumperRound MadeResult(sInt k, sInt pass, sInt machine = 0) {
  sJumperRound r;
  r.Distance = 95.0f + sF32((k * 37 + pass * 11 + machine * 5) % 40);
  r.Speed = 88.0f + sF32(k % 5);
  r.Points = 60.0f + sF32((k * 13 + pass) % 30);
  r.Style = 50.0f + sF32((k + machine) % 8);
  r.Total = r.Points + r.Style;
  r.NoRecord = sU8((k + pass) % 9 == 0);
  return r;
}

bool SameRound(const sJumperRound& a, const sJumperRound& b) {
  return a.Distance == b.Distance && a.Speed == b.Speed && a.Points == b.Points && a.Style == b.Style &&
         a.Total == b.Total && a.NoRecord == b.NoRecord;
}

sF32 WidthTenPerCharacter(const sChar16* text) { return 10.0f * sF32(sWStrLen(text)); }

class NetCompetition : public net_test::NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    hostData = new sNetGame;
    hostData->SetHeaderWord(sNGH_MAXPLAYERS, 3);
    host = new sNetGameHost(hostData);
    ASSERT_EQ(host->ListenSocket->State, 2);
    host->ResetLists(3);
    SetGamePort(host->ListenSocket->LocalPort());
    previousWidth = sNetGame::ChatTextWidth;
    sNetGame::ChatTextWidth = WidthTenPerCharacter;
  }
  void TearDown() override {
    transport.reset();
    sTheMain.netClient = nullptr;
    sNetGame::ChatTextWidth = previousWidth;
    for (auto& m : machines) SafeRelease(m->remote);
    machines.clear();
    SafeRelease(host);
    SafeRelease(hostData);
    NetTest::TearDown();
  }

  Machine& Join(const char16_t* first, const char16_t* second) {
    sNetGame* data = new sNetGame;
    auto m = std::make_unique<Machine>();
    m->remote = new sNetGameRemote(data);
    data->Release();
    sNetGame::SendNames(m->remote, first, second);
    machines.push_back(std::move(m));
    return *machines.back();
  }

  void Step() {
    net_test::gNow += 50;
    host->Poll();
    for (auto& m : machines)
      if (m->remote) m->remote->Poll();
    if (transport) transport->Pump();
  }
  bool RunUntil(const std::function<bool()>& done) {
    // Lost and doubled datagrams slow the sessions' exchange down (their resend delay grows).
    const int maxSteps = transport ? 40000 : 4000;
    for (int i = 0; i < maxSteps; i++) {
      if (done()) return true;
      Step();
    }
    return done();
  }
  bool Everywhere(const std::function<bool(Machine&)>& f) {
    for (auto& m : machines)
      if (m->remote && !f(*m)) return false;
    return true;
  }

  // Three machines join, name themselves, chat once and start a competition.
  void JoinAndStart() {
    Join(u"Aino", u"Rautio");
    Join(u"Bjarne", u"Lid");
    Join(u"Cecilie", u"Moen");
    ASSERT_TRUE(RunUntil([&] {
      return Everywhere([&](Machine& m) {
        const sInt id = m.remote->Id;
        return id >= 0 && hostData->PeerWord(id, sNGP_READY) == 1 &&
               Everywhere([&](Machine& o) { return m.Data()->PeerName(o.remote->Id, 0)[0] != 0; });
      });
    }));
    for (auto& m : machines) sNetGame::SendReady(m->remote, 2);
    ASSERT_TRUE(RunUntil([&] {
      return Everywhere([&](Machine& m) {
        return m.Data()->HeaderWord(sNGH_STATE) == 1 && m.Data()->PeerWord(m.remote->Id, sNGP_STARTFLAG) == 1;
      });
    }));
    // The lobby's start: every start position is set, on the host's data as on its own machine's.
    for (auto& m : machines)
      for (sInt k = 0; k < sNG_STARTERS; k++) m->Data()->jumpers[k] = &m->jumpers[k];
    for (sInt k = 0; k < sNG_STARTERS; k++) hostData->jumpers[k] = &machines[0]->jumpers[k];
    for (auto& m : machines) sNetGame::SendReady(m->remote, 3);
  }

  bool IsPeer(sInt k) {
    for (auto& m : machines)
      if (m->remote && m->remote->Id == k) return true;
    return false;
  }

  // Every machine plays the pass: its own jumper's result goes to the host; the host machine stores the
  // computer jumpers' results; then each reports the next pass.
  void PlayPass(sInt pass) {
    for (size_t i = 0; i < machines.size(); i++) {
      Machine& m = *machines[i];
      if (!m.remote) continue;
      for (sInt k = 0; k < sNG_STARTERS; k++) {
        const bool own = k == m.remote->Id;
        if (IsPeer(k) && !own) continue;
        m.jumpers[k].Rounds[pass] = MadeResult(k, pass, own ? 0 : sInt(i));
        if (own) sNetGame::SendJumpResult(m.remote, &m.jumpers[k]);
        else if (i == 0) StoreNetJumpResult(host, &m.jumpers[k]);
      }
      sNetGame::SendState(m.remote, pass + 1);
    }
  }

  // Plays the pass and waits until every machine has every result and the next pass, then takes them in.
  void PlayAndTakeIn(sInt pass) {
    PlayPass(pass);
    ASSERT_TRUE(RunUntil([&] {
      return Everywhere([&](Machine& m) {
        for (sInt k = 0; k < sNG_STARTERS; k++)
          if (m.Data()->PassMark(k) != pass + 1) return false;
        return m.Data()->GetRound() == pass + 1;
      });
    })) << "pass " << pass;
    for (auto& m : machines) m->Data()->CopyRoundResults(pass);
  }

  sNetGame* hostData = nullptr;
  sNetGameHost* host = nullptr;
  std::unique_ptr<net_test::LossyTransport> transport;
  std::vector<std::unique_ptr<Machine>> machines;
  sF32 (*previousWidth)(const sChar16*) = nullptr;
};

TEST_F(NetCompetition, ThreeJumpersOverTwoPassesEndWithTheSameStandingsEverywhere) {
  lark_test::LogCapture log;
  JoinAndStart();
  ASSERT_EQ(machines.size(), 3u);

  // A chat line from the second machine shows at every machine with its sender's prefix.
  sTheMain.netClient = machines[1]->remote;
  sNetGame::SendChat(machines[1]->remote, u"good luck");
  sTheMain.netClient = nullptr;
  const std::u16string line = u"<Bjarne L.> good luck";
  ASSERT_TRUE(RunUntil([&] {
    return Everywhere([&](Machine& m) {
      for (sInt j = 0; j < sNG_CHAT_LINES; j++) {
        const sNetPacketData* b = m.Data()->Buffer(j);
        if (b->Data[0] != machines[1]->remote->Id) continue;
        std::u16string got;
        for (sInt u = 1; 2 * u < sInt(b->Size) && b->Data[2 * u]; u++) got += char16_t(b->Data[2 * u]);
        if (got == line) return true;
      }
      return false;
    });
  }));

  for (sInt pass = 0; pass < 2; pass++) {
    PlayAndTakeIn(pass);
    EXPECT_EQ(hostData->GetRound(), pass + 1);
    // Every machine now holds the host's values: each player's own result and the computer jumpers' as the
    // host made them.
    for (auto& m : machines)
      for (sInt k = 0; k < sNG_STARTERS; k++)
        ASSERT_TRUE(SameRound(m->jumpers[k].Rounds[pass], MadeResult(k, pass)))
            << "machine " << m->remote->Id << " start " << k << " pass " << pass;
  }

  // The standings after two passes are the same on every machine.
  std::vector<std::vector<sInt>> standings;
  for (auto& m : machines) {
    std::vector<sInt> order(sNG_STARTERS);
    for (sInt k = 0; k < sNG_STARTERS; k++) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](sInt a, sInt b) {
      return m->jumpers[a].Rounds[0].Total + m->jumpers[a].Rounds[1].Total >
             m->jumpers[b].Rounds[0].Total + m->jumpers[b].Rounds[1].Total;
    });
    standings.push_back(order);
  }
  EXPECT_EQ(standings[0], standings[1]);
  EXPECT_EQ(standings[0], standings[2]);

  // Everyone reports the end: the only competition of the series is over.
  for (auto& m : machines) sNetGame::SendState(m->remote, 3);
  ASSERT_TRUE(RunUntil([&] {
    return Everywhere([&](Machine& m) { return m.Data()->GetRound() == 3; });
  }));
  EXPECT_EQ(hostData->HeaderWord(sNGH_STATE), 1);
  EXPECT_EQ(hostData->HeaderWord(sNGH_CURRENTROW), 1);
  EXPECT_EQ(log.Text().find("NETWORK: job"), std::string::npos) << log.Text();
  EXPECT_EQ(log.Text().find("NETWORK: update"), std::string::npos) << log.Text();
}

TEST_F(NetCompetition, ClientLeavingMidwayDoesNotHoldUpTheOthers) {
  JoinAndStart();
  PlayPass(0);
  ASSERT_TRUE(RunUntil([&] {
    return Everywhere([&](Machine& m) { return m.Data()->GetRound() == 1; });
  }));

  // In the second pass the third machine leaves before it has finished; the other two go on.
  Machine& leaving = *machines[2];
  const sInt gone = leaving.remote->Id;
  SafeRelease(leaving.remote);
  PlayPass(1);
  ASSERT_TRUE(RunUntil([&] {
    return hostData->PeerWord(gone, sNGP_READY) == 0 &&
           Everywhere([&](Machine& m) { return m.Data()->GetRound() == 2 && !m.Data()->PeerPresent(gone); });
  }));
  EXPECT_EQ(host->Active.Count(), 2);
  for (auto& m : machines) {
    if (!m->remote) continue;
    EXPECT_EQ(m->Data()->PeerName(gone, 0)[0], 0);
    EXPECT_EQ(m->Data()->PeerName(gone, 1)[0], 0);
    m->Data()->CopyRoundResults(1);
    EXPECT_TRUE(SameRound(m->jumpers[m->remote->Id].Rounds[1], MadeResult(m->remote->Id, 1)));
  }
  // A machine that comes now is sent away: the competition has begun.
  Machine& late = Join(u"Dag", u"Berg");
  ASSERT_TRUE(RunUntil([&] { return late.remote->State != 0; }));
  EXPECT_EQ(late.remote->State, 3);
}

TEST_F(NetCompetition, KickedPlayerIsSentAwayAndForgotten) {
  Machine& first = Join(u"Aino", u"Rautio");
  Machine& second = Join(u"Bjarne", u"Lid");
  ASSERT_TRUE(RunUntil([&] {
    return first.remote->Id >= 0 && second.remote->Id >= 0 && hostData->PeerWord(second.remote->Id, sNGP_READY) == 1;
  }));
  const sInt kicked = second.remote->Id;
  sNetGame::KickPeer(host, kicked);
  ASSERT_TRUE(RunUntil([&] {
    return second.remote->State != 0 && !first.Data()->PeerPresent(kicked) && !first.Data()->PeerName(kicked, 0)[0];
  }));
  EXPECT_EQ(second.remote->State, 3);
  EXPECT_EQ(first.remote->State, 0);
  EXPECT_EQ(host->Active.Count(), 1);
}

TEST_F(NetCompetition, LostDoubledAndReorderedDatagramsStillBringEveryResultOnce) {
  transport = std::make_unique<net_test::LossyTransport>(0.1, 0.05, 0.1, 36u);
  JoinAndStart();
  PlayAndTakeIn(0);
  for (auto& m : machines)
    for (sInt k = 0; k < sNG_STARTERS; k++)
      ASSERT_TRUE(SameRound(m->jumpers[k].Rounds[0], MadeResult(k, 0))) << m->remote->Id << " " << k;
  EXPECT_GT(transport->dropped, 0);
  EXPECT_GT(transport->duplicated, 0);
  // A doubled request is taken once: one chat line stays one line at the host.
  sTheMain.netClient = machines[2]->remote;
  sNetGame::SendChat(machines[2]->remote, u"hej");
  sTheMain.netClient = nullptr;
  auto lines = [&] {
    sInt n = 0;
    for (sInt j = 0; j < sNG_CHAT_LINES; j++) n += hostData->Buffer(j)->Data[0] == machines[2]->remote->Id;
    return n;
  };
  ASSERT_TRUE(RunUntil([&] { return lines() > 0 && machines[2]->remote->Queue.Count() == 0; }));
  for (int i = 0; i < 400; i++) Step();
  EXPECT_EQ(lines(), 1);
}

}  // namespace
