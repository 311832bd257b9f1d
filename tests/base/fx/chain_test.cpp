// The post-processing chain: targets, passes as draw records, failure, and a glow on the OpenGL device
// compared with a reference image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/_start.hpp"
#include "base/_util.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "tests/base/render/geometry_fixture.hpp"
#include "tests/base/render/render_scene.hpp"
#include "tests/support/frame_grab.hpp"
#include "tests/support/log_capture.hpp"

namespace {

// Fixes the global state a chain reads: an 800 x 600 screen, one target format and an empty draw
// list, so that the tests can expect exact sizes and index the records from 0.
struct ChainFixture : GeometryFixture {
  void SetUp() override {
    GeometryFixture::SetUp();
    dev->GetDeviceCaps(&sDX.Caps);
    sDX.RTFormat = sDX.AlphaRTFormat = D3DFMT_A8R8G8B8;
    sShellVars.DevWidth = sShellVars.ReqWidth = 800;
    sShellVars.DevHeight = sShellVars.ReqHeight = 600;
    sDL.Count = sDL.PoolUsed = 0;
    sDL.Layer = 0;
  }
  void TearDown() override {
    sDL.Count = sDL.PoolUsed = 0;
    // These globals outlive the fixture, so the next test must not find this one's pointers in
    // them. The entries are only cleared here, not released.
    for (sTexture*& t : sDX.RenderTargets) t = nullptr;
    sDX.RTFormat = sDX.AlphaRTFormat = D3DFMT_UNKNOWN;
    GeometryFixture::TearDown();
  }
};

TEST_F(ChainFixture, TargetsTakeTheirSizesAndBeginResizesScreenKindsOnly) {
  sFxChain chain;
  // Kind k goes into slot k - 1: kinds 1 to 3 take the screen size, 4 and 5 a fixed one.
  for (int kind = 1; kind <= 5; kind++) chain.CreateTarget(kind - 1, kind);
  ASSERT_FALSE(chain.IsFailed());
  const int sizes[5][2] = {{800, 600}, {800, 600}, {800, 600}, {512, 256}, {256, 128}};
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(chain.Targets[i].Width, sizes[i][0]);
    EXPECT_EQ(chain.Targets[i].Height, sizes[i][1]);
    // Kind 1 is the back buffer and owns no texture.
    EXPECT_EQ(chain.Targets[i].Texture == nullptr, i == 0);
  }
  EXPECT_EQ(chain.Targets[3].HalfU, 0.5f / 512.0f);
  // The screen changes after the targets are made; Begin has to bring both the sizes and the
  // half-texel offsets up to date.
  sShellVars.DevWidth = 1024, sShellVars.DevHeight = 768;
  chain.Begin(nullptr);
  for (int i = 0; i < 3; i++) EXPECT_EQ(chain.Targets[i].Width, 1024);
  EXPECT_EQ(chain.Targets[2].HalfV, 0.5f / 768.0f);
  EXPECT_EQ(chain.Targets[3].Width, 512);
  EXPECT_EQ(chain.Targets[4].Height, 128);
  chain.Free();
}

