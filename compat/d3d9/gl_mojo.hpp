// vs_1_1 / ps_1_1 token streams to GLSL 3.30 core through MojoShader.
#pragma once

#include <string>
#include <vector>

#include "compat/d3d9/d3d9.hpp"

namespace lark_d3d9 {

struct TranslatedShader {
  bool ok = false;
  std::string error;
  std::string glsl;
  std::string uniformArray;      // name of the float constant array, empty when none
  std::vector<int> constantReg;  // array element i holds constant register constantReg[i]
  std::vector<std::pair<std::string, int>> attributes;  // vertex inputs: name, attribute location
  std::vector<std::pair<std::string, int>> samplers;    // sampler uniform name, stage
};

// What the device does after a pixel shader, as D3D9 does for shader models 1 and 2.
constexpr unsigned kPixelAlphaTest = 1;  // the output alpha against uAlpha, with the function in kPixelAlphaFunction
constexpr unsigned kPixelFog = 2;        // FOGENABLE: the fog factor lark_Fog blends in uFogColor
constexpr unsigned kPixelAlphaShift = 4;  // the alpha test's function (AlphaTestFunction) from this bit on
constexpr unsigned kPixelAlphaFunction = 15u << kPixelAlphaShift;

// Vertex shaders: the position output is converted to GL clip space (z, y flip, pixel centres) with the
// uniform lark_PosFix. Pixel shaders: cubeMask and projectedMask give per stage a cube sampler and a
// projected lookup; after is a set of the kPixel bits.
TranslatedShader TranslateShader(const std::vector<DWORD>& tokens, unsigned cubeMask, unsigned projectedMask,
                                 unsigned after = 0);

}  // namespace lark_d3d9
