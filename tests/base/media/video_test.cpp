// Video player: decoding generated clips into the fake device's surfaces, the clock and frame timing, the
// sound through the stream, header errors and the device objects around resets.
#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/media/sound.hpp"
#include "base/render/material.hpp"
#include "base/render/statebuffer.hpp"
#include "base/render/texture.hpp"
#include "base/media/video.hpp"
#include "compat/d3d9/fake.hpp"
#include "compat/win32/clock.hpp"
#include "tests/base/render/device_fixture.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/sound_fixture.hpp"
#include "tests/support/video_device.hpp"
#include "tools/gen_video.hpp"

namespace {

using lark_d3d9::FakeDirect3D9;
using lark_test::LogCapture;
using lark_test::ScratchDir;

DWORD gNow = 1000;
DWORD FakeNow() { return gNow; }

// A clip of flat frames whose luma steps by 4 per frame (so the frame shown can be told from a pixel).
GenVideoClip CountingClip(int frames, bool sound) {
  GenVideoClip c;
  for (int i = 0; i < frames; i++) c.frames.push_back(GenFlatFrame(c.width, c.height, uint8_t(40 + 4 * i), 128, 128));
  if (sound) c.pcm = lark_test::Sine(c.rate * frames / c.fpsNumerator, 1, 440.0f, 12000.0f, c.rate);
  return c;
}

// An Ogg image from its pages, checksums renewed.
std::vector<uint8_t> Join(std::vector<std::vector<uint8_t>> pages) {
  std::vector<uint8_t> out;
  for (auto& p : pages) {
    ogg_page page;
    page.header = p.data();
    page.header_len = 27 + p[26];
    page.body = p.data() + page.header_len;
    page.body_len = long(p.size()) - page.header_len;
    ogg_page_checksum_set(&page);
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

// The Vorbis pages of a clip with sound alone (page 1 is the Vorbis identification page).
std::vector<uint8_t> SoundOnly(const GenVideoClip& clip) {
  const auto pages = GenOggPages(GenEncodeVideo(clip));
  std::vector<std::vector<uint8_t>> vorbis;
  for (const auto& p : pages)
    if (std::equal(p.begin() + 14, p.begin() + 18, pages[1].begin() + 14)) vorbis.push_back(p);
  return Join(vorbis);
}

struct VideoFixture : ::testing::Test {
  FakeDirect3D9 fake;
  IDirect3DDevice9* dev = nullptr;
  ScratchDir dir{"video"};
  LogCapture log;
  lark_win32::ClockFn previousClock = nullptr;
  sVideo_ video;

  void SetUp() override {
    dev = lark_test::MakeVideoDevice(fake);
    ASSERT_NE(dev, nullptr);
    gNow = 1000;
    previousClock = lark_win32::SetClock(FakeNow);
  }
  void TearDown() override {
    video.Stop();
    lark_win32::SetClock(previousClock);
    EXPECT_EQ(fake.shared->liveDefaultPool, 0) << "device objects left after Stop";
    lark_test::ReleaseVideoDevice(dev);
  }
  // Only these surface formats pass the device checks.
  void AcceptOnly(std::vector<D3DFORMAT> formats) {
    fake.checkFormat = [formats](DWORD, D3DRESOURCETYPE, D3DFORMAT f) {
      return std::find(formats.begin(), formats.end(), f) != formats.end() ? D3D_OK : D3DERR_NOTAVAILABLE;
    };
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir.File(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    return dir.File(name);
  }
  std::string WriteClip(const std::string& name, const GenVideoClip& clip) {
    std::vector<uint8_t> ogg = GenEncodeVideo(clip);
    EXPECT_FALSE(ogg.empty());
    return Write(name, ogg);
  }
  // The index of the frame shown (from its presentation time), -1 for none.
  int Shown() {
    const MoviePlayer& p = *video.Player;
    return p.CurrentFrame ? int(p.Ring[p.ReadIndex].Time * 25.0f + 0.5f) : -1;
  }
  bool Paint(bool advance = true) {
    GSMultiMtrl* m = nullptr;
    return video.PaintToMaterial(&m, advance, nullptr);
  }
  std::vector<uint8_t> Pixels(IDirect3DSurface9* s) {
    D3DSURFACE_DESC d;
    s->GetDesc(&d);
    D3DLOCKED_RECT r;
    EXPECT_EQ(s->LockRect(&r, nullptr, D3DLOCK_READONLY), D3D_OK);
    const UINT rows = d.Format == D3DFMT_YV12 ? d.Height * 3 / 2 : d.Height;
    std::vector<uint8_t> out(static_cast<uint8_t*>(r.pBits), static_cast<uint8_t*>(r.pBits) + size_t(r.Pitch) * rows);
    s->UnlockRect();
    return out;
  }
};

uint8_t Clamp(int v) { return uint8_t(std::clamp(v, 0, 255)); }

TEST_F(VideoFixture, FlatClipsDecodeToTheIntegerFormula) {
  AcceptOnly({D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8});
  const uint8_t table[][3] = {{16, 128, 128}, {235, 128, 128}, {81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {128, 16, 240}};
  for (const auto& yuv : table) {
    GenVideoClip clip;
    clip.quality = 63;
    clip.frames.assign(3, GenFlatFrame(clip.width, clip.height, yuv[0], yuv[1], yuv[2]));
    ASSERT_TRUE(video.Open(WriteClip("flat.ogg", clip).c_str(), 0));
    ASSERT_TRUE(log.Contains("MoviePlayer: using format 0x00000015\n"));
    Paint();
    ASSERT_NE(video.Player->CurrentFrame, nullptr);
    const int y = 298 * yuv[0], u = yuv[1], v = yuv[2];
    const uint8_t want[4] = {Clamp((y + 516 * u - 70688) >> 8), Clamp((y - 100 * u + 34784 - 208 * v) >> 8),
                             Clamp((y + 409 * v - 56992) >> 8), 0};
    std::vector<uint8_t> px = Pixels(video.Player->CurrentFrame);
    ASSERT_EQ(px.size(), size_t(64 * 48 * 4));
    int wrong = 0;
    for (size_t i = 0; i < px.size(); i++) wrong += px[i] != want[i % 4];
    EXPECT_EQ(wrong, 0) << int(yuv[0]) << "," << int(yuv[1]) << "," << int(yuv[2]) << ": got " << int(px[0]) << " "
                        << int(px[1]) << " " << int(px[2]);
    video.Stop();
  }
}

TEST_F(VideoFixture, YuvSurfaceFormatsGetTheirByteOrder) {
  struct Case {
    D3DFORMAT format;
    uint32_t logged;
  };
  const Case cases[] = {{D3DFMT_YV12, 0x32315659}, {D3DFMT_UYVY, 0x59565955}, {D3DFMT_YUY2, 0x32595559}};
  GenVideoClip clip;
  clip.quality = 63;
  clip.frames.assign(3, GenFlatFrame(clip.width, clip.height, 81, 90, 240));
  const std::string path = WriteClip("yuv.ogg", clip);
  for (const Case& c : cases) {
    AcceptOnly({c.format, D3DFMT_A8R8G8B8});
    log.Clear();
    ASSERT_TRUE(video.Open(path.c_str(), 0));
    char line[64];
    std::snprintf(line, sizeof line, "MoviePlayer: using format 0x%08x\n", c.logged);
    EXPECT_TRUE(log.Contains(line)) << line;
    Paint();
    ASSERT_NE(video.Player->CurrentFrame, nullptr);
    std::vector<uint8_t> px = Pixels(video.Player->CurrentFrame);
    if (c.format == D3DFMT_YV12) {
      ASSERT_EQ(px.size(), size_t(64 * 48 * 3 / 2));
      EXPECT_EQ(px[0], 81);
      EXPECT_EQ(px[64 * 48 - 1], 81);
      EXPECT_EQ(px[64 * 48], 240);          // V plane first
      EXPECT_EQ(px[64 * 48 + 32 * 24], 90);  // then U
      EXPECT_EQ(px.back(), 90);
    } else {
      const uint8_t want[2][4] = {{90, 81, 240, 81}, {81, 90, 81, 240}};
      const uint8_t* w = want[c.format == D3DFMT_YUY2];
      int wrong = 0;
      for (size_t i = 0; i < px.size(); i++) wrong += px[i] != w[i % 4];
      EXPECT_EQ(wrong, 0) << c.logged;
    }
    video.Stop();
  }
}

TEST_F(VideoFixture, PictureRowsColumnsAndOffsetKeepTheirPlace) {
  AcceptOnly({D3DFMT_YUY2});
  // A 40 x 20 picture at (8, 4) in a 48 x 32 coded frame; dark only in its top left quarter.
  GenVideoClip clip;
  clip.quality = 63;
  clip.width = 40;
  clip.height = 20;
  clip.picX = 8;
  clip.picY = 4;
  GenYuvFrame f = GenFlatFrame(clip.width, clip.height, 60, 128, 128);
  for (int y = 0; y < clip.height; y++)
    for (int x = 0; x < clip.width; x++)
      if (y >= 10 || x >= 20) f[size_t(y * clip.width + x)] = 200;
  clip.frames.assign(2, f);
  ASSERT_TRUE(video.Open(WriteClip("quarters.ogg", clip).c_str(), 0));
  EXPECT_EQ(video.Width(), 40);
  EXPECT_EQ(video.Height(), 20);
  Paint();
  ASSERT_NE(video.Player->CurrentFrame, nullptr);
  std::vector<uint8_t> px = Pixels(video.Player->CurrentFrame);
  ASSERT_EQ(px.size(), size_t(40 * 2 * 20));
  auto luma = [&](int x, int y) { return int(px[size_t(y * 80 + 2 * x)]); };
  const int table[][3] = {{0, 0, 60}, {16, 8, 60}, {39, 0, 200}, {0, 19, 200}, {39, 19, 200}, {23, 2, 200}};
  for (const auto& t : table) EXPECT_NEAR(luma(t[0], t[1]), t[2], 4) << t[0] << "," << t[1];
}

TEST_F(VideoFixture, MillisecondClockFrameSkippingPauseAndFreeze) {
  ASSERT_TRUE(video.Open(WriteClip("count.ogg", CountingClip(40, false)).c_str(), 0x11));
  EXPECT_TRUE(log.Contains("- no audio\n"));
  EXPECT_TRUE(Paint());
  EXPECT_EQ(Shown(), 0);
  gNow += 40;
  Paint();
  EXPECT_EQ(Shown(), 1);
  EXPECT_FLOAT_EQ(video.Player->VideoTime, 0.04f);

  // A stall of about a second: each paint jumps to the newest decoded frame instead of stepping by one,
  // until the due frame (1.05 s: frame 26) is reached.
  gNow += 1010;
  Paint();
  const int first = Shown();
  EXPECT_GT(first, 2);
  int previous = first;
  for (int i = 0; i < 20 && Shown() < 26; i++) {
    Paint();
    EXPECT_GT(Shown(), previous);
    previous = Shown();
  }
  EXPECT_EQ(Shown(), 26);
  Paint();
  EXPECT_EQ(Shown(), 26);

  // Not advancing: the same frame, the same video time.
  gNow += 30;
  Paint(false);
  EXPECT_EQ(Shown(), 26);
  EXPECT_FLOAT_EQ(video.Player->VideoTime, 1.05f);

  // Pause freezes the clock; resuming goes on from there.
  const double before = video.Player->Clock();
  video.Pause(true);
  gNow += 500;
  Paint();
  EXPECT_EQ(Shown(), 26);
  EXPECT_DOUBLE_EQ(video.Player->Clock(), before);
  video.Pause(false);
  gNow += 40;
  Paint();
  EXPECT_EQ(Shown(), 27);
  EXPECT_NEAR(video.Player->Clock(), before + 0.04, 1e-9);
}

TEST_F(VideoFixture, DriftCorrectionMovesOneFrameTowardTheClock) {
  ASSERT_TRUE(video.Open(WriteClip("drift.ogg", CountingClip(20, false)).c_str(), 0));
  Paint();
  gNow += 190;
  Paint(false);  // frozen: the clock runs 0.19 s ahead, the video time and the frame stay
  Paint(false);
  EXPECT_FLOAT_EQ(video.Player->VideoTime, 0.0f);
  EXPECT_EQ(Shown(), 0);
  Paint();  // the clock stands still: each advancing paint moves one frame toward it
  EXPECT_FLOAT_EQ(video.Player->VideoTime, 0.04f);
  Paint();
  EXPECT_FLOAT_EQ(video.Player->VideoTime, 0.08f);
  Paint();
  Paint();  // within two frames now: no further move
  EXPECT_FLOAT_EQ(video.Player->VideoTime, 0.12f);
}

TEST_F(VideoFixture, LastPartialPieceOfTheFileIsPlayed) {
  const std::vector<uint8_t> ogg = GenEncodeVideo(CountingClip(30, false));
  ASSERT_NE(ogg.size() % sVIDEO_READSIZE, 0u);
  ASSERT_TRUE(video.Open(Write("partial.ogg", ogg).c_str(), 0));
  int last = -1;
  for (int i = 0; i < 100 && Paint(); i++) {
    last = std::max(last, Shown());
    gNow += 40;
  }
  EXPECT_FALSE(Paint());
  EXPECT_EQ(video.Player->FramesDecoded, 30);
  EXPECT_GE(last, 27);
}

TEST_F(VideoFixture, DamagedBytesBeforeTheLastPagesLoseNoPage) {
  // Junk before the first page and before the last one: both are skipped, every frame decodes.
  auto pages = GenOggPages(GenEncodeVideo(CountingClip(30, false)));
  std::vector<uint8_t> bytes(7, 0x55);
  for (size_t i = 0; i < pages.size(); i++) {
    if (i + 1 == pages.size()) bytes.insert(bytes.end(), 7, 0x55);
    bytes.insert(bytes.end(), pages[i].begin(), pages[i].end());
  }
  ASSERT_TRUE(video.Open(Write("junk.ogg", bytes).c_str(), 0));
  for (int i = 0; i < 100 && Paint(); i++) gNow += 40;
  EXPECT_EQ(video.Player->FramesDecoded, 30);
}

TEST_F(VideoFixture, AFrameThatDoesNotDecodeIsSkippedAndTheVideoGoesOn) {
  // The first picture packet is marked as a header packet (checksum renewed): the decoder refuses it.
  auto pages = GenOggPages(GenEncodeVideo(CountingClip(10, false)));
  size_t first = 1;
  while (first < pages.size() && (pages[first][27 + pages[first][26]] & 0x80)) first++;
  ASSERT_LT(first, pages.size());
  pages[first][27 + pages[first][26]] |= 0x80;
  ASSERT_TRUE(video.Open(Write("bad_first.ogg", Join(pages)).c_str(), 0));
  EXPECT_TRUE(Paint());
  EXPECT_EQ(Shown(), -1);  // nothing decoded yet: no picture
  EXPECT_TRUE(log.Contains("MoviePlayer: video frame 0 does not decode, skipped\n")) << log.Text();
  gNow += 40;
  Paint();
  EXPECT_EQ(Shown(), 1);
  for (int i = 0; i < 20 && Paint(); i++) gNow += 40;
  EXPECT_EQ(video.Player->FramesDecoded, 10);
}

TEST_F(VideoFixture, OpenFailuresLogTheReason) {
  const std::vector<uint8_t> good = GenEncodeVideo(CountingClip(5, true));
  auto pages = GenOggPages(good);
  ASSERT_GT(pages.size(), 4u);
  // Page 0 Theora id, 1 Vorbis id, 2 Theora comment and setup, 3 Vorbis comment and setup.
  auto corrupt = [&](size_t page, uint8_t from, uint8_t to) {
    auto p = pages;
    const size_t body = 27 + p[page][26];
    EXPECT_EQ(p[page][body], from);
    p[page][body] = to;
    return Join(p);
  };
  // The pixel format sits in bits 3-4 of the last byte of the 42-byte identification header.
  auto chroma444 = [&] {
    auto p = pages;
    p[0][27 + p[0][26] + 41] |= 0x18;
    return Join(p);
  };
  // Coded frame 0xFFFF0 x 0xFFFF0 macroblock-sized (a valid header whose decoder would take about 100 GB).
  auto huge = [&] {
    auto p = pages;
    const uint8_t size[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xF0, 0x0F, 0xFF, 0xF0};
    std::memcpy(p[0].data() + 27 + p[0][26] + 10, size, sizeof size);
    return Join(p);
  };
  std::vector<uint8_t> headersOnly = good;
  headersOnly.resize(pages[0].size() + pages[1].size());
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* line;
  };
  const Case cases[] = {
      {"text.ogg", std::vector<uint8_t>(5000, 'x'), "End of file while searching for codec headers.\n"},
      {"cut.ogg", headersOnly, "End of file while searching for codec headers.\n"},
      {"theora.ogg", corrupt(2, 0x81, 0x82), "Error parsing Theora stream headers; corrupt stream?\n"},
      {"vorbis.ogg", corrupt(3, 0x03, 0x05), "Error parsing Vorbis stream headers; corrupt stream?\n"},
      {"444.ogg", chroma444(), "MoviePlayer: only 4:2:0 Theora pictures can be played\n"},
      {"huge.ogg", huge(), "MoviePlayer: video frame 1048560x1048560 too large\n"},
  };
  for (const Case& c : cases) {
    log.Clear();
    EXPECT_FALSE(video.Open(Write(c.name, c.bytes).c_str(), 0x11)) << c.name;
    EXPECT_TRUE(log.Contains(c.line)) << c.name << ": " << log.Text();
    EXPECT_FALSE(log.Contains("ogg file loaded")) << c.name;
    EXPECT_EQ(video.Width(), 0) << c.name;
    EXPECT_FALSE(Paint()) << c.name;
  }
  log.Clear();
  EXPECT_FALSE(video.Open(dir.File("missing.ogg").c_str(), 0x11));
  EXPECT_TRUE(log.Contains("open Failed")) << log.Text();
}

TEST_F(VideoFixture, OpenLogsTheStreamsAndTheSoundLeftOut) {
  EXPECT_EQ(video.Width(), 0);
  ASSERT_TRUE(video.Open(WriteClip("s.ogg", CountingClip(5, true)).c_str(), 0x11));  // no sound engine
  const std::string text = log.Text();
  EXPECT_NE(text.find("ogg file loaded\n- video: 64x48, 25.00 fps, bitrate approx. 0kbps\n- audio: 22050Hz, 1 "
                      "channels, bitrate approx. "),
            std::string::npos)
      << text;
  EXPECT_TRUE(log.Contains("- audio will not be played (NO_AUDIO - option)\n"));
  EXPECT_EQ(video.Width(), 64);
  EXPECT_EQ(video.Height(), 48);
  // Without the sound the millisecond clock runs the video, and the Vorbis packets do not pile up.
  Paint();
  gNow += 250;
  EXPECT_NEAR(video.Player->Clock(), 0.25, 1e-9);
  video.Stop();
  EXPECT_EQ(video.Width(), 0);
}

TEST_F(VideoFixture, SoundOnlyFileWithoutTheSoundEndsAtOnce) {
  ASSERT_TRUE(video.Open(Write("sound.ogg", SoundOnly(CountingClip(5, true))).c_str(), 0x11));  // no sound engine
  EXPECT_TRUE(log.Contains("- no video\n"));
  EXPECT_EQ(video.Width(), 0);
  EXPECT_FALSE(Paint());
}

TEST_F(VideoFixture, DeviceResetReleasesAndRemakesTheDeviceObjects) {
  ASSERT_TRUE(video.Open(WriteClip("r.ogg", CountingClip(20, false)).c_str(), 0));
  Paint();
  EXPECT_TRUE(log.Contains("sVideo_::PaintToMaterial(): video texture created\n"));
  EXPECT_EQ(fake.shared->liveDefaultPool, 4);  // three ring surfaces and the texture
  const auto copies = fake.CallsNamed("StretchRect");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(copies[0].find(",0)"), std::string::npos) << copies[0];  // no filter

  video.ReleaseDeviceObjects();
  EXPECT_EQ(fake.shared->liveDefaultPool, 0);
  video.Player->ChooseFormat();
  EXPECT_EQ(fake.shared->liveDefaultPool, 3);
  log.Clear();
  gNow += 40;
  EXPECT_TRUE(Paint());
  EXPECT_TRUE(log.Contains("video texture created"));
  EXPECT_EQ(fake.shared->liveDefaultPool, 4);
}

TEST_F(VideoFixture, SurfacesThatCannotBeCreatedLeaveTheVideoWithoutPicture) {
  AcceptOnly({D3DFMT_YUY2, D3DFMT_A8R8G8B8});
  fake.FailAlways("CreateOffscreenPlainSurface", D3DERR_OUTOFVIDEOMEMORY);
  ASSERT_TRUE(video.Open(WriteClip("n.ogg", CountingClip(10, false)).c_str(), 0));
  EXPECT_FALSE(log.Contains("MoviePlayer: using format"));
  EXPECT_TRUE(Paint());
  EXPECT_EQ(video.Player->CurrentFrame, nullptr);
  EXPECT_GT(fake.Count("ColorFill"), 0);  // the texture shows black
  fake.ClearFailures();
}

TEST_F(VideoFixture, NoFormatPassingTheChecksIsFatal) {
  const std::string path = WriteClip("f.ogg", CountingClip(3, false));
  AcceptOnly({});
  EXPECT_EXIT(video.Open(path.c_str(), 0), testing::ExitedWithCode(1), "Assertion");
}

// With the device layer: a lost device can only be reset once the video gave its objects back.
class VideoDeviceTest : public lark_test::DeviceTest {};

TEST_F(VideoDeviceTest, ResetReleasesTheVideoObjectsAndRemakesTheRing) {
  CreateDevice(true, 0, 0);
  ScratchDir dir("videoreset");
  std::vector<uint8_t> ogg = GenEncodeVideo(CountingClip(20, false));
  std::ofstream(dir.File("r.ogg"), std::ios::binary).write(reinterpret_cast<const char*>(ogg.data()), long(ogg.size()));
  sVideoCreate();
  ASSERT_TRUE(sVideo->Open(dir.File("r.ogg").c_str(), 0));
  GSMultiMtrl* m = nullptr;
  EXPECT_TRUE(sVideo->PaintToMaterial(&m, true, nullptr));
  ASSERT_NE(sVideo->VideoTexture->Texture, nullptr);
  EXPECT_STREQ(sVideo->VideoTexture->Name, "Video Texture");

  fake.device->Lose();
  fake.device->Restore();
  DeviceLostState = 1;
  log.Clear();
  CreateDevice(false, 0, 0);  // the fake refuses a reset while any default-pool object is alive
  EXPECT_EQ(DeviceLostState, 0);
  EXPECT_TRUE(log.Contains("*** Lost Device Reacquired\n"));
  EXPECT_TRUE(log.Contains("MoviePlayer: using format"));
  for (const auto& slot : sVideo->Player->Ring) EXPECT_NE(slot.Surface, nullptr);
  EXPECT_EQ(sVideo->VideoTexture->Texture, nullptr);
  log.Clear();
  EXPECT_TRUE(sVideo->PaintToMaterial(&m, true, nullptr));
  EXPECT_TRUE(log.Contains("sVideo_::PaintToMaterial(): video texture created\n"));

  sVideoDelete();
  EXPECT_EQ(sVideo, nullptr);
  EXPECT_EQ(sDXHooks.ChooseVideoFormat, nullptr);
}

TEST_F(VideoDeviceTest, TheMaterialDrawsTheVideoTextureWithTheSecondTextureInStageOne) {
  sInstallStateCacheHooks();
  CreateDevice(true, 0, 0);
  ScratchDir dir("videomtrl");
  std::vector<uint8_t> ogg = GenEncodeVideo(CountingClip(10, false));
  std::ofstream(dir.File("m.ogg"), std::ios::binary).write(reinterpret_cast<const char*>(ogg.data()), long(ogg.size()));
  sTexture mask;  // outlives the video that references it
  {
    sVideo_ video;
    ASSERT_TRUE(video.Open(dir.File("m.ogg").c_str(), 0));
    GSMultiMtrl* m = nullptr;
    ASSERT_TRUE(video.PaintToMaterial(&m, true, &mask));
    ASSERT_EQ(m, video.Material);
    EXPECT_EQ(m->Mode, 3u);
    EXPECT_EQ(m->StagePart->Layers.Tex[0], video.VideoTexture);
    EXPECT_EQ(m->StagePart->Layers.Tex[1], &mask);
    EXPECT_EQ(mask.RefCount, 2);
    SetMaterial(m);
    const lark_d3d9::DeviceState& st = fake.device->State();
    EXPECT_EQ(fake.device->Texture(0), video.VideoTexture->Texture);
    EXPECT_EQ(st.sampler[0][D3DSAMP_ADDRESSU], sU32(D3DTADDRESS_CLAMP));
    EXPECT_EQ(st.sampler[0][D3DSAMP_MIPFILTER], sU32(D3DTEXF_NONE));
    EXPECT_EQ(st.render[D3DRS_ALPHABLENDENABLE], 1u);
    EXPECT_EQ(st.render[D3DRS_SRCBLEND], sU32(D3DBLEND_SRCALPHA));
    EXPECT_EQ(st.render[D3DRS_DESTBLEND], sU32(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(st.stage[0][D3DTSS_COLOROP], sU32(D3DTOP_MODULATE));
    EXPECT_EQ(st.render[D3DRS_LIGHTING], 0u);
    // The next paint without a second texture clears the slot.
    ASSERT_TRUE(video.PaintToMaterial(&m, true, nullptr));
    EXPECT_EQ(m->StagePart->Layers.Tex[1], nullptr);
    EXPECT_EQ(mask.RefCount, 1);
    sMtrl = sMaterialState{};
  }
}

TEST(VideoSound, TheStreamClockAndTheDecodedSound) {
  FakeDirect3D9 fake;
  lark_test::TestSoundEngine engine;
  ScratchDir dir("videosound");
  sSoundEngine* previous = sSound;
  sSound = &*engine;
  GenVideoClip clip = CountingClip(25, true);
  const std::string path = dir.File("s.ogg");
  std::vector<uint8_t> ogg = GenEncodeVideo(clip);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(ogg.data()), long(ogg.size()));
  {
    LogCapture log;
    sVideo_ video;
    ASSERT_TRUE(video.Open(path.c_str(), 0x11));
    EXPECT_FALSE(log.Contains("NO_AUDIO"));
    EXPECT_TRUE(engine->StreamActive());
    EXPECT_EQ(engine->StreamRate(), 22050);
    // The clock follows the stream position, not the millisecond clock.
    MoviePlayer& p = *video.Player;
    const double t0 = p.Clock();
    DSoundMix(4410);  // the mixer runs at 44100 Hz
    EXPECT_NEAR(p.Clock() - t0, 0.1, 1.0 / 22050);
    video.Pause(true);
    DSoundMix(4410);
    EXPECT_NEAR(p.Clock() - t0, 0.1, 1.0 / 22050);
    video.Pause(false);

    // Sound: mono on both channels, scaled by the volume; silence after the end.
    std::vector<sS16> out(2 * 4096);
    p.DecodeAudio(out.data(), 4096);
    int peak = 0;
    for (size_t i = 0; i < out.size(); i += 2) {
      EXPECT_EQ(out[i], out[i + 1]);
      peak = std::max(peak, std::abs(int(out[i])));
    }
    EXPECT_GT(peak, 8000);
    EXPECT_LE(peak, 32760);
    video.SetVolume(0.0f);
    p.DecodeAudio(out.data(), 1024);
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 2048, [](sS16 s) { return s == 0; }));
    // A factor far beyond full level: both half-waves clip at their own sign.
    video.SetVolume(1.0e6f);
    p.DecodeAudio(out.data(), 1024);
    EXPECT_GT(std::count(out.begin(), out.begin() + 2048, sS16(32760)), 200);
    EXPECT_GT(std::count(out.begin(), out.begin() + 2048, sS16(-32760)), 200);
    video.SetVolume(1.0f);
    for (int i = 0; i < 20; i++) p.DecodeAudio(out.data(), 4096);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](sS16 s) { return s == 0; }));
    EXPECT_TRUE(p.VorbisEnded);
    EXPECT_TRUE(p.MoreData);  // the sound reads no further than its last packet: the rest is the picture's
    video.Stop();
    EXPECT_FALSE(engine->StreamActive());
  }
  {
    // Sound alone ends with its last packet.
    const std::vector<uint8_t> sound = SoundOnly(clip);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(sound.data()), long(sound.size()));
    LogCapture log;
    sVideo_ video;
    ASSERT_TRUE(video.Open(path.c_str(), 0x11));
    ASSERT_TRUE(log.Contains("- no video\n"));
    int paints = 0;
    for (GSMultiMtrl* m = nullptr; paints < 100 && video.PaintToMaterial(&m, true, nullptr); paints++) engine.Run(4410);
    EXPECT_GE(paints, 5);
    EXPECT_LT(paints, 100);
  }
  sSound = previous;
}

