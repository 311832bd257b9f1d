// Shared writers of the free data set's object files: any object tree as an object file, and sprite sheets
// (a sprite handler with one material and texture per sprite picture).
#pragma once

#include <mutex>
#include <vector>

#include "base/_types.hpp"
#include "tools/pakfile.hpp"

class sObject;
class sBroker;
class sBitmap;
class GSMultiMtrl;
class sPartTable;
class sGeometry;
struct sPart;
struct sPartBox;

namespace larkdata {

// A broker for making objects in a generator: the broker of the run, or one of its own while this lives
// when there is none. Make it before the objects, so that the broker tracks them. The broker is one for the
// process while generators run on several threads: one ObjectBroker at a time holds it (others wait).
class ObjectBroker {
 public:
  ObjectBroker();
  ~ObjectBroker();
  ObjectBroker(const ObjectBroker&) = delete;
  ObjectBroker& operator=(const ObjectBroker&) = delete;

 private:
  std::unique_lock<std::recursive_mutex> lock_;
  sBroker* own_ = nullptr;
};

// The object file of a tree (root first), through the classes' own records; the objects must have been
// made while a broker existed (ObjectBroker). Throws DataError when a record fails.
Bytes SaveObjectFile(sObject* root);
// SaveObjectFile, then gives up the caller's reference of the root, also when the save throws.
Bytes SaveObjectFileAndRelease(sObject* root);

// A part table of the parts (part k in box k) under one identity matrix, lit by light selection lightSel. The
// table keeps its own references; the parts' geometry references are given up here, their materials stay the
// caller's.
sPartTable* NewPartTable(const std::vector<sPartBox>& boxes, const std::vector<sPart>& parts, sU32 lightSel);

// The vertex format of the data set's lit meshes: triangles; position, normal, colour, one coordinate pair.
constexpr sU32 kLitMeshFormat = 0x1000106;
// A box that the first point given to GrowBox fills.
sPartBox EmptyBox();
void GrowBox(sPartBox& box, const float p[3]);
// Writes one vertex of kLitMeshFormat at w (moving w on) and grows box around its position.
void PutLitVertex(sU32*& w, const float p[3], const float n[3], sU32 colour, float u, float v, sPartBox& box);
// Adds a part for NewPartTable: geometry g (the table takes its reference) in box, under matrix 0.
void AddPart(std::vector<sPart>& parts, std::vector<sPartBox>& boxes, sGeometry* g, GSMultiMtrl* material, sU32 id,
             const sPartBox& box);

// One picture of a sprite sheet and how its material draws it.
struct SpritePicture {
  sBitmap* bitmap = nullptr;  // ARGB8888; the sheet takes its own reference
  sU32 mode = 3;              // texture times vertex colour
  sU32 flags = 0x39;          // alpha blend, no culling, no depth test
  sU32 texWord = 0x104;       // bilinear, clamped
  sInt layer = 0;
};

// A sprite sheet ("SPRH" root): material k draws picture k; maxSprites is the handler's slots per frame.
Bytes WriteSpriteSheet(const std::vector<SpritePicture>& pictures, sInt maxSprites);

// A material drawing a bitmap through a new texture of the bitmap's size (one reference for the caller).
GSMultiMtrl* MakeTexturedMaterial(sBitmap* bitmap);

}  // namespace larkdata
