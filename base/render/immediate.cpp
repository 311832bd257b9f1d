/*
 * Records grids, quads and billboards into one frame-wide byte buffer and later expands them into
 * vertices and triangle indices. A geometry is opened with BeginDyn, which links it into the
 * frame's list, filled by the Add methods, and closed with EndDyn. Each Add method reserves a
 * record through AddBuffer, fills it and then moves the fill mark with Advance. DrawRecords walks
 * a finished chain twice, first to count and then to write into a dynamic lock. sImm is shared by
 * all geometries, so sEndFrameDynamic must drop the chains when it rewinds the buffer.
 */
#include "base/render/immediate.hpp"

sImmediateState sImm;

namespace {

sU8* Payload(sRecordHeader* h) { return reinterpret_cast<sU8*>(h + 1); }

sRecordHeader* NextRecord(const sRecordHeader* h) {
  return h->Next ? reinterpret_cast<sRecordHeader*>(sImm.Buffer + h->Next) : nullptr;
}

// AddBuffer leaves Fill at the new header, so every Add method must call this with the same byte
// count before the next record is reserved, or that record would overwrite this one. Two 24-byte
// quads take 192 payload bytes and move Fill by 208.
void Advance(sS64 payloadBytes) { sImm.Fill += sInt(sizeof(sRecordHeader)) + sInt(payloadBytes); }

// Copies rows of `width` vertices of `bytes` bytes, rowStride vertices apart in the source.
void CopyRows(sU8* dst, const void* src, sInt width, sInt height, sInt rowStride, sInt bytes) {
  const sU8* s = static_cast<const sU8*>(src);
  // The copy is packed tightly whatever the source stride. With width 3, rowStride 10 and 16-byte
  // vertices, row 1 is read at byte 160 and written at byte 48.
  for (sInt j = 0; j < height; j++) sMemCopy(dst + j * width * bytes, s + j * rowStride * bytes, width * bytes);
}

// Output vertex of every record kind but sREC_QUADS32. Its first 16 bytes match the 16-byte source
// vertices, so expansion copies those over the front and then fills in u and v.
struct Vertex24 {
  sF32 x, y, z;
  sU32 color;
  sF32 u, v;
};
static_assert(sizeof(Vertex24) == 24);

}  // namespace

void sBillboardVertex::Set(const sVec3& pos, sF32 size, sU32 color) {
  Pos = pos;
  Size = size;
  Color = color;
  Spare = 0;
  DU = DV = 0.0f;
}

void sBillboardVertex::SetCorner(const sVec3& pos, sF32 size, sU32 color, sInt corner) {
  static const sF32 offsets[4][2] = {{0, 0}, {0.5f, 0}, {0, 0.5f}, {0.5f, 0.5f}};
  // Set clears DU and DV, so it has to run before the corner offsets are stored.
  Set(pos, size, color);
  DU = offsets[corner & 3][0];
  DV = offsets[corner & 3][1];
}

sRecordHeader* AddBuffer(sS64 payloadBytes, sGeometry* geo) {
  if (!sImm.Buffer) sImm.Buffer = static_cast<sU8*>(sAlignedAlloc(sIMMEDIATE_SIZE, 16));
  sVERIFY(payloadBytes >= 0);
  // The sum is formed in 64 bits, so a huge payload cannot wrap past the test. The 32 covers the
  // 16-byte header and leaves 16 bytes spare.
  if (sImm.Fill + payloadBytes + 32 > sIMMEDIATE_SIZE) sFatal("AddBuffer overflow");
  sVERIFY(geo->FillState == 1);
  sVERIFY((geo->RecHead == nullptr) == (geo->RecLast == nullptr));
  sRecordHeader* h = reinterpret_cast<sRecordHeader*>(sImm.Buffer + sImm.Fill);
  h->Next = 0;
  // Only grids store a height; the other kinds rely on this zero. Kind and Count are left for the
  // caller to set.
  h->Height = 0;
  // Links are offsets from the buffer start, while the head and tail of the chain are kept as
  // pointers.
  if (geo->RecLast)
    reinterpret_cast<sRecordHeader*>(geo->RecLast)->Next = sU32(sImm.Fill);
  else
    geo->RecHead = sImm.Buffer + sImm.Fill;
  geo->RecLast = sImm.Buffer + sImm.Fill;
  return h;
}

