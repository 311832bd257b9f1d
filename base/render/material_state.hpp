#pragma once
// The material paths' shared state: the current material, what the frame execution tells them about the
// record being drawn, and their counters. Below every material file, so they depend one way.
#include "base/_math.hpp"
#include "base/_types.hpp"

// The standard half matrix, row by row.
extern const sF32 sHalfMatrix[16];

// ---- renderer state of the material paths (main thread) ----

class GSMultiMtrl;

struct sMaterialState {
  GSMultiMtrl* Current = nullptr;  // the material applied last (SetMaterial returns at once for it)
  sInt CurrentSlot = 0;            // the fixed-function slot whose list the device holds
  sBool ShaderBound = false;       // a vertex or pixel shader is set
  sU8 HalfMarker[4] = {};          // per stage: its texture matrix is the standard half matrix
  sBool MaterialColors = false;    // the device material holds a material's own colours
};
extern sMaterialState sMtrl;

// What the frame execution tells the material paths about the record being drawn.
struct sMaterialFrame {
  sBool FogOn = false;        // the current view has fog
  sU32 FogColor = 0;          // the current view's fog colour
  sMatrix View;               // view matrix of the current view
  sMatrix World;              // world matrix of the record being drawn
  sMatrix ViewProj;           // view x projection
  // The current light preset.
  sMatrix PresetMatrix[4];
  sU32 Ambient = 0xFFFFFFFF;
  sU32 LightColor[4] = {};
  sVec3 LightDir[4] = {};
  sVec4 Point = {0.0f, 0.0f, 0.0f, 1.0f};
  sVec4 Direction = {0.0f, 0.0f, 1.0f, 0.0f};
};
extern sMaterialFrame sMtrlFrame;

// Counts of the frame statistics.
struct sMaterialCounters {
  sU32 SetMaterial = 0;
  sU32 SetStates = 0;
  sU32 Transform = 0;       // texture-matrix loads
  sU32 DeviceMaterial = 0;  // SetMaterial calls on the device
};
extern sMaterialCounters sMtrlStats;

