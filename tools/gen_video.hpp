// Generator of the free data set's videos: Ogg files with one Theora stream (libtheora's encoder) and
// optionally one Vorbis stream (the sound helper's encoder), written beside the program as the game opens
// them ("%s_pc.ogg" disk paths).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One 4:2:0 picture: Y plane width x height, then U and V planes (width/2) x (height/2), rows top first.
using GenYuvFrame = std::vector<uint8_t>;

struct GenVideoClip {
  int width = 64;   // picture size, even
  int height = 48;
  int picX = 0;     // even offset of the picture in the coded frame (whose size is rounded up to 16)
  int picY = 0;
  int fpsNumerator = 25;
  int fpsDenominator = 1;
  int quality = 48;  // Theora quality 0..63
  std::vector<GenYuvFrame> frames;
  std::vector<int16_t> pcm;  // interleaved; empty for a clip without sound
  int channels = 1;
  int rate = 22050;
};

// A picture of one colour.
GenYuvFrame GenFlatFrame(int width, int height, uint8_t y, uint8_t u, uint8_t v);

// The pages of an Ogg image in file order, with their granule positions when asked.
std::vector<std::vector<uint8_t>> GenOggPages(const std::vector<uint8_t>& image, std::vector<int64_t>* granules = nullptr);

// The Ogg file of a clip; Theora pages carry one frame each. Empty on failure.
std::vector<uint8_t> GenEncodeVideo(const GenVideoClip& clip);

// The intro videos of the data set ("intro_quandrel_pc.ogg", ...) and their content.
const std::vector<std::string>& GenVideoNames();
GenVideoClip GenIntroClip(const std::string& name);

namespace larkdata {
class DataSet;
// The data set's generator: the four intro videos beside the program.
void Videos(DataSet& ds);
}  // namespace larkdata
