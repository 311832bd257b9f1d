// DirectSound 8 over a software mixer: secondary buffers (static or streaming, duplicates share their memory)
// are mixed at 44100 Hz stereo into an SDL2 audio device, a null sink or a WAV file.
#include "compat/dsound/dsound.hpp"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

const GUID IID_IDirectSoundBuffer = {0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID IID_IDirectSoundBuffer8 = {0x6825A449, 0x7524, 0x4D82, {0x92, 0x0F, 0x50, 0xE3, 0x6A, 0xB3, 0xAB, 0x1E}};

namespace {

constexpr DWORD kOutputRate = 44100;
// Also the distance, in frames, by which the reported write cursor runs ahead of the play cursor.
constexpr DWORD kChunk = 1024;  // frames mixed per step of a sink

// Amplitude of a level in 1/100 dB.
float Amplitude(LONG hundredthsDb) {
  if (hundredthsDb <= DSBVOLUME_MIN) return 0.0f;
  // Dividing by 2000 turns 1/100 dB into dB and then into a power of ten: -2000 is -20 dB and
  // gives 0.1, -600 gives about 0.5.
  return std::pow(10.0f, float(hundredthsDb) / 2000.0f);
}

struct SinkChoice {
  DSoundSink sink = DSoundSink::Default;
  std::string wavPath;
  bool realtime = false;
};

std::mutex gChoiceMutex;
SinkChoice gChoice;

// Called once per device created. A sink set by DSoundSetSink wins; with Default the environment
// decides, and an unset or unknown value means SDL.
SinkChoice ResolveChoice() {
  std::lock_guard<std::mutex> lock(gChoiceMutex);
  SinkChoice c = gChoice;
  if (c.sink != DSoundSink::Default) return c;
  const char* env = std::getenv("LARK_AUDIO_SINK");
  std::string s = env ? env : "";
  // Sinks chosen through the environment run by the clock, whatever DSoundSetSink stored, so the
  // null and WAV sinks get a pump thread.
  c.realtime = true;
  if (s == "null") {
    c.sink = DSoundSink::Null;
  } else if (s.rfind("wav:", 0) == 0) {
    c.sink = DSoundSink::Wav;
    // Drops the four characters of the prefix: "wav:out.wav" writes to out.wav.
    c.wavPath = s.substr(4);
  } else if (s == "none") {
    c.sink = DSoundSink::None;
  } else {
    c.sink = DSoundSink::Sdl;
  }
  return c;
}

// Writes the low byte first, as WAV files need, whatever the byte order of the machine.
void PutU16(unsigned char* p, unsigned v) {
  p[0] = (unsigned char)(v & 0xff);
  p[1] = (unsigned char)(v >> 8 & 0xff);
}
void PutU32(unsigned char* p, DWORD v) {
  for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (8 * i) & 0xff);
}

class Buffer;

// The mixer: every secondary buffer of one device and the output it feeds.
class Core {
 public:
  std::mutex mutex;  // guards every buffer's state and the buffer list
  // Plain pointers that own nothing: a buffer adds itself when constructed and takes itself out on
  // its last Release.
  std::vector<Buffer*> buffers;
  DWORD cooperativeLevel = 0;

  bool Open(const SinkChoice& choice);
  void Close();
  // Mixes frames into out (may be null); the caller holds mutex.
  void MixLocked(short* out, DWORD frames);
  DSoundSink Sink() const { return sink_; }

 private:
  static void SdlCallback(void* user, Uint8* stream, int len);
  void Pump();
  void WriteWav(const short* data, DWORD frames);
  void FinishWav();

  DSoundSink sink_ = DSoundSink::None;
  SDL_AudioDeviceID sdl_ = 0;
  std::FILE* wav_ = nullptr;
  uint64_t wavFrames_ = 0;
  // Has to be joined before the Core is destroyed, since destroying a joinable std::thread ends
  // the program. Close does this.
  std::thread pump_;
  // Not reset once set, so a Core is opened once and not again after Close.
  std::atomic<bool> pumpStop_{false};
  std::vector<float> acc_;
  std::vector<short> out_;
};

std::mutex gCurrentMutex;
// Shares ownership with the device and its buffers. The device's last Release clears it, unless a
// newer device has replaced it.
std::shared_ptr<Core> gCurrent;  // the most recently opened device (for DSoundMix)

// Sample memory, held through a shared_ptr by a buffer and its duplicates, so it lives until the
// last of them is gone.
struct SharedData {
  std::vector<unsigned char> bytes;
};

class Buffer final : public IDirectSoundBuffer8 {
 public:
  Buffer(std::shared_ptr<Core> core, bool primary, DWORD flags, const WAVEFORMATEX& format,
         std::shared_ptr<SharedData> data)
      : core_(std::move(core)), primary_(primary), flags_(flags), format_(format), data_(std::move(data)) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->buffers.push_back(this);
    UpdateGains();
  }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IDirectSoundBuffer || iid == IID_IDirectSoundBuffer8) {
      AddRef();
      *out = static_cast<IDirectSoundBuffer8*>(this);
      return S_OK;
    }
    *out = nullptr;
    return DSERR_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) {
      {
        std::lock_guard<std::mutex> lock(core_->mutex);
        auto& list = core_->buffers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
      }
      delete this;
    }
    return left;
  }

  HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) override {
    if (primary_) return DSERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(core_->mutex);
    DWORD size = Size();
    DWORD play = DWORD(pos_ >> 32) * format_.nBlockAlign;
    // Between mixes the position of a looping buffer may lie past the end, as MixInto wraps it
    // when it reads the next frame.
    if (size) play %= size;
    if (playCursor) *playCursor = play;
    // In a 16-bit mono buffer of 4096 bytes the lead is 2048 bytes, so a play cursor of 3000 gives
    // a write cursor of 952.
    if (writeCursor) *writeCursor = size ? (play + kChunk * format_.nBlockAlign) % size : 0;
    return DS_OK;
  }
  HRESULT GetFormat(LPWAVEFORMATEX format, DWORD sizeAllocated, DWORD* sizeWritten) override {
    if (sizeWritten) *sizeWritten = sizeof(WAVEFORMATEX);
    if (format) {
      if (sizeAllocated < sizeof(WAVEFORMATEX)) return DSERR_INVALIDPARAM;
      *format = format_;
    }
    return DS_OK;
  }
  HRESULT GetVolume(LONG* volume) override {
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> lock(core_->mutex);
    *volume = volume_;
    return DS_OK;
  }
  HRESULT GetPan(LONG* pan) override {
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> lock(core_->mutex);
    *pan = pan_;
    return DS_OK;
  }
  HRESULT GetFrequency(DWORD* frequency) override {
    if (!(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> lock(core_->mutex);
    *frequency = SourceRate();
    return DS_OK;
  }
  HRESULT GetStatus(DWORD* status) override {
    if (!status) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(core_->mutex);
    *status = (playing_ ? DSBSTATUS_PLAYING : 0) | (playing_ && looping_ ? DSBSTATUS_LOOPING : 0);
    return DS_OK;
  }
  // Hands out pointers straight into the shared sample memory, so Unlock has nothing to copy back
  // and duplicates see the new data too. The mutex is held just while the pointers are worked out.
  HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* part1, DWORD* bytes1, LPVOID* part2, DWORD* bytes2,
               DWORD flags) override {
    if (primary_ || !part1 || !bytes1) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(core_->mutex);
    DWORD size = Size();
    if (flags & DSBLOCK_FROMWRITECURSOR)
      offset = (DWORD(pos_ >> 32) * format_.nBlockAlign + kChunk * format_.nBlockAlign) % size;
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    // A range past the end continues at the start as a second part. With 4096 bytes, 2000 bytes
    // from offset 3000 become 1096 at 3000 and 904 at 0.
    DWORD first = std::min(bytes, size - offset);
    // A range that wraps needs somewhere to put its second part; without both pointers the lock is
    // refused.
    if (bytes > first && (!part2 || !bytes2)) return DSERR_INVALIDPARAM;
    *part1 = data_->bytes.data() + offset;
    *bytes1 = first;
    if (part2) *part2 = bytes > first ? data_->bytes.data() : nullptr;
    if (bytes2) *bytes2 = bytes - first;
    return DS_OK;
  }
  HRESULT Play(DWORD, DWORD, DWORD flags) override {
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (primary_) {
      playing_ = true;
      looping_ = true;
      return DS_OK;
    }
    // The position is left alone, so a stopped buffer resumes where it was and a playing one
    // carries on.
    playing_ = true;
    looping_ = (flags & DSBPLAY_LOOPING) != 0;
    return DS_OK;
  }
  HRESULT SetCurrentPosition(DWORD position) override {
    if (primary_) return DSERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (position >= Size()) return DSERR_INVALIDPARAM;
    // Rounds down to a whole frame: byte 10 of a 16-bit stereo buffer becomes frame 2. The
    // fraction in the low 32 bits is cleared.
    pos_ = uint64_t(position / format_.nBlockAlign) << 32;
    return DS_OK;
  }
  HRESULT SetFormat(LPCWAVEFORMATEX format) override {
    if (!primary_) return DSERR_INVALIDCALL;
    if (!format) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(core_->mutex);
    // Needs an earlier SetCooperativeLevel call with at least the priority level.
    if (core_->cooperativeLevel < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
    if (format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels < 1 || format->nChannels > 2 ||
        (format->wBitsPerSample != 8 && format->wBitsPerSample != 16))
      return DSERR_INVALIDPARAM;
    format_ = *format;  // the mixer keeps its 44100 Hz stereo output
    return DS_OK;
  }
  HRESULT SetVolume(LONG volume) override {
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(core_->mutex);
    volume_ = volume;
    UpdateGains();
    return DS_OK;
  }
  HRESULT SetPan(LONG pan) override {
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(core_->mutex);
    pan_ = pan;
    UpdateGains();
    return DS_OK;
  }
  HRESULT SetFrequency(DWORD frequency) override {
    if (!(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
      return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(core_->mutex);
    frequency_ = frequency;
    return DS_OK;
  }
  HRESULT Stop() override {
    std::lock_guard<std::mutex> lock(core_->mutex);
    playing_ = false;
    return DS_OK;
  }
  HRESULT Unlock(LPVOID, DWORD, LPVOID, DWORD) override { return primary_ ? DSERR_INVALIDCALL : DS_OK; }

  // ---- used by the device and the mixer (core mutex held) ----

  bool IsPrimary() const { return primary_; }
  // The copy shares the sample memory but has its own position, starting stopped at frame 0. Both
  // the constructor and this method lock the mutex, which is not recursive, so the copy is made
  // before the lock and the caller must not hold it.
  Buffer* Duplicate() {
    auto* copy = new Buffer(core_, false, flags_, format_, data_);
    std::lock_guard<std::mutex> lock(core_->mutex);
    copy->volume_ = volume_;
    copy->pan_ = pan_;
    copy->frequency_ = frequency_;
    copy->UpdateGains();
    return copy;
  }

  // Adds this buffer's next frames to the sums in acc, resampled to the output rate, and stores
  // where it stopped for the next call. The caller holds the mutex.
  void MixInto(float* acc, DWORD frames) {
    if (!playing_ || primary_) return;
    const DWORD block = format_.nBlockAlign;
    const uint64_t count = Size() / block;
    // An empty buffer would make end 0 and the remainder below a division by zero.
    if (count == 0) {
      playing_ = false;
      return;
    }
    const short* s = reinterpret_cast<const short*>(data_->bytes.data());
    const bool stereo = format_.nChannels == 2;
    // Source frames per output frame in 32.32 fixed point. 22050 Hz gives half a frame, so 100
    // source frames fill 200 output frames; 44100 Hz gives exactly one.
    const uint64_t step = (uint64_t(SourceRate()) << 32) / kOutputRate;
    const uint64_t end = count << 32;
    const float gl = gainL_, gr = gainR_;
    uint64_t pos = pos_;
    for (DWORD i = 0; i < frames; i++) {
      if (pos >= end) pos %= end;  // looping only (a one-shot stops below); a sample shorter than a step wraps more than once
      uint64_t idx = pos >> 32;
      float l, r;
      DWORD frac = DWORD(pos);
      // Exactly on a frame no interpolation is needed, so a 44100 Hz sample is read unchanged.
      if (frac == 0) {
        l = s[stereo ? 2 * idx : idx];
        r = stereo ? s[2 * idx + 1] : l;
      } else {
        // The neighbour of the last frame is the first one when looping, which keeps the seam
        // smooth; a one-shot holds its last frame instead.
        uint64_t next = idx + 1 < count ? idx + 1 : (looping_ ? 0 : idx);
        float t = float(frac) * (1.0f / 4294967296.0f);
        if (stereo) {
          l = s[2 * idx] + (s[2 * next] - s[2 * idx]) * t;
          r = s[2 * idx + 1] + (s[2 * next + 1] - s[2 * idx + 1]) * t;
        } else {
          l = s[idx] + (s[next] - s[idx]) * t;
          r = l;
        }
      }
      acc[2 * i] += l * gl;
      acc[2 * i + 1] += r * gr;
      pos += step;
      // Checked right after the step, so a one-shot does not read past its end. Going back to 0
      // lets the next Play start from the beginning.
      if (pos >= end && !looping_) {
        playing_ = false;
        pos = 0;
        break;
      }
    }
    pos_ = pos;
  }

 private:
  ~Buffer() = default;
  DWORD Size() const { return DWORD(data_->bytes.size()); }
  DWORD SourceRate() const { return frequency_ ? frequency_ : format_.nSamplesPerSec; }
  // Pan attenuates the opposite side by its value in 1/100 dB.
  void UpdateGains() {
    // Must run after each change of volume or pan, because the mixer reads just the two gains.
    // With full volume and a pan of 600 the left gain is about 0.5 and the right stays 1.
    float g = Amplitude(volume_);
    gainL_ = g * (pan_ > 0 ? Amplitude(-pan_) : 1.0f);
    gainR_ = g * (pan_ < 0 ? Amplitude(pan_) : 1.0f);
  }

  std::atomic<ULONG> refs_{1};
  std::shared_ptr<Core> core_;
  bool primary_;
  DWORD flags_;
  WAVEFORMATEX format_;
  std::shared_ptr<SharedData> data_;
  uint64_t pos_ = 0;  // frames, 32.32 fixed point
  bool playing_ = false;
  bool looping_ = false;
  LONG volume_ = 0;
  LONG pan_ = 0;
  DWORD frequency_ = DSBFREQUENCY_ORIGINAL;
  float gainL_ = 1.0f, gainR_ = 1.0f;
};

// Works in steps of at most kChunk frames: 2500 become 1024, 1024 and 452. Positions advance and
// an open WAV file is written even when out is null.
void Core::MixLocked(short* out, DWORD frames) {
  while (frames > 0) {
    DWORD n = std::min(frames, kChunk);
    acc_.assign(size_t(n) * 2, 0.0f);
    for (Buffer* b : buffers) b->MixInto(acc_.data(), n);
    out_.resize(size_t(n) * 2);
    for (size_t i = 0; i < out_.size(); i++) {
      float v = acc_[i];
      // The sum of several buffers can leave the 16-bit range. Limiting it turns 40000 into 32767,
      // where a plain conversion could not represent it.
      v = v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v);
      out_[i] = short(v);
    }
    if (out) {
      std::memcpy(out, out_.data(), out_.size() * sizeof(short));
      out += out_.size();
    }
    if (wav_) WriteWav(out_.data(), n);
    frames -= n;
  }
}

void Core::SdlCallback(void* user, Uint8* stream, int len) {
  auto* core = static_cast<Core*>(user);
  std::lock_guard<std::mutex> lock(core->mutex);
  // A frame is two 16-bit samples, so the byte count is divided by 4.
  core->MixLocked(reinterpret_cast<short*>(stream), DWORD(len) / 4);
}

// Body of the thread that stands in for a sound card with the null and WAV sinks.
void Core::Pump() {
  auto start = std::chrono::steady_clock::now();
  uint64_t mixed = 0;
  while (!pumpStop_.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    // Frames due are counted from the start, not per sleep, so late wake-ups and rounding do not
    // add up. After 5 ms 220 are due, after 10 ms 441, so the second step mixes 221.
    uint64_t due = uint64_t(elapsed.count()) * kOutputRate / 1000000;
    if (due > mixed) {
      std::lock_guard<std::mutex> lock(mutex);
      MixLocked(nullptr, DWORD(due - mixed));
      mixed = due;
    }
  }
}

void Core::WriteWav(const short* data, DWORD frames) {
  std::vector<unsigned char> bytes(size_t(frames) * 4);
  for (size_t i = 0; i < size_t(frames) * 2; i++) PutU16(&bytes[2 * i], (unsigned short)data[i]);
  std::fwrite(bytes.data(), 1, bytes.size(), wav_);
  wavFrames_ += frames;
}

void Core::FinishWav() {
  if (!wav_) return;
  unsigned char header[44];
  // Four bytes per frame: one second gives 176400 data bytes, and the RIFF size adds the 36 header
  // bytes that follow its own field.
  DWORD dataBytes = DWORD(wavFrames_ * 4);
  std::memcpy(header, "RIFF", 4);
  PutU32(header + 4, 36 + dataBytes);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutU32(header + 16, 16);
  PutU16(header + 20, WAVE_FORMAT_PCM);
  PutU16(header + 22, 2);
  PutU32(header + 24, kOutputRate);
  PutU32(header + 28, kOutputRate * 4);
  PutU16(header + 32, 4);
  PutU16(header + 34, 16);
  std::memcpy(header + 36, "data", 4);
  PutU32(header + 40, dataBytes);
  // Overwrites the 44 zero bytes that Open put at the start, as the sizes are known just now.
  std::fseek(wav_, 0, SEEK_SET);
  std::fwrite(header, 1, sizeof(header), wav_);
  std::fclose(wav_);
  // Stops MixLocked from writing to the closed file and makes a second call do nothing.
  wav_ = nullptr;
}

bool Core::Open(const SinkChoice& choice) {
  sink_ = choice.sink;
  switch (choice.sink) {
    case DSoundSink::None:
    case DSoundSink::Default:
      return false;
    case DSoundSink::Sdl: {
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
      SDL_AudioSpec want{}, have{};
      want.freq = int(kOutputRate);
      want.format = AUDIO_S16SYS;
      want.channels = 2;
      want.samples = 1024;
      want.callback = SdlCallback;
      want.userdata = this;
      // The final 0 allows no changes to the wanted format, so SDL converts if the hardware
      // differs and the callback can rely on 44100 Hz 16-bit stereo.
      sdl_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
      if (sdl_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
      }
      // SDL opens a device paused; the callbacks start here.
      SDL_PauseAudioDevice(sdl_, 0);
      return true;
    }
    case DSoundSink::Wav: {
      wav_ = std::fopen(choice.wavPath.c_str(), "wb");
      if (!wav_) return false;
      unsigned char header[44] = {};
      std::fwrite(header, 1, sizeof(header), wav_);  // completed when the device closes
      break;
    }
    case DSoundSink::Null:
      break;
  }
  // Without a pump, the null and WAV sinks advance just when DSoundMix is called.
  if (choice.realtime) pump_ = std::thread([this] { Pump(); });
  return true;
}

// The audio device and the pump are stopped before the mutex is taken. Both lock it while mixing,
// so waiting for them with it held would deadlock.
void Core::Close() {
  if (sdl_) {
    SDL_CloseAudioDevice(sdl_);  // waits for a running callback
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdl_ = 0;
  }
  if (pump_.joinable()) {
    pumpStop_.store(true);
    pump_.join();
  }
  std::lock_guard<std::mutex> lock(mutex);
  FinishWav();
  // Makes later DSoundMix calls on this Core return 0.
  sink_ = DSoundSink::None;
}

class Device final : public IDirectSound8 {
 public:
  explicit Device(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) {
      // Buffers may outlive the device: they keep the Core alive through their own references but
      // are no longer heard.
      core_->Close();
      {
        std::lock_guard<std::mutex> lock(gCurrentMutex);
        if (gCurrent == core_) gCurrent.reset();
      }
      delete this;
    }
    return left;
  }

  HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, IDirectSoundBuffer** out, void* outer) override {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (!desc || outer) return DSERR_INVALIDPARAM;
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
      // A primary buffer has no sample memory of its own, so a size or format is refused.
      if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
      WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, kOutputRate, kOutputRate * 4, 4, 16, 0};
      *out = new Buffer(core_, true, desc->dwFlags, f, std::make_shared<SharedData>());
      return DS_OK;
    }
    const WAVEFORMATEX* f = desc->lpwfxFormat;
    if (!f || f->wFormatTag != WAVE_FORMAT_PCM || f->wBitsPerSample != 16 || f->nChannels < 1 ||
        f->nChannels > 2 || f->nBlockAlign != f->nChannels * 2 || f->nSamplesPerSec < DSBFREQUENCY_MIN ||
        f->nSamplesPerSec > DSBFREQUENCY_MAX)
      return DSERR_INVALIDPARAM;
    // The size must be a whole number of frames, which lets the mixer divide by the block size
    // without a remainder.
    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX ||
        desc->dwBufferBytes % f->nBlockAlign != 0)
      return DSERR_INVALIDPARAM;
    auto data = std::make_shared<SharedData>();
    try {
      data->bytes.assign(desc->dwBufferBytes, 0);
    } catch (...) {
      return DSERR_OUTOFMEMORY;
    }
    *out = new Buffer(core_, false, desc->dwFlags, *f, std::move(data));
    return DS_OK;
  }

  HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** out) override {
    if (!original || !out) return DSERR_INVALIDPARAM;
    // The original must be a Buffer made by this code, as the cast does not check it.
    auto* b = static_cast<Buffer*>(original);
    if (b->IsPrimary()) return DSERR_INVALIDCALL;
    *out = b->Duplicate();
    return DS_OK;
  }

  HRESULT SetCooperativeLevel(HWND, DWORD level) override {
    if (level < DSSCL_NORMAL || level > 4) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->cooperativeLevel = level;
    return DS_OK;
  }

 private:
  ~Device() = default;
  std::atomic<ULONG> refs_{1};
  std::shared_ptr<Core> core_;
};

}  // namespace