TEST(VideoSound, SoundThatCannotBeStreamedLeavesTheVideoOnTheMillisecondClock) {
  lark_test::TestSoundEngine engine;
  ScratchDir dir("videorate");
  sSoundEngine* previous = sSound;
  sSound = &*engine;
  const lark_win32::ClockFn previousClock = lark_win32::SetClock(FakeNow);
  const auto pages = GenOggPages(GenEncodeVideo(CountingClip(5, true)));
  // Rates from the Vorbis identification header outside what a stream buffer takes.
  for (uint32_t rate : {0xFFFFFFFFu, 0x7FFFFFFFu, 1u, 99u}) {
    auto p = pages;
    uint8_t* id = p[1].data() + 27 + p[1][26];
    for (int i = 0; i < 4; i++) id[12 + i] = uint8_t(rate >> (8 * i));
    const std::vector<uint8_t> bytes = Join(p);
    const std::string path = dir.File("r.ogg");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    LogCapture log;
    sVideo_ video;
    ASSERT_TRUE(video.Open(path.c_str(), 0x11)) << rate;
    EXPECT_FALSE(engine->StreamActive()) << rate;
    EXPECT_FALSE(video.Player->SoundPlayed) << rate;
    EXPECT_TRUE(log.Contains("MoviePlayer: ")) << rate << ": " << log.Text();
    const double t0 = video.Player->Clock();
    gNow += 250;
    EXPECT_NEAR(video.Player->Clock() - t0, 0.25, 1e-9) << rate;
  }
  lark_win32::SetClock(previousClock);
  sSound = previous;
}

