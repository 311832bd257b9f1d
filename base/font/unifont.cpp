/*
 * Turns 16-bit texts into textured quads, gathered over a frame and drawn together. A glyph table
 * and a bitmap must be in place first, from Read or from SetGlyphs and SetBitmap. BeginFrame then
 * builds the texture and materials on first use and opens the geometry, DrawText looks up each
 * character and appends its quad, and Flush closes the geometry and puts it in the draw list. The
 * transform T and the Snap flag are shared state: they affect each text drawn after they are set.
 */
#include "base/font/unifont.hpp"

#include "base/_bitmap.hpp"
#include "base/render/frame.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"

sUniFont::sUniFont() = default;

sUniFont::~sUniFont() {
  ReleaseResources();
  SafeRelease(Bitmap);
  delete[] Glyphs;
}

void sUniFont::Copy(sObject*) { sFatal("sUniFont::Copy() not implemented"); }

// The glyphs and the bitmap stay, so the next BeginFrame can rebuild what is dropped here.
void sUniFont::ReleaseResources() {
  SafeRelease(GeoA);
  SafeRelease(GeoB);
  SafeRelease(MatA);
  SafeRelease(MatB);
  SafeRelease(Texture);
}

void sUniFont::Register() {
  // A font that already has a save index is not registered again.
  if (SaveIndex != -1) return;
  sObject::Register();
  if (Bitmap) Bitmap->Register();
  if (GeoA) GeoA->Register();
  if (GeoB) GeoB->Register();
  if (MatA) MatA->Register();
  if (MatB) MatB->Register();
}

// Default points into Glyphs, so this must run again whenever the table is replaced. It is the
// first '?' glyph, else the last glyph, and null only for an empty table.
void sUniFont::Prepare() {
  Default = nullptr;
  for (sInt i = 0; i < GlyphCount && !Default; i++)
    if (Glyphs[i].Code == '?') Default = &Glyphs[i];
  if (!Default && GlyphCount > 0) Default = &Glyphs[GlyphCount - 1];
  RcpWidth = TexWidth > 0 ? 1.0f / sF32(TexWidth) : 0.0f;
  RcpHeight = TexHeight > 0 ? 1.0f / sF32(TexHeight) : 0.0f;
  RcpUnit = 1.0f / sF32(MetricUnit);
}

// Set MetricUnit, TexWidth and TexHeight before this call, since Prepare derives the reciprocals
// from them. The source must not be this font's own table, which is deleted before the copy.
void sUniFont::SetGlyphs(const sUniGlyph* glyphs, sInt count) {
  delete[] Glyphs;
  Glyphs = new sUniGlyph[count > 0 ? count : 1];
  for (sInt i = 0; i < count; i++) Glyphs[i] = glyphs[i];
  GlyphCount = count;
  Prepare();
}

void sUniFont::SetBitmap(sBitmap* bitmap) {
  // The new reference is taken before the old one is dropped, so passing the current bitmap cannot
  // destroy it. Materials already built keep their texture, so call this before the first
  // BeginFrame.
  if (bitmap) bitmap->AddRef();
  SafeRelease(Bitmap);
  Bitmap = bitmap;
}

sBool sUniFont::Read(sStream& s) {
  if (s.ReadU32() != 2) return false;
  // Dropping MatA makes the next BeginFrame build the materials from the bitmap read below.
  ReleaseResources();
  sInt n = s.ReadS32();
  // A font from a file needs at least one glyph (the default) and a table that fits the record.
  if (s.Failed() || n <= 0 || n > GlyphLimit || !s.Has(16 * n)) return false;
  if (n != GlyphCount) {
    delete[] Glyphs;
    Glyphs = new sUniGlyph[n];
    GlyphCount = n;
  }
  for (sInt i = 0; i < n; i++) {
    sU8 b[16];
    s.ReadBytes(b, 16);
    // Words are stored low byte first: bytes 34 12 give 0x1234. The casts to sS16 bring back the
    // sign, so FF FF becomes -1.
    auto w = [&](sInt k) { return sU16(b[2 * k] | b[2 * k + 1] << 8); };
    sUniGlyph& g = Glyphs[i];
    g.TexX = w(0), g.TexY = w(1), g.XOffset = sS16(w(2)), g.Width = sS16(w(3));
    g.Unused0 = w(4), g.Advance = sS16(w(5)), g.Code = w(6), g.Unused1 = w(7);
  }
  SafeRelease(Bitmap);
  sReadRef(Bitmap, s);
  LineHeight = s.ReadS32();
  MetricUnit = s.ReadS32();
  TexWidth = s.ReadS32();
  TexHeight = s.ReadS32();
  Snap = s.ReadU32();
  Flags = s.ReadU32();
  Layer = s.ReadS32();
  Word1 = s.ReadU32();
  Word2 = s.ReadU32();
  for (sF32& t : T) t = s.ReadF32();
  // Matches the four zero words at the end of Write.
  s.Skip(16);
  if (MetricUnit <= 0) MetricUnit = 1;  // the snapping divides by it
  Prepare();
  return s.Ok();
}

