// Puffs (ski spray, snow clods, camera flashes, smoke), the smoke sources, the precipitation amounts, the
// distance line's points and the sun flare's brightness.
#include "base/_object.hpp"
#include "base/_util.hpp"
#include "base/render/geometry.hpp"
#include "game/effect/scenefx.hpp"

namespace {

constexpr sInt kFlashList = 64, kSmokeList = 640;

sU32 Grey(sInt alpha, sInt g) {
  g = sfx::ClampI(g, 0, 255);
  return sU32(sfx::ClampI(alpha, 0, 255)) << 24 | sU32(g) * 0x10101u;
}

// A chance with limit L fires when a random value below L is below the speed.
sBool Chance(sF32 limit, sF32 kmh) { return sRandomF(limit) < kmh; }

void Pair(PuffRing& ring, const sSprayInput& in, sF32 k) {
  for (sInt i = 0; i < 2; i++)
    if (Chance(100.0f, in.kmh)) sSpawnSpray(ring, in, k, 0.3f, 0.005f);
}

}  // namespace

// ---- ring ----

PuffRing::~PuffRing() {
  delete[] puffs;
  delete[] spray;
  for (sGeometry*& g : geometry) SafeRelease(g);
}

void PuffRing::Init(sInt n) {
  delete[] puffs;
  delete[] spray;
  count = n > 0 ? n : 1;
  puffs = new Puff[count];
  spray = new sBillboardVertex[count + 4];
  for (sGeometry*& g : geometry)
    if (!g) g = new sGeometry;
  Reset();
}

void PuffRing::Reset() {
  for (sInt i = 0; i < count; i++) {
    puffs[i].pos = {0, 0, 0};
    puffs[i].kind = PUFF_NONE;
    puffs[i].life = -1.0f;
  }
}

Puff* PuffRing::Take() {
  if (!puffs) return nullptr;
  Puff* p = &puffs[next];
  if (!(p->life < 0.0f)) return nullptr;
  next = (next + 1) % count;
  return p;
}

void PuffRing::Step() {
  for (sInt i = 0; i < count; i++) {
    Puff& p = puffs[i];
    if (p.life < 0.0f) continue;
    p.pos = sfx::Add(p.pos, p.vel);
    p.size += p.growth;
    p.vel = sfx::Mul(p.vel, 0.995f);
    p.growth *= 0.995f;
    p.life -= 1.0f;
    if (p.kind == PUFF_CLOD) p.vel.y -= 0.0001f;
  }
}

void PuffRing::BuildVertices(sU32 smokeColor) {
  sprayCount = flashCount = smokeCount = 0;
  for (sInt i = 0; i < count; i++) {
    const Puff& p = puffs[i];
    if (p.life < 0.0f) continue;
    switch (p.kind) {
      case PUFF_POWDER:
        spray[sprayCount++].Set(p.pos, p.size, Grey(0x20, p.life >= 70.0f ? 16 : sInt(p.life * 0.22857143f)));
        break;
      case PUFF_CLOD:
        spray[sprayCount++].Set(p.pos, p.size, Grey(0xFF, p.life >= 50.0f ? 96 : sInt(p.life * 1.92f)));
        break;
      case PUFF_FLASH:
        // A full list drops the rest of the frame's flashes.
        if (flashCount < kFlashList)
          flashes[flashCount++].Set(p.pos, p.size, Grey(0xFF, p.life >= 5.0f ? 160 : sInt(p.life * 32.0f)));
        break;
      case PUFF_SMOKE: {
        if (smokeCount >= kSmokeList) break;
        const sInt a = p.life >= 140.0f ? 64 : sInt(p.life * 0.45714286f);
        smoke[smokeCount++].Set(p.pos, p.size, (smokeColor & 0xFFFFFFu) | sU32(sfx::ClampI(a, 0, 255)) << 24);
        break;
      }
      default: break;
    }
  }
}

// ---- spawns ----

void sSpawnSpray(PuffRing& ring, const sSprayInput& in, sF32 k, sF32 a, sF32 b) {
  Puff* p = ring.Take();
  if (!p) return;
  p->pos = sfx::Add(sfx::Add(in.ski, sfx::Mul(in.side, 0.2f * k)), sfx::Mul(in.travel, 2.0f * sRandomF(1.0f) - 1.0f));
  const sBool powder = sRandomN(100) < 40;
  const sF32 sideScale = powder ? 0.008f : 0.02f;
  sVec3 v = sfx::Mul(in.side, (sRandomF(1.0f) - a) * k * sideScale);
  v = sfx::Add(v, sfx::Mul(in.travel, in.kmh * (1.0f + 0.5f * sRandomF(1.0f)) * 0.002f));
  v = sfx::Add(v, sfx::Mul(in.up, (1.0f + sRandomF(1.0f)) * (powder ? 0.002f : b)));
  p->vel = v;
  p->kind = powder ? PUFF_POWDER : PUFF_CLOD;
  p->life = powder ? 140.0f : 100.0f;
  p->size = (1.0f + sRandomF(1.0f)) * (powder ? 0.03f : 0.006f);
  p->growth = powder ? (1.0f + sRandomF(1.0f)) * 0.003f : 0.0f;
}

