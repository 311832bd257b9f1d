// Generator of the free data set's bitmap fonts: a free font (DejaVu, fonts-dejavu-core) rendered with
// FreeType into bitmap-font object files, the Polish letters in the cells the font's remap gives them.
#pragma once

#include <string>
#include <vector>

#include "tools/pakfile.hpp"

namespace larkdata {

struct FontStyle {
  std::string file;      // the font under the system's font folder, e.g. "DejaVuSans-Bold.ttf"
  int pixels = 16;       // em size in pixels
};

struct FontFile {
  std::string name;  // as the game loads it, e.g. "gfx/font/font1_pl_pch.scl"
  FontStyle style;
};

// Every font file of the data set.
const std::vector<FontFile>& FontFiles();

// The code point each of the 256 cells shows (0 for an empty cell): code page 1250 with the game's two
// swapped letters, the Polish letters moved to cells 1-9 and 17-25.
unsigned CellCodePoint(int cell);

// The system's path of a style's font file.
std::string FontPath(const FontStyle& style);
// Every font file the fonts read (the generator's sources).
std::vector<std::string> FontSources();

// The object file of one font ("UFNT" root, its texture, bitmap and material) from the font file at path
// (FontPath of the style when empty). Throws DataError.
Bytes MakeBitmapFont(const FontStyle& style, const std::string& path = "");

class DataSet;
void Fonts(DataSet& ds);

}  // namespace larkdata
