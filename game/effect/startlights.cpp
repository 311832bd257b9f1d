// The start gate's lights: the light mode follows the ready phase, and the gate's eight model slots are drawn
// at the start area, the post and the lamp board always, each lamp lit or dark by the mode.
#include "base/_effect.hpp"
#include "base/render/view.hpp"
#include "game/effect.hpp"
#include "game/effect/scenefx.hpp"
#include "game/main.hpp"
#include "game/physic.hpp"

namespace {

constexpr sF32 kPi = 3.14159265f;
constexpr sU32 kGateLightBase = 0x10a0;  // the session's selections of the eight slots
constexpr sInt kReadyGreenAfter = 5000;  // ms in the ready phase

}  // namespace

sBool sStartLightShown(sInt mode, sInt slot) {
  static const sU8 kShown[3][6] = {{1, 0, 0, 1, 0, 1}, {0, 1, 1, 0, 0, 1}, {0, 1, 0, 1, 1, 0}};
  if (slot < 0 || slot >= sSTART_LIGHT_SLOTS) return 0;
  if (slot < 2) return 1;
  return mode >= 0 && mode < 3 && kShown[mode][slot - 2];
}

void sEffect::DrawStartLights() {
  if (!game) return;
  if (game->state == STATE_READY) {
    const sPHYSIC* p = dynamic_cast<const sPHYSIC*>(physic);
    startLightMode = p && p->StateTimer > kReadyGreenAfter ? 2 : 1;
  }
  if (!game->gameModels || !scene) return;
  sMatrix3 rot;
  rot.FromEuler(0.75f * kPi, 0.0f, 0.0f);
  sView v;
  v.Init();
  v.SetCameraRecord(sTheMain.view, nullptr);
  v.SetWorldRotPos(rot, scene->start.gate);
  v.UpdateMatrices();
  for (sInt slot = 0; slot < sSTART_LIGHT_SLOTS; slot++) {
    if (!sStartLightShown(startLightMode, slot)) continue;
    if (sPart* chain = game->Sel(kGateLightBase + sU32(slot))) game->gameModels->DrawChain(&v, chain, 0x80000004);
  }
}
