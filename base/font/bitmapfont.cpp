/*
 * Draws bitmap text in two stages: strings are recorded first and turned into textured quads when
 * the draw list runs. Drawing calls end in DrawText, which copies the characters into the shared
 * text batch and links a record to the font's list. Flush queues that list as one callback, and
 * Layout later builds the quads from it. Batch and font each keep two halves and flip them
 * separately, through Swap and Flush. A batch half is overwritten once it becomes current again,
 * so lists pointing into it must have been drawn by then.
 */
#include "base/font/bitmapfont.hpp"

#include "base/_math.hpp"
#include "base/render/frame.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"

// ---- text batch ----

sTextBatch* sTheTextBatch = nullptr;

sTextBatch::sTextBatch() {
  // The first batch created becomes the shared one; later ones do not replace it.
  if (!sTheTextBatch) sTheTextBatch = this;
}

sTextBatch::~sTextBatch() {
  if (sTheTextBatch == this) sTheTextBatch = nullptr;
  for (sInt h = 0; h < 2; h++) {
    delete[] Records[h];
    delete[] Texts[h];
  }
}

// Discards both halves, so no font list may still point into them. Sizes apply to each half, not
// to the pair.
void sTextBatch::Alloc(sInt textBytes, sInt records) {
  for (sInt h = 0; h < 2; h++) {
    delete[] Records[h];
    delete[] Texts[h];
    Records[h] = new sTextRecord[records]();
    Texts[h] = new sU8[textBytes]();
  }
  TextCapacity = textBytes;
  RecordCapacity = records;
  TextUsed = RecordsUsed = 0;
  LastText = nullptr;
  LastLength = 0;
}

void sTextBatch::AddText(const sU8* text, sInt n) {
  // The comparison is strict: a capacity of 100 bytes takes at most 99.
  sVERIFY(n >= 0 && TextUsed + n < TextCapacity);
  sU8* dst = Texts[Half] + TextUsed;
  // Copying lets the caller reuse its string at once. No terminator is added; the length travels
  // in the record.
  sMemCopy(dst, text, n);
  TextUsed += n;
  LastText = dst;
  LastLength = n;
}

// One record stands for a whole string, the one last given to AddText, so AddText has to come
// first.
sTextRecord* sTextBatch::AddGlyph(sF32 x, sF32 y, sU32 colour, sF32 scaleX, sF32 scaleY, sF32 z) {
  sVERIFY(RecordsUsed < RecordCapacity);
  sTextRecord* r = &Records[Half][RecordsUsed++];
  r->Next = nullptr;
  r->x = x, r->y = y, r->z = z;
  r->ScaleX = scaleX, r->ScaleY = scaleY;
  r->Text = LastText;
  r->Length = LastLength;
  r->Colour = colour;
  return r;
}

// Only the counters are reset; the half now current keeps its old contents until new text
// overwrites them.
void sTextBatch::Swap() {
  Half = 1 - Half;
  TextUsed = RecordsUsed = 0;
}

// ---- font ----

sBitmapFont::sBitmapFont() {
  Texture = new sTexture;
  Mat = new GSMultiMtrl;
  Mat->SetTexture(0, Texture);
  Geo = new sGeometry;
  // Starts with an 800 by 600 mapping.
  sSetScreenRect(Map, 0, 0, 800, 600);
}

sBitmapFont::~sBitmapFont() {
  SafeRelease(Texture);
  SafeRelease(Geo);
  SafeRelease(Mat);
}

void sBitmapFont::Register() {
  if (SaveIndex != -1) return;
  sObject::Register();
  if (Texture) Texture->Register();
  if (Mat) Mat->Register();
}

