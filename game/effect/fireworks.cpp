// Fireworks: the particle ring, the rockets' trails with their colour ramps, bursts and sparks.
#include "base/_object.hpp"
#include "base/_util.hpp"
#include "base/render/frame.hpp"
#include "base/render/geometry.hpp"
#include "game/effect/scenefx.hpp"

using sfx::GridVertex;

namespace {

constexpr sU32 kOrange = 0xFFD04000, kLightOrange = 0xFFD06020, kLightBlue = 0xFF6070FF, kBlue = 0xFF5060BB,
               kRed = 0xFFFF0000, kBlack = 0xFF000000;
const sU32 kPalette[5][7] = {
    {kOrange, kOrange, kOrange, kOrange, kOrange, kOrange, kBlack},
    {kOrange, kOrange, kLightBlue, kBlue, kBlue, kBlue, kBlack},
    {kLightBlue, kBlue, kLightOrange, kOrange, kOrange, kOrange, kBlack},
    {kRed, kRed, kRed, kRed, kRed, kRed, kBlack},
    {kRed, kRed, kRed, kRed, kRed, kRed, kBlack},
};
constexpr sInt kTrailPairs = 31;

void DrawIdentity(sGeometry* geo, GSMultiMtrl* material) {
  sMatrix identity;
  identity.Identity();
  DrawGeometry(geo, material, &identity, 17);
}

}  // namespace

// ---- particle ring ----

ParticleField::~ParticleField() { SafeRelease(geometry); }

void ParticleField::Init() {
  for (Particle& p : particles) {
    p = Particle{};
    p.damping = 0.98f;
    p.gravity = 0.001f;
  }
  for (sBillboardVertex& v : vertices) v.Set({0, 0, 0}, 0.0f, 0);
  next = 0;
  if (!geometry) geometry = new sGeometry;
}

sBool ParticleField::Emit(sInt kind, const sVec3& pos, sF32 vx, sF32 vy, sF32 vz, sU32 color) {
  Particle& p = particles[next];
  if (p.life > 0) return 0;
  p.kind = kind;
  p.pos = pos;
  p.vel = {vx, vy, vz};
  p.color = color;
  switch (kind) {
    case 0: p.life = 20, p.size = 80.0f, p.damping = 0.97f, p.gravity = 0.001f, p.windFactor = 0.0001f; break;
    case 1: p.life = 200, p.size = 1.0f, p.damping = 0.98f, p.gravity = 0.001f, p.windFactor = 0.0001f; break;
    case 2:
      p.life = 256, p.size = 2.0f, p.damping = 0.97f, p.gravity = 0.0005f, p.windFactor = 0.0001f;
      p.vel.x += (sRandomF(1.0f) - 0.5f) * 0.1f;
      p.vel.z += (sRandomF(1.0f) - 0.5f) * 0.1f;
      break;
    case 3:
      p.life = 150, p.size = 0.1f + sRandomF(0.2f), p.damping = 0.97f, p.gravity = 0.0005f, p.windFactor = 0.0002f;
      p.vel.x += (sRandomF(1.0f) - 0.5f) * 0.02f;
      p.vel.z += (sRandomF(1.0f) - 0.5f) * 0.02f;
      break;
    default: p.life = 0; break;
  }
  next = (next + 1) % Count;
  return 1;
}

void ParticleField::Step(const sVec3& wind) {
  for (Particle& p : particles) {
    if (p.life <= 0) continue;
    p.pos = sfx::Add(p.pos, p.vel);
    p.vel = sfx::Mul(p.vel, p.damping);
    p.vel.y -= p.gravity;
    p.vel.AddScaled(wind, p.windFactor);
    p.life -= 1;
    p.drawn = 1;
  }
}

sInt ParticleField::BuildVertices() {
  sInt n = 0;
  for (sInt i = 0; i < Count; i++) {
    Particle& p = particles[i];
    if (!p.drawn) continue;
    const sF32 L = sF32(p.life);
    sF32 size = p.size;
    sU32 color = p.color;
    switch (p.kind) {
      case 0:
        size = p.size * 0.05f * L;
        color = sColorBlend(p.color, 0xFFFFFFFF, sInt(0.05f * L));
        break;
      case 1:
        size = p.size * sfx::Clamp(0.015f * L, 0.0f, 1.0f);
        color = sColorScale(p.color, 256 - sInt(sSin(sfx::kPi * 0.005f * L)));
        break;
      case 2: size = (p.life & 32) ? p.size * sF32(p.life % 32) / 32.0f : 0.0f; break;
      case 3:
        size = p.size * sfx::Clamp(0.02f * L, 0.0f, 1.0f);
        color = sColorScale(p.color, 256 - sInt(sSin(sfx::kPi * 0.0066667f * L)));
        break;
      default: break;
    }
    vertices[i].Set(p.pos, size, color);
    p.drawn = 0;
    n++;
  }
  return n;
}

void ParticleField::Draw() {
  BuildVertices();
  if (!geometry || !material) return;
  geometry->BeginDyn();
  AddFacingBillboards(geometry, vertices, Count);
  geometry->EndDyn();
  DrawIdentity(geometry, material);
}

