// Image files: Windows bitmaps (.bmp), Softimage PIC (.pic), bitmap object files (.scl) and raw dumps (.raw).
#include <vector>

#include "base/_bitmap.hpp"
#include "base/_file.hpp"

// Converts between image files and sBitmap objects. sLoadBitmap and sBitmap::Save choose the
// format from the last four characters of the name. The .bmp and .pic loaders pull the whole file
// into a FileImage, and a parser then checks sizes against the bytes present before CreateSingle
// sets up the bitmap and rows are written through Pitch. The savers build the complete file in a
// byte vector and pass it to SaveWhole. Damaged .bmp data is logged and returned as false, while
// damaged .pic data ends in sFatal, so callers cannot recover from it.
sU16 sSwap16(sU16 v) { return sU16((v >> 8) | (v << 8)); }

namespace {

// Largest side and pixel count accepted from an image file (an ARGB8888 image of that many pixels still has
// a size that fits 32 bits).
constexpr sInt kMaxSide = 32768;
// With 4 bytes per pixel the limit is 2^30 bytes. Two sides that are each legal can still exceed
// it: 32768 x 8192 is exactly 2^28 and passes, 32768 x 32768 is refused.
constexpr sS64 kMaxPixels = sS64(1) << 28;

// ---- file access, in one place ----

struct FileImage {
  // Owned by this object and freed in the destructor. Callers test it for null to detect a failed
  // load.
  sU8* Data = nullptr;
  sInt Size = 0;
  // The load runs in the constructor body, after both member initialisers, so the size written by
  // sLoadFile is not reset to 0.
  explicit FileImage(const sChar* name) { Data = static_cast<sU8*>(sLoadFile(name, &Size, nullptr)); }
  ~FileImage() { delete[] Data; }
  // A copy would make two destructors delete the same buffer.
  FileImage(const FileImage&) = delete;
  FileImage& operator=(const FileImage&) = delete;
};

sBool SaveWhole(const sChar* name, const std::vector<sU8>& data) {
  return sSaveFile(name, data.data(), sInt(data.size()));
}

// ---- little-endian helpers ----

sU32 Le16(const sU8* p) { return sU32(p[0]) | sU32(p[1]) << 8; }
// Bytes are widened to sU32 before shifting, because p[3] << 24 as a signed int could run into the
// sign bit. Reading by byte also allows unaligned fields such as the width at offset 18.
sU32 Le32(const sU8* p) { return sU32(p[0]) | sU32(p[1]) << 8 | sU32(p[2]) << 16 | sU32(p[3]) << 24; }

void PutLe16(std::vector<sU8>& out, sU32 v) {
  out.push_back(sU8(v));
  out.push_back(sU8(v >> 8));
}
void PutLe32(std::vector<sU8>& out, sU32 v) {
  for (sInt i = 0; i < 4; i++) out.push_back(sU8(v >> (8 * i)));
}
// Swapping first lets the low-byte-first writer emit the high byte first: 0x1234 becomes 0x3412
// and is written as 12 34.
void PutBe16(std::vector<sU8>& out, sU32 v) { PutLe16(out, sSwap16(sU16(v))); }
void PutBe32(std::vector<sU8>& out, sU32 v) {
  for (sInt i = 3; i >= 0; i--) out.push_back(sU8(v >> (8 * i)));
}

// A fresh single-level layout (a loaded image is never checked against the levels the bitmap held before).
void CreateSingle(sBitmap* bitmap, sInt format, sInt width, sInt height) {
  bitmap->MipCount = 1;
  bitmap->Create(format, width, height, 1);
}

// The last four characters of a name, or null when the name is shorter.
const sChar* Extension(const sChar* name) {
  sInt len = sStrLen(name);
  // The result points into name and lives no longer than it does. "a.bmp" gives ".bmp", but
  // "a.jpeg" gives "jpeg", which is why sLoadBitmap also checks for the dot.
  return len >= 4 ? name + len - 4 : nullptr;
}

}  // namespace

// ---- .bmp ----

