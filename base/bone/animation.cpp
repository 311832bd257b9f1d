// The bone painter's animation: conversion of old records into quantised channels, the per-channel
// references, the bit coding of every frame, decoding and the evaluation of the skeleton at a time.
#include <initializer_list>

#include "base/bone/codec.hpp"
#include "base/bone/painter.hpp"
#include "base/model/animscript.hpp"

namespace {

// One bin for each pair of neighbouring 16-bit values: the coder drops a value's lowest bit,
// leaving 15 bits.
constexpr sInt kBins = 32768;
constexpr sInt kMaxChannels = 32768;

// Rounds up to an even count, so 5 becomes 6 and 4 stays 4.
sInt Padded(sInt n) { return (n + 1) & ~1; }

// The array is zeroed past the last channel too, because WriteStreams writes the padded count. The
// caller owns it and frees it with delete[].
sS16* NewChannels(sInt channels) {
  sInt n = Padded(channels) > 2 ? Padded(channels) : 2;
  sS16* a = new sS16[n];
  for (sInt i = 0; i < n; i++) a[i] = 0;
  return a;
}

// Divides by the scale, truncates toward zero and clamps to the 16-bit range before the integer
// conversion. A scale of 0 means that every translation is 0.
sS16 ToChannel(sF32 value, sF32 scale) {
  if (scale == 0.0f) return 0;
  sF32 q = value / scale;
  if (!(q > -32768.0f)) return -32768;  // also NaN
  if (q > 32767.0f) return 32767;
  return sS16(sInt(q));
}

// Appends codes least significant bit first; every 16 bits make a word.
struct BitWriter {
  sU16* Out;
  sInt Words = 0;
  // Fewer than 16 bits are left pending between calls, so the longest code of 18 bits always fits.
  sU64 Acc = 0;
  sInt Bits = 0;
  void Put(sU32 value, sInt bits) {
    // The value must have no bits set at or above `bits`, or they would run into the next code.
    Acc |= sU64(value) << Bits;
    Bits += bits;
    while (Bits >= 16) {
      Out[Words++] = sU16(Acc & 0xFFFF);
      Acc >>= 16;
      Bits -= 16;
    }
  }
  void Flush() {
    if (Bits > 0) Out[Words++] = sU16(Acc & 0xFFFF);
    Acc = 0;
    Bits = 0;
  }
};

// The first start of the window of that width whose sum of counts is highest; starts below `limit`.
sInt DensestWindow(const sU16* hist, sInt width, sInt limit) {
  // Slides the window by adding the bin that enters and subtracting the one that leaves. The last
  // bin read is limit + width - 2, which must lie inside the histogram; both callers end at 32765.
  // A tie keeps the lower start.
  sInt sum = 0;
  for (sInt k = 0; k < width; k++) sum += hist[k];
  sInt best = 0, bestSum = sum;
  for (sInt s = 1; s < limit; s++) {
    sum += sInt(hist[s + width - 1]) - sInt(hist[s - 1]);
    if (sum > bestSum) best = s, bestSum = sum;
  }
  return best;
}

}  // namespace

// Low byte first, whatever the host's byte order. The padding is skipped once per call, so arrays
// must be read in the same pieces in which sWriteU16s wrote them.
void sReadU16s(sStream& s, sU16* dst, sInt count) {
  for (sInt i = 0; i < count; i++) {
    sU8 b[2];
    s.ReadBytes(b, 2);
    dst[i] = sU16(b[0] | (b[1] << 8));
  }
  s.SkipPad();
}

void sWriteU16s(sStream& s, const sU16* src, sInt count) {
  for (sInt i = 0; i < count; i++) {
    const sU8 b[2] = {sU8(src[i] & 0xFF), sU8(src[i] >> 8)};
    s.WriteBytes(b, 2);
  }
  s.WritePad();
}

// ---- buffers ----

void sBonePainter::AllocDecode() {
  delete[] DecodeA;
  delete[] DecodeB;
  DecodeA = NewChannels(ChannelCount);
  DecodeB = NewChannels(ChannelCount);
}

