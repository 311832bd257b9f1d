// Video player with the real sound thread: the thread decodes the sound and feeds pages while the main
// thread paints frames. tests/tsan/run.sh runs this program under ThreadSanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "base/media/sound.hpp"
#include "base/media/video.hpp"
#include "compat/d3d9/fake.hpp"
#include "compat/dsound/dsound.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/sound_fixture.hpp"
#include "tests/support/video_device.hpp"
#include "tools/gen_video.hpp"

namespace {

// Plays a generated clip for half a second against a running sound engine and checks that the
// stream clock advances and frames get decoded. The test puts its own engine behind the global
// sSound, opens the video from a scratch file, then paints and signals in a loop. Teardown goes
// inwards out: the video, the device, the global pointer, the engine thread and last the sink.
TEST(VideoThread, PlaysWithTheSoundThreadDecodingTheSound) {
  lark_test::LogCapture log;
  lark_test::ScratchDir dir("videothread");
  GenVideoClip clip = GenIntroClip("intro_kelvo_pc.ogg");
  std::vector<uint8_t> ogg = GenEncodeVideo(clip);
  const std::string path = dir.File("v.ogg");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(ogg.data()), long(ogg.size()));

  DSoundSetSink(DSoundSink::Null, nullptr, true);
  sSoundEngine engine;
  engine.Start(nullptr, true);
  if (!engine.IsAvailable()) {
    // The skip returns before sSound is replaced, so only the thread and the sink need undoing
    // here.
    engine.KillThread();
    DSoundSetSink(DSoundSink::Default);
    GTEST_SKIP() << "no audio device";
  }
  sSoundEngine* previous = sSound;
  sSound = &engine;
  lark_d3d9::FakeDirect3D9 fake;
  IDirect3DDevice9* dev = lark_test::MakeVideoDevice(fake);
  ASSERT_NE(dev, nullptr);
  {
    // The inner scope destroys the video while the device and the engine it played through still
    // exist.
    sVideo_ video;
    ASSERT_TRUE(video.Open(path.c_str(), 0x11));
    EXPECT_FALSE(log.Contains("NO_AUDIO"));
    // Taken after opening, so the later check does not assume a clock that starts at zero.
    const double start = video.Player->Clock();
    int frames = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < until) {
      GSMultiMtrl* m = nullptr;
      EXPECT_TRUE(video.PaintToMaterial(&m, true, nullptr));
      frames = video.Player->FramesDecoded;
      engine.Signal();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(video.Player->Clock(), start + 0.2);  // the stream clock ran
    EXPECT_GT(frames, 5);
    video.SetVolume(0.5f);
    video.Pause(true);
    video.Pause(false);
    video.Stop();
    EXPECT_FALSE(engine.StreamActive());
  }
  lark_test::ReleaseVideoDevice(dev);
  sSound = previous;
  engine.KillThread();
  DSoundSetSink(DSoundSink::Default);
}

}  // namespace
