// The console layout: Graphics Synthesizer local-memory addressing of 8- and 4-bit textures, read back as
// 32- and 16-bit images, and the colour-lookup-table order.
#include <vector>

#include "base/_bitmap.hpp"

namespace {

// Block positions within a page, row by row.
const sU8 kBlock32[32] = {0,  1,  4,  5,  16, 17, 20, 21, 2,  3,  6,  7,  18, 19, 22, 23,
                          8,  9,  12, 13, 24, 25, 28, 29, 10, 11, 14, 15, 26, 27, 30, 31};
const sU8 kBlock16[32] = {0,  2,  8,  10, 1,  3,  9,  11, 4,  6,  12, 14, 5,  7,  13, 15,
                          16, 18, 24, 26, 17, 19, 25, 27, 20, 22, 28, 30, 21, 23, 29, 31};
// PSMT8 uses the PSMCT32 block order, PSMT4 the PSMCT16 one.
const sU8* const kBlock8 = kBlock32;
const sU8* const kBlock4 = kBlock16;

// Word of a PSMCT32 column (8 x 2 pixels).
const sU8 kColumnWord32[16] = {0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15};

// The column tables of the narrower formats repeat a few runs of 8 entries.
const sU8 kRunA[8] = {0, 1, 4, 5, 8, 9, 12, 13};
const sU8 kRunB[8] = {2, 3, 6, 7, 10, 11, 14, 15};
const sU8 kRunC[8] = {8, 9, 12, 13, 0, 1, 4, 5};
const sU8 kRunD[8] = {10, 11, 14, 15, 2, 3, 6, 7};

struct Tables {
  sU8 Word16[32], Half16[32];           // PSMCT16 column: 16 x 2 pixels
  sU8 Word8[2][64], Byte8[64];          // PSMT8 column: 16 x 4 pixels, even and odd columns
  sU8 Word4[2][128], Nibble4[128];      // PSMT4 column: 32 x 4 pixels, even and odd columns

  Tables() {
    for (sInt y = 0; y < 2; y++)
      for (sInt x = 0; x < 16; x++) {
        Word16[y * 16 + x] = (y == 0 ? kRunA : kRunB)[x & 7];
        Half16[y * 16 + x] = sU8(x >> 3);
      }
    const sU8* even[4] = {kRunA, kRunB, kRunC, kRunD};
    const sU8* odd[4] = {kRunC, kRunD, kRunA, kRunB};
    for (sInt y = 0; y < 4; y++) {
      for (sInt x = 0; x < 16; x++) {
        Word8[0][y * 16 + x] = even[y][x & 7];
        Word8[1][y * 16 + x] = odd[y][x & 7];
        Byte8[y * 16 + x] = sU8((x >> 3) * 2 + (y >> 1));
      }
      for (sInt x = 0; x < 32; x++) {
        Word4[0][y * 32 + x] = even[y][x & 7];
        Word4[1][y * 32 + x] = odd[y][x & 7];
        Nibble4[y * 32 + x] = sU8((x >> 3) * 2 + (y >> 1));
      }
    }
  }
};

const Tables& GetTables() {
  static const Tables t;
  return t;
}

// Pages in a row of the work buffer for an image `width` pixels wide in an 8- or 4-bit format (128-pixel
// pages, a partial page counting as a whole one); the 32- and 16-bit read-backs of half the width have the
// same count of 64-pixel pages.
sInt PagesPerRow(sInt width) { return sMax(1, (width + 127) / 128); }

// Word address of a pixel, per storage format (pages of 2048 words, blocks of 64, columns of 16).
sInt Addr32(sInt x, sInt y, sInt ppr, sInt* unused) {
  (void)unused;
  sInt page = (x / 64) + (y / 32) * ppr;
  sInt px = x & 63, py = y & 31;
  sInt block = kBlock32[(py / 8) * 8 + px / 8];
  sInt column = (py & 7) / 2;
  return page * 2048 + block * 64 + column * 16 + kColumnWord32[(px & 7) + (py & 1) * 8];
}

sInt Addr16(sInt x, sInt y, sInt ppr, sInt* half) {
  const Tables& t = GetTables();
  sInt page = (x / 64) + (y / 64) * ppr;
  sInt px = x & 63, py = y & 63;
  sInt block = kBlock16[(py / 8) * 4 + px / 16];
  sInt column = (py & 7) / 2;
  sInt i = (px & 15) + (py & 1) * 16;
  *half = t.Half16[i];
  return page * 2048 + block * 64 + column * 16 + t.Word16[i];
}

sInt Addr8(sInt x, sInt y, sInt ppr, sInt* byte) {
  const Tables& t = GetTables();
  sInt page = (x / 128) + (y / 64) * ppr;
  sInt px = x & 127, py = y & 63;
  sInt block = kBlock8[(py / 16) * 8 + px / 16];
  sInt column = (py & 15) / 4;
  sInt i = (px & 15) + (py & 3) * 16;
  *byte = t.Byte8[i];
  return page * 2048 + block * 64 + column * 16 + t.Word8[column & 1][i];
}

sInt Addr4(sInt x, sInt y, sInt ppr, sInt* nibble) {
  const Tables& t = GetTables();
  sInt page = (x / 128) + (y / 128) * ppr;
  sInt px = x & 127, py = y & 127;
  sInt block = kBlock4[(py / 16) * 4 + px / 32];
  sInt column = (py & 15) / 4;
  sInt i = (px & 31) + (py & 3) * 32;
  *nibble = t.Nibble4[i];
  return page * 2048 + block * 64 + column * 16 + t.Word4[column & 1][i];
}

// Work buffer in 32-bit words for an image of the given size, at least one page.
std::vector<sU32> WorkBuffer(sInt width, sInt height, sInt pageHeight) {
  sInt pages = PagesPerRow(width) * sMax(1, (height + pageHeight - 1) / pageHeight);
  return std::vector<sU32>(size_t(pages) * 2048, 0);
}

}  // namespace

