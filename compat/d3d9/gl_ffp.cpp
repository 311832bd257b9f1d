/*
 * Translates Direct3D fixed-function state into GLSL 3.30 source text. MakeFfpKey boils the render
 * states, texture stages and vertex format down to an FfpKey, and the vertex, geometry and
 * fragment generators depend on that key alone, so equal keys give identical text. Matrices,
 * colours, light directions and ranges stay uniforms and need no new source. The generated
 * programs meet through the lark_ varyings, whose declarations must agree. When wrapTriangles is
 * set, the vertex source emits the LarkV block instead, and the geometry source turns it back into
 * the plain names that the fragment source reads.
 */
#include "compat/d3d9/gl_ffp.hpp"

#include <cstring>

namespace lark_d3d9 {

// Adds up byte offsets in the order Direct3D lays out a vertex: position, normal, diffuse,
// specular, texture coordinates. XYZ with diffuse and one two-float set gives position 0, diffuse
// 12, tex[0] 16 and stride 24. Absent elements keep the defaults of FvfLayout, which MakeFfpKey
// tests as negative offsets.
FvfLayout ComputeFvfLayout(DWORD fvf) {
  FvfLayout l;
  UINT o = 0;
  DWORD pos = fvf & D3DFVF_POSITION_MASK;
  if (pos == D3DFVF_XYZ) {
    l.position = 0;
    l.positionSize = 3;
    o = 12;
  } else if (pos == D3DFVF_XYZRHW) {
    l.position = 0;
    l.positionSize = 4;
    o = 16;
  }
  if (fvf & D3DFVF_NORMAL) {
    l.normal = int(o);
    o += 12;
  }
  if (fvf & D3DFVF_DIFFUSE) {
    l.diffuse = int(o);
    o += 4;
  }
  if (fvf & D3DFVF_SPECULAR) {
    l.specular = int(o);
    o += 4;
  }
  l.texCount = int((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
  // The count field can hold up to 15, but the size codes fill bits 16 to 31 at two bits each,
  // which is room for eight sets.
  if (l.texCount > 8) l.texCount = 8;
  for (int i = 0; i < l.texCount; i++) {
    static const int kSizes[4] = {2, 3, 4, 1};  // TEXCOORDSIZE codes 0..3
    int size = kSizes[(fvf >> (16 + 2 * i)) & 3];
    l.tex[i] = int(o);
    l.texSize[i] = size;
    o += UINT(size) * 4;
  }
  l.stride = o;
  return l;
}

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not expanded again. The searched text must not be empty, because an empty string matches at
// every position and the loop would not end.
void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
}

namespace {

// Returns the code that Src turns into an expression: 1 for vertex diffuse, 2 for vertex specular,
// 0 for the material. A colour the vertex format lacks falls back to the material.
uint8_t MaterialSource(DWORD src, bool hasDiffuse, bool hasSpecular) {
  if (src == D3DMCS_COLOR1 && hasDiffuse) return 1;
  if (src == D3DMCS_COLOR2 && hasSpecular) return 2;
  return 0;
}

// Texture ops whose result does not depend on argument 1 or 2 read no texture through them.
bool OpUsesArg(DWORD op, int arg) {
  switch (op) {
    case D3DTOP_SELECTARG1: return arg == 1;
    case D3DTOP_SELECTARG2: return arg == 2;
    case D3DTOP_LERP: return true;
    default: return arg != 0;
  }
}

}  // namespace

FfpKey MakeFfpKey(const DeviceState& s, DWORD fvf, const uint8_t textureKind[kStages], bool pixelShader,
                  bool triangles) {
  FfpKey k;
  // Clears padding along with the fields. The code below leaves settings that have no effect at
  // zero, such as light masks without lighting, so states that differ only there share a key.
  std::memset(&k, 0, sizeof k);
  FvfLayout l = ComputeFvfLayout(fvf);
  k.rhw = l.positionSize == 4;
  k.hasNormal = l.normal >= 0;
  k.hasDiffuse = l.diffuse >= 0;
  k.hasSpecular = l.specular >= 0;
  k.texCount = uint8_t(l.texCount);
  for (int i = 0; i < l.texCount; i++) k.texSize[i] = uint8_t(l.texSize[i]);
  // Pretransformed vertices are already in screen space and have no eye-space position to light,
  // so the lighting state is ignored for them.
  k.lighting = s.render[D3DRS_LIGHTING] && !k.rhw;
  if (k.lighting) {
    for (int i = 0; i < 8; i++)
      if (s.lightEnabled[i]) k.lightMask |= uint8_t(1 << i);
    k.normalize = s.render[D3DRS_NORMALIZENORMALS] != 0;
    k.localViewer = s.render[142] != 0;
    bool colorVertex = s.render[141] != 0;
    k.diffuseSrc = colorVertex ? MaterialSource(s.render[D3DRS_DIFFUSEMATERIALSOURCE], k.hasDiffuse, k.hasSpecular) : 0;
    k.ambientSrc = colorVertex ? MaterialSource(s.render[D3DRS_AMBIENTMATERIALSOURCE], k.hasDiffuse, k.hasSpecular) : 0;
    k.specularSrc =
        colorVertex ? MaterialSource(s.render[D3DRS_SPECULARMATERIALSOURCE], k.hasDiffuse, k.hasSpecular) : 0;
    k.emissiveSrc =
        colorVertex ? MaterialSource(s.render[D3DRS_EMISSIVEMATERIALSOURCE], k.hasDiffuse, k.hasSpecular) : 0;
  }
  k.specularEnable = s.render[D3DRS_SPECULARENABLE] != 0;
  if (s.render[D3DRS_FOGENABLE]) {
    bool table = s.render[D3DRS_FOGTABLEMODE] == D3DFOG_LINEAR;
    bool vertex = s.render[D3DRS_FOGVERTEXMODE] == D3DFOG_LINEAR;
    // Code 1 has the vertex program compute a linear factor from eye depth, code 2 takes the
    // factor from specular alpha, and 0 means no fog.
    if (k.rhw && !table) k.fog = 2;
    else if (table || vertex) k.fog = 1;
    else k.fog = 2;  // neither mode: the vertex's specular alpha is the fog factor
  }
  // A pixel shader may read any coordinate set whatever the stage operations say, so the vertex
  // program must then write them all.
  k.allCoords = pixelShader;
  k.alphaTest = AlphaTestFunction(s.render[D3DRS_ALPHATESTENABLE], s.render[D3DRS_ALPHAFUNC]);
  // Stages form a chain that ends at the first disabled colour operation; later stages keep
  // colorOp 0 even if they are configured. With a pixel shader no operation is recorded, but the
  // coordinate settings still are.
  bool active = !pixelShader;
  for (int i = 0; i < kStages; i++) {
    FfpStage& st = k.stage[i];
    const DWORD* t = s.stage[i];
    if (active && t[D3DTSS_COLOROP] == D3DTOP_DISABLE) active = false;
    if (active) {
      st.colorOp = uint8_t(t[D3DTSS_COLOROP]);
      st.colorArg0 = uint8_t(t[D3DTSS_COLORARG0]);
      st.colorArg1 = uint8_t(t[D3DTSS_COLORARG1]);
      st.colorArg2 = uint8_t(t[D3DTSS_COLORARG2]);
      st.alphaOp = uint8_t(t[D3DTSS_ALPHAOP]);
      st.alphaArg0 = uint8_t(t[D3DTSS_ALPHAARG0]);
      st.alphaArg1 = uint8_t(t[D3DTSS_ALPHAARG1]);
      st.alphaArg2 = uint8_t(t[D3DTSS_ALPHAARG2]);
    }
    if (active || pixelShader) {
      DWORD tci = t[D3DTSS_TEXCOORDINDEX];
      // The low three bits choose the vertex coordinate set and bits 16 and 17 the generation
      // mode: 0x20001 gives set 1 and mode 2.
      st.coordSet = uint8_t(tci & 7);
      st.coordGen = uint8_t((tci >> 16) & 3);
      DWORD ttf = t[D3DTSS_TEXTURETRANSFORMFLAGS];
      st.ttfCount = uint8_t(ttf & 7);
      st.projected = (ttf & D3DTTFF_PROJECTED) != 0;
      st.textureKind = textureKind[i];
      // Bit 0 wraps x and bit 1 wraps y. The render state belongs to a coordinate set, not to a
      // stage, so two stages reading the same set wrap alike. Generated coordinates are left out.
      if (active && st.coordGen == 0 && st.coordSet < 4) st.wrap = uint8_t(s.render[D3DRS_WRAP0 + st.coordSet] & 3);
      if (st.wrap && triangles) k.wrapTriangles = 1;
    }
  }
  return k;
}

// ---- vertex program ----

namespace {

// The material index follows the order of uMat: 0 diffuse, 1 ambient, 2 specular, 3 emissive.
std::string Src(uint8_t src, int material) {
  if (src == 1) return "aDiffuse";
  if (src == 2) return "aSpecular";
  return std::string("uMat[") + std::to_string(material) + "]";
}

std::string N(int i) { return std::to_string(i); }

}  // namespace

// Builds straight-line code for one key: position first, then colours, fog and texture
// coordinates. The later parts use P and Nrm, so both position branches must declare them.
std::string FfpVertexSource(const FfpKey& k) {
  std::string s =
      "#version 330 core\n"
      "layout(location=0) in vec4 aPos;\n"
      "layout(location=1) in vec3 aNormal;\n"
      "layout(location=2) in vec4 aDiffuse;\n"
      "layout(location=3) in vec4 aSpecular;\n";
  for (int i = 0; i < k.texCount; i++) s += std::string("layout(location=") + N(kAttrTex0 + i) + ") in vec4 aTex" + N(i) + ";\n";
  s +=
      "uniform mat4 uWorldView, uProj;\n"
      "uniform mat3 uNormalMat;\n"
      "uniform mat4 uTexMat[4];\n"
      "uniform vec4 lark_PosFix;\n"  // 1/w, 1/h, viewport x, y
      "uniform vec4 uViewport;\n"    // x, y, w, h
      "uniform vec4 uMat[4];\n"      // diffuse, ambient, specular, emissive
      "uniform float uPower;\n"
      "uniform vec4 uAmbient;\n"
      "uniform vec4 uLightDiffuse[8], uLightSpecular[8], uLightAmbient[8];\n"
      "uniform vec3 uLightDir[8];\n"
      "uniform vec2 uFogRange;\n"
      "out vec4 lark_FrontColor, lark_FrontSecondaryColor;\n"
      "out vec4 lark_TexCoord[8];\n"
      "out float lark_Fog;\n"
      "void main() {\n";
  // Here aPos.w holds 1/w. Multiplying the position by the recovered w cancels OpenGL's divide,
  // yet keeps interpolation perspective-correct. The 0.5 accounts for Direct3D 9 pixel centres
  // lying on whole numbers: in a 640-wide viewport at 0, x = 319.5 becomes 320 / 640 * 2 - 1 = 0.
  // Depth goes from 0..1 to -1..1.
  if (k.rhw) {
    s +=
        "  float w = aPos.w != 0.0 ? 1.0 / aPos.w : 1.0;\n"
        "  vec2 p = ((aPos.xy + 0.5) - uViewport.xy) / uViewport.zw * 2.0 - 1.0;\n"
        "  gl_Position = vec4(p * w, (aPos.z * 2.0 - 1.0) * w, w);\n"
        "  vec3 P = vec3(0.0); vec3 Nrm = vec3(0.0, 0.0, -1.0);\n";
  } else {
    // Clip space is two units wide, so 1/w of the viewport is half a pixel; scaling it by c.w
    // makes the shift survive the divide. Negating y puts row 0 at the top, and 2z - w maps
    // Direct3D's depth range 0..w to OpenGL's -w..w.
    s +=
        "  vec4 Pc = uWorldView * vec4(aPos.xyz, 1.0);\n"
        "  vec3 P = Pc.xyz;\n"
        "  vec4 c = uProj * Pc;\n"
        "  gl_Position = vec4(c.x + c.w * lark_PosFix.x, -c.y + c.w * lark_PosFix.y, 2.0 * c.z - c.w, c.w);\n";
    s += k.hasNormal ? "  vec3 Nrm = uNormalMat * aNormal;\n" : "  vec3 Nrm = vec3(0.0);\n";
    // Normalizing a zero vector is undefined in GLSL, so a zero normal is left as it is and
    // receives no diffuse light.
    if (k.normalize && k.hasNormal) s += "  if (dot(Nrm, Nrm) > 0.0) Nrm = normalize(Nrm);\n";
  }
  if (k.lighting) {
    // Without a local viewer, the direction to the eye is one constant vector, which points
    // against the +z view direction.
    s += std::string("  vec3 V = ") + std::string(k.localViewer ? "normalize(-P)" : "vec3(0.0, 0.0, -1.0)") + ";\n";
    s += "  vec3 dsum = vec3(0.0), asum = vec3(0.0), ssum = vec3(0.0);\n";
    for (int i = 0; i < 8; i++) {
      if (!(k.lightMask & (1 << i))) continue;
      std::string I = N(i);
      s += std::string("  { vec3 L = uLightDir[") + I + "]; float d = max(dot(Nrm, L), 0.0);\n";
      s += std::string("    dsum += uLightDiffuse[") + I + "].rgb * d; asum += uLightAmbient[" + I + "].rgb;\n";
      // The brace opened for each light is closed in both branches, so an edit to one must keep
      // the other balanced. Requiring d > 0 keeps highlights off faces turned away from the light.
      if (k.specularEnable)
        s += std::string("    if (d > 0.0 && uPower > 0.0) ssum += uLightSpecular[") + I +
             "].rgb * pow(max(dot(Nrm, normalize(V + L)), 0.0), uPower); }\n";
      else
        s += "  }\n";
    }
    s += std::string("  vec4 md = ") + Src(k.diffuseSrc, 0) + ";\n";
    // Emissive, plus ambient times the global and summed light ambient, plus diffuse times the
    // summed diffuse light. Alpha comes from the diffuse source alone.
    s += std::string("  vec3 col = ") + Src(k.emissiveSrc, 3) + ".rgb + " + Src(k.ambientSrc, 1) +
         ".rgb * (uAmbient.rgb + asum) + md.rgb * dsum;\n";
    s += "  lark_FrontColor = clamp(vec4(col, md.a), 0.0, 1.0);\n";
    s += std::string("  lark_FrontSecondaryColor = clamp(vec4(") + Src(k.specularSrc, 2) + ".rgb * ssum, " +
         (k.hasSpecular ? "aSpecular.a" : "0.0") + "), 0.0, 1.0);\n";
  } else {
    s += k.hasDiffuse ? "  lark_FrontColor = aDiffuse;\n" : "  lark_FrontColor = vec4(1.0);\n";
    s += k.hasSpecular ? "  lark_FrontSecondaryColor = aSpecular;\n" : "  lark_FrontSecondaryColor = vec4(0.0);\n";
  }
  // uFogRange holds start and end, and a factor of 1 means no fog. With start 10 and end 110,
  // depth 35 gives (110 - 35) / 100 = 0.75. When end is not beyond start, the division is avoided
  // and fog becomes a hard step at start.
  if (k.fog == 1)
    s +=
        "  float fr = uFogRange.y - uFogRange.x;\n"
        "  lark_Fog = fr > 0.0 ? clamp((uFogRange.y - abs(P.z)) / fr, 0.0, 1.0) : (abs(P.z) < uFogRange.x ? 1.0 "
        ": 0.0);\n";
  else if (k.fog == 2)
    s += k.hasSpecular ? "  lark_Fog = aSpecular.a;\n" : "  lark_Fog = 1.0;\n";
  else
    s += "  lark_Fog = 1.0;\n";
  for (int i = 0; i < kStages; i++) {
    const FfpStage& st = k.stage[i];
    // Skipped outputs stay unwritten. That works because the fragment program stops at the first
    // stage whose colorOp is 0 and so does not read them.
    if (!st.colorOp && !k.allCoords) continue;
    std::string I = N(i);
    std::string c;
    switch (st.coordGen) {
      case 1: c = "vec4(Nrm, 1.0)"; break;
      case 2: c = "vec4(P, 1.0)"; break;
      case 3: c = "vec4(reflect(normalize(P), Nrm), 1.0)"; break;
      default:
        // The 1 goes right after the supplied components, so (u, v) becomes (u, v, 1, 0) and the
        // third column of a texture matrix acts as the translation for 2D coordinates. A set the
        // vertex lacks reads as zeros.
        if (st.coordSet < k.texCount) {
          std::string a = std::string("aTex") + N(st.coordSet);
          switch (k.texSize[st.coordSet]) {
            case 1: c = std::string("vec4(") + a + ".x, 1.0, 0.0, 0.0)"; break;
            case 2: c = std::string("vec4(") + a + ".xy, 1.0, 0.0)"; break;
            case 3: c = std::string("vec4(") + a + ".xyz, 1.0)"; break;
            default: c = a; break;
          }
        } else {
          c = "vec4(0.0)";
        }
    }
    if (st.ttfCount) c = std::string("(uTexMat[") + I + "] * " + c + ")";
    s += std::string("  lark_TexCoord[") + I + "] = " + c + ";\n";
  }
  s += "}\n";
  if (k.wrapTriangles) {
    // This must run before the renames below, which would otherwise rewrite the names inside the
    // declarations. The searched text must match the declarations emitted above character for
    // character, or the block is not inserted.
    ReplaceAll(s,
               "out vec4 lark_FrontColor, lark_FrontSecondaryColor;\n"
               "out vec4 lark_TexCoord[8];\n"
               "out float lark_Fog;\n",
               "out LarkV { vec4 FrontColor; vec4 FrontSecondaryColor; vec4 TexCoord[8]; float Fog; } lv;\n");
    ReplaceAll(s, "lark_FrontSecondaryColor", "lv.FrontSecondaryColor");
    ReplaceAll(s, "lark_FrontColor", "lv.FrontColor");
    ReplaceAll(s, "lark_TexCoord", "lv.TexCoord");
    ReplaceAll(s, "lark_Fog", "lv.Fog");
  }
  return s;
}

// Passes triangles through while making wrapped coordinates take the short way round. This needs
// all three vertices at once, which a vertex program cannot see.
std::string FfpGeometrySource(const FfpKey& k) {
  std::string s =
      "#version 330 core\n"
      "layout(triangles) in;\n"
      "layout(triangle_strip, max_vertices = 3) out;\n"
      "in LarkV { vec4 FrontColor; vec4 FrontSecondaryColor; vec4 TexCoord[8]; float Fog; } lv[];\n"
      "out vec4 lark_FrontColor, lark_FrontSecondaryColor;\n"
      "out vec4 lark_TexCoord[8];\n"
      "out float lark_Fog;\n"
      "void main() {\n"
      "  vec4 t[3 * 8];\n"
      "  for (int i = 0; i < 3; i++) for (int j = 0; j < 8; j++) t[i * 8 + j] = lv[i].TexCoord[j];\n";
  for (int i = 0; i < kStages; i++) {
    const FfpStage& st = k.stage[i];
    if (!st.wrap) continue;
    std::string I = N(i);
    std::string c = std::string(st.wrap == 1 ? "x" : st.wrap == 2 ? "y" : "xy");
    // Vertex 0 is the reference, and the others move by whole numbers to within half a unit of it.
    // With 0.9 at vertex 0 and 0.1 at vertex 1, round(0.8) adds 1 and gives 1.1, so interpolation
    // crosses the seam instead of running back through 0.5.
    s += "  for (int v = 1; v < 3; v++) t[v * 8 + " + I + "]." + c + " += round(t[" + I + "]." + c + " - t[v * 8 + " + I +
         "]." + c + ");\n";
  }
  s +=
      "  for (int i = 0; i < 3; i++) {\n"
      "    gl_Position = gl_in[i].gl_Position;\n"
      "    lark_FrontColor = lv[i].FrontColor;\n"
      "    lark_FrontSecondaryColor = lv[i].FrontSecondaryColor;\n"
      "    for (int j = 0; j < 8; j++) lark_TexCoord[j] = t[i * 8 + j];\n"
      "    lark_Fog = lv[i].Fog;\n"
      "    EmitVertex();\n"
      "  }\n"
      "  EndPrimitive();\n"
      "}\n";
  return s;
}

// ---- fragment program ----

uint8_t AlphaTestFunction(DWORD enabled, DWORD function) {
  // Disabled, always-pass and out-of-range functions all become 0, so they share a key and the
  // fragment program contains no test.
  return enabled && function >= D3DCMP_NEVER && function < D3DCMP_ALWAYS ? uint8_t(function) : 0;
}

// The table is indexed by the D3DCMP value, with entry 0 passing everything. Alpha is rounded to 8
// bits and compared as an integer, which makes equality tests exact: 0.5 becomes 128 and equals a
// reference of 128.
std::string AlphaTestSource(uint8_t function) {
  static const char* const kCompare[8] = {"true",    "false",   "a8 < r",  "a8 == r",
                                          "a8 <= r", "a8 > r",  "a8 != r", "a8 >= r"};
  return std::string(
             "uniform vec2 uAlpha;\n"  // reference 0..255
             "bool lark_AlphaPass(float a) {\n"
             "  int r = int(uAlpha.x); int a8 = int(floor(a * 255.0 + 0.5));\n"
             "  return ") +
         kCompare[function < 8 ? function : 0] + ";\n}\n";
}

namespace {

// Builds the GLSL operand for a stage argument. Replication is applied before the complement,
// giving (1.0 - t0.aaaa) when both are set. The parentheses matter because Op may append .a or
// .rgb to the result.
std::string Arg(DWORD a, int stage) {
  std::string base;
  switch (a & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: base = "dif"; break;
    case D3DTA_CURRENT: base = "cur"; break;
    case D3DTA_TEXTURE: base = std::string("t") + N(stage); break;
    case 3: base = "uTFactor"; break;
    case D3DTA_SPECULAR: base = "spe"; break;
    case 5: base = "tmp"; break;
    default: base = "vec4(1.0)"; break;
  }
  if (a & D3DTA_ALPHAREPLICATE) base = base + ".aaaa";
  if (a & D3DTA_COMPLEMENT) base = std::string("(1.0 - ") + base + ")";
  return base;
}

// Decides whether the stage's t variable gets declared, so it must return true whenever Arg or Op
// could name that variable in an expression that is used. Blending by texture alpha counts even if
// no argument selects the texture.
bool ReadsTexture(const FfpStage& st) {
  auto reads = [](DWORD op, DWORD a0, DWORD a1, DWORD a2) {
    return (OpUsesArg(op, 0) && op == D3DTOP_LERP && (a0 & D3DTA_SELECTMASK) == D3DTA_TEXTURE) ||
           (OpUsesArg(op, 1) && (a1 & D3DTA_SELECTMASK) == D3DTA_TEXTURE) ||
           (OpUsesArg(op, 2) && (a2 & D3DTA_SELECTMASK) == D3DTA_TEXTURE) || op == D3DTOP_BLENDTEXTUREALPHA;
  };
  return reads(st.colorOp, st.colorArg0, st.colorArg1, st.colorArg2) ||
         (st.alphaOp != D3DTOP_DISABLE && reads(st.alphaOp, st.alphaArg0, st.alphaArg1, st.alphaArg2));
}

// One operation on vec4 operands; the caller takes .rgb or .a.
std::string Op(DWORD op, const std::string& a0, const std::string& a1, const std::string& a2, int stage) {
  // Results may leave 0..1; the caller clamps. The blends pass argument 2 first to mix, so a
  // factor of 1 yields argument 1 and 0 yields argument 2.
  std::string t = std::string("t") + N(stage);
  switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return std::string("(") + a1 + " * " + a2 + ")";
    case D3DTOP_MODULATE2X: return std::string("(2.0 * ") + a1 + " * " + a2 + ")";
    case D3DTOP_MODULATE4X: return std::string("(4.0 * ") + a1 + " * " + a2 + ")";
    case D3DTOP_ADD: return std::string("(") + a1 + " + " + a2 + ")";
    case D3DTOP_ADDSIGNED: return std::string("(") + a1 + " + " + a2 + " - 0.5)";
    case D3DTOP_ADDSIGNED2X: return std::string("(2.0 * (") + a1 + " + " + a2 + " - 0.5))";
    case D3DTOP_SUBTRACT: return std::string("(") + a1 + " - " + a2 + ")";
    case D3DTOP_ADDSMOOTH: return std::string("(") + a1 + " + " + a2 + " - " + a1 + " * " + a2 + ")";
    case D3DTOP_BLENDDIFFUSEALPHA: return std::string("mix(") + a2 + ", " + a1 + ", dif.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return std::string("mix(") + a2 + ", " + a1 + ", " + t + ".a)";
    case D3DTOP_BLENDCURRENTALPHA: return std::string("mix(") + a2 + ", " + a1 + ", cur.a)";
    case 14: return std::string("mix(") + a2 + ", " + a1 + ", uTFactor.a)";  // BLENDFACTORALPHA
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return std::string("(") + a1 + " + " + a1 + ".a * " + a2 + ")";
    case D3DTOP_DOTPRODUCT3:
      // Taking 0.5 from both operands and scaling by 4 equals a dot product of vectors expanded to
      // -1..1. Two operands of (0.5, 0.5, 1.0) give 4 * 0.25 = 1, copied to all four components.
      return std::string("vec4(4.0 * dot((") + a1 + ").rgb - 0.5, (" + a2 + ").rgb - 0.5))";
    case D3DTOP_LERP: return std::string("mix(") + a2 + ", " + a1 + ", " + a0 + ")";
    default: return a1;
  }
}

}  // namespace

std::string FfpFragmentSource(const FfpKey& k) {
  std::string s =
      "#version 330 core\n"
      "in vec4 lark_FrontColor, lark_FrontSecondaryColor;\n"
      "in vec4 lark_TexCoord[8];\n"
      "in float lark_Fog;\n"
      "uniform vec4 uTFactor, uFogColor;\n"
      "out vec4 oColor;\n";
  for (int i = 0; i < kStages; i++)
    if (k.stage[i].colorOp && k.stage[i].textureKind)
      s += std::string("uniform ") + (k.stage[i].textureKind == 2 ? "samplerCube" : "sampler2D") + " uTex" + N(i) +
           ";\n";
  // GLSL needs a function declared before its use, so the test goes in ahead of main.
  if (k.alphaTest) s += AlphaTestSource(k.alphaTest);
  s +=
      "void main() {\n"
      "  vec4 dif = lark_FrontColor, spe = lark_FrontSecondaryColor, tmp = vec4(0.0);\n"
      "  vec4 cur = dif;\n";
  // Each stage reads cur as the previous one left it, clamped to 0..1. It starts as the diffuse
  // colour, so CURRENT in stage 0 means diffuse.
  for (int i = 0; i < kStages; i++) {
    const FfpStage& st = k.stage[i];
    if (!st.colorOp) break;
    std::string I = N(i);
    if (ReadsTexture(st)) {
      if (!st.textureKind) {
        // A stage without a texture reads white, so untextured geometry keeps its colour under MODULATE.
        s += std::string("  vec4 t") + I + " = vec4(1.0);\n";
      } else {
        std::string tc = std::string("lark_TexCoord[") + I + "]";
        // The divisor is the last component the transform produces: a count of 3 divides by z,
        // turning (2, 4, 2) into (1, 2). Below a count of 2 there is no separate divisor, so the
        // coordinates are used unchanged.
        if (st.projected && st.ttfCount >= 2) {
          std::string w = tc + "." + "xyzw"[st.ttfCount - 1];
          tc = std::string("(") + tc + " / " + w + ")";
        }
        s += std::string("  vec4 t") + I + " = texture(uTex" + I + ", " + tc + (st.textureKind == 2 ? ".xyz" : ".xy") + ");\n";
      }
    }
    std::string color = Op(st.colorOp, Arg(st.colorArg0, i), Arg(st.colorArg1, i), Arg(st.colorArg2, i), i);
    // The dot product fills alpha as well as colour, so the stage's alpha operation is ignored.
    if (st.colorOp == D3DTOP_DOTPRODUCT3) {
      s += std::string("  cur = clamp(") + color + ", 0.0, 1.0);\n";
      continue;
    }
    // A disabled alpha operation carries the previous alpha forward, while the colour operation
    // still applies.
    std::string alpha = st.alphaOp == D3DTOP_DISABLE || st.alphaOp == D3DTOP_MODULATEALPHA_ADDCOLOR
                            ? std::string("cur")
                            : Op(st.alphaOp, Arg(st.alphaArg0, i), Arg(st.alphaArg1, i), Arg(st.alphaArg2, i), i);
    s += std::string("  cur = clamp(vec4((") + color + ").rgb, (" + alpha + ").a), 0.0, 1.0);\n";
  }
  // Specular is added before fog so that highlights fade with distance too. Both change only rgb,
  // so the alpha test sees the alpha left by the last stage.
  if (k.specularEnable) s += "  cur.rgb = clamp(cur.rgb + spe.rgb, 0.0, 1.0);\n";
  if (k.fog) s += "  cur.rgb = mix(uFogColor.rgb, cur.rgb, clamp(lark_Fog, 0.0, 1.0));\n";
  if (k.alphaTest) s += "  if (!lark_AlphaPass(cur.a)) discard;\n";
  s += "  oColor = cur;\n}\n";
  return s;
}

}  // namespace lark_d3d9
