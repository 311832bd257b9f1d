// The editable mesh: record, copy, vertex numbering and copying, scaling, bounds, preparation and drawing.
#include "base/_model.hpp"
#include "base/model/meshdraw.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"

// Holds an editable mesh as vertices, polygons of three or four corners, and parts that each join
// a range of both to a material. Read and Copy empty the mesh, size the arrays through Alloc and
// fill them after the base node's data. Draw only queues records; the callback reads the arrays
// when the draw list runs, so the mesh must live until then. Each part owns a reference to its
// material, which is taken when parts are copied and dropped before the part array is deleted.
sMesh::sMesh() {
  Geometry = new sGeometry;
  SetName("new model");
}

sMesh::~sMesh() {
  Free();
  SafeRelease(Geometry);
}

sU32 sMesh::GetClassId() const { return sCID_ME3D; }
sObject* sMesh::New() const { return new sMesh; }

void sMesh::Free() {
  Reset();
  delete[] Vertices;
  delete[] Polys;
  delete[] Morph;
  Vertices = nullptr;
  Polys = nullptr;
  Morph = nullptr;
  // The materials must be released while Parts and PartCount are still valid. Geometry is kept,
  // because it is created once in the constructor and serves the mesh until it is destroyed.
  for (sInt i = 0; i < PartCount; i++) SafeRelease(Parts[i].Material);
  delete[] Parts;
  Parts = nullptr;
  FreeAttached();
  VertexCount = PolyCount = PartCount = 0;
  MorphFrames = 0;
  MorphStored = 0;
  MorphStride = 0;
  Runtime[0] = Runtime[1] = 0;
}

// Morph is not touched here although its size depends on the vertex count. Read and Copy therefore
// call Free first, so no morph data of an older size remains.
void sMesh::Alloc(sInt vertices, sInt polys, sInt parts) {
  delete[] Vertices;
  delete[] Polys;
  if (Parts)
    for (sInt i = 0; i < PartCount; i++) SafeRelease(Parts[i].Material);
  delete[] Parts;
  VertexCount = vertices;
  PolyCount = polys;
  PartCount = parts;
  Vertices = vertices ? new sMeshVertex[vertices]() : nullptr;
  Polys = polys ? new sMeshPoly[polys]() : nullptr;
  // The parentheses value-initialise the parts. This matters when Read stops halfway, because Free
  // then also walks parts whose material was never read.
  Parts = parts ? new sMeshPart[parts]() : nullptr;
}

void sMesh::Copy(sObject* source) {
  sMesh* o = dynamic_cast<sMesh*>(source);
  // Copying a mesh onto itself must stop here, since Free would empty the source before it is
  // read.
  if (!o || o == this) return;
  Free();
  sModel::Copy(o);
  Alloc(o->VertexCount, o->PolyCount, o->PartCount);
  for (sInt i = 0; i < VertexCount; i++) Vertices[i] = o->Vertices[i];
  for (sInt i = 0; i < PolyCount; i++) Polys[i] = o->Polys[i];
  for (sInt i = 0; i < PartCount; i++) {
    // The assignment copies the bare material pointer, so the reference is added by hand. Without
    // it both meshes would release the same reference.
    Parts[i] = o->Parts[i];
    if (Parts[i].Material) Parts[i].Material->AddRef();
  }
  MorphFrames = o->MorphFrames;
  MorphStored = o->MorphStored;
  MorphStride = o->MorphStride;
  if (o->Morph) {
    // Morph holds MorphStride floats per vertex and frame: 2 frames of 100 vertices with stride 3
    // make 600 floats.
    sInt n = MorphFrames * VertexCount * MorphStride;
    Morph = new sF32[n];
    for (sInt i = 0; i < n; i++) Morph[i] = o->Morph[i];
  }
}

void sMesh::Register() {
  sModel::Register();
  for (sInt i = 0; i < PartCount; i++)
    if (Parts[i].Material) Parts[i].Material->Register();
}

