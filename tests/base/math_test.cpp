// Math: fixed-point tables and helpers, vectors, matrices, quaternions, colours.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "base/_math.hpp"
#include "base/_object.hpp"

namespace {

// sMathInit runs before each test body, so a test can run alone or in any order and still find the
// tables ready.
class Math : public testing::Test {
 protected:
  void SetUp() override { sMathInit(); }
};
using MathDeathTest = Math;

void ExpectVec(const sVec3& v, sF32 x, sF32 y, sF32 z, sF32 eps = 1e-5f) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}

// An eps of 0 asks for equal elements. A failure names the row and column.
void ExpectMatrix(const sMatrix& a, const sMatrix& b, sF32 eps = 1e-5f) {
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) EXPECT_NEAR(a.m[r][c], b.m[r][c], eps) << r << "," << c;
}

// 65536 angle units make a full turn, and a result of 65536 stands for 1.0. An eighth turn gives
// 0.70711 x 65536 = 46340.95, cut to 46340.
TEST_F(Math, FixedSineAndCosine) {
  const struct {
    // The table has 16384 steps to the turn, so the two low bits of an angle are dropped: 3 reads
    // entry 0, and 16383 reads entry 4095, one short of the peak.
    sInt angle, sin;
  } cases[] = {{0, 0},          {16384, 65536},  {32768, 0},     {49152, -65536}, {8192, 46340},
               {-16384, -65536}, {65536 + 16384, 65536}, {16383, 65535}, {3, 0}};
  for (const auto& c : cases) EXPECT_EQ(sFixSin(c.angle), c.sin) << c.angle;
  EXPECT_EQ(sFixCos(0), 65536);
  EXPECT_EQ(sFixCos(32768), -65536);
  // The recurrence stays within one and a half units of the true quarter wave and rises monotonically.
  for (int i = 1; i <= 4096; i++) {
    // Entry i belongs to the angle i / 16384 of a turn, which puts the peak at entry 4096.
    EXPECT_NEAR(sFixSinTable[i], std::sin(i * 2 * M_PI / 16384) * 65536, 1.5) << i;
    EXPECT_GE(sFixSinTable[i], sFixSinTable[i - 1]);
  }
}

TEST_F(Math, TableSineInterpolates) {
  EXPECT_EQ(sTabSin(0), 0.0f);
  EXPECT_NEAR(sTabSin(16384), 1.0f, 1e-6f);
  EXPECT_NEAR(sTabCos(0), 1.0f, 1e-6f);
  EXPECT_NEAR(sTabSin(32768 + 65536), 0.0f, 1e-6f);  // only the low 16 bits count
  // Table entries lie 128 angle units apart, so 64 is halfway between the first two. The expected
  // value uses the same float arithmetic, which is why equality can be asked for.
  EXPECT_EQ(sTabSin(64), sTabSinTable[0] + 64.0f * (sTabSinTable[1] - sTabSinTable[0]) / 128.0f);
  // The stride of 97 shares no factor with 128, so the samples fall at changing offsets between
  // table entries.
  for (int a = 0; a < 65536; a += 97) EXPECT_NEAR(sTabSin(a), std::sin(a * 2 * M_PI / 65536), 2e-4) << a;
}

