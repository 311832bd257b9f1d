// Direct3D 9 shader token streams as the material compilers write them (vs_1_1 and ps_1_1), the postfix
// shader-string compiler and the disassembler.
#pragma once

#include "base/_types.hpp"

class sStateBuffer;

// ---- token format ----

constexpr sU32 sSH_VS11 = 0xFFFE0101;  // version tokens
constexpr sU32 sSH_PS11 = 0xFFFF0101;
constexpr sU32 sSH_END = 0x0000FFFF;
constexpr sU32 sSH_COISSUE = 0x40000000;  // instruction token: pairs with the previous one (ps 1.x)

// Opcodes.
enum : sU32 {
  sSHO_NOP = 0,
  sSHO_MOV = 1,
  sSHO_ADD = 2,
  sSHO_SUB = 3,
  sSHO_MAD = 4,
  sSHO_MUL = 5,
  sSHO_RCP = 6,
  sSHO_RSQ = 7,
  sSHO_DP3 = 8,
  sSHO_DP4 = 9,
  sSHO_MIN = 10,
  sSHO_MAX = 11,
  sSHO_M4x4 = 20,
  sSHO_M4x3 = 21,
  sSHO_M3x4 = 22,
  sSHO_M3x3 = 23,
  sSHO_M3x2 = 24,
  sSHO_DCL = 31,
  sSHO_TEX = 66,
  sSHO_DEF = 81,
};

// Register types.
enum : sU32 {
  sSHR_TEMP = 0,
  sSHR_INPUT = 1,
  sSHR_CONST = 2,
  sSHR_TEXTURE = 3,  // ps: t registers (vs: the address register)
  sSHR_RASTOUT = 4,  // oPos 0, oFog 1, oPts 2
  sSHR_ATTROUT = 5,  // oD0, oD1
  sSHR_TEXCRDOUT = 6,
};

// Source modifiers (bits 24-27 of a source token).
enum : sU32 {
  sSHM_NONE = 0,
  sSHM_NEG = 1,
  sSHM_BIAS = 2,
  sSHM_BIASNEG = 3,
  sSHM_SIGN = 4,  // _bx2
  sSHM_SIGNNEG = 5,
  sSHM_COMP = 6,  // 1 - x
  sSHM_X2 = 7,
  sSHM_X2NEG = 8,
};

// Swizzles (two bits per component, x first).
constexpr sU32 sSHS_XYZW = 0xE4;
constexpr sU32 sSHS_XXXX = 0x00;
constexpr sU32 sSHS_YYYY = 0x55;
constexpr sU32 sSHS_ZZZZ = 0xAA;
constexpr sU32 sSHS_WWWW = 0xFF;

// Write masks.
constexpr sU32 sSHW_X = 1, sSHW_Y = 2, sSHW_Z = 4, sSHW_W = 8, sSHW_XYZ = 7, sSHW_ALL = 15;

// Destination result modifiers and shifts.
constexpr sU32 sSHD_SAT = 0x00100000;
constexpr sU32 sSHD_SHIFTMASK = 0x0F000000;
constexpr sU32 sSHD_X2 = 0x01000000;
constexpr sU32 sSHD_X4 = 0x02000000;
constexpr sU32 sSHD_D2 = 0x0F000000;

// Declaration usages (vs DCL).
enum : sU32 { sSHU_POSITION = 0, sSHU_NORMAL = 3, sSHU_TEXCOORD = 5, sSHU_COLOR = 10 };

constexpr sU32 sShRegBits(sU32 type, sU32 number) {
  return 0x80000000u | ((type & 7) << 28) | (((type >> 3) & 3) << 11) | (number & 0x7FF);
}
constexpr sU32 sShDst(sU32 type, sU32 number, sU32 mask = sSHW_ALL) {
  return sShRegBits(type, number) | (mask << 16);
}
constexpr sU32 sShSrc(sU32 type, sU32 number, sU32 swizzle = sSHS_XYZW, sU32 modifier = sSHM_NONE) {
  return sShRegBits(type, number) | (swizzle << 16) | (modifier << 24);
}
constexpr sU32 sShRegType(sU32 token) { return ((token >> 28) & 7) | (((token >> 11) & 3) << 3); }
constexpr sU32 sShRegNumber(sU32 token) { return token & 0x7FF; }
constexpr sU32 sShSwizzle(sU32 token) { return (token >> 16) & 0xFF; }
constexpr sU32 sShSrcMod(sU32 token) { return (token >> 24) & 15; }
constexpr sU32 sShDclUsage(sU32 usage, sU32 index) { return 0x80000000u | usage | (index << 16); }

// ---- shader-string compiler ----

// Compiles a postfix shader string into ps_1_1 arithmetic tokens appended to the buffer's pixel stream.
// Syntax errors are logged ("shader string error: %s\n") and the fallback string "0" is compiled after what
// was already emitted; misuse of operators and modifiers is a fatal assertion.
void CompileShaderString(sStateBuffer& buffer, const sChar* text, sU32 flags);

// ---- listing ----

constexpr sU32 sDIS_RAW = 1;  // DisassembleShader option: print the raw words of each instruction

// One register as its type name and number ("r0", "t2", "oT1", "oPos"); pixel picks "t" over "a".
void ShaderRegisterName(sChar* dst, sInt size, sU32 token, sBool pixel);
// A text listing of a token stream, one instruction per line ("%04d  " with the token index first),
// written into the library's text buffer; returns it.
const sChar* DisassembleShader(const sU32* tokens, sInt count, sU32 options);
