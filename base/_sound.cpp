// Sound engine: samples and voices over DirectSound buffers, sound banks, the stream thread and music.
#include "base/_sound.hpp"

#include <atomic>
#include <cmath>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "base/_file.hpp"
#include "base/_start.hpp"
#include "compat/dsound/dsound.hpp"
#include "compat/win32/clock.hpp"
#include "compat/win32/threads.hpp"

// Plays short samples through a fixed pool of voices, and one continuous stream through a looping
// buffer that a thread refills. A bank or CreateSample fills the sample table and chains voices to
// each sample; Play then takes a voice from that chain. For the stream, StreamThread calls
// StreamStep, which has Fill ask the installed callback for the frames already played; music
// installs MusicCallback, which decodes and mixes the open slots. The sound lock guards the stream
// and the music slots, while the sample and voice functions take no lock. Start comes first, and
// KillThread ends the thread before it releases anything.
sSoundEngine* sSound = nullptr;

namespace {

// ---- globals of the engine ----

IDirectSound8* gDS = nullptr;
IDirectSoundBuffer* gPrimary = nullptr;
// One pool for all samples. A record belongs to its sample from CreateSample until FreeAllSamples,
// linked through Next.
sSoundVoice gVoices[sMAX_VOICES];
sSoundSample gSamples[sMAX_SAMPLES];
// Resets itself after waking one wait; setting it makes the stream thread run a step before its
// wait time is over.
HANDLE gEvent = nullptr;
// Start sets 1, KillThread asks with 2, and the thread itself answers with 0 when it leaves its
// loop.
std::atomic<sInt> gThreadState{0};  // 0 not running, 1 running, 2 stop requested
// Longest sleep of the stream thread in milliseconds: 62 while a stream exists, 1000 otherwise.
std::atomic<sInt> gWaitTime{1000};

// Built during static initialisation, so the lock exists before an engine does and outlives its
// shutdown calls.
struct SoundLockHolder {
  CRITICAL_SECTION lock;
  SoundLockHolder() { InitializeCriticalSection(&lock); }
  ~SoundLockHolder() { DeleteCriticalSection(&lock); }
};
SoundLockHolder gSoundLock;

// Open lasts from OpenMusic to CloseMusic. Decoding means that Vorbis holds an open decoder which
// needs ov_clear. Playing drops to false at the end of the music while Decoding stays true until
// StopMusic.
struct MusicSlot {
  sBool Open;
  sBool Decoding;
  sBool Playing;
  sBool Loop;
  sBool Stereo;
  // Points into the caller's memory; the decoder reads from it until StopMusic, so it must stay
  // valid that long.
  const sU8* Data;
  sInt Size;
  sInt Position;
  sInt Volume;
  sInt Rate;
  OggVorbis_File Vorbis;
  int Stream;
};
MusicSlot gMusic[sMAX_MUSIC];
sBool gMusicOn = false;

sU32 SoundTime() { return sGetTime(); }

// Assembles little-endian bytes one by one, so p needs no alignment.
sU32 ReadU32(const sU8* p) { return sU32(p[0]) | sU32(p[1]) << 8 | sU32(p[2]) << 16 | sU32(p[3]) << 24; }

// Amplitude ratio 0..65536 to 1/100 dB, as the bank stores it.
sInt BankVolume(sU32 linear) {
  // Zero has no logarithm and maps to the lowest volume. Half scale, 32768, gives 1000 *
  // log10(0.5), cut to -301.
  if (linear == 0) return -10000;
  return sInt(1000.0f * std::log10(sF32(linear) / 65536.0f));
}

// Sample volume + given volume, clamped to -10000..0 (summed wide: both may be any value).
sInt SumVolume(sInt sample, sInt given) {
  sS64 v = sS64(sample) + given;
  return v > 0 ? 0 : (v < -10000 ? -10000 : sInt(v));
}

// This check and the two below only log; the caller goes on with the value as given.
void CheckFreq(sInt f) {
  if (f < 0 || f > 100000) sLog("Sound: Illegal Freq %d\n", f);
}
void CheckVolume(sInt v) {
  if (v > 0) sLog("Sound: Illegal Volume %d\n", v);
}
void CheckPan(sInt p) {
  if (p < -65536 || p > 65536) sLog("Sound: Illegal Pan %d\n", p);
}

// ---- memory callbacks of the music decoder ----

size_t MemRead(void* ptr, size_t size, size_t count, void* source) {
  auto* s = static_cast<MusicSlot*>(source);
  // Near the end the read is shortened, and at the end it returns 0, which the decoder takes as
  // end of file.
  size_t left = size_t(s->Size - s->Position);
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
    case 2: pos = s->Size + offset; break;
    default: return 0;
  }
  // A position equal to Size is allowed, because the decoder seeks to the end to find the length.
  if (pos < 0 || pos > s->Size) return -1;  // refused: the decoder reports an error, the slot stops
  s->Position = sInt(pos);
  return 0;
}