sBool sBitmapFont::Read(sStream& s) {
  // The old references are dropped before the version test, so a font that fails to load is left
  // without them.
  SafeRelease(Texture);
  SafeRelease(Mat);
  if (s.ReadU32() != 2) return false;
  ScaleX = sF32(s.ReadU32());
  ScaleY = sF32(s.ReadU32());
  Blend = s.ReadS32();
  Colour = s.ReadU32();
  TexWidth = sF32(s.ReadU32());
  TexHeight = sF32(s.ReadU32());
  sReadRef(Texture, s);
  sReadRef(Mat, s);
  LineHeight = s.ReadS32();
  MetricUnit = s.ReadS32();
  s.ReadU32();
  // The layout divides by the unit and aligns to it.
  if (MetricUnit <= 0) MetricUnit = 1;
  for (sBitmapChar& c : Chars) {
    sU8 b[12];
    s.ReadBytes(b, 12);
    // Joins two bytes, low one first, so the result does not depend on the machine: 0x34, 0x12
    // gives 0x1234. Offset, width and advance are then taken as signed.
    auto w = [&](sInt k) { return sU16(b[2 * k] | b[2 * k + 1] << 8); };
    c.TexX = w(0), c.TexY = w(1), c.XOffset = sS16(w(2)), c.Width = sS16(w(3));
    c.Unused = w(4), c.Advance = sS16(w(5));
  }
  // A font from a file that lacks its texture or material could never draw.
  if (s.Failed() || !Texture || !Mat) return false;
  // A zero texture size gives a factor of 0 instead of a division by zero.
  RcpWidth = TexWidth > 0.0f ? 1.0f / TexWidth : 0.0f;
  RcpHeight = TexHeight > 0.0f ? 1.0f / TexHeight : 0.0f;
  // Has to follow the reading of the material, because the flags are applied to it.
  SetBlend(Blend, 0);
  return true;
}

// Scales and texture sizes are stored as whole numbers, so a scale of 1.2 comes back as 1.
sBool sBitmapFont::Write(sStream& s) {
  s.WriteU32(2);
  s.WriteU32(sU32(sRoundToInt(ScaleX)));
  s.WriteU32(sU32(sRoundToInt(ScaleY)));
  s.WriteS32(Blend);
  s.WriteU32(Colour);
  s.WriteU32(sU32(sRoundToInt(TexWidth)));
  s.WriteU32(sU32(sRoundToInt(TexHeight)));
  sWriteRef(Texture, s);
  sWriteRef(Mat, s);
  s.WriteS32(LineHeight);
  s.WriteS32(MetricUnit);
  s.WriteU32(0);
  for (const sBitmapChar& c : Chars) {
    const sU16 w[6] = {c.TexX, c.TexY, sU16(c.XOffset), sU16(c.Width), c.Unused, sU16(c.Advance)};
    sU8 b[12];
    for (sInt k = 0; k < 6; k++) b[2 * k] = sU8(w[k]), b[2 * k + 1] = sU8(w[k] >> 8);
    s.WriteBytes(b, 12);
  }
  return s.Ok();
}

// Moves certain codes into slots 1 to 9 and 17 to 25 of the character table; other codes are their
// own slot. Measuring and layout both go through it, so they agree on the glyph.
sU8 sBitmapFont::MapChar(sU8 code) {
  switch (code) {
    case 165: return 1;
    case 198: return 2;
    case 202: return 3;
    case 163: return 4;
    case 209: return 5;
    case 211: return 6;
    case 140: return 7;
    case 175: return 8;
    case 143: return 9;
    case 185: return 17;
    case 230: return 18;
    case 234: return 19;
    case 179: return 20;
    case 241: return 21;
    case 243: return 22;
    case 156: return 23;
    case 191: return 24;
    case 159: return 25;
    default: return code;
  }
}

void sBitmapFont::SetBlend(sInt flags, sInt layer) {
  // Layout and GetTextWidth test this value too, so the filtering flag also decides how positions
  // and widths are rounded.
  Blend = flags;
  Mat->Layer = layer;
  Mat->Flags |= ((flags & sBFB_ALPHA) ? 1u : 2u) | 0x38u;
  Mat->TexWord[0] = (flags & sBFB_FILTERED) ? 260 : 4;
  GSMultiMtrl::QueryStateBit(&StateBit, Mat);
}

// ---- drawing ----

void sBitmapFont::DrawText(sF32 x, sF32 y, const sChar* text, sU32 colour, sInt count, sF32 z, sInt,
                           const sF32*, const sF32*) {
  sVERIFY(sTheTextBatch && Texture && text);
  sInt length = sStrLen(text);
  // A negative or too large count means the whole string: "abc" with 10 draws 3 characters.
  if (count < 0 || count > length) count = length;
  if (count == 0) return;
  Colour = colour;
  sTheTextBatch->AddText(reinterpret_cast<const sU8*>(text), count);
  sTextRecord* r = sTheTextBatch->AddGlyph(x, y, Colour, ScaleX, ScaleY, z);
  *Tail = r;
  // Tail points at the link to fill next, so records are appended and laid out in the order of the
  // calls.
  Tail = &r->Next;
}

