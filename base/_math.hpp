// Vectors, matrices, quaternions, colours, fixed-point angles and the tables built at start-up.
//
// Conventions: row vectors multiplied from the left (p' = p x M), translation in row 3 of a 4 x 4 matrix,
// float angles in radians, fixed-point angles with 65536 units per turn (only the low 16 bits count),
// fixed-point values in 16.16.
#pragma once

#include "base/_types.hpp"

class sStream;

struct sVec3;
struct sVec4;
struct sMatrix3;
struct sMatrix;
struct sQuat;

// ---- scalar functions (computed in double precision, returned as float) ----

sF32 sExp(sF32 x);
sF32 sPow(sF32 x, sF32 y);
sF32 sAsin(sF32 x);
sF32 sAcos(sF32 x);
sF32 sFabs(sF32 x);
sF32 sSqrt(sF32 x);
sF32 sRSqrt(sF32 x);
sF32 sSin(sF32 x);
sF32 sCos(sF32 x);
sF32 sAtan2(sF32 y, sF32 x);
// Nearest integer, ties to even (the processor's rounding mode after device creation). Values outside the
// 32-bit range and NaN give the smallest 32-bit integer, as the processor's conversion does.
sInt sRoundToInt(sF32 x);

// ---- tables and fixed-point helpers ----

// Builds the fixed sine, float sine and square-root tables. Called once at start-up; calling it again is
// harmless.
void sMathInit();

constexpr sInt sFIXSIN_SIZE = 4097;  // quarter wave, 16.16
constexpr sInt sTABSIN_SIZE = 641;   // float sine, 512 steps per turn
constexpr sInt sSQRTTAB_SIZE = 257;  // 256 x sqrt(1024 i)
constexpr sInt sATANTAB_SIZE = 65;
extern sInt sFixSinTable[sFIXSIN_SIZE];
extern sF32 sTabSinTable[sTABSIN_SIZE];
extern sInt sSqrtTable[sSQRTTAB_SIZE];
extern const sU16 sAtanTable[sATANTAB_SIZE];

sInt sFixSin(sInt angle);
sInt sFixCos(sInt angle);
sF32 sTabSin(sInt angle);
sF32 sTabCos(sInt angle);
// floor(256 x sqrt(x)).
sInt sISqrt(sU32 x);
// 256 x sqrt(v) by table interpolation; v must lie in 49152..262143.
sInt sFixSqrtTab(sInt v);
// Arctangent of a 16.16 tangent, in angle units.
sInt sFixAtan(sInt t);
// Angle of the vector (b, a) measured from +b towards +a, -32768..32767.
sInt sFixAtan2(sInt a, sInt b);

// ---- vectors ----

struct sVec2 {
  sF32 x, y;
  void Normalize();
};

struct sVec3 {
  sF32 x, y, z;

  void Init(sF32 x_, sF32 y_, sF32 z_) { x = x_, y = y_, z = z_; }
  void Copy(const sVec3& v) { *this = v; }
  void Add(const sVec3& v);
  void Sub(const sVec3& a, const sVec3& b);  // this = a - b
  void Sum(const sVec3& a, const sVec3& b);  // this = a + b
  void Scale(sF32 s);
  void AddScaled(const sVec3& v, sF32 s);  // this += v x s
  void Negate();
  void Cross(const sVec3& a, const sVec3& b);  // this = a x b
  sF32 Dot(const sVec3& v) const;
  sF32 Length() const;
  sF32 MaxAbs() const;
  sF32 SumAbs() const;
  // A vector whose squared length is not above 1e-9 becomes (1, 0, 0).
  void Normalize();
  // this = this - n (this . n), n a unit vector.
  void Reject(const sVec3& n);
  void Transform(const sMatrix3& m);                  // this = this x M
  void SetTransform(const sVec3& v, const sMatrix3& m);  // this = v x M
  void TransformTransposed(const sMatrix3& m);        // this = this x M^T

  // Stream forms: the floats in order, little-endian. Read returns false when the cursor ran out.
  void Write(sStream& s) const;
  sBool Read(sStream& s);

};

struct sVec3i {
  sInt x, y, z;
  // Integer length through the square-root table; 0 when the sum of squares is below 4.
  sInt Length() const;
};

struct sVec4 {
  sF32 x, y, z, w;

  void Set(sF32 x_, sF32 y_, sF32 z_, sF32 w_) { x = x_, y = y_, z = z_, w = w_; }
  void FromVec3(const sVec3& v, sF32 w_) { x = v.x, y = v.y, z = v.z, w = w_; }
  // Normalised x, y, z with w 0; a vector too short to normalise gives (1, 0, 0, 0).
  void SetDirection(const sVec4& v);
  void SetDirection(const sVec3& v);
};

// ---- matrices ----

struct sMatrix3 {
  sF32 m[3][3];  // row by row; rows are the images of the x, y and z axes