// ---- trails ----

sU32 Trail::RampColor(sInt kind, sInt c) {
  if (c < 0 || c >= 384) return 0;
  const sU32* pal = kPalette[kind < 0 ? 0 : kind > 4 ? 4 : kind];
  return sColorBlend(pal[c / 64 + 1], pal[c / 64], (c % 64) * 4);
}

void Trail::Init(sInt k, const sVec3& p, const sVec3& v) {
  kind = k;
  head = 0;
  age = 0;
  phase = sRandomN(96);
  vel = v;
  life = 150 + sRandomN(150);
  for (sInt i = 0; i < Samples; i++) pos[i] = p, side[i] = {0, 0, 0}, color[i] = 0;
}

void Trail::Step(const sVec3& wind, const sFxCamera& cam) {
  const sVec3 old = pos[head];
  const sVec3 now = sfx::Add(old, vel);
  vel = sfx::Mul(vel, 0.98f);
  vel.AddScaled(wind, 0.0001f);
  vel.y -= 0.001f;
  head = (head + 1) % Samples;
  pos[head] = now;
  const sVec3 d = sfx::Unit(sfx::Sub(now, old));
  const sVec3 n = sfx::Unit(sfx::Cross(d, cam.forward));
  const sF32 e = sfx::Clamp(sF32(age - life), 0.0f, 20.0f);
  const sF32 width = (0.06f + 0.002f * sfx::Sub(cam.pos, now).Length()) * (1.0f - 0.05f * e);
  side[head] = sfx::Mul(n, width);
  color[head] = RampColor(kind, phase + age);
  age++;
}

void Trail::BuildVertices(void* out) const {
  GridVertex* v = static_cast<GridVertex*>(out);
  for (sInt i = 0; i < kTrailPairs; i++) {
    const sInt s = (head - 2 * i + 2 * Samples) % Samples;
    const sF32 u = sF32(i) / 31.0f;
    v[2 * i] = sfx::Vertex(sfx::Add(pos[s], side[s]), color[s], u, 0.0f);
    v[2 * i + 1] = sfx::Vertex(sfx::Sub(pos[s], side[s]), color[s], u, 1.0f);
  }
}

// ---- rockets ----

Rocket::~Rocket() { SafeRelease(geometry); }

void Rocket::Init(ParticleField* f) {
  for (Trail& t : trails) t = Trail{};
  countdown = -1;
  kind = 0, power = 0.0f, pos = {0, 0, 0};
  field = f;
  if (!geometry) geometry = new sGeometry;
}

void Rocket::Launch(const sVec3& p, sInt count, sF32 delay) {
  pos = p;
  countdown = count;
  soundDelay = delay;
  kind = sRandomN(4);
  power = 0.5f + sRandomF(1.0f);
}

void Rocket::Step(const sVec3& wind, const sFxCamera& cam) {
  if (countdown == 0) {
    if (field) field->Emit(0, pos, 0, 0, 0, kBlue);
    for (Trail& t : trails) {
      const sF32 speed = power * (0.35f + sRandomF(0.2f));
      const sF32 r1 = sRandomF(1.0f), r2 = sRandomF(1.0f), r3 = sRandomF(1.0f);
      const sVec3 v = sfx::Mul(sfx::Unit({r1 - 0.5f, r2 - 0.5f, r3 - 0.5f}), speed);
      const sInt k = kind == 3 ? 3 + sRandomN(2) : kind;
      t.Init(k, pos, v);
      if (field && k == 2) field->Emit(1, pos, v.x, v.y, v.z, kOrange);
      if (field && k == 3) field->Emit(1, pos, v.x, v.y, v.z, kRed);
    }
  } else if (countdown < 0) {
    for (Trail& t : trails) {
      if (t.life <= 0 || t.age >= t.life + 20) continue;
      t.Step(wind, cam);
      if (!field || t.age > t.life) continue;
      const sVec3& h = t.pos[t.head];
      if (t.kind == 0 && sRandomN(16) == 0) field->Emit(3, h, t.vel.x, t.vel.y, t.vel.z, kOrange);
      if (t.kind == 1 && sRandomN(128) == 0 && t.age > 100) field->Emit(2, h, t.vel.x, t.vel.y, t.vel.z, 0xFF80A0FF);
      if (t.kind == 4 && sRandomN(16) == 0) field->Emit(3, h, t.vel.x, t.vel.y, t.vel.z, kRed);
    }
  }
  countdown--;
}

void Rocket::Draw() {
  if (countdown >= 0 || !geometry || !material) return;
  GridVertex v[2 * kTrailPairs];
  sBool open = 0;
  for (const Trail& t : trails) {
    if (t.life <= 0 || t.age >= t.life + 20) continue;
    if (!open) geometry->BeginDyn(), open = 1;
    t.BuildVertices(v);
    geometry->AddGrid24(v, 2, kTrailPairs, 2);
  }
  if (!open) return;
  geometry->EndDyn();
  DrawIdentity(geometry, material);
}