void sBitmapFont::DrawTextShadow(sF32 x, sF32 y, const sChar* text, sU32 colour, sInt count, sF32 z, sInt mode,
                                 const sF32* rotation, const sF32* centre) {
  // Draws only the displaced copy; the caller draws the text itself.
  DrawText(x + 2.0f, y + 2.0f, text, colour, count, z, mode, rotation, centre);
}

void sBitmapFont::DrawTextCentered(sF32 x, sF32 y, const sChar* text, sU32 colour, sInt count, sF32 z,
                                   sInt mode, const sF32* rotation, const sF32* centre) {
  // A string 50 wide centred on 100 starts at 75.
  DrawText(x - GetTextWidth(text, -1) * 0.5f, y, text, colour, count, z, mode, rotation, centre);
}

void sBitmapFont::DrawTextBox(sF32 x, sF32 y, const sChar* text, sF32 rx, sF32 ry, sU32 colour, sU32 outline,
                              sInt count, sF32 z, sInt mode, const sF32* rotation, const sF32* centre) {
  // With rx and ry of 1, the loops place nine copies at offsets -1 to 1, then the text goes on top
  // of the count as a tenth. Each copy takes its own record and its own bytes in the batch, so a
  // 20-character string uses 200 bytes.
  for (sInt j = 0; sF32(j) < 2.0f * ry + 1.0f; j++)
    for (sInt i = 0; sF32(i) < 2.0f * rx + 1.0f; i++)
      DrawText(x + sF32(i) - rx, y + sF32(j) - ry, text, outline, count, z + 0.1f, mode, rotation, centre);
  DrawText(x, y, text, colour, count, z, mode, rotation, centre);
}

void sBitmapFont::DrawTextScreen(sF32 x, sF32 y, const sChar* text, sU32 colour, sInt count, sF32 z, sU32, sU32,
                                 sU32) {
  // Cancels the mapping scale that Layout multiplies in, so one glyph unit covers one screen
  // pixel. The new scales stay in the font and apply to later DrawText calls as well.
  ScaleX = 1.0f / Map.ScaleX;
  ScaleY = 1.0f / Map.ScaleY;
  DrawText((x - Map.OffsetX) / Map.ScaleX, (y - Map.OffsetY) / Map.ScaleY, text, colour, count, z);
}

sF32 sBitmapFont::GetTextWidth(const sChar* text, sInt count) const {
  sVERIFY(text);
  sInt length = sStrLen(text);
  if (count < 0 || count > length) count = length;
  sF32 width = 0.0f;
  for (sInt i = 0; i < count; i++) {
    sInt a = Chars[MapChar(sU8(text[i]))].Advance;
    // Unfiltered advances snap to the nearest multiple of 8: 13 becomes 16 and 11 becomes 8. With
    // a unit of 8 and scale 1, these add 2 and 1 to the width.
    if (!(Blend & sBFB_FILTERED)) a = (a + 4) & ~7;
    width += sF32(a) / sF32(MetricUnit) * ScaleX;
  }
  return sF32(sRoundToInt(width));
}

void sBitmapFont::Flush(sBool refit) {
  if (refit) ResetScreen();
  // An empty list queues nothing, yet the halves flip below all the same.
  if (First[Half]) {
    sDrawRecord* r = AllocDrawRecord(0);
    r->Kind = sDR_CALLBACK;
    r->Material = Mat;
    r->Callback = LayoutThunk;
    r->Object = this;
    r->Data = First[Half];
  }
  Half = 1 - Half;
  First[Half] = nullptr;
  // Without this, the next string would be linked to the list just queued.
  Tail = &First[Half];
}

void sBitmapFont::LayoutThunk(sDrawRecord* r) {
  static_cast<sBitmapFont*>(r->Object)->Layout(static_cast<const sTextRecord*>(r->Data));
}

