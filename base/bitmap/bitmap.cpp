// The bitmap object: formats, layout, creation, copying, clearing and its record.
#include "base/_bitmap.hpp"

#include "base/_pack.hpp"
#include "base/bitmap/codec.hpp"

namespace {

struct FormatInfo {
  const sChar* Name;
  sInt Bits;
};

// Indexed directly by the format number, so the rows must stay in the order of the sBF_ values.
// Bits are per pixel; for DXT they are the block average, such as 8 bytes for 16 pixels = 4 bits
// in DXT1.
const FormatInfo kFormats[sBF_COUNT] = {
    {"NONE", 0},    {"RGB565", 16},   {"ARGB1555", 16}, {"ARGB4444", 16}, {"RGB888", 24},
    {"ARGB8888", 32}, {"INDEX8", 8},  {"A8", 8},        {"I8", 8},        {"I16", 16},
    {"ABGR8888", 32}, {"ABGR1555", 16}, {"DXT1", 4},    {"DXT3", 8},      {"DXT5", 8},
    {"INDEX4", 4},  {"COMPRESS", 0},  {"NONE", 0},
};

// Largest side accepted from a record; keeps every size computation inside 32 bits.
constexpr sInt kMaxSide = 16384;

// Even an empty bitmap gets 16 zeroed bytes, so Pixels is not null after it. The rounding up to 16
// is what lets Clear write whole 32-bit words.
sU8* AllocPixels(sInt bytes) {
  sInt size = sAlignUp(bytes > 0 ? bytes : 1, 16);
  sU8* p = static_cast<sU8*>(sAlignedAlloc(size, 16));
  sMemSet(p, 0, size);
  return p;
}

sU32* AllocPalette(sInt bytes) {
  sU32* p = static_cast<sU32*>(sAlignedAlloc(bytes, 16));
  sMemSet(p, 0, bytes);
  return p;
}

sBool IsPow2(sInt v) { return v > 0 && (v & (v - 1)) == 0; }

sU32 Le32(const sU8* p) { return sU32(p[0]) | sU32(p[1]) << 8 | sU32(p[2]) << 16 | sU32(p[3]) << 24; }

// Whether the data of a COMPRESS record (palette stream size, index stream size, both 'k' streams) expand to
// a full palette and one index per pixel, as the conversion to ARGB8888 needs.
sBool CompressedDataFits(const sU8* data, sInt dataSize, sInt width, sInt height) {
  // The two sizes come from the record, so they are added in 64 bits where the sum cannot wrap.
  // The caller has checked that the 8 bytes of the size words are there.
  const sU64 p = Le32(data), q = Le32(data + 4), pixels = sU64(width) * sU64(height);
  if (8 + p + q > sU64(dataSize) || !sPackedSizePlausible(pixels, q)) return false;
  // One buffer serves both trial runs, the 1024 palette bytes first and the indices over them,
  // hence the minimum of 1024 for small images.
  sU8* scratch = new sU8[pixels > 1024 ? pixels : 1024];
  sBool ok = sBitmapUnpackK(data + 8, sInt(p), scratch, 1024) == 1024 &&
             sBitmapUnpackK(data + 8 + p, sInt(q), scratch, sInt(pixels)) == sInt(pixels);
  delete[] scratch;
  return ok;
}

// Size and level count of a layout, format 17 included.
void LayoutSize(sInt format, sInt width, sInt height, sInt mipCount, sU32 packed, sInt* size, sInt* levels) {
  // Two layers lie back to back: the picture reduced by f, then INDEX4 detail at full size. For 64
  // x 64 with f = 4, INDEX8 and one level that is 16 x 16 = 256 bytes plus 64 x 64 / 2 = 2048, in
  // total 2304.
  if (format == sBF_PACKED) {
    sInt f = sBitmapFormatLow(packed);
    sVERIFY(sBitmapFormatThird(packed) != 0);
    sInt reducedSize = 0, reducedLevels = 0, detailSize = 0, detailLevels = 0;
    sBitmapMipSize(width / f, height / f, mipCount, sBitmapFormatIndexed(packed), &reducedSize, &reducedLevels);
    sBitmapMipSize(width, height, reducedLevels, sBF_INDEX4, &detailSize, &detailLevels);
    *size = reducedSize + detailSize;
    *levels = reducedLevels;
    return;
  }
  sBitmapMipSize(width, height, mipCount, format, size, levels);
}

}  // namespace

