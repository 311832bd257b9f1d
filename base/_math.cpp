// Vectors, matrices, quaternions, colours and the fixed-point helpers.
#include "base/_math.hpp"

#include <cmath>

#include "base/_object.hpp"

// ---- scalar functions ----

sF32 sExp(sF32 x) { return sF32(std::exp(sF64(x))); }
sF32 sPow(sF32 x, sF32 y) { return sF32(std::pow(sF64(x), sF64(y))); }
sF32 sAsin(sF32 x) { return sF32(std::asin(sF64(x))); }
sF32 sAcos(sF32 x) { return sF32(std::acos(sF64(x))); }
sF32 sFabs(sF32 x) { return x < 0.0f ? -x : x; }
sF32 sSqrt(sF32 x) { return sF32(std::sqrt(sF64(x))); }
// Zero gives infinity, because the division is done in floating point; a negative x gives NaN.
sF32 sRSqrt(sF32 x) { return sF32(1.0 / std::sqrt(sF64(x))); }
sF32 sSin(sF32 x) { return sF32(std::sin(sF64(x))); }
sF32 sCos(sF32 x) { return sF32(std::cos(sF64(x))); }
sF32 sAtan2(sF32 y, sF32 x) { return sF32(std::atan2(sF64(y), sF64(x))); }

// Rounds to nearest with ties to even, whatever the current rounding mode: 2.5 gives 2, 3.5 gives
// 4 and -2.5 gives -2. Out-of-range values and NaN return 0x80000000; the range test is written
// negated so that NaN, which fails every comparison, takes that exit before the integer cast.
sInt sRoundToInt(sF32 x) {
  if (!(x >= -2147483648.0f && x < 2147483648.0f)) return sInt(0x80000000u);
  sF32 f = std::floor(x);
  sF32 frac = x - f;  // exact for floats
  sS64 r = sS64(f);
  if (frac > 0.5f || (frac == 0.5f && (r & 1))) r++;
  if (r > 0x7fffffff) return sInt(0x80000000u);
  return sInt(r);
}

// ---- tables ----

sInt sFixSinTable[sFIXSIN_SIZE];
sF32 sTabSinTable[sTABSIN_SIZE];
sInt sSqrtTable[sSQRTTAB_SIZE];

// floor(atan(i / 64) x 16384 / 2pi); the last entry is 2047.
const sU16 sAtanTable[sATANTAB_SIZE] = {
    0,    40,   81,   122,  162,  203,  243,  284,  324,  364,  404,  443,  483,  522,  561,  600,  638,
    677,  714,  752,  789,  826,  863,  899,  935,  971,  1006, 1041, 1075, 1109, 1143, 1176, 1209, 1241,
    1273, 1304, 1336, 1366, 1397, 1427, 1456, 1485, 1514, 1542, 1570, 1597, 1625, 1651, 1677, 1703, 1729,
    1754, 1779, 1803, 1827, 1851, 1874, 1897, 1919, 1942, 1963, 1985, 2006, 2027, 2047};

namespace {
inline sU32 High32(sU32 a, sU32 b) { return sU32((sU64(a) * sU64(b)) >> 32); }
}  // namespace

// Must run before sFixSin, sTabSin, sFixSqrtTab and sVec3i::Length, whose tables are zero until
// then. The arctangent table is constant and needs no setup.
void sMathInit() {
  // Quarter sine by the rotation recurrence; 1647100 / 2^32 is the step 2pi / 16384.
  sU32 s = 0, c = 0x80000000u;
  for (sInt i = 1; i < 4096; i++) {
    // s and c are fractions with 1.0 at 2^31, so the shift by 15 leaves 16.16 values. The cosine
    // step must use the sine just updated; using the old one would make the amplitude grow with
    // each step. The first round adds 823550, stored as 25.
    s += High32(c, 1647100);
    sFixSinTable[i] = sInt(s >> 15);
    c -= High32(s, 1647100);
  }
  sFixSinTable[0] = 0;
  // The loop stops at 4095, so the peak is set by hand to exactly 1.0. sFixSin reads this entry at
  // a quarter turn and at three quarters.
  sFixSinTable[4096] = 65536;

  // The factor is 2pi / 512, so entry 128 is the peak. The table must reach index 512, since
  // sTabSin interpolates towards the entry after 511.
  for (sInt i = 0; i < sTABSIN_SIZE; i++) sTabSinTable[i] = sF32(std::sin(sF64(i) * 0.012271846302734375));
  // Each entry holds 256 times the square root of 1024 x i, the scale that sISqrt returns.
  for (sInt i = 0; i < sSQRTTAB_SIZE; i++) sSqrtTable[i] = sISqrt(sU32(1024 * i));
}

