// Jump, wind and crowd sounds through the game's sample bank: volumes in 16.16 fixed point, handed on as
// attenuations in 1/100 dB.
#include "base/_effect.hpp"
#include "base/_util.hpp"
#include "game/loadsave.hpp"
#include "game/physic.hpp"
#include "game/sound.hpp"

namespace {

constexpr sInt kFull = 65536;

sInt Limit(sInt v, sInt lo, sInt hi) { return v < lo ? lo : v > hi ? hi : v; }

// A 16.16 volume as an attenuation before the option's share: 0 at full volume, -5000 at none.
sInt Attenuation(sInt v) { return ((kFull - v) * -5000) / kFull; }

// The envelope of a channel's count-down over a cycle of three parts of length l: fade in, hold, fade out.
sF32 Envelope(sInt c, sInt l) {
  // The count runs down, so the fade in lies at the high end. With l = 100, a count of 250 is half
  // way up, 150 is full and 50 is half way down; from 300 up the channel is silent.
  if (c < l) return sF32(c) / sF32(l);
  if (c < 2 * l) return 1.0f;
  if (c < 3 * l) return 1.0f - sF32(c - 2 * l) / sF32(l);
  return 0.0f;
}

}  // namespace

sBool sPHYSIC::SoundOn() const {
  const sOptions* o = Game && Game->setup ? Game->setup->options : nullptr;
  // True only if Game, its setup and Sound all exist; callers rely on this and use those pointers
  // without further checks.
  return o && o->pairs[2].on && Sound;
}

void sPHYSIC::SetSampleVolume(sInt sample, sInt volume) {
  if (Sound) Sound->SetVolume(sample, Attenuation(volume) - Sounds.AttenA);
}

void sPHYSIC::PlaySample(sInt sample, sInt volume) {
  if (FastForward() || !SoundOn()) return;
  SetSampleVolume(sample, volume);
  // Sample 0 is not restarted while it plays, but its new volume has already been set.
  if (sample == 0 && Sound->IsPlaying(0)) return;
  Sound->Play(sample);
}

void sPHYSIC::LoopSample(sInt sample, sInt volume) {
  if (FastForward() || !Sound) return;
  // Only the last pair is remembered, so an unchanged loop skips the volume call.
  if (sample != Sounds.LastSample || volume != Sounds.LastVolume) {
    Sound->SetVolume(sample, Attenuation(volume) - Sounds.AttenB);
    Sounds.LastSample = sample;
    Sounds.LastVolume = volume;
  }
  Sound->PlayIfIdle(sample);
}

void sPHYSIC::ResetSounds() {
  if (!Sound) return;
  for (sInt s = 0; s <= 13; s++) {
    Sound->Stop(s);
    Sound->SetVolume(s, s == 6 ? 0 : -500);
  }
}

void sPHYSIC::InitCrowdLevels() {
  const sOptions* o = Game && Game->setup ? Game->setup->options : nullptr;
  // Set before the SoundOn check because SetSampleVolume and LoopSample use these shares even when
  // the option is off.
  Sounds.AttenA = o ? o->DetailRange0() : 10000;
  Sounds.AttenB = o ? o->DetailRange1() : 10000;
  if (!SoundOn()) return;
  // The counts are spaced one part apart, so the channels take turns: while one fades out, another
  // fades in. Sample -1 keeps a channel silent until its first count-down ends.
  for (sInt i = 0; i < 4; i++) Sounds.Wind[i] = {-1, 100 * i};
  for (sInt i = 0; i < 3; i++) Sounds.Layers[i] = {-1, 300 * i};
  for (sInt i = 0; i < 4; i++) Sounds.Murmur[i] = {-1, 200 * i};
  Sounds.RampCounter = 0;
  Sounds.Tick = 0;
  Sounds.LastSample = Sounds.LastVolume = -1;
}

void sPHYSIC::PlayCrowdReaction() {
  if (!SoundOn() || !Game->audience || FastForward()) return;
  const sInt s = NoRecord ? 103 : 102;
  // Stopped first so that a reaction still playing starts again from the beginning.
  Sound->Stop(s);
  SetSampleVolume(s, Sounds.CrowdVolume);
  Sound->PlayOnce(s);
}

void sPHYSIC::PickFreeSample(sInt first, sInt& out) {
  // With all four samples busy, out keeps its old value and the channel goes on with the sample it
  // had.
  const sInt s = PickFreeSampleAlt(first);
  if (s >= 0) out = s;
}

sInt sPHYSIC::PickFreeSampleAlt(sInt first) {
  sInt items[4];
  sF32 keys[4];
  for (sInt i = 0; i < 4; i++) {
    items[i] = first + i;
    // Random sort keys shuffle the four candidates, so the first idle one found is a random
    // choice.
    keys[i] = sF32(sRandomN(101));
  }
  sSortByKey(items, keys, 4, false);
  for (sInt s : items)
    if (!Sound->IsPlaying(s)) return s;
  return -1;
}

void sPHYSIC::RunChannels(sPhysSoundChannel* ch, sInt count, sInt l, sInt cycle, sInt volume, sInt first) {
  for (sInt i = 0; i < count; i++) {
    sPhysSoundChannel& c = ch[i];
    if (c.countdown < 1) {
      if (c.sample >= 0) Sound->Stop(c.sample);
      if (first >= 0) {
        PickFreeSample(first, c.sample);
      } else {  // crowd layers: one of a range by the state
        const sInt state = Game->state;
        // In these three states the draw starts at 74, so samples 70 and 72, which start a new
        // crowd ramp, do not come up.
        c.sample = state == STATE_READY || state == STATE_INRUN || state == STATE_FLIGHT ? 74 + sRandomN(7)
                                                                                           : 69 + sRandomN(12);
        if (c.sample == 70 || c.sample == 72) {
          Sounds.RampCounter = 0;
          CrowdRamp = sF32(SoundRandom[0] + 1) * 0.15f;
        }
      }
      c.countdown = cycle;
      if (c.sample >= 0) {
        // Started at the quietest level; the envelope below then raises it step by step.
        Sound->SetVolume(c.sample, -5000);
        Sound->PlayIfIdle(c.sample);
      }
    }
    if (c.sample >= 0) SetSampleVolume(c.sample, sInt(Envelope(c.countdown, l) * sF32(volume)));
    c.countdown--;
  }
}

