// Geometry: vertex formats, shared buffer bookkeeping, dynamic data and staleness, drawing, object records,
// parts.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "tests/base/render/geometry_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace {

// Fills a locked geometry with vertex numbers and a triangle fan of indices.
void FillTriangles(sGeometry& g, sInt vc, sInt ic) {
  sU32* w = static_cast<sU32*>(g.Verts);
  for (sInt i = 0; i < vc * g.StrideWords; i++) w[i] = sU32(i);
  for (sInt i = 0; i < ic; i++) g.Indices[i] = sU16(i % vc);
}

void MakeStaticTris(sGeometry& g, sInt vc, sInt ic, sU32 format = 0x1000104) {
  g.LockStat(vc, ic, format);
  FillTriangles(g, vc, ic);
  g.Commit(false);
}

}  // namespace

TEST(GeometryFormat, StridesAndFlexibleFormats) {
  struct Case {
    sU32 format;
    sInt stride;
    sU32 fvf;
  } cases[] = {
      {0x1000104, 24, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1},
      {0x1000204, 32, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2},
      {0x1000106, 36, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1},
      {0x0000001, 16, D3DFVF_XYZRHW},
      {0x000000D, 24, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR},
      {0x0000400, 44, D3DFVF_XYZ | D3DFVF_TEX4},
      {0x0000500, 12, D3DFVF_XYZ},  // not a coordinate count: none
      {0x0000020, 36, D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(0) | D3DFVF_TEXCOORDSIZE3(1)},
      {0x0000120, 44, D3DFVF_XYZ | D3DFVF_TEX3 | D3DFVF_TEXCOORDSIZE3(1) | D3DFVF_TEXCOORDSIZE3(2)},
      {0x0000220, 52, D3DFVF_XYZ | D3DFVF_TEX4 | D3DFVF_TEXCOORDSIZE3(2) | D3DFVF_TEXCOORDSIZE3(3)},
  };
  for (const Case& c : cases) {
    sU32 fvf;
    sInt stride;
    VertexFormatToFVF(c.format, &fvf, &stride);
    EXPECT_EQ(stride, c.stride) << std::hex << c.format;
    EXPECT_EQ(fvf, c.fvf) << std::hex << c.format;
  }
  EXPECT_EXIT(sVertexStride(0x320), testing::ExitedWithCode(1), "Assertion");
}

TEST_F(GeometryFixture, StaticBuffersSplitShareAndRelease) {
  // 18560 vertices share a 37120 buffer, 18561 get one of their own.
  sGeometry a, big;
  MakeStaticTris(a, 18560, 3);
  MakeStaticTris(big, 18561, 3);
  EXPECT_EQ(a.VBEntry->Capacity, 37120);
  EXPECT_EQ(big.VBEntry->Capacity, 18561);
  EXPECT_NE(a.VBEntry, big.VBEntry);
  EXPECT_EQ(a.IBEntry, big.IBEntry);  // one shared index buffer of 131072
  EXPECT_EQ(a.IBEntry->Capacity, 131072);
  EXPECT_EQ(big.FirstIndex, 3);
  EXPECT_EQ(fake.CallsNamed("CreateVertexBuffer")[0],
            "CreateVertexBuffer(" + std::to_string(37120 * 24) + ",0x00000008,0x00000142,1,#" +
                std::to_string(fake.device->IdOf(a.VBEntry->VB)) + ")");
  EXPECT_EQ(sGeoStats.Buffers, 3);
  EXPECT_EQ(sGeoStats.StatVBMem, (37120 + 18561) * 24);

  // The next request fits only while it plus 8 fits the space left (37120 - 18560 = 18560).
  sGeometry b, c, d;
  MakeStaticTris(b, 18553, 3);  // 18553 + 8 > 18560: a second shared buffer
  EXPECT_NE(b.VBEntry, a.VBEntry);
  MakeStaticTris(c, 5, 3);  // into the first buffer, at a multiple of 4
  EXPECT_EQ(c.VBEntry, a.VBEntry);
  EXPECT_EQ(c.FirstVertex, 18560);
  MakeStaticTris(d, 2, 3);
  EXPECT_EQ(d.FirstVertex, 18568);  // fill 18565 was rounded to 18568 after c
  EXPECT_EQ(a.VBEntry->Held, 18560 + 5 + 2);

  // Slices are not reused; the buffer goes when its last geometry gives its elements back, and later
  // entries move up.
  sBufferEntry* first = a.VBEntry;
  a.ReleaseBuffers();
  c.ReleaseBuffers();
  EXPECT_EQ(sBuffers.Entries[0], first);
  EXPECT_EQ(first->Fill, 18572);
  d.ReleaseBuffers();
  EXPECT_EQ(sBuffers.Count, 3);  // index, big, b
  EXPECT_EQ(sBuffers.Entries[0]->Key, 0x2000u);
  EXPECT_EQ(sBuffers.Entries[1], big.VBEntry);
  EXPECT_EQ(sBuffers.Entries[2], b.VBEntry);
  EXPECT_EQ(sGeoStats.StatVBMem, (37120 + 18561) * 24);
  EXPECT_EQ(a.State, sGeometry::EMPTY);
  EXPECT_EQ(a.VertexCount, 0);
}

