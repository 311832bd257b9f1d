// DXT codec.
#include "base/bitmap/dxt.hpp"

#include <initializer_list>

#include "base/_util.hpp"

namespace {

inline sInt Ch(sU32 c, sInt shift) { return sInt((c >> shift) & 255); }
inline sU32 Rgb(sInt r, sInt g, sInt b) { return sU32(r) << 16 | sU32(g) << 8 | sU32(b); }

// Assembles words byte by byte, low byte first, so the block layout depends neither on the host's
// byte order nor on the alignment of p.
inline sU32 Load16(const sU8* p) { return sU32(p[0]) | sU32(p[1]) << 8; }
inline sU32 Load32(const sU8* p) { return Load16(p) | Load16(p + 2) << 16; }
inline void Store16(sU8* p, sU32 v) { p[0] = sU8(v), p[1] = sU8(v >> 8); }
inline void Store32(sU8* p, sU32 v) { Store16(p, v), Store16(p + 2, v >> 16); }

// Repeats the top bits in the low bits so the full range is reached: 31 gives 248 | 7 = 255, and
// 16 gives 128 | 4 = 132.
inline sInt Expand5(sInt x) { return (x << 3) | (x >> 2); }
inline sInt Expand6(sInt x) { return (x << 2) | (x >> 4); }

// An RGB565 word as the decoder expands it.
sU32 Expand565(sU32 c) { return Rgb(Expand5((c >> 11) & 31), Expand6((c >> 5) & 63), Expand5(c & 31)); }

// Drops the low bits without rounding. The expansion keeps the original bits on top, so packing an
// expanded colour returns the same word.
sU32 Pack565(sU32 c) { return sU32(Ch(c, 16) >> 3) << 11 | sU32(Ch(c, 8) >> 2) << 5 | sU32(Ch(c, 0) >> 3); }

// Any 8-bit colour reduced to RGB565 and expanded again.
sU32 Requantize(sU32 c) { return Expand565(Pack565(c)); }

// Per channel (w0 a + w1 b) / div.
sU32 Mix(sU32 a, sU32 b, sInt w0, sInt w1, sInt div) {
  // Division truncates: the thirds between 100 and 0 come out as 66 and 33. Decoder and error
  // search both use this function, so they agree on the rounding.
  return Rgb((w0 * Ch(a, 16) + w1 * Ch(b, 16)) / div, (w0 * Ch(a, 8) + w1 * Ch(b, 8)) / div,
             (w0 * Ch(a, 0) + w1 * Ch(b, 0)) / div);
}

sU32 Average(sU32 a, sU32 b) {
  return Rgb((Ch(a, 16) + Ch(b, 16)) >> 1, (Ch(a, 8) + Ch(b, 8)) >> 1, (Ch(a, 0) + Ch(b, 0)) >> 1);
}

// Bits 24 to 31 are ignored, so callers may pass colours with or without alpha.
inline sInt Dist(sU32 a, sU32 b) {
  sInt r = sColorError(Ch(a, 16) - Ch(b, 16));
  sInt g = sColorError(Ch(a, 8) - Ch(b, 8));
  sInt bl = sColorError(Ch(a, 0) - Ch(b, 0));
  return r * r + g * g + bl * bl;
}

// Sum of the smallest distance of each pixel to the n entries of the palette. The sum stops growing once it
// reaches `limit` (a candidate that cannot beat the best so far).
sInt PaletteError(const sU32* block, const sU32* pal, sInt n, sInt limit = 0x7fffffff) {
  sInt sum = 0;
  // After an early stop the result is only a partial sum, at least `limit`. It is good for a "less
  // than limit" test, not as an exact error.
  for (sInt i = 0; i < 16 && sum < limit; i++) {
    sInt best = Dist(block[i], pal[0]);
    for (sInt k = 1; k < n; k++) {
      sInt d = Dist(block[i], pal[k]);
      if (d < best) best = d;
    }
    sum += best;
  }
  return sum;
}

// Entries stand in the same order as in DecodePalette, but without the alpha byte, which the
// distance does not look at.
void ThreePalette(sU32 e0, sU32 e1, sU32* pal) { pal[0] = e0, pal[1] = e1, pal[2] = Average(e0, e1); }
void FourPalette(sU32 e0, sU32 e1, sU32* pal) {
  pal[0] = e0, pal[1] = e1, pal[2] = Mix(e0, e1, 2, 1, 3), pal[3] = Mix(e0, e1, 1, 2, 3);
}

// The decoder's palette of a colour part; returns the number of opaque entries (4 or 3).
sInt DecodePalette(sU32 c0, sU32 c1, sU32* pal) {
  pal[0] = Expand565(c0) | 0xff000000u;
  pal[1] = Expand565(c1) | 0xff000000u;
  // The order of the two words is the only mode flag a block has; equal words select the
  // three-colour form.
  if (c0 > c1) {
    pal[2] = Mix(pal[0], pal[1], 2, 1, 3) | 0xff000000u;
    pal[3] = Mix(pal[0], pal[1], 1, 2, 3) | 0xff000000u;
    return 4;
  }
  pal[2] = Average(pal[0], pal[1]) | 0xff000000u;
  pal[3] = 0;
  return 3;
}

// Writes endpoints and the nearest index of each pixel (ties to the lower index); transparent pixels
// (alpha bit clear) take index 3 when `transparent` is set.
void WriteColorPart(sU8* out, const sU32* pixels, sU32 c0, sU32 c1, sBool transparent) {
  sU32 pal[4];
  // Indices are chosen against the palette the decoder will build from these exact words, so any
  // swap of c0 and c1 must be done before this call.
  sInt n = DecodePalette(c0, c1, pal);
  sU32 bits = 0;
  for (sInt i = 0; i < 16; i++) {
    sU32 index = 3;
    if (!transparent || (pixels[i] & 0x80000000u)) {
      index = 0;
      sInt best = Dist(pixels[i], pal[0]);
      for (sInt k = 1; k < n; k++) {
        sInt d = Dist(pixels[i], pal[k]);
        if (d < best) best = d, index = sU32(k);
      }
    }
    // Two bits per pixel, first pixel lowest: pixel 5 occupies bits 10 and 11.
    bits |= index << (2 * i);
  }
  Store16(out, c0);
  Store16(out + 2, c1);
  Store32(out + 4, bits);
}

// Alpha values of the DXT5 palette of a0, a1.
void AlphaPalette(sInt a0, sInt a1, sInt* pal) {
  pal[0] = a0;
  pal[1] = a1;
  // As with colours, endpoint order selects the form. For 255, 0 the first step is 6 * 255 / 7 =
  // 218; for 0, 255 it is 255 / 5 = 51, with 0 and 255 added as fixed codes.
  if (a0 > a1) {
    for (sInt k = 1; k <= 6; k++) pal[1 + k] = ((7 - k) * a0 + k * a1) / 7;
  } else {
    for (sInt k = 1; k <= 4; k++) pal[1 + k] = ((5 - k) * a0 + k * a1) / 5;
    pal[6] = 0;
    pal[7] = 255;
  }
}

void EncodeAlpha4(sU8* out, const sU32* pixels) {
  // Keeps the top four bits, the even pixel in the low nibble. Alpha 0x8F is stored as 8 and
  // decodes to 0x88.
  for (sInt i = 0; i < 16; i += 2) out[i / 2] = sU8((pixels[i] >> 28) | ((pixels[i + 1] >> 28) << 4));
}

void EncodeAlpha8(sU8* out, const sU32* pixels) {
  // Both start values lie outside the alpha range, so hi stays negative unless some alpha from 1
  // to 254 occurs. The extremes are kept apart because the six-level form has codes for them.
  sInt lo = 256, hi = -1;
  sBool has0 = false, has255 = false;
  for (sInt i = 0; i < 16; i++) {
    sInt a = sInt(pixels[i] >> 24);
    if (a == 0) has0 = true;
    else if (a == 255) has255 = true;
    else {
      if (a < lo) lo = a;
      if (a > hi) hi = a;
    }
  }
  if (hi < 0) {  // only 0 and 255 occur
    lo = has0 ? 0 : 255;
    hi = has255 ? 255 : 0;
  }
  sInt a0, a1;
  if (has0 && has255) {
    // Here lo <= hi, and that order makes AlphaPalette take its six-level branch.
    a0 = lo, a1 = hi;  // six-level form keeps 0 and 255
  } else {
    // With at most one extreme present, that extreme becomes an endpoint: alphas 0, 40 and 200
    // give a0 = 200, a1 = 0 and eight levels.
    a0 = has255 ? 255 : hi;
    a1 = has0 ? 0 : lo;
  }
  sInt pal[8];
  AlphaPalette(a0, a1, pal);
  // Codes in ascending order of their values (equal values in code order).
  sInt order[8];
  // Insertion sort, needed because codes do not follow their values. With eight distinct levels
  // the ascending order is 1, 7, 6, 5, 4, 3, 2, 0.
  for (sInt k = 0; k < 8; k++) {
    sInt j = k;
    while (j > 0 && pal[order[j - 1]] > pal[k]) order[j] = order[j - 1], j--;
    order[j] = k;
  }
  sU64 bits = 0;
  for (sInt i = 0; i < 16; i++) {
    sInt a = sInt(pixels[i] >> 24);
    sInt at = 0, d = sColorError(a - pal[order[0]]);
    // Climbs through the sorted values until the distance grows. An equal distance still moves on,
    // so ties go to the later entry; the sorted order is what allows stopping at the first
    // increase.
    while (at < 7) {
      sInt next = sColorError(a - pal[order[at + 1]]);
      if (next > d) break;
      d = next, at++;
    }
    // Sixteen codes of three bits need 48 bits, hence the 64-bit accumulator.
    bits |= sU64(order[at]) << (3 * i);
  }
  out[0] = sU8(a0);
  out[1] = sU8(a1);
  for (sInt k = 0; k < 6; k++) out[2 + k] = sU8(bits >> (8 * k));
}

// Replaces one channel (shift 0 blue, 8 green, 16 red) of a colour.
inline sU32 WithChannel(sU32 c, sInt shift, sInt v) { return (c & ~(255u << shift)) | sU32(v) << shift; }

// Searches in two stages: first all pairs of colours found in the block, then small changes to the
// winner one channel at a time. The final pair goes to the block writer for the chosen mode.
void EncodeColor(sU8* out, const sU32* block, sBool transparent) {
  sInt best = 0x7fffffff;
  // The error of a pair (sDxtBlockError or sDxtBlockError2), cut short when it cannot beat the best.
  auto error = [&](sU32 e0, sU32 e1) {
    sU32 pal[4];
    if (transparent) ThreePalette(e0, e1, pal);
    else FourPalette(e0, e1, pal);
    // `best` is captured by reference, so each improvement tightens the cut-off for later
    // candidates.
    return PaletteError(block, pal, transparent ? 3 : 4, best);
  };
  // Starting with the first pixel's colour as both endpoints gives a valid pair even if no later
  // candidate has a smaller error, as in a block of one colour.
  sU32 b0 = block[0] & 0xffffffu, b1 = b0;
  best = error(b0, b1);
  // Pairs of equal colours, in either order, have equal errors and cannot replace the first of them.
  sInt id[16];
  // id[i] is the first pixel with the same colour, bit 31 aside. Colours A B A B get ids 0 1 0 1,
  // so pair (2, 3) maps to (0, 1) and is skipped.
  for (sInt i = 0; i < 16; i++) {
    id[i] = i;
    for (sInt k = 0; k < i; k++) {
      if (((block[k] ^ block[i]) & 0xffffffu) == 0) {
        id[i] = id[k];
        break;
      }
    }
  }
  sBool seen[16][16] = {};
  for (sInt i = 0; i < 16; i++) {
    for (sInt j = i + 1; j < 16; j++) {
      sInt a = sMin(id[i], id[j]), b = sMax(id[i], id[j]);
      if (seen[a][b]) continue;
      seen[a][b] = true;
      sU32 e0 = block[i] & 0xffffffu, e1 = block[j] & 0xffffffu;
      sInt e = error(e0, e1);
      if (e < best) best = e, b0 = e0, b1 = e1;
    }
  }
  // Refinement per channel, blue, green, red, around the best pair.
  for (const sInt shift : {0, 8, 16}) {
    // The window is fixed before the loops and spans 16 in steps of 4, at most 25 pairs per
    // channel. A value of 132 tries 124, 128, 132, 136 and 140.
    sInt s0 = sClamp(Ch(b0, shift) - 8, 255, 0), s1 = sClamp(Ch(b1, shift) - 8, 255, 0);
    sInt t0 = sClamp(s0 + 16, 255, 0), t1 = sClamp(s1 + 16, 255, 0);
    for (sInt v0 = s0; v0 <= t0; v0 += 4) {
      for (sInt v1 = s1; v1 <= t1; v1 += 4) {
        sU32 e0 = WithChannel(b0, shift, v0), e1 = WithChannel(b1, shift, v1);
        if (e0 == e1) continue;
        // Candidates are rounded to what a block can store before being measured: a red of 124
        // becomes 15 in five bits and expands to 123.
        e0 = Requantize(e0), e1 = Requantize(e1);
        sInt e = error(e0, e1);
        if (e < best) {
          best = e;
          // Only the current channel is taken over, so later channels start from the improved
          // pair.
          b0 = WithChannel(b0, shift, Ch(e0, shift));
          b1 = WithChannel(b1, shift, Ch(e1, shift));
        }
      }
    }
  }
  if (transparent) sDxtEncodeBlockAlpha(out, block, b0, b1);
  else sDxtEncodeBlock(out, block, b0, b1);
}

}  // namespace