// ---- fixed-point helpers ----

sInt sFixSin(sInt angle) {
  // A turn is 65536 units; the two low bits are dropped to reach 16384 steps, and the mask wraps
  // negative angles and whole turns. The other three quadrants are mirrored or negated from the
  // stored quarter: 24576 gives index 6144, which reads entry 2048, about 46340 or 0.707 in 16.16.
  sInt index = (angle >> 2) & 16383;
  if (index < 4096) return sFixSinTable[index];
  if (index < 8192) return sFixSinTable[8192 - index];
  if (index < 12288) return -sFixSinTable[index - 8192];
  return -sFixSinTable[16384 - index];
}

sInt sFixCos(sInt angle) { return sFixSin(angle + 16384); }

sF32 sTabSin(sInt angle) {
  angle &= 65535;
  // The upper nine bits select one of 512 segments and the lower seven the position within it, so
  // 64 lies halfway between entries 0 and 1.
  sInt i = angle >> 7;
  sInt f = angle & 127;
  return sTabSinTable[i] + sF32(f) * (sTabSinTable[i + 1] - sTabSinTable[i]) / 128.0f;
}

sF32 sTabCos(sInt angle) { return sTabSin((angle + 16384) & 65535); }

// Returns 256 times the root of x, rounded down: x = 2 gives 362, or 1.414 with eight fraction
// bits. It needs no table, which lets sMathInit use it to fill one.
sInt sISqrt(sU32 x) {
  // Square root of x << 16, two bits per round: 16 rounds over x, 8 over the zero fraction.
  sU64 n = sU64(x) << 16;
  sU64 rem = 0, root = 0;
  for (sInt i = 0; i < 24; i++) {
    // The current top pair of the 48-bit value moves into the remainder. Bits shifted above
    // position 47 stay in n, and the mask keeps them out.
    rem = (rem << 2) | ((n >> 46) & 3);
    n <<= 2;
    root <<= 1;
    // With root already doubled, trial is the amount by which the square grows if the next root
    // bit is 1; the bit is set when the remainder can pay for it.
    sU64 trial = (root << 1) | 1;
    if (rem >= trial) {
      rem -= trial;
      root |= 1;
    }
  }
  return sInt(root);
}

// Interpolates 256 x sqrt(v) between entries 1024 apart. The accepted range uses entries 48 to
// 256, where the curve is flat enough for straight segments; callers scale their value into it
// first, as sVec3i::Length does.
sInt sFixSqrtTab(sInt v) {
  sVERIFY(v >= 49152 && v <= 262143);
  sInt i = v / 1024;
  return sSqrtTable[i] + (v % 1024) * (sSqrtTable[i + 1] - sSqrtTable[i]) / 1024;
}

// Takes a 16.16 slope and returns an angle with 65536 units per turn, within a quarter turn either
// side of zero. The table counts 16384 per turn, hence the factor 4.
sInt sFixAtan(sInt t) {
  // Negating as unsigned keeps the most negative input defined; its magnitude becomes 2^31.
  sU32 at = t < 0 ? 0u - sU32(t) : sU32(t);
  sInt r;
  if (at < 65536) {
    sInt i = sInt(at >> 10);
    r = sAtanTable[i] + ((sAtanTable[i + 1] - sAtanTable[i]) * sInt(at & 1023) >> 10);
  } else if (at == 65536) {
    r = sAtanTable[64];
  } else {
    // Slopes above 1 use atan(t) = quarter turn - atan(1 / t), which keeps the index within the
    // table. For t = 131072 (2.0), u is 32768 and i is 32, so r is 4095 - 1209 = 2886 and the
    // result 11544.
    sU32 u = sU32((sU64(1) << 32) / at);
    sInt i = sInt(u >> 10);
    r = 4095 - sAtanTable[i] - ((sAtanTable[i + 1] - sAtanTable[i]) * sInt(u & 1023) >> 10);
  }
  return t < 0 ? -4 * r : 4 * r;
}

