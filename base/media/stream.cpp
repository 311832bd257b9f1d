// Sound engine: the stream buffer and its thread, and the music slots decoding Ogg Vorbis into the stream.
#include <atomic>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "base/_clock.hpp"
#include "base/_start.hpp"
#include "base/media/sound.hpp"
#include "base/media/sound_shared.hpp"
#include "compat/dsound/dsound.hpp"
#include "compat/win32/clock.hpp"
#include "compat/win32/threads.hpp"

using namespace sound_shared;

namespace {

// Open marks a slot taken by OpenMusic, Decoding says that Vorbis holds an open decoder for
// ov_clear to free, and Playing falls to false when the music ends or fails. A finished slot can
// be Open and Decoding but silent until StopMusic.
struct MusicSlot {
  sBool Open;
  sBool Decoding;
  sBool Playing;
  sBool Loop;
  sBool Stereo;
  const sU8* Data;
  sInt Size;
  sInt Position;
  sInt Volume;
  sInt Rate;
  OggVorbis_File Vorbis;
  int Stream;
  sBool Produced;  // samples came out since the image was opened
};
MusicSlot gMusic[sMAX_MUSIC];
sBool gMusicOn = false;

// ---- memory callbacks of the music decoder ----

size_t MemRead(void* ptr, size_t size, size_t count, void* source) {
  auto* s = static_cast<MusicSlot*>(source);
  size_t left = size_t(s->Size - s->Position);
  // Limits the copy to what is left of the image; at its end n is 0, which the decoder takes as
  // the end of the file.
  size_t n = size * count < left ? size * count : left;
  sMemCopy(ptr, s->Data + s->Position, sInt(n));
  s->Position += sInt(n);
  return n;
}

int MemSeek(void* source, ogg_int64_t offset, int origin) {
  auto* s = static_cast<MusicSlot*>(source);
  ogg_int64_t pos;
  switch (origin) {
    case 0: pos = offset; break;
    case 1: pos = s->Position + offset; break;
    // Offsets from the end are negative or zero: -100 in an image of 1000 bytes gives 900. A
    // position equal to Size is accepted too, as the decoder seeks to the end to learn the length.
    case 2: pos = s->Size + offset; break;
    default: return 0;
  }
  if (pos < 0 || pos > s->Size) return -1;  // refused: the decoder reports an error, the slot stops
  s->Position = sInt(pos);
  return 0;
}

int MemClose(void*) { return 0; }

long MemTell(void* source) { return static_cast<MusicSlot*>(source)->Position; }

const ov_callbacks kMemCallbacks = {MemRead, MemSeek, MemClose, MemTell};

// Opens the slot's image from its start; true (and decoding) when it holds music of one or two channels.
sBool OpenSlot(MusicSlot& m) {
  m.Position = 0;
  m.Stream = 0;
  m.Produced = false;
  // Cleared before the attempt, so that StopMusic does not run ov_clear on a decoder that failed
  // to open.
  m.Decoding = false;
  // The slot itself is the data source of the callbacks, so it must not move in memory while the
  // decoder is open.
  if (!m.Data || ov_open_callbacks(&m, &m.Vorbis, nullptr, 0, kMemCallbacks) != 0) return false;
  vorbis_info* info = ov_info(&m.Vorbis, -1);
  if (!info || (info->channels != 1 && info->channels != 2)) {
    sLog("sSoundEngine: music with %d channels not supported\n", info ? info->channels : 0);
    ov_clear(&m.Vorbis);
    return false;
  }
  m.Stereo = info->channels == 2;  // the file decides how its samples interleave
  m.Decoding = true;
  return true;
}

// Decodes `bytes` bytes of the slot into pcm; returns the bytes decoded (fewer at the end of a stream).
sInt DecodeSlot(MusicSlot& s, sU8* pcm, sInt bytes) {
  sInt got = 0;
  while (got < bytes) {
    sInt want = bytes - got < 8192 ? bytes - got : 8192;
    // Asks for little-endian, two-byte, signed samples, which MusicCallback puts together byte by
    // byte. One call may give fewer bytes than wanted, hence the loop.
    long r = ov_read(&s.Vorbis, reinterpret_cast<char*>(pcm + got), want, 0, 2, 1, &s.Stream);
    if (r == 0 && s.Loop) {
      // A stream that gave nothing since it was opened is not looped: it would only start over and over.
      if (!s.Produced) {
        sLog("sSoundEngine: looping music yields no sound, slot stopped\n");
        s.Playing = false;
        break;
      }
      // Back to the start by opening the image again: seeking back in a broken stream can fail inside the
      // decoder's libraries.
      ov_clear(&s.Vorbis);
      if (!OpenSlot(s)) {
        s.Playing = false;
        break;
      }
      continue;
    }
    // Reached at the end of music that does not loop and on a decoder error, a gap in the data
    // included. Decoding stays true, so the decoder remains open until StopMusic.
    if (r <= 0) {
      s.Playing = false;
      break;
    }
    got += sInt(r);
    s.Produced = true;
  }
  return got;
}

}  // namespace

