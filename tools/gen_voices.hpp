// Generators of the spoken voices: the commentator's lines in German and English and the tutorial's items,
// spoken by espeak-ng from the texts in data/voice/ and data/tutorial/ and encoded as Ogg Vorbis.
#pragma once

#include <string>
#include <vector>

#include "tools/pack_encode.hpp"

namespace larkdata {
class DataSet;

// One file to speak: its name in the data set, the espeak-ng voice and the text.
struct SpokenLine {
  std::string name;
  std::string voice;
  std::string text;
};

// The lines of a voice text ("NAME<tab>text" per line, "#" comments); a malformed line throws DataError.
std::vector<SpokenLine> ReadVoiceText(const std::string& text, const std::string& folder, const std::string& voice,
                                      const std::string& source);
// Mono 16-bit PCM at 22050 Hz from espeak-ng's WAV output, doubled to 44100 Hz.
std::vector<int16_t> VoicePcm(const Bytes& wav);
// Speaks the lines in parallel (Ogg Vorbis, mono 44100 Hz, a serial number from the name); unchanged lines
// come from the data set's cache. Throws DataError when espeak-ng is missing or fails.
std::vector<Bytes> SpeakLines(const DataSet& ds, const std::vector<SpokenLine>& lines);

void CommentatorVoices(DataSet& ds);
void TutorialVoices(DataSet& ds);
}  // namespace larkdata
