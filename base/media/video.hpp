// The video player: one Ogg file with a Theora picture stream and optionally a Vorbis sound stream. Frames
// are decoded on the main thread into a ring of three offscreen surfaces and copied into the "Video Texture";
// the sound is decoded on the sound thread through the stream's user callback, whose position is the clock.
#pragma once

#include <atomic>

#include <ogg/ogg.h>
#include <theora/theora.h>
#include <vorbis/codec.h>

#include "base/_file.hpp"
#include "base/_types.hpp"
#include "compat/d3d9/d3d9.hpp"
#include "compat/win32/threads.hpp"

class GSMultiMtrl;
class sTexture;

constexpr sInt sVIDEO_READSIZE = 4096;  // bytes per file read
constexpr sInt sVIDEO_RING = 3;
constexpr sInt sVIDEO_MAXSIZE = 4096;  // largest coded frame width and height
constexpr sF32 sVIDEO_FULLVOLUME = 32760.0f;
// Sound rates a stream buffer takes (DirectSound's frequency range).
constexpr long sVIDEO_MINRATE = 100;
constexpr long sVIDEO_MAXRATE = 200000;

// sVideo_::Open flags that ask for the sound.
constexpr sU32 sVIDEO_SOUND = 0x10;
constexpr sU32 sVIDEO_SOUND2 = 0x20;

class MoviePlayer {
 public:
  MoviePlayer();
  ~MoviePlayer();
  MoviePlayer(const MoviePlayer&) = delete;
  MoviePlayer& operator=(const MoviePlayer&) = delete;

  // Opens a disk file and reads the codec headers; false (with the reason logged) when that fails.
  sBool OpenOgg(const sChar* name, sBool withSound);
  void Start();
  void StopAudio();
  void Close();
  void Pause(sBool pause);
  // Picks the ring's surface format and makes the ring (after Start and after every device reset).
  void ChooseFormat();
  void ReleaseSurfaces();
  // Decodes frames until the ring is full; false at the end of the file.
  sBool DecodeFrame();
  // Advances the video time (not with freeze), skips to the latest due frame and refills the ring.
  void Update(sBool freeze);
  // Playback time in seconds; -1 when not running.
  double Clock();
  // Fills `frames` stereo frames with the video's sound (sound thread, sound lock held).
  void DecodeAudio(sS16* samples, sInt frames);
  static void AudioCallback(void* user, sS16* samples, sInt frames);

  // ---- state (read by sVideo_ and tests) ----
  sInt State = 0;  // 0 closed, 1 file open, 2 codec records set up, 3 decoders ready
  std::atomic<sBool> Running{false};
  std::atomic<sBool> MoreData{false};
  sBool Paused = false;
  sBool AudioWanted = false;
  sBool SoundPlayed = false;  // the sound goes to the stream (set by Start)
  sBool VorbisEnded = false;  // the sound stream's last packet was taken (sound thread)
  sInt TheoraHeaders = 0;     // 0 none, 3 complete
  sInt VorbisHeaders = 0;
  theora_info TheoraInfo;
  vorbis_info VorbisInfo;
  std::atomic<sF32> Volume{sVIDEO_FULLVOLUME};
  sF32 VideoTime = 0.0f;
  sF32 LastClock = 0.0f;
  struct Slot {
    IDirect3DSurface9* Surface = nullptr;
    sF32 Time = -10.0f;
  } Ring[sVIDEO_RING];
  sInt ReadIndex = 0;
  sInt WriteIndex = 1;
  sInt FramesDecoded = 0;
  sBool BadFrameLogged = false;  // a frame that did not decode was reported (once per start)
  D3DFORMAT Format = D3DFMT_UNKNOWN;
  D3DFORMAT DisplayFormat = D3DFMT_UNKNOWN;
  IDirect3DSurface9* CurrentFrame = nullptr;  // the read slot's surface, not referenced here

 private:
  sInt FeedData();
  sBool NextPacket();
  void QueuePage(ogg_page* page);
  sBool ReadHeaders();
  sBool TakePacket(ogg_stream_state* stream, ogg_packet* packet, sInt* result);
  void ConvertFrame(const yuv_buffer& yuv, IDirect3DSurface9* surface);

  sFileHandle File = nullptr;
  sU32 FileLeft = 0;  // bytes not yet read
  ogg_sync_state Sync;
  ogg_page Page;
  ogg_stream_state TheoraStream;
  ogg_stream_state VorbisStream;
  theora_comment TheoraComment;
  theora_state TheoraDecoder;
  vorbis_comment VorbisComment;
  vorbis_dsp_state VorbisDsp;
  vorbis_block VorbisBlock;
  // Clock: accumulated seconds and the stream position or millisecond time it was last advanced from.
  double ClockTime = 0.0;
  sInt LastPosition = 0;
  sU32 LastMs = 0;
  // Copy of the last packet taken (the Ogg buffers change as soon as the other thread feeds pages).
  sU8* PacketCopy[2] = {};
  sInt PacketCopySize[2] = {};
  CRITICAL_SECTION Lock;
};

class sVideo_ {
 public:
  sVideo_();
  ~sVideo_();
  sVideo_(const sVideo_&) = delete;
  sVideo_& operator=(const sVideo_&) = delete;

  // Opens and starts a video (with sound for flags 0x10 or 0x20 when the sound engine has a device).
  sBool Open(const sChar* name, sU32 flags);
  void Stop();
  void Close() { Stop(); }
  void Pause(sBool pause);
  void SetVolume(sF32 level);  // 0..1
  sInt Width();
  sInt Height();
  // Updates the current frame (frozen unless advance) and copies it into the "Video Texture"; the material
  // to draw goes to *material. True while the video runs and the file has more data. The device is sDX's.
  sBool PaintToMaterial(GSMultiMtrl** material, sBool advance, sTexture* second);
  // Before every device reset and at Stop: the current frame, the "Video Texture" and the ring surfaces.
  void ReleaseDeviceObjects();
  void Release();                   // stops and deletes this object
  static void Delete(sVideo_*& video);  // the same, and clears the pointer

  MoviePlayer* Player;
  sTexture* VideoTexture;  // "Video Texture": level 0 receives the frames
  sBool TextureCreated = false;
  GSMultiMtrl* Material;  // draws the video: the texture in its stage part's layer 0
  IDirect3DSurface9* CurrentFrame = nullptr;  // referenced while painted
};

// The one video object (created by the start-up, deleted with the window) and its hook entries. While it
// exists, the device layer's hooks release its device objects before a reset and remake the ring after
// every creation or reset (sDXHooks.ReleaseVideoTextures, sDXHooks.ChooseVideoFormat).
extern sVideo_* sVideo;
void sVideoCreate();
void sVideoPause(sBool pause);
void sVideoDelete();
void sVideoReleaseDeviceObjects();
void sVideoChooseFormat();
