// The jumper as the session draws him, on the data set's game figure and hill with the real physics: his
// in-run crouch in the direction of travel, and the shadow pass into the shadow texture on the OpenGL device
// (llvmpipe when headless). LARK_SHOTS=dir writes the shadow texture's coverage as a picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/_animation.hpp"
#include "base/_bitmap.hpp"
#include "base/_file.hpp"
#include "base/bone/painter.hpp"
#include "base/render/device.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "base/sprite/sprite.hpp"
#include "game/loadsave.hpp"
#include "game/physic.hpp"
#include "game/skijumper.hpp"
#include "tests/base/render/render_scene.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/frame_grab.hpp"
#include "tests/support/jump_session.hpp"
#include "tests/support/log_capture.hpp"
#include "tools/gen_figure.hpp"

namespace {

namespace jb = larkdata::jumper_bone;
constexpr sInt kAnkle = sInt(jb::LeftLeg) + sInt(jb::Ankle);

struct SessionJumper : ::testing::Test {
  lark_test::BrokerScope broker;
  lark_test::LogCapture log;
  sBonePainter* model = nullptr;
  sLevelData* level = nullptr;
  std::unique_ptr<sSkiJumper> look;
  sJumper jumper;

  void SetUp() override {
    for (sObject* proto : std::initializer_list<sObject*>{new sBonePainter, new GSMultiMtrl, new sTexture, new sBitmap,
                                                          new sSpriteHandler})
      broker.AddClass(proto);
    for (const char* pak : {"packfile.pak", "levels.pak"})
      ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/" + pak).c_str())) << lark_test::DataSetDir();
    sObject* root = sTheBroker->LoadFile("gfx/jumper/jumper2007_game_pch.fin");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->GetClassId(), sCID_UBOP);
    model = static_cast<sBonePainter*>(root);
    look = std::make_unique<sSkiJumper>(2);
    look->Model = model;
    level = new sLevelData;
    ASSERT_TRUE(level->Load("oberstdorf_t_137", 0, true));
    lark_test::MakeJumper(jumper, 80.0f, nullptr);
  }
  void TearDown() override {
    if (look) look->Model = nullptr;
    look.reset();
    sClosePakFiles();
    if (level) level->Release();
    if (model) model->Release();
  }

  // A computer jumper's jump on the hill up to `ms` into the state.
  void JumpTo(lark_test::JumpSession& s, sInt state, sInt ms) {
    s.currentLook = look.get();
    s.currentJumper = &jumper;
    s.Start();
    s.Key(4, true);  // go on the intro
    s.Key(4, false);
    ASSERT_TRUE(s.RunUntil(state, 30000));
    for (sInt t = 0; t < ms; t += 10) s.Step();
  }
};

// Where a bone of the figure evaluated at the physics' animation words lies in the hill's frame (metres,
// relative to the jumper's position).
sVec3 BoneInHill(sBonePainter* model, const sPHYSIC& phys, sInt bone) {
  model->EvalAnimation(phys.AnimWord(0), 0.019f, phys.AnimWord(1), phys.PoseRecord());
  const sMatrix& w = model->WorldMatrices[bone];
  const sF32 p[3] = {w.m[3][0] * 0.019f, w.m[3][1] * 0.019f, w.m[3][2] * 0.019f};
  const sMatrix3 r = phys.JumperRot();
  sVec3 out;
  out.x = p[0] * r.m[0][0] + p[1] * r.m[1][0] + p[2] * r.m[2][0];
  out.y = p[0] * r.m[0][1] + p[1] * r.m[1][1] + p[2] * r.m[2][1];
  out.z = p[0] * r.m[0][2] + p[1] * r.m[1][2] + p[2] * r.m[2][2];
  return out;
}