// Angle of the point with a as the y and b as the x coordinate, 65536 units per turn. Both zero
// gives 0, and the negative x axis gives -32768 rather than 32768.
sInt sFixAtan2(sInt a, sInt b) {
  // The most negative integer has no positive counterpart, so its absolute value could not be
  // formed below.
  sVERIFY(a != sInt(0x80000000u) && b != sInt(0x80000000u));
  if (a == 0) return b < 0 ? -32768 : 0;
  if (b == 0) return a < 0 ? -16384 : 16384;
  sInt aa = sAbs(a), ab = sAbs(b);
  // The smaller magnitude is divided by the larger, so q stays within 0 to 65536 and sFixAtan
  // never needs its reciprocal branch. The 64-bit product keeps the shift from overflowing.
  sInt q = ab >= aa ? sInt((sS64(aa) << 16) / ab) : sInt((sS64(ab) << 16) / aa);
  sInt t = sFixAtan(q);
  if (a > 0) {
    // The branches unfold that eighth of a turn into the right octant. For a = 2, b = 1, q is
    // 32768 and t is 4836, giving 16382 - 4836 = 11546.
    if (b > 0) return b >= a ? t : 16382 - t;
    return ab < a ? 16384 + t : 32766 - t;
  }
  if (b > 0) return b >= aa ? -t : t - 16382;
  return ab < aa ? -16384 - t : t - 32766;
}

// ---- vectors ----

void sVec2::Normalize() {
  sF32 q = x * x + y * y;
  // Near-zero vectors become the x axis, so callers get unit length without a division by zero.
  // The limit applies to the squared length, about 3e-5 in length.
  if (q <= 1e-9f) {
    x = 1.0f, y = 0.0f;
    return;
  }
  sF32 s = 1.0f / sSqrt(q);
  x *= s, y *= s;
}

void sVec3::Add(const sVec3& v) { x += v.x, y += v.y, z += v.z; }
void sVec3::Sub(const sVec3& a, const sVec3& b) { x = a.x - b.x, y = a.y - b.y, z = a.z - b.z; }
void sVec3::Sum(const sVec3& a, const sVec3& b) { x = a.x + b.x, y = a.y + b.y, z = a.z + b.z; }
void sVec3::Scale(sF32 s) { x *= s, y *= s, z *= s; }
void sVec3::AddScaled(const sVec3& v, sF32 s) { x += v.x * s, y += v.y * s, z += v.z * s; }
void sVec3::Negate() { x = -x, y = -y, z = -z; }

void sVec3::Cross(const sVec3& a, const sVec3& b) {
  // Built in a temporary so that a or b may be this vector.
  sVec3 r = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  *this = r;
}

sF32 sVec3::Dot(const sVec3& v) const { return x * v.x + y * v.y + z * v.z; }
sF32 sVec3::Length() const { return sSqrt(x * x + y * y + z * z); }

sF32 sVec3::MaxAbs() const {
  sF32 m = sFabs(x);
  if (sFabs(y) > m) m = sFabs(y);
  if (sFabs(z) > m) m = sFabs(z);
  return m;
}

sF32 sVec3::SumAbs() const { return sFabs(x) + sFabs(y) + sFabs(z); }

void sVec3::Normalize() {
  sF32 q = x * x + y * y + z * z;
  if (q <= 1e-9f) {
    Init(1.0f, 0.0f, 0.0f);
    return;
  }
  sF32 s = 1.0f / sSqrt(q);
  x *= s, y *= s, z *= s;
}

// Removes the part of the vector along n, leaving what lies in the plane perpendicular to it. n
// must have unit length, since the projection is not divided by n's squared length.
void sVec3::Reject(const sVec3& n) {
  sF32 d = Dot(n);
  x -= n.x * d, y -= n.y * d, z -= n.z * d;
}

