// The tables of the jumper figure: skeleton, materials, parts of both part sets, and the sequence groups
// of the jump with their key poses.
#include <cmath>

#include "tools/gen_figure.hpp"

namespace larkdata {
namespace {

namespace jb = jumper_bone;

// Segment lengths of the leg (hip to knee, knee to ankle) and the hip below the pelvis joint.
constexpr float kThigh = 0.42f, kShin = 0.41f, kHipDrop = 0.05f, kAnkleHeight = 0.10f, kPelvisHeight = 0.98f;

std::vector<FigureBone> JumperBones() {
  std::vector<FigureBone> b(jb::Count, FigureBone{0, 0, {0, 0, 0}});
  auto set = [&](sInt i, sInt parent, sU32 id, float x, float y, float z) { b[size_t(i)] = {parent, id, {x, y, z}}; };
  set(jb::Root, -1, 0xF000, 0, 0, 0);
  set(jb::Pelvis, jb::Root, 0xF002, 0, kPelvisHeight, 0);
  set(jb::Spine1, jb::Pelvis, 0xF003, 0, 1.08f, -0.01f);
  set(jb::Spine2, jb::Spine1, 0xF004, 0, 1.18f, -0.015f);
  for (sInt side = 0; side < 2; side++) {
    const float sx = side == 0 ? -1.0f : 1.0f;
    const sInt o = side == 0 ? jb::LeftLeg : jb::RightLeg;
    const sU32 id = side == 0 ? 0xF400 : 0xF500;
    const float x = 0.095f * sx;
    set(o + jb::Hip, jb::Pelvis, id + 0x00, x, kPelvisHeight - kHipDrop, 0);
    set(o + jb::ThighTwist, o + jb::Hip, id + 0x01, x, 0.72f, 0.01f);
    set(o + jb::Knee, o + jb::Hip, id + 0x02, x, kPelvisHeight - kHipDrop - kThigh, 0.0f);
    set(o + jb::Ankle, o + jb::Knee, id + 0x10, x, kAnkleHeight, 0.0f);
    set(o + jb::Foot, o + jb::Ankle, id + 0x11, x, 0.06f, 0.05f);
    set(o + jb::Toe, o + jb::Foot, id + 0x12, x, 0.03f, 0.19f);
    set(o + jb::Heel, o + jb::Foot, id + 0x13, x, 0.03f, -0.09f);
    set(o + jb::BootTop, o + jb::Knee, id + 0x14, x, 0.3f, 0.0f);
    set(o + jb::Binding, o + jb::Foot, id + 0x20, x, 0.02f, 0.0f);
    set(o + jb::SkiCentre, o + jb::Binding, id + 0x21, x, 0.03f, 0.0f);
    for (sInt k = 0; k < 4; k++)
      set(o + jb::SkiFront + k, k == 0 ? o + jb::SkiCentre : o + jb::SkiFront + k - 1, id + 0x22 + sU32(k), x, 0.03f,
          0.3f * float(k + 1));
    for (sInt k = 0; k < 3; k++)
      set(o + jb::SkiFront + 4 + k, k == 0 ? o + jb::SkiCentre : o + jb::SkiFront + 3 + k, id + 0x26 + sU32(k), x,
          0.03f, -0.3f * float(k + 1));
  }
  set(jb::Spine3, jb::Spine2, 0xF005, 0, 1.27f, -0.02f);
  set(jb::Chest, jb::Spine3, 0xF006, 0, 1.36f, -0.02f);
  set(jb::UpperChest, jb::Chest, 0xF007, 0, 1.44f, -0.02f);
  set(jb::NeckBase, jb::UpperChest, 0xF008, 0, 1.5f, -0.015f);
  set(jb::Neck, jb::NeckBase, 0xF100, 0, 1.55f, -0.005f);
  set(jb::LeftCollar, jb::UpperChest, 0xF009, -0.06f, 1.46f, -0.02f);
  set(jb::RightCollar, jb::UpperChest, 0xF00A, 0.06f, 1.46f, -0.02f);
  for (sInt side = 0; side < 2; side++) {
    const float sx = side == 0 ? -1.0f : 1.0f;
    const sInt a = side == 0 ? jb::LeftArm : jb::RightArm;
    const sU32 id = side == 0 ? 0xF200 : 0xF300;
    set(a + jb::Clavicle, jb::UpperChest, id + 0x00, 0.05f * sx, 1.45f, -0.02f);
    set(a + jb::Shoulder, a + jb::Clavicle, id + 0x10, 0.19f * sx, 1.43f, -0.03f);
    set(a + jb::ArmTwist, a + jb::Shoulder, id + 0x12, 0.225f * sx, 1.3f, -0.035f);
    set(a + jb::Elbow, a + jb::Shoulder, id + 0x11, 0.26f * sx, 1.16f, -0.04f);
    set(a + jb::Wrist, a + jb::Elbow, id + 0x20, 0.32f * sx, 0.92f, -0.02f);
    set(a + jb::ForearmTwist, a + jb::Elbow, id + 0x13, 0.29f * sx, 1.04f, -0.03f);
    set(a + jb::Palm, a + jb::Wrist, id + 0x21, 0.335f * sx, 0.86f, -0.015f);
    for (sInt f = 0; f < 4; f++)
      for (sInt j = 0; j < 4; j++)
        set(a + jb::Fingers + 4 * f + j, j == 0 ? a + jb::Palm : a + jb::Fingers + 4 * f + j - 1,
            id + 0x30 + sU32(4 * f + j), (0.338f + 0.003f * float(j)) * sx, 0.84f - 0.022f * float(j),
            0.01f - 0.012f * float(f));
    for (sInt j = 0; j < 4; j++)
      set(a + jb::Fingers + 16 + j, j == 0 ? a + jb::Wrist : a + jb::Fingers + 15 + j, id + 0x40 + sU32(j),
          (0.32f + 0.005f * float(j)) * sx, 0.89f - 0.02f * float(j), 0.03f + 0.01f * float(j));
    set(a + jb::Fingers + 20, a + jb::Shoulder, id + 0x50, 0.2f * sx, 1.38f, 0.0f);
    set(a + jb::Fingers + 21, a + jb::Shoulder, id + 0x51, 0.2f * sx, 1.38f, -0.06f);
  }
  set(jb::Head, jb::Neck, 0xF101, 0, 1.6f, 0.0f);
  set(jb::HeadTop, jb::Head, 0xF102, 0, 1.82f, 0.0f);
  return b;
}

// A stance in joint terms, turned into bone angles by Pose(). Leg angles are absolute: the thigh's knee
// forward of the hip, the shin's ankle behind the knee, the foot's toes down; the torso tilts forward at
// the pelvis and bends along the spine; arms swing backward from hanging, measured in the chest's frame.
struct Stance {
  float tilt = 0, roll = 0, yaw = 0;          // pelvis
  float spine = 0, neck = 0, head = 0, headYaw = 0;
  float thigh[2] = {0.05f, 0.05f}, shin[2] = {0.05f, 0.05f}, foot[2] = {0, 0}, legOut[2] = {0, 0};
  float skiYaw[2] = {0, 0}, skiPitch[2] = {0, 0};  // yaw: tip outward
  float armSwing[2] = {0, 0}, armOut[2] = {0, 0}, elbow[2] = {0.15f, 0.15f}, twist[2] = {0, 0};
  float lift = 0;                             // pelvis raised above the ground contact
  float back = 0;                             // in the air: pelvis moved back (-z) from the figure's origin
  bool grounded = true;                       // the lower ankle on the ground under the figure
};

FigurePose Pose(const Stance& s) {
  FigurePose p;
  p.angles.assign(jb::Count, {0, 0, 0});
  auto& a = p.angles;
  a[jb::Pelvis] = {s.tilt, s.yaw, s.roll};
  for (sInt b : {jb::Spine1, jb::Spine2, jb::Spine3, jb::Chest}) a[size_t(b)][0] = s.spine * 0.25f;
  a[jb::Neck][0] = s.neck;
  a[jb::Head] = {s.head, s.headYaw, 0};
  float ankleY[2], ankleZ[2];
  for (int side = 0; side < 2; side++) {
    const sInt o = side == 0 ? jb::LeftLeg : jb::RightLeg;
    const float out = side == 0 ? -1.0f : 1.0f;
    a[size_t(o + jb::Hip)] = {-s.thigh[side] - s.tilt, 0, out * s.legOut[side]};
    a[size_t(o + jb::Knee)][0] = s.shin[side] + s.thigh[side];
    a[size_t(o + jb::Ankle)][0] = -s.shin[side] + s.foot[side];
    a[size_t(o + jb::SkiCentre)] = {s.skiPitch[side], -out * s.skiYaw[side], 0};
    const sInt arm = side == 0 ? jb::LeftArm : jb::RightArm;
    a[size_t(arm + jb::Shoulder)] = {s.armSwing[side], s.twist[side], out * s.armOut[side]};
    a[size_t(arm + jb::Elbow)][0] = -s.elbow[side];
    const float hipY = -kHipDrop * std::cos(s.tilt), hipZ = -kHipDrop * std::sin(s.tilt);
    ankleY[side] = hipY - (kThigh * std::cos(s.thigh[side]) + kShin * std::cos(s.shin[side]));
    ankleZ[side] = hipZ + kThigh * std::sin(s.thigh[side]) - kShin * std::sin(s.shin[side]);
  }
  // Keep the lower ankle at its height and the ankles' middle over the figure's origin.
  const float low = std::min(ankleY[0], ankleY[1]);
  p.pelvis[1] = s.grounded ? (kAnkleHeight - low) - kPelvisHeight + s.lift : s.lift;
  p.pelvis[2] = s.grounded ? -(ankleZ[0] + ankleZ[1]) * 0.5f : -s.back;
  return p;
}

Stance Both(Stance s) { return s; }

Stance Standing() {
  Stance s;
  s.thigh[0] = s.thigh[1] = 0.25f;
  s.shin[0] = s.shin[1] = 0.2f;
  s.tilt = 0.25f;
  s.spine = 0.1f;
  s.neck = -0.15f, s.head = -0.1f;
  s.armSwing[0] = s.armSwing[1] = -0.1f;
  s.armOut[0] = s.armOut[1] = 0.12f;
  s.elbow[0] = s.elbow[1] = 0.35f;
  return s;
}

Stance OnBar() {
  Stance s;
  s.tilt = 0.2f;
  s.spine = 0.3f;
  s.thigh[0] = s.thigh[1] = 1.45f;  // sitting
  s.shin[0] = s.shin[1] = -0.1f;
  s.neck = -0.2f;
  s.armSwing[0] = s.armSwing[1] = -0.75f;  // hands on the bar beside the hips
  s.armOut[0] = s.armOut[1] = 0.3f;
  s.elbow[0] = s.elbow[1] = 0.4f;
  s.lift = 0.05f;
  return s;
}

Stance Crouch() {
  Stance s;
  s.tilt = 1.2f;
  s.spine = 0.3f;
  s.thigh[0] = s.thigh[1] = 1.2f;
  s.shin[0] = s.shin[1] = 0.6f;
  s.neck = -0.7f, s.head = -0.55f;
  s.armSwing[0] = s.armSwing[1] = -0.05f;  // along the back, the hands in beside the hips
  s.armOut[0] = s.armOut[1] = -0.2f;
  s.elbow[0] = s.elbow[1] = 0.05f;
  return s;
}

Stance TakeOff() {
  Stance s = Crouch();
  s.tilt = 0.75f;
  s.spine = 0.1f;
  s.thigh[0] = s.thigh[1] = 0.1f;
  s.shin[0] = s.shin[1] = 0.2f;
  s.foot[0] = s.foot[1] = 0.1f;
  s.neck = -0.5f, s.head = -0.3f;
  s.armSwing[0] = s.armSwing[1] = 0.2f;
  return s;
}

Stance Flight(float lean, float open) {
  Stance s;
  s.grounded = false;
  s.thigh[0] = s.thigh[1] = -lean;
  s.shin[0] = s.shin[1] = lean;
  s.foot[0] = s.foot[1] = -0.05f;
  s.tilt = lean + 0.12f;
  s.spine = 0.05f;
  s.neck = -0.6f, s.head = -0.35f;
  s.armSwing[0] = s.armSwing[1] = 0.25f;
  s.armOut[0] = s.armOut[1] = 0.12f;
  s.elbow[0] = s.elbow[1] = 0.05f;
  s.skiYaw[0] = s.skiYaw[1] = 0.32f * open;
  s.skiPitch[0] = s.skiPitch[1] = -0.1f * open;
  s.legOut[0] = s.legOut[1] = 0.08f * open;
  // The figure hangs from its pelvis in the air: lift it so the skis stay near the origin.
  s.lift = -0.6f * std::cos(lean);
  return s;
}

Stance Telemark(float depth) {
  Stance s;
  s.tilt = 0.35f;
  s.spine = 0.1f;
  s.thigh[0] = 0.5f + 0.4f * depth, s.shin[0] = 0.2f;   // left forward
  s.thigh[1] = 0.1f, s.shin[1] = 0.55f + 0.7f * depth;  // right back, knee low
  s.foot[1] = -0.35f * depth;
  s.neck = -0.25f;
  s.armSwing[0] = s.armSwing[1] = -0.3f;
  s.armOut[0] = s.armOut[1] = 0.9f + 0.3f * depth;
  s.elbow[0] = s.elbow[1] = 0.3f;
  return s;
}

Stance Cheer(float arms) {
  Stance s = Standing();
  s.tilt = 0.05f;
  s.neck = -0.3f, s.head = -0.2f;
  s.armSwing[0] = s.armSwing[1] = -2.6f * arms;
  s.armOut[0] = s.armOut[1] = 0.35f;
  s.elbow[0] = s.elbow[1] = 0.25f;
  return s;
}

// Sprawled face down, head first: the tumble's base.
Stance Sprawl() {
  Stance s;
  s.grounded = false;
  s.tilt = 1.5f;
  s.thigh[0] = s.thigh[1] = -1.45f;
  s.shin[0] = 1.8f, s.shin[1] = 1.2f;
  s.armSwing[0] = -1.8f, s.armSwing[1] = -1.2f;
  s.armOut[0] = s.armOut[1] = 0.6f;
  s.neck = -0.4f;
  s.lift = -0.75f;
  s.skiYaw[0] = 0.5f, s.skiYaw[1] = -0.2f;
  return s;
}

// Sliding on his back feet first, the feet at the figure's origin: the lost skis leave from his feet down
// the hill and never cross his body.
Stance Lying(float roll) {
  Stance s;
  s.grounded = false;
  s.tilt = -1.45f;
  s.roll = roll;
  s.thigh[0] = s.thigh[1] = 1.45f;
  s.shin[0] = -1.15f, s.shin[1] = -1.35f;  // knees a little bent
  s.armSwing[0] = -0.5f, s.armSwing[1] = -0.3f;
  s.armOut[0] = s.armOut[1] = 0.7f;
  s.neck = -0.3f;
  s.lift = -0.8f;
  s.back = 0.85f;
  return s;
}

Stance Tumble(float phase) {
  Stance s = Sprawl();
  s.tilt = 1.5f + 2.0f * phase;
  s.roll = 0.9f * std::sin(phase * 3.0f);
  s.armSwing[0] = -2.2f + phase, s.armSwing[1] = 0.4f - phase;
  s.armOut[0] = 1.0f, s.armOut[1] = 1.3f;
  s.lift = -0.3f - 0.4f * phase;
  return s;
}

// A clip from stances at key frames.
FigureClip Clip(sInt id, sInt frames, std::vector<std::pair<sInt, Stance>> keys) {
  FigureClip c;
  c.id = id;
  c.frames = frames;
  for (auto& [f, s] : keys) c.keys.push_back({f, Pose(s)});
  return c;
}

// A looping clip: from a stance through a varied one and back.
FigureClip Loop(sInt id, sInt frames, const Stance& a, const Stance& b) {
  return Clip(id, frames, {{0, a}, {frames / 2, b}, {frames, a}});
}

std::vector<FigureClip> JumperClips() {
  std::vector<FigureClip> c;
  const Stance stand = Standing(), bar = OnBar(), crouch = Crouch();
  // 0x100: getting onto the bar, one per bar side.
  for (int side = 0; side < 2; side++) {
    Stance step = stand;
    step.yaw = side ? 0.5f : -0.5f;
    c.push_back(Clip(0x100 + side, 40, {{0, step}, {20, Both(bar)}, {40, bar}}));
  }
  // 0x200: waiting on the bar: the base loop, then gestures (look around, goggles, shake the arms, nod).
  {
    Stance b2 = bar;
    b2.spine = 0.35f, b2.neck = -0.25f;
    c.push_back(Loop(0x200, 40, bar, b2));
    Stance look = bar;
    look.headYaw = 0.7f;
    c.push_back(Clip(0x201, 40, {{0, bar}, {14, look}, {26, look}, {40, bar}}));
    Stance goggles = bar;
    goggles.armSwing[1] = -2.5f, goggles.elbow[1] = 2.0f, goggles.armOut[1] = 0.35f;
    c.push_back(Clip(0x202, 40, {{0, bar}, {14, goggles}, {26, goggles}, {40, bar}}));
    Stance shake = bar;
    shake.armSwing[0] = shake.armSwing[1] = 0.3f, shake.armOut[0] = shake.armOut[1] = 0.5f;
    c.push_back(Clip(0x203, 32, {{0, bar}, {8, shake}, {16, bar}, {24, shake}, {32, bar}}));
  }
  // 0x300: the start, one per start delay case: off the bar into the crouch, slower with each case.
  for (int k = 0; k < 4; k++) {
    Stance push = bar;
    push.armSwing[0] = push.armSwing[1] = 0.6f;
    push.tilt = 0.6f;
    const sInt n = 24 + 8 * k;
    c.push_back(Clip(0x300 + k, n, {{0, bar}, {n / 2, push}, {n, crouch}}));
  }
  // 0x400: the in-run crouch; 0x500: balance reactions forward and back.
  {
    Stance c2 = crouch;
    c2.tilt = 1.23f, c2.head = -0.6f;
    c.push_back(Loop(0x400, 40, crouch, c2));
    for (int k = 0; k < 2; k++) {
      Stance r = crouch;
      r.tilt += k ? -0.25f : 0.2f;
      r.armOut[0] = r.armOut[1] = 0.4f;
      r.armSwing[0] = r.armSwing[1] = k ? -0.5f : 0.3f;
      c.push_back(Clip(0x500 + k, 20, {{0, crouch}, {10, r}, {20, crouch}}));
    }
  }
  // 0x600: the take-off into the flight.
  c.push_back(Clip(0x600, 24, {{0, crouch}, {8, TakeOff()}, {24, Flight(0.85f, 0.3f)}}));
  // 0x700: flight corrections; 0x800: the skis opening into the V, drawn by the opening.
  for (int k = 0; k < 2; k++) {
    Stance f = Flight(k ? 0.8f : 1.1f, 1.0f);
    f.armOut[0] = f.armOut[1] = k ? 0.6f : 0.2f;
    c.push_back(Clip(0x700 + k, 20, {{0, Flight(1.0f, 1.0f)}, {10, f}, {20, Flight(1.0f, 1.0f)}}));
  }
  c.push_back(Clip(0x800, 40, {{0, Flight(0.85f, 0.0f)}, {40, Flight(1.05f, 1.0f)}}));
  // 0x900: loaded, not played.
  c.push_back(Loop(0x900, 8, stand, stand));
  // 0xa00: thirteen landings from a clean telemark to a heavy two-footed one.
  for (int k = 0; k < 13; k++) {
    const float q = float(k) / 12.0f;
    Stance land = k < 7 ? Telemark(1.0f - q) : crouch;
    if (k >= 7) {
      land.tilt = 0.6f + 0.5f * q, land.thigh[0] = land.thigh[1] = 0.9f, land.shin[0] = land.shin[1] = 0.7f;
      land.armOut[0] = land.armOut[1] = 0.5f + q, land.armSwing[0] = land.armSwing[1] = -0.6f * q;
    }
    c.push_back(Clip(0xA00 + k, 32, {{0, Flight(1.0f, 1.0f)}, {8, Both(land)}, {24, land}, {32, stand}}));
  }
  // 0xb00: the landing lean pose, from leaning back (start) to leaning forward (end).
  {
    Stance back = Telemark(0.8f), fwd = Telemark(0.8f);
    back.tilt = -0.1f, back.armSwing[0] = back.armSwing[1] = -0.9f;
    fwd.tilt = 0.9f, fwd.armSwing[0] = fwd.armSwing[1] = 0.3f;
    c.push_back(Clip(0xB00, 40, {{0, back}, {40, fwd}}));
  }
  // 0xc00: reactions after the jump from best to worst.
  c.push_back(Clip(0xC00, 48, {{0, stand}, {12, Cheer(1.0f)}, {36, Cheer(1.0f)}, {48, stand}}));
  c.push_back(Clip(0xC01, 40, {{0, stand}, {12, Cheer(0.5f)}, {28, Cheer(0.5f)}, {40, stand}}));
  {
    Stance sad = stand;
    sad.neck = 0.4f, sad.head = 0.3f, sad.elbow[0] = sad.elbow[1] = 0.1f;
    c.push_back(Clip(0xC02, 40, {{0, stand}, {14, sad}, {28, sad}, {40, stand}}));
  }
  // 0xd00: gliding out; 0xe00: turns by kind; 0xf00: stops.
  {
    Stance g2 = stand;
    g2.armOut[0] = g2.armOut[1] = 0.2f, g2.tilt = 0.3f;
    c.push_back(Loop(0xD00, 40, stand, g2));
    for (int k = 0; k < 3; k++) {
      Stance t = stand;
      t.roll = (k == 1 ? -1.0f : 1.0f) * (0.15f + 0.05f * float(k));
      t.skiYaw[0] = -(t.skiYaw[1] = t.roll * 0.6f);
      t.armOut[0] = t.armOut[1] = 0.35f;
      c.push_back(Clip(0xE00 + k, 40, {{0, stand}, {16, t}, {28, t}, {40, stand}}));
    }
    for (int k = 0; k < 6; k++) {
      Stance st = stand;
      const float dir = k == 0 ? 1.0f : (k < 4 ? -1.0f : 1.0f);
      st.yaw = dir * (0.7f + 0.05f * float(k));
      st.tilt = 0.1f, st.roll = -dir * 0.2f;
      st.thigh[0] = st.thigh[1] = 0.45f, st.shin[0] = st.shin[1] = 0.35f;
      st.armOut[0] = st.armOut[1] = 0.5f;
      c.push_back(Clip(0xF00 + k, 40, {{0, stand}, {16, st}, {40, st}}));
    }
  }
  // Falls: kinds 0 and 1 (three each), kind 2 (ten), tipping over after the landing (two sides).
  for (sInt group : {0x1000, 0x1100})
    for (int k = 0; k < 3; k++) {
      const float r = (k - 1) * 0.8f + (group == 0x1100 ? 0.4f : 0.0f);
      c.push_back(Clip(group + k, 60, {{0, Telemark(0.5f)}, {12, Tumble(0.2f)}, {30, Tumble(0.8f)}, {48, Lying(r)},
                                         {60, Lying(r)}}));
    }
  for (int k = 0; k < 10; k++) {
    const float r = std::sin(float(k) * 1.3f) * 0.9f;
    c.push_back(Clip(0x1200 + k, 48 + 4 * (k % 3), {{0, Flight(1.0f, 1.0f)}, {14, Tumble(0.4f + 0.05f * k)},
                                                   {34, Lying(r)}, {48 + 4 * (k % 3), Lying(r)}}));
  }
  for (int k = 0; k < 2; k++)
    c.push_back(Clip(0x1300 + k, 40, {{0, stand}, {16, Tumble(0.1f)}, {32, Lying(k ? 1.4f : -1.4f)}, {40, Lying(k ? 1.4f : -1.4f)}}));
  // Summer: a reaction, two glides with a turn, and a loaded clip.
  c.push_back(Clip(0x2000, 40, {{0, stand}, {12, Cheer(0.7f)}, {28, Cheer(0.7f)}, {40, stand}}));
  for (int k = 0; k < 2; k++) {
    Stance t = stand;
    t.roll = k ? -0.2f : 0.2f;
    c.push_back(Clip(0x2100 + k, 40, {{0, stand}, {20, t}, {40, stand}}));
  }
  c.push_back(Loop(0x2200, 8, stand, stand));
  return c;
}

}  // namespace

BodyLayout DefaultBodyLayout() {
  BodyLayout l;
  const std::pair<ShopPiece, PieceRect> rects[] = {
      {ShopPiece::SuitTop, {0, 0, 256, 128}},   {ShopPiece::SuitBottom, {0, 128, 256, 64}},
      {ShopPiece::Gloves, {0, 192, 128, 32}},   {ShopPiece::Boots, {0, 224, 128, 32}},
      {ShopPiece::Helmet, {128, 192, 32, 32}},  {ShopPiece::Goggles, {160, 192, 32, 16}},
      {ShopPiece::Mask, {160, 208, 32, 16}},    {ShopPiece::Ski, {192, 240, 64, 16}},
      {ShopPiece::Binding, {192, 208, 32, 16}}, {ShopPiece::Face, {128, 224, 64, 32}},
      {ShopPiece::Place, {32, 20, 64, 32}},     {ShopPiece::Number, {48, 36, 32, 16}},
  };
  for (const auto& [piece, r] : rects) l.rect[int(piece)] = r;
  return l;
}

FigureSpec JumperFigure() {
  FigureSpec s;
  s.bones = JumperBones();
  // Materials: the body 3000 and the head 3001, the gear and the skis all draw the one body texture, laid
  // out as the shop's coordinates file says, so the texture puzzle dresses the whole jumper. 3002 and 3003
  // lend their texture to the body's second layer by day and by night (hidden parts carry them).
  s.atlas = true;
  s.materials = {
      {3000, FigureTexture::Body, 0, 0, 256},          // 0 body
      {3001, FigureTexture::Body, 0, 0, 256},          // 1 head
      {0, FigureTexture::Body, 0, 0, 256},             // 2 helmet, goggles, mask
      {0, FigureTexture::Body, 0, 0, 256},             // 3 skis, bindings
      {3002, FigureTexture::Plain, 0xFFFFFFFF, 0, 8},  // 4 day
      {3003, FigureTexture::Plain, 0xFFFFFFFF, 0, 8},  // 5 night
  };
  // Both part sets: 0xA000 and 0xA100 bases, parts relative to the base; the variants of head (faces'
  // model offsets 0-3), helmet (0-1), and the skis without bindings 16 ids above the others.
  for (sU32 base : {0xA000u, 0xA100u}) {
    const std::vector<FigurePart> set = {
        {base + 0, FigureShape::Body, 0},         {base + 1, FigureShape::HeavyBody, 0},
        {base + 2, FigureShape::ThinBody, 0},     {base + 16, FigureShape::Head, 1},
        {base + 17, FigureShape::Head, 1},        {base + 18, FigureShape::Head, 1},
        {base + 19, FigureShape::Head, 1},        {base + 32, FigureShape::Goggles, 2},
        {base + 48, FigureShape::Helmet, 2},      {base + 49, FigureShape::HelmetRound, 2},
        {base + 64, FigureShape::Helmet, 2},      {base + 65, FigureShape::HelmetRound, 2},
        {base + 80, FigureShape::Mask, 2},        {base + 96, FigureShape::LeftSki, 3},
        {base + 97, FigureShape::RightSki, 3},    {base + 112, FigureShape::LeftSki, 3},
        {base + 113, FigureShape::RightSki, 3},   {base + 128, FigureShape::LeftBinding, 3},
        {base + 129, FigureShape::RightBinding, 3},
    };
    s.parts.insert(s.parts.end(), set.begin(), set.end());
  }
  // The skis the physics switches between: 0xA260/0xA261, and 0xA270/0xA271 during some falls.
  for (sU32 id : {0xA260u, 0xA270u}) {
    s.parts.push_back({id, FigureShape::LeftSki, 3});
    s.parts.push_back({id + 1, FigureShape::RightSki, 3});
  }
  s.parts.push_back({0xA0F0, FigureShape::LeftBinding, 4});
  s.parts.push_back({0xA0F1, FigureShape::LeftBinding, 5});
  s.animatedRotations = {jb::Pelvis, jb::Spine1, jb::Spine2, jb::Spine3, jb::Chest, jb::Neck, jb::Head};
  for (sInt o : {sInt(jb::LeftLeg), sInt(jb::RightLeg)})
    for (sInt k : {jb::Hip, jb::Knee, jb::Ankle, jb::SkiCentre}) s.animatedRotations.push_back(o + k);
  for (sInt a : {sInt(jb::LeftArm), sInt(jb::RightArm)})
    for (sInt k : {jb::Shoulder, jb::Elbow}) s.animatedRotations.push_back(a + k);
  s.clips = JumperClips();
  return s;
}

}  // namespace larkdata