TEST_F(GeometryFixture, PaintSetsFormatOncePerKeyAndDrawsByPrimitive) {
  sGeometry tris, more, lines, points, quads;
  MakeStaticTris(tris, 6, 9);
  MakeStaticTris(more, 3, 3);
  lines.LockStat(4, 4, 0x2000004);
  FillTriangles(lines, 4, 4);
  lines.Commit(false);
  points.LockStat(7, 0, 0x3000004);
  points.Commit(false);
  quads.LockStat(8, 0, 0x4000104);
  quads.Commit(false);
  fake.ClearCalls();
  EXPECT_TRUE(tris.Paint());
  EXPECT_TRUE(more.Paint());
  EXPECT_TRUE(lines.Paint());
  EXPECT_TRUE(points.Paint());
  EXPECT_TRUE(quads.Paint());
  auto id = [&](void* o) { return "#" + std::to_string(fake.device->IdOf(o)); };
  std::vector<std::string> expected = {
      "SetFVF(0x00000142)",
      "SetStreamSource(0," + id(tris.VBEntry->VB) + ",0,24)",
      "SetIndices(" + id(tris.IBEntry->IB) + ")",
      "DrawIndexedPrimitive(4,0,0,6,0,3)",
      "SetStreamSource(0," + id(tris.VBEntry->VB) + ",0,24)",
      "SetIndices(" + id(tris.IBEntry->IB) + ")",
      "DrawIndexedPrimitive(4,8,0,3,9,1)",
      "SetFVF(0x00000042)",
      "SetStreamSource(0," + id(lines.VBEntry->VB) + ",0,16)",
      "SetIndices(" + id(lines.IBEntry->IB) + ")",
      "DrawIndexedPrimitive(2,0,0,4,12,2)",
      "SetStreamSource(0," + id(lines.VBEntry->VB) + ",0,16)",
      "DrawPrimitive(1,4,7)",
      "SetFVF(0x00000142)",
      "SetStreamSource(0," + id(quads.VBEntry->VB) + ",0,24)",
      "SetIndices(" + id(quad) + ")",
      "DrawIndexedPrimitive(4,12,0,8,0,4)",
  };
  EXPECT_EQ(fake.Calls(), expected);
  EXPECT_EQ(sGeoStats.PaintStat, 5u);
  EXPECT_EQ(sGeoStats.StatTri, 3u + 1u + 4u);
  EXPECT_EQ(sGeoStats.LinesPoints, 2u + 7u);

  sGeometry gridg;
  gridg.LockStat(162, 0, 0x5000104);
  gridg.Commit(false);
  fake.ClearCalls();
  gridg.Paint();
  EXPECT_EQ(fake.CallsNamed("DrawIndexedPrimitive").back(), "DrawIndexedPrimitive(4,20,0,162,0,256)");
  sGeometry empty;
  EXPECT_FALSE(empty.Paint());
}

