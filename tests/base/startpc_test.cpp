// Processor features from CPUID register values, the GDI font table and the memory card.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/_startpc.hpp"
#include "compat/win32/files.hpp"
#include "tests/support/log_capture.hpp"

namespace {

// Checks processor detection, the shared GDI font table and the memory card file. The detector
// takes plain functions, so each case is copied into gCpu, from which FakeCpuid and FakeSse
// answer. Font tests start with FontTableInit and compare the number of live GDI fonts with what
// the descriptors share. Memory card tests work in a scratch directory, because the card is looked
// up in the current directory.
struct FakeCpu {
  sU32 maxLeaf;
  const char* vendor;  // 12 letters
  sU32 edx1;
  // edxExt counts only when this is at least 0x80000001; the last case stops one short, and its
  // bit 31 has no effect.
  sU32 maxExt;
  sU32 edxExt;
  bool sseRuns;
};
FakeCpu gCpu;

void FakeCpuid(sU32 leaf, sU32 r[4]) {
  r[0] = r[1] = r[2] = r[3] = 0;
  // Packs four letters with the first in the low byte, as CPUID gives them: "Genu" becomes
  // 0x756E6547. The sU8 casts keep a negative char from filling the upper bytes.
  auto word = [](const char* s) {
    return sU32(sU8(s[0])) | sU32(sU8(s[1])) << 8 | sU32(sU8(s[2])) << 16 | sU32(sU8(s[3])) << 24;
  };
  if (leaf == 0) {
    r[0] = gCpu.maxLeaf;
    r[1] = word(gCpu.vendor);
    // The vendor text comes in the order EBX, EDX, ECX, so its middle four letters go to r[3] and
    // the last four to r[2].
    r[3] = word(gCpu.vendor + 4);
    r[2] = word(gCpu.vendor + 8);
  } else if (leaf == 1) {
    r[3] = gCpu.edx1;
  } else if (leaf == 0x80000000u) {
    r[0] = gCpu.maxExt;
  } else if (leaf == 0x80000001u) {
    r[3] = gCpu.edxExt;
  }
}

sBool FakeSse() { return gCpu.sseRuns; }

// Unsigned, because bit 31 is used too and does not fit a signed int.
constexpr sU32 B(int n) { return 1u << n; }

TEST(Cpu, FeatureWordFromRegisters) {
  const char* intel = "GenuineIntel";
  const char* amd = "AuthenticAMD";
  struct Case {
    FakeCpu cpu;
    sU32 word;
  } cases[] = {
      {{0, intel, ~0u, 0x80000008u, ~0u, true}, 0},  // no standard leaves: nothing
      {{1, intel, B(4) | B(15) | B(23), 0, 0, true}, sCPU_RDTSC | sCPU_CMOVE | sCPU_MMX},
      {{1, intel, B(25), 0, 0, true}, sCPU_SSE | sCPU_MMX2},
      {{1, intel, B(25) | B(26), 0, 0, true}, sCPU_SSE | sCPU_SSE2 | sCPU_MMX2},
      // the system does not save SSE state: MMX2 stays
      {{1, intel, B(25) | B(26), 0, 0, false}, sCPU_MMX2},
      // extended bits from another vendor: only 3DNOW
      {{1, intel, 0, 0x80000001u, B(31) | B(30) | B(22), true}, sCPU_3DNOW},
      {{1, amd, 0, 0x80000001u, B(31) | B(30) | B(22), true}, sCPU_3DNOW | sCPU_3DNOW2 | sCPU_MMX2},
      // extended leaf 0x80000001 not reported
      {{1, amd, B(23), 0x80000000u, B(31), true}, sCPU_MMX},
  };
  for (const Case& c : cases) {
    gCpu = c.cpu;
    EXPECT_EQ(sDetectCPUWith(FakeCpuid, FakeSse), c.word) << c.cpu.vendor << " " << std::hex << c.cpu.edx1;
  }
}

TEST(Cpu, ThisMachineHasTheBasicsOfX86_64) {
#if defined(__x86_64__)
  sDetectCPU();
  EXPECT_EQ(GetCpuFeatures() & (sCPU_SSE | sCPU_SSE2 | sCPU_MMX), sCPU_SSE | sCPU_SSE2 | sCPU_MMX);
#endif
}

TEST(Fonts, EqualDescriptorsShareOneFont) {
  lark_test::LogCapture log;
  int before = lark_win32::LiveFontCount();
  FontTableInit();
  // The table makes one font of its own on start, which is why the later counts are one higher
  // than the descriptors suggest.
  EXPECT_EQ(lark_win32::LiveFontCount(), before + 1);

  sFontDesc a, b, c;
  a.Face = b.Face = c.Face = "verdana";
  a.Height = b.Height = c.Height = 20;
  b.Flags = sFONT_BOLD;  // weight does not count for sharing
  // A full turn is 0x10000, so this gives 0x4000 * 3600 / 0x10000 = 900 tenths of a degree.
  c.Angle = 0x4000;
  a.Create();
  b.Create();
  c.Create();
  EXPECT_EQ(a.Font, b.Font);
  EXPECT_NE(a.Font, c.Font);
  // Three descriptors add two fonts since a and b share one, while the table count is 4: one for
  // its own font and one for each descriptor.
  EXPECT_EQ(lark_win32::LiveFontCount(), before + 3);
  EXPECT_EQ(sFontTableCount(), 4);

  const LOGFONTA* lf = lark_win32::FontDescription(c.Font);
  ASSERT_NE(lf, nullptr);
  EXPECT_EQ(lf->lfHeight, -20);
  EXPECT_EQ(lf->lfEscapement, 900);  // a quarter turn in tenths of degrees
  EXPECT_STREQ(lf->lfFaceName, "verdana");

  // Kept aside because Release clears a.Font, while the shared font must live until b lets go of
  // it too.
  HFONT shared = a.Font;
  a.Release();
  EXPECT_EQ(a.Font, nullptr);
  EXPECT_NE(lark_win32::FontDescription(shared), nullptr);
  b.Release();
  EXPECT_EQ(lark_win32::FontDescription(shared), nullptr);
  a.Release();  // no font: ignored

  FontTableExit();
  EXPECT_EQ(log.Text(), "1 forgotten Fonts!");
  // c still held its font, the one in the message. Release works after the table has closed, and
  // the live count is then back where it began.
  c.Release();
  EXPECT_EQ(lark_win32::LiveFontCount(), before);
}

TEST(Fonts, DescriptionOfTheGdiFont) {
  FontTableInit();
  sFontDesc d;
  d.Face = "a face name that is longer than thirty-one characters";
  d.Width = 7;
  d.Angle = 0x18000;  // only the low 16 bits count: half a turn
  d.Flags = sFONT_ITALIC | sFONT_BOLD;
  d.Create();
  const LOGFONTA* lf = lark_win32::FontDescription(d.Font);
  ASSERT_NE(lf, nullptr);
  EXPECT_EQ(lf->lfWidth, 7);
  EXPECT_EQ(lf->lfEscapement, 1800);
  EXPECT_EQ(lf->lfOrientation, 1800);
  EXPECT_EQ(lf->lfWeight, 700);
  EXPECT_EQ(lf->lfItalic, 1);
  EXPECT_EQ(lf->lfQuality, ANTIALIASED_QUALITY);
  EXPECT_EQ(lf->lfOutPrecision, OUT_TT_PRECIS);
  EXPECT_EQ(std::string(lf->lfFaceName), std::string(d.Face).substr(0, 31));
  d.Release();
  FontTableExit();
}

TEST(Fonts, ReleasingAnUnknownDescriptorIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        FontTableInit();
        LOGFONTA lf = {};
        sFontDesc d;
        d.Font = CreateFontIndirectA(&lf);  // a font the table never saw
        d.Release();
      },
      ::testing::ExitedWithCode(1), "Assertion");
}

}  // namespace