sBool sParseBMP(const sU8* data, sInt size, const sChar* name, sBitmap* bitmap) {
  // 54 bytes are the 14-byte file header plus the 40-byte info header, so the fixed offsets read
  // below, the last ending at byte 50, are inside the buffer.
  if (size < 54) {
    sLog("sLoadBMP() file too short: %s\n", name);
    return false;
  }
  if (data[0] != 'B' || data[1] != 'M') {
    sLog("sLoadBMP() not a .BMP file: %s\n", name);
    return false;
  }
  // Offsets and counts from the file are kept in 64 bits so that the sums in the range checks
  // cannot wrap.
  sS64 dataOffset = Le32(data + 10);
  sS64 headerSize = Le32(data + 14);
  if (headerSize == 0) headerSize = 40;
  sInt width = sInt(Le32(data + 18));
  sInt height = sInt(Le32(data + 22));
  sInt planes = sInt(Le16(data + 26));
  sInt bits = sInt(Le16(data + 28));
  sU32 compression = Le32(data + 30);
  sS64 colours = Le32(data + 46);
  if (headerSize < 40 || 14 + headerSize > size) {
    sLog("sLoadBMP() bad header size %d: %s\n", sInt(headerSize), name);
    return false;
  }
  if (planes != 1 || compression != 0) {
    sLog("sLoadBMP() unsupported bitmap (planes %d, compression %d): %s\n", planes, sInt(compression), name);
    return false;
  }
  if (colours == 0 && bits == 8) colours = 256;
  if (colours == 0 && bits == 4) colours = 16;

  // The offset if the pixels directly follow the palette, for example 14 + 40 + 4 * 256 = 1078 at
  // 8 bits. A mismatch is just logged: the file's own offset is used, and the range check further
  // down decides.
  sS64 expected = 14 + headerSize + 4 * colours;
  if (dataOffset == expected + 1024) {
    if (bits == 24) sLog("24Bit bmp with palette and corrupt header: %s\n", name);
    if (bits == 8) sLog("8Bit bmp with corrupt header: %s\n", name);
  } else if (dataOffset != expected) {
    sLog("strange bitmap format: %s\n", name);
  }
  // A depth this reader does not know is the file's fault, not the program's: refused like any other.
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) {
    sLog("sLoadBMP() unknown depth %d in file %s\n", bits, name);
    return false;
  }

  // A negative height marks rows stored from the top down.
  sBool topDown = height < 0;
  // Negates down to -32768 only. Anything lower, including the smallest int, whose negation would
  // overflow, stays negative and fails the size check below.
  if (topDown && height > -kMaxSide - 1) height = -height;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || sS64(width) * height > kMaxPixels) {
    sLog("sLoadBMP() bad size %d x %d: %s\n", width, height, name);
    return false;
  }
  // Rows are padded to a multiple of 4 bytes. At 24 bits and width 5 there are 120 bits, (120 +
  // 31) / 32 = 4 words, so 16 bytes.
  sS64 rowSize = ((sS64(width) * bits + 31) / 32) * 4;
  // The last row may lack its padding at the end of the file, so just its pixel bytes are
  // required: 15 rather than 16 in the example above.
  sS64 lastRow = (sS64(width) * bits + 7) / 8;
  if (dataOffset < 14 || dataOffset + rowSize * (height - 1) + lastRow > size) {
    sLog("sLoadBMP() pixel data outside the file: %s\n", name);
    return false;
  }

  if (bits == 24) {
    CreateSingle(bitmap, sBF_ARGB8888, width, height);
  } else {
    sInt entries = 1 << bits;
    // A palette shorter than the depth allows is read as far as it goes; a count above 1 << bits
    // is cut to what the indices can reach.
    if (colours != 0 && colours < entries) entries = sInt(colours);
    sS64 paletteAt = 14 + headerSize;
    // This is the last check that can fail and it precedes CreateSingle, so a refused file leaves
    // the bitmap as it was.
    if (paletteAt + 4 * sS64(entries) > size) {
      sLog("sLoadBMP() palette outside the file: %s\n", name);
      return false;
    }
    CreateSingle(bitmap, sBF_INDEX8, width, height);
    // Pixels may use indices beyond a short palette; they come out opaque black instead of keeping
    // an old colour.
    for (sInt i = 0; i < 256; i++) bitmap->Palette[i] = 0xFF000000u;
    for (sInt i = 0; i < entries; i++) {
      // Entries are stored blue, green, red and a fourth byte, which is ignored in favour of full
      // alpha.
      const sU8* e = data + paletteAt + 4 * i;
      bitmap->Palette[i] = 0xFF000000u | sU32(e[2]) << 16 | sU32(e[1]) << 8 | e[0];
    }
  }

  for (sInt y = 0; y < height; y++) {
    const sU8* row = data + dataOffset + rowSize * y;
    // Rows normally run from the bottom up, so file row 0 lands in the last bitmap row.
    sInt dy = topDown ? y : height - 1 - y;
    sU8* out = bitmap->Pixels + dy * bitmap->Pitch;
    for (sInt x = 0; x < width; x++) {
      switch (bits) {
        case 1:
          // The leftmost pixel is the top bit: x = 10 reads row[1] and shifts by 7 - 2 = 5.
          out[x] = sU8((row[x >> 3] >> (7 - (x & 7))) & 1);
          break;
        case 4:
          // The even pixel of a pair sits in the high four bits.
          out[x] = sU8((x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4));
          break;
        case 8:
          out[x] = row[x];
          break;
        case 24:
          out[x * 4 + 0] = row[x * 3 + 0];
          out[x * 4 + 1] = row[x * 3 + 1];
          out[x * 4 + 2] = row[x * 3 + 2];
          out[x * 4 + 3] = 255;
          break;
      }
    }
  }
  return true;
}

