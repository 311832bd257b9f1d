// The renderer-ready mesh: record, conversion from editable meshes, and drawing.
#include <utility>

#include "base/_model.hpp"
#include "base/model/meshdraw.hpp"
#include "base/render/device.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"

namespace {

// Vertex words of a part's format: position (unless morphing), normal, skin word and weights, colour,
// tangent, coordinate pairs.
sInt VertexWordsOf(sU32 format, sBool morph) {
  // The 7 are three words of position, three of normal and one of colour. A skinned part with one
  // coordinate pair has 7 + 2 + 5 = 14 words, or 11 when morphing. sHMF_UV2 alone stands for both
  // pairs.
  sInt size = 7;
  if (format & sHMF_UV2) size += 4;
  else if (format & sHMF_UV1) size += 2;
  if (format & sHMF_TANGENT) size += 1;
  if (format & sHMF_SKIN) size += 5;
  if (morph) size -= 3;
  return size;
}

constexpr sU32 kKnownFormat = sHMF_BASE | sHMF_TANGENT | sHMF_SKIN | sHMF_UV1 | sHMF_UV2;

sU32 FloatWord(sF32 f) {
  sU32 w;
  // This copies the bits of the float; a cast would convert the value.
  sMemCopy(&w, &f, 4);
  return w;
}

sBool StaticPart(const sHwMesh* mesh, const sHwPart& p) {
  // A part is static when its vertices are the same for every draw, so one geometry can serve them
  // all. Skin, morph frames and a tangent material each rule that out, even with DynamicFlag at 0.
  return !mesh->DynamicFlag && !(mesh->Morph && mesh->MorphFrames > 0) && !(p.Format & sHMF_SKIN) &&
         !(p.Material && (p.Material->Flags & sMF_TANGENT));
}

// Output format of a part's drawn vertices (skin words dropped, position always present).
sU32 DrawFormat(const sHwPart& p) {
  // The packed tangent travels in the specular colour, and sHMF_UV2 asks for two coordinate pairs.
  sInt pairs = (p.Format & sHMF_UV2) ? 2 : (p.Format & sHMF_UV1) ? 1 : 0;
  return (sGP_TRIANGLES << sGF_PRIMSHIFT) | sGF_NORMAL | sGF_DIFFUSE |
         ((p.Format & sHMF_TANGENT) ? sGF_SPECULAR : 0) | (sU32(pairs) << 8);
}

// The static geometry of a part, built once from its vertex words and indices.
void BuildStatic(sHwMesh* mesh, sHwPart& p) {
  // Filled geometry is kept as it is, so later changes to VertexWords do not show until its State
  // is EMPTY again.
  if (p.Geometry && p.Geometry->State != sGeometry::EMPTY) return;
  if (!p.Geometry) p.Geometry = new sGeometry;
  sVERIFY(StaticPart(mesh, p));
  p.Geometry->Alloc(p.VertexCount, p.IndexCount, DrawFormat(p));
  // A plain copy works because a static part has a position and no skin words, which makes its
  // stored layout the same as the drawn one.
  sMemCopy(p.Geometry->Verts, mesh->VertexWords + p.FirstWord, p.VertexCount * p.VertexSize * 4);
  // The indices count from the part's own first vertex and need no offset.
  for (sInt i = 0; i < p.IndexCount; i++) p.Geometry->Indices[i] = mesh->Indices[p.FirstIndex + i];
}

}  // namespace

sHwMesh::sHwMesh() { SetName("new model"); }

sHwMesh::~sHwMesh() { FreeParts(); }

sU32 sHwMesh::GetClassId() const { return sCID_HM3D; }
sObject* sHwMesh::New() const { return new sHwMesh; }

void sHwMesh::Copy(sObject*) { sVERIFY(false); }

void sHwMesh::FreeParts() {
  for (sInt i = 0; i < PartCount; i++) {
    SafeRelease(Parts[i].Geometry);
    SafeRelease(Parts[i].Material);
    delete[] Parts[i].Work;
  }
  delete[] Parts;
  delete[] VertexWords;
  delete[] Indices;
  delete[] Morph;
  // Read and BuildFromMesh fill the same object again after this, so the pointers and the counts
  // must all go back to their empty values.
  Parts = nullptr;
  VertexWords = nullptr;
  Indices = nullptr;
  Morph = nullptr;
  FreeAttached();
  PartCount = WordCount = IndexCount = MorphVertices = MorphFrames = MorphStride = 0;
  MorphStored = 0;
  DynamicFlag = 0;
  Stored = 0;
}

