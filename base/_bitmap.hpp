// Bitmaps: the image object, its 18 pixel formats, conversion through ARGB8888, mips, resampling, colour
// filters, the console layout and the image files.
#pragma once

#include "base/_object.hpp"
#include "base/_types.hpp"

// ---- pixel formats ----

enum sBitmapFormat : sInt {
  sBF_NONE = 0,
  sBF_RGB565 = 1,
  sBF_ARGB1555 = 2,
  sBF_ARGB4444 = 3,
  sBF_RGB888 = 4,    // bytes red, green, blue
  sBF_ARGB8888 = 5,  // bytes blue, green, red, alpha
  sBF_INDEX8 = 6,
  sBF_A8 = 7,
  sBF_I8 = 8,
  sBF_I16 = 9,
  sBF_ABGR8888 = 10,  // bytes red, green, blue, alpha
  sBF_ABGR1555 = 11,
  sBF_DXT1 = 12,
  sBF_DXT3 = 13,
  sBF_DXT5 = 14,
  sBF_INDEX4 = 15,    // two pixels per byte, the first in the low nibble
  sBF_COMPRESS = 16,  // indexed image packed with the 'k' coder
  sBF_PACKED = 17,    // reduced indexed layer plus an INDEX4 detail layer
  sBF_COUNT = 18,
};

// Conversion modes (used when the target is INDEX8 or INDEX4).
constexpr sInt sBCM_MEDIANCUT = 0x10;
constexpr sInt sBCM_OCTREE = 0x20;
constexpr sInt sBCM_HEXTREE = 0x30;
constexpr sInt sBCM_NEURAL = 0x40;
constexpr sInt sBCM_ALPHAFROMGREY = 0x60;
constexpr sInt sBCM_METHOD = 0x70;
constexpr sInt sBCM_DITHERMASK = 0x03;
constexpr sInt sBCM_DITHER = 0x02;

// Flags.
constexpr sU32 sBMF_PS2DONE = 1;  // pixels and palette are in the console layout
constexpr sU32 sBMF_PS2WANT = 2;  // convert to the console layout when written or saved

// The end word of a bare bitmap file ("BMAP", a version-1 record, "bmap").
constexpr sU32 sBITMAP_BAREEND = 0x70616D62;

sInt sBitmapFormatBits(sInt format);
const sChar* sBitmapFormatName(sInt format);
// Bytes of all levels and the number of levels reached, for up to `levels` levels.
void sBitmapMipSize(sInt width, sInt height, sInt levels, sInt format, sInt* totalSize, sInt* levelCount);
// Parts of the format-17 layout word.
sInt sBitmapFormatLow(sU32 packed);     // reduction factor
sInt sBitmapFormatHigh(sU32 packed);    // index bits of the reduced layer (8 or 4)
sInt sBitmapFormatThird(sU32 packed);   // index bits of the detail layer (4)
sInt sBitmapFormatIndexed(sU32 packed); // the reduced layer's format: INDEX8 or INDEX4
constexpr sU32 sMakePackedFormat(sInt factor, sInt reducedBits, sInt detailBits) {
  return sU32(factor & 0xff) | sU32(reducedBits & 0xff) << 8 | sU32(detailBits & 0xff) << 16;
}

// Frees a heap block from sAlignedAlloc and clears the variable.
template <typename T>
void sFreePtr(T*& p) {
  if (p) sAlignedFree(p);
  p = nullptr;
}

// Rectangle of Blit and Modulate; no clipping.
struct sBlitRect {
  sInt SrcX, SrcY, DstX, DstY, Width, Height;
};

// The image object ("BMAP").
class sBitmap : public sObject {
 public:
  sInt Format = sBF_NONE;
  sInt Width = 0;
  sInt Height = 0;
  sInt MipCount = 1;
  sInt Pitch = 0;
  sInt DataSize = 0;
  sU8* Pixels = nullptr;
  sU32* Palette = nullptr;  // 256 entries (512 for format 17), ARGB8888
  sU32 Flags = 0;
  sU32 PackedFormat = 0;
  sU32 UserWord = 0;
  sInt MipFilterLevels = 16;
  sInt MipFilterInvert = 0;

  sBitmap();
  ~sBitmap() override;

  // ---- object slots ----
  sU32 GetClassId() const override;  // "BMAP"
  sObject* New() const override;
  // Takes over layout, palette(s), pixels, UserWord, Flags and the mip-filter words of another bitmap.
  void Copy(sObject* source) override;
  // The record (version 3 written; 1 to 3 read; a bare "BMAP" record accepted). False for a record that is
  // malformed, inconsistent or does not fit the stream.
  sBool Read(sStream& s) override;
  sBool Write(sStream& s) override;

