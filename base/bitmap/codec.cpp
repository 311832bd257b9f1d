// The bitmap side of the DXT codec, the quantizers and the 'k' decoder.
#include "base/bitmap/codec.hpp"

#include "base/bitmap/dxt.hpp"
#include "base/_pack.hpp"
#include "base/bitmap/quant.hpp"

void sBitmap::DecodeDXT(sBitmap* source) {
  sVERIFY(Format == sBF_ARGB8888);
  sVERIFY(source->Format == sBF_DXT1 || source->Format == sBF_DXT3 || source->Format == sBF_DXT5);
  sVERIFY(source->Width == Width && source->Height == Height);
  sVERIFY((Width & 3) == 0 && (Height & 3) == 0);
  // Decodes only the levels both bitmaps have. Convert rebuilds the lower levels of the target
  // afterwards with BuildMips.
  sDxtDecode(reinterpret_cast<sU32*>(Pixels), source->Pixels, Width, Height, sMin(MipCount, source->MipCount),
             source->Format);
}

void sBitmap::CompressDXT(sBitmap* source, sInt format, sBool oneBitAlpha) {
  sVERIFY(source->Format == sBF_ARGB8888 && Format == format);
  sVERIFY(source->Width == Width && source->Height == Height);
  sVERIFY((Width & 3) == 0 && (Height & 3) == 0);
  // Each target level is compressed from the same level of the source, so the source's mips must
  // have been built before.
  sVERIFY(source->MipCount >= MipCount);
  sDxtCompress(Pixels, reinterpret_cast<const sU32*>(source->Pixels), Width, Height, MipCount, format, oneBitAlpha);
}

namespace {

// The quantizer works directly on the bitmap's buffers, so the target must already be created in
// its final layout.
sQuantTarget TargetOf(sBitmap* target) { return {target->Pixels, target->Palette, target->Format == sBF_INDEX4}; }

// Every level the target holds (the source has at least as many).
sQuantSource SourceOf(sBitmap* source, sBitmap* target) {
  sVERIFY(source->MipCount >= target->MipCount);
  return {reinterpret_cast<const sU32*>(source->Pixels), source->Width, source->Height, target->MipCount};
}

}  // namespace

void sBitmapQuantizeHextree(sBitmap* target, sBitmap* source, sInt colours) {
  sVERIFY(source->Format == sBF_ARGB8888);
  sVERIFY(target->Format == sBF_INDEX8 || target->Format == sBF_INDEX4);
  sVERIFY(source->Width == target->Width && source->Height == target->Height);
  sQuantizeHextree(TargetOf(target), SourceOf(source, target), colours);
}

// The target's format decides the number of colours, 256 or 16; the mode picks the method and the
// dithering. Only median cut and octree receive the dither flag: hextree logs a warning, the
// grey-to-alpha method and the neural one go without.
void sBitmapQuantizeByMode(sBitmap* target, sBitmap* source, sInt mode) {
  sVERIFY(target->Format == sBF_INDEX8 || target->Format == sBF_INDEX4);
  sInt colours = (target->Format == sBF_INDEX8) ? 256 : 16;
  sBool dither = (mode & sBCM_DITHERMASK) == sBCM_DITHER;
  switch (mode & sBCM_METHOD) {
    case sBCM_HEXTREE:
      if (mode & sBCM_DITHERMASK) sLog("WARNING: Dithering is not supported by hextree-quantization!\n");
      sBitmapQuantizeHextree(target, source, colours);
      return;
    case sBCM_ALPHAFROMGREY:
      target->QuantizeAlphaFromGrey(source, colours);
      return;
    case sBCM_MEDIANCUT:
      sQuantizeMedianCut(TargetOf(target), SourceOf(source, target), colours, dither);
      return;
    case sBCM_OCTREE:
      sQuantizeOctree(TargetOf(target), SourceOf(source, target), colours, dither);
      return;
    case sBCM_NEURAL:
      // The neural quantizer is used for 256 colours only. An INDEX4 target falls back to median
      // cut, and there the dither flag counts again.
      if (colours == 16) {
        sLog("WARNING: 16 colors are not supported by neural-quantization! Using median-cut instead.\n");
        sQuantizeMedianCut(TargetOf(target), SourceOf(source, target), colours, dither);
      } else {
        sQuantizeNeural(TargetOf(target), SourceOf(source, target), 1);
      }
      return;
  }
  // Any other method converts nothing.
}

sInt sBitmapUnpackK(const sU8* packed, sInt packedSize, sU8* dst, sInt dstSize) {
  // Goes in as the room in dst and is returned as the bytes produced. Failure gives -1, which no
  // expected size equals, so callers need just one comparison to catch both a bad stream and a
  // short one.
  sInt produced = dstSize;
  if (!sUnpackRange(packed, dst, packedSize, &produced)) return -1;
  return produced;
}