sInt sDxtBlockBytes(sInt format) {
  sVERIFY(format == sDXT_FORMAT_DXT1 || format == sDXT_FORMAT_DXT3 || format == sDXT_FORMAT_DXT5);
  return format == sDXT_FORMAT_DXT1 ? 8 : 16;
}

// ---- decoding ----

void sDxtDecodeColor(sU32* out, sInt pitch, const sU8* block) {
  sU32 pal[4];
  DecodePalette(Load16(block), Load16(block + 2), pal);
  sU32 bits = Load32(block + 4);
  // Overwrites whole pixels, alpha included; pixel i goes to row i >> 2, column i & 3.
  for (sInt i = 0; i < 16; i++) out[(i >> 2) * pitch + (i & 3)] = pal[(bits >> (2 * i)) & 3];
}

void sDxtDecodeAlpha4(sU32* out, sInt pitch, const sU8* block) {
  for (sInt i = 0; i < 16; i++) {
    sU32 a = (block[i >> 1] >> ((i & 1) * 4)) & 15;
    sU32& p = out[(i >> 2) * pitch + (i & 3)];
    // Repeating the nibble maps 0 to 0 and 15 to 255 while the colour bits stay.
    p = (p & 0x00ffffffu) | (a << 4 | a) << 24;
  }
}

