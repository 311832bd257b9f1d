// Jump, wind and crowd sounds, watched through a fake sample bank: what a scripted jump plays in each state,
// the switch and fast-forward that silence it, the crowd's reaction and the record sound.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "base/_effect.hpp"
#include "base/_util.hpp"
#include "game/loadsave.hpp"
#include "game/physic.hpp"
#include "game/sound.hpp"

namespace {

// Records every bank operation; a sample plays from Play until Stop.
struct FakeBank : sGameSound {
  struct Call {
    char op;  // P play, S stop, V volume
    sInt sample, value;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;
  std::set<sInt> playing;
  sU32 Play(sInt n) override {
    calls.push_back({'P', n, 0});
    playing.insert(n);
    return 1;
  }
  void Stop(sInt n) override {
    calls.push_back({'S', n, 0});
    playing.erase(n);
  }
  void SetVolume(sInt n, sInt v) override { calls.push_back({'V', n, v}); }
  sBool IsPlaying(sInt n) override { return playing.count(n) != 0; }
  // Differs from PlayOnce only in the answer for a sample that already plays: 0 here, 1 there.
  // Neither starts it again.
  sU32 PlayIfIdle(sInt n) override { return IsPlaying(n) ? 0 : Play(n); }
  sU32 PlayOnce(sInt n) override { return IsPlaying(n) ? 1 : Play(n); }
  // Samples started since the last call, in order.
  std::vector<sInt> Started() {
    std::vector<sInt> s;
    for (const Call& c : calls)
      if (c.op == 'P') s.push_back(c.sample);
    // Empties the whole log, volumes and stops included, so LastVolume finds only what was set
    // after this call.
    calls.clear();
    return s;
  }
  sInt LastVolume(sInt n) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->op == 'V' && it->sample == n) return it->value;
    // Means that no volume was set. The attenuations expected in these tests are below zero, so 1
    // cannot be mistaken for one.
    return 1;
  }
};

// Sets up a session in which sounds are allowed: switch on, audience present, no fast-forward.
// Tests then take away or change one condition at a time. The physics itself does not run, so the
// jumper stays where a test puts him.
struct Sounds : ::testing::Test {
  FakeBank bank;
  sGame game;
  sCompetitionSetup setup;
  sOptions options;
  sLevelData level;
  sWindState wind;
  sPHYSIC phys{&game, &bank};

  void SetUp() override {
    // Samples are picked at random; the fixed seed makes each run pick the same ones.
    sSetRandomSeed(11);
    options.pairs[2] = {1, 1.0f};  // the sound switch on, attenuation A e^0 = 1
    options.pairs[3] = {1, 1.0f};  // attenuation B 1
    setup.options = &options;
    setup.type = SETUP_COMPETITION;
    game.setup = &setup;
    game.audience = 1;
    // Far beyond any jump here, so the record sound stays out of the way until a test lowers it.
    game.bestDistance = 1000.0f;
    // A straight slope with a mark every metre; K at 100.
    level.ProfileCount = 3;
    level.Profile[0].Init(-10, 0, 5);
    level.Profile[1].Init(0, 0, 5);
    level.Profile[2].Init(200, -100, 5);
    level.MarkCount = 200;
    for (sInt i = 0; i < 200; i++) level.Marks[i].Init(sF32(i), 0, 0);
    phys.Level = &level;
    phys.KPoint = 100.0f;
    phys.Wind = &wind;
    phys.InitCrowdLevels();
  }
  void Run(sInt state, sInt ticks) {
    game.state = state;
    for (sInt i = 0; i < ticks; i++) phys.UpdateSounds();
  }
};

TEST_F(Sounds, TheSwitchAndFastForwardSilenceEverything) {
  // There is wind enough for both wind layers, so silence below comes from the switch or the
  // fast-forward and not from calm air.
  wind.Strength = 2.0f;
  wind.Speed = 3.0f;
  const struct {
    const char* what;
    sU32 soundOn;
    sU8 fastForward;
  } cases[] = {{"switch off", 0, 0}, {"fast-forward", 1, 1}};
  for (auto c : cases) {
    // Each case blocks the sound in one way only and leaves the other condition open, so both are
    // proved on their own.
    options.pairs[2].on = c.soundOn;
    game.simulating = c.fastForward;
    bank.calls.clear();
    for (sInt state : {STATE_INTRO, STATE_INRUN, STATE_FLIGHT, STATE_LANDING, STATE_OUTRUN}) Run(state, 100);
    // These three are called directly as well, because they have to keep quiet even when
    // UpdateSounds is not what calls them.
    phys.PlaySample(7, 65536);
    phys.PlayCrowdReaction();
    phys.UpdateWindSound();
    EXPECT_TRUE(bank.calls.empty()) << c.what << ": " << bank.calls.size() << " calls";
  }
}

