/*
 * Plays Ogg files with Theora video and Vorbis sound, and hands the current picture out as a
 * material's texture. Each paint advances a clock that follows the sound stream's position, or the
 * system time without sound, picks the frame due from a ring of decoded surfaces, refills the ring
 * and stretches the frame into the texture. Sound is decoded on demand in a callback from the
 * sound stream, so the file and the packet queues are shared by two threads under one lock. A file
 * is opened before it is started, and the callback must be gone before the decoders are freed.
 */
#include "base/media/video.hpp"

#include <cmath>
#include <cstring>

#include "base/_bitmap.hpp"
#include "base/render/device.hpp"
#include "base/render/material.hpp"
#include "base/media/sound.hpp"
#include "base/_clock.hpp"
#include "base/render/texture.hpp"
#include "compat/win32/files.hpp"

sVideo_* sVideo = nullptr;

namespace {

// ---- YUV to RGB ----

struct RgbTables {
  // Fixed-point terms with 8 fraction bits, one table per chroma plane and colour. The offsets
  // hold the chroma centre 128, the luma black level 16 and a rounding half: 516 * 128 + 298 * 16
  // - 128 = 70688. For green the whole offset sits in GV, so GU is only right when added to GV.
  sInt Y[256], BU[256], GU[256], GV[256], RV[256];
  RgbTables() {
    for (sInt i = 0; i < 256; i++) {
      Y[i] = 298 * i;
      BU[i] = 516 * i - 70688;
      GU[i] = -100 * i;
      GV[i] = 34784 - 208 * i;
      RV[i] = 409 * i - 56992;
    }
  }
};
const RgbTables& Tables() {
  // Built on the first call and shared from then on.
  static const RgbTables tables;
  return tables;
}

inline sU8 Clamp8(sInt v) { return sU8(v < 0 ? 0 : v > 255 ? 255 : v); }

// Two pixels that share one chroma sample, stored blue, green, red, 0.
inline void PutPair(sU8* out, sInt count, sInt y0, sInt y1, sInt bu, sInt guv, sInt rv) {
  const RgbTables& t = Tables();
  const sInt ys[2] = {t.Y[y0], t.Y[y1]};
  for (sInt i = 0; i < count; i++) {
    // Sums may be negative or above 255 after the shift, so the clamp comes last. White, luma 235
    // with chroma 128, gives (70030 - 4640) >> 8 = 255.
    out[4 * i + 0] = Clamp8((ys[i] + bu) >> 8);
    out[4 * i + 1] = Clamp8((ys[i] + guv) >> 8);
    out[4 * i + 2] = Clamp8((ys[i] + rv) >> 8);
    out[4 * i + 3] = 0;
  }
}

// Copies a packet's data into a buffer of its own (grown when needed) and points the packet at it.
void CopyPacket(ogg_packet* packet, sU8*& copy, sInt& capacity) {
  // The old contents need not survive growing, so the buffer is replaced, not extended. The packet
  // stays valid until the next copy into the same buffer.
  if (packet->bytes > capacity) {
    delete[] copy;
    capacity = sInt(packet->bytes);
    copy = new sU8[capacity];
  }
  if (packet->bytes > 0) std::memcpy(copy, packet->packet, size_t(packet->bytes));
  packet->packet = copy;
}

// Holds the critical section for a scope, so that early returns and continues leave it too. A copy
// would leave it twice, hence the deleted copy operations. The same thread may enter again, as
// NextPacket does through QueuePage.
class Guard {
 public:
  explicit Guard(CRITICAL_SECTION* cs) : cs_(cs) { EnterCriticalSection(cs_); }
  ~Guard() { LeaveCriticalSection(cs_); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  CRITICAL_SECTION* cs_;
};

}  // namespace

// ---- MoviePlayer ----

MoviePlayer::MoviePlayer() {
  // The library structures start as zero bytes; OpenOgg runs their init functions, and Close
  // clears them only when State says that this has happened.
  std::memset(&TheoraInfo, 0, sizeof TheoraInfo);
  std::memset(&VorbisInfo, 0, sizeof VorbisInfo);
  std::memset(&Sync, 0, sizeof Sync);
  std::memset(&Page, 0, sizeof Page);
  std::memset(&TheoraStream, 0, sizeof TheoraStream);
  std::memset(&VorbisStream, 0, sizeof VorbisStream);
  std::memset(&TheoraComment, 0, sizeof TheoraComment);
  std::memset(&TheoraDecoder, 0, sizeof TheoraDecoder);
  std::memset(&VorbisComment, 0, sizeof VorbisComment);
  std::memset(&VorbisDsp, 0, sizeof VorbisDsp);
  std::memset(&VorbisBlock, 0, sizeof VorbisBlock);
  InitializeCriticalSection(&Lock);
}

MoviePlayer::~MoviePlayer() {
  Close();
  // Close releases the surfaces only if the player was running, while ChooseFormat can also create
  // them in a stopped one.
  ReleaseSurfaces();
  delete[] PacketCopy[0];
  delete[] PacketCopy[1];
  DeleteCriticalSection(&Lock);
}

// Feeds the sync layer with the next piece of the file (a last piece shorter than the read size is used too);
// the bytes given, 0 at the end of the file or on a read failure. The lock is held across the read: both
// threads feed, and the sync layer's buffer must not be handed out twice.
sInt MoviePlayer::FeedData() {
  Guard g(&Lock);
  const sInt want = FileLeft < sU32(sVIDEO_READSIZE) ? sInt(FileLeft) : sVIDEO_READSIZE;
  if (!File || want == 0) return 0;
  char* buffer = ogg_sync_buffer(&Sync, sVIDEO_READSIZE);
  if (!sFileRead(File, buffer, want)) {
    // After a failed read the file counts as used up, so later calls return 0 without trying
    // again.
    FileLeft = 0;
    ogg_sync_wrote(&Sync, 0);
    return 0;
  }
  FileLeft -= sU32(want);
  ogg_sync_wrote(&Sync, want);
  return want;
}

void MoviePlayer::QueuePage(ogg_page* page) {
  Guard g(&Lock);
  // The page goes to both streams; each refuses a page whose serial number is not its own, so no
  // test is needed here.
  if (TheoraHeaders) ogg_stream_pagein(&TheoraStream, page);
  if (VorbisHeaders) ogg_stream_pagein(&VorbisStream, page);
}

// Despite its name it queues one page, which may belong to the other stream or finish no packet.
// Callers therefore try TakePacket again after true; false means that the file is used up.
sBool MoviePlayer::NextPacket() {
  for (;;) {
    {
      Guard g(&Lock);
      const int r = ogg_sync_pageout(&Sync, &Page);
      if (r < 0) continue;  // bytes skipped to the next page, which may be buffered already
      if (r > 0) {
        QueuePage(&Page);
        // Nobody takes the sound packets when the sound is not played, so they are dropped here;
        // otherwise the Vorbis queue would grow for the whole length of the video.
        if (VorbisHeaders && !SoundPlayed) {
          ogg_packet p;
          while (ogg_stream_packetout(&VorbisStream, &p) != 0) {
          }
        }
        return true;
      }
    }
    if (FeedData() == 0) {
      MoreData = false;
      return false;
    }
  }
}

// The next packet of a stream under the lock, its data copied out; result as ogg_stream_packetout's.
sBool MoviePlayer::TakePacket(ogg_stream_state* stream, ogg_packet* packet, sInt* result) {
  Guard g(&Lock);
  *result = ogg_stream_packetout(stream, packet);
  if (*result > 0) {
    // Each stream has its own copy buffer, so sound decoded on the stream thread does not
    // overwrite the picture packet in use. The copy is needed because a page queued by the other
    // thread can move the stream's own storage.
    const sInt k = stream == &TheoraStream ? 0 : 1;
    CopyPacket(packet, PacketCopy[k], PacketCopySize[k]);
  }
  return *result > 0;
}

// Header packets are counted in TheoraHeaders and VorbisHeaders: 0 means no such stream, and each
// codec needs 3 before decoding can start.
sBool MoviePlayer::ReadHeaders() {
  ogg_packet packet;
  // Beginning-of-stream pages: keep the first Theora and the first Vorbis stream.
  for (sBool done = false; !done;) {
    if (FeedData() == 0) break;
    for (sInt r; (r = ogg_sync_pageout(&Sync, &Page)) != 0;) {
      if (r < 0) continue;  // bytes skipped to the next page
      // The first page that does not begin a stream ends the search. It is already taken from the
      // sync layer, so it is queued at once or its packets would be lost.
      if (!ogg_page_bos(&Page)) {
        QueuePage(&Page);
        done = true;
        break;
      }
      ogg_stream_state test;
      ogg_stream_init(&test, ogg_page_serialno(&Page));
      ogg_stream_pagein(&test, &Page);
      const sBool got = ogg_stream_packetout(&test, &packet) > 0;
      if (got && !TheoraHeaders && theora_decode_header(&TheoraInfo, &TheoraComment, &packet) >= 0) {
        // The copy takes over the buffers test points to, so test is cleared only when no decoder
        // wants the stream.
        std::memcpy(&TheoraStream, &test, sizeof test);
        TheoraHeaders = 1;
      } else if (got && !VorbisHeaders && vorbis_synthesis_headerin(&VorbisInfo, &VorbisComment, &packet) >= 0) {
        std::memcpy(&VorbisStream, &test, sizeof test);
        VorbisHeaders = 1;
      } else {
        ogg_stream_clear(&test);
      }
    }
  }
  if (!TheoraHeaders && !VorbisHeaders) {
    // Not an Ogg file with a stream this player knows.
    sLog("End of file while searching for codec headers.\n");
    return false;
  }
  while ((TheoraHeaders && TheoraHeaders < 3) || (VorbisHeaders && VorbisHeaders < 3)) {
    sInt r;
    // Stops at the third header, so the first packet with picture data stays queued for
    // DecodeFrame. The Vorbis loop below does the same for the sound.
    while (TheoraHeaders && TheoraHeaders < 3 && (r = ogg_stream_packetout(&TheoraStream, &packet)) != 0) {
      if (r < 0 || theora_decode_header(&TheoraInfo, &TheoraComment, &packet) != 0) {
        sLog("Error parsing Theora stream headers; corrupt stream?\n");
        return false;
      }
      TheoraHeaders++;
    }
    while (VorbisHeaders && VorbisHeaders < 3 && (r = ogg_stream_packetout(&VorbisStream, &packet)) != 0) {
      if (r < 0 || vorbis_synthesis_headerin(&VorbisInfo, &VorbisComment, &packet) != 0) {
        sLog("Error parsing Vorbis stream headers; corrupt stream?\n");
        return false;
      }
      VorbisHeaders++;
    }
    // Leaves before another page is read once each stream found has its three headers.
    if ((!TheoraHeaders || TheoraHeaders == 3) && (!VorbisHeaders || VorbisHeaders == 3)) break;
    r = ogg_sync_pageout(&Sync, &Page);
    if (r > 0) {
      QueuePage(&Page);
    } else if (r == 0 && FeedData() == 0) {
      sLog("End of file while searching for codec headers.\n");
      return false;
    }
  }
  return true;
}

sBool MoviePlayer::OpenOgg(const sChar* name, sBool withSound) {
  // State records how far opening got: 1 file open, 2 library structures set up, 3 decoders ready.
  // Close undoes just the steps reached, so each failure below can simply call it.
  Close();
  AudioWanted = withSound && sSound && sSound->IsAvailable();
  File = sFileOpen(name);
  if (!File) return false;
  DWORD high = 0;
  const DWORD size = GetFileSize(File, &high);
  // The count has 32 bits; for a file of 4 GB or more it starts at its highest value.
  FileLeft = high ? 0xFFFFFFFFu : sU32(size);
  State = 1;
  ogg_sync_init(&Sync);
  vorbis_info_init(&VorbisInfo);
  vorbis_comment_init(&VorbisComment);
  theora_info_init(&TheoraInfo);
  theora_comment_init(&TheoraComment);
  State = 2;
  if (!ReadHeaders()) {
    Close();
    return false;
  }
  if (TheoraHeaders && TheoraInfo.pixelformat != OC_PF_420) {
    // The frame conversion takes 4:2:0 pictures only; refused here rather than fatal at the first frame.
    sLog("MoviePlayer: only 4:2:0 Theora pictures can be played\n");
    Close();
    return false;
  }
  if (TheoraHeaders && (TheoraInfo.width > sU32(sVIDEO_MAXSIZE) || TheoraInfo.height > sU32(sVIDEO_MAXSIZE))) {
    // The decoder's frames and the texture take the coded size: refused before it eats the memory.
    sLog("MoviePlayer: video frame %dx%d too large\n", sInt(TheoraInfo.width), sInt(TheoraInfo.height));
    Close();
    return false;
  }
  if (TheoraHeaders && theora_decode_init(&TheoraDecoder, &TheoraInfo) != 0) {
    sLog("MoviePlayer: cannot start the Theora decoder\n");
    // State is still 2, so Close does not pass this decoder to theora_clear.
    std::memset(&TheoraDecoder, 0, sizeof TheoraDecoder);
    Close();
    return false;
  }
  sLog("ogg file loaded\n");
  if (TheoraHeaders) {
    sLog("- video: %dx%d, %5.2f fps, bitrate approx. %dkbps\n", sInt(TheoraInfo.frame_width),
         sInt(TheoraInfo.frame_height), double(TheoraInfo.fps_numerator) / double(TheoraInfo.fps_denominator),
         TheoraInfo.target_bitrate / 1000);
  } else {
    sLog("- no video\n");
  }
  if (VorbisHeaders) {
    sLog("- audio: %dHz, %d channels, bitrate approx. %dkbps\n", sInt(VorbisInfo.rate), VorbisInfo.channels,
         sInt(VorbisInfo.bitrate_nominal / 1000));
    if (!AudioWanted) sLog("- audio will not be played (NO_AUDIO - option)\n");
    vorbis_synthesis_init(&VorbisDsp, &VorbisInfo);
    vorbis_block_init(&VorbisDsp, &VorbisBlock);
  } else {
    sLog("- no audio\n");
  }
  // Set last, as DecodeFrame and DecodeAudio work only in state 3, when both decoders have been
  // set up.
  State = 3;
  return true;
}

// Plays on from where the file stands; nothing here rewinds it, so playing from the beginning
// again takes another OpenOgg.
void MoviePlayer::Start() {
  StopAudio();
  if (State == 0) return;
  ClockTime = 0.0;
  Running = true;
  MoreData = true;
  Paused = false;
  VorbisEnded = false;
  SoundPlayed = AudioWanted && VorbisHeaders != 0 && sSound;
  if (SoundPlayed && (VorbisInfo.rate < sVIDEO_MINRATE || VorbisInfo.rate > sVIDEO_MAXRATE)) {
    sLog("MoviePlayer: audio rate %dHz cannot be played\n", sInt(VorbisInfo.rate));
    SoundPlayed = false;
  }
  // The prefill can run AudioCallback before SetStreamCallbackUser returns. Running, VorbisEnded
  // and SoundPlayed must be set before that: DecodeAudio would give silence without Running, and
  // NextPacket would drop the sound packets without SoundPlayed.
  if (SoundPlayed) {
    // Routed first: a new stream starts its position at 0.
    sSound->SetStreamCallbackUser(AudioCallback, this, sInt(VorbisInfo.rate), true);
    if (sSound->StreamActive()) {
      LastPosition = sSound->GetStreamPosition();
    } else {
      // No stream buffer: its position would never move and the video would stand still.
      sLog("MoviePlayer: no sound stream, the video runs without sound\n");
      sSound->SetStreamCallback(nullptr, 44100, false);
      SoundPlayed = false;
    }
  }
  if (!SoundPlayed) LastMs = sGetTime();
  // Sound alone that is not played: nothing reads the file, which would never end.
  if (!TheoraHeaders && !SoundPlayed) MoreData = false;
  if (TheoraHeaders) {
    ChooseFormat();
    VideoTime = 0.0f;
    LastClock = 0.0f;
    FramesDecoded = 0;
    BadFrameLogged = false;
    // Fills the ring now, so the first paint already finds frames waiting.
    DecodeFrame();
  }
}

void MoviePlayer::StopAudio() {
  if (!Running) return;
  ReleaseSurfaces();
  // SetStreamCallback takes the sound lock, which the stream thread holds while it runs the
  // callback. Once it returns no DecodeAudio is under way, and Close can free the decoders.
  if (SoundPlayed && sSound) sSound->SetStreamCallback(nullptr, 44100, false);
  SoundPlayed = false;
  Running = false;
}

void MoviePlayer::Close() {
  // Must come first, since the callback uses the decoders and the file. The rest is taken down in
  // the reverse order of OpenOgg, and on a player that was never opened only fields are reset.
  StopAudio();
  if (State == 3) {
    if (VorbisHeaders) {
      vorbis_block_clear(&VorbisBlock);
      vorbis_dsp_clear(&VorbisDsp);
    }
    if (TheoraHeaders) theora_clear(&TheoraDecoder);
  }
  if (State >= 2) {
    if (VorbisHeaders) ogg_stream_clear(&VorbisStream);
    if (TheoraHeaders) ogg_stream_clear(&TheoraStream);
    theora_comment_clear(&TheoraComment);
    theora_info_clear(&TheoraInfo);
    vorbis_comment_clear(&VorbisComment);
    vorbis_info_clear(&VorbisInfo);
    ogg_sync_clear(&Sync);
  }
  if (State >= 1) sFileClose(File);
  File = nullptr;
  FileLeft = 0;
  // Reset only now, because the counts told the steps above which streams and decoders exist.
  TheoraHeaders = VorbisHeaders = 0;
  std::memset(&TheoraInfo, 0, sizeof TheoraInfo);
  MoreData = false;
  State = 0;
}

void MoviePlayer::Pause(sBool pause) {
  if (!Running) return;
  Paused = pause;
  if (SoundPlayed && sSound) sSound->PauseStream(pause);
}

void MoviePlayer::ReleaseSurfaces() {
  for (Slot& s : Ring) {
    if (s.Surface) s.Surface->Release();
    s.Surface = nullptr;
  }
  // CurrentFrame is a borrowed pointer into the ring, so it must go with the surfaces.
  CurrentFrame = nullptr;
}

// Takes the first format that the adapter supports, can convert to the texture's A8R8G8B8 and can
// create a surface in. When it runs again during a video the queued frames are lost, but
// FramesDecoded goes on, so the frames that follow keep their times.
void MoviePlayer::ChooseFormat() {
  if (State == 0 || !TheoraHeaders || !sDX.D3D || !sDX.Device) return;
  ReleaseSurfaces();
  D3DDISPLAYMODE mode = {};
  sDX.D3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
  DisplayFormat = mode.Format;
  static const D3DFORMAT kFormats[] = {D3DFMT_YV12, D3DFMT_UYVY, D3DFMT_YUY2, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8};
  const UINT w = TheoraInfo.frame_width, h = TheoraInfo.frame_height;
  sBool passed = false;
  Format = D3DFMT_UNKNOWN;
  for (D3DFORMAT f : kFormats) {
    if (FAILED(sDX.D3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mode.Format, 0, D3DRTYPE_SURFACE, f)) ||
        FAILED(sDX.D3D->CheckDeviceFormatConversion(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, f, D3DFMT_A8R8G8B8)))
      continue;
    // Passing the checks but failing to create a surface is allowed: Format stays unknown, the
    // ring has no surfaces, and frames are only timed.
    passed = true;
    if (SUCCEEDED(sDX.Device->CreateOffscreenPlainSurface(w, h, f, D3DPOOL_DEFAULT, &Ring[0].Surface, nullptr))) {
      Format = f;
      break;
    }
    Ring[0].Surface = nullptr;
  }
  sVERIFY(passed);
  if (Format != D3DFMT_UNKNOWN) {
    sLog("MoviePlayer: using format 0x%08x\n", sU32(Format));
    for (sInt i = 1; i < sVIDEO_RING; i++)
      if (FAILED(sDX.Device->CreateOffscreenPlainSurface(w, h, Format, D3DPOOL_DEFAULT, &Ring[i].Surface, nullptr)))
        Ring[i].Surface = nullptr;
  }
  for (Slot& s : Ring) {
    if (s.Surface) sDX.Device->ColorFill(s.Surface, nullptr, D3DCOLOR_ARGB(255, 0, 0, 0));
    // A negative time marks a slot without a picture; Update then reports no frame.
    s.Time = -10.0f;
  }
  // Slot 0 is the one on show and the rest are free. WriteIndex equal to ReadIndex means a full
  // ring, and WriteIndex one step ahead of ReadIndex means that no frame is waiting.
  WriteIndex = 1;
  ReadIndex = 0;
}

