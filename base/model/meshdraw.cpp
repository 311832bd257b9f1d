// Callback records of the meshes and the dynamic geometry they fill when the draw list runs.
#include "base/model/meshdraw.hpp"

#include "base/render/geometry.hpp"
#include "base/render/material.hpp"

namespace {

// A record's 32-bit user word cannot hold a pointer: it holds the index of an item of this table instead.
// The draw list is emptied after each execution, so a new frame starts the table again.
sMeshDrawItem gItems[sDRAWRECORD_MAX];
// Number of items in use; a record's User0 must lie below it.
sInt gItemCount = 0;

sU32 PushItem(sModel* mesh, sInt part, sF32 time) {
  if (sDL.Count == 0) gItemCount = 0;
  sVERIFY(gItemCount < sDRAWRECORD_MAX);
  gItems[gItemCount] = {mesh, part, time};
  return sU32(gItemCount++);
}

// Copies the bits instead of converting the value: the word 0x3F800000 becomes 1.0, not a large
// number.
sF32 WordToFloat(sU32 w) {
  sF32 f;
  sMemCopy(&f, &w, 4);
  return f;
}

// Points are row vectors, so the translation sits in row 3. With an identity rotation and (5, 0,
// 0) in that row, (1, 2, 3) becomes (6, 2, 3).
void TransformPoint(sVec3& out, const sVec3& p, const sMatrix& m) {
  out.x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
  out.y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
  out.z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
}

// Leaves out row 3, because a direction such as a normal must not be moved by the translation.
void RotateVector(sVec3& out, const sVec3& p, const sMatrix& m) {
  out.x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0];
  out.y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1];
  out.z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2];
}

void PutVec(sF32*& dst, const sVec3& v) {
  *dst++ = v.x;
  *dst++ = v.y;
  *dst++ = v.z;
}

// Stores a word bit for bit in the float stream, where a plain assignment would convert it. The
// pointer is passed by reference, so the caller's write position moves on.
void PutWord(sF32*& dst, sU32 w) {
  sMemCopy(dst, &w, 4);
  dst++;
}

}  // namespace

sVec3 sMorphBlend(const sF32* morph, sInt frames, sInt vertexCount, sInt stride, sInt v, sF32 t) {
  // There are 256 steps per frame, so a frame lasts about 25 units of t. At t = 30 the step is
  // 307, which gives frame 1 and a blend of 51/256 towards frame 2. Negative times are held at the
  // first frame.
  sInt p = sInt(t * 10.24f);
  if (p < 0) p = 0;
  sInt f0 = (p / 256) % frames;
  // The last frame blends back into frame 0, so the animation loops. The modulo needs frames to be
  // above zero.
  sInt f1 = (f0 + 1) % frames;
  sF32 frac = sF32(p % 256) / 256.0f;
  const sF32* a = morph + (sS64(f0) * vertexCount + v) * stride;
  const sF32* b = morph + (sS64(f1) * vertexCount + v) * stride;
  return {a[0] + (b[0] - a[0]) * frac, a[1] + (b[1] - a[1]) * frac, a[2] + (b[2] - a[2]) * frac};
}

// The item keeps a bare pointer to the mesh and takes no reference, so the mesh must outlive the
// run of the draw list.
void sMeshQueueRecord(sModel* mesh, sInt part, GSMultiMtrl* material, const sMatrix* matrices, sInt count,
                      sF32 time, sU32 light, sGeometry* geometry, sDrawCallback callback) {
  // The item comes before the record is allocated, because PushItem looks at whether the draw list
  // is still empty.
  sU32 item = PushItem(mesh, part, time);
  sDrawRecord* r = AllocDrawRecord(count);
  r->Kind = sDR_CALLBACK;
  r->Callback = callback;
  r->Material = material;
  r->Light = light;
  r->Geometry = geometry;
  r->User0 = item;
  r->User1 = sU32(part);
  for (sInt i = 0; i < count; i++) r->Matrix[i] = matrices[i];
}

