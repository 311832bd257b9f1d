// The bone painter's animation coding and evaluation: round trips of random and smooth tracks, the code of
// each reference with its edge values, the compressor's log lines, frame and fraction of a time, and the
// skeleton against a straightforward reference in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tests/base/bone/bone_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace {

// Codes F frames of C channels (values[f * C + c]) and checks that every frame decodes to its values with
// the lowest bit cleared.
void ExpectRoundTrip(sBonePainter& p, int frames, int channels, const std::vector<sS16>& values) {
  p.SetAnimation(frames, channels, values.data(), 1.0f);
  std::vector<sS16> out(size_t(channels) + 2);
  for (int f = 0; f < frames; f++) {
    p.DecodeFrame(f, out.data());
    for (int c = 0; c < channels; c++)
      ASSERT_EQ(out[size_t(c)], sS16(values[size_t(f) * channels + c] & ~1)) << "frame " << f << " channel " << c;
  }
}

TEST(BoneAnimationCoding, RandomAndSmoothTracksDecodeToTheirValuesWithTheLowestBitCleared) {
  std::mt19937 rng(7);
  lark_test::LogCapture log;
  // Random tracks of every spread: wide noise (raw codes), narrow noise (window codes), constant runs.
  for (int round = 0; round < 20; round++) {
    const int frames = 1 + int(rng() % 90), channels = 1 + int(rng() % 40);
    std::vector<sS16> v(size_t(frames) * channels);
    for (int c = 0; c < channels; c++) {
      const int spread = 1 << (rng() % 17), centre = int(rng() % 65536) - 32768;
      for (int f = 0; f < frames; f++) {
        int x = centre + int(rng() % sU32(spread)) - spread / 2;
        v[size_t(f) * channels + c] = sS16(std::clamp(x, -32768, 32767));
      }
    }
    sBonePainter p;
    ExpectRoundTrip(p, frames, channels, v);
  }
  // A smooth track as an animation has: four quaternion channels and three translations over 200 frames.
  std::vector<sS16> v;
  for (int f = 0; f < 200; f++) {
    sQuat q;
    q.FromEuler(std::sin(f * 0.05f), 0.3f * std::cos(f * 0.02f), f * 0.01f);
    sS16 packed[4];
    q.ToPacked(packed);
    v.insert(v.end(), packed, packed + 4);
    for (int k = 0; k < 3; k++) v.push_back(sS16(20000 * std::sin(f * 0.03f + k)));
  }
  sBonePainter p;
  ExpectRoundTrip(p, 200, 7, v);
}