void MoviePlayer::ConvertFrame(const yuv_buffer& yuv, IDirect3DSurface9* surface) {
  D3DLOCKED_RECT locked;
  // The slot then keeps its old picture, though DecodeFrame still gives it the new time.
  if (FAILED(surface->LockRect(&locked, nullptr, 0))) return;
  const sInt w = sInt(TheoraInfo.frame_width), h = sInt(TheoraInfo.frame_height);
  const sInt ox = sInt(TheoraInfo.offset_x), oy = sInt(TheoraInfo.offset_y);
  sU8* bits = static_cast<sU8*>(locked.pBits);
  const sInt pitch = locked.Pitch;
  // The visible picture starts at (ox, oy) inside the larger coded frame. Chroma has half the
  // resolution both ways, so two luma rows share one chroma row; the horizontal offset is added
  // where the row is used.
  auto lumaRow = [&](sInt y) { return yuv.y + (oy + y) * yuv.y_stride + ox; };
  auto chromaRow = [&](const sU8* plane, sInt y) { return plane + ((oy + y) >> 1) * yuv.uv_stride; };
  switch (Format) {
    case D3DFMT_YV12: {
      for (sInt y = 0; y < h; y++) std::memcpy(bits + y * pitch, lumaRow(y), size_t(w));
      const sInt cw = w / 2, ch = h / 2, cp = pitch / 2;
      // In this format the V plane follows the luma rows and U comes after V, each with half the
      // pitch. At 320x240 with a pitch of 320, V starts at byte 76800 and U at 76800 + 120 * 160 =
      // 96000.
      sU8* vPlane = bits + h * pitch;
      sU8* uPlane = vPlane + ch * cp;
      for (sInt y = 0; y < ch; y++) {
        std::memcpy(vPlane + y * cp, chromaRow(yuv.v, 2 * y) + (ox >> 1), size_t(cw));
        std::memcpy(uPlane + y * cp, chromaRow(yuv.u, 2 * y) + (ox >> 1), size_t(cw));
      }
      break;
    }
    case D3DFMT_UYVY:
    case D3DFMT_YUY2: {
      const sBool uyvy = Format == D3DFMT_UYVY;
      for (sInt y = 0; y < h; y++) {
        const sU8* ly = lumaRow(y);
        const sU8* lu = chromaRow(yuv.u, y);
        const sU8* lv = chromaRow(yuv.v, y);
        sU8* out = bits + y * pitch;
        for (sInt x = 0; x < w; x += 2) {
          const sU8 u = lu[(ox + x) >> 1], v = lv[(ox + x) >> 1];
          const sU8 y0 = ly[x], y1 = x + 1 < w ? ly[x + 1] : ly[x];
          sU8* p = out + 2 * x;
          if (uyvy) {
            p[0] = u, p[1] = y0;
            // With an odd width the last pixel has no partner: only its two bytes are written, so
            // the row does not run past its end.
            if (x + 1 < w) p[2] = v, p[3] = y1;
          } else {
            p[0] = y0, p[1] = u;
            if (x + 1 < w) p[2] = y1, p[3] = v;
          }
        }
      }
      break;
    }
    default: {  // the two 32-bit formats
      const RgbTables& t = Tables();
      for (sInt y = 0; y < h; y++) {
        const sU8* ly = lumaRow(y);
        const sU8* lu = chromaRow(yuv.u, y);
        const sU8* lv = chromaRow(yuv.v, y);
        sU8* out = bits + y * pitch;
        sInt x = 0;
        // With ox = 3 the first pixel shares chroma sample 1 with column 2. Written alone, it lets
        // the pairs start at x = 1, where (3 + 1) >> 1 = 2 is the sample for both pixels.
        if (ox & 1) {  // a first pixel that shares its chroma sample with one left of the picture
          const sU8 u = lu[ox >> 1], v = lv[ox >> 1];
          PutPair(out, 1, ly[0], ly[0], t.BU[u], t.GU[u] + t.GV[v], t.RV[v]);
          x = 1;
        }
        for (; x < w; x += 2) {
          const sU8 u = lu[(ox + x) >> 1], v = lv[(ox + x) >> 1];
          const sInt n = x + 1 < w ? 2 : 1;
          PutPair(out + 4 * x, n, ly[x], ly[x + n - 1], t.BU[u], t.GU[u] + t.GV[v], t.RV[v]);
        }
      }
      break;
    }
  }
  surface->UnlockRect();
}