HRESULT DirectSoundCreate8(const GUID*, LPDIRECTSOUND8* out, void* outer) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  if (outer) return DSERR_INVALIDPARAM;
  auto core = std::make_shared<Core>();
  // The device is published in gCurrent after a successful open, so a failed one leaves the
  // previous device current.
  if (!core->Open(ResolveChoice())) return DSERR_NODRIVER;
  {
    std::lock_guard<std::mutex> lock(gCurrentMutex);
    gCurrent = core;
  }
  *out = new Device(core);
  return DS_OK;
}

// Affects devices created later; an open one keeps its sink. Passing Default hands the choice back
// to the environment.
void DSoundSetSink(DSoundSink sink, const char* wavPath, bool realtime) {
  std::lock_guard<std::mutex> lock(gChoiceMutex);
  gChoice.sink = sink;
  gChoice.wavPath = wavPath ? wavPath : "";
  gChoice.realtime = realtime;
}

DWORD DSoundMix(DWORD frames, short* out) {
  // The copied reference keeps the Core alive if the device is released meanwhile, and lets
  // gCurrentMutex go before the mixer's mutex is taken.
  std::shared_ptr<Core> core;
  {
    std::lock_guard<std::mutex> lock(gCurrentMutex);
    core = gCurrent;
  }
  // With the SDL sink the callback already advances the buffers, and mixing here too would take
  // frames away from it.
  if (!core || core->Sink() == DSoundSink::Sdl || core->Sink() == DSoundSink::None) return 0;
  std::lock_guard<std::mutex> lock(core->mutex);
  core->MixLocked(out, frames);
  return frames;
}

DWORD DSoundOutputRate() { return kOutputRate; }
