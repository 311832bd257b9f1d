/*
 * Defines the globals the material paths share; frame matrices start as identity and light
 * directions as +z, so nothing reads uninitialised values.
 */
#include "base/render/material_state.hpp"

const sF32 sHalfMatrix[16] = {0.5f, 0, 0, 0.5f, 0, 0.5f, 0, 0.5f, 0, 0, 0.5f, 0.5f, 0, 0, 0, 1.0f};

sMaterialState sMtrl;
sMaterialFrame sMtrlFrame = [] {
  sMaterialFrame f;
  f.View.Identity();
  f.World.Identity();
  f.ViewProj.Identity();
  for (sMatrix& m : f.PresetMatrix) m.Identity();
  for (sVec3& d : f.LightDir) d = {0.0f, 0.0f, 1.0f};
  return f;
}();
sMaterialCounters sMtrlStats;
