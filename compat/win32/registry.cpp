// Registry stand-in over a text file (format in registry.hpp).
#include "compat/win32/registry.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

// An open key is only a path and its access rights. Values are read from the file again on each
// call, so two handles to one key see each other's changes. RegCloseKey frees it; root keys are
// fixed numbers and have no such object.
struct HKEY__ {
  std::string path;
  REGSAM access;
};

namespace {

// A REG_SZ value set through RegSetValueExA is held without its terminator, and a REG_DWORD as
// four bytes, lowest first.
struct Value {
  std::string name;
  DWORD type;
  std::string bytes;
};

struct Key {
  std::string path;
  std::vector<Value> values;
  std::vector<std::string> raw;  // lines kept as they were
};

// The whole file in memory. The header holds the lines before the first key, so that they survive
// a rewrite; blank lines are not kept.
struct Store {
  std::vector<std::string> header;
  std::vector<Key> keys;
};

// Held by each Reg call that touches the file, from load to save, so that two threads cannot
// overwrite each other's changes. It is not recursive: the helpers below expect it to be held and
// must not take it. It also guards gFileOverride.
std::mutex gLock;
std::string gFileOverride;

char Fold(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

// The backslash right after the parent's length is what separates a child from a longer name:
// "A\B" is a parent of "A\B\C" but not of "A\BC".
bool IsParentOf(const std::string& parent, const std::string& child) {
  return child.size() > parent.size() && child[parent.size()] == '\\' && SameName(parent, child.substr(0, parent.size()));
}

// With name set, it also guards what would be misread at the start of a line or before the value:
// a leading ";" or "[", and any "=". The name "a=b" is written as "a\=b".
std::string Escape(const std::string& s, bool name) {
  std::string out;
  if (name && !s.empty() && (s[0] == ';' || s[0] == '[')) out += '\\';
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '=' && name) out += "\\=";
    else out += c;
  }
  return out;
}

// Unescapes s from pos up to an unescaped stop character (or the end); pos ends past the stop.
std::string Unescape(const std::string& s, size_t& pos, char stop) {
  std::string out;
  while (pos < s.size() && s[pos] != stop) {
    char c = s[pos++];
    // Apart from n and r, an escaped character stands for itself, which covers every other escape
    // that Escape writes. A lone backslash at the end is kept.
    if (c == '\\' && pos < s.size()) {
      char e = s[pos++];
      out += e == 'n' ? '\n' : e == 'r' ? '\r' : e;
    } else {
      out += c;
    }
  }
  if (pos < s.size()) pos++;
  return out;
}

// Reads two-digit bytes separated by commas; an empty text is valid and gives no bytes.
bool ParseHex(const std::string& text, std::string& bytes) {
  bytes.clear();
  size_t i = 0;
  while (i < text.size()) {
    unsigned v;
    int used = 0;
    // The count from %n rejects a single digit such as "f,", which %2x alone would accept.
    if (std::sscanf(text.c_str() + i, "%2x%n", &v, &used) != 1 || used != 2) return false;
    bytes += char(v);
    i += 2;
    if (i < text.size()) {
      if (text[i] != ',') return false;
      i++;
    }
  }
  return true;
}

