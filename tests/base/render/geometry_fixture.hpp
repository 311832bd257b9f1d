// A recording fake device linked into geometry and views; a fresh shared buffer table per test.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "base/render/geometry.hpp"
#include "base/render/immediate.hpp"
#include "compat/d3d9/fake.hpp"

// Runs geometry tests against a fake Direct3D 9 device by pointing the renderer's global state at
// it. SetUp resets that state before each test and TearDown unhooks it, while the static helpers
// let a test compare what a geometry holds with the bytes in its device buffers.
struct GeometryFixture : ::testing::Test {
  lark_d3d9::FakeDirect3D9 fake;
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* dev = nullptr;
  IDirect3DIndexBuffer9* quad = nullptr;
  IDirect3DIndexBuffer9* grid = nullptr;

  void SetUp() override {
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_COPY;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x50, &p, &dev), D3D_OK);
    ASSERT_EQ(dev->CreateIndexBuffer(16, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &quad, nullptr), D3D_OK);
    ASSERT_EQ(dev->CreateIndexBuffer(16, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &grid, nullptr), D3D_OK);
    sDX.Device = dev;
    sDX.FrameCounter = 0;
    sDX.QuadIndices = quad;
    sDX.GridIndices = grid;
    sClearSharedBuffers();
    sGeoStats = {};
    sMemSet(sDX.StateCache, 0xFF, sizeof(sDX.StateCache));
    // Comes last so that tests comparing the whole call list don't see the creation calls above.
    fake.ClearCalls();
  }
  void TearDown() override {
    sEndFrameDynamic();
    // Must run before the table is cleared, since the buffers are reached through its entries.
    for (sInt i = 0; i < sBuffers.Count; i++) {
      if (sBuffers.Entries[i]->VB) sBuffers.Entries[i]->VB->Release();
      if (sBuffers.Entries[i]->IB) sBuffers.Entries[i]->IB->Release();
    }
    sClearSharedBuffers();
    sDX.Device = nullptr;
    sDX.QuadIndices = sDX.GridIndices = nullptr;
    // A failed ASSERT ends SetUp early but TearDown still runs, so these can be null.
    if (quad) quad->Release();
    if (grid) grid->Release();
    if (dev) dev->Release();
    if (d3d) d3d->Release();
  }
  // The bytes of a device buffer as the fake keeps them.
  static const std::vector<BYTE>& Bytes(IDirect3DVertexBuffer9* vb) {
    return static_cast<lark_d3d9::VertexBufferImpl*>(vb)->store.bytes;
  }
  static const std::vector<BYTE>& Bytes(IDirect3DIndexBuffer9* ib) {
    return static_cast<lark_d3d9::IndexBufferImpl*>(ib)->store.bytes;
  }
  static std::vector<sU16> IndicesOf(const sGeometry& g) {
    const std::vector<BYTE>& b = Bytes(g.IBEntry->IB);
    // FirstIndex counts 16-bit indices, hence the cast before the addition: 3 starts at byte 6.
    const sU16* p = reinterpret_cast<const sU16*>(b.data()) + g.FirstIndex;
    return std::vector<sU16>(p, p + g.IndexCount);
  }
  static const sF32* VertexFloats(const sGeometry& g, sInt vertex) {
    const std::vector<BYTE>& b = Bytes(g.VBEntry->VB);
    // StrideWords counts 32-bit words: with 6 words and FirstVertex 8, vertex 1 starts at byte (8
    // + 1) * 6 * 4 = 216.
    return reinterpret_cast<const sF32*>(b.data() + (g.FirstVertex + vertex) * g.StrideWords * 4);
  }
};
