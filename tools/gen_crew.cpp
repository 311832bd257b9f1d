// The start crew: two crew figures built by the skinned-figure builder and the crew file that sets them up.
#include "tools/gen_crew.hpp"

#include <cstdio>

#include "tools/dataset.hpp"

namespace larkdata {
namespace {

namespace jb = jumper_bone;

// The figures' model names (the game appends "_pch.fin" or "_pch_sommer.fin") and their first part id.
struct CrewKind {
  const char* name;
  // Each figure takes two consecutive part ids, firstPart and firstPart + 1, so the entries must
  // stay at least two apart.
  sU32 firstPart;
  // Indexed by look. Summer coats are derived from these in CrewFigure; the caps keep their colour
  // in both seasons.
  sU32 coats[2], caps[2];  // winter colours of the two looks
};
const CrewKind kCrew[2] = {
    {"gfx/game/startcrew_official", 0x1401, {0xFFC02828, 0xFF1E3C8C}, {0xFFF0F0F0, 0xFFD8C020}},
    {"gfx/game/startcrew_coach", 0x1403, {0xFF2A2A2E, 0xFF1F7A48}, {0xFF2A2A2E, 0xFFE06A1A}},
};

// Clip order on the time line, with the chance (of 1000) the crew file gives each.
enum Clip { Stand, Wave, Clap, LookUp, ClipCount };
// Indexed by Clip; 0 marks the default animation.
const sInt kChance[ClipCount] = {0, 300, 200, 250};

// Builds a pose in radians. A larger left or right swings that arm further up about x and tilts it
// about z, mirrored between the sides. Bones not set here stay at zero, and bones must exceed
// every index used.
FigurePose Pose(size_t bones, float left, float right, float bend, float headYaw = 0, float headPitch = 0) {
  FigurePose p;
  p.angles.assign(bones, {0, 0, 0});
  p.angles[size_t(sInt(jb::LeftArm) + jb::Shoulder)] = {-left, 0, -0.2f * left};
  p.angles[size_t(sInt(jb::RightArm) + jb::Shoulder)] = {-right, 0, 0.2f * right};
  p.angles[size_t(sInt(jb::LeftArm) + jb::Elbow)][0] = -bend;
  p.angles[size_t(sInt(jb::RightArm) + jb::Elbow)][0] = -bend;
  p.angles[size_t(jb::Head)] = {headPitch, headYaw, 0};
  return p;
}

// Keys must be in ascending frame order, since the sampler walks forward until the next key lies
// past the wanted frame. The last frame counts too: 40 frames fill 41 samples.
FigureClip MakeClip(sInt id, sInt frames, std::vector<std::pair<sInt, FigurePose>> keys) {
  FigureClip c;
  c.id = id;
  c.frames = frames;
  c.keys = std::move(keys);
  return c;
}

}  // namespace

// The figure must be 0 or 1. Summer changes just the coat colour, by setting bits in each channel:
// 0xFFC02828 becomes 0xFFF83838.
FigureSpec CrewFigure(sInt figure, bool summer) {
  const CrewKind& kind = kCrew[figure];
  const FigureSpec jumper = JumperFigure();
  FigureSpec s;
  s.bones = jumper.bones;
  // Rotations are written for these bones alone, so a posed bone missing here would not move.
  s.animatedRotations = jumper.animatedRotations;
  s.lightSelection = 0x80000001;
  for (int look = 0; look < 2; look++) {
    // Summer dress is lighter.
    const sU32 coat = summer ? kind.coats[look] | 0x00383838 : kind.coats[look];
    s.materials.push_back({0, FigureTexture::Suit, coat, 0xFFE8E8E8, 64});
    s.materials.push_back({0, FigureTexture::Plain, kind.caps[look], 0, 8});
  }
  // Pushed after both looks, so the shared face is material 4; suits are 0 and 2, caps 1 and 3.
  // The parts below rely on this order.
  s.materials.push_back({0, FigureTexture::Face, 0xFFE8B896, 0xFF6A4A30, 64});
  for (sU32 look = 0; look < 2; look++) {
    const sU32 id = kind.firstPart + look;
    // The three parts of a look share one id, which the crew file's object line names.
    s.parts.push_back({id, FigureShape::CrowdBody, sInt(2 * look)});
    s.parts.push_back({id, FigureShape::Head, 4});
    s.parts.push_back({id, FigureShape::HelmetRound, sInt(2 * look + 1)});
  }
  const size_t b = s.bones.size();
  const FigurePose rest = Pose(b, 0.1f, 0.1f, 0.3f);
  // Clips must be added in the order of Clip, because StartCrewText pairs them with kChance by
  // index. Each begins and ends at rest, so they join without a jump.
  s.clips.push_back(MakeClip(0xA000, 40, {{0, rest}, {20, Pose(b, 0.15f, 0.12f, 0.35f, 0.2f)}, {40, rest}}));
  // A signal to the jumper: the right arm up, swinging.
  const FigurePose up = Pose(b, 0.1f, 2.7f, 0.4f, -0.3f), over = Pose(b, 0.1f, 2.3f, 0.9f, -0.3f);
  s.clips.push_back(MakeClip(0xA001, 32, {{0, rest}, {8, up}, {16, over}, {24, up}, {32, rest}}));
  const FigurePose hands = Pose(b, 0.9f, 0.9f, 1.9f), apart = Pose(b, 0.8f, 0.8f, 1.4f);
  s.clips.push_back(MakeClip(0xA002, 24, {{0, rest}, {6, apart}, {10, hands}, {14, apart}, {18, hands}, {24, rest}}));
  const FigurePose look = Pose(b, 0.1f, 0.1f, 0.3f, 0.9f, -0.35f);
  // Two equal keys hold the look from frame 12 to 28.
  s.clips.push_back(MakeClip(0xA003, 40, {{0, rest}, {12, look}, {28, look}, {40, rest}}));
  return s;
}

std::string StartCrewText() {
  std::string out =
      "# The start crew: the models (\"file\"), the looks of a model (\"object\" model look) and the animations\n"
      "# (\"anim\" number object chance start end; chance of 1000, 0 = the default; times in frames).\n";
  char line[160];
  for (const CrewKind& k : kCrew) {
    std::snprintf(line, sizeof(line), "file \"%s\" ;\n", k.name);
    out += line;
  }
  for (sInt model = 0; model < 2; model++)
    for (sU32 look = 0; look < 2; look++) {
      std::snprintf(line, sizeof(line), "object %d %u ;\n", model, unsigned(kCrew[model].firstPart + look));
      out += line;
    }
  sInt total = 0;
  sInt number = 0;
  for (sInt model = 0; model < 2; model++) {
    const FigureSpec spec = CrewFigure(model, false);
    // Dress does not affect timing, so the winter figure serves both. Starts are rounded up to
    // even frames: 0, 42, 76 and 102.
    const std::vector<sInt> starts = FigureClipStarts(spec, &total);
    for (sInt look = 0; look < 2; look++)
      for (sInt c = 0; c < ClipCount; c++) {
        // The object number 2 * model + look follows the order of the object lines above, so both
        // loops must nest alike.
        std::snprintf(line, sizeof(line), "anim %d %d %d %d %d ;\n", number++, 2 * model + look, kChance[c],
                      starts[size_t(c)], starts[size_t(c)] + spec.clips[size_t(c)].frames);
        out += line;
      }
  }
  return out;
}

void StartCrewFiles(DataSet& ds) {
  for (sInt figure = 0; figure < 2; figure++)
    for (bool summer : {false, true})
      ds.Add(Pack::Main, std::string(kCrew[figure].name) + (summer ? "_pch_sommer.fin" : "_pch.fin"),
             BuildFigureFile(CrewFigure(figure, summer)));
  // Kept in a variable so that begin and end come from the same string.
  const std::string text = StartCrewText();
  ds.Add(Pack::Main, "gamedata/startcrew.txt", Bytes(text.begin(), text.end()));
}

}  // namespace larkdata