// ---- memory card ----

namespace {

class Memcard : public ::testing::Test {
 protected:
  lark_test::ScratchDir dir{"memcard"};
  // Read when the fixture is built, before SetUp changes the directory. TearDown goes back there
  // before dir is destroyed, since Windows does not delete a directory that is in use as the
  // current one.
  std::filesystem::path previous = std::filesystem::current_path();
  void SetUp() override { std::filesystem::current_path(dir.Path()); }
  void TearDown() override {
    lark_win32::SetWriteFileHook({});
    std::filesystem::current_path(previous);
  }
  static std::string Contents() {
    std::ifstream f("memcard.raw", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
};

TEST_F(Memcard, MissingCardReadsAsNoFile) {
  sU8 buf[16];
  sInt read = 99;
  EXPECT_EQ(sMemcardLoad(buf, sizeof buf, &read), sMEMCARD_NOFILE);
  EXPECT_EQ(read, 0);
}

TEST_F(Memcard, WriteThenReadBack) {
  sU8 image[256];
  for (int i = 0; i < 256; i++) image[i] = sU8(i * 7);
  EXPECT_EQ(sMemcardSave(image, sizeof image, 1, 2, 3), sMEMCARD_OK);
  sU8 back[256] = {};
  sInt read = 0;
  EXPECT_EQ(sMemcardLoad(back, sizeof back, &read), sMEMCARD_OK);
  EXPECT_EQ(read, 256);
  EXPECT_EQ(std::memcmp(image, back, sizeof image), 0);
  EXPECT_EQ(sMemcardLoad(back, 16), sMEMCARD_OK);  // reading less than the file holds is fine
}

TEST_F(Memcard, AShortCardIsReportedByItsCount) {
  std::ofstream("memcard.raw", std::ios::binary) << "abcd";
  sU8 buf[8];
  // Filled with 0xEE to show that the load clears the rest of the buffer. The result is still
  // sMEMCARD_OK, so a caller finds a short card only through the count.
  std::memset(buf, 0xEE, sizeof buf);
  sInt read = 0;
  EXPECT_EQ(sMemcardLoad(buf, sizeof buf, &read), sMEMCARD_OK);
  EXPECT_EQ(read, 4);
  const sU8 expected[8] = {'a', 'b', 'c', 'd', 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(buf, expected, 8), 0);
}

TEST_F(Memcard, AFailedWriteKeepsThePreviousCard) {
  const char old[] = "previous card";
  ASSERT_EQ(sMemcardSave(old, sizeof old - 1, 0, 0, 0), sMEMCARD_OK);
  lark_win32::SetWriteFileHook([](DWORD) { return false; });
  const char fresh[] = "new card that will not fit";
  EXPECT_EQ(sMemcardSave(fresh, sizeof fresh - 1, 0, 0, 0), sMEMCARD_READFAIL);
  lark_win32::SetWriteFileHook({});
  EXPECT_EQ(Contents(), "previous card");
  // One directory entry is left, the card itself, so the failed save has not left a partly written
  // file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 1);
}

}  // namespace
