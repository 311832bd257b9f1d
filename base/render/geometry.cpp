/*
 * Stores vertices and indices in a table of shared Direct3D 9 buffers and draws them from there. A
 * geometry goes from EMPTY to SYSTEM (data in its own memory) or LOCKED (the caller writes into a
 * mapped buffer), and Finish turns LOCKED into DEVICE; Paint brings SYSTEM data to the device
 * through MakeStatic. Static geometries are packed one after another into managed buffers, while
 * dynamic ones share default-pool buffers that start over when full. A lock must be finished
 * before the same buffer is locked again, because Fill moves forward only in Finish. Copy, Write
 * and Read work on the system copy, and BuildFromParts turns part data into triangles.
 */
#include "base/render/geometry.hpp"

#include "base/render/immediate.hpp"

namespace {

// ~0u means unknown, so the next Paint sets its format again. It goes back to that whenever
// buffers are thrown away.
sU32 gLastKey = ~0u;  // vertex format key last set on the device

sInt RoundUp4(sInt v) { return (v + 3) & ~3; }

// A size of zero gives null, so a geometry without vertices and indices looks to ReleaseBuffers
// like one without a system copy.
void* AllocAligned(sInt bytes) { return bytes > 0 ? sAlignedAlloc(bytes, 16) : nullptr; }

// Table position of an entry, -1 when it is not (or no longer) in the table.
sInt FindEntry(const sBufferEntry* e) {
  // Compares addresses and does not read through e, so a pointer whose entry was already deleted
  // may be looked up.
  for (sInt i = 0; i < sBuffers.Count; i++)
    if (sBuffers.Entries[i] == e) return i;
  return -1;
}

sInt EntryBytes(const sBufferEntry* e) { return e->Capacity * e->ElementSize; }

// Gives back the device objects but leaves the entry in the table. The byte count must be taken
// off while VB is still set; index buffers are not part of the memory totals. A second call
// changes no counter, because both pointers are null by then.
void ReleaseDeviceBuffer(sBufferEntry* e) {
  if (e->VB) e->VB->Release();
  if (e->IB) e->IB->Release();
  if (e->VB || e->IB) sGeoStats.Buffers--;
  if (e->VB) (e->Key & sGF_DYNAMIC ? sGeoStats.DynVBMem : sGeoStats.StatVBMem) -= EntryBytes(e);
  e->VB = nullptr;
  e->IB = nullptr;
  e->Valid = false;
}

// Removes entry i: static entries close the gap, the others give their place to the last one.
void RemoveEntry(sInt i, sBool keepOrder) {
  // Removing entry 1 of A B C D leaves A C D when the order is kept, and A D C otherwise.
  if (keepOrder) {
    for (sInt j = i + 1; j < sBuffers.Count; j++) sBuffers.Entries[j - 1] = sBuffers.Entries[j];
  } else {
    sBuffers.Entries[i] = sBuffers.Entries[sBuffers.Count - 1];
  }
  sBuffers.Entries[--sBuffers.Count] = nullptr;
}

// Does nothing for an entry that has left the table, so a geometry may call it after the table was
// emptied.
void DropEntry(sBufferEntry* e, sBool keepOrder) {
  sInt i = FindEntry(e);
  if (i < 0) return;
  ReleaseDeviceBuffer(e);
  RemoveEntry(i, keepOrder);
  delete e;
}

// Takes the range in vertices and converts it to bytes. It keeps trying while the driver reports
// the buffer as busy; other errors go back to the caller.
HRESULT LockVB(sBufferEntry* e, sInt first, sInt count, void** data, DWORD flags) {
  HRESULT hr;
  do {
    hr = e->VB->Lock(UINT(first * e->ElementSize), UINT(count * e->ElementSize), data, flags);
  } while (hr == D3DERR_WASSTILLDRAWING);
  return hr;
}

HRESULT LockIB(sBufferEntry* e, sInt first, sInt count, void** data, DWORD flags) {
  HRESULT hr;
  do {
    hr = e->IB->Lock(UINT(first * 2), UINT(count * 2), data, flags);
  } while (hr == D3DERR_WASSTILLDRAWING);
  return hr;
}

// Index buffers ignore the vertex format except for the software bit, so geometries of different
// formats can share one.
sU32 IndexKey(sU32 format, sU32 base) { return base | (format & sGF_SOFTWARE); }

}  // namespace

// Slots 0 to Count - 1 hold entries and the slots after them are null; the functions that remove
// entries keep it so.
sBufferTable sBuffers;
sGeometryStats sGeoStats;

void sInstallGeometryHooks() {
  sDXHooks.ClearSharedBuffers = sClearSharedBuffers;
  sDXHooks.ReleaseDefaultPoolBuffers = sReleaseDefaultPoolBuffers;
  sDXHooks.ReleaseSharedBuffers = sReleaseSharedBuffers;
}

namespace {
// Every program that draws geometry links this file, so the device finds the table through its hooks.
const sBool gGeometryHooks = (sInstallGeometryHooks(), true);
}  // namespace

// ---- vertex formats ----

