// The postfix shader-string compiler and the token-stream disassembler.
#include "base/render/shaderasm.hpp"

#include "base/render/statebuffer.hpp"

// ---- shader strings ----

namespace {

// A mad takes three operands, so that is the deepest stack an operator can need.
constexpr sInt kStackMax = 3;

// The stack holds source tokens, not values: a push emits nothing, and an operator emits one
// instruction and leaves its result register on the stack. "AB*0+" emits mul r0.xyz, t0, t1 and
// then add r0.xyz, r0, c0, because the product's token r0 sits below c0 when '+' runs.
struct StringCompiler {
  sStateBuffer& buf;
  sU32 stack[kStackMax];
  sInt depth = 0;
  sInt lastDst = -1;   // pixel-token index of the last operation's destination while result modifiers may follow
  sBool wroteR0 = false;

  // Forgetting the last destination here keeps a later '<' or '_' from patching an instruction
  // that is no longer on top of the stack.
  void Push(sU32 token) {
    sVERIFY(depth < kStackMax);
    stack[depth++] = token;
    lastDst = -1;
  }

  // op into r(depth - operands): the operands are replaced by the result.
  void Operation(sU32 opcode, sInt operands) {
    sVERIFY(depth >= operands);
    // The stack slot that receives the result also names its register, and ps_1_1 has just r0 and
    // r1, hence the limit below. "012+*" adds c1 and c2 into r1 (k is 1), then multiplies c0 by r1
    // into r0 (k is 0).
    sInt k = depth - operands;
    sVERIFY(k <= 1);
    sU32 words[5];
    words[0] = opcode;
    words[1] = sShDst(sSHR_TEMP, k, sSHW_XYZ);
    // For "ABC*+" the sources come out as t1, t2, t0: the product first, the addend last, which is
    // the order the mad instruction expects.
    if (operands == 3) {  // mad: the two top entries times each other plus the one below
      words[2] = stack[depth - 2];
      words[3] = stack[depth - 1];
      words[4] = stack[depth - 3];
    } else {
      words[2] = stack[depth - 2];
      words[3] = stack[depth - 1];
    }
    // Must be taken before the append: the opcode goes to PSCount and the destination token to the
    // word after it.
    lastDst = buf.PSCount + 1;
    buf.AddPixelShaderTokens(operands + 2, words);
    if (k == 0) wroteR0 = true;
    depth = k;
    stack[depth++] = sShSrc(sSHR_TEMP, k);
  }

  // Returns a reference so that modifiers edit the pending token in place. Instructions already
  // emitted hold their own copy and are not affected.
  sU32& Top() {
    sVERIFY(depth >= 1);
    return stack[depth - 1];
  }

  // A source token has one modifier field (bits 24-27), so a second modifier is fatal instead of
  // replacing the first. Negation has its own method because it combines with some of them.
  void SetSourceMod(sU32 mod) {
    sU32& t = Top();
    sVERIFY(sShSrcMod(t) == sSHM_NONE);
    t = (t & ~0x0F000000u) | (mod << 24);
    lastDst = -1;
  }

  // Maps the current modifier to its negated form: "A&<~" turns t0_bx2 into -t0_bx2. A
  // complemented or already negated source has no entry and ends in the assertion, so two '~' in a
  // row do not cancel out.
  void Negate() {
    sU32& t = Top();
    sU32 mod;
    switch (sShSrcMod(t)) {
      case sSHM_NONE: mod = sSHM_NEG; break;
      case sSHM_BIAS: mod = sSHM_BIASNEG; break;
      case sSHM_SIGN: mod = sSHM_SIGNNEG; break;
      case sSHM_X2: mod = sSHM_X2NEG; break;
      default: sAssert(__LINE__, __FILE__);
    }
    t = (t & ~0x0F000000u) | (mod << 24);
    lastDst = -1;
  }

  // Selects w for the four components. It needs the untouched swizzle, so it can be applied once
  // to a token.
  void ReplicateAlpha() {
    sU32& t = Top();
    sVERIFY(sShSwizzle(t) == sSHS_XYZW);
    t = (t & ~0x00FF0000u) | (sSHS_WWWW << 16);
    lastDst = -1;
  }