// ---- format helpers ----

sInt sBitmapFormatBits(sInt format) {
  sVERIFY(format >= 0 && format < sBF_COUNT);
  return kFormats[format].Bits;
}

const sChar* sBitmapFormatName(sInt format) {
  if (format < 0 || format >= sBF_COUNT) return "NONE";
  return kFormats[format].Name;
}

// Adds up the levels stored back to back, each row rounded up to whole bytes. The first level
// counts even when levels is 0. DXT1 at 8 x 8 with many levels asked for gives 32 + 8 = 40 bytes
// and 2 levels, since 2 x 2 is smaller than a block.
void sBitmapMipSize(sInt width, sInt height, sInt levels, sInt format, sInt* totalSize, sInt* levelCount) {
  sInt bits = sBitmapFormatBits(format);
  sInt minW = 1, minH = 1;
  if (format == sBF_INDEX4) minW = 2;
  if (format == sBF_DXT1 || format == sBF_DXT3 || format == sBF_DXT5) minW = minH = 4;
  sInt total = ((bits * width + 7) / 8) * height;
  sInt count = 1;
  while (count < levels) {
    width >>= 1;
    height >>= 1;
    // Both sides halve together, so the chain ends as soon as the shorter one runs out: 64 x 1 has
    // a single level.
    if (width < minW || height < minH) break;
    total += ((bits * width + 7) / 8) * height;
    count++;
  }
  if (totalSize) *totalSize = total;
  if (levelCount) *levelCount = count;
}

// The low byte is the factor by which the reduced layer is smaller; callers divide by it, so zero
// is refused here.
sInt sBitmapFormatLow(sU32 packed) {
  sInt v = sInt(packed & 0xff);
  sVERIFY(v != 0);
  return v;
}

sInt sBitmapFormatHigh(sU32 packed) {
  sInt v = sInt((packed >> 8) & 0xff);
  sVERIFY(v != 0);
  return v;
}

sInt sBitmapFormatThird(sU32 packed) {
  sInt v = sInt((packed >> 16) & 0xff);
  sVERIFY(v != 0);
  return v;
}

sInt sBitmapFormatIndexed(sU32 packed) {
  sInt bits = sBitmapFormatHigh(packed);
  if (bits == 8) return sBF_INDEX8;
  sVERIFY(bits == 4);
  return sBF_INDEX4;
}

// ---- the object ----

sBitmap::sBitmap() = default;

sBitmap::~sBitmap() {
  sFreePtr(Pixels);
  sFreePtr(Palette);
}

sU32 sBitmap::GetClassId() const { return sCID_BMAP; }
sObject* sBitmap::New() const { return new sBitmap; }

// INDEX4 gets the full 1024 bytes although 16 entries are stored in a record. Format 17 holds two
// such blocks, the reduced layer's first and the detail layer's from entry 256.
sInt sBitmap::PaletteBytes() const {
  if (Format == sBF_INDEX8 || Format == sBF_INDEX4) return 1024;
  if (Format == sBF_PACKED) return 2048;
  return 0;
}

// Asking for the size of `level` levels gives the offset of the next one: level 2 of an 8 x 8
// ARGB8888 bitmap starts at 256 + 64 = 320. Level 0 skips the call because that size includes at
// least one level.
sU8* sBitmap::LevelPixels(sInt level) const {
  sInt offset = 0;
  if (level > 0) sBitmapMipSize(Width, Height, level, Format, &offset, nullptr);
  return Pixels + offset;
}

