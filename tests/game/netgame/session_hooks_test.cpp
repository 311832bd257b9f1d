// The session's side of a network competition, with a hosting machine on the loopback: a landing sends the
// player's result, a computer jumper's fall is stored by the host itself, the pass goes to the host, and the
// network wait takes the pass's results in once the round is reached; the wait list shows the players, and
// skipping a jumper on the in-game menu's page 4 hands his result in.
#include <gtest/gtest.h>

#include <functional>

#include "game/cockpit.hpp"
#include "game/game.hpp"
#include "game/main.hpp"
#include "game/netgame.hpp"
#include "game/skijumper.hpp"
#include "tests/base/net/net_fixture.hpp"

namespace {

struct Physic : sGamePhysic {
  sPhysicResult result;
  sF32 GroundHeight(const sVec3&, sBool) override { return 0.0f; }
  sPhysicResult Result() const override { return result; }
  sVec3 JumperPos() const override { return {0, 0, 0}; }
  sMatrix3 JumperRot() const override { return {}; }
};

class NetSessionHooks : public net_test::NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    hostData = new sNetGame;
    hostData->SetHeaderWord(sNGH_MAXPLAYERS, 2);
    sTheMain.netHost = new sNetGameHost(hostData);
    sTheMain.netHost->ResetLists(2);
    SetGamePort(sTheMain.netHost->ListenSocket->LocalPort());
    sNetGame* mine = new sNetGame;
    sTheMain.netClient = new sNetGameRemote(mine);
    mine->Release();
    for (sInt i = 0; i < sSTARTER_COUNT; i++) {
      jumpers[i].Clear();
      jumpers[i].Career = &career;
      jumpers[i].SetInt(ATTR_ID, 1000 + i);
      setup.starters[i] = &jumpers[i];
    }
    setup.type = SETUP_NETWORK;
    game.setup = &setup;
    game.physic = &physic;
  }
  void TearDown() override {
    game.physic = nullptr;
    SafeRelease(sTheMain.netClient);
    SafeRelease(sTheMain.netHost);
    SafeRelease(hostData);
    NetTest::TearDown();
  }
  sNetGame* Mine() { return sNetGameOf(sTheMain.netClient); }
  bool RunUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); i++) {
      net_test::gNow += 50;
      sMainPollNetwork(0);
    }
    return done();
  }
  void Land(sInt start, sF32 distance, sBool fall) {
    game.currentJumper = &jumpers[start];
    physic.result.values = {distance, 90.0f, 60.0f, 50.0f, 110.0f + distance / 10.0f};
    physic.result.fall = fall;
    game.RetriggerState();
    game.SetState(fall ? STATE_FALL : STATE_LANDING, 0);
    game.RunStateChange();
  }

  sNetGame* hostData = nullptr;
  Physic physic;
  sGame game;
  sCompetitionSetup setup;
  sJumperCareer career;
  sJumper jumpers[sSTARTER_COUNT];
};

TEST_F(NetSessionHooks, ResultsAndPassesTravelAndTheWaitTakesThePassIn) {
  // Lobby: joined, ready, started with the start list on both data sets; the player's jumper at position 0.
  ASSERT_TRUE(RunUntil([&] { return sTheMain.netClient->Id == 0 && hostData->PeerWord(0, sNGP_READY) == 1; }));
  sNetGame::SendReady(sTheMain.netClient, 2);
  ASSERT_TRUE(RunUntil([&] { return Mine()->HeaderWord(sNGH_STATE) == 1; }));
  for (sInt k = 0; k < sSTARTER_COUNT; k++) Mine()->jumpers[k] = hostData->jumpers[k] = &jumpers[k];
  jumpers[0].SetByte(ATTR_CAREER, 1);
  jumpers[9].SetByte(ATTR_DONE, 1);  // another machine's player: this machine never hands his result in
  game.netGame = sNetCompetitionRunning(&setup);
  ASSERT_TRUE(game.netGame);

  Land(5, 120.0f, 1);   // a computer jumper falls: the host stores it at once
  EXPECT_EQ(hostData->PassMark(5), 1);
  Land(9, 130.0f, 0);
  EXPECT_EQ(hostData->PassMark(9), 0);
  Land(0, 131.5f, 0);   // the player's landing goes out as a request
  EXPECT_EQ(hostData->PassMark(0), 0);
  ASSERT_TRUE(RunUntil([&] { return hostData->PassMark(0) == 1 && Mine()->PassMark(0) == 1; }));
  sJumperRound got;
  ASSERT_TRUE(Mine()->GetJumpResult(&jumpers[0], &got));
  EXPECT_EQ(got.Distance, 131.5f);

  // The pass ends here; until the round is reached everywhere the wait does nothing.
  game.pass = 0;
  game.NetNextPass();
  EXPECT_EQ(game.pass, 1);
  EXPECT_EQ(game.followUpState, STATE_NETWAIT);
  game.requestedState = STATE_NETWAIT;
  jumpers[5].Rounds[0].Distance = 1.0f;  // this machine's own value, which the host's replaces
  game.NetWait();
  EXPECT_EQ(game.requestedState, STATE_NETWAIT);
  ASSERT_TRUE(RunUntil([&] { return Mine()->GetRound() == 1; }));
  game.NetWait();
  EXPECT_EQ(game.requestedState, STATE_PASSEND);
  EXPECT_EQ(jumpers[5].Rounds[0].Distance, 120.0f);
  EXPECT_EQ(jumpers[5].Rounds[0].NoRecord, 1);
  // The host hands in the results of the start list's last 22, who drop out before the next pass.
  sInt marked = 0;
  for (sInt k = 0; k < sSTARTER_COUNT; k++) marked += hostData->PassMark(k) == 2;
  EXPECT_EQ(marked, sSTARTER_COUNT - 50);
}

