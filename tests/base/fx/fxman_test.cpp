// The effect manager: the wind model's values step by step for each kind, the effect list's order and its
// gating by Init, the mesh cache, names per kind, and the sprite materials Init sets up.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "base/_effect.hpp"
#include "base/_util.hpp"
#include "base/render/material.hpp"
#include "base/sprite/sprite.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/log_capture.hpp"

namespace {

// The tests drive an effect manager through its methods and fields. For the wind they call
// SetWind, set Wind.Time to a known start and then call UpdateWind, so that each expected number
// depends on a chosen time. Bits copies a float's bytes into an integer, which lets the table test
// compare results exactly, without tolerance. The other tests fill the manager's effect list,
// tables, names or sprite handlers by hand and check what Init, the draw calls and the lookups
// make of them.
uint32_t Bits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

TEST(FxWind, CalmKindsGiveTheirBaseStrengthsAlongTheBaseDirection) {
  sMathInit();
  sFxMan m;
  m.SetWind(0.5f, 0.0f, 0.0f, 0);
  m.Wind.Time = 1000;
  m.UpdateWind(2);
  EXPECT_EQ(m.Wind.Strength, 0.6f);
  EXPECT_EQ(m.Wind.Time, 1002);
  // The update works from the time before it advances, so the expected values use 1000 although
  // Wind.Time already reads 1002.
  const sF32 t = 1000.0f;
  auto ts = [](sF32 x) { return sTabSin(sRoundToInt(x)); };
  // Four table sines of different rates are averaged into one swing, which moves the direction by
  // up to 0.75 around the 0.5 given to SetWind. The comparison is exact, so the order of the
  // additions and the single-precision type matter.
  const sF32 w1 = (ts(t * 9.859155f) + ts(t * 4.496788f) + ts(t * 1.2448133f) + ts(t * 2.217529f)) * 0.25f;
  EXPECT_EQ(m.Wind.Direction, 0.5f + 0.75f * w1);
  const sInt a = sRoundToInt(m.Wind.Direction * 10500.0f);
  EXPECT_EQ(m.Wind.Vec.x, -sTabSin(a) * 0.6f);
  EXPECT_EQ(m.Wind.Vec.z, sTabCos(a) * 0.6f);
  EXPECT_EQ(m.Wind.Vec.y, 0.0f);
  EXPECT_EQ(m.Wind.Speed, m.Wind.SpeedChange);  // from rest

  m.SetWind(0.0f, 0.0f, 0.0f, 2);
  m.UpdateWind(1);
  EXPECT_EQ(m.Wind.Strength, 0.5f);  // 1 - 0.5 cos 0
}

// Ten steps of each kind from T = 20000 with power 1.5 and blast 0.5, as single-precision bit patterns of
// direction, strength and the vector's x and z.
TEST(FxWind, TableOfValuesOverTimeForEachKind) {
  sMathInit();
  struct Row {
    int kind;
    int step;
    uint32_t dir, strength, x, z;
  };
  // The rows stand in the order in which the loops below reach them: four sampled steps for each
  // of three kinds. Kinds 0 and 1 share their strengths, such as 0x3fcb000c, about 1.586, and
  // differ in direction; kind 2 starts at 0x405f9ea0, about 3.494.
  const Row want[] = {
      {0, 0, 0x3eb610e2, 0x3fcb000c, 0xbf0e424a, 0x3fbe20db}, {0, 3, 0x3eb6350e, 0x3fcaba0d, 0xbf0e2d29, 0x3fbdda03},
      {0, 6, 0x3eb65434, 0x3fca7346, 0xbf0e0e1b, 0x3fbd9436}, {0, 9, 0x3eb67902, 0x3fca2b64, 0xbf0df783, 0x3fbd4ba0},
      {1, 0, 0x3e804817, 0x3fcb000c, 0xbecaa744, 0x3fc49293}, {1, 3, 0x3e8120b9, 0x3fcaba0d, 0xbecba915, 0x3fc439bd},
      {1, 6, 0x3e81f9e2, 0x3fca7346, 0xbeccbc7a, 0x3fc3def7}, {1, 9, 0x3e82d396, 0x3fca2b64, 0xbecdba93, 0x3fc3846c},
      {2, 0, 0x3e7f617d, 0x405f9ea0, 0xbf5cc600, 0x4058b385}, {2, 3, 0x3e7d87cf, 0x405f3de5, 0xbf5ad61f, 0x40586f2e},
      {2, 6, 0x3e7bb0eb, 0x405edd3a, 0xbf58e9d4, 0x40582a7c}, {2, 9, 0x3e79dcd2, 0x405e7c82, 0xbf570104, 0x4057e556},
  };
  size_t n = 0;
  for (int kind = 0; kind < 3; kind++) {
    // Each kind gets a new manager, so no wind state from the kind before it can reach its
    // numbers.
    sFxMan m;
    m.SetWind(0.25f, 1.5f, 0.5f, kind);
    m.Wind.Time = 20000;
    for (int i = 0; i < 10; i++) {
      m.UpdateWind(1);
      // All ten updates run, but only steps 0, 3, 6 and 9 have a row; n moves on only for those.
      if (i % 3 != 0) continue;
      const Row& r = want[n++];
      // Stops the test if table and loops fall out of step, before numbers of different kinds are
      // compared.
      ASSERT_EQ(r.kind, kind);
      EXPECT_EQ(Bits(m.Wind.Direction), r.dir) << kind << " " << i;
      EXPECT_EQ(Bits(m.Wind.Strength), r.strength) << kind << " " << i;
      EXPECT_EQ(Bits(m.Wind.Vec.x), r.x) << kind << " " << i;
      EXPECT_EQ(Bits(m.Wind.Vec.z), r.z) << kind << " " << i;
    }
    EXPECT_EQ(m.Wind.Time, 20010);
  }
  EXPECT_EQ(n, std::size(want));
}

TEST(FxWindDeathTest, UnknownKindIsFatal) {
  sFxMan m;
  // SetWind accepts the unknown kind; the process ends only in UpdateWind, with exit code 1 and
  // the message.
  m.SetWind(0.0f, 1.0f, 1.0f, 3);
  EXPECT_EXIT(m.UpdateWind(1), ::testing::ExitedWithCode(1), "FXMAN: unknown wind kind!");
}

// Writes each callback to a shared log as its id plus a hundred for the kind of call, so 203 is
// Tick on effect 3. The log belongs to the test and must outlive the calls.
struct Probe : sFx {
  std::vector<int>* log;
  int id;
  bool ok;
  Probe(std::vector<int>* l, int i, bool o) : log(l), id(i), ok(o) {}
  sBool Init() override { return ok; }
  void Draw() override { log->push_back(id); }
  void Draw2() override { log->push_back(100 + id); }
  void Tick(sInt) override { log->push_back(200 + id); }
  void OnKey(sU32) override { log->push_back(300 + id); }
  void Reload() override { log->push_back(400 + id); }
};

TEST(FxMan, LaterEffectsComeFirstAndAFailedInitKeepsAnEffectSilent) {
  lark_test::BrokerScope broker;
  lark_test::LogCapture logs;
  std::vector<int> calls;
  sFxMan m;
  m.SetWind(0.0f, 0.0f, 0.0f, 0);
  m.AddEffect(new Probe(&calls, 1, true), 0);
  m.AddEffectAll(new Probe(&calls, 2, false));
  m.AddEffect(new Probe(&calls, 3, true), 5);
  m.Init();
  // Init calls Reload on an effect only after that effect's own Init succeeded, and effect 3,
  // added last, comes first.
  EXPECT_EQ(calls, (std::vector<int>{403, 401}));
  EXPECT_TRUE(logs.Contains("Error: Init Failed for effect 0x"));
  calls.clear();
  m.Draw(0);
  m.Draw2(5);
  m.Tick(1);
  m.OnKey(9);
  // Draw(0) reaches only the effect added with 0, and Draw2(5) only the one added with 5. Tick and
  // OnKey take no such number and reach both working effects, the later one first. Effect 2
  // appears nowhere because its Init failed.
  EXPECT_EQ(calls, (std::vector<int>{1, 103, 203, 201, 303, 301}));
}

TEST(FxMan, MeshCacheMissesGiveSlotZeroAndHitsStay) {
  lark_test::BrokerScope broker;
  sFxMan m;
  sPartTable* t = new sPartTable;
  sPartBox box{};
  sMatrix id;
  id.Identity();
  sPart parts[2];
  parts[0].Id = 0xF0110;
  parts[1].Id = 0xF0111;
  t->SetContents(1, &box, 1, &id, 2, parts);
  m.Tables[m.TableCount++] = t;
  // An id that no table holds gives slot 0, whose entry has neither table nor painter. Real
  // entries therefore start at slot 1.
  EXPECT_EQ(m.FindMeshSlot(0x1234), 0);
  EXPECT_EQ(m.MeshEntry(0).Table, nullptr);
  EXPECT_EQ(m.MeshEntry(0).Painter, nullptr);
  const sInt s = m.FindMeshSlot(0xF0111);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(m.MeshEntry(s).Chain, &t->Parts[1]);
  EXPECT_EQ(m.MeshEntry(s).PainterIndex, -1);
  EXPECT_EQ(m.FindMeshSlot(0xF0111), 1);  // cached; the part is taken only once
  // Slots follow the order of the lookups, not of the parts: parts[0] is asked for second and gets
  // slot 2.
  EXPECT_EQ(m.FindMeshSlot(0xF0110), 2);
}

TEST(FxMan, NamesAreFoundOnlyForTheirOwnKind) {
  sFxMan m;
  sFxMan::Name& n = m.Names[m.NameCount++];
  n.Text = new sChar[32];
  std::strcpy(n.Text, "gfx/level/x_fx_pch.scl");
  n.Kind = 0;
  n.Slot = 0;
  sInt slot = -1;
  // The text is the same in both calls; only the kind decides between hit and miss.
  EXPECT_TRUE(m.FindName("gfx/level/x_fx_pch.scl", 0, &slot));
  EXPECT_FALSE(m.FindName("gfx/level/x_fx_pch.scl", 1, &slot));
}

TEST(FxMan, InitSetsUpTheSpriteMaterials) {
  lark_test::BrokerScope broker;
  sFxMan m;
  m.Sprites = new sSpriteHandler;
  m.Sprites->Init(15, 16);
  m.Sprites2 = new sSpriteHandler;
  m.Sprites2->Init(4, 16);
  for (sInt i = 0; i < 15; i++) {
    GSMultiMtrl* x = new GSMultiMtrl;
    m.Sprites->SetMaterial(i, x);
    // Drops the test's own reference. The material is still read through the handler's Mat below,
    // so the handler has to hold one too.
    x->Release();
  }
  for (sInt i = 0; i < 4; i++) {
    GSMultiMtrl* x = new GSMultiMtrl;
    m.Sprites2->SetMaterial(i, x);
    x->Release();
  }
  // Every slot of both handlers must hold a material before this call, which writes its settings
  // into them.
  m.Init();
  GSMultiMtrl** a = m.Sprites->Mat;
  struct Want {
    int k;
    unsigned mode, flags;
    int layer;
  } want[] = {{0, 3, 0x4041, 1},    {1, 3, 0x4032, 118},  {2, 3, 0x4011, 118}, {3, 3, 0x32, 122},
              {6, 3, 0x32, 122},    {7, 4, 0x401A, 124},  {9, 4, 0x401A, 124}, {13, 3, 0x401A, 124},
              {14, 3, 0x4109, 97},  {10, 3, 0x4000, 0}};
  for (const Want& w : want) {
    EXPECT_EQ(a[w.k]->Mode, w.mode) << w.k;
    EXPECT_EQ(a[w.k]->Flags, w.flags) << w.k;
    EXPECT_EQ(a[w.k]->Layer, w.layer) << w.k;
  }
  // Only this one bit is checked here; the two checks after it compare the whole word.
  EXPECT_EQ(a[1]->TexWord[0] & 0x200u, 0x200u);
  EXPECT_EQ(a[14]->TexWord[0], 0x304u);
  EXPECT_EQ(a[7]->TexWord[1], 0x304u);
  GSMultiMtrl** b = m.Sprites2->Mat;
  EXPECT_EQ(b[0]->Layer, 100);
  EXPECT_EQ(b[0]->Flags, 0x4042u);
  EXPECT_EQ(b[2]->Layer, 1);
  EXPECT_EQ(b[3]->Flags, 0x4000u);
}

TEST(FxManDeathTest, SpriteHandlersWithTooFewMaterialsAreFatal) {
  lark_test::BrokerScope broker;
  sFxMan m;
  m.Sprites = new sSpriteHandler;
  m.Sprites->Init(8, 16);
  // All eight slots are filled, so the failure comes from the number of materials and not from an
  // empty slot.
  for (sInt i = 0; i < 8; i++) {
    GSMultiMtrl* x = new GSMultiMtrl;
    m.Sprites->SetMaterial(i, x);
    x->Release();
  }
  // Material 7 reads material 8: eight materials are too few.
  EXPECT_DEATH(m.Init(), "");
}

}  // namespace