sBool sMesh::Read(sStream& s) {
  Free();
  if (!ReadNode(s)) return false;
  sU32 version = s.ReadU32();
  if (s.Failed() || (version != 2 && version != 3)) return false;
  sU32 vc = s.ReadU32(), pc = s.ReadU32(), parts = s.ReadU32(), frames = s.ReadU32();
  sU32 stored = s.ReadU32(), stride = s.ReadU32();
  s.ReadU32();
  if (s.Failed() || vc > sU32(sMESH_MAXVERTICES) || pc > sU32(sMESH_MAXPOLYS) || parts > sU32(sMESH_MAXPARTS))
    return false;
  sU64 morph = sU64(frames) * vc * stride;
  // A stride below 3 is refused because sMorphBlend reads three floats for each vertex.
  if (morph > sU64(sMESH_MAXMORPH) || (frames > 0 && stride < 3)) return false;
  // Every vertex takes at least 12 words, every polygon 4, every part 7: refuse counts the record cannot hold.
  if (!s.Has(sInt(vc) * 48 + sInt(pc) * 16 + sInt(parts) * 28)) return false;
  Alloc(sInt(vc), sInt(pc), sInt(parts));
  MorphFrames = sInt(frames);
  MorphStored = stored;
  MorphStride = sInt(stride);
  for (sInt i = 0; i < VertexCount; i++) {
    sMeshVertex& v = Vertices[i];
    v.Pos.Read(s);
    v.Normal.Read(s);
    v.Color = s.ReadU32();
    for (sF32& f : v.UV) f = s.ReadF32();
    sU32 bones = s.ReadU32();
    // The count is checked before the loop below fills the fixed Bone and Weight arrays.
    if (bones > sU32(sMESH_MAXBONES)) return false;
    v.BoneCount = sInt(bones);
    for (sInt b = 0; b < v.BoneCount; b++) {
      v.Bone[b] = s.ReadS32();
      v.Weight[b] = s.ReadF32();
      // The draw callback uses the bone index plus one as a matrix slot and tests only the upper
      // end, so negative indices have to be refused here.
      if (v.Bone[b] < 0) return false;
    }
    if (s.Failed()) return false;
  }
  for (sInt i = 0; i < PolyCount; i++) {
    sMeshPoly& p = Polys[i];
    sU32 corners = s.ReadU32();
    // The callback splits a polygon into Count - 2 triangles and accepts only three or four
    // corners.
    if (corners < 3 || corners > 4) return false;
    p.Count = sInt(corners);
    for (sInt c = 0; c < p.Count; c++) {
      sU32 index = s.ReadU32();
      if (index >= vc) return false;
      p.Corner[c] = sInt(index);
    }
    if (s.Failed()) return false;
  }
  for (sInt i = 0; i < PartCount; i++) {
    sMeshPart& p = Parts[i];
    sReadRef(p.Material, s);
    // Version 2 has one more word after the material, which is read and dropped. Write stores
    // version 3, without it.
    if (version == 2) s.ReadU32();
    sU32 fv = s.ReadU32(), nv = s.ReadU32(), fp = s.ReadU32(), np = s.ReadU32();
    s.Skip(2 * 4);
    // The first index is tested before it is subtracted, so the unsigned difference cannot wrap.
    // With 100 vertices and a first vertex of 90, a part may have 10 vertices at most.
    if (s.Failed() || fv > vc || nv > vc - fv || fp > pc || np > pc - fp) return false;
    p.FirstVertex = sInt(fv);
    p.VertexCount = sInt(nv);
    p.FirstPoly = sInt(fp);
    p.PolyCount = sInt(np);
    // The drawing writes corners relative to the part's first vertex: they must lie in its range.
    for (sInt k = p.FirstPoly; k < p.FirstPoly + p.PolyCount; k++)
      for (sInt c = 0; c < Polys[k].Count; c++)
        if (Polys[k].Corner[c] < p.FirstVertex || Polys[k].Corner[c] >= p.FirstVertex + p.VertexCount) return false;
  }
  if (morph > 0) {
    if (!s.Has(sInt(morph) * 4)) return false;
    Morph = new sF32[morph];
    for (sU64 i = 0; i < morph; i++) Morph[i] = s.ReadF32();
  }
  return s.Ok();
}

sBool sMesh::Write(sStream& s) {
  WriteNode(s);
  s.WriteU32(3);
  s.WriteU32(sU32(VertexCount));
  s.WriteU32(sU32(PolyCount));
  s.WriteU32(sU32(PartCount));
  s.WriteU32(sU32(MorphFrames));
  s.WriteU32(MorphStored);
  s.WriteU32(sU32(MorphStride));
  s.WriteU32(0);
  for (sInt i = 0; i < VertexCount; i++) {
    const sMeshVertex& v = Vertices[i];
    v.Pos.Write(s);
    v.Normal.Write(s);
    s.WriteU32(v.Color);
    for (sF32 f : v.UV) s.WriteF32(f);
    s.WriteU32(sU32(v.BoneCount));
    for (sInt b = 0; b < v.BoneCount; b++) {
      s.WriteS32(v.Bone[b]);
      s.WriteF32(v.Weight[b]);
    }
  }
  for (sInt i = 0; i < PolyCount; i++) {
    const sMeshPoly& p = Polys[i];
    s.WriteU32(sU32(p.Count));
    for (sInt c = 0; c < p.Count; c++) s.WriteU32(sU32(p.Corner[c]));
  }
  for (sInt i = 0; i < PartCount; i++) {
    const sMeshPart& p = Parts[i];
    sWriteRef(p.Material, s);
    s.WriteU32(sU32(p.FirstVertex));
    s.WriteU32(sU32(p.VertexCount));
    s.WriteU32(sU32(p.FirstPoly));
    s.WriteU32(sU32(p.PolyCount));
    s.WriteU32(0);
    s.WriteU32(0);
  }
  sInt morph = MorphFrames * VertexCount * MorphStride;
  for (sInt i = 0; Morph && i < morph; i++) s.WriteF32(Morph[i]);
  return true;
}