bool ParseValue(const std::string& line, Value& v) {
  size_t pos = 0;
  // A false result makes Load keep the line among the raw ones instead of losing it.
  if (line.find('=') == std::string::npos) return false;
  v.name = Unescape(line, pos, '=');
  std::string rest = line.substr(pos);
  if (rest.rfind("sz:", 0) == 0) {
    size_t p = 3;
    v.type = REG_SZ;
    v.bytes = Unescape(rest, p, '\0');
    return true;
  }
  if (rest.rfind("dword:", 0) == 0) {
    std::string digits = rest.substr(6);
    // strtoul would also take signs, blanks and a "0x" prefix. One to eight hex digits are sure to
    // fit in 32 bits.
    if (digits.empty() || digits.size() > 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return false;
    uint32_t d = uint32_t(std::strtoul(digits.c_str(), nullptr, 16));
    v.type = REG_DWORD;
    // Lowest byte first: dword:00000102 gives the bytes 02 01 00 00.
    v.bytes = {char(d), char(d >> 8), char(d >> 16), char(d >> 24)};
    return true;
  }
  unsigned type;
  int used = 0;
  // sscanf returns 1 as soon as the number is read, so used staying 0 is the only sign that "):"
  // did not follow.
  if (std::sscanf(rest.c_str(), "hex(%u):%n", &type, &used) == 1 && used > 0) {
    v.type = type;
    return ParseHex(rest.substr(size_t(used)), v.bytes);
  }
  return false;
}

std::string FormatValue(const Value& v) {
  std::string line = Escape(v.name, true) + "=";
  if (v.type == REG_SZ) return line + "sz:" + Escape(v.bytes, false);
  // A REG_DWORD of another length goes to the hex form below, which keeps its exact bytes.
  if (v.type == REG_DWORD && v.bytes.size() == 4) {
    char buf[16];
    uint32_t d = uint32_t(uint8_t(v.bytes[0])) | uint32_t(uint8_t(v.bytes[1])) << 8 |
                 uint32_t(uint8_t(v.bytes[2])) << 16 | uint32_t(uint8_t(v.bytes[3])) << 24;
    std::snprintf(buf, sizeof(buf), "%08x", d);
    return line + "dword:" + buf;
  }
  // Type 3 with the bytes 01 and ff becomes hex(3):01,ff; the type number is decimal.
  line += "hex(" + std::to_string(v.type) + "):";
  for (size_t i = 0; i < v.bytes.size(); i++) {
    char buf[4];
    std::snprintf(buf, sizeof(buf), i ? ",%02x" : "%02x", unsigned(uint8_t(v.bytes[i])));
    line += buf;
  }
  return line;
}

// The first setting that is not empty wins: the override, LARK_REGISTRY, XDG_CONFIG_HOME, then
// HOME, with /tmp in place of a missing home. It is worked out anew for each load and save.
std::string FilePath() {
  if (!gFileOverride.empty()) return gFileOverride;
  const char* env = std::getenv("LARK_REGISTRY");
  if (env && *env) return env;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (config && *config) {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : "/tmp") + "/.config";
  }
  return base + "/larkfell/registry.ini";
}

// A file that cannot be opened gives an empty store, which is how the first run starts.
Store Load() {
  Store s;
  std::ifstream in(FilePath(), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      s.keys.push_back(Key{line.substr(1, line.size() - 2), {}, {}});
      continue;
    }
    if (line.empty()) continue;
    Value v;
    if (s.keys.empty())
      s.header.push_back(line);
    else if (line[0] != ';' && ParseValue(line, v))
      s.keys.back().values.push_back(v);
    else
      s.keys.back().raw.push_back(line);
  }
  return s;
}

// Writes the store to a temporary file and renames it over the old one, so a failed write leaves
// the previous registry in place. Within a key, values come before raw lines, so a comment between
// two values moves below them.
LONG Save(const Store& s) {
  std::ostringstream text;
  for (const auto& h : s.header) text << h << "\n";
  for (const auto& k : s.keys) {
    text << "\n[" << k.path << "]\n";
    for (const auto& v : k.values) text << FormatValue(v) << "\n";
    for (const auto& r : k.raw) text << r << "\n";
  }
  std::string path = FilePath();
  std::filesystem::path dir = std::filesystem::path(path).parent_path();
  std::error_code ec;
  if (!dir.empty()) std::filesystem::create_directories(dir, ec);
  // The temporary file sits in the same folder because rename cannot cross file systems.
  std::string tmp = path + ".XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return LONG(ERROR_ACCESS_DENIED);
  std::string data = text.str();
  const char* p = data.data();
  size_t left = data.size();
  bool ok = true;
  while (left && ok) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure; otherwise the loop could spin without progress.
    ok = n > 0;
    if (ok) {
      p += n;
      left -= size_t(n);
    }
  }
  // The data is flushed before the rename, so that the new name does not come to stand for
  // unwritten contents after a crash.
  ok = ok && ::fsync(fd) == 0;
  // close stands on the left of && so that the descriptor is released even after an earlier
  // failure.
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp.c_str());
    return LONG(ERROR_WRITE_FAULT);
  }
  return LONG(ERROR_SUCCESS);
}