TEST(VideoSound, SoundShorterThanThePictureLetsThePicturePlayToItsEnd) {
  FakeDirect3D9 fake;
  IDirect3DDevice9* dev = lark_test::MakeVideoDevice(fake);
  ASSERT_NE(dev, nullptr);
  lark_test::TestSoundEngine engine;
  ScratchDir dir("videoshort");
  sSoundEngine* previous = sSound;
  sSound = &*engine;
  GenVideoClip clip = CountingClip(50, false);
  clip.pcm = lark_test::Sine(clip.rate / 5, 1, 440.0f, 12000.0f, clip.rate);  // 0.2 s of the 2 s
  const std::vector<uint8_t> ogg = GenEncodeVideo(clip);
  const std::string path = dir.File("short.ogg");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(ogg.data()), long(ogg.size()));
  {
    LogCapture log;
    sVideo_ video;
    ASSERT_TRUE(video.Open(path.c_str(), 0x11));
    ASSERT_TRUE(video.Player->SoundPlayed);
    GSMultiMtrl* m = nullptr;
    int paints = 0;
    while (paints < 200 && video.PaintToMaterial(&m, true, nullptr)) {
      engine.Run(1764);  // 40 ms of the 44100 Hz mixer
      paints++;
    }
    EXPECT_EQ(video.Player->FramesDecoded, 50);
    EXPECT_GE(paints, 45);
  }
  sSound = previous;
  lark_test::ReleaseVideoDevice(dev);
}

TEST(VideoDataSet, IntroClipsOpenWithPictureAndSound) {
  ScratchDir dir("videodata");
  for (const std::string& name : GenVideoNames()) {
    std::vector<uint8_t> ogg = GenEncodeVideo(GenIntroClip(name));
    ASSERT_FALSE(ogg.empty()) << name;
    std::ofstream(dir.File(name), std::ios::binary).write(reinterpret_cast<const char*>(ogg.data()), long(ogg.size()));
    LogCapture log;
    sVideo_ video;
    ASSERT_TRUE(video.Open(dir.File(name).c_str(), 0x11)) << name;
    EXPECT_TRUE(log.Contains("- video: 64x48, 25.00 fps")) << name;
    EXPECT_TRUE(log.Contains("- audio: 22050Hz, 1 channels")) << name;
  }
}

}  // namespace
