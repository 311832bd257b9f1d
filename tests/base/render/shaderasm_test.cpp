// Shader strings compiled to ps_1_1 tokens, their error fallbacks and fatal misuse; the disassembler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/render/shaderasm.hpp"
#include "base/render/statebuffer.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using Tokens = std::vector<sU32>;

// Checks the postfix shader strings by compiling each one into a bare token list and comparing it
// word for word with tokens built from sShDst() and sShSrc(). Compile() is the path for the string
// tests: good strings and logged errors return tokens, while misuse ends the process and so runs
// in a death test. The disassembler tests put hand-made tokens around a compiled string and
// compare the listing as text. The constants here are named after the registers in that listing.
constexpr sU32 R0xyz = sShDst(sSHR_TEMP, 0, sSHW_XYZ);
constexpr sU32 R1xyz = sShDst(sSHR_TEMP, 1, sSHW_XYZ);
constexpr sU32 r0 = sShSrc(sSHR_TEMP, 0), r1 = sShSrc(sSHR_TEMP, 1);
constexpr sU32 c0 = sShSrc(sSHR_CONST, 0), c1 = sShSrc(sSHR_CONST, 1);
constexpr sU32 t0 = sShSrc(sSHR_TEXTURE, 0), t1 = sShSrc(sSHR_TEXTURE, 1);
constexpr sU32 v0 = sShSrc(sSHR_INPUT, 0);

Tokens Compile(const char* text) {
  // The buffer is reused between calls, so it is cleared first and the tokens are copied out.
  // CompileShaderString() adds no version or end token, which lets the expected lists hold
  // instructions alone.
  static sStateBuffer b;
  b.Clear();
  CompileShaderString(b, text, 0);
  return Tokens(b.PSTokens, b.PSTokens + b.PSCount);
}

TEST(ShaderString, TokenEncodingFollowsTheD3D9Layout) {
  // The literals pin the bit layout independently of the helpers. In 0x80070000 the 7 is the xyz
  // write mask; in 0xB0E40000 the E4 is the unchanged xyzw swizzle, and FF in the c14 token is
  // wwww.
  EXPECT_EQ(R0xyz, 0x80070000u);
  EXPECT_EQ(t0, 0xB0E40000u);
  EXPECT_EQ(v0, 0x90E40000u);
  EXPECT_EQ(sShSrc(sSHR_CONST, 14, sSHS_WWWW), 0xA0FF000Eu);
  EXPECT_EQ(sShDst(sSHR_RASTOUT, 0), 0xC00F0000u);
  EXPECT_EQ(sShDst(sSHR_TEXCRDOUT, 2), 0xE00F0002u);
}

