// The software DirectSound: buffers, duplicates, locks, cursors, volume, pan, frequency, sinks.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "compat/dsound/dsound.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/sound_fixture.hpp"

namespace {

// Ties the sink to the life of the DirectSound object: the sink is chosen before creation, and the
// default is restored after the release. Tests release their buffers before this object goes.
struct Device {
  IDirectSound8* ds = nullptr;
  explicit Device(DSoundSink sink = DSoundSink::Null, const char* wav = nullptr) {
    DSoundSetSink(sink, wav, false);
    EXPECT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
  }
  ~Device() {
    if (ds) ds->Release();
    DSoundSetSink(DSoundSink::Default);
  }
  // The samples are 16-bit, so a frame takes channels * 2 bytes: 4096 stereo frames make 16384
  // bytes. The caller owns the buffer and releases it.
  IDirectSoundBuffer* Make(DWORD frames, WORD channels, DWORD rate, DWORD flags) {
    WAVEFORMATEX f{WAVE_FORMAT_PCM, channels, rate, rate * channels * 2u, WORD(channels * 2), 16, 0};
    DSBUFFERDESC d{};
    d.dwSize = sizeof(d);
    d.dwFlags = flags;
    d.dwBufferBytes = frames * channels * 2;
    d.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    return b;
  }
};

// Volume, pan and frequency can only be changed on buffers created with these flags; the volume
// test checks the refusal on a buffer without them.
constexpr DWORD kCtrl = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;

void FillConstant(IDirectSoundBuffer* b, short value) {
  void *p1, *p2;
  DWORD n1, n2;
  // With DSBLOCK_ENTIREBUFFER the offset and size are not used. Locking from the start cannot
  // wrap, so filling the first part covers the whole buffer.
  ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
  for (DWORD i = 0; i < n1 / 2; i++) static_cast<short*>(p1)[i] = value;
  b->Unlock(p1, n1, p2, n2);
}

TEST(DSound, VolumeIsAmplitudeOfHundredthsOfDecibelsAndPanCutsTheOtherSide) {
  Device dev;
  IDirectSoundBuffer* b = dev.Make(4096, 1, 44100, kCtrl);
  FillConstant(b, 10000);
  struct Case {
    LONG volume, pan;
    float left, right;
  } cases[] = {
      {0, 0, 10000, 10000},      {-600, 0, 5012, 5012},   {-2000, 0, 1000, 1000},
      {0, 2000, 1000, 10000},    {0, -600, 10000, 5012},  {-10000, 0, 0, 0},
      {-600, 10000, 0, 5012},
  };
  // The factor is 10^(v / 2000): -600 gives 0.501, so 10000 becomes 5012, and -2000 gives 0.1. A
  // positive pan weakens the left side, a negative one the right, on top of the volume; -10000 is
  // silence.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
    ASSERT_EQ(b->SetVolume(c.volume), DS_OK);
    ASSERT_EQ(b->SetPan(c.pan), DS_OK);
    // Rewound so that each case plays from the start and does not run off the end of the one-shot
    // buffer.
    b->SetCurrentPosition(0);
    b->Play(0, 0, 0);
    short out[2 * 64];
    DSoundMix(64, out);
    b->Stop();
    // The output is interleaved, so elements 10 and 11 are the left and right samples of frame 5.
    EXPECT_NEAR(out[10], c.left, 2.0f);
    EXPECT_NEAR(out[11], c.right, 2.0f);
  }
  EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetPan(-10001), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetFrequency(99), DSERR_INVALIDPARAM);
  IDirectSoundBuffer* plain = dev.Make(64, 1, 44100, DSBCAPS_STATIC);
  // 0 is a valid volume, so the refusal comes from the missing control flag alone.
  EXPECT_EQ(plain->SetVolume(0), DSERR_CONTROLUNAVAIL);
  plain->Release();
  b->Release();
}

