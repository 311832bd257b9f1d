// Bitmap-level entry points of the DXT codec, the quantizers and the 'k' decoder (internal to the bitmap code).
#pragma once

#include "base/_bitmap.hpp"

// Quantizes an ARGB8888 source (all levels) into an INDEX8 or INDEX4 target by the method bits of `mode`.
void sBitmapQuantizeByMode(sBitmap* target, sBitmap* source, sInt mode);
// The hextree quantizer into an INDEX8 or INDEX4 target with the given number of colours.
void sBitmapQuantizeHextree(sBitmap* target, sBitmap* source, sInt colours);
// Unpacks one 'k' stream into at most dstSize bytes; returns the number of bytes produced.
sInt sBitmapUnpackK(const sU8* packed, sInt packedSize, sU8* dst, sInt dstSize);
