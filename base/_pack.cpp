// The 'b' and 'k' packfile decoders.
#include "base/_pack.hpp"

#include <cstddef>
#include <cstring>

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

namespace {

inline sU64 Load64(const sU8* p) {
  sU64 v;
  std::memcpy(&v, p, 8);
  return v;  // little-endian hosts only (x86-64, the target)
}

// Copies n bytes to dst from src, which ends at or before dst; writes nothing outside dst[0, n).
inline void CopyBehind(sU8* dst, const sU8* src, size_t n) {
  if (n >= 8) {
    if (n > 16) {
      std::memcpy(dst, src, n);
      return;
    }
    sU64 a, b;
    std::memcpy(&a, src, 8);
    std::memcpy(&b, src + n - 8, 8);
    std::memcpy(dst, &a, 8);
    std::memcpy(dst + n - 8, &b, 8);
  } else if (n >= 4) {
    sU32 a, b;
    std::memcpy(&a, src, 4);
    std::memcpy(&b, src + n - 4, 4);
    std::memcpy(dst, &a, 4);
    std::memcpy(dst + n - 4, &b, 4);
  } else {
    for (size_t i = 0; i < n; i++) dst[i] = src[i];
  }
}

// Continue bits of a length code (every third bit) for up to 8 groups, and of an offset code (bits 2 and 6,
// then every fifth) for up to 8 flags: 24 + 37 bits, inside a 64-bit window.
constexpr sU64 kLengthMore = 0x924924ull;
constexpr sU64 kOffsetMore = 0x1084210844ull;

}  // namespace

// The decoding loop keeps its state in locals. Literal flags are taken a run at a time from the current
// flag byte. A match is decoded from a 64-bit window of the flag bits left and the next eight input bytes
// (between a match's flag and its last code bit the stream holds only flag bytes), without branches: the
// first clear continue bit ends each code. Near the end of the input, or for codes too long for the window,
// the match is decoded bit by bit as before.
sBool sBitUnpacker::Run() {
  if (Stored) {
    sMemCopy(Out, In, Remaining);
    Out += Remaining;
    Remaining = 0;
    return true;
  }
  const sU8* in = In;
  const sU8* const inEnd = InEnd;
  sU8* out = Out;
  sU8* const outEnd = Out + Remaining;
  sU32 bits = BitBuffer > 1 ? BitBuffer : 1;  // flag bits left, above them a 1 (1: none left)
  sBool ok = false;
  for (;;) {
    if (out == outEnd) {
      ok = true;
      break;
    }
    if (bits == 1) {
      if (in == inEnd) break;
      bits = sU32(*in++) | 0x100u;
    }
    if (!(bits & 1)) {
      // A run of literals: as many as the flag byte has zero bits before its next one (at most 8).
      size_t run = size_t(__builtin_ctz(bits));
      if (outEnd - out >= 8 && inEnd - in >= 8) {  // copied 8 at a time; what passes the run comes again
        std::memcpy(out, in, 8);
        out += run;
        in += run;
        bits >>= run;
        continue;
      }
      size_t room = size_t(outEnd - out), left = size_t(inEnd - in);
      if (run > room) run = room;
      if (run > left) run = left;
      if (run == 0) break;  // a literal with no byte left
      CopyBehind(out, in, run);
      out += run;
      in += run;
      bits >>= run;
      continue;
    }
    bits >>= 1;
    sU64 length = 0, offset = 0;
    sBool fast = false;
    if (inEnd - in >= 8) {
      const sInt have = 31 - __builtin_clz(bits);  // flag bits left in the current byte
      const sU64 w = sU64(bits & ((1u << have) - 1)) | Load64(in) << have;
      const sU64 lengthEnd = ~w & kLengthMore;
      const sU64 offsetEnd = ~(w >> (__builtin_ctzll(lengthEnd | (sU64(1) << 62)) + 1)) & kOffsetMore;
      if (lengthEnd && offsetEnd) {
        const sInt lengthBits = __builtin_ctzll(lengthEnd) + 1;
        const sInt offsetBits = __builtin_ctzll(offsetEnd) + 1;
        const sU64 l = w & ((sU64(1) << lengthBits) - 1);
        length = (l & 3) | (l >> 1 & 0xC) | (l >> 2 & 0x30) | (l >> 3 & 0xC0) | (l >> 4 & 0x300) |
                 (l >> 5 & 0xC00) | (l >> 6 & 0x3000) | (l >> 7 & 0xC000);
        const sU64 o = w >> lengthBits & ((sU64(1) << offsetBits) - 1);
        offset = (o & 3) | (o >> 1 & 0x1C) | (o >> 2 & 0x1E0) | (o >> 3 & 0x1E00) | (o >> 4 & 0x1E000) |
                 (o >> 5 & 0x1E0000) | (o >> 6 & 0x1E00000) | (o >> 7 & 0x1E000000);
        // The flag bits left after the code: those of the byte it ends in.
        const sInt pos = lengthBits + offsetBits, keep = (have - pos) & 7;
        bits = sU32(w >> pos & ((1u << keep) - 1)) | (1u << keep);
        in += (pos + keep - have) >> 3;
        fast = true;
      }
    }
    if (!fast) {  // bit by bit, with every check of the original order
      In = in;
      BitBuffer = bits;
      const sBool coded = GetLength(length) && GetOffset(offset);
      in = In;
      bits = BitBuffer > 1 ? BitBuffer : 1;
      if (!coded) break;
    }
    length += 2;
    const sU64 back = length + offset;
    if (back > sU64(out - OutStart)) break;  // would read before the output
    const sU64 room = sU64(outEnd - out);
    const size_t n = size_t(length < room ? length : room);
    if (back < 16 && n <= back) {  // from bytes just written: a byte at a time keeps store forwarding
      const sU8* src = out - back;
      for (size_t i = 0; i < n; i++) out[i] = src[i];
    } else if (n <= 16 && room >= 16) {  // 16 bytes, of which those past n are written again later
      sU64 a, b;
      std::memcpy(&a, out - back, 8);
      std::memcpy(out, &a, 8);
      std::memcpy(&b, out - back + 8, 8);
      std::memcpy(out + 8, &b, 8);
    } else {
      CopyBehind(out, out - back, n);
    }
    out += n;
  }
  In = in;
  BitBuffer = bits;
  Remaining -= sInt(out - Out);
  Out = out;
  Pending = 0;
  return ok;
}

