// Synthesized sound banks and Vorbis music for the free data set.
#include "tools/gen_sound.hpp"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdlib>

#include "tools/dataset.hpp"

namespace {

// Builds sound as 16-bit PCM from sine waves and pseudo-random noise. RenderShot and RenderLoop
// fill bank entries, which GenGameSoundBank and GenMenuSoundBank collect in index order and
// GenWriteSoundBank turns into bytes. RenderMusic takes the other path, through GenMusic into the
// Vorbis encoder. Sounds runs both paths and hands the results to the data set. No random state is
// shared: each render starts from a fixed seed.
constexpr float kPi = 3.14159265f;

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

// Small deterministic noise source.
struct Noise {
  uint32_t state;
  explicit Noise(uint32_t seed) : state(seed) {}
  float Next() {
    state = state * 1664525u + 1013904223u;
    // The state wraps modulo 2^32. Reading it as signed and dropping the low 8 bits leaves a
    // 24-bit value, so dividing by 2^23 gives a result from -1 up to just below 1.
    return float(int32_t(state) >> 8) / 8388608.0f;
  }
};

// Clamps first, because converting an out-of-range float to int16_t is undefined. Full scale is
// 30000, a little below the 32767 limit; 0.5 becomes 15000.
int16_t ToS16(float v) {
  v = v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
  return int16_t(v * 30000.0f);
}

// One-shot sounds: a tone with harmonics and a decay, optionally sweeping, optionally noisy.
struct Shot {
  // sweep is the relative change of frequency reached at the end: 300 Hz with 0.5 ends near 450
  // Hz. decay is the exponent per second, and noise is the mix from 0 (tone only) to 1 (noise
  // only).
  float seconds, freq, sweep, decay, noise;
};

std::vector<int16_t> RenderShot(const Shot& s, int rate, uint32_t seed) {
  int n = int(s.seconds * float(rate));
  std::vector<int16_t> pcm(static_cast<size_t>(n));
  Noise noise(seed);
  float phase = 0.0f, low = 0.0f;
  for (int i = 0; i < n; i++) {
    float t = float(i) / float(rate);
    float f = s.freq * (1.0f + s.sweep * t / s.seconds);
    // The phase is accumulated because the frequency changes from sample to sample. Computing
    // sin(2 * pi * f * t) with the current f would double the effective sweep.
    phase += 2.0f * kPi * f / float(rate);
    float tone = std::sin(phase) + 0.3f * std::sin(2.0f * phase) + 0.15f * std::sin(3.0f * phase);
    // One-pole low-pass: the value moves a fifth of the way toward each new noise sample, which
    // takes off the harsh top end.
    low += 0.2f * (noise.Next() - low);
    // Besides the decay, 64-sample ramps (about 3 ms at 22050 Hz) at both ends keep the sound from
    // clicking when it starts or is cut off.
    float env = std::exp(-s.decay * t) * std::fmin(1.0f, float(i) / 64.0f) * std::fmin(1.0f, float(n - i) / 64.0f);
    pcm[size_t(i)] = ToS16(0.6f * env * ((1.0f - s.noise) * tone + s.noise * 2.0f * low));
  }
  return pcm;
}

// Loops: filtered noise (wind, crowd) with an optional pulse (helicopter) and tone (music pieces), whose
// end blends into its start so that the loop has no seam.
struct Loop {
  // cutoff is the filter's step per sample, from 0 to 1, not a frequency, so the same value sounds
  // brighter at a higher rate. pulse and tone are in hertz, and 0 switches them off.
  float seconds, cutoff, pulse, tone;
};

std::vector<int16_t> RenderLoop(const Loop& l, int rate, int channels, uint32_t seed) {
  int n = int(l.seconds * float(rate));
  int fade = rate / 10;
  // Renders a tenth of a second more than the loop needs; this tail is what gets blended into the
  // start.
  std::vector<float> raw(size_t(n + fade) * size_t(channels));
  Noise noise(seed);
  // The noise source runs on from one channel to the next while the filter restarts, so stereo
  // channels carry different noise.
  for (int c = 0; c < channels; c++) {
    float low = 0.0f;
    for (int i = 0; i < n + fade; i++) {
      low += l.cutoff * (noise.Next() - low);
      float t = float(i) / float(rate);
      float v = 2.5f * low;
      if (l.pulse > 0.0f) v *= 0.5f + 0.5f * std::sin(2.0f * kPi * l.pulse * t);
      if (l.tone > 0.0f) {
        float swell = 0.6f + 0.4f * std::sin(2.0f * kPi * 2.0f * t);
        v = 0.5f * v + 0.4f * std::sin(2.0f * kPi * l.tone * t) * swell;
      }
      raw[size_t(i) * size_t(channels) + size_t(c)] = v;
    }
  }
  std::vector<int16_t> pcm(size_t(n) * size_t(channels));
  for (int i = 0; i < n; i++)
    for (int c = 0; c < channels; c++) {
      float v = raw[size_t(i) * size_t(channels) + size_t(c)];
      if (i < fade) {
        float w = float(i) / float(fade);
        // At i = 0 the output is entirely raw[n], the natural successor of the last sample played,
        // raw[n - 1]. The weight then shifts linearly until the loop's own samples take over at i
        // = fade.
        v = w * v + (1.0f - w) * raw[size_t(n + i) * size_t(channels) + size_t(c)];
      }
      pcm[size_t(i) * size_t(channels) + size_t(c)] = ToS16(0.5f * v);
    }
  return pcm;
}

GenBankEntry ShotEntry(const Shot& s, uint32_t voices, uint32_t seed, uint32_t volume = 65536) {
  GenBankEntry e;
  e.flags = voices;
  e.linearVolume = volume;
  e.rate = 22050;
  e.pcm = RenderShot(s, int(e.rate), seed);
  return e;
}

GenBankEntry LoopEntry(const Loop& l, uint32_t voices, uint32_t seed, bool stereo = false, uint32_t volume = 65536) {
  GenBankEntry e;
  // The voice count shares this word with the flags, so it must stay below 256 or it would run
  // into the loop bit.
  e.flags = voices | 0x100 | (stereo ? 0x200 : 0);
  e.linearVolume = volume;
  e.rate = stereo ? 22050 : 11025;  // noise beds need no more
  e.pcm = RenderLoop(l, int(e.rate), stereo ? 2 : 1, seed);
  return e;
}

// A row of 1024 zero samples with default settings, so an unused index still holds a valid entry.
GenBankEntry Silence() {
  GenBankEntry e;
  e.pcm.assign(1024, 0);
  return e;
}

// A short piece in a few voices over a chord sequence, seamless when looped.
std::vector<int16_t> RenderMusic(float seconds, const std::vector<float>& roots, float beat, uint32_t seed) {
  const int rate = 44100;
  int n = int(seconds * float(rate));
  std::vector<int16_t> pcm(size_t(n) * 2);
  Noise noise(seed);
  // Each root gets an equal share of the piece: 16 s over four roots is 4 s each. roots must not
  // be empty, since its size is also the divisor of the modulo below.
  float bar = seconds / float(roots.size());
  for (int i = 0; i < n; i++) {
    float t = float(i) / float(rate);
    size_t chord = size_t(t / bar) % roots.size();
    float root = roots[chord];
    float inBeat = std::fmod(t, beat) / beat;
    float pad = 0.0f;
    const float ratios[3] = {1.0f, 1.25f, 1.5f};
    // The ratios stack a major third and a fifth on the root: 220 Hz gives 220, 275 and 330 Hz.
    for (float r : ratios) pad += std::sin(2.0f * kPi * root * r * t);
    float bass = std::sin(2.0f * kPi * root * 0.5f * t) * std::exp(-3.0f * inBeat);
    // Shifting time by half a beat puts the noise tick on the off-beat: with a 0.5 s beat it
    // strikes at 0.25 s, 0.75 s and so on.
    float hat = noise.Next() * std::exp(-40.0f * std::fmod(t + beat * 0.5f, beat) / beat);
    // Fades over 20 ms at each end, so the jump in phase between the end and the start of the
    // piece falls on silence.
    float edge = std::fmin(1.0f, std::fmin(t, seconds - t) * 50.0f);
    float l = edge * (0.18f * pad + 0.35f * bass + 0.08f * hat);
    // The tick has the opposite sign on the right, which spreads it in stereo; it cancels if the
    // channels are summed.
    float r = edge * (0.18f * pad + 0.30f * bass - 0.08f * hat);
    pcm[size_t(i) * 2] = ToS16(l);
    pcm[size_t(i) * 2 + 1] = ToS16(r);
  }
  return pcm;
}

}  // namespace

