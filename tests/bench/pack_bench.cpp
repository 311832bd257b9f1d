// Decoding speed of the packfile methods 'b' and 'k' next to zlib's inflate and liblzma's decoder, on the
// same inputs: English text, program code, a sound bank, a photo-like and a screenshot-like picture, and a
// mixed corpus. bytes_per_second is the unpacked output rate; "packed" is packed size over unpacked size.
// After the runs a table gives 'b' against zlib and 'k' against liblzma (their CPU time over ours: above 1
// means ours is faster).
#include <benchmark/benchmark.h>
#include <lzma.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/_pack.hpp"
#include "tools/gen_sound.hpp"
#include "tools/pack_encode.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// The text files below a folder of the source tree with one of the extensions, in name order, joined.
Bytes SourceFiles(const std::string& folder, const std::vector<std::string>& exts, size_t limit) {
  std::vector<fs::path> paths;
  std::error_code ec;
  // With the error code the walk doesn't throw: a folder that can't be opened gives an empty
  // result, and a failure on the way ends the walk with the paths found so far.
  for (auto it = fs::recursive_directory_iterator(fs::path(LARK_SOURCE_DIR) / folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    for (const auto& e : exts)
      if (it->path().extension() == e) paths.push_back(it->path());
  // Directory order is unspecified, and the limit below cuts the tail, so without the sort both
  // the order and the choice of files could differ between machines.
  std::sort(paths.begin(), paths.end());
  Bytes all;
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    all.insert(all.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reading stops at the first file that reaches the limit; the resize below then trims that
    // file's excess, so the last one may be cut in the middle.
    if (all.size() >= limit) break;
  }
  if (all.size() > limit) all.resize(limit);
  return all;
}

// About 4 MB of game-like data: text tables, a mesh-like block of small varying numbers, and some noise.
Bytes Corpus() {
  std::mt19937 rng(2026);
  Bytes d;
  const char* words[] = {"Planica", "Vikersund", "Oberstdorf", "jumper", "distance", "wind",
                         "K-point", "hill size", "telemark",   "gate",   "points",   "round"};
  while (d.size() < (2u << 20)) {
    std::string line = std::string(words[rng() % 12]) + ";" + std::to_string(rng() % 2500) + ";" +
                       words[rng() % 12] + ";" + std::to_string(int(rng() % 200) - 100) + "\r\n";
    d.insert(d.end(), line.begin(), line.end());
  }
  // A rising series of 16-bit values, low byte first, up to 3.5 MB. Each step adds 0 to 0.99,
  // about 0 to 63 after scaling by 64, and the mask wraps the value to stay below 32768. Random
  // bytes then fill the last half megabyte.
  float x = 0.0f;
  while (d.size() < (3u << 20) + (1u << 19)) {
    x += float(rng() % 100) * 0.01f;
    int16_t v = int16_t(int(x * 64.0f) & 0x7FFF);
    d.push_back(uint8_t(v));
    d.push_back(uint8_t(v >> 8));
  }
  while (d.size() < (4u << 20)) d.push_back(uint8_t(rng()));
  return d;
}

// A 768 x 512 24-bit picture like a photo: smooth shaded hills and sky with sensor noise in the low bits.
Bytes Photo() {
  const int w = 768, h = 512;
  std::mt19937 rng(7);
  Bytes d;
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      float fx = float(x) / float(w), fy = float(y) / float(h);
      float ridge = 0.45f + 0.08f * std::sin(fx * 9.0f) + 0.05f * std::sin(fx * 23.0f + 1.0f);
      float r, g, b;
      if (fy < ridge) {
        r = 120.0f + 80.0f * fy, g = 160.0f + 60.0f * fy, b = 230.0f - 20.0f * fy;
      } else {
        // The shade runs from 0.2 to 1.0, which puts the grey of the hill between 80 and 240
        // before blue gets its extra 15.
        float shade = 0.6f + 0.4f * std::sin(fx * 31.0f + fy * 17.0f) * std::cos(fy * 13.0f);
        r = g = b = 200.0f * shade + 40.0f;
        b += 15.0f;
      }
      for (float c : {b, g, r}) {
        // The noise is -3 to 3. Blue can reach 255 on a bright slope, so 258 is possible, and
        // without the clamp the byte would wrap to 2, a black speck.
        int v = int(c) + int(rng() % 7) - 3;
        d.push_back(uint8_t(v < 0 ? 0 : v > 255 ? 255 : v));
      }
    }
  }
  return d;
}