TEST_F(GeometryFixture, SystemGeometryUploadsOnFirstPaintAndKeepsDataOnRequest) {
  sGeometry g;
  g.Alloc(3, 3, 0x1000104);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(g.Verts) & 15, 0u);
  FillTriangles(g, 3, 3);
  g.BaseVertex = 0;
  g.KeepData = 1;
  EXPECT_TRUE(g.Paint());
  EXPECT_EQ(g.State, sGeometry::DEVICE);
  EXPECT_EQ(sGeoStats.LockStat, 1u);
  ASSERT_NE(g.SysVerts, nullptr);  // kept
  EXPECT_EQ(std::memcmp(VertexFloats(g, 0), g.SysVerts, 3 * 24), 0);
  EXPECT_EQ(IndicesOf(g), (std::vector<sU16>{0, 1, 2}));
  g.ReleaseBuffers();
  EXPECT_EQ(g.State, sGeometry::SYSTEM);  // system data remains
  EXPECT_EXIT(g.LockStat(3, 3, 0x1000104), testing::ExitedWithCode(1), "Assertion");
}

TEST_F(GeometryFixture, DynamicGeometryGoesStaleAndFullBuffersStartOver) {
  sGeometry a, b;
  a.LockDyn(100, 30, 0x1000104, false);
  FillTriangles(a, 100, 30);
  a.Finish(false, 90, 30);
  EXPECT_EQ(a.VBEntry->Key, 0x1104u);
  EXPECT_EQ(a.IBEntry->Key, 0x3000u);
  EXPECT_EQ(a.VBEntry->Fill, 92);
  EXPECT_TRUE(a.Paint());
  EXPECT_EQ(sGeoStats.PaintDyn, 1u);
  EXPECT_EQ(sGeoStats.DynTri, 10u);

  // Next frame: the geometry was not refilled, so it draws nothing.
  ++sDX.FrameCounter;
  fake.ClearCalls();
  EXPECT_FALSE(a.Paint());
  EXPECT_EQ(fake.Count("DrawIndexedPrimitive"), 0);

  // Lock again in the same frame: appends behind the earlier data.
  a.LockDyn(10, 6, 0x1000104, false);
  EXPECT_EQ(a.FirstVertex, 92);
  a.Finish(false, 10, 6);
  // A request that does not fit rewinds both buffers and advances the frame counter.
  sU32 frame = sDX.FrameCounter;
  b.LockDyn(37120 - 100, 6, 0x1000104, false);
  EXPECT_EQ(b.FirstVertex, 0);
  EXPECT_EQ(b.FirstIndex, 0);
  EXPECT_EQ(sDX.FrameCounter, frame + 1);
  b.Finish(false, 37120 - 100, 6);
  EXPECT_FALSE(a.Paint());  // its data was discarded
  EXPECT_TRUE(b.Paint());
  EXPECT_EQ(sBuffers.Count, 2);  // still the one shared dynamic pair
  EXPECT_EQ(sGeoStats.LockDyn, 3u);
}

