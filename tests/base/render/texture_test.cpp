// sTexture against the recording fake: format choice and its fall-backs, creation and the uploaded bytes of
// every level, pictures of any size, binding through the cache, the ETEX record.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>

#include "base/_bitmap.hpp"
#include "base/render/texture.hpp"
#include "compat/d3d9/resources.hpp"
#include "tests/base/render/device_fixture.hpp"
#include "tests/support/broker_scope.hpp"

namespace {

using lark_test::DeviceTest;
using Strings = std::vector<std::string>;

// ---- format choice ----

struct ChoiceRow {
  const char* support;
  // Listed by format number; the test turns the list into the flag array that sChooseTextureFormat
  // takes.
  std::initializer_list<sInt> supported;
  sInt chosen[18];  // by bitmap format 0..17
};

TEST(TextureFormat, ChoiceByBitmapFormatAndSupport) {
  // Each row leaves out some formats to show where the choice falls next. Bitmap format 1 keeps 1
  // when supported, goes to 2 without it, and to 5 when 2 is missing as well. Format 5 is also the
  // answer when nothing is supported.
  const ChoiceRow rows[] = {
      {"all", {1, 2, 3, 5, 12, 13, 14}, {5, 1, 2, 3, 5, 5, 5, 3, 3, 3, 5, 2, 12, 13, 14, 3, 1, 5}},
      {"only 8888", {5}, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
      {"no DXT", {1, 2, 3, 5}, {5, 1, 2, 3, 5, 5, 5, 3, 3, 3, 5, 2, 5, 5, 5, 3, 1, 5}},
      {"no 565", {2, 3, 5, 12, 13, 14}, {5, 2, 2, 3, 5, 5, 5, 3, 3, 3, 5, 2, 12, 13, 14, 3, 2, 5}},
      {"no 565 and 1555", {3, 5, 12, 13, 14}, {5, 5, 5, 3, 5, 5, 5, 3, 3, 3, 5, 5, 12, 13, 14, 3, 5, 5}},
      {"no 4444", {1, 2, 5}, {5, 1, 2, 5, 5, 5, 5, 5, 5, 5, 5, 2, 5, 5, 5, 5, 1, 5}},
      {"nothing", {}, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
  };
  for (const ChoiceRow& r : rows) {
    sBool supported[18] = {};
    for (sInt f : r.supported) supported[f] = true;
    for (sInt f = 0; f < 18; f++)
      EXPECT_EQ(sChooseTextureFormat(f, supported), r.chosen[f]) << r.support << ", bitmap format " << f;
  }
}

// ---- with a device ----

// An ARGB8888 pattern bitmap in the given format with all its levels.
sBitmap* Pattern(sInt format, sInt w, sInt h, sInt levels) {
  // The deleter calls Release, the way bitmaps are given up throughout these tests. The returned
  // bitmap belongs to the caller, who must release it.
  std::unique_ptr<sBitmap, void (*)(sBitmap*)> src(new sBitmap, [](sBitmap* b) { b->Release(); });
  src->Create(sBF_ARGB8888, w, h, levels);
  // Each channel follows the position differently, so swapped channels or shifted rows show up.
  // For x = 1, y = 2 alpha is 37 + 22 = 0x3B, red 0x10, green 0x20 and blue 3 * 9 = 0x1B, giving
  // 0x3B10201B.
  auto* p = reinterpret_cast<sU32*>(src->Pixels);
  for (sInt y = 0; y < h; y++)
    for (sInt x = 0; x < w; x++)
      p[y * w + x] = sU32(((x * 37 + y * 11) & 0xFF) << 24 | (x * 16 & 0xFF) << 16 | (y * 16 & 0xFF) << 8 |
                          ((x ^ y) * 9 & 0xFF));
  // The smaller levels are built before the conversion, while the pixels still have full ARGB8888
  // precision.
  src->BuildMips();
  sBitmap* out = new sBitmap;
  out->Create(format, w, h, levels);
  out->Convert(src.get(), 0);
  return out;
}

class TextureTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    CreateDevice(true, 0, 0);
    // Creating the device makes calls of its own; they are dropped so that a test sees only what
    // it caused.
    fake.ClearCalls();
  }

  // The bytes of one level of a fake texture, rows packed.
  static std::vector<sU8> LevelBytes(IDirect3DTexture9* t, UINT level) {
    // Goes past the interface to the fake's own surface and reads its memory directly, without a
    // LockRect.
    auto* surface = static_cast<lark_d3d9::TextureImpl*>(t)->levels.Level(0, level);
    const D3DSURFACE_DESC& d = surface->Desc();
    const UINT row = lark_d3d9::FormatPitch(d.Format, d.Width);
    std::vector<sU8> out;
    // Rows are counted by FormatRows, not by Height, since one row of DXT blocks covers four pixel
    // rows. Only the used part of each pitch is copied, which makes the result comparable with
    // BitmapLevel.
    for (UINT y = 0; y < lark_d3d9::FormatRows(d.Format, d.Height); y++) {
      const sU8* p = surface->Bits() + size_t(y) * surface->Pitch();
      out.insert(out.end(), p, p + row);
    }
    return out;
  }

  static std::vector<sU8> BitmapLevel(sBitmap* b, sInt level) {
    // A level lies between its own offset and that of the next. For ARGB8888 at 16 x 8, level 1
    // starts at 16 * 8 * 4 = 512 and level 2 at 512 + 8 * 4 * 4 = 640, so level 1 has 128 bytes.
    sInt start = 0, end = 0;
    sBitmapMipSize(b->Width, b->Height, level, b->Format, &start, nullptr);
    sBitmapMipSize(b->Width, b->Height, level + 1, b->Format, &end, nullptr);
    if (level == 0) start = 0;
    const sU8* p = b->Pixels + start;
    return std::vector<sU8>(p, p + (end - start));
  }
};

TEST_F(TextureTest, CreateUploadsEveryLevelOfEachDeviceFormat) {
  // The two arrays run in parallel: device[i] is the Direct3D format expected for formats[i].
  const sInt formats[] = {sBF_RGB565, sBF_ARGB1555, sBF_ARGB4444, sBF_ARGB8888, sBF_DXT1, sBF_DXT3, sBF_DXT5};
  const D3DFORMAT device[] = {D3DFMT_R5G6B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8,
                              D3DFMT_DXT1,   D3DFMT_DXT3,     D3DFMT_DXT5};
  for (int i = 0; i < 7; i++) {
    SCOPED_TRACE(formats[i]);
    // Asks for 16 levels, more than the size allows, so the counts below also show where the chain
    // ends.
    sBitmap* b = Pattern(formats[i], 16, 8, 16);
    sTexture t;
    fake.ClearCalls();
    t.Create(b);
    // The uncompressed chain is 16 x 8, 8 x 4, 4 x 2, 2 x 1; the block formats stop after 8 x 4.
    // The comparison relies on the DXT formats being numbered above the others.
    const sInt levels = (formats[i] >= sBF_DXT1) ? 2 : 4;  // down to 2 x 1, or to 4 x 4 blocks
    const Strings calls = fake.CallsNamed("CreateTexture");
    ASSERT_EQ(calls.size(), 1u);
    // The expected text ends after the pool, 1 for managed, and leaves out the arguments that
    // follow. Only this prefix is compared.
    const std::string want =
        "CreateTexture(16,8," + std::to_string(levels) + ",0x00000000," + std::to_string(device[i]) + ",1,";
    EXPECT_EQ(calls[0].substr(0, want.size()), want);
    ASSERT_NE(t.Texture, nullptr);
    EXPECT_EQ(t.Format, formats[i]);
    EXPECT_EQ(t.Levels, levels);
    EXPECT_EQ(sInt(t.Texture->GetLevelCount()), levels);
    sInt memory = 0;
    // Asked for the level after the last, the offset is the size of all levels together. The
    // global counter must equal it because no other texture holds memory at this point.
    sBitmapMipSize(16, 8, levels, formats[i], &memory, nullptr);
    EXPECT_EQ(t.Memory, memory);
    EXPECT_EQ(sRenderStats.TexMemory, memory);
    for (sInt l = 0; l < levels; l++) EXPECT_EQ(LevelBytes(t.Texture, UINT(l)), BitmapLevel(b, l)) << "level " << l;
    // Released by hand, before the destructor would run, so that the memory counter can be seen to
    // return to 0.
    t.ReleaseD3D();
    EXPECT_EQ(sRenderStats.TexMemory, 0);
    b->Release();
  }
  EXPECT_EQ(sRenderStats.CreateTex, 7u);
  EXPECT_EQ(sRenderStats.UpdateTex, 7u);
}

TEST_F(TextureTest, UnsupportedFormatsAreConvertedOnUpload) {
  // The fixture's device was made before any format was refused. It is closed and its state reset,
  // and the refusals are in place before CreateDevice runs again.
  DXExit();
  sDX = sDeviceState{};
  Refuse({D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5, D3DFMT_R5G6B5});
  CreateDevice(true, 0, 0);
  struct Case {
    sInt bitmap, texture;
    D3DFORMAT device;
  } cases[] = {{sBF_DXT1, sBF_ARGB8888, D3DFMT_A8R8G8B8},
               {sBF_RGB565, sBF_ARGB1555, D3DFMT_A1R5G5B5},
               {sBF_I8, sBF_ARGB4444, D3DFMT_A4R4G4B4},
               {sBF_INDEX8, sBF_ARGB8888, D3DFMT_A8R8G8B8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bitmap);
    sBitmap* b = Pattern(c.bitmap, 16, 16, 16);
    sTexture t;
    t.Create(b);
    EXPECT_EQ(t.Format, c.texture);
    // The description comes from the Direct3D texture itself, so t.Format and the real surface
    // format are checked separately.
    D3DSURFACE_DESC d;
    t.Texture->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Format, c.device);
    // The uploaded bytes are the bitmap converted the same way.
    sBitmap* expected = new sBitmap;
    expected->Create(c.texture, 16, 16, t.Levels);
    expected->Convert(b, 0);
    for (sInt l = 0; l < t.Levels; l++)
      EXPECT_EQ(LevelBytes(t.Texture, UINT(l)), BitmapLevel(expected, l)) << "level " << l;
    expected->Release();
    b->Release();
  }
}

