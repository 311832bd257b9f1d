/*
 * Holds the state a 3D view is drawn with: default view parameters, a CPU camera for projecting
 * points and culling boxes, and light presets for the device. Camera and world must be set before
 * UpdateMatrices; Project and ProjectBox read the combined matrix and do not refresh it. The light
 * functions share a remembered preset number and a mask-mode flag to skip repeated device calls,
 * and ApplyLightPreset also copies the preset into sMtrlFrame for the material code.
 */
#include "base/render/view.hpp"

#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "base/_start.hpp"

// ---- view parameters ----

void sViewParams::Init() {
  Rot.Identity();
  Pos = {0, 0, 0};
  Far = 2048.0f;
  sInt bits = sDX.ZBits;
  // A coarser depth buffer needs a near plane further out to keep enough precision in the
  // distance.
  Near = bits == 16 ? 0.38f : bits == 24 ? 0.21f : 0.15f;
  ZoomX = ZoomY = 1.0f;
  CenterX = CenterY = 0.5f;
  Viewport[0] = Viewport[1] = 0.0f;
  Viewport[2] = Viewport[3] = 1.0f;
  ClearColor = 0xFF000000;
  ClearFlags = 3;
  Ortho = Fog = 0;
  Pad[0] = Pad[1] = 0;
  FogColor = 0xFF808080;
  FogEnd = 2048.0f;
  FogStart = 1024.0f;
  Spare[0] = Spare[1] = 0;
}

// ---- CPU camera ----

void sView::Init() {
  Camera.Identity();
  World.Identity();
  WorldToCam.Identity();
  // Both bits start set. Setting the world or the camera clears its bit, and UpdateMatrices leaves
  // them alone.
  Flags = 3;
  ZoomX = ZoomY = 1.0f;
  CenterX = CenterY = 0.5f;
  HalfX = HalfY = 0.5f;
  Near = 0.128f;
  Far = 2048.0f;
}

void sView::SetCamera(const sMatrix3& rot, const sVec3& pos, sF32 zoom, const sInt* rect) {
  Flags &= ~2u;
  if (rect) {
    HalfX = sF32(rect[2] - rect[0]) / 2.0f;
    HalfY = sF32(rect[3] - rect[1]) / 2.0f;
    CenterX = sF32(rect[2] + rect[0]) / 2.0f;
    CenterY = sF32(rect[3] + rect[1]) / 2.0f;
  } else {
    // A half size of 0.5 around a centre of 0.5 maps the view to 0 to 1 on both axes.
    HalfX = HalfY = CenterX = CenterY = 0.5f;
  }
  Camera.FromRotPos(rot, pos);
  ZoomX = ZoomY = zoom;
  // Keeps pixels square: a 640 x 480 rect with zoom 1 gives ZoomY = 320 / 240 = 1.333, so both
  // axes scale by 320 pixels. A rect without height keeps the plain zoom.
  if (rect && HalfY != 0.0f) ZoomY = ZoomX * HalfX / HalfY;
}

void sView::SetCameraRecord(const sViewParams& params, const sInt* rect) {
  // Zoom 1 yields the aspect correction alone, which the record's zooms then multiply. The
  // record's centre and viewport are not used.
  SetCamera(params.Rot, params.Pos, 1.0f, rect);
  Near = params.Near;
  Far = params.Far;
  ZoomX *= params.ZoomX;
  ZoomY *= params.ZoomY;
}

void sView::SetWorld(const sF32* rotPos) {
  sMatrix3 rot;
  for (sInt i = 0; i < 9; i++) rot.m[i / 3][i % 3] = rotPos[i];
  SetWorldRotPos(rot, {rotPos[9], rotPos[10], rotPos[11]});
}

void sView::SetWorldRotPos(const sMatrix3& rot, const sVec3& pos) {
  World.FromRotPos(rot, pos);
  Flags &= ~1u;
}

void sView::SetWorldMatrix(const sMatrix& m) {
  World = m;
  Flags &= ~1u;
}

void sView::UpdateMatrices() {
  sMatrix inv;
  // Relies on the camera being a rotation and a position, without scaling.
  inv.InvertRigid(Camera);
  WorldToCam.MulAffine(World, inv);
}

