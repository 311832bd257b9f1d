// The free data set: generators fill a DataSet with the files the game loads, and `larkdata build DIR`
// writes them as the four packfiles and the files beside the program.
//
// Adding content: write a function `void MyThing(DataSet& ds)` (in its own tools/*.cpp file when it grows),
// add it to the list in tools/generators.cpp, and in it call ds.Add(Pack::..., "name/as/the/game/loads.it",
// bytes) for each file (ds.AddBeside for files next to the program). Hand-written sources live in data/ of the
// source tree (ds.Source("name")). Generators must be deterministic: same sources, same bytes.
#pragma once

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

class DataSet {
 public:
  explicit DataSet(std::string sourceDir) : source_(std::move(sourceDir)) {}

  // The data/ folder of the source tree.
  const std::string& SourceDir() const { return source_; }
  // The bytes of a file below SourceDir(); throws DataError when it cannot be read.
  Bytes Source(const std::string& relative) const;

  // Adds a file to a packfile; a name given twice in one packfile throws DataError. Already compressed data
  // (Vorbis, Theora) should pass Method::Stored.
  void Add(Pack pack, const std::string& name, Bytes data, Method method = Method::Best);
  // A file written beside the program, relative to the build folder.
  void AddBeside(const std::string& name, Bytes data);

  const std::vector<PakInput>& Entries(Pack pack) const { return packs_[int(pack)]; }
  const std::map<std::string, Bytes>& Beside() const { return beside_; }

 private:
  std::string source_;
  std::vector<PakInput> packs_[kPackCount];
  std::map<std::string, Bytes> beside_;
};

using GeneratorFn = void (*)(DataSet& ds);
struct Generator {
  const char* name;
  GeneratorFn fn;
};
// Every generator, in the order they run (tools/generators.cpp).
const std::vector<Generator>& Generators();

// Runs every generator and writes the packfiles and files beside the program into outDir. Progress goes to
// log; false with a reason on the first failure (files already written stay valid).
bool BuildDataSet(const std::string& outDir, const std::string& sourceDir, std::ostream& log, std::string& error);

// UTF-16 little-endian text with a byte-order mark, from UTF-8 (the form the game's text loader reads).
Bytes Utf16Text(const std::string& utf8);

}  // namespace larkdata
