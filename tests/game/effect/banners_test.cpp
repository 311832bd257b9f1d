// The advertising banners of the effect object on a hill of the data set: one per key-0 object record,
// stretched 4 m wide along the hill, readable from it, and hanging 3 to 4 m above its place, all on the shared cloth material; none without
// the session's flag or with the detail at 0.1 (the material stays); the names the banner texts use.
#include <gtest/gtest.h>

#include "base/_util.hpp"
#include "base/render/material.hpp"
#include "game/effect.hpp"
#include "game/effect/scenefx.hpp"
#include "game/loadsave/leveldata.hpp"
#include "game/skijumper.hpp"
#include "tests/support/effect_session.hpp"

namespace {

using lark_test::EffectJumpSession;
using Banners = lark_test::HillTest;

TEST_F(Banners, OneBannerHangsAtEveryKeyZeroPlaceOfTheHill) {
  sSetRandomSeed(3);
  EffectJumpSession s(level, hill);
  s.level = level;
  s.options.pairs[1].on = 0;
  s.options.pairs[3].value = 0.5f;
  sEffect effect(&s.phys, &s, nullptr);
  effect.Init();
  const sInt places = level->CountObjects(0);
  ASSERT_GE(places, 4) << "the data set's hills carry banners";
  ASSERT_EQ(effect.scene->bannerCount, places);
  const GSMultiMtrl* m = effect.bannerMaterial;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Mode, 3u);
  EXPECT_EQ(m->Layer, 119);
  EXPECT_EQ(m->Flags, 0x4009u);
  EXPECT_EQ(m->TexWord[0], 0x104u);
  EXPECT_EQ(effect.bannerReshuffle, 1);
  sInt at = 0;
  for (sInt i = 0; i < places; i++) {
    SCOPED_TRACE(i);
    const sLevelKeyRecord* r = level->FindNextObject(0, at);
    ASSERT_NE(r, nullptr);
    const Banner& b = effect.scene->banners[i];
    EXPECT_EQ(b.material, m);
    EXPECT_EQ(b.row, i % 4);
    // The poles 2 m either side of the place, along the hill; the texture's rows start at the pole on the
    // viewer's left as seen from the hill, so they read from there on both sides (the view's x runs to the
    // left when looking out to +z).
    EXPECT_NEAR(sFabs(b.base[1].x - b.base[0].x), 4.0f, 1e-3f);
    EXPECT_NEAR(0.5f * (b.base[0].x + b.base[1].x), r->Pos.x, 1e-3f);
    EXPECT_NEAR(b.base[0].z, r->Pos.z, 1e-3f);
    EXPECT_LT((b.base[1].x - b.base[0].x) * r->Pos.z, 0.0f);
    // Settled by its first steps: the cloth hangs between 3 and 4 m up, no further out than its poles.
    for (sInt k = 0; k < Banner::Strips; k++)
      for (sInt j = 0; j < Banner::Points; j++) {
        const sVec3& p = b.strips[k][j].pos;
        EXPECT_TRUE(p.y > r->Pos.y + 2.5f && p.y < r->Pos.y + 4.5f) << k << "," << j << " y " << p.y;
        EXPECT_TRUE(p.x > r->Pos.x - 2.5f && p.x < r->Pos.x + 2.5f) << k << "," << j << " x " << p.x;
      }
    EXPECT_NEAR(b.strips[0][0].pos.y - b.strips[3][0].pos.y, 1.0f, 0.05f);
  }
  effect.Release();
  EXPECT_EQ(effect.scene, nullptr);
  EXPECT_EQ(effect.bannerMaterial, nullptr);
}

TEST_F(Banners, NoBannersWithoutTheSessionsFlagOrAtLowDetailButTheMaterialStays) {
  struct Case {
    sU8 flag;
    sF32 detail;
    bool banners;
  };
  const Case cases[] = {{1, 0.11f, true}, {1, 0.1f, false}, {1, 0.0f, false}, {0, 1.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flag " << int(c.flag) << " detail " << c.detail);
    EffectJumpSession s(level, hill);
    s.level = level;
    s.options.pairs[1].on = 0;
    s.options.pairs[3].value = c.detail;
    s.banners = c.flag;
    sEffect effect(&s.phys, &s, nullptr);
    effect.Init();
    EXPECT_EQ(effect.scene->bannerCount > 0, c.banners);
    EXPECT_NE(effect.bannerMaterial, nullptr);
    effect.Release();
  }
}

TEST_F(Banners, TheTextsUseTheFirstNameUnlessItIsShorterThanThreeLetters) {
  struct Case {
    const char16_t *first, *last, *name, *second;
  };
  const Case cases[] = {{u"Tomas", u"Keller", u"Tomas", u"Keller"},
                        {u"Al", u"Keller", u"Keller", u"Keller"},
                        {u"Tomas", u"Li", u"Tomas", u"Tomas"},
                        {u"Bo", u"Li", u"Li", u"Bo"}};
  EffectJumpSession s(level, hill);
  s.level = level;
  s.options.pairs[1].on = 0;
  sJumper j;
  j.Clear();
  s.currentJumper = &j;
  sEffect effect(&s.phys, &s, nullptr);
  for (const Case& c : cases) {
    j.SetName(c.first, c.last);
    const sChar16 *name = nullptr, *second = nullptr;
    effect.BannerNames(&name, &second);
    EXPECT_EQ(std::u16string(name), std::u16string(c.name));
    EXPECT_EQ(std::u16string(second), std::u16string(c.second));
  }
}

}  // namespace
