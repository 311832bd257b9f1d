// Materials of each path (fixed function, stages, shader) drawn on a full-screen quad on the OpenGL device.
#include <gtest/gtest.h>

#include "base/render/device.hpp"
#include "base/render/material.hpp"
#include "base/render/shaderasm.hpp"
#include "base/render/statebuffer.hpp"
#include "base/render/texture.hpp"
#include "tests/compat/d3d9_gl_support.hpp"

namespace {

struct Vertex {
  float x, y, z;
  DWORD color;
  float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

class MaterialGlTest : public d3d9_test::GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    sDX = sDeviceState{};
    sDX.Device = dev;
    dev->GetDeviceCaps(&sDX.Caps);
    sMemSet(sDX.StateCache, 0xFF, sizeof(sDX.StateCache));
    sDX.MaterialPathMask = sMPM_FIXED | sMPM_STAGES | sMPM_SHADERS;
    sMemSet(sStateSlots, 0, sizeof(sStateSlots));
    sMtrl = sMaterialState{};
    // the frame execution's part: identity transforms, c0-c3 the identity
    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    dev->SetVertexShaderConstantF(0, id, 4);
    tex = new sTexture;
    tex->Texture = Texture(2, 2, std::vector<DWORD>(4, 0xFFFF8000));
  }

  void TearDown() override {
    if (tex) tex->Release();
    sMtrl = sMaterialState{};
    sDX = sDeviceState{};
    GlDeviceTest::TearDown();
  }

  // Applies the material and draws a quad over the whole target; returns the pixel in the middle.
  DWORD DrawWith(GSMultiMtrl* m, DWORD color) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    dev->BeginScene();
    sResetMaterialState();
    SetMaterial(m);
    const Vertex q[6] = {{-1, 1, 0.5f, color, 0, 0}, {1, 1, 0.5f, color, 1, 0}, {-1, -1, 0.5f, color, 0, 1},
                         {1, 1, 0.5f, color, 1, 0}, {1, -1, 0.5f, color, 1, 1}, {-1, -1, 0.5f, color, 0, 1}};
    Draw(q, 6, kFvf, sizeof(Vertex), D3DPT_TRIANGLELIST);
    dev->EndScene();
    return Pixel(32, 32);
  }

  sTexture* tex = nullptr;
};

TEST_F(MaterialGlTest, EachPathGivesItsPixels) {
  // fixed function: texture times vertex colour
  GSMultiMtrl* fixed = new GSMultiMtrl;
  fixed->Flags = sMF_NOCULL;
  fixed->SetTexture(0, tex);
  EXPECT_PRED3(d3d9_test::Near, DrawWith(fixed, 0xFFFFFFFF), 0xFFFF8000u, 2);
  EXPECT_PRED3(d3d9_test::Near, DrawWith(fixed, 0xFF808080), 0xFF804000u, 2);
  EXPECT_EQ(fixed->StateSlot, 1);

  // stages: colour texture x current (the vertex colour), alpha from the texture
  GSMultiMtrl* stages = new GSMultiMtrl;
  stages->StagePart = new sMtrlStagePart;
  stages->StagePart->Layers.Tex[0] = tex, tex->AddRef();
  stages->StagePart->ModeWord = 0x10;  // no culling
  stages->StagePart->Ops = 0x00010002;
  EXPECT_PRED3(d3d9_test::Near, DrawWith(stages, 0xFF808080), 0xFF804000u, 2);
  ASSERT_NE(stages->Compiled, nullptr);

  fixed->Release();
  stages->Release();
  EXPECT_EQ(sStateCache::Count(), 0);
}

TEST_F(MaterialGlTest, ShaderPathGivesItsPixels) {
  {
    // the device must translate vs_1_1 streams for this path
    const DWORD probe[] = {sSH_VS11, sSHO_DCL, sShDclUsage(sSHU_POSITION, 0), sShDst(sSHR_INPUT, 0), sSHO_MOV,
                           sShDst(sSHR_RASTOUT, 0), sShSrc(sSHR_INPUT, 0), sSH_END};
    IDirect3DVertexShader9* vs = nullptr;
    if (FAILED(dev->CreateVertexShader(probe, &vs))) GTEST_SKIP() << "the device does not translate vs_1_1 yet";
    vs->Release();
  }
  GSMultiMtrl* fixed = new GSMultiMtrl;
  fixed->Flags = sMF_NOCULL;
  fixed->SetTexture(0, tex);
  // shader: one minus the texture, alpha from c0
  GSMultiMtrl* shader = new GSMultiMtrl;
  shader->ShaderPart = new sMtrlShaderPart;
  shader->ShaderPart->Layers.Tex[0] = tex, tex->AddRef();
  shader->ShaderPart->ModeWord = 0x10;
  sStrCopy(shader->ShaderPart->String, "A!", sMTRL_SHADERSTRING);
  EXPECT_PRED3(d3d9_test::Near, DrawWith(shader, 0xFF000000), 0xFF007FFFu, 2);
  ASSERT_NE(shader->Compiled, nullptr);
  EXPECT_NE(shader->Compiled->PixelShader, nullptr);

  // back to the fixed path: the shaders are unbound again
  EXPECT_PRED3(d3d9_test::Near, DrawWith(fixed, 0xFFFFFFFF), 0xFFFF8000u, 2);
  EXPECT_FALSE(sMtrl.ShaderBound);

  fixed->Release();
  shader->Release();
  EXPECT_EQ(sStateCache::Count(), 0);
}

}  // namespace