sBool MoviePlayer::DecodeFrame() {
  if (State != 3 || !TheoraHeaders) return false;
  // Decodes until the ring is full or the file ends. The slot at ReadIndex is not written, so the
  // picture on show stays whole.
  while (WriteIndex != ReadIndex) {
    ogg_packet packet;
    sInt r;
    if (!TakePacket(&TheoraStream, &packet, &r)) {
      if (r < 0) continue;  // a gap in the data: the next packet
      if (!NextPacket()) return false;
      continue;
    }
    // Only a picture the decoder produced is converted: a packet that does not decode (or a picture of
    // another layout) keeps its frame's time, and the frame before stays on screen.
    yuv_buffer yuv{};
    // The plane sizes are checked for the 4:2:0 layout and for covering the visible area, as
    // ConvertFrame reads the planes without checks of its own.
    const sBool decoded = theora_decode_packetin(&TheoraDecoder, &packet) == 0 &&
                          theora_decode_YUVout(&TheoraDecoder, &yuv) == 0 && yuv.y && yuv.u && yuv.v &&
                          yuv.y_width == 2 * yuv.uv_width && yuv.y_height == 2 * yuv.uv_height &&
                          yuv.y_width >= sInt(TheoraInfo.frame_width + TheoraInfo.offset_x) &&
                          yuv.y_height >= sInt(TheoraInfo.frame_height + TheoraInfo.offset_y);
    if (!decoded) {
      if (!BadFrameLogged) sLog("MoviePlayer: video frame %d does not decode, skipped\n", FramesDecoded);
      BadFrameLogged = true;
      // A skipped frame still counts, otherwise the frames after it would be shown too early.
      FramesDecoded++;
      continue;
    }
    Slot& slot = Ring[WriteIndex];
    if (slot.Surface) ConvertFrame(yuv, slot.Surface);
    // Worked out from the frame number and not by adding up, so rounding errors do not collect:
    // frame 50 at 25 fps is due at 50 * 1 / 25 = 2.0 seconds.
    slot.Time = sF32(double(FramesDecoded) * TheoraInfo.fps_denominator / TheoraInfo.fps_numerator);
    WriteIndex = (WriteIndex + 1) % sVIDEO_RING;
    FramesDecoded++;
  }
  return true;
}