// Position, scale and colour come from each record as they were at the DrawText call, but the
// mapping, blend flags and metrics are read from the font now, so changing those after Flush
// affects queued text.
void sBitmapFont::Layout(const sTextRecord* first) {
  sInt n = 0;
  for (const sTextRecord* r = first; r; r = r->Next) n += r->Length;
  // No buffer is locked when there is nothing to draw.
  if (n == 0) return;
  Geo->LockDyn(4 * n, 6 * n, 0x1000104, false);
  struct V {
    sF32 x, y, z;
    sU32 c;
    sF32 u, v;
  };
  // The vertices are written straight into the locked buffer, so the struct must match its stride.
  static_assert(sizeof(V) == 24);
  V* out = static_cast<V*>(Geo->Verts);
  sU16* ix = Geo->Indices;
  sInt b = Geo->BaseVertex;
  // The masks below round to multiples of this unit only if it is a power of two: with 8, an
  // advance of 13 becomes (13 + 4) & ~7 = 16.
  const sInt g = MetricUnit;
  const sBool filtered = (Blend & sBFB_FILTERED) != 0;
  for (const sTextRecord* r = first; r; r = r->Next) {
    const sF32 sx = r->ScaleX * Map.ScaleX, sy = r->ScaleY * Map.ScaleY;
    const sF32 x0 = r->x * Map.ScaleX;  // the mapping's x offset is not applied to text
    // The pen position is kept in metric units and restarts at 0 for each record.
    sInt c = 0;
    for (sInt i = 0; i < r->Length; i++) {
      sU8 code = r->Text[i];
      const sBitmapChar* ch = &Chars[MapChar(code)];
      // An advance of 0 marks a character the font lacks. The question mark stands in for it, so a
      // font must define that one.
      if (ch->Advance == 0) {
        sLog("Invalid char: %c (%08x)\n", code, sU32(code));
        ch = &Chars['?'];
        sVERIFY(ch->Advance != 0);
      }
      const sF32 w = sF32(ch->Width) * sx;
      const sF32 h = sF32(LineHeight) * sy;
      sF32 x, y, xa, ya, xb, yb, ua, va, ub, vb;
      // Unfiltered glyphs start on whole pixels and cover exactly their own texels: at TexX 16 and
      // width 8, u runs from 16.5 to 24.5.
      if (!filtered) {
        x = sF32(sRoundToInt(sF32(((ch->XOffset + g / 2) & ~(g - 1)) + c) / sF32(g) * sx)) + x0;
        y = sF32(sRoundToInt(r->y * Map.ScaleY + Map.OffsetY));
        xa = x, ya = y, xb = x + w, yb = y + h;
        ua = (sF32(ch->TexX) + 0.5f) * RcpWidth;
        ub = (sF32(ch->TexX + ch->Width) + 0.5f) * RcpWidth;
        va = (sF32(ch->TexY) + 0.5f) * RcpHeight;
        vb = (sF32(ch->TexY + LineHeight) + 0.5f) * RcpHeight;
        c += (ch->Advance + g / 2) & ~(g - 1);
      } else {
        x = sF32(ch->XOffset + c) / sF32(g) * sx + x0;
        y = r->y * Map.ScaleY + Map.OffsetY;
        // Filtered glyphs grow by one texel on each side so their smoothed edges are not cut off.
        // The coordinates grow equally: at TexX 16 and width 8, u runs from 15.5 to 25.5, ten
        // texels over a quad ten texels wide.
        xa = x - sx, ya = y - sy, xb = x + w + sx, yb = y + h + sy;
        ua = (sF32(ch->TexX) - 0.5f) * RcpWidth;
        ub = (sF32(ch->TexX + ch->Width) + 1.5f) * RcpWidth;
        va = (sF32(ch->TexY) - 0.5f) * RcpHeight;
        vb = (sF32(ch->TexY + LineHeight) + 1.5f) * RcpHeight;
        c += ch->Advance;
      }
      out[0] = {xa, ya, r->z, r->Colour, ua, va};
      out[1] = {xb, ya, r->z, r->Colour, ub, va};
      out[2] = {xb, yb, r->z, r->Colour, ub, vb};
      out[3] = {xa, yb, r->z, r->Colour, ua, vb};
      out += 4;
      // Two triangles share the diagonal between corners 0 and 2; for b = 4 the indices are 4, 7,
      // 6 and 4, 6, 5. b starts at the buffer's base vertex, since the locked range need not begin
      // at 0.
      ix[0] = sU16(b), ix[1] = sU16(b + 3), ix[2] = sU16(b + 2);
      ix[3] = sU16(b), ix[4] = sU16(b + 2), ix[5] = sU16(b + 1);
      ix += 6;
      b += 4;
    }
  }
  Geo->Commit(true);
}
