// The hills' effect sets as the game loads them from the data set: trees on the ground in front of the
// forest, spectators on the stands' steps, read back through the effect-set reader.
#include <gtest/gtest.h>

#include <cmath>

#include "base/_effect.hpp"
#include "base/_file.hpp"
#include "base/render/immediate.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/log_capture.hpp"
#include "tools/dataset.hpp"
#include "tools/gen_hillfx.hpp"

namespace {

class HillEffects : public testing::TestWithParam<const char*> {};

TEST_P(HillEffects, TreesStandBesideTheHillAndTheCrowdOnTheStands) {
  const std::string hill = GetParam();
  lark_test::BrokerScope broker;
  broker.AddClass(new sFxSet);
  lark_test::LogCapture log;
  ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/levels.pak").c_str())) << lark_test::DataSetDir();
  sFxMan fx;
  char name[128];
  sSPrintF(name, sizeof(name), "gfx/level/%s_fx_pch.scl", hill.c_str());
  fx.LoadSet(name, 0);
  sClosePakFiles();
  ASSERT_EQ(fx.SetCount, 1) << log.Text();

  // The hill's shape as the scene model has it.
  larkdata::DataSet ds(lark_test::SourceDir() + "/data");
  larkdata::HillSpec spec;
  for (const larkdata::HillSpec& h : larkdata::HillTable(ds))
    if (h.name == hill) spec = h;
  ASSERT_EQ(spec.name, hill);
  const larkdata::HillShape shape = larkdata::MakeHillShape(spec);

  sBillboardVertex* trees = nullptr;
  sBillboardVertex* crowd = nullptr;
  const sInt treeCount = fx.FindInSets(larkdata::kFxTreeId, &trees);
  const sInt crowdCount = fx.FindInSets(larkdata::kFxCrowdId, &crowd);
  EXPECT_GT(treeCount, 300);
  EXPECT_GT(crowdCount, 300);
  EXPECT_LE(treeCount + crowdCount, 8192);  // the trees' billboard capacity
  int left = 0;
  for (sInt i = 0; i < treeCount; i++) {
    const sBillboardVertex& t = trees[i];
    left += t.Pos.z < 0;
    const sF32 lateral = std::fabs(t.Pos.z) - shape.Surface(t.Pos.x).z;
    EXPECT_GT(lateral, 5.9f) << "tree " << i << " on the hill or its bank";
    EXPECT_LT(lateral, shape.ForestEdge(t.Pos.x) + 3.1f) << "tree " << i << " inside the forest";
    EXPECT_NEAR(t.Pos.y, shape.Ground(t.Pos.x, t.Pos.z) - 0.3f, 1e-3f) << "tree " << i << " off the ground";
    EXPECT_TRUE((t.DU == 0 || t.DU == 0.5f) && (t.DV == 0 || t.DV == 0.5f)) << "tree " << i;
  }
  EXPECT_GT(left, treeCount / 3);  // both sides
  EXPECT_LT(left, treeCount * 2 / 3);
  // Every spectator stands on a step: of a stand beside the outrun (by its height and distance from the
  // axis) or of the stand across its end (by its height and place along the hill).
  const sF32 xe = shape.profile.back().x + 14, ge = shape.Ground(xe, 0);
  for (sInt i = 0; i < crowdCount; i++) {
    const sBillboardVertex& p = crowd[i];
    bool onStep = false;
    for (int row = 0; row < larkdata::kSideRows; row++)
      onStep |= std::fabs(p.Pos.y - larkdata::SideStepTop(shape, row)) < 1e-3f &&
                std::fabs(std::fabs(p.Pos.z) - larkdata::SideStepMiddle(shape, row)) < 0.2f &&
                p.Pos.x > shape.outrunX + 5 && p.Pos.x < shape.outrunX + 60;
    for (int row = 0; row < larkdata::kEndRows; row++)
      onStep |= std::fabs(p.Pos.y - (ge + 0.5f + 0.8f * sF32(row))) < 1e-3f &&
                std::fabs(p.Pos.x - (xe + 0.8f + 1.6f * sF32(row))) < 0.2f && std::fabs(p.Pos.z) < 40;
    EXPECT_TRUE(onStep) << "spectator " << i << " at " << p.Pos.x << ", " << p.Pos.y << ", " << p.Pos.z;
  }
}

INSTANTIATE_TEST_SUITE_P(DayNightSummer, HillEffects, testing::Values("lahti_t_130", "lahti_n_130", "courchevel_s_132"));

TEST(HillEffects, SetsAreTheSameOnEveryBuild) {
  larkdata::HillSpec spec;
  spec.name = "x_90";
  spec.k = 90, spec.size = 98, spec.inrun = 80, spec.speed = 88;
  EXPECT_EQ(larkdata::HillEffectSet(spec), larkdata::HillEffectSet(spec));
}

}  // namespace
