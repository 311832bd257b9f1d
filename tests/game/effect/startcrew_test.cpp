// The start crew's file (records, wrong tokens, limits) and its placement on the spots nearest the start.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/sprite/sprite.hpp"
#include "game/startcrew.hpp"

namespace {

// Feeds short record texts to the start crew parser through a fake model loader, then places the
// parsed crew on hand-made spots around a start at the origin. The loader appends each requested
// name to one shared string, so a test that checks this string has to clear it before parsing.
// Texts that must stop the game run inside death tests, whose child process keeps the exit away
// from the remaining checks.
std::string gLoaded;

// Any object stands in for a crew model; the names asked for are recorded.
sObject* FakeModel(const sChar* name, sBool summer) {
  gLoaded += std::string(name) + (summer ? "/summer " : " ");
  if (std::string(name) == "missing") return nullptr;
  return new sSpriteHandler;
}

TEST(StartCrew, RecordsAreReadAndWrongTokensOrLimitsStopTheGame) {
  sStartCrew crew;
  gLoaded.clear();
  sParseStartCrew("# two crew models\nfile \"gfx/crew/crew_a\" ;\nfile \"gfx/crew/crew_b\" ;\nobject 0 2 ;\nobject 1 5 ;\n"
                  "anim 7 1 250 10 60 ;\n",
                  crew, 1, FakeModel);
  EXPECT_EQ(gLoaded, "gfx/crew/crew_a/summer gfx/crew/crew_b/summer ");
  EXPECT_EQ(crew.modelCount, 2);
  ASSERT_EQ(crew.objectCount, 2);
  ASSERT_EQ(crew.animCount, 1);
  const sCrewAnim& a = crew.anims[0];
  // The anim's second number, 1, selects the record "object 1 5", which supplies variant 5.
  EXPECT_EQ(a.model, 1);
  EXPECT_EQ(a.variant, 5);
  EXPECT_EQ(a.chance, 250);
  // The file's 10 and 60 are scaled by 40 on reading, giving 400 and 2400.
  EXPECT_EQ(a.start, 400);
  EXPECT_EQ(a.end, 2400);
  crew.ReleaseModels();
  EXPECT_EQ(crew.modelCount, 0);

  const char* wrong[] = {"object 0 2 ; banana ;", "object 0 2", "object 0 x ;", "object 0 2 3 ;"};
  for (const char* text : wrong) {
    EXPECT_EXIT(
        {
          sStartCrew c;
          sParseStartCrew(text, c, 0, FakeModel);
        },
        ::testing::ExitedWithCode(1), "error reading startcrew.txt")
        << text;
  }
  std::string nineObjects;
  for (int i = 0; i < 9; i++) nineObjects += "object 0 0 ;";
  // In turn: too many objects, an anim naming object 1 when only object 0 was read, and a model
  // the loader returns as null.
  const std::string limits[] = {nineObjects, "object 0 0 ; anim 0 1 0 0 1 ;", "file \"missing\" ;"};
  for (const std::string& text : limits) {
    EXPECT_DEATH(
        {
          sStartCrew c;
          sParseStartCrew(text.c_str(), c, 0, FakeModel);
        },
        "")
        << text;
  }
}

TEST(StartCrew, MembersStandOnTheNearestSpotsFacingTheStart) {
  sStartCrew crew;
  sParseStartCrew("object 0 3 ;", crew, 0, FakeModel);
  const sVec3 start = {0, 0, 0};
  const sVec3 near[] = {{10, 0, 0}, {0, 0, 40}};
  const sVec3 far[] = {{100, 0, 0}, {0, 0, 200}, {-300, 0, 0}, {0, 5, -400}, {500, 0, 0}};
  // The member count may differ between runs, so the placement is repeated; reusing one crew also
  // shows that each call replaces the earlier members.
  for (int run = 0; run < 20; run++) {
    sPlaceStartCrew(crew, near, 2, nullptr, 0, start);
    ASSERT_EQ(crew.memberCount, 2);  // fewer spots than members
    sPlaceStartCrew(crew, far, 5, near, 2, start);
    ASSERT_GE(crew.memberCount, 3);
    ASSERT_LE(crew.memberCount, 5);
    // The two near spots come first, from the second list.
    EXPECT_EQ(crew.members[0].pos.x, 10.0f);
    EXPECT_EQ(crew.members[1].pos.z, 40.0f);
    EXPECT_EQ(crew.members[0].kind, 1);
    // Kind tells the list a spot came from: 1 for the second, 0 for the first, whose nearest spot
    // is 100 away.
    EXPECT_EQ(crew.members[2].kind, 0);
    for (int i = 0; i < crew.memberCount; i++) {
      const sCrewMember& m = crew.members[i];
      EXPECT_EQ(m.variant, 3);  // the only object read
      // Upright, facing the start horizontally.
      const sVec3 f = m.rot.GetRow(2);
      EXPECT_EQ(m.rot.GetRow(1).y, 1.0f);
      sVec3 to;
      to.Sub(start, m.pos);
      // Drops the height difference, since members turn only about the vertical axis.
      to.y = 0;
      to.Normalize();
      EXPECT_NEAR(f.Dot(to), 1.0f, 1e-4f) << i;
    }
  }
}

}  // namespace