// FrameCount is not copied here and must already equal that of the source. Existing streams,
// references and quantised values are overwritten without being freed, so this object must not
// hold any yet.
void sBonePainter::CopyAnimation(const sBonePainter& o) {
  ChannelCount = o.ChannelCount;
  TransScale = o.TransScale;
  if (o.Streams) {
    Streams = new sU16*[FrameCount > 0 ? FrameCount : 1];
    for (sInt f = 0; f < FrameCount; f++) {
      // Word 0 of a stream counts itself and the code words; two zero words follow that are not
      // counted.
      const sInt n = o.Streams[f][0] + 2;
      Streams[f] = new sU16[n];
      for (sInt k = 0; k < n; k++) Streams[f][k] = o.Streams[f][k];
    }
  }
  sS16** dst[3] = {&RefHit, &RefWin32, &RefWin1024};
  const sS16* src[3] = {o.RefHit, o.RefWin32, o.RefWin1024};
  for (sInt k = 0; k < 3; k++) {
    if (!src[k]) continue;
    *dst[k] = NewChannels(ChannelCount);
    for (sInt c = 0; c < ChannelCount; c++) (*dst[k])[c] = src[k][c];
  }
  if (o.QuantValues) {
    const sS64 n = sS64(FrameCount) * ChannelCount;
    QuantValues = new sS16[n > 0 ? n : 1];
    for (sS64 k = 0; k < n; k++) QuantValues[k] = o.QuantValues[k];
  }
  AllocDecode();
}

// ---- reading ----

sBool sBonePainter::ReadRawFloats(sStream& s, sInt version, sInt rawChannels, sInt countWord, const sOldBone* old) {
  if (countWord < 0 || countWord > kMaxChannels) {
    sLog("[sBonePainter::Read] refused: channel count %d\n", countWord);
    return false;
  }
  const sS64 n = sS64(rawChannels) * FrameCount;
  sF32* data = new sF32[n > 0 ? n : 1];
  for (sS64 k = 0; k < n; k++) data[k] = s.ReadF32();
  if (s.Failed()) {
    delete[] data;
    return false;
  }
  QuantizeAnimation(data, version == 5, old, rawChannels, countWord);
  delete[] data;
  // The check on countWord alone is not enough, since QuantizeAnimation adds up to seven channels
  // per bone to it.
  if (ChannelCount > kMaxChannels) {
    sLog("[sBonePainter::Read] refused: channel count %d\n", ChannelCount);
    return false;
  }
  BuildChannelRefs();
  CompressAnimation();
  return true;
}

void sBonePainter::QuantizeAnimation(const sF32* data, sBool frameMajor, const sOldBone* old, sInt rawChannels,
                                     sInt countWord) {
  const sInt F = FrameCount;
  // Version 5 stores whole frames one after another, the others whole channels. With 10 raw
  // channels and 50 frames, channel 3 of frame 2 is element 23 in the first layout and 152 in the
  // second.
  auto value = [&](sInt channel, sInt frame) {
    return frameMajor ? data[sS64(frame) * rawChannels + channel] : data[sS64(channel) * F + frame];
  };
  // Channels in bone order: four for a rotation, one per translation axis.
  sInt next = 0;
  for (sInt i = 0; i < BoneCount; i++) {
    sBone& b = Bones[i];
    const sOldBone& o = old[i];
    // One animated axis is enough to give the bone all four quaternion channels; the axes without
    // a raw channel then use their fixed angle in every frame.
    const sBool rot = o.RotRaw[0] != -1 || o.RotRaw[1] != -1 || o.RotRaw[2] != -1;
    b.RotChannel = rot ? next : -1;
    if (rot) next += 4;
    for (sInt k = 0; k < 3; k++) b.PosChannel[k] = o.PosRaw[k] != -1 ? next++ : -1;
  }
  // The bones use the first `next` channels. The other countWord channels belong to no bone and
  // stay zero.
  ChannelCount = countWord + next;
  sF32 largest = 0.0f;
  for (sInt i = 0; i < BoneCount; i++)
    for (sInt c : old[i].PosRaw)
      if (c != -1)
        for (sInt f = 0; f < F; f++) largest = sMaxF(largest, sFabs(value(c, f)));
  // The factor is 1/32767, so the largest translation just fills the 16-bit range. With a largest
  // value of 10, a translation of 5 becomes 16383.
  TransScale = largest * 3.0518509e-05f;

  const sS64 n = sS64(F) * ChannelCount;
  delete[] QuantValues;
  QuantValues = new sS16[n > 0 ? n : 1];
  for (sS64 k = 0; k < n; k++) QuantValues[k] = 0;
  for (sInt i = 0; i < BoneCount; i++) {
    sBone& b = Bones[i];
    const sOldBone& o = old[i];
    // Bones without a rotation channel keep this rotation, as EvalAnimation replaces Rot only
    // where a channel exists.
    b.Rot.FromEuler(o.Angles[0], o.Angles[1], o.Angles[2]);
    for (sInt f = 0; f < F; f++) {
      sS16* row = QuantValues + sS64(f) * ChannelCount;
      if (b.RotChannel != -1) {
        sF32 a[3];
        for (sInt k = 0; k < 3; k++) a[k] = o.RotRaw[k] != -1 ? value(o.RotRaw[k], f) : o.Angles[k];
        sQuat q;
        q.FromEuler(a[0], a[1], a[2]);
        q.ToPacked(row + b.RotChannel);
      }
      for (sInt k = 0; k < 3; k++)
        if (b.PosChannel[k] != -1) row[b.PosChannel[k]] = ToChannel(value(o.PosRaw[k], f), TransScale);
    }
  }
}

