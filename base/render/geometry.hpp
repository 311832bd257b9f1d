// Geometry: vertex and index containers that live in system memory, in slices of large device buffers shared
// by many geometries, or in per-frame dynamic space of those buffers; the shared buffer table; drawing.
#pragma once

#include "base/_math.hpp"
#include "base/render/device.hpp"
#include "base/_object.hpp"
#include "compat/d3d9/d3d9.hpp"

constexpr sU32 sCID_EGEO = sMakeId("EGEO");

// ---- vertex format word ----
constexpr sU32 sGF_RHW = 0x1;         // transformed position, 4 floats (else 3)
constexpr sU32 sGF_NORMAL = 0x2;
constexpr sU32 sGF_DIFFUSE = 0x4;
constexpr sU32 sGF_SPECULAR = 0x8;
constexpr sU32 sGF_UVW = 0x20;        // three-component coordinate sets (with bits 8-11)
constexpr sU32 sGF_UVMASK = 0xF00;
constexpr sU32 sGF_DYNAMIC = 0x1000;  // buffer key: dynamic buffer
constexpr sU32 sGF_INDEX = 0x2000;    // buffer key: index buffer
constexpr sU32 sGF_PRIVATE = 0x4000;  // buffer key: private buffer of exactly the requested size
constexpr sU32 sGF_SOFTWARE = 0x800000;
constexpr sU32 sGF_KEYMASK = 0xFFFFFF;
constexpr sU32 sGF_PRIMSHIFT = 24;
constexpr sU32 sGP_TRIANGLES = 1, sGP_LINES = 2, sGP_POINTS = 3, sGP_QUADS = 4, sGP_GRID = 5;

// Direct3D flexible vertex format and stride in bytes of a format word (unsupported three-component layouts
// are fatal assertions).
void VertexFormatToFVF(sU32 format, sU32* fvf, sInt* stride);
sInt sVertexStride(sU32 format);

// ---- the device layer: geometry and views reach the device, its caps and the frame counter through sDX ----
#define sGEOCHECK(expr) sDXCHECK(expr)
// Puts the shared buffer table into the device layer's creation, reset and release.
void sInstallGeometryHooks();

// ---- shared buffers ----
struct sBufferEntry {
  IDirect3DVertexBuffer9* VB = nullptr;
  IDirect3DIndexBuffer9* IB = nullptr;
  sInt Fill = 0;       // elements
  sInt Capacity = 0;   // elements
  sInt Held = 0;       // elements held by geometries
  sBool Valid = false; // false once the device buffer was lost in a reset
  sBool Locked = false;
  sU32 Key = 0;        // format word without the primitive bits
  sU32 FVF = 0;        // vertex buffers
  sInt ElementSize = 0;
};

constexpr sInt sBUFFERTABLE_MAX = 1024;
constexpr sInt sVB_CAPACITY = 37120;
constexpr sInt sVB_STATICSPLIT = 18560;
constexpr sInt sIB_CAPACITY = 131072;

struct sBufferTable {
  sBufferEntry* Entries[sBUFFERTABLE_MAX] = {};
  sInt Count = 0;
};
extern sBufferTable sBuffers;

// The entry for count elements of a key: a matching shared entry or a new one.
sBufferEntry* PickBuffer(sInt count, sU32 key);
// Device creation: the table is emptied (without releasing; the device is new).
void sClearSharedBuffers();
// Device reset: dynamic entries lose their device buffer; shared dynamic entries are removed, private ones
// stay (invalid) until their geometry locks again.
void sReleaseDefaultPoolBuffers();
// Release of the device: logs "- buf%d ib: %d\n" / "- buf%d vb: %d\n" per entry and frees all.
void sReleaseSharedBuffers();
// Frame end: every entry must be unlocked; dynamic entries rewind.
void sRewindDynamicBuffers();
// The format set on the device is no longer known (after a reset or a foreign SetFVF).
void sForgetVertexFormat();

// Figures for the frame statistics.
struct sGeometryStats {
  sU32 LockStat = 0, LockDyn = 0, PaintStat = 0, PaintDyn = 0;
  sU32 StatTri = 0, DynTri = 0, LinesPoints = 0;
  sInt Buffers = 0;    // device buffers alive
  sInt StatVBMem = 0;  // bytes of static vertex buffers
  sInt DynVBMem = 0;   // bytes of dynamic vertex buffers
};
extern sGeometryStats sGeoStats;