void VertexFormatToFVF(sU32 format, sU32* fvf, sInt* stride) {
  // Sizes add up in the fixed FVF order. Position, normal, diffuse and one two-float set give 12 +
  // 12 + 4 + 8 = 36 bytes. Either output pointer may be null.
  sU32 f = 0;
  sInt bytes = 0;
  if (format & sGF_RHW) {
    f |= D3DFVF_XYZRHW, bytes += 16;
  } else {
    f |= D3DFVF_XYZ, bytes += 12;
  }
  if (format & sGF_NORMAL) f |= D3DFVF_NORMAL, bytes += 12;
  if (format & sGF_DIFFUSE) f |= D3DFVF_DIFFUSE, bytes += 4;
  if (format & sGF_SPECULAR) f |= D3DFVF_SPECULAR, bytes += 4;
  sU32 uv = format & sGF_UVMASK;
  if (format & sGF_UVW) {
    // Two-float sets first, then two three-float sets.
    sInt pairs = uv == 0 ? 0 : uv == 0x100 ? 1 : uv == 0x200 ? 2 : -1;
    // The three-float sets are numbered after the two-float ones. With uv 0x100 there is one pair,
    // so sets 1 and 2 have three floats, the set count is 3 and the sets take 8 + 24 = 32 bytes.
    // More than two pairs stops here, which is why Read refuses such a format beforehand.
    sVERIFY(pairs >= 0);
    f |= sU32(pairs + 2) << D3DFVF_TEXCOUNT_SHIFT;
    f |= D3DFVF_TEXCOORDSIZE3(sU32(pairs)) | D3DFVF_TEXCOORDSIZE3(sU32(pairs + 1));
    bytes += pairs * 8 + 24;
  } else if (uv >= 0x100 && uv <= 0x400) {
    // The mask has the same bit position as the FVF texture count, so it can be merged unchanged:
    // 0x200 means two sets, 16 bytes.
    f |= uv;
    bytes += sInt(uv >> 8) * 8;
  }
  if (fvf) *fvf = f;
  if (stride) *stride = bytes;
}

sInt sVertexStride(sU32 format) {
  sInt stride;
  VertexFormatToFVF(format, nullptr, &stride);
  return stride;
}

// ---- shared buffer table ----

sBufferEntry* PickBuffer(sInt count, sU32 key) {
  // A private buffer belongs to one geometry, so the search is skipped and a new one is made. Its
  // key carries the private bit, which keeps shared requests from matching it.
  if (!(key & sGF_PRIVATE)) {
    for (sInt i = 0; i < sBuffers.Count; i++) {
      sBufferEntry* e = sBuffers.Entries[i];
      if (!e->Valid || e->Key != key) continue;
      // A dynamic buffer is returned even when it is full, because LockDyn starts it over by
      // itself.
      if (key & sGF_DYNAMIC) return e;
      // The 8 spare elements cover the rounding of the start to a multiple of 4. A static buffer
      // without that room is passed over and a later match or a new buffer is used.
      if (count + 8 <= e->Capacity - e->Fill) return e;
    }
  }
  sVERIFY(sBuffers.Count < sBUFFERTABLE_MAX);
  IDirect3DDevice9* dev = sDX.Device;
  sVERIFY(dev);
  sBool dyn = (key & sGF_DYNAMIC) != 0;
  DWORD usage = D3DUSAGE_WRITEONLY | (dyn ? D3DUSAGE_DYNAMIC : 0) | (key & sGF_SOFTWARE ? D3DUSAGE_SOFTWAREPROCESSING : 0);
  // Default-pool buffers have to be released before a device reset, managed ones outlive it.
  // sReleaseDefaultPoolBuffers relies on this split and picks its entries by the dynamic bit.
  D3DPOOL pool = dyn ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
  sBufferEntry* e = new sBufferEntry;
  e->Key = key;
  if (key & sGF_INDEX) {
    e->Capacity = key & sGF_PRIVATE ? count : sIB_CAPACITY;
    e->ElementSize = 2;
    sGEOCHECK(dev->CreateIndexBuffer(UINT(e->Capacity * 2), usage, D3DFMT_INDEX16, pool, &e->IB, nullptr));
  } else {
    // A large static geometry gets a buffer of just its own size. Once filled it has no 8 elements
    // left, so the search above does not hand it out to others.
    sBool exact = (key & sGF_PRIVATE) || (!dyn && count > sVB_STATICSPLIT);
    e->Capacity = exact ? count : sVB_CAPACITY;
    VertexFormatToFVF(key, &e->FVF, &e->ElementSize);
    // Without an FVF code Paint leaves the device's vertex format as it is for these buffers.
    if (key & sGF_SOFTWARE) e->FVF = 0;
    sGEOCHECK(dev->CreateVertexBuffer(UINT(e->Capacity * e->ElementSize), usage, e->FVF, pool, &e->VB, nullptr));
    (dyn ? sGeoStats.DynVBMem : sGeoStats.StatVBMem) += EntryBytes(e);
  }
  e->Valid = true;
  sGeoStats.Buffers++;
  sBuffers.Entries[sBuffers.Count++] = e;
  return e;
}

// Forgets the entries without calling Release on their device objects; sReleaseSharedBuffers is
// the variant that releases them first.
void sClearSharedBuffers() {
  for (sInt i = 0; i < sBuffers.Count; i++) {
    delete sBuffers.Entries[i];
    sBuffers.Entries[i] = nullptr;
  }
  sBuffers.Count = 0;
  sGeoStats.Buffers = sGeoStats.StatVBMem = sGeoStats.DynVBMem = 0;
  gLastKey = ~0u;
}

