/*
 * Turns trees of reference-counted objects into object files and supplies the pieces for building
 * them. For a mesh, vertices go through PutLitVertex, which also grows a box begun with EmptyBox;
 * AddPart then pairs geometry with box, and NewPartTable takes over the geometry references.
 * WriteSpriteSheet runs the whole path for sprites, from an ObjectBroker to the finished bytes.
 * Saving needs a broker, which is shared by the process and guarded by one lock.
 */
#include "tools/objfile.hpp"

#include <cmath>
#include <cstring>

#include "base/_bitmap.hpp"
#include "base/_effect.hpp"
#include "base/_object.hpp"
#include "base/_unifont.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "tools/dataset.hpp"

namespace larkdata {

namespace {
std::recursive_mutex gBrokerLock;
}  // namespace

// The lock is taken before sTheBroker is tested, so two threads cannot both find it null. A nested
// ObjectBroker on the same thread passes the recursive lock and leaves own_ null.
ObjectBroker::ObjectBroker() : lock_(gBrokerLock) {
  if (!sTheBroker) own_ = new sBroker;
}

// own_ goes while lock_ is still held, since members are destroyed after this body.
ObjectBroker::~ObjectBroker() { delete own_; }

Bytes SaveObjectFile(sObject* root) {
  if (!sTheBroker) throw DataError("object file written without a broker");
  // A failed Save does not tell a full buffer from a bad record, so both retry with four times the
  // room, from 64 KiB up to 256 MiB, before the throw.
  for (sInt size = 1 << 16;; size *= 4) {
    Bytes buf(static_cast<size_t>(size));
    sStream s(static_cast<void*>(buf.data()), size);
    if (sTheBroker->Save(s, root)) {
      buf.resize(size_t(s.Pos()));
      return buf;
    }
    if (size >= (1 << 28)) throw DataError("object file does not fit or a record failed");
  }
}

Bytes SaveObjectFileAndRelease(sObject* root) {
  Bytes file;
  try {
    file = SaveObjectFile(root);
  } catch (...) {
    root->Release();
    throw;
  }
  root->Release();
  return file;
}

sPartTable* NewPartTable(const std::vector<sPartBox>& boxes, const std::vector<sPart>& parts, sU32 lightSel) {
  sMatrix identity;
  identity.Identity();
  sPartTable* t = new sPartTable;
  t->SetContents(sInt(boxes.size()), boxes.data(), 1, &identity, sInt(parts.size()), parts.data());
  // Released only after SetContents, once the table holds its own references.
  for (const sPart& p : parts) p.Geometry->Release();
  t->LightSel = lightSel;
  return t;
}

// Min starts above Max, so a box that is never grown stays inverted.
sPartBox EmptyBox() { return sPartBox{{1e9f, 1e9f, 1e9f, 0}, {-1e9f, -1e9f, -1e9f, 0}}; }

void GrowBox(sPartBox& box, const float p[3]) {
  for (int k = 0; k < 3; k++) box.Min[k] = std::fmin(box.Min[k], p[k]), box.Max[k] = std::fmax(box.Max[k], p[k]);
}

void PutLitVertex(sU32*& w, const float p[3], const float n[3], sU32 colour, float u, float v, sPartBox& box) {
  for (int k = 0; k < 3; k++) std::memcpy(w++, &p[k], 4);
  for (int k = 0; k < 3; k++) std::memcpy(w++, &n[k], 4);
  *w++ = colour;
  std::memcpy(w++, &u, 4);
  std::memcpy(w++, &v, 4);
  GrowBox(box, p);
}

void AddPart(std::vector<sPart>& parts, std::vector<sPartBox>& boxes, sGeometry* g, GSMultiMtrl* material, sU32 id,
             const sPartBox& box) {
  sPart part;
  // Taken before the push_back below, so it is the index the new box will get.
  part.Box = sInt(boxes.size());
  part.Material = material;
  part.Geometry = g;
  part.Id = id;
  parts.push_back(part);
  boxes.push_back(box);
}

GSMultiMtrl* MakeTexturedMaterial(sBitmap* bitmap) {
  sTexture* t = new sTexture;
  t->SetBitmap(bitmap);
  // The record carries the real size: sprites of the texture's size read it.
  t->Width = bitmap->Width;
  t->Height = bitmap->Height;
  t->Format = bitmap->Format;
  t->Levels = bitmap->MipCount;
  GSMultiMtrl* m = new GSMultiMtrl;
  m->SetTexture(0, t);
  t->Release();
  return m;
}

Bytes WriteSpriteSheet(const std::vector<SpritePicture>& pictures, sInt maxSprites) {
  // Declared first so that it outlives the objects made and saved below.
  ObjectBroker broker;
  sSpriteHandler* h = new sSpriteHandler;
  h->Init(sInt(pictures.size()), maxSprites);
  for (size_t i = 0; i < pictures.size(); i++) {
    const SpritePicture& p = pictures[i];
    if (!p.bitmap) throw DataError("sprite sheet: picture without bitmap");
    GSMultiMtrl* m = MakeTexturedMaterial(p.bitmap);
    m->Mode = p.mode;
    m->Flags = p.flags;
    m->TexWord[0] = p.texWord;
    m->Layer = p.layer;
    h->SetMaterial(sInt(i), m);
    m->Release();
  }
  return SaveObjectFileAndRelease(h);
}

}  // namespace larkdata