sBool sBonePainter::ReadPackedV6(sStream& s, sInt quats, sInt trans) {
  const sInt F = FrameCount;
  // A frame takes 8 bytes per rotation and 4 per translation. Comparing this with the bytes left,
  // in 64 bits, comes before any allocation sized by these counts.
  if (quats < 0 || trans < 0 || sS64(quats) * 4 + trans > kMaxChannels ||
      sS64(F) * (sS64(quats) * 8 + sS64(trans) * 4) > s.Left()) {
    sLog("[sBonePainter::Read] refused: %d rotations and %d translations do not fit the record\n", quats, trans);
    return false;
  }
  for (sInt i = 0; i < BoneCount; i++) {
    sBone& b = Bones[i];
    if (b.RotChannel < -1 || b.RotChannel >= quats) {
      sLog("[sBonePainter::Read] refused: bone %d rotation %d\n", i, b.RotChannel);
      return false;
    }
    // The record numbers rotations and translations separately; here they become channel indices,
    // with all rotations first. With 3 rotations and 2 translations, rotation 2 starts at channel
    // 8 and translation 1 is channel 13.
    if (b.RotChannel != -1) b.RotChannel *= 4;
    for (sInt& c : b.PosChannel) {
      if (c < -1 || c >= trans) {
        sLog("[sBonePainter::Read] refused: bone %d translation %d\n", i, c);
        return false;
      }
      if (c != -1) c += 4 * quats;
    }
  }
  ChannelCount = 4 * quats + trans;
  const sS64 n = sS64(F) * ChannelCount;
  QuantValues = new sS16[n > 0 ? n : 1];
  for (sInt f = 0; f < F; f++) sReadU16s(s, reinterpret_cast<sU16*>(QuantValues + sS64(f) * ChannelCount), 4 * quats);
  // The scale depends on the largest translation of all frames, so the floats are held until all
  // are read and only then quantised.
  sF32* t = new sF32[sS64(F) * trans > 0 ? sS64(F) * trans : 1];
  sF32 largest = 0.0f;
  for (sS64 k = 0; k < sS64(F) * trans; k++) {
    t[k] = s.ReadF32();
    largest = sMaxF(largest, sFabs(t[k]));
  }
  TransScale = largest * (1.0f / 32767.0f);
  for (sInt f = 0; f < F; f++)
    for (sInt k = 0; k < trans; k++)
      QuantValues[sS64(f) * ChannelCount + 4 * quats + k] = ToChannel(t[sS64(f) * trans + k], TransScale);
  delete[] t;
  if (s.Failed()) return false;
  BuildChannelRefs();
  CompressAnimation();
  return true;
}

