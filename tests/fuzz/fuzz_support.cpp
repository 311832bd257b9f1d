// Support code linked into every fuzz target: quiet log, fatal errors as refusals, seed mode, data-set files.
#include "tests/fuzz/fuzz.hpp"

#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <ogg/ogg.h>

#include "base/_types.hpp"
#include "tools/pakfile.hpp"

namespace lark_fuzz {

// Run-wide plumbing for the targets. LLVMFuzzerInitialize reads the environment and installs the
// log sink and the fatal handler before the first input. From then on the handler looks at
// gRefusable, which Refusable raises around a body, to choose between throwing a Refusal and
// aborting. In seed mode DataSetFiles supplies existing files and Seed stores bytes under
// gSeedDir, after which the process exits. WriteTemp and WithOggChecksums serve the inputs
// themselves, turning raw bytes into a disk file or into pages a decoder accepts.
int gRefusable = 0;

namespace {

std::string gSeedDir;
bool gVerbose = false;

void QuietLog(const sChar* text) {
  if (gVerbose) std::fputs(text, stderr);
}

// sAssert's text: "\n" FILE "(" LINE ") : Assertion" (a data file's name inside a fatal text is no assertion).
bool IsAssertion(const char* text) {
  const char* end = ") : Assertion";
  size_t n = std::strlen(text), e = std::strlen(end);
  // The length test must come before the comparison, since n - e would wrap for a text shorter
  // than the suffix.
  if (text[0] != '\n' || n < e || std::strcmp(text + n - e, end) != 0) return false;
  size_t digits = n - e;
  while (digits > 0 && text[digits - 1] >= '0' && text[digits - 1] <= '9') digits--;
  // For "\nfoo.cpp(12) : Assertion" the suffix starts at 11, the digit walk stops at 9 and text[8]
  // is the bracket, so it matches. At least one digit is required.
  return digits < n - e && digits > 0 && text[digits - 1] == '(';
}

// Assertions come through sFatal too; they are faults, not refusals.
[[noreturn]] void FatalHandler(const sChar* text) {
  const bool assertion = IsAssertion(text);
  // Depth zero has no catch to land in, so a throw there would end in std::terminate without the
  // message and stack below.
  if (gRefusable > 0 && !assertion) throw Refusal{};
  std::fprintf(stderr, "fuzz: %s: %s\n", assertion ? "assertion" : "fatal error outside a refusable read", text);
  __sanitizer_print_stack_trace();
  std::abort();
}

bool EndsWith(const std::string& name, const std::string& ending) {
  if (ending.size() > name.size()) return false;
  // Compares backwards from the last character, so an empty ending matches every name. The casts
  // keep bytes above 127 from reaching tolower as negative values, which is undefined.
  return std::equal(ending.rbegin(), ending.rend(), name.rbegin(),
                    [](char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); });
}

bool Wanted(const std::string& name, const std::vector<std::string>& endings) {
  for (const std::string& e : endings)
    if (EndsWith(name, e)) return true;
  return false;
}

}  // namespace

void Seed(const std::string& name, const void* data, size_t size) {
  if (gSeedDir.empty()) return;
  std::string safe = name;
  // Pakfile entries are named like "a.pak/b.bmp"; flattened to "a.pak_b.bmp" they need no
  // subfolders.
  std::replace(safe.begin(), safe.end(), '/', '_');
  std::ofstream out(gSeedDir + "/" + safe, std::ios::binary);
  out.write(static_cast<const char*>(data), std::streamsize(size));
}

void Seed(const std::string& name, const std::vector<uint8_t>& bytes) { Seed(name, bytes.data(), bytes.size()); }

std::vector<DataFile> DataSetFiles(const std::vector<std::string>& endings) {
  std::vector<DataFile> files;
  const char* dir = std::getenv("LARK_FUZZ_DATA");
  if (!dir || !*dir || !std::filesystem::is_directory(dir)) return files;
  std::vector<std::filesystem::path> paths;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file()) paths.push_back(e.path());
  // Directory iteration has no specified order; sorting makes the result repeatable.
  std::sort(paths.begin(), paths.end());
  for (const auto& p : paths) {
    larkdata::Bytes bytes;
    std::string error;
    if (!larkdata::ReadFileBytes(p.string(), bytes, error)) continue;
    std::string rel = std::filesystem::relative(p, dir).string();
    std::vector<larkdata::PakItem> items;
    if (EndsWith(rel, ".pak") && larkdata::ReadPak(bytes, items, error)) {
      for (const auto& item : items) {
        larkdata::Bytes data;
        if (Wanted(item.name, endings) && larkdata::ExtractItem(bytes, item, data, error))
          files.push_back({rel + "/" + item.name, std::move(data)});
      }
    }
    // Comes after the entries are extracted, because the move empties the bytes they are read
    // from.
    if (Wanted(rel, endings)) files.push_back({rel, std::move(bytes)});
  }
  return files;
}

std::string WriteTemp(const uint8_t* data, size_t size, const char* ending) {
  static std::string dir;
  if (dir.empty()) {
    const char* base = std::getenv("TMPDIR");
    dir = std::string(base && *base ? base : "/tmp") + "/lark_fuzz_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    // The static string is constructed before this registration, so it is destroyed only after the
    // handler has used it. The error_code form keeps a failed removal from throwing during exit.
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    });
  }
  std::string path = dir + "/input" + ending;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  return path;
}

std::vector<uint8_t> WithOggChecksums(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out(data, data + size);
  // Steps from page to page, or byte by byte where no page starts. With p[26] = 2 and lengths 255
  // and 10, the header is 29 bytes, the body 265, and the next page is sought 294 bytes on.
  for (size_t at = 0; at + 27 <= out.size();) {
    uint8_t* p = out.data() + at;
    if (p[0] != 'O' || p[1] != 'g' || p[2] != 'g' || p[3] != 'S' || at + 27 + p[26] > out.size()) {
      at++;
      continue;
    }
    ogg_page page;
    page.header = p;
    page.header_len = 27 + p[26];
    page.body_len = 0;
    for (int i = 0; i < p[26]; i++) page.body_len += p[27 + i];
    // A page whose body runs past the end stays unchanged, and the scan stops there.
    if (at + size_t(page.header_len + page.body_len) > out.size()) break;
    page.body = p + page.header_len;
    ogg_page_checksum_set(&page);
    at += size_t(page.header_len + page.body_len);
  }
  return out;
}

void Log(const char* text) { QuietLog(text); }

}  // namespace lark_fuzz

// libFuzzer calls this once before the first input. With LARK_FUZZ_WRITE_SEEDS=DIR the target writes its
// seeds into DIR and ends.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* verbose = std::getenv("LARK_FUZZ_VERBOSE");
  lark_fuzz::gVerbose = verbose && *verbose == '1';
  sSetLogSink(lark_fuzz::QuietLog);
  sSetFatalHandler(lark_fuzz::FatalHandler);
  if (const char* seeds = std::getenv("LARK_FUZZ_WRITE_SEEDS")) {
    lark_fuzz::gSeedDir = seeds;
    std::filesystem::create_directories(seeds);
    // The symbol is weak, so its address is null in a target that defines no seeds.
    if (LarkFuzzSeeds) LarkFuzzSeeds();
    std::exit(0);
  }
  return 0;
}
