// The audience: spectators placed and coloured from their spawn records, eight poses of a skinned figure
// rendered into the cells of a billboard texture, the crowd drawn as billboards.
#include "base/fx/audience.hpp"

#include "base/_util.hpp"
#include "base/bone/painter.hpp"
#include "base/render/frame.hpp"
#include "base/render/immediate.hpp"

namespace {
const sU32 kBoneIds[8] = {0xF101, 0xF220, 0xF320, 0xF410, 0xF510, 0xF211, 0xF311, 0xF002};
constexpr sInt kSequenceClass = 40960;
// The render zoom at which a spectator of the base size 1.5 keeps its size on its billboard: the camera's
// distance over that size.
constexpr sF32 kBaseZoom = 3.2f / 1.5f;
}  // namespace

sFxAudience::sFxAudience(const sChar* script) {
  if (script) {
    sInt n = sStrLen(script);
    if (n > 255) n = 255;
    sMemCopy(ScriptName, script, n);
    ScriptName[n] = 0;
  }
}

sFxAudience::~sFxAudience() { delete Billboards; }

// The 4 x 2 atlas: cell k at left (k & 3) / 4, top (k & 4) / 8.
void sFxAudience::SetCell(sBillboardVertex& v, sInt cell) {
  v.DU = sF32(cell & 3) * 0.25f;
  v.DV = sF32(cell & 4) * 0.125f;
}

sBool sFxAudience::Init() {
  if (keepFraction == 0) return false;
  InstanceCount = Manager->FindInSets(spawnId, &Instances);
  if (InstanceCount == 0 || !Instances) return false;
  for (sInt i = 0; i < InstanceCount; i++) {
    sBillboardVertex& it = Instances[i];
    const sU32 c = it.Color;
    const sInt b = sInt((2 * ((c >> 16) & 0xFF) + 7 * ((c >> 8) & 0xFF) + (c & 0xFF)) / 10);
    sInt v = sRandomN(32) + (b - 20) * 2;
    v = v < 0 ? 0 : (v > 255 ? 255 : v);
    const sU32 col = sColorScale(0x909090, v) | 0xFF000000;
    const sF32 size = sRandomF(sizeSpread) + sizeBase;
    sVec3 pos = it.Pos;
    pos.y += 0.6f * size;
    it.Set(pos, sKeepLowBits(size, it.Size), col);
    SetCell(it, sRandomN(8));
  }
  InstanceCount = sThinInstances(Instances, InstanceCount, keepFraction);
  if (!Billboards) Billboards = new sBillboardSet;
  Billboards->Init(InstanceCount, 4096, 1536.0f, 0.75f);
  switch (resolution) {
    case 0:
      Billboards->CreateTargets(256, 256, 5, 2, TextureParam, 4, 2, TextureFlag != 0);
      break;
    case 1:
      Billboards->CreateTargets(512, 512, 6, 2, TextureParam, 4, 2, TextureFlag != 0);
      break;
    case 2:
      Billboards->CreateTargets(1024, 1024, 7, 2, TextureParam, 4, 2, TextureFlag != 0);
      break;
    default:
      sFatal("FXMAN_AUDIENCE: unknown audience resolution!\n");
  }
  for (sInt i = 0; i < 8; i++) {
    const sInt slot = Manager->FindMeshSlot(meshIdBase + sU32(i));
    if (!slot) sFatal("FxMan->GetMesh(0x%08x): mesh not found!\n", meshIdBase + sU32(i));
    if (i == 0) FirstSlot = slot;
  }
  Script.Load(ScriptName);
  for (sAnimCursor& c : Cursors) Script.PickGroup(&c, kSequenceClass, -1, 0.25f);
  sVERIFY(FirstSlot > 0 && FirstSlot < Manager->MeshCount);
  sBonePainter* painter = Manager->MeshEntry(FirstSlot).Painter;
  for (sInt k = 0; k < 8; k++) Bones[k] = painter ? painter->FindBone(kBoneIds[k]) : -1;
  for (auto& e : Extent) e[0] = e[1] = 0.0f;
  Ready = true;
  Spare11();
  return true;
}

void sFxAudience::Tick(sInt step) {
  for (sInt& p : Pending) p += step;
  Ready = true;
}

