// Generator of the loading pictures ("gfx/ramploadpic/*_pch.raw": 800 x 600 pixels, bytes blue, green, red,
// alpha): mountain scenes with a ski jump, the title and a light panel for the loading text and bar.
#pragma once

#include <string>

#include "tools/pakfile.hpp"

namespace larkdata {

class DataSet;

enum class LoadPicture { MainTitle, MenuToGame, GameToMenu };
// The system fonts the pictures' titles are set in.
extern const char* const kScreenFontBold;
extern const char* const kScreenFontPlain;

Bytes MakeLoadPicture(LoadPicture which, const std::string& boldFont, const std::string& plainFont);
void LoadPictures(DataSet& ds);

}  // namespace larkdata