sBool sUnpackBits(const sU8* packed, sU8* dest, sInt packedSize, sInt* unpackedSize) {
  if (!unpackedSize || packedSize < 0 || *unpackedSize < 0) return false;
  sBitUnpacker u(packed, dest, packedSize, *unpackedSize);
  return u.Run();
}

// ---- 'k': LZ with an adaptive binary range coder ----

namespace {

// The state after a coded bit: when code >= bound (a one) the range and code lose the bound and the one's
// choices are taken, else the range becomes the bound and the zero's choices stay. Conditional moves rather
// than a branch: the bits of well-compressed data are close to unpredictable. Returns the bit.
inline sU32 TakeBit(sU32& range, sU32& code, sU32 bound, sU32& a, sU32 aOne, sU32& b, sU32 bOne) {
#if defined(__x86_64__)
  sU32 r = bound, one = 0;
  const sU32 rb = range - bound, cb = code - bound;
  asm("cmpl %[bound], %[code]\n\t"
      "cmovael %[rb], %[r]\n\t"
      "cmovael %[cb], %[code]\n\t"
      "cmovael %[aOne], %[a]\n\t"
      "cmovael %[bOne], %[b]\n\t"
      "setae %b[one]"
      : [r] "+r"(r), [code] "+r"(code), [a] "+r"(a), [b] "+r"(b), [one] "+q"(one)
      : [bound] "r"(bound), [rb] "r"(rb), [cb] "r"(cb), [aOne] "r"(aOne), [bOne] "r"(bOne)
      : "cc");
  range = r;
  return one;
#else
  const sU32 one = code >= bound;
  range = one ? range - bound : bound;
  code = one ? code - bound : code;
  a = one ? aOne : a;
  b = one ? bOne : b;
  return one;
#endif
}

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

  // The same bit when an input byte is known to be left, without branches on the bit: range, code and
  // probability are chosen by a mask.
  template <bool Literal>
  inline sU32 BitFast(sU16& prob) {
    if (Range < (1u << 24)) {
      Code = (Code << 8) | *In++;
      Range <<= 8;
    }
    const sU32 p = prob;
    const sU32 bound = (Range >> 11) * p;
    sU32 np = sRangeAdapt<Literal>(sU16(p), 0), unused = 0;
    const sU32 bit = TakeBit(Range, Code, bound, np, sRangeAdapt<Literal>(sU16(p), 1), unused, 0);
    prob = sU16(np);
    return bit;
  }

