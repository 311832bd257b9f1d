// The jumper preview of the menu, the stage camera, single scene objects drawn into the menu, and the mapping
// of a layout point into the scene.
//
// The menu's scene space looks along -z from the main view's camera: points of the presets and of the scene
// objects are given with negative depths. It is turned half a turn about the vertical axis into the
// renderer's space, whose cameras look along +z.
#include "base/_animation.hpp"
#include "base/_effect.hpp"
#include "base/_math.hpp"
#include "base/_start.hpp"
#include "base/_util.hpp"
#include "base/render/frame.hpp"
#include "base/render/material.hpp"
#include "base/render/view.hpp"
#include "game/main.hpp"
#include "game/menuelem.hpp"
#include "game/skijumper.hpp"
#include "game/texpuzzle.hpp"

namespace {

constexpr const sChar* kPreviewModelFile = "gfx/jumper/jumper2007_menu_pch.fin";
constexpr sF32 kPi = 3.14159265f;
// Scene units per metre of the jumper model (the presets place a jumper of about 84 units).
constexpr sF32 kPreviewUnit = 46.0f;
constexpr sInt kFrameMs = 40;
// The animations' frame ranges (frames of 40 ms): the idle loop, then the extras.
constexpr sInt kAnimFrames[5][2] = {{0, 60}, {60, 182}, {182, 278}, {278, 408}, {408, 472}};
// Light presets: the preview model, the background object, the other scene objects.
constexpr sInt kModelLights = 1, kBackgroundLights = 2, kSceneLights = 3;
// The draw band of the scene objects (just above the background picture, behind the widgets) and of the
// preview (in front of the widgets, behind the dialog's dimming).
constexpr sU8 kBackgroundPriority = 1;
constexpr sU8 kPreviewPriority = 40;

struct Preset {
  sF32 v[7];
  sU8 flags[4];
};
const Preset kPresets[12] = {
    {{45.0f, -40.0f, -160.0f, 1.0f, 0.88f, 0.0f, 0.0f}, {0, 1, 1, 1}},
    {{-15.6f, -21.1f, -196.1f, 1.0f, -0.04f, 0.53f, 0.56f}, {1, 0, 0, 0}},
    {{11.0f, -82.7f, -39.0f, 1.0f, 1.19f, 0.0f, 0.0f}, {0, 1, 0, 0}},
    {{8.6f, -82.7f, -30.5f, 1.0f, 0.66f, 0.0f, 0.0f}, {0, 1, 0, 0}},
    {{11.4f, -45.0f, -40.0f, 1.0f, 1.64f, 0.0f, 0.0f}, {1, 1, 1, 1}},
    {{18.3f, -9.4f, -66.0f, 1.0f, 1.07f, -0.01f, 0.0f}, {1, 1, 1, 1}},
    {{5.1f, -52.2f, -36.7f, 1.0f, -0.68f, 0.12f, 0.0f}, {1, 0, 0, 0}},
    {{2.0f, -13.8f, -2.8f, 1.0f, 0.31f, 0.0f, 0.0f}, {1, 1, 0, 0}},
    {{2.0f, -14.1f, -2.8f, 1.0f, 0.31f, 0.0f, 0.0f}, {1, 1, 0, 0}},
    {{9.2f, -81.8f, -34.5f, 1.0f, 0.41f, 0.0f, 0.0f}, {1, 1, 1, 1}},
    {{30.0f, -40.0f, -220.0f, 1.0f, 0.31f, 0.0f, 0.0f}, {1, 1, 1, 0}},
    {{37.1f, -39.7f, -213.7f, 1.0f, 0.31f, 0.0f, 0.0f}, {1, 1, 1, 0}},
};

struct CameraPreset {
  sF32 pos[3], target[3], angles[3], targetAngles[3];
  sBool moves;
};
const CameraPreset kCameraPresets[4] = {
    {{0, -2, -10}, {0, -2, -10}, {0, 1, 0}, {0, 2 * kPi + 1, 0}, true},
    {{0, -2, -10}, {2, -5, -10}, {0, 1, 0}, {3 * kPi, 2 * kPi + 1, kPi}, true},
    {{0, -2, -10}, {0, -2, -10}, {0, 1, 0}, {0, 1, 0}, false},
    {{-5, 10, -10}, {0, -2, -10}, {kPi, 2 * kPi, kPi}, {0, 1, 0}, true},
};

// The world matrix of a placement in the menu's scene space: scale, the three angles, the position, then the
// half turn into the renderer's space.
sMatrix SceneMatrix(const sF32* v, sF32 unit) {
  sMatrix3 rot;
  rot.FromEuler(v[4], v[5], v[6]);
  for (sInt r = 0; r < 3; r++)
    for (sInt c = 0; c < 3; c++) rot.m[r][c] *= v[3] * unit;
  sMatrix m;
  m.FromRotPos(rot, {v[0], v[1], v[2]});
  for (sInt r = 0; r < 4; r++) m.m[r][0] = -m.m[r][0], m.m[r][2] = -m.m[r][2];
  return m;
}

// A view of the main view's camera with a world matrix.
void MainView(sView& view, const sMatrix& world) {
  view.Init();
  view.SetCameraRecord(sTheMain.view, nullptr);
  view.SetWorldMatrix(world);
  view.UpdateMatrices();
}

// Front lights: a warm key light from the upper left of the camera, a cool fill from the right.
sLightSet FrontLights(sU32 ambient) {
  sLightSet s;
  s.Init();
  s.Ambient = ambient;
  s.LightColor[0] = 0xFFFFF2E0;
  s.LightDir[0] = {0.45f, -0.55f, 0.7f};
  s.LightColor[1] = 0xFF6080A8;
  s.LightDir[1] = {-0.7f, 0.1f, 0.7f};
  s.Prepare();
  return s;
}

sInt RandomCountdown() { return sInt(sRandomN(20)); }

}  // namespace