sBool sBonePainter::ReadStreams(sStream& s, sInt channels) {
  if (channels < 0 || channels > kMaxChannels) {
    sLog("[sBonePainter::Read] refused: channel count %d\n", channels);
    return false;
  }
  for (sInt i = 0; i < BoneCount; i++) {
    const sBone& b = Bones[i];
    // A rotation needs four consecutive channels, so its last one is checked as well;
    // DecodeFrame's output is later indexed without further checks.
    sBool bad = b.RotChannel < -1 || (b.RotChannel != -1 && b.RotChannel + 4 > channels);
    for (sInt c : b.PosChannel) bad = bad || c < -1 || c >= channels;
    if (bad) {
      sLog("[sBonePainter::Read] refused: bone %d names a channel past %d\n", i, channels);
      return false;
    }
  }
  ChannelCount = channels;
  Streams = new sU16*[FrameCount > 0 ? FrameCount : 1];
  // Cleared first so that a refusal halfway leaves only null or owned pointers.
  for (sInt f = 0; f < FrameCount; f++) Streams[f] = nullptr;
  for (sInt f = 0; f < FrameCount; f++) {
    sU8 b[2] = {};
    s.ReadBytes(b, 2);
    const sU16 length = sU16(b[0] | (b[1] << 8));
    // The length counts its own word, so 1 is the minimum and length - 1 words must still be
    // available.
    if (s.Failed() || length < 1 || sInt(length - 1) * 2 > s.Left()) {
      sLog("[sBonePainter::Read] refused: frame %d stream of %d words\n", f, length);
      return false;
    }
    Streams[f] = new sU16[length + 2];
    Streams[f][0] = length;
    Streams[f][length] = Streams[f][length + 1] = 0;
    sReadU16s(s, Streams[f] + 1, length - 1);
  }
  for (sS16** ref : {&RefHit, &RefWin32, &RefWin1024}) {
    *ref = NewChannels(channels);
    sReadU16s(s, reinterpret_cast<sU16*>(*ref), Padded(channels));
  }
  TransScale = s.ReadF32();
  // This path does not pass through CompressAnimation, which otherwise allocates the decode
  // buffers.
  AllocDecode();
  return s.Ok();
}

// Frames, the three references and the scale go out in the order ReadStreams expects; the frame
// and channel counts are not written here.
void sBonePainter::WriteStreams(sStream& s) const {
  for (sInt f = 0; f < FrameCount; f++) sWriteU16s(s, Streams[f], Streams[f][0]);
  // The reference arrays are kept padded to an even count with zeros.
  for (const sS16* ref : {RefHit, RefWin32, RefWin1024})
    sWriteU16s(s, reinterpret_cast<const sU16*>(ref), Padded(ChannelCount));
  s.WriteF32(TransScale);
}

// ---- coding ----

void sBonePainter::SetAnimation(sInt frames, sInt channels, const sS16* values, sF32 transScale) {
  FreeAnimation();
  FrameCount = frames;
  ChannelCount = channels;
  TransScale = transScale;
  const sS64 n = sS64(frames) * channels;
  QuantValues = new sS16[n > 0 ? n : 1];
  // Values are stored frame by frame, channel c of frame f at f * channels + c. This copy lasts
  // only until CompressAnimation has coded it.
  for (sS64 k = 0; k < n; k++) QuantValues[k] = values[k];
  BuildChannelRefs();
  CompressAnimation();
}

// Picks three references per channel from a histogram over all frames: the most frequent value,
// then the densest runs of 32 and 1024 bins. It must run before CompressAnimation, which needs the
// references and frees QuantValues.
void sBonePainter::BuildChannelRefs() {
  const sInt C = ChannelCount;
  delete[] RefHit;
  delete[] RefWin32;
  delete[] RefWin1024;
  RefHit = NewChannels(C);
  RefWin32 = NewChannels(C);
  RefWin1024 = NewChannels(C);
  sU16* hist = new sU16[kBins];
  for (sInt c = 0; c < C; c++) {
    for (sInt k = 0; k < kBins; k++) hist[k] = 0;
    // Both -100 and -99 fall into bin 16334, which converts back to -100.
    for (sInt f = 0; f < FrameCount; f++) hist[(sInt(QuantValues[sS64(f) * C + c]) + 32768) >> 1]++;
    sInt hit = 0;
    for (sInt k = 1; k < kBins; k++)
      if (hist[k] > hist[hit]) hit = k;
    RefHit[c] = sS16(hit * 2 - 32768);
    // Values already covered by a shorter code are removed, so the next window is placed where it
    // helps the remaining ones.
    hist[hit] = 0;
    const sInt w32 = DensestWindow(hist, 32, 32735);
    RefWin32[c] = sS16(w32 * 2 - 32768);
    for (sInt k = 0; k < 32; k++) hist[w32 + k] = 0;
    const sInt w1024 = DensestWindow(hist, 1024, 31743);
    RefWin1024[c] = sS16(w1024 * 2 - 32768);
  }
  delete[] hist;
}