// The order and sizes must stay in step with Read. ScaleX and ScaleY are not stored.
sBool sUniFont::Write(sStream& s) {
  s.WriteU32(2);
  s.WriteS32(GlyphCount);
  for (sInt i = 0; i < GlyphCount; i++) {
    const sUniGlyph& g = Glyphs[i];
    const sU16 w[8] = {g.TexX, g.TexY, sU16(g.XOffset), sU16(g.Width), g.Unused0, sU16(g.Advance), g.Code, g.Unused1};
    sU8 b[16];
    for (sInt k = 0; k < 8; k++) b[2 * k] = sU8(w[k]), b[2 * k + 1] = sU8(w[k] >> 8);
    s.WriteBytes(b, 16);
  }
  sWriteRef(Bitmap, s);
  s.WriteS32(LineHeight);
  s.WriteS32(MetricUnit);
  s.WriteS32(TexWidth);
  s.WriteS32(TexHeight);
  s.WriteU32(Snap);
  s.WriteU32(Flags);
  s.WriteS32(Layer);
  s.WriteU32(Word1);
  s.WriteU32(Word2);
  for (sF32 t : T) s.WriteF32(t);
  for (sInt i = 0; i < 4; i++) s.WriteU32(0);
  return s.Ok();
}

// Scans from the start for each character, so the first of two glyphs with the same code wins. The
// result is null only if the table is empty.
const sUniGlyph* sUniFont::FindGlyph(sU16 code) const {
  for (sInt i = 0; i < GlyphCount; i++)
    if (Glyphs[i].Code == code) return &Glyphs[i];
  return Default;
}

// ---- resources ----

namespace {

sMtrlStagePart* StagePart(sTexture* tex, sU32 mode, sU32 sampler, sU32 ops, sU32 blend) {
  sMtrlStagePart* p = new sMtrlStagePart;
  // The layer keeps this pointer beside the font's own, so it needs its own reference.
  if (tex) tex->AddRef();
  p->Layers.Tex[0] = tex;
  p->ModeWord = mode;
  p->Sampler[0] = sampler;
  p->Ops = ops;
  p->ColorBlend = blend;
  return p;
}

}  // namespace

void sUniFont::CreateResources() {
  // MatA marks the whole set as built; later changes to Flags have no effect until the resources
  // are released.
  if (MatA) return;
  sVERIFY(Bitmap);
  SafeRelease(Texture);
  Texture = new sTexture;
  Texture->SetBitmap(Bitmap);
  // Without a device the font still gets its texture object, but nothing is created on the device.
  if (sDX.Device) Texture->Create(Bitmap);
  GeoA = new sGeometry;
  MatA = new GSMultiMtrl;
  MatA->Layer = 0;
  // A plain material has no second pass, even when sUFF_UNDER is set.
  if (Flags & sUFF_PLAIN) {
    MatA->SetTexture(0, Texture);
    MatA->TexWord[0] = (Flags & sUFF_POINT) ? 0 : 0x100;
    MatA->Mode = 3;
    MatA->Flags = 1;
  } else {
    MatA->StagePart = StagePart(Texture, 0x1003, (Flags & sUFF_POINT) ? 0x200000 : 0x1000000,
                                (Flags & sUFF_COLOURS) ? 0x20000 : 0x20002, 0x10302);
    if (Flags & sUFF_UNDER) {
      GeoB = new sGeometry;
      MatB = new GSMultiMtrl;
      MatB->Layer = 1;
      MatB->StagePart = StagePart(Texture, 0x1003, 0x1000000, 2, (Flags & sUFF_COLOURS) ? 0x10109 : 0x10102);
    }
  }
  GSMultiMtrl::QueryStateBit(&StateBit, MatA);
}

