// vs_1_1 / ps_1_1 token streams on the OpenGL device, with constant registers, a texture and a cube map.
#include "tests/compat/d3d9_gl_support.hpp"

using d3d9_test::GlDeviceTest;
using d3d9_test::Near;

namespace {

// Register tokens: destination with full write mask, source with the identity swizzle.
constexpr DWORD Dst(DWORD type, DWORD n) { return 0x80000000u | ((type & 7) << 28) | ((type >> 3) << 11) | 0xF0000u | n; }
// The type is split: its low three bits go to bits 28-30 and the rest to bits 11-12. Src(kConst,
// 4) gives 0x80000000 + 0x20000000 + 0xE40000 + 4 = 0xA0E40004.
constexpr DWORD Src(DWORD type, DWORD n) { return 0x80000000u | ((type & 7) << 28) | ((type >> 3) << 11) | 0xE40000u | n; }
// These values are all below 8, so the (type >> 3) part of Dst and Src is zero for each. The
// meaning depends on the shader kind: input 0 is the vertex position in the vertex shaders here,
// but the interpolated diffuse colour in the pixel shader.
constexpr DWORD kTemp = 0, kInput = 1, kConst = 2, kTexture = 3, kRastOut = 4, kAttrOut = 5, kTexCrdOut = 6;

// m4x4 oPos, v0, c0; mov oD0, c4; mov oT0, v1
const DWORD kVertexShader[] = {
    0xFFFE0101,
    0x0000001F, 0x80000000, Dst(kInput, 0),  // dcl_position v0
    0x0000001F, 0x80000005, Dst(kInput, 1),  // dcl_texcoord v1
    0x00000014, Dst(kRastOut, 0), Src(kInput, 0), Src(kConst, 0),
    0x00000001, Dst(kAttrOut, 0), Src(kConst, 4),
    0x00000001, Dst(kTexCrdOut, 0), Src(kInput, 1),
    0x0000FFFF,
};

// tex t0; mul r0, t0, v0; add r0, r0, c1
const DWORD kPixelShader[] = {
    0xFFFF0101,
    0x00000042, Dst(kTexture, 0),
    0x00000005, Dst(kTemp, 0), Src(kTexture, 0), Src(kInput, 0),
    0x00000002, Dst(kTemp, 0), Src(kTemp, 0), Src(kConst, 1),
    0x0000FFFF,
};

// Must match D3DFVF_XYZ | D3DFVF_TEX1 exactly: three position floats, then one coordinate pair.
// sizeof(V) is passed as the stride, so an added field needs a matching change in the vertex
// format.
struct V {
  float x, y, z, u, v;
};

// Runs both shaders together, so one pixel shows that the matrix, the vertex colour, the texture
// and the pixel constant all arrived in their registers.
TEST_F(GlDeviceTest, VertexAndPixelShaderPairWithConstants) {
  IDirect3DVertexShader9* vs = nullptr;
  IDirect3DPixelShader9* ps = nullptr;
  ASSERT_EQ(dev->CreateVertexShader(kVertexShader, &vs), D3D_OK);
  ASSERT_EQ(dev->CreatePixelShader(kPixelShader, &ps), D3D_OK);
  // The quads use u = 0.25, which is the centre of the first of the two texels (0.25 x 2 = 0.5).
  // The white second texel would show up in the result if the coordinate were lost or shifted.
  IDirect3DTexture9* tex = Texture(2, 1, {0xFF808080, 0xFFFFFFFF});
  dev->SetTexture(0, tex);
  dev->SetVertexShader(vs);
  dev->SetPixelShader(ps);
  // c0-c3: the transposed matrix that halves x and moves it right by 0.5 (column vectors in the registers).
  const float transform[16] = {0.5f, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Goes to c4, which the vertex shader copies to oD0. The three colour channels differ, so
  // swapped channels would be noticed.
  const float color[4] = {1.0f, 0.5f, 0.25f, 1.0f};
  const float add[4] = {0.0f, 0.25f, 0.0f, 0.0f};
  // m4x4 reads four consecutive registers, c0 to c3, one dot product for each output component.
  // The first row gives x' = 0.5x + 0.5, so -1 becomes 0 and 1 stays 1: the full-width quad
  // shrinks to the right half. The colour therefore starts at c4.
  dev->SetVertexShaderConstantF(0, transform, 4);
  dev->SetVertexShaderConstantF(4, color, 1);
  // Pixel shader constants have their own register file: this c1 does not touch the second matrix
  // row in the vertex shader's c1.
  dev->SetPixelShaderConstantF(1, add, 1);
  V q[6] = {{-1, 1, 0.5f, 0.25f, 0}, {1, 1, 0.5f, 0.25f, 0}, {-1, -1, 0.5f, 0.25f, 0},
            {1, 1, 0.5f, 0.25f, 0},  {1, -1, 0.5f, 0.25f, 0}, {-1, -1, 0.5f, 0.25f, 0}};
  // The left half is never covered by the quad, so its expected colour comes from this clear.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  Draw(q, 6, D3DFVF_XYZ | D3DFVF_TEX1, sizeof(V), D3DPT_TRIANGLELIST);
  // Texel 0 (0.5 grey) x colour (1, .5, .25) + (0, .25, 0), on the right half only.
  EXPECT_TRUE(Near(Pixel(48, 32), 0xFF808020, 2)) << std::hex << Pixel(48, 32);
  // x = 8 lies left of the shifted quad and must still show the clear colour; with the matrix
  // ignored, the quad would cover it.
  EXPECT_EQ(Pixel(8, 32), 0xFF000000u);
  // A changed constant reaches the next draw.
  const float add2[4] = {0.5f, 0.0f, 0.0f, 0.0f};
  // Only c1 changes; shaders, texture and vertex constants stay bound. Red becomes 0.5 + 0.5 = 1
  // (FF), green 0.5 x 0.5 = 0.25 (40) and blue 0.5 x 0.25 = 0.125 (20).
  dev->SetPixelShaderConstantF(1, add2, 1);
  Draw(q, 6, D3DFVF_XYZ | D3DFVF_TEX1, sizeof(V), D3DPT_TRIANGLELIST);
  EXPECT_TRUE(Near(Pixel(48, 32), 0xFFFF4020, 2)) << std::hex << Pixel(48, 32);
  // Back to the fixed-function path.
  dev->SetVertexShader(nullptr);
  dev->SetPixelShader(nullptr);
  dev->SetTexture(0, nullptr);
  // Both shader draws left this corner black, so green at (4, 4) can only come from the
  // fixed-function quad.
  Quad(0.0f, 0.0f, 8.0f, 8.0f, 0xFF00FF00);
  EXPECT_EQ(Pixel(4, 4), 0xFF00FF00u);
  tex->Release();
  vs->Release();
  ps->Release();
}

TEST_F(GlDeviceTest, PixelShaderSamplesABoundCubeMap) {
  IDirect3DCubeTexture9* cube = nullptr;
  // One level of 1x1 texels: a face has a single colour, so the sampled value alone tells which
  // face was chosen.
  ASSERT_EQ(dev->CreateCubeTexture(1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
  const DWORD faces[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
  // The face enumeration runs +X, -X, +Y, -Y, +Z, -Z from 0 to 5. The case table below relies on
  // this order when it pairs directions with faces[0] to faces[5].
  for (int f = 0; f < 6; f++) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACES(f), 0, &lr, nullptr, 0), D3D_OK);
    *static_cast<DWORD*>(lr.pBits) = faces[f];
    cube->UnlockRect(D3DCUBEMAP_FACES(f), 0);
  }
  // The vertex shader passes a direction in v1 (a 3-component coordinate set).
  const DWORD vsTokens[] = {0xFFFE0101,
                            0x0000001F, 0x80000000, Dst(kInput, 0),
                            0x0000001F, 0x80000005, Dst(kInput, 1),
                            0x00000001, Dst(kRastOut, 0), Src(kInput, 0),
                            0x00000001, Dst(kTexCrdOut, 0), Src(kInput, 1),
                            0x0000FFFF};
  // tex t0 samples the cube with the interpolated direction, and mov copies it to r0, the register
  // a ps_1_1 shader returns its colour in.
  const DWORD psTokens[] = {0xFFFF0101, 0x00000042, Dst(kTexture, 0), 0x00000001, Dst(kTemp, 0), Src(kTexture, 0),
                            0x0000FFFF};
  IDirect3DVertexShader9* vs = nullptr;
  IDirect3DPixelShader9* ps = nullptr;
  ASSERT_EQ(dev->CreateVertexShader(vsTokens, &vs), D3D_OK);
  ASSERT_EQ(dev->CreatePixelShader(psTokens, &ps), D3D_OK);
  dev->SetVertexShader(vs);
  dev->SetPixelShader(ps);
  dev->SetTexture(0, cube);
  // Three position floats and three direction floats, 24 bytes, in the order that the vertex
  // format of the draw below declares.
  struct VC {
    float x, y, z, dx, dy, dz;
  };
  struct Case {
    float dx, dy, dz;
    DWORD expected;
  } cases[] = {{1, 0, 0, faces[0]}, {-1, 0, 0, faces[1]}, {0, 1, 0, faces[2]},
               {0, -1, 0, faces[3]}, {0, 0, 1, faces[4]}, {0, 0, -1, faces[5]}};
  for (const Case& c : cases) {
    // A single triangle covers the whole viewport: the edge from (3, 1) to (-1, -3) passes through
    // the corner (1, -1). The direction is the same at all three corners, so interpolation leaves
    // it unchanged.
    VC q[3] = {{-1, 1, 0.5f, c.dx, c.dy, c.dz}, {3, 1, 0.5f, c.dx, c.dy, c.dz}, {-1, -3, 0.5f, c.dx, c.dy, c.dz}};
    // TEX1 alone means a two-component set. TEXCOORDSIZE3(0) adds the third, without which dz
    // would not reach v1 and the two Z faces could not be told apart.
    Draw(q, 3, D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0), sizeof(VC), D3DPT_TRIANGLELIST);
    EXPECT_EQ(Pixel(32, 32), c.expected) << c.dx << "," << c.dy << "," << c.dz;
  }
  dev->SetTexture(0, nullptr);
  dev->SetVertexShader(nullptr);
  dev->SetPixelShader(nullptr);
  cube->Release();
  vs->Release();
  ps->Release();
}

// Either half may be fixed function: a vertex shader with the stage combiner, and the fixed-function vertex
// stage with a pixel shader.
TEST_F(GlDeviceTest, ShaderHalvesPairWithFixedFunction) {
  IDirect3DVertexShader9* vs = nullptr;
  IDirect3DPixelShader9* ps = nullptr;
  // Both shaders are created up front, but only one is bound at a time: first the vertex shader,
  // then the pixel shader.
  ASSERT_EQ(dev->CreateVertexShader(kVertexShader, &vs), D3D_OK);
  ASSERT_EQ(dev->CreatePixelShader(kPixelShader, &ps), D3D_OK);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float color[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  dev->SetVertexShaderConstantF(0, identity, 4);
  dev->SetVertexShaderConstantF(4, color, 1);
  dev->SetVertexShader(vs);
  // With no pixel shader bound, the stage combiner makes the colour. It must pass on the vertex
  // shader's green from c4 without needing a texture.
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);  // the shader's oD0
  V q[6] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 0, 0}, {-1, -1, 0.5f, 0, 0},
            {1, 1, 0.5f, 0, 0},  {1, -1, 0.5f, 0, 0}, {-1, -1, 0.5f, 0, 0}};
  Draw(q, 6, D3DFVF_XYZ | D3DFVF_TEX1, sizeof(V), D3DPT_TRIANGLELIST);
  EXPECT_EQ(Pixel(32, 32), 0xFF00FF00u);
  dev->SetVertexShader(nullptr);
  // The halves swap here: the fixed-function stage now supplies the diffuse colour and coordinates
  // that the pixel shader reads as v0 and t0.
  dev->SetPixelShader(ps);
  const float zero[4] = {0, 0, 0, 0};
  // The shader always adds c1, so a zero here makes the result just texel times diffuse. With the
  // white quad that is the texel itself, 0xFF8040C0.
  dev->SetPixelShaderConstantF(1, zero, 1);
  IDirect3DTexture9* tex = Texture(1, 1, {0xFF8040C0});
  dev->SetTexture(0, tex);
  Quad(0.0f, 0.0f, 8.0f, 8.0f, 0xFFFFFFFF);  // texel x diffuse + 0
  EXPECT_TRUE(Near(Pixel(4, 4), 0xFF8040C0, 2)) << std::hex << Pixel(4, 4);
  dev->SetPixelShader(nullptr);
  dev->SetTexture(0, nullptr);
  tex->Release();
  vs->Release();
  ps->Release();
}

