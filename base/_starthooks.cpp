// Where start-up and the main window reach the other subsystems. A subsystem plugs in by setting its entries
// here; an entry left null is skipped (the subsystem is not built yet, or the program runs without it).
#include "base/_start.hpp"

#include "base/render/device.hpp"
#include "base/render/frame.hpp"
#include "base/_file.hpp"
#include "base/_input.hpp"
#include "base/_math.hpp"
#include "base/_model.hpp"
#include "base/_object.hpp"
#include "base/media/sound.hpp"
#include "base/media/video.hpp"

sStartHooks sDefaultStartHooks() {
  sStartHooks h = {};
  // Base runtime: math tables, installation folder, packfiles, broker.
  h.MathInit = sMathInit;
  h.SetInstallDir = sSetInstallDir;
  h.ClosePakFiles = sClosePakFiles;
  h.CreateBroker = [] { new sBroker; };
  h.AddClass = [](sObject* prototype) { sTheBroker->AddClass(prototype); };
  h.RegisterMesh = [] { sTheBroker->AddClass(new sMesh); };
  h.DestroyBroker = [] { delete sTheBroker; };
  // Renderer and Direct3D device.
  h.CreateRenderer = nullptr;
  h.FreeRenderer = nullptr;
  h.CreateDevice = CreateDevice;
  h.TestCooperativeLevel = DXTestCooperativeLevel;
  h.DXExit = DXExit;
  h.CountStep = CountFrameStep;
  // Sound engine and video player.
  h.CreateSoundEngine = sSoundCreateEngine;
  h.SoundExists = sSoundExists;
  h.StartSound = sSoundStartEngine;
  h.KillSoundThread = sSoundKillThread;
  h.DeleteSoundEngine = sSoundDeleteEngine;
  h.PauseStream = sSoundPauseStream;
  h.RestoreSoundBuffers = sSoundRestoreBuffers;
  h.CreateVideo = sVideoCreate;
  h.PauseVideo = sVideoPause;
  h.DeleteVideo = sVideoDelete;
  // DirectInput.
  h.InitInput = sInitInput;
  h.ExitInput = sExitInput;
  h.PollKeyboard = sPollKeyboard;
  return h;
}

sStartHooks sHooks = sDefaultStartHooks();
