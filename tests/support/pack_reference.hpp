// The packfile decoders as first written (bit by bit), kept as the reference that the fast decoders in
// base/_pack.cpp must match byte for byte and result for result, on any input (tests and the fuzz target).
#pragma once

#include "base/_pack.hpp"

namespace lark_ref {

// Decoder for a bit stream with whole bytes mixed in: a 0 bit announces a literal byte, a 1 bit a
// copy from earlier output, given by a length and an offset.
class BitUnpacker {
 public:
  BitUnpacker(const sU8* packed, sU8* dest, sInt packedSize, sInt unpackedSize);
  sBool Run();
  sInt Produced() const { return sInt(Out - OutStart); }
  sInt GetBit();
  sBool GetLength(sU64& value);
  sBool GetOffset(sU64& value);
  const sU8* In;
  const sU8* InEnd;
  sU8* Out;
  sU8* OutStart;
  const sU8* Src;
  sInt Remaining;
  // Bytes of the current match still to be copied from Src; Run sets it and UnpackBlock works it
  // off on the next turn of the loop.
  sU64 Pending;
  sBool Stored;
  sInt LastOp;
  // Unread bits, lowest first, below a marker bit of 1. A value of 0 or 1 means that no bits are
  // left.
  sU32 BitBuffer;
};

class RangeUnpacker {
 public:
  enum Status { END_MARKER, OUTPUT_FULL, INPUT_END, BAD_DISTANCE };
  RangeUnpacker(sInt packedSize, sInt destSize) : PackedSize(packedSize), DestSize(destSize) {}
  sInt Run(sU8* dest, const sU8* packed);
  Status Result() const { return Stat; }
  sInt PackedSize;
  sInt DestSize;
  Status Stat = INPUT_END;
};

namespace ref_detail {
// Bound on the place value in the length and offset codes, so that an endless chain of
// continuation bits cannot overflow the 64-bit value.
constexpr sU64 kCodeLimit = sU64(1) << 40;
}  // namespace ref_detail

inline BitUnpacker::BitUnpacker(const sU8* packed, sU8* dest, sInt packedSize, sInt unpackedSize)
    : In(packed),
      InEnd(packed + (packedSize > 0 ? packedSize : 0)),
      Out(dest),
      OutStart(dest),
      Src(packed),
      Remaining(unpackedSize > 0 ? unpackedSize : 0),
      Pending(0),
      Stored(packedSize == unpackedSize),
      LastOp(0),
      BitBuffer(0) {}

inline sInt BitUnpacker::GetBit() {
  if (BitBuffer > 1) {
    sInt bit = sInt(BitBuffer & 1);
    BitBuffer >>= 1;
    return bit;
  }
  if (In == InEnd) return -1;
  sU32 byte = *In++;
  // Example: byte 0xB2 returns its lowest bit 0 and leaves 0x59 | 0x80 = 0xD9. Seven more calls
  // shift the marker down to 1, and the next one loads a new byte.
  BitBuffer = (byte >> 1) | 0x80;
  return sInt(byte & 1);
}

// Base-4 digits, lowest first, each followed by a continuation bit. Bits 1 0 1, then 1 0 0, give 1
// + 4 = 5, which Run turns into a length of 7.
inline sBool BitUnpacker::GetLength(sU64& value) {
  value = 0;
  sU64 weight = 1;
  for (;;) {
    sInt a = GetBit();
    sInt b = GetBit();
    sInt more = GetBit();
    // GetBit returns -1 at the end of the input, and the OR is negative as soon as one of the
    // three is.
    if ((a | b | more) < 0 || weight > ref_detail::kCodeLimit) return false;
    value += sU64(a) * weight + sU64(b) * 2 * weight;
    weight *= 4;
    if (!more) return true;
  }
}

// Groups of two, three and then four bits, each followed by a continuation flag. Bits 1 1, flag 1,
// bits 0 1 0, flag 0 give 3 + 8 = 11.
inline sBool BitUnpacker::GetOffset(sU64& value) {
  sInt b0 = GetBit(), b1 = GetBit(), flag = GetBit();
  if ((b0 | b1 | flag) < 0) return false;
  value = sU64(b0) | sU64(b1) << 1;
  if (!flag) return true;
  sInt b2 = GetBit(), b3 = GetBit(), b4 = GetBit();
  flag = GetBit();
  if ((b2 | b3 | b4 | flag) < 0) return false;
  value |= sU64(b2) << 2 | sU64(b3) << 3 | sU64(b4) << 4;
  sU64 weight = 32;
  while (flag) {
    for (sInt i = 0; i < 4; i++) {
      sInt bit = GetBit();
      if (bit < 0 || weight > ref_detail::kCodeLimit) return false;
      value += sU64(bit) * weight;
      weight *= 2;
    }
    flag = GetBit();
    if (flag < 0) return false;
  }
  return true;
}

// Copies the pending match, cut to the room left, and tells whether the output is full. After a
// literal nothing is pending and only that test remains.
inline sBool UnpackBlock(BitUnpacker& u) {
  sU64 n = u.Pending < sU64(u.Remaining) ? u.Pending : sU64(u.Remaining);
  sU8* out = u.Out;
  const sU8* src = u.Src;
  for (sU64 i = 0; i < n; i++) out[i] = src[i];  // the source lies at least n bytes behind: no overlap
  u.Out += n;
  u.Src += n;
  u.Pending -= n;
  u.Remaining -= sInt(n);
  return u.Remaining == 0;
}

inline sBool BitUnpacker::Run() {
  // Equal packed and unpacked sizes mark data stored without packing.
  if (Stored) {
    sMemCopy(Out, In, Remaining);
    Out += Remaining;
    Remaining = 0;
    return true;
  }
  for (;;) {
    if (UnpackBlock(*this)) return true;
    sInt bit = GetBit();
    if (bit < 0) return false;
    if (bit == 0) {  // a literal: one byte from the input
      if (In == InEnd) return false;
      *Out++ = *In++;
      Remaining--;
      LastOp = 1;
    } else {
      sU64 length, offset;
      if (!GetLength(length) || !GetOffset(offset)) return false;
      length += 2;
      // The offset counts from a full match length back, so the source ends at or before Out.
      sU64 back = length + offset;
      if (back > sU64(Out - OutStart)) return false;  // would read before the output
      Src = Out - back;
      Pending = length;
      LastOp = 2;
    }
  }
}

// The size is only read here, whereas UnpackRange also writes it.
inline sBool UnpackBits(const sU8* packed, sU8* dest, sInt packedSize, sInt* unpackedSize) {
  if (!unpackedSize || packedSize < 0 || *unpackedSize < 0) return false;
  BitUnpacker u(packed, dest, packedSize, *unpackedSize);
  return u.Run();
}



namespace ref_detail {

struct RangeDecoder {
  const sU8* In;
  const sU8* InEnd;
  sU32 Code;
  sU32 Range;
  // Once set, it stays set: In and Range no longer change, so each later Bit call returns 0 and
  // the callers' loops end.
  sBool Starved;