// mov r0, c0
const DWORD kConstantPixelShader[] = {
    0xFFFF0101,
    0x00000001, Dst(kTemp, 0), Src(kConst, 0),
    0x0000FFFF,
};

// The alpha test and fog of the device still apply after a pixel shader.
TEST_F(GlDeviceTest, AlphaTestAndFogFollowThePixelShader) {
  IDirect3DPixelShader9* ps = nullptr;
  ASSERT_EQ(dev->CreatePixelShader(kConstantPixelShader, &ps), D3D_OK);
  dev->SetPixelShader(ps);
  // 0.25 x 255 = 63.75, which rounds to 64. The cases below pin this down: GREATER passes against
  // 63 and fails against 64, while EQUAL passes at 64.
  const float green[4] = {0.0f, 1.0f, 0.0f, 0.25f};  // alpha 64
  dev->SetPixelShaderConstantF(0, green, 1);
  dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  struct Case {
    DWORD func, ref;
    bool drawn;
  } cases[] = {{D3DCMP_GREATER, 63, true}, {D3DCMP_GREATER, 64, false}, {D3DCMP_LESS, 64, false},
               {D3DCMP_EQUAL, 64, true},   {D3DCMP_NEVER, 0, false},    {D3DCMP_ALWAYS, 255, true}};
  for (const Case& c : cases) {
    dev->SetRenderState(D3DRS_ALPHAFUNC, c.func);
    dev->SetRenderState(D3DRS_ALPHAREF, c.ref);
    // Cleared for each case, since a quad rejected by the alpha test writes nothing and would
    // otherwise leave the previous case's green in place.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    Quad(0.0f, 0.0f, 8.0f, 8.0f, 0xFFFFFFFF);
    // The mask drops the alpha byte, which differs between a drawn pixel and the clear colour and
    // is not what this checks.
    EXPECT_EQ(Pixel(4, 4) & 0xFFFFFF, c.drawn ? 0x00FF00u : 0u) << c.func << " " << c.ref;
  }
  dev->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  // Pre-transformed vertices carry the fog factor in the specular alpha: 0 is all fog.
  struct FogVertex {
    // Follows the order of the vertex format: position with rhw, then diffuse, then specular. The
    // specular value 0 in the vertices below makes the fog factor 0.
    float x, y, z, rhw;
    DWORD diffuse, specular;
  };
  FogVertex q[6] = {{0, 0, 0.5f, 1, ~0u, 0}, {8, 0, 0.5f, 1, ~0u, 0}, {0, 8, 0.5f, 1, ~0u, 0},
                    {8, 0, 0.5f, 1, ~0u, 0}, {8, 8, 0.5f, 1, ~0u, 0}, {0, 8, 0.5f, 1, ~0u, 0}};
  dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
  dev->SetRenderState(D3DRS_FOGCOLOR, 0xFFFF0000);
  // The shader still returns green, so a red pixel shows that fog was applied after it, at full
  // strength.
  Draw(q, 6, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR, sizeof(FogVertex), D3DPT_TRIANGLELIST);
  EXPECT_EQ(Pixel(4, 4) & 0xFFFFFF, 0xFF0000u);
  dev->SetRenderState(D3DRS_FOGENABLE, FALSE);
  dev->SetPixelShader(nullptr);
  ps->Release();
}

TEST_F(GlDeviceTest, BadTokenStreamsAreRefused) {
  IDirect3DVertexShader9* vs = nullptr;
  IDirect3DPixelShader9* ps = nullptr;
  // The high word of the version token tells the kinds apart: 0xFFFF for a pixel shader, 0xFFFE
  // for a vertex shader. This stream has only its kind wrong for CreateVertexShader.
  const DWORD wrongKind[] = {0xFFFF0101, 0x0000FFFF};
  const DWORD unknownOp[] = {0xFFFE0101, 0x00007777, 0x0000FFFF};
  EXPECT_EQ(dev->CreateVertexShader(wrongKind, &vs), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->CreateVertexShader(unknownOp, &vs), D3DERR_INVALIDCALL);
  // The same tokens are accepted by CreateVertexShader in the tests above, so the refusal is about
  // the kind of shader and not about a damaged stream.
  EXPECT_EQ(dev->CreatePixelShader(kVertexShader, &ps), D3DERR_INVALIDCALL);
  // The refused calls leave both pointers null, so there is nothing to release.
  EXPECT_EQ(vs, nullptr);
  EXPECT_EQ(ps, nullptr);
}

}  // namespace