void sEndFrameDynamic() {
  sGeometry* g = sImm.DynList;
  while (g) {
    // The link is cleared on the next line, so the successor has to be fetched first.
    sGeometry* next = g->DynNext;
    g->DynNext = nullptr;
    g->RecHead = g->RecLast = nullptr;
    g->FillState = 0;
    g = next;
  }
  sImm.DynList = nullptr;
  sImm.Fill = 0;
}

void sUnlinkDynamic(sGeometry* geo) {
  // Walking the links rather than the geometries lets the list head be replaced like any other
  // link. A geometry that is not in the list only has its own fields reset.
  for (sGeometry** p = &sImm.DynList; *p; p = &(*p)->DynNext) {
    if (*p == geo) {
      *p = geo->DynNext;
      break;
    }
  }
  geo->DynNext = nullptr;
  geo->RecHead = geo->RecLast = nullptr;
  geo->FillState = 0;
}

// ---- sGeometry immediate mode ----

void sGeometry::BeginDyn() {
  EstVertices = EstIndices = 0;
  sVERIFY(FillState != 1);
  // Any other state means the geometry is already in this frame's list; linking it again would
  // close the list into a loop.
  if (FillState == 0) {
    DynNext = sImm.DynList;
    sImm.DynList = this;
  }
  FillState = 1;
}

void sGeometry::EndDyn() {
  sVERIFY(EstVertices <= sDYN_MAXVERTICES);
  sVERIFY(EstIndices <= sDYN_MAXINDICES);
  sVERIFY(FillState == 1);
  FillState = 2;
}

void sGeometry::CheckDyn() const { sVERIFY(FillState == 1); }

void sGeometry::AddGrid16(const void* vertices, sInt width, sInt height, sInt rowStride, const sF32* uvRect) {
  sVERIFY(width >= 0 && height >= 0);
  // 16 bytes of texture rectangle, then 16 bytes per vertex. Widening before the multiplication
  // keeps a large grid from overflowing ahead of the size check in AddBuffer.
  sS64 bytes = 16 + sS64(width) * height * 16;
  sRecordHeader* h = AddBuffer(bytes, this);
  h->Kind = sREC_GRID16, h->Count = sU32(width), h->Height = sU32(height);
  sMemCopy(Payload(h), uvRect, 16);
  CopyRows(Payload(h) + 16, vertices, width, height, rowStride, 16);
  Advance(bytes);
  // An upper estimate for the limits in EndDyn. A 5 by 4 grid counts as 30 vertices and 120
  // indices here, while DrawRecords produces 20 and 72.
  EstVertices += (width + 1) * (height + 1);
  EstIndices += 6 * width * height;
}

void sGeometry::AddGrid24(const void* vertices, sInt width, sInt height, sInt rowStride) {
  sVERIFY(width >= 0 && height >= 0);
  sS64 bytes = sS64(width) * height * 24;
  sRecordHeader* h = AddBuffer(bytes, this);
  h->Kind = sREC_GRID24, h->Count = sU32(width), h->Height = sU32(height);
  CopyRows(Payload(h), vertices, width, height, rowStride, 24);
  Advance(bytes);
  EstVertices += (width + 1) * (height + 1);
  EstIndices += 6 * width * height;
}

namespace {
void AddQuadRecord(sGeometry* g, sU32 kind, const void* quads, sInt n, sInt vbytes, const sF32* uvRect) {
  // The texture rectangle is stored only for vertices without their own coordinates. Three 16-byte
  // quads with a rectangle take 16 + 192 = 208 bytes.
  sInt head = uvRect ? 16 : 0;
  sVERIFY(n >= 0);
  sS64 bytes = head + sS64(n) * 4 * vbytes;
  sRecordHeader* h = AddBuffer(bytes, g);
  h->Kind = kind, h->Count = sU32(n);
  if (uvRect) sMemCopy(Payload(h), uvRect, 16);
  sMemCopy(Payload(h) + head, quads, n * 4 * vbytes);
  Advance(bytes);
  g->EstVertices += 4 * n;
  g->EstIndices += 6 * n;
}
}  // namespace

void sGeometry::AddQuads16(const void* quads, sInt n, const sF32* uvRect) {
  AddQuadRecord(this, sREC_QUADS16, quads, n, 16, uvRect);
}
void sGeometry::AddQuads24(const void* quads, sInt n) { AddQuadRecord(this, sREC_QUADS24, quads, n, 24, nullptr); }
void sGeometry::AddQuads32(const void* quads, sInt n) { AddQuadRecord(this, sREC_QUADS32, quads, n, 32, nullptr); }