  // One bit with probability p; literal bits adapt with shift 4, all others with shift 5.
  template <bool Literal>
  inline sU32 Bit(sU16& p) {
    if (Range < (1u << 24)) {
      if (In == InEnd) {
        Starved = true;
        return 0;
      }
      Code = (Code << 8) | *In++;
      Range <<= 8;
    }
    // Splits the range in proportion to p, out of 2048. With the starting Range and p = 1024 the
    // bound is 0x7FFFFC00, about half; a Code below it means 0.
    sU32 bound = (Range >> 11) * p;
    if (Code < bound) {
      Range = bound;
      p = sRangeAdapt<Literal>(p, 0);
      return 0;
    }
    Code -= bound;
    Range -= bound;
    p = sRangeAdapt<Literal>(p, 1);
    return 1;
  }

  // Each round reads a continuation bit and a value bit, appended behind a leading 1. Value bits 0
  // and 1 give 1, 2, 5. The mask keeps the context within 256 probabilities.
  sU32 Gamma(sU16* probs, sInt base) {
    sU32 value = 1, ctx = 1;
    sU32 more;
    do {
      more = Bit<false>(probs[base + ctx]);
      ctx = (2 * ctx + more) & 255;
      sU32 b = Bit<false>(probs[base + ctx]);
      ctx = (2 * ctx + b) & 255;
      value = 2 * value + b;
    } while (more && !Starved);
    return value;
  }