void sHwMesh::Register() {
  sModel::Register();
  for (sInt i = 0; i < PartCount; i++) {
    if (Parts[i].Material) Parts[i].Material->Register();
    if (Parts[i].Geometry) Parts[i].Geometry->Register();
  }
}

sBool sHwMesh::Read(sStream& s) {
  FreeParts();
  if (!ReadNode(s)) return false;
  sU32 version = s.ReadU32();
  if (s.Failed() || (version != 2 && version != 3)) return false;
  sU32 parts = s.ReadU32(), dynamic = s.ReadU32(), words = s.ReadU32(), indices = s.ReadU32();
  sU32 mverts = s.ReadU32(), frames = s.ReadU32(), stored = s.ReadU32(), stride = s.ReadU32();
  s.Skip(3 * 4);
  // The counts are checked while unsigned: as sInt a huge one would turn negative and pass an
  // upper limit.
  if (s.Failed() || parts > sU32(sMESH_MAXPARTS) || words > sU32(sMESH_MAXVERTICES) * 24 ||
      indices > sU32(sMESH_MAXPOLYS) * 6 || mverts > sU32(sMESH_MAXVERTICES))
    return false;
  // In 32 bits, 65536 vertices times 65536 frames would wrap to 0 and pass the limit. A stride
  // below 3 cannot hold a position.
  sU64 morph = sU64(mverts) * frames * stride;
  if (morph > sU64(sMESH_MAXMORPH) || (frames > 0 && stride < 3)) return false;
  // This is a lower bound, tested before anything is allocated. Version 2 has one more word per
  // part, and the morph floats get a check of their own below.
  if (!s.Has(sInt(parts) * 40 + sInt(words) * 4 + sInt(indices) * 2)) return false;
  DynamicFlag = dynamic ? 1 : 0;
  MorphVertices = sInt(mverts);
  MorphFrames = sInt(frames);
  MorphStored = stored;
  MorphStride = sInt(stride);
  sBool morphing = frames > 0 && morph > 0;
  PartCount = sInt(parts);
  Parts = PartCount ? new sHwPart[PartCount] : nullptr;
  for (sInt i = 0; i < PartCount; i++) {
    sHwPart& p = Parts[i];
    sReadRef(p.Material, s);
    if (version == 2) s.ReadU32();
    p.Format = s.ReadU32();
    sU32 first = s.ReadU32(), size = s.ReadU32(), count = s.ReadU32();
    sU32 firstIndex = s.ReadU32(), indexCount = s.ReadU32(), offset = s.ReadU32();
    // A nonzero word here also means skin. It has to be merged before the size check, as skin adds
    // five words to the expected vertex size.
    if (s.ReadU32() != 0) p.Format |= sHMF_SKIN;
    s.ReadU32();
    if (s.Failed() || (p.Format & ~kKnownFormat) != 0 || (p.Format & sHMF_BASE) != sHMF_BASE) return false;
    if (size != sU32(VertexWordsOf(p.Format, morphing))) return false;
    // Testing first against words beforehand keeps the subtraction from wrapping. With 100 words,
    // first 90, size 9 and count 2 need 18 where 10 are left, so the part is refused.
    if (count > sU32(sMESH_MAXVERTICES) || first > words || sU64(size) * count > words - first) return false;
    if (firstIndex > indices || indexCount > indices - firstIndex || indexCount % 3 != 0) return false;
    // The offset counts floats and must fall on a whole vertex. With stride 3, offset 30 is vertex
    // 10; 20 vertices from there do not fit in 25.
    if (morphing && (count > mverts || offset % stride != 0 || offset / stride > mverts - count)) return false;
    p.FirstWord = sInt(first);
    p.VertexSize = sInt(size);
    p.VertexCount = sInt(count);
    p.FirstIndex = sInt(firstIndex);
    p.IndexCount = sInt(indexCount);
    p.MorphOffset = sInt(offset);
  }
  WordCount = sInt(words);
  VertexWords = WordCount ? new sU32[WordCount] : nullptr;
  for (sInt i = 0; i < WordCount; i++) VertexWords[i] = s.ReadU32();
  IndexCount = sInt(indices);
  Indices = IndexCount ? new sU16[IndexCount] : nullptr;
  // Two indices share a word, the lower half first. Three indices take two words, and the upper
  // half of the second is ignored.
  for (sInt i = 0; i < IndexCount; i += 2) {
    sU32 w = s.ReadU32();
    Indices[i] = sU16(w);
    if (i + 1 < IndexCount) Indices[i + 1] = sU16(w >> 16);
  }
  if (morph > 0) {
    if (!s.Has(sInt(morph) * 4)) return false;
    Morph = new sF32[morph];
    for (sU64 i = 0; i < morph; i++) Morph[i] = s.ReadF32();
  }
  if (s.Failed()) return false;
  // Every index must name a vertex of its own part.
  for (sInt i = 0; i < PartCount; i++) {
    sHwPart& p = Parts[i];
    for (sInt k = 0; k < p.IndexCount; k++)
      if (Indices[p.FirstIndex + k] >= p.VertexCount) return false;
    // Morphing parts have no position in their vertex words, so the work buffer gets three more
    // floats per vertex.
    p.Work = new sF32[(p.VertexSize + (Morph ? 3 : 0)) * p.VertexCount];
  }
  return true;
}