TEST_F(TextureTest, SizesNonPowerOfTwoAndDeviceLimits) {
  // Neither 100 nor 60 is a power of two, which Create does not accept.
  sBitmap* b = Pattern(sBF_ARGB8888, 100, 60, 1);
  sTexture t;
  log.Clear();
  t.Create(b);
  EXPECT_EQ(log.Lines(), Strings{"non-power2 texture 100,60\n"});
  EXPECT_EQ(b->Width, 16);  // the bitmap itself became the red square
  EXPECT_EQ(b->Format, sBF_ARGB8888);
  EXPECT_EQ(t.Width, 16);
  EXPECT_EQ(t.Height, 16);
  EXPECT_EQ(t.Levels, 1);
  const std::vector<sU8> red = LevelBytes(t.Texture, 0);
  // In memory the bytes run blue, green, red, alpha, so this is opaque red, 0xFFFF0000. The first
  // and the last pixel are both checked.
  EXPECT_EQ(std::vector<sU8>(red.begin(), red.begin() + 4), (std::vector<sU8>{0x00, 0x00, 0xFF, 0xFF}));
  EXPECT_EQ(std::vector<sU8>(red.end() - 4, red.end()), (std::vector<sU8>{0x00, 0x00, 0xFF, 0xFF}));
  b->Release();

  b = Pattern(sBF_ARGB8888, 100, 64, 1);  // one side a power of two: kept
  t.Create(b);
  EXPECT_EQ(t.Width, 100);
  EXPECT_EQ(t.Height, 64);
  EXPECT_EQ(LevelBytes(t.Texture, 0), BitmapLevel(b, 0));
  b->Release();

  // The limits act on each side separately: 128 x 128 becomes 64 x 32. Its chain runs from there
  // down to 2 x 1, which makes 6 levels.
  sDX.Caps.MaxTextureWidth = 64;
  sDX.Caps.MaxTextureHeight = 32;
  b = Pattern(sBF_ARGB8888, 128, 128, 16);
  t.Create(b);
  EXPECT_EQ(t.Width, 64);
  EXPECT_EQ(t.Height, 32);
  EXPECT_EQ(t.Levels, 6);
  // A square-only device brings the longer side down as well, so 64 x 32 becomes 32 x 32.
  sDX.Caps.TextureCaps |= D3DPTEXTURECAPS_SQUAREONLY;
  t.Create(b);
  EXPECT_EQ(t.Width, 32);
  EXPECT_EQ(t.Height, 32);
  sBitmap* scaled = new sBitmap;
  scaled->Create(sBF_ARGB8888, 32, 32, t.Levels);
  // ConvertNew takes a source of another size, here 128 x 128 into 32 x 32, and gives the
  // reference bytes for the scaled upload.
  scaled->ConvertNew(b, 0);
  EXPECT_EQ(LevelBytes(t.Texture, 0), BitmapLevel(scaled, 0));
  EXPECT_EQ(LevelBytes(t.Texture, 2), BitmapLevel(scaled, 2));
  scaled->Release();
  b->Release();
}