// Vectors are rows multiplied from the left, so matrix row 0 is the image of the x axis. The
// temporary lets Transform pass this vector as its own input.
void sVec3::SetTransform(const sVec3& v, const sMatrix3& m) {
  sVec3 r = {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
             v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
             v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
  *this = r;
}

void sVec3::Transform(const sMatrix3& m) { SetTransform(*this, m); }

// Multiplies by the transpose, which for a pure rotation undoes Transform without building the
// inverse.
void sVec3::TransformTransposed(const sMatrix3& m) {
  sVec3 r = {x * m.m[0][0] + y * m.m[0][1] + z * m.m[0][2], x * m.m[1][0] + y * m.m[1][1] + z * m.m[1][2],
             x * m.m[2][0] + y * m.m[2][1] + z * m.m[2][2]};
  *this = r;
}

sInt sVec3i::Length() const {
  // Three squares of up to 2^62 each fit in an unsigned 64-bit sum but could overflow a signed
  // one.
  sU64 sum = sU64(sS64(x) * x) + sU64(sS64(y) * y) + sU64(sS64(z) * z);
  // Squared lengths below 4 return 0. This also keeps zero out of the scaling loop, where it would
  // never reach the lower bound.
  if (sum < 4) return 0;
  // Scale by powers of 4 into the table's range, look up, scale back.
  sInt shift = 0;
  while (sum > 262143) sum >>= 2, shift++;
  while (sum < 49152) sum <<= 2, shift--;
  // The table result carries a factor of 256, hence the 8 in the shifts. For (3, 4, 0) the sum 25
  // grows to 102400 with shift -6; the lookup gives 81920, and 81920 >> 14 is 5.
  sU64 r = sU64(sFixSqrtTab(sInt(sum)));
  sU64 len = shift >= 8 ? r << (shift - 8) : r >> (8 - shift);
  // The diagonal of extreme components exceeds the signed range, so the length saturates.
  return len > 0x7fffffff ? 0x7fffffff : sInt(len);
}

void sVec4::SetDirection(const sVec3& v) {
  sVec3 d = v;
  sF32 q = d.x * d.x + d.y * d.y + d.z * d.z;
  if (q <= 1e-9f) {
    Set(1.0f, 0.0f, 0.0f, 0.0f);
    return;
  }
  d.Normalize();
  FromVec3(d, 0.0f);
}

void sVec4::SetDirection(const sVec4& v) { SetDirection(sVec3{v.x, v.y, v.z}); }

// ---- 3 x 3 matrices ----

void sMatrix3::Identity() {
  for (sInt r = 0; r < 3; r++)
    for (sInt c = 0; c < 3; c++) m[r][c] = r == c ? 1.0f : 0.0f;
}

void sMatrix3::FromMatrix(const sMatrix& src) {
  for (sInt r = 0; r < 3; r++)
    for (sInt c = 0; c < 3; c++) m[r][c] = src.m[r][c];
}

// With row vectors the product applies a first, then b. The temporary lets either operand be this
// matrix.
void sMatrix3::Mul(const sMatrix3& a, const sMatrix3& b) {
  sMatrix3 t;
  for (sInt r = 0; r < 3; r++)
    for (sInt c = 0; c < 3; c++) t.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c];
  *this = t;
}

// Computes a times the transpose of b; for a rotation b this is a followed by the inverse of b.
void sMatrix3::MulTransposed(const sMatrix3& a, const sMatrix3& b) {
  sMatrix3 t;
  for (sInt r = 0; r < 3; r++)
    for (sInt c = 0; c < 3; c++) t.m[r][c] = a.m[r][0] * b.m[c][0] + a.m[r][1] * b.m[c][1] + a.m[r][2] * b.m[c][2];
  *this = t;
}

void sMatrix3::Transpose() {
  for (sInt r = 0; r < 3; r++)
    for (sInt c = r + 1; c < 3; c++) {
      sF32 t = m[r][c];
      m[r][c] = m[c][r];
      m[c][r] = t;
    }
}

// Builds an orthonormal basis whose third row points along dir, with the second row as close to +y
// as possible. A dir of (0, 0, 1) gives the identity. When dir is parallel to y the cross product
// vanishes and Normalize supplies the x axis, so the basis stays valid.
void sMatrix3::LookDir(const sVec3& dir) {
  sVec3 k = dir, i, j;
  k.Normalize();
  i.Cross(sVec3{0.0f, 1.0f, 0.0f}, k);
  i.Normalize();
  // k and i are perpendicular unit vectors, so j needs no normalizing.
  j.Cross(k, i);
  SetRow(0, i);
  SetRow(1, j);
  SetRow(2, k);
}

