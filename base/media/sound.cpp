// Sound engine: samples and voices over DirectSound buffers, sound banks; start and stop of the engine.
#include "base/media/sound.hpp"

#include <atomic>
#include <cmath>

#include "base/_file.hpp"
#include "base/_start.hpp"
#include "base/media/sound_shared.hpp"
#include "compat/dsound/dsound.hpp"
#include "compat/win32/clock.hpp"
#include "compat/win32/threads.hpp"

// Keeps PCM samples and a fixed pool of voices, and plays them through DirectSound buffers. The
// start-up hooks own one engine: Start clears the records, opens the device and then starts the
// stream thread, and KillThread stops the thread before it releases anything. CreateSample, called
// directly or by LoadBank, copies the data, chains free voices to the sample and has their buffers
// made. Play then picks a voice from that chain, and IsPlaying hands it back once its time is up.
// The device, event and thread state are shared with the stream code.
sSoundEngine* sSound = nullptr;
namespace sound_shared {

// Null means no device is open; IsAvailable, CreateSample and CreateSoundBuffer test this pointer.
IDirectSound8* gDS = nullptr;
IDirectSoundBuffer* gPrimary = nullptr;
HANDLE gEvent = nullptr;
std::atomic<sInt> gThreadState{0};
std::atomic<sInt> gWaitTime{1000};

}  // namespace sound_shared

using namespace sound_shared;

namespace {

// Voices are not tied to fixed samples: CreateSample links free records into a chain starting at
// the sample's FirstVoice, and FreeAllSamples clears both arrays together, so no chain outlives
// its sample.
sSoundVoice gVoices[sMAX_VOICES];
sSoundSample gSamples[sMAX_SAMPLES];

// Ties the critical section to static construction and destruction, so the lock exists
// independently of any engine object.
struct SoundLockHolder {
  CRITICAL_SECTION lock;
  SoundLockHolder() { InitializeCriticalSection(&lock); }
  ~SoundLockHolder() { DeleteCriticalSection(&lock); }
};
SoundLockHolder gSoundLock;

sU32 SoundTime() { return sGetTime(); }

// Reads a little-endian word byte by byte, so p needs no alignment: 10 27 00 00 (hex) gives 0x2710
// = 10000.
sU32 ReadU32(const sU8* p) { return sU32(p[0]) | sU32(p[1]) << 8 | sU32(p[2]) << 16 | sU32(p[3]) << 24; }

// Amplitude ratio 0..65536 to 1/100 dB, as the bank stores it. In double precision: single precision is a
// unit off for some inputs (712 gives -1964 instead of -1963).
sInt BankVolume(sU32 linear) {
  // Zero has no logarithm, so it maps directly to -10000, DirectSound's silence. Other inputs are
  // cut toward zero: 32768 gives 1000 * log10(0.5) = -301.03, so -301.
  if (linear == 0) return -10000;
  return sInt(1000.0 * std::log10(double(linear) / 65536.0));
}

// Sample volume + given volume, clamped to -10000..0 (summed wide: both may be any value).
sInt SumVolume(sInt sample, sInt given) {
  sS64 v = sS64(sample) + given;
  return v > 0 ? 0 : (v < -10000 ? -10000 : sInt(v));
}

// This check and the two below only log; the caller goes on with the value unchanged.
void CheckFreq(sInt f) {
  if (f < 0 || f > 100000) sLog("Sound: Illegal Freq %d\n", f);
}
void CheckVolume(sInt v) {
  if (v > 0) sLog("Sound: Illegal Volume %d\n", v);
}
void CheckPan(sInt p) {
  if (p < -65536 || p > 65536) sLog("Sound: Illegal Pan %d\n", p);
}


}  // namespace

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
  // Arguments are checked before the buffer test, so bad values are logged even for a voice
  // without a buffer. Such a voice stays silent and Playing remains 0.
  CheckFreq(frequency);
  CheckVolume(volume);
  CheckPan(pan);
  if (!Buffer) return;
  // The caller must have marked the voice Busy first, as sSoundEngine::Play does.
  sVERIFY(Busy);
  // A voice taken over by PickVoice may still be sounding, so it is stopped and rewound before the
  // new parameters are set.
  Buffer->Stop();
  Buffer->SetCurrentPosition(0);
  Buffer->SetFrequency(DWORD(frequency));
  Frequency = frequency;
  Volume = SumVolume(Sample->Volume, volume);
  Buffer->SetVolume(Volume);
  // Scales -65536..65536 to DirectSound's -10000..10000: 32768 becomes 5000. The product is 64
  // bits wide because out-of-range pans are only logged and still get here.
  Pan = sInt(sS64(pan) * 10000 / 65536);
  Buffer->SetPan(Pan);
  Buffer->Play(0, 0, Sample->Loop ? DSBPLAY_LOOPING : 0);
  // IsPlaying measures the sample's duration from this moment instead of asking the buffer.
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
  // The given volume is relative to the sample's own: -600 in the sample and -400 here set -1000.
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