void sReleaseDefaultPoolBuffers() {
  // Runs from the back because removal moves the last entry into the gap, and that one has been
  // visited already.
  for (sInt i = sBuffers.Count - 1; i >= 0; i--) {
    sBufferEntry* e = sBuffers.Entries[i];
    if (!(e->Key & sGF_DYNAMIC)) continue;
    ReleaseDeviceBuffer(e);
    e->Locked = false;
    // A private entry stays in the table as an invalid one, since its geometry still points to it.
    // Paint refuses it until LockDyn drops it and makes a new one.
    if (!(e->Key & sGF_PRIVATE)) {
      RemoveEntry(i, false);
      delete e;
    }
  }
  gLastKey = ~0u;
}

void sReleaseSharedBuffers() {
  for (sInt i = 0; i < sBuffers.Count; i++) {
    sBufferEntry* e = sBuffers.Entries[i];
    // Release returns the references that remain, so a number above 0 in the log means something
    // else still holds the buffer.
    if (e->IB) sLog("- buf%d ib: %d\n", i, sInt(e->IB->Release()));
    if (e->VB) sLog("- buf%d vb: %d\n", i, sInt(e->VB->Release()));
    delete e;
    sBuffers.Entries[i] = nullptr;
  }
  sBuffers.Count = 0;
  sGeoStats.Buffers = sGeoStats.StatVBMem = sGeoStats.DynVBMem = 0;
  gLastKey = ~0u;
}

// Makes the whole of each dynamic buffer available again, so data locked earlier may be
// overwritten from here on. No buffer may be locked at this point.
void sRewindDynamicBuffers() {
  for (sInt i = 0; i < sBuffers.Count; i++) {
    sBufferEntry* e = sBuffers.Entries[i];
    sVERIFY(!e->Locked);
    if (e->Key & sGF_DYNAMIC) e->Fill = 0;
  }
}

// Needed after code elsewhere sets a vertex format on the device; otherwise Paint could take its
// remembered key as still current and skip SetFVF.
void sForgetVertexFormat() { gLastKey = ~0u; }

// ---- parts ----

sGeometryPart::sGeometryPart() = default;
sGeometryPart::~sGeometryPart() { Free(); }

void sGeometryPart::FreeChain(void* head) {
  while (head) {
    // Each block starts with the pointer to the next one, so it has to be read before the block is
    // deleted.
    void* next = *static_cast<void**>(head);
    delete[] static_cast<sU8*>(head);
    head = next;
  }
}

void sGeometryPart::Free() {
  delete[] Items;
  Items = nullptr;
  ItemCount = 0;
  delete[] Vecs;
  Vecs = nullptr;
  VecCount = 0;
  FreeChain(Chain0);
  FreeChain(Chain1);
  Chain0 = Chain1 = nullptr;
}

// ---- geometry ----

sGeometry::sGeometry() { Reset(); }

// ReleaseBuffers comes before FreeSystem because it looks at the system pointers to choose the
// state it leaves behind.
sGeometry::~sGeometry() {
  if (FillState != 0) sUnlinkDynamic(this);
  if (State == DEVICE) ReleaseBuffers();
  FreeSystem();
  FreeParts();
}

// Valid for EMPTY and DEVICE, as ReleaseBuffers verifies. A geometry that kept its system copy
// ends up in SYSTEM, not in EMPTY.
void sGeometry::Reset() {
  ReleaseBuffers();
  Center = {0, 0, 0};
  Radius = 0.0f;
}

void sGeometry::FreeSystem() {
  sAlignedFree(SysVerts);
  sAlignedFree(SysIndices);
  // Verts and Indices are cleared only when they point into the blocks just freed; during a lock
  // they point to device memory and must survive.
  if (Verts == SysVerts) Verts = nullptr;
  if (Indices == SysIndices) Indices = nullptr;
  SysVerts = nullptr;
  SysIndices = nullptr;
}

void sGeometry::FreeParts() {
  delete[] Parts;
  Parts = nullptr;
  PartCount = 0;
}

void sGeometry::Alloc(sInt vertexCount, sInt indexCount, sU32 format) {
  // Releasing first decides which path follows: with a kept system copy the counts stay and the
  // state is SYSTEM, so the data is reused; without one the counts drop to 0 and new blocks are
  // made.
  if (vertexCount == VertexCount && indexCount == IndexCount && State == DEVICE) ReleaseBuffers();
  if (vertexCount == VertexCount && indexCount == IndexCount && State != DEVICE && State != LOCKED &&
      (State == SYSTEM || (vertexCount == 0 && indexCount == 0))) {
    // Same counts: keep the data; a wider vertex asks for a new block.
    sInt stride = sVertexStride(format);
    // A different stride loses the old vertices, while the indices stay. With an equal stride the
    // bytes remain and are simply read in the new format.
    if (stride / 4 != StrideWords) {
      sAlignedFree(SysVerts);
      SysVerts = AllocAligned(vertexCount * stride);
      Verts = SysVerts;
      StrideWords = stride / 4;
    }
    Format = format;
    State = SYSTEM;
    return;
  }
  // Changing the counts needs an EMPTY geometry, so one that holds data has to be emptied first.
  sVERIFY(State == EMPTY);
  sVERIFY(vertexCount >= 0 && indexCount >= 0);
  sInt stride = sVertexStride(format);
  FreeSystem();
  SysVerts = AllocAligned(vertexCount * stride);
  SysIndices = static_cast<sU16*>(AllocAligned(indexCount * 2));
  Verts = SysVerts;
  Indices = SysIndices;
  VertexCount = vertexCount;
  IndexCount = indexCount;
  StrideWords = stride / 4;
  Format = format;
  FirstVertex = FirstIndex = BaseVertex = 0;
  Center = {0, 0, 0};
  Radius = 0.0f;
  Dynamic = Private = 0;
  State = SYSTEM;
}