// Adds up the time passed since the last call. With sound that is the frames played, 22050 at
// 44100 Hz being half a second, which keeps the picture in step with what is heard.
double MoviePlayer::Clock() {
  if (!Running) return -1.0;
  double delta;
  if (SoundPlayed && sSound) {
    const sInt pos = sSound->GetStreamPosition();
    delta = double(pos - LastPosition) / double(VorbisInfo.rate);
    LastPosition = pos;
  } else {
    const sU32 now = sGetTime();
    delta = double(now - LastMs) * 0.001;
    LastMs = now;
  }
  // The time that passes in a pause is measured but not added, so the clock does not jump when
  // playing goes on.
  if (!Paused) ClockTime += delta;
  return ClockTime;
}

void MoviePlayer::Update(sBool freeze) {
  const sF32 t = sF32(Clock());
  sF32 d = t - LastClock;
  LastClock = t;
  if (freeze) d = 0.0f;
  VideoTime += d;
  // A frozen paint shows the same frame: the drift correction waits for the next advancing one.
  if (!freeze && TheoraHeaders && TheoraInfo.fps_numerator) {
    const sF32 f = sF32(double(TheoraInfo.fps_denominator) / double(TheoraInfo.fps_numerator));
    // Closes a gap to the clock by one frame per call, so the picture catches up without a jump.
    // At 25 fps f is 0.04: after a freeze of one second about 23 calls pass before the gap is
    // within 0.08.
    if (std::fabs(t - VideoTime) > 2.0f * f) VideoTime += t > VideoTime ? f : -f;
  }
  for (;;) {
    const sInt next = (ReadIndex + 1) % sVIDEO_RING;
    // Walks to the newest frame that is due, passing over late ones, and stops on the last decoded
    // frame when none follows.
    if (next == WriteIndex || Ring[next].Time > VideoTime) break;
    ReadIndex = next;
  }
  // Refills the slots the loop above has just freed.
  DecodeFrame();
  CurrentFrame = Ring[ReadIndex].Time < 0.0f ? nullptr : Ring[ReadIndex].Surface;
}