void sSoundVoice::Stop() {
  if (!Buffer) return;
  sVERIFY(Busy);
  // Stopping leaves Busy set; sSoundEngine::Stop clears it when it gives the voice back.
  if (Playing) {
    Buffer->Stop();
    Buffer->SetCurrentPosition(0);
    Playing = 0;
  }
}

// Not a pure query: when a one-shot's time is up it clears Playing and Busy, which makes the voice
// free again. The time test survives clock wrap: start 0xFFFFFF00 plus 1000 ms wraps to 0x2E8, and
// at time 0x10 the difference is 728, so it still plays. A looping voice plays until it is stopped
// or released.
sBool sSoundVoice::IsPlaying() {
  if (!Buffer || !Playing) return false;
  if (Sample->Loop) return true;
  // Wrap-safe form of "start time + duration is later than now".
  if (sInt(StartTime + Sample->Duration - SoundTime()) > 0) return true;
  Playing = 0;
  Busy = 0;
  return false;
}

// Drops the buffer but keeps Allocated, Sample and Next, so the voice stays in its chain and
// CreateSoundBuffer can give it a new buffer.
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
  // An engine started without a thread still owns a device and an event, so Thread alone does not
  // decide whether there is something to stop.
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
  // An auto-reset event, initially unsignalled: one SetEvent releases one wait and the event then
  // resets itself.
  gEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  sVERIFY(gEvent);
  // This clears pointers without releasing buffers or sample data, so an engine that was running
  // must have gone through KillThread before Start is called again.
  sMemSet(gVoices, 0, sizeof(gVoices));
  sMemSet(gSamples, 0, sizeof(gSamples));
  HandleCounter = 0x80000000u;
  PlayCounter = 0;
  InitDevice();
  if (thread) {
    // Set before the thread exists, so the new thread finds the running state from its first
    // instruction. If creation fails it returns to 0, which KillThread needs to go on to the
    // release.
    gThreadState = 1;
    Thread = CreateThread(nullptr, 0, SoundThreadProc, this, 0, nullptr);
    if (Thread)
      SetThreadPriority(Thread, THREAD_PRIORITY_TIME_CRITICAL);
    else
      gThreadState = 0;
  }
}

void sSoundEngine::InitDevice() {
  // An open device is kept; a repeated call then only rebuilds the sample buffers and the stream.
  if (!gDS) {
    if (FAILED(DirectSoundCreate8(nullptr, &gDS, nullptr))) {
      gDS = nullptr;
    } else {
      // DirectSound lets the primary buffer's format be changed only at priority level or above,
      // so this comes before SetFormat.
      gDS->SetCooperativeLevel(Window, DSSCL_PRIORITY);
      DSBUFFERDESC desc{};
      desc.dwSize = sizeof(desc);
      desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
      if (FAILED(gDS->CreateSoundBuffer(&desc, &gPrimary, nullptr))) {
        gPrimary = nullptr;
        // Without a primary buffer the device is given up too, so a non-null gDS also means
        // gPrimary is set.
        gDS->Release();
        gDS = nullptr;
      } else {
        WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
        gPrimary->SetFormat(&format);
      }
    }
  }
  if (!gDS) return;
  for (sInt i = 0; i < sMAX_SAMPLES; i++)
    if (gSamples[i].InUse) CreateSoundBuffer(&gSamples[i]);
  SoundLock();
  // A stream is rebuilt only if a callback is installed. Start has just cleared both, so its own
  // call makes none.
  if (Callback || CallbackUser) CreateStream(Rate, true);
  SoundUnlock();
}