TEST_F(TextureTest, PicturesThatCannotBeShownBecomeTheRedSquare) {
  // Bitmaps of object files: an empty side or no pixel format is shown like a non-power-of-two one.
  struct Case {
    sInt format, w, h;
  } cases[] = {{sBF_ARGB8888, 0, 64}, {sBF_ARGB8888, 64, 0}, {sBF_RGB565, 0, 0}, {sBF_NONE, 16, 16}};
  sDX.Caps.TextureCaps &= ~D3DPTEXTURECAPS_NONPOW2CONDITIONAL;  // Upload would rescale the picture
  for (const Case& c : cases)
    for (bool picture : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.format << " " << c.w << "x" << c.h << (picture ? " picture" : ""));
      sBitmap* b = new sBitmap;
      b->Create(c.format, c.w, c.h, 1);
      sTexture t;
      log.Clear();
      // Both ways in must log the same line and end in the same square. They differ in the source:
      // Create may rewrite the bitmap, Upload must leave it alone.
      picture ? t.Upload(b) : t.Create(b);
      EXPECT_EQ(log.Lines(), Strings{"non-power2 texture " + std::to_string(c.w) + "," + std::to_string(c.h) + "\n"});
      EXPECT_EQ(t.Width, 16);
      EXPECT_EQ(t.Height, 16);
      EXPECT_EQ(t.Format, sBF_ARGB8888);
      const std::vector<sU8> red = LevelBytes(t.Texture, 0);
      EXPECT_EQ(std::vector<sU8>(red.begin(), red.begin() + 4), (std::vector<sU8>{0x00, 0x00, 0xFF, 0xFF}));
      if (picture) {
        EXPECT_EQ(b->Width, c.w);  // a picture is not changed
      }
      b->Release();
    }
}