  sVec3 GetRow(sInt r) const { return {m[r][0], m[r][1], m[r][2]}; }
  void SetRow(sInt r, const sVec3& v) { m[r][0] = v.x, m[r][1] = v.y, m[r][2] = v.z; }

  void Identity();
  void FromMatrix(const sMatrix& src);                  // upper 3 x 3
  void Mul(const sMatrix3& a, const sMatrix3& b);       // this = a x b
  void MulTransposed(const sMatrix3& a, const sMatrix3& b);  // this = a x b^T
  void Transpose();
  // Row 2 the normalised direction, row 0 normalise((0, 1, 0) x row 2), row 1 = row 2 x row 0.
  void LookDir(const sVec3& dir);
  void FromQuat(const sQuat& q);
  void FromEuler(sF32 a, sF32 b, sF32 c);
  void ToEuler(sF32& a, sF32& b, sF32& c) const;

  void Write(sStream& s) const;
  sBool Read(sStream& s);

};

struct sMatrix {
  sF32 m[4][4];  // row by row; rows 0-2 rotation and scale, row 3 translation with 1 last

  sVec3 GetRow(sInt r) const { return {m[r][0], m[r][1], m[r][2]}; }

  void Identity();
  void Copy(const sMatrix& src) { *this = src; }
  void FromRotPos(const sMatrix3& rot, const sVec3& pos);
  void FromRows(const sMatrix& src, const sVec3& pos);  // rotation rows of src, new position
  void ToRotPos(sMatrix3* rot, sVec3* pos) const;      // either output may be null
  void Mul(const sMatrix& a, const sMatrix& b);         // this = a x b
  void MulAffine(const sMatrix& a, const sMatrix& b);   // both with fourth column (0, 0, 0, 1)
  void Transpose(const sMatrix& src);                   // this = src^T
  void InverseRotation(const sMatrix& src);             // transposed upper 3 x 3, no translation
  void InvertRigid(const sMatrix& src);                 // inverse of rotation plus translation
  void FromDirection(const sVec3& dir);                 // as sMatrix3::LookDir, no translation
  void FromQuat(const sQuat& q);
  void FromEuler(sF32 a, sF32 b, sF32 c);
  void FromAngles(sF32 a, sF32 b, sF32 c);
  // The bone painter's products (once 3DNow! code): B gives a x b, A gives b x a^T.
  void Mul3DNowA(const sMatrix& a, const sMatrix& b);
  void Mul3DNowB(const sMatrix& a, const sMatrix& b);

  void RotateVec(sVec4& out, const sVec4& v) const;       // (x, y, z) x upper 3 x 3, w kept
  void TransformPoint(sVec4& out, const sVec4& v) const;  // (x, y, z, 1) x M, w = 1
  void TransformVec4(sVec4& out, const sVec4& v) const;   // (x, y, z, w) x M

  void Write(sStream& s) const;
  sBool Read(sStream& s);

};

// ---- quaternions ----

struct sQuat {
  sF32 x, y, z, w;

  void Identity() { x = y = z = 0.0f, w = 1.0f; }
  void Mul(const sQuat& r);  // this = this (x) r
  void FromAxisAngle(sF32 angle, const sVec3& axis);
  void FromEuler(sF32 a, sF32 b, sF32 c);  // qz(c) (x) qy(b) (x) qx(a)
  void Normalize();
  void Lerp(const sQuat& q1, const sQuat& q2, sF32 t);
  void LerpShortest(const sQuat& q1, const sQuat& q2, sF32 t);
  void Slerp(const sQuat& q1, const sQuat& q2, sF32 t);
  void Rotate(sVec4& out, const sVec4& v) const;  // q v q*, w copied
  // Packed form: four signed 16-bit values, component x 16384.
  void FromPacked(const sS16* p);
  void ToPacked(sS16* p) const;
};

// ---- colours ----

struct sColor {
  sF32 r, g, b, a;

  sU32 PackARGB() const;  // each x 255, nearest, clamped
  sU32 ToARGB() const;    // the same with alpha 255
  void UnpackARGB(sU32 c);
  // The bytes in memory order (blue, green, red, alpha) into r, g, b, a.
  void FromARGB(sU32 c);

  void Write(sStream& s) const;
  sBool Read(sStream& s);

};

// Per channel, alpha included, clamped to 0..255.
sU32 sColorAdd(sU32 c1, sU32 c2);
sU32 sColorScale(sU32 c, sInt n);            // c x n / 256
sU32 sColorBlend(sU32 c1, sU32 c2, sInt t);  // (c1 t + c2 (256 - t)) / 256

// ---- smoothing ----

struct sSmooth {
  sF32 Value, Smoothed, Factor;

  void Init() { Value = 0.0f, Smoothed = 0.0f, Factor = 0.1f; }
  void Update(sF32 v) {
    Value = v;
    Smoothed += Factor * (Value - Smoothed);
  }
  sF32 Get() const { return Smoothed; }
  // Jumps to v at once: the smoothed value (and the value) become v; the factor stays.
  void SetFactor(sF32 v) { Value = v, Smoothed = v; }
};