// Nothing to close: the bytes belong to whoever called StartMusic.
int MemClose(void*) { return 0; }

long MemTell(void* source) { return static_cast<MusicSlot*>(source)->Position; }

const ov_callbacks kMemCallbacks = {MemRead, MemSeek, MemClose, MemTell};

// Decodes `bytes` bytes of the slot into pcm; returns the bytes decoded (fewer at the end of a stream).
sInt DecodeSlot(MusicSlot& s, sU8* pcm, sInt bytes) {
  sInt got = 0;
  sBool restarted = false;
  while (got < bytes) {
    sInt want = bytes - got < 8192 ? bytes - got : 8192;
    // Asks for little-endian, 16-bit, signed samples. One call may deliver far less than wanted,
    // hence the loop.
    long r = ov_read(&s.Vorbis, reinterpret_cast<char*>(pcm + got), want, 0, 2, 1, &s.Stream);
    if (r == 0 && s.Loop && !restarted) {
      // Back to the start with the lapping seek; a stream that yields nothing after it ends here.
      if (ov_pcm_seek_lap(&s.Vorbis, 0) != 0) {
        s.Playing = false;
        break;
      }
      // Guards against looping forever on a stream without samples: a second empty read right
      // after the seek ends the slot. Any decoded data clears the flag, so a short loop can
      // restart several times within one call.
      restarted = true;
      continue;
    }
    // Decoder errors are negative and stop the slot just like the end of the data.
    if (r <= 0) {
      s.Playing = false;
      break;
    }
    got += sInt(r);
    restarted = false;
  }
  return got;
}

}  // namespace

DWORD SoundThreadProc(void* engine) {
  static_cast<sSoundEngine*>(engine)->StreamThread();
  return 0;
}

// A critical section may be entered again by the thread that holds it, and the engine relies on
// this: CloseMusic holds it while StopMusic takes it. Each entry needs its own leave, also on
// early returns.
void SoundLock() { EnterCriticalSection(&gSoundLock.lock); }
void SoundUnlock() { LeaveCriticalSection(&gSoundLock.lock); }

// ---- start-up hooks ----

void sSoundCreateEngine() {
  if (!sSound) sSound = new sSoundEngine();
}
sBool sSoundExists() { return sSound != nullptr; }
void sSoundStartEngine() {
  if (sSound) sSound->Start(sShellVars.Window, true);
}
void sSoundKillThread() {
  if (sSound) sSound->KillThread();
}
void sSoundDeleteEngine() {
  delete sSound;
  sSound = nullptr;
}
void sSoundPauseStream(sBool pause) {
  if (sSound) sSound->PauseStream(pause);
}
void sSoundRestoreBuffers() {
  if (sSound) sSound->RestoreBuffers();
}

// ---- voices ----

void sSoundVoice::Play(sInt frequency, sInt volume, sInt pan) {
  CheckFreq(frequency);
  CheckVolume(volume);
  CheckPan(pan);
  // Without a buffer the voice stays silent and Playing stays 0, so PickVoice can hand it out
  // again at once.
  if (!Buffer) return;
  sVERIFY(Busy);
  // The voice may have been taken over in the middle of a sound, so it is stopped and rewound
  // first.
  Buffer->Stop();
  Buffer->SetCurrentPosition(0);
  Buffer->SetFrequency(DWORD(frequency));
  Frequency = frequency;
  Volume = SumVolume(Sample->Volume, volume);
  Buffer->SetVolume(Volume);
  // Maps -65536..65536 to DirectSound's -10000..10000; 32768 becomes 5000. The wide product also
  // holds for values that CheckPan merely logged.
  Pan = sInt(sS64(pan) * 10000 / 65536);
  Buffer->SetPan(Pan);
  Buffer->Play(0, 0, Sample->Loop ? DSBPLAY_LOOPING : 0);
  // IsPlaying judges the end of the sound from this time and the sample's duration, not from the
  // buffer's status.
  StartTime = SoundTime();
  Playing = 1;
}

