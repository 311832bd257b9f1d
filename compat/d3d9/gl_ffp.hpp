// Fixed-function pipeline emulation: a compact key of the states that change the shader code, and the GLSL
// 3.30 vertex and fragment programs generated for it. Values that do not change code (matrices, colours,
// fog range, alpha reference) are uniforms.
#pragma once

#include <cstdint>
#include <string>

#include "compat/d3d9/resources.hpp"

namespace lark_d3d9 {

constexpr int kStages = 4;  // texture stages and samplers the device offers

// Varyings shared by generated and translated programs (so either half can be paired with the other).
//   lark_FrontColor, lark_FrontSecondaryColor, lark_TexCoord[8], lark_Fog
// Attribute locations shared likewise:
constexpr int kAttrPosition = 0, kAttrNormal = 1, kAttrDiffuse = 2, kAttrSpecular = 3, kAttrTex0 = 4;

struct FfpStage {
  uint8_t colorOp, colorArg0, colorArg1, colorArg2;
  uint8_t alphaOp, alphaArg0, alphaArg1, alphaArg2;
  uint8_t coordSet, coordGen;  // gen: 0 pass, 1 camera normal, 2 camera position, 3 reflection
  uint8_t ttfCount, projected;
  uint8_t textureKind;  // 0 none, 1 2D, 2 cube
  uint8_t wrap;         // cylindrical wrapping of u (bit 0) and v (bit 1), from WRAP0-3 of the coordinate set
  uint8_t pad[2];
};

struct FfpKey {
  // vertex half
  uint8_t rhw, hasNormal, hasDiffuse, hasSpecular;
  uint8_t texCount, texSize[8];
  uint8_t lighting, lightMask, normalize, localViewer;
  uint8_t diffuseSrc, ambientSrc, specularSrc, emissiveSrc;  // resolved: 0 material, 1 vertex diffuse, 2 specular
  uint8_t specularEnable, fog;                                // fog: 0 off, 1 linear from depth, 2 from specular alpha
  uint8_t allCoords;  // a pixel shader reads the coordinates: emit every stage's
  // fragment half
  uint8_t alphaTest;  // the D3DCMP function of a test that can discard, else 0
  uint8_t wrapTriangles;  // some stage wraps and triangles are drawn: a geometry stage takes the short way
  uint8_t pad[2];
  FfpStage stage[kStages];
};
static_assert(sizeof(FfpKey) % 4 == 0);

// Builds the key from the device state, the vertex format and the bound textures' kinds.
FfpKey MakeFfpKey(const DeviceState& s, DWORD fvf, const uint8_t textureKind[kStages], bool pixelShader,
                  bool triangles);

std::string FfpVertexSource(const FfpKey& key);
std::string FfpFragmentSource(const FfpKey& key);
// With key.wrapTriangles: moves each wrapped coordinate of a triangle's second and third vertices by whole
// units to within half a unit of the first, so that interpolation crosses the seam.
std::string FfpGeometrySource(const FfpKey& key);

// The alpha test's compare function when it can discard a pixel (NEVER .. GREATEREQUAL), else 0: ALWAYS
// and unknown functions pass everything, so the program needs no test.
uint8_t AlphaTestFunction(DWORD enabled, DWORD function);

// The GLSL of bool lark_AlphaPass(float alpha): the alpha test for one compare function (from
// AlphaTestFunction) with the reference 0..255 in uniform vec2 uAlpha.x, for the generated and the translated
// fragment programs. One comparison instead of a chain on a uniform: the software rasteriser runs every
// branch of such a chain for every pixel.
std::string AlphaTestSource(uint8_t function);

// Replaces every occurrence of from in s (generated program text).
void ReplaceAll(std::string& s, const std::string& from, const std::string& to);

// Layout of a flexible vertex format.
struct FvfLayout {
  UINT stride = 0;
  int position = -1, positionSize = 3, normal = -1, diffuse = -1, specular = -1;
  int texCount = 0;
  int tex[8] = {};
  int texSize[8] = {};
};
FvfLayout ComputeFvfLayout(DWORD fvf);

}  // namespace lark_d3d9
