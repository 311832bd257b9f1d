/*
 * Sets a display object's counters, has it refill its geometry between BeginDyn and EndDyn, and
 * queues the result for drawing; item 0 stops after the counters, and a missing geometry after the
 * item is stored.
 */
#include "base/net/dynamic.hpp"

#include "base/render/frame.hpp"
#include "base/render/geometry.hpp"

namespace {

void Paint(sDynamicObject* o, sInt value, sInt item, sBool second) {
  if (!o) return;
  o->Counter0 = 0;
  o->Counter1 = second ? 500 : 0;
  if (item == 0) return;
  o->Item = item;
  if (!o->Geometry) return;
  o->Geometry->BeginDyn();
  if (second) o->FillN(value);
  else o->Fill(value);
  o->Geometry->EndDyn();
  DrawGeometry(o->Geometry, o->Material, nullptr, 0xFF);
}

}  // namespace

void PaintDynamicObject(sDynamicObject* object, sInt value, sInt item) { Paint(object, value, item, false); }
void PaintDynamicObjectN(sDynamicObject* object, sInt value, sInt item) { Paint(object, value, item, true); }