TEST_F(TextureTest, CreationFailuresFallBack) {
  // This style starts the test program afresh for the EXPECT_EXIT below, instead of going on in a
  // forked copy of the running process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string warning =
      "Failed to load Texture. This should never be possible with the new code! Lets try again...\n";
  struct Case {
    sInt bitmap;
    // How many CreateTexture calls in a row fail before one succeeds.
    int failures;
    Strings formats;  // the formats of the CreateTexture calls in order
    sInt result;
  } cases[] = {
      {sBF_RGB565, 1, {"23", "25"}, sBF_ARGB1555},
      {sBF_RGB565, 2, {"23", "25", "21"}, sBF_ARGB8888},
      {sBF_A8, 1, {"26", "26"}, sBF_ARGB4444},
      {sBF_ARGB8888, 1, {"21", "21"}, sBF_ARGB8888},
  };
  // The format numbers are D3DFORMAT values: 21 is A8R8G8B8, 23 R5G6B5, 25 A1R5G5B5 and 26
  // A4R4G4B4. A 565 bitmap moves on to 1555 and then 8888, while A8 and ARGB8888 try the same
  // format again. The warning comes once per Create, even after two failures.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bitmap);
    sBitmap* b = Pattern(c.bitmap, 8, 8, 1);
    sTexture t;
    fake.ClearCalls();
    log.Clear();
    fake.FailNext("CreateTexture", D3DERR_OUTOFVIDEOMEMORY, c.failures);
    t.Create(b);
    Strings formats;
    for (const std::string& call : fake.CallsNamed("CreateTexture")) {
      // The format is the fifth argument. Skipping four commas in
      // "CreateTexture(8,8,1,0x00000000,23,1," leaves the position at 23.
      size_t comma = 0;
      for (int i = 0; i < 4; i++) comma = call.find(',', comma) + 1;
      formats.push_back(call.substr(comma, call.find(',', comma) - comma));
    }
    EXPECT_EQ(formats, c.formats);
    EXPECT_EQ(t.Format, c.result);
    EXPECT_EQ(log.Lines(), Strings{warning});
    b->Release();
  }
  fake.FailAlways("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
  sBitmap* b = Pattern(sBF_RGB565, 8, 8, 1);
  sTexture t;
  // The exit happens in a child process. This process carries on, so the failure must be cleared
  // and the bitmap released afterwards.
  EXPECT_EXIT(t.Create(b), testing::ExitedWithCode(1), "could not create texture");
  fake.ClearFailures();
  b->Release();
}