DWORD SoundThreadProc(void* engine) {
  static_cast<sSoundEngine*>(engine)->StreamThread();
  return 0;
}

void sound_shared::ForgetMusic(sSoundEngine* engine) {
  for (sInt i = 0; i < sMAX_MUSIC; i++) {
    // Frees the slot's decoder; clearing Open alone would leave it allocated.
    engine->StopMusic(i);
    gMusic[i].Open = false;
  }
  gMusicOn = false;
}

// ---- stream ----

void sSoundEngine::SetStreamCallback(sStreamCallback callback, sInt rate, sBool preFill) {
  InstallCallback(callback, nullptr, nullptr, rate, preFill);
}

void sSoundEngine::SetStreamCallbackUser(sStreamCallbackUser callback, void* user, sInt rate, sBool preFill) {
  InstallCallback(nullptr, callback, user, rate, preFill);
}

void sSoundEngine::InstallCallback(sStreamCallback plain, sStreamCallbackUser user, void* userData, sInt rate,
                                   sBool preFill) {
  // CreateStream and StopStream take the lock again while it is held here, so SoundLock must let
  // its owner enter more than once.
  SoundLock();
  Callback = plain;
  CallbackUser = user;
  UserCallback = user != nullptr;
  UserData = user ? userData : nullptr;
  if (plain || user) {
    sVERIFY(rate != 0);
    CreateStream(rate, preFill);
  } else {
    StopStream();
  }
  SoundUnlock();
}

void sSoundEngine::Fill(sS16* samples, sInt frames) {
  if (UserCallback && CallbackUser)
    CallbackUser(UserData, samples, frames);
  else if (Callback)
    Callback(samples, frames);
  else
    sMemSet(samples, 0, frames * 4);
}

void sSoundEngine::CreateStream(sInt rate, sBool preFill) {
  SoundLock();
  // Only another rate needs a new buffer. At the same rate the running one is kept and just the
  // callback changes, so preFill has no effect then.
  if (rate != Rate) StopStream();
  FrameTotal = 0;
  if (!gDS || StreamBuffer || !(Callback || CallbackUser)) {
    SoundUnlock();
    return;
  }
  Rate = rate;
  // A quarter of a second, rounded up to a multiple of 256 frames: 44100 / 4 = 11025 becomes
  // 11264, about 255 ms. A wait of 62 ms gives the thread about four refills in that span, before
  // the play cursor comes round to old samples.
  Length = sAlignUp(rate / 4, 256);
  gWaitTime = 62;
  FillPos = 0;
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, DWORD(rate), DWORD(rate) * 4, 4, 16, 0};
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
  desc.dwBufferBytes = DWORD(Length) * 4;
  desc.lpwfxFormat = &format;
  IDirectSoundBuffer* buffer = nullptr;
  if (FAILED(gDS->CreateSoundBuffer(&desc, &buffer, nullptr))) {
    SoundUnlock();
    return;
  }
  void* as8 = nullptr;
  HRESULT hr = buffer->QueryInterface(IID_IDirectSoundBuffer8, &as8);
  // The queried interface holds a reference of its own, so the first one is dropped whether or not
  // the query succeeded.
  buffer->Release();
  if (FAILED(hr)) {
    SoundUnlock();
    return;
  }
  StreamBuffer = static_cast<IDirectSoundBuffer8*>(as8);
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  if (SUCCEEDED(StreamBuffer->Lock(0, desc.dwBufferBytes, &p1, &n1, &p2, &n2, 0))) {
    if (preFill) {
      if (n1) Fill(static_cast<sS16*>(p1), sInt(n1 / 4));
      if (p2 && n2) Fill(static_cast<sS16*>(p2), sInt(n2 / 4));
    } else {
      sMemSet(p1, 0, sInt(n1));
      if (p2) sMemSet(p2, 0, sInt(n2));
      // The silence is one full lap that no callback made. Starting at -Length lets the position
      // reach 0 just when the first callback frame is heard.
      FrameTotal -= Length;
    }
    StreamBuffer->Unlock(p1, n1, p2, n2);
  }
  StreamBuffer->Play(0, 0, DSBPLAY_LOOPING);
  Active = true;
  // Wakes the thread from an idle wait of up to 1000 ms, which is longer than the buffer lasts.
  if (gEvent) SetEvent(gEvent);
  SoundUnlock();
}

