// Music slots of the application object.
#include "base/_file.hpp"
#include "base/media/sound.hpp"
#include "game/main.hpp"

// Keeps music files in memory by slot and plays one at a time. LoadMusic frees a slot's old buffer
// only after the new file is there, and PlayMusic plays straight from that buffer.
sU8* sMain::LoadMusic(sInt slot, const sChar* name) {
  sVERIFY(slot >= 0 && slot < sMUSIC_SLOTS);
  sInt size = 0;
  sU8* data = sLoadFile(name, &size);
  sVERIFY(data);
  sFreeFile(musicData[slot]);
  musicData[slot] = data;
  musicSize[slot] = sU32(size);
  return data;
}

void sMain::PlayMusic(sInt slot) {
  if (slot == musicSlot) return;
  // Stored before the checks below, so a slot that is not started still counts as current and
  // asking for it again does nothing. Slot 0 means silence.
  musicSlot = slot;
  if (slot == 0) {
    if (sSound) sSound->StopMusic(0);
    return;
  }
  if (slot < 2 || slot > 5) return;
  if (sSound) sSound->StopMusic(0);
  if (Options().pairs[0].on && musicData[slot] && sSound) sSound->StartMusic(0, musicData[slot], sInt(musicSize[slot]));
}

void sMain::SetMusicVolume(sInt volume) {
  musicVolume = volume;
  if (sSound) sSound->SetMusicVolume(0, volume);
}