  // Patches the destination token of the instruction just emitted, so it must follow an operator
  // directly. The check covers saturation as well as an earlier shift, which fixes the order:
  // "AB*<_" is accepted, "AB*_<" asserts.
  void Shift(sU32 shift) {
    sVERIFY(lastDst >= 0);
    sU32& d = buf.PSTokens[lastDst];
    sVERIFY((d & (sSHD_SHIFTMASK | sSHD_SAT)) == 0);
    d |= shift;
  }

  // lastDst survives a shift, so '_' may come after '<' or '>'.
  void Saturate() {
    sVERIFY(lastDst >= 0);
    sU32& d = buf.PSTokens[lastDst];
    sVERIFY((d & sSHD_SAT) == 0);
    d |= sSHD_SAT;
  }

  // Compiles the text; returns the error text, or null.
  const sChar* Run(const sChar* text) {
    for (const sChar* p = text; *p; p++) {
      // The unsigned cast matters for the 0xB0 case: as a negative signed character it would not
      // match.
      sU8 c = sU8(*p);
      switch (c) {
        case '0': case '1': case '2': case '3': Push(sShSrc(sSHR_CONST, c - '0')); break;
        case 'A': case 'B': case 'C': case 'D': Push(sShSrc(sSHR_TEXTURE, c - 'A')); break;
        case 'I': case 'J': Push(sShSrc(sSHR_INPUT, c - 'I')); break;
        case 'X':
          // X pushes r1 as an operand without emitting anything, and is accepted only until an
          // operation has written r0.
          sVERIFY(!wroteR0);
          Push(sShSrc(sSHR_TEMP, 1));
          break;
        case '+': Operation(sSHO_ADD, 2); break;
        case '-': Operation(sSHO_SUB, 2); break;
        case '*':
          // Looks one character ahead, and the extra p++ consumes the '+'. "0AB*+" therefore
          // becomes a single mad instead of a mul into r1 followed by an add.
          if (p[1] == '+') {
            p++;
            Operation(sSHO_MAD, 3);
          } else {
            Operation(sSHO_MUL, 2);
          }
          break;
        case 0xB0: Operation(sSHO_DP3, 2); break;
        case '!': SetSourceMod(sSHM_COMP); break;
        case '&':
          if (p[1] == '<') {
            p++;
            SetSourceMod(sSHM_SIGN);
          } else {
            SetSourceMod(sSHM_BIAS);
          }
          break;
        case '~': Negate(); break;
        case 'a': ReplicateAlpha(); break;
        case '<':
          if (p[1] == '<') {
            p++;
            Shift(sSHD_X4);
          } else {
            Shift(sSHD_X2);
          }
          break;
        case '>': Shift(sSHD_D2); break;
        case '_': Saturate(); break;
        default: return "unknown token";
      }
    }
    // The error returns do not take back tokens already emitted; the caller has to cope with a
    // partial program in the buffer.
    if (depth == 0) return "stack empty";
    if (depth > 1) return "too much left on stack";
    // The result has to end up in r0. The whole token is compared, so a plain "A" gets mov r0.xyz,
    // t0, and "AB*~" gets a mov too, since the negation exists only in the pending token until an
    // instruction reads it.
    if (stack[0] != sShSrc(sSHR_TEMP, 0)) {
      sU32 words[3] = {sSHO_MOV, sShDst(sSHR_TEMP, 0, sSHW_XYZ), stack[0]};
      buf.AddPixelShaderTokens(3, words);
    }
    return nullptr;
  }
};

}  // namespace

void CompileShaderString(sStateBuffer& buffer, const sChar* text, sU32 /*flags*/) {
  StringCompiler sc{buffer, {}};
  const sChar* error = sc.Run(text ? text : "");
  if (!error) return;
  sLog("shader string error: %s\n", error);
  // A fresh compiler starts with an empty stack, so leftovers of the failed run do not matter. Its
  // mov r0.xyz, c0 comes last and overwrites the colour that the partial program left in r0.
  StringCompiler fallback{buffer, {}};
  fallback.Run("0");
}

// ---- listing ----