TEST_F(TextureTest, UploadTakesPicturesOfAnySize) {
  sBitmap* picture = Pattern(sBF_ARGB8888, 100, 60, 1);
  sTexture t;
  t.Upload(picture);  // the fake takes textures of any size
  EXPECT_EQ(t.Width, 100);
  EXPECT_EQ(t.Height, 60);
  EXPECT_EQ(t.Levels, 1);
  EXPECT_EQ(LevelBytes(t.Texture, 0), BitmapLevel(picture, 0));
  // Upload does not keep the picture in Bitmap, unlike SetBitmap, so the texture cannot be made
  // again from it later.
  EXPECT_EQ(t.Bitmap, nullptr);

  // Without this capability both sides go up to the next power of two: 100 to 128 and 60 to 64.
  sDX.Caps.TextureCaps &= ~D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
  t.Upload(picture);
  EXPECT_EQ(t.Width, 128);
  EXPECT_EQ(t.Height, 64);
  sBitmap* scaled = new sBitmap;
  scaled->Create(sBF_ARGB8888, 128, 64, 1);
  scaled->ConvertNew(picture, 0);
  EXPECT_EQ(LevelBytes(t.Texture, 0), BitmapLevel(scaled, 0));
  scaled->Release();

  // The next powers of two would be 8 and 4; the lower bound of 16 wins on both sides.
  sBitmap* tiny = Pattern(sBF_ARGB8888, 5, 3, 1);
  t.Upload(tiny);
  EXPECT_EQ(t.Width, 16);  // at least 16
  EXPECT_EQ(t.Height, 16);
  tiny->Release();

  // Format by support: 8888, else 1555, else 565, else 4444.
  sDX.TexSupport[sBF_ARGB8888] = false;
  t.Upload(picture);
  EXPECT_EQ(t.Format, sBF_ARGB1555);
  sDX.TexSupport[sBF_ARGB1555] = false;
  t.Upload(picture);
  EXPECT_EQ(t.Format, sBF_RGB565);
  sDX.TexSupport[sBF_RGB565] = false;
  t.Upload(picture);
  EXPECT_EQ(t.Format, sBF_ARGB4444);

  // A failed creation goes through Create with the rescaled picture.
  sDX.TexSupport[sBF_ARGB8888] = true;
  sDX.Caps.TextureCaps |= D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
  // The capability is back on, so a first try could keep 100 x 60. The result of 128 x 64 shows
  // that the retry took the other path.
  fake.FailNext("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
  t.Upload(picture);
  EXPECT_EQ(t.Width, 128);
  EXPECT_EQ(t.Height, 64);
  EXPECT_EQ(t.Format, sBF_ARGB8888);
  picture->Release();
}

TEST_F(TextureTest, UploadMipsConvertsIntoTheExistingTexture) {
  sBitmap* b = Pattern(sBF_ARGB8888, 16, 16, 16);
  sTexture t;
  t.UploadMips(b);  // none yet: created
  ASSERT_NE(t.Texture, nullptr);
  IDirect3DTexture9* first = t.Texture;
  EXPECT_EQ(sRenderStats.CreateTex, 1u);

  // Differs from the texture in format, size and level count, so the second upload has to convert,
  // scale and fill all five levels.
  sBitmap* other = Pattern(sBF_RGB565, 32, 32, 1);
  t.UploadMips(other);
  // The same pointer and an unchanged CreateTex prove that the texture was refilled, not replaced;
  // UpdateTex counts both uploads.
  EXPECT_EQ(t.Texture, first);
  EXPECT_EQ(sRenderStats.CreateTex, 1u);
  EXPECT_EQ(sRenderStats.UpdateTex, 2u);
  sBitmap* expected = new sBitmap;
  expected->Create(sBF_ARGB8888, 16, 16, 5);
  expected->ConvertNew(other, 0);
  for (sInt l = 0; l < 5; l++) EXPECT_EQ(LevelBytes(t.Texture, UINT(l)), BitmapLevel(expected, l)) << l;
  expected->Release();
  other->Release();
  b->Release();
}

TEST_F(TextureTest, UploadStopsAtALevelThatCannotBeLocked) {
  // A texture whose level 2 refuses to be locked while the other levels behave as usual, which
  // puts the failure in the middle of the chain.
  struct Stubborn : lark_d3d9::TextureImpl {
    Stubborn() : TextureImpl(8, 8, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, nullptr) {}
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
      return level == 2 ? D3DERR_INVALIDCALL : TextureImpl::LockRect(level, locked, rect, flags);
    }
  };
  sBitmap* b = Pattern(sBF_ARGB8888, 8, 8, 4);
  sTexture t;
  // The fields are set by hand to match the stub, because Create would make a texture of its own.
  // With Texture already set, UploadMips writes into it.
  t.Texture = new Stubborn;
  t.Width = t.Height = 8;
  t.Format = sBF_ARGB8888;
  t.Levels = 4;
  log.Clear();
  t.UploadMips(b);
  EXPECT_EQ(log.Lines(), Strings{"Could not upload mipmap 2 for texture type 5\n"});
  EXPECT_EQ(LevelBytes(t.Texture, 1), BitmapLevel(b, 1));
  EXPECT_NE(LevelBytes(t.Texture, 3), BitmapLevel(b, 3));  // not reached
  b->Release();
}