// Runs inside the sound engine's lock, on the stream thread or, for the prefill, on the thread
// that calls Start.
void MoviePlayer::AudioCallback(void* user, sS16* samples, sInt frames) {
  static_cast<MoviePlayer*>(user)->DecodeAudio(samples, frames);
}

void MoviePlayer::DecodeAudio(sS16* samples, sInt frames) {
  const sF32 volume = Volume;
  while (frames > 0 && State == 3 && Running && VorbisHeaders) {
    float** pcm;
    // Samples decoded earlier are used up before a new packet is taken, so what one callback
    // leaves over begins the next.
    const sInt available = vorbis_synthesis_pcmout(&VorbisDsp, &pcm);
    if (available > 0) {
      const sInt n = available < frames ? available : frames;
      const sBool stereo = VorbisInfo.channels > 1;
      for (sInt i = 0; i < n; i++) {
        for (sInt c = 0; c < 2; c++) {
          // Clamped before the truncation: a product beyond the integer range has no integer value.
          sF32 v = pcm[stereo ? c : 0][i] * volume;
          v = v < -32760.0f ? -32760.0f : v > 32760.0f ? 32760.0f : v;
          samples[2 * i + c] = sS16(sInt(v));
        }
      }
      vorbis_synthesis_read(&VorbisDsp, n);
      samples += 2 * n;
      frames -= n;
      continue;
    }
    ogg_packet packet;
    sInt r;
    if (TakePacket(&VorbisStream, &packet, &r)) {
      if (packet.e_o_s) VorbisEnded = true;
      // A packet that does not decode is passed over, and the loop goes on with the next.
      if (vorbis_synthesis(&VorbisBlock, &packet) == 0) vorbis_synthesis_blockin(&VorbisDsp, &VorbisBlock);
    } else if (r == 0 && (VorbisEnded || !NextPacket())) {
      // After the sound's last packet the file is left to the picture: reading on here would exhaust it
      // and end the video early. Without a picture the sound's end is the video's.
      if (!TheoraHeaders) MoreData = false;
      break;
    }
  }
  // samples has moved past what was written, so only the missing tail becomes silence.
  if (frames > 0) std::memset(samples, 0, size_t(frames) * 4);
}