sBool sHwMesh::Write(sStream& s) {
  WriteNode(s);
  s.WriteU32(3);
  s.WriteU32(sU32(PartCount));
  s.WriteU32(DynamicFlag);
  s.WriteU32(sU32(WordCount));
  s.WriteU32(sU32(IndexCount));
  s.WriteU32(sU32(MorphVertices));
  s.WriteU32(sU32(MorphFrames));
  s.WriteU32(MorphStored);
  s.WriteU32(sU32(MorphStride));
  for (sInt i = 0; i < 3; i++) s.WriteU32(0);
  for (sInt i = 0; i < PartCount; i++) {
    const sHwPart& p = Parts[i];
    sWriteRef(p.Material, s);
    s.WriteU32(p.Format);
    s.WriteU32(sU32(p.FirstWord));
    s.WriteU32(sU32(p.VertexSize));
    s.WriteU32(sU32(p.VertexCount));
    s.WriteU32(sU32(p.FirstIndex));
    s.WriteU32(sU32(p.IndexCount));
    s.WriteU32(sU32(p.MorphOffset));
    // Read takes this word as the separate skin mark. It can be 0 because sHMF_SKIN is already in
    // the format written above.
    s.WriteU32(0);
    s.WriteU32(0);
  }
  for (sInt i = 0; i < WordCount; i++) s.WriteU32(VertexWords[i]);
  for (sInt i = 0; i < IndexCount; i += 2) {
    sU32 w = Indices[i];
    if (i + 1 < IndexCount) w |= sU32(Indices[i + 1]) << 16;
    s.WriteU32(w);
  }
  sInt morph = MorphVertices * MorphFrames * MorphStride;
  for (sInt i = 0; Morph && i < morph; i++) s.WriteF32(Morph[i]);
  return true;
}

void sHwMesh::Translate(sF32 x, sF32 y, sF32 z) {
  // With morph data the vertex words hold no position: the morph positions move instead.
  if (Morph && MorphFrames > 0) {
    // Every frame is moved, so the shift holds throughout the animation. Values beyond the first
    // three of each stride stay as they are.
    sInt n = MorphVertices * MorphFrames;
    for (sInt i = 0; i < n; i++) {
      Morph[i * MorphStride + 0] += x;
      Morph[i * MorphStride + 1] += y;
      Morph[i * MorphStride + 2] += z;
    }
    return;
  }
  for (sInt i = 0; i < PartCount; i++) {
    const sHwPart& p = Parts[i];
    for (sInt v = 0; v < p.VertexCount; v++) {
      // The position comes first in each vertex, stored as float bits in integer words.
      sF32* f = reinterpret_cast<sF32*>(VertexWords + p.FirstWord + v * p.VertexSize);
      f[0] += x;
      f[1] += y;
      f[2] += z;
    }
  }
}