TEST_F(GeometryFixture, PrivateDynamicBuffersSurviveFramesAndAreReplacedAfterReset) {
  sGeometry shared, priv;
  shared.LockDyn(4, 6, 0x1000104, false);
  shared.Finish(false, 4, 6);
  priv.LockDyn(8, 12, 0x1000104, true);
  priv.Finish(false, 8, 12);
  EXPECT_EQ(priv.VBEntry->Capacity, 8);
  EXPECT_EQ(priv.VBEntry->Key, 0x5104u);
  EXPECT_EQ(priv.IBEntry->Key, 0x7104u);
  EXPECT_TRUE(shared.Paint());  // a private lock does not make the others stale

  // Locking it again reuses its own pair.
  sBufferEntry* vb = priv.VBEntry;
  priv.LockDyn(8, 12, 0x1000104, true);
  priv.Finish(false, 8, 12);
  EXPECT_EQ(priv.VBEntry, vb);
  ++sDX.FrameCounter;
  EXPECT_TRUE(priv.Paint());
  EXPECT_EXIT(priv.LockDyn(9, 12, 0x1000104, true), testing::ExitedWithCode(1), "Assertion");

  // Reset: default-pool buffers go; the private pair stays invalid and draws nothing until relocked.
  sReleaseDefaultPoolBuffers();
  ++sDX.FrameCounter;
  EXPECT_EQ(sBuffers.Count, 2);
  EXPECT_FALSE(priv.VBEntry->Valid);
  EXPECT_FALSE(priv.Paint());
  EXPECT_FALSE(shared.Paint());
  priv.LockDyn(8, 12, 0x1000104, true);
  priv.Finish(false, 8, 12);
  EXPECT_TRUE(priv.VBEntry->Valid);
  EXPECT_EQ(sBuffers.Count, 2);
  EXPECT_TRUE(priv.Paint());
  priv.ReleaseBuffers();
  EXPECT_EQ(sBuffers.Count, 0);
  EXPECT_EQ(sGeoStats.Buffers, 0);
  EXPECT_EQ(sGeoStats.DynVBMem, 0);
}