// ---- sVideo_ ----

// The video's material: mode 3 with a stage part whose layer 0 is the "Video Texture" (depth test and write,
// no lighting; clamped addressing without mips; colour texture x diffuse, alpha from the diffuse colour and a
// second texture in stage 1; alpha blending). The texture also sits in slot 0 for the fixed-function path.
sVideo_::sVideo_() : Player(new MoviePlayer), VideoTexture(new sTexture), Material(new GSMultiMtrl) {
  VideoTexture->SetName("Video Texture");
  Material->Mode = 3;
  auto* part = new sMtrlStagePart;
  part->ModeWord = 4096;
  part->Sampler[0] = 0x1000015;
  part->Ops = 0x2000002;
  part->ColorBlend = 0x10302;
  // The stage part gets a reference of its own, apart from the one the destructor releases.
  VideoTexture->AddRef();
  part->Layers.Tex[0] = VideoTexture;
  Material->StagePart = part;
  Material->SetTexture(0, VideoTexture);
}

sVideo_::~sVideo_() {
  // Ends the callback and releases the frame and the surfaces while the player and the texture
  // still exist.
  Stop();
  static_cast<sObject*>(Material)->Release();
  VideoTexture->Release();
  delete Player;
}

sBool sVideo_::Open(const sChar* name, sU32 flags) {
  ReleaseDeviceObjects();  // the texture has the size of the video before
  // Either of the two flags asks for sound; without a working sound engine the video opens silent.
  const sBool sound = (flags & (sVIDEO_SOUND | sVIDEO_SOUND2)) != 0 && sSound && sSound->IsAvailable();
  if (!Player->OpenOgg(name, sound)) return false;
  Player->Start();
  return true;
}