void sPreviewPlacement::Set(sF32 x, sF32 y, sF32 z, sF32 scale, sF32 yaw, sF32 pitch, sF32 roll, sU32 f) {
  const sF32 v[7] = {x, y, z, scale, yaw, pitch, roll};
  for (sInt i = 0; i < 7; i++) values[i] = v[i];
  flags[0] = sU8(f & 0xFF);
  flags[1] = sU8((f >> 8) & 0xFF);
  flags[2] = sU8((f >> 16) & 0xFF);
  flags[3] = sU8((f >> 24) & 0xFF);
}

void sPreviewPlacement::SetDefault() { Set(4.6f, -9.5f, -17.1f, 0.19f, 0.31f, 0.0f, 0.0f, 0x01010101u); }

void sMenuElem::CreatePreviewLights() {
  for (sInt p = 0; p < 12; p++) {
    for (sInt i = 0; i < 7; i++) previewRows[p].values[i] = kPresets[p].v[i];
    for (sInt i = 0; i < 4; i++) previewRows[p].flags[i] = kPresets[p].flags[i];
  }
  PreparePreviewLights();
}

void sMenuElem::PreparePreviewLights() {
  StorePreset(kModelLights, FrontLights(0xFF404850));
  StorePreset(kBackgroundLights, FrontLights(0xFF6A88B0));
  StorePreset(kSceneLights, FrontLights(0xFF505A68));
}

void sMenuElem::LoadPreviewModel() {
  sInt set = sTheMain.saveData.options.graphicsPreset;
  if (previewLookSet == set && previewModel) return;
  ReleasePreviewModel();
  previewLookSet = set;
  sObject* o = sTheBroker ? sTheBroker->LoadFile(kPreviewModelFile) : nullptr;
  if (o && o->GetClassId() != sCID_UBOP) {
    o->Release();
    o = nullptr;
  }
  sVERIFY(o);
  previewModel = new sSkiJumper(1);
  sBonePainter* model = static_cast<sBonePainter*>(o);
  previewModel->Model = model;
  previewModel->CopyModelKeys(false);
  if (sTexPuzzle* puzzle = sTheMain.texPuzzle) {
    if (model->PartCount > 0 && model->Parts[0].Material) puzzle->Attach(model->Parts[0].Material->Tex[0]);
  }
  for (sInt i = 0; i < model->PartCount; i++) model->Parts[i].GeoFlags |= 1;
  model->LightSel = sLIGHT_PRESET + kModelLights;
  for (sInt i = 0; i < model->PartCount; i++)
    if (model->Parts[i].Material) model->Parts[i].Material->PrepareTextures();
  if (sTexPuzzle* puzzle = sTheMain.texPuzzle) {
    previewModel->SetPlaceAndNumber(puzzle, 21, 12);
    previewModel->SetPlaceAndNumber(puzzle, 22, 12);
  }
}

void sMenuElem::ReleasePreviewModel() {
  if (!previewModel) return;
  if (sTheMain.texPuzzle) sTheMain.texPuzzle->ReleaseTexture();
  if (previewModel->Model) previewModel->Model->Release();
  previewModel->Model = nullptr;
  previewModel->Release();
  previewModel = nullptr;
}

