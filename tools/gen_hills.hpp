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
  float edgeDrop = 0;            // the knoll's top lies this far below the take-off edge
  float outrunX = 0;             // where the outrun's flat begins
  float floorY = 0;              // height of the outrun's flat, the valley floor
  HillPoint At(float distance) const;  // the ground at a flown distance (marks interpolated)
  // The prepared hill at x: height and half width (z); before the edge, the ground under the in-run.
  HillPoint Surface(float x) const;
  // Height of the scene's ground at x, z: the hill, its banks, the slopes and the valley around it.
  float Ground(float x, float z) const;
  // How far beside the hill's edge the forest begins at x (metres).
  float ForestEdge(float x) const;
};

// The light of a setting: the direction the light travels (unit), the sun's and the ambient colour.
struct HillLight {
  float dir[3];
  float sun[3];
  float ambient[3];
};
HillLight HillLighting(HillSetting setting);
// Smooth value noise of the plane, about -1..1, features of 1 unit.
float HillNoise(float x, float z, unsigned seed);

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
