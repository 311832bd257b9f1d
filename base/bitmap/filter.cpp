// The HSV colour filter on ARGB8888 pixels, INDEX8 palettes and DXT endpoints.
#include <cmath>

#include "base/_bitmap.hpp"

namespace {

// Shifts the hue and scales the saturation and value of colours. sBitmap::ColorHSV builds one
// HsvFilter, whose constructor tabulates the gamma curve, and sends pixels, palette entries or DXT
// endpoints through Apply. Apply takes bytes as table indices and returns floats that may lie
// outside 0 to 255, so its callers clamp before packing. DXT blocks also need their endpoints put
// back in order and their indices adjusted to match.
struct HsvFilter {
  sF32 Curve[256];
  sF32 Hue, Saturation, Value;

  HsvFilter(sF32 hue, sF32 saturation, sF32 gamma, sF32 value) : Hue(hue), Saturation(saturation), Value(value) {
    // Uses a tiny base instead of 0, because 0 raised to a negative gamma would be infinite.
    Curve[0] = 256.0f * std::pow(1e-7f, gamma);
    for (sInt i = 1; i < 256; i++) Curve[i] = 256.0f * std::pow(sF32(i) / 256.0f, gamma);
  }

  // Filters the three channels in place (X, Y, Z as the caller orders them).
  void Apply(sF32& X, sF32& Y, sF32& Z, sInt cx, sInt cy, sInt cz) const {
    X = Curve[cx] * Value;
    Y = Curve[cy] * Value;
    Z = Curve[cz] * Value;
    // A negative value inverts: with Value = -1 and gamma 1, input 255 gives -255 + 255 = 0 and
    // input 0 gives about 255.
    if (Value < 0.0f) {
      X += -Value * 255.0f;
      Y += -Value * 255.0f;
      Z += -Value * 255.0f;
    }
    sF32 M = X > Y ? (X > Z ? X : Z) : (Y > Z ? Y : Z);
    sF32 n = X < Y ? (X < Z ? X : Z) : (Y < Z ? Y : Z);
    sF32 H = 0.0f, S = 0.0f;
    // Greys skip this, which avoids dividing by zero. With S = 0 the spread d below is 0, so they
    // stay grey whatever the hue.
    if (M != n) {
      S = (M - n) / M;
      if (M == X)
        H = (Y - Z) / (M - n);
      else if (M == Y)
        H = (Z - X) / (M - n) + 2.0f;
      else
        H = (X - Y) / (M - n) + 4.0f;
    }
    // Hue counts full turns of six sectors. A pure X colour has H = 0; a hue of 1/3 moves it to 2,
    // which makes it pure Y.
    H += Hue * 6.0f;
    // Keeps the wrapping loops short, and also stops on NaN, for which both comparisons are false.
    sVERIFY(H >= -100.0f && H < 100.0f);
    while (H < -1.0f) H += 6.0f;
    while (H > 5.0f) H -= 6.0f;
    // The maximum stays and the minimum moves: saturation 0 gives m = M, a grey, and 1 restores
    // the old minimum.
    sF32 m = M - S * Saturation * M;
    sF32 d = M - m;
    if (H < 0.0f) {
      X = M, Y = m, Z = m - H * d;
    } else if (H < 1.0f) {
      X = M, Y = m + H * d, Z = m;
    } else if (H < 2.0f) {
      X = m + (2.0f - H) * d, Y = M, Z = m;
    } else if (H < 3.0f) {
      X = m, Y = M, Z = m + (H - 2.0f) * d;
    } else if (H < 4.0f) {
      X = m, Y = m + (4.0f - H) * d, Z = M;
    } else if (H < 5.0f) {
      X = m + (H - 4.0f) * d, Y = m, Z = M;
    } else {
      // Reached at H = 5 exactly, which the wrap lets through; it gives the same colour as H = -1.
      X = M, Y = m, Z = M;
    }
  }
};

// Round to nearest (ties to even, the processor's mode) and clamp to a byte.
sU8 ToByte(sF32 v) {
  sF32 r = std::nearbyint(v);
  // Clamping comes before the cast, since converting an out-of-range float to an integer is
  // undefined.
  if (r < 0.0f) return 0;
  if (r > 255.0f) return 255;
  return sU8(sInt(r));
}

sF32 Clamp255(sF32 v) { return v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v); }

// Filters four bytes in memory order blue, green, red, alpha; alpha is kept.
void FilterBgra(const HsvFilter& f, const sU8* in, sU8* out) {
  sF32 X, Y, Z;
  // The inputs are read as indices before any output is written, so in and out may be the same
  // pixel.
  f.Apply(X, Y, Z, in[0], in[1], in[2]);
  out[0] = ToByte(X);
  out[1] = ToByte(Y);
  out[2] = ToByte(Z);
  out[3] = in[3];
}

