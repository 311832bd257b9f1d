/*
 * Turns text files into spoken Ogg Vorbis files by running espeak-ng. CommentatorVoices and
 * TutorialVoices parse their sources into SpokenLine entries through ReadVoiceText and hand them
 * to SpeakLines, which returns the files in the order of the lines. There, worker threads take
 * each line from the cache or through SpeakOne, which runs the speaker, extracts the samples with
 * VoicePcm and encodes them. TutorialVoices also writes the text boxes from the same entries, so
 * shown and spoken words agree.
 */
#include "tools/gen_voices.hpp"

#include <vorbis/codec.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "compat/win32/spawn.hpp"
#include "tools/dataset.hpp"
#include "tools/gen_sound.hpp"
#include "tools/hash64.hpp"
#include "tools/pakfile.hpp"

namespace larkdata {
namespace {

constexpr const char* kSpeaker = "espeak-ng";
// Speed, quality and rate are not part of the cache key in SpeakLines, so changing one of them
// calls for a new kFormat as well.
constexpr int kSpeed = 160;         // words per minute
constexpr float kQuality = 0.2f;    // Vorbis VBR quality
constexpr int kRate = 44100;
// Bump when the way a line becomes a file changes: old cache entries are then not reused.
constexpr const char* kFormat = "voice 1";

// Carriage returns count as blanks, so sources with Windows line ends parse the same.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The version text goes into the cache key, so another espeak-ng version speaks the lines anew.
std::string SpeakerVersion() {
  Bytes out;
  std::string error;
  if (!lark_win32::RunProgram({kSpeaker, "--version"}, "", out, error)) throw DataError(error);
  return std::string(out.begin(), out.end());
}

Bytes SpeakOne(const SpokenLine& line) {
  Bytes wav;
  std::string error;
  // The text is not among the arguments but goes in as the program's input, so a line that begins
  // with a dash is not read as an option.
  const std::vector<std::string> argv = {kSpeaker, "-v", line.voice, "-s", std::to_string(kSpeed), "--stdout"};
  if (!lark_win32::RunProgram(argv, line.text + "\n", wav, error)) throw DataError(line.name + ": " + error);
  std::vector<int16_t> pcm = VoicePcm(wav);
  if (pcm.empty()) throw DataError(line.name + ": " + kSpeaker + " gave no sound");
  // A fixed serial number per file keeps the builds byte-identical.
  const int serial = int(Hash64(line.name.data(), line.name.size()) & 0x7FFFFFFF);
  Bytes ogg = GenEncodeVorbis(pcm, 1, kRate, kQuality, serial);
  if (ogg.empty()) throw DataError(line.name + ": cannot encode");
  return ogg;
}

}  // namespace

// Stops at the first bad line. Names are limited to digits, lower-case letters and underscores;
// the folder and ".ogg" are added here, so the source gives bare names.
std::vector<SpokenLine> ReadVoiceText(const std::string& text, const std::string& folder, const std::string& voice,
                                      const std::string& source) {
  std::vector<SpokenLine> lines;
  size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Trimming comes before the search for the tab: a line that starts with a tab loses it and is
    // refused for lacking a name.
    const std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    number++;
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    const std::string name = tab == std::string::npos ? "" : Trim(line.substr(0, tab));
    // Only the first tab separates; later ones stay in the text.
    const std::string words = tab == std::string::npos ? "" : Trim(line.substr(tab + 1));
    const bool nameOk = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '_';
    });
    if (!nameOk || words.empty())
      throw DataError(source + ": line " + std::to_string(number) + ": expected a file name, a tab and the text");
    for (const SpokenLine& l : lines)
      if (l.name == folder + name + ".ogg")
        throw DataError(source + ": line " + std::to_string(number) + ": " + name + " given twice");
    lines.push_back({folder + name + ".ogg", voice, words});
  }
  return lines;
}