sU32 sHwMesh::GetLayerMask() {
  // Layers wrap at 32, so layer 33 sets bit 1. Draw maps them in the same way, and the two must
  // agree.
  sU32 mask = 0;
  for (sInt i = 0; i < PartCount; i++)
    if (Parts[i].Material) mask |= 1u << (sU32(Parts[i].Material->Layer) & 31);
  return mask;
}

void sHwMesh::GetBounds(sVec3& min, sVec3& max) {
  min = BoundsMin;
  max = BoundsMax;
}

// Works in two passes: the first settles each part's format, counts and offsets so that the shared
// arrays can be allocated once, the second fills them. Mode 2 starts out dynamic, mode 1 ends up
// static, and other modes follow the data.
void sHwMesh::BuildFromMesh(sMesh* mesh, sInt mode, sBool mark) {
  FreeParts();
  sBool dynamic = mode == 2;
  sBool morph = mesh->Morph && mesh->MorphFrames > 0;
  if (morph) {
    MorphFrames = mesh->MorphFrames;
    MorphStored = mesh->MorphStored;
    MorphStride = mesh->MorphStride;
    MorphVertices = mesh->VertexCount;
    sInt n = MorphFrames * MorphVertices * MorphStride;
    Morph = new sF32[n];
    for (sInt i = 0; i < n; i++) Morph[i] = mesh->Morph[i];
  }
  PartCount = mesh->PartCount;
  Parts = PartCount ? new sHwPart[PartCount] : nullptr;
  sInt words = 0, indices = 0;
  for (sInt i = 0; i < PartCount; i++) {
    const sMeshPart& src = mesh->Parts[i];
    sHwPart& p = Parts[i];
    p.Material = src.Material;
    // The part holds its own reference, which FreeParts gives back.
    if (p.Material) p.Material->AddRef();
    p.Format = sHMF_BASE;
    // Bits 4 to 7 of the second word decide first: 1 gives two coordinate pairs. Otherwise there
    // is one pair, unless those bits are nonzero and the low byte of the first word is above 15;
    // then there is none. No material counts as zeros, so one pair.
    sU32 tex0 = p.Material ? p.Material->TexWord[0] : 0;
    sU32 tex1 = p.Material ? p.Material->TexWord[1] : 0;
    // The material is shared with the source mesh, so the flag shows wherever else it is used.
    if (mark && p.Material) p.Material->Flags |= sMF_FOG;
    if (((tex1 >> 4) & 15) == 1)
      p.Format |= sHMF_UV2;
    else if (!((tex0 & 255) > 15 && ((tex1 >> 4) & 15) != 0))
      p.Format |= sHMF_UV1;
    if (p.Material && (p.Material->Flags & sMF_TANGENT)) p.Format |= sHMF_TANGENT;
    // A part has one format, so a single vertex with bones makes all of it skinned. Its other
    // vertices get zero weights.
    for (sInt v = src.FirstVertex; v < src.FirstVertex + src.VertexCount; v++)
      if (mesh->Vertices[v].BoneCount > 0) p.Format |= sHMF_SKIN;
    p.VertexSize = VertexWordsOf(p.Format, morph);
    p.FirstWord = words;
    p.VertexCount = src.VertexCount;
    p.FirstIndex = indices;
    p.IndexCount = 0;
    // A polygon of n corners becomes n - 2 triangles, so a quad needs 6 indices. The second pass
    // must write exactly this many.
    for (sInt k = src.FirstPoly; k < src.FirstPoly + src.PolyCount; k++) p.IndexCount += (mesh->Polys[k].Count - 2) * 3;
    p.MorphOffset = morph ? src.FirstVertex * MorphStride : 0;
    words += p.VertexSize * p.VertexCount;
    indices += p.IndexCount;
  }
  WordCount = words;
  IndexCount = indices;
  VertexWords = words ? new sU32[words] : nullptr;
  Indices = indices ? new sU16[indices] : nullptr;
  for (sInt i = 0; i < PartCount; i++) {
    const sMeshPart& src = mesh->Parts[i];
    sHwPart& p = Parts[i];
    sBool tangent = (p.Format & sHMF_TANGENT) != 0;
    sU16* ix = Indices + p.FirstIndex;
    for (sInt k = src.FirstPoly; k < src.FirstPoly + src.PolyCount; k++) {
      const sMeshPoly& poly = mesh->Polys[k];
      for (sInt c = 2; c < poly.Count; c++) {
        // The triangles fan out from corner 0: five corners give 0 1 2, 0 2 3 and 0 3 4.
        sInt tri[3] = {poly.Corner[0], poly.Corner[c - 1], poly.Corner[c]};
        // Indices are made relative to the part, as Read demands, and must fit in 16 bits.
        for (sInt t : tri) *ix++ = sU16(t - src.FirstVertex);
        if (!tangent) continue;
        sVec3 e;
        e.Sub(mesh->Vertices[tri[0]].Pos, mesh->Vertices[tri[1]].Pos);
        e.Reject(poly.Plane);
        e.Normalize();
        // Each component goes from -1..1 to 1..255 with 0 at 128, so the direction (1, 0, 0) packs
        // to 0x7FFF8080.
        sU32 x = sU32(sInt(127.0f * e.x + 128.0f)) & 255, y = sU32(sInt(127.0f * e.y + 128.0f)) & 255,
             z = sU32(sInt(127.0f * e.z + 128.0f)) & 255;
        sU32 packed = 0x7F000000u + (x << 16) + (y << 8) + z;
        // The tangent is parked in the source vertex, overwriting its Number, until the vertex
        // loop below picks it up. Where triangles share a vertex, the last one wins.
        for (sInt t : tri) mesh->Vertices[t].Number = packed;
      }
    }
    // The words must be written in the order and number that VertexWordsOf counts, or the next
    // part's data would be overwritten.
    sU32* w = VertexWords + p.FirstWord;
    for (sInt v = src.FirstVertex; v < src.FirstVertex + src.VertexCount; v++) {
      const sMeshVertex& mv = mesh->Vertices[v];
      if (!morph) {
        *w++ = FloatWord(mv.Pos.x);
        *w++ = FloatWord(mv.Pos.y);
        *w++ = FloatWord(mv.Pos.z);
      } else {
        dynamic = true;
      }
      *w++ = FloatWord(mv.Normal.x);
      *w++ = FloatWord(mv.Normal.y);
      *w++ = FloatWord(mv.Normal.z);
      if (p.Format & sHMF_SKIN) {
        sU32 bones = 0;
        // One byte per bone, the first lowest: bones 3 and 7 give 0x0703. There is room for four
        // bones with numbers up to 255.
        for (sInt b = 0; b < mv.BoneCount; b++) bones |= (sU32(mv.Bone[b]) & 255) << (8 * b);
        *w++ = bones;
        for (sInt b = 0; b < 4; b++) *w++ = FloatWord(b < mv.BoneCount ? mv.Weight[b] : 0.0f);
        dynamic = true;
      }
      *w++ = mv.Color;
      if (p.Format & sHMF_TANGENT) *w++ = mv.Number;
      if (p.Format & (sHMF_UV1 | sHMF_UV2)) {
        *w++ = FloatWord(mv.UV[0]);
        *w++ = FloatWord(mv.UV[1]);
      }
      if (p.Format & sHMF_UV2) {
        *w++ = FloatWord(mv.UV[2]);
        *w++ = FloatWord(mv.UV[3]);
      }
    }
    p.Work = new sF32[(p.VertexSize + (morph ? 3 : 0)) * p.VertexCount];
  }
  // Mode 1 overrides what the data asked for, but StaticPart still tests skin, morph and tangent
  // by itself.
  if (mode == 1) dynamic = false;
  DynamicFlag = dynamic ? 1 : 0;
}

