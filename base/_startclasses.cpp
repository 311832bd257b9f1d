// The base library's persistent classes, registered with the broker at start-up. This list is the one place
// that names them: a class joins by putting its factory in its row when it exists.
#include "base/_start.hpp"

#include "base/_animation.hpp"
#include "base/_bitmap.hpp"
#include "base/_effect.hpp"
#include "base/_model.hpp"
#include "base/_util.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "base/_object.hpp"
#include "base/render/texture.hpp"
#include "base/_unifont.hpp"

namespace {

// Pairs class ids with factories in one constant table that start-up walks and the index functions
// read. sInitClasses creates the broker, then hands it one new prototype per filled row. The index
// functions use the same rows without going through the broker. A row's position is its index, so
// moving a row changes what that index means to callers.
struct ClassEntry {
  sU32 Id;
  sObject* (*Make)();  // default-constructs the prototype; null while the class is not built yet
};

// The casts give each lambda the return type sObject*; a lambda returning sList* would not convert
// to the Make pointer.
const ClassEntry kBaseClasses[sBASECLASS_COUNT] = {
    {sMakeId("NULL"), [] { return new sObject; }},
    {sMakeId("LIST"), [] { return static_cast<sObject*>(new sList); }},
    {sMakeId("EMAT"), [] { return static_cast<sObject*>(new GSMultiMtrl); }},
    {sMakeId("BMAP"), [] { return static_cast<sObject*>(new sBitmap); }},
    {sMakeId("ETEX"), [] { return static_cast<sObject*>(new sTexture); }},
    {sMakeId("EGEO"), [] { return static_cast<sObject*>(new sGeometry); }},
    {sMakeId("SPRH"), [] { return static_cast<sObject*>(new sSpriteHandler); }},
    {sMakeId("UFNT"), [] { return static_cast<sObject*>(new sBitmapFont); }},
    {sMakeId("USTP"), [] { return static_cast<sObject*>(new sPartTable); }},
    {sMakeId("UBOP"), [] { return static_cast<sObject*>(new sBonePainter); }},
    {sMakeId("FXCT"), [] { return static_cast<sObject*>(new sKeySet); }},
    {sMakeId("WFNT"), [] { return static_cast<sObject*>(new sUniFont); }},
    {sMakeId("UPNT"), [] { return static_cast<sObject*>(new sUniPainter); }},
    {sMakeId("FC3D"), [] { return static_cast<sObject*>(new sFCurve); }},
    {sMakeId("HM3D"), [] { return static_cast<sObject*>(new sHwMesh); }},
    {sMakeId("MO3D"), [] { return static_cast<sObject*>(new sModel); }},
    {sMakeId("MAMB"), [] { return static_cast<sObject*>(new sAmbient); }},
    {sMakeId("MLIG"), [] { return static_cast<sObject*>(new sLight); }},
    {sMakeId("FXST"), [] { return static_cast<sObject*>(new sFxSet); }},
};

}  // namespace

void sInitClasses() {
  // The broker must come first, because the default AddClass hook goes through sTheBroker.
  if (sHooks.CreateBroker) sHooks.CreateBroker();
  // The hook is tested before Make runs, so no prototype is allocated when nothing would take it.
  for (const ClassEntry& c : kBaseClasses)
    if (c.Make && sHooks.AddClass) sHooks.AddClass(c.Make());
}

// A row with a null factory still reports its id; only an index out of range gives 0.
sU32 sBaseClassId(sInt index) { return index >= 0 && index < sBASECLASS_COUNT ? kBaseClasses[index].Id : 0; }

// sBaseClassBuilt checks the range too, so a bad index gives null instead of a read past the
// table.
sObject* sNewBaseClass(sInt index) { return sBaseClassBuilt(index) ? kBaseClasses[index].Make() : nullptr; }

sBool sBaseClassBuilt(sInt index) {
  return index >= 0 && index < sBASECLASS_COUNT && kBaseClasses[index].Make != nullptr;
}
