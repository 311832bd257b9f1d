// DXT1, DXT3 and DXT5 block compression: decoder and the deterministic encoder.
//
// Works on plain ARGB8888 pixels (0xAARRGGBB words) and block arrays. A level of w x h pixels has (w / 4) x
// (h / 4) blocks row by row; levels follow each other, each half the size of the one before. DXT1 blocks are
// 8 bytes (colour part); DXT3 and DXT5 blocks are 16 bytes, the alpha part first.
//
// sBitmap::DecodeDXT (source) is sDxtDecode (Pixels, source->Pixels, Width, Height, MipCount, source->Format);
// sBitmap::CompressDXT (source, format, one-bit alpha) is sDxtCompress (Pixels, source->Pixels, Width, Height,
// MipCount, format, one-bit alpha). Both take the level sizes from the top level and halve them.
#pragma once

#include "base/_types.hpp"

// The bitmap format identifiers of the three block formats.
constexpr sInt sDXT_FORMAT_DXT1 = 12;
constexpr sInt sDXT_FORMAT_DXT3 = 13;
constexpr sInt sDXT_FORMAT_DXT5 = 14;

// Bytes per block of a DXT format (8 for DXT1, 16 for DXT3 and DXT5); the format must be one of the three.
sInt sDxtBlockBytes(sInt format);

// ---- decoding ----
// Each block decoder writes 4 rows of 4 pixels; rows are `pitch` pixels apart.

// The colour part (8 bytes): all four channels. With c0 <= c1 the fourth colour is transparent black.
void sDxtDecodeColor(sU32* out, sInt pitch, const sU8* block);
// The DXT3 alpha part (8 bytes): replaces the alpha bytes.
void sDxtDecodeAlpha4(sU32* out, sInt pitch, const sU8* block);
// The DXT5 alpha part (8 bytes): replaces the alpha bytes.
void sDxtDecodeAlpha8(sU32* out, sInt pitch, const sU8* block);

// Decodes `levels` levels of a DXT image into ARGB8888 levels of the same sizes. Width and height must be
// multiples of 4 (assertion), and so must every level decoded.
void sDxtDecode(sU32* dst, const sU8* src, sInt width, sInt height, sInt levels, sInt format);

// ---- encoding ----
// Endpoints e0 and e1 are 0x00RRGGBB colours with channels as the decoder expands RGB565; `block` is the 16
// pixels of a block, row by row, reduced to RGB565 precision and expanded the same way (bit 31 set on the
// pixels that stay opaque in a transparent block).

// Error of the three-colour palette (e0, e1, their average): the sum over the pixels of the smallest
// squared distance.
sInt sDxtBlockError(const sU32* block, sU32 e0, sU32 e1);
// Error of the four-colour palette (e0, e1 and the two thirds).
sInt sDxtBlockError2(const sU32* block, sU32 e0, sU32 e1);
// Writes the 8-byte colour part of an opaque block: c0 > c1 (c1 = 0 when they are equal), nearest indices.
void sDxtEncodeBlock(sU8* out, const sU32* pixels, sU32 e0, sU32 e1);
// The colour part of a block with transparent pixels (alpha below 128): c0 <= c1, those pixels index 3.
void sDxtEncodeBlockAlpha(sU8* out, const sU32* pixels, sU32 e0, sU32 e1);

// Encodes one block of 16 ARGB8888 pixels (row by row) into `out` (sDxtBlockBytes (format) bytes). One-bit
// alpha applies to DXT1 only: a pixel with alpha below 128 makes the block transparent.
void sDxtCompressBlock(sU8* out, const sU32* pixels, sInt format, sBool oneBitAlpha);

// Encodes `levels` ARGB8888 levels (each row width pixels, no padding) into DXT blocks; logs "compress init ",
// "%d " before each level and "compress exit ". Every level's size must be a multiple of 4 (assertion).
void sDxtCompress(sU8* dst, const sU32* src, sInt width, sInt height, sInt levels, sInt format, sBool oneBitAlpha);
