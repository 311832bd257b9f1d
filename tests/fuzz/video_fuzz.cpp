// libFuzzer target: videos (Ogg with Theora and Vorbis) opened from disk and played for a second and a half
// on the recording Direct3D device, the pictures painted into the video texture and the sound decoded as the
// stream's callback would take it. An input whose first byte is odd has its Ogg page checksums renewed
// (the byte is dropped), so that changes inside pages reach the decoders.
// fuzz-options: -max_len=32768
#include <vector>

#include "base/media/video.hpp"
#include "base/render/device.hpp"
#include "compat/d3d9/fake.hpp"
#include "compat/win32/clock.hpp"
#include "tests/fuzz/fuzz.hpp"
#include "tests/support/d3d9_params.hpp"
#include "tools/gen_video.hpp"

namespace {

DWORD gNow = 1000;
DWORD Now() { return gNow; }

struct Player {
  lark_d3d9::FakeDirect3D9 fake;
  sVideo_* video = nullptr;
  Player() {
    lark_win32::SetClock(Now);
    D3DPRESENT_PARAMETERS p = lark_test::WindowedParams(800, 600, D3DFMT_X8R8G8B8);
    IDirect3DDevice9* dev = nullptr;
    fake.CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &dev);
    sDX.D3D = &fake;
    sDX.Device = dev;
    video = new sVideo_;
  }
};

GenVideoClip Clip(int frames, bool sound) {
  GenVideoClip c;
  c.width = 32;
  c.height = 16;
  for (int i = 0; i < frames; i++) c.frames.push_back(GenFlatFrame(c.width, c.height, uint8_t(40 + 9 * i), 90, 160));
  if (sound) {
    c.pcm.resize(size_t(c.rate * frames / c.fpsNumerator));
    for (size_t i = 0; i < c.pcm.size(); i++) c.pcm[i] = int16_t((i * 613) % 16000 - 8000);
  }
  return c;
}

}  // namespace

// Seeds in both forms: as they are and for renewed checksums.
void SeedBoth(const std::string& name, std::vector<uint8_t> file) {
  file.insert(file.begin(), 0);
  lark_fuzz::Seed(name, file);
  file[0] = 1;
  lark_fuzz::Seed(name + "_renewed", file);
}

extern "C" void LarkFuzzSeeds() {
  SeedBoth("picture", GenEncodeVideo(Clip(6, false)));
  SeedBoth("picture_and_sound", GenEncodeVideo(Clip(5, true)));
  GenVideoClip offset = Clip(3, false);
  offset.picX = 2;
  offset.picY = 4;
  SeedBoth("offset", GenEncodeVideo(offset));
  for (const auto& f : lark_fuzz::DataSetFiles({"_pc.ogg"}))
    if (f.bytes.size() < 32768) SeedBoth(f.name, f.bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Player player;
  static std::vector<sS16> sound(2 * 2048);
  sVideo_& video = *player.video;
  if (size < 1) return 0;
  const std::vector<uint8_t> file =
      data[0] & 1 ? lark_fuzz::WithOggChecksums(data + 1, size - 1) : std::vector<uint8_t>(data + 1, data + size);
  const std::string path = lark_fuzz::WriteTemp(file.data(), file.size(), ".ogg");
  lark_fuzz::Refusable([&] {
    if (!video.Player->OpenOgg(path.c_str(), true)) return;
    video.Player->Start();
    for (int i = 0; i < 40; i++) {
      GSMultiMtrl* material = nullptr;
      if (!video.PaintToMaterial(&material, (i % 7) != 3, nullptr)) break;
      if (video.Player->VorbisHeaders) MoviePlayer::AudioCallback(video.Player, sound.data(), 1024);
      gNow += 37;
    }
  });
  video.Stop();
  player.fake.ClearCalls();
  return 0;
}