TEST_F(SessionJumper, CrouchesInTheInrunWithHisHeadAheadInTheDirectionOfTravel) {
  lark_test::JumpSession bar(level, 22);
  JumpTo(bar, STATE_ONBAR, 500);
  const sVec3 barHead = BoneInHill(model, bar.phys, jb::Head);
  const sVec3 barAnkle = BoneInHill(model, bar.phys, kAnkle);
  lark_test::JumpSession inrun(level, 22);
  JumpTo(inrun, STATE_INRUN, 2000);
  const sVec3 head = BoneInHill(model, inrun.phys, jb::Head);
  const sVec3 ankle = BoneInHill(model, inrun.phys, kAnkle);
  inrun.currentLook = bar.currentLook = nullptr;
  // Standing on the bar the head is more than a metre above the ankles; in the crouch less than half of
  // that, and down the hill (+x) from them.
  EXPECT_GT(barHead.y - barAnkle.y, 1.0f);
  EXPECT_LT(head.y - ankle.y, 0.5f * (barHead.y - barAnkle.y));
  EXPECT_GT(head.x - ankle.x, 0.3f) << head.y - ankle.y;
}

// The shadow pass: the jumper's silhouette from straight above in the shadow texture, which the shadow grid
// lays over the 6 x 6 m under him (u along the direction of travel +x, v along +z).
TEST_F(SessionJumper, TheShadowTextureReceivesTheJumpersSilhouette) {
  lark_test::JumpSession s(level, 22);
  JumpTo(s, STATE_INRUN, 2000);

  struct Coverage {
    int covered = 0, u0 = 512, u1 = -1, v0 = 512, v1 = -1;
  };
  sBool device = 1;
  auto shadow = [&](sInt state, const char* shot) {
    Coverage c;
    const sFrameHooks real = sFrameLink;
    lark_test::RenderScene scene;
    if (!scene.Open()) {
      device = 0;
      return c;
    }
    sFrameLink = real;
    sDX.MaterialPathMask = sMPM_FIXED;
    s.shadowTexture = new sTexture;
    EXPECT_TRUE(CreateRenderTarget(s.shadowTexture, 512, 512, 1, 32));
    const sInt was = s.state;
    s.state = state;
    s.DrawJumpers();
    s.state = was;
    EndFrame();
    D3DLOCKED_RECT lr;
    std::vector<DWORD> px(512 * 512);
    if (s.shadowTexture->Texture->LockRect(0, &lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
      for (int y = 0; y < 512; y++)
        for (int x = 0; x < 512; x++) {
          const DWORD p = reinterpret_cast<const DWORD*>(static_cast<BYTE*>(lr.pBits) + size_t(y) * lr.Pitch)[x];
          px[size_t(y) * 512 + x] = 0xFF000000u | (p >> 24) * 0x010101u;
          if ((p >> 24) == 0) continue;
          c.covered++;
          c.u0 = std::min(c.u0, x), c.u1 = std::max(c.u1, x), c.v0 = std::min(c.v0, y), c.v1 = std::max(c.v1, y);
        }
      s.shadowTexture->Texture->UnlockRect(0);
    }
    if (const char* dir = std::getenv("LARK_SHOTS"); dir && *dir)
      lark_test::WritePpm(std::string(dir) + "/shadow_" + shot + ".ppm", 512, 512, px);
    s.shadowTexture->Release();
    s.shadowTexture = nullptr;
    return c;
  };
  const Coverage inrun = shadow(STATE_INRUN, "inrun");
  const Coverage results = shadow(STATE_RESULTS, "results");
  s.shadowFailed = 1;
  const Coverage failed = shadow(STATE_INRUN, "failed");
  s.currentLook = nullptr;
  if (!device) GTEST_SKIP() << "no OpenGL 3.3 context";
  // The crouch on his skis: a long shape along the direction of travel (the skis' 2.1 m are 180 texels),
  // narrow across it, around the middle and well inside the edges.
  EXPECT_GT(inrun.covered, 2000);
  EXPECT_GT(inrun.u1 - inrun.u0, 150);
  EXPECT_LT(inrun.v1 - inrun.v0, inrun.u1 - inrun.u0);
  EXPECT_GT(inrun.u0, 20);
  EXPECT_LT(inrun.u1, 492);
  EXPECT_LT(inrun.v0, 256);
  EXPECT_GT(inrun.v1, 256);
  // No jumper at the results: the target is cleared and stays empty; without a target nothing is drawn.
  EXPECT_EQ(results.covered, 0);
  EXPECT_EQ(failed.covered, 0);
}

}  // namespace