// The result is 256 times the root, rounded down: for 2 it is 256 x 1.41421 = 362.04, so 362.
TEST_F(Math, IntegerSquareRoots) {
  EXPECT_EQ(sISqrt(0), 0);
  EXPECT_EQ(sISqrt(1), 256);
  EXPECT_EQ(sISqrt(4), 512);
  EXPECT_EQ(sISqrt(2), 362);
  EXPECT_EQ(sISqrt(0xFFFFFFFFu), 16777215);
  for (sU32 x : {3u, 1000u, 65535u, 123456789u, 0x80000000u}) {
    // States rounding down without a floating-point root: r squared may not exceed x * 65536, and
    // (r + 1) squared must. These products reach 48 bits, hence sU64.
    sU64 r = sU64(sISqrt(x)), n = sU64(x) << 16;
    EXPECT_TRUE(r * r <= n && (r + 1) * (r + 1) > n) << x;
  }
  // Both checked entries fit 8192 times the root of the index: 8192 x 16 = 131072 for entry 256.
  EXPECT_EQ(sSqrtTable[1], 8192);
  EXPECT_EQ(sSqrtTable[256], 131072);
  EXPECT_EQ(sFixSqrtTab(65536), 65536);
  EXPECT_NEAR(sFixSqrtTab(100000), 256 * std::sqrt(100000.0), 2);

  const struct {
    sVec3i v;
    // The expected length is also the source of the tolerance. len / 1000 is an integer division,
    // so lengths below 1000 must match exactly, while 5000 may be off by 5. The shortest vectors
    // give 0, even {1, 1, 1} with its true length of 1.73.
    sInt len;
  } lengths[] = {{{0, 0, 1}, 0}, {{1, 1, 1}, 0}, {{2, 0, 0}, 2}, {{3, 4, 0}, 5}, {{-3, 0, -4}, 5},
                 {{3000, 4000, 0}, 5000}, {{0, 100000, 0}, 100000}};
  for (const auto& c : lengths) EXPECT_NEAR(c.v.Length(), c.len, c.len / 1000) << c.len;
  // The true length, about 3.46e9, doesn't fit an sInt.
  EXPECT_NEAR((sVec3i{2000000000, 2000000000, 2000000000}.Length()), 2147483647, 1);  // saturates
}

// 49151 is one below 49152, three quarters of 65536. The lowest sInt is refused by sFixAtan2
// because its magnitude has no sInt form. The DeathTest suffix makes gtest run this suite ahead of
// the ordinary ones.
TEST_F(MathDeathTest, SqrtTableOutsideItsRangeAsserts) {
  EXPECT_EXIT(sFixSqrtTab(49151), testing::ExitedWithCode(1), "Assertion");
  EXPECT_EXIT(sFixAtan2(sInt(0x80000000u), 1), testing::ExitedWithCode(1), "Assertion");
}

TEST_F(Math, FixedArcTangents) {
  EXPECT_EQ(sFixAtan(0), 0);
  // The exact eighth turn would be 8192. The table's own 8188 is pinned here, and the quadrant
  // cases below build on it.
  EXPECT_EQ(sFixAtan(65536), 8188);
  EXPECT_EQ(sFixAtan(-65536), -8188);
  EXPECT_EQ(sFixAtan(32768), 4 * 1209);
  // 1536 lies halfway between two table steps of 1024: 40 plus 41 * 512 >> 10 = 20 makes 60, times
  // 4 gives 240.
  EXPECT_EQ(sFixAtan(1024 + 512), 4 * (40 + (41 * 512 >> 10)));
  EXPECT_NEAR(sFixAtan(1 << 30), 16380, 4);  // near a quarter turn
  EXPECT_NEAR(sFixAtan(2 * 65536), std::atan(2.0) * 65536 / (2 * M_PI), 8);

  const sInt h = 4 * 1209;  // sFixAtan of the ratio 1/2
  const struct {
    // a is the sine side and b the cosine side. When |a| exceeds |b| the ratio is turned over and
    // its angle taken from the quarter turn: {2, 1} gives 16382 - 4836 = 11546. The constants
    // differ by 2 between branches (16382 and 16384, 32766 and 32768), so the cases pin each
    // branch and not just the geometry. {0, 0} gives 0, and the pair of 2000000000 shows that
    // forming the ratio doesn't overflow.
    sInt a, b, angle;
  } cases[] = {{0, -5, -32768}, {0, 5, 0},      {0, 0, 0},        {5, 0, 16384},         {-5, 0, -16384},
               {1, 1, 8188},    {2, 1, 16382 - h}, {1, 2, h},      {2, -1, 16384 + h},    {1, -1, 32766 - 8188},
               {-1, 1, -8188},  {-2, 1, h - 16382}, {-2, -1, -16384 - h}, {-1, -1, 8188 - 32766},
               {-1, -2, h - 32766}, {2000000000, 2000000000, 8188}};
  for (const auto& c : cases) EXPECT_EQ(sFixAtan2(c.a, c.b), c.angle) << c.a << "," << c.b;
}

