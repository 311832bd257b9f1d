// The 'b' and 'k' packfile decoders.
#include "base/_pack.hpp"

// ---- 'b': bit-stream LZ77 ----

namespace {
// Length and offset codes longer than this cannot address any real output; they mark corrupt data.
constexpr sU64 kCodeLimit = sU64(1) << 40;
}  // namespace

sBitUnpacker::sBitUnpacker(const sU8* packed, sU8* dest, sInt packedSize, sInt unpackedSize)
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

inline sInt sBitUnpacker::GetBit() {
  if (BitBuffer > 1) {
    sInt bit = sInt(BitBuffer & 1);
    BitBuffer >>= 1;
    return bit;
  }
  if (In == InEnd) return -1;
  sU32 byte = *In++;
  BitBuffer = (byte >> 1) | 0x80;
  return sInt(byte & 1);
}

sBool sBitUnpacker::GetLength(sU64& value) {
  value = 0;
  sU64 weight = 1;
  for (;;) {
    sInt a = GetBit();
    sInt b = GetBit();
    sInt more = GetBit();
    if ((a | b | more) < 0 || weight > kCodeLimit) return false;
    value += sU64(a) * weight + sU64(b) * 2 * weight;
    weight *= 4;
    if (!more) return true;
  }
}

sBool sBitUnpacker::GetOffset(sU64& value) {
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
      if (bit < 0 || weight > kCodeLimit) return false;
      value += sU64(bit) * weight;
      weight *= 2;
    }
    flag = GetBit();
    if (flag < 0) return false;
  }
  return true;
}

sBool sUnpackBlock(sBitUnpacker& u) {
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

sBool sBitUnpacker::Run() {
  if (Stored) {
    sMemCopy(Out, In, Remaining);
    Out += Remaining;
    Remaining = 0;
    return true;
  }
  for (;;) {
    if (sUnpackBlock(*this)) return true;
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
      sU64 back = length + offset;
      if (back > sU64(Out - OutStart)) return false;  // would read before the output
      Src = Out - back;
      Pending = length;
      LastOp = 2;
    }
  }
}

sBool sUnpackBits(const sU8* packed, sU8* dest, sInt packedSize, sInt* unpackedSize) {
  if (!unpackedSize || packedSize < 0 || *unpackedSize < 0) return false;
  sBitUnpacker u(packed, dest, packedSize, *unpackedSize);
  return u.Run();
}

// ---- 'k': LZ with an adaptive binary range coder ----

namespace {

struct RangeDecoder {
  const sU8* In;
  const sU8* InEnd;
  sU32 Code;
  sU32 Range;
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
    return node - 16;
  }
};

}  // namespace

sInt sRangeUnpacker::Run(sU8* dest, const sU8* packed) {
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
  RangeDecoder rc;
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
      sU32 repeat = prevMatch ? 0 : rc.Bit<false>(probs[sRANGE_REPEAT]);
      if (repeat) {
        dist = lastDist;
      } else {
        sU32 cls = rc.Gamma(probs, sRANGE_DISTCLASS);
        if (rc.Starved) break;
        if (cls == 0) {
          Stat = END_MARKER;
          return sInt(out - dest);
        }
        sU32 low = rc.Tree4(probs, cls == 2 ? sRANGE_LOWBITS_CLASS2 : sRANGE_LOWBITS);
        sS64 d = (sS64(cls) - 2) * 16 + sS64(low) + 1;
        dist = d > 0 ? sU64(d) : 0;
        extra = sU64(dist >= 96) + sU64(dist >= 2048);
      }
      lastDist = dist;
      prevMatch = 1;
      sU64 length = sU64(rc.Gamma(probs, sRANGE_LENGTH)) + extra;
      if (rc.Starved) break;
      if (dist == 0 || dist > sU64(out - dest)) {
        Stat = BAD_DISTANCE;
        return sInt(out - dest);
      }
      sU64 room = sU64(outEnd - out);
      if (length > room) length = room;
      const sU8* src = out - dist;
      for (sU64 i = 0; i < length; i++) out[i] = src[i];
      out += length;
    }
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

sBool sUnpackRange(const sU8* packed, sU8* dest, sInt packedSize, sInt* unpackedSize) {
  if (!unpackedSize) return false;
  sRangeUnpacker u(packedSize, *unpackedSize);
  *unpackedSize = u.Run(dest, packed);
  return u.Result() == sRangeUnpacker::END_MARKER || u.Result() == sRangeUnpacker::OUTPUT_FULL;
}

sBool sPackedSizePlausible(sU64 unpackedSize, sU64 packedSize) {
  return unpackedSize <= (sU64(64) << 20) || unpackedSize <= packedSize * 1024;
}
