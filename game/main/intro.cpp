// The intro videos before the menu, and the loading screen drawn while the menu or a game is built.
#include "base/_file.hpp"
#include "base/media/sound.hpp"
#include "base/media/video.hpp"
#include "base/render/device.hpp"
#include "base/render/frame.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "game/game.hpp"
#include "game/main.hpp"
#include "game/main/parts.hpp"
#include "game/netgame.hpp"

namespace {

// Plays the three intro videos in turn and draws the loading screen. For the videos, input only
// sets done; the next OnFrame then opens the following video or, after the third, asks for the
// menu. A loading screen starts with BeginLoadingScreen, advances by one step with each
// DrawLoadingScreen and ends with LogProgressOff, which makes further draw calls do nothing.
// loadSteps, loadProgress and loadFlash carry its state between those calls.
constexpr sInt kPictureBytes = 800 * 600 * 4;
// Indexed by ShowLoadPicture's number; the loading styles reach entries 2, 3 and 4.
const sChar* const kLoadPictures[] = {"kelvo_intro",    "quandrel_intro",      "maintitle_engl",   "menu2game_engl",
                                      "game2menu_engl", "maintitle_demo_engl", "maintitle_preview"};

void ResetLoadView(sViewParams* v) {
  v->Init();
  v->ClearColor = 0xFF000000;
  v->ClearFlags = 3;
}

void StopVideoSound() {
  if (!sSound) return;
  sSound->StopMusic(0);
  sSound->CloseMusic(0);
}

}  // namespace

// ---- intro videos ----

const sChar* sIntroVideo::VideoName(sInt index, sInt language) {
  switch (index) {
    case 0: return "intro_quandrel";
    case 1: return "intro_kelvo";
    // Language 0 takes the first of the two endings in reverse: "_de", and any other language
    // "_en".
    default: return language != 0 ? "larkfell_en" : "larkfell_de";
  }
}

sIntroVideo::~sIntroVideo() { Stop(); }

// Opens no video yet: with index -1 and done set, the first OnFrame steps to index 0 and plays
// that one.
void sIntroVideo::Start() {
  sMain& m = sTheMain;
  m.view.Init();
  m.view.ClearColor = 0xFF000000;
  m.view.ClearFlags = 3;
  playing = 0;
  index = -1;
  done = 1;
  if (sVideo) sVideo->Stop();
  material = nullptr;
  if (quad) quad->Release();
  quad = new sGeometry;
}

void sIntroVideo::Play(const sChar* name, sU8 loop) {
  loopFlag = loop;
  sSPrintF(fileName, sizeof(fileName), "%s_pc.ogg", name);
  sLog("intro video %s\n", fileName);
  if (sVideo) {
    sVideo->SetVolume(sTheMain.Options().pairs[4].value);  // word 9
    sVideo->Open(fileName, 17);
  }
  // CalcViewAspect writes the global viewAspect, so it is saved and put back; the video keeps the
  // result for mode 0 in its own aspect.
  sViewAspect own = viewAspect;
  CalcViewAspect(0);
  aspect[0] = viewAspect.scale;
  aspect[1] = viewAspect.offset;
  viewAspect = own;
  done = 0;
  playing = 1;
}

// A call either draws the current video's picture or, once done is set, moves on to the next.
void sIntroVideo::OnFrame() {
  sTheMain.cursorTrailOn = 0;
  if (!done) {
    // A missing player or a failed paint ends this video; the last picture, if there is one, is
    // still drawn in this frame.
    if (!sVideo || !sVideo->PaintToMaterial(&material, true, nullptr)) done = 1;
    if (!material || !quad) return;
    RECT r;
    sGetScreenRect(&r);
    sF32 width = sF32(r.right - r.left), height = sF32(r.bottom - r.top);
    sF32 left = 0.0f, right = width;
    sF32 scale = aspect[0];
    // Narrows the picture around the middle: width 800 and scale 0.75 give a shift of 100, so it
    // runs from 100 to 700. Scale 0 fills the full width.
    if (scale != 0.0f) {
      sF32 shift = (width - scale * width) / 2.0f;
      left = sF32(sInt(left * scale + shift));
      right = sF32(sInt(right * scale + shift));
    }
    struct {
      sF32 x, y, z;
      sU32 c;
      sF32 u, v;
    } q[4] = {{left, 0.0f, 0.0f, 0xFFFFFFFF, 0.00078125f, 0.0010416667f},
              {left, height, 0.0f, 0xFFFFFFFF, 0.00078125f, 0.99895835f},
              {right, 0.0f, 0.0f, 0xFFFFFFFF, 0.99921876f, 0.0010416667f},
              {right, height, 0.0f, 0xFFFFFFFF, 0.99921876f, 0.99895835f}};
    material->WordA = 127;
    material->Flags |= 8;
    quad->BeginDyn();
    quad->AddQuads24(q, 1);
    quad->EndDyn();
    DrawGeometry(quad, material, nullptr, 2);
    return;
  }
  index++;
  if (index >= 3) {
    StopVideoSound();
    // The change itself comes at the end of sMain::OnFrame, where leaving the video flow calls
    // Stop.
    sTheMain.SetFlowState(FLOW_MENU);
    sTheMain.view.ClearColor = 0xFF000000;
    return;
  }
  if (playing && sVideo) sVideo->Stop();
  Play(VideoName(index, sTheMain.Options().language), 0);
}