TEST(BoneAnimationCoding, EdgeValuesOfTheCodes) {
  lark_test::LogCapture log;
  sS16 out[40];
  {
    // A constant channel codes every value as a single 0 bit; 1001 and 1000 both decode as 1000.
    sBonePainter p;
    std::vector<sS16> v = {1001, 1000, 1001, 1001};
    p.SetAnimation(4, 1, v.data(), 1.0f);
    EXPECT_TRUE(log.Contains("hit=4, 5bits=0, 10bits=0, 15bits=0 (not counting encoding)")) << log.Text();
    for (int f = 0; f < 4; f++) {
      EXPECT_EQ(p.Streams[f][0], 2);
      EXPECT_EQ(p.Streams[f][1], 0);
      p.DecodeFrame(f, out);
      EXPECT_EQ(out[0], 1000);
    }
  }
  {
    // 32 hits fill exactly two words: length word 3; 31 also take two words, 33 three.
    for (int channels : {31, 32, 33}) {
      sBonePainter p;
      std::vector<sS16> v(size_t(channels), 77);
      p.SetAnimation(1, channels, v.data(), 1.0f);
      EXPECT_EQ(p.Streams[0][0], channels <= 32 ? 3 : 4) << channels;
    }
  }
  {
    // Window bounds: the 32-value window starts below 32735 and the 1024-value window below 31743 (bins of
    // two values). 32762 lies in bin 32765, which only the last window of each kind reaches; 32764 and 32767
    // lie in bins no window reaches and are coded raw.
    const std::vector<sS16> v = {0, 0, 0, 0, 32762, 32762, 32762, 100, 100, 32764, 32767};
    sBonePainter p;
    log.Clear();
    p.SetAnimation(sInt(v.size()), 1, v.data(), 1.0f);
    EXPECT_EQ(p.RefHit[0], 0);
    EXPECT_EQ(p.RefWin32[0], 32734 * 2 - 32768);
    EXPECT_TRUE(log.Contains("hit=4, 5bits=3, 10bits=2, 15bits=2")) << log.Text();
    for (size_t f = 0; f < v.size(); f++) {
      p.DecodeFrame(sInt(f), out);
      EXPECT_EQ(out[0], sS16(v[f] & ~1)) << f;
    }
    const std::vector<sS16> w = {0, 0, 0, 0, 100, 100, 100, 32762, 32762, 32764, 32767};
    sBonePainter q;
    log.Clear();
    q.SetAnimation(sInt(w.size()), 1, w.data(), 1.0f);
    EXPECT_EQ(q.RefWin1024[0], 31742 * 2 - 32768);
    EXPECT_TRUE(log.Contains("hit=4, 5bits=3, 10bits=2, 15bits=2")) << log.Text();
    for (size_t f = 0; f < w.size(); f++) {
      q.DecodeFrame(sInt(f), out);
      EXPECT_EQ(out[0], sS16(w[f] & ~1)) << f;
    }
  }
  {
    // Raw codes of negative values keep 15 bits and decode in 16-bit arithmetic.
    std::vector<sS16> v = {0, 0, 0, 0, 5000, 5000, 5000, 5000, 20000, 20000, 20000, 20000, -32768, -1, -2, -3};
    sBonePainter p;
    log.Clear();
    p.SetAnimation(sInt(v.size()), 1, v.data(), 1.0f);
    EXPECT_TRUE(log.Contains("hit=4, 5bits=4, 10bits=4, 15bits=4")) << log.Text();
    for (size_t f = 0; f < v.size(); f++) {
      p.DecodeFrame(sInt(f), out);
      EXPECT_EQ(out[0], sS16(v[f] & ~1)) << f;
    }
  }
  {
    // The refill before the 15 bits of a raw code: 15 hits leave 17 bits, the raw prefix 14.
    sBonePainter p;
    const int channels = 17;
    std::vector<sS16> v;
    const sS16 last[4] = {-30000, -10000, 10000, 30000};
    for (int f = 0; f < 4; f++) {
      for (int c = 0; c < 15; c++) v.push_back(5);
      v.push_back(last[f]);
      v.push_back(sS16(f * 1000 - 20000));
    }
    ExpectRoundTrip(p, 4, channels, v);
  }
}

TEST(BoneAnimationCoding, EstimateAndSizeLine) {
  // 100 frames of 200 raw-coded channels: 200 x 18 = 3600 bits = 225 words + length word per frame.
  std::vector<sS16> v;
  for (int f = 0; f < 100; f++)
    for (int c = 0; c < 200; c++) v.push_back(sS16((f * 7919 + c * 104729) % 65536 - 32768));
  lark_test::LogCapture log;
  sBonePainter p;
  p.SetAnimation(100, 200, v.data(), 1.0f);
  const std::string text = log.Text();
  int kb = -1, est = -1;
  ASSERT_EQ(std::sscanf(text.c_str(), "compressed: %d kb (%d kb estimated)", &kb, &est), 2) << text;
  sS64 bytes = 0;
  for (int f = 0; f < 100; f++) bytes += p.Streams[f][0] * 2;
  EXPECT_EQ(kb, int(bytes / 1024));
  EXPECT_GT(est, 0);
}

// ---- evaluation ----

struct RefQuat {
  double x, y, z, w;
};

RefQuat FromPacked(const sS16* p) { return {p[0] / 16384.0, p[1] / 16384.0, p[2] / 16384.0, p[3] / 16384.0}; }

RefQuat LerpShortest(RefQuat a, RefQuat b, double s) {
  if (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0) b = {-b.x, -b.y, -b.z, -b.w};
  RefQuat q = {a.x * (1 - s) + b.x * s, a.y * (1 - s) + b.y * s, a.z * (1 - s) + b.z * s, a.w * (1 - s) + b.w * s};
  double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return {q.x / n, q.y / n, q.z / n, q.w / n};
}

using M4 = std::array<std::array<double, 4>, 4>;

M4 Mul(const M4& a, const M4& b) {
  M4 r{};
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      for (int k = 0; k < 4; k++) r[i][j] += a[i][k] * b[k][j];
  return r;
}

