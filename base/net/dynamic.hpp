// Objects that fill a geometry of their own each frame in immediate mode and queue it with their material
// (the HUD's changing displays).
#pragma once

#include "base/_types.hpp"

class sGeometry;
class GSMultiMtrl;

class sDynamicObject {
 public:
  virtual ~sDynamicObject() = default;
  // Fill the open geometry for the value: the plain form, and the second form of PaintDynamicObjectN.
  virtual void Fill(sInt value) = 0;
  virtual void FillN(sInt value) = 0;

  sGeometry* Geometry = nullptr;
  GSMultiMtrl* Material = nullptr;
  sInt Counter0 = 0;
  sInt Counter1 = 0;
  sInt Item = 0;
};

// Set the counters (0 and 0; 0 and 500 for the N form) and, when the item is not 0, store it, fill the
// geometry and queue it with the material, without a matrix of its own.
void PaintDynamicObject(sDynamicObject* object, sInt value, sInt item);
void PaintDynamicObjectN(sDynamicObject* object, sInt value, sInt item);