// Ties go to the even neighbour, so 0.5 and 2.5 go down while 1.5 goes up. Values beyond the sInt
// range and NaN both give the lowest sInt.
TEST_F(Math, RoundingTiesToEven) {
  const struct {
    sF32 x;
    sInt r;
  } cases[] = {{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {-0.5f, 0}, {-1.5f, -2}, {-2.6f, -3}, {3.49f, 3},
               {1e10f, sInt(0x80000000u)}, {NAN, sInt(0x80000000u)}};
  for (const auto& c : cases) EXPECT_EQ(sRoundToInt(c.x), c.r) << c.x;
}

TEST_F(Math, VectorOperations) {
  sVec3 v = {0, 0, 0};
  // A zero vector has no direction; it becomes the x axis instead of a division by zero.
  v.Normalize();
  ExpectVec(v, 1, 0, 0);
  // The square of this length is only 1e-12, yet it must still count as a direction and come out
  // at full length.
  sVec2 v2 = {1e-6f, 0};
  v2.Normalize();
  EXPECT_EQ(v2.x, 1.0f);
  EXPECT_EQ(v2.y, 0.0f);
  sVec4 d;
  // w takes no part: x, y and z are zero, so the x axis results although w is 7, and w is cleared.
  d.SetDirection(sVec4{0, 0, 0, 7});
  EXPECT_TRUE(d.x == 1 && d.y == 0 && d.z == 0 && d.w == 0);
  d.SetDirection(sVec3{0, 3, 4});
  EXPECT_TRUE(std::fabs(d.y - 0.6f) < 1e-6f && std::fabs(d.z - 0.8f) < 1e-6f && d.w == 0);

  sVec3 a = {1, 2, 3}, b = {-4, 5, 0.5f}, c;
  c.Cross(a, b);
  ExpectVec(c, 2 * 0.5f - 3 * 5, 3 * -4 - 1 * 0.5f, 1 * 5 - 2 * -4);
  c.Cross(sVec3{1, 0, 0}, sVec3{0, 1, 0});
  ExpectVec(c, 0, 0, 1);
  c.Sub(a, b);
  ExpectVec(c, 5, -3, 2.5f);
  c.Sum(a, b);
  // The sum is {-3, 7, 3.5}; adding twice a, {2, 4, 6}, gives {-1, 11, 9.5}.
  c.AddScaled(a, 2);
  ExpectVec(c, -1, 11, 9.5f);
  EXPECT_EQ(b.MaxAbs(), 5.0f);
  EXPECT_EQ(b.SumAbs(), 9.5f);
  EXPECT_NEAR((sVec3{2, 3, 6}.Length()), 7.0f, 1e-6f);
  c = {3, 4, 5};
  // Reject takes away the part of the vector along the given unit direction, here the whole y
  // component.
  c.Reject(sVec3{0, 1, 0});
  ExpectVec(c, 3, 0, 5);

  sMatrix3 m;
  m.FromEuler(0.3f, -0.7f, 1.1f);
  c = {1, 2, 3};
  c.Transform(m);
  // Vectors are rows multiplied from the left, so each result component runs down a column of the
  // matrix.
  ExpectVec(c, m.m[0][0] + 2 * m.m[1][0] + 3 * m.m[2][0], m.m[0][1] + 2 * m.m[1][1] + 3 * m.m[2][1],
            m.m[0][2] + 2 * m.m[1][2] + 3 * m.m[2][2]);
  c.TransformTransposed(m);  // the inverse of a rotation
  ExpectVec(c, 1, 2, 3);
}

TEST_F(Math, EulerFormsAndTheirInverse) {
  sMatrix3 m;
  m.FromEuler(0.3f, -0.7f, 1.1f);
  sF32 a, b, c;
  m.ToEuler(a, b, c);
  EXPECT_NEAR(a, 0.3f, 1e-5f);
  EXPECT_NEAR(b, -0.7f, 1e-5f);
  EXPECT_NEAR(c, 1.1f, 1e-5f);
  // Rows are the images of the axes: a quarter turn about the first angle maps z to -x.
  m.FromEuler(sF32(M_PI / 2), 0, 0);
  ExpectVec(m.GetRow(2), -1, 0, 0);
  ExpectVec(m.GetRow(0), 0, 0, 1);

  sMatrix f;
  f.FromAngles(0.2f, 0.4f, 0.6f);
  sF32 sa = std::sin(0.2f), ca = std::cos(0.2f), sb = std::sin(0.4f), cb = std::cos(0.4f), sc = std::sin(0.6f),
       cc = std::cos(0.6f);
  // With row vectors these products are a turn about x by the first angle, then y by the second,
  // then z by the third.
  ExpectVec(f.GetRow(0), cc * cb, sc * cb, -sb);
  ExpectVec(f.GetRow(1), sb * sa * cc - sc * ca, sc * sb * sa + cc * ca, sa * cb);
  ExpectVec(f.GetRow(2), sb * cc * ca + sc * sa, sc * sb * ca - cc * sa, ca * cb);
  EXPECT_EQ(f.m[3][3], 1.0f);
  EXPECT_EQ(f.m[0][3], 0.0f);
}

TEST_F(Math, MatrixProductsAndInverses) {
  sMatrix3 rot;
  rot.FromEuler(0.5f, 0.25f, -1.0f);
  sMatrix m, inv, p, id;
  id.Identity();
  // The position goes into row 3, which later lines read as m[3][0] to m[3][2].
  m.FromRotPos(rot, sVec3{10, -20, 30});
  inv.InvertRigid(m);
  // The inverse is checked on both sides, once with the full product and once with the affine one.
  p.Mul(m, inv);
  ExpectMatrix(p, id, 1e-4f);
  p.MulAffine(inv, m);
  ExpectMatrix(p, id, 1e-4f);

  sVec4 pt, back;
  // A point is taken with w = 1 whatever it holds: the 9 is ignored, and 1 is written to the
  // result.
  m.TransformPoint(pt, sVec4{1, 2, 3, 9});
  EXPECT_EQ(pt.w, 1.0f);
  inv.TransformPoint(back, pt);
  EXPECT_NEAR(back.x, 1, 1e-4f);
  EXPECT_NEAR(back.y, 2, 1e-4f);
  EXPECT_NEAR(back.z, 3, 1e-4f);
  // Only the rotation applies here, so the position has no effect and w is carried over as it is.
  m.RotateVec(back, sVec4{1, 0, 0, 5});
  EXPECT_TRUE(back.x == rot.m[0][0] && back.y == rot.m[0][1] && back.z == rot.m[0][2] && back.w == 5);
  // The full product weights row 3 by w: a w of 2 turns the position 10, -20, 30 into 20, -40, 60.
  m.TransformVec4(back, sVec4{0, 0, 0, 2});
  EXPECT_TRUE(back.x == 20 && back.y == -40 && back.z == 60 && back.w == 2);

  sMatrix3 r3;
  sVec3 pos;
  m.ToRotPos(&r3, &pos);
  ExpectVec(pos, 10, -20, 30);
  // Either output may be null when the caller doesn't want it.
  m.ToRotPos(nullptr, nullptr);
  sMatrix t, ir;
  t.Transpose(m);
  // Unlike Transpose, which moves the position into column 3, InverseRotation turns the rotation
  // over and leaves the position out.
  ir.InverseRotation(m);
  EXPECT_EQ(t.m[0][3], 10);
  EXPECT_EQ(ir.m[3][0], 0);
  EXPECT_EQ(ir.m[0][1], m.m[1][0]);

  sMatrix n, a, b;
  n.FromEuler(1, 2, 3);
  // A position in the second factor makes the products below depend on row 3 as well.
  n.m[3][0] = 4;
  a.Mul3DNowB(m, n);
  b.Mul(m, n);
  ExpectMatrix(a, b, 0);
  a.Mul3DNowA(m, n);  // n x m^T
  t.Transpose(m);
  b.Mul(n, t);
  ExpectMatrix(a, b, 1e-5f);
  sMatrix3 m3, t3;
  m3.FromMatrix(m);
  t3 = m3;
  t3.Transpose();
  sMatrix3 q1, q2;
  // MulTransposed must agree with an explicit transpose of the second factor followed by Mul.
  q1.MulTransposed(rot, m3);
  q2.Mul(rot, t3);
  for (int i = 0; i < 9; i++) EXPECT_NEAR(q1.m[i / 3][i % 3], q2.m[i / 3][i % 3], 1e-6f);
}

TEST_F(Math, LookDirectionBuildsAnOrthonormalBasis) {
  sMatrix3 m;
  // The direction has length 7, so the expected row 2 also shows that it is normalised.
  m.LookDir(sVec3{3, -2, 6});
  ExpectVec(m.GetRow(2), 3 / 7.0f, -2 / 7.0f, 6 / 7.0f);
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(m.GetRow(i).Length(), 1, 1e-5f);
    for (int j = i + 1; j < 3; j++) EXPECT_NEAR(m.GetRow(i).Dot(m.GetRow(j)), 0, 1e-5f);
  }
  EXPECT_NEAR(m.m[0][1], 0, 1e-6f);  // row 0 is horizontal
  sMatrix f;
  f.FromDirection(sVec3{0, 0, 2});
  sMatrix id;
  id.Identity();
  ExpectMatrix(f, id, 0);
}

