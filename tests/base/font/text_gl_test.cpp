// Text and sprites on the OpenGL device (llvmpipe when headless): the data set's fonts 1 and 4 (a line in
// each, Polish letters, a shadowed text, a centred text and an outlined text box) over sprites from a sheet
// made by the data set's sprite-sheet writer, on the 800 x 600 layout at the virtual widths 800 and 1066.
// Each frame is read back and compared with its reference: 800 x 600 RGB pictures in a packfile,
// fixtures/text_scene.pak ("800.rgb", "1066.rgb"); LARK_UPDATE_FIXTURES=1 writes it instead.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/_bitmap.hpp"
#include "base/_file.hpp"
#include "base/_unifont.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "base/render/statebuffer.hpp"
#include "base/render/texture.hpp"
#include "tests/base/render/render_scene.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/record_image.hpp"
#include "tools/objfile.hpp"
#include "tools/pakfile.hpp"

namespace {

constexpr int kW = 800, kH = 600;
// One packed colour per pixel, row by row from the top, index y * kW + x. ReadBack refills it each
// frame.
std::vector<sU32> gFrame;

// Runs as a draw record's callback, so it sees the back buffer as it stands when the queue reaches
// that record.
void ReadBack(sDrawRecord*) {
  IDirect3DSurface9* s = nullptr;
  sDX.Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s);
  D3DLOCKED_RECT lr;
  // Zeroed before the lock: if the lock fails, the frame keeps its full size but is black, and the
  // clear colour check reports it.
  gFrame.assign(size_t(kW) * kH, 0);
  if (s->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    // Pitch counts bytes and may exceed 800 * 4, so the row offset is added to a byte pointer
    // before the cast to pixels.
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++)
        gFrame[size_t(y) * kW + x] = reinterpret_cast<const sU32*>(static_cast<BYTE*>(lr.pBits) + size_t(y) * lr.Pitch)[x];
    s->UnlockRect();
  }
  s->Release();
}

// A 16-bit text as the game's text loader gives it: code page 1250 in the low byte, with the two swapped
// letters (Z with acute 175, Z with dot above 143).
std::u16string GameText(const std::u16string& text) {
  // The bitmap font draws only the low byte of a character, so an unmapped 'Ł' (0x0141) would come
  // out as 0x41, 'A'. Letters such as 'Ó' (211) map to themselves.
  static const std::pair<char16_t, char16_t> kMap[] = {
      {u'Ą', 165}, {u'Ć', 198}, {u'Ę', 202}, {u'Ł', 163}, {u'Ń', 209}, {u'Ó', 211}, {u'Ś', 140}, {u'Ź', 175},
      {u'Ż', 143}, {u'ą', 185}, {u'ć', 230}, {u'ę', 234}, {u'ł', 179}, {u'ń', 241}, {u'ó', 243}, {u'ś', 156},
      {u'ź', 159}, {u'ż', 191}, {u'ä', 228}, {u'ö', 246}, {u'ü', 252}, {u'Ä', 196}, {u'Ö', 214}, {u'Ü', 220},
      {u'ß', 223}, {u'–', 150}};
  std::u16string out;
  // One character out for each one in; those not in the table, such as ASCII, pass unchanged.
  for (char16_t c : text) {
    char16_t b = c;
    for (const auto& m : kMap)
      if (m.first == c) b = m.second;
    out += b;
  }
  return out;
}

// Pictures of the sheet: a panel gradient, a round badge and a bar.
sBitmap* Picture(int kind) {
  const int w = kind == 2 ? 64 : 32, h = kind == 2 ? 8 : 32;
  sBitmap* b = new sBitmap;
  b->Create(sBF_ARGB8888, w, h, 1);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      sU32 c;
      if (kind == 0) {
        // v runs from 40 to 133, so even v + 60 stays at 193 and no channel carries into the next.
        sU32 v = sU32(40 + y * 3);
        c = 0xD0000000u | v << 16 | (v + 20) << 8 | (v + 60);
      } else if (kind == 1) {
        // 15.5 is the middle of pixels 0 to 31. Alpha is full inside radius 14 and fades out by
        // 15.5: at 14.75 it is 127.
        float dx = float(x) - 15.5f, dy = float(y) - 15.5f, r = std::sqrt(dx * dx + dy * dy);
        sU32 a = r < 14.0f ? 255 : r < 15.5f ? sU32((15.5f - r) / 1.5f * 255.0f) : 0;
        c = a << 24 | (r < 10.0f ? 0xFFC040u : 0xC03020u);
      } else {
        c = 0xFF000000u | sU32(x * 4) << 16 | 0xA000u | sU32(255 - x * 4);
      }
      sU8* p = b->Pixels + size_t(y) * b->Pitch + size_t(x) * 4;
      for (int k = 0; k < 4; k++) p[k] = sU8(c >> (8 * k));
    }
  // The caller owns the returned bitmap and has to release it.
  return b;
}

