// The hills' effect sets as the game loads them from the data set: trees beside the hill on its ground,
// spectators on the stands by the outrun, read back through the effect-set reader.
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
  auto halfWidth = [&](sF32 x) {
    sF32 w = 0;
    for (size_t i = 0; i + 1 < shape.profile.size(); i++)
      if (shape.profile[i + 1].x >= x - 4 && shape.profile[i].x <= x + 4) w = std::fmax(w, shape.profile[i].z);
    return w;
  };
  const larkdata::HillPoint out = shape.profile[shape.profile.size() - 12];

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
    EXPECT_GT(std::fabs(t.Pos.z), halfWidth(t.Pos.x) + 8) << "tree " << i << " on the hill or its bank";
    EXPECT_LT(std::fabs(t.Pos.z), halfWidth(t.Pos.x) + 92) << "tree " << i << " beyond the ground";
    EXPECT_GE(t.Pos.x, shape.profile.front().x) << "tree " << i;
    EXPECT_LE(t.Pos.x, shape.profile.back().x) << "tree " << i;
    EXPECT_TRUE((t.DU == 0 || t.DU == 0.5f) && (t.DV == 0 || t.DV == 0.5f)) << "tree " << i;
  }
  EXPECT_GT(left, treeCount / 3);  // both sides
  EXPECT_LT(left, treeCount * 2 / 3);
  // The crowd stands on the five steps of the stands by the outrun, on both sides.
  for (sInt i = 0; i < crowdCount; i++) {
    const sBillboardVertex& p = crowd[i];
    const sF32 step = (p.Pos.y - out.y - 0.6f) / 0.8f;
    EXPECT_NEAR(step, std::round(step), 1e-3f) << "spectator " << i;
    EXPECT_GE(step, -1e-3f);
    EXPECT_LE(step, 4.001f);
    EXPECT_NEAR(std::fabs(p.Pos.z), out.z + 7 + 2 * std::round(step), 0.3f) << "spectator " << i;
    EXPECT_GT(p.Pos.x, out.x - 45);
    EXPECT_LT(p.Pos.x, out.x + 5);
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