Key* FindKey(Store& s, const std::string& path) {
  for (auto& k : s.keys)
    if (SameName(k.path, path)) return &k;
  return nullptr;
}

// A key also exists when only a deeper one is listed: the section [A\B\C] makes "A\B" exist,
// though FindKey finds nothing for it.
bool KeyExists(Store& s, const std::string& path) {
  for (auto& k : s.keys)
    if (SameName(k.path, path) || IsParentOf(path, k.path)) return true;
  return false;
}

bool RootName(HKEY key, std::string& name) {
  switch (uintptr_t(key)) {
    case 0x80000000u: name = "HKEY_CLASSES_ROOT"; return true;
    case 0x80000001u: name = "HKEY_CURRENT_USER"; return true;
    case 0x80000002u: name = "HKEY_LOCAL_MACHINE"; return true;
    case 0x80000003u: name = "HKEY_USERS"; return true;
    default: return false;
  }
}

// The full path of key\subKey; false for an invalid handle.
bool FullPath(HKEY key, LPCSTR subKey, std::string& path) {
  if (!key) return false;
  if (!RootName(key, path)) path = key->path;
  std::string sub = subKey ? subKey : "";
  size_t i = 0;
  while (i < sub.size()) {
    size_t j = sub.find('\\', i);
    if (j == std::string::npos) j = sub.size();
    // Empty parts are skipped, so leading, doubled and trailing backslashes do no harm: "\A\\B\"
    // under HKEY_CURRENT_USER gives "HKEY_CURRENT_USER\A\B".
    if (j > i) {
      path += '\\';
      path.append(sub, i, j - i);
    }
    i = j + 1;
  }
  return true;
}

bool IsRoot(HKEY key) {
  std::string unused;
  return RootName(key, unused);
}

// A null name means the value with the empty name. The result points into the key's vector and is
// valid until that vector changes.
Value* FindValue(Key* k, LPCSTR name) {
  if (!k) return nullptr;
  std::string n = name ? name : "";
  for (auto& v : k->values)
    if (SameName(v.name, n)) return &v;
  return nullptr;
}

}  // namespace

namespace lark_win32 {

void SetRegistryFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(gLock);
  gFileOverride = path;
}

