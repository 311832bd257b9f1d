// larkdata image convert: loads an image by its extension, converts it to a pixel format (with mips when
// asked) and saves it by the output's extension.
#include "tools/imageconvert.hpp"

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/_bitmap.hpp"

namespace {

// Written whole to the standard error by Usage().
constexpr const char* kUsage =
    "usage: larkdata image convert IN OUT [--format NAME] [--mips]\n"
    "  IN  .bmp, .pic or .scl; OUT .bmp, .pic, .scl or .raw\n"
    "  --format  RGB565 ARGB1555 ARGB4444 RGB888 ARGB8888 INDEX8 A8 I8 I16 ABGR8888 ABGR1555\n"
    "            DXT1 DXT3 DXT5 INDEX4 (default: the input's format, or what OUT can hold)\n"
    "  --mips    build every mip level (sizes must be powers of two)\n";

int Usage() {
  std::cerr << kUsage;
  return 2;
}

// Gives exit code 1 for a failed conversion, as against 2 from Usage() for a bad command line, so
// callers can return the result directly.
int Fail(const std::string& text) {
  std::cerr << "image convert: " << text << "\n";
  return 1;
}

std::string LowerExt(const std::string& name) {
  // A shorter name cannot hold a dot and three letters, and substr would be given a wrapped start.
  // "Photo.BMP" gives ".bmp", while "photo.jpeg" gives "jpeg", which matches no known extension.
  if (name.size() < 4) return "";
  std::string e = name.substr(name.size() - 4);
  for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

// Formats a conversion can produce, by name (case-insensitive).
sInt FormatByName(const std::string& name) {
  // Walks the format numbers from RGB565 to INDEX4 and takes the first whose name matches; -1
  // means no match.
  for (sInt f = sBF_RGB565; f <= sBF_INDEX4; f++)
    if (sStrICmp(name.c_str(), sBitmapFormatName(f)) == 0) return f;
  return -1;
}

bool BmpCanHold(sInt f) {
  return f == sBF_ARGB8888 || f == sBF_ABGR8888 || f == sBF_RGB888 || f == sBF_INDEX8 || f == sBF_A8 ||
         f == sBF_I8;
}

// A power of two has a single bit set, so 64 & 63 is 0 while 48 & 47 is 32. The v > 0 test keeps
// out 0, which would pass the bit test.
bool IsPow2(sInt v) { return v > 0 && (v & (v - 1)) == 0; }

std::string Describe(const sBitmap& bm) {
  std::string name = bm.Format == sBF_PACKED ? "PACKED" : sBitmapFormatName(bm.Format);
  return std::to_string(bm.Width) + "x" + std::to_string(bm.Height) + " " + name + ", " +
         std::to_string(bm.MipCount) + (bm.MipCount == 1 ? " level" : " levels");
}

}  // namespace

int ImageConvertMain(int argc, const char* const* argv) {
  std::vector<std::string> positional;
  std::string formatName;
  bool mips = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--format") {
      // The format name must follow as its own argument; when the option is repeated, the last one
      // counts.
      if (i + 1 >= argc) return Usage();
      formatName = argv[++i];
    } else if (a == "--mips") {
      mips = true;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      return Usage();
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) return Usage();
  const std::string in = positional[0], out = positional[1];
  const std::string inExt = LowerExt(in), outExt = LowerExt(out);

  sInt target = -1;
  if (!formatName.empty()) {
    target = FormatByName(formatName);
    // -1 also stands for "no format asked" further down, so an unknown name has to stop here or it
    // would quietly become the default.
    if (target < 0) {
      std::cerr << "image convert: unknown format " << formatName << "\n";
      return Usage();
    }
  }
  if (inExt == ".raw") return Fail(in + ": a .raw dump has no header to read; convert from .bmp, .pic or .scl");
  if (inExt != ".bmp" && inExt != ".pic" && inExt != ".scl")
    return Fail(in + ": unknown input format (use .bmp, .pic or .scl)");
  if (outExt != ".bmp" && outExt != ".pic" && outExt != ".scl" && outExt != ".raw")
    return Fail(out + ": unknown output format (use .bmp, .pic, .scl or .raw)");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(in, ec)) return Fail(in + ": no such file");

  // Object files need the broker; the command may run before any other made one.
  std::unique_ptr<sBroker> broker;
  // Stays empty when a broker already exists. It is declared before the bitmaps, so they are
  // destroyed first.
  if (!sTheBroker) broker = std::make_unique<sBroker>();

  sBitmap src;
  std::string diskName = "$" + in;
  if (!sLoadBitmap(&src, diskName.c_str()) || src.Format == sBF_NONE)
    return Fail(in + ": not a readable image");

  // Without --format the input's format is kept where the output can hold it: a DXT1 .scl stays
  // DXT1 in a .raw but becomes ARGB8888 in a .bmp.
  if (target < 0) {
    target = src.Format;
    if (outExt == ".pic" || (outExt == ".bmp" && !BmpCanHold(target))) target = sBF_ARGB8888;
  }
  if (outExt == ".pic" && target != sBF_ARGB8888) return Fail(out + ": a .pic holds ARGB8888 only");
  if (outExt == ".bmp" && !BmpCanHold(target))
    return Fail(out + std::string(": a .bmp cannot hold ") + sBitmapFormatName(target) +
                " (use ARGB8888, ABGR8888, RGB888, INDEX8, A8 or I8)");

  const sInt w = src.Width, h = src.Height;
  // With --mips, 32 asks for at least as many levels as a 32-bit size can need (2^30 has 31).
  // Without it, the source's levels are kept only while the format stays the same; a change of
  // format gives one level.
  sInt levels = mips ? 32 : (target == src.Format ? src.MipCount : 1);
  if (mips && !(IsPow2(w) && IsPow2(h)))
    return Fail(in + ": mips need sizes that are powers of two, not " + std::to_string(w) + "x" + std::to_string(h));
  // DXT stores blocks of 4 x 4 pixels. The low two bits are the remainder by 4, so a width of 130
  // leaves 2 and is refused.
  if ((target == sBF_DXT1 || target == sBF_DXT3 || target == sBF_DXT5) && ((w & 3) || (h & 3)))
    return Fail(std::string(sBitmapFormatName(target)) + " needs sizes that are multiples of 4");
  if (target == sBF_INDEX4 && (w & 1)) return Fail("INDEX4 needs an even width");
  // At 16 bits a pixel, a width of 3 makes rows of 6 bytes and is refused, while a width of 4
  // makes 8 and passes.
  if (outExt == ".scl" && target != sBF_COMPRESS && target != sBF_PACKED &&
      (w * sBitmapFormatBits(target) / 8) % 4 != 0)
    return Fail(out + ": a bitmap record needs rows of a multiple of 4 bytes; " + std::to_string(w) +
                " pixels of " + sBitmapFormatName(target) + " are not");

  sBitmap converted;
  sBitmap* result = &src;
  // When neither format nor level count changes, the loaded bitmap is saved directly and its
  // pixels do not go through Convert.
  if (target != src.Format || levels != src.MipCount) {
    converted.Create(target, w, h, levels);
    converted.Convert(&src, sBCM_HEXTREE);
    result = &converted;
  }
  if (!result->Save(out.c_str())) return Fail(out + ": could not be written");
  std::cout << in << " (" << Describe(src) << ") -> " << out << " (" << Describe(*result) << ")\n";
  return 0;
}