// q must have unit length, or the matrix also scales and shears. The result turns row vectors the
// same way as sQuat::Rotate.
void sMatrix3::FromQuat(const sQuat& q) {
  sF32 x = q.x, y = q.y, z = q.z, w = q.w;
  m[0][0] = 1.0f - 2.0f * y * y - 2.0f * z * z;
  m[0][1] = 2.0f * x * y + 2.0f * z * w;
  m[0][2] = 2.0f * x * z - 2.0f * y * w;
  m[1][0] = 2.0f * x * y - 2.0f * z * w;
  m[1][1] = 1.0f - 2.0f * x * x - 2.0f * z * z;
  m[1][2] = 2.0f * y * z + 2.0f * x * w;
  m[2][0] = 2.0f * x * z + 2.0f * y * w;
  m[2][1] = 2.0f * y * z - 2.0f * x * w;
  m[2][2] = 1.0f - 2.0f * x * x - 2.0f * y * y;
}

// Turns row vectors by c about z, then b about x, then a about y. Each angle runs opposite to the
// sense used by sMatrix::FromAngles and the quaternions, so the angle sets are not
// interchangeable.
void sMatrix3::FromEuler(sF32 a, sF32 b, sF32 c) {
  sF32 sa = sSin(a), ca = sCos(a), sb = sSin(b), cb = sCos(b), sc = sSin(c), cc = sCos(c);
  m[0][0] = cc * ca - sc * sb * sa;
  m[0][1] = -sc * cb;
  m[0][2] = sc * sb * ca + sa * cc;
  m[1][0] = sb * sa * cc + sc * ca;
  m[1][1] = cc * cb;
  m[1][2] = sc * sa - cc * sb * ca;
  m[2][0] = -sa * cb;
  m[2][1] = sb;
  m[2][2] = ca * cb;
}

// Inverts FromEuler. The square root is the magnitude of cos b, so b comes back between -90 and 90
// degrees; the positive cos b then cancels from both arguments in the other two calls. Angles set
// outside that range return as another triple.
void sMatrix3::ToEuler(sF32& a, sF32& b, sF32& c) const {
  b = sAtan2(m[2][1], sSqrt(m[2][2] * m[2][2] + m[2][0] * m[2][0]));
  c = sAtan2(-m[0][1], m[1][1]);
  a = sAtan2(-m[2][0], m[2][2]);
}

// ---- 4 x 4 matrices ----

void sMatrix::Identity() {
  for (sInt r = 0; r < 4; r++)
    for (sInt c = 0; c < 4; c++) m[r][c] = r == c ? 1.0f : 0.0f;
}

void sMatrix::FromRotPos(const sMatrix3& rot, const sVec3& pos) {
  for (sInt r = 0; r < 3; r++) {
    for (sInt c = 0; c < 3; c++) m[r][c] = rot.m[r][c];
    m[r][3] = 0.0f;
  }
  m[3][0] = pos.x, m[3][1] = pos.y, m[3][2] = pos.z, m[3][3] = 1.0f;
}

void sMatrix::FromRows(const sMatrix& src, const sVec3& pos) {
  sMatrix3 rot;
  rot.FromMatrix(src);
  FromRotPos(rot, pos);
}

void sMatrix::ToRotPos(sMatrix3* rot, sVec3* pos) const {
  if (rot) rot->FromMatrix(*this);
  if (pos) pos->Init(m[3][0], m[3][1], m[3][2]);
}

void sMatrix::Mul(const sMatrix& a, const sMatrix& b) {
  sMatrix t;
  for (sInt r = 0; r < 4; r++)
    for (sInt c = 0; c < 4; c++)
      t.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
  *this = t;
}

// Treats the last column of both inputs as (0, 0, 0, 1) without reading it. Projection matrices
// need Mul instead.
void sMatrix::MulAffine(const sMatrix& a, const sMatrix& b) {
  sMatrix t;
  for (sInt r = 0; r < 4; r++) {
    for (sInt c = 0; c < 3; c++) t.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c];
    t.m[r][3] = 0.0f;
  }
  // The translation of a has been rotated by b in the loop; adding b's own translation completes
  // the row.
  for (sInt c = 0; c < 3; c++) t.m[3][c] += b.m[3][c];
  t.m[3][3] = 1.0f;
  *this = t;
}

void sMatrix::Transpose(const sMatrix& src) {
  sMatrix t;
  for (sInt r = 0; r < 4; r++)
    for (sInt c = 0; c < 4; c++) t.m[r][c] = src.m[c][r];
  *this = t;
}

// The transpose equals the inverse just for a pure rotation. Translation is discarded.
void sMatrix::InverseRotation(const sMatrix& src) {
  sMatrix t;
  t.Identity();
  for (sInt r = 0; r < 3; r++)
    for (sInt c = 0; c < 3; c++) t.m[r][c] = src.m[c][r];
  *this = t;
}