sU16 FilterEndpoint(const HsvFilter& f, sU16 c) {
  // Stretches the 5- and 6-bit fields to the table's byte range: 16 * 8.2258 is cut to 131.
  sInt r = sInt(sF32(c >> 11) * 8.225806f);
  sInt g = sInt(sF32((c >> 5) & 63) * 4.047619f);
  sInt b = sInt(sF32(c & 31) * 8.225806f);
  sF32 X, Y, Z;
  f.Apply(X, Y, Z, r, g, b);
  const sF32 k = 0.003921569f;
  // Clamping first keeps a field from spilling into its neighbour's bits when packed.
  sU32 r5 = sU32(sInt(Clamp255(X) * k * 31.0f));
  sU32 g6 = sU32(sInt(Clamp255(Y) * k * 63.0f));
  sU32 b5 = sU32(sInt(Clamp255(Z) * k * 31.0f));
  return sU16(r5 << 11 | g6 << 5 | b5);
}

}  // namespace

void sBitmap::ColorHSV(sBitmap* source, sF32 hue, sF32 saturation, sF32 gamma, sF32 value) {
  sVERIFY(source->Format == Format && source->Width == Width && source->Height == Height);
  sVERIFY(hue >= -12.0f && hue < 12.0f);
  sBool dxt = Format == sBF_DXT1 || Format == sBF_DXT3 || Format == sBF_DXT5;
  if (Format != sBF_ARGB8888 && Format != sBF_INDEX8 && !dxt) {
    sLog("ColorHSV: illegal Kind %s\n", sBitmapFormatName(Format));
    return;
  }
  HsvFilter f(hue, saturation, gamma, value);

  if (Format == sBF_ARGB8888) {
    for (sInt i = 0; i < Width * Height; i++) FilterBgra(f, source->Pixels + i * 4, Pixels + i * 4);
    return;
  }
  if (Format == sBF_INDEX8) {
    for (sInt i = 0; i < 256; i++) {
      sU8 in[4], out[4];
      sU32 c = source->Palette[i];
      // The palette word's lowest byte is blue, so this gives the byte order FilterBgra expects.
      for (sInt k = 0; k < 4; k++) in[k] = sU8(c >> (8 * k));
      FilterBgra(f, in, out);
      Palette[i] = sU32(out[0]) | sU32(out[1]) << 8 | sU32(out[2]) << 16 | sU32(out[3]) << 24;
    }
    return;
  }

  // DXT: both endpoints of every block of every level; alpha parts and indices are carried.
  sInt blockBytes = (Format == sBF_DXT1) ? 8 : 16;
  // DXT3 and DXT5 blocks start with 8 alpha bytes; the colour part is the last 8.
  sInt colour = blockBytes - 8;
  for (sInt off = 0; off + blockBytes <= DataSize; off += blockBytes) {
    const sU8* in = source->Pixels + off;
    sU8* out = Pixels + off;
    sMemCopy(out, in, blockBytes);
    sU16 c0 = sU16(in[colour] | in[colour + 1] << 8);
    sU16 c1 = sU16(in[colour + 2] | in[colour + 3] << 8);
    // In DXT1, c0 < c1 selects the mode with three colours and transparency, which the reordering
    // below would not preserve.
    if (Format == sBF_DXT1) sVERIFY(c0 >= c1);
    sU32 idx = sU32(in[colour + 4]) | sU32(in[colour + 5]) << 8 | sU32(in[colour + 6]) << 16 |
               sU32(in[colour + 7]) << 24;
    sU16 n0 = FilterEndpoint(f, c0);
    sU16 n1 = FilterEndpoint(f, c1);
    // Filtering can reverse the endpoints, which would switch a DXT1 block's mode. Swapping them
    // back needs the indices swapped too.
    if (n0 < n1) {
      sU16 t = n0;
      n0 = n1;
      n1 = t;
      idx ^= 0x55555555u;  // 0 <-> 1 and 2 <-> 3 in every 2-bit index
    } else if (n0 == n1) {
      // Equal endpoints also select the three-colour mode, where index 3 is transparent; index 0
      // keeps the block opaque.
      idx = 0;
    }
    out[colour] = sU8(n0);
    out[colour + 1] = sU8(n0 >> 8);
    out[colour + 2] = sU8(n1);
    out[colour + 3] = sU8(n1 >> 8);
    for (sInt k = 0; k < 4; k++) out[colour + 4 + k] = sU8(idx >> (8 * k));
  }
}
