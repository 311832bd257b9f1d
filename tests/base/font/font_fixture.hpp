// Bitmap fonts made in code on the recording fake device, with the shared text batch and a broker.
#pragma once

#include <string>
#include <vector>

#include "base/_start.hpp"
#include "base/_unifont.hpp"
#include "base/render/frame.hpp"
#include "base/render/texture.hpp"
#include "tests/base/render/geometry_fixture.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/record_image.hpp"

struct FontFixture : GeometryFixture {
  lark_test::BrokerScope scope;
  sTextBatch* batch = nullptr;

  void SetUp() override {
    GeometryFixture::SetUp();
    sShellVars.ReqWidth = 800, sShellVars.ReqHeight = 600;
    sDL.Count = sDL.PoolUsed = 0;
    dev->GetDeviceCaps(&sDX.Caps);  // textures of 16-bit fonts are made on first use
    sDX.TexSupport[5] = true;
    batch = new sTextBatch;
    batch->Alloc(sTEXTBATCH_BYTES, sTEXTBATCH_RECORDS);
  }
  void TearDown() override {
    SafeRelease(batch);
    sDL.Count = sDL.PoolUsed = 0;
    sDX.Caps = {};
    sDX.TexSupport[5] = false;
    GeometryFixture::TearDown();
  }

  // A 256 x 128 font of line height 10: 'A' (advance 60, x offset 5, 7 wide), 'B' (61, 0, 8), '?' (62, 0, 6);
  // cell 8 (Z with acute) and cell 24 at their own places.
  static sBitmapFont* MakeFont(sInt unit = 8, sInt blend = 0) {
    sBitmapFont* f = new sBitmapFont;
    f->TexWidth = 256.0f, f->TexHeight = 128.0f;
    f->RcpWidth = 1.0f / 256.0f, f->RcpHeight = 1.0f / 128.0f;
    f->Texture->Width = 256, f->Texture->Height = 128;
    f->LineHeight = 10;
    f->MetricUnit = unit;
    f->Chars['A'] = {16, 0, 5, 7, 0, 60};
    f->Chars['B'] = {32, 0, 0, 8, 0, 61};
    f->Chars['?'] = {48, 0, 0, 6, 0, 62};
    f->Chars[8] = {64, 16, 0, 9, 0, 64};
    f->Chars[24] = {80, 16, 0, 9, 0, 64};
    f->SetBlend(blend, 0);
    return f;
  }

  // A bitmap font's record: scales 2 and 3, blend 3, colour 0xFF00FF00, a 256 x 128 texture and the material
  // at the save indices given, line height 10, unit 8, and a character table where every field differs.
  static lark_test::Bytes UfntRecord(sU32 texture, sU32 material) {
    lark_test::Bytes r = lark_test::Words({2, 2, 3, 3, 0xFF00FF00u, 256, 128, texture, material, 10, 8, 0});
    for (int c = 0; c < 256; c++) {
      const sU16 e[6] = {sU16(c), sU16(c * 2), sU16(c % 7 - 3), sU16(c % 11), 0x5A5A, sU16(c == 'A' ? 60 : c)};
      for (sU16 h : e) lark_test::PutHalf(r, h);
    }
    return r;
  }

  // Flushes the font, runs its layout and returns the vertices: x, y, z, colour bits, u, v each.
  std::vector<sF32> Lay(sBitmapFont* f) {
    sInt first = sDL.Count;
    f->Flush(false);
    if (sDL.Count == first) return {};
    sDrawRecord* r = &sDL.Records[first];
    r->Callback(r);
    std::vector<sF32> out;
    for (sInt v = 0; v < f->Geo->VertexCount; v++) {
      const sF32* p = VertexFloats(*f->Geo, v);
      out.insert(out.end(), p, p + 6);
    }
    return out;
  }
};
