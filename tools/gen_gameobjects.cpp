// The session's game objects ("gfx/game/gameobjects_pch.fin" and its "_sommer" form): one part table whose
// part ids are the selections the session takes: start bar and platform, gate lights, scoreboard, start
// clock, windsock poles, TV cameras, advertising boards, the helicopter with its rotors and lights, the
// start-line flags, the podiums and the objects that travel along the hill's paths.
#include <cmath>
#include <cstring>
#include <vector>

#include "base/_bitmap.hpp"
#include "base/_effect.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "tools/dataset.hpp"
#include "tools/gen_gameobjects.hpp"
#include "tools/objfile.hpp"

namespace larkdata {
namespace {

constexpr sU32 kFormat = 0x1000106;  // triangles; position, normal, colour, one coordinate pair
constexpr float kPi = 3.14159265f;

struct Vert {
  float p[3], n[3];
  sU32 c;
  float uv[2];
};

// Lit solids made of boxes, cylinders and wedges; one mesh per selection id.
struct Solid {
  std::vector<Vert> v;
  std::vector<sU16> i;

  void Face(const float (*q)[3], int count, const float* n, sU32 c) {
    const sU16 base = sU16(v.size());
    for (int k = 0; k < count; k++) v.push_back({{q[k][0], q[k][1], q[k][2]}, {n[0], n[1], n[2]}, c, {0, 0}});
    for (int k = 1; k + 1 < count; k++) i.insert(i.end(), {base, sU16(base + k), sU16(base + k + 1)});
  }
  // A box centred at (x, y, z) with half sizes (a, b, d).
  void Box(float x, float y, float z, float a, float b, float d, sU32 c) {
    const float X0 = x - a, X1 = x + a, Y0 = y - b, Y1 = y + b, Z0 = z - d, Z1 = z + d;
    const float f[6][4][3] = {
        {{X0, Y1, Z0}, {X0, Y1, Z1}, {X1, Y1, Z1}, {X1, Y1, Z0}}, {{X0, Y0, Z0}, {X1, Y0, Z0}, {X1, Y0, Z1}, {X0, Y0, Z1}},
        {{X0, Y0, Z0}, {X0, Y1, Z0}, {X1, Y1, Z0}, {X1, Y0, Z0}}, {{X0, Y0, Z1}, {X1, Y0, Z1}, {X1, Y1, Z1}, {X0, Y1, Z1}},
        {{X0, Y0, Z0}, {X0, Y0, Z1}, {X0, Y1, Z1}, {X0, Y1, Z0}}, {{X1, Y0, Z0}, {X1, Y1, Z0}, {X1, Y1, Z1}, {X1, Y0, Z1}}};
    const float n[6][3] = {{0, 1, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}};
    for (int k = 0; k < 6; k++) Face(f[k], 4, n[k], c);
  }
  // A display face looking along -x, centred at (x, y, z), half height b and half width d; the texture's
  // top left corner at its top left seen from the front.
  void Screen(float x, float y, float z, float b, float d) {
    const sU16 base = sU16(v.size());
    const float corner[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}}, uv[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
    for (int k = 0; k < 4; k++)
      v.push_back({{x, y + b * corner[k][1], z + d * corner[k][0]}, {-1, 0, 0}, 0xFFFFFFFFu, {uv[k][0], uv[k][1]}});
    i.insert(i.end(), {base, sU16(base + 1), sU16(base + 2), base, sU16(base + 2), sU16(base + 3)});
  }
  // An upright cylinder from y0 to y1 of radius r at (x, z), with its caps.
  void Cylinder(float x, float z, float y0, float y1, float r, sU32 c, int sides = 12) {
    for (int k = 0; k < sides; k++) {
      const float a0 = 2 * kPi * float(k) / float(sides), a1 = 2 * kPi * float(k + 1) / float(sides);
      const float c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
      const float q[4][3] = {{x + r * c0, y0, z + r * s0}, {x + r * c1, y0, z + r * s1}, {x + r * c1, y1, z + r * s1},
                             {x + r * c0, y1, z + r * s0}};
      const float n[3] = {std::cos((a0 + a1) / 2), 0, std::sin((a0 + a1) / 2)};
      Face(q, 4, n, c);
      const float top[3][3] = {{x, y1, z}, {x + r * c1, y1, z + r * s1}, {x + r * c0, y1, z + r * s0}};
      const float up[3] = {0, 1, 0};
      Face(top, 3, up, c);
    }
  }
  // A horizontal cylinder along x from x0 to x1 at (y, z).
  void Tube(float x0, float x1, float y, float z, float r, sU32 c, int sides = 10) {
    for (int k = 0; k < sides; k++) {
      const float a0 = 2 * kPi * float(k) / float(sides), a1 = 2 * kPi * float(k + 1) / float(sides);
      const float q[4][3] = {{x0, y + r * std::cos(a0), z + r * std::sin(a0)},
                             {x0, y + r * std::cos(a1), z + r * std::sin(a1)},
                             {x1, y + r * std::cos(a1), z + r * std::sin(a1)},
                             {x1, y + r * std::cos(a0), z + r * std::sin(a0)}};
      const float n[3] = {0, std::cos((a0 + a1) / 2), std::sin((a0 + a1) / 2)};
      Face(q, 4, n, c);
    }
  }
};

sU32 Rgb(float r, float g, float b) {
  auto k = [](float f) { return sU32(std::lround((f < 0 ? 0 : f > 1 ? 1 : f) * 255)); };
  return 0xFF000000u | k(r) << 16 | k(g) << 8 | k(b);
}

struct Piece {
  sU32 id;
  Solid solid;
  bool glow = false;     // unlit: lamps and lights
  bool display = false;  // a display face: textured, unlit; the effect object puts its display texture on it
};

// ---- the objects (metres; y up, x down the hill, z across) ----

// The session turns the start bar a quarter turn about y (its bar orientation): the bar lies along x here so
// that it lies across the track on the hill.
Solid StartBar() {
  Solid s;
  const sU32 steel = Rgb(0.55f, 0.57f, 0.6f), grip = Rgb(0.15f, 0.15f, 0.18f);
  s.Box(0, 0.45f, 0, 0.7f, 0.04f, 0.04f, steel);  // the bar across the track
  s.Box(-0.55f, 0.45f, 0, 0.1f, 0.05f, 0.05f, grip);
  s.Box(0.55f, 0.45f, 0, 0.1f, 0.05f, 0.05f, grip);
  for (float x : {-0.78f, 0.78f}) s.Cylinder(x, 0, 0, 0.5f, 0.05f, steel);
  return s;
}

Solid StartPlatform(bool summer) {
  Solid s;
  const sU32 wood = summer ? Rgb(0.55f, 0.4f, 0.25f) : Rgb(0.5f, 0.37f, 0.24f);
  s.Box(-0.6f, 0.02f, 0, 0.6f, 0.02f, 1.1f, wood);  // plank floor behind the bar
  for (float z : {-1.05f, 1.05f}) s.Box(-0.6f, 0.5f, z, 0.6f, 0.03f, 0.03f, wood);
  return s;
}

// The scoreboard: a video wall of 4 : 1 on two posts, its face (the display part) looking along -x.
Solid Scoreboard(sU32 face) {
  Solid s;
  const sU32 frame = Rgb(0.12f, 0.12f, 0.14f);
  for (float z : {-3.4f, 3.4f}) s.Cylinder(0, z, 0, 4.0f, 0.14f, frame);
  s.Box(0, 5.0f, 0, 0.2f, 1.15f, 4.2f, frame);
  s.Box(-0.205f, 5.0f, 0, 0.005f, 1.0f, 4.0f, face);
  return s;
}
// A display face of its own (the display part of a selection).
Solid DisplayFace(float x, float y, float b, float d) {
  Solid s;
  s.Screen(x, y, 0, b, d);
  return s;
}

// The start clock on its post, a 4 : 1 face looking along -x.
Solid StartClock() {
  Solid s;
  const sU32 body = Rgb(0.1f, 0.1f, 0.12f), red = Rgb(0.9f, 0.1f, 0.1f);
  s.Cylinder(0, 0, 0, 1.7f, 0.05f, body);
  s.Box(0, 1.95f, 0, 0.1f, 0.22f, 0.72f, body);
  s.Box(-0.02f, 2.21f, 0, 0.06f, 0.04f, 0.72f, red);
  return s;
}

// A banner's pole: its top at the origin (where the banner's anchor is), 5 m down to the ground. The flag
// poles stand on it too.
Solid BannerPole() {
  Solid s;
  const sU32 white = Rgb(0.88f, 0.88f, 0.9f), cap = Rgb(0.3f, 0.3f, 0.34f);
  s.Cylinder(0, 0, -5.2f, 0, 0.06f, white, 10);
  s.Cylinder(0, 0, 0, 0.08f, 0.08f, cap, 10);
  return s;
}

// The windsock's mast up to the sock's ring 2.2 m above its foot, with the ring's bracket.
Solid WindsockMast() {
  Solid s;
  const sU32 white = Rgb(0.9f, 0.9f, 0.9f), red = Rgb(0.85f, 0.15f, 0.1f);
  s.Cylinder(0, 0, 0, 2.45f, 0.04f, white, 8);
  for (int k = 0; k < 2; k++) s.Cylinder(0, 0, 0.5f + 0.8f * float(k), 0.9f + 0.8f * float(k), 0.045f, red, 8);
  s.Box(0, 2.2f, 0, 0.03f, 0.03f, 0.14f, white);
  return s;
}

// The anemometer on the mast's top: three cups on arms that the wind turns about the mast.
Solid Anemometer() {
  Solid s;
  const sU32 grey = Rgb(0.55f, 0.57f, 0.6f), cup = Rgb(0.15f, 0.15f, 0.17f);
  s.Cylinder(0, 0, 2.45f, 2.6f, 0.03f, grey, 8);
  for (int k = 0; k < 3; k++) {
    const float a = 2 * kPi * float(k) / 3, c = std::cos(a), n = std::sin(a);
    s.Box(0.12f * c, 2.58f, 0.12f * n, 0.12f * std::fabs(c) + 0.01f, 0.008f, 0.12f * std::fabs(n) + 0.01f, grey);
    s.Box(0.25f * c, 2.58f, 0.25f * n, 0.04f, 0.04f, 0.04f, cup);
  }
  return s;
}

// The four parts that swing at a flag pole's top: the arm along z, the flag's two halves hanging from it
// and the ball on the pole's tip.
Solid FlagArm() {
  Solid s;
  s.Tube(-0.03f, 0.03f, 0, 0, 0.03f, Rgb(0.8f, 0.8f, 0.82f));
  s.Box(0, 0, 0.85f, 0.025f, 0.025f, 0.85f, Rgb(0.8f, 0.8f, 0.82f));
  return s;
}
Solid FlagHalf(sU32 colour, float top, float bottom) {
  Solid s;
  s.Box(0, (top + bottom) / 2, 0.9f, 0.01f, (top - bottom) / 2, 0.75f, colour);
  return s;
}
Solid FlagBall() {
  Solid s;
  s.Box(0, 0.12f, 0, 0.07f, 0.07f, 0.07f, Rgb(0.9f, 0.75f, 0.2f));
  return s;
}

// The start lights at the gate (the start area's place beside the in-run; the models are drawn turned there).
constexpr float kLightX = 0.0f, kLightZ = 0.0f;
constexpr float kLampY[3] = {1.62f, 1.36f, 1.1f};  // red, yellow, green

// The start lights' post with its foot.
Solid GateLightPost() {
  Solid s;
  const sU32 dark = Rgb(0.08f, 0.08f, 0.1f);
  s.Cylinder(kLightX, kLightZ, 0, 0.9f, 0.04f, dark);
  s.Box(kLightX, 0.03f, kLightZ, 0.2f, 0.03f, 0.2f, dark);
  return s;
}

// The lamp board: a dark case with a hood over each lamp.
Solid GateLightBoard() {
  Solid s;
  const sU32 dark = Rgb(0.06f, 0.06f, 0.07f), rim = Rgb(0.85f, 0.85f, 0.85f);
  s.Box(kLightX, 1.36f, kLightZ, 0.11f, 0.4f, 0.11f, dark);
  for (float y : kLampY) s.Box(kLightX, y + 0.1f, kLightZ, 0.14f, 0.015f, 0.14f, dark);
  s.Box(kLightX, 1.78f, kLightZ, 0.12f, 0.02f, 0.12f, rim);
  return s;
}

// Lamp k (0 red, 1 yellow, 2 green), lit or dark (unlit either way: a dark lamp keeps its dim glass colour
// whatever the light); it stands out of the board on all four sides.
Solid GateLamp(int k, bool lit) {
  const float c[3][3] = {{1.0f, 0.12f, 0.08f}, {1.0f, 0.78f, 0.1f}, {0.15f, 1.0f, 0.3f}};
  const float f = lit ? 1.0f : 0.22f;
  Solid s;
  s.Box(kLightX, kLampY[k], kLightZ, 0.125f, 0.08f, 0.125f, Rgb(f * c[k][0], f * c[k][1], f * c[k][2]));
  return s;
}

Solid GateLampHousing() {
  Solid s;
  const sU32 dark = Rgb(0.08f, 0.08f, 0.1f);
  s.Cylinder(0, 0, 0, 1.1f, 0.05f, dark);
  s.Box(0, 1.2f, 0, 0.1f, 0.45f, 0.14f, dark);
  return s;
}

Solid TvCamera() {
  Solid s;
  const sU32 black = Rgb(0.1f, 0.1f, 0.1f), grey = Rgb(0.4f, 0.42f, 0.45f), lens = Rgb(0.05f, 0.08f, 0.15f);
  for (int k = 0; k < 3; k++) {
    const float a = 2 * kPi * float(k) / 3;
    s.Box(0.35f * std::cos(a), 0.7f, 0.35f * std::sin(a), 0.03f, 0.7f, 0.03f, grey);
  }
  s.Box(0, 1.55f, 0, 0.35f, 0.18f, 0.15f, black);
  s.Tube(0.35f, 0.75f, 1.55f, 0, 0.09f, lens);
  return s;
}

Solid HelicopterBody(sU32 paint, sU32 trim) {
  Solid s;
  const sU32 glass = Rgb(0.2f, 0.3f, 0.4f), skid = Rgb(0.2f, 0.2f, 0.22f);
  // Cabin with a glass nose, the tail boom back along -z, its fin, and two skids.
  s.Box(0, 0, 0, 1.0f, 0.9f, 1.6f, paint);
  s.Box(0, 0.1f, 1.75f, 0.85f, 0.65f, 0.3f, glass);
  s.Box(0, -0.55f, 0, 1.02f, 0.12f, 1.4f, trim);
  s.Box(0, 0.3f, -3.8f, 0.2f, 0.22f, 2.4f, paint);
  s.Box(0, 0.9f, -6.2f, 0.08f, 0.7f, 0.35f, trim);
  for (float x : {-0.8f, 0.8f}) {
    s.Box(x, -1.35f, 0, 0.05f, 0.05f, 1.8f, skid);
    for (float z : {-0.8f, 0.8f}) s.Box(x * 0.9f, -1.1f, z, 0.04f, 0.25f, 0.04f, skid);
  }
  s.Cylinder(0, 0, 0.9f, 1.1f, 0.15f, skid);  // the rotor mast
  return s;
}

Solid MainRotor() {
  Solid s;
  const sU32 blade = Rgb(0.15f, 0.15f, 0.17f);
  s.Cylinder(0, 0, 1.1f, 1.25f, 0.2f, blade);
  s.Box(0, 1.2f, 0, 5.2f, 0.02f, 0.14f, blade);
  s.Box(0, 1.2f, 0, 0.14f, 0.02f, 5.2f, blade);
  return s;
}

Solid TailRotor() {
  Solid s;
  const sU32 blade = Rgb(0.15f, 0.15f, 0.17f);
  s.Box(0, 0, 0, 0.02f, 0.6f, 0.06f, blade);
  s.Box(0, 0, 0, 0.02f, 0.06f, 0.6f, blade);
  return s;
}

Solid StartFlag(sU32 colour) {
  Solid s;
  s.Cylinder(0, 0, 0, 1.6f, 0.025f, Rgb(0.85f, 0.85f, 0.85f), 8);
  s.Box(0.3f, 1.35f, 0, 0.3f, 0.2f, 0.01f, colour);
  return s;
}

// Three steps: the winner's in the middle, second to the left (-x), third to the right.
Solid Podium(sU32 top, sU32 side) {
  Solid s;
  const float h[3] = {0.6f, 0.43f, 0.43f - 0.0f};
  const float x[3] = {0, -0.95f, 0.95f};
  for (int k = 0; k < 3; k++) {
    const float hk = k == 2 ? 0.3f : h[k];
    s.Box(x[k], hk / 2, 0, 0.47f, hk / 2, 0.5f, side);
    s.Box(x[k], hk + 0.01f, 0, 0.47f, 0.01f, 0.5f, top);
  }
  s.Box(0, 0.3f, -0.51f, 0.1f, 0.1f, 0.005f, Rgb(0.95f, 0.8f, 0.2f));   // 1
  s.Box(-0.95f, 0.2f, -0.51f, 0.1f, 0.1f, 0.005f, Rgb(0.75f, 0.75f, 0.8f));
  s.Box(0.95f, 0.15f, -0.51f, 0.1f, 0.08f, 0.005f, Rgb(0.7f, 0.45f, 0.25f));
  return s;
}

// Travellers along the hill's paths: snowmobiles, a piste groomer, a drone, birds, a ski-doo sled.
Solid Snowmobile(sU32 paint) {
  Solid s;
  const sU32 dark = Rgb(0.1f, 0.1f, 0.1f);
  s.Box(0, 0.45f, 0, 1.1f, 0.25f, 0.45f, paint);
  s.Box(0.6f, 0.8f, 0, 0.3f, 0.15f, 0.35f, Rgb(0.25f, 0.35f, 0.45f));
  s.Box(-0.3f, 0.15f, 0, 0.9f, 0.15f, 0.3f, dark);  // the track
  for (float z : {-0.4f, 0.4f}) s.Box(1.2f, 0.08f, z, 0.4f, 0.03f, 0.08f, dark);  // skis
  return s;
}

Solid Groomer() {
  Solid s;
  const sU32 red = Rgb(0.8f, 0.12f, 0.1f), dark = Rgb(0.1f, 0.1f, 0.1f), glass = Rgb(0.25f, 0.35f, 0.45f);
  s.Box(0, 1.0f, 0, 1.8f, 0.6f, 1.1f, red);
  s.Box(0.5f, 1.9f, 0, 0.7f, 0.35f, 0.9f, glass);
  for (float z : {-1.1f, 1.1f}) s.Box(0, 0.4f, z, 2.0f, 0.4f, 0.3f, dark);
  s.Box(2.3f, 0.6f, 0, 0.15f, 0.5f, 1.6f, Rgb(0.85f, 0.85f, 0.85f));  // the blade
  return s;
}

Solid Drone() {
  Solid s;
  const sU32 body = Rgb(0.2f, 0.2f, 0.22f), prop = Rgb(0.6f, 0.6f, 0.62f);
  s.Box(0, 0, 0, 0.2f, 0.06f, 0.2f, body);
  for (float x : {-0.3f, 0.3f})
    for (float z : {-0.3f, 0.3f}) {
      s.Box(x / 2, 0, z / 2, std::fabs(x) / 2, 0.02f, 0.02f, body);
      s.Cylinder(x, z, 0.06f, 0.08f, 0.14f, prop, 8);
    }
  return s;
}

Solid Bird(sU32 colour) {
  Solid s;
  s.Box(0, 0, 0, 0.2f, 0.05f, 0.05f, colour);
  const float wing[2][4][3] = {{{-0.05f, 0, 0.03f}, {0.05f, 0, 0.03f}, {0.0f, 0.08f, 0.4f}, {-0.12f, 0.08f, 0.4f}},
                               {{-0.05f, 0, -0.03f}, {-0.12f, 0.08f, -0.4f}, {0.0f, 0.08f, -0.4f}, {0.05f, 0, -0.03f}}};
  const float up[3] = {0, 1, 0};
  for (const auto& w : wing) s.Face(w, 4, up, colour);
  return s;
}

std::vector<Piece> Pieces(bool summer) {
  std::vector<Piece> p;
  auto add = [&](sU32 id, Solid s, bool glow = false) { p.push_back({id, std::move(s), glow}); };
  const sU32 board = Rgb(0.05f, 0.1f, 0.3f);
  add(0x1001, StartBar());
  add(0x1002, StartPlatform(summer));
  add(0x1003, Scoreboard(board));
  // the display faces come after their frames: a selection's chain starts with its last part
  p.push_back({0x1003, DisplayFace(-0.22f, 5.0f, 1.0f, 4.0f), false, true});
  add(0x1004, StartClock());
  p.push_back({0x1004, DisplayFace(-0.105f, 1.95f, 0.16f, 0.64f), false, true});
  add(0x1005, Scoreboard(Rgb(0.05f, 0.25f, 0.1f)));  // the small result board at the outrun
  add(0x1006, GateLampHousing());
  add(0x1012, StartPlatform(summer));  // the coaches' platform beside the start
  add(0x1013, StartBar());             // its railing
  add(0x101d, BannerPole());
  // The start lights' eight slots: post, board, then each lamp lit and dark (the mode picks one of each).
  add(0x10a0, GateLightPost());
  add(0x10a1, GateLightBoard());
  for (sU32 k = 0; k < 6; k++) add(0x10a2 + k, GateLamp(int(k / 2), k % 2 == 0), true);
  add(0x10a8, GateLampHousing());
  add(0x101e, Anemometer());
  add(0x101f, WindsockMast());
  const sU32 paints[3][2] = {{Rgb(0.8f, 0.1f, 0.1f), Rgb(0.95f, 0.95f, 0.95f)},
                             {Rgb(0.1f, 0.2f, 0.6f), Rgb(0.9f, 0.8f, 0.2f)},
                             {Rgb(0.95f, 0.95f, 0.95f), Rgb(0.2f, 0.5f, 0.2f)}};
  for (sU32 k = 0; k < 3; k++) add(0x100b + k, HelicopterBody(paints[k][0], paints[k][1]));
  add(0x100e, MainRotor());
  add(0x100f, TailRotor());
  Solid light1, light2;
  light1.Box(0, 0, 0, 0.12f, 0.12f, 0.12f, Rgb(1.0f, 0.2f, 0.15f));
  light2.Box(0, 0, 0, 0.1f, 0.1f, 0.1f, Rgb(1.0f, 1.0f, 0.9f));
  add(0x1010, light1, true);
  add(0x1011, light2, true);
  const sU32 flags[5] = {Rgb(0.9f, 0.1f, 0.1f), Rgb(0.1f, 0.3f, 0.8f), Rgb(0.95f, 0.8f, 0.1f), Rgb(0.1f, 0.6f, 0.2f),
                         Rgb(0.9f, 0.9f, 0.9f)};
  for (sU32 k = 0; k < 5; k++) add(0x1014 + k, StartFlag(flags[k]));
  for (sU32 k = 0; k < 4; k++) add(0x1007 + k, TvCamera());
  const sU32 podiums[4][2] = {{Rgb(0.95f, 0.95f, 0.95f), Rgb(0.1f, 0.25f, 0.6f)},
                              {Rgb(0.95f, 0.95f, 0.95f), Rgb(0.6f, 0.1f, 0.1f)},
                              {Rgb(0.9f, 0.85f, 0.6f), Rgb(0.2f, 0.2f, 0.25f)},
                              {Rgb(0.95f, 0.95f, 0.95f), Rgb(0.15f, 0.45f, 0.2f)}};
  for (sU32 k = 0; k < 4; k++) add(0x1101 + k, Podium(podiums[k][0], podiums[k][1]));
  add(0x1019, FlagArm());
  add(0x101a, FlagHalf(summer ? Rgb(0.1f, 0.45f, 0.2f) : Rgb(0.1f, 0.3f, 0.8f), -0.05f, -1.35f));
  add(0x101b, FlagHalf(Rgb(0.95f, 0.95f, 0.95f), -1.35f, -2.65f));
  add(0x101c, FlagBall());
  // Path objects, slot s = 0..7 with its variants 0x1020 + 16 s + k.
  for (sU32 s = 0; s < 8; s++) {
    const sU32 base = 0x1020 + 16 * s;
    switch (s) {
      case 0:
      case 1:
        add(base, Snowmobile(Rgb(0.8f, 0.1f, 0.1f)));
        add(base + 1, Snowmobile(Rgb(0.1f, 0.2f, 0.7f)));
        break;
      case 2: add(base, summer ? Snowmobile(Rgb(0.2f, 0.5f, 0.2f)) : Groomer()); break;
      case 3: add(base, Drone()); break;
      case 4:
      case 5:
        add(base, Bird(Rgb(0.15f, 0.15f, 0.18f)));
        add(base + 1, Bird(Rgb(0.35f, 0.3f, 0.25f)));
        break;
      default: add(base, Drone()); break;
    }
  }
  return p;
}

// A display face's material: a dark screen until the game puts its display texture in the first layer.
GSMultiMtrl* DisplayMaterial() {
  sBitmap* b = new sBitmap;
  b->Create(sBF_ARGB8888, 4, 4, 1);
  for (int y = 0; y < 4; y++) {
    sU32* row = reinterpret_cast<sU32*>(b->Pixels + size_t(y) * size_t(b->Pitch));
    for (int x = 0; x < 4; x++) row[x] = 0xFF0A0C12u;
  }
  GSMultiMtrl* m = MakeTexturedMaterial(b);
  b->Release();
  m->TexWord[0] = sMTW_BILINEAR;
  return m;
}

Bytes GameObjects(bool summer) {
  ObjectBroker broker;
  std::vector<Piece> pieces = Pieces(summer);
  std::vector<sPart> parts;
  std::vector<sPartBox> boxes;
  for (const Piece& pc : pieces) {
    const Solid& m = pc.solid;
    sGeometry* g = new sGeometry;
    g->Alloc(sInt(m.v.size()), sInt(m.i.size()), kFormat);
    sU32* w = static_cast<sU32*>(g->Verts);
    sPartBox box{{1e9f, 1e9f, 1e9f, 0}, {-1e9f, -1e9f, -1e9f, 0}};
    for (const Vert& t : m.v) {
      for (float x : t.p) std::memcpy(w++, &x, 4);
      for (float x : t.n) std::memcpy(w++, &x, 4);
      *w++ = t.c;
      for (float x : t.uv) std::memcpy(w++, &x, 4);
      for (int k = 0; k < 3; k++) box.Min[k] = std::fmin(box.Min[k], t.p[k]), box.Max[k] = std::fmax(box.Max[k], t.p[k]);
    }
    for (size_t k = 0; k < m.i.size(); k++) g->Indices[k] = m.i[k];
    sPart part;
    part.Box = sInt(boxes.size());
    // Each selection gets its own material, so that tinting or flagging one leaves the others.
    GSMultiMtrl* mat = pc.display ? DisplayMaterial() : new GSMultiMtrl;
    mat->Mode = pc.display ? 3 : 0;
    mat->Flags = pc.display ? sMF_NOCULL | sMF_NOALPHATEST : pc.glow ? sMF_NOCULL : sMF_LIGHT | sMF_NOCULL;
    part.Material = mat;
    part.Geometry = g;
    part.Id = pc.id;
    parts.push_back(part);
    boxes.push_back(box);
  }
  sPartTable* t = NewPartTable(boxes, parts, 0x80000004);
  for (sPart& p : parts) p.Material->Release();
  return SaveObjectFileAndRelease(t);
}

}  // namespace

void GameObjectFiles(DataSet& ds) {
  ds.Add(Pack::Main, "gfx/game/gameobjects_pch.fin", GameObjects(false));
  ds.Add(Pack::Main, "gfx/game/gameobjects_pch_sommer.fin", GameObjects(true));
}

}  // namespace larkdata
