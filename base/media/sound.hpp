// The sound engine: samples with their voices, sound banks, the looping stream buffer with its thread, and
// the music slots (Ogg Vorbis from memory) mixed into that stream.
#pragma once

#include "base/_types.hpp"
#include "compat/win32/types.hpp"

struct IDirectSoundBuffer;
struct IDirectSoundBuffer8;

struct sSoundSample;

// One DirectSound buffer of a sample; all voices of a sample share its PCM data.
struct sSoundVoice {
  sSoundVoice* Next;
  IDirectSoundBuffer* Buffer;
  sInt Frequency;  // last frequency set (0 = the sample's rate)
  sInt Pan;        // last pan set, -10000..10000
  sInt Volume;     // last volume set, -10000..0
  sU8 Allocated;
  sU8 Busy;
  sU8 Playing;
  sU32 PlayOrder;
  sSoundSample* Sample;
  sU32 StartTime;
  sU32 Handle;

  void Play(sInt frequency, sInt volume, sInt pan);
  void SetFreq(sInt frequency);
  void SetVolume(sInt volume);
  void SetPan(sInt pan);
  void Stop();
  sBool IsPlaying();
  void Release();
};

struct sSoundSample {
  sSoundVoice* FirstVoice;
  sU8* Data;  // the engine's own copy of the PCM data
  sInt Size;
  sU8 InUse;
  sU8 Loop;
  sU8 Stereo;
  sInt VoiceCount;
  sInt Volume;  // 1/100 dB
  sInt BytesPerSecond;
  sU32 Duration;  // milliseconds
  sInt Rate;
};

// Sample flags (also the flags word of a sound bank entry).
constexpr sU32 sSAMPLE_VOICEMASK = 0xff;
constexpr sU32 sSAMPLE_LOOP = 0x100;
constexpr sU32 sSAMPLE_STEREO = 0x200;

constexpr sInt sMAX_SAMPLES = 256;
constexpr sInt sMAX_VOICES = 512;
constexpr sInt sMAX_MUSIC = 4;

// Fill callbacks of the stream: `frames` stereo frames (left, right, 16-bit signed) to write at `samples`.
using sStreamCallback = void (*)(sS16* samples, sInt frames);
using sStreamCallbackUser = void (*)(void* user, sS16* samples, sInt frames);

class sSoundEngine {
 public:
  sSoundEngine();
  ~sSoundEngine();
  sSoundEngine(const sSoundEngine&) = delete;
  sSoundEngine& operator=(const sSoundEngine&) = delete;

  // ---- device and thread ----
  // Clears all records, opens DirectSound on the window and starts the stream thread. Tests pass
  // thread = false and drive the refill with StreamStep.
  void Start(HWND window = nullptr, sBool thread = true);
  void InitDevice();
  void KillThread();
  sBool IsAvailable();
  void RestoreBuffers();

  // ---- samples ----
  sBool CreateSample(sInt id, const void* data, sInt size, sU32 flags, sInt rate, sInt volume);
  // Frees every sample, then creates samples 0..n-1 from a "snd1" image of `size` bytes. False when the
  // image is cut short (the samples before the cut are kept).
  sBool LoadBank(const void* image, sInt size);
  sBool LoadBankFile(const sChar* name);
  void FreeAllSamples();
  sU32 Play(sInt id, sInt frequency, sInt volume, sInt pan);
  void Stop(sInt id);
  sInt CountPlaying(sInt id);
  sInt SetParams(sInt id, sInt frequency, sInt volume, sInt pan);
  sInt CountVoicesInUse();
  sSoundSample* GetSample(sInt id);  // null above 255

  // ---- stream ----
  // One fill callback at a time; a null callback stops the stream. The callback runs on the sound thread with
  // the sound lock held: a client with a lock of its own (the video player) takes it inside the callback and
  // never calls the stream functions below while holding it.
  void SetStreamCallback(sStreamCallback callback, sInt rate, sBool preFill);
  void SetStreamCallbackUser(sStreamCallbackUser callback, void* user, sInt rate, sBool preFill);
  void StopStream();
  void PauseStream(sBool pause);
  // Frames of callback output played so far (the video player's clock); 0 without a stream.
  sInt GetStreamPosition();
  // Wakes the stream thread (the frame execution calls this before each present).
  void Signal();
  // One refill of the stream: what the thread does after each wake-up.
  void StreamStep();

  sInt StreamRate() const { return Rate; }
  sInt StreamLength() const { return Length; }
  sInt StreamFillPosition() const { return FillPos; }
  sInt StreamFrameTotal() const { return FrameTotal; }
  sInt StreamWaitTime() const;
  sBool StreamActive() const { return Active; }

  // ---- music ----
  sInt OpenMusic(sInt slot, sBool stereo, sBool loop, sInt rate);
  sBool StartMusic(sInt slot, const void* data, sInt size);
  void StopMusic(sInt slot);
  void CloseMusic(sInt slot);
  void SetMusicVolume(sInt slot, sInt volume);
  sBool IsMusicPlaying(sInt slot);
  static void MusicCallback(sS16* samples, sInt frames);

 private:
  friend DWORD SoundThreadProc(void* engine);
  void StreamThread();
  void InstallCallback(sStreamCallback plain, sStreamCallbackUser user, void* userData, sInt rate, sBool preFill);
  void CreateStream(sInt rate, sBool preFill);
  void CreateSoundBuffer(sSoundSample* sample);
  sSoundVoice* PickVoice(sSoundSample* sample);
  void ReleaseDevice();
  void Fill(sS16* samples, sInt frames);

  HWND Window;
  sU32 PlayCounter;
  sU32 HandleCounter;

  IDirectSoundBuffer8* StreamBuffer;
  sBool Active;
  sStreamCallback Callback;
  sStreamCallbackUser CallbackUser;
  sBool UserCallback;
  void* UserData;
  sInt Rate;
  sInt Length;
  sInt FillPos;
  sInt FrameTotal;
  HANDLE Thread;
};

// The one engine of the program (created by the start-up).
extern sSoundEngine* sSound;

// What the start-up and the main window call (their hook entries): construct, start on the main window,
// stop the thread and release the device, delete; pause the stream on deactivation; restore the buffers.
void sSoundCreateEngine();
sBool sSoundExists();
void sSoundStartEngine();
void sSoundKillThread();
void sSoundDeleteEngine();
void sSoundPauseStream(sBool pause);
void sSoundRestoreBuffers();

// The sound lock (re-entrant): guards the stream, its callback and the music slots.
void SoundLock();
void SoundUnlock();
