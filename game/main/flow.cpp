// The application object's flow machine and its platform slots: steps, input codes, frames, the clock.
#include "base/_bitmap.hpp"
#include "base/_clock.hpp"
#include "base/_input.hpp"
#include "base/_util.hpp"
#include "base/render/device.hpp"
#include "base/render/frame.hpp"
#include "game/game.hpp"
#include "game/main.hpp"
#include "game/main/parts.hpp"
#include "game/netgame.hpp"

// Runs the application's flow machine. ChangeFlowState leaves the current flow, enters the one in
// flowRequest and repeats until no request is left. OnTick, OnKey and OnFrame pass their event to
// the object of the current flow and then call ChangeFlowState, so a handler asks for a change and
// the change happens after it has returned. While flowChanging is set, events are not passed on
// and a nested change does nothing.
sMain sTheMain;
// Still true while the first game's OnInit runs; ChangeFlowState clears it right after.
sBool firstGameSession = true;
sBool cardSwitchPending = true;

namespace {

// Null for the video flow as well, which the callers send to introVideo before they ask here.
sFlowObject* FlowObject(sMain& m, sInt state) {
  if (state == FLOW_MENU) return m.menuFlow;
  if (state == FLOW_GAME) return m.gameFlow;
  return nullptr;
}

}  // namespace

void sMain::ChangeFlowState() {
  // A handler run by the loop below may get here again; its request stays in flowRequest and the
  // outer loop picks it up.
  if (flowChanging) return;
  // Done even without a request, so a changed aspect setting takes effect on the next tick, key or
  // frame.
  CalcViewAspect(sMainAspectMode());
  if (flowRequest == -1) return;
  while (flowRequest != -1) {
    sInt previous = flowState;
    flowChanging = 1;
    switch (flowState) {
      case FLOW_GAME:
        PlayMusic(0);
        sLogFile("Game->OnExit....\n");
        if (gameFlow) gameFlow->OnExit();
        if (gameIsReplay) {
          sLogFile("System->Exit....\n");
          sQuit();
          return;  // flowChanging stays set: nothing is handed on any more
        }
        break;
      case FLOW_MENU:
        PlayMusic(0);
        if (menuFlow) menuFlow->OnExit();
        break;
      case FLOW_VIDEO:
        if (introVideo) introVideo->Stop();
        break;
      default:
        break;
    }
    sMainReleasePuzzleTexture();
    flowState = flowRequest;
    // Cleared before the entry code runs, so that a request made by the new flow's OnInit survives
    // and gives the loop another pass.
    flowRequest = -1;
    if (flowState < FLOW_GAME || flowState > FLOW_VIDEO) sFatal("sorry, unknown flowstate!");
    switch (flowState) {
      case FLOW_GAME:
        // DrawLoadingScreen lowers the flash by 96 a call, so the three calls below show it at
        // 255, 159 and 63 and leave it at 0.
        loadFlash = 255;
        BeginLoadingScreen(24, 2);
        for (sInt i = 0; i < 3; i++) DrawLoadingScreen();
        if (gameFlow) gameFlow->OnInit();
        firstGameSession = false;
        sLogFile("progress...\n");
        DrawLoadingScreen();
        sLogFile("pbaroff...\n");
        LogProgressOff();
        sLogFile("main changestate done.\n");
        break;
      case FLOW_MENU:
        // Coming from the videos, style 3 shows the main title; otherwise style 1 shows the
        // game-to-menu picture.
        BeginLoadingScreen(16, previous == FLOW_VIDEO ? 3 : 1);
        DrawLoadingScreen();
        DrawLoadingScreen();
        sLogFile("Menu->OnInit....\n");
        if (menuFlow) menuFlow->OnInit();
        DrawLoadingScreen();
        LogProgressOff();
        break;
      case FLOW_EXIT:
        sQuit();
        break;
      case FLOW_VIDEO:
        if (introVideo) introVideo->Start();
        break;
      default:
        break;
    }
    flowChanging = 0;
  }
}

// Marks the competition as broken off, then either ends the program after a quick jump or asks for
// the menu.
void sMain::LeaveGame(sGame& g) {
  g.quitRequest = 0;
  if (g.setup) g.setup->brokenOff = 1;
  if (quickJump) {
    sLogFile("Game left: quick jump ends\n");
    SetFlowState(FLOW_NONE);
    sQuit();
    return;
  }
  sLogFile("Game left: back to the menu\n");
  SetFlowState(FLOW_MENU);
}

