// The game's sample bank: loading the data set's bank, the started mark, and muting that keeps volumes.
#include <gtest/gtest.h>

#include "base/_file.hpp"
#include "game/sound.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/sound_fixture.hpp"

namespace {

struct GameSound : ::testing::Test {
  lark_test::FakeSoundClock clock;
  lark_test::TestSoundEngine engine;
  sGameSound sound;

  static void SetUpTestSuite() { ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/packfile.pak").c_str())); }
  static void TearDownTestSuite() { sClosePakFiles(); }
  void SetUp() override {
    sSound = &*engine;
    lark_test::LogCapture log;
    ASSERT_TRUE(sound.Load(sGameSampleTable, sGAME_SAMPLE_COUNT, 1));
    EXPECT_TRUE(log.Contains("samples loaded : 120, expected: 120\n")) << log.Text();
  }
  void TearDown() override {
    sound.Free();
    sSound = nullptr;
  }
  // The volume the engine last gave the sample's voices (the first playing voice).
  sInt VoiceVolume(sInt n) {
    for (sSoundVoice* v = engine->GetSample(n)->FirstVoice; v; v = v->Next)
      if (v->Playing) return v->Volume;
    return 1;
  }
};

TEST_F(GameSound, TheTableNamesTheBanksSamplesInOrder) {
  EXPECT_STREQ(sGameSampleTable[0].name, "s_anfahrt");
  EXPECT_STREQ(sGameSampleTable[12].name, "helicopter2");
  EXPECT_STREQ(sGameSampleTable[63].name, "techno01");
  EXPECT_STREQ(sGameSampleTable[106].name, "level");
  EXPECT_EQ(sGameSampleTable[107].name, nullptr);
  for (sInt i = 0; i < sGAME_SAMPLE_COUNT; i++) {
    sInt loop = (i >= 12 && i <= 33) || (i >= 63 && i <= 94) ? 1 : 0;
    EXPECT_EQ(sGameSampleTable[i].loop, loop) << i;
    EXPECT_EQ(sGameSampleTable[i].volume, 0) << i;
  }
}

TEST_F(GameSound, MuteAndUnmuteKeepTheVolumes) {
  sound.SetVolume(13, -500);
  sound.Play(13);
  EXPECT_EQ(VoiceVolume(13), -500);
  sound.Mute();
  sound.Mute();
  EXPECT_EQ(VoiceVolume(13), -10000);
  // Played or changed while muted: silent, its volume kept for later.
  sound.Play(14);
  EXPECT_EQ(VoiceVolume(14), -10000);
  sound.SetVolume(14, -300);
  EXPECT_EQ(VoiceVolume(14), -10000);
  sound.Unmute();
  EXPECT_EQ(VoiceVolume(13), -500);
  EXPECT_EQ(VoiceVolume(14), -300);
}

TEST_F(GameSound, PlayIfIdleStartsALoopOnceUntilStopped) {
  sound.PlayIfIdle(20);
  for (int step = 0; step < 10; step++) sound.PlayIfIdle(20);
  EXPECT_EQ(engine->CountPlaying(20), 1);
  sound.Stop(20);
  EXPECT_FALSE(sound.IsPlaying(20));
  EXPECT_EQ(sound.records[20].started, 0);
  sound.PlayIfIdle(20);
  EXPECT_TRUE(sound.IsPlaying(20));
  // PlayOnce plays whatever the mark says, but never a second voice.
  sound.PlayOnce(20);
  EXPECT_EQ(engine->CountPlaying(20), 1);
  // Numbers outside the bank do nothing.
  EXPECT_EQ(sound.Play(-1), 0u);
  EXPECT_EQ(sound.Play(sGAME_SAMPLE_COUNT), 0u);
}

}  // namespace
