// The bitmap side of the DXT codec, the quantizers and the 'k' decoder.
#include "base/_bitmapcodec.hpp"

#include "base/_dxt.hpp"
#if __has_include("base/_quant.hpp")
#include "base/_quant.hpp"
// Checks formats, sizes and level counts of sBitmap objects, then hands their raw buffers to the
// codecs. The quantizer and the 'k' decoder are optional: a macro records that the header was
// found, and without it a hextree or 'k' call ends in sFatal at run time instead of breaking the
// build.
#define LARK_HAVE_QUANT 1
#endif
#if __has_include("base/_pack.hpp")
#include "base/_pack.hpp"
#define LARK_HAVE_UNPACK 1
#endif

void sBitmap::DecodeDXT(sBitmap* source) {
  sVERIFY(Format == sBF_ARGB8888);
  sVERIFY(source->Format == sBF_DXT1 || source->Format == sBF_DXT3 || source->Format == sBF_DXT5);
  sVERIFY(source->Width == Width && source->Height == Height);
  // DXT stores blocks of 4 x 4 pixels, so the top level must divide evenly into them.
  sVERIFY((Width & 3) == 0 && (Height & 3) == 0);
  // Decodes just the levels both bitmaps have; further levels of this bitmap keep their old
  // contents.
  sDxtDecode(reinterpret_cast<sU32*>(Pixels), source->Pixels, Width, Height, sMin(MipCount, source->MipCount),
             source->Format);
}

void sBitmap::CompressDXT(sBitmap* source, sInt format, sBool oneBitAlpha) {
  sVERIFY(source->Format == sBF_ARGB8888 && Format == format);
  sVERIFY(source->Width == Width && source->Height == Height);
  sVERIFY((Width & 3) == 0 && (Height & 3) == 0);
  // Unlike DecodeDXT, the target's MipCount alone sets how many levels are read, so a source with
  // fewer would be read past its end.
  sVERIFY(source->MipCount >= MipCount);
  sDxtCompress(Pixels, reinterpret_cast<const sU32*>(source->Pixels), Width, Height, MipCount, format, oneBitAlpha);
}

void sBitmapQuantizeHextree(sBitmap* target, sBitmap* source, sInt colours) {
  sVERIFY(source->Format == sBF_ARGB8888);
  sVERIFY(target->Format == sBF_INDEX8 || target->Format == sBF_INDEX4);
  (void)colours;
#ifdef LARK_HAVE_QUANT
#else
  sFatal("sQuantizeHextree: no quantizer in this build");
#endif
}

void sBitmapQuantizeByMode(sBitmap* target, sBitmap* source, sInt mode) {
  sVERIFY(target->Format == sBF_INDEX8 || target->Format == sBF_INDEX4);
  // As many colours as an index can address: 8 bits give 256, 4 bits give 16.
  sInt colours = (target->Format == sBF_INDEX8) ? 256 : 16;
  sBool dither = (mode & sBCM_DITHERMASK) == sBCM_DITHER;
  (void)dither;
  switch (mode & sBCM_METHOD) {
    case sBCM_HEXTREE:
      // Tests both dither bits, so 0x31 selects hextree (0x31 & 0x70 = 0x30) and still warns.
      if (mode & sBCM_DITHERMASK) sLog("WARNING: Dithering is not supported by hextree-quantization!\n");
      sBitmapQuantizeHextree(target, source, colours);
      return;
    case sBCM_ALPHAFROMGREY:
      target->QuantizeAlphaFromGrey(source, colours);
      return;
#ifdef LARK_HAVE_QUANT
#endif
  }
}

sInt sBitmapUnpackK(const sU8* packed, sInt packedSize, sU8* dst, sInt dstSize) {
#ifdef LARK_HAVE_UNPACK
  // Goes in as the room in dst and comes back as the bytes produced; -1 marks failure, since 0 is
  // a possible size.
  sInt produced = dstSize;
  if (!sUnpackRange(packed, dst, packedSize, &produced)) return -1;
  return produced;
#else
  (void)packed, (void)packedSize, (void)dst, (void)dstSize;
  sFatal("Uncompress: no 'k' decoder in this build");
#endif
}