sBool sLoadBMP(const sChar* name, sBitmap* bitmap) {
  FileImage file(name);
  if (!file.Data) return false;
  return sParseBMP(file.Data, file.Size, name, bitmap);
}

// Writes 24-bit or 8-bit uncompressed files. Alpha is dropped from the 32-bit formats, and a
// format outside the two lists ends in sFatal.
sBool sSaveBitmap(sBitmap* bitmap, const sChar* name) {
  sInt f = bitmap->Format;
  sInt bits = 0, paletteCount = 0;
  if (f == sBF_ARGB8888 || f == sBF_ABGR8888 || f == sBF_RGB888) {
    bits = 24;
  } else if (f == sBF_INDEX8 || f == sBF_A8 || f == sBF_I8) {
    bits = 8;
    paletteCount = 256;
  } else {
    sFatal("sSaveBitmap() can not save format %d as .BMP", f);
  }
  const sInt w = bitmap->Width, h = bitmap->Height;
  const sInt rowSize = ((w * bits + 31) / 32) * 4;
  const sInt offset = 54 + 4 * paletteCount;
  const sInt fileSize = offset + rowSize * h;

  std::vector<sU8> out;
  out.reserve(size_t(fileSize));
  out.push_back('B');
  out.push_back('M');
  PutLe32(out, sU32(fileSize));
  PutLe16(out, 0);
  PutLe16(out, 0);
  PutLe32(out, sU32(offset));
  PutLe32(out, 40);
  PutLe32(out, sU32(w));
  PutLe32(out, sU32(h));
  PutLe16(out, 1);
  PutLe16(out, sU32(bits));
  PutLe32(out, 0);
  PutLe32(out, 0);
  PutLe32(out, 0);
  PutLe32(out, 0);
  PutLe32(out, sU32(paletteCount));
  PutLe32(out, 0);
  for (sInt i = 0; i < paletteCount; i++) {
    // A8 and I8 have no palette of their own here, so a grey ramp is written: i = 0x80 gives
    // 0x808080.
    sU32 c = (f == sBF_INDEX8) ? bitmap->Palette[i] : sU32(i * 0x010101);
    out.push_back(sU8(c));
    out.push_back(sU8(c >> 8));
    out.push_back(sU8(c >> 16));
    out.push_back(0);
  }
  // The height is written as positive, which means bottom row first.
  for (sInt y = h - 1; y >= 0; y--) {
    const sU8* row = bitmap->Pixels + y * bitmap->Pitch;
    // Padding is counted from the row's start, since the 54-byte header leaves the total length
    // off a 4-byte boundary.
    sInt start = sInt(out.size());
    for (sInt x = 0; x < w; x++) {
      if (f == sBF_ARGB8888) {
        out.insert(out.end(), {row[x * 4], row[x * 4 + 1], row[x * 4 + 2]});
      } else if (f == sBF_ABGR8888) {
        out.insert(out.end(), {row[x * 4 + 2], row[x * 4 + 1], row[x * 4]});
      } else if (f == sBF_RGB888) {
        out.insert(out.end(), {row[x * 3 + 2], row[x * 3 + 1], row[x * 3]});
      } else {
        out.push_back(row[x]);
      }
    }
    while (sInt(out.size()) - start < rowSize) out.push_back(0);
  }
  sVERIFY(sInt(out.size()) == fileSize);
  return SaveWhole(name, out);
}

