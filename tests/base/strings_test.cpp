// Strings and the formatting engine, both widths.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/_types.hpp"

namespace {

// Checks the formatting engine, the string and path helpers and a few integer and memory helpers
// against fixed results. Each EXPECT_FORMAT case goes through both widths with the same arguments:
// W widens the format, N narrows the 16-bit output, and both must give the same text and the same
// result. The sU8 cast in W keeps a char above 0x7F from becoming a large 16-bit unit.
std::u16string W(const char* s) {
  std::u16string r;
  for (; *s; s++) r += char16_t(sU8(*s));
  return r;
}

std::string N(const char16_t* s) {
  std::string r;
  for (; *s; s++) r += char(*s);
  return r;
}

// Runs one format through both engines and checks text and result.
#define EXPECT_FORMAT(expected, ok, size, fmt, ...)                                     \
  do {                                                                                  \
    char b8[64];                                                                        \
    char16_t b16[64];                                                                   \
    std::u16string wfmt = W(fmt);                                                       \
    EXPECT_EQ(sSPrintF(b8, size, fmt, ##__VA_ARGS__), ok) << fmt;                       \
    EXPECT_EQ(std::string(b8), expected) << fmt;                                        \
    EXPECT_EQ(sSPrintFW(b16, size, wfmt.c_str(), ##__VA_ARGS__), ok) << fmt;            \
    EXPECT_EQ(N(b16), expected) << fmt << " (16-bit)";                                  \
  } while (0)

TEST(Format, ConversionsBothWidths) {
  EXPECT_FORMAT("-0042", true, 64, "%05d", -42);
  EXPECT_FORMAT("0007", true, 64, "%04d", 7);
  EXPECT_FORMAT("00ff", true, 64, "%04x", 255);
  EXPECT_FORMAT("00001a2b", true, 64, "%08x", 6699);
  EXPECT_FORMAT("ffffffff", true, 64, "%x", -1);
  EXPECT_FORMAT("-2147483648", true, 64, "%d", INT32_MIN);
  EXPECT_FORMAT("  -7|", true, 64, "%4i|", -7);
  EXPECT_FORMAT("-7  |", true, 64, "%-4d|", -7);
  // Without a precision the engine writes four decimals, not the six of the C library.
  EXPECT_FORMAT("1.5000", true, 64, "%f", 1.5);
  EXPECT_FORMAT("0.5000", true, 64, "%f", 0.5);
  EXPECT_FORMAT("-0.00", true, 64, "%.2f", -0.004);
  // A half is rounded up: 2.5 gives 3 here, where the usual C library gives 2.
  EXPECT_FORMAT("3", true, 64, "%1.0f", 2.5);
  EXPECT_FORMAT("2.3", true, 64, "%3.1f", 2.25);
  EXPECT_FORMAT("-01.50", true, 64, "%06.2f", -1.5);
  EXPECT_FORMAT("#NAN", true, 64, "%f", std::nan(""));
  EXPECT_FORMAT("%", true, 64, "%%");
  // %u is not a conversion here: the letter is copied and no argument is taken, so the 7 goes to
  // %d.
  EXPECT_FORMAT("u7", true, 64, "%u%d", 7);
  EXPECT_FORMAT("X|l|e", true, 64, "%X|%l|%e");
  EXPECT_FORMAT("<A>", true, 64, "<%c>", 'A');
  EXPECT_FORMAT("[  Z]", true, 64, "[%3c]", 'Z');
  // Size handling: the output is cut and the result is false once the buffer is full.
  EXPECT_FORMAT("-12", false, 4, "%d", -12345);
  // Three characters and the terminator fill the 4 places, and a full buffer already counts as
  // false though nothing was cut.
  EXPECT_FORMAT("abc", false, 4, "abc");
  EXPECT_FORMAT("ab", true, 4, "ab");
  EXPECT_FORMAT("", false, 1, "x");
}

TEST(Format, Strings) {
  char b[32];
  EXPECT_TRUE(sSPrintF(b, 32, "[%s]", "hi"));
  EXPECT_STREQ(b, "[hi]");
  EXPECT_TRUE(sSPrintF(b, 32, "[%s]", static_cast<const char*>(nullptr)));
  EXPECT_STREQ(b, "[]");
  // A precision has no effect on %s, so "long" comes out whole.
  EXPECT_TRUE(sSPrintF(b, 32, "[%-5s][%5s][%.1s]", "ab", "cd", "long"));
  EXPECT_STREQ(b, "[ab   ][   cd][long]");
  char16_t w[32];
  EXPECT_TRUE(sSPrintFW(w, 32, u"%s=%d", u"\u0105x", 3));
  EXPECT_EQ(std::u16string(w), u"\u0105x=3");
}

TEST(Format, SizeZeroWritesNothing) {
  char b[4] = {'q', 'q', 'q', 0};
  EXPECT_FALSE(sSPrintF(b, 0, "abc"));
  EXPECT_EQ(b[0], 'q');
}

TEST(Strings, CopyCatCompare) {
  char b[5];
  sStrCopy(b, "ab", 5);
  // The size is that of the whole buffer, not of the space left: 5 leaves room for "ab", "xy" and
  // the terminator.
  sStrCat(b, "xyz", 5);
  EXPECT_STREQ(b, "abxy");
  sStrCopy(b, "toolong", 5);
  EXPECT_STREQ(b, "tool");
  EXPECT_EQ(sStrICmp("abc", "ABD"), -1);
  EXPECT_EQ(sStrICmp("abc", "ABC"), 0);
  EXPECT_EQ(sStrCmp("abc", "ABC"), 1);
  EXPECT_EQ(sStrCmp("\x80", "a"), -1);  // signed bytes
  EXPECT_EQ(sStrFind("hello", "ll"), 2);
  EXPECT_EQ(sStrFind("hello", ""), 0);
  EXPECT_EQ(sStrFind("he", "hello"), -1);
  EXPECT_EQ(sStrFind("hello", "lo!"), -1);
  EXPECT_EQ(sPathCmp(u"gfx\\a.scl", u"GFX/A.SCL"), 0);
  EXPECT_EQ(sPathCmp(u"Gfx\\Font", u"gfx/font"), 0);
  EXPECT_EQ(sWStrCmp(u"\xffff", u"a"), 1);  // unsigned units
  char16_t w[4];
  sWStrCopy(w, u"abcdef", 4);
  EXPECT_EQ(std::u16string(w), u"abc");
  char n[8];
  sWStrToStr(n, u"a\u0142b\u0100c", 8);  // stops at the unit whose low byte is 0
  // U+0142 is cut to its low byte 0x42, the letter B; U+0100 has the low byte 0 and so ends the
  // text.
  EXPECT_STREQ(n, "aBb");
  sStrToWStr(w, "\xe9z", 4);
  EXPECT_EQ(std::u16string(w), u"\u00e9z");
}

TEST(Strings, WStrToInt) {
  const char16_t* t = u"-17;";
  // The call moves the pointer past the number; in the next case no digit is found, so it stays
  // where it was.
  EXPECT_EQ(sWStrToInt(t), -17);
  EXPECT_EQ(*t, u';');
  const char16_t* x = u"x12";
  EXPECT_EQ(sWStrToInt(x), 0);
  EXPECT_EQ(*x, u'x');
  const char16_t* m = u"-x";
  EXPECT_EQ(sWStrToInt(m), 0);
}

TEST(Helpers, IntegersAndMemory) {
  // The upper bound comes before the lower one.
  EXPECT_EQ(sClamp(5, 3, 1), 3);
  EXPECT_EQ(sClamp(-5, 3, 1), 1);
  EXPECT_EQ(sClamp(2, 3, 1), 2);
  EXPECT_EQ(sAlignUp(13, 8), 16);
  EXPECT_EQ(sNextPow2(100, 16), 128);
  // The second argument is the smallest result allowed, so 8 gives 16.
  EXPECT_EQ(sNextPow2(8, 16), 16);
  EXPECT_TRUE(std::isnan(sMaxF(1.0f, NAN)));  // unordered gives the second
  EXPECT_EQ(sMaxF(2.0f, 1.0f), 2.0f);
  sU8 a[3] = {1, 2, 0x80}, b[3] = {1, 2, 0x7f};
  // Bytes compare unsigned: 0x80 is above 0x7F.
  EXPECT_EQ(sMemCmp(a, b, 3), 1);
  EXPECT_EQ(sMemCmp(a, b, 0), 0);
  sU32 words[3] = {0, 0, 9};
  sMemFill32(words, 0xdeadbeef, 2);
  EXPECT_EQ(words[1], 0xdeadbeefu);
  EXPECT_EQ(words[2], 9u);
  sU32 before = sNewDelCount;
  void* p = sAlignedAlloc(100, 64);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
  sAlignedFree(p);
  // The allocation and the release each add one, so the counter does not show how many blocks are
  // live.
  EXPECT_EQ(sNewDelCount, before + 2);
}

}  // namespace
