// Packfiles on the tool side: writing (PACK version 2, entries stored or packed with 'b'/'k'), and reading
// for listing and extracting with every field checked, since the file may come from anywhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/pack_encode.hpp"

namespace larkdata {

enum class Method { Stored, Bits, Range, Best };

// Parses "0", "b", "k" or "best"; false for anything else.
bool ParseMethod(const std::string& text, Method& method);

struct PakInput {
  std::string name;  // as the game looks it up, e.g. "gfx/font/font1_pl_pch.scl"
  Bytes data;
  Method method = Method::Best;
};

// The stored form of one entry: the method letter ('0', 'b', 'k') and its bytes. A packed form is used only
// when it is smaller than the data, and only after it decoded back to the same bytes.
struct Packed {
  char method;
  Bytes bytes;
};
Packed PackEntry(const Bytes& data, Method method);

// An entry whose stored form is already chosen.
struct PackedEntry {
  std::string name;
  uint32_t unpackedSize;
  Packed packed;
};
// The whole packfile of packed entries, in the given order (the checks of BuildPak).
bool AssemblePak(const std::vector<PackedEntry>& entries, Bytes& file, std::string& error);

// The whole packfile, entries in the given order. False (with a reason) for an empty or repeated name, an
// entry of 2 GB or more, or a file that would pass 4 GB.
bool BuildPak(const std::vector<PakInput>& entries, Bytes& file, std::string& error);

struct PakItem {
  std::string name;
  uint32_t packedSize;
  uint32_t unpackedSize;
  uint32_t offset;
  char method;
};

// Reads the directory of a packfile held in memory; false with a reason when it is not a valid packfile.
bool ReadPak(const Bytes& file, std::vector<PakItem>& items, std::string& error);
// The bytes an entry takes in the file (its unpacked size when stored, else its packed size).
uint64_t StoredSize(const PakItem& item);
// Whether those bytes lie inside the file.
bool ItemInFile(const Bytes& file, const PakItem& item);
// The unpacked bytes of one entry; false with a reason when its data are cut short or corrupt.
bool ExtractItem(const Bytes& file, const PakItem& item, Bytes& data, std::string& error);

// Whole files; writing goes through a temporary file and a rename, so a failure keeps the old file.
bool ReadFileBytes(const std::string& path, Bytes& data, std::string& error);
bool WriteFileAtomic(const std::string& path, const Bytes& data, std::string& error);

}  // namespace larkdata
