// Decoders of the two packfile compressions: 'b' (bit-stream LZ77) and 'k' (LZ driven by an adaptive binary
// range coder). Both read nothing beyond the packed size, write nothing beyond the unpacked size, and never copy
// from before the start of the output: cut short or corrupt input stops decoding and is reported. Bytes after
// those produced may have been written (copies go 8 and 16 bytes at a time inside the destination).
#pragma once

#include "base/_types.hpp"

// State of the 'b' decoder.
class sBitUnpacker {
 public:
  sBitUnpacker(const sU8* packed, sU8* dest, sInt packedSize, sInt unpackedSize);
  // Decodes the whole stream; true when the full unpacked size was produced.
  sBool Run();
  // Bytes written to the destination so far.
  sInt Produced() const { return sInt(Out - OutStart); }

 private:
  friend sBool sUnpackBlock(sBitUnpacker& u);
  sInt GetBit();                 // 0 or 1; -1 when a further byte is needed and none is left
  sBool GetLength(sU64& value);  // false on input end or an absurd code
  sBool GetOffset(sU64& value);

  const sU8* In;
  const sU8* InEnd;
  sU8* Out;
  sU8* OutStart;
  const sU8* Src;  // copy source
  sInt Remaining;  // output bytes still to produce
  sU64 Pending;    // bytes still to copy from Src
  sBool Stored;
  sInt LastOp;  // 0 none, 1 literal, 2 match
  sU32 BitBuffer;
};

// Copies the pending bytes of the current token (as far as output remains).
sBool sUnpackBlock(sBitUnpacker& u);

// Decodes one 'b' entry of *unpackedSize bytes. True when the whole size was produced; false when the packed
// bytes ran out first or a match reached outside the output (the size is not changed).
sBool sUnpackBits(const sU8* packed, sU8* dest, sInt packedSize, sInt* unpackedSize);

// Layout of the 'k' probability table (the tool's encoder uses the same model).
constexpr sInt sRANGE_PROBS = 803;
constexpr sInt sRANGE_REPEAT = 2;           // repeat-distance flag; 0 and 1 are the match flags
constexpr sInt sRANGE_LOWBITS_CLASS2 = 3;   // 4-bit tree of the low distance bits for class 2
constexpr sInt sRANGE_LOWBITS = 19;         // the same for all other classes
constexpr sInt sRANGE_LITERAL = 35;         // 8-bit literal tree
constexpr sInt sRANGE_DISTCLASS = 291;      // gamma code of the distance class
constexpr sInt sRANGE_LENGTH = 547;         // gamma code of the length

// A probability (11-bit scale) after coding one bit; literal bits adapt faster.
template <bool Literal>
inline sU16 sRangeAdapt(sU16 p, sU32 bit) {
  if (!bit) return sU16(p + (Literal ? (p ^ 0x7F0) >> 4 : (p ^ 0x7E0) >> 5));
  return sU16(p - (Literal ? p >> 4 : p >> 5));
}

// The 'k' decoder.
class sRangeUnpacker {
 public:
  enum Status { END_MARKER, OUTPUT_FULL, INPUT_END, BAD_DISTANCE };
  sRangeUnpacker(sInt packedSize, sInt destSize) : PackedSize(packedSize), DestSize(destSize) {}
  // Decodes into dest (at most the destination size) and returns the number of bytes produced.
  sInt Run(sU8* dest, const sU8* packed);
  Status Result() const { return Stat; }

 private:
  sInt PackedSize;
  sInt DestSize;
  Status Stat = INPUT_END;
};

// Decodes one 'k' entry into a destination of *unpackedSize bytes and stores the number of bytes produced
// there. True when the stream ended cleanly (end marker or full destination); false when the packed bytes ran
// out or a distance reached before the start of the output.
sBool sUnpackRange(const sU8* packed, sU8* dest, sInt packedSize, sInt* unpackedSize);

// Whether packed data of packedSize bytes may claim unpackedSize bytes: at most 64 MB, or 1024 times the
// packed size. Readers check a claimed size with it before they allocate for it, so a few bytes of a file
// cannot make the game reserve gigabytes; real data never packs that tightly at those sizes.
sBool sPackedSizePlausible(sU64 unpackedSize, sU64 packedSize);