  sU32 Tree4(sU16* probs, sInt base) {
    sU32 node = 1;
    for (sInt i = 0; i < 4; i++) node = 2 * node + Bit<false>(probs[base + node]);
    // Four bits take node from 1 to 16..31, highest bit first, so the result is 0..15.
    return node - 16;
  }
};

}  // namespace ref_detail

inline sInt RangeUnpacker::Run(sU8* dest, const sU8* packed) {
  sU8* out = dest;
  sU8* outEnd = dest + (DestSize > 0 ? DestSize : 0);
  if (PackedSize < 4) {
    Stat = INPUT_END;
    return 0;
  }
  if (out == outEnd) {
    Stat = OUTPUT_FULL;
    return 0;
  }
  ref_detail::RangeDecoder rc;
  rc.In = packed + 4;
  rc.InEnd = packed + PackedSize;
  rc.Code = sU32(packed[0]) << 24 | sU32(packed[1]) << 16 | sU32(packed[2]) << 8 | sU32(packed[3]);
  rc.Range = 0xFFFFFFFFu;
  rc.Starved = false;

  sU16 probs[sRANGE_PROBS];
  for (sInt i = 0; i < sRANGE_PROBS; i++) probs[i] = 1024;

  sU32 prevMatch = 0;
  sU64 lastDist = 0;
  sU32 isMatch = 0;  // the first token is a literal
  for (;;) {
    if (!isMatch) {
      sU32 node = 1;
      for (sInt i = 0; i < 8; i++) node = 2 * node + rc.Bit<true>(probs[sRANGE_LITERAL + node]);
      if (rc.Starved) break;
      *out++ = sU8(node - 256);
      prevMatch = 0;
    } else {
      sU64 extra = 0;
      sU64 dist;
      // Directly after a match the repeat bit is not read and a new distance always follows. A
      // repeat before any match yields distance 0 and ends as BAD_DISTANCE.
      sU32 repeat = prevMatch ? 0 : rc.Bit<false>(probs[sRANGE_REPEAT]);
      if (repeat) {
        dist = lastDist;
      } else {
        sU32 cls = rc.Gamma(probs, sRANGE_DISTCLASS);
        if (rc.Starved) break;
        // Gamma starts from 1, so 0 appears only when that 1 has been shifted out of the 32 bits,
        // as after 32 rounds with value bits of 0.
        if (cls == 0) {
          Stat = END_MARKER;
          return sInt(out - dest);
        }
        sU32 low = rc.Tree4(probs, cls == 2 ? sRANGE_LOWBITS_CLASS2 : sRANGE_LOWBITS);
        // Class 2 covers distances 1 to 16 and class 3 covers 17 to 32; class 5 with low 7 gives 3
        // * 16 + 8 = 56.
        sS64 d = (sS64(cls) - 2) * 16 + sS64(low) + 1;
        dist = d > 0 ? sU64(d) : 0;
        extra = sU64(dist >= 96) + sU64(dist >= 2048);
      }
      lastDist = dist;
      prevMatch = 1;
      sU64 length = sU64(rc.Gamma(probs, sRANGE_LENGTH)) + extra;
      // Tested before the distance, so that cut-off input is reported as INPUT_END.
      if (rc.Starved) break;
      if (dist == 0 || dist > sU64(out - dest)) {
        Stat = BAD_DISTANCE;
        return sInt(out - dest);
      }
      sU64 room = sU64(outEnd - out);
      if (length > room) length = room;
      const sU8* src = out - dist;
      // Must run forward byte by byte, since the distance may be shorter than the length: distance
      // 1 and length 5 repeat the last byte five times.
      for (sU64 i = 0; i < length; i++) out[i] = src[i];
      out += length;
    }
    // Comes before the next token bit is read, so full output counts as success even when the
    // input is used up.
    if (out == outEnd) {
      Stat = OUTPUT_FULL;
      return sInt(out - dest);
    }
    isMatch = rc.Bit<false>(probs[prevMatch]);
    if (rc.Starved) break;
  }
  Stat = INPUT_END;
  return sInt(out - dest);
}

// On entry the size is the room in dest. On return it is the number of bytes written, also when
// decoding failed.
inline sBool UnpackRange(const sU8* packed, sU8* dest, sInt packedSize, sInt* unpackedSize) {
  if (!unpackedSize) return false;
  RangeUnpacker u(packedSize, *unpackedSize);
  *unpackedSize = u.Run(dest, packed);
  return u.Result() == RangeUnpacker::END_MARKER || u.Result() == RangeUnpacker::OUTPUT_FULL;
}

}  // namespace lark_ref