TEST_F(Math, QuaternionsRotateLikeTheirMatrices) {
  sQuat q;
  // The axis has length 3 and isn't normalised by the caller. Left as it is, the quaternion would
  // not have unit length, and the rotated axis below would change size.
  q.FromAxisAngle(0.9f, sVec3{1, 2, -2});
  sMatrix3 m;
  m.FromQuat(q);
  sVec4 r;
  q.Rotate(r, sVec4{0.5f, -1, 2, 3});
  sVec3 v = {0.5f, -1, 2};
  v.Transform(m);
  ExpectVec(sVec3{r.x, r.y, r.z}, v.x, v.y, v.z);
  EXPECT_EQ(r.w, 3.0f);
  // Rotating the axis leaves it in place.
  q.Rotate(r, sVec4{1, 2, -2, 0});
  ExpectVec(sVec3{r.x, r.y, r.z}, 1, 2, -2, 1e-5f);

  sQuat e, ex, ey, ez;
  e.FromEuler(0.3f, 0.5f, 0.7f);
  ex.FromAxisAngle(0.3f, sVec3{1, 0, 0});
  ey.FromAxisAngle(0.5f, sVec3{0, 1, 0});
  ez.FromAxisAngle(0.7f, sVec3{0, 0, 1});
  // Mul writes into its left operand, so ez ends as z * y * x. The order matters, since these
  // turns don't commute.
  ez.Mul(ey);
  ez.Mul(ex);
  EXPECT_NEAR(e.x, ez.x, 1e-6f);
  EXPECT_NEAR(e.y, ez.y, 1e-6f);
  EXPECT_NEAR(e.z, ez.z, 1e-6f);
  EXPECT_NEAR(e.w, ez.w, 1e-6f);

  sQuat id;
  // An axis of zero length gives the identity, whatever the angle.
  id.FromAxisAngle(1, sVec3{0, 0, 0});
  EXPECT_TRUE(id.x == 0 && id.y == 0 && id.z == 0 && id.w == 1);
  sQuat zero = {0, 0, 0, 0};
  // Normalising a zero quaternion leaves it at zero rather than producing NaN.
  zero.Normalize();
  EXPECT_TRUE(zero.x == 0 && zero.y == 0 && zero.z == 0 && zero.w == 0);
}