void sSoundVoice::SetFreq(sInt frequency) {
  CheckFreq(frequency);
  if (!Buffer) return;
  sVERIFY(Busy);
  Frequency = frequency;
  Buffer->SetFrequency(DWORD(frequency));
}

void sSoundVoice::SetVolume(sInt volume) {
  CheckVolume(volume);
  if (!Buffer) return;
  sVERIFY(Busy);
  // Relative to the sample's own volume, so repeated calls replace each other and do not add up.
  Volume = SumVolume(Sample->Volume, volume);
  Buffer->SetVolume(Volume);
}

void sSoundVoice::SetPan(sInt pan) {
  CheckPan(pan);
  if (!Buffer) return;
  sVERIFY(Busy);
  Pan = sInt(sS64(pan) * 10000 / 65536);
  Buffer->SetPan(Pan);
}

// Leaves Busy set; sSoundEngine::Stop clears it to give the voice back.
void sSoundVoice::Stop() {
  if (!Buffer) return;
  sVERIFY(Busy);
  if (Playing) {
    Buffer->Stop();
    Buffer->SetCurrentPosition(0);
    Playing = 0;
  }
}

// Not a plain query: once the duration is over it clears Playing and Busy, which is how a finished
// voice becomes free. A looping voice counts as playing until it is stopped.
sBool sSoundVoice::IsPlaying() {
  if (!Buffer || !Playing) return false;
  if (Sample->Loop) return true;
  // Wrap-safe form of "start time + duration is later than now".
  if (sInt(StartTime + Sample->Duration - SoundTime()) > 0) return true;
  Playing = 0;
  Busy = 0;
  return false;
}

// Keeps Allocated, Sample and Next, so the chain survives and CreateSoundBuffer can give the
// voices new buffers.
void sSoundVoice::Release() {
  if (Buffer) Buffer->Release();
  Buffer = nullptr;
  Playing = 0;
  Busy = 0;
}

// ---- engine ----

sSoundEngine::sSoundEngine()
    : Window(nullptr),
      PlayCounter(0),
      HandleCounter(0x80000000u),
      StreamBuffer(nullptr),
      Active(false),
      Callback(nullptr),
      CallbackUser(nullptr),
      UserCallback(false),
      UserData(nullptr),
      Rate(44100),
      Length(0),
      FillPos(0),
      FrameTotal(0),
      Thread(nullptr) {}

sSoundEngine::~sSoundEngine() {
  if (Thread || gDS || gEvent) KillThread();
}

void sSoundEngine::Start(HWND window, sBool thread) {
  Window = window;
  StreamBuffer = nullptr;
  Active = false;
  Callback = nullptr;
  CallbackUser = nullptr;
  UserCallback = false;
  UserData = nullptr;
  Rate = 44100;
  Length = 0;
  FillPos = 0;
  FrameTotal = 0;
  gWaitTime = 1000;
  gEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  sVERIFY(gEvent);
  // The tables are cleared without releasing what they hold, so Start is for an engine that has
  // not started or that KillThread has shut down.
  sMemSet(gVoices, 0, sizeof(gVoices));
  sMemSet(gSamples, 0, sizeof(gSamples));
  HandleCounter = 0x80000000u;
  PlayCounter = 0;
  InitDevice();
  if (thread) {
    // Set before the thread exists, because its loop runs only while the state is 1; set
    // afterwards, the thread might leave at once.
    gThreadState = 1;
    Thread = CreateThread(nullptr, 0, SoundThreadProc, this, 0, nullptr);
    if (Thread)
      SetThreadPriority(Thread, THREAD_PRIORITY_TIME_CRITICAL);
    else
      gThreadState = 0;
  }
}

