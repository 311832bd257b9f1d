// Pieces of the application object as tables: the pad's dead zone, the quick jump's hill name, and the music
// slots.
#include <gtest/gtest.h>

#include "base/_file.hpp"
#include "base/media/sound.hpp"
#include "game/main.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/sound_fixture.hpp"

namespace {

// Values up to 8192 either side of the centre become 0, and the rest is stretched so that full
// deflection is still reached: (36864 - 8192) * 65536 / (65536 - 8192) = 32768. For 8193 the
// result 1.14 is cut to 1.
TEST(MainInput, AxisDeadZone) {
  const sInt cases[][2] = {{0, 0},          {8192, 0},          {-8192, 0},          {8193, 1},
                           {36864, 32768},  {-36864, -32768},   {65536, 65536},      {-65536, -65536}};
  for (const auto& c : cases) EXPECT_EQ(AxisDeadZone(c[0]), c[1]) << c[0];
}

// For a ".fin" name the hill is the part before the platform mark, or before the extension if
// there is none. The mark need not stand at the end, as "x_pch_y.fin" shows. Another extension is
// kept whole, and a name without one is refused.
TEST(MainCommandLine, QuickJumpHillNames) {
  struct Case {
    const char* value;
    const char* hill;  // null: no hill file named
  } cases[] = {{"ramp_a_pcl.fin", "ramp_a"}, {"ramp_a.fin", "ramp_a"},       {"ramp_a.ral", "ramp_a.ral"},
               {"ramp_a", nullptr},          {"ramp_b_ps2.fin", "ramp_b"},   {"x_pch_y.fin", "x"},
               {nullptr, nullptr}};
  for (const Case& c : cases) {
    // The start text ensures that a matching name was really written by the call.
    sChar hill[64] = "unchanged";
    EXPECT_EQ(sMain::QuickJumpHill(c.value, hill, sizeof(hill)), c.hill != nullptr) << (c.value ? c.value : "null");
    if (c.hill) {
      EXPECT_STREQ(hill, c.hill);
    }
  }
}

// Uses an sMain of its own with a test sound engine, which the code under test reaches through the
// global sSound. Only slots 2 and 3 get music.
struct Music : ::testing::Test {
  lark_test::FakeSoundClock clock;
  lark_test::TestSoundEngine engine;
  sMain m;
  static void SetUpTestSuite() { ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/packfile.pak").c_str())); }
  static void TearDownTestSuite() { sClosePakFiles(); }
  void SetUp() override {
    sSound = &*engine;
    engine->OpenMusic(0, true, true, 44100);
    m.LoadMusic(2, "sound/music/menu.ogg");
    m.LoadMusic(3, "sound/music/manager.ogg");
  }
  void TearDown() override {
    engine->CloseMusic(0);
    // Each pointer is cleared as its file is freed, so m keeps none to freed data.
    for (sU8*& d : m.musicData) sFreeFile(std::exchange(d, nullptr));
    sSound = nullptr;
  }
};

TEST_F(Music, SlotsSwitchTheMusicOnceAndFollowTheSwitch) {
  m.PlayMusic(2);
  EXPECT_TRUE(engine->IsMusicPlaying(0));
  m.PlayMusic(1);  // slot 1 changes only the choice
  EXPECT_EQ(m.musicSlot, 1);
  EXPECT_TRUE(engine->IsMusicPlaying(0));
  // Slot 0 is the one that stops the music.
  m.PlayMusic(0);
  EXPECT_FALSE(engine->IsMusicPlaying(0));
  m.Options().pairs[0].on = 0;  // music switched off: the slot changes, nothing plays
  m.PlayMusic(3);
  EXPECT_EQ(m.musicSlot, 3);
  EXPECT_FALSE(engine->IsMusicPlaying(0));
  m.Options().pairs[0].on = 1;
  // An unchanged slot is ignored even though the switch is on again, so it takes a change to
  // another slot before music is heard.
  m.PlayMusic(3);  // the same slot: nothing happens
  EXPECT_FALSE(engine->IsMusicPlaying(0));
  m.PlayMusic(2);
  EXPECT_TRUE(engine->IsMusicPlaying(0));
  // Slot 10 is beyond the slots there are.
  EXPECT_EXIT(m.LoadMusic(10, "sound/music/menu.ogg"), ::testing::ExitedWithCode(1), "Assertion");
}

}  // namespace

namespace {

// Both texts fill their arrays without a terminator, so the copy has to stop at its own field
// sizes: 79 characters and a terminator for the name, 511 and a terminator for the text. The
// message's own empty mark is kept, while taken is reset and not copied.
TEST(MainRecords, AMenuMessageTakesTheRecordCutToItsFields) {
  sSponsor offer;
  offer.empty = 0;
  offer.taken = 1;
  offer.Liga = 2;
  offer.Geld = 1500;
  for (sChar16& c : offer.Name) c = u'N';
  for (sChar16& c : offer.Text) c = u'T';  // neither text is terminated
  sMenuMessage m;
  m.empty = 7;
  m.taken = 1;
  m.Set(offer);
  EXPECT_EQ(m.empty, 7);
  EXPECT_EQ(m.taken, 0);
  EXPECT_EQ(m.Liga, 2);
  EXPECT_EQ(m.Geld, 1500);
  EXPECT_EQ(sWStrLen(m.Name), 79);
  EXPECT_EQ(sWStrLen(m.Text), 511);
  sArea a;
  a.Set(5, 1.5f, 2.5f, 100.0f, 40.0f, 9, 11);
  // First, fifth and last argument are checked, which would show values shifted by one place.
  EXPECT_EQ(a.id, 5u);
  EXPECT_EQ(a.height, 40.0f);
  EXPECT_EQ(a.word2, 11u);
}

}  // namespace
