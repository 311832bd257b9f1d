// 'b' and 'k' encoders: a shared hash-chain match finder with one step of lazy evaluation, a bit writer for
// 'b' and a carry-propagating range encoder for 'k' that mirrors the decoder's probability model.
#include "tools/pack_encode.hpp"

#include <algorithm>
#include <bit>

#include "base/_pack.hpp"

namespace larkdata {
namespace {

constexpr size_t kWindowBits = 18;
constexpr size_t kWindow = size_t(1) << kWindowBits;
constexpr int kChainDepth = 64;
constexpr size_t kMaxMatch = 1 << 16;

// Chains of earlier positions with the same two leading bytes, most recent first.
class MatchFinder {
 public:
  MatchFinder(const uint8_t* data, size_t size) : data_(data), size_(size), head_(65536, -1), prev_(kWindow, -1) {}

  void Insert(size_t pos) {
    if (pos + 1 >= size_) return;
    uint32_t h = Hash(pos);
    prev_[pos & (kWindow - 1)] = head_[h];
    head_[h] = int64_t(pos);
  }

  // Length of the common run at pos and pos - dist, at most limit.
  size_t Extend(size_t pos, size_t dist, size_t limit) const {
    const uint8_t* a = data_ + pos;
    const uint8_t* b = a - dist;
    size_t n = 0;
    while (n < limit && a[n] == b[n]) n++;
    return n;
  }

  // Calls f(distance, length) for candidates at pos (length >= 2), most recent first; f returns false to stop.
  // With capAtDistance, lengths are computed only up to the distance (a 'b' match never overlaps).
  template <class F>
  void Candidates(size_t pos, bool capAtDistance, F&& f) const {
    if (pos + 1 >= size_) return;
    size_t limit = std::min(kMaxMatch, size_ - pos);
    int64_t cand = head_[Hash(pos)];
    for (int depth = 0; cand >= 0 && depth < kChainDepth; depth++) {
      size_t c = size_t(cand);
      if (c >= pos) break;
      size_t dist = pos - c;
      if (dist >= kWindow) break;
      size_t len = Extend(pos, dist, capAtDistance ? std::min(limit, dist) : limit);
      if (len >= 2 && !f(dist, len)) return;
      int64_t next = prev_[c & (kWindow - 1)];
      if (next >= int64_t(c)) break;  // slot reused by a newer position
      cand = next;
    }
  }

 private:
  uint32_t Hash(size_t pos) const { return uint32_t(data_[pos]) | uint32_t(data_[pos + 1]) << 8; }
  const uint8_t* data_;
  size_t size_;
  std::vector<int64_t> head_;
  std::vector<int64_t> prev_;
};

int BitLength(uint64_t v) { return v ? 64 - std::countl_zero(v) : 0; }

// ---- 'b' ----

class BitWriter {
 public:
  explicit BitWriter(Bytes& out) : out_(out) {}
  void Bit(uint32_t b) {
    if (used_ == 8) {
      slot_ = out_.size();
      out_.push_back(0);
      used_ = 0;
    }
    if (b) out_[slot_] = uint8_t(out_[slot_] | (1u << used_));
    used_++;
  }
  void Byte(uint8_t v) { out_.push_back(v); }