  // ---- layout ----
  // (Re)allocates for a layout (buffers zeroed); keeps buffers and contents when nothing changes. MipCount
  // becomes the levels reached (down to 1 x 1, 2 wide for INDEX4, 4 x 4 for DXT). Format 17 reads
  // PackedFormat, so set it first.
  void Create(sInt format, sInt width, sInt height, sInt mipCount);
  // Create with the source's size and levels, then Convert with the hextree (0x31 when dithering is asked).
  void CreateFrom(sBitmap* source, sInt format, sBool dither);
  void Clear(sU32 value);
  sInt PaletteBytes() const;  // 0, 1024 or 2048
  // Pixels of level `level` (level 0 is the top).
  sU8* LevelPixels(sInt level) const;

  // ---- conversion ----
  // This ARGB8888 bitmap from a source of the same size in any format (top level; DXT every level).
  void ToARGB8888(sBitmap* source);
  // This bitmap, in its own format, from an ARGB8888 source of the same size with at least as many levels.
  void FromARGB8888(sBitmap* source, sInt mode);
  // A source of the same size in any format into this bitmap's format, mips built on the way.
  void Convert(sBitmap* source, sInt mode);
  // A source of any size and format into this bitmap's format, size and levels.
  void ConvertNew(sBitmap* source, sInt mode);
  // Levels 1 and up of an ARGB8888 bitmap from level 0 (box or point per MipFilterLevels/Invert).
  void BuildMips();
  // Box-filters every pixel of the lower levels that lies under a rectangle of level 0.
  void BuildMipsRect(sInt x, sInt y, sInt width, sInt height);
  // A source rectangle of an ARGB8888 bitmap into a rectangle of this one (x1, y1 exclusive): exact area
  // averaging when shrinking both ways, bilinear otherwise.
  void StretchNew(sBitmap* source, sInt sx0, sInt sy0, sInt sx1, sInt sy1, sInt dx0, sInt dy0, sInt dx1,
                  sInt dy1);
  void StretchCopy(sBitmap* source);
  // Rows between 32-bit bitmaps (ARGB8888 or ABGR8888); the rectangle must lie inside both (assertion).
  void Blit(sBitmap* source, const sBlitRect& rect);
  void SetAlpha(sInt value);
  // Colour bytes inside the rectangle := this x source / 255; alpha stays. Both ARGB8888.
  void Modulate(sBitmap* source, const sBlitRect& rect);
  void Uncompress(sBitmap* source);
  void IndexedToARGB8888(sBitmap* source);
  void QuantizePacked(sBitmap* source);
  void QuantizeAlphaFromGrey(sBitmap* source, sInt colours);
  // The HSV filter of a source of this format and size (ARGB8888 pixels, INDEX8 palette, DXT endpoints).
  void ColorHSV(sBitmap* source, sF32 hue, sF32 saturation, sF32 gamma, sF32 value);
  void DecodeDXT(sBitmap* source);
  void CompressDXT(sBitmap* source, sInt format, sBool oneBitAlpha);

  // ---- console layout ----
  void SwizzlePS2();
  void Ps2ColorOrder();

  // ---- files ----
  // Saves by extension (.bmp, .scl, .pic, .raw); false when the file could not be written.
  sBool Save(const sChar* name);
};

// Per channel, alpha included, (a + b + c + d) >> 2.
sU32 sAverage4(sU32 a, sU32 b, sU32 c, sU32 d);

// ---- image files ----
// Loads by extension (.bmp, .pic, .scl); true on success.
sBool sLoadBitmap(sBitmap* bitmap, const sChar* name);
sBool sLoadBMP(const sChar* name, sBitmap* bitmap);
sBool sSaveBitmap(sBitmap* bitmap, const sChar* name);
sBool sLoadPIC(const sChar* name, sBitmap* bitmap);
sBool sSavePIC(sBitmap* bitmap, const sChar* name);
// Exchanges the bytes of a 16-bit value (the .pic writer's big-endian words).
sU16 sSwap16(sU16 v);
// The format readers on a file image in memory (what sLoadBMP and sLoadPIC run after loading the file).
sBool sParseBMP(const sU8* data, sInt size, const sChar* name, sBitmap* bitmap);
sBool sParsePIC(const sU8* data, sInt size, const sChar* name, sBitmap* bitmap);

// ---- console layout helpers ----
// One level of 8-bit indices (width x height) rearranged into width / 2 x height / 2 32-bit words.
void sPs2Swizzle8(sU8* dst, sInt width, sInt height, const sU8* src);
// One level of 4-bit indices rearranged into width / 2 x height / 2 16-bit halves.
void sPs2Swizzle4(sU8* dst, sInt width, sInt height, const sU8* src);
// Local-memory writes and reads of the four storage formats on a work buffer of 2048-word pages.
void sPs2Write8(sU32* mem, sInt width, sInt height, const sU8* src);
void sPs2Write4(sU32* mem, sInt width, sInt height, const sU8* src);
void sPs2Read32(sU32* dst, sInt width, sInt height, const sU32* mem);
void sPs2Read16(sU16* dst, sInt width, sInt height, const sU32* mem);