void sDxtDecodeAlpha8(sU32* out, sInt pitch, const sU8* block) {
  sInt pal[8];
  AlphaPalette(block[0], block[1], pal);
  sU64 bits = 0;
  for (sInt k = 0; k < 6; k++) bits |= sU64(block[2 + k]) << (8 * k);
  for (sInt i = 0; i < 16; i++) {
    sU32& p = out[(i >> 2) * pitch + (i & 3)];
    p = (p & 0x00ffffffu) | sU32(pal[(bits >> (3 * i)) & 7]) << 24;
  }
}

void sDxtDecode(sU32* dst, const sU8* src, sInt width, sInt height, sInt levels, sInt format) {
  sInt bytes = sDxtBlockBytes(format);
  for (sInt l = 0; l < levels; l++, width >>= 1, height >>= 1) {
    // Checked per level: 16 x 8 allows two levels, since a third would be 4 x 2.
    sVERIFY(width > 0 && height > 0 && width % 4 == 0 && height % 4 == 0);
    for (sInt y = 0; y < height; y += 4) {
      for (sInt x = 0; x < width; x += 4, src += bytes) {
        sU32* out = dst + y * width + x;
        if (format == sDXT_FORMAT_DXT1) {
          sDxtDecodeColor(out, width, src);
        } else {
          // Colour must be decoded first: it sets alpha to its own values, which the alpha decoder
          // then replaces.
          sDxtDecodeColor(out, width, src + 8);
          if (format == sDXT_FORMAT_DXT3) sDxtDecodeAlpha4(out, width, src);
          else sDxtDecodeAlpha8(out, width, src);
        }
      }
    }
    dst += width * height;
  }
}