TEST(DSound, LoopingSamplesShorterThanOneStepWrapByTheRemainder) {
  // At the highest frequency one output frame steps over 2.27 source frames: a two-frame mono loop and a
  // one-frame stereo loop (the smallest buffers there are) wrap more than once per step and must never be
  // read past their end.
  Device dev;
  // Both shapes are 4 bytes long, two mono frames or one stereo frame.
  for (auto [frames, channels] : {std::pair<DWORD, WORD>{2, 1}, {1, 2}}) {
    SCOPED_TRACE(testing::Message() << frames << " frames, " << channels << " channels");
    IDirectSoundBuffer* b = dev.Make(frames, channels, 44100, kCtrl);
    FillConstant(b, 1234);
    ASSERT_EQ(b->SetFrequency(DSBFREQUENCY_MAX), DS_OK);
    b->Play(0, 0, DSBPLAY_LOOPING);
    short out[2 * 256];
    DSoundMix(256, out);
    // Every sample in the buffer is 1234, so any other output would mean a read outside it or a
    // gap at the wrap.
    for (short v : out) ASSERT_EQ(v, 1234);
    // Starts out of range, so the check below fails if the position is not written.
    DWORD play = 99;
    b->GetCurrentPosition(&play, nullptr);
    EXPECT_LT(play, frames * channels * 2);
    b->Release();
  }
}

TEST(DSound, DuplicatesShareMemoryButPlayOnTheirOwn) {
  Device dev;
  IDirectSoundBuffer* a = dev.Make(1000, 1, 44100, kCtrl);
  IDirectSoundBuffer* b = nullptr;
  ASSERT_EQ(dev.ds->DuplicateSoundBuffer(a, &b), DS_OK);
  FillConstant(a, 1000);  // written after duplicating: b sees it
  a->Play(0, 0, 0);
  short out[2 * 100];
  DSoundMix(100, out);
  EXPECT_EQ(out[0], 1000);
  b->Play(0, 0, 0);
  DSoundMix(100, out);
  // Both are playing now, a from frame 100 and b from its own start, and the mix adds them: 1000 +
  // 1000.
  EXPECT_EQ(out[0], 2000);
  // Releasing a also ends its sound, which brings the mix back to 1000.
  a->Release();  // b keeps the memory alive
  DSoundMix(100, out);
  EXPECT_EQ(out[0], 1000);
  DWORD status = 0;
  b->GetStatus(&status);
  EXPECT_EQ(status, DSBSTATUS_PLAYING);
  // b has played 200 of its 1000 frames, so 800 more bring it exactly to the end. With a null
  // output the cursors still advance.
  DSoundMix(800, nullptr);  // runs out: a one-shot stops by itself
  b->GetStatus(&status);
  EXPECT_EQ(status, 0u);
  DSoundMix(10, out);
  EXPECT_EQ(out[0], 0);
  b->Release();
}