void sVideo_::Stop() {
  Player->StopAudio();
  ReleaseDeviceObjects();
  Player->Close();
}

void sVideo_::Pause(sBool pause) { Player->Pause(pause); }

void sVideo_::SetVolume(sF32 level) { Player->Volume = level * sVIDEO_FULLVOLUME; }

sInt sVideo_::Width() { return Player->TheoraHeaders ? sInt(Player->TheoraInfo.frame_width) : 0; }
sInt sVideo_::Height() { return Player->TheoraHeaders ? sInt(Player->TheoraInfo.frame_height) : 0; }

// Returns false without touching material when nothing plays. Otherwise the result is whether the
// file has more to read, and material receives a pointer without a reference added for the caller.
sBool sVideo_::PaintToMaterial(GSMultiMtrl** material, sBool advance, sTexture* second) {
  if (Player->State == 0 || !Player->Running) return false;
  if (CurrentFrame) CurrentFrame->Release();
  CurrentFrame = nullptr;
  Player->Update(!advance);
  CurrentFrame = Player->CurrentFrame;
  // The reference of its own keeps the frame alive if the player releases its ring before the next
  // paint.
  if (CurrentFrame) CurrentFrame->AddRef();
  if (sDX.Device && Player->TheoraHeaders) {
    sTexture* t = VideoTexture;
    if (!TextureCreated) {
      // Set before the attempt, so a texture that cannot be created is not tried again at each
      // paint, only after ReleaseDeviceObjects.
      TextureCreated = true;
      t->ReleaseD3D();
      t->Format = sBF_ARGB8888;
      t->Levels = 1;
      t->Width = Width();
      t->Height = Height();
      sLog("sVideo_::PaintToMaterial(): video texture created\n");
      // A render target, because StretchRect and ColorFill write to it.
      if (SUCCEEDED(sDX.Device->CreateTexture(UINT(t->Width), UINT(t->Height), 1, D3DUSAGE_RENDERTARGET,
                                              D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t->Texture, nullptr))) {
        t->Usage = D3DUSAGE_RENDERTARGET;
        t->Memory = t->Width * t->Height * 4;
        sRenderStats.TexMemory += t->Memory;
      } else {
        t->Texture = nullptr;
      }
    }
    sMtrlLayers& layers = Material->StagePart->Layers;
    // Drops the second texture of the paint before, which matches the AddRef below; without one in
    // this call the layer stays empty.
    SafeRelease(layers.Tex[1]);
    IDirect3DSurface9* level = nullptr;
    if (t->Texture && SUCCEEDED(t->Texture->GetSurfaceLevel(0, &level))) {
      // Black is shown while no frame is due and when the stretch fails, so the texture does not
      // keep an older picture.
      if (!CurrentFrame || FAILED(sDX.Device->StretchRect(CurrentFrame, nullptr, level, nullptr, D3DTEXF_NONE)))
        sDX.Device->ColorFill(level, nullptr, D3DCOLOR_ARGB(255, 0, 0, 0));
      level->Release();
    }
    if (second) {
      second->AddRef();
      layers.Tex[1] = second;
    }
  }
  if (material) *material = Material;
  return Player->Running && Player->MoreData;
}