void sMesh::NumberVertices() {
  sModel::NumberVertices();
  // The number records a vertex's present index. CopyVertices later uses it to find the matching
  // vertex in another mesh, even if the order has changed since.
  for (sInt i = 0; i < VertexCount; i++) Vertices[i].Number = sU32(i);
}

void sMesh::CopyVertices(sModel* a, sModel* b) {
  sLog("Copying Vertices\n");
  sModel::CopyVertices(a, b);
  sMesh* ma = dynamic_cast<sMesh*>(a);
  sMesh* mb = dynamic_cast<sMesh*>(b);
  if (!ma || !mb) return;
  // Polys is filled in place and not allocated again, so both polygon counts must agree.
  sVERIFY(ma->PolyCount == PolyCount);
  // Parts and polygons from a; vertex i becomes b's vertex whose index is a's vertex i's number.
  for (sInt i = 0; i < PartCount; i++) SafeRelease(Parts[i].Material);
  delete[] Parts;
  PartCount = ma->PartCount;
  Parts = PartCount ? new sMeshPart[PartCount] : nullptr;
  for (sInt i = 0; i < PartCount; i++) {
    Parts[i] = ma->Parts[i];
    if (Parts[i].Material) Parts[i].Material->AddRef();
  }
  for (sInt i = 0; i < PolyCount; i++) Polys[i] = ma->Polys[i];
  // The new array is complete before the old one is deleted, so b may be this mesh itself. If a's
  // vertex 0 carries number 5, the new vertex 0 is b's vertex 5.
  sMeshVertex* verts = ma->VertexCount ? new sMeshVertex[ma->VertexCount]() : nullptr;
  for (sInt i = 0; i < ma->VertexCount; i++) {
    sU32 n = ma->Vertices[i].Number;
    sVERIFY(n < sU32(mb->VertexCount));
    verts[i] = mb->Vertices[n];
  }
  delete[] Vertices;
  Vertices = verts;
  VertexCount = ma->VertexCount;
}

void sMesh::Tick(sF32 factor) {
  sModel::Tick(factor);
  // Only vertices with a nonzero Marker are scaled; the others keep their position.
  for (sInt i = 0; i < VertexCount; i++)
    if (Vertices[i].Marker) Vertices[i].Pos.Scale(factor);
}

void sMesh::Translate(sF32 x, sF32 y, sF32 z) {
  sVec3 d = {x, y, z};
  for (sInt i = 0; i < VertexCount; i++) Vertices[i].Pos.Add(d);
}

// Collects one bit per layer in use, by the same formula that Draw tests. The layer is taken
// modulo 32, so layer 33 sets bit 1, and a part without a material adds nothing.
sU32 sMesh::GetLayerMask() {
  sU32 mask = 0;
  for (sInt i = 0; i < PartCount; i++)
    if (Parts[i].Material) mask |= 1u << (sU32(Parts[i].Material->Layer) & 31);
  return mask;
}

void sMesh::GetBounds(sVec3& min, sVec3& max) {
  min = {0, 0, 0};
  max = {0, 0, 0};
  for (sInt i = 0; i < VertexCount; i++) {
    const sVec3& p = Vertices[i].Pos;
    // The first vertex starts the box. Growing it from zero would pull in the origin: x values
    // from 5 to 8 would give a minimum of 0. A mesh without vertices keeps the zero box.
    if (i == 0) {
      min = max = p;
      continue;
    }
    min = {p.x < min.x ? p.x : min.x, p.y < min.y ? p.y : min.y, p.z < min.z ? p.z : min.z};
    max = {p.x > max.x ? p.x : max.x, p.y > max.y ? p.y : max.y, p.z > max.z ? p.z : max.z};
  }
}

void sMesh::Prepare() {
  // Flags that are already nonzero win over those of the material, so values set earlier survive a
  // repeated call.
  for (sInt i = 0; i < PartCount; i++)
    if (Parts[i].Flags == 0 && Parts[i].Material) Parts[i].Flags = Parts[i].Material->Flags;
  sModel::Prepare();
}

// Needs morph data with at least one frame, because the frame number is taken modulo MorphFrames.
sVec3 sMesh::MorphPosition(sInt v, sF32 t) const {
  return sMorphBlend(Morph, MorphFrames, VertexCount, MorphStride, v, t);
}

void sMesh::Draw(const sPaintParams& params, sU32 layerMask, const sRotPos* bones) {
  for (sInt i = 0; i < PartCount; i++) {
    GSMultiMtrl* m = Parts[i].Material;
    if (!m || !(layerMask & (1u << (sU32(m->Layer) & 31))) || Parts[i].VertexCount == 0) continue;
    // All parts share one Geometry. This works because the callback locks, fills and commits it
    // anew for each record.
    sMeshQueueDraw(this, i, m, params, bones, Geometry, sMeshRenderCallback);
  }
}