void sSoundEngine::InitDevice() {
  if (!gDS) {
    if (FAILED(DirectSoundCreate8(nullptr, &gDS, nullptr))) {
      gDS = nullptr;
    } else {
      // DirectSound accepts a format for the primary buffer only at this level or above.
      gDS->SetCooperativeLevel(Window, DSSCL_PRIORITY);
      DSBUFFERDESC desc{};
      desc.dwSize = sizeof(desc);
      desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
      if (FAILED(gDS->CreateSoundBuffer(&desc, &gPrimary, nullptr))) {
        gPrimary = nullptr;
        // Without a primary buffer the device is given up too, so a non-null gDS means both are
        // there.
        gDS->Release();
        gDS = nullptr;
      } else {
        WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
        gPrimary->SetFormat(&format);
      }
    }
  }
  if (!gDS) return;
  // Samples keep their own copy of the data, so their buffers can be rebuilt on a new device.
  for (sInt i = 0; i < sMAX_SAMPLES; i++)
    if (gSamples[i].InUse) CreateSoundBuffer(&gSamples[i]);
  SoundLock();
  if (Callback || CallbackUser) CreateStream(Rate, true);
  SoundUnlock();
}

void sSoundEngine::KillThread() {
  if (Thread) {
    // The thread finishes its current step before it sees this. The loop below sets the event in
    // each round, so an idle thread need not sleep out its full second.
    gThreadState = 2;
    sLog("Kill soundThread...\n");
    // On the fatal path the failing thread may hold a lock the sound thread waits for: it gets a second,
    // then it is left behind (the process ends right after).
    for (sInt waited = 0; gThreadState != 0 && !(AppState == sAPP_FATAL && waited >= 1000); waited += 100) {
      SetEvent(gEvent);
      Sleep(100);
    }
    if (gThreadState == 0) {
      WaitForSingleObject(Thread, INFINITE);  // it only logs its last line after the state change
      sLog("SoundThread killed!\n");
    } else {
      sLog("SoundThread does not stop!\n");
    }
    CloseHandle(Thread);
    Thread = nullptr;
  }
  // A thread left behind may hold the sound lock or use what follows: nothing more is released.
  if (gThreadState != 0) return;
  // Decoders still open belong to nobody once the engine stops.
  for (sInt i = 0; i < sMAX_MUSIC; i++) {
    StopMusic(i);
    gMusic[i].Open = false;
  }
  gMusicOn = false;
  Callback = nullptr;
  CallbackUser = nullptr;
  UserCallback = false;
  // Buffers go before the device that made them, and the event goes last, when the thread no
  // longer waits on it.
  FreeAllSamples();
  ReleaseDevice();
  if (gEvent) CloseHandle(gEvent);
  gEvent = nullptr;
}

// Sample data, voice chains and the stream callback remain, which is what InitDevice needs to
// bring the sound back.
void sSoundEngine::ReleaseDevice() {
  SoundLock();
  if (StreamBuffer) {
    StreamBuffer->Stop();
    StreamBuffer->Release();
    StreamBuffer = nullptr;
  }
  Active = false;
  SoundUnlock();
  for (sInt i = 0; i < sMAX_VOICES; i++) gVoices[i].Release();
  if (gPrimary) gPrimary->Release();
  gPrimary = nullptr;
  if (gDS) gDS->Release();
  gDS = nullptr;
}

sBool sSoundEngine::IsAvailable() { return gDS != nullptr; }

void sSoundEngine::RestoreBuffers() {
  for (sInt i = 0; i < sMAX_VOICES; i++) {
    sSoundVoice& v = gVoices[i];
    if (!v.Buffer) continue;
    DWORD status = 0;
    v.Buffer->GetStatus(&status);
    if (!(status & DSBSTATUS_PLAYING)) continue;
    // Each setting is first written one off and then with its stored value, so the buffer sees a
    // change yet ends where it was.
    v.Buffer->SetFrequency(DWORD(v.Frequency + 1));
    v.Buffer->SetPan(v.Pan + 1);
    v.Buffer->SetVolume(v.Volume + 1);
    v.Buffer->SetFrequency(DWORD(v.Frequency));
    v.Buffer->SetPan(v.Pan);
    v.Buffer->SetVolume(v.Volume);
  }
}

// ---- samples ----

sSoundSample* sSoundEngine::GetSample(sInt id) { return sU32(id) < sU32(sMAX_SAMPLES) ? &gSamples[id] : nullptr; }