void sGeometry::AddBillboards(const sBillboardVertex* items, sInt n, const sF32* uvRect, const sVec3& c0,
                              const sVec3& c1, const sVec3& c2, const sVec3& c3) {
  sVERIFY(n >= 0);
  // Texture rectangle, four corner vectors and a slot of 8 bytes that holds a pointer. The size
  // does not depend on n.
  constexpr sInt bytes = 16 + 48 + 8;
  sRecordHeader* h = AddBuffer(bytes, this);
  h->Kind = sREC_BILLBOARDS, h->Count = sU32(n);
  sU8* p = Payload(h);
  sMemCopy(p, uvRect, 16);
  const sVec3* corners[4] = {&c0, &c1, &c2, &c3};
  for (sInt i = 0; i < 4; i++) sMemCopy(p + 16 + 12 * i, corners[i], 12);
  // Only the pointer is recorded. The items are read in DrawRecords, so changes made to them
  // before then appear in the output.
  sMemCopy(p + 64, &items, sizeof(items));
  Advance(bytes);
  EstVertices += 4 * n;
  EstIndices += 6 * n;
}

void sGeometry::AddBillboardsAxes(const sBillboardVertex* items, sInt n, const sF32* uvRect, const sVec3& r,
                                  const sVec3& u) {
  sVec3 c0, c1, c2, c3;
  c0.Sum(r, u);
  c1.Sub(u, r);
  c2.Sub(r, u);
  // The fourth corner is the opposite of the first, so two axes are enough to describe the whole
  // billboard.
  c3 = c0;
  c3.Negate();
  AddBillboards(items, n, uvRect, c0, c1, c2, c3);
}

