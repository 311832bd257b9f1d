// Generator of the free data set's sounds: the "snd1" sound banks of the game and the menu, and the Ogg
// Vorbis music, all synthesized.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GenBankEntry {
  uint32_t flags = 1;              // low byte voice count, 0x100 loop, 0x200 stereo
  uint32_t linearVolume = 65536;   // 65536 = full
  uint32_t rate = 22050;
  std::vector<int16_t> pcm;        // interleaved when stereo
};

// The "snd1" image of a bank (version 2), field by field, little-endian.
std::vector<uint8_t> GenWriteSoundBank(const std::vector<GenBankEntry>& entries);

// Ogg Vorbis file of interleaved 16-bit PCM (VBR at the given quality, -0.1..1). Empty on failure.
std::vector<uint8_t> GenEncodeVorbis(const std::vector<int16_t>& pcm, int channels, int rate, float quality,
                                     int serial = 1);

std::vector<GenBankEntry> GenGameSoundBank();  // 120 entries
std::vector<GenBankEntry> GenMenuSoundBank();  // 21 entries

// Names of the music files below the data root and their synthesized content.
const std::vector<std::string>& GenMusicNames();  // "sound/music/menu.ogg", ...
std::vector<uint8_t> GenMusic(const std::string& name);

namespace larkdata {
class DataSet;
// The data set's generator: both banks and the four music files into the main packfile.
void Sounds(DataSet& ds);
}  // namespace larkdata