TEST_F(ChainFixture, PassesQueueOneViewAndOneQuadEachInLayersOfTheirOwn) {
  sFxChain chain;
  chain.CreateTarget(0, 1);
  chain.CreateTarget(1, 2);
  chain.CreateTarget(2, 4);
  chain.CreateTarget(3, 4);
  // Left, top, right, bottom: the height is 500 - 100 = 400, checked on target 0 below.
  const sInt rect[4] = {0, 100, 800, 500};
  chain.Begin(rect);
  chain.GetTexture(1);
  ASSERT_EQ(sDL.Count, 1);
  EXPECT_EQ(sDL.Records[0].Kind, sDR_COPYTOTARGET);
  EXPECT_EQ(sDL.Records[0].Layer, sFXCHAIN_FIRSTLAYER - 1);
  // Slot 3 is the scratch target: two passes go from 1 into 3, then two from 3 into 2. With the
  // copy blend that makes five.
  chain.AddBlur(2, 1, 3, 2.0f, 0x40FFFFFF);
  chain.AddCopyBlend(0, 2, 0xFFFFFFFF);
  ASSERT_EQ(chain.PassCount, 5);
  ASSERT_EQ(sDL.Count, 1 + 5 * 3);
  for (int p = 0; p < 5; p++) {
    // Record 0 is the copy, so pass p starts at 1 + 3p; the last pass takes records 13 to 15.
    const sDrawRecord* r = &sDL.Records[1 + 3 * p];
    EXPECT_EQ(r[0].Kind, sDR_VIEWBEGIN);
    EXPECT_EQ(r[1].Kind, sDR_GEOMETRY);
    EXPECT_EQ(r[2].Kind, sDR_VIEWEND);
    for (int k = 0; k < 3; k++) EXPECT_EQ(r[k].Layer, sFXCHAIN_FIRSTLAYER + p);
    EXPECT_EQ(r[0].Target, p < 2 ? chain.Targets[3].Texture : p < 4 ? chain.Targets[2].Texture : nullptr);
  }
  EXPECT_EQ(sDL.Layer, 0);
  // The blur's materials: two texture slots of the source, mode 22, the two blend settings.
  EXPECT_EQ(chain.Materials[0]->Mode, 22u);
  EXPECT_EQ(chain.Materials[0]->Flags, 0x4007Au);
  EXPECT_EQ(chain.Materials[1]->Flags, 0x4007Bu);
  EXPECT_EQ(chain.Materials[0]->Tex[1], chain.Targets[1].Texture);
  EXPECT_EQ(chain.Materials[0]->TexWord[1], 0x114u);
  // The second half of the blur reads what the first half left in the scratch target.
  EXPECT_EQ(chain.Materials[2]->Tex[0], chain.Targets[3].Texture);
  EXPECT_EQ(chain.Materials[4]->Flags, 0x80178u);
  EXPECT_EQ(chain.Materials[4]->Tex[1], nullptr);
  // The back buffer takes the frame rectangle's size.
  EXPECT_EQ(chain.Targets[0].Height, 400);
  EXPECT_EQ(chain.Targets[0].HalfV, 0.5f / 400.0f);
  chain.Free();
}

