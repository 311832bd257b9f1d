// Settings that touch the save data: the volumes and the screen size, the opponents' names and the card.
#include "base/_start.hpp"
#include "base/media/sound.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/menu.hpp"
#include "game/menuelem.hpp"
#include "game/skijumper.hpp"

namespace {

// The menu samples of the three volumes: the menu effects (pair 5), the third volume (pair 6), the music
// (pair 4).
const sInt kEffectSamples[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16};
const sInt kThirdSamples[] = {12, 17, 18, 19, 20};
const sInt kMusicSamples[] = {13};

// Derives the on flag from the value, so the two in the save data cannot disagree, and passes one
// attenuation to the whole sample group. The unchanged value is returned for the music scaling in
// ApplySettings.
template <size_t N>
sF32 ApplyVolume(sMenu& menu, sOptions::Pair& pair, const sInt (&samples)[N]) {
  pair.on = pair.value > 0.0f ? 1 : 0;
  sInt a = sVolumeAttenuation(pair.value);
  for (sInt id : samples) menu.SetMenuSampleVolume(id, a);
  return pair.value;
}

}  // namespace

void sMenu::SetMenuSampleVolume(sInt id, sInt volume) {
  if (id < 0 || id >= sMENU_SAMPLES) return;
  // Remembered even when no sound or sample is loaded yet; just the sample's own volume needs one.
  sampleVolume[id] = volume;
  if (sSoundSample* s = sSound ? sSound->GetSample(id) : nullptr) s->Volume = volume;
}

void sMenu::ApplySettings() {
  sVERIFY(saveData);
  sOptions& o = saveData->options;
  ApplyVolume(*this, o.pairs[5], kEffectSamples);
  ApplyVolume(*this, o.pairs[6], kThirdSamples);
  sF32 music = ApplyVolume(*this, o.pairs[4], kMusicSamples);
  SetLanguage(o.language);
  if (elem) elem->LoadPreviewModel();
  // A screen mode outside the table falls back to entry 1, so the table is not read out of bounds.
  sInt mode = screenMode >= 0 && screenMode < sSCREEN_MODE_COUNT ? screenMode : 1;
  sResetWindow(sScreenModes[mode][0], sScreenModes[mode][1], 0);
  sWriteScreenSize(sScreenModes[mode][0], sScreenModes[mode][1]);
  // Uses the on flag that ApplyVolume has just renewed, so it must follow the volume calls.
  sTheMain.PlayMusic(o.pairs[4].on ? 2 : 0);
  // Scales 0-1 to 16 bits: 0.5 gives 32768, and 1.0 would give 65536 and is held at 65535.
  sF32 scaled = music * 65536.0f;
  sInt v = scaled <= 0.0f ? 0 : (scaled >= 65535.0f ? 65535 : sInt(scaled));
  sTheMain.SetMusicVolume(v);
}

void sMenu::LoadOpponentNames() {
  sVERIFY(saveData);
  for (sInt i = 0; i < sOPPONENT_COUNT; i++) {
    sWStrCopy(computerOpponents[i].FirstName, saveData->names[i].First, 32);
    sWStrCopy(computerOpponents[i].LastName, saveData->names[i].Last, 32);
  }
}

void sMenu::StoreOpponentNames() {
  sVERIFY(saveData);
  for (sInt i = 0; i < sOPPONENT_COUNT; i++) {
    sWStrCopy(saveData->names[i].First, computerOpponents[i].FirstName, 32);
    sWStrCopy(saveData->names[i].Last, computerOpponents[i].LastName, 32);
  }
}

// The names are copied into the save data first, or the card would get the old ones. The next
// screen is set whatever comes of the write.
void sMenu::SaveMemcard(sInt next) {
  StoreOpponentNames();
  saveData->WriteMemcard(0, 0, memcardLast, memcardNew);
  nextScreen = next;
}