void sSoundEngine::KillThread() {
  if (Thread) {
    gThreadState = 2;
    sLog("Kill soundThread...\n");
    // On the fatal path the failing thread may hold a lock the sound thread waits for: it gets a second,
    // then it is left behind (the process ends right after).
    for (sInt waited = 0; gThreadState != 0 && !(AppState == sAPP_FATAL && waited >= 1000); waited += 100) {
      // Signalled again on each round, so a thread waiting on the event wakes up and can see the
      // stop request.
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
  ForgetMusic(this);
  Callback = nullptr;
  CallbackUser = nullptr;
  UserCallback = false;
  // Voice buffers go before the device that made them; ReleaseDevice then finds the voices already
  // empty.
  FreeAllSamples();
  ReleaseDevice();
  if (gEvent) CloseHandle(gEvent);
  gEvent = nullptr;
}

void sSoundEngine::ReleaseDevice() {
  // The lock covers only the stream fields, which the stream thread uses as well.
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
    // Each value is first set one off and then set to the recorded one, so the buffer receives
    // real changes and ends at the voice's stored settings.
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
  if (sU32(id) >= sU32(sMAX_SAMPLES) || !gDS) return false;
  // A rate of zero or less must be refused here, because the duration below is divided by a value
  // derived from it.
  if (size < 0 || (size > 0 && !data) || rate <= 0) return false;
  sInt freeVoice = -1;
  // The search for a free voice comes before the record is touched, so a full pool leaves the
  // sample slot unchanged.
  for (sInt i = 0; i < sMAX_VOICES && freeVoice < 0; i++)
    if (!gVoices[i].Allocated) freeVoice = i;
  if (freeVoice < 0) {
    sLog("sSoundEngine: Too many sample-buffers used!\n");
    return false;
  }
  sSoundSample& s = gSamples[id];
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
  sU64 bytesPerSecond = sU64(1 + s.Stereo) * sU64(rate) * 2;
  s.BytesPerSecond = sInt(bytesPerSecond);
  // 16-bit stereo at 44100 Hz is 176400 bytes per second, so 88200 bytes last 500 ms. The 64-bit
  // product keeps size * 1000 from overflowing for samples of a few megabytes.
  s.Duration = sU32(sU64(size) * 1000 / bytesPerSecond);
  // An empty sample still gets one byte.
  s.Data = new sU8[size > 0 ? size : 1];
  if (size > 0) sMemCopy(s.Data, data, size);

  // Chain the first free voice records up to the voice count (at least one).
  sInt wanted = s.VoiceCount > 0 ? s.VoiceCount : 1;
  sSoundVoice** link = &s.FirstVoice;
  // If the pool runs out early the chain is simply shorter, while VoiceCount keeps the number
  // asked for.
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
  // A failure here does not undo the sample: it stays in use with its data, and InitDevice tries
  // its buffers again.
  CreateSoundBuffer(&s);
  return true;
}

// Fills one buffer with the PCM data and makes the other voices duplicates of it, which share its
// sound memory but have their own position, volume and pan. A voice whose buffer cannot be made
// keeps a null Buffer and plays nothing.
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
  // Rounds down to whole frames: 1001 bytes of stereo become 1000, as a frame has 4 bytes.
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
  // Lock may return the range in two pieces; the second continues the data where the first ended.
  if (p2) sMemCopy(p2, sample->Data + n1, sInt(n2));
  first->Buffer->Unlock(p1, n1, p2, n2);
  for (sSoundVoice* v = first->Next; v; v = v->Next)
    if (FAILED(gDS->DuplicateSoundBuffer(first->Buffer, &v->Buffer))) v->Buffer = nullptr;
}

sBool sSoundEngine::LoadBank(const void* image, sInt size) {
  // Runs before the image is examined, so the old samples are gone even when loading fails.
  FreeAllSamples();
  const sU8* p = static_cast<const sU8*>(image);
  sVERIFY(p && size >= 16);
  sVERIFY(p[0] == 's' && p[1] == 'n' && p[2] == 'd' && p[3] == '1');
  sVERIFY(ReadU32(p + 4) == 2);
  sU32 count = ReadU32(p + 8);
  sU32 taken = count < sU32(sMAX_SAMPLES) ? count : sU32(sMAX_SAMPLES);
  // Sample data follows the 16-byte header and the full table: 3 entries put it at 64. The full
  // count is used even when more than sMAX_SAMPLES entries are listed, since the unused entries
  // still take up space.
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
    // Besides catching a short image, this limits bytes to size, so the cast to sInt below cannot
    // turn negative.
    if (offset + bytes > sU64(size)) {
      sLog("sSoundEngine: sound bank cut short at sample %d\n", sInt(i));
      return false;
    }
    // The result is not checked: a refused entry leaves its slot empty, and the offset still moves
    // on so that later samples are found.
    CreateSample(sInt(i), p + offset, sInt(bytes), flags, sInt(rate), BankVolume(linear));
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
    gVoices[i].Release();
    sMemSet(&gVoices[i], 0, sizeof(sSoundVoice));
  }
  for (sInt i = 0; i < sMAX_SAMPLES; i++) {
    delete[] gSamples[i].Data;
    sMemSet(&gSamples[i], 0, sizeof(sSoundSample));
  }
  HandleCounter = 0x80000000u;
  PlayCounter = 0;
}

