// Mouse, pad and the cursor with its trail.
#include "base/_input.hpp"
#include "game/main.hpp"
#include "game/main/parts.hpp"

// Turns raw mouse and pad state into the cursor, held flags and one-frame pressed flags that the
// flows read. Once a frame DrawMouseTrail updates the mouse and then PollInput the pad, each
// comparing with the state kept from the frame before. The function here makes pad values within
// 8192 of the centre 0 and stretches the rest by 8/7, so that 65536 stays 65536 and 40960 becomes
// 37449; 64-bit arithmetic keeps the product from overflowing.
sInt AxisDeadZone(sInt value) {
  sS64 a = (value < 0 ? -sS64(value) : sS64(value)) - 8192;
  if (a < 0) a = 0;
  sS64 r = a * 65536 / 57344;
  return sInt(value < 0 ? -r : r);
}

void sMain::ResetInput() {
  cursorTrailOn = 1;
  cursorTrailPos = 0;
  UpdateMouse();
  for (auto& p : cursorTrail) p[0] = cursorX, p[1] = cursorY;
  cursorX = cursorY = 0.0f;
  mouseDX = mouseDY = 0.0f;
  mouseHeld = mouseClicked = 0;
  mouseButtonsPrev = 0;
  padAxisX = padAxisY = 0;
  padButtons = padButtonsPrev = 0;
  for (sInt i = 0; i < sPAD_BUTTONS; i++) padHeld[i] = padPressed[i] = padHeldPrev[i] = 0;
  padButton8 = padRepeatFired = 0;
  // -1 stands for a direction that is not held.
  for (sInt& t : padHoldTimers) t = -1;
}

// Adds the mouse movement to the cursor. When the mouse cannot be read, the cursor stays and the
// buttons count as released.
void sMain::UpdateMouse() {
  sInputRecord r = {};
  sU32 buttons = 0;
  sF32 dx = 0.0f, dy = 0.0f;
  if (sGetMouseState(0, &r)) {
    buttons = sU32(r.Buttons) & 0x0F;
    dx = sF32(r.DeltaX);
    dy = sF32(r.DeltaY);
  }
  cursorX += dx;
  cursorY += dy;
  mouseDX = dx;
  mouseDY = dy;
  if (cursorX < 0.0f) cursorX = 0.0f;
  if (cursorY < 0.0f) cursorY = 0.0f;
  // Keeps the 24-unit cursor sprite on the 800 x 600 layout: at 775 its right edge is at 799.
  if (cursorX >= 776.0f) cursorX = 775.0f;
  if (cursorY >= 576.0f) cursorY = 575.0f;
  // A click needs all buttons up before; a second button pressed while one is held gives none.
  mouseClicked = mouseButtonsPrev == 0 && buttons != 0;
  mouseHeld = buttons != 0;
  mouseButtonsPrev = buttons;
}

void sMain::DrawMouseTrail() {
  // Runs even with the trail switched off, since clicks depend on it.
  UpdateMouse();
  if (!cursorTrailOn) return;
  cursorTrail[cursorTrailPos][0] = cursorX;
  cursorTrail[cursorTrailPos][1] = cursorY;
  for (sInt k = 0; k < sCURSOR_TRAIL; k++) {
    sInt j = (cursorTrailPos + k) % sCURSOR_TRAIL;
    // The newest point is opaque white. For the others k counts up from the oldest, and k * 128
    // shifted by 16 leaves k / 2 as alpha, so k = 4 gives 2.
    sU32 colour = j == cursorTrailPos ? 0xFFFFFFFFu : (sU32(k * 128) << 16) | 0x00FFFFFFu;
    sMainDrawSprite(0, cursorTrail[j][0], cursorTrail[j][1], cursorTrail[j][0] + 24.0f, cursorTrail[j][1] + 24.0f,
                    colour, 0.95f);
  }
  cursorTrailPos = (cursorTrailPos + 1) % sCURSOR_TRAIL;
}

void sMain::PollInput() {
  sInputRecord r = {};
  sU32 mask = 0;
  sInt x = 0, y = 0;
  // Without a joystick the mask and axes stay 0, which releases all buttons.
  if (sGetJoystickState(0, &r) && r.Kind == sINPUT_JOYSTICK) {
    mask = sU32(r.Buttons);
    x = r.X;
    y = r.Y;
  }
  padAxisX = AxisDeadZone(x);
  padAxisY = AxisDeadZone(y);
  padButtonsPrev = padButtons;
  // Confirm and buttons 1-3 and the in-game menu come from the options' masks, the directions from the hat.
  const sU32* padMasks = Options().pad;  // words 31-35
  padHeld[0] = (mask & padMasks[3]) != 0;
  padHeld[1] = (mask & padMasks[2]) != 0;
  padHeld[2] = (mask & padMasks[0]) != 0;
  padHeld[3] = (mask & padMasks[1]) != 0;
  for (sInt d = 0; d < 4; d++) padHeld[4 + d] = (mask >> (12 + d)) & 1;
  padHeld[8] = (mask & padMasks[4]) != 0;
  padHeld[9] = (mask >> 7) & 1;
  padHeld[10] = (mask >> 6) & 1;
  padButton8 = (mask >> 8) & 1;
  padButtons = mask;
  // Every pressed flag is refreshed in every frame, so that a pad press never counts twice; in a frame with a
  // mouse click confirm takes its held state.
  for (sInt i = 0; i < sPAD_BUTTONS; i++) padPressed[i] = padHeld[i] && !padHeldPrev[i];
  if (mouseClicked) padPressed[0] = padHeld[0];
  padRepeatFired = 0;
  for (sInt d = 0; d < 4; d++) {
    sInt& t = padHoldTimers[d];
    if (padPressed[4 + d]) t = 0;
    if (padHeld[4 + d])
      t += 1;
    else
      t = -1;
    // OnTick adds its step to these timers as well. Past 500 the direction counts as pressed in
    // every frame until it is let go.
    if (t > 500) {
      padPressed[4 + d] = 1;
      padRepeatFired = 1;
    }
  }
  // Last, because the pressed flags above compare with the previous frame's state.
  for (sInt i = 0; i < sPAD_BUTTONS; i++) padHeldPrev[i] = padHeld[i];
}