 private:
  Bytes& out_;
  size_t slot_ = 0;
  int used_ = 8;
};

// Bits of a length code for value v = length - 2 (groups of two bits, each with a continue bit).
int LengthCodeBits(uint64_t v) { return 3 * std::max(1, (BitLength(v) + 1) / 2); }
// Bits of an offset code.
int OffsetCodeBits(uint64_t o) {
  if (o < 4) return 3;
  if (o < 32) return 7;
  return 7 + 5 * std::max(1, (BitLength(o >> 5) + 3) / 4);
}

struct Choice {
  size_t dist = 0;
  size_t len = 0;
  long gain = 0;  // bits saved against literals
};

Choice BestBitsMatch(const MatchFinder& mf, size_t pos) {
  Choice best;
  mf.Candidates(pos, true, [&](size_t dist, size_t len) {
    long gain = long(len) * 9 - (1 + LengthCodeBits(len - 2) + OffsetCodeBits(dist - len));
    if (gain > best.gain) best = {dist, len, gain};
    return true;
  });
  return best;
}

// ---- 'k' ----

size_t MinRangeLength(size_t dist) { return 2 + (dist >= 96) + (dist >= 2048); }

// Rough bit costs for choosing between a repeat, a match and a literal.
long RangeGain(size_t dist, size_t len, bool repeat) {
  long cost = 1 + 2 * BitLength(len);
  if (repeat) return long(len) * 8 - cost - 1;
  return long(len) * 8 - cost - 2 * BitLength(((dist - 1) >> 4) + 2) - 4;
}

Choice BestRangeMatch(const MatchFinder& mf, const RangeTokenWriter& model, size_t pos, size_t size) {
  Choice best;
  if (model.CanRepeat() && model.LastDist() <= pos) {
    size_t len = mf.Extend(pos, model.LastDist(), std::min(kMaxMatch, size - pos));
    if (len >= 2) best = {model.LastDist(), len, RangeGain(model.LastDist(), len, true)};
  }
  mf.Candidates(pos, false, [&](size_t dist, size_t len) {
    if (len < MinRangeLength(dist)) return true;
    bool repeat = model.CanRepeat() && dist == model.LastDist();
    long gain = RangeGain(dist, len, repeat);
    if (gain > best.gain) best = {dist, len, gain};
    return len < kMaxMatch;
  });
  return best;
}

}  // namespace

Bytes EncodeBits(const uint8_t* data, size_t size) {
  Bytes out;
  out.reserve(size / 2 + 16);
  BitWriter bw(out);
  MatchFinder mf(data, size);
  size_t pos = 0;
  while (pos < size) {
    Choice m = BestBitsMatch(mf, pos);
    if (m.gain > 0 && pos + 1 < size) {
      mf.Insert(pos);
      Choice next = BestBitsMatch(mf, pos + 1);
      if (next.gain > m.gain + 9) m.gain = 0;  // a literal now and the longer match next
    } else {
      mf.Insert(pos);
    }
    if (m.gain > 0) {
      bw.Bit(1);
      uint64_t v = m.len - 2;
      do {
        bw.Bit(v & 1);
        bw.Bit((v >> 1) & 1);
        v >>= 2;
        bw.Bit(v != 0);
      } while (v);
      uint64_t o = m.dist - m.len;
      bw.Bit(o & 1);
      bw.Bit((o >> 1) & 1);
      if (o < 4) {
        bw.Bit(0);
      } else {
        bw.Bit(1);
        bw.Bit((o >> 2) & 1);
        bw.Bit((o >> 3) & 1);
        bw.Bit((o >> 4) & 1);
        if (o < 32) {
          bw.Bit(0);
        } else {
          bw.Bit(1);
          uint64_t g = o >> 5;
          do {
            for (int i = 0; i < 4; i++) bw.Bit((g >> i) & 1);
            g >>= 4;
            bw.Bit(g != 0);
          } while (g);
        }
      }
      for (size_t i = 1; i < m.len; i++) mf.Insert(pos + i);
      pos += m.len;
    } else {
      bw.Bit(0);
      bw.Byte(data[pos]);
      pos++;
    }
  }
  return out;
}

Bytes EncodeRange(const uint8_t* data, size_t size) {
  if (size == 0) return {};
  RangeTokenWriter model;
  MatchFinder mf(data, size);
  model.Literal(data[0]);
  mf.Insert(0);
  size_t pos = 1;
  while (pos < size) {
    Choice m = BestRangeMatch(mf, model, pos, size);
    mf.Insert(pos);
    if (m.gain > 0 && pos + 1 < size && m.len < kMaxMatch) {
      // The next position is judged as after a literal, which is what choosing a literal now would give.
      Choice next = BestRangeMatch(mf, model, pos + 1, size);
      if (next.gain > m.gain + 8) m.gain = 0;
    }
    if (m.gain > 0) {
      model.Match(m.dist, m.len);
      for (size_t i = 1; i < m.len; i++) mf.Insert(pos + i);
      pos += m.len;
    } else {
      model.Literal(data[pos]);
      pos++;
    }
  }
  return model.Finish();
}

// ---- RangeTokenWriter ----

RangeTokenWriter::RangeTokenWriter() { std::fill(std::begin(p_), std::end(p_), uint16_t(1024)); }

template <bool Literal>
void RangeTokenWriter::Bit(uint16_t& p, uint32_t bit) {
  uint32_t bound = (range_ >> 11) * p;
  if (!bit) {
    range_ = bound;
  } else {
    low_ += bound;
    range_ -= bound;
  }
  p = sRangeAdapt<Literal>(p, bit);
  while (range_ < (1u << 24)) {
    range_ <<= 8;
    ShiftLow();
  }
}

void RangeTokenWriter::ShiftLow() {
  if (uint32_t(low_) < 0xFF000000u || (low_ >> 32) != 0) {
    uint8_t carry = uint8_t(low_ >> 32);
    uint8_t temp = cache_;
    do {
      out_.push_back(uint8_t(temp + carry));
      temp = 0xFF;
    } while (--cacheSize_ != 0);
    cache_ = uint8_t(uint32_t(low_) >> 24);
  }
  cacheSize_++;
  low_ = uint64_t(uint32_t(low_) << 8);
}

void RangeTokenWriter::Gamma(int base, uint64_t v, int bits) {
  uint32_t ctx = 1;
  for (int i = bits - 1; i >= 0; i--) {
    uint32_t more = i > 0 ? 1 : 0;
    Bit<false>(p_[base + ctx], more);
    ctx = (2 * ctx + more) & 255;
    uint32_t b = uint32_t(v >> i) & 1;
    Bit<false>(p_[base + ctx], b);
    ctx = (2 * ctx + b) & 255;
  }
}

void RangeTokenWriter::Literal(uint8_t byte) {
  if (!first_) Bit<false>(p_[prevMatch_], 0);
  first_ = false;
  uint32_t node = 1;
  for (int i = 7; i >= 0; i--) {
    uint32_t bit = (byte >> i) & 1;
    Bit<true>(p_[sRANGE_LITERAL + node], bit);
    node = 2 * node + bit;
  }
  prevMatch_ = 0;
}

void RangeTokenWriter::Match(size_t dist, size_t len) {
  Bit<false>(p_[prevMatch_], 1);
  uint64_t extra = 0;
  bool repeat = CanRepeat() && dist == lastDist_;
  if (!prevMatch_) Bit<false>(p_[sRANGE_REPEAT], repeat ? 1 : 0);
  if (!repeat) {
    uint64_t cls = ((dist - 1) >> 4) + 2;
    Gamma(sRANGE_DISTCLASS, cls, BitLength(cls) - 1);
    uint32_t low = uint32_t((dist - 1) & 15);
    int base = cls == 2 ? sRANGE_LOWBITS_CLASS2 : sRANGE_LOWBITS;
    uint32_t node = 1;
    for (int i = 3; i >= 0; i--) {
      uint32_t bit = (low >> i) & 1;
      Bit<false>(p_[base + node], bit);
      node = 2 * node + bit;
    }
    extra = uint64_t(dist >= 96) + uint64_t(dist >= 2048);
  }
  uint64_t g = len - extra;
  Gamma(sRANGE_LENGTH, g, BitLength(g) - 1);
  lastDist_ = dist;
  prevMatch_ = 1;
}

Bytes RangeTokenWriter::Finish() {
  Bit<false>(p_[prevMatch_], 1);
  if (!prevMatch_) Bit<false>(p_[sRANGE_REPEAT], 0);
  Gamma(sRANGE_DISTCLASS, 0, 32);  // 32 zero data bits: the 32-bit value wraps to 0
  for (int i = 0; i < 5; i++) ShiftLow();
  out_.erase(out_.begin());  // always 0; the decoder starts with the four bytes after it
  return std::move(out_);
}

}  // namespace larkdata
