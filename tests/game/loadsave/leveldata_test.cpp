/*
 * Builds level-data files word by word in memory and checks what sLevelData makes of them.
 * FullFile writes known contents that the first test compares field by field; the damage cases
 * start from that good file or from a short header and must be refused with a matching log line. A
 * version-4 file shows which defaults fill in for sections it does not have. The last test goes
 * through Load instead: it saves a small scene model, packs it with generated level data and opens
 * the pack before loading by hill name.
 */
#include <gtest/gtest.h>

#include "game/loadsave.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/word_buffer.hpp"

using lark_test::WordBuffer;

namespace {

// One character takes a whole 32-bit word. The terminator 0x1200 is non-zero as a word but zero in
// its low byte, so a reader that tests the full word would run past the end of the name.
void PutName(WordBuffer& w, const char* name) {
  for (const char* c = name; *c; c++) w.U32(0xAB00u | uint8_t(*c));  // only the low byte counts
  w.U32(0x1200);
}

// A full version-29 file: two marks, ten profile points, every section with small known contents.
WordBuffer FullFile(uint32_t version = 29) {
  WordBuffer w;
  w.U32(version);
  PutName(w, "testhill");
  w.U32(2).F32s({-1, 0, 0, 1, -1, 0});
  w.U32(10);
  for (int i = 0; i < 10; i++) w.F32s({float(i), -float(i), 5.0f + i});
  // shades: 12 bytes from version 22
  for (int i = 0; i < 12; i++) w.Byte(uint8_t(i == 1 ? 51 : i == 2 ? 102 : 0));
  w.U32(2);  // hill mode
  // The last of the 22 floats is 120 and the others equal their index, so KPoint() gives 120 only
  // if it comes from index 21.
  for (int i = 0; i < 22; i++) w.F32(i == 21 ? 120.0f : float(i));
  for (int i = 0; i < 9; i++) w.U32(100 + i);
  // The direction (0, 3, 4) has length 5 and comes back normalised: LightDir.y is 3 / 5 = 0.6.
  w.F32s({0, 3, 4}).F32s({1, 0.5f, 0.25f, 1}).F32s({0.1f, 0.2f, 0.3f, 0.4f});
  w.F32s({0.5f, 0.6f, 0.7f, 100, 200}).F32s({0.1f, 0.2f, 0.3f, 300, 400});
  w.U32(3).F32s({0, 0, 0, 1, 1, 1, 2, 2, 2}).U32(10).U32(11).U32(12);  // point set 1 and values
  w.U32(1).F32s({7, 7, 7}).U32(0);                                   // sets 2, 3
  w.U32(2).U32(99).F32s({1, 2, 3, 4, 5, 6});                          // tree kinds 1-3
  w.U32(0).U32(99);
  w.U32(1).U32(99).F32s({9, 9, 9});
  w.U32(41).U32(42).U32(43);  // values of kinds 1 and 3
  w.U32(1).F32s({4, 4, 4});   // set 4
  w.U32(1).F32s({5, 5, 5});   // set 5
  w.U32(0).U32(1).F32s({6, 6, 6});  // sets 6, 7
  w.U32(2).U32(1).F32s({1, 1, 1, 0, 0, 1}).U32(3).F32s({2, 2, 2, 0, 1, 0});  // key records
  w.F32s({8, 9, 10});                                                       // scene point
  w.U32(0).U32(4);
  for (int i = 0; i < 6; i++) w.F32s({float(i), float(i), float(i)});  // B C D A E F
  w.U32(1);
  for (int i = 0; i < 1412; i++) w.Byte(uint8_t(i));
  // The key follows the 1412 block bytes; read in the other order, the first four block bytes
  // would be taken for it.
  w.U32(77);  // block key
  w.U32(1);   // bar side
  w.U32(1).U32(2).U32(0).U32(5).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);  // one empty path
  w.U32(0xDEADBEEF);
  return w;
}

