#include "tools/objdump.hpp"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "base/_object.hpp"

namespace {

std::string IdString(sU32 id) {
  std::string s;
  for (int i = 0; i < 4; i++) {
    char c = char(id >> (8 * i));
    s += (c >= 32 && c < 127) ? c : '.';
  }
  return s;
}

std::string Hex(sU32 v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

// Words from pos (inclusive) to end (exclusive), eight to a line, with their bytes as text beside them.
void DumpWords(const unsigned char* data, size_t pos, size_t end, std::string& out) {
  for (size_t line = pos; line < end; line += 32) {
    std::string hex, text;
    for (size_t p = line; p < end && p < line + 32; p += 4) {
      sU32 w = sU32(data[p]) | sU32(data[p + 1]) << 8 | sU32(data[p + 2]) << 16 | sU32(data[p + 3]) << 24;
      hex += " " + Hex(w);
      for (int i = 0; i < 4; i++) {
        char c = char(data[p + i]);
        text += (c >= 32 && c < 127) ? c : '.';
      }
    }
    hex.resize(8 * 9, ' ');
    out += "    " + hex + "  " + text + "\n";
  }
}

sU32 WordAt(const unsigned char* data, size_t p) {
  return sU32(data[p]) | sU32(data[p + 1]) << 8 | sU32(data[p + 2]) << 16 | sU32(data[p + 3]) << 24;
}

// Length in bytes of a record whose layout the dump knows, or 0 when it does not know it or the record is
// malformed.
size_t KnownRecordBytes(sU32 id, const unsigned char* data, size_t pos, size_t end) {
  sStream s(static_cast<const void*>(data + pos), sInt(end - pos));
  if (id == sCID_NAME) {
    s.ReadU32();
    s.ReadU32();
    s.ReadText();
  } else if (id == sCID_LIST) {
    s.ReadU32();
    sU32 count = s.ReadU32();
    if (count > sU32(s.Left() / 4)) return 0;
    s.Skip(sInt(count) * 4);
  } else if (id == sCID_NULL) {
    s.ReadU32();
  } else if (id == sMakeId("SPRH")) {
    s.ReadU32();
    sU32 n = s.ReadU32();
    if (n > sU32(s.Left() / 4)) return 0;
    s.Skip(8 + sInt(n) * 4);
  } else if (id == sMakeId("UPNT")) {
    sU32 version = s.ReadU32();
    sU32 n = s.ReadU32();
    if ((version != 1 && version != 2) || n > sU32(s.Left() / 20)) return 0;
    s.Skip(sInt(n) * 20);
    if (s.ReadU32() != 0) return 0;
    s.Skip(version == 2 ? 24 : 16 * 4 + 128 + 8 + 32 + 44);
  } else if (id == sMakeId("WFNT")) {
    s.ReadU32();
    sU32 n = s.ReadU32();
    if (n > sU32(s.Left() / 16)) return 0;
    s.Skip(sInt(n) * 16 + 20 * 4);
  } else if (id == sMakeId("UFNT")) {
    s.Skip(48 + 256 * 12);
  } else {
    return 0;
  }
  return s.Ok() ? size_t(s.Pos()) : 0;
}

std::string Ref(sU32 index) { return index == 0xFFFFFFFFu ? "none" : "#" + std::to_string(index); }

// What a person wants to know of a record whose fields the dump knows (the record is well formed); "" for
// the others.
std::string Summary(sU32 id, const unsigned char* data, size_t pos) {
  auto w = [&](size_t word) { return WordAt(data, pos + 4 * word); };
  auto half = [&](size_t byte) { return sU16(data[pos + byte] | data[pos + byte + 1] << 8); };
  std::string out;
  if (id == sMakeId("SPRH")) {
    out = "    sprite handler: " + std::to_string(w(1)) + " materials of " + std::to_string(w(2)) + ", " +
          std::to_string(w(3)) + " sprites per frame; materials";
    for (sU32 i = 0; i < w(1); i++) out += " " + Ref(w(4 + i));
  } else if (id == sMakeId("UPNT")) {
    out = "    painter, version " + std::to_string(w(0)) + ": " + std::to_string(w(1)) + " entries";
    for (sU32 i = 0; i < w(1) && i < 16; i++)
      out += "; id " + std::to_string(w(2 + 5 * i + 2)) + " " + Ref(w(2 + 5 * i)) + " " + Ref(w(2 + 5 * i + 1));
  } else if (id == sMakeId("WFNT")) {
    sU32 n = w(1);
    size_t after = 2 + size_t(n) * 4;
    out = "    16-bit font: " + std::to_string(n) + " glyphs, bitmap " + Ref(w(after)) + ", line height " +
          std::to_string(w(after + 1)) + ", unit " + std::to_string(w(after + 2)) + ", texture " +
          std::to_string(w(after + 3)) + " x " + std::to_string(w(after + 4)) + ", flags " + Hex(w(after + 6));
  } else if (id == sMakeId("UFNT")) {
    int present = 0;
    std::string chars;
    for (int c = 0; c < 256; c++) {
      size_t e = 48 + size_t(c) * 12;
      if (half(e + 10) == 0) continue;
      present++;
      if (c > 32 && c < 127) chars += char(c);
    }
    out = "    bitmap font: scale " + std::to_string(w(1)) + " x " + std::to_string(w(2)) + ", blend " +
          std::to_string(w(3)) + ", colour " + Hex(w(4)) + ", texture " + Ref(w(7)) + " " + std::to_string(w(5)) +
          " x " + std::to_string(w(6)) + ", material " + Ref(w(8)) + ", line height " + std::to_string(w(9)) +
          ", unit " + std::to_string(w(10)) + ", " + std::to_string(present) + " characters\n    " + chars;
  } else {
    return "";
  }
  return out + "\n";
}

}  // namespace

bool ObjDumpImage(const unsigned char* data, size_t size, std::string& out) {
  if (size % 4 != 0 || size < 8) {
    out = "not an object file: size " + std::to_string(size) + " is not a whole number of words\n";
    return false;
  }
  if (WordAt(data, 0) == sCID_BMAP) {
    out = "bare bitmap record, " + std::to_string(size) + " bytes\n";
    static const char* const names[] = {"magic", "version", "zero", "width", "height", "pitch", "format"};
    for (size_t i = 0; i < 7 && i * 4 + 4 <= size; i++)
      out += "  " + std::string(names[i]) + " " + std::to_string(WordAt(data, i * 4)) + "\n";
    out += "  last word " + Hex(WordAt(data, size - 4)) +
           (WordAt(data, size - 4) == sBroker::BareBitmapEnd ? " (bmap)\n" : " (not bmap)\n");
    return true;
  }
  if (size < 20 || WordAt(data, 0) != sBroker::FileMagic) {
    out = "not an object file: no magic 0xdeadbeef\n";
    return false;
  }
  sU32 version = WordAt(data, 4), count = WordAt(data, 8);
  out = "object file, " + std::to_string(size) + " bytes, version " + std::to_string(version) + ", " +
        std::to_string(count) + " objects\n";
  if (version != 1) {
    out += "error: unknown version\n";
    return false;
  }
  size_t end = size - 4;  // the end word
  if (count == 0 || count > sU32(sBroker::SavedMax) || 16 + size_t(count) * 8 > end) {
    out += "error: object count does not fit the file\n";
    return false;
  }
  std::vector<sU32> ids(count);
  for (size_t i = 0; i < count; i++) ids[i] = WordAt(data, 16 + i * 4);
  size_t pos = 16 + size_t(count) * 4;
  bool ok = true;
  for (size_t i = 0; i < count; i++) {
    if (pos + 4 > end || WordAt(data, pos) != ids[i]) {
      out += "error: record " + std::to_string(i) + " does not start with its class " + IdString(ids[i]) + "\n";
      ok = false;
      break;
    }
    size_t start = pos + 4;
    size_t next = KnownRecordBytes(ids[i], data, start, end);
    if (next) {
      next += start;
    } else if (i + 1 == count) {
      next = end;
    } else {
      // Unknown layout: the record runs up to the next word that holds the next object's class.
      next = start;
      while (next < end && WordAt(data, next) != ids[i + 1]) next += 4;
    }
    out += "  #" + std::to_string(i) + " " + IdString(ids[i]) + " (" + Hex(ids[i]) + "), " +
           std::to_string((next - start) / 4) + " words\n";
    if (KnownRecordBytes(ids[i], data, start, end)) out += Summary(ids[i], data, start);
    DumpWords(data, start, next, out);
    pos = next;
  }
  if (ok && pos != end) {
    out += "error: " + std::to_string(end - pos) + " bytes after the last record\n";
    ok = false;
  }
  sU32 last = WordAt(data, size - 4);
  out += "  end word " + Hex(last) + (last == sBroker::FileEnd ? "\n" : " (expected badc0ded)\n");
  return ok && last == sBroker::FileEnd;
}

int ObjDumpMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  if (argc != 2) {
    err << "usage: larkdata obj dump FILE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    err << "larkdata: cannot open " << argv[1] << "\n";
    return 1;
  }
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string text;
  bool ok = ObjDumpImage(data.data(), data.size(), text);
  out << text;
  return ok ? 0 : 1;
}

int ObjDumpMain(int argc, char** argv) { return ObjDumpMain(argc, argv, std::cout, std::cerr); }