void sSoundEngine::StopStream() {
  SoundLock();
  if (StreamBuffer) {
    StreamBuffer->Stop();
    StreamBuffer->Release();
    StreamBuffer = nullptr;
  }
  gWaitTime = 1000;
  Active = false;
  SoundUnlock();
}

void sSoundEngine::PauseStream(sBool pause) {
  SoundLock();  // the stream buffer is created and released under this lock
  if (Active && StreamBuffer) {
    DWORD status = 0;
    StreamBuffer->GetStatus(&status);
    if (pause && (status & DSBSTATUS_PLAYING))
      StreamBuffer->Stop();
    else if (!pause && !(status & DSBSTATUS_PLAYING))
      StreamBuffer->Play(0, 0, DSBPLAY_LOOPING);
  }
  SoundUnlock();
}

sInt sSoundEngine::GetStreamPosition() {
  SoundLock();
  sInt pos = 0;
  if (Active && StreamBuffer) {
    DWORD play = 0;
    StreamBuffer->GetCurrentPosition(&play, nullptr);
    sInt cursor = sInt(play / 4);
    // The cursor has wrapped past the end of the buffer: with Length 11264, FillPos 11200 and a
    // cursor of 100 it counts as 11364, which is 164 frames past FillPos.
    if (cursor < FillPos) cursor += Length;
    pos = sInt(sU32(FrameTotal) + sU32(cursor - FillPos));
  }
  SoundUnlock();
  return pos;
}

sInt sSoundEngine::StreamWaitTime() const { return gWaitTime; }

void sSoundEngine::Signal() {
  if (gEvent) SetEvent(gEvent);
}

void sSoundEngine::StreamStep() {
  SoundLock();
  if (Active && StreamBuffer) {
    DWORD play = 0;
    StreamBuffer->GetCurrentPosition(&play, nullptr);
    sInt cursor = sInt(play / 4);
    if (FillPos > cursor) cursor += Length;
    // What was played since the last step is refilled in multiples of 64 frames: of 164 frames 128
    // are taken now, and the other 36 wait for the next step.
    sInt n = (cursor - FillPos) & ~63;
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (n > 0 && SUCCEEDED(StreamBuffer->Lock(DWORD(FillPos) * 4, DWORD(n) * 4, &p1, &n1, &p2, &n2, 0))) {
      // FillPos and FrameTotal move by the same n, so the position GetStreamPosition returns does
      // not jump. When the lock fails neither moves, and the next step tries the same part again.
      FillPos = (FillPos + n) % Length;
      FrameTotal = sInt(sU32(FrameTotal) + sU32(n));  // wraps after 13 hours at 44100 Hz instead of overflowing
      if (n1) Fill(static_cast<sS16*>(p1), sInt(n1 / 4));
      if (p2 && n2) Fill(static_cast<sS16*>(p2), sInt(n2 / 4));
      StreamBuffer->Unlock(p1, n1, p2, n2);
    }
  }
  SoundUnlock();
}

void sSoundEngine::StreamThread() {
  sLog("stream thread start\n");
  while (gThreadState == 1) {
    // Returns early when gEvent is set, otherwise when the wait time set by CreateStream or
    // StopStream is over.
    WaitForSingleObject(gEvent, DWORD(gWaitTime.load()));
    StreamStep();
  }
  gThreadState = 0;
  sLog("stream thread exit\n");
}

// ---- music ----

sInt sSoundEngine::OpenMusic(sInt slot, sBool stereo, sBool loop, sInt rate) {
  sVERIFY(sU32(slot) < sU32(sMAX_MUSIC));
  SoundLock();
  MusicSlot& m = gMusic[slot];
  sVERIFY(!m.Open);
  m.Open = true;
  m.Decoding = false;
  m.Playing = false;
  m.Stereo = stereo;
  m.Loop = loop;
  m.Data = nullptr;
  m.Size = 0;
  m.Position = 0;
  m.Volume = 65536;
  m.Rate = rate;
  // The prefill can run MusicCallback before this call returns, so the slot's fields must be set
  // by now.
  SetStreamCallback(MusicCallback, rate, true);
  gMusicOn = true;
  SoundUnlock();
  return 1;
}