void sMeshQueueDraw(sModel* mesh, sInt part, GSMultiMtrl* material, const sPaintParams& params,
                    const sRotPos* bones, sGeometry* geometry, sDrawCallback callback) {
  sInt n = mesh->Bones ? mesh->Bones->Count : 0;
  sMatrix local[64];
  // Up to 63 bones plus slot 0 fit in the local array; 64 bones need 65 matrices and take the
  // heap, which is freed after the record has its copy.
  sMatrix* m = n + 1 <= 64 ? local : new sMatrix[n + 1];
  if (n > 0) {
    m[0].Identity();
    // Bone i uses slot i + 1, and the callbacks add the same one. Without a pose each bone gets
    // the identity, which leaves the vertices unmoved by their bones.
    for (sInt i = 0; i < n; i++) {
      if (bones)
        m[i + 1].FromRotPos(bones[i].Rot, bones[i].Pos);
      else
        m[i + 1].Identity();
    }
  } else {
    m[0].FromRotPos(params.Rot, params.Pos);
  }
  sMeshQueueRecord(mesh, part, material, m, n > 0 ? n + 1 : 1, WordToFloat(params.Time), params.Light, geometry,
                   callback);
  if (m != local) delete[] m;
}

const sMeshDrawItem& sMeshDrawItemOf(const sDrawRecord* record) {
  sVERIFY(record->User0 < sU32(gItemCount));
  return gItems[record->User0];
}

// ---- editable mesh ----

void sMeshRenderCallback(sDrawRecord* record) {
  const sMeshDrawItem& item = sMeshDrawItemOf(record);
  // The cast is unchecked: this callback may only be queued with an sMesh, as sMesh::Draw does.
  sMesh* mesh = static_cast<sMesh*>(item.Mesh);
  const sMeshPart& part = mesh->Parts[item.Part];
  GSMultiMtrl* m = part.Material;
  // Bits 4 to 7 of TexWord[1] equal to 1 select two UV pairs. The format word and the number of
  // floats written per vertex both follow this flag and must agree.
  sBool twoPairs = m && ((m->TexWord[1] >> 4) & 15) == 1;
  sInt indexCount = 0;
  for (sInt k = part.FirstPoly; k < part.FirstPoly + part.PolyCount; k++) {
    sVERIFY(mesh->Polys[k].Count == 3 || mesh->Polys[k].Count == 4);
    indexCount += (mesh->Polys[k].Count - 2) * 3;
  }
  sU32 format = (sGP_TRIANGLES << sGF_PRIMSHIFT) | sGF_NORMAL | sGF_DIFFUSE | (twoPairs ? 0x200u : 0x100u);
  sGeometry* geo = record->Geometry;
  geo->LockDyn(part.VertexCount, indexCount, format, false);
  sU16* ix = geo->Indices;
  for (sInt k = part.FirstPoly; k < part.FirstPoly + part.PolyCount; k++) {
    const sMeshPoly& p = mesh->Polys[k];
    // Splits the polygon into a fan around corner 0: a quad gives 0, 1, 2 and 0, 2, 3. Only the
    // part's own vertices are copied, so with FirstVertex 100 corner 105 becomes index 5.
    for (sInt c = 2; c < p.Count; c++) {
      *ix++ = sU16(p.Corner[0] - part.FirstVertex);
      *ix++ = sU16(p.Corner[c - 1] - part.FirstVertex);
      *ix++ = sU16(p.Corner[c] - part.FirstVertex);
    }
  }
  sInt matrices = sInt(record->MatrixSlots);
  sBool skinned = mesh->Bones && mesh->Bones->Count > 0;
  sF32* dst = static_cast<sF32*>(geo->Verts);
  for (sInt i = 0; i < part.VertexCount; i++) {
    sInt vi = part.FirstVertex + i;
    const sMeshVertex& v = mesh->Vertices[vi];
    // Morphing replaces the stored position first, and the bones then move the result.
    sVec3 pos = mesh->Morph ? mesh->MorphPosition(vi, item.Time) : v.Pos;
    if (skinned) {
      sVec3 sum = {0, 0, 0};
      for (sInt b = 0; b < v.BoneCount; b++) {
        if (v.Bone[b] + 1 >= matrices) continue;
        sVec3 t;
        TransformPoint(t, pos, record->Matrix[v.Bone[b] + 1]);
        // The weights are used as they are, without being normalised: weights of 0.5 on x values 2
        // and 4 give 3.
        sum.AddScaled(t, v.Weight[b]);
      }
      pos = sum;
    }
    PutVec(dst, pos);
    PutVec(dst, v.Normal);
    PutWord(dst, v.Color);
    for (sInt k = 0; k < (twoPairs ? 4 : 2); k++) *dst++ = v.UV[k];
  }
  geo->Commit(true);
}