TEST_F(ChainFixture, AFailedTargetFailsTheChainAndTheFrameStillDraws) {
  sFxChain chain;
  chain.CreateTarget(0, 1);
  // Armed after slot 0 is made, so that the failure falls on the texture of slot 1.
  fake.FailNext("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
  chain.CreateTarget(1, 2);
  EXPECT_TRUE(chain.IsFailed());
  chain.CreateTarget(2, 4);
  EXPECT_EQ(chain.Targets[2].Texture, nullptr);  // nothing more is made once failed
  // The game drops the chain; the frame draws without it.
  chain.Free();
  AddClearView(nullptr, 0xFF000000, 3);
  // Forgets the calls made so far, so that the Present counted below comes from this paint.
  fake.ClearCalls();
  PaintDrawList();
  EXPECT_GE(fake.Count("Present"), 1);
}

// This function and the next two run as the bodies of EXPECT_EXIT, in a process of their own: each
// must end it with code 1, and returning normally fails the test.
void UsedSlot() {
  sFxChain chain;
  chain.CreateTarget(0, 1);
  chain.CreateTarget(0, 1);
}
void BackBufferSource() {
  sFxChain chain;
  chain.CreateTarget(0, 1);
  chain.CreateTarget(1, 1);
  chain.Begin(nullptr);
  chain.AddCopy(1, 0, 0xFFFFFFFF);
}
void TooManyPasses() {
  sFxChain chain;
  chain.CreateTarget(0, 1);
  chain.CreateTarget(1, 5);
  chain.Begin(nullptr);
  // The slots are valid and the source has a texture, so only the number of passes can be at
  // fault.
  for (int i = 0; i < 65; i++) chain.AddPass(0, 1, 0, 0x78, 3, nullptr, nullptr);
}

TEST_F(ChainFixture, UsedSlotsBackBufferSourcesAndA65thPassAreFatal) {
  EXPECT_EXIT(UsedSlot(), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(BackBufferSource(), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(TooManyPasses(), testing::ExitedWithCode(1), "");
}

// ---- on the OpenGL device ----

using lark_test::FrameGrab;

TEST(ChainScene, GlowOverATestSceneMatchesTheReference) {
  // Saved before Open and put back after it, so that the scene draws with these hooks whatever
  // Open installs.
  sFrameHooks real = sFrameLink;
  lark_test::RenderScene scene;
  if (!scene.Open()) GTEST_SKIP() << "no OpenGL 3.3 context";
  sFrameLink = real;  // the real materials
  sDX.MaterialPathMask = sMPM_FIXED;

  // The scene: bright bars on a dark blue ground, in vertex colour only.
  GSMultiMtrl* flat = new GSMultiMtrl;
  flat->Mode = 1;
  flat->Flags = 0x78;
  sViewParams screen;
  screen.Init();
  screen.ClearColor = 0xFF101830;
  AddView(screen, nullptr, nullptr, false);
  // Three floats, a colour and two floats make the 24 bytes a vertex that AddQuads24 takes.
  struct V24 {
    float x, y, z;
    DWORD c;
    float u, v;
  };
  V24 quads[12];
  const float bars[3][4] = {{100, 100, 300, 140}, {400, 250, 440, 500}, {550, 120, 700, 200}};
  const DWORD colors[3] = {0xFFFFFFFF, 0xFFFFD040, 0xFF40C0FF};
  for (int b = 0; b < 3; b++) {
    const float* r = bars[b];
    // Corners run top left, top right, bottom left, bottom right; the first bar gives (100,100),
    // (300,100), (100,140), (300,140).
    quads[4 * b + 0] = {r[0], r[1], 0, colors[b], 0, 0};
    quads[4 * b + 1] = {r[2], r[1], 0, colors[b], 1, 0};
    quads[4 * b + 2] = {r[0], r[3], 0, colors[b], 0, 1};
    quads[4 * b + 3] = {r[2], r[3], 0, colors[b], 1, 1};
  }
  sGeometry* bars3 = new sGeometry;
  bars3->BeginDyn();
  bars3->AddQuads24(quads, 3);
  bars3->EndDyn();
  DrawGeometry(bars3, flat, nullptr, 0xFF);
  EndView();

  // The glow: the frame into a screen texture, its bright part (less half grey) into a small target, blurred
  // twice, laid back over the frame.
  sFxChain chain;
  chain.CreateTarget(0, 1);
  chain.CreateTarget(1, 2);
  for (int slot = 2; slot <= 4; slot++) chain.CreateTarget(slot, 4);
  ASSERT_FALSE(chain.IsFailed());
  chain.Begin(nullptr);
  chain.GetTexture(1);
  // Subtracting 0x80 takes the ground (0x10, 0x18, 0x30) to black and white to 0x7F, so only the
  // bars feed the glow.
  chain.AddPassKind21(2, 1, 0xFF808080);
  // Slot 3 is scratch for both blurs. The first ends in slot 4 and the second, twice as wide,
  // returns to slot 2, which the blend reads.
  chain.AddBlur(4, 2, 3, 4.0f, 0x40FFFFFF);
  chain.AddBlur(2, 4, 3, 8.0f, 0x40FFFFFF);
  chain.AddCopyBlend(0, 2, 0xFFFFFFFF);
  chain.CheckEnded();

  // The grab goes into a layer above those of the passes, and its view clears nothing, so it sees
  // the finished frame.
  sDL.Layer = 255;
  sViewParams last;
  last.Init();
  last.ClearFlags = 0;
  AddView(last, nullptr, nullptr, false);
  FrameGrab::Queue();
  EndView();
  sDL.Layer = 0;
  // The queued records point to the geometry, material and targets, so these are released only
  // after the frame is drawn.
  EndFrame();
  chain.Free();
  bars3->Release();
  static_cast<sObject*>(flat)->Release();

  const std::vector<DWORD>& frame = FrameGrab::pixels;
  ASSERT_EQ(frame.size(), size_t(FrameGrab::kW) * FrameGrab::kH);
  // The bars stay bright; just outside a bar the glow lifts the ground; far away the ground stays dark.
  EXPECT_EQ(FrameGrab::At(200, 120) & 0xFFFFFF, 0xFFFFFFu);
  // The first point lies 12 pixels below the first bar's bottom edge at 140. The low byte is blue,
  // 0x30 in the clear colour, so the far point may gain at most 0x10.
  DWORD near = FrameGrab::At(200, 152), far = FrameGrab::At(40, 560);
  EXPECT_GT(near & 0xFF, (far & 0xFF) + 16) << std::hex << near << " " << far;
  EXPECT_LE(far & 0xFF, 0x40u);

  std::string path = lark_test::SourceDir() + "/tests/base/fx/fixtures/chain_glow.ppm";
  if (lark_test::UpdateFixtures()) {
    lark_test::WritePpm(path, FrameGrab::kW, FrameGrab::kH, frame);
    GTEST_SKIP() << "reference written";
  }
  std::vector<DWORD> ref;
  ASSERT_TRUE(lark_test::ReadPpm(path, FrameGrab::kW, FrameGrab::kH, ref)) << path;
  // One pixel in 200 may differ, which leaves room for rasterising differences between drivers.
  EXPECT_LE(lark_test::PixelsOff(frame, ref, 8), int(ref.size() / 200)) << "pixels off the reference";
}

}  // namespace