void sGeometry::LockStat(sInt vertexCount, sInt indexCount, sU32 format) {
  sVERIFY(State == EMPTY);
  sGeoStats.LockStat++;
  sInt stride = sVertexStride(format);
  VBEntry = PickBuffer(vertexCount, format & sGF_KEYMASK);
  IBEntry = indexCount > 0 ? PickBuffer(indexCount, IndexKey(format, sGF_INDEX)) : nullptr;
  // Finish advances Fill from the same rounded start, so both places must round alike.
  FirstVertex = RoundUp4(VBEntry->Fill);
  sVERIFY(FirstVertex + vertexCount <= VBEntry->Capacity);
  sGEOCHECK(LockVB(VBEntry, FirstVertex, vertexCount, &Verts, 0));
  VBEntry->Locked = true;
  if (IBEntry) {
    // Indices count from the geometry's own first vertex, not from the start of the buffer; Paint
    // hands FirstVertex to the device as the base.
    FirstIndex = IBEntry->Fill;
    sVERIFY(FirstIndex + indexCount <= IBEntry->Capacity);
    void* p;
    sGEOCHECK(LockIB(IBEntry, FirstIndex, indexCount, &p, 0));
    Indices = static_cast<sU16*>(p);
    IBEntry->Locked = true;
  } else {
    FirstIndex = 0;
    Indices = nullptr;
  }
  VertexCount = vertexCount;
  IndexCount = indexCount;
  StrideWords = stride / 4;
  Format = format;
  LockFrame = sDX.FrameCounter;
  Center = {0, 0, 0};
  Radius = 0.0f;
  Dynamic = Private = 0;
  State = LOCKED;
}

void sGeometry::LockDyn(sInt vertexCount, sInt indexCount, sU32 format, sBool priv) {
  sVERIFY(State == EMPTY || State == DEVICE);
  sGeoStats.LockDyn++;
  sU32 key = format & sGF_KEYMASK;
  if (!priv) {
    VBEntry = PickBuffer(vertexCount, key | sGF_DYNAMIC);
    IBEntry = indexCount > 0 ? PickBuffer(indexCount, IndexKey(format, sGF_DYNAMIC | sGF_INDEX)) : nullptr;
  } else {
    if (VBEntry) {
      // Private buffers were created for exactly these counts, so a geometry that is locked again
      // must ask for the same ones.
      sVERIFY(Private && VertexCount == vertexCount && IndexCount == indexCount);
      // The entry lost its device buffer in sReleaseDefaultPoolBuffers; dropping it makes the
      // lines below create a fresh one.
      if (!VBEntry->Valid) DropEntry(VBEntry, false), VBEntry = nullptr;
      if (IBEntry && !IBEntry->Valid) DropEntry(IBEntry, false), IBEntry = nullptr;
    }
    if (!VBEntry) VBEntry = PickBuffer(vertexCount, key | sGF_DYNAMIC | sGF_PRIVATE);
    if (!IBEntry && indexCount > 0)
      IBEntry = PickBuffer(indexCount, key | sGF_DYNAMIC | sGF_INDEX | sGF_PRIVATE);
  }
  sVERIFY(vertexCount <= VBEntry->Capacity);
  sVERIFY(!IBEntry || indexCount <= IBEntry->Capacity);
  sInt first = RoundUp4(VBEntry->Fill);
  // With capacity 144 and Fill 96, 40 vertices do not fit, because 96 + 8 + 40 is not below 144. A
  // private buffer is as large as its vertex count, so this test fails on each lock and its
  // contents are discarded.
  sBool fits = VBEntry->Fill + 8 + vertexCount < VBEntry->Capacity &&
               (!IBEntry || IBEntry->Fill + indexCount < IBEntry->Capacity);
  DWORD flags = D3DLOCK_NOOVERWRITE;
  if (!fits) {
    // Full: start over. A private buffer holds only this geometry, so the others stay valid.
    flags = D3DLOCK_DISCARD;
    VBEntry->Fill = 0;
    if (IBEntry) IBEntry->Fill = 0;
    first = 0;
    // One counter serves the shared dynamic buffers together, so Paint now refuses whatever was
    // locked under the old number, whichever buffer holds it.
    if (!priv) ++sDX.FrameCounter;
  }
  FirstVertex = first;
  void* p;
  sGEOCHECK(LockVB(VBEntry, first, vertexCount, &p, flags));
  VBEntry->Locked = true;
  SlowLocked = nullptr;
  sInt stride = sVertexStride(format);
  // Callers get vertex memory on a 16-byte boundary. If the device pointer is not on one, they
  // write into a temporary block instead, and Finish copies it to SlowLocked and frees it.
  if (reinterpret_cast<uintptr_t>(p) & 15) {
    sLog("Unaligned VertexBuffer - Switching to slow method - should only happen when device gets lost\n");
    if (sDX.Device->TestCooperativeLevel() == D3D_OK)
      sLog("-- Device was NOT LOST! If you see this regulary call VANTORP!!!\n");
    SlowLocked = p;
    p = AllocAligned(vertexCount * stride);
  }
  Verts = p;
  if (IBEntry) {
    FirstIndex = IBEntry->Fill;
    void* ip;
    sGEOCHECK(LockIB(IBEntry, FirstIndex, indexCount, &ip, flags));
    Indices = static_cast<sU16*>(ip);
    IBEntry->Locked = true;
  } else {
    FirstIndex = 0;
    Indices = nullptr;
  }
  VertexCount = vertexCount;
  IndexCount = indexCount;
  StrideWords = stride / 4;
  Center = {0, 0, 0};
  Radius = 0.0f;
  Format = format;
  BaseVertex = 0;
  // Must be read after the possible increment above, or this geometry would count as outdated at
  // once.
  LockFrame = sDX.FrameCounter;
  State = LOCKED;
  Dynamic = 1;
  Private = priv ? 1 : 0;
}

