// Views: the parameters of a 3D view, the CPU-side camera with projection and box culling, light sets and
// the light presets that draw records select, per-object paint parameters, light records, the mip bias.
#pragma once

#include "base/_math.hpp"
#include "base/_object.hpp"

// ---- view parameters (30 words) ----
struct sViewParams {
  sMatrix3 Rot;
  sVec3 Pos;
  sF32 Far;
  sF32 Near;
  sF32 ZoomX, ZoomY;
  sF32 CenterX, CenterY;
  sF32 Viewport[4];  // normalised x0, y0, x1, y1
  sU32 ClearColor;
  sU32 ClearFlags;   // 1 colour, 2 depth
  sU8 Ortho;         // word 24, byte 0
  sU8 Fog;           // word 24, byte 1
  sU8 Pad[2];
  sU32 FogColor;
  sF32 FogEnd;
  sF32 FogStart;
  sU32 Spare[2];

  void Init();  // near distance by the depth bits of the device
};
static_assert(sizeof(sViewParams) == 30 * 4);

// ---- CPU camera ----
struct sView {
  sMatrix Camera;      // camera to world
  sMatrix World;
  sMatrix WorldToCam;  // world x inverse(camera)
  sU32 Flags;          // bit 0 cleared by setting the world, bit 1 by setting the camera
  sF32 ZoomX, ZoomY;
  sF32 CenterX, CenterY;
  sF32 HalfX, HalfY;
  sF32 Near, Far;

  void Init();
  // rect: left, top, right, bottom in pixels, or null (normalised screen).
  void SetCamera(const sMatrix3& rot, const sVec3& pos, sF32 zoom, const sInt* rect);
  void SetCameraRecord(const sViewParams& params, const sInt* rect);
  void SetWorld(const sF32* rotPos);  // 9 rotation words, then the position
  void SetWorldRotPos(const sMatrix3& rot, const sVec3& pos);
  void SetWorldMatrix(const sMatrix& m);
  void GetWorldMatrix(sMatrix& out) const { out = World; }
  sMatrix* WorldMatrix() { return &World; }
  void SetFlags(sU32 bits) { Flags |= bits; }
  sBool TestFlags(sU32 bits) const { return (Flags & bits) == bits; }
  void UpdateMatrices();
  // Screen position and depth of a point in front of the camera (true); else false and the camera-space point.
  sBool Project(const sVec3& point, sVec3* out) const;
  // 2 box inside the view volume, 0 entirely outside one plane, 1 otherwise.
  sInt ProjectBox(const sVec3& minimum, const sVec3& maximum) const;
};

// ---- lights ----
struct sLightSet {
  sMatrix Matrices[4];
  sU32 Colors4[4];
  sU32 Ambient;
  sU32 LightColor[4];  // 0: light off
  sVec3 LightDir[4];
  sU32 Spare[3];
  sVec4 Point;
  sVec4 Dir;
  sF32 Float;
  sU32 Colors3[3];

  void Init();
  void Prepare();  // opaque ambient and light colours, unit directions
};
static_assert(sizeof(sLightSet) == 100 * 4);

constexpr sInt sLIGHTPRESET_COUNT = 32;
constexpr sU32 sLIGHT_PRESET = 0x80000000;  // light selection 0x80000000 + n: preset n

extern sLightSet sLightPresets[sLIGHTPRESET_COUNT];
// n must be 1 to 31; the next record that selects it applies it again.
void StorePreset(sInt n, const sLightSet& set);
// Applies preset n to the device lights (cached until sClearLightCache); 0 switches the four lights off.
void ApplyLightPreset(sInt n);
// Lighting by mask: preset 0 once, then an opaque black ambient colour.
void EnableLights(sU32 mask);
void ClearLightList();
// The preset number applied last, -1 when none.
sInt sCurrentLightPreset();
void sClearLightCache();

// Sets the mip-level bias of samplers 0-3 on the device (when it supports one), bypassing the state cache.
void SetMipLodBias(sF32 bias);

// ---- per-object paint parameters (18 words) ----
struct sPaintParams {
  sMatrix3 Rot;
  sVec3 Pos;
  sU32 Word12;
  sU32 Time;
  sU32 Word14, Word15;
  sF32 Factor;
  sU32 Light;  // light selection

  void Init();  // word 15 stays as it is
};
static_assert(sizeof(sPaintParams) == 18 * 4);

// ---- light record of light nodes ----
struct sLightRecord {
  sU32 Type;
  sVec3 Pos;
  sVec3 Dir;
  sF32 Color[4];
  sF32 Params[5];

  // Version 1 only; another version leaves the record as it was and consumes just the version word.
  sBool Read(sStream& s);
  void Write(sStream& s) const;
};
