// Bitmap conversion through ARGB8888, mip building, resampling, blits and modulation.
#include <vector>

#include "base/_bitmap.hpp"
#include "base/bitmap/codec.hpp"

namespace {

// Repeats the top bits below the value so that the range ends map exactly: 31 becomes 248 | 7 =
// 255 and 16 becomes 128 | 4 = 132.
inline sU32 Expand5(sU32 x) { return (x << 3) | (x >> 2); }
inline sU32 Expand6(sU32 x) { return (x << 2) | (x >> 4); }
inline sU32 Argb(sU32 a, sU32 r, sU32 g, sU32 b) { return a << 24 | r << 16 | g << 8 | b; }
// Its own inverse, so the same function serves reading and writing ABGR8888.
inline sU32 SwapRB(sU32 c) { return (c & 0xff00ff00u) | (c & 0xff) << 16 | ((c >> 16) & 0xff); }

inline sU16 Get16(const sU8* p) { return sU16(p[0] | p[1] << 8); }
inline void Put16(sU8* p, sU32 v) {
  p[0] = sU8(v);
  p[1] = sU8(v >> 8);
}
inline sU32 Get32(const sU8* p) { return sU32(p[0]) | sU32(p[1]) << 8 | sU32(p[2]) << 16 | sU32(p[3]) << 24; }
inline void Put32(sU8* p, sU32 v) {
  p[0] = sU8(v);
  p[1] = sU8(v >> 8);
  p[2] = sU8(v >> 16);
  p[3] = sU8(v >> 24);
}

// Widens one 16-bit pixel. Nibbles are multiplied by 17, so 15 gives 255; I16 keeps only its upper
// byte; an unlisted format gives 0.
sU32 Expand16(sInt format, sU32 v) {
  switch (format) {
    case sBF_RGB565:
      return Argb(255, Expand5(v >> 11), Expand6((v >> 5) & 63), Expand5(v & 31));
    case sBF_ARGB1555:
      return Argb((v & 0x8000) ? 255 : 0, Expand5((v >> 10) & 31), Expand5((v >> 5) & 31), Expand5(v & 31));
    case sBF_ARGB4444:
      return Argb(((v >> 12) & 15) * 17, ((v >> 8) & 15) * 17, ((v >> 4) & 15) * 17, (v & 15) * 17);
    case sBF_I16:
      return Argb(255, v >> 8, v >> 8, v >> 8);
    case sBF_ABGR1555:
      return Argb((v & 0x8000) ? 255 : 0, Expand5(v & 31), Expand5((v >> 5) & 31), Expand5((v >> 10) & 31));
  }
  return 0;
}

// Error diffusion of one level into a 16-bit format (RGB565, ARGB1555, ARGB4444), 16.16 fixed point.
void ErrorDiffuse(const sU32* src, sU8* dst, sInt w, sInt h, sInt format) {
  const sInt scale = (format == sBF_ARGB4444) ? 65792 : 65536;
  sInt bits[3] = {5, 5, 5};
  if (format == sBF_RGB565) bits[1] = 6;
  if (format == sBF_ARGB4444) bits[0] = bits[1] = bits[2] = 4;
  // Two rows of accumulators with one guard column on either side, three channels each.
  std::vector<sS32> rows[2] = {std::vector<sS32>(size_t(w + 2) * 3, 0), std::vector<sS32>(size_t(w + 2) * 3, 0)};
  for (sInt y = 0; y < h; y++) {
    // The two rows trade places by the parity of y: what was added to the next row is read as the
    // current one a step later.
    sS32* cur = rows[y & 1].data();
    sS32* nxt = rows[(y + 1) & 1].data();
    for (sInt x = 0; x < w; x++) {
      sU32 p = src[y * w + x];
      sU32 chan[3] = {(p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff};
      sU32 out[3];
      for (sInt c = 0; c < 3; c++) {
        // A channel value of 100 with no incoming error in 5 bits: v = 6553600, the shift is 19,
        // the output is 12, which stands for 6291456, and e = 262144. The shares are 114688 to the
        // right, 49152 below left, 81920 below and 16384 below right.
        sS32 v = sS32(chan[c]) * scale;
        sS32 sum = v + cur[(x + 1) * 3 + c];
        // The clamp keeps the output inside its bits, since 0xFF0000 >> 19 = 31, and keeps the sum
        // non-negative for the unsigned shift.
        if (sum < 0) sum = 0;
        if (sum > 0xFF0000) sum = 0xFF0000;
        // Cleared as soon as it is read, because this row collects the errors for the row after
        // next.
        cur[(x + 1) * 3 + c] = 0;
        sInt shift = 24 - bits[c];
        out[c] = sU32(sum) >> shift;
        sS32 e = v - sS32(sU32(sum) & (0xFFFFFFFFu << shift));
        sS32 e7 = e * 7 / 16, e3 = e * 3 / 16, e5 = e * 5 / 16;
        cur[(x + 2) * 3 + c] += e7;
        nxt[x * 3 + c] += e3;
        nxt[(x + 1) * 3 + c] += e5;
        // The last share is the remainder, so the four add up to e exactly although the divisions
        // cut off fractions.
        nxt[(x + 2) * 3 + c] += e - e7 - e3 - e5;
      }
      sU32 a = p >> 24, v = 0;
      if (format == sBF_RGB565) v = out[0] << 11 | out[1] << 5 | out[2];
      // Alpha takes no part in the diffusion. Here 32 and above count as opaque, while the
      // ABGR1555 path in FromARGB8888 needs 128.
      if (format == sBF_ARGB1555) v = (a > 31 ? 0x8000u : 0u) | out[0] << 10 | out[1] << 5 | out[2];
      if (format == sBF_ARGB4444) v = (a >> 4) << 12 | out[0] << 8 | out[1] << 4 | out[2];
      Put16(dst + (y * w + x) * 2, v);
    }
    // The guard columns collect errors that fall off the row; they are never read.
    cur[0] = cur[1] = cur[2] = 0;
    sInt last = (w + 1) * 3;
    cur[last] = cur[last + 1] = cur[last + 2] = 0;
  }
}

// One temporary ARGB8888 bitmap with the given layout, the mip-filter words taken from `like`.
void MakeArgbLike(sBitmap& t, const sBitmap* like, sInt width, sInt height, sInt mips) {
  // BuildMips reads the two filter words from the bitmap it works on, so a temporary needs them
  // copied before its levels are built.
  t.Create(sBF_ARGB8888, width, height, mips);
  t.MipFilterLevels = like->MipFilterLevels;
  t.MipFilterInvert = like->MipFilterInvert;
}

}  // namespace

sU32 sAverage4(sU32 a, sU32 b, sU32 c, sU32 d) {
  sU32 r = 0;
  for (sInt s = 0; s < 32; s += 8) {
    // Each channel is summed on its own, at most 1020, so nothing carries into its neighbour. The
    // division cuts off: 1, 1, 1, 0 average to 0.
    sU32 sum = ((a >> s) & 0xff) + ((b >> s) & 0xff) + ((c >> s) & 0xff) + ((d >> s) & 0xff);
    r |= (sum >> 2) << s;
  }
  return r;
}

// ---- expansion ----

void sBitmap::ToARGB8888(sBitmap* source) {
  // Expands the source into this bitmap of the same size. Apart from DXT sources, only the top
  // level is written; Convert calls BuildMips for the rest. This bitmap must already be created as
  // ARGB8888.
  sVERIFY(Format == sBF_ARGB8888 && Pitch == Width * 4);
  sVERIFY(source->Width == Width && source->Height == Height);
  sInt f = source->Format;
  if (f == sBF_DXT1 || f == sBF_DXT3 || f == sBF_DXT5) {
    DecodeDXT(source);
    return;
  }
  if (f == sBF_COMPRESS) {
    Uncompress(source);
    return;
  }
  if (f == sBF_PACKED) {
    IndexedToARGB8888(source);
    return;
  }
  sInt bits = sBitmapFormatBits(f);
  sVERIFY(f != sBF_NONE && source->Pitch == (bits * Width + 7) / 8);
  for (sInt y = 0; y < Height; y++) {
    const sU8* s = source->Pixels + y * source->Pitch;
    sU8* d = Pixels + y * Pitch;
    for (sInt x = 0; x < Width; x++) {
      sU32 c = 0;
      switch (f) {
        case sBF_RGB565:
        case sBF_ARGB1555:
        case sBF_ARGB4444:
        case sBF_I16:
        case sBF_ABGR1555:
          c = Expand16(f, Get16(s + x * 2));
          break;
        case sBF_RGB888:
          // RGB888 is stored with red in the first byte, the reverse of the byte order of ARGB8888
          // in memory.
          c = Argb(255, s[x * 3], s[x * 3 + 1], s[x * 3 + 2]);
          break;
        case sBF_ARGB8888:
          c = Get32(s + x * 4);
          break;
        case sBF_ABGR8888:
          c = SwapRB(Get32(s + x * 4));
          break;
        case sBF_INDEX8:
          c = source->Palette[s[x]];
          break;
        case sBF_INDEX4:
          // The low nibble is the left pixel: byte 0x21 gives entry 1, then entry 2.
          c = source->Palette[(x & 1) ? (s[x >> 1] >> 4) : (s[x >> 1] & 15)];
          break;
        case sBF_A8:
          // A coverage-only format: the colour is white and the byte becomes alpha.
          c = Argb(s[x], 255, 255, 255);
          break;
        case sBF_I8:
          c = Argb(255, s[x], s[x], s[x]);
          break;
      }
      Put32(d + x * 4, c);
    }
  }
}

// ---- reduction ----

void sBitmap::FromARGB8888(sBitmap* source, sInt mode) {
  // Reduces every level of an ARGB8888 source to this bitmap's format, so the source's mips must
  // be ready. Only palette targets look at the mode.
  sVERIFY(source->Format == sBF_ARGB8888 && source->Pitch == source->Width * 4);
  sVERIFY(source->Width == Width && source->Height == Height);
  // Leaves before the level check below, because QuantizePacked builds its own mips from the top
  // level.
  if (Format == sBF_PACKED) {
    QuantizePacked(source);
    return;
  }
  if (Format == sBF_COMPRESS || Format == sBF_NONE) return;
  sInt bits = sBitmapFormatBits(Format);
  sVERIFY(Format == sBF_INDEX4 || Pitch == Width * bits / 8);
  sVERIFY(source->MipCount >= MipCount);

  switch (Format) {
    case sBF_DXT1:
    case sBF_DXT3:
    case sBF_DXT5:
      CompressDXT(source, Format, true);
      return;
    case sBF_INDEX8:
    case sBF_INDEX4:
      sBitmapQuantizeByMode(this, source, mode);
      return;
    case sBF_RGB565:
    case sBF_ARGB1555:
    case sBF_ARGB4444: {
      const sU32* s = reinterpret_cast<const sU32*>(source->Pixels);
      sU8* d = Pixels;
      // Levels are dithered one at a time, so no error passes from one level into the next.
      for (sInt l = 0; l < MipCount; l++) {
        sInt w = Width >> l, h = Height >> l;
        ErrorDiffuse(s, d, w, h, Format);
        s += w * h;
        d += w * h * 2;
      }
      return;
    }
  }

  // Both bitmaps store their levels back to back, so one run over the pixels converts them
  // together: I8 at 4 x 4 with two levels has 16 + 4 = 20 bytes and 20 pixels. The product is
  // taken in 64 bits because bytes x 8 can pass 32.
  sInt count = sInt(sS64(DataSize) * 8 / bits);
  const sU8* s = source->Pixels;
  sU8* d = Pixels;
  for (sInt i = 0; i < count; i++) {
    sU32 c = Get32(s + i * 4);
    sU32 a = c >> 24, r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
    switch (Format) {
      case sBF_RGB888:
        d[i * 3] = sU8(r);
        d[i * 3 + 1] = sU8(g);
        d[i * 3 + 2] = sU8(b);
        break;
      case sBF_ARGB8888:
        Put32(d + i * 4, c);
        break;
      case sBF_A8:
        d[i] = sU8(a);
        break;
      case sBF_I8:
        // Green counts twice, and the weights add up to 4, so white stays 255.
        d[i] = sU8((r + 2 * g + b) / 4);
        break;
      case sBF_I16:
        // The same weighted sum as I8 without losing its two lowest bits. White gives 1020 x 64 =
        // 0xFF00, whose upper byte is the I8 value that Expand16 reads back.
        Put16(d + i * 2, (r + 2 * g + b) * 64);
        break;
      case sBF_ABGR8888:
        Put32(d + i * 4, SwapRB(c));
        break;
      case sBF_ABGR1555:
        Put16(d + i * 2, (a >> 7) << 15 | (b >> 3) << 10 | (g >> 3) << 5 | (r >> 3));
        break;
    }
  }
}

// Converts between two formats at the same size. The lower levels are rebuilt from the top one in
// ARGB8888, so mips the source may hold are not carried over.
void sBitmap::Convert(sBitmap* source, sInt mode) {
  sVERIFY(source->Width == Width && source->Height == Height);
  if (Format == sBF_ARGB8888) {
    ToARGB8888(source);
    BuildMips();
    return;
  }
  // Other targets go through a temporary with this bitmap's level count, because FromARGB8888
  // needs one source level for each target level.
  sBitmap temp;
  MakeArgbLike(temp, this, Width, Height, MipCount);
  temp.ToARGB8888(source);
  temp.BuildMips();
  FromARGB8888(&temp, mode);
}

// Like Convert for a source of another size: expanded at its own size, stretched to this one, then
// reduced. This bitmap's format, size and level count must be set by Create first.
void sBitmap::ConvertNew(sBitmap* source, sInt mode) {
  sBitmap full;
  full.Create(sBF_ARGB8888, source->Width, source->Height, 1);
  full.ToARGB8888(source);
  sBitmap sized;
  MakeArgbLike(sized, this, Width, Height, MipCount);
  sized.StretchCopy(&full);
  sized.BuildMips();
  FromARGB8888(&sized, mode);
}

// ---- mips ----

void sBitmap::BuildMips() {
  sVERIFY(Format == sBF_ARGB8888 && Pitch == Width * 4);
  sU32* prev = reinterpret_cast<sU32*>(Pixels);
  sInt pw = Width, ph = Height;
  sU32* cur = prev + pw * ph;
  for (sInt l = 1; l < MipCount; l++) {
    sInt w = pw >> 1, h = ph >> 1;
    // Holds for a level count cut by Create, which stops before a side reaches zero.
    sVERIFY(w >= 1 && h >= 1);
    // Levels up to MipFilterLevels are averaged, later ones take the top left pixel of each 2 x 2;
    // the invert word swaps the two. With MipFilterLevels 2 and four levels, levels 1 and 2 are
    // averaged and level 3 is point sampled.
    sBool box = (l <= MipFilterLevels) != (MipFilterInvert != 0);
    for (sInt y = 0; y < h; y++) {
      const sU32* r0 = prev + (2 * y) * pw;
      const sU32* r1 = r0 + pw;
      for (sInt x = 0; x < w; x++) {
        cur[y * w + x] = box ? sAverage4(r0[2 * x], r0[2 * x + 1], r1[2 * x], r1[2 * x + 1]) : r0[2 * x];
      }
    }
    prev = cur;
    cur += w * h;
    pw = w;
    ph = h;
  }
  // The walk must end exactly at the end of the data, otherwise the level layout here and in
  // sBitmapMipSize have drifted apart.
  sVERIFY(reinterpret_cast<sU8*>(cur) == Pixels + DataSize);
}

// Refreshes the mips after a change to part of the top level, touching only pixels under the
// rectangle. It averages at every level and ignores the two filter words, so the result can differ
// from BuildMips when those ask for point sampling.
void sBitmap::BuildMipsRect(sInt x, sInt y, sInt width, sInt height) {
  sVERIFY(Format == sBF_ARGB8888 && Pitch == Width * 4);
  sU32* prev = reinterpret_cast<sU32*>(Pixels);
  sInt pw = Width, ph = Height;
  sInt x0 = x, y0 = y, x1 = x + width, y1 = y + height;
  for (sInt l = 1; l < MipCount; l++) {
    sU32* cur = prev + pw * ph;
    sInt w = pw >> 1, h = ph >> 1;
    sVERIFY(w >= 1 && h >= 1);
    // Every pixel of this level that lies under the rectangle of the level above.
    x0 = sMax(x0 >> 1, 0);
    y0 = sMax(y0 >> 1, 0);
    // The end rounds up and the start down, so partly covered pixels are included: columns 3 to 5
    // (end 6) give start 1 and end 3, which covers source columns 2 to 5. The clamp keeps the end
    // inside the level.
    x1 = sMin((x1 + 1) >> 1, w);
    y1 = sMin((y1 + 1) >> 1, h);
    for (sInt yy = y0; yy < y1; yy++) {
      const sU32* r0 = prev + (2 * yy) * pw;
      const sU32* r1 = r0 + pw;
      for (sInt xx = x0; xx < x1; xx++)
        cur[yy * w + xx] = sAverage4(r0[2 * xx], r0[2 * xx + 1], r1[2 * xx], r1[2 * xx + 1]);
    }
    prev = cur;
    pw = w;
    ph = h;
  }
}

// ---- resampling ----

void sBitmap::StretchNew(sBitmap* source, sInt sx0, sInt sy0, sInt sx1, sInt sy1, sInt dx0, sInt dy0, sInt dx1,
                         sInt dy1) {
  // Scales one rectangle of the source's top level into one of this bitmap's top level. Right and
  // bottom ends are exclusive, and both rectangles must be non-empty and inside their bitmaps.
  // Lower levels are left as they are.
  sVERIFY(Format == sBF_ARGB8888 && source->Format == sBF_ARGB8888);
  sVERIFY(sx1 > sx0 && sy1 > sy0 && dx1 > dx0 && dy1 > dy0);
  sVERIFY(sx0 >= 0 && sy0 >= 0 && sx1 <= source->Width && sy1 <= source->Height);
  sVERIFY(dx0 >= 0 && dy0 >= 0 && dx1 <= Width && dy1 <= Height);
  // Source pixels per destination pixel in 16.16 fixed point: 256 down to 64 gives 0x40000.
  const sS64 sx = (sS64(sx1 - sx0) << 16) / (dx1 - dx0);
  const sS64 sy = (sS64(sy1 - sy0) << 16) / (dy1 - dy0);
  const sU32* src = reinterpret_cast<const sU32*>(source->Pixels);
  sU32* dst = reinterpret_cast<sU32*>(Pixels);
  const sInt spitch = source->Width, dpitch = Width;

  // Averaging is used only when both directions shrink. A stretch that shrinks one way and grows
  // or keeps the other is interpolated, and at equal size the interpolation copies pixels exactly.
  if (sx > 0x10000 && sy > 0x10000) {
    // Area averaging: every source pixel spreads its four weights over at most 2 x 2 destination pixels.
    sVERIFY(((sx + 65535) >> 16) * ((sy + 65535) >> 16) < 65535);
    // Running sums for two destination rows, the one being filled and the one below it, which
    // takes the part of a source row that crosses the edge.
    std::vector<sU64> sets[2] = {std::vector<sU64>(size_t(Width) * 4, 0), std::vector<sU64>(size_t(Width) * 4, 0)};
    sInt curSet = 0;
    sInt row = dy0;
    sS64 rowEnd = sy;
    // The weight that one destination pixel collects. For 3 down to 2 each way, sx = 98304 and the
    // total is 147456, which is 65536 + 32768 + 32768 + 16384 from the four source pixels it
    // covers.
    const sU64 total = sU64((sx * sy) >> 16);
    for (sInt j = 0; j < sy1 - sy0; j++) {
      sS64 wy = 0x10000;
      sBool rowDone = false;
      // The source row that passes the edge is split: from 3 to 2 rows, row 1 gives wy = 32768 and
      // the other half goes to the next row. When an edge falls exactly between two rows, as from
      // 4 to 2, row 2 closes the old row with weight 0 and goes wholly to the new one.
      if (sS64(j + 1) * 0x10000 > rowEnd) {
        wy = rowEnd - sS64(j) * 0x10000;
        rowDone = true;
      }
      sU64* a = sets[curSet].data();
      sU64* b = sets[curSet ^ 1].data();
      sInt col = dx0;
      sS64 colEnd = sx;
      const sU32* s = src + (sy0 + j) * spitch + sx0;
      for (sInt i = 0; i < sx1 - sx0; i++) {
        sS64 wx = 0x10000;
        sBool colDone = false;
        if (sS64(i + 1) * 0x10000 > colEnd) {
          wx = colEnd - sS64(i) * 0x10000;
          colDone = true;
        }
        // In the last column of the bitmap the spill goes to the same column, so the index stays
        // inside the accumulators.
        sInt next = (col == Width - 1) ? col : col + 1;
        if (col >= Width || next >= Width)
          sFatal("An error occured: Filter StretchNew() read past the end of a line-buffer!");
        const sU64 w00 = sU64((wx * wy) >> 16);
        const sU64 w10 = sU64(((0x10000 - wx) * wy) >> 16);
        const sU64 w01 = sU64((wx * (0x10000 - wy)) >> 16);
        const sU64 w11 = sU64(((0x10000 - wx) * (0x10000 - wy)) >> 16);
        sU32 p = s[i];
        for (sInt c = 0; c < 4; c++) {
          sU64 v = (p >> (24 - 8 * c)) & 0xff;  // alpha, red, green, blue
          a[col * 4 + c] += v * w00;
          a[next * 4 + c] += v * w10;
          b[col * 4 + c] += v * w01;
          b[next * 4 + c] += v * w11;
        }
        if (colDone) {
          col++;
          colEnd += sx;
        }
      }
      // The last source row has to force the output: its end does not lie beyond the edge of the
      // last destination row when the scale divides evenly, so rowDone would stay false.
      if (rowDone || j == sy1 - sy0 - 1) {
        if (row >= Height)
          sFatal("An error occured: Filter StretchNew() read past the last line of destination bitmap!");
        sU32* d = dst + row * dpitch;
        for (sInt x = dx0; x < dx1; x++) {
          sU32 out = 0;
          for (sInt c = 0; c < 4; c++) out |= (sU32(a[x * 4 + c] / total) & 0xff) << (24 - 8 * c);
          d[x] = out;
          // Zeroed here because after the swap this set collects the row below the next one.
          for (sInt c = 0; c < 4; c++) a[x * 4 + c] = 0;
        }
        curSet ^= 1;
        row++;
        rowEnd += sy;
      }
    }
    return;
  }

  // Bilinear interpolation.
  sS64 Y = sS64(sy0) << 16;
  // Positions start at the rectangle's edge without a half-pixel offset. From 2 to 4 rows the step
  // is 0x8000 and the samples lie at 0, 0.5, 1 and 1.5.
  for (sInt r = dy0; r < dy1; r++, Y += sy) {
    sInt j = sInt(Y >> 16);
    sS64 fy = Y & 0xffff;
    // The last row has no neighbour inside the rectangle and is blended with itself, so pixels
    // outside the rectangle do not bleed in. Columns are handled the same way below.
    sInt j1 = (j == sy1 - 1) ? j : j + 1;
    if (j >= sy1 || j1 >= sy1) sFatal("An error occured: Filter StretchNew() read past the end of the line!");
    sS64 X = sS64(sx0) << 16;
    sU32* d = dst + r * dpitch;
    for (sInt c = dx0; c < dx1; c++, X += sx) {
      sInt i = sInt(X >> 16);
      sS64 fx = X & 0xffff;
      sInt i1 = (i == sx1 - 1) ? i : i + 1;
      if (i >= sx1 || i1 >= sx1) sFatal("An error occured: Filter StretchNew() read past the end of the line!");
      // Each weight is rounded down, so the four add up to at most 65536 and a channel cannot
      // exceed 255.
      const sS64 w00 = ((65536 - fx) * (65536 - fy)) >> 16;
      const sS64 w10 = (fx * (65536 - fy)) >> 16;
      const sS64 w01 = ((65536 - fx) * fy) >> 16;
      const sS64 w11 = (fx * fy) >> 16;
      sU32 p00 = src[j * spitch + i], p10 = src[j * spitch + i1];
      sU32 p01 = src[j1 * spitch + i], p11 = src[j1 * spitch + i1];
      sU32 out = 0;
      for (sInt s = 0; s < 32; s += 8) {
        sS64 v = ((p00 >> s) & 0xff) * w00 + ((p10 >> s) & 0xff) * w10 + ((p01 >> s) & 0xff) * w01 +
                 ((p11 >> s) & 0xff) * w11;
        out |= (sU32(v >> 16) & 0xff) << s;
      }
      d[c] = out;
    }
  }
}

void sBitmap::StretchCopy(sBitmap* source) {
  StretchNew(source, 0, 0, source->Width, source->Height, 0, 0, Width, Height);
}

// ---- rectangles ----

namespace {

// The formats Blit and SetAlpha accept. Both have alpha in the fourth byte, which SetAlpha relies
// on.
sBool Is32(sInt f) { return f == sBF_ARGB8888 || f == sBF_ABGR8888; }

// Stops on a rectangle that leaves either bitmap instead of clipping it. An empty rectangle
// passes, and the callers' loops then do nothing.
void CheckRect(const sBitmap* dst, const sBitmap* src, const sBlitRect& r) {
  sVERIFY(r.Width >= 0 && r.Height >= 0);
  sVERIFY(r.SrcX >= 0 && r.SrcY >= 0 && r.SrcX + r.Width <= src->Width && r.SrcY + r.Height <= src->Height);
  sVERIFY(r.DstX >= 0 && r.DstY >= 0 && r.DstX + r.Width <= dst->Width && r.DstY + r.Height <= dst->Height);
}

}  // namespace

// Copies raw bytes on the top level: between ARGB8888 and ABGR8888 red and blue are not exchanged,
// and the mips have to be refreshed separately.
void sBitmap::Blit(sBitmap* source, const sBlitRect& rect) {
  sVERIFY(Is32(Format) && Is32(source->Format));
  CheckRect(this, source, rect);
  for (sInt y = 0; y < rect.Height; y++) {
    sMemCopy(Pixels + (rect.DstY + y) * Pitch + rect.DstX * 4,
             source->Pixels + (rect.SrcY + y) * source->Pitch + rect.SrcX * 4, rect.Width * 4);
  }
}

void sBitmap::SetAlpha(sInt value) {
  sVERIFY(Is32(Format));
  // Covers the top level only.
  for (sInt i = 0; i < Width * Height; i++) Pixels[i * 4 + 3] = sU8(value);
}

void sBitmap::Modulate(sBitmap* source, const sBlitRect& rect) {
  sVERIFY(Format == sBF_ARGB8888 && source->Format == sBF_ARGB8888);
  CheckRect(this, source, rect);
  for (sInt y = 0; y < rect.Height; y++) {
    sU8* d = Pixels + (rect.DstY + y) * Pitch + rect.DstX * 4;
    const sU8* s = source->Pixels + (rect.SrcY + y) * source->Pitch + rect.SrcX * 4;
    for (sInt x = 0; x < rect.Width * 4; x++) {
      // Alpha is skipped. A source channel of 255 leaves the colour as it is, and 128 on 128 gives
      // 16384 / 255 = 64.
      if ((x & 3) != 3) d[x] = sU8(sU32(d[x]) * s[x] / 255);
    }
  }
}

// ---- COMPRESS ----

void sBitmap::Uncompress(sBitmap* source) {
  // The data are two little-endian sizes, then a stream that unpacks to 256 palette entries of 4
  // bytes, then one that unpacks to one index byte per pixel. Only the top level is written.
  sVERIFY(Format == sBF_ARGB8888 && source->Format == sBF_COMPRESS);
  sVERIFY(source->Width == Width && source->Height == Height);
  sVERIFY(source->DataSize >= 8);
  const sU8* in = source->Pixels;
  sU32 p = Get32(in), q = Get32(in + 4);
  sVERIFY(sU64(p) + q + 8 <= sU64(source->DataSize));
  std::vector<sU8> palette(1024);
  std::vector<sU8> indices(size_t(Width) * Height);
  // The unpacking happens inside the check, so sVERIFY must evaluate its argument in every build.
  sVERIFY(sBitmapUnpackK(in + 8, sInt(p), palette.data(), 1024) == 1024);
  sVERIFY(sBitmapUnpackK(in + 8 + p, sInt(q), indices.data(), Width * Height) == Width * Height);
  // An index is one byte, so index x 4 + 3 is at most 1023 and stays inside the palette.
  for (sInt i = 0; i < Width * Height; i++) Put32(Pixels + i * 4, Get32(&palette[indices[i] * 4]));
}

// ---- format 17 ----

void sBitmap::IndexedToARGB8888(sBitmap* source) {
  // Rebuilds the picture of a format 17 source: the reduced layer is expanded and scaled up, then
  // its brightness is corrected pixel by pixel with the detail layer.
  sVERIFY(Format == sBF_ARGB8888 && source->Format == sBF_PACKED);
  sVERIFY(source->Width == Width && source->Height == Height);
  sU32 packed = source->PackedFormat;
  sInt f = sBitmapFormatLow(packed);
  sVERIFY(sBitmapFormatThird(packed) == 4);
  sInt rw = Width / f, rh = Height / f;

  // The reduced layer: a view of the data with its own format and the first half of the palette.
  sBitmap reduced;
  // Created with the source's level count, although only the top level is shown, because its
  // DataSize then tells where the detail layer starts in the source.
  reduced.Create(sBitmapFormatIndexed(packed), rw, rh, source->MipCount);
  sInt reducedSize = reduced.DataSize;
  sMemCopy(reduced.Pixels, source->Pixels, reducedSize);
  sMemCopy(reduced.Palette, source->Palette, 1024);
  sBitmap reducedArgb;
  reducedArgb.Create(sBF_ARGB8888, rw, rh, 1);
  reducedArgb.ToARGB8888(&reduced);
  sBitmap up;
  up.Create(sBF_ARGB8888, Width, Height, 1);
  up.StretchCopy(&reducedArgb);

  sBitmap detail;
  detail.Create(sBF_INDEX4, Width, Height, 1);
  sMemCopy(detail.Pixels, source->Pixels + reducedSize, detail.DataSize);
  sMemCopy(detail.Palette, source->Palette + 256, 1024);
  sBitmap detailArgb;
  detailArgb.Create(sBF_ARGB8888, Width, Height, 1);
  detailArgb.ToARGB8888(&detail);

  for (sInt i = 0; i < Width * Height; i++) {
    sU32 c = Get32(up.Pixels + i * 4);
    sU32 da = detailArgb.Pixels[i * 4 + 3];
    sU32 out = 0;
    // The detail alpha is a factor in 1/128: 128 leaves the value alone, and 255 nearly doubles
    // it, 100 becoming 199. Larger products are clamped, as 200 x 255 >> 7 = 398. The alpha
    // channel is scaled the same way.
    for (sInt s = 0; s < 32; s += 8) out |= sU32(sMin(255, sInt((((c >> s) & 0xff) * da) >> 7))) << s;
    Put32(Pixels + i * 4, out);
  }
}

void sBitmap::QuantizePacked(sBitmap* source) {
  // The counterpart of IndexedToARGB8888. PackedFormat must be set and the bitmap created as
  // format 17 before; the source needs only its top level.
  sVERIFY(source->Format == sBF_ARGB8888);
  sVERIFY(Format == sBF_PACKED);
  sU32 packed = PackedFormat;
  sInt f = sBitmapFormatLow(packed);
  sVERIFY(sBitmapFormatThird(packed) == 4);
  sInt indexed = sBitmapFormatIndexed(packed);
  sInt rw = Width / f, rh = Height / f;

  // Reduced layer: the source stretched down, quantized with the hextree.
  sBitmap small;
  MakeArgbLike(small, this, rw, rh, MipCount);
  small.StretchNew(source, 0, 0, source->Width, source->Height, 0, 0, rw, rh);
  small.BuildMips();
  sBitmap reduced;
  reduced.Create(indexed, rw, rh, MipCount);
  sBitmapQuantizeHextree(&reduced, &small, indexed == sBF_INDEX8 ? 240 : 16);

  // Detail layer: how much brighter the source is than the reduced layer scaled back up.
  sBitmap reducedArgb;
  // The detail is measured against the layer after quantizing and scaling back, just as the
  // decoder will see it, so it also makes up for brightness lost to the palette.
  reducedArgb.Create(sBF_ARGB8888, rw, rh, 1);
  reducedArgb.ToARGB8888(&reduced);
  sBitmap up;
  up.Create(sBF_ARGB8888, Width, Height, 1);
  up.StretchCopy(&reducedArgb);
  sBitmap detailImage;
  MakeArgbLike(detailImage, this, Width, Height, MipCount);
  for (sInt i = 0; i < Width * Height; i++) {
    const sU8* u = up.Pixels + i * 4;
    const sU8* s = source->Pixels + i * 4;
    // The brightest colour channel, raised to at least 1 because it is the divisor below. Alpha is
    // left out.
    sInt m = sMax(sMax(sMax(u[0], u[1]), u[2]), 1);
    sInt d = sMax(sMax(s[0], s[1]), s[2]);
    // The factor the decoder applies: source 150 over 100 gives 19200 / 100 = 192, and 100 x 192
    // >> 7 is 150 again. From about twice the brightness on it stays at 255.
    sU32 v = sU32(sMin(255, (d << 7) / m));
    // The factor goes into all four channels; the decoder reads it from alpha.
    Put32(detailImage.Pixels + i * 4, v * 0x01010101u);
  }
  detailImage.BuildMips();
  sBitmap detail;
  detail.Create(sBF_INDEX4, Width, Height, MipCount);
  sBitmapQuantizeHextree(&detail, &detailImage, 16);

  // Both layers together must fill the buffer exactly; the decoder finds the detail by the reduced
  // layer's size and its palette at entry 256.
  sVERIFY(reduced.DataSize + detail.DataSize == DataSize);
  sMemCopy(Pixels, reduced.Pixels, reduced.DataSize);
  sMemCopy(Pixels + reduced.DataSize, detail.Pixels, detail.DataSize);
  sMemCopy(Palette, reduced.Palette, 1024);
  sMemCopy(Palette + 256, detail.Palette, 1024);
  Format = sBF_PACKED;
}

void sBitmap::QuantizeAlphaFromGrey(sBitmap* source, sInt colours) {
  sVERIFY(source->Format == sBF_ARGB8888);
  sBitmap copy;
  // Works on a copy so that the caller's source stays as it was. The copy includes the mip levels,
  // and the loop below changes them as well.
  copy.Copy(source);
  sInt count = copy.DataSize / 4;
  for (sInt i = 0; i < count; i++) {
    sU8* p = copy.Pixels + i * 4;
    // The plain mean of the three colour bytes becomes alpha and the colour becomes black: 30, 60,
    // 90 give 0x3C000000.
    sU32 a = (sU32(p[0]) + p[1] + p[2]) / 3;
    Put32(p, a << 24);
  }
  sBitmapQuantizeHextree(this, &copy, colours);
}
