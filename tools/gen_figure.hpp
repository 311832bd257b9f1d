// The skinned-figure builder of the free data set: a procedural figure (skeleton, skinned parts with their
// materials and textures, one animation time line) written as a bone painter ("UBOP") object file through
// the library's own classes and compressor, and its animation script. What a figure holds comes from
// tables, so the jumper, the crowd and the start crew are the same builder with other tables.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "base/_types.hpp"
#include "tools/gen_shop_pictures.hpp"
#include "tools/pakfile.hpp"

namespace larkdata {

// The layout of data/shop/texturkoordinaten.txt, for figures made without reading it.
BodyLayout DefaultBodyLayout();

// A bone: its parent (below its own index, -1 for the root), its name id and its joint in the bind pose
// (model space: y up, the figure faces +z, +x is its right).
struct FigureBone {
  sInt parent;
  sU32 nameId;
  float joint[3];
};

// Procedural textures of the figure's materials. Body: the body texture in the shop's layout with the default
// look (item 0 of every kind), shared by every Body material of the figure; Suit: the suit, gloves and boots
// pieces of the layout alone; Plain: the colour.
enum class FigureTexture { Body, Suit, Face, Helmet, Goggles, Ski, Binding, Plain };

struct FigureMaterial {
  sU32 id;              // the material's id word
  FigureTexture texture;
  sU32 colour;          // main colour of the texture (ARGB)
  sU32 accent;          // second colour
  sInt size;            // texture width and height
};

// The shapes a part is made of.
enum class FigureShape { Body, HeavyBody, ThinBody, CrowdBody, Head, Helmet, Goggles, LeftSki, RightSki, LeftBinding,
                         RightBinding, HelmetRound, Mask };

struct FigurePart {
  sU32 nameId;
  FigureShape shape;
  sInt material;  // index into the material table
};

// A pose: Euler angles (sQuat::FromEuler order) per bone and an offset of the pelvis.
struct FigurePose {
  std::vector<std::array<float, 3>> angles;  // per bone
  float pelvis[3] = {0, 0, 0};
};

// A sequence of the script and the frames it plays: keys at the given frame offsets (the first at 0, the
// last at `frames`), eased between.
struct FigureClip {
  sInt id;
  sInt frames;  // even
  std::vector<std::pair<sInt, FigurePose>> keys;
  sInt group = 50, weight = 0, flags = 0, speed = 40, param = 0;
};

struct FigureSpec {
  std::vector<FigureBone> bones;
  std::vector<FigureMaterial> materials;
  std::vector<FigurePart> parts;
  std::vector<FigureClip> clips;
  std::vector<sInt> animatedRotations;  // bones with rotation channels
  sInt pelvisBone = 1;                  // the bone with translation channels
  sU32 lightSelection = 0x80000001;
  // Where the pieces lie in the body texture. The body's suit, gloves and boots always follow it; with
  // `atlas` the head, headgear, mask, skis and bindings map into their pieces too, else each fills its own
  // texture.
  BodyLayout layout = DefaultBodyLayout();
  bool atlas = false;
};

// The jumper on skis: 105 bones (legs with boots and skis 4-37, spine and neck 38-44, arms with fingers
// 45-102, head 103-104), parts of both part sets (0xA000 and 0xA100) and the sequence groups of the jump.
FigureSpec JumperFigure();

// Ids of the jumper's bones that other code and tables name.
namespace jumper_bone {
enum : sInt {
  Root = 0, Pelvis = 1, Spine1 = 2, Spine2 = 3,
  LeftLeg = 4, RightLeg = 21,  // chains of 17: hip, thigh twist, knee, ankle, foot, toe, heel, boot top,
                               // binding, ski centre, four front ski segments, three rear ones
  Spine3 = 38, Chest = 39, UpperChest = 40, NeckBase = 41, Neck = 42, LeftCollar = 43, RightCollar = 44,
  LeftArm = 45, RightArm = 74,  // chains of 29: clavicle, shoulder, upper-arm twist, elbow, wrist, forearm
                                // twist, palm, four fingers of four bones, thumb of four, two helpers
  Head = 103, HeadTop = 104, Count = 105,
};
enum : sInt { Hip = 0, ThighTwist, Knee, Ankle, Foot, Toe, Heel, BootTop, Binding, SkiCentre, SkiFront };
enum : sInt { Clavicle = 0, Shoulder, ArmTwist, Elbow, Wrist, ForearmTwist, Palm, Fingers };
}  // namespace jumper_bone

// The object file of a figure and its animation script (8-bit text of integer records). The figure is made
// in metres; unit gives the file's units per metre (the game draws its jumper at 0.019 units a metre).
Bytes BuildFigureFile(const FigureSpec& spec, float unit = 1.0f);
// The units a metre of the game's and the podium's jumper model.
constexpr float kGameFigureUnit = 1.0f / 0.019f;
// The first frame of each clip on the figure's time line, and the frame count of the whole line.
std::vector<sInt> FigureClipStarts(const FigureSpec& spec, sInt* total);
std::string BuildFigureScript(const FigureSpec& spec);

class DataSet;
// The data set's generator: the jumper models and their animation script.
void Figures(DataSet& ds);

}  // namespace larkdata
