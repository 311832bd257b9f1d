// The options block: defaults, graphics presets, its stored form and the detail ranges.
#include <cstring>
#include <type_traits>

#include "base/_math.hpp"
#include "base/render/device.hpp"
#include "game/loadsave.hpp"

// Handles the options as a plain run of 32-bit words, which lets the stored form be written and
// read by word index. Read must mirror Write step by step, including its two swapped words and the
// flag packed into value41. Reset fills in the defaults and ends with the graphics preset that
// suits the device.
static_assert(sizeof(sOptions) == 4 * sOptions::Words && std::is_standard_layout_v<sOptions>,
              "the options block is 44 consecutive words");

const sGraphicsPresetRow sGraphicsPresets[3] = {
    {1, 0, 0.3f, 0.3f, 0, 0, 1},  // preset 2
    {1, 1, 0.7f, 0.7f, 1, 0, 2},  // preset 3
    {1, 1, 1.0f, 1.0f, 1, 1, 3},  // preset 4
};

// Copies the raw bits, so a float member passes through unchanged, without conversion to an
// integer.
sU32 sOptions::GetWord(sInt i) const {
  sVERIFY(i >= 0 && i < Words);
  sU32 v;
  std::memcpy(&v, reinterpret_cast<const sU8*>(this) + 4 * i, 4);
  return v;
}

void sOptions::SetWord(sInt i, sU32 v) {
  sVERIFY(i >= 0 && i < Words);
  std::memcpy(reinterpret_cast<sU8*>(this) + 4 * i, &v, 4);
}

// The result is a preset number that ApplyPreset accepts: 2 without a device or DXT textures,
// otherwise 4 with shader support and 3 without.
sInt sOptions::HardwarePreset() {
  if (!sDX.D3D) return 2;
  if (!SupportsDXT()) return 2;
  return GetShaderSupport(nullptr) ? 4 : 3;
}

void sOptions::ApplyPreset(sInt preset) {
  sVERIFY(preset >= 2 && preset <= 4);
  // Presets count from 2, so preset 3 takes row 1.
  const sGraphicsPresetRow& r = sGraphicsPresets[preset - 2];
  graphicsPreset = preset;
  rowWord0 = r.w0;
  rowWord1 = r.w1;
  rowWord2 = r.w2;
  rowWord3 = r.w3;
  rowWord4 = r.w4;
  rowWord5 = r.w5;
  textureQuality = sInt(r.w6);
}

void sOptions::Reset() {
  const Pair defaults[7] = {{1, 1.0f}, {1, 0.4f}, {1, 0.4f}, {1, 0.4f}, {1, 1.0f}, {1, 1.0f}, {1, 1.0f}};
  for (sInt i = 0; i < 7; i++) pairs[i] = defaults[i];
  careerQuiz = 1;
  switch15 = 1;
  language = 2;
  gameSwitch17 = 0;
  careerEvents = 1;
  for (sU32& v : values19) v = 0;
  aspectMode = 0;
  const sU32 padDefaults[5] = {1, 2, 8, 4, 2048};
  const sU32 keyDefaults[5] = {0x10026, 0x10027, 0x10028, 0x10029, 32};
  for (sInt i = 0; i < 5; i++) {
    pad[i] = padDefaults[i];
    jumpKeys[i] = keyDefaults[i];
  }
  value41 = 0;
  daySetupSwitch = 1;
  ApplyPreset(HardwarePreset());
}

void sOptions::Write(sStream& s) const {
  for (sInt i = 0; i <= 32; i++) s.WriteU32(GetWord(i));
  s.WriteU32(GetWord(34));
  s.WriteU32(GetWord(33));
  for (sInt i = 35; i <= 40; i++) s.WriteU32(GetWord(i));
  // rowWord5 travels inverted as bit 0x100: with value41 = 3, a rowWord5 of 0 is stored as 0x103,
  // and Read splits that into 0 and 3 again. Any positive rowWord5 comes back as 1.
  s.WriteU32(sInt(rowWord5) > 0 ? value41 : value41 | 0x100u);
  s.WriteU32(daySetupSwitch);
}

sBool sOptions::Read(sStream& s) {
  // Tested before the first word is set, so a short stream leaves the options as they were.
  if (!s.Has(4 * StoredWords)) return false;
  for (sInt i = 0; i <= 32; i++) SetWord(i, s.ReadU32());
  SetWord(34, s.ReadU32());
  SetWord(33, s.ReadU32());
  for (sInt i = 35; i <= 40; i++) SetWord(i, s.ReadU32());
  sU32 w41 = s.ReadU32();
  rowWord5 = (w41 & 0x100u) ? 0 : 1;
  value41 = w41 & ~0x100u;
  daySetupSwitch = s.ReadU32();
  return s.Ok();
}

namespace {

sInt DetailRange(const sOptions::Pair& p, sInt off) {
  if (!p.on) return off;
  // The range falls exponentially as the value rises: 1.0 gives 1, 0.4 gives 221 and 0 gives 8103.
  return sRoundToInt(sExp((1.0f - p.value) * 9.0f));
}

}  // namespace

sInt sOptions::DetailRange0() const { return DetailRange(pairs[2], 10000); }
sInt sOptions::DetailRange1() const { return DetailRange(pairs[3], 10000); }
sInt sOptions::DetailRange2() const { return DetailRange(pairs[0], 20000); }