TEST_F(Sounds, VolumesBecomeAttenuationsLessTheOptionsShare) {
  const struct {
    sInt volume, attenuation;
  } cases[] = {{65536, 0 - 1}, {0, -5000 - 1}, {32768, -2500 - 1}, {65535, 0 - 1}, {1, -4999 - 1}};
  for (auto c : cases) {
    phys.PlaySample(7, c.volume);
    EXPECT_EQ(bank.LastVolume(7), c.attenuation) << c.volume;
  }
  // Sample 0 is not started again while it plays; others are.
  bank.calls.clear();
  phys.PlaySample(0, 65536);
  phys.PlaySample(0, 65536);
  phys.PlaySample(7, 65536);
  phys.PlaySample(7, 65536);
  // Sample 7 was still playing from the loop above, and yet both calls start it.
  EXPECT_EQ(bank.Started(), (std::vector<sInt>{0, 7, 7}));
}

TEST_F(Sounds, TheCrowdReactsToTheLanding) {
  const struct {
    sU8 noRecord, audience;
    std::vector<sInt> started;
  } cases[] = {{0, 1, {102}}, {1, 1, {103}}, {0, 0, {}}};
  for (const auto& c : cases) {
    // Otherwise a reaction still playing from the case before could keep this one from starting.
    bank.playing.clear();
    bank.calls.clear();
    phys.NoRecord = c.noRecord;
    game.audience = c.audience;
    phys.PlayCrowdReaction();
    EXPECT_EQ(bank.Started(), c.started) << int(c.noRecord) << int(c.audience);
  }
}

TEST_F(Sounds, TheRecordSoundPlaysOncePerJump) {
  game.bestDistance = 50.0f;
  phys.Distance = 60.0f;
  // The jump of 60 beats the session's best of 50 in every row, so the other columns decide. A
  // single jump must also beat the hill record: 60 is short of 70 but beyond 55.
  const struct {
    const char* what;
    sU8 noRecord, tutorial;
    sInt type;
    sF32 record;
    int times;
  } cases[] = {
      {"beyond the session's best", 0, 0, SETUP_COMPETITION, 0.0f, 1},
      {"no telemark", 1, 0, SETUP_COMPETITION, 0.0f, 0},
      {"tutorial", 0, 1, SETUP_COMPETITION, 0.0f, 0},
      {"single jump below the hill record", 0, 0, SETUP_SINGLE, 70.0f, 0},
      {"single jump beyond the hill record", 0, 0, SETUP_SINGLE, 55.0f, 1},
  };
  for (auto c : cases) {
    // This mark is what limits the sound to once; a new jump starts with it cleared.
    phys.RecordSoundPlayed = 0;
    phys.NoRecord = c.noRecord;
    game.tutorial = c.tutorial;
    setup.type = c.type;
    setup.distanceRecord.distance = c.record;
    bank.calls.clear();
    bank.playing.clear();
    // Flight lasts 300 ticks with the distance beyond the record throughout, so a sound without
    // the mark would come again and again.
    Run(STATE_FLIGHT, 300);
    int times = 0;
    // Wind and crowd start samples in flight too, so only sample 11 is counted.
    for (sInt s : bank.Started()) times += s == 11;
    EXPECT_EQ(times, c.times) << c.what;
  }
}

TEST_F(Sounds, AScriptedJumpPlaysEachLayerFromItsRange) {
  wind.Strength = 1.5f;  // gusts from 35 + 5 = 40
  wind.Speed = 2.0f;     // ambience from 14 + 6 = 20
  phys.CrowdLevel = 60.0f;
  std::map<sInt, std::set<sInt>> byState;
  const struct {
    sInt state, ticks;
    sF32 x;
  } script[] = {{STATE_INTRO, 300, -5}, {STATE_READY, 300, -5}, {STATE_INRUN, 400, -1},
                {STATE_FLIGHT, 500, 80}, {STATE_LANDING, 100, 110}, {STATE_OUTRUN, 600, 150}};
  for (auto s : script) {
    // For positive x this lies on the level's slope, which falls 100 over 200.
    phys.Pos = {s.x, -s.x * 0.5f, 0};
    game.state = s.state;
    for (sInt i = 0; i < s.ticks; i++) {
      phys.UpdateSounds();
      // Emptied after each tick, so a sample is booked under the state in which it was started.
      for (sInt n : bank.Started()) byState[s.state].insert(n);
    }
  }
  auto in = [](sInt n, sInt lo, sInt hi) { return n >= lo && n <= hi; };
  for (const auto& [state, started] : byState) {
    for (sInt n : started) {
      // From the start gate to the end of the flight this layer begins at 74; in the other states
      // 69 to 73 are allowed too.
      const bool crowdLayer = state == STATE_READY || state == STATE_INRUN || state == STATE_FLIGHT
                                  ? in(n, 74, 80)
                                  : in(n, 69, 80);
      // Flight has four cheers more, 108 to 111.
      const bool cheer = in(n, 104, state == STATE_FLIGHT ? 111 : 107);
      const bool flightCheer = state == STATE_FLIGHT && n == 101;
      EXPECT_TRUE(in(n, 20, 23) || in(n, 40, 43) || in(n, 53, 68) || crowdLayer || in(n, 81, 99) || cheer ||
                  flightCheer)
          << "state " << state << " sample " << n;
    }
    // Every state has its wind ambience and crowd murmur going.
    EXPECT_TRUE(std::any_of(started.begin(), started.end(), [&](sInt n) { return in(n, 20, 23); })) << state;
    EXPECT_TRUE(std::any_of(started.begin(), started.end(), [&](sInt n) { return in(n, 81, 99); })) << state;
  }
  EXPECT_TRUE(byState[STATE_FLIGHT].count(101));  // beyond half the K-point with an audience
  EXPECT_FALSE(byState[STATE_INRUN].count(101));
}