TEST(LevelData, FullFileReadsToItsNumbers) {
  WordBuffer w = FullFile();
  sLevelData d;
  ASSERT_TRUE(d.ReadData(w.data(), w.size()));
  EXPECT_EQ(std::u16string(d.Name), u"testhill");
  EXPECT_EQ(d.MarkCount, 2);
  EXPECT_EQ(d.ProfileCount, 10);
  EXPECT_FLOAT_EQ(d.Profile[9].y, -9.0f);
  // File bytes 51 and 102 become 127 and 255, which fits a factor of 2.5 with the fraction dropped
  // (51 * 2.5 = 127.5).
  EXPECT_EQ(d.Shades[1], 127);
  EXPECT_EQ(d.Shades[2], 255);
  EXPECT_EQ(d.HillMode, 2);
  EXPECT_FLOAT_EQ(d.KPoint(), 120.0f);
  EXPECT_EQ(d.SceneWords[8], 108u);
  EXPECT_FLOAT_EQ(d.LightDir.y, 0.6f);
  EXPECT_FLOAT_EQ(d.LightColor2.w, 0.4f);
  EXPECT_FLOAT_EQ(d.Fog2.End, 400.0f);
  ASSERT_EQ(d.Set1Count, 3);
  EXPECT_FLOAT_EQ(d.Set1Pos[0].x, 2.0f);  // reversed
  // The values are reversed along with the points, so point (2, 2, 2) keeps its value 12.
  EXPECT_EQ(d.Set1Values[0], 12u);
  EXPECT_EQ(d.Set2.Count, 1);
  EXPECT_EQ(d.Set3.Count, 0);
  EXPECT_EQ(d.Trees[0].Count, 2);
  EXPECT_FLOAT_EQ(d.Trees[0].Pos[1].x, 4.0f);  // file order
  EXPECT_EQ(d.Trees[0].Values[1], 42u);
  EXPECT_EQ(d.Trees[2].Values[0], 43u);
  EXPECT_EQ(d.Set7.Count, 1);
  EXPECT_FLOAT_EQ(d.Set7.Pos[0].x, 6.0f);
  ASSERT_EQ(d.KeyCount, 2);
  // Key records are reversed too: the second one in the file, key 3, comes first.
  EXPECT_EQ(d.Keys[0].Key, 3u);
  EXPECT_EQ(d.CountObjects(1), 1);
  EXPECT_FLOAT_EQ(d.ScenePoint.z, 10.0f);
  EXPECT_EQ(d.Lights.Kind, 4u);
  EXPECT_FLOAT_EQ(d.Lights.B.x, 0.0f);
  EXPECT_FLOAT_EQ(d.Lights.A.x, 3.0f);
  EXPECT_FLOAT_EQ(d.Lights.F.x, 5.0f);
  EXPECT_EQ(d.BlockCount, 1);
  EXPECT_EQ(d.BlockKeys[0], 77u);
  EXPECT_EQ(d.Blocks[1411], uint8_t(1411));
  EXPECT_EQ(d.BarSide, 1);
  ASSERT_EQ(d.PathCount, 1);
  EXPECT_EQ(d.CountPaths(0), 1);
  // The file holds the integer word 5, so the reader converts the number to a float and does not
  // reinterpret its bits.
  EXPECT_FLOAT_EQ(d.Paths[0].Duration, 5.0f);
}

TEST(LevelData, OldFileKeepsDefaults) {
  WordBuffer w;
  w.U32(4);
  PutName(w, "old");
  w.U32(0).U32(2).F32s({0, 0, 1, 10, -5, 1});
  for (int i = 0; i < 22; i++) w.F32(0);
  for (int i = 0; i < 9; i++) w.U32(0);
  w.U32(0xDEADBEEF);
  sLevelData d;
  // A version-4 file has no bar side, so the value set here must still be there after the read.
  d.BarSide = 5;
  ASSERT_TRUE(d.ReadData(w.data(), w.size()));
  EXPECT_FLOAT_EQ(d.Lights.A.x, 252 * 0.003921569f);
  EXPECT_FLOAT_EQ(d.Lights.E.y, 0.43f);
  EXPECT_FLOAT_EQ(d.Fog1.Start, 3000.0f);
  EXPECT_FLOAT_EQ(d.Fog2.End, 3100.0f);
  EXPECT_EQ(d.Set1Count + d.KeyCount + d.PathCount + d.Trees[0].Count, 0);
  EXPECT_EQ(d.BarSide, 5);
  EXPECT_EQ(d.HillMode, 1);
}

TEST(LevelData, FindNextObjectWalksAndStopsAtTheCount) {
  sLevelData d;
  WordBuffer w = FullFile();
  ASSERT_TRUE(d.ReadData(w.data(), w.size()));
  sInt at = 0;
  // The cursor is passed by reference and ends one past the hit. Key 1 sits at index 1 after the
  // reversal, so the search from 0 skips key 3 and leaves 2, which equals KeyCount.
  const sLevelKeyRecord* r = d.FindNextObject(1, at);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(at, 2);
  EXPECT_EQ(d.FindNextObject(1, at), nullptr);
  EXPECT_EQ(at, 2);
}