// Valid for rotation plus translation, without scale or shear. Results collect in a temporary
// because the translation still reads src, which may be this matrix.
void sMatrix::InvertRigid(const sMatrix& src) {
  sMatrix t;
  t.InverseRotation(src);
  // translation = -(p x R^T)
  for (sInt c = 0; c < 3; c++)
    t.m[3][c] = -(src.m[3][0] * src.m[c][0] + src.m[3][1] * src.m[c][1] + src.m[3][2] * src.m[c][2]);
  *this = t;
}

void sMatrix::FromDirection(const sVec3& dir) {
  sMatrix3 rot;
  rot.LookDir(dir);
  FromRotPos(rot, sVec3{0.0f, 0.0f, 0.0f});
}

void sMatrix::FromQuat(const sQuat& q) {
  sMatrix3 rot;
  rot.FromQuat(q);
  FromRotPos(rot, sVec3{0.0f, 0.0f, 0.0f});
}

void sMatrix::FromEuler(sF32 a, sF32 b, sF32 c) {
  sMatrix3 rot;
  rot.FromEuler(a, b, c);
  FromRotPos(rot, sVec3{0.0f, 0.0f, 0.0f});
}

// Turns row vectors by a about x, then b about y, then c about z, the same rotation as
// sQuat::FromEuler but not as sMatrix::FromEuler.
void sMatrix::FromAngles(sF32 a, sF32 b, sF32 c) {
  sF32 sa = sSin(a), ca = sCos(a), sb = sSin(b), cb = sCos(b), sc = sSin(c), cc = sCos(c);
  sMatrix3 rot;
  rot.m[0][0] = cc * cb;
  rot.m[0][1] = sc * cb;
  rot.m[0][2] = -sb;
  rot.m[1][0] = sb * sa * cc - sc * ca;
  rot.m[1][1] = sc * sb * sa + cc * ca;
  rot.m[1][2] = sa * cb;
  rot.m[2][0] = sb * cc * ca + sc * sa;
  rot.m[2][1] = sc * sb * ca - cc * sa;
  rot.m[2][2] = ca * cb;
  FromRotPos(rot, sVec3{0.0f, 0.0f, 0.0f});
}

// Computes b times the transpose of a, so neither the operand order nor the layout of a matches
// Mul or Mul3DNowB.
void sMatrix::Mul3DNowA(const sMatrix& a, const sMatrix& b) {
  sMatrix t;
  for (sInt r = 0; r < 4; r++)
    for (sInt c = 0; c < 4; c++)
      t.m[r][c] = b.m[r][0] * a.m[c][0] + b.m[r][1] * a.m[c][1] + b.m[r][2] * a.m[c][2] + b.m[r][3] * a.m[c][3];
  *this = t;
}

void sMatrix::Mul3DNowB(const sMatrix& a, const sMatrix& b) { Mul(a, b); }

// Ignores translation and passes w through, as suits directions.
void sMatrix::RotateVec(sVec4& out, const sVec4& v) const {
  sVec4 r = {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0], v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
             v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2], v.w};
  out = r;
}

// Takes w as 1 whatever v holds and writes 1 back, so the translation is applied in full. There is
// no perspective divide.
void sMatrix::TransformPoint(sVec4& out, const sVec4& v) const {
  sVec4 r = {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0] + m[3][0],
             v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1] + m[3][1],
             v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2] + m[3][2], 1.0f};
  out = r;
}

void sMatrix::TransformVec4(sVec4& out, const sVec4& v) const {
  sF32 r[4];
  for (sInt c = 0; c < 4; c++) r[c] = v.x * m[0][c] + v.y * m[1][c] + v.z * m[2][c] + v.w * m[3][c];
  out.Set(r[0], r[1], r[2], r[3]);
}

// ---- quaternions ----

