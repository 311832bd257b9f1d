// The effect object's scene effects: what each reads of the session, the hill and the physics, when they are
// made, stepped and drawn.
#include "base/_effect.hpp"
#include "base/_object.hpp"
#include "base/_util.hpp"
#include "base/render/frame.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "base/sprite/sprite.hpp"
#include "game/effect.hpp"
#include "game/effect/hillpoints.hpp"
#include "game/effect/scenefx.hpp"
#include "game/game/options.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/physic.hpp"

namespace {

// Effect sheet materials.
constexpr sInt kLineMaterial = 0, kSprayMaterial = 7, kFlashMaterial = 8, kSmokeMaterial = 9;
constexpr sInt kGlowMaterial = 10, kWindsockMaterial = 14, kSnowMaterial = 15, kRainMaterial = 16;
constexpr sInt kRocketMaterial = 17, kParticleMaterial = 19, kFlagMaterial = 26;
constexpr sF32 kSunDistance = 600.0f;
// The session's game-object selections the dressing draws: the banner pole (its top at the anchor, also the
// flag poles' mast), the windsock's anemometer and mast, the four parts that swing at a flag pole's top.
constexpr sU32 kBannerPoleId = 0x101d, kAnemometerId = 0x101e, kWindsockMastId = 0x101f, kFlagPolePartId = 0x1019;
constexpr sF32 kMastHeight = 5.0f;
constexpr sU32 kSceneLight = 0x80000004;
// The start clock stands beside the start gate, on its side away from the track, turned towards the bar.
constexpr sF32 kClockSide = 0.7f, kClockTurn = -0.7853982f;
// How long a burst shakes the camera (ms).
constexpr sInt kShakeTime = 1750;
// The flare's sizes are full widths on a screen of the sun's distance; billboards take half widths.
constexpr sF32 kFlareScale = 0.12f;

sFxCamera Camera() {
  const sViewParams& v = sTheMain.view;
  return {v.Pos, v.Rot.GetRow(2)};
}

void DrawIdentity(sGeometry* geo, GSMultiMtrl* material) {
  sMatrix identity;
  identity.Identity();
  DrawGeometry(geo, material, &identity, 17);
}

// Camera-facing billboards, wound so that the effect materials, which cull back faces, show their fronts.
void Billboards(sGeometry* geo, GSMultiMtrl* material, const sBillboardVertex* items, sInt n) {
  if (n <= 0 || !geo || !material) return;
  sMatrix cam;
  GetViewMatrix(cam, 0);
  const sF32 uv[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  sVec3 right = cam.GetRow(0);
  right.Negate();
  geo->BeginDyn();
  geo->AddBillboardsAxes(items, n, uv, right, cam.GetRow(1));
  geo->EndDyn();
  DrawIdentity(geo, material);
}

// Draws a chain of the session's game objects at a pose.
void DrawModel(sGame* game, sPart* chain, const sMatrix3& rot, const sVec3& pos) {
  if (!chain || !game || !game->gameModels) return;
  sView v;
  v.Init();
  v.SetCameraRecord(sTheMain.view, nullptr);
  v.SetWorldRotPos(rot, pos);
  v.UpdateMatrices();
  game->gameModels->DrawChain(&v, chain, kSceneLight);
}

sMatrix3 Turned(sF32 yaw) {
  sMatrix3 m;
  m.FromEuler(yaw, 0.0f, 0.0f);
  return m;
}

sF32 Weather(const sGame* game) { return game && game->setup ? game->setup->Weather() : 0.0f; }
sF32 Temperature(const sGame* game) { return game && game->setup ? game->setup->Temperature() : 0.0f; }

constexpr sU32 kSkyPartId = 37009;

// Takes the hill's sky out of the general drawing for the session to draw: its materials blend the texture
// towards the vertex colour by the vertex alpha, without fog or alpha test, and every vertex gets the fog
// colour with alpha 255 minus the sky's fade, so the sky fades into the fog as the weather worsens.
void SetupSkyParts(sGame* game, const sSkyFog& sky) {
  sObject* model = game->level->SceneModel;
  if (!model || model->GetClassId() != sCID_USTP || game->skyParts) return;
  sPart* chain = static_cast<sPartTable*>(model)->Select(kSkyPartId, 0xFFFFFFFF);
  // A hill without a sky keeps drawing as it is.
  if (!chain) {
    sLog("effect: the hill has no sky parts\n");
    return;
  }
  const sU32 colour = sPackColor(sky.color, 255 - sky.skyAlpha);
  for (sPart* p = chain; p; p = p->Next) {
    if (GSMultiMtrl* m = p->Material) {
      m->Mode = 15;
      m->Flags = (m->Flags & ~sMF_FOG) | sMF_NOALPHATEST;
    }
    sGeometry* g = p->Geometry;
    if (!g || g->State != sGeometry::SYSTEM || !g->Verts || !(g->Format & sGF_DIFFUSE)) continue;
    const sInt stride = sVertexStride(g->Format);
    const sInt at = ((g->Format & sGF_RHW) ? 16 : 12) + ((g->Format & sGF_NORMAL) ? 12 : 0);
    sU8* v = static_cast<sU8*>(g->Verts);
    for (sInt i = 0; i < g->VertexCount; i++) sMemCopy(v + sS64(i) * stride + at, &colour, 4);
  }
  game->skyParts = chain;
}

sF32 Ground(void* ctx, const sVec3& p) {
  sGamePhysic* physic = static_cast<sGamePhysic*>(ctx);
  return physic ? physic->GroundHeight(p, 0) : p.y;
}

}  // namespace

sEffectScene::~sEffectScene() {
  SafeRelease(flakeGeometry);
  SafeRelease(lineGeometry);
  SafeRelease(bannerGeometry);
}

static GSMultiMtrl* SheetMaterial(sSpriteHandler* sheet, sInt k) {
  return sheet && k >= 0 && k < sheet->MatCount ? sheet->Mat[k] : nullptr;
}

// ---- lifecycle ----

void sEffect::InitScene() {
  ReleaseScene();
  scene = new sEffectScene;
  InitFireworks();
  InitPrecipitation();
  InitWeatherField();
  InitPuffs(sFX_PUFFS);
  // The dressing's draws start from the hill's own seed.
  dressRandom = 0x5EED0000u + sU32(game && game->setup ? game->setup->hill : 0);
  {
    DressingDraws own(dressRandom);
    InitSmokeSources();
  }
  InitSunFlare();
  {
    DressingDraws own(dressRandom);
    InitFlags();
    InitFlagPoles();
  }
  scene->windsock.Init();
  scene->windsockDone = windsockSteps;
  scene->bannerGeometry = new sGeometry;
  scene->boardRot.Identity();
  sInt at = 0;
  if (const sLevelKeyRecord* r = game && game->level ? game->level->FindNextObject(1, at) : nullptr) {
    scene->boardPos = r->Pos;
    scene->boardRot.FromEuler(r->Vec.x, r->Vec.y, r->Vec.z);
  }
  SetupSkyByWeather();
}

void sEffect::ReleaseScene() {
  if (!scene) return;
  ReleaseSunFlare();
  delete scene;
  scene = nullptr;
}

void sEffect::TickScene() {
  if (!scene) return;
  UpdateFireworks(10);
  UpdatePuffs();
  StepBanners();
  const sVec3 w = game && game->fxMan ? game->fxMan->Wind.Vec : sVec3{0, 0, 0};
  for (; scene->windsockDone < windsockSteps; scene->windsockDone++) scene->windsock.Step(w);
  scene->spin += w.Length();
  ShakeCamera(10);
}

// The fireworks' shake: the view the camera has just placed is turned a little, fading out with the timer.
void sEffect::ShakeCamera(sInt step) {
  sEffectScene& s = *scene;
  if (s.shakeTimer <= 0) return;
  s.shakeTimer -= step;
  if (s.shakeTimer <= 0) {
    s.shakeTimer = 0;
    s.shake = 0.0f;
    return;
  }
  if (!game || !game->camera) return;
  const sF32 a = s.shake * sF32(s.shakeTimer) / sF32(kShakeTime), t = sF32(s.shakeTimer);
  sMatrix3 jolt, rot;
  jolt.FromEuler(a * sSin(t * 0.061f), a * sSin(t * 0.047f + 1.0f), 0.0f);
  rot.Mul(jolt, sTheMain.view.Rot);
  sTheMain.view.Rot = rot;
}

void sEffect::DrawScene() {
  // Drawn into the frame's open view; without one the records would pile up undrawn.
  if (!scene || !effectSheet || !sViewIsOpen()) return;
  DrawFireworks();
  DrawPrecipitation();
  DrawWeatherField();
  DrawSmokeFlashes();
  if (game && game->bestDistance > 0.0f && !game->training) DrawDistanceLine(game->bestDistance, 0);
  DrawSunFlare();
  DrawBanners();
  DrawFlags();
  DrawFlagPoles();
  DrawWindsockPoles();
  DrawDisplayModels();
}

// ---- fireworks ----

void sEffect::InitFireworks() {
  scene->fireworksTimer = 4000.0f + sF32(sRandomN(1500));
  scene->field.Init();
  scene->field.material = SheetMaterial(effectSheet, kParticleMaterial);
  for (Rocket& r : scene->rockets) {
    r.Init(&scene->field);
    r.material = SheetMaterial(effectSheet, kRocketMaterial);
  }
}

void sEffect::UpdateFireworks(sInt step) {
  if (!game || !game->night || game->training || !game->level) return;
  const sFxCamera cam = Camera();
  const sVec3 ref = sHillGatePoint(*game->level, 2, game->startGate);
  const sF32 d = sfx::Sub(cam.pos, {ref.x, ref.y + 50.0f, 0.0f}).Length();
  const sF32 delay = 3.0f * sfx::Clamp(d - 100.0f, 0.0f, 3000.0f);
  if (scene->fireworksTimer > 6000.0f && game->fireworks) {
    const sInt more = sRandomN(4);
    for (sInt k = 0; k < sFX_ROCKETS && k <= more; k++) {
      const sF32 x = sRandomF(40.0f) - 20.0f, y = 50.0f + sRandomF(10.0f) - 5.0f, z = sRandomF(40.0f) - 20.0f;
      scene->rockets[k].Launch(sfx::Add(ref, {x, y, z}), sRandomN(100), delay);
    }
    scene->fireworksTimer = 1000.0f - sF32(sRandomN(2000));
  }
  const sVec3 w = game->fxMan ? game->fxMan->Wind.Vec : sVec3{0, 0, 0};
  scene->field.Step(w);
  const sInt volume = sfx::ClampI(sInt(0x10000 - 10.0f * delay), 0, 0x10000);
  sPHYSIC* phys = dynamic_cast<sPHYSIC*>(physic);
  for (Rocket& r : scene->rockets) {
    r.Step(w, cam);
    const sInt e = r.countdown + sInt(r.soundDelay / 10.0f);
    if (e == 0) {
      scene->shake += (r.power - 0.5f) * 0.05f;
      scene->shakeTimer = kShakeTime;
    }
    if (!phys) continue;
    if (e == 0) phys->PlaySample(r.power >= 1.0f ? 0x71 : 0x70, volume);
    if (e == -100) phys->PlaySample(0x73 + (sRandomN(100) >= 50 ? 2 : 0) + (r.power > 1.0f ? 1 : 0), volume);
    if (r.kind == 1 && e >= -420 && e <= -80 && e % 20 == 0 && sRandomN(100) < 50) phys->PlaySample(0x72, volume);
  }
  scene->fireworksTimer += sF32(step);
}

void sEffect::DrawFireworks() {
  if (!game || !game->night || game->training) return;
  scene->field.Draw();
  for (Rocket& r : scene->rockets) r.Draw();
}

// ---- precipitation ----

void sEffect::InitPrecipitation() {
  const sPrecipitationAmount a = sPrecipitationFor(Weather(game), Temperature(game), game && game->summer);
  scene->flakeCount = a.count;
  scene->flakeRain = a.rain;
  for (sInt i = 0; i < a.count; i++) {
    Flake& f = scene->flakes[i];
    f = Flake{};
    f.size = 0.045f + 0.15f * sRandomF(0.7f);
    f.fx = sRandom() << 5 | (sRandom() & 31);
    f.fz = sRandom() << 5 | (sRandom() & 31);
  }
  scene->flakeGeometry = new sGeometry;
  scene->camKnown = 0;
}

void sEffect::DrawPrecipitation() {
  sEffectScene& s = *scene;
  if (s.flakeCount <= 0) return;
  constexpr sInt kBox = 1 << 21, kHalf = 1 << 20;
  const sFxCamera cam = Camera();
  const sInt cx = sInt(cam.pos.x * 65536.0f), cz = sInt(cam.pos.z * 65536.0f);
  const sInt dx = s.camKnown ? cx - s.camFixX : 0, dz = s.camKnown ? cz - s.camFixZ : 0;
  s.camFixX = cx, s.camFixZ = cz;
  s.camKnown = 1;
  const sInt moved = (dx < 0 ? -dx : dx) / 16 + (dz < 0 ? -dz : dz) / 16;
  s.flakePhase += sfx::ClampI(300 + moved, 0, 2000);
  sPHYSIC* phys = dynamic_cast<sPHYSIC*>(physic);
  sInt n = 0;
  for (sInt i = 0; i < s.flakeCount; i++) {
    Flake& f = s.flakes[i];
    f.fx -= dx, f.fz -= dz;
    if (f.fx < 0 || f.fx >= kBox || f.fz < 0 || f.fz >= kBox || !f.landed) {
      f.fx &= kBox - 1, f.fz &= kBox - 1;
      f.pos = {cam.pos.x + sF32(f.fx - kHalf) / 65536.0f, 0.0f, cam.pos.z + sF32(f.fz - kHalf) / 65536.0f};
      f.pos.y = (physic ? physic->GroundHeight(f.pos, 0) : 0.0f) + 0.05f;
      const sF32 half = phys ? phys->GroundHalfWidth : 1.0e9f;
      f.landed = f.pos.z > -half && f.pos.z < half ? 1 : 2;  // 2: off the hill, hidden
    }
    if (f.landed != 1) continue;
    const sInt phase = s.flakePhase + 666 * i;
    if (!s.flakeRain) {
      const sInt sine = sFixSin(phase);
      if (sine < 0 || (phase & 0x10000)) continue;
      s.flakeVertices[n++].Set(f.pos, f.size, 0x80000000u | sU32(sfx::ClampI(sine / 512, 0, 255)) * 0x10101u);
    } else {
      const sInt sine = sFixSin(phase + 49152);
      if (sine < 0 || (phase & 0x8000)) continue;
      const sF32 size = sF32(0x10000 - sine) * 1e-5f * f.size;
      s.flakeVertices[n++].Set(f.pos, size, 0x80000000u | sU32(sfx::ClampI(sine / 256, 0, 255)) * 0x10101u);
    }
  }
  Billboards(s.flakeGeometry, SheetMaterial(effectSheet, s.flakeRain ? kRainMaterial : kSnowMaterial),
             s.flakeVertices, n);
}

void sEffect::InitWeatherField() {
  const sPrecipitationAmount a = sWeatherFieldFor(Weather(game), Temperature(game), game && game->summer);
  scene->weatherCount = a.count;
  scene->weatherRain = a.rain;
  if (a.count > 0) scene->weatherField.Init(a.count, a.rain);
  scene->lastCamera = Camera().pos;
}

void sEffect::DrawWeatherField() {
  sEffectScene& s = *scene;
  if (s.weatherCount <= 0) return;
  const sFxCamera cam = Camera();
  const sBool rain = s.weatherRain;
  s.weatherPhase += rain ? 0.1f : 0.004f;
  s.weatherOffset.AddScaled(sfx::Sub(cam.pos, s.lastCamera), -120.0f);
  s.lastCamera = cam.pos;
  const sF32 fall = rain ? 250000.0f : 800000.0f;
  const sVec3 centre = sfx::Add(cam.pos, sfx::Mul(cam.forward, 2.0f));
  const sF32 d = sfx::Sub(centre, cam.pos).Length();
  const sF32 fade = d <= 3.0f ? 1.0f : sfx::Clamp((50.0f - d) / 47.0f, 0.0f, 1.0f);
  sVec4 v[5];
  v[0].Set(0.8f, 0.8f, 0.85f, (rain ? 0.35f : 0.55f) * fade);
  v[1].Set(wind[0] * 2.0f * s.weatherPhase * fall * 0.1f, -s.weatherPhase * fall, wind[2] * 2.0f * s.weatherPhase * fall * 0.1f, 0);
  v[2].Set(s.weatherOffset.x * 2048.0f, s.weatherOffset.y * 2048.0f, s.weatherOffset.z * 2048.0f, 0);
  v[3].Set(centre.x, centre.y, centre.z, 0);
  v[4].Set(rain ? 1.0f : 1.6f, rain ? 20.0f : 1.6f, 0, 0);
  s.weatherField.Draw(0, v, 120, SheetMaterial(effectSheet, rain ? 5 : 4));
  v[0].w *= 0.6f;
  v[2].Set(v[2].x + 4096.0f, v[2].y + 1024.0f, v[2].z + 4096.0f, 0);
  s.weatherField.Draw(1, v, 121, SheetMaterial(effectSheet, rain ? 2 : 1));
}

// ---- puffs ----

void sEffect::InitPuffs(sInt count) {
  scene->puffs.Init(count);
  const sLevelData* level = game ? game->level : nullptr;
  scene->crowd = level ? level->Set1Pos : nullptr;
  scene->crowdCount = game && game->audience && level ? level->Set1Count : 0;
}

void sEffect::ResetPuffs() {
  if (scene) scene->puffs.Reset();
}

void sEffect::SpawnFlash() {
  if (scene->crowdCount <= 0 || !scene->crowd) return;
  Puff* p = scene->puffs.Take();
  if (!p) return;
  p->life = 10.0f;
  p->pos = scene->crowd[sRandomN(scene->crowdCount)];
  p->pos.y += 0.9f;
  p->vel = {0, 0, 0};
  p->size = (1.0f + sRandomF(1.0f)) * 7.0f;
  p->growth = -0.07f * p->size;
  p->kind = PUFF_FLASH;
}

void sEffect::SpawnSmoke(const sVec3& pos) {
  Puff* p = scene->puffs.Take();
  if (!p) return;
  p->life = (1.0f + 2.0f * sRandomF(1.0f)) * 200.0f;
  const sVec3 w = game && game->fxMan ? game->fxMan->Wind.Vec : sVec3{0, 0, 0};
  p->pos = pos;
  p->vel = sfx::Add({0, (1.0f + sRandomF(1.0f)) * 0.03f, 0}, sfx::Mul(w, 0.01f + 0.01f * sRandomF(1.0f)));
  p->size = (1.0f + sRandomF(1.0f)) * 0.4f;
  p->growth = p->size / p->life * 10.0f;
  p->kind = PUFF_SMOKE;
}

// What the spray reads of the physics; in the replay, the replayed frame's values and the time its state has
// been shown.
static sSprayInput SprayInput(sGame* game, sGamePhysic* physic, sInt stateClock, const sEffectScene& scene) {
  sSprayInput in;
  in.state = game ? game->state : 0;
  in.stateClock = stateClock;
  sPHYSIC* p = dynamic_cast<sPHYSIC*>(physic);
  if (!p) return in;
  const sBool replay = in.state == STATE_REPLAY;
  in.balance = p->Balance;
  in.inrunDistance = p->EdgeDistance;
  in.kmh = p->GetSpeedKmh();
  in.landingError = p->Crash;
  in.outrunTime = p->StateTimer;
  in.outrunSide = p->OutrunSide;
  in.ski = p->Pos;
  sVec3 travel = p->Velocity;
  if (replay) {
    const sJumpFrame& f = p->Played;
    in.state = f.State;
    in.balance = f.Balance;
    in.inrunDistance = f.EdgeDistance;
    in.kmh = f.SpeedKmh;
    in.landingError = f.Crash;
    in.outrunTime = scene.replayStateTime;
    in.ski = f.Pos;
    travel = f.Rot.GetRow(2);
  }
  travel.y = 0.0f;
  in.travel = travel.Length() > 0.0f ? sfx::Unit(travel) : sVec3{1, 0, 0};
  in.up = {0, 1, 0};
  in.side = sfx::Unit(sfx::Cross(in.up, in.travel));
  return in;
}

void sEffect::SpawnSpray(sF32 k, sF32 a, sF32 b) {
  sSpawnSpray(scene->puffs, SprayInput(game, physic, stateClock, *scene), k, a, b);
}

void sEffect::UpdatePuffs() {
  const sBool summer = game && game->summer;
  if (const sPHYSIC* p = game && game->state == STATE_REPLAY ? dynamic_cast<sPHYSIC*>(physic) : nullptr) {
    scene->replayStateTime = p->Played.State == scene->replayState ? scene->replayStateTime + 10 : 0;
    scene->replayState = p->Played.State;
  }
  if (!summer && game && game->state == STATE_REPLAY) {
    // A replay's spray leaves the session's draws as they were.
    DressingDraws own(dressRandom);
    sSpraySchedule(scene->puffs, SprayInput(game, physic, stateClock, *scene));
  } else if (!summer && game) {
    sSpraySchedule(scene->puffs, SprayInput(game, physic, stateClock, *scene));
  }
  scene->puffs.Step();
  DressingDraws own(dressRandom);
  sPHYSIC* p = dynamic_cast<sPHYSIC*>(physic);
  if (game && game->audience && game->night && scene->crowdCount > 30) {
    const sF32 along = p && p->Level ? p->GetProfilePos() : 0.0f;
    if (sRandomF(along + 1500.0f) > 1510.0f) SpawnFlash();
  }
  if (!summer)
    for (sInt i = 0; i < scene->smokeCount; i++)
      if (sRandomN(100) > 80) SpawnSmoke(scene->smokeSources[i]);
}

void sEffect::DrawSmokeFlashes() {
  PuffRing& r = scene->puffs;
  r.BuildVertices(game ? game->effectColour : 0xFFFFFF);
  Billboards(r.geometry[0], SheetMaterial(effectSheet, kSprayMaterial), r.spray, r.sprayCount);
  Billboards(r.geometry[1], SheetMaterial(effectSheet, kFlashMaterial), r.flashes, r.flashCount);
  Billboards(r.geometry[2], SheetMaterial(effectSheet, kSmokeMaterial), r.smoke, r.smokeCount);
}

void sEffect::InitSmokeSources() {
  const sLevelData* level = game ? game->level : nullptr;
  scene->smokeCount = 0;
  if (!level) return;
  const sLevelPointSet &first = sSmokePoints(*level, 0), &second = sSmokePoints(*level, 1);
  scene->smokeCount = sPickSmokeSources(first.Pos, first.Count, second.Pos, second.Count, scene->smokeSources);
}

// ---- distance line and sun flare ----

void sEffect::DrawDistanceLine(sF32 distance, sBool) {
  const sLevelData* level = game ? game->level : nullptr;
  if (!level || !scene->lineGeometry) {
    if (level && !scene->lineGeometry) scene->lineGeometry = new sGeometry;
    if (!level) return;
  }
  sVec3 a, b;
  if (!sDistanceLinePoints(level->Marks, level->MarkCount, distance, &a, &b)) return;
  // Across the hill: the profile's half width at the line.
  sF32 half = 10.0f;
  for (sInt i = 0; i + 1 < level->ProfileCount; i++)
    if (level->Profile[i].x <= a.x && a.x < level->Profile[i + 1].x) {
      half = level->Profile[i].z;
      break;
    }
  sBool passed = 0;
  if (physic && game && !game->training) {
    const sPhysicResult r = physic->Result();
    passed = !r.fall && r.values.distance > distance;
  }
  const sU32 c = passed ? 0x80808020 : 0x80003080;
  const sfx::GridVertex q[4] = {sfx::Vertex({a.x, a.y, -half}, c, 0, 0), sfx::Vertex({b.x, b.y, -half}, c, 1, 0),
                                sfx::Vertex({a.x, a.y, half}, c, 0, 1), sfx::Vertex({b.x, b.y, half}, c, 1, 1)};
  scene->lineGeometry->BeginDyn();
  scene->lineGeometry->AddQuads24(q, 1);
  scene->lineGeometry->EndDyn();
  DrawIdentity(scene->lineGeometry, SheetMaterial(effectSheet, kLineMaterial));
}

void sEffect::InitSunFlare() {
  const sLevelData* level = game ? game->level : nullptr;
  // The sun stands against the hill's light, far out; night hills have none.
  scene->sun = {0, 0, 0};
  if (level && game && !game->night && level->LightDir.y < 0.0f) scene->sun = sfx::Mul(level->LightDir, -kSunDistance);
  scene->sunEnabled = scene->sun.Length() > 0.0f;
  for (sGeometry*& g : scene->flareGeometry) g = new sGeometry;
}

void sEffect::DrawSunFlare() {
  sEffectScene& s = *scene;
  if (!s.sunEnabled) return;
  const sFxCamera cam = Camera();
  const sVec3 sunAt = sfx::Add(cam.pos, s.sun);
  sVec3 screen;
  if (!view.Project(sunAt, &screen)) {
    s.sunDistance = 1.0f;
    return;
  }
  const sF32 fx = (screen.x - view.CenterX) / view.HalfX, fy = (screen.y - view.CenterY) / view.HalfY;
  s.sunDistance = sSqrt(fx * fx + fy * fy);
  const sInt g = sSunFlareGrey(s.sunDistance, Weather(game));
  if (g <= 0) return;
  const sU32 c = 0xFF000000u | sU32(g) * 0x10101u;
  sBillboardVertex* v = s.flareVertices;
  v[0].Set(sunAt, 1.5f * s.sun.Length() * kFlareScale, c);
  Billboards(s.flareGeometry[0], SheetMaterial(effectSheet, kGlowMaterial), v, 1);
  const sVec3 P = sfx::Add(cam.pos, sfx::Mul(cam.forward, 500.0f));
  const sVec3 span = sfx::Sub(P, sunAt);
  const sF32 sizes[6] = {0.5f, 2.0f, -0.5f, 0.0f, 1.0f, -0.4f};
  // Flares i and i + 3 share geometry i + 1 and material 11 + i.
  for (sInt i = 0; i < 6; i++)
    v[1 + 2 * (i % 3) + i / 3].Set(sfx::Add(sunAt, sfx::Mul(span, 0.75f + 0.07f * sF32(i))), (80.0f * sizes[i] + 100.0f) * kFlareScale, c);
  for (sInt k = 0; k < 3; k++)
    Billboards(s.flareGeometry[k + 1], SheetMaterial(effectSheet, 11 + k), v + 1 + 2 * k, 2);
}

void sEffect::ReleaseSunFlare() {
  if (!scene) return;
  for (sGeometry*& g : scene->flareGeometry) SafeRelease(g);
}

// ---- dressing ----

void sEffect::StepBanners() {
  const sVec3 w = game && game->fxMan ? game->fxMan->Wind.Vec : sVec3{0, 0, 0};
  for (sInt i = 0; i < scene->bannerCount; i++) scene->banners[i].Step(w);
}

void sEffect::DrawBanners() {
  if (scene->bannerCount <= 0 || !scene->bannerGeometry || !game || !game->level) return;
  sfx::GridVertex v[Banner::Strips * Banner::Points];
  for (sInt i = 0; i < scene->bannerCount; i++) {
    Banner& b = scene->banners[i];
    if (!b.material) continue;
    b.BuildVertices(v, game->level->LightDir);
    scene->bannerGeometry->BeginDyn();
    scene->bannerGeometry->AddGrid24(v, Banner::Points, Banner::Strips, Banner::Points);
    scene->bannerGeometry->EndDyn();
    DrawIdentity(scene->bannerGeometry, b.material);
    sMatrix3 upright;
    upright.Identity();
    for (const sVec3& a : b.anchor) DrawModel(game, game->Sel(kBannerPoleId), upright, a);
  }
}

void sEffect::InitFlags() {
  scene->flagCount = 0;
  const sLevelData* level = game ? game->level : nullptr;
  if (!level || !game->audience || level->Set1Count < 48) return;
  const sOptions* opt = game->setup ? game->setup->options : nullptr;
  if (opt && !(sOptDetail(*opt) >= 0.1f)) return;
  const sVec3 ref = sHillGatePoint(*level, 2, game->startGate);
  const sInt stride = (level->Set1Count - 16) / 16;
  sInt at = sRandomN(16);
  const sU32 kind = level->SceneWords[8];
  for (sInt i = 0; i < sFX_FLAGS; i++, at += stride) {
    Flag& f = scene->flags[i];
    f.Init(level->Set1Pos[at % level->Set1Count], ref);
    f.material = SheetMaterial(effectSheet, kFlagMaterial + sInt(kind < 18 ? kind : 0));
  }
  scene->flagCount = sFX_FLAGS;
}

void sEffect::DrawFlags() {
  if (scene->flagCount <= 0 || !game || !game->level) return;
  const sLevelData& l = *game->level;
  const sU32 c1 = sPackColor({l.LightColor1.x, l.LightColor1.y, l.LightColor1.z}, 255);
  const sU32 c2 = sPackColor({l.LightColor2.x, l.LightColor2.y, l.LightColor2.z}, 255);
  const sVec3 w = {wind[0], wind[1], wind[2]};
  for (sInt i = 0; i < scene->flagCount; i++) scene->flags[i].Draw(sF32(frameClock), w, l.LightDir, c1, c2);
}

void sEffect::InitFlagPoles() {
  scene->poleCount = 0;
  const sLevelData* level = game ? game->level : nullptr;
  if (!level) return;
  const sLevelPointSet& list = sFlagPoleBases(*level);
  sVERIFY(list.Count < sFX_FLAGPOLES);
  // The parts swing at the mast's top.
  for (sInt i = 0; i < list.Count; i++) scene->poles[i].Init(list.Pos[i], {0, kMastHeight / 1200.0f, 0});
  scene->poleCount = list.Count;
}

void sEffect::DrawFlagPoles() {
  sMatrix3 upright;
  upright.Identity();
  for (sInt i = 0; i < scene->poleCount; i++) {
    FlagPole& f = scene->poles[i];
    f.Draw(sF32(frameClock));
    if (!game) continue;
    DrawModel(game, game->Sel(kBannerPoleId), upright, f.positions[0]);
    for (sInt k = 0; k < 4; k++) {
      sMatrix3 rot;
      sVec3 pos;
      f.parts[k].ToRotPos(&rot, &pos);
      DrawModel(game, game->Sel(kFlagPolePartId + sU32(k)), rot, pos);
    }
  }
}

void sEffect::DrawWindsockPoles() {
  const sInt state = game ? game->state : STATE_NONE;
  if (!(state >= STATE_NEXTJUMPER && state <= STATE_INRUN) && state != STATE_REPLAY) return;
  if (!game->level || !scene->windsock.geometry) return;
  const sLevelData& l = *game->level;
  DrawModel(game, game->Sel(kAnemometerId), Turned(0.05f * scene->spin), scene->windsock.place);
  DrawModel(game, game->Sel(kWindsockMastId), Turned(0.0f), scene->windsock.place);
  const sVec3 s1 = sfx::Add(sfx::Mul({l.LightColor1.x, l.LightColor1.y, l.LightColor1.z}, 0.5f), {0.3f, 0.3f, 0.3f});
  const sU32 c1 = sPackColor(s1, 255), c2 = sPackColor({l.LightColor2.x, l.LightColor2.y, l.LightColor2.z}, 255);
  sfx::GridVertex v[Windsock::Rings * Windsock::RingPoints];
  scene->windsock.BuildVertices(v, l.LightDir, c1, c2);
  sGeometry* g = scene->windsock.geometry;
  g->BeginDyn();
  g->AddGrid24(v, Windsock::RingPoints, Windsock::Rings, Windsock::RingPoints);
  g->EndDyn();
  DrawIdentity(g, SheetMaterial(effectSheet, kWindsockMaterial));
}

void sEffect::PlaceStartArea(sInt round, const sVec3& pos) {
  const sInt hill = game && game->setup ? game->setup->hill : 0;
  const sStartArea a = sPlaceStartArea(round, pos, hill, Ground, physic);
  if (!scene) return;
  scene->start = a;
  scene->startPlaced = 1;
  scene->windsock.place = a.windsock;
}

// The scoreboard at the hill's first key-1 record and the start clock beside the gate, each showing its
// display texture.
void sEffect::DrawDisplayModels() {
  if (!game) return;
  DrawModel(game, game->scoreboardModel, scene->boardRot, scene->boardPos);
  if (!scene->startPlaced) return;
  sVec3 at = sfx::Add(scene->start.gate, {0.0f, 0.0f, scene->start.gate.z < 0.0f ? -kClockSide : kClockSide});
  at.y = Ground(physic, at);
  DrawModel(game, game->startClockModel, Turned(kClockTurn), at);
}

void sEffect::SetupSkyByWeather() {
  const sLevelData* level = game ? game->level : nullptr;
  if (!level) return;
  const sF32 weather = Weather(game);
  const sVec3 c1 = sReduceLightColor({level->LightColor1.x, level->LightColor1.y, level->LightColor1.z});
  const sVec3 c2 = sReduceLightColor({level->LightColor2.x, level->LightColor2.y, level->LightColor2.z});
  scene->sky = sSkyFogByWeather(weather, level->Fog1.Start, level->Fog1.End, c1, c2);
  SetupSkyParts(game, scene->sky);
  if (weather < 0.5f) return;
  sViewParams& v = sTheMain.view;
  v.Fog = 1;
  v.FogColor = sPackColor(scene->sky.color, 255);
  v.FogStart = scene->sky.fogNear;
  v.FogEnd = scene->sky.fogFar;
}