// A 1024 x 768 32-bit screenshot of a menu: flat panels, gradients, framed buttons and rows of glyphs.
Bytes Screenshot() {
  const int w = 1024, h = 768;
  std::mt19937 rng(11);
  std::vector<uint32_t> px(size_t(w) * size_t(h));
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) px[size_t(y * w + x)] = 0xFF000000u | uint32_t(20 + y / 8) << 16 | uint32_t(40 + y / 6) << 8 | uint32_t(90 + y / 5);
  for (int panel = 0; panel < 12; panel++) {
    // A panel may start at x = 799 and be 279 wide, past the right edge at 1024, so the loops
    // below clip it. Its right frame line is then not drawn.
    int x0 = int(rng() % 800), y0 = int(rng() % 600), pw = 80 + int(rng() % 200), ph = 30 + int(rng() % 120);
    uint32_t colour = 0xFF000000u | (rng() & 0x7F7F7F);
    for (int y = y0; y < std::min(h, y0 + ph); y++)
      for (int x = x0; x < std::min(w, x0 + pw); x++) {
        bool frame = y == y0 || x == x0 || y == y0 + ph - 1 || x == x0 + pw - 1;
        px[size_t(y * w + x)] = frame ? 0xFFFFFFFFu : colour;
      }
    // Text: glyphs of 6 x 9 pixels from a small set of shapes.
    for (int line = 0; line + 12 < ph; line += 12)
      for (int gx = 4; gx + 7 < pw; gx += 7) {
        // One of 24 shapes, so the same glyphs recur as they do in real text; shape 0 has no bits
        // set and acts as a space. The 54 pixels take their bits modulo 31, which keeps the shift
        // below the width of the word.
        uint32_t glyph = rng() % 24 * 2654435761u;
        for (int yy = 0; yy < 9; yy++)
          for (int xx = 0; xx < 6; xx++)
            if ((glyph >> ((yy * 6 + xx) % 31)) & 1) {
              int X = x0 + gx + xx, Y = y0 + 3 + line + yy;
              if (X < w && Y < h) px[size_t(Y * w + X)] = 0xFFF0F0E0u;
            }
      }
  }
  Bytes d;
  for (uint32_t p : px)
    for (int i = 0; i < 4; i++) d.push_back(uint8_t(p >> (8 * i)));
  return d;
}

// One test input with its unpacked bytes and a packed form for each of the four decoders. The name
// becomes part of the benchmark's name.
struct Input {
  std::string name;
  Bytes data;
  Bytes bits, range, zlib, lzma;
};