void sPs2Write8(sU32* mem, sInt width, sInt height, const sU8* src) {
  sInt ppr = PagesPerRow(width);
  for (sInt y = 0; y < height; y++)
    for (sInt x = 0; x < width; x++) {
      sInt b = 0;
      sInt w = Addr8(x, y, ppr, &b);
      mem[w] = (mem[w] & ~(0xffu << (8 * b))) | sU32(src[y * width + x]) << (8 * b);
    }
}

void sPs2Read32(sU32* dst, sInt width, sInt height, const sU32* mem) {
  sInt ppr = PagesPerRow(width * 2);
  for (sInt y = 0; y < height; y++)
    for (sInt x = 0; x < width; x++) dst[y * width + x] = mem[Addr32(x, y, ppr, nullptr)];
}

void sPs2Write4(sU32* mem, sInt width, sInt height, const sU8* src) {
  sInt ppr = PagesPerRow(width);
  sInt pitch = (width + 1) / 2;
  for (sInt y = 0; y < height; y++)
    for (sInt x = 0; x < width; x++) {
      sU32 v = (x & 1) ? (src[y * pitch + x / 2] >> 4) : (src[y * pitch + x / 2] & 15);
      sInt n = 0;
      sInt w = Addr4(x, y, ppr, &n);
      mem[w] = (mem[w] & ~(0xfu << (4 * n))) | v << (4 * n);
    }
}

void sPs2Read16(sU16* dst, sInt width, sInt height, const sU32* mem) {
  sInt ppr = PagesPerRow(width * 2);
  for (sInt y = 0; y < height; y++)
    for (sInt x = 0; x < width; x++) {
      sInt h = 0;
      sInt w = Addr16(x, y, ppr, &h);
      dst[y * width + x] = sU16(mem[w] >> (16 * h));
    }
}

void sPs2Swizzle8(sU8* dst, sInt width, sInt height, const sU8* src) {
  std::vector<sU32> mem = WorkBuffer(width, height, 64);
  sPs2Write8(mem.data(), width, height, src);
  std::vector<sU32> out(size_t(width / 2) * (height / 2));
  sPs2Read32(out.data(), width / 2, height / 2, mem.data());
  for (size_t i = 0; i < out.size(); i++)
    for (sInt k = 0; k < 4; k++) dst[i * 4 + k] = sU8(out[i] >> (8 * k));
}

void sPs2Swizzle4(sU8* dst, sInt width, sInt height, const sU8* src) {
  std::vector<sU32> mem = WorkBuffer(width, height, 128);
  sPs2Write4(mem.data(), width, height, src);
  std::vector<sU16> out(size_t(width / 2) * (height / 2));
  sPs2Read16(out.data(), width / 2, height / 2, mem.data());
  for (size_t i = 0; i < out.size(); i++) {
    dst[i * 2] = sU8(out[i]);
    dst[i * 2 + 1] = sU8(out[i] >> 8);
  }
}

void sBitmap::SwizzlePS2() {
  sVERIFY(!(Flags & sBMF_PS2DONE));
  if (Format == sBF_INDEX8 || Format == sBF_INDEX4) {
    sBool eight = Format == sBF_INDEX8;
    sInt minW = eight ? 16 : 32, minH = 16;
    sU8* out = static_cast<sU8*>(sAlignedAlloc(sAlignUp(sMax(DataSize, 1), 16), 16));
    sMemSet(out, 0, sAlignUp(sMax(DataSize, 1), 16));
    sInt offset = 0;
    for (sInt l = 0; l < MipCount; l++) {
      sInt w = Width >> l, h = Height >> l;
      sInt bytes = ((eight ? 8 : 4) * w + 7) / 8 * h;
      if (w >= minW && h >= minH) {
        if (eight)
          sPs2Swizzle8(out + offset, w, h, Pixels + offset);
        else
          sPs2Swizzle4(out + offset, w, h, Pixels + offset);
      } else {
        sMemCopy(out + offset, Pixels + offset, bytes);
      }
      offset += bytes;
    }
    sFreePtr(Pixels);
    Pixels = out;
  }
  Ps2ColorOrder();
  Flags |= sBMF_PS2DONE;
}

void sBitmap::Ps2ColorOrder() {
  auto swapRB = [](sU32 c) { return (c & 0xff00ff00u) | (c & 0xff) << 16 | ((c >> 16) & 0xff); };
  if (Format == sBF_ARGB8888) {
    for (sInt i = 0; i + 4 <= DataSize; i += 4) {
      sU8 t = Pixels[i];
      Pixels[i] = Pixels[i + 2];
      Pixels[i + 2] = t;
    }
  } else if (Format == sBF_ARGB1555) {
    for (sInt i = 0; i + 2 <= DataSize; i += 2) {
      sU32 v = Pixels[i] | Pixels[i + 1] << 8;
      v = (v & 0x83e0) | (v & 31) << 10 | ((v >> 10) & 31);
      Pixels[i] = sU8(v);
      Pixels[i + 1] = sU8(v >> 8);
    }
  } else if (Format == sBF_INDEX8) {
    sU32 old[256];
    sMemCopy(old, Palette, sizeof(old));
    for (sInt i = 0; i < 256; i++) Palette[i] = swapRB(old[(i & 0xE7) | ((i & 0x08) << 1) | ((i & 0x10) >> 1)]);
  } else if (Format == sBF_INDEX4) {
    for (sInt i = 0; i < 16; i++) Palette[i] = swapRB(Palette[i]);
  }
}
