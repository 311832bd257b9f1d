// Packfile writing and checked reading for the data tool.
#include "tools/pakfile.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "base/_pack.hpp"

namespace larkdata {
namespace {

constexpr uint32_t kMagic = 0x4B434150;  // "PACK"
constexpr uint32_t kVersion = 2;
constexpr size_t kHeader = 16;
constexpr size_t kEntry = 24;

// Low byte first on any host, so kMagic lands in the file as the letters P, A, C, K. The four
// bytes must already exist in out.
void PutU32(Bytes& out, size_t at, uint32_t v) {
  out[at] = uint8_t(v);
  out[at + 1] = uint8_t(v >> 8);
  out[at + 2] = uint8_t(v >> 16);
  out[at + 3] = uint8_t(v >> 24);
}

uint32_t GetU32(const Bytes& in, size_t at) {
  return uint32_t(in[at]) | uint32_t(in[at + 1]) << 8 | uint32_t(in[at + 2]) << 16 | uint32_t(in[at + 3]) << 24;
}

// Runs the decoder on a fresh packing. size goes in as the room available and comes back as the
// length produced, so a short result fails even if its bytes match.
bool Decodes(char method, const Bytes& packed, const Bytes& data) {
  Bytes out(data.size());
  int size = int(data.size());
  bool ok = method == 'b' ? sUnpackBits(packed.data(), out.data(), int(packed.size()), &size)
                          : sUnpackRange(packed.data(), out.data(), int(packed.size()), &size);
  return ok && size_t(size) == data.size() && out == data;
}

}  // namespace

// On false, method keeps its earlier value.
bool ParseMethod(const std::string& text, Method& method) {
  if (text == "0") method = Method::Stored;
  else if (text == "b") method = Method::Bits;
  else if (text == "k") method = Method::Range;
  else if (text == "best") method = Method::Best;
  else return false;
  return true;
}

// Starts from the stored form and lets a packing replace it only when strictly smaller. A tie with
// the plain data therefore stays '0', and a tie between the two packings keeps 'b', which is tried
// first.
Packed PackEntry(const Bytes& data, Method method) {
  Packed best{'0', data};
  auto consider = [&](char letter, Bytes packed) {
    if (packed.size() < best.bytes.size() && Decodes(letter, packed, data)) best = {letter, std::move(packed)};
  };
  // The decoders take sizes as int, so data of 2 GB or more could not be checked and stays stored.
  if (data.empty() || data.size() >= 0x80000000u) return best;
  if (method == Method::Bits || method == Method::Best) consider('b', EncodeBits(data.data(), data.size()));
  if (method == Method::Range || method == Method::Best) consider('k', EncodeRange(data.data(), data.size()));
  return best;
}

bool BuildPak(const std::vector<PakInput>& entries, Bytes& file, std::string& error) {
  std::vector<PackedEntry> packed;
  packed.reserve(entries.size());
  for (const auto& e : entries) {
    // Tested before the size is narrowed to 32 bits below.
    if (e.data.size() >= 0x80000000u) {
      error = "entry \"" + e.name + "\" is 2 GB or larger";
      return false;
    }
    packed.push_back({e.name, uint32_t(e.data.size()), PackEntry(e.data, e.method)});
  }
  return AssemblePak(packed, file, error);
}

// Lays out the header, the 24-byte entries, the zero-terminated names and then the data. Entries
// named "a" and "bc" give a directory of 16 + 48 + 2 + 3 = 69 bytes, with names at 64 and 66 and
// the first data at 69. All checks run before file is touched.
bool AssemblePak(const std::vector<PackedEntry>& entries, Bytes& file, std::string& error) {
  std::set<std::string> seen;
  uint64_t dirSize = kHeader + kEntry * uint64_t(entries.size());
  uint64_t total = 0;
  for (const auto& e : entries) {
    // A zero byte inside a name would end it early for a reader.
    if (e.name.empty() || e.name.find('\0') != std::string::npos) {
      error = "bad entry name \"" + e.name + "\"";
      return false;
    }
    if (!seen.insert(e.name).second) {
      error = "entry \"" + e.name + "\" given twice";
      return false;
    }
    if (e.unpackedSize >= 0x80000000u) {
      error = "entry \"" + e.name + "\" is 2 GB or larger";
      return false;
    }
    dirSize += e.name.size() + 1;
    total += e.packed.bytes.size();
  }
  total += dirSize;
  // Offsets are 32-bit fields, so the sum is kept in 64 bits and bounded here.
  if (total >= 0x100000000ull) {
    error = "packfile would be 4 GB or larger";
    return false;
  }
  // The zero fill also supplies the terminator after each name.
  file.assign(size_t(dirSize), 0);
  file.reserve(size_t(total));
  PutU32(file, 0, kMagic);
  PutU32(file, 4, kVersion);
  PutU32(file, 8, uint32_t(entries.size()));
  PutU32(file, 12, uint32_t(dirSize));
  size_t nameAt = kHeader + kEntry * entries.size();
  for (size_t i = 0; i < entries.size(); i++) {
    size_t at = kHeader + kEntry * i;
    const Packed& packed = entries[i].packed;
    PutU32(file, at, uint32_t(packed.bytes.size()));
    PutU32(file, at + 4, entries[i].unpackedSize);
    // The current end of the file is where this entry's data will go, so this must be written
    // before the insert below.
    PutU32(file, at + 8, uint32_t(file.size()));
    PutU32(file, at + 12, uint32_t(nameAt));
    PutU32(file, at + 16, 0);
    PutU32(file, at + 20, uint32_t(uint8_t(packed.method)));
    std::copy(entries[i].name.begin(), entries[i].name.end(), file.begin() + long(nameAt));
    nameAt += entries[i].name.size() + 1;
    file.insert(file.end(), packed.bytes.begin(), packed.bytes.end());
  }
  return true;
}

bool ReadPak(const Bytes& file, std::vector<PakItem>& items, std::string& error) {
  items.clear();
  if (file.size() < kHeader || GetU32(file, 0) != kMagic) {
    error = "not a packfile";
    return false;
  }
  if (GetU32(file, 4) != kVersion) {
    error = "wrong packfile version " + std::to_string(GetU32(file, 4));
    return false;
  }
  uint64_t count = GetU32(file, 8);
  uint64_t dirSize = GetU32(file, 12);
  // Computed in 64 bits, so a huge count cannot wrap. Passing this keeps each entry read in the
  // loop inside the file.
  if (dirSize > file.size() || dirSize < kHeader + kEntry * count) {
    error = "directory does not fit the file";
    return false;
  }
  for (size_t i = 0; i < count; i++) {
    size_t at = kHeader + kEntry * i;
    PakItem it;
    it.packedSize = GetU32(file, at);
    it.unpackedSize = GetU32(file, at + 4);
    it.offset = GetU32(file, at + 8);
    uint32_t nameAt = GetU32(file, at + 12);
    it.method = char(GetU32(file, at + 20) & 0xFF);
    // The terminator must lie inside the directory. A nameAt beyond it skips the scan and is
    // caught by the first half of the test below.
    size_t end = nameAt;
    while (end < dirSize && file[end]) end++;
    if (nameAt >= dirSize || end == dirSize) {
      error = "entry " + std::to_string(i) + ": name outside the directory";
      return false;
    }
    it.name.assign(reinterpret_cast<const char*>(file.data()) + nameAt, end - nameAt);
    items.push_back(std::move(it));
  }
  return true;
}

// For a stored entry the packedSize field is ignored, even if it differs.
uint64_t StoredSize(const PakItem& item) { return item.method == '0' ? item.unpackedSize : item.packedSize; }

// The 64-bit sum keeps an offset near 4 GB from wrapping round to a small value.
bool ItemInFile(const Bytes& file, const PakItem& item) { return uint64_t(item.offset) + StoredSize(item) <= file.size(); }

bool ExtractItem(const Bytes& file, const PakItem& item, Bytes& data, std::string& error) {
  if (item.method != '0' && item.method != 'b' && item.method != 'k') {
    error = "unknown pack format";
    return false;
  }
  uint64_t stored = StoredSize(item);
  if (!ItemInFile(file, item)) {
    error = "data outside the file";
    return false;
  }
  // Both sizes are passed on as int, which ends just below 2 GB.
  if (item.unpackedSize >= 0x80000000u || stored >= 0x80000000u) {
    error = "entry too large";
    return false;
  }
  const uint8_t* src = file.data() + item.offset;
  data.assign(item.unpackedSize, 0);
  if (item.method == '0') {
    std::copy(src, src + stored, data.begin());
    return true;
  }
  int size = int(item.unpackedSize);
  bool ok = item.method == 'b' ? sUnpackBits(src, data.data(), int(stored), &size)
                               : sUnpackRange(src, data.data(), int(stored), &size);
  // A 'k' stream may end cleanly at its end marker before the directory's size; the game keeps the shorter
  // size then, and so does the tool.
  const bool shortRange = item.method == 'k' && size >= 0 && size_t(size) < data.size();
  // A 'b' entry must fill its size exactly, while 'k' may stop short. A negative size turns into a
  // huge size_t and is not a short range either, so it fails here.
  if (!ok || (size_t(size) != data.size() && !shortRange)) {
    error = "packed data cut short or corrupt";
    return false;
  }
  // Drops the zero tail when a 'k' stream ended early.
  data.resize(size_t(size));
  return true;
}

bool ReadFileBytes(const std::string& path, Bytes& data, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

// The temporary lies beside the target, so the rename stays within one directory. The inner block
// closes the stream before the rename, and both failure paths remove the temporary.
bool WriteFileAtomic(const std::string& path, const Bytes& data, std::string& error) {
  std::string temp = path + ".tmp~";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    out.flush();
    // Catches a failed open as well as a failed write or flush, since the stream keeps its error
    // state.
    if (!out) {
      out.close();
      std::remove(temp.c_str());
      error = "cannot write " + path;
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::remove(temp.c_str());
    error = "cannot write " + path + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace larkdata