TEST_F(NetSessionHooks, TheWaitListShowsThePlayersAndSkippingOnPageFourHandsTheResultIn) {
  ASSERT_TRUE(RunUntil([&] { return sTheMain.netClient->Id == 0 && hostData->PeerWord(0, sNGP_READY) == 1; }));
  sNetGame::SendNames(sTheMain.netClient, u"Tomas", u"Keller");
  sNetGame::SendReady(sTheMain.netClient, 2);
  ASSERT_TRUE(RunUntil([&] {
    return Mine()->HeaderWord(sNGH_STATE) == 1 && std::u16string(Mine()->PeerName(0, 1)) == u"Keller";
  }));
  for (sInt k = 0; k < sSTARTER_COUNT; k++) Mine()->jumpers[k] = hostData->jumpers[k] = &jumpers[k];
  jumpers[0].SetByte(ATTR_CAREER, 1);
  game.netGame = 1;

  // The player skips his jump on page 4 (down to its second entry, confirm): his result goes to the host.
  sCockpit hud(&game, &physic);
  game.currentJumper = &jumpers[0];
  game.pass = 0;
  game.state = STATE_READY;
  hud.OpenMenu(4);
  for (sU32 key : {0x10027u, 10u}) {
    hud.OnKey(key);
    hud.OnDraw();
  }
  EXPECT_EQ(game.requestedState, STATE_NEXTJUMPER);
  EXPECT_EQ(hud.menuShown, 0);
  ASSERT_TRUE(RunUntil([&] { return hostData->PassMark(0) == 1; }));

  // The wait list: a row for the one player present, done once he reported the pass, red while his
  // reported pass is below the network game's round; the other nine rows empty.
  struct Case {
    const char* what;
    sInt pass, round;  // the session's pass; the network game's round (-1: as the host sent it)
    sU8 done, behind;
  };
  const Case cases[] = {{"still jumping", 1, -1, 0, 0}, {"reported", 1, -1, 1, 0}, {"a round behind", 1, 2, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.done && Mine()->PeerWord(0, sNGP_REPORTEDPASS) < c.pass) {
      sNetGame::SendState(sTheMain.netClient, c.pass);
      ASSERT_TRUE(RunUntil([&] { return Mine()->PeerWord(0, sNGP_REPORTEDPASS) == c.pass; }));
    }
    if (c.round >= 0) Mine()->SetHeaderWord(sNGH_PASS, c.round);
    sNetWaitRow rows[10];
    sFillNetWaitRows(*Mine(), c.pass, rows);
    EXPECT_EQ(rows[0].used, 1);
    EXPECT_EQ(std::u16string(rows[0].firstName), u"Tomas");
    EXPECT_EQ(std::u16string(rows[0].lastName), u"Keller");
    EXPECT_EQ(rows[0].done, c.done);
    EXPECT_EQ(rows[0].behind, c.behind);
    for (sInt i = 1; i < 10; i++) EXPECT_EQ(rows[i].used, 0) << i;
  }
}

}  // namespace