namespace {

// Null marks an unknown opcode; the listing then prints the raw word and goes on with the next
// instruction.
const sChar* OpName(sU32 op) {
  switch (op) {
    case sSHO_NOP: return "nop";
    case sSHO_MOV: return "mov";
    case sSHO_ADD: return "add";
    case sSHO_SUB: return "sub";
    case sSHO_MAD: return "mad";
    case sSHO_MUL: return "mul";
    case sSHO_RCP: return "rcp";
    case sSHO_RSQ: return "rsq";
    case sSHO_DP3: return "dp3";
    case sSHO_DP4: return "dp4";
    case sSHO_MIN: return "min";
    case sSHO_MAX: return "max";
    case sSHO_M4x4: return "m4x4";
    case sSHO_M4x3: return "m4x3";
    case sSHO_M3x4: return "m3x4";
    case sSHO_M3x3: return "m3x3";
    case sSHO_M3x2: return "m3x2";
    case sSHO_DCL: return "dcl";
    case sSHO_TEX: return "tex";
    case sSHO_DEF: return "def";
    default: return nullptr;
  }
}

const sChar* UsageName(sU32 usage) {
  switch (usage) {
    case sSHU_POSITION: return "position";
    case sSHU_NORMAL: return "normal";
    case sSHU_TEXCOORD: return "texcoord";
    case sSHU_COLOR: return "color";
    default: return "usage";
  }
}

// A full mask prints nothing, as is usual in shader assembly; mask 7 prints ".xyz".
void AppendMask(sU32 token) {
  sU32 mask = (token >> 16) & 15;
  if (mask == sSHW_ALL) return;
  sTextBufferPrintF(".");
  for (sInt i = 0; i < 4; i++)
    if (mask & (1u << i)) sTextBufferPrintF("%c", "xyzw"[i]);
}

// Builds the operand as prefix, register, suffix, then swizzle. The identity swizzle 0xE4 is left
// out, while 0xFF prints ".wwww".
void AppendSource(sU32 token, sBool pixel) {
  sChar name[16];
  ShaderRegisterName(name, sizeof(name), token, pixel);
  sU32 mod = sShSrcMod(token);
  const sChar* pre = "";
  const sChar* post = "";
  switch (mod) {
    case sSHM_NEG: pre = "-"; break;
    case sSHM_BIAS: post = "_bias"; break;
    case sSHM_BIASNEG: pre = "-", post = "_bias"; break;
    case sSHM_SIGN: post = "_bx2"; break;
    case sSHM_SIGNNEG: pre = "-", post = "_bx2"; break;
    case sSHM_COMP: pre = "1-"; break;
    case sSHM_X2: post = "_x2"; break;
    case sSHM_X2NEG: pre = "-", post = "_x2"; break;
    default: break;
  }
  sTextBufferPrintF("%s%s%s", pre, name, post);
  sU32 swz = sShSwizzle(token);
  if (swz != sSHS_XYZW) {
    const sChar* c = "xyzw";
    sTextBufferPrintF(".%c%c%c%c", c[swz & 3], c[(swz >> 2) & 3], c[(swz >> 4) & 3], c[(swz >> 6) & 3]);
  }
}

// The shift is a signed four-bit power of two: 1 doubles, while 0xF is -1 and halves, and 0xE is
// -2 and quarters.
const sChar* ShiftName(sU32 token) {
  switch (token & sSHD_SHIFTMASK) {
    case sSHD_X2: return "_x2";
    case sSHD_X4: return "_x4";
    case 0x03000000: return "_x8";
    case sSHD_D2: return "_d2";
    case 0x0E000000: return "_d4";
    case 0x0D000000: return "_d8";
    default: return "";
  }
}

}  // namespace

void ShaderRegisterName(sChar* dst, sInt size, sU32 token, sBool pixel) {
  sU32 type = sShRegType(token);
  sU32 n = sShRegNumber(token);
  // These registers are told apart by number but have names of their own, so they skip the
  // type-and-number form below.
  if (type == sSHR_RASTOUT) {
    static const sChar* const kRast[3] = {"oPos", "oFog", "oPts"};
    sStrCopy(dst, n < 3 ? kRast[n] : "oRast", size);
    return;
  }
  const sChar* name;
  switch (type) {
    case sSHR_TEMP: name = "r"; break;
    case sSHR_INPUT: name = "v"; break;
    case sSHR_CONST: name = "c"; break;
    case sSHR_TEXTURE: name = pixel ? "t" : "a"; break;
    case sSHR_ATTROUT: name = "oD"; break;
    case sSHR_TEXCRDOUT: name = "oT"; break;
    default: name = "?"; break;
  }
  sSPrintF(dst, size, "%s%d", name, sInt(n));
}