TEST_F(GeometryFixture, FailedBufferCreationIsFatalWithItsResult) {
  sGeometry h;
  fake.FailNext("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EXIT(h.LockStat(3, 3, 0x1000106), testing::ExitedWithCode(1), "dx error 380 \\(8876017c\\)");
}

TEST_F(GeometryFixture, RecordRoundTrips) {
  // Full record: 5 indices padded to three words; the base vertex is taken off and added back.
  sGeometry g;
  g.Alloc(4, 5, 0x1000104);
  FillTriangles(g, 4, 5);
  g.Word1 = 0x1234;
  std::vector<sU8> buf(512);
  sStream w(buf.data(), sInt(buf.size()));
  ASSERT_TRUE(g.Write(w));
  EXPECT_EQ(w.Pos(), 4 * 8 + 4 * 24 + 12);
  sGeometry r;
  sStream rs(static_cast<const void*>(buf.data()), w.Pos());
  ASSERT_TRUE(r.Read(rs));
  EXPECT_EQ(rs.Pos(), w.Pos());
  EXPECT_EQ(r.State, sGeometry::SYSTEM);
  EXPECT_EQ(r.VertexCount, 4);
  EXPECT_EQ(r.IndexCount, 5);
  EXPECT_EQ(r.Format, 0x1000104u);
  EXPECT_EQ(r.Word1, 0x1234u);
  EXPECT_EQ(std::memcmp(r.SysVerts, g.SysVerts, 4 * 24), 0);
  EXPECT_EQ(std::memcmp(r.SysIndices, g.SysIndices, 10), 0);

  // A geometry that lives only in device buffers writes its bounds (7 words) and reads back empty.
  sGeometry dev;
  MakeStaticTris(dev, 3, 3);
  dev.Center = {1.0f, 2.0f, 3.0f};
  dev.Radius = 4.5f;
  sStream w2(buf.data(), sInt(buf.size()));
  ASSERT_TRUE(dev.Write(w2));
  EXPECT_EQ(w2.Pos(), 28);
  sGeometry back;
  sStream r2(static_cast<const void*>(buf.data()), w2.Pos());
  ASSERT_TRUE(back.Read(r2));
  EXPECT_EQ(back.State, sGeometry::EMPTY);
  EXPECT_EQ(back.Radius, 4.5f);
  EXPECT_EQ(back.Center.z, 3.0f);

  // Outside data: counts beyond the record or indices past the vertices are refused.
  sStream w3(buf.data(), sInt(buf.size()));
  g.Write(w3);
  buf[4] = 0xFF, buf[5] = 0xFF;  // vertex count 65535
  sGeometry bad;
  sStream r3(static_cast<const void*>(buf.data()), w3.Pos());
  EXPECT_FALSE(bad.Read(r3));
  buf[4] = 4, buf[5] = 0;
  buf[32 + 96] = 9;  // index 0 -> 9
  sGeometry bad2;
  sStream r4(static_cast<const void*>(buf.data()), w3.Pos());
  EXPECT_FALSE(bad2.Read(r4));
  buf[32 + 96] = 0;
  buf[0] = 4;  // an unknown version
  sGeometry bad3;
  sStream r5(static_cast<const void*>(buf.data()), w3.Pos());
  EXPECT_FALSE(bad3.Read(r5));
  buf[0] = 3;
  buf[13] = 0x03, buf[12] = 0x24;  // three-component sets after three pairs: no device layout
  sGeometry bad4;
  sStream r6(static_cast<const void*>(buf.data()), w3.Pos());
  EXPECT_FALSE(bad4.Read(r6));

  // Index counts up to what one index buffer holds.
  for (sInt ic : {sIB_CAPACITY, sIB_CAPACITY + 1}) {
    sGeometry big;
    big.Alloc(1, ic, 0x1000104);
    std::memset(big.SysIndices, 0, size_t(ic) * 2);
    std::vector<sU8> bb(size_t(ic) * 2 + 256);
    sStream bw(bb.data(), sInt(bb.size()));
    ASSERT_TRUE(big.Write(bw));
    sGeometry back;
    sStream br(static_cast<const void*>(bb.data()), bw.Pos());
    EXPECT_EQ(back.Read(br), ic == sIB_CAPACITY);
  }
}

TEST_F(GeometryFixture, RecordsTheirFirstDrawCouldNotTakeAreRefused) {
  // Each would end the program at its first draw: no primitive of indices, no primitive, a partial quad,
  // more quads or patches than the shared index buffers hold.
  struct Case {
    const char* name;
    sU32 format;
    sInt vc, ic;
    bool ok;
  } cases[] = {
      {"triangles without indices", 0x1000104, 3, 0, false},
      {"triangles with two indices", 0x1000104, 3, 2, false},
      {"one triangle", 0x1000104, 3, 3, true},
      {"lines with one index", 0x2000104, 2, 1, false},
      {"one line", 0x2000104, 2, 2, true},
      {"points", 0x3000104, 5, 0, true},
      {"no primitive", 0x0000104, 3, 3, false},
      {"unknown primitive", 0x6000104, 3, 3, false},
      {"empty, never drawn", 0x0000104, 0, 0, true},
      {"a partial quad", 0x4000104, 6, 0, false},
      {"one quad", 0x4000104, 4, 0, true},
      {"every shared quad", 0x4000104, 4 * sQUAD_COUNT, 0, true},
      {"one quad more", 0x4000104, 4 * sQUAD_COUNT + 4, 0, false},
      {"less than a patch", 0x5000104, 80, 0, false},
      {"one patch", 0x5000104, 81, 0, true},
      {"every patch", 0x5000104, 81 * sGRID_PATCHES, 0, true},
      {"one patch more", 0x5000104, 81 * sGRID_PATCHES + 81, 0, false},
  };
  for (const Case& c : cases) {
    sGeometry g;
    g.Alloc(c.vc, c.ic, c.format);
    if (c.vc) std::memset(g.SysVerts, 0, size_t(c.vc) * size_t(g.StrideWords) * 4);
    if (c.ic) std::memset(g.SysIndices, 0, size_t(c.ic) * 2);
    std::vector<sU8> buf(size_t(c.vc) * 24 + size_t(c.ic) * 2 + 64);
    sStream w(buf.data(), sInt(buf.size()));
    ASSERT_TRUE(g.Write(w)) << c.name;
    sGeometry back;
    sStream r(static_cast<const void*>(buf.data()), w.Pos());
    EXPECT_EQ(back.Read(r), c.ok) << c.name;
  }
}

TEST_F(GeometryFixture, CopyMakesIndependentSystemData) {
  sGeometry g;
  g.Alloc(3, 3, 0x1000106);
  FillTriangles(g, 3, 3);
  g.Radius = 2.0f;
  sGeometry c;
  c.Copy(&g);
  EXPECT_EQ(c.State, sGeometry::SYSTEM);
  EXPECT_NE(c.SysVerts, g.SysVerts);
  EXPECT_EQ(std::memcmp(c.SysVerts, g.SysVerts, 3 * 36), 0);
  EXPECT_EQ(c.Radius, 2.0f);
  EXPECT_EQ(c.StrideWords, 9);
  sGeometry empty, target;
  EXPECT_EXIT(target.Copy(&empty), testing::ExitedWithCode(1), "Assertion");
}

namespace {

sU32 FloatBits(sF32 f) {
  sU32 u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Items of a part: three unpack blocks (4 n position words, 2 n, 8) describing a strip of n vertices.
std::vector<sU32> StripItems(const std::vector<std::array<sF32, 3>>& pos, const std::vector<sU32>& flags) {
  sU32 n = sU32(pos.size());
  std::vector<sU32> w;
  w.push_back(0x6C000000u | (n << 16));  // 4 components x n
  for (sU32 i = 0; i < n; i++) {
    for (sF32 c : pos[i]) w.push_back(FloatBits(c));
    w.push_back(flags[i]);
  }
  w.push_back(0x64000000u | (n << 16));  // 2 components x n
  for (sU32 i = 0; i < 2 * n; i++) w.push_back(0);
  w.push_back(0x6C000000u | (2u << 16));  // 4 x 2 = 8 words
  w.push_back(n);
  for (int i = 0; i < 7; i++) w.push_back(0);
  while (w.size() % 4) w.push_back(0);  // padding words have a zero top byte
  return w;
}

void SetItems(sGeometryPart& p, const std::vector<sU32>& w, sU32 tris) {
  p.ItemCount = sInt(w.size() / 4);
  p.Items = new sU32[w.size()];
  std::memcpy(p.Items, w.data(), w.size() * 4);
  p.TriCount = tris;
}

}  // namespace

TEST_F(GeometryFixture, PartsBuildTrianglesFromStrips) {
  sGeometry g;
  g.Parts = new sGeometryPart[3];
  g.PartCount = 3;
  SetItems(g.Parts[0], StripItems({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0x8000, 0x8000, 0, 0}), 2);
  SetItems(g.Parts[1], StripItems({{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {0x8000, 0x8000, 0x8000}), 0);  // none
  SetItems(g.Parts[2], StripItems({{0, 0, 0}, {0, 0, 2}, {2, 0, 0}}, {0, 0, 0}), 1);
  g.BuildFromParts();
  ASSERT_EQ(g.State, sGeometry::SYSTEM);
  EXPECT_EQ(g.Format, 0x1000106u);
  ASSERT_EQ(g.VertexCount, 9);
  const sF32* v = static_cast<const sF32*>(g.SysVerts);
  auto color = [&](int vert) {
    sU32 c;
    std::memcpy(&c, v + vert * 9 + 6, 4);
    return c;
  };
  // Parts run last to first: part 2 (one of the last two: red) first, then part 0 (green, unless it is one of
  // the last two parts).
  EXPECT_EQ(color(0), 0xFFFF0000u);
  EXPECT_EQ(color(3), 0xFF00FF00u);
  // Part 2: (0,0,0), (0,0,2), (2,0,0): normal (0,0,2) x (2,0,0) normalised = (0,1,0).
  EXPECT_EQ(v[3], 0.0f);
  EXPECT_EQ(v[4], 1.0f);
  EXPECT_EQ(v[5], 0.0f);
  // Texture corners (0,0), (1,0), (0,1).
  EXPECT_EQ(v[9 + 7], 1.0f);
  EXPECT_EQ(v[18 + 8], 1.0f);
  // Part 0's second triangle: (1,0,0), (0,1,0), (1,1,0) with normal (0,0,1) for a clockwise winding.
  EXPECT_EQ(v[6 * 9 + 0], 1.0f);
  EXPECT_EQ(v[8 * 9 + 1], 1.0f);
  for (sInt i = 0; i < 9; i++) EXPECT_EQ(g.SysIndices[i], i);

  // Round trip: the parts are written, and reading builds the same triangles.
  std::vector<sU8> buf(4096);
  sStream w(buf.data(), sInt(buf.size()));
  ASSERT_TRUE(g.Write(w));
  sGeometry r;
  sStream rs(static_cast<const void*>(buf.data()), w.Pos());
  ASSERT_TRUE(r.Read(rs));
  EXPECT_EQ(rs.Pos(), w.Pos());
  ASSERT_EQ(r.VertexCount, 9);
  EXPECT_EQ(std::memcmp(r.SysVerts, g.SysVerts, 9 * 36), 0);
}

TEST_F(GeometryFixture, MalformedPartStreamsEndTheProgramAndAreRefusedInFiles) {
  sGeometry g;
  g.Parts = new sGeometryPart[1];
  g.PartCount = 1;
  std::vector<sU32> items = StripItems({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 0});
  items[0] = 0x6D000000u | (3u << 16);  // bit 0 of the command set
  SetItems(g.Parts[0], items, 1);
  EXPECT_EXIT(g.BuildFromParts(), testing::ExitedWithCode(1), "Assertion");

  // The same faults in a file are refused.
  sGeometry ok;
  ok.Parts = new sGeometryPart[1];
  ok.PartCount = 1;
  SetItems(ok.Parts[0], StripItems({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 0}), 1);
  ok.BuildFromParts();
  std::vector<sU8> buf(1024);
  sStream w(buf.data(), sInt(buf.size()));
  ASSERT_TRUE(ok.Write(w));
  struct {
    sInt offset;
    sU32 value;
  } damage[] = {
      {0, 0},                    // no record version
      {32, 3},                   // parts version
      {36, 2},                   // part count differs from the header's
      {80, 0x6D030000u},         // unpack command with bit 0
      {80 + 80, 0x80000000u},    // strip length
      {80 + 80, 4},              // strip length against the block sizes
  };
  for (const auto& d : damage) {
    std::vector<sU8> b = buf;
    for (sInt k = 0; k < 4; k++) b[size_t(d.offset + k)] = sU8(d.value >> (8 * k));
    sGeometry r;
    sStream rs(static_cast<const void*>(b.data()), w.Pos());
    EXPECT_FALSE(r.Read(rs)) << d.offset;
  }
  sGeometry r;
  sStream rs(static_cast<const void*>(buf.data()), w.Pos());
  EXPECT_TRUE(r.Read(rs));
  EXPECT_EQ(r.VertexCount, 3);
}

TEST_F(GeometryFixture, ReleaseOfTheDeviceLogsEveryBuffer) {
  sGeometry g;
  MakeStaticTris(g, 3, 3);
  lark_test::LogCapture log;
  sReleaseSharedBuffers();
  EXPECT_TRUE(log.Contains("- buf0 vb: 0"));
  EXPECT_TRUE(log.Contains("- buf1 ib: 0"));
  g.ReleaseBuffers();  // its entries went with the device: nothing to give back
  EXPECT_EQ(g.State, sGeometry::EMPTY);
}
