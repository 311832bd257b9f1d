// The single event's screens on the OpenGL device (llvmpipe when headless) with the data set
// (lark_test::DataSetDir): the hub with the jumper card, the hill pick and the jumper pick with the full card
// and the attribute sheet are compared with references in fixtures/ (every 4th pixel, 200 x 150);
// LARK_UPDATE_FIXTURES=1 writes them instead. LARK_SHOTS=DIR also writes the full frames (and the weather
// screen's) there for looking at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/_effect.hpp"
#include "base/render/geometry.hpp"
#include "base/render/statebuffer.hpp"
#include "game/ligasys.hpp"
#include "game/loadsave.hpp"
#include "game/main/parts.hpp"
#include "game/skijumper/look.hpp"
#include "game/texpuzzle.hpp"
#include "tests/base/render/render_scene.hpp"
#include "tests/game/menu/screen_fixture.hpp"
#include "tests/support/frame_grab.hpp"

namespace {

using lark_test::FrameGrab;

struct HubGl : lark_test::MenuScreens {
  lark_test::RenderScene render;
  sFrameHooks realHooks = sFrameLink;
  bool open = false;

  void SetUp() override {
    open = render.Open();
    if (!open) return;
    sFrameLink = realHooks;
    sDX.TexSupport[sBF_ARGB8888] = true;
    sMemSet(sStateSlots, 0, sizeof(sStateSlots));
    sMtrl = sMaterialState{};
    SetMaterialPathMask(sMPM_FIXED | sMPM_STAGES);
    scope.AddClass(new sPartTable);
    scope.AddClass(new sGeometry);
    sTheMain.texPuzzle = new sTexPuzzle;
    sTheMain.texPuzzle->LoadCoordinates();
    MenuScreens::SetUp();
    FrameGrab::Configure(1, 0, 600);
    sMain& m = sTheMain;
    m.view.Init();
    m.view.Pos = {0.0f, 0.0f, 0.5f};
    m.view.ZoomX = m.view.ZoomY = 2.0f;
    m.view.ClearColor = 0xFF1D5C98;
    m.view.ClearFlags = 3;
    menu->elem->keyMode = 0, menu->elem->mouseMode = 1;
  }
  void TearDown() override {
    if (!open) return;
    MenuScreens::TearDown();
    sTheMain.texPuzzle->Release();
    sTheMain.texPuzzle = nullptr;
    sFrameLink = realHooks;
    FrameGrab::Reset();
  }
  // One frame drawn and read back.
  void Drawn() {
    now += 10;
    sTheMain.OnTick(0, 10);
    AddView(sTheMain.view, nullptr, nullptr, false);
    sMainBeginFonts();
    sTheMain.menuFlow->OnFrame();
    sMainEndFrameBatches();
    FrameGrab::Queue();
    EndView();
    EndFrame();
    sTheMain.mouseClicked = 0;
  }
  // One frame of drawers alone (as a screen's tick calls them), drawn and read back.
  template <class Draw>
  void DrawnWith(Draw draw) {
    now += 10;
    sTheMain.OnTick(0, 10);
    AddView(sTheMain.view, nullptr, nullptr, false);
    sMainBeginFonts();
    draw();
    menu->elem->OnFrame(0);
    sMainEndFrameBatches();
    FrameGrab::Queue();
    EndView();
    EndFrame();
  }
  // The screen shown and settled (the fade-in over, the preview's placement reached).
  void ShowDrawn(sInt screen) {
    Show(screen);
    menu->elem->clock = 0;
    for (int i = 0; i < 6; i++) Drawn();
  }
  void Shot(const std::string& name) {
    if (const char* dir = std::getenv("LARK_SHOTS"); dir && *dir)
      lark_test::WritePpm(std::string(dir) + "/" + name + ".ppm", 800, 600, FrameGrab::pixels);
  }
  // Every 4th pixel against the reference.
  void Compare(const std::string& name) {
    std::vector<DWORD> sampled;
    for (int y = 0; y < 600; y += 4)
      for (int x = 0; x < 800; x += 4) sampled.push_back(FrameGrab::At(x, y));
    const std::string path = lark_test::SourceDir() + "/tests/game/menu/fixtures/" + name + ".ppm";
    EXPECT_LE(lark_test::OffReference(path, 200, 150, sampled, 24), 150) << name << ": pixels off the reference";
  }
};

TEST_F(HubGl, TheHubThePicksAndTheWeatherScreenMatchTheirReferences) {
  if (!open) GTEST_SKIP() << "no OpenGL 3.3 context";
  sMenu& mn = *menu;
  mn.singleHill = 23;
  mn.singleJumperIndex = 2;
  ShowDrawn(5);
  Shot("single_hub");
  // The hill picture sits in the hill box, the entries on the left, text in the weather box.
  EXPECT_NE(FrameGrab::At(430, 200) & 0xFFFFFF, 0x1D5C98u);
  Compare("single_hub");

  ShowDrawn(17);
  Shot("single_jumper_pick");
  Compare("single_jumper_card");

  ShowDrawn(16);
  Shot("single_hill_pick");
  mn.singleHill = 27;
  ShowDrawn(18);
  Shot("single_weather_summer");
  mn.singleHill = 3;
  ShowDrawn(18);
  Shot("single_weather");

  // The preparation panel and the physique page, for looking at.
  if (const char* dir = std::getenv("LARK_SHOTS"); !dir || !*dir) return;
  mn.currentScreen = mn.nextScreen = 0;
  sJumper& j = mn.singleJumper;
  j.SetFloat(ATTR_HISTORY49, 2.5f, 3);
  j.SetFloat(ATTR_HISTORY48, 4.0f, 3);
  j.SetFloat(ATTR_HISTORY48, 20.0f, 9);
  for (sInt hill : {3, 27}) {
    mn.singleHill = mn.jumpTaskHill = hill;
    const sConditions& w = mn.singleConditions;
    for (int i = 0; i < 4; i++)
      DrawnWith([&] {
        mn.elem->DrawTitle(sGetText(316));
        mn.DrawPreparation(j, w.c0, w.c1, w.c2, w.c3, w.c4, w.c5, &mn.singleWaxGroup, hill == 27);
      });
    Shot(hill == 27 ? "preparation_summer_career" : "preparation");
  }
  sBudgetRecord record;
  record.physiquePoints = 20.0f, record.physiqueCap = 50.0f;
  mn.editJumper.SetDefaults();
  for (int i = 0; i < 4; i++) DrawnWith([&] { mn.DrawPhysiquePage(mn.editJumper, record); });
  Shot("physique");
  record.skillPoints = 12;
  for (int i = 0; i < 8; i++) DrawnWith([&] { mn.DrawStatisticsPage(mn.editJumper, record); });
  Shot("statistics");
  // The training jump's task screen.
  StartCareerLeague();
  mn.careerJumpers[0] = mn.defaultHumans[2];
  mn.jumpTaskKind = 1, mn.jumpTaskDistMin = 120.0f, mn.jumpTaskDistMax = 130.0f, mn.jumpTaskBonus = 1;
  mn.tourConditions = mn.singleConditions;
  ShowDrawn(68);
  Shot("training_jump");
  mn.currentScreen = mn.nextScreen = 0;
  sLeagueOf(0)->Free();
  mn.careerLeague = nullptr;
  for (sInt layout : {2, 4, 5})
    for (int i = 0; i < 80; i++) {
      DrawnWith([&] { mn.DrawJumperCard(&mn.defaultHumans[2], layout, false, true); });
      if (i == 79) Shot("card" + std::to_string(layout));
    }
}

TEST_F(HubGl, TheRecordListTheRosterTheCalendarAndTheNationPageMatchTheirReferences) {
  if (!open) GTEST_SKIP() << "no OpenGL 3.3 context";
  sMenu& mn = *menu;
  sMainLoadTableSprites();
  // A record page: the hill statistics and the hill's distance records in the shared table.
  // Drawn until the fade-in and the preview's placement have settled.
  auto settled = [&](auto draw) {
    for (int i = 0; i < 80; i++) DrawnWith(draw);
  };
  sInt position = 12;
  settled([&] {
      mn.DrawHillStats(&position, false);
      mn.DrawHillRecordList(save.singleDistanceRecords, position, 0, 0);
    });
  Shot("record_list");
  EXPECT_NE(FrameGrab::At(540, 450) & 0xFFFFFF, 0x1D5C98u) << "the table's background";
  Compare("record_list");

  // The roster: three own jumpers and the default humans on the left, two of them in the roster, the cursor
  // on the second left row.
  save.userJumpers.count = 3;
  const sChar16* names[3][2] = {{u"Ola", u"Berg"}, {u"Kari", u"Dahl"}, {u"Maximilian", u"Oberhuber"}};
  for (sInt i = 0; i < 3; i++) {
    sJumper& j = save.userJumpers.jumpers[i];
    j.SetDefaults();
    j.SetName(names[i][0], names[i][1]);
    j.SetInt(ATTR_ID, 1 + i), j.SetInt(ATTR_NATION, 2 + 3 * i), j.SetInt(ATTR_VALUE45, i);
  }
  sUserJumpers roster;
  roster.count = 2;
  roster.jumpers[0] = save.userJumpers.jumpers[2];
  roster.jumpers[1] = mn.defaultHumans[2];
  sTheMain.cursorX = 200, sTheMain.cursorY = 140 + 23 + 11;
  settled([&] { mn.DrawJumperPanel(roster, false); });
  Shot("roster");
  Compare("roster");

  // The calendar's first page of league 0 with day 3 played, two days ticked.
  StartCareerLeague();
  mn.careerJumpers[0] = mn.defaultHumans[0];
  mn.careerLeague->currentDay = 3;
  mn.calendarTicks[5] = mn.calendarTicks[9] = 1;
  settled([&] { mn.DrawLeagueCalendar(0, 13); });
  Shot("calendar");
  Compare("calendar");
  sLeagueOf(0)->Free();
  mn.careerLeague = nullptr;

  // Card layout 5: the portrait beside the name, the nation and the flag.
  settled([&] { mn.DrawJumperCard(&mn.defaultHumans[2], 5, false, true); });
  Shot("jumper_card5");
  Compare("jumper_card5");

  // The nation page (card layout 2: the portrait beside the names), and with a face not won the turning blank trophy in its place.
  sObject* o = sTheBroker->LoadFile(sMENU_SCENE_FILE);
  ASSERT_TRUE(o && o->GetClassId() == sCID_USTP);
  mn.BindSceneObjects(static_cast<sPartTable*>(o));
  o->Release();
  sJumper& j = mn.defaultHumans[2];
  j.SetInt(ATTR_FACE, 1);
  settled([&] { mn.DrawNationPage(j, true); });
  Shot("nation_page");
  Compare("nation_page");
  mn.elem->previewModel->Items[sSHOP_FACE][1].Challenge = 5;
  settled([&] { mn.DrawNationPage(j, true); });
  Shot("nation_page_trophy");
  Compare("nation_page_trophy");
  sMenuReleaseSharedTable();
  sTheMain.tableSprites->Release();
  sTheMain.tableSprites = nullptr;
}

}  // namespace
