/*
 * Turns TrueType glyphs into one texture and one metrics table per font and stores each as an
 * object file. Fonts walks the list from FontFiles and hands each style to MakeBitmapFont, which
 * asks CellCodePoint for the character of every cell, renders it with FreeType, packs the results
 * on shelves and copies their coverage into a bitmap. A cell number goes first through the table
 * of moved letters and then through code page 1250. Rendering and packing finish before the bitmap
 * is created, because its height depends on them.
 */
#include "tools/gen_fonts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

#include "base/_bitmap.hpp"
#include "base/_unifont.hpp"
#include "base/render/texture.hpp"
#include "tools/dataset.hpp"
#include "tools/objfile.hpp"

namespace larkdata {
namespace {

const std::string kFontDir = "/usr/share/fonts/truetype/dejavu/";

// Code page 1250, 0x80-0xFF (0 where the page has no character).
const unsigned kCp1250High[128] = {
    0x20AC, 0,      0x201A, 0,      0x201E, 0x2026, 0x2020, 0x2021, 0,      0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0,      0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// The game's byte of a code: code page 1250, but Z with acute is 175 and Z with dot above 143.
unsigned ByteCodePoint(int code) {
  // These two tests must come before the table, which holds the opposite letters: entry 47 (code
  // 175) is 0x017B and entry 15 (code 143) is 0x0179.
  if (code == 175) return 0x0179;
  if (code == 143) return 0x017B;
  if (code >= 32 && code < 127) return unsigned(code);
  // The table has 128 entries, so a code may be at most 255; CellCodePoint keeps to that with its
  // range check.
  if (code >= 128) return kCp1250High[code - 128];
  return 0;
}

struct Glyph {
  int cell = 0, width = 0, left = 0, advance = 0;
  int texX = 0, texY = 0;
  std::vector<uint8_t> alpha;  // width x line height
};

// Frees the face before the library that owns it. The null checks let MakeBitmapFont throw at any
// stage of its setup without leaking or freeing what was not opened.
struct FreeType {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  ~FreeType() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
};

constexpr int kGap = 3;    // empty texels between cells (the filtered layout reads one texel around a cell)
constexpr int kUnit = 8;   // metric unit: offsets and advances in eighths of a texel

}  // namespace

unsigned CellCodePoint(int cell) {
  // Cells 1-9 and 17-25 hold the Polish letters, whose own codes the font's remap moves there.
  static const int kMoved[32] = {0,   165, 198, 202, 163, 209, 211, 140, 175, 143, 0, 0, 0, 0, 0, 0,
                                 0,   185, 230, 234, 179, 241, 243, 156, 191, 159, 0, 0, 0, 0, 0, 0};
  if (cell < 0 || cell > 255) return 0;
  // Cell 1 maps to code 165 and so to 0x0104; cell 8 maps to 175, which ByteCodePoint turns into
  // 0x0179. A zero entry leaves the cell empty.
  if (cell < 32) return kMoved[cell] ? ByteCodePoint(kMoved[cell]) : 0;
  // Example: cell 165 stays empty because its letter is already drawn in cell 1, which saves
  // texture space.
  for (int from : kMoved)
    if (from && from == cell) return 0;  // never reached: the remap sends the code to its cell
  return ByteCodePoint(cell);
}

const std::vector<FontFile>& FontFiles() {
  static const std::vector<FontFile> list = {
      {"gfx/font/font1_pl_pch.scl", {"DejaVuSans-Bold.ttf", 22}},    // headings and the in-game menu
      {"gfx/font/font2_pl_pch.scl", {"DejaVuSans-Bold.ttf", 18}},
      {"gfx/font/font3_pl_pch.scl", {"DejaVuSans.ttf", 17}},
      {"gfx/font/font4_pl_pch.scl", {"DejaVuSans.ttf", 16}},         // most texts, table cells
      {"gfx/font/font5_pl_pch.scl", {"DejaVuSans.ttf", 14}},
      {"gfx/font/font6_pl_pch.scl", {"DejaVuSans.ttf", 12}},         // small values
      {"gfx/font/font7_pl_pch.scl", {"DejaVuSans-Bold.ttf", 15}},    // the banners' two lines a row
      {"gfx/font/font8_pl_pch.scl", {"DejaVuSans-Bold.ttf", 32}},    // TV inserts on a 1024 x 768 target
      {"gfx/font/font9_pl_pch.scl", {"DejaVuSans.ttf", 26}},
      {"gfx/font/smallofont_pl_pch.scl", {"DejaVuSans.ttf", 15}},    // the menus' widgets
      {"gfx/font/bigofont_pl_pch.scl", {"DejaVuSans-Bold.ttf", 24}},
      {"gfx/font/capsofont_pl_pch.scl", {"DejaVuSans-Bold.ttf", 20}},
      {"gfx/font/fontdebug13_pch.scl", {"DejaVuSansMono.ttf", 13}},  // the performance overlay
      {"gfx/font/fontdebug20_pch.scl", {"DejaVuSansMono-Bold.ttf", 20}},
  };
  return list;
}

std::string FontPath(const FontStyle& style) { return kFontDir + style.file; }

// The styles share few files, so duplicates are dropped: fourteen fonts need four TrueType files,
// listed in order of first use.
std::vector<std::string> FontSources() {
  std::vector<std::string> out;
  for (const FontFile& f : FontFiles())
    if (std::find(out.begin(), out.end(), FontPath(f.style)) == out.end()) out.push_back(FontPath(f.style));
  return out;
}

Bytes MakeBitmapFont(const FontStyle& style, const std::string& fontPath) {
  const std::string path = fontPath.empty() ? FontPath(style) : fontPath;
  FreeType ft;
  if (FT_Init_FreeType(&ft.lib)) throw DataError("FreeType does not start");
  // FreeType calls return 0 on success, so a nonzero result is the failure case here and below.
  if (FT_New_Face(ft.lib, path.c_str(), 0, &ft.face))
    throw DataError("cannot open " + path + " (Debian package fonts-dejavu-core)");
  if (FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(style.pixels))) throw DataError("no size " + std::to_string(style.pixels));
  const FT_Size_Metrics& m = ft.face->size->metrics;
  // Metrics are in 1/64 pixel, and adding 63 before the shift rounds up. The descender is negative
  // below the baseline, hence the sign change. Example: 1000 and -250 give 16 and 4, a line height
  // of 20.
  const int ascent = int((m.ascender + 63) >> 6), descent = int((-m.descender + 63) >> 6);
  const int lineHeight = ascent + descent;