// A 16-byte header is followed by one 16-byte row per entry, then all samples in row order. No
// offsets are stored, so an entry's data position follows from the sizes before it: with two
// entries the samples start at byte 48.
std::vector<uint8_t> GenWriteSoundBank(const std::vector<GenBankEntry>& entries) {
  std::vector<uint8_t> out;
  for (char c : {'s', 'n', 'd', '1'}) out.push_back(uint8_t(c));
  PutU32(out, 2);
  PutU32(out, uint32_t(entries.size()));
  PutU32(out, 0);
  for (const auto& e : entries) {
    PutU32(out, e.flags);
    // The size is in bytes and covers both channels of a stereo entry.
    PutU32(out, uint32_t(e.pcm.size() * 2));
    PutU32(out, e.linearVolume);
    PutU32(out, e.rate);
  }
  for (const auto& e : entries)
    for (int16_t s : e.pcm) {
      out.push_back(uint8_t(uint16_t(s) & 0xff));
      out.push_back(uint8_t(uint16_t(s) >> 8));
    }
  return out;
}

std::vector<uint8_t> GenEncodeVorbis(const std::vector<int16_t>& pcm, int channels, int rate, float quality,
                                     int serial) {
  std::vector<uint8_t> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
    // The info struct needs clearing even after a failed setup. The empty result is the failure
    // signal that Sounds checks.
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "ENCODER", "larkdata");
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);
  ogg_page og;
  ogg_packet op;
  auto emit = [&out](const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  };
  // A Vorbis stream must begin with these three packets in this order. The flush after them closes
  // the page, so audio starts on a new one.
  ogg_packet header, comment, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comment);
  ogg_stream_packetin(&os, &code);
  while (ogg_stream_flush(&os, &og) != 0) emit(og);

  const size_t frames = pcm.size() / size_t(channels);
  size_t done = 0;
  bool eos = false;
  while (!eos) {
    // Feeds at most 1024 frames a round: 2500 frames go in as 1024, 1024 and 452, and a fourth
    // round with 0 marks the end of input.
    size_t n = frames - done < 1024 ? frames - done : 1024;
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, int(n));
      // The encoder takes one float array per channel, so the interleaved samples are split up and
      // scaled to -1..1.
      for (size_t i = 0; i < n; i++)
        for (int c = 0; c < channels; c++)
          buffer[c][i] = float(pcm[(done + i) * size_t(channels) + size_t(c)]) / 32768.0f;
      vorbis_analysis_wrote(&vd, int(n));
      done += n;
    }
    // The encoder buffers its input, so one write may yield no block or several; all that are
    // ready must be drained before more is written.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op) == 1) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og) != 0) {
          emit(og);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    // After the end of input, this writes out what is left and ends the loop even if no page
    // carried the end-of-stream mark.
    if (n == 0 && !eos) {
      while (ogg_stream_flush(&os, &og) != 0) emit(og);
      eos = true;
    }
  }
  // Torn down in reverse order of setup; vi goes last because the encoder state refers to it.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

