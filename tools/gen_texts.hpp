// Generator of the in-game text file: "gamedata/ingame_polnisch.txt" from data/texts/ingame.txt.
#pragma once

#include <string>

#include "tools/pakfile.hpp"

namespace larkdata {

class DataSet;

// The game's text file (UTF-16 with a byte-order mark, one quoted text a line, ids by their order) from the
// source: one "id text" a line, "#" lines and blank lines skipped. Throws DataError naming the line of a
// mistake (an id out of range or given twice, a quote in a text).
Bytes MakeIngameTexts(const std::string& source);
void IngameTexts(DataSet& ds);

}  // namespace larkdata