// Gives the bitmap a layout and zeroed buffers, but keeps buffers and their contents when the
// layout is already the same. For format 17 the caller must set PackedFormat first, as the size
// depends on it.
void sBitmap::Create(sInt format, sInt width, sInt height, sInt mipCount) {
  sVERIFY(format >= 0 && format < sBF_COUNT);
  sVERIFY(mipCount >= 0);
  sVERIFY(width >= 0 && height >= 0);
  if (MipCount != 1) sVERIFY(IsPow2(width) && IsPow2(height));

  sInt size = 0, levels = 0;
  LayoutSize(format, width, height, mipCount, PackedFormat, &size, &levels);
  // More levels than the size allows are cut to what fits. A request for 0 stays 0, although the
  // data still has room for the first level.
  sInt mips = sMin(mipCount, levels);
  if (format == Format && width == Width && height == Height && mips == MipCount && size == DataSize &&
      (Pixels || format == sBF_COMPRESS))
    return;

  sFreePtr(Pixels);
  sFreePtr(Palette);
  Format = format;
  Width = width;
  Height = height;
  Pitch = (sBitmapFormatBits(format) * width + 7) / 8;
  DataSize = size;
  MipCount = mips;
  // The layout says nothing about the length of packed data, so Pixels stays null here and Read
  // allocates it once the length is known.
  if (format == sBF_COMPRESS) {
    DataSize = 0;  // the reader sets the size
    return;
  }
  Pixels = AllocPixels(DataSize);
  if (PaletteBytes()) Palette = AllocPalette(PaletteBytes());
}

// The source must be another bitmap: Create may free this one's buffers before Convert reads the
// source. Palette formats go through the hextree quantizer, which only logs a warning about
// dithering.
void sBitmap::CreateFrom(sBitmap* source, sInt format, sBool dither) {
  Create(format, source->Width, source->Height, source->MipCount);
  Convert(source, dither ? (sBCM_HEXTREE | 1) : sBCM_HEXTREE);
}

// Null, an object of another class and the bitmap itself are ignored without a message.
void sBitmap::Copy(sObject* object) {
  if (!object || object->GetClassId() != sCID_BMAP || object == this) return;
  sBitmap* source = static_cast<sBitmap*>(object);
  sVERIFY(source->Format != sBF_COMPRESS);
  // Set before Create, which reads it to work out the size of a format 17 layout.
  PackedFormat = source->PackedFormat;
  Create(source->Format, source->Width, source->Height, source->MipCount);
  UserWord = source->UserWord;
  MipFilterLevels = source->MipFilterLevels;
  MipFilterInvert = source->MipFilterInvert;
  Flags = source->Flags;
  sVERIFY((Palette == nullptr) == (source->Palette == nullptr));
  if (Palette) sMemCopy(Palette, source->Palette, PaletteBytes());
  // Both have the same layout: every level (and both layers of format 17) in one go.
  sMemCopy(Pixels, source->Pixels, DataSize);
}

// The value is a raw pixel in the bitmap's own format, not a colour to convert. It is repeated to
// fill a word: index 5 in INDEX4 becomes 0x55555555, 0xF800 in RGB565 becomes 0xF800F800. The fill
// covers the mip levels too.
void sBitmap::Clear(sU32 value) {
  sVERIFY(Format != sBF_DXT1 && Format != sBF_DXT3 && Format != sBF_DXT5);
  sInt bits = sBitmapFormatBits(Format);
  sU32 word = value;
  if (bits == 4) {
    sU32 b = (value & 15) | (value & 15) << 4;
    word = b * 0x01010101u;
  } else if (bits == 8) {
    word = (value & 0xff) * 0x01010101u;
  } else if (bits == 16) {
    word = (value & 0xffff) * 0x00010001u;
  }
  // The buffer is rounded up to 16 bytes, so a partial last word stays inside it.
  if (Pixels) sMemFill32(Pixels, word, (DataSize + 3) / 4);
}

// ---- the record ----

namespace {

// Entries stored in a record, which for INDEX4 is fewer than PaletteBytes allocates.
sInt PaletteCount(sInt format) {
  if (format == sBF_INDEX8) return 256;
  if (format == sBF_INDEX4) return 16;
  if (format == sBF_PACKED) return 512;  // both layers' palettes
  return 0;
}

}  // namespace