sBool sSoundEngine::CreateSample(sInt id, const void* data, sInt size, sU32 flags, sInt rate, sInt volume) {
  // The unsigned comparison rejects negative ids along with those that are too large.
  if (sU32(id) >= sU32(sMAX_SAMPLES) || !gDS) return false;
  if (size < 0 || (size > 0 && !data) || rate <= 0) return false;
  sInt freeVoice = -1;
  for (sInt i = 0; i < sMAX_VOICES && freeVoice < 0; i++)
    if (!gVoices[i].Allocated) freeVoice = i;
  if (freeVoice < 0) {
    sLog("sSoundEngine: Too many sample-buffers used!\n");
    return false;
  }
  sSoundSample& s = gSamples[id];
  // Overwriting the record would lose its data and its voice chain.
  if (s.InUse) {
    sLog("<SOUND> Sample already in use! Release beforehand!\n");
    return false;
  }
  sMemSet(&s, 0, sizeof(s));
  s.InUse = 1;
  s.Loop = (flags & sSAMPLE_LOOP) ? 1 : 0;
  s.Stereo = (flags & sSAMPLE_STEREO) ? 1 : 0;
  s.VoiceCount = sInt(flags & sSAMPLE_VOICEMASK);
  s.Volume = volume;
  s.Rate = rate;
  s.Size = size;
  // Two bytes per sample and channel: stereo at 44100 Hz gives 176400 bytes per second, so 88200
  // bytes last 500 ms.
  sU64 bytesPerSecond = sU64(1 + s.Stereo) * sU64(rate) * 2;
  s.BytesPerSecond = sInt(bytesPerSecond);
  s.Duration = sU32(sU64(size) * 1000 / bytesPerSecond);
  // A private copy, so the caller may free its data. An empty sample still gets one byte, so Data
  // is not null.
  s.Data = new sU8[size > 0 ? size : 1];
  if (size > 0) sMemCopy(s.Data, data, size);

  // Chain the first free voice records up to the voice count (at least one).
  sInt wanted = s.VoiceCount > 0 ? s.VoiceCount : 1;
  // link is the place where the next pointer belongs, first the sample's FirstVoice and then each
  // voice's Next. If the pool runs out, the sample keeps the voices it got.
  sSoundVoice** link = &s.FirstVoice;
  for (sInt i = freeVoice; i < sMAX_VOICES && wanted > 0; i++) {
    sSoundVoice& v = gVoices[i];
    if (v.Allocated) continue;
    sMemSet(&v, 0, sizeof(v));
    v.Allocated = 1;
    v.Sample = &s;
    *link = &v;
    link = &v.Next;
    wanted--;
  }
  // A failure in here does not undo the sample; it stays registered but silent.
  CreateSoundBuffer(&s);
  return true;
}

// Only the first voice's buffer is filled from the sample; the others are duplicates that share
// its sound memory but play on their own.
void sSoundEngine::CreateSoundBuffer(sSoundSample* sample) {
  for (sSoundVoice* v = sample->FirstVoice; v; v = v->Next) v->Release();
  sSoundVoice* first = sample->FirstVoice;
  if (!first || !gDS) return;
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = WORD(sample->Stereo ? 2 : 1);
  format.nSamplesPerSec = DWORD(sample->Rate);
  format.wBitsPerSample = 16;
  format.nBlockAlign = WORD(format.nChannels * 2);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
  // Rounded down to whole frames: 1003 bytes of stereo become 1000.
  desc.dwBufferBytes = DWORD(sample->Size) / format.nBlockAlign * format.nBlockAlign;
  desc.lpwfxFormat = &format;
  if (FAILED(gDS->CreateSoundBuffer(&desc, &first->Buffer, nullptr))) {
    first->Buffer = nullptr;
    return;
  }
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  if (FAILED(first->Buffer->Lock(0, desc.dwBufferBytes, &p1, &n1, &p2, &n2, 0))) {
    first->Buffer->Release();
    first->Buffer = nullptr;
    return;
  }
  sMemCopy(p1, sample->Data, sInt(n1));
  if (p2) sMemCopy(p2, sample->Data + n1, sInt(n2));
  first->Buffer->Unlock(p1, n1, p2, n2);
  // A voice whose duplicate fails stays in the chain without a buffer and is mute when played.
  for (sSoundVoice* v = first->Next; v; v = v->Next)
    if (FAILED(gDS->DuplicateSoundBuffer(first->Buffer, &v->Buffer))) v->Buffer = nullptr;
}