sBool sSoundEngine::StartMusic(sInt slot, const void* data, sInt size) {
  sVERIFY(sU32(slot) < sU32(sMAX_MUSIC));
  MusicSlot& m = gMusic[slot];
  sVERIFY(m.Open);
  StopMusic(slot);
  SoundLock();
  // Only the pointer is kept: the caller's image must stay valid until the slot is stopped or
  // started with another one.
  m.Data = static_cast<const sU8*>(data);
  m.Size = data && size > 0 ? size : 0;
  m.Playing = OpenSlot(m);
  sBool playing = m.Playing;
  SoundUnlock();
  return playing;
}

void sSoundEngine::StopMusic(sInt slot) {
  sVERIFY(sU32(slot) < sU32(sMAX_MUSIC));
  SoundLock();
  MusicSlot& m = gMusic[slot];
  // Decoding guards the clear, so stopping twice frees once. The slot stays Open for the next
  // StartMusic.
  if (m.Decoding) ov_clear(&m.Vorbis);
  m.Data = nullptr;
  m.Size = 0;
  m.Position = 0;
  m.Playing = false;
  m.Decoding = false;
  SoundUnlock();
}

void sSoundEngine::CloseMusic(sInt slot) {
  sVERIFY(sU32(slot) < sU32(sMAX_MUSIC));
  SoundLock();
  StopMusic(slot);
  gMusic[slot].Open = false;
  sBool any = false;
  for (sInt i = 0; i < sMAX_MUSIC; i++) any = any || gMusic[i].Open;
  if (!any) {
    gMusicOn = false;
    SetStreamCallback(nullptr, 44100, false);
  }
  SoundUnlock();
}

void sSoundEngine::SetMusicVolume(sInt slot, sInt volume) {
  sVERIFY(sU32(slot) < sU32(sMAX_MUSIC));
  SoundLock();
  sVERIFY(gMusic[slot].Open && volume >= 0 && volume <= 65536);
  gMusic[slot].Volume = volume;
  SoundUnlock();
}

sBool sSoundEngine::IsMusicPlaying(sInt slot) {
  if (sU32(slot) >= sU32(sMAX_MUSIC)) return false;
  SoundLock();
  const MusicSlot& m = gMusic[slot];
  sBool playing = m.Open && m.Decoding && m.Playing;
  SoundUnlock();
  return playing;
}

void sSoundEngine::MusicCallback(sS16* samples, sInt frames) {
  sS32 acc[512 * 2];
  sS16 pcm[512 * 2];
  while (frames > 0) {
    // Blocks of 512 frames bound the arrays on the stack. The sums are 32 bits wide, so several
    // loud slots can exceed 16 bits until the clamp below.
    sInt n = frames < 512 ? frames : 512;
    sMemSet(acc, 0, n * 2 * sInt(sizeof(sS32)));
    for (sInt i = 0; i < sMAX_MUSIC; i++) {
      MusicSlot& m = gMusic[i];
      if (!m.Open || !m.Decoding || !m.Playing) continue;
      sInt bytes = DecodeSlot(m, reinterpret_cast<sU8*>(pcm), n * (m.Stereo ? 4 : 2));
      // Fewer samples than asked for at the end of the music; the rest of the block gets nothing
      // from this slot.
      sInt count = bytes / 2;
      // Dividing the volume first keeps the product within 32 bits: 32768 * 4096 fits, 32768 *
      // 65536 would not. Half volume, 32768, gives 2048, and a sample of 1000 becomes 1000 * 2048
      // / 4096 = 500.
      sInt scale = m.Volume / 16;
      const sU8* b = reinterpret_cast<const sU8*>(pcm);
      for (sInt k = 0; k < count; k++) {
        sInt s = sS16(sU16(b[2 * k] | b[2 * k + 1] << 8));
        sInt v = (s * scale) / 4096;
        if (m.Stereo) {
          acc[k] += v;
        } else {
          acc[2 * k] += v;
          acc[2 * k + 1] += v;
        }
      }
    }
    for (sInt k = 0; k < n * 2; k++) samples[k] = sS16(sClamp(acc[k], 32760, -32760));
    samples += n * 2;
    frames -= n;
  }
}
