// Optimisation of editable meshes: dropping degenerate polygons, merging parts of equivalent materials and
// welding equal vertices; meshes with morph frames keep every polygon and their morph values.
#include <vector>

#include "base/_model.hpp"
#include "base/render/material.hpp"

namespace {

// Two null materials count as the same; a null and a real one do not. TexWord is compared only on
// stages that hold a texture, so a differing word on an empty stage does not keep parts apart.
sBool SameMaterial(const GSMultiMtrl* a, const GSMultiMtrl* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  if (a->Mode != b->Mode || a->Flags != b->Flags || a->Layer != b->Layer) return false;
  for (sInt i = 0; i < 4; i++) {
    if (a->Tex[i] != b->Tex[i]) return false;
    if (a->Tex[i] && a->TexWord[i] != b->TexWord[i]) return false;
  }
  return true;
}

// The tolerance does not carry over: 0 matches 0.00008 and 0.00008 matches 0.00016, but 0 does not
// match 0.00016. Welding compares with the vertices already kept, so its result depends on their
// order.
sBool Near(sF32 a, sF32 b) { return sFabs(a - b) <= 0.0001f; }

// Colour, bones and weights must match exactly, unlike position, normal and UV. Number, Marker and
// Source are not compared, so a weld keeps those of the first vertex met.
sBool SameVertex(const sMeshVertex& a, const sMeshVertex& b) {
  if (!Near(a.Pos.x, b.Pos.x) || !Near(a.Pos.y, b.Pos.y) || !Near(a.Pos.z, b.Pos.z)) return false;
  if (!Near(a.Normal.x, b.Normal.x) || !Near(a.Normal.y, b.Normal.y) || !Near(a.Normal.z, b.Normal.z))
    return false;
  for (sInt i = 0; i < 4; i++)
    if (!Near(a.UV[i], b.UV[i])) return false;
  if (a.Color != b.Color || a.BoneCount != b.BoneCount) return false;
  for (sInt i = 0; i < a.BoneCount; i++)
    if (a.Bone[i] != b.Bone[i] || a.Weight[i] != b.Weight[i]) return false;
  return true;
}

// Sums the cross product lengths of the triangle fan around corner 0. For a flat convex polygon
// that is twice the true area: a right triangle with legs of 1 gives 1, not 0.5. Fewer than three
// corners give 0.
sF32 PolyArea(const sMeshVertex* v, const sMeshPoly& p) {
  sF32 area = 0.0f;
  for (sInt k = 2; k < p.Count; k++) {
    sVec3 a, b, c;
    a.Sub(v[p.Corner[0]].Pos, v[p.Corner[k - 1]].Pos);
    b.Sub(v[p.Corner[0]].Pos, v[p.Corner[k]].Pos);
    c.Cross(a, b);
    area += c.Length();
  }
  return area;
}

// Groups of parts with equivalent materials, in the order of their first part.
std::vector<std::vector<sInt>> GroupParts(sMeshPart* parts, sInt count) {
  std::vector<std::vector<sInt>> groups;
  // An earlier call leaves Done at 1, so it is cleared first. Parts with materials A, B, A give
  // the groups {0, 2} and {1}. Part i matches itself, so no group is empty and callers may read
  // group[0].
  for (sInt i = 0; i < count; i++) parts[i].Done = 0;
  for (sInt i = 0; i < count; i++) {
    if (parts[i].Done) continue;
    std::vector<sInt> g;
    for (sInt j = i; j < count; j++) {
      if (parts[j].Done || !SameMaterial(parts[i].Material, parts[j].Material)) continue;
      parts[j].Done = 1;
      g.push_back(j);
    }
    groups.push_back(g);
  }
  return groups;
}

}  // namespace