void sMain::OnTick(sInt time, sInt step) {
  sU32 now = sGetTime();
  sU32 elapsed = now - lastStepTime;
  // The unsigned difference stays right when the clock wraps. The cap limits a long stall to 20
  // steps. Example: last time 1007 and now 1025 give (7 + 18) / 10 = 2 steps, for 1010 and 1020.
  if (elapsed > 200) elapsed = 200;
  // Steps are the multiples of 10 ms passed; counted from the low digits so that the clock's wrap gives none
  // too many.
  sInt steps = sInt((lastStepTime % 10 + elapsed) / 10);
  for (sInt i = 0; i < steps; i++) {
    if (!flowChanging) {
      if (flowState == FLOW_VIDEO) {
        if (introVideo) introVideo->OnTick(time, step);
      } else if (sFlowObject* f = FlowObject(*this, flowState)) {
        f->OnTick(time, step);
      }
    }
    // Inside the loop, so that a request made in one step is carried out before the next, and the
    // remaining steps go to the new flow.
    ChangeFlowState();
    for (sInt& t : padHoldTimers) t += step;
    padButtonsPrev = padButtons;
  }
  // The clock is read again, so time spent in the steps themselves is not made up by more steps on
  // the next call.
  lastStepTime = sGetTime();
}

// Code 0 reaches no handler but still lets a waiting flow change happen. The screenshot key goes
// to the flow first and is then handled here too.
void sMain::OnKey(sU32 code) {
  if (code != 0 && !flowChanging) {
    if (flowState == FLOW_VIDEO) {
      if (introVideo) introVideo->OnKey(code);
    } else if (sFlowObject* f = FlowObject(*this, flowState)) {
      f->OnKey(code);
    }
    if (code == sKEY_SCREENSHOT) {
      if (sBitmap* shot = GrabFrontBuffer()) {
        sChar name[64];
        sSPrintF(name, sizeof(name), "c:\\temp\\ski%04d.bmp", screenshotNo);
        if (!shot->Save(name)) sLog("screenshot %s could not be written\n", name);
        // The number moves on even when the file could not be written.
        screenshotNo++;
        shot->Release();
      }
    }
  }
  ChangeFlowState();
}

namespace {

// The session's post-processing passes over the finished scene: its copy into target 0, the glow passes and
// the blend back onto the back buffer. Whatever is drawn after them lies on top of the glow.
void RunPostProcessing(sGame& game) {
  sFxChain* chain = game.fxChain;
  if (!chain) return;
  chain->Begin(nullptr);
  chain->GetTexture(0);
  game.SetupFxChainColours();
  chain->CheckEnded();
  // The next layer lies behind the chain's passes. It is held at 255 because the layer has 8 bits:
  // 256 would wrap to 0 and sort in front.
  const sInt next = sFXCHAIN_FIRSTLAYER + chain->PassCount;
  sDL.Layer = sU8(next < 255 ? next : 255);
}

}  // namespace

void sMain::OnFrame() {
  sMainCountFrame();
  // Must come before PollInput: it updates the mouse, and PollInput reads this frame's
  // mouseClicked.
  DrawMouseTrail();
  PollInput();
  if (!flowChanging) {
    sMainDrawGameEffects();
    view.ClearFlags = flowState == FLOW_GAME ? 2 : 3;
    if (AddView(view, nullptr, nullptr, true)) {
      sMainBeginFonts();
      if (flowState == FLOW_VIDEO) {
        if (introVideo) introVideo->OnFrame();
      } else if (sFlowObject* f = FlowObject(*this, flowState)) {
        f->OnFrame();
      }
      if (flowState == FLOW_GAME && game && game->cockpit) {
        // The HUD and the frame's texts go into a view of their own after the scene and its glow.
        EndView();
        RunPostProcessing(*game);
        // A copy, so that the overlay's clear flags do not change the scene's view.
        sViewParams overlay = view;
        overlay.ClearFlags = 2;
        sAddPassView(overlay, nullptr);
        game->cockpit->DrawOverlay();
        sMainEndFrameBatches();
        sEndPassView();
      } else {
        // Without a cockpit the sprites and texts are flushed into the scene's own view, before
        // the post-processing passes.
        sMainEndFrameBatches();
        EndView();
        if (flowState == FLOW_GAME && game) RunPostProcessing(*game);
      }
      EndFrame();
    }
  }
  // Only after the frame is closed, because entering a flow draws loading screens with views and
  // frames of their own.
  ChangeFlowState();
  sInvalidateWindow(nullptr);
}

void sMain::OnTime(sU32) { sMainPollNetwork(1); }