// The counts may be lower than those locked, and the unused rest of the range goes to the next
// lock. A SYSTEM geometry has nothing to unlock and must pass its exact counts.
void sGeometry::Finish(sBool paint, sInt vertexCount, sInt indexCount) {
  if (State == SYSTEM) {
    sVERIFY(vertexCount == VertexCount && indexCount == IndexCount);
    return;
  }
  sVERIFY(State == LOCKED);
  if (SlowLocked) {
    sMemCopy(SlowLocked, Verts, vertexCount * StrideWords * 4);
    sAlignedFree(Verts);
    SlowLocked = nullptr;
  }
  sVERIFY(vertexCount <= VertexCount && indexCount <= IndexCount);
  sGEOCHECK(VBEntry->VB->Unlock());
  VBEntry->Locked = false;
  VertexCount = vertexCount;
  // With Fill 8 and 5 vertices the end is 13, so the next free vertex is 16.
  VBEntry->Fill = RoundUp4(RoundUp4(VBEntry->Fill) + vertexCount);
  // ReleaseBuffers later subtracts VertexCount and IndexCount from Held, so these counts must not
  // change while a static geometry is in DEVICE.
  VBEntry->Held += vertexCount;
  if (IBEntry) {
    sGEOCHECK(IBEntry->IB->Unlock());
    IBEntry->Locked = false;
    IndexCount = indexCount;
    IBEntry->Fill += indexCount;
    IBEntry->Held += indexCount;
  }
  // Has to be set before Paint, which accepts no LOCKED geometry.
  State = DEVICE;
  if (paint) Paint();
  Verts = nullptr;
  Indices = nullptr;
}

void sGeometry::MakeStatic() {
  sVERIFY(State == SYSTEM);
  // The pointers and counts are saved because LockStat demands EMPTY and points Verts and Indices
  // at device memory. SysVerts and SysIndices themselves stay as they are.
  void* sv = SysVerts;
  sU16* si = SysIndices;
  sInt vc = VertexCount, ic = IndexCount, base = BaseVertex;
  State = EMPTY;
  LockStat(vc, ic, Format);
  if (sv) sMemCopy(Verts, sv, vc * StrideWords * 4);
  for (sInt i = 0; i < ic; i++) Indices[i] = sU16(si[i] + base);
  Commit(false);
  // With KeepData the system copy remains, so Write can store the full data and ReleaseBuffers can
  // return to SYSTEM.
  if (!KeepData) FreeSystem();
}

void sGeometry::ReleaseBuffers() {
  sVERIFY(State == EMPTY || State == DEVICE);
  if (State == DEVICE) {
    if (!Dynamic) {
      sBufferEntry* entries[2] = {VBEntry, IBEntry};
      sInt counts[2] = {VertexCount, IndexCount};
      for (sInt k = 0; k < 2; k++) {
        sBufferEntry* e = entries[k];
        if (!e || FindEntry(e) < 0) continue;  // gone with the device
        // Held is the number of elements in use by geometries. If two of them put 100 and 50
        // vertices in a buffer, it falls to 50 after the first leaves and the buffer is dropped
        // after the second. Space freed before that is not handed out again.
        e->Held -= counts[k];
        if (e->Held <= 0) DropEntry(e, true);
      }
    } else if (Private) {
      // Shared dynamic buffers are left alone here, as other geometries draw from them too.
      if (VBEntry) DropEntry(VBEntry, false);
      if (IBEntry) DropEntry(IBEntry, false);
    }
  }
  VBEntry = IBEntry = nullptr;
  // A geometry with a system copy keeps its counts and format and can go to the device again;
  // otherwise nothing is left to describe and everything is zeroed.
  if (!SysVerts && !SysIndices) {
    VertexCount = IndexCount = FirstVertex = FirstIndex = BaseVertex = 0;
    StrideWords = 0;
    Format = 0;
    Verts = nullptr;
    Indices = nullptr;
    State = EMPTY;
  } else {
    Verts = SysVerts;
    Indices = SysIndices;
    FirstVertex = FirstIndex = 0;
    State = SYSTEM;
  }
  Dynamic = Private = 0;
  FreeParts();
}