// Resets the shared text buffer first, so the text of an earlier call is lost; use or copy the
// result before listing another shader.
const sChar* DisassembleShader(const sU32* tokens, sInt count, sU32 options) {
  sTextBufferReset();
  if (count <= 0) return sGetTextBuffer();
  // The upper half of the version token is 0xFFFF for pixel shaders and 0xFFFE for vertex shaders.
  sBool pixel = (tokens[0] & 0xFFFF0000u) == 0xFFFF0000u;
  sInt i = 0;
  while (i < count) {
    sU32 t = tokens[i];
    sInt start = i;
    sInt len;  // words of this instruction
    if (i == 0) {
      len = 1;
    } else if ((t & 0xFFFF) == sSHO_DEF) {
      // The last four words of a def are raw float bits, so bit 31 is just their sign: 1.0f is
      // 0x3F800000 and would look like a new instruction to the scan below. The length is fixed
      // for that reason.
      len = 6;
    } else {
      // Register and declaration tokens carry bit 31 and instruction tokens do not, so the run of
      // words with that bit set gives the length.
      len = 1;
      while (i + len < count && (tokens[i + len] & 0x80000000u)) len++;
    }
    // Clips a def cut off by the end of the stream. With len below 6 it then takes the general
    // path, which reads no further than len.
    if (start + len > count) len = count - start;
    sTextBufferPrintF("%04d  ", start);
    if (options & sDIS_RAW) {
      // Short instructions are padded to six columns so that the mnemonics line up.
      for (sInt k = 0; k < 6; k++) {
        if (k < len) sTextBufferPrintF("%08x ", tokens[start + k]);
        else sTextBufferPrintF("         ");
      }
    }
    if (i == 0) {
      sTextBufferPrintF("%s_%d_%d\n", pixel ? "ps" : "vs", sInt((t >> 8) & 0xFF), sInt(t & 0xFF));
      i += len;
      continue;
    }
    // Words after the end token are not listed.
    if (t == sSH_END) {
      sTextBufferPrintF("end\n");
      break;
    }
    sU32 op = t & 0xFFFF;
    const sChar* name = OpName(op);
    if (!name) {
      sTextBufferPrintF("??? %08x\n", t);
      i += len;
      continue;
    }
    if (t & sSH_COISSUE) sTextBufferPrintF("+");
    if (op == sSHO_DCL && len >= 3) {
      sU32 u = tokens[start + 1];
      sChar reg[16];
      ShaderRegisterName(reg, sizeof(reg), tokens[start + 2], pixel);
      sU32 index = (u >> 16) & 15;
      if (index) sTextBufferPrintF("dcl_%s%d %s\n", UsageName(u & 31), sInt(index), reg);
      else sTextBufferPrintF("dcl_%s %s\n", UsageName(u & 31), reg);
      i += len;
      continue;
    }
    if (op == sSHO_DEF && len == 6) {
      sChar reg[16];
      ShaderRegisterName(reg, sizeof(reg), tokens[start + 1], pixel);
      sF32 f[4];
      // The words are copied bit for bit; a numeric conversion would turn 0x3F800000 into about
      // 1065353216 instead of 1.0.
      for (sInt k = 0; k < 4; k++) sMemCopy(&f[k], &tokens[start + 2 + k], 4);
      sTextBufferPrintF("def %s, %f, %f, %f, %f\n", reg, f[0], f[1], f[2], f[3]);
      i += len;
      continue;
    }
    sTextBufferPrintF("%s", name);
    if (len > 1) {
      sU32 d = tokens[start + 1];
      // Saturation and shift are stored in the destination token but belong to the mnemonic, so
      // they are printed ahead of the register.
      if (d & sSHD_SAT) sTextBufferPrintF("_sat");
      sTextBufferPrintF("%s ", ShiftName(d));
      sChar reg[16];
      ShaderRegisterName(reg, sizeof(reg), d, pixel);
      sTextBufferPrintF("%s", reg);
      AppendMask(d);
      for (sInt k = 2; k < len; k++) {
        sTextBufferPrintF(", ");
        AppendSource(tokens[start + k], pixel);
      }
    }
    sTextBufferPrintF("\n");
    i += len;
  }
  return sGetTextBuffer();
}