TEST_F(Math, InterpolationTakesTheShortWay) {
  sQuat q;
  q.FromAxisAngle(1.2f, sVec3{0, 1, 1});
  // q and -q are the same rotation. The short way between them is no movement at all, so each t
  // must give q. A blend without the sign flip would arrive at -q for t = 1 and pass through zero
  // at t = 0.5.
  sQuat neg = {-q.x, -q.y, -q.z, -q.w}, out;
  for (sF32 t : {0.0f, 0.3f, 0.5f, 1.0f}) {
    out.Slerp(q, neg, t);
    EXPECT_NEAR(out.x, q.x, 1e-6f);
    EXPECT_NEAR(out.y, q.y, 1e-6f);
    EXPECT_NEAR(out.z, q.z, 1e-6f);
    EXPECT_NEAR(out.w, q.w, 1e-6f);
    out.LerpShortest(q, neg, t);
    EXPECT_NEAR(out.w, q.w, 1e-6f);
  }
  // Halfway between the identity and a turn of 1.2 is a turn of 0.6.
  sQuat a, b, half;
  a.Identity();
  b.FromAxisAngle(1.2f, sVec3{0, 0, 1});
  out.Slerp(a, b, 0.5f);
  half.FromAxisAngle(0.6f, sVec3{0, 0, 1});
  EXPECT_NEAR(out.z, half.z, 1e-6f);
  EXPECT_NEAR(out.w, half.w, 1e-6f);
  out.Lerp(a, b, 0.5f);
  EXPECT_NEAR(out.z, half.z, 1e-6f);  // symmetric, so the normalised mean agrees
  out.Lerp(a, b, 0.25f);
  // The plain blend at 0.25 has a squared length of about 0.93, so this holds only if Lerp
  // normalises its result.
  EXPECT_NEAR(out.x * out.x + out.y * out.y + out.z * out.z + out.w * out.w, 1.0f, 1e-6f);
}

