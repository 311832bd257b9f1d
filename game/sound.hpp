// The game's sample bank: the game session's sound samples by number, with their volumes, a started mark per
// sample, muting while the in-game menu is open, and music streams on the engine's music channel.
#pragma once

#include "base/_types.hpp"

// One row of a static sample table: loop flag, 1, -1, the volume (1/100 dB) and the source file's name.
struct sGameSampleRow {
  sInt loop;
  sInt one;
  sInt minusOne;
  sInt volume;
  const sChar* name;
};
constexpr sInt sGAME_SAMPLE_COUNT = 120;
// The game's 120 rows, in the order of the entries of "sound/soundgame_pch.snd".
extern const sGameSampleRow sGameSampleTable[sGAME_SAMPLE_COUNT];
constexpr const sChar* sGAME_SOUND_BANK = "sound/soundgame_pch.snd";

struct sGameSample {
  sU32 id;
  sInt volume;  // 1/100 dB: 0 full, -10000 silent
  sU8 started;
};

// The sample operations are virtual so that tests can watch what the game plays.
class sGameSound {
 public:
  virtual ~sGameSound() { Free(); }
  sBool Load(const sGameSampleRow* table, sInt count, sInt language);
  void Free();
  virtual sU32 Play(sInt n);
  virtual void Stop(sInt n);
  virtual void SetVolume(sInt n, sInt volume);
  virtual sBool IsPlaying(sInt n);
  void Mute();
  void Unmute();
  void PlayStream(const void* image, sInt size);
  virtual sU32 PlayIfIdle(sInt n);
  virtual sU32 PlayOnce(sInt n);
  // The music volume of the game (0..65536) from the options' music level.
  static sInt GameMusicVolume();

  sGameSample* records = nullptr;
  const sGameSampleRow* table = nullptr;
  sInt count = 0;
  sU8 muted = 0;

 private:
  sInt Effective(sInt n) const { return muted ? -10000 : records[n].volume; }
  sBool Valid(sInt n) const { return records && n >= 0 && n < count; }
};