void sModel::ConvertMeshes(sInt mode, sInt ignored, sBool mark) {
  for (sInt i = 0; i < ChildCount(); i++) {
    sObject* item = Children->Items[i];
    if (item && item->GetClassId() == sCID_ME3D) {
      sMesh* mesh = static_cast<sMesh*>(item);
      // The bounds are copied to the new mesh below, so they must be current first.
      mesh->UpdateBounds();
      sHwMesh* hw = new sHwMesh;
      hw->BuildFromMesh(mesh, mode, mark);
      // Swapping hands over ownership without touching reference counts. The old mesh takes the
      // new one's fresh members and goes away with them.
      std::swap(hw->Children, mesh->Children);
      std::swap(hw->Bones, mesh->Bones);
      std::swap(hw->Curves, mesh->Curves);
      std::swap(hw->Attached, mesh->Attached);
      std::swap(hw->AttachedObject, mesh->AttachedObject);
      hw->SetName(mesh->GetName());
      for (sInt k = 0; k < 5; k++) hw->NodeFlags[k] = mesh->NodeFlags[k];
      hw->Stored = mesh->Stored;
      hw->Further[1] = mesh->Further[1];
      hw->RandomValue = mesh->RandomValue;
      hw->Words[1] = mesh->Words[1];
      hw->Words[2] = mesh->Words[2];
      hw->AttachedWord = mesh->AttachedWord;
      hw->BoundsMin = mesh->BoundsMin;
      hw->BoundsMax = mesh->BoundsMax;
      hw->FloatA = mesh->FloatA;
      hw->FloatB = mesh->FloatB;
      hw->WordAfter = mesh->WordAfter;
      hw->TransA = mesh->TransA;
      hw->TransB = mesh->TransB;
      // Everything needed from the mesh must have been taken by now. The list keeps the new mesh,
      // so the reference from its creation is dropped next.
      Children->Set(i, hw);  // releases the mesh
      hw->Release();
    }
    // The child is fetched again, so the recursion enters the new mesh and reaches the children it
    // has just taken over.
    if (sModel* c = Child(i)) c->ConvertMeshes(mode, ignored, mark);
  }
  // The recursion comes first, so the children have updated their own bounds by now.
  UpdateBounds();
}