sBool sGeometry::Paint() {
  // State 3 follows a replay, so the records are drawn again only once the frame counter differs
  // from that of the last lock.
  if (FillState == 2 || (FillState == 3 && LockFrame != sDX.FrameCounter)) {
    if (RecHead) DrawRecords(RecHead);
    FillState = 3;
  }
  if (State == EMPTY) return false;
  if (State == SYSTEM) MakeStatic();
  sVERIFY(State == DEVICE);
  // The shared buffer has started over or the frame has changed since the lock, so the range may
  // hold other vertices by now. A private buffer has no other writers and stays drawable.
  if (Dynamic && !Private && LockFrame != sDX.FrameCounter) return false;
  (Dynamic ? sGeoStats.PaintDyn : sGeoStats.PaintStat)++;
  // No vertices counts as success, whereas false tells the caller that the data is not available.
  if (VertexCount == 0) return true;
  IDirect3DDevice9* dev = sDX.Device;
  if (!VBEntry->Valid || (IBEntry && !IBEntry->Valid)) return false;
  if (VBEntry->Key != gLastKey) {
    if (VBEntry->FVF) sGEOCHECK(dev->SetFVF(VBEntry->FVF));
    gLastKey = VBEntry->Key;
  }
  // The stream starts at the beginning of the buffer and FirstVertex is added to each index
  // instead: with FirstVertex 16, index 2 reads vertex 18.
  sGEOCHECK(dev->SetStreamSource(0, VBEntry->VB, 0, UINT(StrideWords * 4)));
  if (IBEntry) sGEOCHECK(dev->SetIndices(IBEntry->IB));
  sU32& tris = Dynamic ? sGeoStats.DynTri : sGeoStats.StatTri;
  switch (Format >> sGF_PRIMSHIFT) {
    case sGP_TRIANGLES:
      sGEOCHECK(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, FirstVertex, 0, UINT(VertexCount), UINT(FirstIndex),
                                          UINT(IndexCount / 3)));
      tris += sU32(IndexCount / 3);
      break;
    case sGP_LINES:
      sGEOCHECK(dev->DrawIndexedPrimitive(D3DPT_LINELIST, FirstVertex, 0, UINT(VertexCount), UINT(FirstIndex),
                                          UINT(IndexCount / 2)));
      sGeoStats.LinesPoints += sU32(IndexCount / 2);
      break;
    case sGP_POINTS:
      sGEOCHECK(dev->DrawPrimitive(D3DPT_POINTLIST, UINT(FirstVertex), UINT(VertexCount)));
      sGeoStats.LinesPoints += sU32(VertexCount);
      break;
    case sGP_QUADS:
      // The device's common index buffer supplies six indices for four vertices, so 40 vertices
      // make 20 triangles.
      sGEOCHECK(dev->SetIndices(sDX.QuadIndices));
      sGEOCHECK(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, FirstVertex, 0, UINT(VertexCount), 0,
                                          UINT(VertexCount / 2)));
      tris += sU32(VertexCount / 2);
      break;
    case sGP_GRID:
      sGEOCHECK(dev->SetIndices(sDX.GridIndices));
      sGEOCHECK(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, FirstVertex, 0, UINT(VertexCount), 0,
                                          UINT(VertexCount / 81 * 128)));
      // A patch has 9 x 9 vertices and 8 x 8 cells of two triangles. The division comes first to
      // drop an incomplete patch: 162 vertices give 256 triangles.
      tris += sU32(VertexCount / 81 * 128);
      break;
    default:
      sVERIFY(0);
  }
  return true;
}

namespace {
// The unpack blocks of a part's item stream.
struct PartBlocks {
  // Points into the part's Items and owns nothing, so it is valid as long as the part keeps them.
  const sU32* Block[3] = {};
  sInt Size[3] = {};
  sInt Count = 0;
  sInt N = 0;  // strip vertices
};

// Splits the stream; false when it is malformed.
sBool ParsePart(const sGeometryPart& part, PartBlocks& b) {
  const sU32* w = part.Items;
  sInt words = part.ItemCount * 4;
  sInt i = 0;
  while (i < words) {
    sU32 cmd = w[i++];
    sU32 top = cmd >> 24;
    // Zero words between blocks are filler.
    if (top == 0) continue;
    if ((top & 0x60) != 0x60 || (top & 3) != 0 || b.Count >= 3) return false;
    // Words per element times element count: 0x6C050000 has 4 words and 5 elements, so 20 words
    // follow.
    sInt size = (sInt((top >> 2) & 3) + 1) * sInt((cmd >> 16) & 0xFF);
    if (size > words - i) return false;
    b.Block[b.Count] = w + i;
    b.Size[b.Count++] = size;
    i += size;
  }
  if (b.Count == 0) return true;
  if (b.Count != 3 || b.Size[2] != 8) return false;
  sU64 n = b.Block[2][0];
  b.N = sInt(n & 0xFFFF);
  // The first word of the third block is the vertex count. For 5 vertices the first block needs 20
  // words and the second 10 or 15. Comparing with the low 16 bits refuses counts above 65535, and
  // 64-bit products cannot wrap.
  return n == sU64(b.N) && (sU64(b.Size[1]) == 2 * n || sU64(b.Size[1]) == 3 * n) && sU64(b.Size[0]) == 4 * n;
}
}  // namespace

// ---- copy and records ----

void sGeometry::Copy(sObject* source) {
  sVERIFY(source && source->GetClassId() == sCID_EGEO);
  sGeometry* src = static_cast<sGeometry*>(source);
  // Vertices are not read back from the device, so the source needs its system copy. It must also
  // be a different geometry, because this one's blocks are freed before the copying.
  sVERIFY(src->State == SYSTEM || src->SysVerts || src->SysIndices);
  if (State == DEVICE) ReleaseBuffers();
  FreeSystem();
  sInt vbytes = src->VertexCount * src->StrideWords * 4;
  SysVerts = AllocAligned(vbytes);
  SysIndices = static_cast<sU16*>(AllocAligned(src->IndexCount * 2));
  if (vbytes) sMemCopy(SysVerts, src->SysVerts, vbytes);
  if (src->IndexCount) sMemCopy(SysIndices, src->SysIndices, src->IndexCount * 2);
  Verts = SysVerts;
  Indices = SysIndices;
  VertexCount = src->VertexCount;
  IndexCount = src->IndexCount;
  FirstVertex = src->FirstVertex;
  FirstIndex = src->FirstIndex;
  StrideWords = src->StrideWords;
  BaseVertex = src->BaseVertex;
  Format = src->Format;
  Center = src->Center;
  Radius = src->Radius;
  Word0 = src->Word0;
  Word1 = src->Word1;
  KeepData = src->KeepData;
  Dynamic = src->Dynamic;
  Private = src->Private;
  State = SYSTEM;
}