// Codes each channel as a hit (1 bit), an offset in the 32 window (8), an offset in the 1024
// window (12) or a raw value (18), trying the shortest first. The old streams are freed by the
// current FrameCount, so that must not change while they exist.
void sBonePainter::CompressAnimation() {
  const sInt C = ChannelCount, F = FrameCount;
  if (Streams)
    for (sInt f = 0; f < F; f++) delete[] Streams[f];
  delete[] Streams;
  Streams = new sU16*[F > 0 ? F : 1];
  // The longest frame: 18 bits per channel.
  sU16* work = new sU16[(sS64(C) * 18 + 15) / 16 + 2];
  sInt hits = 0, codes5 = 0, codes10 = 0, raws = 0;
  sS64 bytes = 0;
  for (sInt f = 0; f < F; f++) {
    BitWriter w{work};
    const sS16* row = QuantValues + sS64(f) * C;
    for (sInt c = 0; c < C; c++) {
      const sInt h = row[c] >> 1;
      // Offsets count steps of 2. With a reference of 200, the value 231 gives 115 - 100 = 15 and
      // decodes to 230.
      const sInt d32 = h - (RefWin32[c] >> 1), d1024 = h - (RefWin1024[c] >> 1);
      if (h == (RefHit[c] >> 1)) {
        w.Put(0, 1);
        hits++;
      } else if (d32 >= 0 && d32 < 32) {
        // Prefixes are read from the lowest bit: 0 is a hit, 1 0 the 1024 window, 1 1 0 the 32
        // window and 1 1 1 a raw value. An offset of 5 here gives 3 + 40 = 43.
        w.Put(3u | sU32(d32) << 3, 8);
        codes5++;
      } else if (d1024 >= 0 && d1024 < 1024) {
        w.Put(1u | sU32(d1024) << 2, 12);
        codes10++;
      } else {
        // The mask keeps the two's complement bits: -100 halves to -50, is stored as 32718 and
        // doubles to 65436, which is -100 again as 16 bits.
        w.Put(7u | sU32(h & 0x7FFF) << 3, 18);
        raws++;
      }
    }
    w.Flush();
    sU16* st = new sU16[w.Words + 3];
    // Even kMaxChannels raw codes make only 36864 words, so the count fits 16 bits.
    st[0] = sU16(w.Words + 1);
    for (sInt k = 0; k < w.Words; k++) st[k + 1] = work[k];
    st[w.Words + 1] = st[w.Words + 2] = 0;
    Streams[f] = st;
    bytes += sS64(st[0]) * 2;
  }
  delete[] work;
  const sS64 estimate = sS64(hits) + sS64(codes5) * 8 + sS64(codes10) * 12 + sS64(raws) * 18;
  sLog("compressed: %d kb (%d kb estimated)\n", sInt(bytes / 1024), sInt(estimate / 8192));
  sLog("hit=%d, %dbits=%d, %dbits=%d, %dbits=%d (not counting encoding)\n", hits, 5, codes5, 10, codes10, 15, raws);

  AllocDecode();
  // Decodes every frame again while the quantised values still exist; the dropped low bit may cost
  // at most 1.
  for (sInt f = 0; f < F; f++) {
    DecodeFrame(f, DecodeA);
    for (sInt c = 0; c < C; c++) {
      const sInt d = sInt(DecodeA[c]) - sInt(QuantValues[sS64(f) * C + c]);
      sVERIFY(d >= -1 && d <= 1);
    }
  }
  delete[] QuantValues;
  QuantValues = nullptr;
}