// Sixteen header words, the palette entries, the pixel data and padding, in the order in which
// Read takes them back for version 3.
sBool sBitmap::Write(sStream& s) {
  // Done before the header, so that the fields and flags written are the ones the swizzling leaves
  // behind.
  if ((Flags & sBMF_PS2WANT) && !(Flags & sBMF_PS2DONE)) {
    sLog("sBitmap::Write SwizzlePS2\n");
    SwizzlePS2();
  }
  s.WriteU32(3);
  s.WriteU32(0);
  s.WriteU32(sU32(Width));
  s.WriteU32(sU32(Height));
  s.WriteU32(sU32(Width * sBitmapFormatBits(Format) / 8));
  s.WriteU32(sU32(Format));
  s.WriteU32(sU32(MipCount));
  s.WriteU32(sU32(MipFilterLevels));
  s.WriteU32(sU32(MipFilterInvert));
  s.WriteU32(sU32(DataSize));
  sInt count = Palette ? PaletteCount(Format) : 0;
  s.WriteU32(sU32(count));
  s.WriteU32(PackedFormat);
  s.WriteU32(Flags);
  s.WriteU32(0);
  s.WriteU32(0);
  s.WriteU32(0);
  for (sInt i = 0; i < count; i++) s.WriteU32(Palette[i]);
  if (DataSize > 0) s.WriteBytes(Pixels, DataSize);
  s.WritePad();
  return s.Ok();
}

