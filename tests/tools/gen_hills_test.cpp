#include "tools/gen_hills.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "base/_file.hpp"
#include "game/effect/hillpoints.hpp"
#include "game/ligasys.hpp"
#include "game/physic.hpp"
#include "tests/support/log_capture.hpp"

namespace {

// Every hill of the data set loads from the levels packfile; the queries on it agree with the generator's
// own shape at the table, the K point and the hill size.
TEST(GenHills, DataSetHillsAnswerLikeTheirShape) {
  ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/levels.pak").c_str()));
  larkdata::DataSet ds(lark_test::SourceDir() + "/data");
  std::vector<larkdata::HillSpec> hills = larkdata::HillTable(ds);
  ASSERT_EQ(hills.size(), 41u);
  sLevelData* level = new sLevelData;
  for (const larkdata::HillSpec& h : hills) {
    SCOPED_TRACE(h.name);
    ASSERT_TRUE(level->Load(h.name.c_str(), 0, true));
    larkdata::HillShape shape = larkdata::MakeHillShape(h);
    ASSERT_EQ(level->ProfileCount, sInt(shape.profile.size()));
    EXPECT_FLOAT_EQ(level->KPoint(), h.k);
    EXPECT_GE(level->CountPaths(0), 1);
    sPHYSIC phys;
    phys.Level = level;
    phys.Init();
    for (float d : {h.k, std::max(h.size, h.k * 1.05f), 20.0f}) {
      larkdata::HillPoint p = shape.At(d);
      sVec3 at = {p.x, 0, 0};
      EXPECT_NEAR(phys.GroundHeight(at, false), p.y + 0.01f, 0.02f) << d;
      phys.Pos = at;
      EXPECT_NEAR(phys.GetProfilePos(), d, 0.01f) << d;
    }
    sVec3 k = {shape.At(h.k).x, 0, 0};
    EXPECT_NEAR(phys.GroundSlope(k), -shape.landingAngle * (65536 / 10500.0f) / (2 * 3.14159265f), 0.01f);
    sVec3 table = {-shape.tableLength / 2, 0, 0};
    EXPECT_NEAR(phys.GroundSlope(table), -shape.tableAngle * (65536 / 10500.0f) / (2 * 3.14159265f), 0.01f);
    EXPECT_NEAR(phys.GroundHeight({0, 0, 0}, false), 0.01f, 1e-4f);
    // a ski jump: K point well below the edge, the landing steepest near K, a flat outrun
    sF32 drop = -shape.At(h.k).y;
    EXPECT_GT(drop, 0.4f * h.k);
    EXPECT_LT(drop, 0.65f * h.k);
    EXPECT_NEAR(phys.GroundSlope({level->Profile[level->ProfileCount - 20].x, 0, 0}), 0.0f, 0.01f);
  }
  level->Release();
  sClosePakFiles();
}

// The scene's ground meets every hill where the jumpers are: it is the landing hill's surface, it stays under
// the in-run, and the banners (at most eight, or the effect object stops) stand on it outside the fences.
TEST(GenHills, GroundMeetsTheHillAndCarriesTheBanners) {
  ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/levels.pak").c_str()));
  larkdata::DataSet ds(lark_test::SourceDir() + "/data");
  sLevelData* level = new sLevelData;
  for (const larkdata::HillSpec& h : larkdata::HillTable(ds)) {
    SCOPED_TRACE(h.name);
    ASSERT_TRUE(level->Load(h.name.c_str(), 0, true));
    const larkdata::HillShape shape = larkdata::MakeHillShape(h);
    for (const larkdata::HillPoint& p : shape.profile) {
      if (p.x > 0) {
        EXPECT_FLOAT_EQ(shape.Ground(p.x, 0), p.y) << p.x;
        EXPECT_FLOAT_EQ(shape.Ground(p.x, p.z), p.y) << p.x;
      } else {
        EXPECT_LT(shape.Ground(p.x, 0), p.y - 1.0f) << p.x;
      }
    }
    EXPECT_EQ(level->CountObjects(0), 8);
    sInt at = 0;
    while (const sLevelKeyRecord* r = level->FindNextObject(0, at)) {
      EXPECT_GT(std::fabs(r->Pos.z), shape.Surface(r->Pos.x).z + 2.0f) << r->Pos.x;
      EXPECT_NEAR(r->Pos.y, shape.Ground(r->Pos.x, r->Pos.z), 1e-3f) << r->Pos.x;
    }
  }
  level->Release();
  sClosePakFiles();
}

// Every hill dresses its scene: enough crowd spots for the waving flags and the camera flashes, crew spots on
// both sides of the start, a row of flag poles and smoke points, each standing on the scene's ground.
TEST(GenHills, PointSetsDressEveryHill) {
  ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/levels.pak").c_str()));
  larkdata::DataSet ds(lark_test::SourceDir() + "/data");
  sLevelData* level = new sLevelData;
  for (const larkdata::HillSpec& h : larkdata::HillTable(ds)) {
    SCOPED_TRACE(h.name);
    ASSERT_TRUE(level->Load(h.name.c_str(), 0, true));
    const larkdata::HillShape shape = larkdata::MakeHillShape(h);
    EXPECT_GE(level->Set1Count, 48);
    for (sInt i = 0; i < level->Set1Count; i++) {
      const sVec3& p = level->Set1Pos[i];
      EXPECT_GT(std::fabs(p.z), shape.Surface(p.x).z + 3.0f) << i;  // on the stands, beside the outrun
      EXPECT_GT(p.y, shape.floorY) << i;
    }
    for (sInt kind = 0; kind < 2; kind++) {
      const sLevelPointSet& spots = sCrewSpots(*level, kind);
      EXPECT_GE(spots.Count, 3);
      for (sInt i = 0; i < spots.Count; i++) EXPECT_LT(std::fabs(spots.Pos[i].x - shape.startX), 5.0f);
    }
    const sLevelPointSet& poles = sFlagPoleBases(*level);
    EXPECT_GT(poles.Count, 0);
    EXPECT_LT(poles.Count, 16);
    for (sInt i = 0; i < poles.Count; i++)
      EXPECT_NEAR(poles.Pos[i].y, shape.Ground(poles.Pos[i].x, poles.Pos[i].z), 1e-3f) << i;
    const sLevelPointSet &first = sSmokePoints(*level, 0), &second = sSmokePoints(*level, 1);
    EXPECT_GE(first.Count + second.Count / 2, 6);
    EXPECT_LT(second.Count, 64);
    for (const sLevelPointSet* list : {&first, &second})
      for (sInt i = 0; i < list->Count; i++) {
        const sVec3& p = list->Pos[i];
        EXPECT_GT(p.y, shape.Ground(p.x, p.z)) << i;
        EXPECT_LT(p.y, shape.Ground(p.x, p.z) + 15.0f) << i;
      }
  }
  level->Release();
  sClosePakFiles();
}

TEST(GenHills, LevelDataIsDeterministic) {
  larkdata::HillSpec h{"lahti_n_130", 130, 130, 118.5f, 93.6f, larkdata::HillSetting::Night};
  EXPECT_EQ(larkdata::HillLevelData(h), larkdata::HillLevelData(h));
}

}  // namespace
