// Sound engine: the real stream thread on a running mixer, with a video-style user callback that takes its
// own lock inside the sound lock. tests/tsan/run.sh runs this program under ThreadSanitizer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <chrono>
#include <thread>

#include "base/media/sound.hpp"
#include "compat/dsound/dsound.hpp"
#include "compat/win32/threads.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/sound_fixture.hpp"
#include "tools/gen_sound.hpp"

namespace {

// Stands in for the video player: its decoder state is guarded by its own lock, which the fill callback
// takes while the sound thread holds the sound lock.
struct FakeVideo {
  CRITICAL_SECTION lock;
  sInt framesFed = 0;  // guarded by lock
  FakeVideo() { InitializeCriticalSection(&lock); }
  ~FakeVideo() { DeleteCriticalSection(&lock); }
};

void VideoFill(void* user, sS16* samples, sInt frames) {
  auto* v = static_cast<FakeVideo*>(user);
  EnterCriticalSection(&v->lock);
  for (sInt i = 0; i < frames * 2; i++) samples[i] = sS16((v->framesFed + i / 2) & 0xff);
  v->framesFed += frames;
  LeaveCriticalSection(&v->lock);
}

void ExpectInOrder(const std::string& text, std::initializer_list<const char*> parts) {
  size_t at = 0;
  for (const char* p : parts) {
    size_t found = text.find(p, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << p << "\nin:\n" << text;
    at = found + 1;
  }
}

void RunEngineWithThread(DSoundSink sink) {
  lark_test::LogCapture log;
  DSoundSetSink(sink, nullptr, true);
  sSoundEngine engine;
  engine.Start(nullptr, true);
  if (!engine.IsAvailable()) {
    engine.KillThread();
    DSoundSetSink(DSoundSink::Default);
    GTEST_SKIP() << "no audio device";
  }

  FakeVideo video;
  engine.SetStreamCallbackUser(VideoFill, &video, 44100, true);
  const sInt len = engine.StreamLength();
  sInt last = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  while (std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    engine.Signal();  // as the frame execution does before a present
    // The main thread's order: the sound lock first, then the video lock; never the other way round.
    SoundLock();
    EnterCriticalSection(&video.lock);
    LeaveCriticalSection(&video.lock);
    SoundUnlock();
    sInt pos = engine.GetStreamPosition();
    EXPECT_GE(pos, last);
    last = pos;
  }
  EXPECT_GT(last, 0);
  EnterCriticalSection(&video.lock);
  sInt fed = video.framesFed;
  LeaveCriticalSection(&video.lock);
  EXPECT_GT(fed, len);  // refilled beyond the pre-fill
  engine.SetStreamCallbackUser(nullptr, nullptr, 44100, false);

  // Music takes over the stream; a looping slot keeps playing on the thread.
  auto ogg = GenEncodeVorbis(lark_test::Sine(8820, 2, 441.0f, 8000.0f), 2, 44100, 0.2f);
  engine.OpenMusic(0, true, true, 44100);
  ASSERT_TRUE(engine.StartMusic(0, ogg.data(), sInt(ogg.size())));
  sInt start = engine.GetStreamPosition();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(engine.IsMusicPlaying(0));
  EXPECT_GT(engine.GetStreamPosition(), start);
  engine.SetMusicVolume(0, 30000);
  engine.PauseStream(true);
  engine.PauseStream(false);
  engine.CloseMusic(0);
  EXPECT_FALSE(engine.StreamActive());

  engine.KillThread();
  DSoundSetSink(DSoundSink::Default);
  ExpectInOrder(log.Text(), {"stream thread start\n", "Kill soundThread...\n", "stream thread exit\n",
                             "SoundThread killed!\n"});
}

TEST(SoundThread, FillsTheStreamOnARealTimeMixer) { RunEngineWithThread(DSoundSink::Null); }

TEST(SoundThread, FillsTheStreamOnTheSdlDevice) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);  // headless: SDL's dummy device pulls in real time
  RunEngineWithThread(DSoundSink::Sdl);
}

}  // namespace