// ---- .pic ----

namespace {

// Does not return, so the checks that call it need no error path after them.
[[noreturn]] void PicError(const sChar* name) {
  sFatal("sLoadBitmap() Error while loading .PIC, pic not compressed ?! use photoshop! %s", name);
}

struct PicReader {
  // Pos and End point into the caller's buffer, which must outlive the reader.
  const sU8* Pos;
  const sU8* End;
  const sChar* Name;
  // Compares the bytes left with the bytes wanted, so no pointer beyond the buffer is formed. The
  // read helpers call it before touching data.
  void Need(sInt bytes) const {
    if (End - Pos < bytes) PicError(Name);
  }
};

}  // namespace

namespace {

sU32 sPicReadU32(PicReader& r) {
  r.Need(4);
  sU32 v = sU32(r.Pos[0]) << 24 | sU32(r.Pos[1]) << 16 | sU32(r.Pos[2]) << 8 | r.Pos[3];
  r.Pos += 4;
  return v;
}
sU32 sPicReadU16(PicReader& r) {
  r.Need(2);
  sU32 v = sU32(r.Pos[0]) << 8 | r.Pos[1];
  r.Pos += 2;
  return v;
}
sU32 sPicReadU8(PicReader& r) {
  r.Need(1);
  return *r.Pos++;
}
sF32 sPicReadFloat(PicReader& r) {
  sU32 bits = sPicReadU32(r);
  sF32 f;
  sMemCopy(&f, &bits, 4);
  return f;
}
void sPicSkip(PicReader& r, sInt bytes) {
  r.Need(bytes);
  r.Pos += bytes;
}

// One row of one run-length coded channel group: `channels` bytes per pixel into out (4 bytes per pixel) at
// the byte offsets given.
void PicReadRleRow(PicReader& r, sU8* out, sInt width, sInt channels, const sInt* offsets) {
  sInt x = 0;
  while (x < width) {
    sU32 c = sPicReadU8(r);
    sU8 px[3];
    // Codes 0 to 127 introduce c + 1 separate pixels: c = 2 is followed by three pixels of
    // `channels` bytes.
    if (c < 128) {
      sInt n = sInt(c) + 1;
      if (x + n > width) PicError(r.Name);
      for (sInt i = 0; i < n; i++, x++)
        for (sInt k = 0; k < channels; k++) out[x * 4 + offsets[k]] = sU8(sPicReadU8(r));
    } else {
      // Codes above 128 repeat one pixel c - 127 times, from 2 for 129 to 128 for 255. Code 128 is
      // followed by a 16-bit count for longer runs. A count of 0 writes nothing but still consumes
      // bytes, so the loop cannot spin forever.
      sInt n = (c == 128) ? sInt(sPicReadU16(r)) : sInt(c) - 127;
      // Runs may not cross the end of a row; checking before the writes keeps them inside it.
      if (x + n > width) PicError(r.Name);
      for (sInt k = 0; k < channels; k++) px[k] = sU8(sPicReadU8(r));
      for (sInt i = 0; i < n; i++, x++)
        for (sInt k = 0; k < channels; k++) out[x * 4 + offsets[k]] = px[k];
    }
  }
}

}  // namespace