void sMenuElem::SetPreviewJumper(sJumper* jumper, sInt preset, const sPreviewPlacement* placement,
                                 const sU8* switches) {
  if (jumper != previewJumper && !previewShown) previewNewJumper = 1;
  previewJumper = jumper;
  if (placement) {
    preset = 12;
    previewRows[12] = *placement;
    for (sInt i = 0; i < 7; i++) previewPlacement[i].value = previewPlacement[i].smooth = placement->values[i];
  }
  if (preset < 0 || preset > 12) preset = 0;
  previewPreset = preset;
  for (sInt i = 0; i < 5; i++) previewSwitches[i] = switches ? switches[i] : 0;
  animFrozen = previewRows[preset].flags[2] ? 0 : 1;
  animExtrasAllowed = previewRows[preset].flags[3];
  secondPreview = previewSwitches[0];
}

void sMenuElem::ClipPreviewRect(sF32 left, sF32 top, sF32 right, sF32 bottom) {
  const sF32 l = left - 5.0f, t = top - 5.0f, r = right + 5.0f, b = bottom + 5.0f;
  const sF32 quads[4][4] = {{0, 0, 800, t}, {0, b, 800, 600}, {0, t, l, b}, {r, t, 800, b}};
  for (const auto& q : quads)
    if (q[2] > q[0] && q[3] > q[1]) DrawSprite(2, q[0], q[1], q[2], q[3], 0x00000000, 0.000001f);
}

void sMenuElem::SetPreviewCamera(sInt duration, sInt preset) {
  if (preset < 1 || preset > 4) return;
  const CameraPreset& c = kCameraPresets[preset - 1];
  sF32 k = duration > 0 ? 1.0f / sF32(duration) : 1.0f;
  for (sInt i = 0; i < 3; i++) {
    cameraPos[i] = c.pos[i];
    cameraAngles[i] = c.angles[i];
    cameraTarget[i] = c.target[i];
    cameraAngleTarget[i] = c.targetAngles[i];
    cameraVelocity[i] = (c.target[i] - c.pos[i]) * k;
    cameraAngleVelocity[i] = (c.targetAngles[i] - c.angles[i]) * k;
  }
  cameraTime = duration;
  previewCameraMove = c.moves ? 1 : 0;
}

void sMenuElem::UpdatePreviewCamera(sInt delta) {
  if (!previewCameraMove) return;
  if (cameraTime > delta) {
    cameraTime -= delta;
    for (sInt i = 0; i < 3; i++) {
      cameraPos[i] += cameraVelocity[i] * sF32(delta);
      cameraAngles[i] += cameraAngleVelocity[i] * sF32(delta);
    }
    return;
  }
  for (sInt i = 0; i < 3; i++) cameraPos[i] = cameraTarget[i], cameraAngles[i] = cameraAngleTarget[i];
  cameraTime = 0;
  previewCameraMove = 0;
}

void sMenuElem::StepPreviewPose() {
  // The pose is evaluated at the animation frame when the model is drawn; a new jumper starts settled.
  previewNewJumper = 0;
}

void sMenuElem::StepPreviewAnimation(sInt delta) {
  if (!previewShown) {
    animIndex = 0;
    animTime = animFrame = 0;
    animCountdown = RandomCountdown();
    return;
  }
  sVERIFY(animIndex >= 0 && animIndex <= 4);
  animTime += delta;
  sInt end = kAnimFrames[animIndex][1] * kFrameMs;
  while (animTime > end) {
    sInt excess = animTime - end;
    sInt next = 0;
    if (animIndex == 0) {
      if (!animFrozen && --animCountdown <= 0) {
        animCountdown = RandomCountdown();
        if (animExtrasAllowed) next = sRandomN(2) ? 4 : 3;
      }
    }
    animIndex = next;
    sVERIFY(animIndex >= 0 && animIndex <= 4);
    animTime = kAnimFrames[animIndex][0] * kFrameMs + excess;
    end = kAnimFrames[animIndex][1] * kFrameMs;
  }
  if (!animFrozen) animFrame = animTime;
}

void sMenuElem::DrawModelInBox(sF32 x, sF32 y, sF32 z, sInt, sU32 drawFlags) {
  if (!sceneObjects || !boxObject) return;
  sMatrix3 turn, tilt, rot;
  turn.FromEuler(backgroundAngle, 0.0f, 0.0f);
  tilt.FromEuler(0.0f, -kPi / 8.0f, 0.0f);  // the near side down: the ring is seen from above
  rot.Mul(turn, tilt);
  sMatrix m;
  m.FromRotPos(rot, {x, y, z});
  for (sInt r = 0; r < 4; r++) m.m[r][0] = -m.m[r][0], m.m[r][2] = -m.m[r][2];
  sView view;
  MainView(view, m);
  sInt first = sDL.Count;
  sceneObjects->DrawChainEx(&view, boxObject, drawFlags);
  for (sInt i = first; i < sDL.Count; i++) sDL.Records[i].Priority = kBackgroundPriority;
}