// Negative window bits select raw deflate with a 32 KB window and no header or checksum, so
// inflating it spends no time on a check. Zlib() must pass the same -15. The buffer has the size
// of deflateBound, which lets a single Z_FINISH call complete the stream.
Bytes DeflateRaw(const Bytes& data) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, uLong(data.size())));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = uInt(data.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Packs to an .xz stream at preset 6 in one call. The integrity check is left out so that the
// decoder's time is spent on decoding alone.
Bytes XzPack(const Bytes& data) {
  Bytes out(lzma_stream_buffer_bound(data.size()));
  size_t size = 0;
  lzma_easy_buffer_encode(6, LZMA_CHECK_NONE, nullptr, data.data(), data.size(), out.data(), &size, out.size());
  out.resize(size);
  return out;
}

// The list is built and packed on the first call and never changed afterwards. The benchmarks keep
// references to its elements, so adding an input later could leave those dangling.
std::vector<Input>& Inputs() {
  static std::vector<Input> inputs = [] {
    std::vector<Input> list;
    list.push_back({"text", SourceFiles(".", {".md"}, 1u << 20), {}, {}, {}, {}});
    list.push_back({"code", SourceFiles("base", {".cpp", ".hpp"}, 2u << 20), {}, {}, {}, {}});
    list.push_back({"sound", GenWriteSoundBank(GenGameSoundBank()), {}, {}, {}, {}});
    list.push_back({"photo", Photo(), {}, {}, {}, {}});
    list.push_back({"screenshot", Screenshot(), {}, {}, {}, {}});
    list.push_back({"corpus", Corpus(), {}, {}, {}, {}});
    for (auto& in : list) {
      in.bits = larkdata::EncodeBits(in.data.data(), in.data.size());
      in.range = larkdata::EncodeRange(in.data.data(), in.data.size());
      in.zlib = DeflateRaw(in.data);
      in.lzma = XzPack(in.data);
    }
    return list;
  }();
  return inputs;
}

// The size goes in as the length of the output buffer and must still equal it after the call, so a
// result of another length counts as a failure.
bool Bits(const Input& in, Bytes& out) {
  int size = int(out.size());
  return sUnpackBits(in.bits.data(), out.data(), int(in.bits.size()), &size) && size_t(size) == out.size();
}

bool Range(const Input& in, Bytes& out) {
  int size = int(out.size());
  return sUnpackRange(in.range.data(), out.data(), int(in.range.size()), &size) && size_t(size) == out.size();
}

// Inflates the whole input in one call. Setting up and ending the stream are part of the measured
// time. Success needs both the end of the stream and a full output buffer.
bool Zlib(const Input& in, Bytes& out) {
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<Bytef*>(in.zlib.data());
  z.avail_in = uInt(in.zlib.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  int rc = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  return rc == Z_STREAM_END && z.total_out == out.size();
}

// The largest possible limit turns off liblzma's memory check. The output position must reach the
// end of the buffer, so a shorter stream is refused.
bool Lzma(const Input& in, Bytes& out) {
  uint64_t memlimit = UINT64_MAX;
  size_t inPos = 0, outPos = 0;
  return lzma_stream_buffer_decode(&memlimit, 0, nullptr, in.lzma.data(), &inPos, in.lzma.size(), out.data(), &outPos,
                                   out.size()) == LZMA_OK &&
         outPos == out.size();
}

// Gives the four decoders one signature, so that Measure() can time them all with the same loop.
struct Decoder {
  const char* name;
  bool (*decode)(const Input&, Bytes&);
  size_t (*packed)(const Input&);
};
// The names form the last part of the benchmark names, and PrintRatios() looks them up as
// literals, so a renamed row must be changed there too.
const Decoder kDecoders[] = {
    {"b", Bits, [](const Input& in) { return in.bits.size(); }},
    {"zlib", Zlib, [](const Input& in) { return in.zlib.size(); }},
    {"k", Range, [](const Input& in) { return in.range.size(); }},
    {"lzma", Lzma, [](const Input& in) { return in.lzma.size(); }},
};

// The output buffer is allocated once, outside the timed loop, so its allocation doesn't count
// against a decoder.
void Measure(benchmark::State& state, const Input& in, const Decoder& d) {
  Bytes out(in.data.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(d.decode(in, out));
    benchmark::ClobberMemory();
  }
  // One more decode after the timing compares every byte with the original; doing this inside the
  // loop would add the comparison to the measured time.
  if (!d.decode(in, out) || out != in.data) state.SkipWithError("round trip differs");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.data.size()));
  // For example, 1 MB packed to 256 KB gives 0.25; smaller is better.
  state.counters["packed"] = double(d.packed(in)) / double(in.data.size());
}

// Keeps the CPU time per run of every benchmark for the table at the end.
class Reporter : public benchmark::ConsoleReporter {
 public:
  Reporter() : ConsoleReporter(OO_Tabular) {}
  // Aggregates such as means are skipped, and failed runs leave no entry. With repetitions the
  // last one overwrites the earlier ones. The base class still prints the usual lines.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) times_[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    std::printf("\nspeed against the reference decoder (its CPU time over ours; above 1: ours is faster)\n");
    std::printf("%-12s %12s %12s\n", "input", "b / zlib", "k / lzma");
    for (const auto& in : Inputs()) {
      auto ratio = [&](const char* ours, const char* ref) {
        auto a = times_.find("decode/" + in.name + "/" + ours), b = times_.find("decode/" + in.name + "/" + ref);
        // A missing time, from a filtered or failed benchmark, prints as 0.00. Otherwise 6 ms for
        // zlib against 4 ms for 'b' gives 1.50.
        return a == times_.end() || b == times_.end() || a->second <= 0.0 ? 0.0 : b->second / a->second;
      };
      std::printf("%-12s %12.2f %12.2f\n", in.name.c_str(), ratio("b", "zlib"), ratio("k", "lzma"));
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

// The library takes its own flags from the arguments first. Registering then builds and packs all
// inputs, even those a filter leaves out. The captured references stay valid because the inputs
// and the decoder table have static storage. The ratios come last, since they need the times the
// reporter gathered during the runs.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (const auto& in : Inputs())
    for (const auto& d : kDecoders)
      benchmark::RegisterBenchmark(("decode/" + in.name + "/" + d.name).c_str(),
                                   [&in, &d](benchmark::State& s) { Measure(s, in, d); })
          ->Unit(benchmark::kMillisecond);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