void sUniFont::BeginFrame() {
  CreateResources();
  sVERIFY(GeoA);
  GeoA->BeginDyn();
  if (GeoB) GeoB->BeginDyn();
}

// ---- drawing ----

void sUniFont::SetScreenScale(sF32 sx, sF32 sy, sBool snap) {
  T[0] = sx, T[1] = 0.0f, T[2] = -0.5f;
  T[3] = 0.0f, T[4] = sy, T[5] = -0.5f;
  Snap = snap ? 1 : 0;
}

// The caller's matrix must contain any half-pixel shift itself. Through mFont it lasts past the
// next BeginFrame only if KeepScale is set.
void sUniFont::SetTransform(const sF32* t) {
  for (sInt i = 0; i < 6; i++) T[i] = t[i];
  Snap = 0;
}

// corners: left, top, right, bottom in virtual units, then u0, v0, u1, v1, then the raise in pixels.
void sUniFont::AddQuad(const sF32* q, sU32 colourA, sU32 colourB) {
  // 24 bytes, the vertex size AddQuads24 takes; the field order is part of that format.
  struct V {
    sF32 x, y, z;
    sU32 c;
    sF32 u, v;
  } v[4];
  for (sInt k = 0; k < 4; k++) {
    // Bit 0 of k picks the right edge and bit 1 the bottom, giving top left, top right, bottom
    // left, bottom right.
    sF32 x = (k & 1) ? q[2] : q[0], y = (k & 2) ? q[3] : q[1];
    v[k].x = T[0] * x + T[1] * y + T[2];
    // The raise is subtracted after the transform, so it stays in pixels at any scale.
    v[k].y = T[3] * x + T[4] * y + T[5] - q[8];
    v[k].z = 0.0f;
    v[k].u = (k & 1) ? q[6] : q[4];
    v[k].v = (k & 2) ? q[7] : q[5];
  }
  // Both passes use the same four corners; only the colour is rewritten between them.
  if (GeoB) {
    for (V& e : v) e.c = colourB;
    GeoB->AddQuads24(v, 1);
  }
  for (V& e : v) e.c = colourA;
  GeoA->AddQuads24(v, 1);
}

void sUniFont::DrawText(sF32 x, sF32 y, sU32 colour, const sChar16* text, sInt count, sF32 spacing, sF32 xFactor,
                        sF32 yFactor, sInt, const sF32*, const sF32*) {
  sVERIFY(text && GeoA);
  if (count < 0) count = sWStrLen(text);
  if (Snap) {
    x = sF32(sInt(x + 0.5f));
    y = sF32(sInt(y + 0.5f));
  }
  const sF32 unit = sF32(MetricUnit);
  // The cursor runs in metric units and is divided by the unit for each glyph. With unit 64, x =
  // 10 and XOffset 32 at scale 1, left is (640 + 32) / 64 = 10.5, which Snap cuts to 10.
  sF32 cursor = x * unit;
  sF32 bottom = y + sF32(LineHeight + 2) * ScaleY * yFactor;
  // Spacing is the total to spread over the text: 12 over 5 characters gives 4 gaps of 3. A single
  // character has no gap to divide by.
  sF32 gap = count > 1 ? spacing / sF32(count - 1) : 0.0f;
  sF32 sx = ScaleX * xFactor;
  // Without sUFF_COLOURS only the top byte is kept, so 0x80FF4020 becomes 0x80000000: black at the
  // text's own alpha.
  sU32 under = (Flags & sUFF_COLOURS) ? colour : (colour & 0xFF000000u);
  for (sInt i = 0; i < count; i++) {
    const sUniGlyph* g = FindGlyph(text[i]);
    if (!g) continue;
    sF32 left = (cursor + sF32(g->XOffset) * sx) / unit + sF32(i) * gap * sx;
    if (Snap) left = sF32(sInt(left));
    // The quad and its texture area both reach one texel past the cell on each side. TexX 20 and
    // Width 8 read columns 19 to 29, 10 texels across a quad 10 wide at scale 1, so cells need a
    // spare texel around them. Codes from 0x2000 up are raised by LineHeight / 12 whole pixels, 2
    // for a height of 30.
    sF32 q[9] = {left,
                 y,
                 left + sF32(g->Width + 2) * sx,
                 bottom,
                 sF32(g->TexX - 1) * RcpWidth,
                 sF32(g->TexY - 1) * RcpHeight,
                 sF32(g->TexX + g->Width + 1) * RcpWidth,
                 sF32(g->TexY + LineHeight + 1) * RcpHeight,
                 text[i] > 0x1FFF ? sF32(LineHeight / 12) : 0.0f};
    AddQuad(q, colour, under);
    sInt a = g->Advance;
    // Rounds the advance to whole units: with unit 64, 600 becomes 576 (9 units) and 610 becomes
    // 640 (10 units).
    if (Snap) a = (MetricUnit / 2 + a) / MetricUnit * MetricUnit;
    cursor += sF32(a) * sx;
  }
}

