// The free data set: generators fill a DataSet with the files the game loads, and `larkdata build DIR`
// writes them as the four packfiles and the files beside the program.
//
// Adding content: write a function `void MyThing(DataSet& ds)` in its own tools/gen_*.cpp file and list it in
// tools/generators.cpp as {"mything", MyThing, {"mything/", "names.txt"}}: its name, its function, and every
// file or folder below data/ that it reads (an absolute path names a file outside the tree, such as a system
// font). In it call ds.Add(Pack::..., "name/as/the/game/loads.it", bytes) for each file (ds.AddBeside for
// files next to the program) and read sources with ds.Source("name") or ds.SourcePath("name"), which refuse
// anything not declared. A build runs a generator again only when the program (its code) or one of its
// declared sources changed or one of its outputs is missing or altered; nothing else is needed.
// Generators run at the same time on worker threads, each with its own DataSet: keep no shared mutable state
// (guard a library that is not thread-safe with a mutex of the generator's own). ds.Progress(done, total)
// shows how far a long generator is. Generators must be deterministic: same sources, same bytes.
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <stdexcept>
#include <string>

#include "tools/pakfile.hpp"

namespace larkdata {

enum class Pack { Main, Balance, Levels, Speech };
constexpr int kPackCount = 4;
// "packfile.pak", "balance.pak", "levels.pak", "speech.pak".
const char* PackFileName(Pack pack);

// A generator's failure; the build reports it with the generator's name.
struct DataError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Generator;

class DataSet {
 public:
  // Without a generator every source may be read (tests); with one, only the sources it declares.
  explicit DataSet(std::string sourceDir, const Generator* generator = nullptr)
      : source_(std::move(sourceDir)), generator_(generator) {}

  // The data/ folder of the source tree.
  const std::string& SourceDir() const { return source_; }
  // The bytes of a file below SourceDir() (or an absolute path); throws DataError when it cannot be read or
  // is not among the generator's declared sources.
  Bytes Source(const std::string& relative) const;
  // The path of such a file, for libraries that open files themselves.
  std::string SourcePath(const std::string& relative) const;

  // Reports how far the generator is (shown on a terminal while the build runs).
  void Progress(int done, int total) const {
    if (progress_) progress_(done, total);
  }
  void SetProgressSink(std::function<void(int, int)> sink) { progress_ = std::move(sink); }

  // A folder where a generator may keep results of slow steps between builds, keyed by everything they
  // depend on ("" when there is none: compute everything).
  const std::string& CacheDir() const { return cache_; }
  void SetCacheDir(std::string dir) { cache_ = std::move(dir); }

  // Adds a file to a packfile; a name given twice in one packfile throws DataError. Already compressed data
  // (Vorbis, Theora) should pass Method::Stored.
  void Add(Pack pack, const std::string& name, Bytes data, Method method = Method::Best);
  // A file written beside the program, relative to the build folder.
  void AddBeside(const std::string& name, Bytes data);

  const std::vector<PakInput>& Entries(Pack pack) const { return packs_[int(pack)]; }
  const std::map<std::string, Bytes>& Beside() const { return beside_; }

 private:
  std::string source_;
  const Generator* generator_;
  std::function<void(int, int)> progress_;
  std::string cache_;
  std::vector<PakInput> packs_[kPackCount];
  std::map<std::string, Bytes> beside_;
};

using GeneratorFn = void (*)(DataSet& ds);
struct Generator {
  const char* name;
  GeneratorFn fn;
  // Files and folders below data/ (or absolute paths) that the generator reads.
  std::vector<std::string> sources = {};
};
// Every generator, in the order their files appear in the packfiles (tools/generators.cpp).
const std::vector<Generator>& Generators();

// Whether path (below data/, or absolute) is one of the generator's sources or lies in one of its folders.
bool DeclaresSource(const Generator& g, const std::string& path);
// The path on disk of a declared source.
std::string SourceFilePath(const std::string& sourceDir, const std::string& source);

struct BuildOptions {
  int jobs = 0;                    // worker threads; 0: one per core
  std::ostream* status = nullptr;  // a terminal for the progress line, or none
  std::ostream* times = nullptr;   // each generator's run and packing time, slowest first, or none
};

// Brings outDir up to date: runs the generators whose program, sources or outputs changed (in parallel),
// then writes the packfiles and files beside the program that differ. Results go to log; false with a
// reason when a generator fails (nothing is written then) or a file cannot be written. The bytes written are
// the same as those of a build into an empty folder.
bool BuildDataSet(const std::string& outDir, const std::string& sourceDir, std::ostream& log, std::string& error,
                  const BuildOptions& options = {});
bool BuildDataSet(const std::vector<Generator>& generators, const std::string& outDir, const std::string& sourceDir,
                  std::ostream& log, std::string& error, const BuildOptions& options = {});

// UTF-16 little-endian text with a byte-order mark, from UTF-8 (the form the game's text loader reads).
Bytes Utf16Text(const std::string& utf8);

}  // namespace larkdata