sBool sSoundEngine::LoadBank(const void* image, sInt size) {
  // The old samples go first, so they are lost even if the new bank is refused.
  FreeAllSamples();
  const sU8* p = static_cast<const sU8*>(image);
  sVERIFY(p && size >= 16);
  sVERIFY(p[0] == 's' && p[1] == 'n' && p[2] == 'd' && p[3] == '1');
  sVERIFY(ReadU32(p + 4) == 2);
  sU32 count = ReadU32(p + 8);
  sU32 taken = count < sU32(sMAX_SAMPLES) ? count : sU32(sMAX_SAMPLES);
  // Sample data starts after the header and the complete table, also when only some entries are
  // taken: 3 entries give 64. In 64 bits a huge count cannot wrap.
  sU64 offset = 16 * (sU64(count) + 1);
  if (offset > sU64(size)) {
    sLog("sSoundEngine: sound bank too short for %d entries\n", sInt(count));
    return false;
  }
  for (sU32 i = 0; i < taken; i++) {
    const sU8* e = p + 16 + 16 * i;
    sU32 flags = ReadU32(e);
    sU32 bytes = ReadU32(e + 4);
    sU32 linear = ReadU32(e + 8);
    sU32 rate = ReadU32(e + 12);
    // Passing this test also means that bytes fits into an sInt. On failure the samples created so
    // far stay loaded.
    if (offset + bytes > sU64(size)) {
      sLog("sSoundEngine: sound bank cut short at sample %d\n", sInt(i));
      return false;
    }
    CreateSample(sInt(i), p + offset, sInt(bytes), flags, sInt(rate), BankVolume(linear));
    // Advances even if CreateSample refused the entry, so later ids still match their entries and
    // data.
    offset += bytes;
  }
  return true;
}

sBool sSoundEngine::LoadBankFile(const sChar* name) {
  sInt size = 0;
  sU8* image = sLoadFile(name, &size);
  sBool ok = LoadBank(image, size);  // a missing bank is the game's data missing: a fatal assertion
  delete[] image;
  return ok;
}

void sSoundEngine::FreeAllSamples() {
  for (sInt i = 0; i < sMAX_VOICES; i++) {
    // All buffers and chains go together with the samples; clearing the record also clears
    // Allocated, which returns it to the pool.
    gVoices[i].Release();
    sMemSet(&gVoices[i], 0, sizeof(sSoundVoice));
  }
  for (sInt i = 0; i < sMAX_SAMPLES; i++) {
    delete[] gSamples[i].Data;
    sMemSet(&gSamples[i], 0, sizeof(sSoundSample));
  }
  // Numbering starts again, so handles given out before can come back for other sounds.
  HandleCounter = 0x80000000u;
  PlayCounter = 0;
}

// Takes the first idle voice, where IsPlaying also frees those that have run out. If all are
// playing, the one started longest ago by PlayOrder is taken over.
sSoundVoice* sSoundEngine::PickVoice(sSoundSample* sample) {
  sSoundVoice* oldest = nullptr;
  for (sSoundVoice* v = sample->FirstVoice; v; v = v->Next) {
    if (!v->Busy || !v->IsPlaying()) return v;
    if (!oldest || v->PlayOrder < oldest->PlayOrder) oldest = v;
  }
  return oldest;
}

sU32 sSoundEngine::Play(sInt id, sInt frequency, sInt volume, sInt pan) {
  sSoundSample* s = GetSample(id);
  if (!s || !s->FirstVoice) return 0;
  sSoundVoice* v = PickVoice(s);
  // The top bit is always set, so a handle is never 0, the value returned for failure. The first
  // one is 0x80000001.
  HandleCounter = (HandleCounter + 1) | 0x80000000u;
  v->PlayOrder = PlayCounter;
  PlayCounter = (PlayCounter + 1) & 0x7fffffffu;
  // Must come before the voice's Play, which asserts it.
  v->Busy = 1;
  v->Play(frequency, volume, pan);
  v->Handle = HandleCounter;
  return HandleCounter;
}

// Ends every voice of the sample, not a single handle.
void sSoundEngine::Stop(sInt id) {
  sSoundSample* s = GetSample(id);
  if (!s) return;
  for (sSoundVoice* v = s->FirstVoice; v; v = v->Next) {
    if (!v->Busy) continue;
    v->Stop();
    v->Playing = 0;
    v->Busy = 0;
  }
}

sInt sSoundEngine::CountPlaying(sInt id) {
  sSoundSample* s = GetSample(id);
  if (!s) return 0;
  sInt n = 0;
  for (sSoundVoice* v = s->FirstVoice; v; v = v->Next)
    if (v->IsPlaying()) n++;
  return n;
}