TEST_F(TextureTest, BindCreatesOnFirstUseAndGoesThroughTheCache) {
  sBitmap* b = Pattern(sBF_ARGB8888, 8, 8, 16);
  sTexture t;
  t.SetBitmap(b);
  // The texture holds its own reference to the bitmap, which keeps it alive for the creation in
  // Bind and for the second one after ReleaseD3D.
  b->Release();
  sTexture::Bind(0, &t);
  ASSERT_NE(t.Texture, nullptr);
  const std::string id = "#" + std::to_string(fake.device->IdOf(t.Texture));
  sTexture::Bind(0, &t);
  sTexture::Bind(1, &t);
  // Three binds give two device calls: the repeat on stage 0 is absorbed by the cache, while stage
  // 1 has an entry of its own.
  EXPECT_EQ(fake.CallsNamed("SetTexture"), (Strings{"SetTexture(0," + id + ")", "SetTexture(1," + id + ")"}));
  EXPECT_EQ(fake.device->Texture(0), t.Texture);

  fake.ClearCalls();
  sTexture::Bind(1, nullptr);
  EXPECT_EQ(fake.CallsNamed("SetTexture"), Strings{"SetTexture(1,null)"});
  // A texture released while bound leaves no stale cache entry behind.
  t.ReleaseD3D();
  // ReleaseD3D has to clear the stage too. If the old entry stayed, a new texture at the same
  // address could look already bound and its SetTexture would be skipped.
  EXPECT_EQ(fake.device->Texture(0), nullptr);
  sTexture::Bind(0, &t);  // made again from its bitmap
  EXPECT_EQ(fake.device->Texture(0), t.Texture);
  // The calls were cleared after the first creation, so this counts just the one made again from
  // the bitmap.
  EXPECT_EQ(fake.Count("CreateTexture"), 1);

  sTexture empty;
  fake.ClearCalls();
  sTexture::Bind(0, &empty);  // no bitmap, nothing to make
  EXPECT_EQ(fake.CallsNamed("SetTexture"), Strings{"SetTexture(0,null)"});
}

