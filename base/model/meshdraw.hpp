// Shared drawing of the two mesh classes: queued callback records and the per-frame table that tells a
// callback which mesh part it draws.
#pragma once

#include "base/_model.hpp"
#include "base/render/frame.hpp"

struct sMeshDrawItem {
  sModel* Mesh;
  sInt Part;
  sF32 Time;
};

// Morph position of vertex v at time t: frames f and f + 1 of the morph data blended in steps of 1/256.
sVec3 sMorphBlend(const sF32* morph, sInt frames, sInt vertexCount, sInt stride, sInt v, sF32 t);

// Queues one callback record for a mesh part: matrix 0 the identity and one matrix per bone of the node's
// bones list when it has one, else the paint parameters' placement.
void sMeshQueueDraw(sModel* mesh, sInt part, GSMultiMtrl* material, const sPaintParams& params,
                    const sRotPos* bones, sGeometry* geometry, sDrawCallback callback);
// Queues a callback record with given matrices (copied into the record).
void sMeshQueueRecord(sModel* mesh, sInt part, GSMultiMtrl* material, const sMatrix* matrices, sInt count,
                      sF32 time, sU32 light, sGeometry* geometry, sDrawCallback callback);
// The item a record of this frame was queued with.
const sMeshDrawItem& sMeshDrawItemOf(const sDrawRecord* record);

void sMeshRenderCallback(sDrawRecord* record);  // editable mesh
void sHwMeshCallback(sDrawRecord* record);      // renderer-ready mesh: copy, skin and morph