// Prefers a free or finished voice; otherwise it takes the one started longest ago, so orders 7, 4
// and 9 give the voice with 4. The result is null only for an empty chain, which Play rules out
// beforehand.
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
  // The top bit keeps handles nonzero even after a wrap, so 0 can mean that nothing was started.
  // The first handle after a reset is 0x80000001.
  HandleCounter = (HandleCounter + 1) | 0x80000000u;
  v->PlayOrder = PlayCounter;
  PlayCounter = (PlayCounter + 1) & 0x7fffffffu;
  // Must precede the voice's Play, which asserts Busy once it has a buffer.
  v->Busy = 1;
  v->Play(frequency, volume, pan);
  v->Handle = HandleCounter;
  return HandleCounter;
}

void sSoundEngine::Stop(sInt id) {
  sSoundSample* s = GetSample(id);
  if (!s) return;
  for (sSoundVoice* v = s->FirstVoice; v; v = v->Next) {
    if (!v->Busy) continue;
    v->Stop();
    // The voice's own Stop returns early without a buffer, so the flags are cleared here as well.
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

sInt sSoundEngine::SetParams(sInt id, sInt frequency, sInt volume, sInt pan) {
  sSoundSample* s = GetSample(id);
  if (!s) return 0;
  sInt n = 0;
  for (sSoundVoice* v = s->FirstVoice; v; v = v->Next) {
    // A voice that passes this test is Busy and has a buffer, which the setters below rely on.
    if (!v->IsPlaying()) continue;
    v->SetFreq(frequency);
    v->SetVolume(volume);
    v->SetPan(pan);
    n++;
  }
  return n;
}

// Counts sample slots, not voice records: a sample with eight voices adds one.
sInt sSoundEngine::CountVoicesInUse() {
  sInt n = 0;
  for (sInt i = 0; i < sMAX_SAMPLES; i++)
    if (gSamples[i].InUse) n++;
  return n;
}