// ---- parts (packed vertex streams of old mesh files) ----
struct sGeometryPart {
  sGeometryPart();
  ~sGeometryPart();
  sGeometryPart(const sGeometryPart&) = delete;
  sGeometryPart& operator=(const sGeometryPart&) = delete;
  void Free();
  static void FreeChain(void* head);

  sF32 ColorA[4] = {};
  sF32 ColorB[4] = {};
  sU32 TriCount = 0;
  sInt ItemCount = 0;
  sU32* Items = nullptr;  // ItemCount x 4 words
  sInt VecCount = 0;      // never filled by reading
  sVec3* Vecs = nullptr;
  void* Chain0 = nullptr; // scratch records (each starts with its next pointer)
  void* Chain1 = nullptr;
};

// ---- geometry ----
class sGeometry : public sObject {
 public:
  enum { EMPTY = 0, LOCKED = 1, DEVICE = 2, SYSTEM = 3 };

  sGeometry();
  ~sGeometry() override;
  sU32 GetClassId() const override { return sCID_EGEO; }
  sObject* New() const override { return new sGeometry; }
  void Copy(sObject* source) override;
  sBool Read(sStream& s) override;
  sBool Write(sStream& s) override;

  void Reset();
  void Alloc(sInt vertexCount, sInt indexCount, sU32 format);
  void LockStat(sInt vertexCount, sInt indexCount, sU32 format);
  void LockDyn(sInt vertexCount, sInt indexCount, sU32 format, sBool priv);
  void Finish(sBool paint, sInt vertexCount, sInt indexCount);
  void Commit(sBool paint) { Finish(paint, VertexCount, IndexCount); }
  void MakeStatic();
  void ReleaseBuffers();
  sBool Paint();
  void BuildFromParts();

  // Immediate mode (records in the frame's immediate buffer, expanded when the geometry is painted).
  void BeginDyn();
  void EndDyn();
  void CheckDyn() const;
  void AddGrid16(const void* vertices, sInt width, sInt height, sInt rowStride, const sF32* uvRect);
  void AddGrid24(const void* vertices, sInt width, sInt height, sInt rowStride);
  void AddQuads16(const void* quads, sInt n, const sF32* uvRect);
  void AddQuads24(const void* quads, sInt n);
  void AddQuads32(const void* quads, sInt n);
  void AddBillboards(const struct sBillboardVertex* items, sInt n, const sF32* uvRect, const sVec3& c0,
                     const sVec3& c1, const sVec3& c2, const sVec3& c3);
  void AddBillboardsAxes(const struct sBillboardVertex* items, sInt n, const sF32* uvRect, const sVec3& r,
                         const sVec3& u);
  void DrawRecords(sU8* first);

  sInt State = EMPTY;
  sU8 Dynamic = 0;
  sU8 Private = 0;
  sU32 Word0 = 0;  // stored, not interpreted
  sBufferEntry* VBEntry = nullptr;
  sBufferEntry* IBEntry = nullptr;
  sU32 LockFrame = 0;
  sInt EstIndices = 0, EstVertices = 0;  // immediate-mode estimates
  sGeometryPart* Parts = nullptr;
  sInt PartCount = 0;
  sF32 PartFloat = 1.0f;
  sInt VertexCount = 0;
  sInt FirstVertex = 0;
  sInt StrideWords = 0;
  void* Verts = nullptr;     // system data in state 3, the locked range in state 1
  sInt IndexCount = 0;
  sInt FirstIndex = 0;
  sU16* Indices = nullptr;
  sInt BaseVertex = 0;
  sU32 Format = 0;
  sVec3 Center = {0, 0, 0};
  sF32 Radius = 0.0f;
  sU32 Word1 = 0;  // stored, not interpreted
  sU8 KeepData = 0;
  void* SlowLocked = nullptr;  // device pointer of the slow fill path
  // Immediate mode: record chain, link in the frame's dynamic list, fill state.
  sU8* RecHead = nullptr;
  sU8* RecLast = nullptr;
  sGeometry* DynNext = nullptr;
  sInt FillState = 0;  // 0 idle, 1 open, 2 closed, 3 expanded

  // Owned system copies (Verts/Indices point at them in state 3).
  void* SysVerts = nullptr;
  sU16* SysIndices = nullptr;

 private:
  void FreeSystem();
  void FreeParts();
  sBool ReadParts(sStream& s, sInt partCount);
};
