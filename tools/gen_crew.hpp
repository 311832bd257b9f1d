// The start crew of the free data set: two skinned crew figures (officials and coaches, two looks each, in
// winter and summer dress) and "gamedata/startcrew.txt", which names them, their looks and their animations.
#pragma once

#include <string>

#include "tools/gen_figure.hpp"

namespace larkdata {
class DataSet;
// A crew figure: the jumper's skeleton with two looks (parts first and first + 1: body, head and cap) and
// the clips standing, waving, clapping and looking up the hill.
FigureSpec CrewFigure(sInt figure, bool summer);
// The crew file's text for the two figures.
std::string StartCrewText();
void StartCrewFiles(DataSet& ds);
}  // namespace larkdata