// ---- the record ----

using Bytes = std::vector<sU8>;

// Lays the words out low byte first on any host, as the record stores them. 0x65646956 becomes 56
// 69 64 65, the first four letters of the name in the test below.
Bytes Words(std::initializer_list<sU32> words) {
  Bytes b;
  for (sU32 w : words)
    for (int i = 0; i < 4; i++) b.push_back(sU8(w >> (8 * i)));
  return b;
}

TEST(TextureRecord, WriteAndReadBothVersions) {
  lark_test::BrokerScope scope;
  sTexture t;
  t.Width = 64;
  t.Height = 32;
  t.Format = 5;
  t.Levels = 7;
  t.Flags = 0x12;
  t.SetName("Video Texture");
  // The buffer is larger than needed; after writing it is cut to the stream position so the whole
  // record can be compared.
  Bytes buf(256);
  sStream w(static_cast<void*>(buf.data()), sInt(buf.size()));
  ASSERT_TRUE(t.Write(w));
  buf.resize(size_t(w.Pos()));
  // The name has 13 letters and an end mark, 14 bytes, filled up with zeros to 16. It therefore
  // takes four words and the record stays a multiple of four bytes.
  EXPECT_EQ(buf, Words({2, 64, 32, 5, 7, 0x12, 0xFFFFFFFFu, 0x65646956, 0x6554206F, 0x72757478, 0x65, 0}));

  sTexture r;
  sStream rs(static_cast<const void*>(buf.data()), sInt(buf.size()));
  ASSERT_TRUE(r.Read(rs));
  EXPECT_EQ(rs.Left(), 0);
  EXPECT_EQ(std::string(r.Name), "Video Texture");
  EXPECT_EQ(r.Width, 64);
  EXPECT_EQ(r.Height, 32);
  EXPECT_EQ(r.Format, 5);
  EXPECT_EQ(r.Levels, 7);
  EXPECT_EQ(r.Flags, 0x12u);
  // Reading restores the fields alone and makes no Direct3D texture, so it works here without a
  // device.
  EXPECT_EQ(r.Texture, nullptr);

  // Version 1 has no name. The same object is read again on purpose: the earlier name must be gone
  // afterwards, not left over.
  const Bytes v1 = Words({1, 16, 16, 1, 5, 3, 0xFFFFFFFFu, 0});
  sStream s1(static_cast<const void*>(v1.data()), sInt(v1.size()));
  ASSERT_TRUE(r.Read(s1));
  EXPECT_EQ(s1.Left(), 0);
  EXPECT_EQ(r.Name[0], 0);
  EXPECT_EQ(r.Width, 16);
  EXPECT_EQ(r.Format, 1);
  EXPECT_EQ(r.Flags, 3u);

  // The versions just below and just above the accepted 1 and 2, with a body that version 1 would
  // take.
  for (sU32 version : {0u, 3u}) {
    const Bytes bad = Words({version, 16, 16, 1, 5, 3, 0xFFFFFFFFu, 0});
    sStream s(static_cast<const void*>(bad.data()), sInt(bad.size()));
    EXPECT_FALSE(r.Read(s)) << version;
  }
  // The first width is -16 when seen as a signed number. The second record has format 18, one past
  // the last valid 17.
  for (const Bytes& bad : {Words({2, 0xFFFFFFF0u, 16, 1, 5, 3, 0xFFFFFFFFu, 0, 0}),
                           Words({2, 16, 16, 18, 5, 3, 0xFFFFFFFFu, 0, 0})}) {
    sStream s(static_cast<const void*>(bad.data()), sInt(bad.size()));
    EXPECT_FALSE(r.Read(s));
  }
  // The four name bytes fill the stream to its end without a zero, so the reader must stop at the
  // end of the data and report failure.
  const Bytes cut = Words({2, 16, 16, 1, 5, 3, 0xFFFFFFFFu, 0x41414141});  // name without end
  sStream s(static_cast<const void*>(cut.data()), sInt(cut.size()));
  EXPECT_FALSE(r.Read(s));
}