// Takes header versions 1 to 3. The header is read into locals and checked in full before Create
// touches the object; after that point only stream failures can make it return false.
sBool sBitmap::Read(sStream& s) {
  sBool bare = false;
  if (s.Has(8) && s.PeekU32() == sCID_BMAP) {
    const sU8* p = s.Ptr();
    // The bare form is the class id directly followed by version 1. Only the id is consumed, so
    // the 1 is read again as the version, and the record must then end with sBITMAP_BAREEND.
    if ((p[4] | p[5] << 8 | p[6] << 16 | sU32(p[7]) << 24) == 1) {
      bare = true;
      s.ReadU32();
    }
  }
  sU32 version = s.ReadU32();
  if (version < 1 || version > 3) return false;
  if (s.ReadU32() != 0) return false;
  sInt width = s.ReadS32();
  sInt height = s.ReadS32();
  sInt pitch = s.ReadS32();
  sInt format = s.ReadS32();
  sInt mips = 1, filterLevels = 16, filterInvert = 0, dataSize = 0, count = 0;
  sU32 packed = 0, flags = 0;
  if (version == 1) {
    if (s.ReadU32() != 0) return false;
    // Version 1 stores no data size, level count or filter words. The size follows from the pitch
    // and is compared with the real layout below; the defaults give one level.
    dataSize = sInt(sS64(pitch) * height);
    count = (format == sBF_INDEX8) ? 256 : (format == sBF_INDEX4) ? 16 : 0;
  } else {
    mips = s.ReadS32();
    filterLevels = s.ReadS32();
    filterInvert = s.ReadS32();
    dataSize = s.ReadS32();
    count = s.ReadS32();
    packed = s.ReadU32();
    if (version == 2 && packed != 0) return false;
    flags = s.ReadU32();
    for (sInt i = 0; i < 3; i++)
      if (s.ReadU32() != 0) return false;
  }
  if (s.Failed()) return false;

  // Records come from files: an impossible layout is refused instead of trusted.
  if (format < 0 || format >= sBF_COUNT || width < 0 || height < 0 || width > kMaxSide || height > kMaxSide ||
      mips < 0 || mips > 32 || count < 0 || count > 512) {
    sLog("sBitmap::Read bad record (format %d, %d x %d)\n", format, width, height);
    return false;
  }
  // DXT blocks cover 4 x 4 pixels; the reduced layer of format 17 has at least one pixel each way.
  if ((format == sBF_DXT1 || format == sBF_DXT3 || format == sBF_DXT5) && ((width & 3) || (height & 3))) {
    sLog("sBitmap::Read bad record (format %d, %d x %d)\n", format, width, height);
    return false;
  }
  if (format == sBF_PACKED) {
    sInt f = sInt(packed & 0xff), hi = sInt((packed >> 8) & 0xff), third = sInt((packed >> 16) & 0xff);
    // Tested by hand because the sBitmapFormat helpers would stop on bad values, while a bad file
    // should just be refused. A factor above either side would leave the reduced layer without
    // pixels.
    if (f == 0 || (hi != 8 && hi != 4) || third != 4 || f > width || f > height) {
      sLog("sBitmap::Read bad packed layout %x\n", sInt(packed));
      return false;
    }
  }
  // The data must at least hold the two stream sizes, and must lie inside the stream, because
  // CompressedDataFits reads it in place.
  if (format == sBF_COMPRESS && (dataSize < 8 || sS64(count) * 4 + dataSize > s.Left())) {
    sLog("sBitmap::Read bad record (compressed size %d)\n", dataSize);
    return false;
  }
  // The layout the record asks for, checked before anything changes: a refused record leaves the bitmap as
  // it was, and nothing is allocated for a record that the stream cannot hold.
  sInt size = dataSize;
  if (format != sBF_COMPRESS) {
    sInt levels = 0;
    LayoutSize(format, width, height, mips, packed, &size, &levels);
  }
  sInt paletteBytes = (format == sBF_INDEX8 || format == sBF_INDEX4) ? 1024 : (format == sBF_PACKED ? 2048 : 0);
  // The pitch must match the width and also be a multiple of 4: RGB565 at width 3 has pitch 6 and
  // is refused. Formats without a palette have paletteBytes 0 and so accept no entries.
  if (dataSize != size || pitch != (sBitmapFormatBits(format) * width + 7) / 8 || (pitch & 3) != 0 ||
      count * 4 > paletteBytes) {
    sLog("sBitmap::Read inconsistent record (format %d, %d x %d)\n", format, width, height);
    return false;
  }
  // Pixel data is padded to 4 bytes in the stream: 6 bytes of data take 8.
  const sS64 body = sS64(count) * 4 + ((sS64(size) + 3) & ~sS64(3));
  if (body + (bare ? 4 : 0) > s.Left()) {
    sLog("sBitmap::Read record cut short (format %d, %d x %d)\n", format, width, height);
    return false;
  }
  // A trial run of both streams, so that the same checks in Uncompress hold when the bitmap is
  // converted later.
  if (format == sBF_COMPRESS && !CompressedDataFits(s.Ptr() + count * 4, dataSize, width, height)) {
    sLog("sBitmap::Read bad compressed data (%d x %d)\n", width, height);
    return false;
  }
  // The end mark is looked up ahead of time, so a record without it is refused before the bitmap
  // changes.
  if (bare) {
    const sU8* p = s.Ptr() + body;
    if ((p[0] | p[1] << 8 | p[2] << 16 | sU32(p[3]) << 24) != sBITMAP_BAREEND) return false;
  }
  // The power-of-two check of Create looks at the levels held so far; a record is a fresh layout.
  if (!(IsPow2(width) && IsPow2(height))) MipCount = 1;
  PackedFormat = packed;
  Create(format, width, height, mips);
  MipFilterLevels = filterLevels;
  MipFilterInvert = filterInvert;
  Flags = flags;
  if (format == sBF_COMPRESS) {
    sFreePtr(Pixels);
    Pixels = AllocPixels(sAlignUp(dataSize, 4));
    DataSize = dataSize;
  }
  sVERIFY(DataSize == size && Pitch == pitch && count * 4 <= PaletteBytes());
  // Entries from count on keep what Create left there, zero in a new palette.
  for (sInt i = 0; i < count; i++) Palette[i] = s.ReadU32();
  s.ReadBytes(Pixels, DataSize);
  s.SkipPad();
  if (bare && s.ReadU32() != sBITMAP_BAREEND) return false;
  return s.Ok();
}