// Row-vector rotation matrix of a unit quaternion, translation in row 3.
M4 FromQuatPos(const RefQuat& q, const double* pos) {
  const double x = q.x, y = q.y, z = q.z, w = q.w;
  return M4{{{1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * z * w, 2 * x * z - 2 * y * w, 0},
             {2 * x * y - 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * x * w, 0},
             {2 * x * z + 2 * y * w, 2 * y * z - 2 * x * w, 1 - 2 * x * x - 2 * y * y, 0},
             {pos[0], pos[1], pos[2], 1}}};
}

M4 ToM4(const sMatrix& m) {
  M4 r;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) r[i][j] = m.m[i][j];
  return r;
}

// A chain of four bones: root, hip (rotation and three translations), knee (rotation), foot (rotation and
// y translation), over F frames of smooth motion.
struct Rig {
  sBonePainter p;
  int frames;
  std::vector<sS16> values;
  static constexpr int C = 4 + 3 + 4 + 4 + 1;

  explicit Rig(int f) : frames(f) {
    p.BoneCount = 4;
    p.Bones = new sBone[4];
    const float bind[4][3] = {{0, 0, 0}, {0, 1, 0}, {0, -0.5f, 0.1f}, {0.2f, -0.5f, 0}};
    for (int i = 0; i < 4; i++) {
      sBone& b = p.Bones[i];
      b.Parent = i - 1;
      for (int k = 0; k < 3; k++) b.Pos[k] = bind[i][k];
      b.InvBind.Identity();
      b.InvBind.m[3][1] = -float(i) * 0.3f;
    }
    p.Bones[1].RotChannel = 0;
    for (int k = 0; k < 3; k++) p.Bones[1].PosChannel[k] = 4 + k;
    p.Bones[2].RotChannel = 7;
    p.Bones[3].RotChannel = 11;
    p.Bones[3].PosChannel[1] = 15;
    p.SkinMatrices = new sMatrix[4];
    p.WorldMatrices = new sMatrix[4];
    for (int fr = 0; fr < f; fr++) {
      const float t = float(fr) / float(f);
      sS16 q[4];
      sQuat a;
      a.FromEuler(std::sin(6.28f * t), 0.2f, 0.1f * fr);
      a.ToPacked(q);
      values.insert(values.end(), q, q + 4);
      for (int k = 0; k < 3; k++) values.push_back(sS16(10000 * std::cos(6.28f * t + k)));
      a.FromEuler(0, 0, -1.5f * t);
      a.ToPacked(q);
      values.insert(values.end(), q, q + 4);
      // Crosses the hemisphere between frames, so the shortest path matters.
      a.FromEuler(3.0f * fr, 0, 0);
      a.ToPacked(q);
      if (fr & 1)
        for (sS16& x : q) x = sS16(-x);
      values.insert(values.end(), q, q + 4);
      values.push_back(sS16(-8000 + 300 * fr));
    }
    p.SetAnimation(f, C, values.data(), 0.0001f);
  }

  // The reference pose at time t: decoded values (lowest bit cleared), interpolated in double precision.
  std::vector<M4> Reference(unsigned t) const {
    const unsigned u = t & 0x3FFFFFFFu;
    const int a = int((u / 40) % unsigned(frames)), b = (a + 1) % frames;
    const double s = (u % 40) * 0.025;
    auto val = [&](int f, int c) { return sS16(values[size_t(f) * C + c] & ~1); };
    std::vector<M4> world(4), skin(4);
    M4 id{};
    for (int k = 0; k < 4; k++) id[k][k] = 1;
    world[0] = skin[0] = id;
    for (int i = 1; i < 4; i++) {
      const sBone& bone = p.Bones[i];
      RefQuat q = {0, 0, 0, 1};
      if (bone.RotChannel >= 0) {
        sS16 qa[4], qb[4];
        for (int k = 0; k < 4; k++) qa[k] = val(a, bone.RotChannel + k), qb[k] = val(b, bone.RotChannel + k);
        q = LerpShortest(FromPacked(qa), FromPacked(qb), s);
      }
      double pos[3];
      const float bind[4][3] = {{0, 0, 0}, {0, 1, 0}, {0, -0.5f, 0.1f}, {0.2f, -0.5f, 0}};
      for (int k = 0; k < 3; k++) {
        const int c = bone.PosChannel[k];
        pos[k] = c >= 0 ? (val(a, c) * (1 - s) + val(b, c) * s) * double(0.0001f) : bind[i][k];
      }
      world[size_t(i)] = Mul(FromQuatPos(q, pos), world[size_t(i) - 1]);
      skin[size_t(i)] = Mul(ToM4(bone.InvBind), world[size_t(i)]);
    }
    return skin;
  }
};