TEST(TextureRecord, ObjectFileRoundTripWithBitmap) {
  lark_test::BrokerScope scope;
  // Loading creates objects by their class, so both classes are registered before the broker is
  // used.
  scope.AddClass(new sBitmap);
  scope.AddClass(new sTexture);
  sTexture* t = new sTexture;
  sBitmap* b = Pattern(sBF_ARGB4444, 8, 4, 1);
  t->SetBitmap(b);
  // The fields are set by hand because no device texture is created here, and Save writes what
  // they hold.
  t->Width = 8;
  t->Height = 4;
  t->Format = sBF_ARGB4444;
  t->Levels = 1;
  t->SetName("snow");
  Bytes buf(4096);
  sStream w(static_cast<void*>(buf.data()), sInt(buf.size()));
  ASSERT_TRUE(sTheBroker->Save(w, t));
  buf.resize(size_t(w.Pos()));

  sStream r(static_cast<const void*>(buf.data()), sInt(buf.size()));
  sObject* loaded = sTheBroker->Load(r);
  auto* lt = dynamic_cast<sTexture*>(loaded);
  ASSERT_NE(lt, nullptr);
  EXPECT_EQ(std::string(lt->Name), "snow");
  EXPECT_EQ(lt->Format, sBF_ARGB4444);
  ASSERT_NE(lt->Bitmap, nullptr);
  // The loaded texture must have a new bitmap built from the stream, not a pointer to the one
  // still in memory; the pixels are then compared byte by byte.
  EXPECT_NE(lt->Bitmap, b);
  EXPECT_EQ(lt->Bitmap->Format, sBF_ARGB4444);
  EXPECT_EQ(std::memcmp(lt->Bitmap->Pixels, b->Pixels, size_t(b->DataSize)), 0);

  // Copy makes a bitmap of its own.
  sTexture* c = new sTexture;
  c->Copy(lt);
  EXPECT_EQ(std::string(c->Name), "snow");
  EXPECT_EQ(c->Width, 8);
  ASSERT_NE(c->Bitmap, nullptr);
  EXPECT_NE(c->Bitmap, lt->Bitmap);
  EXPECT_EQ(std::memcmp(c->Bitmap->Pixels, b->Pixels, size_t(b->DataSize)), 0);

  // The copy, the loaded texture and the original are each given up separately. The last Release
  // drops the reference that Pattern handed to this test.
  c->Release();
  loaded->Release();
  t->Release();
  b->Release();
}

}  // namespace