// An entry's position is its sound index, and each synthesized entry takes the next seed.
// Inserting a row therefore shifts the index and the noise of those after it.
std::vector<GenBankEntry> GenGameSoundBank() {
  std::vector<GenBankEntry> bank;
  uint32_t seed = 100;
  // 0-11: in-run, take-off, landing, stop, crashes, correction, perfect, super, click, wrong, record.
  bank.push_back(ShotEntry({1.2f, 90.0f, 0.0f, 0.4f, 0.9f}, 1, seed++));
  bank.push_back(ShotEntry({0.35f, 300.0f, 0.5f, 6.0f, 0.6f}, 1, seed++));
  bank.push_back(ShotEntry({0.5f, 120.0f, -0.3f, 5.0f, 0.8f}, 1, seed++));
  bank.push_back(ShotEntry({0.8f, 200.0f, -0.5f, 3.0f, 0.9f}, 1, seed++));
  bank.push_back(ShotEntry({0.6f, 80.0f, -0.4f, 4.0f, 0.95f}, 1, seed++));
  bank.push_back(ShotEntry({0.7f, 60.0f, -0.2f, 3.5f, 0.95f}, 1, seed++));
  bank.push_back(ShotEntry({0.2f, 500.0f, 0.2f, 10.0f, 0.5f}, 2, seed++));
  bank.push_back(ShotEntry({0.6f, 880.0f, 0.5f, 3.0f, 0.0f}, 1, seed++));
  bank.push_back(ShotEntry({0.5f, 660.0f, 0.3f, 3.5f, 0.0f}, 1, seed++));
  bank.push_back(ShotEntry({0.05f, 1500.0f, 0.0f, 60.0f, 0.3f}, 4, seed++));
  bank.push_back(ShotEntry({0.5f, 220.0f, -0.4f, 3.0f, 0.0f}, 1, seed++));
  bank.push_back(ShotEntry({1.5f, 523.0f, 0.5f, 1.5f, 0.0f}, 1, seed++));
  // 12: helicopter, 13-51: winds (light, middle, strong; two families), looping as their rows say.
  bank.push_back(LoopEntry({1.0f, 0.3f, 14.0f, 0.0f}, 1, seed++));
  for (int i = 13; i <= 33; i++) {
    // The i % 7 term varies the filter within a group: row 13 gets 0.02 + 0.012 = 0.032, row 14
    // exactly 0.02.
    float strength = i <= 20 ? 0.02f : (i <= 26 ? 0.05f : 0.1f);
    bank.push_back(LoopEntry({1.0f, strength + 0.002f * float(i % 7), 0.0f, 0.0f}, 1, seed++));
  }
  for (int i = 34; i <= 51; i++) {
    float strength = i <= 40 ? 0.03f : (i <= 46 ? 0.07f : 0.12f);
    // These rows are one-shots, so strength only nudges the noise share: 0.915, 0.935 or 0.96.
    bank.push_back(ShotEntry({1.0f, 100.0f + 10.0f * float(i - 34), 0.2f, 1.5f, 0.9f + strength * 0.5f}, 1, seed++));
  }
  // 52-62: audience one-shots (sneezes, dogs, horns, church bell, doors).
  for (int i = 52; i <= 62; i++)
    bank.push_back(ShotEntry({0.4f + 0.05f * float(i - 52), 180.0f + 60.0f * float(i - 52), (i % 3) * 0.3f - 0.3f,
                              4.0f, (i % 2) ? 0.5f : 0.1f},
                             1, seed++));
  // 63-94: music pieces, announcements and crowd ambience, looping.
  for (int i = 63; i <= 94; i++) {
    // Rows 63, 65 and 67 are stereo with tones of 110, 220 and 330 Hz; the others here are plain
    // mono noise.
    bool music = i == 63 || i == 65 || i == 67;
    bank.push_back(LoopEntry({1.0f, music ? 0.2f : 0.04f, 0.0f, music ? 110.0f * float(1 + (i - 63) / 2) : 0.0f},
                             i >= 68 ? 2 : 1, seed++, music));
  }
  // 95-106: crowd bursts, bell, horns, rattle, trumpet and level sounds.
  for (int i = 95; i <= 106; i++)
    bank.push_back(ShotEntry({0.8f, 250.0f + 40.0f * float(i - 95), 0.1f, 2.0f, 0.7f}, 2, seed++, 49152));
  // 107-119: empty rows.
  for (int i = 107; i <= 119; i++) bank.push_back(Silence());
  return bank;
}

