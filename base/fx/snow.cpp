// The snow cloud: particles lifted off the ground near the camera by a strong wind and blown along with it.
#include "base/_effect.hpp"
#include "base/_util.hpp"
#include "base/render/frame.hpp"
#include "base/render/geometry.hpp"
#include "base/render/immediate.hpp"
#include "base/render/material.hpp"
#include "base/sprite/sprite.hpp"

namespace {
// Runs a ring of particles that start at spawn spots round the camera once the wind is strong
// enough. Init needs a count above zero and a material. Tick moves and ages the living particles
// and then starts new ones in threes, and Draw2 turns the living ones into quads that face the
// camera. Both passes take a Life above zero as the sign of a living particle.
constexpr sU32 kSnowSpawnId = 256;
constexpr sU32 kSnowMaterial = 13;
}  // namespace

sFxSnowCloud::sFxSnowCloud(sInt count, sFxTrees* trees) {
  sVERIFY(count >= 101 && count <= 9999);
  sVERIFY(trees);
  // Trees without a snow kind give a count of 0, which makes Init fail and leaves this effect
  // idle.
  Count = trees->snowKind == 0 ? 0 : count;
  Particles = new sSnowParticle[Count > 0 ? Count : 1];
}

sFxSnowCloud::~sFxSnowCloud() {
  delete[] Particles;
  SafeRelease(Geometry);
  SafeRelease(Material);
}

sBool sFxSnowCloud::Init() {
  if (Count == 0) return false;
  for (sInt i = 0; i < Count; i++) Particles[i] = sSnowParticle{};
  if (!Geometry) Geometry = new sGeometry;
  SafeRelease(Material);
  // FindMaterial returns a counted reference. The fallback from the sprite handler adds its own,
  // so the later release balances in both cases.
  Material = Manager->FindMaterial(kSnowMaterial);
  if (!Material && Manager->Sprites && Manager->Sprites->MatCount > sInt(kSnowMaterial) &&
      Manager->Sprites->Mat[kSnowMaterial]) {
    Material = Manager->Sprites->Mat[kSnowMaterial];
    Material->AddRef();
  }
  if (!Material) sFatal("FXMAN:FX_SPR_SNOWCLOUD: no material found!\n");
  return true;
}

void sFxSnowCloud::Tick(sInt) {
  sBillboardVertex* spots = nullptr;
  const sInt spotCount = Manager->FindInSets(kSnowSpawnId, &spots);
  // With fewer than 10 spots nothing moves, ages or starts.
  if (spotCount < 10) return;
  const sVec3 w = Manager->Wind.Vec;
  for (sInt i = 0; i < Count; i++) {
    sSnowParticle& p = Particles[i];
    if (p.Life <= 0) continue;
    // The position moves by the old velocity. Push and damping settle at about 0.04 of the wind,
    // so a steady wind of 5 leads to nearly 0.2 per tick.
    p.Pos = sVec3{p.Pos.x + p.Vel.x, p.Pos.y + p.Vel.y, p.Pos.z + p.Vel.z};
    p.Vel = sVec3{p.Vel.x + w.x * 0.0002f, p.Vel.y + w.y * 0.0002f, p.Vel.z + w.z * 0.0002f};
    p.Vel.y -= 0.0001f;
    p.Vel = sVec3{p.Vel.x * 0.995f, p.Vel.y * 0.995f, p.Vel.z * 0.995f};
    p.Size += p.Growth;
    p.Growth *= 0.995f;
    p.Spin += p.SpinRate;
    p.Life -= 1;
    p.SpinRate = (p.SpinRate + (sFabs(w.x) + sFabs(w.y) + sFabs(w.z)) * 0.00003f) * 0.995f;
  }
  if (!(Manager->Wind.Speed > 2.0f)) return;
  const sViewParams& cam = *Manager->CameraRecord();
  const sF32 bx = cam.Pos.x - 50.0f * cam.Rot.m[2][0];
  const sF32 bz = cam.Pos.z - 50.0f * cam.Rot.m[2][2];
  for (sInt attempt = 0; attempt < 100; attempt++) {
    const sBillboardVertex& spot = spots[sRandomN(spotCount)];
    // The distance is the sum of both axes: offsets of 50 and 20 pass, 50 and 40 do not. NextSpawn
    // goes round the array as a ring, so a living particle there means that the attempt is given
    // up.
    if (!(sFabs(spot.Pos.x - bx) + sFabs(spot.Pos.z - bz) < 80.0f) || Particles[NextSpawn].Life > 0) continue;
    for (sInt k = 0; k < 3; k++) {
      sSnowParticle& p = Particles[NextSpawn];
      NextSpawn = (NextSpawn + 1) % Count;
      p.Life = 1000;
      p.Pos = spot.Pos;
      p.Pos.y += sRandomF(12.0f) - 5.0f;
      p.Vel = sVec3{w.x * 0.005f, w.y * 0.005f, w.z * 0.005f};
      p.Size = 0.01f;
      p.Growth = (sRandomF(1.0f) + 1.0f) * 0.01f;
      p.Spin = sRandomF(1.0f) * 0.1f;
      p.SpinRate = 0.00003f;
    }
  }
}

void sFxSnowCloud::Draw2() {
  struct Vertex16 {
    sF32 x, y, z;
    sU32 c;
  };
  const sMatrix3& camRot = Manager->CameraRecord()->Rot;
  static const sF32 uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  sBool open = false;
  for (sInt i = 0; i < Count; i++) {
    const sSnowParticle& p = Particles[i];
    if (p.Life <= 0) continue;
    sMatrix3 spin, axes;
    spin.FromEuler(0.0f, 0.0f, p.Spin);
    axes.Mul(spin, camRot);
    // Particles fade by darkening while alpha stays full. Brightness holds at 128 until Life falls
    // below 512; a Life of 400 gives 100 and the colour 0xFF646464.
    sInt v = p.Life / 4;
    v = v < 0 ? 0 : (v > 128 ? 128 : v);
    const sU32 c = 0xFF000000u + sU32(v) * 0x10101u;
    const sF32 s = p.Size;
    const sF32* r0 = axes.m[0];
    const sF32* r1 = axes.m[1];
    // The corners lie on the two axes, so Size is half of the quad's diagonal.
    Vertex16 q[4] = {{p.Pos.x + s * r0[0], p.Pos.y + s * r0[1], p.Pos.z + s * r0[2], c},
                     {p.Pos.x + s * r1[0], p.Pos.y + s * r1[1], p.Pos.z + s * r1[2], c},
                     {p.Pos.x - s * r1[0], p.Pos.y - s * r1[1], p.Pos.z - s * r1[2], c},
                     {p.Pos.x - s * r0[0], p.Pos.y - s * r0[1], p.Pos.z - s * r0[2], c}};
    // The buffer is opened at the first living particle, so with none alive nothing is opened or
    // drawn.
    if (!open) {
      Geometry->BeginDyn();
      open = true;
    }
    Geometry->AddQuads16(q, 1, uv);
  }
  if (!open) return;
  Geometry->EndDyn();
  sMatrix identity;
  identity.Identity();
  DrawGeometry(Geometry, static_cast<GSMultiMtrl*>(Material), &identity, 17);
  // Drawn in the scene view's own layer, late in it.
  sDL.Records[sDL.Count - 1].Priority = 17;
}