// Walks the chunks until "data" and returns nothing if there is no RIFF header or no such chunk;
// SpeakOne reports that as an error.
std::vector<int16_t> VoicePcm(const Bytes& wav) {
  std::vector<int16_t> pcm;
  // RIFF header, then chunks; espeak-ng's stream output leaves the sizes open, so the data chunk runs to the end.
  if (wav.size() < 12 || std::string(wav.begin(), wav.begin() + 4) != "RIFF") return pcm;
  size_t at = 12;
  while (at + 8 <= wav.size()) {
    const std::string id(wav.begin() + at, wav.begin() + at + 4);
    const uint32_t size = uint32_t(wav[at + 4]) | uint32_t(wav[at + 5]) << 8 | uint32_t(wav[at + 6]) << 16 |
                          uint32_t(wav[at + 7]) << 24;
    at += 8;
    if (id == "data") {
      // An open size larger than the file is cut to the file's end, and a lone last byte is
      // dropped: in a file of 101 bytes the samples end at 100.
      const size_t end = std::min(wav.size(), at + size_t(size)) & ~size_t(1);
      std::vector<int16_t> in;
      for (size_t i = at; i + 2 <= end; i += 2)
        in.push_back(int16_t(uint16_t(wav[i]) | uint16_t(wav[i + 1]) << 8));
      pcm.reserve(in.size() * 2);
      for (size_t i = 0; i < in.size(); i++) {
        // Each sample is followed by the mean of itself and the next, and the last one is
        // repeated: 100, 200 becomes 100, 150, 200, 200. The sum is taken in int, so it cannot
        // overflow 16 bits.
        const int next = i + 1 < in.size() ? in[i + 1] : in[i];
        pcm.push_back(in[i]);
        pcm.push_back(int16_t((in[i] + next) / 2));
      }
      return pcm;
    }
    // RIFF pads chunks to an even length, so a chunk of 17 bytes is stepped over as 18.
    at += size + (size & 1);
  }
  return pcm;
}

std::vector<Bytes> SpeakLines(const DataSet& ds, const std::vector<SpokenLine>& lines) {
  if (!lark_win32::FindProgram(kSpeaker))
    throw DataError(std::string(kSpeaker) +
                    " not found: the voices are spoken by it; install the Debian packages espeak-ng and "
                    "espeak-ng-data (tools/install-deps.sh)");
  const std::string version = SpeakerVersion() + vorbis_version_string() + kFormat;
  // Sized before the threads start and never resized. Each worker writes only the slot of the
  // index it drew, so the results need no lock.
  std::vector<Bytes> out(lines.size());
  std::atomic<size_t> next{0};
  std::atomic<int> done{0};
  std::mutex mutex;
  std::string failure;
  // Without a cache folder the path stays empty, and every line is spoken afresh.
  const std::filesystem::path cache = ds.CacheDir().empty() ? "" : std::filesystem::path(ds.CacheDir()) / "voice";
  if (!cache.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(cache, ec);
  }
  auto work = [&] {
    // The atomic increment hands each index to one worker only.
    for (size_t i; (i = next++) < lines.size();) {
      const SpokenLine& l = lines[i];
      uint64_t key = HashText(version, 0x766F696365ull);
      // The name belongs in the key even for equal texts, because the file's serial number is
      // derived from it.
      key = HashText(l.name, HashText(l.voice, HashText(l.text, key)));
      const std::string file = cache.empty() ? "" : (cache / (HashHex(key) + ".ogg")).string();
      std::string error;
      // An empty cache file counts as a miss and is spoken again.
      if (!file.empty() && ReadFileBytes(file, out[i], error) && !out[i].empty()) {
        ds.Progress(++done, int(lines.size()));
        continue;
      }
      try {
        out[i] = SpeakOne(l);
        if (!file.empty()) WriteFileAtomic(file, out[i], error);  // a cache that cannot be written is no fault
      } catch (const std::exception& e) {
        // An exception leaving a thread would end the program, so its message is kept for the
        // caller instead. The first failure wins, and moving next to the end stops the other
        // workers after their current line.
        std::lock_guard<std::mutex> lock(mutex);
        if (failure.empty()) failure = e.what();
        next = lines.size();
      }
      // Called from the workers without holding the mutex, so Progress has to cope with calls from
      // several threads.
      ds.Progress(++done, int(lines.size()));
    }
  };
  std::vector<std::thread> threads;
  // hardware_concurrency may return 0 when the count is unknown; the bounds give 1 to 16 threads.
  const unsigned n = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
  for (unsigned t = 0; t < n; t++) threads.emplace_back(work);
  // All threads must be joined before failure and out are read without the lock.
  for (std::thread& t : threads) t.join();
  if (!failure.empty()) throw DataError(failure);
  return out;
}