sBool sGeometry::Write(sStream& s) {
  // After MakeStatic without KeepData no system copy is left to write.
  sBool data = State == SYSTEM || (KeepData && (SysVerts || SysIndices));
  if (!data) {
    // Bounds only: written as version 1, which a reader can tell apart from a full record.
    s.WriteU32(1);
    s.WriteF32(Radius);
    s.WriteU32(0);
    s.WriteF32(0.0f);
    Center.Write(s);
    return s.Ok();
  }
  s.WriteU32(3);
  s.WriteU32(sU32(VertexCount));
  s.WriteU32(sU32(IndexCount));
  s.WriteU32(Format);
  s.WriteU32(Word1);
  s.WriteU32(sU32(PartCount));
  s.WriteU32(0);
  s.WriteU32(0);
  // Raw vertices are stored only without parts; with parts Read builds the triangles anew. The
  // order of the fields must match Read.
  if (PartCount == 0) {
    const sU32* w = static_cast<const sU32*>(SysVerts);
    for (sInt i = 0; i < VertexCount * StrideWords; i++) s.WriteU32(w[i]);
    for (sInt i = 0; i < IndexCount; i++) {
      // Indices are stored without BaseVertex, low byte first, and Read adds its own BaseVertex.
      sU16 v = sU16(SysIndices[i] - BaseVertex);
      sU8 b[2] = {sU8(v), sU8(v >> 8)};
      s.WriteBytes(b, 2);
    }
    s.WritePad();
    return s.Ok();
  }
  s.WriteU32(2);
  s.WriteU32(sU32(PartCount));
  for (sInt p = 0; p < PartCount; p++) {
    const sGeometryPart& part = Parts[p];
    for (sF32 c : part.ColorA) s.WriteF32(c);
    for (sF32 c : part.ColorB) s.WriteF32(c);
    s.WriteU32(part.TriCount);
    s.WriteU32(sU32(part.ItemCount));
    for (sInt i = 0; i < part.ItemCount * 4; i++) s.WriteU32(part.Items[i]);
    s.WriteU32(0);  // the 3-vector lists are not kept
  }
  s.WriteF32(PartFloat);
  return s.Ok();
}

sBool sGeometry::ReadParts(sStream& s, sInt partCount) {
  sU32 version = s.ReadU32();
  sU32 count = s.ReadU32();
  sVERIFY(Parts == nullptr);
  // Damaged data from a file is refused, never fatal.
  if (version < 1 || version > 2 || count != sU32(partCount)) {
    s.Fail();
    return false;
  }
  Parts = new sGeometryPart[partCount];
  PartCount = partCount;
  sU64 tris = 0;
  for (sInt p = 0; p < partCount; p++) {
    sGeometryPart& part = Parts[p];
    for (sF32& c : part.ColorA) c = s.ReadF32();
    for (sF32& c : part.ColorB) c = s.ReadF32();
    part.TriCount = s.ReadU32();
    sU32 items = s.ReadU32();
    // Checked against the bytes left before allocating, so a damaged count cannot ask for a huge
    // block. An item takes 16 bytes.
    if (items > sU32(s.Left() / 16)) {
      s.Fail();
      return false;
    }
    if (part.TriCount > items) {  // every triangle needs a vertex of its own item
      s.Fail();
      return false;
    }
    part.ItemCount = sInt(items);
    part.Items = new sU32[items * 4];
    for (sU32 i = 0; i < items * 4; i++) part.Items[i] = s.ReadU32();
    // Version 2 adds a list of 12-byte vectors per part, which is stepped over.
    if (version >= 2) {
      sU32 vecs = s.ReadU32();
      if (vecs > sU32(s.Left() / 12)) {
        s.Fail();
        return false;
      }
      s.Skip(sInt(vecs * 12));
    }
    PartBlocks pb;
    tris += part.TriCount;
    // Three separate vertices per triangle must fit 16-bit indices: 21845 triangles use 65535
    // vertices and pass, 21846 do not. BuildFromParts verifies the same two conditions fatally, so
    // they have to be refused here.
    if (!ParsePart(part, pb) || 3 * tris > 0x10000) {
      s.Fail();
      return false;
    }
  }
  PartFloat = s.ReadF32();
  return s.Ok();
}

namespace {
// Whether the first draw of a record's vertices can take them: indexed primitives need one whole primitive
// of indices, quads whole quads within the shared quad indices, grids whole patches within the shared grid
// indices, and the primitive must be one that is drawn.
sBool DrawableRecord(sU32 format, sU32 vc, sU32 ic) {
  switch (format >> sGF_PRIMSHIFT) {
    case sGP_TRIANGLES: return ic >= 3;
    case sGP_LINES: return ic >= 2;
    case sGP_POINTS: return true;
    case sGP_QUADS: return vc % 4 == 0 && vc <= sU32(4 * sQUAD_COUNT);
    case sGP_GRID: return vc >= 81 && vc / 81 <= sU32(sGRID_PATCHES);
    default: return false;
  }
}
}  // namespace

