// Colour quantizers: octree, hextree (four channels), median cut and the neural network, with error
// diffusion for octree and median cut.
//
// They work on plain ARGB8888 pixels (0xAARRGGBB words). The source is an image with its mip levels, each
// level half the size of the one before, all contiguous without padding; every pixel of every level gets an
// index. The target receives 256 ARGB8888 palette entries (unused entries 0) and the indices of all levels:
// one byte per pixel, or with Index4 two pixels per byte, the even pixel in the low nibble.
//
// sBitmap wraps them for its INDEX8 and INDEX4 targets: sQuantizeHextree (target, source, colours) is
// sQuantizeHextree ({target->Pixels, target->Palette, target->Format == INDEX4},
// {source->Pixels, source->Width, source->Height, source->MipCount}, colours), and likewise for the others.
#pragma once

#include "base/_types.hpp"

struct sQuantSource {
  const sU32* Pixels;
  sInt Width, Height;  // of the top level
  sInt Levels;         // 1 or more; level l is (Width >> l) x (Height >> l)
};

struct sQuantTarget {
  sU8* Indices;     // one byte per pixel, or half a byte with Index4
  sU32* Palette;    // 256 entries, all written
  sBool Index4;
};

// Octree of red, green and blue (palette alpha 255); at least 16 colours (assertion), at most 256.
void sQuantizeOctree(const sQuantTarget& target, const sQuantSource& source, sInt colours, sBool dither);
// Hextree of alpha, red, green and blue; never dithers. At most 256 colours.
void sQuantizeHextree(const sQuantTarget& target, const sQuantSource& source, sInt colours);
// Median cut over the distinct colours (palette alpha 255), at most 256 colours.
void sQuantizeMedianCut(const sQuantTarget& target, const sQuantSource& source, sInt colours, sBool dither);
// The neural network (NeuQuant over blue, green, red and alpha): always 256 colours, so INDEX8 only
// (assertion). It learns from the top level; every `samplingFactor`-th pixel is a sample (1 = all).
void sQuantizeNeural(const sQuantTarget& target, const sQuantSource& source, sInt samplingFactor);

// The hextree's order of siblings tried for a missing child c when mapping (15 entries).
const sU8* sHextreePreference(sInt c);
