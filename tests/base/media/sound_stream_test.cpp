// Sound engine: the looping stream against the mixer's play cursor, and the music mixer's output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base/media/sound.hpp"
#include "compat/dsound/dsound.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/sound_fixture.hpp"
#include "tools/gen_sound.hpp"

namespace {

using lark_test::TestSoundEngine;

// A fill callback that records its calls and writes a running frame counter into the left channel.
struct Recorder {
  // One entry per callback with its frame count, so a refill in two parts shows as two entries.
  std::vector<sInt> calls;
  sInt next = 0;
} gRecorder;

// The callback has no user argument, which is why the recorder is global and has to be reset by
// tests that look at it. Samples are interleaved left and right, and the mask keeps the counter
// within a positive 16-bit value.
void RecordingFill(sS16* samples, sInt frames) {
  gRecorder.calls.push_back(frames);
  for (sInt i = 0; i < frames; i++) {
    samples[2 * i] = sS16(gRecorder.next++ & 0x7fff);
    samples[2 * i + 1] = 0;
  }
}

TEST(SoundStream, BufferLengthIsAQuarterSecondInWholeBlocks) {
  TestSoundEngine e;
  // A quarter second is rounded up to a multiple of 256 frames: 44100 / 4 = 11025 becomes 44 x 256
  // = 11264.
  const sInt table[][2] = {{44100, 11264}, {22050, 5632}, {48000, 12032}, {8000, 2048}};
  for (const auto& row : table) {
    e->SetStreamCallback(RecordingFill, row[0], false);
    EXPECT_EQ(e->StreamLength(), row[1]) << row[0];
    // The wait time stays at 62 for all four rates, although the rounded buffers differ slightly
    // in duration.
    EXPECT_EQ(e->StreamWaitTime(), 62);
  }
  // A null callback switches the stream off; the wait time then goes up to 1000.
  e->SetStreamCallback(nullptr, 44100, false);
  EXPECT_FALSE(e->StreamActive());
  EXPECT_EQ(e->StreamWaitTime(), 1000);
}

TEST(SoundStream, RefillsFollowThePlayCursorInBlocksOf64) {
  gRecorder = Recorder();
  TestSoundEngine e;
  e->SetStreamCallback(RecordingFill, 44100, true);
  const sInt len = e->StreamLength();
  ASSERT_EQ(gRecorder.calls, std::vector<sInt>({len}));  // pre-filled
  EXPECT_EQ(e->GetStreamPosition(), 0);

  gRecorder.calls.clear();
  // Mixing output frames is what moves the play cursor, so the test decides exactly how far
  // playback has come.
  DSoundMix(100);
  EXPECT_EQ(e->GetStreamPosition(), 100);
  e->StreamStep();
  // Only whole blocks of 64 are refilled: with 100 frames played, one block is due and 36 frames
  // are left over.
  EXPECT_EQ(gRecorder.calls, std::vector<sInt>({64}));
  EXPECT_EQ(e->StreamFillPosition(), 64);
  EXPECT_EQ(e->StreamFrameTotal(), 64);
  EXPECT_EQ(e->GetStreamPosition(), 100);
  e->StreamStep();  // 36 frames played since: nothing to do yet
  EXPECT_EQ(gRecorder.calls.size(), 1u);

  // Run up to just before the end of the buffer, then across it: the refill comes in two parts.
  gRecorder.calls.clear();
  DSoundMix(DWORD(len - 100 - 20));
  e->StreamStep();
  // With len = 11264 the cursor stands at 11244, and the fill position is cut to the block border
  // at 11200.
  EXPECT_EQ(e->StreamFillPosition(), ((len - 20) & ~63));
  DSoundMix(300);
  e->StreamStep();
  // 64 frames remain before the end of the buffer. The cursor has since gone round to 280, so 64 +
  // 280 = 344 frames are open, cut to 320: one call for the 64 at the end and one for 256 at the
  // start.
  sInt before = len - ((len - 20) & ~63);
  ASSERT_EQ(gRecorder.calls.size(), 3u);
  EXPECT_EQ(gRecorder.calls[1], before);
  EXPECT_EQ(gRecorder.calls[2], ((before + 280) & ~63) - before);
  EXPECT_EQ(e->StreamFillPosition(), ((before + 280) & ~63) - before);
  EXPECT_EQ(e->StreamFrameTotal(), 64 + gRecorder.calls[0] + gRecorder.calls[1] + gRecorder.calls[2]);
  // The position goes on counting past the end of the buffer, unlike the fill position, which
  // starts again from 0.
  EXPECT_EQ(e->GetStreamPosition(), len + 280);  // every frame played so far
}

TEST(SoundStream, SilentStartCountsFromMinusOneBuffer) {
  gRecorder = Recorder();
  TestSoundEngine e;
  e->SetStreamCallback(RecordingFill, 22050, false);
  const sInt len = e->StreamLength();
  EXPECT_TRUE(gRecorder.calls.empty());
  // Without the pre-fill a whole buffer of silence plays first. Counting starts at -len, so that
  // position 0 is the first frame the callback delivers.
  EXPECT_EQ(e->StreamFrameTotal(), -len);
  EXPECT_EQ(e->GetStreamPosition(), -len);
  DSoundMix(1000);  // the 22050 Hz stream moves at half the output rate
  // The position follows the cursor even before StreamStep has run.
  EXPECT_EQ(e->GetStreamPosition(), -len + 500);
  e->StreamStep();
  EXPECT_EQ(e->GetStreamPosition(), -len + 500);
  // At half the output rate, 2 * len output frames move the stream by len: -len + 500 + len = 500.
  e.Run(DWORD(2 * len));
  EXPECT_EQ(e->GetStreamPosition(), 500);
}

TEST(SoundStream, PauseHoldsThePositionAndResumeGoesOn) {
  TestSoundEngine e;
  e->SetStreamCallback(RecordingFill, 44100, true);
  e.Run(2048);
  EXPECT_EQ(e->GetStreamPosition(), 2048);
  e->PauseStream(true);
  // Output goes on for 4096 frames during the pause, and none of them may count towards the
  // position.
  e.Run(4096);
  EXPECT_EQ(e->GetStreamPosition(), 2048);
  e->PauseStream(false);
  e.Run(1024);
  EXPECT_EQ(e->GetStreamPosition(), 3072);
}

// ---- music ----

struct MusicFixture : testing::Test {
  lark_test::ScratchDir dir{"sound-music"};
  std::string wav = dir.File("out.wav");
};

std::vector<uint8_t> Encode(const std::vector<int16_t>& pcm, int channels) {
  return GenEncodeVorbis(pcm, channels, 44100, 0.4f);
}

// The reference is decoded from the same encoded bytes, so the loss of the codec cancels out and
// samples can be compared for equality.
TEST_F(MusicFixture, MonoSlotIsHeardOnBothChannelsAtItsVolume) {
  auto ogg = Encode(lark_test::Sine(8192, 1, 441.0f, 20000.0f), 1);
  auto ref = lark_test::DecodeVorbis(ogg);
  ASSERT_EQ(ref.size(), 8192u);
  sInt len = 0;
  {
    // The engine lives in an inner scope, so it is gone before the WAV file is read back; len is
    // kept outside for the comparison.
    TestSoundEngine e(DSoundSink::Wav, wav);
    ASSERT_EQ(e->OpenMusic(0, false, false, 44100), 1);
    len = e->StreamLength();
    ASSERT_TRUE(e->StartMusic(0, ogg.data(), sInt(ogg.size())));
    e->SetMusicVolume(0, 40000);
    // 12288 frames run past the 8192 of the music, so the output must end in silence and the slot
    // must stop.
    e.Run(DWORD(len + 12288));
    EXPECT_FALSE(e->IsMusicPlaying(0));  // ran out, no loop
    e->CloseMusic(0);
  }
  auto out = lark_test::ReadWav(wav);
  ASSERT_GE(out.size(), size_t(len + 12288) * 2);
  for (sInt i = 0; i < len; i++) ASSERT_EQ(out[2 * size_t(i)], 0) << i;  // the pre-filled buffer was silent
  for (size_t k = 0; k < 12288; k++) {
    // The volume counts in 65536ths, applied in two steps: 40000 / 16 = 2500, so a sample of 4096
    // comes out as 2500. Both channels get this value from the single source channel.
    sInt expect = k < ref.size() ? (ref[k] * (40000 / 16)) / 4096 : 0;
    ASSERT_EQ(out[2 * (len + k)], expect) << k;
    ASSERT_EQ(out[2 * (len + k) + 1], expect) << k;
  }
}

TEST_F(MusicFixture, TwoSlotsAreSummedAndClamped) {
  auto a = Encode(lark_test::Sine(22050, 2, 100.0f, 26000.0f), 2);
  auto b = Encode(lark_test::Sine(22050, 2, 100.0f, 24000.0f), 2);
  auto ra = lark_test::DecodeVorbis(a), rb = lark_test::DecodeVorbis(b);
  sInt len = 0;
  {
    TestSoundEngine e(DSoundSink::Wav, wav);
    e->OpenMusic(0, true, false, 44100);
    e->OpenMusic(1, true, false, 44100);
    len = e->StreamLength();
    ASSERT_TRUE(e->StartMusic(0, a.data(), sInt(a.size())));
    ASSERT_TRUE(e->StartMusic(1, b.data(), sInt(b.size())));
    e.Run(DWORD(len + 20000));
  }
  auto out = lark_test::ReadWav(wav);
  ASSERT_GE(out.size(), size_t(len + 20000) * 2);
  sInt clampedHigh = 0, clampedLow = 0;
  // k counts single samples, not frames: 40000 of them are the 20000 stereo frames that were run.
  for (size_t k = 0; k < 40000; k++) {
    sInt sum = ra[k] + rb[k];
    // The mixer's limit is 32760 on both sides, a little inside the 16-bit range.
    sInt expect = std::clamp(sum, -32760, 32760);
    ASSERT_EQ(out[2 * size_t(len) + k], expect) << k;
    clampedHigh += expect == 32760;
    clampedLow += expect == -32760;
  }
  // The peaks add up to about 50000, far over the limit. Counting clamped samples makes sure that
  // the comparison has really met both ends.
  EXPECT_GT(clampedHigh, 100);
  EXPECT_GT(clampedLow, 100);
}

TEST_F(MusicFixture, LoopingSlotRestartsWithoutAGap) {
  const int frames = 10000;  // not a multiple of any block size
  auto pcm = lark_test::Sine(frames, 2, 441.0f, 12000.0f);  // 100 whole periods
  auto ogg = Encode(pcm, 2);
  auto ref = lark_test::DecodeVorbis(ogg);
  ASSERT_EQ(ref.size(), size_t(frames) * 2);
  sInt len = 0;
  {
    TestSoundEngine e(DSoundSink::Wav, wav);
    e->OpenMusic(2, true, true, 44100);
    len = e->StreamLength();
    ASSERT_TRUE(e->StartMusic(2, ogg.data(), sInt(ogg.size())));
    e.Run(DWORD(len + 3 * frames + 512), 448);
    EXPECT_TRUE(e->IsMusicPlaying(2));
  }
  auto out = lark_test::ReadWav(wav);
  ASSERT_GE(out.size(), size_t(len + 3 * frames) * 2);
  // Away from each seam the output is the file again, frame for frame: no frame lost or added.
  for (int lap = 0; lap < 3; lap++)
    for (int k = 2048; k < frames - 256; k++)
      ASSERT_EQ(out[2 * size_t(len + lap * frames + k)], ref[2 * size_t(k)]) << "lap " << lap << " frame " << k;
  // Across each seam the sine goes on: no silent run anywhere.
  for (int lap = 1; lap < 3; lap++) {
    sInt quiet = 0, worst = 0;
    for (int k = -1024; k < 1024; k++) {
      sInt v = std::abs(out[2 * size_t(len + lap * frames + k)]);
      // Counts neighbouring left samples near zero. The sine has 100 frames to the period and an
      // amplitude of 12000, so it moves about 750 per frame at a zero crossing and stays below 200
      // for a sample or so. A run of four or more means a gap.
      quiet = v < 200 ? quiet + 1 : 0;
      worst = std::max(worst, quiet);
    }
    EXPECT_LT(worst, 4) << "lap " << lap;
  }
}

TEST_F(MusicFixture, LoopingMusicThatYieldsNoSoundStopsItsSlot) {
  // Headers only: the file opens, but no sample ever comes out of it. Looping it must not start it over.
  auto ogg = Encode({}, 2);
  ASSERT_FALSE(ogg.empty());
  ASSERT_TRUE(lark_test::DecodeVorbis(ogg).empty());
  TestSoundEngine e(DSoundSink::Null);
  lark_test::LogCapture log;
  e->OpenMusic(0, true, true, 44100);
  // Starting succeeds, as the headers are valid; the lack of samples shows only once the mixer
  // asks for some.
  ASSERT_TRUE(e->StartMusic(0, ogg.data(), sInt(ogg.size())));
  e.Run(4096);
  EXPECT_FALSE(e->IsMusicPlaying(0));
  EXPECT_TRUE(log.Contains("sSoundEngine: looping music yields no sound, slot stopped")) << log.Text();
  e->CloseMusic(0);
}

TEST_F(MusicFixture, ClosingTheLastSlotStopsTheStream) {
  auto ogg = Encode(lark_test::Sine(4096, 2, 441.0f, 1000.0f), 2);
  TestSoundEngine e(DSoundSink::Null);
  e->OpenMusic(0, true, true, 44100);
  e->OpenMusic(3, true, true, 44100);
  EXPECT_TRUE(e->StartMusic(3, ogg.data(), sInt(ogg.size())));
  e.Run(4096);
  // Slots share one stream. Closing slot 0 must leave it running for slot 3, and only the last
  // close stops it and takes the position back to 0.
  e->CloseMusic(0);
  EXPECT_TRUE(e->StreamActive());
  EXPECT_TRUE(e->IsMusicPlaying(3));
  e->CloseMusic(3);
  EXPECT_FALSE(e->StreamActive());
  EXPECT_FALSE(e->IsMusicPlaying(3));
  EXPECT_EQ(e->GetStreamPosition(), 0);

  // A broken image leaves the slot silent.
  e->OpenMusic(1, true, false, 44100);
  // The first 100 bytes of a valid file, so it starts correctly and then breaks off.
  std::vector<uint8_t> junk(ogg.begin(), ogg.begin() + 100);
  EXPECT_FALSE(e->StartMusic(1, junk.data(), sInt(junk.size())));
  // Null data with size 0 is refused by the return value, not by an assertion, and the open slot
  // still has to be closed.
  EXPECT_FALSE(e->StartMusic(1, nullptr, 0));
  e.Run(2048);
  e->CloseMusic(1);
}

TEST_F(MusicFixture, TheDataSetsMenuMusicPlays) {
  auto ogg = GenMusic("sound/music/menu.ogg");
  int channels = 0;
  // Sixteen seconds of stereo, counted in single samples.
  EXPECT_EQ(lark_test::DecodeVorbis(ogg, &channels).size(), size_t(16 * 44100 * 2));
  EXPECT_EQ(channels, 2);
  sInt len = 0;
  {
    TestSoundEngine e(DSoundSink::Wav, wav);
    e->OpenMusic(0, true, true, 44100);
    len = e->StreamLength();
    ASSERT_TRUE(e->StartMusic(0, ogg.data(), sInt(ogg.size())));
    e.Run(DWORD(len + 44100));
  }
  auto out = lark_test::ReadWav(wav);
  ASSERT_GE(out.size(), size_t(len + 44100) * 2);
  sInt loud = 0;
  // Skips the silent first buffer and counts samples of both channels. 20000 is less than a
  // quarter of the 88200 in the second that was run, so quiet passages are allowed but silence is
  // not.
  for (size_t k = size_t(len) * 2; k < out.size(); k++) loud += std::abs(out[k]) > 1000;
  EXPECT_GT(loud, 20000);
}

TEST(SoundMusicDeathTest, SlotMisuseIsFatal) {
  // Opening a slot that is already open is fatal; CloseMusic has to come first.
  EXPECT_EXIT(
      {
        TestSoundEngine e;
        e->OpenMusic(0, true, true, 44100);
        e->OpenMusic(0, true, true, 44100);
      },
      testing::ExitedWithCode(1), "Assertion");
  // Slot 1 was never opened, and that alone is fatal: on an open slot, empty data only makes
  // StartMusic return false.
  EXPECT_EXIT(
      {
        TestSoundEngine e;
        std::vector<uint8_t> none;
        e->StartMusic(1, none.data(), 0);
      },
      testing::ExitedWithCode(1), "Assertion");
  // 65536 is full volume, so this is the first value out of range.
  EXPECT_EXIT(
      {
        TestSoundEngine e;
        e->OpenMusic(0, true, true, 44100);
        e->SetMusicVolume(0, 65537);
      },
      testing::ExitedWithCode(1), "Assertion");
}

}  // namespace