sBool sGeometry::Read(sStream& s) {
  sU32 version = s.ReadU32();
  if (version < 1 || version > 3) {
    s.Fail();
    return false;
  }
  if (version == 1) {
    if (State == DEVICE) ReleaseBuffers();
    Radius = s.ReadF32();
    s.ReadU32();
    s.ReadF32();
    Center.Read(s);
    return s.Ok();
  }
  sU32 vc = s.ReadU32(), ic = s.ReadU32(), format = s.ReadU32();
  sU32 partCount = 0;
  // Version 2 records have the three counts and format but none of these four words, so they are
  // read as having no parts.
  if (version == 3) {
    Word1 = s.ReadU32();
    partCount = s.ReadU32();
    s.ReadU32();
    s.ReadU32();
  }
  if (!s.Ok()) return false;
  if (partCount) {
    if (partCount > sU32(s.Left() / 40)) {
      s.Fail();
      return false;
    }
    if (!ReadParts(s, sInt(partCount))) return false;
    // The counts and format from the header are not used for parts; BuildFromParts sets its own.
    BuildFromParts();
    return true;
  }
  // A three-component layout the device cannot take, or counts beyond the rest of the record, are refused.
  if ((format & sGF_UVW) && (format & sGF_UVMASK) > 0x200) {
    s.Fail();
    return false;
  }
  if (vc > 0 && !DrawableRecord(format, vc, ic)) {
    s.Fail();
    return false;
  }
  sInt stride = sVertexStride(format);
  // More indices than an index buffer holds could never be drawn.
  if (vc > 0xFFFFu + 1 || ic > sU32(sIB_CAPACITY) || ic > sU32(s.Left()) / 2 ||
      sU64(vc) * sU64(stride) > sU64(s.Left())) {
    s.Fail();
    return false;
  }
  Alloc(sInt(vc), sInt(ic), format);
  sU32* w = static_cast<sU32*>(SysVerts);
  for (sInt i = 0; i < VertexCount * StrideWords; i++) w[i] = s.ReadU32();
  for (sInt i = 0; i < IndexCount; i++) {
    sU8 b[2];
    s.ReadBytes(b, 2);
    sU32 v = sU32(b[0] | (b[1] << 8));
    if (v >= vc) s.Fail();  // an index outside the vertices would read past them
    SysIndices[i] = sU16(v + sU32(BaseVertex));
  }
  s.SkipPad();
  return s.Ok();
}

// ---- parts to triangles ----

void sGeometry::BuildFromParts() {
  sInt total = 0;
  for (sInt p = 0; p < PartCount; p++) total += sInt(Parts[p].TriCount);
  sVERIFY(3 * total <= 0x10000);
  // Reserves room for the declared triangles. The loop below writes nine words per vertex, so the
  // stride of this format must stay 36 bytes.
  Alloc(3 * total, 3 * total, 0x1000106);
  sInt written = 0;  // triangles
  sF32* out = static_cast<sF32*>(SysVerts);
  for (sInt p = PartCount - 1; p >= 0; p--) {
    const sGeometryPart& part = Parts[p];
    sU32 color = 0xFF7F7F7F;
    if (p == 0) color = 0xFF00FF00;
    // The last two parts win over the first one: of five parts, 0 is green, 1 and 2 grey, 3 and 4
    // red, but of two parts both are red.
    if (p >= PartCount - 2) color = 0xFFFF0000;
    PartBlocks pb;
    sVERIFY(ParsePart(part, pb));
    if (pb.Count == 0) continue;
    const sU32* const* blocks = pb.Block;
    sInt n = pb.N;
    sVec3 v[3];
    for (sInt k = 0; k < n; k++) {
      const sU32* src = blocks[0] + 4 * k;
      // Drops the low eight bits of each coordinate before its bits are taken as a float, which
      // costs only some precision.
      sU32 bits[3] = {src[0] & 0xFFFFFF00u, src[1] & 0xFFFFFF00u, src[2] & 0xFFFFFF00u};
      v[0] = v[1];
      v[1] = v[2];
      sMemCopy(&v[2].x, &bits[0], 4);
      sMemCopy(&v[2].y, &bits[1], 4);
      sMemCopy(&v[2].z, &bits[2], 4);
      // The window needs three vertices before it can form a triangle. A vertex with bit 0x8000
      // set still enters the window but completes none, which is how a new strip starts within the
      // same block.
      if (k < 2 || (src[3] & 0x8000)) continue;
      if (written >= total) continue;  // more triangles than the part declared
      sVec3 a, b, nrm;
      a.Sub(v[1], v[0]);
      b.Sub(v[2], v[0]);
      nrm.Cross(a, b);
      nrm.Normalize();
      // Each triangle gets these same corner coordinates; the second block of the part is not
      // used.
      static const sF32 uv[3][2] = {{0, 0}, {1, 0}, {0, 1}};
      for (sInt c = 0; c < 3; c++) {
        sF32* o = out + (written * 3 + c) * 9;
        o[0] = v[c].x, o[1] = v[c].y, o[2] = v[c].z;
        o[3] = nrm.x, o[4] = nrm.y, o[5] = nrm.z;
        sMemCopy(&o[6], &color, 4);
        o[7] = uv[c][0], o[8] = uv[c][1];
        // Vertices are not shared between triangles, because each triangle has its own flat
        // normal, so the indices simply count up.
        SysIndices[written * 3 + c] = sU16(written * 3 + c);
      }
      written++;
    }
  }
  // Fewer triangles than declared: only those written count.
  VertexCount = IndexCount = written * 3;
  Commit(false);
}