// The camera looks along its +z axis with x mirrored on screen, as the frame execution draws views.
sBool sView::Project(const sVec3& point, sVec3* out) const {
  sVec4 p, c;
  p.FromVec3(point, 1.0f);
  WorldToCam.TransformPoint(c, p);
  // Keeps the division away from zero; Near and Far play no part here.
  if (c.z >= 0.001f) {
    // With centre and half size 320 and ZoomX 1, camera-space x 1 at depth 2 lands at 320 - 160 =
    // 160.
    out->x = CenterX + HalfX * (-ZoomX * c.x / c.z);
    out->y = CenterY - HalfY * (ZoomY * c.y / c.z);
    out->z = c.z;
    return true;
  }
  out->Init(c.x, c.y, c.z);
  return false;
}

sInt sView::ProjectBox(const sVec3& minimum, const sVec3& maximum) const {
  // Each bit stands for one plane. A zero OR means no corner is outside; a non-zero AND means all
  // eight corners are beyond the same plane.
  sU32 orCode = 0, andCode = ~0u;
  sF32 sx = -4.0f / 3.0f * ZoomX / sGetAspect();
  sF32 sy = -4.0f / 3.0f * ZoomY;
  for (sInt k = 0; k < 8; k++) {
    sVec4 p, c;
    // Bits 0, 1 and 2 of k pick the maximum for x, y and z: corner 5 has maximum x and z but
    // minimum y.
    p.Set(k & 1 ? maximum.x : minimum.x, k & 2 ? maximum.y : minimum.y, k & 4 ? maximum.z : minimum.z, 1.0f);
    WorldToCam.TransformPoint(c, p);
    // The outcodes are written for a camera looking along -z: turn the point half a turn about y.
    sF32 x = -c.x * sx, y = c.y * sy, z = -c.z;
    sU32 code = 0;
    // At or behind the camera plane, comparing against z would swap the sides, so the sign of x
    // and y decides.
    if (z >= 0.0f) {
      if (x < 0.0f) code |= 1;
      if (y < 0.0f) code |= 2;
      if (x > 0.0f) code |= 4;
      if (y > 0.0f) code |= 8;
    } else {
      if (x < z) code |= 1;
      if (y < z) code |= 2;
      if (x > -z) code |= 4;
      if (y > -z) code |= 8;
    }
    // Here z is the negated depth: with Near 0.2, a point at depth 0.1 gives -0.1 > -0.2 and
    // counts as too close.
    if (z > -Near) code |= 16;
    if (z < -Far) code |= 32;
    orCode |= code;
    andCode &= code;
  }
  if (orCode == 0) return 2;
  // A box that is outside, but not entirely beyond any single plane, also gives 1, so 1 means
  // possibly visible.
  return andCode ? 0 : 1;
}

// ---- light sets and presets ----

void sLightSet::Init() {
  for (sMatrix& m : Matrices) m.Identity();
  for (sU32& c : Colors4) c = 0xFFFFFFFF;
  Ambient = 0xFFFFFFFF;
  for (sInt i = 0; i < 4; i++) {
    LightColor[i] = 0;
    LightDir[i] = {0, 0, 1};
  }
  Spare[0] = Spare[1] = Spare[2] = 0;
  Point.Set(0, 0, 0, 1);
  Dir.Set(0, 0, 1, 0);
  Float = 1.0f;
  for (sU32& c : Colors3) c = 0xFFFFFFFF;
}

void sLightSet::Prepare() {
  Ambient |= 0xFF000000;
  for (sInt i = 0; i < 4; i++) {
    // Zero stays zero because it marks a light as off; 0x00FF8000 becomes 0xFFFF8000.
    if (LightColor[i]) LightColor[i] |= 0xFF000000;
    LightDir[i].Normalize();
  }
}

sLightSet sLightPresets[sLIGHTPRESET_COUNT];

namespace {
sInt gCurrentPreset = -1;
sBool gMaskMode = false;

void SetAmbient(sU32 color) { SetCachedState(D3DRS_AMBIENT, color); }

D3DCOLORVALUE ColorValue(sU32 argb) {
  return {sF32((argb >> 16) & 0xFF) / 255.0f, sF32((argb >> 8) & 0xFF) / 255.0f, sF32(argb & 0xFF) / 255.0f,
          sF32(argb >> 24) / 255.0f};
}
}  // namespace

void StorePreset(sInt n, const sLightSet& set) {
  sVERIFY(n >= 1 && n < sLIGHTPRESET_COUNT);
  sLightPresets[n] = set;
  // Forgotten whatever its number, so the next ApplyLightPreset goes to the device even for the
  // same preset.
  gCurrentPreset = -1;
}