// Frees what lives in the device's default pool, as Direct3D requires before a device reset. The
// next paint creates the texture again, but the ring stays without surfaces until ChooseFormat
// runs.
void sVideo_::ReleaseDeviceObjects() {
  if (CurrentFrame) CurrentFrame->Release();
  CurrentFrame = nullptr;
  VideoTexture->ReleaseD3D();
  TextureCreated = false;
  Player->ReleaseSurfaces();
}

// The object deletes itself, so it must come from new and must not be used afterwards; Delete also
// clears the caller's pointer.
void sVideo_::Release() { delete this; }

void sVideo_::Delete(sVideo_*& video) {
  if (video) video->Release();
  video = nullptr;
}

void sVideoCreate() {
  if (sVideo) return;
  sVideo = new sVideo_;
  // The hooks point to free functions that test sVideo, so a call without a video does nothing.
  sDXHooks.ReleaseVideoTextures = sVideoReleaseDeviceObjects;
  sDXHooks.ChooseVideoFormat = sVideoChooseFormat;
}
void sVideoPause(sBool pause) {
  if (sVideo) sVideo->Pause(pause);
}
void sVideoDelete() {
  sVideo_::Delete(sVideo);
  sDXHooks.ReleaseVideoTextures = nullptr;
  sDXHooks.ChooseVideoFormat = nullptr;
}
void sVideoReleaseDeviceObjects() {
  if (sVideo) sVideo->ReleaseDeviceObjects();
}
void sVideoChooseFormat() {
  if (sVideo) sVideo->Player->ChooseFormat();
}