// Skips one video, not the whole intro, as the next OnFrame opens the one after it.
void sIntroVideo::OnTick(sInt, sInt) {
  const sMain& m = sTheMain;
  if (m.mouseClicked || m.padPressed[0] || m.padPressed[4]) done = 1;
}

void sIntroVideo::OnKey(sU32 code) {
  if (code == 27) done = 1;
}

// Called on leaving the flow and by the destructor. A second call finds playing cleared and quad
// null, so nothing is released twice.
void sIntroVideo::Stop() {
  if (playing) {
    if (sVideo) sVideo->Stop();
    StopVideoSound();
    playing = 0;
  }
  material = nullptr;
  sTheMain.view.ClearColor = 0xFF000000;
  sTheMain.view.ClearFlags = 3;
  if (quad) {
    quad->Release();
    quad = nullptr;
  }
}

// ---- loading screen ----

void sMain::BeginLoadingScreen(sInt steps, sInt style) {
  loadSteps = sF32(steps);
  loadStyle = style;
  loadProgress = 0.0f;
  if (!loadView) loadView = new sViewParams;
  ResetLoadView(loadView);
  // Two frames cleared to black go out before the picture is loaded; without a device the loop
  // does not run.
  for (sInt i = 0; i < 2 && sDX.Device; i++) {
    if (AddView(*loadView, nullptr, nullptr, true)) EndView();
    EndFrame();
  }
  static const sInt kPictureOfStyle[4] = {2, 4, 3, 2};
  // Style 2 gives picture 3, for example; a style outside 1 to 3 uses entry 0, the main title.
  ShowLoadPicture(kPictureOfStyle[style >= 1 && style <= 3 ? style : 0]);
}

void sMain::ShowLoadPicture(sInt number) {
  sChar name[128];
  sSPrintF(name, sizeof(name), "gfx/ramploadpic/%s_pch.raw", kLoadPictures[number >= 0 && number <= 6 ? number : 2]);
  sInt size = 0;
  sU8* pixels = sLoadFile(name, &size);
  // The file must hold exactly 800 x 600 pixels of 4 bytes, 1920000 bytes, with no header.
  sVERIFY(pixels && size == kPictureBytes);
  sSetBackgroundPicture(pixels, size);
  sFreeFile(pixels);
}

void sMain::DrawLoadingScreen() {
  // Also keeps the division below from dividing by zero.
  if (loadSteps == 0.0f) return;
  if (!loadView) loadView = new sViewParams;
  ResetLoadView(loadView);
  // Without a device (none made yet, or given up) the step is counted but nothing is presented.
  if (sDX.Device && AddView(*loadView, nullptr, nullptr, true)) {
    sDrawBackgroundPicture(viewAspect.scale);
    sMainBeginFonts();
    sMainDrawLoadingText();
    // Taken before this step is counted, so the first call gives 0, for which the bar still lights
    // one of its ten segments. Extra steps are held at a full bar.
    sF32 f = loadProgress / loadSteps;
    DrawLoadingBar(f < 1.0f ? f : 1.0f, 200.0f, 532.0f);
    if (loadStyle == 2) DrawHillInfo();
    if (loadFlash > 0) {
      sMainDrawFlash(loadFlash);
      // Goes to 0 from 96 downwards, since the 8-bit value would otherwise wrap round to a bright
      // flash.
      loadFlash = loadFlash > 96 ? sU8(loadFlash - 96) : 0;
    }
    sMainEndFrameBatches();
    EndView();
    EndFrame();
  }
  loadProgress += 1.0f;
  // Loading runs inside one ChangeFlowState call, so each step polls the network itself.
  sMainPollNetwork(0);
}

void sMain::LogProgressOff() {
  sLog("PBarOFF: %f / %f ticks\n", loadProgress, loadSteps);
  // Switches the loading screen off until the next BeginLoadingScreen.
  loadSteps = 0.0f;
  sUseBackgroundPicture(nullptr);
}

void sMain::DrawHillInfo() {
  // The hill panel needs the game session's hill and the front end's hill table; it joins with the game
  // session.
}