void ApplyLightPreset(sInt n) {
  sVERIFY(n >= 0 && n < sLIGHTPRESET_COUNT);
  // Mask mode changed the ambient colour behind the preset's back.
  if (n == gCurrentPreset && !gMaskMode) return;
  IDirect3DDevice9* dev = sDX.Device;
  if (n == 0) {
    for (DWORD i = 0; i < 4; i++) sGEOCHECK(dev->LightEnable(i, FALSE));
    SetAmbient(0xFFFFFFFF);
  } else {
    const sLightSet& set = sLightPresets[n];
    for (DWORD i = 0; i < 4; i++) {
      if (!set.LightColor[i]) {
        sGEOCHECK(dev->LightEnable(i, FALSE));
        continue;
      }
      D3DLIGHT9 l = {};
      l.Type = D3DLIGHT_DIRECTIONAL;
      l.Diffuse = ColorValue(set.LightColor[i]);
      l.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
      l.Direction = {set.LightDir[i].x, set.LightDir[i].y, set.LightDir[i].z};
      // Direct3D ignores range, falloff and cone angles for directional lights.
      l.Range = 4096.0f;
      l.Falloff = 1.0f;
      l.Theta = 0.25f;
      l.Phi = 0.5f;
      sGEOCHECK(dev->SetLight(i, &l));
      sGEOCHECK(dev->LightEnable(i, TRUE));
    }
    SetAmbient(set.Ambient);
  }
  // What the stage and shader material paths read of the current preset.
  const sLightSet& set = sLightPresets[n];
  for (sInt i = 0; i < 4; i++) {
    sMtrlFrame.PresetMatrix[i] = set.Matrices[i];
    // For preset 0 the colours are forced to off and the ambient to white, whatever entry 0 holds;
    // matrices, directions and the point still come from that entry.
    sMtrlFrame.LightColor[i] = n ? set.LightColor[i] : 0;
    sMtrlFrame.LightDir[i] = set.LightDir[i];
  }
  sMtrlFrame.Ambient = n ? set.Ambient : 0xFFFFFFFF;
  sMtrlFrame.Point = set.Point;
  sMtrlFrame.Direction = set.Dir;
  gCurrentPreset = n;
  gMaskMode = false;
}

void EnableLights(sU32) {
  if (!gMaskMode) {
    ApplyLightPreset(0);
    // Set after the call, because ApplyLightPreset clears the flag. Until then, further calls just
    // set the ambient colour.
    gMaskMode = true;
  }
  SetAmbient(0xFF000000);
}

void ClearLightList() {}

sInt sCurrentLightPreset() { return gCurrentPreset; }

// Makes the next ApplyLightPreset or EnableLights send the lights to the device again.
void sClearLightCache() {
  gCurrentPreset = -1;
  gMaskMode = false;
}

void SetMipLodBias(sF32 bias) {
  IDirect3DDevice9* dev = sDX.Device;
  if (!dev || !(sDX.Caps.RasterCaps & D3DPRASTERCAPS_MIPMAPLODBIAS)) return;
  DWORD raw;
  // The device expects the bit pattern of the float in a DWORD: 1.0 must arrive as 0x3F800000,
  // where a cast would pass 1.
  sMemCopy(&raw, &bias, 4);
  for (DWORD s = 0; s < 4; s++) sGEOCHECK(dev->SetSamplerState(s, D3DSAMP_MIPMAPLODBIAS, raw));
}

// ---- paint parameters and light records ----

void sPaintParams::Init() {
  Rot.Identity();
  Pos = {0, 0, 0};
  Word12 = 0;
  Time = 0;
  Word14 = 0;
  Factor = 1.0f;
  Light = 0;
}

sBool sLightRecord::Read(sStream& s) {
  // The result is the stream state alone, so it can be true after another version with the fields
  // unchanged.
  if (s.ReadU32() != 1) return s.Ok();
  Type = s.ReadU32();
  Pos.Read(s);
  Dir.Read(s);
  for (sF32& c : Color) c = s.ReadF32();
  for (sF32& p : Params) p = s.ReadF32();
  return s.Ok();
}

// The stream has no field tags, so the order must stay in step with Read.
void sLightRecord::Write(sStream& s) const {
  s.WriteU32(1);
  s.WriteU32(Type);
  Pos.Write(s);
  Dir.Write(s);
  for (sF32 c : Color) s.WriteF32(c);
  for (sF32 p : Params) s.WriteF32(p);
}