void sGeometry::DrawRecords(sU8* first) {
  // Count pass.
  sInt vertices = 0, indices = 0;
  sBool wide = false, billboardsOnly = true;
  for (sRecordHeader* h = reinterpret_cast<sRecordHeader*>(first); h; h = NextRecord(h)) {
    sInt w = sInt(h->Count), ht = sInt(h->Height);
    switch (h->Kind) {
      case sREC_GRID16:
      case sREC_GRID24:
        vertices += w * ht;
        // Each cell between neighbouring vertices gives two triangles. A grid of a single row or
        // column has vertices but no cells.
        if (w > 1 && ht > 1) indices += 6 * (w - 1) * (ht - 1);
        break;
      case sREC_QUADS32:
        wide = true;
        [[fallthrough]];
      case sREC_QUADS16:
      case sREC_QUADS24:
      case sREC_BILLBOARDS:
        vertices += 4 * w;
        indices += 6 * w;
        break;
      default:
        sVERIFY(0);
    }
    if (h->Kind != sREC_BILLBOARDS) billboardsOnly = false;
  }
  sImm.AddTri += sU32(indices / 3);
  if (vertices == 0 || indices == 0) return;
  // The top byte is the primitive type: billboards alone go out as sGP_QUADS without indices, and
  // any mix as sGP_TRIANGLES. The 1 or 2 within sGF_UVMASK goes with the 24- or 32-byte vertex.
  sU32 format = billboardsOnly ? 0x4000104 : wide ? 0x1000204 : 0x1000104;
  sInt vsize = wide ? 32 : 24;
  LockDyn(vertices, billboardsOnly ? 0 : indices, format, false);

  sU8* out = static_cast<sU8*>(Verts);
  sU16* ix = Indices;
  sInt v = 0, written = 0;
  for (sRecordHeader* h = reinterpret_cast<sRecordHeader*>(first); h; h = NextRecord(h)) {
    // One lock has one vertex size, so sREC_QUADS32 records cannot share a chain with other kinds,
    // which all expand to 24 bytes.
    sVERIFY((h->Kind == sREC_QUADS32 ? 32 : 24) == vsize);
    sInt w = sInt(h->Count), ht = sInt(h->Height);
    const sU8* p = Payload(h);
    sU8* o = out + v * vsize;
    if (!billboardsOnly) {
      if (h->Kind == sREC_GRID16 || h->Kind == sREC_GRID24) {
        for (sInt j = 0; j + 1 < ht; j++)
          for (sInt i = 0; i + 1 < w; i++) {
            // Indices count from the start of the lock, hence v. With v = 0 and w = 3, the cell at
            // i = 1, j = 0 gives 1, 2, 5 and 1, 5, 4.
            sInt b = v + j * w + i;
            sU16 q[6] = {sU16(b), sU16(b + 1), sU16(b + 1 + w), sU16(b), sU16(b + 1 + w), sU16(b + w)};
            sMemCopy(ix + written, q, sizeof(q));
            written += 6;
          }
      } else {
        for (sInt k = 0; k < w; k++) {
          sInt b = v + 4 * k;
          // Quad vertices come in row order, so the triangles share the diagonal from 0 to 3.
          // Billboard vertices are written in another order, and theirs share the diagonal from 2
          // to 3.
          sU16 quad[6] = {sU16(b), sU16(b + 1), sU16(b + 3), sU16(b), sU16(b + 3), sU16(b + 2)};
          sU16 bill[6] = {sU16(b + 3), sU16(b + 1), sU16(b + 2), sU16(b + 3), sU16(b + 2), sU16(b)};
          sMemCopy(ix + written, h->Kind == sREC_BILLBOARDS ? bill : quad, sizeof(quad));
          written += 6;
        }
      }
    }
    switch (h->Kind) {
      case sREC_GRID16: {
        sF32 uv[4];
        sMemCopy(uv, p, 16);
        const sU8* src = p + 16;
        // Dividing by w - 1 puts the last column exactly on the right edge: five columns over 0 to
        // 1 step by 0.25. A single column stays at the left edge and avoids a division by zero.
        sF32 du = w > 1 ? (uv[2] - uv[0]) / sF32(w - 1) : 0.0f;
        sF32 dv = ht > 1 ? (uv[3] - uv[1]) / sF32(ht - 1) : 0.0f;
        for (sInt j = 0; j < ht; j++)
          for (sInt i = 0; i < w; i++) {
            Vertex24 vx;
            sMemCopy(&vx, src + (j * w + i) * 16, 16);
            vx.u = uv[0] + sF32(i) * du;
            vx.v = uv[1] + sF32(j) * dv;
            sMemCopy(o + (j * w + i) * 24, &vx, 24);
          }
        v += w * ht;
        break;
      }
      case sREC_GRID24:
        sMemCopy(o, p, w * ht * 24);
        v += w * ht;
        break;
      case sREC_QUADS24:
      case sREC_QUADS32:
        sMemCopy(o, p, w * 4 * vsize);
        v += 4 * w;
        break;
      case sREC_QUADS16: {
        sF32 uv[4];
        sMemCopy(uv, p, 16);
        for (sInt k = 0; k < 4 * w; k++) {
          Vertex24 vx;
          sMemCopy(&vx, p + 16 + k * 16, 16);
          // Bit 0 of the vertex number picks the left or right edge and bit 1 the top or bottom
          // one. Vertex 6 therefore gets uv[0] and uv[3], just like vertex 2 of the first quad.
          vx.u = k & 1 ? uv[2] : uv[0];
          vx.v = k & 2 ? uv[3] : uv[1];
          sMemCopy(o + k * 24, &vx, 24);
        }
        v += 4 * w;
        break;
      }
      case sREC_BILLBOARDS: {
        sF32 uv[4];
        sVec3 c[4];
        const sBillboardVertex* items;
        sMemCopy(uv, p, 16);
        for (sInt i = 0; i < 4; i++) sMemCopy(&c[i], p + 16 + 12 * i, 12);
        sMemCopy(&items, p + 64, sizeof(items));
        // Corner order c0, c3, c2, c1 with texture corners (u0,v0), (u1,v1), (u0,v1), (u1,v0).
        const sInt order[4] = {0, 3, 2, 1};
        const sF32 us[4] = {uv[0], uv[2], uv[0], uv[2]};
        const sF32 vs[4] = {uv[1], uv[3], uv[3], uv[1]};
        for (sInt k = 0; k < w; k++) {
          const sBillboardVertex& it = items[k];
          for (sInt q = 0; q < 4; q++) {
            const sVec3& cc = c[order[q]];
            // The item's offset shifts the whole rectangle. With a rectangle from 0 to 0.5, an
            // item set up with corner 1 covers u from 0.5 to 1.
            Vertex24 vx = {it.Pos.x + it.Size * cc.x, it.Pos.y + it.Size * cc.y, it.Pos.z + it.Size * cc.z,
                           it.Color, us[q] + it.DU, vs[q] + it.DV};
            sMemCopy(o + (4 * k + q) * 24, &vx, 24);
          }
        }
        v += 4 * w;
        break;
      }
      default:
        break;
    }
  }
  // The second pass must write exactly what the first one counted, because the lock was sized from
  // that count.
  sVERIFY(billboardsOnly || written == indices);
  Finish(false, vertices, billboardsOnly ? 0 : indices);
}
