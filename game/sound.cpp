// The game's sample bank over the sound engine.
#include "game/sound.hpp"

#include "base/media/sound.hpp"
#include "game/main.hpp"

// ROW fills the loop flag and the name and leaves the volume at 0, which is full level; EMPTY has
// a null name and keeps a number occupied without a sound.
#define ROW(loop, name) {loop, 1, -1, 0, name}
#define EMPTY {0, 0, 0, 0, nullptr}

// A row's position is the sample number callers pass to Play, and Load also uses it as the
// engine's sample index, so rows must not be reordered. Rows 0 to 106 are named, for example 12 is
// "helicopter2", and 13 empty rows fill up to 120.
const sGameSampleRow sGameSampleTable[sGAME_SAMPLE_COUNT] = {
    ROW(0, "s_anfahrt"), ROW(0, "s_absprung"), ROW(0, "s_landung"), ROW(0, "s_stop"), ROW(0, "s_crash1"),
    ROW(0, "s_crash2"), ROW(0, "s_korrektur"), ROW(0, "perfect"), ROW(0, "super"), ROW(0, "klick"),
    ROW(0, "falsch"), ROW(0, "record"), ROW(1, "helicopter2"),
    ROW(1, "wind_l1"), ROW(1, "wind_l2"), ROW(1, "wind_l3"), ROW(1, "wind_l4"), ROW(1, "wind_l5"),
    ROW(1, "wind_l6"), ROW(1, "wind_l7"), ROW(1, "wind_l8"),
    ROW(1, "wind_m1"), ROW(1, "wind_m2"), ROW(1, "wind_m3"), ROW(1, "wind_m4"), ROW(1, "wind_m5"), ROW(1, "wind_m6"),
    ROW(1, "wind_s1"), ROW(1, "wind_s2"), ROW(1, "wind_s3"), ROW(1, "wind_s4"), ROW(1, "wind_s5"), ROW(1, "wind_s6"),
    ROW(1, "wind_s7"),
    ROW(0, "windb_l1"), ROW(0, "windb_l2"), ROW(0, "windb_l3"), ROW(0, "windb_l4"), ROW(0, "windb_l5"),
    ROW(0, "windb_l6"), ROW(0, "windb_l7"),
    ROW(0, "windb_m1"), ROW(0, "windb_m2"), ROW(0, "windb_m3"), ROW(0, "windb_m4"), ROW(0, "windb_m5"),
    ROW(0, "windb_m6"),
    ROW(0, "windb_s1"), ROW(0, "windb_s2"), ROW(0, "windb_s3"), ROW(0, "windb_s4"), ROW(0, "windb_s5"),
    ROW(0, "at_furz"), ROW(0, "at_hatschi"), ROW(0, "at_hund01"), ROW(0, "at_hund02"), ROW(0, "at_hupe"),
    ROW(0, "at_hupe02"), ROW(0, "at_hust01"), ROW(0, "at_kirche"), ROW(0, "at_schluerf"), ROW(0, "at_schrei"),
    ROW(0, "at_tuerzu"),
    ROW(1, "techno01"), ROW(1, "durchsage01"), ROW(1, "techno02"), ROW(1, "durchsage02"), ROW(1, "techno03"),
    ROW(1, "p_idle01"), ROW(1, "p_idle02"), ROW(1, "p_idle03"), ROW(1, "p_idle04"), ROW(1, "p_idle05"),
    ROW(1, "p_idle06"), ROW(1, "p_idle07"),
    ROW(1, "p_w01"), ROW(1, "p_w02"), ROW(1, "p_w03"), ROW(1, "p_w04"), ROW(1, "p_w05"),
    ROW(1, "p_m01"), ROW(1, "p_m02"), ROW(1, "p_m03"), ROW(1, "p_m04"), ROW(1, "p_m05"),
    ROW(1, "p_v04"), ROW(1, "p_v01"), ROW(1, "p_v02"), ROW(1, "p_v03"), ROW(1, "p_v05"),
    ROW(1, "p_cheer04"), ROW(1, "p_cheer02"), ROW(1, "p_cheer03"), ROW(1, "p_cheer01"), ROW(1, "p_cheer05"),
    ROW(0, "p_bg01"), ROW(0, "p_bg02"), ROW(0, "p_boobg"), ROW(0, "p_glocke"), ROW(0, "p_hupe01"),
    ROW(0, "p_rassel01"), ROW(0, "p_troet01"), ROW(0, "p_zieehn"), ROW(0, "p_zieh03"), ROW(0, "p_zieh02"),
    ROW(0, "p_zieh01"), ROW(0, "level"),
    EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY,
};
#undef ROW
#undef EMPTY

