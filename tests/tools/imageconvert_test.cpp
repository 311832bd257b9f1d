// larkdata image convert.
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "base/_bitmap.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/log_capture.hpp"
#include "tools/imageconvert.hpp"

namespace {

// Runs the image convert command in-process on files in a scratch folder and judges the results by
// loading them back with the bitmap loader. A small picture is saved as a .bmp, converted between
// file kinds and pixel formats, and compared after both sides are brought to ARGB8888. The last
// test feeds in wrong arguments and unsuitable pictures and checks the exit code and that an error
// was printed.
int Convert(std::initializer_list<std::string> args) {
  std::vector<std::string> all = {"convert"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<const char*> argv;
  // The pointers refer into the strings of the finished list, which therefore must not grow after
  // this point.
  for (const auto& a : all) argv.push_back(a.c_str());
  lark_test::LogCapture quiet;
  return ImageConvertMain(int(argv.size()), argv.data());
}

// An 8 x 8 picture of exact RGB565 colours, two per 4 x 4 block so that DXT keeps them too.
void MakePicture(sBitmap& bm) {
  bm.Create(sBF_ARGB8888, 8, 8, 1);
  // Each channel is either 0 or 255, which survives the trip to 5, 6 or 4 bits and back without
  // rounding.
  const sU32 colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  // Pixels with odd x ^ y are white, the others take one colour per 4 x 4 block. At (5, 1) the xor
  // is 4, so the index is (1 + 0) % 3 = 1, green; at (4, 1) it is 5, so white.
  for (sInt y = 0; y < 8; y++)
    for (sInt x = 0; x < 8; x++)
      reinterpret_cast<sU32*>(bm.Pixels)[y * 8 + x] = colours[((x ^ y) & 1) ? 3 : (x / 4 + y / 4) % 3];
}

// The picture saved as a 24-bit .bmp in the folder; returns its path.
std::string SavePicture(const lark_test::ScratchDir& dir, sBitmap& pic) {
  MakePicture(pic);
  std::string bmp = dir.File("a.bmp");
  lark_test::LogCapture quiet;
  EXPECT_TRUE(pic.Save(bmp.c_str()));
  return bmp;
}

bool Load(sBitmap& bm, const std::string& path) { return sLoadBitmap(&bm, ("$" + path).c_str()); }

// Converts to one common format so that pictures of different formats compare pixel by pixel. The
// target has a single level, so only the full-size image is compared and mip levels are left out.
std::vector<sU32> Argb(sBitmap& bm) {
  sBitmap a;
  a.Create(sBF_ARGB8888, bm.Width, bm.Height, 1);
  a.ToARGB8888(&bm);
  sU32* p = reinterpret_cast<sU32*>(a.Pixels);
  return std::vector<sU32>(p, p + bm.Width * bm.Height);
}

TEST(ImageConvert, BetweenEveryFileKind) {
  lark_test::ScratchDir dir("imgconv");
  sBitmap pic;
  const std::string bmp = SavePicture(dir, pic);
  std::vector<sU32> want = Argb(pic);

  // Each step reads the file written by the one before, so a loss at any stage shows in d.bmp. The
  // steps are ASSERTs because a failed one leaves the next without input.
  ASSERT_EQ(Convert({bmp, dir.File("b.scl")}), 0);
  ASSERT_EQ(Convert({dir.File("b.scl"), dir.File("c.pic")}), 0);
  ASSERT_EQ(Convert({dir.File("c.pic"), dir.File("d.bmp")}), 0);
  ASSERT_EQ(Convert({dir.File("d.bmp"), dir.File("e.raw")}), 0);
  sBitmap back;
  lark_test::LogCapture quiet;
  ASSERT_TRUE(Load(back, dir.File("d.bmp")));
  EXPECT_EQ(Argb(back), want);
  std::ifstream raw(dir.File("e.raw"), std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
  // 8 x 8 pixels of 4 bytes are 256, so the .raw file holds pixels only, with no header.
  EXPECT_EQ(bytes.size(), 256u);
}

TEST(ImageConvert, FormatsAndMips) {
  lark_test::BrokerScope scope;
  lark_test::ScratchDir dir("imgconvfmt");
  sBitmap pic;
  const std::string bmp = SavePicture(dir, pic);
  // The level counts follow from the 8 x 8 size: 8, 4, 2, 1 makes four levels. The DXT formats
  // stop at one 4 x 4 block, which makes two, and INDEX4 stops at 2 x 2, which makes three. One
  // name is in lower case to show that case does not matter.
  struct Case {
    const char* format;
    sInt id, levels;
    bool exact;  // the picture's colours come back unchanged
  } cases[] = {{"RGB565", sBF_RGB565, 4, true},   {"argb4444", sBF_ARGB4444, 4, true}, {"DXT1", sBF_DXT1, 2, true},
               {"DXT5", sBF_DXT5, 2, true},       {"ABGR8888", sBF_ABGR8888, 4, true}, {"I8", sBF_I8, 4, false},
               {"INDEX8", sBF_INDEX8, 4, true},   {"INDEX4", sBF_INDEX4, 3, false}};
  for (const Case& c : cases) {
    // The format is part of the file name, so the RGB565 result is still there for the step after
    // the loop.
    std::string out = dir.File(std::string("t_") + c.format + ".scl");
    ASSERT_EQ(Convert({bmp, out, "--format", c.format, "--mips"}), 0) << c.format;
    sBitmap bm;
    lark_test::LogCapture quiet;
    ASSERT_TRUE(Load(bm, out)) << c.format;
    EXPECT_EQ(bm.Format, c.id);
    EXPECT_EQ(bm.MipCount, c.levels) << c.format;
    if (c.exact) {
      EXPECT_EQ(Argb(bm), Argb(pic)) << c.format;
    }
  }
  // Back to a .bmp, which cannot hold RGB565: it becomes ARGB8888 on its way.
  ASSERT_EQ(Convert({dir.File("t_RGB565.scl"), dir.File("back.bmp")}), 0);
  sBitmap back;
  lark_test::LogCapture quiet;
  ASSERT_TRUE(Load(back, dir.File("back.bmp")));
  EXPECT_EQ(Argb(back), Argb(pic));
}

TEST(ImageConvert, ClearErrors) {
  lark_test::ScratchDir dir("imgconverr");
  sBitmap odd;
  // 3 x 2 breaks several rules at once: it is no power of two, no multiple of 4, and an RGB565 row
  // takes 6 bytes, which is not a whole number of 32-bit words.
  odd.Create(sBF_ARGB8888, 3, 2, 1);
  odd.Clear(0xFF808080);
  std::string bmp = dir.File("odd.bmp");
  {
    lark_test::LogCapture quiet;
    ASSERT_TRUE(odd.Save(bmp.c_str()));
  }
  // Code 2 stands for a wrong command line and code 1 for a well-formed command whose files or
  // formats cannot be handled.
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{}, 2},
      {{bmp}, 2},
      {{bmp, dir.File("x.scl"), "--format"}, 2},
      {{bmp, dir.File("x.scl"), "--format", "RGB999"}, 2},
      {{bmp, dir.File("x.scl"), "--bogus"}, 2},
      {{dir.File("missing.bmp"), dir.File("x.scl")}, 1},
      {{dir.File("x.raw"), dir.File("x.scl")}, 1},
      {{dir.File("x.png"), dir.File("x.scl")}, 1},
      {{bmp, dir.File("x.png")}, 1},
      {{bmp, dir.File("x.scl"), "--mips"}, 1},               // 3 x 2
      {{bmp, dir.File("x.scl"), "--format", "DXT1"}, 1},     // not multiples of 4
      {{bmp, dir.File("x.scl"), "--format", "RGB565"}, 1},   // rows of 6 bytes cannot be read back
      {{bmp, dir.File("x.pic"), "--format", "RGB565"}, 1},
      {{bmp, dir.File("x.bmp"), "--format", "DXT5"}, 1},
      {{bmp, dir.File("no/such/folder/x.bmp")}, 1},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"convert"};
    for (const auto& a : c.args) argv.push_back(a.c_str());
    lark_test::LogCapture quiet;
    // Takes what the command prints to the process's stderr; it must be collected before the next
    // round starts a new capture.
    testing::internal::CaptureStderr();
    int code = ImageConvertMain(int(argv.size()), argv.data());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.code) << (c.args.empty() ? "" : c.args.back());
    // No failure may be silent, whichever code it returns.
    EXPECT_FALSE(err.empty());
  }
  // The counter-check: the same odd picture converts without options, so the failures above come
  // from the options and not from the source.
  ASSERT_EQ(Convert({bmp, dir.File("ok.scl")}), 0);  // ARGB8888 rows of 12 bytes are fine
}

}  // namespace
