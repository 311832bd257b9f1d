#include "tools/objfile.hpp"

#include "base/_bitmap.hpp"
#include "base/_object.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "tools/dataset.hpp"

namespace larkdata {

ObjectBroker::ObjectBroker() {
  if (!sTheBroker) own_ = new sBroker;
}

ObjectBroker::~ObjectBroker() { delete own_; }

Bytes SaveObjectFile(sObject* root) {
  if (!sTheBroker) throw DataError("object file written without a broker");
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

}  // namespace larkdata