std::string RegistryFile() {
  std::lock_guard<std::mutex> lock(gLock);
  return FilePath();
}

}  // namespace lark_win32

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD /*options*/, REGSAM access, PHKEY result) {
  if (!result) return LONG(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  std::lock_guard<std::mutex> lock(gLock);
  std::string path;
  if (!FullPath(key, subKey, path)) return LONG(ERROR_INVALID_HANDLE);
  Store s = Load();
  // A path without a backslash is a bare root, which opens even when the file has no entry for it.
  if (path.find('\\') != std::string::npos && !KeyExists(s, path)) return LONG(ERROR_FILE_NOT_FOUND);
  *result = new HKEY__{path, access};
  return LONG(ERROR_SUCCESS);
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD /*reserved*/, LPSTR /*keyClass*/, DWORD /*options*/,
                     REGSAM access, LPSECURITY_ATTRIBUTES /*security*/, PHKEY result, LPDWORD disposition) {
  if (!result) return LONG(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  std::lock_guard<std::mutex> lock(gLock);
  std::string path;
  if (!FullPath(key, subKey, path)) return LONG(ERROR_INVALID_HANDLE);
  Store s = Load();
  bool existed = KeyExists(s, path);
  if (!existed) {
    s.keys.push_back(Key{path, {}, {}});
    // A failed save returns with the result still null, so the caller has no handle to close.
    if (LONG err = Save(s)) return err;
  }
  if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  *result = new HKEY__{path, access};
  return LONG(ERROR_SUCCESS);
}

LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD /*reserved*/, LPDWORD type, BYTE* data, LPDWORD size) {
  std::lock_guard<std::mutex> lock(gLock);
  if (!key || IsRoot(key)) return LONG(ERROR_INVALID_HANDLE);
  if (!(key->access & KEY_QUERY_VALUE)) return LONG(ERROR_ACCESS_DENIED);
  if (data && !size) return LONG(ERROR_INVALID_PARAMETER);
  Store s = Load();
  Value* v = FindValue(FindKey(s, key->path), name);
  if (!v) return LONG(ERROR_FILE_NOT_FOUND);
  std::string bytes = v->bytes;
  // The terminator dropped when the value was set is added back and counted: "abc" needs 4 bytes.
  if (v->type == REG_SZ) bytes += '\0';
  if (type) *type = v->type;
  DWORD need = DWORD(bytes.size());
  // The data is left untouched and the needed size reported. With null data the call succeeds and
  // gives the size, so callers can ask first and then allocate.
  if (data && *size < need) {
    *size = need;
    return LONG(ERROR_MORE_DATA);
  }
  if (data)
    for (DWORD i = 0; i < need; i++) data[i] = BYTE(bytes[i]);
  if (size) *size = need;
  return LONG(ERROR_SUCCESS);
}

LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD /*reserved*/, DWORD type, const BYTE* data, DWORD size) {
  std::lock_guard<std::mutex> lock(gLock);
  if (!key || IsRoot(key)) return LONG(ERROR_INVALID_HANDLE);
  if (!(key->access & KEY_SET_VALUE)) return LONG(ERROR_ACCESS_DENIED);
  if (!data && size) return LONG(ERROR_INVALID_PARAMETER);
  std::string bytes(reinterpret_cast<const char*>(data), data ? size : 0);
  // Cuts at the first terminator; without one, find gives npos and the whole text is kept.
  if (type == REG_SZ) bytes = bytes.substr(0, bytes.find('\0'));
  Store s = Load();
  Key* k = FindKey(s, key->path);
  // The key has no section of its own if it was deleted after opening or exists only through a
  // deeper key, so one is added.
  if (!k) {
    s.keys.push_back(Key{key->path, {}, {}});
    k = &s.keys.back();
  }
  if (Value* v = FindValue(k, name)) {
    v->type = type;
    v->bytes = bytes;
  } else {
    k->values.push_back(Value{name ? name : "", type, bytes});
  }
  return Save(s);
}

LONG RegDeleteValueA(HKEY key, LPCSTR name) {
  std::lock_guard<std::mutex> lock(gLock);
  if (!key || IsRoot(key)) return LONG(ERROR_INVALID_HANDLE);
  if (!(key->access & KEY_SET_VALUE)) return LONG(ERROR_ACCESS_DENIED);
  Store s = Load();
  Key* k = FindKey(s, key->path);
  Value* v = FindValue(k, name);
  if (!v) return LONG(ERROR_FILE_NOT_FOUND);
  // v points into this same vector, so the pointer difference is its index. A found value also
  // implies that k is not null.
  k->values.erase(k->values.begin() + (v - k->values.data()));
  return Save(s);
}

LONG RegDeleteKeyA(HKEY key, LPCSTR subKey) {
  std::lock_guard<std::mutex> lock(gLock);
  std::string path;
  if (!FullPath(key, subKey, path)) return LONG(ERROR_INVALID_HANDLE);
  Store s = Load();
  if (!KeyExists(s, path)) return LONG(ERROR_FILE_NOT_FOUND);
  // A key with keys below it is refused, and this must be checked before anything is erased. Past
  // this point the key is known to have its own section.
  for (auto& k : s.keys)
    if (IsParentOf(path, k.path)) return LONG(ERROR_ACCESS_DENIED);
  for (size_t i = 0; i < s.keys.size(); i++) {
    if (SameName(s.keys[i].path, path)) {
      s.keys.erase(s.keys.begin() + long(i));
      break;
    }
  }
  return Save(s);
}

LONG RegCloseKey(HKEY key) {
  if (!key) return LONG(ERROR_INVALID_HANDLE);
  // Root handles were not allocated, so closing one succeeds and frees nothing.
  if (!IsRoot(key)) delete key;
  return LONG(ERROR_SUCCESS);
}