// Scales the option linearly and cuts off the fraction: 0.5 gives 32768, 1.0 gives 65536.
sInt sGameSound::GameMusicVolume() { return sInt(sTheMain.Options().pairs[0].value * 65536.0f); }

// Replaces the bank loaded before. The row table is kept by pointer, so it must outlive its use
// here; the language is ignored. The result is true even without a sound engine.
sBool sGameSound::Load(const sGameSampleRow* rows, sInt n, sInt) {
  Free();
  table = rows;
  count = n > 0 ? n : 0;
  muted = 0;
  // At least one record is allocated even for a count of 0, because Free takes a null pointer to
  // mean that nothing was loaded and would then leave the music channel open.
  records = new sGameSample[count > 0 ? count : 1];
  sInt held = 0;
  if (sSound) {
    sSound->LoadBankFile(sGAME_SOUND_BANK);
    for (sInt i = 0; i < sMAX_SAMPLES; i++)
      if (sSoundSample* s = sSound->GetSample(i); s && s->InUse) held++;
  }
  // Without rows every sample starts at full volume.
  for (sInt i = 0; i < count; i++) records[i] = {sU32(i), rows ? rows[i].volume : 0, 0};
  sLog("samples loaded : %d, expected: %d\n", held, count);
  // The bank must hold as many samples in use as there are rows, empty ones included; this is
  // checked only when sound output is available.
  if (sSound && sSound->IsAvailable()) sVERIFY(held == count);
  if (sSound) sSound->OpenMusic(0, true, true, 44100);
  return true;
}

// A second call does nothing, so the destructor may follow an explicit Free.
void sGameSound::Free() {
  if (!records) return;
  if (sSound) {
    sSound->CloseMusic(0);
    sSound->FreeAllSamples();
  }
  delete[] records;
  records = nullptr;
  count = 0;
}

// The started mark is set even when no engine exists, and it stays after the sound has ended,
// until Stop or a new Load clears it.
sU32 sGameSound::Play(sInt n) {
  if (!Valid(n)) return 0;
  records[n].started = 1;
  return sSound ? sSound->Play(sInt(records[n].id), 0, Effective(n), 0) : 0;
}

void sGameSound::Stop(sInt n) {
  if (!Valid(n)) return;
  if (sSound) sSound->Stop(sInt(records[n].id));
  records[n].started = 0;
}

// While muted the new volume is only stored and the engine keeps getting -10000; Unmute then
// applies it.
void sGameSound::SetVolume(sInt n, sInt volume) {
  if (!Valid(n)) return;
  records[n].volume = volume;
  if (sSound) sSound->SetParams(sInt(records[n].id), 0, Effective(n), 0);
}

sBool sGameSound::IsPlaying(sInt n) { return Valid(n) && sSound && sSound->CountPlaying(sInt(records[n].id)) > 0; }

// Playing samples run on silently, and those started later are silenced through Effective, so the
// stored volumes stay untouched.
void sGameSound::Mute() {
  if (muted) return;
  muted = 1;
  if (!sSound) return;
  if (sSound->IsMusicPlaying(0)) sSound->SetMusicVolume(0, 0);
  for (sInt i = 0; i < count; i++)
    if (IsPlaying(i)) sSound->SetParams(sInt(records[i].id), 0, -10000, 0);
}

void sGameSound::Unmute() {
  if (!muted) return;
  muted = 0;
  if (!sSound) return;
  if (sSound->IsMusicPlaying(0)) sSound->SetMusicVolume(0, GameMusicVolume());
  for (sInt i = 0; i < count; i++)
    if (IsPlaying(i)) sSound->SetParams(sInt(records[i].id), 0, records[i].volume, 0);
}

// The volume is set before the start so that a stream begun while muted is silent from its first
// moment.
void sGameSound::PlayStream(const void* image, sInt size) {
  if (!sSound) return;
  sSound->SetMusicVolume(0, muted ? 0 : GameMusicVolume());
  sSound->StartMusic(0, image, size);
}

// Plays a sample once until Stop resets its mark: after the sound has run out, further calls still
// return 0.
sU32 sGameSound::PlayIfIdle(sInt n) {
  if (!Valid(n) || IsPlaying(n) || records[n].started) return 0;
  return Play(n);
}

// Unlike PlayIfIdle this ignores the started mark, so a finished sample plays again. The 1 only
// says that it is already playing and is not a result of the engine's Play.
sU32 sGameSound::PlayOnce(sInt n) {
  if (!Valid(n)) return 0;
  if (IsPlaying(n)) return 1;
  return Play(n);
}
