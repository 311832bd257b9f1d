// Sound engine: samples, voices, stealing, clamps, sound banks.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "base/_file.hpp"
#include "base/media/sound.hpp"
#include "compat/dsound/dsound.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/sound_fixture.hpp"
#include "tools/gen_sound.hpp"
#include "tools/pakfile.hpp"

namespace {

using lark_test::FakeSoundClock;
using lark_test::LogCapture;
using lark_test::TestSoundEngine;

// 500 ms of mono 16-bit PCM at 22050 Hz.
std::vector<int16_t> HalfSecond() { return lark_test::Sine(11025, 1, 440.0f, 8000.0f, 22050); }

// The order is that of the sample's voice chain, so an index names the same voice for as long as
// the chain stays as it is.
std::vector<sSoundVoice*> Voices(sSoundEngine& e, sInt id) {
  std::vector<sSoundVoice*> out;
  for (sSoundVoice* v = e.GetSample(id)->FirstVoice; v; v = v->Next) out.push_back(v);
  return out;
}

TEST(SoundSamples, ThirdPlayOfTwoVoicesStealsTheOldest) {
  FakeSoundClock clock;
  TestSoundEngine e;
  ASSERT_TRUE(e->IsAvailable());
  auto pcm = HalfSecond();
  // The size is in bytes, hence two per sample, and the voice count goes into the flags argument.
  ASSERT_TRUE(e->CreateSample(5, pcm.data(), sInt(pcm.size() * 2), 2, 22050, 0));
  auto voices = Voices(*e, 5);
  ASSERT_EQ(voices.size(), 2u);

  sU32 h1 = e->Play(5, 0, 0, 0);
  // Time has to pass between the plays, but 10 ms is far less than the 500 ms sound, so both
  // voices are still busy when the third play comes.
  clock.Advance(10);
  sU32 h2 = e->Play(5, 0, 0, 0);
  clock.Advance(10);
  sU32 h3 = e->Play(5, 0, 0, 0);
  // A handle is a running count with the top bit set, so a started sound never looks like the 0
  // that stands for nothing played.
  EXPECT_EQ(h1, 0x80000001u);
  EXPECT_EQ(h2, 0x80000002u);
  EXPECT_EQ(h3, 0x80000003u);
  EXPECT_EQ(voices[0]->Handle, h3);  // the first play's voice was taken over
  EXPECT_EQ(voices[1]->Handle, h2);
  // PlayOrder counts plays from 0, so the third play holds 2.
  EXPECT_EQ(voices[0]->PlayOrder, 2u);
  EXPECT_EQ(e->CountPlaying(5), 2);

  EXPECT_EQ(e->Play(256, 0, 0, 0), 0u);  // ids above 255 are ignored
  EXPECT_EQ(e->Play(7, 0, 0, 0), 0u);    // no such sample
}

TEST(SoundSamples, OneShotSoundsForItsDurationLoopUntilStopped) {
  // 0xFFFFFF00 is 256 ms before the wrap and the sound lasts 500 ms, so its end falls after it.
  // Comparing end times directly would fail here; the elapsed time has to be an unsigned
  // difference.
  FakeSoundClock clock(0xFFFFFF00u);  // the clock wraps during the sound
  TestSoundEngine e;
  auto pcm = HalfSecond();
  ASSERT_TRUE(e->CreateSample(1, pcm.data(), sInt(pcm.size() * 2), 1, 22050, 0));
  ASSERT_TRUE(e->CreateSample(2, pcm.data(), sInt(pcm.size() * 2), 1 | sSAMPLE_LOOP, 22050, 0));
  // 11025 samples at 22050 per second are 500 ms.
  EXPECT_EQ(e->GetSample(1)->Duration, 500u);

  e->Play(1, 0, 0, 0);
  e->Play(2, 0, 0, 0);
  clock.Advance(499);
  EXPECT_EQ(e->CountPlaying(1), 1);
  clock.Advance(1);
  EXPECT_EQ(e->CountPlaying(1), 0);
  EXPECT_EQ(Voices(*e, 1)[0]->Busy, 0);  // free again

  clock.Advance(60000);
  EXPECT_EQ(e->CountPlaying(2), 1);
  // SetParams returns 1 while the sample has a sounding voice and 0 once Stop has silenced it.
  EXPECT_EQ(e->SetParams(2, 0, -100, 0), 1);
  e->Stop(2);
  EXPECT_EQ(e->CountPlaying(2), 0);
  EXPECT_EQ(e->SetParams(2, 0, -100, 0), 0);
}

TEST(SoundSamples, VolumePanAndFrequencyAreScaledClampedAndLogged) {
  FakeSoundClock clock;
  TestSoundEngine e;
  auto pcm = HalfSecond();
  // The last argument is the sample's own volume, which is added to that of each play: -500 gives
  // -801. There is just one voice, so each further play takes it over and v stays the one to look
  // at.
  ASSERT_TRUE(e->CreateSample(3, pcm.data(), sInt(pcm.size() * 2), 1, 22050, -301));
  sSoundVoice* v = Voices(*e, 3)[0];

  struct Case {
    sInt freq, volume, pan;
    // The sum is clamped to -10000..0, while pan is scaled by 10000 / 65536, cut towards zero and
    // stored unclamped: 70000 gives 10681. Illegal volumes and pans are logged but the sound still
    // starts. The extreme inputs need wider arithmetic, since -2147483648 - 301 and -2147483648 x
    // 10000 both leave the 32-bit range.
    sInt dsVolume, dsPan;
    const char* log;
  } cases[] = {
      {0, 0, 65536, -301, 10000, nullptr},
      {0, 0, -1, -301, 0, nullptr},
      {0, 0, -65536, -301, -10000, nullptr},
      {0, 0, 32769, -301, 5000, nullptr},
      {0, -500, 0, -801, 0, nullptr},
      {0, -20000, 0, -10000, 0, nullptr},
      {0, 400, 0, 0, 0, "Sound: Illegal Volume 400\n"},
      {0, 0, 70000, -301, 10681, "Sound: Illegal Pan 70000\n"},
      {0, 2147483647, 0, 0, 0, "Sound: Illegal Volume 2147483647\n"},
      {0, -2147483647 - 1, -2147483647 - 1, -10000, -327680000, "Sound: Illegal Pan -2147483648\n"},
      {-1, 0, 0, -301, 0, "Sound: Illegal Freq -1\n"},
      {100001, 0, 0, -301, 0, "Sound: Illegal Freq 100001\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "freq " << c.freq << " volume " << c.volume << " pan " << c.pan);
    // A fresh capture for each case, so the text compared holds this case's message alone.
    LogCapture log;
    e->Play(3, c.freq, c.volume, c.pan);
    EXPECT_EQ(v->Volume, c.dsVolume);
    EXPECT_EQ(v->Pan, c.dsPan);
    // Starts at 1, which is no valid buffer volume, so a GetVolume that wrote nothing would be
    // noticed.
    LONG dsVolume = 1;
    v->Buffer->GetVolume(&dsVolume);
    EXPECT_EQ(dsVolume, c.dsVolume);
    if (c.log)
      EXPECT_EQ(log.Text(), c.log);
    else
      EXPECT_EQ(log.Text(), "");
  }
  // The same rules through SetParams on the sounding voice.
  e->Play(3, 0, 0, 0);
  EXPECT_EQ(e->SetParams(3, 11025, -200, -65536), 1);
  EXPECT_EQ(v->Volume, -501);
  EXPECT_EQ(v->Pan, -10000);
  DWORD f = 0;
  v->Buffer->GetFrequency(&f);
  EXPECT_EQ(f, 11025u);
}

TEST(SoundSamples, CreationErrorsAndVoicePool) {
  TestSoundEngine e;
  std::vector<int16_t> pcm(64, 0);
  sInt bytes = sInt(pcm.size() * 2);
  LogCapture log;
  // The pool holds 512 voice records: two samples take 255 each, and the third asks for 10 but has
  // to make do with the remaining 2.
  ASSERT_TRUE(e->CreateSample(0, pcm.data(), bytes, 255, 22050, 0));
  EXPECT_FALSE(e->CreateSample(0, pcm.data(), bytes, 1, 22050, 0));
  EXPECT_EQ(log.Text(), "<SOUND> Sample already in use! Release beforehand!\n");
  log.Clear();
  ASSERT_TRUE(e->CreateSample(1, pcm.data(), bytes, 255, 22050, 0));
  ASSERT_TRUE(e->CreateSample(2, pcm.data(), bytes, 10, 22050, 0));  // only 2 records left
  EXPECT_EQ(Voices(*e, 2).size(), 2u);
  // With no record left, creation fails instead of making a sample without a voice.
  EXPECT_FALSE(e->CreateSample(3, pcm.data(), bytes, 1, 22050, 0));
  EXPECT_EQ(log.Text(), "sSoundEngine: Too many sample-buffers used!\n");
  // The count goes by samples that hold voices, not by records: three samples share the 512, and
  // the failed fourth adds nothing.
  EXPECT_EQ(e->CountVoicesInUse(), 3);
  EXPECT_FALSE(e->CreateSample(256, pcm.data(), bytes, 1, 22050, 0));

  // A voice count of 0 still gets one voice, and every voice has its own buffer over the shared data.
  e->FreeAllSamples();
  EXPECT_EQ(e->CountVoicesInUse(), 0);
  ASSERT_TRUE(e->CreateSample(9, pcm.data(), bytes, 0, 22050, 0));
  ASSERT_EQ(Voices(*e, 9).size(), 1u);
  EXPECT_NE(Voices(*e, 9)[0]->Buffer, nullptr);
}

TEST(SoundSamples, WithoutADeviceEverythingIsQuiet) {
  TestSoundEngine e(DSoundSink::None);
  EXPECT_FALSE(e->IsAvailable());
  std::vector<int16_t> pcm(64, 0);
  EXPECT_FALSE(e->CreateSample(0, pcm.data(), 128, 1, 22050, 0));
  EXPECT_EQ(e->Play(0, 0, 0, 0), 0u);
  EXPECT_EQ(e->CountPlaying(0), 0);
  e->Stop(0);
  e->RestoreBuffers();
  // Opening music reports success even without a device, so callers need no special path; only the
  // stream stays inactive.
  EXPECT_EQ(e->OpenMusic(0, true, true, 44100), 1);
  EXPECT_FALSE(e->StreamActive());
  EXPECT_EQ(e->GetStreamPosition(), 0);
  e->CloseMusic(0);
}

// Three entries that differ in each respect the loader handles: a plain one with two voices, a
// looping stereo one at half volume with three, and a silent one. The low byte of the flags is the
// voice count.
std::vector<uint8_t> SmallBank() {
  std::vector<GenBankEntry> entries(3);
  entries[0].pcm = {1, 2, 3, 4};
  entries[0].flags = 2;
  entries[1].pcm = std::vector<int16_t>(44100, 7);
  entries[1].flags = 3 | 0x100 | 0x200;
  entries[1].rate = 44100;
  entries[1].linearVolume = 32768;
  entries[2].pcm = {-5, -6};
  entries[2].linearVolume = 0;
  return GenWriteSoundBank(entries);
}

TEST(SoundBanks, EntriesBecomeSamplesWithTheirVolume) {
  TestSoundEngine e;
  auto bank = SmallBank();
  ASSERT_TRUE(e->LoadBank(bank.data(), sInt(bank.size())));
  EXPECT_EQ(e->CountVoicesInUse(), 3);

  sSoundSample* s0 = e->GetSample(0);
  EXPECT_EQ(s0->Size, 8);
  EXPECT_EQ(s0->Volume, 0);
  EXPECT_EQ(s0->Rate, 22050);
  EXPECT_EQ(Voices(*e, 0).size(), 2u);
  // Sample data starts at byte 64, behind the header and the table of three entries, and the
  // entries follow each other without padding; the next one starts 8 bytes on.
  EXPECT_EQ(std::memcmp(s0->Data, bank.data() + 64, 8), 0);

  sSoundSample* s1 = e->GetSample(1);
  // Half of 65536 gives 1000 x log10(0.5) = -301.03, cut to -301.
  EXPECT_EQ(s1->Volume, -301);
  EXPECT_TRUE(s1->Loop && s1->Stereo);
  // 44100 frames of two 16-bit channels. The entry's 88200 bytes therefore last 500 ms.
  EXPECT_EQ(s1->BytesPerSecond, 176400);
  EXPECT_EQ(s1->Duration, 500u);
  EXPECT_EQ(Voices(*e, 1).size(), 3u);
  EXPECT_EQ(std::memcmp(s1->Data, bank.data() + 64 + 8, 88200), 0);

  EXPECT_EQ(e->GetSample(2)->Volume, -10000);  // linear 0: the quietest value
  // -5 is 0xFFFB, stored with its low byte first.
  EXPECT_EQ(e->GetSample(2)->Data[0], 0xFB);
}

TEST(SoundBanks, VolumesAreTheFormulasExactValue) {
  // 1000 x log10(linear / 65536) truncated: the inputs whose value lies closest to a whole number, and 712,
  // which single precision puts a unit off.
  struct Case {
    sU32 linear;
    // Cutting goes towards zero, so 65535 still gives 0. 6554 and 6553 lie either side of one
    // tenth of 65536, at -999.97 and -1000.04, and come out as -999 and -1000.
    sInt volume;
  } cases[] = {{712, -1963},   {7120, -963},   {30094, -338}, {40131, -212}, {19565, -525}, {11681, -748},
               {19520, -526},  {1, -4816},     {2, -4515},    {32768, -301}, {65535, 0},    {65536, 0},
               {6554, -999},   {6553, -1000}};
  std::vector<GenBankEntry> entries(std::size(cases));
  for (size_t i = 0; i < entries.size(); i++) {
    entries[i].pcm = {1, 2};
    entries[i].linearVolume = cases[i].linear;
  }
  auto bank = GenWriteSoundBank(entries);
  TestSoundEngine e;
  ASSERT_TRUE(e->LoadBank(bank.data(), sInt(bank.size())));
  for (size_t i = 0; i < entries.size(); i++)
    EXPECT_EQ(e->GetSample(sInt(i))->Volume, cases[i].volume) << cases[i].linear;
}

TEST(SoundBanks, ASecondBankFreesTheFirst) {
  TestSoundEngine e;
  auto first = GenWriteSoundBank(GenGameSoundBank());
  auto second = SmallBank();
  // Repeated loads reuse the voice pool: no record is lost to an earlier bank.
  for (int i = 0; i < 5; i++) {
    ASSERT_TRUE(e->LoadBank(first.data(), sInt(first.size())));
    EXPECT_EQ(e->CountVoicesInUse(), 120);
    // Sample 50 is sounding when the second bank arrives, so loading also has to free a busy
    // voice. The small bank has no entry 50, which must end up unused.
    e->Play(50, 0, 0, 0);
    ASSERT_TRUE(e->LoadBank(second.data(), sInt(second.size())));
    EXPECT_EQ(e->CountVoicesInUse(), 3);
    EXPECT_EQ(e->GetSample(50)->InUse, 0);
  }
  EXPECT_EQ(e->Play(1, 0, 0, 0), 0x80000001u);  // counters reset with the samples
  auto menu = GenWriteSoundBank(GenMenuSoundBank());
  ASSERT_TRUE(e->LoadBank(menu.data(), sInt(menu.size())));
  EXPECT_EQ(e->CountVoicesInUse(), 21);
}

TEST(SoundBanks, TheDataSetsBanksLoadFromThePackfile) {
  lark_test::ScratchDir dir("sound-pak");
  std::vector<larkdata::PakInput> entries = {
      {"sound/soundgame_pch.snd", GenWriteSoundBank(GenGameSoundBank()), larkdata::Method::Stored},
      {"sound/soundmenu_pch.snd", GenWriteSoundBank(GenMenuSoundBank()), larkdata::Method::Stored}};
  larkdata::Bytes file;
  std::string error;
  ASSERT_TRUE(larkdata::BuildPak(entries, file, error)) << error;
  std::string path = dir.File("packfile.pak");
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // opened as a pak.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  ASSERT_TRUE(sOpenPakFile(path.c_str()));
  {
    // The scope ends the engine before the pak files are closed.
    TestSoundEngine e;
    EXPECT_TRUE(e->LoadBankFile("sound/soundgame_pch.snd"));
    EXPECT_EQ(e->CountVoicesInUse(), 120);
    EXPECT_EQ(e->GetSample(12)->Loop, 1);  // the helicopter loops, the click does not
    EXPECT_EQ(e->GetSample(9)->Loop, 0);
    EXPECT_TRUE(e->LoadBankFile("sound/soundmenu_pch.snd"));
    EXPECT_EQ(e->CountVoicesInUse(), 21);
  }
  // Open pak files are global, so they are closed to keep this one out of later tests.
  sClosePakFiles();
}

TEST(SoundBanks, ACutBankKeepsTheSamplesBeforeTheCut) {
  TestSoundEngine e;
  auto bank = SmallBank();
  LogCapture log;
  // One byte short cuts into the data of the last sample only. The call reports failure, yet
  // samples 0 and 1 stay loaded.
  EXPECT_FALSE(e->LoadBank(bank.data(), sInt(bank.size()) - 1));
  EXPECT_EQ(e->CountVoicesInUse(), 2);
  EXPECT_TRUE(log.Contains("sound bank cut short at sample 2"));
  // 40 bytes don't reach the end of the table at byte 64, so nothing can be loaded. The samples of
  // the call before are gone as well, because a load frees them even if it fails.
  EXPECT_FALSE(e->LoadBank(bank.data(), 40));  // the entry table itself is cut
  EXPECT_EQ(e->CountVoicesInUse(), 0);
}

// The voice exists but was never handed out by Play, and changing it in that state asserts.
TEST(SoundSamplesDeathTest, ChangingAVoiceThatWasNotStartedIsFatal) {
  EXPECT_EXIT(
      {
        TestSoundEngine e;
        std::vector<int16_t> pcm(64, 0);
        e->CreateSample(0, pcm.data(), 128, 1, 22050, 0);
        e->GetSample(0)->FirstVoice->SetVolume(-100);
      },
      testing::ExitedWithCode(1), "Assertion");
}

TEST(SoundBanksDeathTest, WrongMagicOrVersionIsFatal) {
  auto bank = SmallBank();
  auto badMagic = bank;
  // Byte 3 still belongs to the magic; byte 4, changed below, is the first of the version. Each
  // copy has just one of them wrong, so each check is met by itself.
  badMagic[3] = '2';
  auto badVersion = bank;
  badVersion[4] = 1;
  EXPECT_EXIT(
      {
        TestSoundEngine e;
        e->LoadBank(badMagic.data(), sInt(badMagic.size()));
      },
      testing::ExitedWithCode(1), "Assertion");
  EXPECT_EXIT(
      {
        TestSoundEngine e;
        e->LoadBank(badVersion.data(), sInt(badVersion.size()));
      },
      testing::ExitedWithCode(1), "Assertion");
}

}  // namespace