TEST(ShaderString, ExamplesGiveTheirExactTokens) {
  struct Case {
    const char* text;
    Tokens tokens;
  };
  const sU32 sat = sSHD_SAT;
  // Operands are pushed and operators take them from the top. The meaning of < depends on what
  // stands before it: after & it turns a biased source into the _bx2 form, after an operation it
  // doubles the result. In "AB*0+" c0 is pushed after the product, so mul and add stay separate,
  // unlike "0AB*+". A ! on a finished product can't change the mul, so it costs an extra mov.
  const Case cases[] = {
      {"A", {sSHO_MOV, R0xyz, t0}},
      {"AI*", {sSHO_MUL, R0xyz, t0, v0}},
      {"AB*0+", {sSHO_MUL, R0xyz, t0, t1, sSHO_ADD, R0xyz, r0, c0}},
      {"0", {sSHO_MOV, R0xyz, c0}},
      {"AB-", {sSHO_SUB, R0xyz, t0, t1}},
      // mad: the two top entries multiplied, plus the one below them
      {"0AB*+", {sSHO_MAD, R0xyz, t0, t1, c0}},
      {"AB\xB0", {sSHO_DP3, R0xyz, t0, t1}},
      // second operation on entry 1 goes to r1, the final result is moved to r0
      {"A0B-+", {sSHO_SUB, R1xyz, c0, t1, sSHO_ADD, R0xyz, t0, r1}},
      {"A!", {sSHO_MOV, R0xyz, sShSrc(sSHR_TEXTURE, 0, sSHS_XYZW, sSHM_COMP)}},
      {"A&", {sSHO_MOV, R0xyz, sShSrc(sSHR_TEXTURE, 0, sSHS_XYZW, sSHM_BIAS)}},
      {"A&<B\xB0", {sSHO_DP3, R0xyz, sShSrc(sSHR_TEXTURE, 0, sSHS_XYZW, sSHM_SIGN), t1}},
      {"A&<~", {sSHO_MOV, R0xyz, sShSrc(sSHR_TEXTURE, 0, sSHS_XYZW, sSHM_SIGNNEG)}},
      {"A&~", {sSHO_MOV, R0xyz, sShSrc(sSHR_TEXTURE, 0, sSHS_XYZW, sSHM_BIASNEG)}},
      {"A~", {sSHO_MOV, R0xyz, sShSrc(sSHR_TEXTURE, 0, sSHS_XYZW, sSHM_NEG)}},
      {"Aa1*", {sSHO_MUL, R0xyz, sShSrc(sSHR_TEXTURE, 0, sSHS_WWWW), c1}},
      {"AI*<", {sSHO_MUL, R0xyz | sSHD_X2, t0, v0}},
      {"AI*<<", {sSHO_MUL, R0xyz | sSHD_X4, t0, v0}},
      {"AI*>", {sSHO_MUL, R0xyz | sSHD_D2, t0, v0}},
      {"AI*_", {sSHO_MUL, R0xyz | sat, t0, v0}},
      {"AI*<_", {sSHO_MUL, R0xyz | sSHD_X2 | sat, t0, v0}},
      {"XA*", {sSHO_MUL, R0xyz, r1, t0}},
      {"AB*!", {sSHO_MUL, R0xyz, t0, t1, sSHO_MOV, R0xyz, sShSrc(sSHR_TEMP, 0, sSHS_XYZW, sSHM_COMP)}},
  };
  for (const Case& c : cases) EXPECT_EQ(Compile(c.text), c.tokens) << c.text;
}

TEST(ShaderString, SyntaxErrorsAreLoggedAndFallBackToConstantZero) {
  struct Case {
    const char* text;
    const char* error;
    Tokens tokens;
  };
  // These errors can be survived: one line is logged and a mov of c0 to r0 is appended, so the
  // shader still writes a colour.
  const Case cases[] = {
      {"AB", "too much left on stack", {sSHO_MOV, R0xyz, c0}},
      {"", "stack empty", {sSHO_MOV, R0xyz, c0}},
      // what was emitted before the error stays
      {"AB*Q", "unknown token", {sSHO_MUL, R0xyz, t0, t1, sSHO_MOV, R0xyz, c0}},
      {"4", "unknown token", {sSHO_MOV, R0xyz, c0}},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case keeps the comparison to exactly one message.
    lark_test::LogCapture log;
    EXPECT_EQ(Compile(c.text), c.tokens) << c.text;
    EXPECT_EQ(log.Text(), std::string("shader string error: ") + c.error + "\n") << c.text;
  }
}

TEST(ShaderStringDeathTest, MisuseIsFatal) {
  // Two leftover entries, as in "AB", are a logged error, but a fourth entry is fatal. "XA*" may
  // read r1 because nothing has been written yet, whereas "AB*X" may not.
  const char* const fatal[] = {
      "+",      // too few entries
      "A*",     // too few entries
      "!",      // modifier without entry
      "A!!",    // second source modifier
      "A!&",    // bias on a complemented entry
      "A!~",    // negate on a complemented entry
      "A~~",    // negate twice
      "Aaa",    // alpha on a replicated swizzle
      "A<",     // result modifier without operation
      "AB*A_",  // result modifier not directly after the operation
      "AB*_<",  // shift after saturation
      "AB*<>",  // second shift
      "AB*__",  // saturated twice
      "AB*X",   // r1 after r0 was written
      "ABCD",   // more than three entries
  };
  // Each string runs in a child process, so the exit doesn't stop the loop. The empty pattern
  // accepts whatever the child prints.
  for (const char* text : fatal) EXPECT_EXIT(Compile(text), ::testing::ExitedWithCode(1), "") << text;
}