void sPHYSIC::UpdateWindSound() {
  if (!SoundOn() || FastForward() || !Wind) return;
  const sInt base = Limit(sRoundToInt(Wind->Speed * 8000.0f + 40000.0f), 49152, kFull);
  const sInt k = Limit(sInt(Wind->Speed * 4.0f - 2.0f), 0, 16);
  // A Speed of 2 gives a base of 56000 and k = 6, so the channels choose among samples 20 to 23.
  RunChannels(Sounds.Wind, 4, 100, 400, sInt(sF32(base) * WindGain), 14 + k);
}

void sPHYSIC::UpdateSounds() {
  // The crowd distance as the last tick left it (nothing has moved since): the jumper to the crowd point.
  if (!FastForward() && Level && Level->ProfileCount >= 20) {
    // Updated before the sound checks below, so CrowdDistance also follows the jumper while sound
    // is switched off.
    const sVec3& c = Level->Profile[CrowdPoint()];
    const sF32 dx = Pos.x - c.x, dy = Pos.y - c.y, dz = Pos.z - c.z;
    CrowdDistance = sSqrt(dx * dx + dy * dy + dz * dz);
  }
  if (!SoundOn() || FastForward() || !Game || Game->state == STATE_NEXTJUMPER) return;
  const sInt state = Game->state;
  const sInt tick = Sounds.Tick++;

  // The volume starts at 24576 and gains 256 for each unit of CrowdLevel, reaching full at 160.
  Sounds.CrowdVolume = Limit(0x6000 + sInt(256.0f * CrowdLevel), 0, kFull);
  // Full volume up to a distance of 256, falling to none at 1280.
  Sounds.DistanceVolume = Limit(sRoundToInt(81920.0f - CrowdDistance * 64.0f), 0, kFull);

  if (state == STATE_FLIGHT) {
    const sInt v = Limit(sInt((1.0f - ShownOpening) * 10240.0f), 0, kFull);
    Sound->SetVolume(13, (v * -5000) / kFull - Sounds.AttenA);
    if (Game->audience && GetProfilePos() > KPoint * 0.5f) {
      SetSampleVolume(101, Sounds.CrowdVolume);
      Sound->PlayOnce(101);
    }
  }

  const sCompetitionSetup* setup = Game->setup;
  const sF32 best = setup->type == SETUP_SINGLE ? setup->distanceRecord.distance : Game->bestDistance;
  // RecordSoundPlayed keeps the sound from starting again on later ticks, when Distance is still
  // above the best.
  if (Distance > best && !NoRecord && !RecordSoundPlayed && !Game->tutorial) {
    Sound->Stop(11);
    LoopSample(11, kFull);
    RecordSoundPlayed = 1;
  }

  if (tick % 32 == 0 && Wind) {
    // A Strength of 1 gives k = 3 and a choice among samples 38 to 41; below 0.6 no gust is
    // played.
    sInt k = sInt(Wind->Strength * 5.0f - 2.0f);
    if (k > 13) k = 13;
    if (k >= 1) {
      const sInt s = PickFreeSampleAlt(35 + k);
      if (s >= 0) {
        SetSampleVolume(s, sInt(WindGain * sF32(kFull)));
        Sound->PlayOnce(s);
      }
    }
  }

  if (Game->audience) {
    if (tick % 48 == 0 && sRandomN(200) < 10) {
      const sInt s = 53 + sRandomN(16);
      if (!Sound->IsPlaying(s)) {
        SetSampleVolume(s, Sounds.DistanceVolume - 8192);
        Sound->Play(s);
      }
    }
    // The channels step on every second tick, so a cycle of 900 lasts 1800 ticks.
    if (tick % 2 == 0) {
      RunChannels(Sounds.Layers, 3, 300, 900, Sounds.DistanceVolume, -1);
      const sInt k = Limit(sInt(CrowdLevel * 0.15f - 2.0f), 0, 15);
      // Two full volumes multiply to 2^32, which needs 64 bits before the shift. Two half volumes
      // of 32768 give 16384, a quarter.
      const sInt murmur = sInt((sS64(Sounds.CrowdVolume) * Sounds.DistanceVolume) >> 16);
      RunChannels(Sounds.Murmur, 4, 200, 800, murmur, 81 + k);
    }
    if (CrowdLevel > 10.0f) CrowdLevel -= 0.15f;
    // The chance grows with CrowdLevel: at 60 the limit is 18 out of 150, and at 6 or below it is
    // never met.
    if (tick % 64 == 0 && sF32(sRandomN(150)) < CrowdLevel / 3.0f - 2.0f) {
      const sInt s = 104 + sRandomN(state == STATE_FLIGHT ? 8 : 4);
      if (!Sound->IsPlaying(s)) {
        SetSampleVolume(s, Sounds.DistanceVolume);
        Sound->Play(s);
      }
    }
  }

  if (tick % 2 == 0) UpdateWindSound();

  // The ramp is added on 1799 calls after RunChannels resets the counter, then stops until the
  // next reset.
  if (++Sounds.RampCounter < 1800) CrowdLevel += CrowdRamp;
}