// ---- renderer-ready mesh ----

void sHwMeshCallback(sDrawRecord* record) {
  const sMeshDrawItem& item = sMeshDrawItemOf(record);
  sHwMesh* mesh = static_cast<sHwMesh*>(item.Mesh);
  const sHwPart& part = mesh->Parts[item.Part];
  sBool morph = mesh->Morph && mesh->MorphFrames > 0;
  sBool skin = (part.Format & sHMF_SKIN) != 0;
  sBool tangent = (part.Format & sHMF_TANGENT) != 0;
  // The two-pair flag wins if both are set. The count goes into the format word from bit 8, so two
  // pairs give 0x200.
  sInt pairs = (part.Format & sHMF_UV2) ? 2 : (part.Format & sHMF_UV1) ? 1 : 0;
  sU32 format = (sGP_TRIANGLES << sGF_PRIMSHIFT) | sGF_NORMAL | sGF_DIFFUSE | (tangent ? sGF_SPECULAR : 0) |
                (sU32(pairs) << 8);
  sGeometry* geo = part.Geometry;
  geo->LockDyn(part.VertexCount, part.IndexCount, format, false);
  // Indices are copied unchanged, so they must already count from the part's first vertex.
  for (sInt i = 0; i < part.IndexCount; i++) geo->Indices[i] = mesh->Indices[part.FirstIndex + i];
  sInt matrices = sInt(record->MatrixSlots);
  sF32* dst = static_cast<sF32*>(geo->Verts);
  for (sInt i = 0; i < part.VertexCount; i++) {
    // FirstWord and VertexSize count 32-bit words, not bytes.
    const sU32* w = mesh->VertexWords + part.FirstWord + i * part.VertexSize;
    const sF32* f = reinterpret_cast<const sF32*>(w);
    sVec3 pos;
    if (morph) {
      // A morphed vertex has no position in its packed words, which then begin with the normal.
      // This is why only the other branch moves f and w on by three.
      const sF32* base = mesh->Morph + part.MorphOffset;
      pos = sMorphBlend(base, mesh->MorphFrames, mesh->MorphVertices, mesh->MorphStride, i, item.Time);
    } else {
      pos = {f[0], f[1], f[2]};
      f += 3;
      w += 3;
    }
    sVec3 normal = {f[0], f[1], f[2]};
    w += 3;
    if (skin) {
      sU32 boneWord = w[0];
      const sF32* weights = reinterpret_cast<const sF32*>(w + 1);
      sVec3 sp = {0, 0, 0}, sn = {0, 0, 0};
      for (sInt b = 0; b < 4; b++) {
        // The bone word holds four indices of one byte, the lowest byte first: 0x00000201 names
        // bones 1, 2, 0 and 0. Slots with zero weight are skipped, so their index does not matter.
        sInt bone = sInt((boneWord >> (8 * b)) & 255);
        if (weights[b] == 0.0f || bone + 1 >= matrices) continue;
        sVec3 t;
        TransformPoint(t, pos, record->Matrix[bone + 1]);
        sp.AddScaled(t, weights[b]);
        RotateVector(t, normal, record->Matrix[bone + 1]);
        sn.AddScaled(t, weights[b]);
      }
      pos = sp;
      normal = sn;
      // Steps over the bone word and its four weights, which are not passed to the geometry.
      w += 5;
    }
    PutVec(dst, pos);
    PutVec(dst, normal);
    PutWord(dst, *w++);  // colour
    if (tangent) PutWord(dst, *w++);
    for (sInt k = 0; k < 2 * pairs; k++) PutWord(dst, *w++);
  }
  geo->Commit(true);
}
