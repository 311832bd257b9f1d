// The hills of the game's hill table: profile, distance marks and level data file of each.
#pragma once

#include <string>
#include <vector>

#include "tools/dataset.hpp"

namespace larkdata {

struct HillPoint {
  float x, y, z;  // along the hill (0 at the take-off edge), height, half width
};

enum class HillSetting { Day, Night, Summer };

struct HillSpec {
  std::string name;  // base name of the level files, "lahti_n_130"
  float k = 0;       // K point, metres along the landing slope
  float size = 0;    // hill size, metres along the landing slope
  float inrun = 0;   // in-run length, metres
  float speed = 0;   // take-off speed, km/h
  HillSetting setting = HillSetting::Day;
};

struct HillShape {
  std::vector<HillPoint> profile;
  std::vector<HillPoint> marks;  // one metre apart along the landing slope; the second is distance 0
  float tableLength = 0;         // the take-off table runs from x = -tableLength to 0
  float tableAngle = 0;          // radians, downhill
  float landingAngle = 0;        // radians at the K point, downhill
  float startX = 0;              // the start bar's x
  HillPoint At(float distance) const;  // the ground at a flown distance (marks interpolated)
};

// The shape of a hill from its K point, hill size, in-run length and take-off speed, after the usual
// construction of real hills: in-run with its curve into the take-off table, a knoll that bends into the
// landing slope, the straight part to the K point, the curve from the hill size into the outrun.
HillShape MakeHillShape(const HillSpec& spec);
// The level data file ("gfx/level/<name>_data.exp") of a hill.
Bytes HillLevelData(const HillSpec& spec);
// The 41 hills of the game's hill table, from data/career/hills.txt and the table's names.
std::vector<HillSpec> HillTable(const DataSet& ds);

// The scene model ("gfx/level/<name>_<pcl|pch|ps2>.fin", a part table) of a hill.
Bytes HillScene(const HillSpec& spec);

void HillLevels(DataSet& ds);

}  // namespace larkdata