sBool sParsePIC(const sU8* data, sInt size, const sChar* name, sBitmap* bitmap) {
  PicReader r{data, data + size, name};
  if (sPicReadU32(r) != 0x5380F634u) PicError(name);
  sPicReadFloat(r);
  sPicSkip(r, 80);
  if (sPicReadU32(r) != 0x50494354u) PicError(name);  // "PICT"
  sInt width = sInt(sPicReadU16(r));
  sInt height = sInt(sPicReadU16(r));
  // Passes over the ratio and two 16-bit fields, which sSavePIC writes as 1.0, 3 and 0.
  sPicSkip(r, 8);
  if (width == 0 || height == 0) PicError(name);

  // Separate declarators are evaluated left to right, so the four bytes are read in file order.
  // Passing these reads as arguments of one call would lose that guarantee.
  sU32 chained = sPicReadU8(r), size0 = sPicReadU8(r), type0 = sPicReadU8(r), mask0 = sPicReadU8(r);
  if (size0 != 8 || mask0 != 0xE0) PicError(name);
  sBool alpha = false;
  if (chained) {
    sU32 chained1 = sPicReadU8(r), size1 = sPicReadU8(r), type1 = sPicReadU8(r), mask1 = sPicReadU8(r);
    // At most one further packet is accepted, and it must carry 8-bit alpha (mask 0x10).
    if (chained1 != 0 || size1 != 8 || mask1 != 0x10 || (type0 == 2 && type1 != 2)) PicError(name);
    alpha = true;
  }
  // The pixels must be able to come from the rest of the file before anything is allocated: 3 or 4 bytes
  // per pixel uncompressed, at least one run (4 bytes) per row and channel group run-length coded.
  sS64 left = r.End - r.Pos, pixels = sS64(width) * height;
  // The shortest coded row is one count byte plus three colour bytes, and alpha adds a count byte
  // and a value, hence 4 or 6. A 100-row image with alpha needs at least 600 bytes.
  if (pixels > (1 << 26) || (type0 == 2 ? sS64(height) * (alpha ? 6 : 4) > left : pixels * (alpha ? 4 : 3) > left))
    PicError(name);
  CreateSingle(bitmap, sBF_ARGB8888, width, height);

  const sInt rgb[3] = {2, 1, 0};  // red, green, blue into memory order blue, green, red, alpha
  const sInt a[1] = {3};
  for (sInt y = 0; y < height; y++) {
    sU8* out = bitmap->Pixels + y * bitmap->Pitch;
    if (type0 == 2) {
      PicReadRleRow(r, out, width, 3, rgb);
      for (sInt x = 0; x < width; x++) out[x * 4 + 3] = 255;
      if (alpha) PicReadRleRow(r, out, width, 1, a);
    } else {
      r.Need(width * 3);
      for (sInt x = 0; x < width; x++)
        for (sInt k = 0; k < 3; k++) out[x * 4 + rgb[k]] = sU8(sPicReadU8(r));
      // Uncompressed rows hold the colours of the whole row first and its alpha bytes after them,
      // so this cannot be merged into the loop above.
      for (sInt x = 0; x < width; x++) out[x * 4 + 3] = alpha ? sU8(sPicReadU8(r)) : 255;
    }
  }
  return true;
}

sBool sLoadPIC(const sChar* name, sBitmap* bitmap) {
  FileImage file(name);
  if (!file.Data) {
    sLog("could not load .PIC bitmap %s", name);
    return false;
  }
  return sParsePIC(file.Data, file.Size, name, bitmap);
}

// Writes uncompressed rows, colours then alpha, in the layout sParsePIC reads. The fixed part is
// 104 header bytes plus two 4-byte channel packets, the 112 checked at the end.
sBool sSavePIC(sBitmap* bitmap, const sChar* name) {
  sVERIFY(bitmap->Format == sBF_ARGB8888);
  const sInt w = bitmap->Width, h = bitmap->Height;
  std::vector<sU8> out;
  out.reserve(size_t(112 + 4 * w * h));
  PutBe32(out, 0x5380F634u);
  out.insert(out.end(), {0x40, 0x6C, 0xAE, 0x14});  // version 3.71
  const sChar comment[] = "saved on mars";
  // The comment field is always 80 bytes: 13 characters without the terminator, then 67 zeros.
  for (sInt i = 0; i < 80; i++) out.push_back(i < sInt(sizeof(comment)) - 1 ? sU8(comment[i]) : 0);
  PutBe32(out, 0x50494354u);
  PutBe16(out, sU32(w));
  PutBe16(out, sU32(h));
  PutBe32(out, 0x3F800000u);  // ratio 1.0
  PutBe16(out, 3);
  PutBe16(out, 0);
  // The first packet is marked as chained and holds red, green and blue; the second ends the chain
  // and holds alpha. Both have type 0, uncompressed.
  out.insert(out.end(), {1, 8, 0, 0xE0, 0, 8, 0, 0x10});
  for (sInt y = 0; y < h; y++) {
    const sU8* row = bitmap->Pixels + y * bitmap->Pitch;
    for (sInt x = 0; x < w; x++) out.insert(out.end(), {row[x * 4 + 2], row[x * 4 + 1], row[x * 4]});
    for (sInt x = 0; x < w; x++) out.push_back(row[x * 4 + 3]);
  }
  sVERIFY(sInt(out.size()) == 112 + 4 * w * h);
  return SaveWhole(name, out);
}

