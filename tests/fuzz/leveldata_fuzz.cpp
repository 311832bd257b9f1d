// libFuzzer target: a hill's level data file (sLevelData::ReadData), then every query the game makes of it.
// fuzz-options: -max_len=65536
#include <cstdint>
#include <vector>

#include "game/loadsave.hpp"
#include "game/physic.hpp"
#include "tests/fuzz/fuzz.hpp"

namespace {

// Reads arbitrary bytes into one long-lived sLevelData, then runs ground queries through a fresh
// sPHYSIC and walks the objects and camera paths. The seed side assembles a file word by word,
// lowest byte first.
void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

extern "C" void LarkFuzzSeeds() {
  for (const lark_fuzz::DataFile& f : lark_fuzz::DataSetFiles({"_data.exp"})) lark_fuzz::Seed(f.name, f.bytes);
  // a small version-29 file with two profile points and one empty camera path
  std::vector<uint8_t> b;
  PutU32(b, 29);
  PutU32(b, 'h');
  PutU32(b, 0);
  PutU32(b, 0);
  PutU32(b, 2);
  // Words 0 to 2 are zero and words 3 to 5 are 1.0f, giving the points (0,0,0) and (1,1,1).
  for (int i = 0; i < 6; i++) PutU32(b, 0x3F800000u * (i > 2));
  PutU32(b, 0);
  PutU32(b, 1);
  for (int i = 0; i < 31 + 11 + 10 + 1 + 2 + 3 + 1 + 1 + 2 + 1 + 3 + 20 + 1 + 1; i++) PutU32(b, 0);
  PutU32(b, 1);
  for (int i = 0; i < 12; i++) PutU32(b, i == 0 ? 2 : 0);
  PutU32(b, 0xDEADBEEF);
  lark_fuzz::Seed("small", b);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Kept for the whole run, so each read meets whatever the previous input left.
  static sLevelData* level = new sLevelData;
  // A failed read that still leaves profile points goes on to the queries.
  if (!level->ReadData(data, sInt(size)) && level->ProfileCount == 0) return 0;
  sPHYSIC phys;
  phys.Level = level;
  phys.Init();
  for (sInt i = 0; i < level->ProfileCount; i += 7) {
    sVec3 p = level->Profile[i];
    // Moves the query half a unit off the stored point.
    p.x += 0.5f;
    phys.GroundClearance(p);
    phys.GroundHeight(p, true);
    phys.GroundLateral(p);
    phys.PlaceOnGround(i % 3, p);
    phys.GetProfilePos();
  }
  for (sInt k = 0; k < 3; k++) {
    sInt at = 0;
    while (level->FindNextObject(sU32(k), at)) {
    }
    // The search position is shared by both walks and must restart at zero.
    at = 0;
    while (sCameraPath* path = level->FindNextPath(sU32(k), at)) {
      sVec3 pos = {0, 0, 0}, extra;
      sMatrix3 rot;
      for (sF32 t : {0.0f, 0.5f, 1.0f}) {
        path->Update(t);
        path->GetTransform(pos, rot, &extra);
      }
    }
  }
  return 0;
}