TEST_F(Sounds, FlightAirRushGetsLouderWithOpenSkis) {
  const struct {
    sF32 shown;
    // Closed skis take 10240 off the full volume of 65536: 10240 * -5000 / 65536 = -781, less 1 is
    // -782. Half open takes off 5120, which gives -391.
    sInt attenuation;
  } cases[] = {{1.0f, 0 - 1}, {0.0f, (10240 * -5000) / 65536 - 1}, {0.5f, (5120 * -5000) / 65536 - 1}};
  for (auto c : cases) {
    phys.ShownOpening = c.shown;
    Run(STATE_FLIGHT, 1);
    EXPECT_EQ(bank.LastVolume(13), c.attenuation) << c.shown;
  }
}

TEST_F(Sounds, ResetStopsTheJumpSamples) {
  phys.ResetSounds();
  std::vector<FakeBank::Call> expected;
  for (sInt s = 0; s <= 13; s++) {
    expected.push_back({'S', s, 0});
    // Comparing the complete list also fixes the order: each sample is stopped before its volume
    // is set, and sample 6 alone gets 0.
    expected.push_back({'V', s, s == 6 ? 0 : -500});
  }
  EXPECT_EQ(bank.calls, expected);
}

TEST_F(Sounds, AFreeSampleIsOneOfTheFourThatDoesNotPlay) {
  std::set<sInt> picked;
  // Forty tries make it very unlikely that one of four samples is never drawn, and the fixed seed
  // keeps the result the same in each run.
  for (sInt i = 0; i < 40; i++) picked.insert(phys.PickFreeSampleAlt(20));
  EXPECT_EQ(picked, (std::set<sInt>{20, 21, 22, 23}));
  bank.playing = {20, 21, 23};
  for (sInt i = 0; i < 10; i++) EXPECT_EQ(phys.PickFreeSampleAlt(20), 22);
  bank.playing.insert(22);
  // With no free sample the Alt form answers -1, while PickFreeSample leaves its argument
  // untouched; the 99 below makes that visible.
  EXPECT_EQ(phys.PickFreeSampleAlt(20), -1);
  sInt out = 99;
  phys.PickFreeSample(20, out);
  EXPECT_EQ(out, 99);  // all four play: the channel keeps its sample
  bank.playing.erase(21);
  phys.PickFreeSample(20, out);
  EXPECT_EQ(out, 21);
}

TEST_F(Sounds, TheCrowdIsLouderNearItsPoint) {
  // A profile of 30 points: the crowd point is point 10.
  level.ProfileCount = 30;
  for (sInt i = 0; i < 30; i++) level.Profile[i].Init(sF32(10 * i), -sF32(5 * i), 5);
  const sVec3 crowd = level.Profile[10];
  const struct {
    sF32 dx;
    // The volume is 81920 - 64 * distance, held between 0 and 65536. At 256 it reaches the upper
    // limit, at 300 it is 62720, at 1280 it is 0, and at 5000 the negative result is held at 0.
    sInt volume;
  } cases[] = {{0, 65536}, {256, 65536}, {300, 81920 - 300 * 64}, {1280, 0}, {5000, 0}};
  for (auto c : cases) {
    phys.Pos = {crowd.x + c.dx, crowd.y, crowd.z};
    Run(STATE_INRUN, 1);
    EXPECT_EQ(phys.Sounds.DistanceVolume, c.volume) << c.dx;
  }
  // Fast-forward leaves the distance as it was.
  phys.Pos = crowd;
  game.simulating = 1;
  Run(STATE_INRUN, 1);
  // The jumper now stands on the crowd point, so an update would have made this 0; 5000 is left
  // from the last case.
  EXPECT_FLOAT_EQ(phys.CrowdDistance, 5000.0f);
}

}  // namespace