void sFxAudience::Draw() {
  if (InstanceCount < 11) {
    Ready = false;
    return;
  }
  if (!Billboards || !Billboards->HasTexture()) return;
  const sFxMeshEntry& entry = Manager->MeshEntry(FirstSlot);
  sBonePainter* painter = entry.Painter;
  if (!painter) return;
  const sViewParams scene = *Manager->CameraRecord();
  sViewParams rc = scene;
  const sVec3 dir = {scene.Rot.m[2][0], scene.Rot.m[2][1], scene.Rot.m[2][2]};
  // The figure's middle (half its 1.8 height above the feet) in the middle of the cell.
  rc.Pos = sVec3{-3.2f * dir.x, -3.2f * dir.y + 0.9f, -3.2f * dir.z};
  rc.Viewport[0] = rc.Viewport[1] = 0.0f;
  rc.Viewport[2] = rc.Viewport[3] = 1.0f;
  rc.Fog = 0;
  // As for the trees, the zoom that fills a cell with the posed figure (plus the margins' 0.12) goes with
  // billboards shrunk by the same margins, so that a figure keeps its size in the world.
  rc.ZoomX = kBaseZoom / (1.0f - Margin[0]);
  rc.ZoomY = kBaseZoom / (1.0f - Margin[1]);
  rc.ClearFlags = 3;
  rc.ClearColor = 0x00404040;

  // How the poses face.
  sMatrix3 facing;
  facing.Identity();
  auto along = [&](sVec3 f) {
    f.y = 0.0f;
    const sF32 l = sSqrt(f.x * f.x + f.z * f.z);
    if (l <= 0.0f) return;
    f.x /= l, f.z /= l;
    facing.m[2][0] = f.x, facing.m[2][1] = 0.0f, facing.m[2][2] = f.z;
    facing.m[0][0] = f.z, facing.m[0][1] = 0.0f, facing.m[0][2] = -f.x;
    facing.m[1][0] = 0.0f, facing.m[1][1] = 1.0f, facing.m[1][2] = 0.0f;
  };
  switch (look) {
    case 0: along(sVec3{lookTarget[0], lookTarget[1], lookTarget[2]}); break;
    case 1: {
      const sF32 d = lookTarget[0] * dir.x + lookTarget[2] * dir.z;
      facing.FromEuler(1.5707964f - (d < 0.0f ? -1.0f : 1.0f), 0.0f, 0.0f);
      break;
    }
    case 2: along(dir); break;
    case 3: along(sVec3{-dir.x, -dir.y, -dir.z}); break;
    case 4: break;
    case 5: break;  // per pose below
    default: sFatal("FXMAN_AUDIENCE: unknown audience look!\n");
  }

  const sU32 light = painter->LightSel;
  painter->LightSel = lightSelection;
  sF32 worst[2] = {1.0f, 1.0f};
  for (sInt i = 0; i < 8; i++) {
    const sBool due = Redraw || (refreshPeriod <= 1) || ((Frame % refreshPeriod + i) % refreshPeriod) == 0;
    if (!due) continue;
    sViewParams cell = rc;
    cell.Viewport[0] = sF32(i & 3) * 0.25f;
    cell.Viewport[1] = sF32(i & 4) * 0.125f;
    cell.Viewport[2] = cell.Viewport[0] + 0.25f;
    cell.Viewport[3] = cell.Viewport[1] + 0.5f;
    const sInt t = Script.Advance(&Cursors[i], Pending[i]);
    Pending[i] = 0;
    sMatrix world;
    world.Identity();
    sMatrix3 rot = facing;
    if (look == 5) {
      const sInt a = i * 65536 / 8;
      const sF32 s = sF32(sFixSin(a)) / 65536.0f, c = sF32(sFixCos(a)) / 65536.0f;
      rot.Identity();
      rot.m[0][0] = c, rot.m[0][2] = -s, rot.m[2][0] = s, rot.m[2][2] = c;
    }
    for (sInt r = 0; r < 3; r++)
      for (sInt k = 0; k < 3; k++) world.m[r][k] = rot.m[r][k];
    painter->EvalAnimation(t, painter->PosScale, t, nullptr);
    if (!sAddPassView(cell, Billboards->LevelTex[0])) continue;
    Manager->SetCameraRecord(&cell);
    sView& v = Manager->View;
    v.SetWorldMatrix(world);
    v.UpdateMatrices();
    painter->Render(&v, meshIdBase + sU32(i), false, nullptr, -1);
    // The margins from the eight bones' projected positions.
    sF32 ex = 0.0f, ey = 0.0f;
    for (sInt b : Bones) {
      if (b < 0) continue;
      sMatrix bm;
      painter->GetBoneMatrix(b, bm);
      sVec3 s;
      if (!v.Project(sVec3{bm.m[3][0], bm.m[3][1], bm.m[3][2]}, &s)) continue;
      const sF32 px = (s.x - cell.Viewport[0]) / 0.25f, py = (s.y - cell.Viewport[1]) / 0.5f;
      ex = sFabs(px - 0.5f) > ex ? sFabs(px - 0.5f) : ex;
      ey = sFabs(py - 0.5f) > ey ? sFabs(py - 0.5f) : ey;
    }
    // Kept as at the base zoom, which the margins are measured against.
    Extent[i][0] = ex * kBaseZoom / cell.ZoomX;
    Extent[i][1] = ey * kBaseZoom / cell.ZoomY;
    sEndPassView();
  }
  painter->LightSel = light;
  for (const auto& e : Extent)
    for (sInt k = 0; k < 2; k++) {
      sF32 m = 2.0f * e[k] + 0.12f;
      m = m < 0.0f ? 0.0f : (m > 1.0f ? 1.0f : m);
      m = 1.0f - m;
      worst[k] = m < worst[k] ? m : worst[k];
    }
  Margin[0] = worst[0];
  Margin[1] = worst[1];
  Redraw = 0;
  Frame++;
  Manager->SetCameraRecord(nullptr);
  Manager->QueueLevels(Billboards);
}

void sFxAudience::Draw2() {
  if (!Billboards || InstanceCount <= 10 || !sViewIsOpen()) return;
  Billboards->Draw(Instances, InstanceCount, 2.5f, 2.5f, 1.5f, Margin[0], Margin[1]);
}