void CommentatorVoices(DataSet& ds) {
  std::vector<SpokenLine> lines;
  for (const auto& [lang, voice] : {std::pair<std::string, std::string>{"de", "de"}, {"en", "en-gb"}}) {
    const std::string source = "voice/" + lang + ".txt";
    const Bytes text = ds.Source(source);
    auto part = ReadVoiceText(std::string(text.begin(), text.end()), "sound/voice/" + lang + "/", voice, source);
    lines.insert(lines.end(), part.begin(), part.end());
  }
  // Both languages go through one call, so they share the workers and a single progress count.
  std::vector<Bytes> files = SpeakLines(ds, lines);
  for (size_t i = 0; i < lines.size(); i++) ds.Add(Pack::Speech, lines[i].name, std::move(files[i]), Method::Stored);
}

namespace {

// Breaks a text into lines of at most width characters (UTF-8 aware enough for whole words).
std::vector<std::string> Wrap(const std::string& text, size_t width) {
  std::vector<std::string> out;
  std::string line;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    start = end + 1;
    if (word.empty()) continue;
    // The 1 is the joining blank. At width 60, a line of 55 takes a word of 4 but not one of 5. A
    // word longer than the width gets a line of its own, uncut.
    if (!line.empty() && line.size() + 1 + word.size() > width) out.push_back(line), line.clear();
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

}  // namespace

// Splits each source line into a y position and a name with text, and lets ReadVoiceText check the
// latter. Both passes skip blank and "#" lines, so ys[i] belongs to lines[i].
void TutorialVoices(DataSet& ds) {
  const std::string source = "tutorial/en.txt";
  const Bytes raw = ds.Source(source);
  const std::string text(raw.begin(), raw.end());
  // Each line: name, y position and text; the y position is kept out of the spoken text.
  std::string spoken;
  std::vector<int> ys;
  size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    number++;
    if (Trim(line).empty() || Trim(line)[0] == '#') continue;
    // Without a first tab, b becomes npos as well, so the one test below covers both missing tabs.
    const size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos) throw DataError(source + ": line " + std::to_string(number) + ": expected name, y and text");
    const std::string y = Trim(line.substr(a + 1, b - a - 1));
    if (y.empty() || !std::all_of(y.begin(), y.end(), [](char c) { return c >= '0' && c <= '9'; }) || std::stoi(y) > 560)
      throw DataError(source + ": line " + std::to_string(number) + ": a y position from 0 to 560 expected");
    ys.push_back(std::stoi(y));
    spoken += line.substr(0, a) + "\t" + line.substr(b + 1) + "\n";
  }
  std::vector<SpokenLine> lines = ReadVoiceText(spoken, "sound/tutorial/en/", "en-gb", source);
  // The loops below index 48 entries, so the count must be settled first.
  if (lines.size() != 48) throw DataError(source + ": 48 items expected, found " + std::to_string(lines.size()));
  for (int i = 0; i < 48; i++) {
    char want[48];
    // Item numbers start at 1, from pc_01 to pc_48. The order is enforced because the box file
    // carries no names, only positions.
    std::snprintf(want, sizeof(want), "sound/tutorial/en/pc_%02d.ogg", i + 1);
    if (lines[i].name != want) throw DataError(source + ": item " + std::to_string(i + 1) + " must be " + want);
  }
  // The box texts: a header up to the first ";", then per item its line count and y, ";", and the lines.
  // The header is a quoted string: the game's reader takes it token by token up to the ";".
  std::string box = "\"The tutorial's texts: per item its line count and box position, then its lines.\"\n;\n";
  for (int i = 0; i < 48; i++) {
    std::vector<std::string> wrapped = Wrap(lines[i].text, 60);
    if (wrapped.size() > 16) throw DataError(source + ": item " + std::to_string(i + 1) + " is longer than 16 lines");
    // An item of two lines at height 400 starts with "2 400 ;" and is followed by its two quoted
    // lines.
    box += std::to_string(wrapped.size()) + " " + std::to_string(ys[i]) + " ;\n";
    for (const std::string& w : wrapped) {
      // A quote inside the text would end the quoted string early.
      if (w.find('"') != std::string::npos) throw DataError(source + ": item " + std::to_string(i + 1) + ": no quotes");
      box += "\"" + w + "\"\n";
    }
  }
  ds.Add(Pack::Main, "gamedata/tutorial_pc_pl_u.txt", Utf16Text(box));
  // Speaking is the slow step and runs after all checks on the text, so a mistake in the source
  // shows up before any line is spoken.
  std::vector<Bytes> files = SpeakLines(ds, lines);
  for (size_t i = 0; i < lines.size(); i++) ds.Add(Pack::Speech, lines[i].name, std::move(files[i]), Method::Stored);
}

}  // namespace larkdata