void sSpraySchedule(PuffRing& ring, const sSprayInput& in) {
  switch (in.state) {
    case 5:
      if (in.balance > 0.2f || in.inrunDistance < 20.0f) Pair(ring, in, -1.0f);
      if (in.balance < -0.2f || in.inrunDistance < 20.0f) Pair(ring, in, 1.0f);
      break;
    case 7:
    case 9:
      if (in.landingError) {
        for (sInt i = 0; i < 4; i++)
          if (Chance(100.0f, in.kmh)) sSpawnSpray(ring, in, sRandomF(6.0f) - 3.0f, 0.5f, 0.005f);
      } else {
        Pair(ring, in, -1.0f);
        Pair(ring, in, 1.0f);
      }
      break;
    case 8:
      if (in.outrunTime <= 1000 || in.outrunFlag) {
        const sInt rounds = in.stateClock > 1500 ? 2 : 1;
        for (sInt r = 0; r < rounds; r++) {
          if (Chance(100.0f, in.kmh)) sSpawnSpray(ring, in, -1.0f, 0.3f, 0.005f);
          if (Chance(100.0f, in.kmh)) sSpawnSpray(ring, in, 1.0f, 0.3f, 0.005f);
        }
        break;
      }
      for (sInt i = 0; i < 2; i++) {
        if (in.outrunSide == 0) sSpawnSpray(ring, in, -1.0f, -2.0f, 0.005f);
        else if (Chance(50.0f, in.kmh)) sSpawnSpray(ring, in, -1.0f, -3.0f, 0.007f);
      }
      for (sInt i = 0; i < 2; i++) {
        if (in.outrunSide == 1) sSpawnSpray(ring, in, 1.0f, -2.0f, 0.005f);
        else if (Chance(50.0f, in.kmh)) sSpawnSpray(ring, in, 1.0f, 1.0f, 0.007f);
      }
      break;
    default: break;
  }
}

// ---- smoke sources ----

void ShuffleByRandomKeys(sVec3* items, sInt n) {
  sVERIFY(n < 8192);
  sInt keys[64];
  sVERIFY(n <= 64);
  for (sInt i = 0; i < n; i++) keys[i] = sRandomN(1001);
  // Insertion sort keeps equal keys in their order.
  for (sInt i = 1; i < n; i++) {
    const sInt k = keys[i];
    const sVec3 v = items[i];
    sInt j = i;
    for (; j > 0 && keys[j - 1] > k; j--) keys[j] = keys[j - 1], items[j] = items[j - 1];
    keys[j] = k, items[j] = v;
  }
}

sInt sPickSmokeSources(const sVec3* first, sInt firstCount, const sVec3* second, sInt secondCount, sVec3* out) {
  sVERIFY(secondCount < 64);
  sVec3 joined[64];
  sInt n = 0;
  for (sInt i = 0; i < secondCount; i++) joined[n++] = second[i];
  // The working list holds 64: points of the first list beyond that are dropped.
  for (sInt i = 0; i < firstCount && n < 64; i++) joined[n++] = first[i];
  ShuffleByRandomKeys(joined, n);
  sInt keep = firstCount + secondCount / 2;
  keep = keep < 6 ? keep : 6;
  keep = keep < n ? keep : n;
  for (sInt i = 0; i < keep; i++) out[i] = joined[i];
  return keep;
}

// ---- precipitation amounts ----

sPrecipitationAmount sPrecipitationFor(sF32 weather, sF32 temperature, sBool summer) {
  const sF32 p = weather * 100.0f;
  sPrecipitationAmount a;
  sF32 n = 0.0f;
  if (summer || p >= 60.0f) {
    a.rain = 1;
    n = summer || temperature > 0.66f ? (p - 60.0f) * 153.6f : 0.0f;
  } else {
    n = (2.0f - p / 30.0f) * 3072.0f;
  }
  a.count = sfx::ClampI(sInt(sfx::Clamp(n, 0.0f, 3072.0f)), 0, 3072);
  return a;
}

sPrecipitationAmount sWeatherFieldFor(sF32 weather, sF32 temperature, sBool summer) {
  sPrecipitationAmount a;
  const sF32 c = weather - 0.6f;
  if (!(c > 0.0f)) return a;
  a.count = sInt(sfx::Clamp(c * 24576.0f, 0.0f, 6143.0f));
  a.rain = temperature > 0.66f || summer;
  return a;
}

// ---- distance line and sun flare ----

sBool sDistanceLinePoints(const sVec3* table, sInt count, sF32 distance, sVec3* a, sVec3* b) {
  const sF32 x = distance - 1.5f;
  if (!(x >= 0.0f)) return 0;
  sInt start = 0;
  while (start < count && !(table[start].x > 0.0f)) start++;
  const sInt whole = sInt(x);
  const sF32 f = x - sF32(whole);
  const sInt i = start + whole;
  if (i + 2 >= count) return 0;
  auto lerp = [f](const sVec3& p, const sVec3& q) {
    return sVec3{p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f + 0.025f, p.z + (q.z - p.z) * f};
  };
  *a = lerp(table[i], table[i + 1]);
  *b = lerp(table[i + 1], table[i + 2]);
  return 1;
}

sInt sSunFlareGrey(sF32 d, sF32 weather) {
  if (!(d < 1.0f)) return 0;
  const sF32 w = weather < 0.7f ? weather : 0.7f;
  return sInt((1.0f - d) * (0.7f - w) / 0.7f * 160.0f);
}