sF32 sUniFont::GetTextWidth(const sChar16* text, sInt count, sF32 spacing, sF32 factor, sInt mode) const {
  sVERIFY(text);
  if (count < 0) count = sWStrLen(text);
  if (count == 0) return 0.0f;
  sF32 gap = count > 1 ? spacing / sF32(count - 1) : 0.0f;
  const sF32 unit = sF32(MetricUnit);
  // Must round as DrawText does, or measured widths drift from the drawn cursor.
  auto advance = [&](const sUniGlyph* g) {
    sInt a = g ? g->Advance : 0;
    if (Snap) a = (MetricUnit / 2 + a) / MetricUnit * MetricUnit;
    return sF32(a) * ScaleX * factor;
  };
  // Any mode but 0 gives the pen movement, last advance included: advances 600 and 610 with unit
  // 64 and Snap give (576 + 640) / 64 = 19.
  if (mode != 0) {
    sF32 sum = 0.0f;
    for (sInt i = 0; i < count; i++) sum += advance(FindGlyph(text[i]));
    if (Snap) sum = sF32(sInt(sum));
    return sum / unit + gap * sF32(count);
  }
  sInt k = count - 1;
  sF32 sum = 0.0f;
  for (sInt i = 0; i < k; i++) sum += advance(FindGlyph(text[i]));
  const sUniGlyph* last = FindGlyph(text[k]);
  // Finds the left edge of the last glyph; its width and the 2 border texels are added afterwards.
  // A first advance of 600, then XOffset 32 and Width 8, with unit 64 and Snap: 608 / 64 = 9.5,
  // cut to 9, plus 10 gives 19.
  sF32 e = (sum + sF32(last ? last->XOffset : 0)) / unit + sF32(k) * gap;
  if (Snap) e = sF32(sInt(e));
  return e + sF32((last ? last->Width : 0) + 2) * ScaleX * factor;
}

void sUniFont::Flush() {
  if (!GeoA) return;  // no frame begun: nothing was drawn
  // Has to come before EndDyn, while the geometry still accepts quads.
  if (Flags & sUFF_PREVIEW) {
    sF32 q[9] = {10.5f, 30.5f, 10.5f + sF32(TexWidth), 30.5f + sF32(TexHeight), 0.0f, 0.0f, 1.0f, 1.0f, 0.0f};
    // The preview is placed in pixels, not through the transform.
    sF32 saved[6];
    for (sInt i = 0; i < 6; i++) saved[i] = T[i];
    const sF32 id[6] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    for (sInt i = 0; i < 6; i++) T[i] = id[i];
    AddQuad(q, 0xFFFFFFFFu, 0xFFFFFFFFu);
    for (sInt i = 0; i < 6; i++) T[i] = saved[i];
  }
  GeoA->EndDyn();
  // The priority goes to the newest record, so nothing may be recorded between the two steps. An
  // empty geometry makes no record, and setting the priority then would change another draw's.
  // Layer is cut to 8 bits.
  if (GeoA->RecHead) DrawGeometry(GeoA, MatA, nullptr, 0xFF), sDL.Records[sDL.Count - 1].Priority = sU8(Layer);
  if (GeoB) {
    GeoB->EndDyn();
    sVERIFY(MatB);
    if (GeoB->RecHead) DrawGeometry(GeoB, MatB, nullptr, 0xFF), sDL.Records[sDL.Count - 1].Priority = sU8(Layer);
  }
}