void sBonePainter::DecodeFrame(sInt frame, sS16* out) const {
  const sU16* st = Streams[frame];
  const sInt length = st[0];
  sInt pos = 1;
  // Past the end it supplies zero bits, which decode as hits, so a short stream never reads
  // outside its array.
  auto word = [&]() -> sU32 { return pos < length ? st[pos++] : 0u; };
  sU32 res = word();
  sInt bits = 16;
  auto take = [&](sInt n) {
    const sU32 v = res & ((1u << n) - 1);
    res >>= n;
    bits -= n;
    return v;
  };
  for (sInt c = 0; c < ChannelCount; c++) {
    // Guarantees at least 17 bits, enough for every code except the raw one.
    if (bits <= 16) {
      res |= word() << bits;
      bits += 16;
    }
    sU16 v;
    if (!take(1)) {
      v = sU16(RefHit[c]);
    } else if (!take(1)) {
      v = sU16(sU16(RefWin1024[c]) + 2 * take(10));
    } else if (!take(1)) {
      v = sU16(sU16(RefWin32[c]) + 2 * take(5));
    } else {
      // After the three prefix bits as few as 14 may remain, one short of the 15 needed.
      if (bits <= 16) {
        res |= word() << bits;
        bits += 16;
      }
      v = sU16(2 * take(15));
    }
    out[c] = sS16(v);
  }
}

// ---- evaluation ----

void sBonePainter::EvalAnimation(sInt t, sF32 posScale, sInt secondTime, const sMatrix* matrices) {
  (void)secondTime;  // used only by bones of other modes
  PosScale = posScale;
  if (BoneCount == 0) return;
  sVERIFY(Bones[0].Mode == 0);
  // The loop below skips bones without a parent, so the root's matrices are set here.
  SkinMatrices[0].Identity();
  WorldMatrices[0].Identity();
  const sBool animated = FrameCount > 0 && Streams;
  sF32 s = 0.0f;
  if (animated) {
    // The mask makes negative times non-negative, so the frame index is valid.
    const sU32 u = sU32(t) & 0x3FFFFFFFu;
    const sU32 units = sU32(sANIM_UNITS);
    const sInt a = sInt((u / units) % sU32(FrameCount));
    // The last frame blends into the first; with a single frame both are the same.
    const sInt b = (a + 1) % FrameCount;
    // The factor is 1/40, so s stays below 1 as long as sANIM_UNITS is at most 40.
    s = sF32(u % units) * 0.025f;
    DecodeFrame(a, DecodeA);
    DecodeFrame(b, DecodeB);
  }
  for (sInt i = 0; i < BoneCount; i++) {
    sBone& bone = Bones[i];
    if (bone.Parent == -1) continue;
    if (animated) {
      if (bone.RotChannel != -1) {
        sQuat qa, qb;
        qa.FromPacked(DecodeA + bone.RotChannel);
        qb.FromPacked(DecodeB + bone.RotChannel);
        bone.Rot.LerpShortest(qa, qb, s);
      }
      for (sInt k = 0; k < 3; k++) {
        const sInt c = bone.PosChannel[k];
        // Blends the quantised values and scales once: 100 and 200 at s = 0.25 give 125 *
        // TransScale.
        if (c != -1) bone.Pos[k] = (sF32(DecodeA[c]) * (1.0f - s) + sF32(DecodeB[c]) * s) * TransScale;
      }
    }
    sMatrix l;
    l.FromQuat(bone.Rot);
    for (sInt k = 0; k < 3; k++) l.m[k][3] = 0.0f;
    l.m[3][0] = bone.Pos[0], l.m[3][1] = bone.Pos[1], l.m[3][2] = bone.Pos[2], l.m[3][3] = 1.0f;
    // The caller's matrix is combined with the local one on the right (mode 1) or left (mode 2);
    // in other modes it replaces it.
    if (matrices && bone.AttachIndex != -1) {
      const sMatrix& m = matrices[bone.AttachIndex];
      sMatrix r;
      if (bone.AttachMode == 1)
        r.Mul(l, m);
      else if (bone.AttachMode == 2)
        r.Mul(m, l);
      else
        r = m;
      l = r;
    }
    // Uses the parent's matrix from this same call, so parents must come before their children in
    // Bones.
    WorldMatrices[i].Mul(l, WorldMatrices[bone.Parent]);
    SkinMatrices[i].Mul(bone.InvBind, WorldMatrices[i]);
  }
}
