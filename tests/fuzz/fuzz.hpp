// Shared parts of the libFuzzer targets: every tests/fuzz/NAME_fuzz.cpp is one target (tests/fuzz/run.sh).
//
// A target defines LLVMFuzzerTestOneInput and may define LarkFuzzSeeds() to write seeds with the project's
// writers. The support code quiets the log and turns fatal errors into refusals: the fatal exits the game
// keeps for its own data end the input cleanly inside Refusable, while assertions and fatal errors anywhere
// else stop the run as faults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lark_fuzz {

// Thrown by the fatal handler inside Refusable; never caught elsewhere.
struct Refusal {};

// Nesting depth of Refusable (the fatal handler throws only inside it).
extern int gRefusable;

// Runs body(); true when it returned, false when a fatal error refused the input.
template <class F>
bool Refusable(F&& body) {
  gRefusable++;
  try {
    body();
  } catch (const Refusal&) {
    gRefusable--;
    return false;
  }
  gRefusable--;
  return true;
}

// Seed mode: writes bytes as the seed file `name` (only inside LarkFuzzSeeds).
void Seed(const std::string& name, const std::vector<uint8_t>& bytes);
void Seed(const std::string& name, const void* data, size_t size);

// The files of the built data set (run.sh builds it; LARK_FUZZ_DATA names its folder): every file beside
// the program and every packfile entry whose name ends in one of the given endings (case-insensitive).
struct DataFile {
  std::string name;
  std::vector<uint8_t> bytes;
};
std::vector<DataFile> DataSetFiles(const std::vector<std::string>& endings);

// A file of this process with these bytes, for readers that take a disk path. The path stays the same for
// every input of a run (the file is rewritten).
std::string WriteTemp(const uint8_t* data, size_t size, const char* ending);

// The bytes with the checksum of every whole Ogg page in them renewed, so that changes inside pages reach the
// decoders instead of ending at the page check.
std::vector<uint8_t> WithOggChecksums(const uint8_t* data, size_t size);

// The log text of the current input (kept only with LARK_FUZZ_VERBOSE=1, else dropped).
void Log(const char* text);

}  // namespace lark_fuzz

// Defined by a target that has seeds of its own.
extern "C" void LarkFuzzSeeds() __attribute__((weak));