std::vector<GenBankEntry> GenMenuSoundBank() {
  std::vector<GenBankEntry> bank;
  uint32_t seed = 500;
  for (int i = 0; i <= 20; i++) {
    // Rows 12 and 13 are two-second loops, the first with a 220 Hz tone. The rest are short blips
    // rising 70 Hz per row, up to 1800 Hz at row 20.
    if (i == 12 || i == 13) {
      bank.push_back(LoopEntry({2.0f, 0.03f, 0.0f, i == 12 ? 220.0f : 0.0f}, 1, seed++));
      continue;
    }
    float freq = 400.0f + 70.0f * float(i);
    bank.push_back(ShotEntry({0.08f + 0.02f * float(i % 5), freq, (i % 2) ? 0.4f : -0.2f, 20.0f, 0.1f}, 3, seed++));
  }
  return bank;
}

// Each name must also have a branch in GenMusic; otherwise that returns nothing and Sounds throws.
const std::vector<std::string>& GenMusicNames() {
  static const std::vector<std::string> names = {"sound/music/menu.ogg", "sound/music/manager.ogg",
                                                 "sound/music/chat.ogg", "sound/music/credits.ogg"};
  return names;
}

std::vector<uint8_t> GenMusic(const std::string& name) {
  std::vector<int16_t> pcm;
  if (name == "sound/music/menu.ogg")
    pcm = RenderMusic(16.0f, {220.0f, 174.6f, 196.0f, 261.6f}, 0.5f, 7);
  else if (name == "sound/music/manager.ogg")
    pcm = RenderMusic(12.0f, {196.0f, 246.9f, 220.0f}, 0.4f, 8);
  else if (name == "sound/music/chat.ogg")
    pcm = RenderMusic(8.0f, {261.6f, 220.0f}, 0.6f, 9);
  else if (name == "sound/music/credits.ogg")
    pcm = RenderMusic(20.0f, {174.6f, 220.0f, 196.0f, 261.6f, 233.1f}, 0.5f, 10);
  else
    return {};
  // Channel count and rate must match what RenderMusic produces, or the piece would play at the
  // wrong speed.
  return GenEncodeVorbis(pcm, 2, 44100, 0.0f);
}

namespace larkdata {

void Sounds(DataSet& ds) {
  ds.Add(Pack::Main, "sound/soundgame_pch.snd", GenWriteSoundBank(GenGameSoundBank()), Method::Range);
  ds.Add(Pack::Main, "sound/soundmenu_pch.snd", GenWriteSoundBank(GenMenuSoundBank()), Method::Range);
  for (const auto& name : GenMusicNames()) {
    Bytes ogg = GenMusic(name);
    // Stops the build of the data set instead of packing an empty music file.
    if (ogg.empty()) throw DataError("cannot encode " + name);
    ds.Add(Pack::Main, name, std::move(ogg), Method::Stored);
  }
}

}  // namespace larkdata
