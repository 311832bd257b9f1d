// The immediate buffer: per-frame records of dynamic geometry (grids, quads, billboards), chained per
// geometry and expanded into the dynamic device buffers when the geometry is painted.
#pragma once

#include "base/render/geometry.hpp"

constexpr sInt sIMMEDIATE_SIZE = 0xC00000;
constexpr sInt sDYN_MAXVERTICES = 24832;
constexpr sInt sDYN_MAXINDICES = 0x20000;

// Record kinds.
constexpr sU32 sREC_GRID16 = 1, sREC_GRID24 = 2, sREC_QUADS16 = 17, sREC_QUADS24 = 18, sREC_QUADS32 = 19,
               sREC_BILLBOARDS = 32;

// Record header: next record of the geometry (byte offset into the buffer, 0 for none: a successor always
// lies behind its record), kind, count or grid width, grid height.
struct sRecordHeader {
  sU32 Next, Kind, Count, Height;
};

// One billboard of a caller's array; it must stay valid until the draw list has been executed.
struct sBillboardVertex {
  sVec3 Pos;
  sF32 Size;
  sU32 Color;
  sU32 Spare;
  sF32 DU, DV;  // texture offset

  void Set(const sVec3& pos, sF32 size, sU32 color);
  void SetCorner(const sVec3& pos, sF32 size, sU32 color, sInt corner);  // offsets (0|0.5, 0|0.5)
};

struct sImmediateState {
  sU8* Buffer = nullptr;  // sIMMEDIATE_SIZE bytes, 16-byte aligned
  sInt Fill = 0;
  sGeometry* DynList = nullptr;  // geometries filled this frame
  sU32 AddTri = 0;               // triangles expanded from records (frame statistics)
};
extern sImmediateState sImm;

// Reserves a record header and payloadBytes behind it for geo (open); fatal "AddBuffer overflow" when the
// buffer would overflow.
sRecordHeader* AddBuffer(sS64 payloadBytes, sGeometry* geo);
// Frame end: unlinks every geometry of the frame, empties its chain, rewinds the buffer.
void sEndFrameDynamic();
// Takes a geometry out of the frame's list (its destruction).
void sUnlinkDynamic(sGeometry* geo);