TEST(Disassembler, ListsInstructionsWithRegistersModifiersAndSwizzles) {
  sStateBuffer b;
  b.Clear();
  b.AddPixelShaderTokensV(1, sSH_PS11);
  b.AddPixelShaderTokensV(2, sSHO_TEX, sShDst(sSHR_TEXTURE, 0));
  // The underscore also ends the hex escape, which would otherwise swallow following hex digits.
  // The string is appended behind the tex instruction: dp3 and its saturation come first, then the
  // product with c1.wwww.
  CompileShaderString(b, "A&<I\xB0_1a*", 0);
  b.AddPixelShaderTokensV(3, sSHO_MOV | sSH_COISSUE, sShDst(sSHR_TEMP, 0, sSHW_W), c0);
  b.AddPixelShaderTokensV(1, sSH_END);
  // The left column counts words, not instructions: tex takes two words, so dp3 starts at 3 and,
  // with four words, mul starts at 7.
  EXPECT_STREQ(DisassembleShader(b.PSTokens, b.PSCount, 0),
               "0000  ps_1_1\n"
               "0001  tex t0\n"
               "0003  dp3_sat r0.xyz, t0_bx2, v0\n"
               "0007  mul r0.xyz, r0, c1.wwww\n"
               "0011  +mov r0.w, c0\n"
               "0014  end\n");
  // Three words cover just the version and the tex instruction.
  std::string raw = DisassembleShader(b.PSTokens, 3, sDIS_RAW);
  EXPECT_EQ(raw.substr(0, 16), "0000  ffff0101  ");
  EXPECT_NE(raw.find("0001  00000042 b00f0000 "), std::string::npos) << raw;

  sStateBuffer v;
  v.Clear();
  v.AddVertexShaderTokensV(1, sSH_VS11);
  // A def takes six words, an opcode, a register and four floats, so the next instruction moves
  // from 1 to 7.
  v.AddDefConst(14, 2.0f, 0.05f, 0.0f, 1.0f);
  v.AddVertexShaderTokensV(3, sSHO_DCL, sShDclUsage(sSHU_TEXCOORD, 1), sShDst(sSHR_INPUT, 2));
  v.AddVertexShaderTokensV(4, sSHO_M4x4, sShDst(sSHR_RASTOUT, 0), v0, c0);
  v.AddVertexShaderTokensV(3, sSHO_MOV, sShDst(sSHR_ATTROUT, 0), sShSrc(sSHR_CONST, 14, sSHS_WWWW));
  v.AddVertexShaderTokensV(4, sSHO_ADD, sShDst(sSHR_TEMP, 0, sSHW_XYZ), sShSrc(sSHR_INPUT, 0, sSHS_XYZW, sSHM_NEG),
                           sShSrc(sSHR_CONST, 25));
  v.AddVertexShaderTokensV(3, sSHO_MOV, sShDst(sSHR_TEXCRDOUT, 1), sShSrc(sSHR_INPUT, 2));
  EXPECT_STREQ(DisassembleShader(v.VSTokens, v.VSCount, 0),
               "0000  vs_1_1\n"
               "0001  def c14, 2.0000, 0.0500, 0.0000, 1.0000\n"
               "0007  dcl_texcoord1 v2\n"
               "0010  m4x4 oPos, v0, c0\n"
               "0014  mov oD0, c14.wwww\n"
               "0017  add r0.xyz, -v0, c25\n"
               "0021  mov oT1, v2\n");
}

TEST(Disassembler, RegisterNames) {
  char name[16];
  // The flag selects the shader type. Texture and address registers share one type number, so the
  // same token reads t0 in a pixel shader and a0 in a vertex shader.
  ShaderRegisterName(name, sizeof(name), sShSrc(sSHR_TEXTURE, 3), true);
  EXPECT_STREQ(name, "t3");
  ShaderRegisterName(name, sizeof(name), sShSrc(sSHR_TEXTURE, 0), false);
  EXPECT_STREQ(name, "a0");
  ShaderRegisterName(name, sizeof(name), sShSrc(sSHR_CONST, 21), false);
  EXPECT_STREQ(name, "c21");
}

}  // namespace