// A packed component is the value times 16384, cut towards zero: 0.99999 gives 16383.8 and is
// stored as 16383, and -0.00005 gives -0.8 and is stored as 0.
TEST_F(Math, PackedQuaternionsTruncate) {
  sQuat q = {0.99999f, -0.5f, -0.00005f, 1.0f};
  sS16 p[4];
  q.ToPacked(p);
  EXPECT_EQ(p[0], 16383);
  EXPECT_EQ(p[1], -8192);
  EXPECT_EQ(p[2], 0);
  EXPECT_EQ(p[3], 16384);
  const sS16 in[4] = {8192, -16384, 1, 0};
  q.FromPacked(in);
  EXPECT_TRUE(q.x == 0.5f && q.y == -1.0f && q.z == 1.0f / 16384 && q.w == 0.0f);
}

TEST_F(Math, ColoursPackAndUnpack) {
  sColor c;
  // The two readers differ in channel order. For the same word FromARGB puts bits 16 to 23 into b,
  // while UnpackARGB, the inverse of PackARGB, puts them into r.
  c.FromARGB(0x80FF0000u);
  EXPECT_EQ(c.r, 0.0f);
  EXPECT_EQ(c.g, 0.0f);
  EXPECT_EQ(c.b, 1.0f);
  EXPECT_NEAR(c.a, 0.50196f, 1e-5f);
  c.UnpackARGB(0x80FF0000u);
  EXPECT_EQ(c.r, 1.0f);
  EXPECT_EQ(c.g, 0.0f);
  EXPECT_EQ(c.b, 0.0f);
  EXPECT_NEAR(c.a, 0.50196f, 1e-5f);
  EXPECT_EQ(c.PackARGB(), 0x80FF0000u);

  sColor p = {1.5f, 0.5f, -0.25f, 0.2f};  // 127.5 rounds to even 128; 51.0 stays
  // Channels are clamped before packing: 1.5 becomes 0xFF and -0.25 becomes 0. ToARGB differs in
  // setting alpha to 0xFF whatever a holds.
  EXPECT_EQ(p.PackARGB(), 0x33FF8000u);
  EXPECT_EQ(p.ToARGB(), 0xFFFF8000u);
  for (sU32 v : {0x00000000u, 0x12345678u, 0xFFFFFFFFu, 0x7F80017Eu}) {
    c.UnpackARGB(v);
    EXPECT_EQ(c.PackARGB(), v);
  }

  const struct {
    // The blend weight counts for the first colour out of 256, and results are cut: 255 x 128 /
    // 256 = 127.5 gives 0x7F. Every channel is clamped by itself, so 0xF0 + 0x20 stops at 0xFF and
    // carries nothing into its neighbour.
    sU32 result, expect;
  } blends[] = {
      {sColorBlend(0x11223344u, 0xAABBCCDDu, 256), 0x11223344u},
      {sColorBlend(0x11223344u, 0xAABBCCDDu, 0), 0xAABBCCDDu},
      {sColorBlend(0xFF000000u, 0x00FF0000u, 128), 0x7F7F0000u},
      {sColorBlend(0x10101010u, 0x20202020u, 300), 0x0D0D0D0Du},  // (16 x 300 - 32 x 44) / 256
      {sColorBlend(0xFFFFFFFFu, 0x00000000u, -10), 0x00000000u},  // clamped below too
      {sColorAdd(0x80F00102u, 0x80200304u), 0xFFFF0406u},
      {sColorScale(0x80402010u, 512), 0xFF804020u},
      {sColorScale(0x80402010u, 128), 0x40201008u},
      {sColorScale(0x80402010u, -1), 0x00000000u},
  };
  for (const auto& b : blends) EXPECT_EQ(b.result, b.expect);
}