void sMenuElem::ScreenToWorld(const sF32* point, sF32* out) {
  const sViewParams& v = sTheMain.view;
  const sF32 aspect = sGetAspect();
  const sF32 zx = v.ZoomX / aspect * (4.0f / 3.0f), zy = v.ZoomY * (4.0f / 3.0f);
  const sF32 d = point[2];
  const sF32 nx = point[0] / 400.0f - 1.0f, ny = 1.0f - point[1] / 300.0f;
  const sF32 c[3] = {nx * -d / zx, ny * -d / zy, d};
  for (sInt i = 0; i < 3; i++) out[i] = c[0] * v.Rot.m[0][i] + c[1] * v.Rot.m[1][i] + c[2] * v.Rot.m[2][i];
  out[1] *= aspect * 0.75f;
}

void sMenuElem::DrawPreview() {
  sJumper* jumper = previewJumper;
  previewJumper = nullptr;
  if (!jumper || (fading && previewPreset == 12) || !previewModel || !previewModel->Model) {
    previewShown = 0;
    return;
  }
  const sPreviewPlacement& row = previewRows[previewPreset];
  for (sInt i = 0; i < 7; i++) {
    previewPlacement[i].value = row.values[i];
    previewPlacement[i].smooth += (previewPlacement[i].value - previewPlacement[i].smooth) * 0.1f;
  }
  sInt ranking = jumper->GetInt(ATTR_RANKING_POS);
  sTexPuzzle* puzzle = sTheMain.texPuzzle;
  if (puzzle) {
    previewModel->SetPlaceAndNumber(puzzle, 22, ranking > 0 ? ranking : 71);
    previewModel->ApplyLook(puzzle, *jumper, false);
  }
  sF32 v[7];
  for (sInt i = 0; i < 7; i++) v[i] = previewPlacement[i].smooth;
  auto draw = [&](const sMatrix& world) {
    sView view;
    MainView(view, world);
    sInt first = sDL.Count;
    sSkiJumper::Pose pose;
    pose.Time = animFrame;
    previewModel->DrawBody(&view, pose, true, true, false, true);
    previewModel->DrawSkis(&view, &view, false);
    for (sInt i = first; i < sDL.Count; i++) sDL.Records[i].Priority = kPreviewPriority;
  };
  draw(SceneMatrix(v, kPreviewUnit));
  previewShown = 1;
  if (previewSwitches[0]) {
    const sF32 second[7] = {-70.0f, -39.0f, -220.0f, 1.0f, -0.8f, 0.0f, 0.0f};
    draw(SceneMatrix(second, kPreviewUnit));
  }
}

void sMenuDrawTurningChain(sPartTable* scene, sPart* chain, sF32 angle, sF32 x, sF32 y, sF32 z, sU32 light) {
  if (!scene || !chain) return;
  const sF32 v[7] = {x, y, z, 1.0f, angle, 0.0f, 0.0f};
  sView view;
  MainView(view, SceneMatrix(v, 1.0f));
  sInt first = sDL.Count;
  scene->DrawChain(&view, chain, light);
  for (sInt i = first; i < sDL.Count; i++) sDL.Records[i].Priority = kPreviewPriority;
}

void sMenuDrawStage(sMenuElem* elem) {
  if (!elem || !elem->sceneObjects || !elem->stageObject) return;
  // The stage camera moves the stage before the main camera: the stage stands at the camera's position,
  // turned by its angles (the second one about the vertical axis).
  sMatrix3 rot;
  rot.FromEuler(elem->cameraAngles[1], elem->cameraAngles[0], elem->cameraAngles[2]);
  sMatrix m;
  m.FromRotPos(rot, {elem->cameraPos[0], elem->cameraPos[1], elem->cameraPos[2]});
  for (sInt r = 0; r < 4; r++) m.m[r][0] = -m.m[r][0], m.m[r][2] = -m.m[r][2];
  sView view;
  MainView(view, m);
  sInt first = sDL.Count;
  elem->sceneObjects->DrawChainEx(&view, elem->stageObject, sLIGHT_PRESET + kBackgroundLights);
  for (sInt i = first; i < sDL.Count; i++) sDL.Records[i].Priority = kBackgroundPriority;
}
