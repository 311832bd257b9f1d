// The performance overlay: labels, scales and bars of the counters as a table, and the panel for a known
// statistics block on the OpenGL device with the data set's debug fonts, compared with a reference image.
#include <gtest/gtest.h>

#include <string>

#include "base/_file.hpp"
#include "base/_perform.hpp"
#include "base/_unifont.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "tests/base/render/render_scene.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/frame_grab.hpp"
#include "tests/support/log_capture.hpp"

namespace {

const sPerformCounter& Counter(const char* label) {
  for (const sPerformCounter& c : sPerformCounters)
    if (std::string(c.Label) == label) return c;
  static const sPerformCounter none = {"?", 0, 0, 0, 1};
  return none;
}

TEST(Perform, LabelsScalesAndBarsAsATable) {
  const sPerformCounter zeroMax = {"Zero", 0, 0, 0, 0};
  struct Case {
    const sPerformCounter& counter;
    sU32 value;
    const char* label;
    sU32 max;
    bool over;
    int length;  // of an inner width of 150
  };
  const Case cases[] = {
      {Counter("MemUsed"), 2500000, "MemUsed:2500k", 134217, false, 150 * 2500 / 134217},
      {Counter("SetMaterial"), 50, "SetMaterial:50", 200, false, 150 * 50 / 200},
      {Counter("LockStat"), 15, "LockStat:15", 10, true, 150 * 5 / 10},
      {Counter("LockStat"), 35, "LockStat:35", 10, true, 150},  // more than twice the maximum: the whole box
      {Counter("StatTri"), 100000, "StatTri:100000", 100000, false, 150},
      {Counter("New/Del"), 0, "New/Del:0", 10, false, 0},
      {zeroMax, 3, "Zero:3", 1, true, 150 * 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    sPerformBar bar;
    sPerform::MeasureBar(c.counter, c.value, 150, &bar);
    EXPECT_STREQ(bar.Label, c.label);
    EXPECT_EQ(bar.Max, c.max);
    EXPECT_EQ(bar.Over, c.over);
    EXPECT_EQ(bar.Length, c.length > 150 ? 150 : c.length);
  }
  // The table: 20 counters, five columns of four rows.
  int cells[5][4] = {};
  for (const sPerformCounter& c : sPerformCounters) cells[c.Column][c.Row]++;
  for (auto& column : cells)
    for (int n : column) EXPECT_EQ(n, 1);
}

using lark_test::FrameGrab;

TEST(PerformScene, PanelForAKnownStatisticsBlockMatchesTheReference) {
  lark_test::BrokerScope scope;
  for (sObject* p : {static_cast<sObject*>(new sBitmapFont), static_cast<sObject*>(new GSMultiMtrl),
                     static_cast<sObject*>(new sTexture), static_cast<sObject*>(new sBitmap)})
    scope.AddClass(p);
  sFrameHooks real = sFrameLink;
  lark_test::RenderScene render;
  if (!render.Open()) GTEST_SKIP() << "no OpenGL 3.3 context";
  sFrameLink = real;
  sDX.TexSupport[sBF_ARGB8888] = true;
  sMemSet(sStateSlots, 0, sizeof(sStateSlots));
  sMtrl = sMaterialState{};
  SetMaterialPathMask(sMPM_FIXED | sMPM_STAGES | sMPM_SHADERS);
  ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/packfile.pak").c_str())) << lark_test::DataSetDir();

  sTextBatch* batch = new sTextBatch;
  batch->Alloc(sTEXTBATCH_BYTES, sTEXTBATCH_RECORDS);
  sPerform* perform = new sPerform("gfx/font/");

  // A block: some counters within their scale, two above it, and four timing markers over 40 ms.
  static sFrameStats stats;
  sMemSet(&stats, 0, sizeof(stats));
  const sU32 values[26] = {3, 120, 80, 60, 150, 250, 40, 0, 2, 30, 1, 12, 2500000, 9000000, 1000000, 4000000,
                           0, 0, 0, 40000, 70000, 0, 180, 0, 0, 150000};
  for (int i = 0; i < 26; i++) stats.Words[i] = values[i];
  stats.Words[sST_MARKERCOUNT] = 4;
  const sU32 colors[4] = {0xFFFFFFFF, 0xFF00FF00, 0xFFFF0000, 0xFF0080FF};
  const sU32 times[4] = {1000, 1012, 1030, 1040};
  for (int i = 0; i < 4; i++) stats.Words[sST_MARKERCOLORS + i] = colors[i], stats.Words[sST_MARKERTIMES + i] = times[i];

  sViewParams p;
  p.Init();
  p.ClearColor = 0xFF303840;
  AddView(p, nullptr, nullptr, false);
  perform->DrawStats(stats);
  EndView();
  batch->Swap();
  sDL.Layer = 1;
  sViewParams last;
  last.Init();
  last.ClearFlags = 0;
  AddView(last, nullptr, nullptr, false);
  FrameGrab::Configure(1, 480, 120);  // the panel at full resolution
  FrameGrab::Queue();
  EndView();
  sDL.Layer = 0;
  EndFrame();
  perform->Release();
  batch->Release();
  sClosePakFiles();

  const std::vector<DWORD>& frame = FrameGrab::pixels;
  ASSERT_EQ(frame.size(), size_t(800) * 120);
  // The ground above the panel; "SetStates" (250 of 200) on red-brown beyond its bar; the strip's green
  // segment from the first marker to the second (12 of 100 ms).
  EXPECT_EQ(FrameGrab::At(400, 482) & 0xFFFFFF, 0x303840u);
  EXPECT_EQ(FrameGrab::At(316, 512) & 0xFFFFFF, 0x805020u);
  EXPECT_EQ(FrameGrab::At(80, 560) & 0xFFFFFF, 0x00FF00u);
  // Labels: white text pixels inside the first box ("LockStat:3").
  int text = 0;
  for (int yy = 493; yy < 504; yy++)
    for (int xx = 34; xx < 100; xx++) text += (FrameGrab::At(xx, yy) & 0xFF) > 0xC0;
  EXPECT_GT(text, 20);
  std::vector<DWORD> got = frame;
  FrameGrab::Reset();
  std::string path = lark_test::SourceDir() + "/tests/base/fixtures/perform_overlay.ppm";
  if (lark_test::UpdateFixtures()) {
    lark_test::WritePpm(path, 800, 120, got);
    GTEST_SKIP() << "reference written";
  }
  std::vector<DWORD> ref;
  ASSERT_TRUE(lark_test::ReadPpm(path, 800, 120, ref)) << path;
  EXPECT_LE(lark_test::PixelsOff(got, ref, 8), int(ref.size() / 200)) << "pixels off the reference";
}

}  // namespace
