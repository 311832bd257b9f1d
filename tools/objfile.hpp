// Shared writers of the free data set's object files: any object tree as an object file, and textured
// materials.
#pragma once

#include <vector>

#include "base/_types.hpp"
#include "tools/pakfile.hpp"

class sObject;
class sBroker;
class sBitmap;
class GSMultiMtrl;

namespace larkdata {

// A broker for making objects in a generator: the broker of the run, or one of its own while this lives
// when there is none. Make it before the objects, so that the broker tracks them.
class ObjectBroker {
 public:
  ObjectBroker();
  ~ObjectBroker();
  ObjectBroker(const ObjectBroker&) = delete;
  ObjectBroker& operator=(const ObjectBroker&) = delete;

 private:
  sBroker* own_ = nullptr;
};

// The object file of a tree (root first), through the classes' own records; the objects must have been
// made while a broker existed (ObjectBroker). Throws DataError when a record fails.
Bytes SaveObjectFile(sObject* root);

// A material drawing a bitmap through a new texture of the bitmap's size (one reference for the caller).
GSMultiMtrl* MakeTexturedMaterial(sBitmap* bitmap);

}  // namespace larkdata