TEST(LevelData, DamageIsRefusedWithAReason) {
  WordBuffer good = FullFile();
  struct Case {
    const char* what;
    WordBuffer file;
    const char* log;
  };
  std::vector<Case> cases;
  {
    WordBuffer w = good;
    // No byte of 0xDEADBEEF is zero, so this spoils the tag whatever the byte order.
    w.bytes[w.size() - 1] = 0;
    cases.push_back({"end tag", w, "wrong end tag"});
  }
  {
    WordBuffer w = good;
    w.bytes.resize(w.size() - 40);
    cases.push_back({"cut", w, "refused"});
  }
  {
    WordBuffer w;
    w.U32(29);
    PutName(w, "x");
    w.U32(1001);
    // All 1001 marks have their three floats, so the limit of 1000 causes the refusal and not the
    // end of the data.
    for (int i = 0; i < 3003; i++) w.F32(0);
    cases.push_back({"marks", w, "more than 1000 distance marks"});
  }
  {
    WordBuffer w;
    w.U32(29);
    PutName(w, "x");
    // At 12 bytes a point this count needs 0xC0000000 bytes, more than a signed 32-bit size can
    // hold; the bounds check must not be fooled by the overflow.
    w.U32(0).U32(0x10000000);
    cases.push_back({"profile past end", w, "profile points past the end"});
  }
  {
    WordBuffer w;
    w.U32(29);
    for (int i = 0; i < 64; i++) w.U32('a');
    w.U32(0);
    cases.push_back({"long name", w, "name longer than 63"});
  }
  for (auto& c : cases) {
    lark_test::LogCapture log;
    sLevelData d;
    EXPECT_FALSE(d.ReadData(c.file.data(), c.file.size())) << c.what;
    EXPECT_TRUE(log.Contains(c.log)) << c.what << ": " << log.Text();
  }
  // every cut of the good file is refused without reading outside it
  for (int cut = 0; cut < good.size(); cut += 5) {
    // Steps of 5 against 4-byte words make the cuts fall at each offset within a word, and the
    // first cut is an empty file.
    sLevelData d;
    EXPECT_FALSE(d.ReadData(good.data(), cut)) << cut;
  }
}

TEST(LevelData, MissingFileChangesNothing) {
  sLevelData d;
  d.ProfileCount = 3;
  EXPECT_FALSE(d.ReadDataFile("gfx/level/nohill_data.exp"));
  EXPECT_EQ(d.ProfileCount, 3);
}

}  // namespace

// Loading by hill name from a packfile: the scene model of the variant, extended-light materials changed,
// nothing loaded with the menu flag.
#include "base/_effect.hpp"
#include "base/_file.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "tests/support/broker_scope.hpp"
#include "tools/gen_hills.hpp"
#include "tools/objfile.hpp"
#include "tools/pakfile.hpp"

namespace {

TEST(LevelData, LoadTakesTheVariantsModelAndChangesExtendedLight) {
  lark_test::BrokerScope broker;
  broker.AddClass(new sPartTable);
  broker.AddClass(new GSMultiMtrl);
  broker.AddClass(new sGeometry);
  larkdata::Bytes model;
  {
    sPartTable* t = new sPartTable;
    GSMultiMtrl* lit = new GSMultiMtrl;
    GSMultiMtrl* plain = new GSMultiMtrl;
    sGeometry* g = new sGeometry;
    // The two materials differ just in bit 0x80. With it, loading turns 0x2081 into 0x1005;
    // without it, 0x2001 stays as it is.
    lit->Flags = 0x2081;
    plain->Flags = 0x2001;
    sPartBox box{{-1, -1, -1, 0}, {1, 1, 1, 0}};
    sMatrix m;
    m.Identity();
    sPart parts[2];
    parts[0].Material = lit, parts[0].Geometry = g, parts[0].Id = 0x1234;
    parts[1].Material = plain, parts[1].Geometry = g, parts[1].Id = 0x55;
    t->SetContents(1, &box, 1, &m, 2, parts);
    // The test gives up its references before the table is saved, so the table has to keep the
    // materials and geometry alive itself.
    lit->Release(), plain->Release(), g->Release();
    model = larkdata::SaveObjectFile(t);
    t->Release();
  }
  larkdata::HillSpec h{"testhill", 120, 130, 115, 92, larkdata::HillSetting::Day};
  larkdata::Bytes pak;
  std::string error;
  ASSERT_TRUE(larkdata::BuildPak({{"gfx/level/testhill_data.exp", larkdata::HillLevelData(h)},
                                  {"gfx/level/testhill_pch.fin", model}},
                                 pak, error))
      << error;
  lark_test::ScratchDir dir("leveldata_load");
  ASSERT_TRUE(larkdata::WriteFileAtomic(dir.File("levels.pak"), pak, error)) << error;
  ASSERT_TRUE(sOpenPakFile(dir.File("levels.pak").c_str()));
  {
    lark_test::LogCapture log;
    sLevelData* d = new sLevelData;
    ASSERT_TRUE(d->Load("testhill", 1, false));
    EXPECT_TRUE(log.Contains("dataname <gfx/level/testhill_data.exp>, modelname <gfx/level/testhill_pch.fin>"));
    EXPECT_TRUE(log.Contains("extended light in paintjob 1234"));
    EXPECT_FALSE(log.Contains("paintjob 0055"));
    // The pointer is borrowed from d. The next Load clears SceneModel, so the flags are checked
    // before it.
    sPartTable* t = static_cast<sPartTable*>(d->SceneModel);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Parts[0].Material->Flags, 0x1005u);
    EXPECT_EQ(t->Parts[1].Material->Flags, 0x2001u);
    // the menu's load reads the data only; a missing variant's model is none
    EXPECT_TRUE(d->Load("testhill", 0, true));
    EXPECT_EQ(d->SceneModel, nullptr);
    EXPECT_TRUE(d->Load("testhill", 2, false));
    EXPECT_EQ(d->SceneModel, nullptr);
    d->Release();
  }
  sClosePakFiles();
}

}  // namespace