struct TextGl : ::testing::Test {
  lark_test::BrokerScope scope;
  lark_test::RenderScene render;
  // Copied when the fixture is constructed, before render.Open() runs; the test puts the hooks
  // back after Open, and TearDown does so again.
  sFrameHooks realHooks = sFrameLink;

  void SetUp() override {
    for (sObject* p : {static_cast<sObject*>(new sBitmapFont), static_cast<sObject*>(new sSpriteHandler),
                       static_cast<sObject*>(new GSMultiMtrl), static_cast<sObject*>(new sTexture),
                       static_cast<sObject*>(new sBitmap)})
      scope.AddClass(p);
  }
  void TearDown() override {
    sFrameLink = realHooks;
    // Done here rather than at the end of the test, because a failed ASSERT returns early and
    // would leave the packfiles open.
    sClosePakFiles();
  }
};

TEST_F(TextGl, FontsAndSpritesAtTwoVirtualWidthsMatchTheReferences) {
  if (!render.Open()) GTEST_SKIP() << "no OpenGL 3.3 context";
  sFrameLink = realHooks;  // the real materials
  sDX.TexSupport[sBF_ARGB8888] = true;
  sMemSet(sStateSlots, 0, sizeof(sStateSlots));
  sMtrl = sMaterialState{};
  SetMaterialPathMask(sMPM_FIXED | sMPM_STAGES);
  ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/packfile.pak").c_str())) << lark_test::DataSetDir();

  sTextBatch* batch = new sTextBatch;
  batch->Alloc(sTEXTBATCH_BYTES, sTEXTBATCH_RECORDS);
  mFontHandler* handler = new mFontHandler;
  mFont* font1 = new mFont(handler);
  mFont* font4 = new mFont(handler);
  font1->SetFont("gfx/font/font1_pl_pch.scl", mFONT_BITMAP);
  font4->SetFont("gfx/font/font4_pl_pch.scl", mFONT_BITMAP);
  // SetFont reports a missing file only by leaving Kind at mFONT_NONE, and a font of no kind draws
  // nothing.
  ASSERT_EQ(font1->Kind, mFONT_BITMAP);
  ASSERT_EQ(font4->Kind, mFONT_BITMAP);
  // Blend 3 is the filtered layout: glyph positions are not rounded, so the narrowed text of the
  // 1066 pass can start between pixels.
  font1->SetBlend(3, 0x34);
  font4->SetBlend(3, 0x31);

  // The sprite sheet, through its file.
  std::vector<larkdata::SpritePicture> pictures(3);
  // The index here is the sprite number passed to AddSprite: 0 the panel, 1 the badge, 2 the bar.
  for (int k = 0; k < 3; k++) pictures[size_t(k)].bitmap = Picture(k);
  lark_test::Bytes sheet = larkdata::WriteSpriteSheet(pictures, 64);
  for (auto& p : pictures) p.bitmap->Release();
  sObject* root = lark_test::LoadImage(sheet);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->GetClassId(), sCID_SPRH);
  sSpriteHandler* sprites = static_cast<sSpriteHandler*>(root);

  const std::u16string heading = GameText(u"Skiflug-Weltcup – Zakopane");
  const std::u16string polish = GameText(u"Zażółć gęślą jaźń  ŻŹŚĆŃÓŁĄĘ  Größe");
  const std::u16string result = u"1.  K. Nordberg    134.5 m    141.2";
  const std::u16string centred = GameText(u"Wind: 1.2 m/s – günstig");
  const std::u16string boxed = u"NEW HILL RECORD!";

  struct Width {
    sInt virtualWidth;
  } widths[] = {{800}, {1066}};
  std::vector<larkdata::PakInput> shots;
  for (const Width& w : widths) {
    // The layout's x mapping of a virtual width (the game's view aspect): x' = x * scale + offset.
    const sF32 a = sF32(w.virtualWidth) * (1.0f / 600.0f);
    // For 800 the scale is 1 and the offset 0. For 1066 the scale is 800 / 1066 = 0.7505 and the
    // offset 99.8, so x = 0 lands on 99.8, 800 on 700.2, and the centre 400 stays put.
    const sF32 scale = (4.0f / 3.0f * sF32(kH)) / sF32(sInt(a * sF32(kH)));
    const sF32 offset = (800.0f - 800.0f * scale) * 0.5f;
    auto X = [&](sF32 x) { return x * scale + offset; };
    // X() moves only the start of a text; the glyphs and advances need the same factor to keep in
    // step with the sprites.
    font1->SetScaleXY(scale, 1.0f);
    font4->SetScaleXY(scale, 1.0f);

    sViewParams p;
    p.Init();
    p.ClearColor = 0xFF1C2A3A;
    AddView(p, nullptr, nullptr, false);
    sprites->AddSprite(0, X(20), 16, X(780), 300, 0xFFFFFFFF, 0, 0, 0, 1, 1, 0, 0, 1, 1);
    for (int i = 0; i < 4; i++)
      sprites->AddSprite(1, X(40 + 60 * sF32(i)), 330, X(72 + 60 * sF32(i)), 362, 0xFFFFFFFF, 0, 0, 0, 1, 1, 0, 0, 1, 1);
    sprites->AddSprite(2, X(300), 340, X(760), 352, 0xFFFFFFFF, 0, 0, 0, 1, 1, 0, 0, 1, 1);
    sprites->AddSprite(1, X(600), 420, sSPRITE_TEXSIZE, sSPRITE_TEXSIZE, 0xFF80FF80, 0, 0, 0, 1, 1, 0, 0, 1, 1);

    handler->Begin();
    // The shadow goes first, 2 units right and down, so that the heading covers it.
    font1->DrawTextShadow(X(40), 30, heading.c_str(), 0xC0000000);
    font1->DrawText(X(40), 30, heading.c_str(), 0xFFFFFFFF);
    font4->DrawText(X(40), 80, polish.c_str(), 0xFFFFE080);
    font4->DrawText(X(40), 110, result.c_str(), 0xFFFFFFFF);
    font4->DrawTextCentered(X(400), 160, centred.c_str(), 0xFF9FD8FF);
    // GetTextWidth already includes the x scale set above, so half of it is subtracted after X(),
    // not inside it.
    font1->DrawTextBox(X(400) - font1->GetTextWidth(boxed.c_str()) * 0.5f, 220, boxed.c_str(), 1, 1, 0xFFFFD020,
                       0xFF000000, -1, 0.2f);
    font4->DrawText(X(40), 400, u"Font 4: 0123456789 ?!%&()", 0xFFFFFFFF);
    // End turns the collected texts into one draw record per font; the glyphs are laid out later,
    // when the record's callback runs.
    handler->End();
    // Must follow End: it moves the batch to its other half, leaving the queued texts untouched
    // until their callbacks read them.
    batch->Swap();
    sprites->Flush(true);
    // Queued before EndView so that it belongs to this view; it has to play after the sprites and
    // texts, or the picture would lack them.
    sDrawRecord* cb = AllocDrawRecord(0);
    cb->Kind = sDR_CALLBACK;
    cb->Priority = 253;
    cb->Callback = ReadBack;
    EndView();
    EndFrame();
    ASSERT_EQ(gFrame.size(), size_t(kW) * kH);

    // Whatever the reference: the clear colour in a corner, the panel, and white heading text over it.
    EXPECT_EQ(gFrame[size_t(kH - 1) * kW] & 0xFFFFFF, 0x1C2A3Au);
    int bright = 0;
    // Counts pixels by their blue byte. The panel's blue is at most 193, below 0xE0 (224), so the
    // white heading counts and the panel does not.
    for (int y = 30; y < 56; y++)
      for (int x = 40; x < 400; x++) bright += (gFrame[size_t(y) * kW + x] & 0xFF) > 0xE0;
    EXPECT_GT(bright, 300) << w.virtualWidth;

    lark_test::Bytes rgb;
    for (sU32 c : gFrame) rgb.insert(rgb.end(), {sU8(c >> 16), sU8(c >> 8), sU8(c)});
    shots.push_back({std::to_string(w.virtualWidth) + ".rgb", rgb, larkdata::Method::Best});
  }

  const std::string path = lark_test::SourceDir() + "/tests/base/font/fixtures/text_scene.pak";
  const char* update = std::getenv("LARK_UPDATE_FIXTURES");
  // In this mode the pictures are written and nothing is compared; the checks on the corner and
  // the heading have already run.
  if (update && *update == '1') {
    lark_test::Bytes file;
    std::string error;
    ASSERT_TRUE(larkdata::BuildPak(shots, file, error)) << error;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  } else {
    ASSERT_TRUE(sOpenPakFile(path.c_str())) << path;
    for (const larkdata::PakInput& shot : shots) {
      sInt size = 0;
      sU8* ref = sLoadFile(shot.name.c_str(), &size);
      ASSERT_NE(ref, nullptr) << shot.name;
      // Equal sizes keep the loop below inside the loaded reference.
      ASSERT_EQ(size_t(size), shot.data.size());
      int off = 0;
      // A pixel counts once, however many channels differ by more than 24: a difference of 24
      // passes, 25 counts. Up to 800 * 600 / 500 = 960 such pixels are accepted.
      for (size_t i = 0; i < shot.data.size(); i += 3)
        for (int k = 0; k < 3; k++)
          if (std::abs(int(shot.data[i + size_t(k)]) - int(ref[i + size_t(k)])) > 24) {
            off++;
            break;
          }
      EXPECT_LE(off, kW * kH / 500) << shot.name << ": pixels off the reference";
      sFreeFile(ref);
    }
  }

  // The fonts go before the handler: a released font gives up its slot, while the handler releases
  // those still in its slots.
  sprites->Release();
  font1->Release();
  font4->Release();
  handler->Release();
  batch->Release();
}

}  // namespace