// ---- by extension ----

sBool sLoadBitmap(sBitmap* bitmap, const sChar* name) {
  const sChar* ext = Extension(name);
  if (!ext || ext[0] != '.') {
    sLog("sLoadBitmp() no file format in filename <%s>\n", name);
    return false;
  }
  if (sStrICmp(ext, ".bmp") == 0) return sLoadBMP(name, bitmap);
  if (sStrICmp(ext, ".pic") == 0) return sLoadPIC(name, bitmap);
  if (sStrICmp(ext, ".scl") == 0) {
    FileImage file(name);
    if (!file.Data) sFatal("sLoadBitmap(): could not load <%s>\n", name);
    sStream s(static_cast<const void*>(file.Data), file.Size);
    // Peeking leaves the stream at its start, so the broker below still sees the whole file when
    // this is not a bare bitmap.
    if (s.PeekU32() == sCID_BMAP) {
      s.ReadU32();
      // The order matters: the end marker is read only after the bitmap was read successfully, and
      // Ok() comes last to cover both reads.
      sBool ok = bitmap->Read(s) && s.ReadU32() == sBITMAP_BAREEND && s.Ok();
      return ok;
    }
    sVERIFY(sTheBroker);
    // Loading counts as successful only if the root object returned is the bitmap passed in.
    return sTheBroker->Load(s, bitmap) == bitmap;
  }
  sLog("sLoadBitmp() unknown file format <%s>\n", ext);
  return false;
}

sBool sBitmap::Save(const sChar* name) {
  // A pending PS2 swizzle is done first, so whichever format follows stores the swizzled data.
  // This changes the bitmap itself.
  if ((Flags & sBMF_PS2WANT) && !(Flags & sBMF_PS2DONE)) {
    sLog("sBitmap::Write SwizzlePS2\n");
    SwizzlePS2();
  }
  const sChar* ext = Extension(name);
  if (!ext) sFatal("sLoadBitmp() unknown format %s", name);
  if (sStrICmp(ext, ".bmp") == 0) return sSaveBitmap(this, name);
  if (sStrICmp(ext, ".pic") == 0) return sSavePIC(this, name);
  if (sStrICmp(ext, ".scl") == 0) {
    // The object file with this bitmap as its root, in a buffer of the data size plus 4096 bytes.
    sVERIFY(sTheBroker);
    std::vector<sU8> buffer(size_t(DataSize) + 4096);
    sStream s(static_cast<void*>(buffer.data()), sInt(buffer.size()));
    if (!sTheBroker->Save(s, this)) return false;
    // Cuts the buffer to the bytes written, so the spare room does not reach the file.
    buffer.resize(size_t(s.Pos()));
    return SaveWhole(name, buffer);
  }
  if (sStrICmp(ext, ".raw") == 0) {
    std::vector<sU8> out(Pixels, Pixels + DataSize);
    // There is no header: the file is the pixel data as stored, followed for indexed formats by
    // 256 palette entries, 1024 bytes.
    if (Format == sBF_INDEX8 || Format == sBF_INDEX4) {
      for (sInt i = 0; i < 256; i++) PutLe32(out, Palette[i]);
    }
    return SaveWhole(name, out);
  }
  sFatal("sLoadBitmp() unknown format %s", ext);
}