void sHwMesh::Render(const sMatrix& world, sF32 time, const sMatrix* bones, sU8, sInt) {
  if (MorphFrames > 0) return;
  sInt n = Bones ? Bones->Count : 0;
  for (sInt i = 0; i < PartCount; i++) {
    sHwPart& p = Parts[i];
    if (p.VertexCount == 0 || !p.Material) continue;
    if (p.Format & sHMF_SKIN) {
      // The caller's bone matrices: matrix 0 the root, then one per bone of the bones list.
      sMatrix local[64];
      // Up to 63 bones fit in the local array. Either way the matrices live only until the queue
      // call has returned.
      sMatrix* m = n + 1 <= 64 ? local : new sMatrix[n + 1];
      for (sInt k = 0; k <= n; k++) {
        // Without caller matrices every bone gets the identity; otherwise the caller's array must
        // hold n + 1 entries.
        if (bones)
          m[k] = bones[k];
        else
          m[k].Identity();
      }
      if (!p.Geometry) p.Geometry = new sGeometry;
      sMeshQueueRecord(this, i, p.Material, m, n + 1, time, sLIGHT_PRESET, p.Geometry, sHwMeshCallback);
      if (m != local) delete[] m;
    } else if (StaticPart(this, p)) {
      BuildStatic(this, p);
      DrawGeometry(p.Geometry, p.Material, &world, 0xFF);
    } else {
      if (!p.Geometry) p.Geometry = new sGeometry;
      sMeshQueueRecord(this, i, p.Material, &world, 1, time, sLIGHT_PRESET, p.Geometry, sHwMeshCallback);
    }
  }
}

void sHwMesh::Draw(const sPaintParams& params, sU32 layerMask, const sRotPos* bones) {
  for (sInt i = 0; i < PartCount; i++) {
    sHwPart& p = Parts[i];
    GSMultiMtrl* m = p.Material;
    if (!m || !(layerMask & (1u << (sU32(m->Layer) & 31))) || p.VertexCount == 0) continue;
    // Textures with a bitmap but no device texture yet are created on first use, provided a device
    // exists.
    for (sTexture* t : m->Tex)
      if (t && t->Bitmap && !t->Texture && sDX.Device) t->Create(t->Bitmap);
    // A single world matrix places the part here, so a mesh with bones takes the queued path,
    // which receives the bone positions, even if the part itself has no skin.
    if (StaticPart(this, p) && !(Bones && Bones->Count > 0)) {
      BuildStatic(this, p);
      sMatrix world;
      world.FromRotPos(params.Rot, params.Pos);
      sDrawRecord* r = AllocDrawRecord(1);
      r->Geometry = p.Geometry;
      r->Material = m;
      r->Light = params.Light;
      *r->Matrix = world;
      continue;
    }
    if (!p.Geometry) p.Geometry = new sGeometry;
    sMeshQueueDraw(this, i, m, params, bones, p.Geometry, sHwMeshCallback);
  }
}