// Changes each voice of the sample that is still playing and returns how many were reached.
sInt sSoundEngine::SetParams(sInt id, sInt frequency, sInt volume, sInt pan) {
  sSoundSample* s = GetSample(id);
  if (!s) return 0;
  sInt n = 0;
  for (sSoundVoice* v = s->FirstVoice; v; v = v->Next) {
    if (!v->IsPlaying()) continue;
    v->SetFreq(frequency);
    v->SetVolume(volume);
    v->SetPan(pan);
    n++;
  }
  return n;
}

// Counts the sample records in use, however many voices each of them has.
sInt sSoundEngine::CountVoicesInUse() {
  sInt n = 0;
  for (sInt i = 0; i < sMAX_SAMPLES; i++)
    if (gSamples[i].InUse) n++;
  return n;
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
  // Held over the whole exchange, so the stream thread cannot combine a new callback with old user
  // data.
  SoundLock();
  Callback = plain;
  CallbackUser = user;
  UserCallback = user != nullptr;
  UserData = user ? userData : nullptr;
  if (plain || user) {
    sVERIFY(rate != 0);
    // If a stream already runs at this rate, its buffer is kept and the new callback simply takes
    // over.
    CreateStream(rate, preFill);
  } else {
    StopStream();
  }
  SoundUnlock();
}

// A frame is two 16-bit samples, 4 bytes. Without a callback the part is filled with silence, so
// old sound does not repeat.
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
  if (rate != Rate) StopStream();
  FrameTotal = 0;
  if (!gDS || StreamBuffer || !(Callback || CallbackUser)) {
    SoundUnlock();
    return;
  }
  Rate = rate;
  // A quarter of a second in frames: 44100 / 4 = 11025, rounded up to 11264. The 62 ms wait gives
  // about four refills per round of the buffer.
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
  // The queried interface holds its own reference, so this one is dropped in either case; after a
  // failed query that frees the buffer.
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
    // The callback runs here on the calling thread, with the sound lock held.
    if (preFill) {
      if (n1) Fill(static_cast<sS16*>(p1), sInt(n1 / 4));
      if (p2 && n2) Fill(static_cast<sS16*>(p2), sInt(n2 / 4));
    } else {
      sMemSet(p1, 0, sInt(n1));
      if (p2) sMemSet(p2, 0, sInt(n2));
      // One buffer of silence plays first, so the position starts at -Length and reaches 0 when
      // the callback's first frame is heard.
      FrameTotal -= Length;
    }
    StreamBuffer->Unlock(p1, n1, p2, n2);
  }
  StreamBuffer->Play(0, 0, DSBPLAY_LOOPING);
  Active = true;
  // Wakes the thread from its idle wait, so the shorter wait time set above takes effect now.
  if (gEvent) SetEvent(gEvent);
  SoundUnlock();
}

// Leaves the callbacks in place, so that CreateStream can use it to change the rate.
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
    // A stopped buffer keeps its play cursor, so playing resumes at the same place; meanwhile
    // StreamStep finds nothing new to fill.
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
    // The cursor has passed the buffer's end: with Length 11264, FillPos 11200 and cursor 100 this
    // gives 11364, so 164 frames were played since the last fill.
    if (cursor < FillPos) cursor += Length;
    pos = sInt(sU32(FrameTotal) + sU32(cursor - FillPos));
  }
  SoundUnlock();
  return pos;
}

sInt sSoundEngine::StreamWaitTime() const { return gWaitTime; }

void sSoundEngine::Signal() {
  // If the thread is busy, the event stays set and its next wait returns at once.
  if (gEvent) SetEvent(gEvent);
}