void sMesh::Optimize(sBool keepNumbers, sBool killDegenerate) {
  if (Morph && MorphFrames > 0) {
    OptimizeMorph();
    return;
  }
  sInt capacity = VertexCount / sMESH_PARTVERTICES + (PolyCount + 6) / sMESH_PARTVERTICES + PartCount + 5;
  std::vector<sU8> keep(PolyCount, 1);
  sInt killed = 0;
  for (sInt i = 0; i < PolyCount; i++) {
    if (!killDegenerate) break;
    Polys[i].Area = PolyArea(Vertices, Polys[i]);
    if (Polys[i].Area < 0.0001f) keep[i] = 0, killed++;
  }
  for (sInt i = 0; i < VertexCount; i++) {
    Vertices[i].Marker = Vertices[i].Marker2 = 0;
    if (!keepNumbers) Vertices[i].Number = 0;
  }

  std::vector<sMeshVertex> verts;
  std::vector<sMeshPoly> polys;
  std::vector<sMeshPart> parts;
  for (const std::vector<sInt>& group : GroupParts(Parts, PartCount)) {
    GSMultiMtrl* material = Parts[group[0]].Material;
    sInt indexCount = 0;
    sMeshPart* cur = nullptr;
    for (sInt pi : group) {
      const sMeshPart& src = Parts[pi];
      for (sInt k = src.FirstPoly; k < src.FirstPoly + src.PolyCount; k++) {
        if (!keep[k]) continue;
        // A polygon is not split between parts, so room for a whole quad is required before its
        // corners are matched: four new vertices and (4 - 2) * 3 = 6 indices, even if some corners
        // then weld.
        if (!cur || cur->VertexCount + 4 > sMESH_PARTVERTICES || indexCount + 6 > sMESH_PARTVERTICES) {
          // The new part takes its reference before the old parts release theirs below; the other
          // order could destroy a material that is still needed.
          if (material) material->AddRef();
          parts.push_back({material, sInt(verts.size()), 0, sInt(polys.size()), 0, 0, src.Flags});
          // Fetched again after each push_back, because the vector may have moved its elements.
          cur = &parts.back();
          indexCount = 0;
        }
        sMeshPoly p = Polys[k];
        for (sInt c = 0; c < p.Count; c++) {
          const sMeshVertex& v = Vertices[p.Corner[c]];
          sInt found = -1;
          // The search starts at the current part's first vertex, so parts do not share vertices
          // and each keeps one contiguous range. Corners stay indices into the whole mesh's vertex
          // array.
          for (sInt j = cur->FirstVertex; j < sInt(verts.size()); j++)
            if (SameVertex(verts[j], v)) {
              found = j;
              break;
            }
          if (found < 0) {
            found = sInt(verts.size());
            verts.push_back(v);
            cur->VertexCount++;
          }
          p.Corner[c] = found;
        }
        polys.push_back(p);
        cur->PolyCount++;
        indexCount += (p.Count - 2) * 3;
      }
    }
  }
  if (killDegenerate)
    sLog("Killed %d faces\n", killed);
  else
    sVERIFY(sInt(polys.size()) == PolyCount);
  sVERIFY(sInt(parts.size()) <= capacity);

  for (sInt i = 0; i < PartCount; i++) SafeRelease(Parts[i].Material);
  delete[] Parts;
  delete[] Vertices;
  delete[] Polys;
  Vertices = nullptr;
  Polys = nullptr;
  Parts = nullptr;
  Alloc(sInt(verts.size()), sInt(polys.size()), sInt(parts.size()));
  for (sInt i = 0; i < VertexCount; i++) Vertices[i] = verts[i];
  for (sInt i = 0; i < PolyCount; i++) Polys[i] = polys[i];
  for (sInt i = 0; i < PartCount; i++) Parts[i] = parts[i];
}