// ---- encoding ----

sInt sDxtBlockError(const sU32* block, sU32 e0, sU32 e1) {
  sU32 pal[3];
  ThreePalette(e0, e1, pal);
  return PaletteError(block, pal, 3);
}

sInt sDxtBlockError2(const sU32* block, sU32 e0, sU32 e1) {
  sU32 pal[4];
  FourPalette(e0, e1, pal);
  return PaletteError(block, pal, 4);
}

void sDxtEncodeBlock(sU8* out, const sU32* pixels, sU32 e0, sU32 e1) {
  sU32 c0 = Pack565(e0), c1 = Pack565(e1);
  // The larger word goes first to select four colours. Swapping is harmless because the indices
  // are computed afterwards.
  if (c0 < c1) {
    sU32 t = c0;
    c0 = c1;
    c1 = t;
  }
  // Equal words would select the three-colour form. If both are 0 that form remains, but index 3
  // is not assigned because only three entries are searched.
  if (c0 == c1) c1 = 0;
  WriteColorPart(out, pixels, c0, c1, false);
}

void sDxtEncodeBlockAlpha(sU8* out, const sU32* pixels, sU32 e0, sU32 e1) {
  sU32 c0 = Pack565(e0), c1 = Pack565(e1);
  // The reverse order of the opaque case; equal words can stay, as they already select the form
  // with a transparent entry.
  if (c0 > c1) {
    sU32 t = c0;
    c0 = c1;
    c1 = t;
  }
  WriteColorPart(out, pixels, c0, c1, true);
}

