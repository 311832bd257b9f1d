#pragma once
// State the two halves of the sound engine share (samples and voices in sound.cpp; the stream thread and
// music in stream.cpp). Not part of the engine's interface.
#include <atomic>

#include "base/media/sound.hpp"
#include "compat/dsound/dsound.hpp"
#include "compat/win32/threads.hpp"

namespace sound_shared {

extern IDirectSound8* gDS;
extern IDirectSoundBuffer* gPrimary;
extern HANDLE gEvent;
extern std::atomic<sInt> gThreadState;  // 0 not running, 1 running, 2 stop requested
extern std::atomic<sInt> gWaitTime;

// Stops and forgets every music slot when the engine stops.
void ForgetMusic(sSoundEngine* engine);

}  // namespace sound_shared

// Entry of the stream thread (stream.cpp).
DWORD SoundThreadProc(void* engine);