void ExpectPose(Rig& rig, unsigned t) {
  rig.p.EvalAnimation(sInt(t), 1.0f, 0, nullptr);
  std::vector<M4> ref = rig.Reference(t);
  for (int i = 0; i < 4; i++)
    for (int r = 0; r < 4; r++)
      for (int c = 0; c < 4; c++)
        ASSERT_NEAR(rig.p.SkinMatrices[i].m[r][c], ref[size_t(i)][r][c], 2e-5) << "t " << t << " bone " << i;
}

TEST(BoneAnimationEval, BoneMatricesFollowTheReference) {
  lark_test::LogCapture log;
  Rig rig(10);
  for (unsigned t : {0u, 1u, 39u, 40u, 123u, 355u, 399u, 400u, 4000u + 17u}) ExpectPose(rig, t);
}

TEST(BoneAnimationEval, TimeGivesFrameAndFraction) {
  lark_test::LogCapture log;
  Rig rig(10);
  // 0x40000000 + 85 evaluates as 85: frame 2 with fraction 0.125.
  rig.p.EvalAnimation(0x40000000 + 85, 1.0f, 0, nullptr);
  std::vector<sMatrix> high(rig.p.SkinMatrices, rig.p.SkinMatrices + 4);
  rig.p.EvalAnimation(85, 1.0f, 0, nullptr);
  for (int i = 0; i < 4; i++) EXPECT_EQ(std::memcmp(&high[size_t(i)], &rig.p.SkinMatrices[i], sizeof(sMatrix)), 0);
  ExpectPose(rig, 85);
  // 399 with ten frames blends frame 9 into frame 0 by 0.975 (the reference computes exactly that).
  ExpectPose(rig, 399);
  // Between frames 9 and 0 the shortest path: the foot's rotation is no wider than between its own frames.
  // One frame: frames a and b are both frame 0.
  Rig one(1);
  ExpectPose(one, 0);
  ExpectPose(one, 25);
  ExpectPose(one, 1000);
  // The position scale is kept for skinning; the matrices do not depend on it.
  one.p.EvalAnimation(25, 0.5f, 0, nullptr);
  EXPECT_EQ(one.p.PosScale, 0.5f);
}

TEST(BoneAnimationEval, AttachedMatricesCombineByMode) {
  lark_test::LogCapture log;
  Rig rig(4);
  sMatrix m[2];
  m[0].Identity();
  m[0].m[3][0] = 5.0f;
  m[1].FromEuler(0.3f, 0.2f, 0.1f);
  rig.p.EvalAnimation(60, 1.0f, 0, nullptr);
  sMatrix plainWorld2;
  rig.p.GetBoneMatrix(2, plainWorld2);
  sMatrix parent;
  rig.p.GetBoneMatrix(1, parent);
  for (int mode : {0, 1, 2}) {
    rig.p.SetAttach(2, 1, mode);
    rig.p.EvalAnimation(60, 1.0f, 0, m);
    sMatrix w, local, expect;
    rig.p.GetBoneMatrix(2, w);
    // The local matrix without the attachment: world x inverse(parent world).
    sMatrix inv;
    inv.InvertRigid(parent);
    local.Mul(plainWorld2, inv);
    sMatrix combined;
    if (mode == 1)
      combined.Mul(local, m[1]);
    else if (mode == 2)
      combined.Mul(m[1], local);
    else
      combined = m[1];
    expect.Mul(combined, parent);
    for (int r = 0; r < 4; r++)
      for (int c = 0; c < 4; c++) EXPECT_NEAR(w.m[r][c], expect.m[r][c], 1e-4f) << mode;
  }
  // Without a matrix array the attachment is not used.
  rig.p.EvalAnimation(60, 1.0f, 0, nullptr);
  sMatrix w;
  rig.p.GetBoneMatrix(2, w);
  EXPECT_EQ(std::memcmp(&w, &plainWorld2, sizeof(sMatrix)), 0);
}

}  // namespace
