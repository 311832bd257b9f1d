// The menu's per-step, per-key and per-frame entry points, the screen dispatcher and the quit box.
#include "base/_input.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/menu.hpp"
#include "game/menuelem.hpp"
#include "game/quiz.hpp"
#include "game/text.hpp"

namespace {

// A count-down in milliseconds that stops at 0.
void CountDown(sInt& timer, sInt delta) {
  timer -= delta;
  if (timer < 0) timer = 0;
}

// Entry i is the screen that sets sceneFlags[i]; OnFrame recomputes all five flags, so at most one
// is set.
constexpr sInt kSceneFlagScreens[5] = {4, 100, 94, 9, 38};

// The row of a screen; a number outside the table has no handlers.
const sMenu::ScreenRow& RowOf(sInt screen) {
  static const sMenu::ScreenRow kNone = {nullptr, nullptr, nullptr};
  return screen >= 0 && screen < sMENU_SCREEN_COUNT ? sMenu::screenTable[screen] : kNone;
}

}  // namespace

// Moves the volume by one step per call, independent of elapsed time. The sign of fadeStep tells
// the direction.
void sMenuQuizMusicStep() {
  sQuiz* q = sTheMain.menu ? sTheMain.menu->quiz : nullptr;
  if (!q || !q->fadeOn) return;
  q->fadeVolume += q->fadeStep;
  // Overshoot is cut to the target: from 0.95 with step 0.1 and target 1.0 the sum 1.05 becomes
  // 1.0 and the fade ends.
  if ((q->fadeStep >= 0.0f && q->fadeVolume >= q->fadeTarget) || (q->fadeStep < 0.0f && q->fadeVolume <= q->fadeTarget)) {
    q->fadeVolume = q->fadeTarget;
    q->fadeOn = 0;
  }
}

void sMenu::OnTick(sInt time, sInt delta) {
  if (elem) {
    elem->OnTick(time, delta);
    // The character wheel turns while a screen shows it.
    if (elem->arrowKeysTracked) elem->MoveCharWheel();
  }
  // The value -1 is kept as it is; CountDown would turn it into 0.
  if (menuTimer != -1 && menuTimer > 0) CountDown(menuTimer, delta);
  if (quizTimerOn) CountDown(quizTimer, delta);
  CountDown(hoverTimer, delta);
  CountDown(trainingTimer, delta);
  cycleTimer -= delta;
  // A long step is caught up in 40 ms pieces: with 40 left and a delta of 100 the timer goes to
  // -60, -20, 20 and the phase advances by two.
  while (cycleTimer < 0) {
    cycleTimer += 40;
    cyclePhase = (cyclePhase + 1) % 16;
  }
}

void sMenu::OnKey(sU32 code) {
  if (elem) elem->OnKey(code);
}

void sMenu::OnFrame() {
  if (!elem) return;  // OnInit took the tournament shortcut: the game flow follows
  sMain& m = sTheMain;
  // While the old screen fades out it gets no pad input and its sub-state is closed.
  if (elem->fadingOut) {
    screenSubState = 0;
    for (sInt i = 0; i < 8; i++) m.padHeld[i] = m.padPressed[i] = 0;
  }
  UpdateScreen();
  elem->OnFrame(currentScreen);
  elem->panelWide = 0;
  for (sInt i = 0; i < 5; i++) sceneFlags[i] = currentScreen == kSceneFlagScreens[i];

  // The quit box.
  if (screenSubState == 0 && !elem->fading && elem->mouseMode && m.mouseClicked) {
    sF32 x0 = sQUIT_BOX[0], x1 = sQUIT_BOX[2];
    // Only the x edges are converted; the y edges are compared as they stand.
    elem->ToScreen(x0, x1);
    if (m.cursorX >= x0 && m.cursorX <= x1 && m.cursorY >= sQUIT_BOX[1] && m.cursorY <= sQUIT_BOX[3])
      screenSubState = sMENU_QUIT_BOX;
  }
  if (screenSubState == sMENU_QUIT_BOX) {
    sChar16 question[256];
    sFormatTextArgs(question, 256, sGetText(117), sGetText(58));
    elem->MessageBox(sGetText(46), question, 0x300, 0, 0, -1.0f, -1.0f, -1.0f, -1.0f, 0.0f);
    // Any other answer leaves the sub-state set, so the box is drawn again in the next frame.
    if (elem->dialogAnswer == 0x200) {
      QuitAndSave();
    } else if (elem->dialogAnswer == 0x100) {
      screenSubState = 0;
      elem->ResetInput();
    }
  }
  DrawEventOverlay();
}

void sMenu::UpdateScreen() {
  sInputRecord pad = {};
  if (!sGetJoystickState(0, &pad)) {
    // noJoystick remembers the last result, so a message appears only on a change.
    if (noJoystick == 0) sLog("Joystick(s) removed!\n");
    noJoystick = 1;
  } else {
    if (noJoystick == 1) sLog("Joystick active!\n");
    noJoystick = 0;
  }
  if (nextScreen != currentScreen && !elem->fading) elem->StartFade();
  // The switch waits for the fade. The leave handler runs while currentScreen is still the old
  // screen, and nextScreen is read after it, so a change made there still counts.
  if (elem->fadeDone) {
    if (Handler leave = RowOf(currentScreen).leave) (this->*leave)();
    currentScreen = nextScreen;
    elem->fadeDone = 0;
    elem->restoreOnFadeEnd = 0;
    elem->registryOn = 1;
    if (Handler enter = RowOf(currentScreen).enter) (this->*enter)();
  }
  // Looked up after the switch, so a new screen gets its first tick in the same frame as its enter
  // handler.
  Handler tick = RowOf(currentScreen).tick;
  if (!tick) UnknownScreenTick();
  (this->*tick)();
  // Cleared after the tick, so the screen's handler can still see the change.
  elem->inputModeChanged = 0;
}

void sMenu::UnknownScreenTick() { sFatal("unknown menuscreen!"); }