namespace {

// As a rotation the product applies q first, then p, the reverse of the operand order in the
// matrix Mul.
sQuat Hamilton(const sQuat& p, const sQuat& q) {
  return {p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y, p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
          p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z};
}

sF32 QuatDot(const sQuat& a, const sQuat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// The weights need not sum to 1, since the result is normalized. Two inputs that cancel leave a
// near-zero quaternion, which Normalize does not change.
void QuatBlend(sQuat& out, const sQuat& q1, sF32 w1, const sQuat& q2, sF32 w2) {
  out = {q1.x * w1 + q2.x * w2, q1.y * w1 + q2.y * w2, q1.z * w1 + q2.z * w2, q1.w * w1 + q2.w * w2};
  out.Normalize();
}

}  // namespace

void sQuat::Mul(const sQuat& r) { *this = Hamilton(*this, r); }

// The axis may have any length, since s divides it out. An axis near zero has no direction and
// gives the identity.
void sQuat::FromAxisAngle(sF32 angle, const sVec3& axis) {
  sF32 q = axis.x * axis.x + axis.y * axis.y + axis.z * axis.z;
  if (q <= 1e-9f) {
    Identity();
    return;
  }
  sF32 s = sSin(angle * 0.5f) / sSqrt(q);
  x = axis.x * s, y = axis.y * s, z = axis.z * s, w = sCos(angle * 0.5f);
  Normalize();
}

void sQuat::FromEuler(sF32 a, sF32 b, sF32 c) {
  sQuat qx = {sSin(a * 0.5f), 0.0f, 0.0f, sCos(a * 0.5f)};
  sQuat qy = {0.0f, sSin(b * 0.5f), 0.0f, sCos(b * 0.5f)};
  sQuat qz = {0.0f, 0.0f, sSin(c * 0.5f), sCos(c * 0.5f)};
  *this = Hamilton(Hamilton(qz, qy), qx);
}

void sQuat::Normalize() {
  sF32 len = sSqrt(x * x + y * y + z * z + w * w);
  // Unlike the vectors, a near-zero quaternion is left as it is instead of being replaced by a
  // default.
  if (len <= 1e-9f) return;
  sF32 s = 1.0f / len;
  x *= s, y *= s, z *= s, w *= s;
}

void sQuat::Lerp(const sQuat& q1, const sQuat& q2, sF32 t) { QuatBlend(*this, q1, 1.0f - t, q2, t); }

void sQuat::LerpShortest(const sQuat& q1, const sQuat& q2, sF32 t) {
  sQuat b = q2;
  // q and -q are the same rotation, so flipping the sign when the dot product is negative blends
  // along the shorter arc.
  if (QuatDot(q1, q2) < 0.0f) b = {-q2.x, -q2.y, -q2.z, -q2.w};
  Lerp(q1, b, t);
}

void sQuat::Slerp(const sQuat& q1, const sQuat& q2, sF32 t) {
  sQuat b = q2;
  sF32 dot = QuatDot(q1, q2);
  if (dot < 0.0f) {
    b = {-q2.x, -q2.y, -q2.z, -q2.w};
    dot = -dot;
  }
  sF32 w1 = 1.0f - t, w2 = t;
  // Below about 2.6 degrees on the quaternion arc the sine in the divisor gets too small, and
  // linear weights are close enough. A dot product rounded slightly above 1 also lands there,
  // which keeps it away from the arc cosine.
  if (!(1.0f - dot <= 0.001f)) {
    sF32 omega = sAcos(dot);
    sF32 s = sSin(omega);
    w1 = sSin((1.0f - t) * omega) / s;
    w2 = sSin(t * omega) / s;
  }
  QuatBlend(*this, q1, w1, b, w2);
}

// Computes q v q*, where the conjugate stands in for the inverse; this holds for unit quaternions.
// w is copied from v.
void sQuat::Rotate(sVec4& out, const sVec4& v) const {
  sQuat p = Hamilton(Hamilton(*this, sQuat{v.x, v.y, v.z, 0.0f}), sQuat{-x, -y, -z, w});
  out.Set(p.x, p.y, p.z, v.w);
}

// Components have 14 fraction bits, so 16384 is 1.0 and -1.0 to 1.0 fits with room to spare.
void sQuat::FromPacked(const sS16* p) {
  const sF32 s = 1.0f / 16384.0f;
  x = p[0] * s, y = p[1] * s, z = p[2] * s, w = p[3] * s;
}

// The cast truncates towards zero: 0.7071 becomes 11585. Components must stay below 2 in magnitude
// to fit 16 bits.
void sQuat::ToPacked(sS16* p) const {
  p[0] = sS16(sInt(x * 16384.0f));
  p[1] = sS16(sInt(y * 16384.0f));
  p[2] = sS16(sInt(z * 16384.0f));
  p[3] = sS16(sInt(w * 16384.0f));
}

// ---- colours ----

namespace {

// Ties go to even, so 0.5 gives 127.5 and then 128. Negative values end at 0.
sU32 ColorByte(sF32 v) { return sU32(sClamp(sRoundToInt(v * 255.0f), 255, 0)); }

// Applies op to each of the four bytes and clamps the result to 0..255.
template <typename Op>
sU32 PerChannel(sU32 c1, sU32 c2, Op op) {
  sU32 out = 0;
  // Each byte is widened to an integer and clamped before it is put back, so a large sum cannot
  // carry into the next channel.
  for (sInt s = 0; s < 32; s += 8) out |= sU32(sClamp(op(sInt((c1 >> s) & 255), sInt((c2 >> s) & 255)), 255, 0)) << s;
  return out;
}

}  // namespace

sU32 sColor::PackARGB() const { return ColorByte(a) << 24 | ColorByte(r) << 16 | ColorByte(g) << 8 | ColorByte(b); }

// Alpha is written as 255 and the stored a is ignored; PackARGB keeps it.
sU32 sColor::ToARGB() const { return 0xff000000u | ColorByte(r) << 16 | ColorByte(g) << 8 | ColorByte(b); }

void sColor::UnpackARGB(sU32 c) {
  const sF32 s = 1.0f / 255.0f;
  r = sF32((c >> 16) & 255) * s;
  g = sF32((c >> 8) & 255) * s;
  b = sF32(c & 255) * s;
  a = sF32(c >> 24) * s;
}

// Reads red from the lowest byte and blue from bits 16 to 23, the reverse of UnpackARGB.
void sColor::FromARGB(sU32 c) {
  const sF32 s = 1.0f / 255.0f;
  r = sF32(c & 255) * s;
  g = sF32((c >> 8) & 255) * s;
  b = sF32((c >> 16) & 255) * s;
  a = sF32(c >> 24) * s;
}

sU32 sColorAdd(sU32 c1, sU32 c2) {
  return PerChannel(c1, c2, [](sInt x, sInt y) { return x + y; });
}

// 256 is a factor of one, so n = 128 turns 200 into 100. Larger factors saturate at 255, negative
// ones give 0, and alpha is scaled too.
sU32 sColorScale(sU32 c, sInt n) {
  return PerChannel(c, 0, [n](sInt x, sInt) { return x * n / 256; });
}

// t weights c1: 256 returns c1 and 0 returns c2. With 200, 100 and t = 64 the channel is (12800 +
// 19200) / 256 = 125.
sU32 sColorBlend(sU32 c1, sU32 c2, sInt t) {
  return PerChannel(c1, c2, [t](sInt x, sInt y) { return (x * t + y * (256 - t)) / 256; });
}

// ---- stream forms ----

namespace {

template <sInt N>
void WriteFloats(sStream& s, const sF32 (&f)[N]) {
  for (sF32 v : f) s.WriteF32(v);
}

template <sInt N>
sBool ReadFloats(sStream& s, sF32 (&f)[N]) {
  // Reads all N values before asking for the status, so the array is filled even when the stream
  // fails.
  for (sF32& v : f) v = s.ReadF32();
  return s.Ok();
}

}  // namespace

void sVec3::Write(sStream& s) const { WriteFloats(s, {x, y, z}); }

sBool sVec3::Read(sStream& s) {
  sF32 f[3];
  sBool ok = ReadFloats(s, f);
  // The vector is overwritten even on failure; callers must check the result before using it.
  Init(f[0], f[1], f[2]);
  return ok;
}

void sMatrix3::Write(sStream& s) const {
  for (const auto& row : m) WriteFloats(s, row);
}

sBool sMatrix3::Read(sStream& s) {
  // The status of the single rows is dropped, and the stream is asked once after the last one.
  for (auto& row : m) ReadFloats(s, row);
  return s.Ok();
}

void sMatrix::Write(sStream& s) const {
  for (const auto& row : m) WriteFloats(s, row);
}

sBool sMatrix::Read(sStream& s) {
  for (auto& row : m) ReadFloats(s, row);
  return s.Ok();
}

void sColor::Write(sStream& s) const { WriteFloats(s, {r, g, b, a}); }

sBool sColor::Read(sStream& s) {
  sF32 f[4];
  sBool ok = ReadFloats(s, f);
  // The order r, g, b, a must match Write.
  r = f[0], g = f[1], b = f[2], a = f[3];
  return ok;
}