  // Declared before the first object is created, so it outlives the creation of the bitmap and
  // font and the save at the end.
  ObjectBroker broker;
  std::vector<Glyph> glyphs;
  for (int cell = 0; cell < 256; cell++) {
    unsigned cp = CellCodePoint(cell);
    if (!cp) continue;
    FT_UInt index = FT_Get_Char_Index(ft.face, cp);
    // Index 0 is the font's missing-character glyph. Skipping it, or a glyph that fails to load,
    // leaves the cell without an entry instead of drawing a box.
    if (!index || FT_Load_Glyph(ft.face, index, FT_LOAD_RENDER)) continue;
    const FT_GlyphSlot slot = ft.face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    Glyph g;
    g.cell = cell;
    g.width = int(bm.width);
    g.left = slot->bitmap_left;
    // Rounds to the nearest pixel: 610/64 is about 9.5 and becomes 10.
    g.advance = int((slot->advance.x + 32) >> 6);
    if (g.advance <= 0) continue;
    // A space has an empty bitmap but still needs its advance, so it gets a buffer one texel wide.
    g.alpha.assign(size_t(std::max(g.width, 1)) * lineHeight, 0);
    for (int r = 0; r < int(bm.rows); r++) {
      int y = ascent - slot->bitmap_top + r;
      if (y < 0 || y >= lineHeight) continue;
      for (int x = 0; x < g.width; x++) g.alpha[size_t(y) * g.width + x] = bm.buffer[r * bm.pitch + x];
    }
    glyphs.push_back(std::move(g));
  }
  if (glyphs.empty() || std::none_of(glyphs.begin(), glyphs.end(), [](const Glyph& g) { return g.cell == '?'; }))
    throw DataError(path + " has no '?'");

  // Shelves of one line height each, in cell order.
  const int texWidth = lineHeight <= 22 ? 256 : 512;
  int x = kGap, y = kGap;
  for (Glyph& g : glyphs) {
    int w = std::max(g.width, 1);
    // Example with width 256 and line height 22: at x = 240 a glyph 14 wide would need 257, so it
    // starts the next shelf at x = 3, 25 rows lower.
    if (x + w + kGap > texWidth) x = kGap, y += lineHeight + kGap;
    g.texX = x, g.texY = y;
    x += w + kGap;
  }
  // Doubling keeps the height a power of two: a last shelf at y = 103 with line height 22 needs
  // exactly 128.
  int texHeight = 8;
  while (texHeight < y + lineHeight + kGap) texHeight *= 2;

  sBitmap* bitmap = new sBitmap;
  bitmap->Create(sBF_ARGB8888, texWidth, texHeight, 1);
  bitmap->Clear(0x00FFFFFF);  // white, clear: filtering at the edges brings no dark fringe
  sBitmapFont* font = new sBitmapFont;
  for (const Glyph& g : glyphs) {
    for (int row = 0; row < lineHeight; row++)
      for (int col = 0; col < g.width; col++) {
        sU32 a = g.alpha[size_t(row) * g.width + col];
        sU32 px = a << 24 | 0xFFFFFF;
        sU8* p = bitmap->Pixels + size_t(g.texY + row) * bitmap->Pitch + size_t(g.texX + col) * 4;
        // Writes the bytes lowest first (blue, green, red, alpha), whatever the byte order of the
        // machine running the tool.
        for (int k = 0; k < 4; k++) p[k] = sU8(px >> (8 * k));
      }
    sBitmapChar& c = font->Chars[g.cell];
    c.TexX = sU16(g.texX), c.TexY = sU16(g.texY);
    // Offset and advance are scaled by 8, so an advance of 10 texels is stored as 80, while Width
    // stays in whole texels.
    c.XOffset = sS16(g.left * kUnit);
    c.Width = sS16(g.width);
    c.Advance = sS16(g.advance * kUnit);
  }
  sTexture* tex = font->Texture;
  tex->SetBitmap(bitmap);
  tex->Width = texWidth, tex->Height = texHeight, tex->Format = sBF_ARGB8888, tex->Levels = 1;
  bitmap->Release();
  font->TexWidth = sF32(texWidth), font->TexHeight = sF32(texHeight);
  font->LineHeight = lineHeight;
  font->MetricUnit = kUnit;
  font->SetBlend(sBFB_ALPHA | sBFB_FILTERED, 0);
  return SaveObjectFileAndRelease(font);
}

void Fonts(DataSet& ds) {
  const std::vector<FontFile>& files = FontFiles();
  for (size_t i = 0; i < files.size(); i++) {
    // An empty result from SourcePath would make MakeBitmapFont use the style's own path.
    ds.Add(Pack::Main, files[i].name, MakeBitmapFont(files[i].style, ds.SourcePath(FontPath(files[i].style))));
    ds.Progress(int(i + 1), int(files.size()));
  }
}

}  // namespace larkdata