TEST_F(Math, SmoothingEasesAndJumps) {
  sSmooth s;
  s.Init();
  EXPECT_EQ(s.Factor, 0.1f);
  // Each update covers Factor of the remaining distance: 0 to 1.0, then 1.0 + 0.1 x 9 = 1.9.
  s.Update(10);
  EXPECT_NEAR(s.Get(), 1.0f, 1e-6f);
  s.Update(10);
  EXPECT_NEAR(s.Get(), 1.9f, 1e-6f);
  // This sets the current value at once, without easing; Factor keeps its 0.1.
  s.SetFactor(4);
  EXPECT_EQ(s.Get(), 4.0f);
  EXPECT_EQ(s.Factor, 0.1f);
}

TEST_F(Math, StreamFormsAreLittleEndianFloats) {
  sU8 buf[128] = {};
  // The pointer type selects the stream's direction: void* here for writing, const void* below for
  // reading.
  sStream w(static_cast<void*>(buf), sInt(sizeof(buf)));
  sVec3 v = {1.0f, -2.0f, 0.5f};
  sMatrix3 m3;
  m3.FromEuler(0.1f, 0.2f, 0.3f);
  sColor c = {0.25f, 0.5f, 0.75f, 1.0f};
  v.Write(w);
  m3.Write(w);
  c.Write(w);
  EXPECT_EQ(w.Pos(), (3 + 9 + 4) * 4);
  EXPECT_EQ(buf[0] | buf[1] << 8 | buf[2] << 16 | buf[3] << 24, 0x3F800000);  // 1.0f
  EXPECT_EQ(buf[4] | buf[5] << 8 | buf[6] << 16 | buf[7] << 24, int(0xC0000000u));
  sU32 w12 = buf[12] | buf[13] << 8 | buf[14] << 16 | sU32(buf[15]) << 24;  // m[0][0] follows the vector
  EXPECT_EQ(w12, std::bit_cast<sU32>(m3.m[0][0]));
  sMatrix m4;
  m4.FromRotPos(m3, v);
  m4.Write(w);
  // These 32 floats fill the 128 bytes of buf exactly, so anything more written here needs a
  // larger buffer.
  EXPECT_EQ(w.Pos(), (3 + 9 + 4 + 16) * 4);

  // The reader gets only the bytes written, which lets the last Read run into the end.
  sStream r(static_cast<const void*>(buf), w.Pos());
  sVec3 v2;
  sMatrix3 m32;
  sColor c2;
  sMatrix m42;
  EXPECT_TRUE(v2.Read(r) && m32.Read(r) && c2.Read(r) && m42.Read(r));
  // Comparing bytes asks for the same bits, with no float tolerance.
  EXPECT_EQ(std::memcmp(&v2, &v, sizeof v), 0);
  EXPECT_EQ(std::memcmp(&m32, &m3, sizeof m3), 0);
  EXPECT_EQ(std::memcmp(&c2, &c, sizeof c), 0);
  EXPECT_EQ(std::memcmp(&m42, &m4, sizeof m4), 0);
  EXPECT_FALSE(v2.Read(r));  // past the end
}

}  // namespace