TEST(DSound, LockWrapsIntoTwoPartsAndTheLoopingCursorGoesRound) {
  Device dev;
  IDirectSoundBuffer* b = dev.Make(4096, 2, 44100, DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS);
  void *p1, *p2;
  DWORD n1, n2;
  // The buffer has 4096 x 4 = 16384 bytes. From 15000, 1384 bytes fit before the end and the other
  // 2616 continue at the start, which is why p1 - p2 is 15000.
  ASSERT_EQ(b->Lock(15000, 4000, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 16384u - 15000u);
  EXPECT_EQ(n2, 4000u - n1);
  EXPECT_NE(p2, nullptr);
  EXPECT_EQ(static_cast<char*>(p1) - static_cast<char*>(p2), 15000);
  b->Unlock(p1, n1, p2, n2);
  ASSERT_EQ(b->Lock(0, 100, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(p2, nullptr);
  EXPECT_EQ(n2, 0u);
  b->Unlock(p1, n1, p2, n2);
  // An offset equal to the size is already outside; it is not treated as a wrap to 0.
  EXPECT_EQ(b->Lock(16384, 4, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);

  b->Play(0, 0, DSBPLAY_LOOPING);
  DWORD play = 0;
  for (int i = 0; i < 5; i++) DSoundMix(1000);
  b->GetCurrentPosition(&play, nullptr);
  // 5000 frames go round once and leave 904; at 4 bytes a frame the cursor is at 3616.
  EXPECT_EQ(play, (5000u % 4096u) * 4u);
  DWORD status = 0;
  b->GetStatus(&status);
  EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  b->Stop();
  DSoundMix(1000);
  b->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, (5000u % 4096u) * 4u);  // a stopped buffer holds its place
  b->Release();
}

TEST(DSound, FrequencyResamplesToTheOutputRate) {
  Device dev;
  IDirectSoundBuffer* b = dev.Make(2000, 1, 22050, kCtrl | DSBCAPS_GETCURRENTPOSITION2);
  b->Play(0, 0, DSBPLAY_LOOPING);
  DSoundMix(1000);
  DWORD play = 0;
  b->GetCurrentPosition(&play, nullptr);
  // At 22050 Hz each output frame advances half a source frame, so 1000 give 500, of 2 bytes each.
  EXPECT_EQ(play, 500u * 2u);
  // Now two source frames pass per output frame: 100 more output frames add 200 to the 500. The
  // change takes effect while playing and keeps the position.
  b->SetFrequency(88200);
  DSoundMix(100);
  b->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 700u * 2u);
  DWORD f = 0;
  b->SetFrequency(DSBFREQUENCY_ORIGINAL);
  b->GetFrequency(&f);
  EXPECT_EQ(f, 22050u);
  b->Release();
}

TEST(DSound, WavSinkWritesWhatWasMixed) {
  lark_test::ScratchDir dir("dsound-wav");
  std::string path = dir.File("mix.wav");
  {
    // Lives in its own block so that the sink is switched away before the file is read below.
    Device dev(DSoundSink::Wav, path.c_str());
    IDirectSoundBuffer* b = dev.Make(300, 2, 44100, kCtrl);
    FillConstant(b, -1234);
    b->Play(0, 0, 0);
    // Mixes 200 frames more than the buffer holds, so the file has 600 samples of sound and then
    // 400 of silence, 1000 in all.
    DSoundMix(500);
    b->Release();
  }
  int channels = 0, rate = 0;
  auto pcm = lark_test::ReadWav(path, &channels, &rate);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(rate, 44100);
  ASSERT_EQ(pcm.size(), 1000u);
  EXPECT_EQ(pcm[0], -1234);
  EXPECT_EQ(pcm[599], -1234);
  EXPECT_EQ(pcm[600], 0);
}

TEST(DSound, NoDeviceIsAnOrdinaryFailure) {
  DSoundSetSink(DSoundSink::None);
  // Starts as a non-null value to prove that the failing call itself sets the pointer to null.
  IDirectSound8* ds = reinterpret_cast<IDirectSound8*>(1);
  EXPECT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DSERR_NODRIVER);
  EXPECT_EQ(ds, nullptr);
  // Without a device no frames are mixed, and the count returned says so.
  EXPECT_EQ(DSoundMix(100), 0u);
  DSoundSetSink(DSoundSink::Default);
}

TEST(DSound, PrimaryBufferTakesTheFormatAtPriorityLevel) {
  Device dev;
  DSBUFFERDESC d{};
  d.dwSize = sizeof(d);
  // The primary buffer is described without a size or a format; its format is set separately with
  // SetFormat.
  d.dwFlags = DSBCAPS_PRIMARYBUFFER;
  IDirectSoundBuffer* primary = nullptr;
  ASSERT_EQ(dev.ds->CreateSoundBuffer(&d, &primary, nullptr), DS_OK);
  WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  EXPECT_EQ(primary->SetFormat(&f), DSERR_PRIOLEVELNEEDED);
  // The same SetFormat call is refused before this and accepted after it, so only the cooperative
  // level makes the difference.
  dev.ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
  EXPECT_EQ(primary->SetFormat(&f), DS_OK);
  IDirectSoundBuffer* dup = nullptr;
  EXPECT_EQ(dev.ds->DuplicateSoundBuffer(primary, &dup), DSERR_INVALIDCALL);
  void* as8 = nullptr;
  IDirectSoundBuffer* b = dev.Make(64, 2, 44100, 0);
  ASSERT_EQ(b->QueryInterface(IID_IDirectSoundBuffer8, &as8), S_OK);
  // Both interfaces share one reference count: QueryInterface raised it to 2, and this release
  // leaves the 1 that b still holds.
  EXPECT_EQ(static_cast<IDirectSoundBuffer8*>(as8)->Release(), 1u);
  b->Release();
  primary->Release();
}

}  // namespace