void sDxtCompressBlock(sU8* out, const sU32* pixels, sInt format, sBool oneBitAlpha) {
  sBool oneBit = oneBitAlpha && format == sDXT_FORMAT_DXT1;
  // RGB565 precision (mask 0xF8FCF8, with one-bit alpha 0x80F8FCF8), compared as the decoder expands it.
  sU32 block[16];
  sBool transparent = false;
  for (sInt i = 0; i < 16; i++) {
    // Bit 31 is set exactly for alpha 128 and above, so it carries the same threshold as the test
    // below.
    block[i] = Requantize(pixels[i]) | (oneBit ? pixels[i] & 0x80000000u : 0u);
    if (oneBit && (pixels[i] >> 24) < 128) transparent = true;
  }
  if (format == sDXT_FORMAT_DXT1) {
    EncodeColor(out, block, transparent);
    return;
  }
  sVERIFY(format == sDXT_FORMAT_DXT3 || format == sDXT_FORMAT_DXT5);
  // Alpha is encoded from the original pixels, because `block` has lost it.
  if (format == sDXT_FORMAT_DXT3) EncodeAlpha4(out, pixels);
  else EncodeAlpha8(out, pixels);
  EncodeColor(out + 8, block, false);
}

void sDxtCompress(sU8* dst, const sU32* src, sInt width, sInt height, sInt levels, sInt format, sBool oneBitAlpha) {
  sInt bytes = sDxtBlockBytes(format);
  sLog("compress init ");
  for (sInt l = 0; l < levels; l++, width >>= 1, height >>= 1) {
    sVERIFY(width > 0 && height > 0 && width % 4 == 0 && height % 4 == 0);
    sLog("%d ", l);
    for (sInt y = 0; y < height; y += 4) {
      for (sInt x = 0; x < width; x += 4, dst += bytes) {
        sU32 pixels[16];
        // Gathers the 4 x 4 pixels into consecutive order, the layout the block encoders expect.
        for (sInt i = 0; i < 16; i++) pixels[i] = src[(y + (i >> 2)) * width + x + (i & 3)];
        sDxtCompressBlock(dst, pixels, format, oneBitAlpha);
      }
    }
    src += width * height;
  }
  sLog("compress exit ");
}