// Refills what lies between FillPos and the play cursor, as that has been heard. The distance is
// known only within one round of the buffer, so steps must come more often than the buffer
// repeats.
void sSoundEngine::StreamStep() {
  SoundLock();
  if (Active && StreamBuffer) {
    DWORD play = 0;
    StreamBuffer->GetCurrentPosition(&play, nullptr);
    sInt cursor = sInt(play / 4);
    if (FillPos > cursor) cursor += Length;
    // Whole groups of 64 frames only: of 164 frames 128 are filled and 36 wait for the next step.
    sInt n = (cursor - FillPos) & ~63;
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // A range across the buffer's end comes back as two parts: 128 frames from 11200 are 64 up to
    // 11264 and 64 at the start. If the lock fails, FillPos stays and the next step tries again.
    if (n > 0 && SUCCEEDED(StreamBuffer->Lock(DWORD(FillPos) * 4, DWORD(n) * 4, &p1, &n1, &p2, &n2, 0))) {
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
    // A signal and a timeout are treated alike; both lead to one step.
    WaitForSingleObject(gEvent, DWORD(gWaitTime.load()));
    StreamStep();
  }
  // Comes after the last use of the engine, since KillThread starts releasing once it sees 0.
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
  // All slots share one stream, so the rate of the slot opened last applies to all; slots open
  // together need the same rate.
  SetStreamCallback(MusicCallback, rate, true);
  gMusicOn = true;
  SoundUnlock();
  return 1;
}

sBool sSoundEngine::StartMusic(sInt slot, const void* data, sInt size) {
  sVERIFY(sU32(slot) < sU32(sMAX_MUSIC));
  MusicSlot& m = gMusic[slot];
  sVERIFY(m.Open);
  // Closes the decoder of any earlier music and leaves Playing false, which is the result if
  // opening fails below.
  StopMusic(slot);
  SoundLock();
  m.Data = static_cast<const sU8*>(data);
  m.Size = data && size > 0 ? size : 0;
  // Set before the open call, which already reads through MemRead.
  m.Position = 0;
  m.Stream = 0;
  if (m.Data && ov_open_callbacks(&m, &m.Vorbis, nullptr, 0, kMemCallbacks) == 0) {
    vorbis_info* info = ov_info(&m.Vorbis, -1);
    if (info && (info->channels == 1 || info->channels == 2)) {
      m.Stereo = info->channels == 2;  // the file decides how its samples interleave
      m.Decoding = true;
      m.Playing = true;
    } else {
      sLog("sSoundEngine: music with %d channels not supported\n", info ? info->channels : 0);
      // Cleared here because Decoding is still false and StopMusic would skip it.
      ov_clear(&m.Vorbis);
    }
  }
  sBool playing = m.Playing;
  SoundUnlock();
  return playing;
}

void sSoundEngine::StopMusic(sInt slot) {
  sVERIFY(sU32(slot) < sU32(sMAX_MUSIC));
  SoundLock();
  MusicSlot& m = gMusic[slot];
  // The decoder goes before the data it reads from. The slot itself stays open for another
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
    // Closing the last slot removes the callback, which stops the stream; the rate is not used in
    // that case.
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
  // Playing ends when the last data is decoded, so up to one stream buffer of it may still be
  // heard after this turns false.
  sBool playing = m.Open && m.Decoding && m.Playing;
  SoundUnlock();
  return playing;
}

// Called through Fill with the sound lock held, so slots cannot change while they are mixed. Works
// in blocks of 512 frames to keep the buffers on the stack small.
void sSoundEngine::MusicCallback(sS16* samples, sInt frames) {
  sS32 acc[512 * 2];
  sS16 pcm[512 * 2];
  while (frames > 0) {
    sInt n = frames < 512 ? frames : 512;
    sMemSet(acc, 0, n * 2 * sInt(sizeof(sS32)));
    for (sInt i = 0; i < sMAX_MUSIC; i++) {
      MusicSlot& m = gMusic[i];
      if (!m.Open || !m.Decoding || !m.Playing) continue;
      sInt bytes = DecodeSlot(m, reinterpret_cast<sU8*>(pcm), n * (m.Stereo ? 4 : 2));
      // When a slot ends inside the block, the remaining entries get nothing from it and stay as
      // the other slots left them.
      sInt count = bytes / 2;
      // Full volume 65536 gives 4096, which keeps the product below within 32 bits. At volume
      // 32768 the scale is 2048 and a sample of 1000 becomes 500.
      sInt scale = m.Volume / 16;
      const sU8* b = reinterpret_cast<const sU8*>(pcm);
      for (sInt k = 0; k < count; k++) {
        sInt s = sS16(sU16(b[2 * k] | b[2 * k + 1] << 8));
        sInt v = (s * scale) / 4096;
        if (m.Stereo) {
          acc[k] += v;
        } else {
          // Mono goes to both channels; stereo data is already interleaved like the output.
          acc[2 * k] += v;
          acc[2 * k + 1] += v;
        }
      }
    }
    // Limited only after all slots are summed, so a loud mix saturates instead of wrapping round.
    for (sInt k = 0; k < n * 2; k++) samples[k] = sS16(sClamp(acc[k], 32760, -32760));
    samples += n * 2;
    frames -= n;
  }
}