void sMesh::OptimizeMorph() {
  sModel::Optimize(false, false);
  const sInt oldCount = VertexCount;  // the morph data's vertex count
  // Source travels with the vertex through regrouping and welding and leads back to its original
  // morph values.
  for (sInt i = 0; i < VertexCount; i++) Vertices[i].Source = sU32(i);

  std::vector<std::vector<sInt>> groups = GroupParts(Parts, PartCount);
  if (sInt(groups.size()) < PartCount) {
    // Vertices and polygons part after part, one part per group.
    std::vector<sMeshVertex> verts;
    std::vector<sMeshPoly> polys;
    std::vector<sMeshPart> parts;
    for (const std::vector<sInt>& group : groups) {
      sMeshPart np = Parts[group[0]];
      np.FirstVertex = sInt(verts.size());
      np.FirstPoly = sInt(polys.size());
      np.VertexCount = np.PolyCount = 0;
      if (np.Material) np.Material->AddRef();
      for (sInt pi : group) {
        const sMeshPart& src = Parts[pi];
        // Moves corners along with their vertices: with 40 vertices already collected and
        // FirstVertex 100, the shift is -60, so corner 105 becomes 45, still the sixth vertex of
        // its source part.
        sInt shift = sInt(verts.size()) - src.FirstVertex;
        for (sInt v = 0; v < src.VertexCount; v++) verts.push_back(Vertices[src.FirstVertex + v]);
        for (sInt k = 0; k < src.PolyCount; k++) {
          sMeshPoly p = Polys[src.FirstPoly + k];
          for (sInt c = 0; c < p.Count; c++) p.Corner[c] += shift;
          polys.push_back(p);
        }
        np.VertexCount += src.VertexCount;
        np.PolyCount += src.PolyCount;
      }
      parts.push_back(np);
    }
    sVERIFY(sInt(polys.size()) == PolyCount);
    sVERIFY(sInt(verts.size()) <= VertexCount);
    for (sInt i = 0; i < PartCount; i++) SafeRelease(Parts[i].Material);
    delete[] Parts;
    PartCount = sInt(parts.size());
    Parts = new sMeshPart[PartCount];
    for (sInt i = 0; i < PartCount; i++) Parts[i] = parts[i];
    for (sInt i = 0; i < sInt(verts.size()); i++) Vertices[i] = verts[i];
    for (sInt i = 0; i < PolyCount; i++) Polys[i] = polys[i];
    VertexCount = sInt(verts.size());
  }

  // Weld within each part; a vertex is only welded to one that also moves the same in every frame.
  const sInt stride = MorphStride, frames = MorphFrames;
  // Compares exactly, without a tolerance. Rows run frame by frame over oldCount vertices: with
  // 100 vertices and a stride of 3, vertex 5 of frame 2 starts at (2 * 100 + 5) * 3 = 615.
  auto sameMorph = [&](sU32 a, sU32 b) {
    for (sInt f = 0; f < frames; f++)
      for (sInt k = 0; k < stride; k++)
        if (Morph[(sS64(f) * oldCount + a) * stride + k] != Morph[(sS64(f) * oldCount + b) * stride + k])
          return false;
    return true;
  };
  std::vector<sMeshVertex> verts;
  for (sInt i = 0; i < PartCount; i++) {
    sMeshPart& p = Parts[i];
    sInt first = sInt(verts.size());
    std::vector<sInt> map(p.VertexCount, -1);
    for (sInt v = 0; v < p.VertexCount; v++) {
      const sMeshVertex& mv = Vertices[p.FirstVertex + v];
      for (sInt j = first; j < sInt(verts.size()); j++)
        if (SameVertex(verts[j], mv) && sameMorph(verts[j].Source, mv.Source)) {
          map[v] = j;
          break;
        }
      if (map[v] < 0) {
        map[v] = sInt(verts.size());
        verts.push_back(mv);
      }
    }
    // The map is relative to the part's old vertex range, so the corners must be translated before
    // FirstVertex is overwritten below.
    for (sInt k = p.FirstPoly; k < p.FirstPoly + p.PolyCount; k++)
      for (sInt c = 0; c < Polys[k].Count; c++) Polys[k].Corner[c] = map[Polys[k].Corner[c] - p.FirstVertex];
    p.FirstVertex = first;
    p.VertexCount = sInt(verts.size()) - first;
  }
  sInt n = sInt(verts.size());
  // The rows are repacked for n vertices while the old array is still alive, since Source indexes
  // the old layout.
  sF32* morph = new sF32[sS64(frames) * n * stride];
  for (sInt f = 0; f < frames; f++)
    for (sInt v = 0; v < n; v++)
      for (sInt k = 0; k < stride; k++)
        morph[(sS64(f) * n + v) * stride + k] = Morph[(sS64(f) * oldCount + verts[v].Source) * stride + k];
  delete[] Morph;
  Morph = morph;
  for (sInt i = 0; i < n; i++) Vertices[i] = verts[i];
  VertexCount = n;
}
