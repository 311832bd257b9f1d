/*
 * Translates a D3D9 shader token stream in two steps: MojoShader parses it into GLSL text, then
 * that text is edited with plain string operations until it fits the program interface shared with
 * the generated fixed-function shaders. Attribute, sampler and constant tables are collected into
 * the result along the way. The shader's own entry point is renamed and called from a new main,
 * which adds the vertex position conversion or the pixel fog and alpha test. Nothing is kept
 * between calls.
 */
#include "compat/d3d9/gl_mojo.hpp"

#include <mojoshader.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "compat/d3d9/gl_ffp.hpp"

namespace lark_d3d9 {

namespace {

// Maps a shader input to the shared attribute locations, so TEXCOORD 3 gives 4 + 3 = 7. Inputs
// without a shared location give -1, and the caller leaves those out of its attribute list.
int AttributeLocation(MOJOSHADER_usage usage, int index) {
  switch (usage) {
    case MOJOSHADER_USAGE_POSITION: return index == 0 ? kAttrPosition : -1;
    case MOJOSHADER_USAGE_NORMAL: return index == 0 ? kAttrNormal : -1;
    case MOJOSHADER_USAGE_COLOR: return index == 0 ? kAttrDiffuse : index == 1 ? kAttrSpecular : -1;
    case MOJOSHADER_USAGE_TEXCOORD: return index < 8 ? kAttrTex0 + index : -1;
    default: return -1;
  }
}

// The cast matters because isalnum is undefined for negative char values other than EOF.
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

TranslatedShader TranslateShader(const std::vector<DWORD>& tokens, unsigned cubeMask, unsigned projectedMask,
                                 unsigned after) {
  TranslatedShader out;
  if (tokens.empty()) {
    out.error = "empty token stream";
    return out;
  }
  // The high half of the version token tells the kinds apart: 0xFFFE0101 is a vertex shader. Any
  // other value takes the pixel path.
  bool vertex = (tokens[0] & 0xFFFF0000u) == 0xFFFE0000u;
  // The token stream as bytes, little-endian.
  std::vector<unsigned char> bytes(tokens.size() * 4);
  // Shifting keeps the byte order the same on any host: 0xFFFE0101 becomes 01 01 FE FF.
  for (size_t i = 0; i < tokens.size(); i++)
    for (int b = 0; b < 4; b++) bytes[i * 4 + b] = static_cast<unsigned char>(tokens[i] >> (8 * b));
  MOJOSHADER_samplerMap map[kStages];
  unsigned mapCount = 0;
  // Shader model 1 pixel code does not declare sampler types, so the parser has to be told which
  // stages hold cube maps.
  if (!vertex)
    for (int i = 0; i < kStages; i++)
      if (cubeMask & (1u << i)) map[mapCount++] = {i, MOJOSHADER_SAMPLER_CUBE};
  const MOJOSHADER_parseData* d =
      MOJOSHADER_parse(MOJOSHADER_PROFILE_GLSL, "lark_mojo_main", bytes.data(), unsigned(bytes.size()), nullptr, 0,
                       mapCount ? map : nullptr, mapCount, nullptr, nullptr, nullptr);
  if (!d) {
    out.error = "out of memory";
    return out;
  }
  if (d->error_count > 0) {
    // The message is copied into the result's string before the parse data that owns it is freed.
    out.error = d->errors[0].error ? d->errors[0].error : "parse error";
    MOJOSHADER_freeParseData(d);
    return out;
  }
  // Source text, attribute names and sampler names must all be copied before
  // MOJOSHADER_freeParseData below.
  std::string src = d->output ? d->output : "";
  for (int i = 0; i < d->attribute_count; i++) {
    int loc = AttributeLocation(d->attributes[i].usage, d->attributes[i].index);
    if (loc >= 0 && d->attributes[i].name) out.attributes.push_back({d->attributes[i].name, loc});
  }
  for (int i = 0; i < d->sampler_count; i++)
    if (d->samplers[i].name) out.samplers.push_back({d->samplers[i].name, d->samplers[i].index});
  MOJOSHADER_freeParseData(d);

  // Rewrite the GLSL 1.10 text for a 3.30 core context: built-in varyings become ours, globals initialised
  // from inputs are assigned at the start of main.
  std::istringstream in(src);
  std::string line, body, inits;
  std::string prefix = vertex ? "vs_" : "ps_";
  out.uniformArray = prefix + "uniforms_vec4";
  bool inFunction = false;
  while (std::getline(in, line)) {
    // A #version directive has to come first in a shader, so this one is dropped and the head
    // supplies its own.
    if (line.rfind("#version", 0) == 0) continue;
    if (line == "void main()") line = "void lark_mojo_main()";
    std::string defPrefix = std::string("#define ") + prefix + "c";
    if (line.rfind(defPrefix, 0) == 0) {
      // "#define vs_c12 vs_uniforms_vec4[3]"
      int reg = std::atoi(line.c_str() + defPrefix.size());
      size_t b = line.find(out.uniformArray + "[");
      if (b != std::string::npos) {
        int slot = std::atoi(line.c_str() + b + out.uniformArray.size() + 1);
        if (slot >= 0 && slot < 256) {
          // The sample line gives slot 3 and register 12: the table grows to four entries and
          // entry 3 becomes 12. Slots without a define stay -1.
          if (int(out.constantReg.size()) <= slot) out.constantReg.resize(slot + 1, -1);
          out.constantReg[slot] = reg;
        }
      }
    }
    // Never reset, so only text before the first brace is searched for global initialisers and
    // assignments inside functions stay as they are.
    if (line.find('{') != std::string::npos) inFunction = true;
    // Constants keep their initialiser because they cannot be assigned later, and uniforms cannot
    // be written by a shader at all.
    if (!inFunction && line.find(" = ") != std::string::npos && line.rfind("#", 0) != 0 &&
        line.find("const ") == std::string::npos && line.find("uniform ") == std::string::npos) {
      // "vec4 ps_t0 = gl_TexCoord[0];" -> declaration here, assignment in main
      size_t eq = line.find(" = ");
      std::string decl = line.substr(0, eq);
      size_t sp = decl.rfind(' ');
      std::string name = decl.substr(sp + 1);
      inits += std::string("\t") + name + line.substr(eq);
      inits += "\n";
      line = decl + ";";
    }
    body += line + "\n";
  }
  size_t mainPos = body.find("void lark_mojo_main()");
  if (mainPos == std::string::npos) {
    out.error = "no main function in translation";
    return out;
  }
  size_t brace = body.find('{', mainPos);
  // The assignments run before the shader's first statement, in their original order. Inserting
  // them ahead of the renames below lets those cover them too.
  body.insert(brace + 1, std::string("\n") + inits);

  // Projected lookups of the pixel stages that ask for them.
  if (!vertex)
    for (int i = 0; i < kStages; i++)
      if (projectedMask & (1u << i)) {
        std::string I = std::to_string(i);
        // The projected lookup takes the whole coordinate instead of .xy, since it divides by the
        // last component.
        ReplaceAll(body, std::string("texture2D(ps_s") + I + ", ps_t" + I + ".xy)", std::string("texture2DProj(ps_s") + I + ", ps_t" + I + ")");
      }

  ReplaceAll(body, "gl_TexCoord", "lark_TexCoord");
  ReplaceAll(body, "gl_FrontSecondaryColor", "lark_FrontSecondaryColor");
  ReplaceAll(body, "gl_FrontColor", "lark_FrontColor");
  // The vertex and pixel names of a colour collapse into one, because the two halves are matched
  // by varying name.
  ReplaceAll(body, "gl_SecondaryColor", "lark_FrontSecondaryColor");
  ReplaceAll(body, "gl_Color", "lark_FrontColor");
  ReplaceAll(body, "gl_FogFragCoord", "lark_Fog");
  ReplaceAll(body, "gl_FragColor", "lark_FragColor");
  ReplaceAll(body, "texture2DProj(", "textureProj(");
  ReplaceAll(body, "texture2D(", "texture(");
  ReplaceAll(body, "textureCube(", "texture(");
  // "attribute" as a whole word only
  for (size_t p = 0; (p = body.find("attribute", p)) != std::string::npos;) {
    // A match inside a longer identifier, such as attribute_count, is skipped whole.
    bool word = (p == 0 || !IsIdentChar(body[p - 1])) && !IsIdentChar(body[p + 9]);
    if (word) body.replace(p, 9, "in");
    p += word ? 2 : 9;
  }

  std::string head = "#version 330 core\n";
  if (vertex) {
    head +=
        "out vec4 lark_FrontColor, lark_FrontSecondaryColor;\n"
        "out vec4 lark_TexCoord[8];\n"
        "out float lark_Fog;\n"
        "uniform vec4 lark_PosFix;\n";
    // Colours and fog get defaults first, as a shader need not write them. Depth goes from 0..w to
    // -w..w: with w = 2, z = 0 gives -2 and z = 2 gives 2. The offsets are multiplied by w so that
    // they survive the perspective divide unchanged.
    body +=
        "void main() {\n"
        "  lark_FrontColor = vec4(1.0); lark_FrontSecondaryColor = vec4(0.0); lark_Fog = 1.0;\n"
        "  lark_mojo_main();\n"
        "  vec4 c = gl_Position;\n"
        "  gl_Position = vec4(c.x + c.w * lark_PosFix.x, -c.y + c.w * lark_PosFix.y, 2.0 * c.z - c.w, c.w);\n"
        "}\n";
  } else {
    head +=
        "in vec4 lark_FrontColor, lark_FrontSecondaryColor;\n"
        "in vec4 lark_TexCoord[8];\n"
        "in float lark_Fog;\n"
        "out vec4 lark_FragColor;\n";
    if (after & kPixelFog) head += "uniform vec4 uFogColor;\n";
    // An after value of 0x51 has the test bit set and selects function 5. The helper goes into the
    // head so that it is defined before main calls it.
    if (after & kPixelAlphaTest) head += AlphaTestSource(uint8_t((after & kPixelAlphaFunction) >> kPixelAlphaShift));
    body += "void main() {\n  lark_mojo_main();\n";
    // A factor of 1 keeps the shader's colour and 0 gives pure fog colour. Only rgb changes, so
    // the alpha test that follows sees the shader's own alpha.
    if (after & kPixelFog)
      body += "  lark_FragColor.rgb = mix(uFogColor.rgb, lark_FragColor.rgb, clamp(lark_Fog, 0.0, 1.0));\n";
    if (after & kPixelAlphaTest) body += "  if (!lark_AlphaPass(clamp(lark_FragColor.a, 0.0, 1.0))) discard;\n";
    body += "}\n";
  }
  out.glsl = head + body;
  out.ok = true;
  return out;
}

}  // namespace lark_d3d9