  // The literal tree when 8 input bytes are left: the probabilities of both children are read while the
  // bit is decoded, which takes the table read off the chain from bit to bit.
  sU32 LiteralFast(sU16* tree) {
    sU32 range = Range, code = Code, node = 1, p = tree[1];
    const sU8* in = In;
    for (sInt i = 0; i < 8; i++) {
      if (range < (1u << 24)) {
        code = (code << 8) | *in++;
        range <<= 8;
      }
      const sU32 left = tree[2 * node], right = tree[2 * node + 1];
      const sU32 bound = (range >> 11) * p;
      const sU32 p0 = sRangeAdapt<true>(sU16(p), 0), p1 = sRangeAdapt<true>(sU16(p), 1);
      sU32 np = p0, nx = left;
      const sU32 one = TakeBit(range, code, bound, np, p1, nx, right);
      tree[node] = sU16(np);
      node = 2 * node + one;
      p = nx;
    }
    Range = range;
    Code = code;
    In = in;
    return node;
  }

  // A bit of a tree when an input byte is left. p holds the node's probability (slot) and becomes that of
  // the child taken: both children's are read before the bit is known, off the chain from bit to bit.
  inline sU32 TreeBit(sU16& slot, sU32& p, sU32 child0, sU32 child1) {
    if (Range < (1u << 24)) {
      Code = (Code << 8) | *In++;
      Range <<= 8;
    }
    const sU32 bound = (Range >> 11) * p;
    sU32 np = sRangeAdapt<false>(sU16(p), 0), next = child0;
    const sU32 bit = TakeBit(Range, Code, bound, np, sRangeAdapt<false>(sU16(p), 1), next, child1);
    slot = sU16(np);
    p = next;
    return bit;
  }

  // A bit with the input check only where fewer than `bytes` bytes are left.
  template <bool Literal>
  inline sU32 BitSome(sU16& prob, sInt bytes) {
    return InEnd - In >= bytes ? BitFast<Literal>(prob) : Bit<Literal>(prob);
  }

  sU32 Gamma(sU16* probs, sInt base) {
    sU16* const t = probs + base;
    sU32 value = 1, ctx = 1;
    sU32 more;
    do {
      if (ctx < 64 && InEnd - In >= 2) {  // the children of both bits' nodes lie below 256: no wrap
        sU32 p = t[ctx];
        more = TreeBit(t[ctx], p, t[2 * ctx], t[2 * ctx + 1]);
        ctx = 2 * ctx + more;
        const sU32 b = TreeBit(t[ctx], p, 0, 0);
        ctx = 2 * ctx + b;
        value = 2 * value + b;
        continue;
      }
      more = BitSome<false>(probs[base + ctx], 2);
      ctx = (2 * ctx + more) & 255;
      sU32 b = BitSome<false>(probs[base + ctx], 1);
      ctx = (2 * ctx + b) & 255;
      value = 2 * value + b;
    } while (more && !Starved);
    return value;
  }

  sU32 Tree4(sU16* probs, sInt base) {
    sU32 node = 1;
    if (InEnd - In >= 4) {
      sU16* const t = probs + base;
      sU32 p = t[1];
      for (sInt i = 0; i < 3; i++) node = 2 * node + TreeBit(t[node], p, t[2 * node], t[2 * node + 1]);
      node = 2 * node + TreeBit(t[node], p, 0, 0);
    } else {
      for (sInt i = 0; i < 4; i++) node = 2 * node + Bit<false>(probs[base + node]);
    }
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
      if (rc.InEnd - rc.In >= 8) {
        node = rc.LiteralFast(probs + sRANGE_LITERAL);
      } else {
        for (sInt i = 0; i < 8; i++) node = 2 * node + rc.Bit<true>(probs[sRANGE_LITERAL + node]);
        if (rc.Starved) break;
      }
      *out++ = sU8(node - 256);
      prevMatch = 0;
    } else {
      sU64 extra = 0;
      sU64 dist;
      sU32 repeat = prevMatch ? 0 : rc.BitSome<false>(probs[sRANGE_REPEAT], 1);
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
      if (dist >= 8 && room - length >= 8) {  // whole 8-byte moves, the last one's tail written again later
        for (sU64 i = 0; i < length; i += 8) {
          sU64 v;
          std::memcpy(&v, src + i, 8);
          std::memcpy(out + i, &v, 8);
        }
      } else if (dist >= 8 && length >= 8) {  // 8 bytes at a time, each read from bytes already written
        sU64 i = 0;
        for (; i + 8 <= length; i += 8) {
          sU64 v;
          std::memcpy(&v, src + i, 8);
          std::memcpy(out + i, &v, 8);
        }
        if (i < length) {  // the last 8, again over some already written
          sU64 v;
          std::memcpy(&v, src + length - 8, 8);
          std::memcpy(out + length - 8, &v, 8);
        }
      } else {
        for (sU64 i = 0; i < length; i++) out[i] = src[i];
      }
      out += length;
    }
    if (out == outEnd) {
      Stat = OUTPUT_FULL;
      return sInt(out - dest);
    }
    isMatch = rc.BitSome<false>(probs[prevMatch], 1);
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
