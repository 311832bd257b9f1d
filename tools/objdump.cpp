/*
 * Prints an object file as text and tells whether the game's own classes can load it. The image is
 * loaded through a temporary broker that stands in for the global one and gathers the log lines of
 * the readers. That load notes where each record ended, and the dump uses these ends to split the
 * records, falling back on a few known layouts and then on a search for the next class word. The
 * dump and the verdict each do their own load, and the command succeeds only when both are good.
 */
#include "tools/objdump.hpp"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "base/_model.hpp"
#include "base/_object.hpp"
#include "base/_start.hpp"

namespace {

// Takes the lowest byte first, the order in which the characters lie in the file: 0x48525053 gives
// "SPRH". Bytes outside printable ASCII become dots.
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
  // A line covers 32 bytes. The distance from pos to end must be a multiple of 4, because the
  // inner loop reads whole words.
  for (size_t line = pos; line < end; line += 32) {
    std::string hex, text;
    for (size_t p = line; p < end && p < line + 32; p += 4) {
      // The lowest byte comes first, so the bytes 01 02 00 00 print as 00000201.
      sU32 w = sU32(data[p]) | sU32(data[p + 1]) << 8 | sU32(data[p + 2]) << 16 | sU32(data[p + 3]) << 24;
      hex += " " + Hex(w);
      for (int i = 0; i < 4; i++) {
        char c = char(data[p + i]);
        text += (c >= 32 && c < 127) ? c : '.';
      }
    }
    // Each word takes 9 characters, a space and 8 digits. A short last line is padded to the full
    // 72 so that its text stays in the column; three words fill 27 and get 45 spaces.
    hex.resize(8 * 9, ' ');
    out += "    " + hex + "  " + text + "\n";
  }
}

// Built from single bytes, so p needs no alignment and the host's byte order does not matter.
// There is no bounds check: the caller must know that p + 3 is inside the data.
sU32 WordAt(const unsigned char* data, size_t p) {
  return sU32(data[p]) | sU32(data[p + 1]) << 8 | sU32(data[p + 2]) << 16 | sU32(data[p + 3]) << 24;
}

// Length in bytes of a record whose layout the dump knows, or 0 when it does not know it or the record is
// malformed.
size_t KnownRecordBytes(sU32 id, const unsigned char* data, size_t pos, size_t end) {
  // The stream sees only the bytes from pos to end, so a record that runs over leaves it not Ok
  // and the result is 0. pos is the byte after the class word.
  sStream s(static_cast<const void*>(data + pos), sInt(end - pos));
  if (id == sCID_NAME) {
    s.ReadU32();
    s.ReadU32();
    s.ReadText();
  } else if (id == sCID_LIST) {
    s.ReadU32();
    sU32 count = s.ReadU32();
    // Tested before the multiplication: a count of 0x40000000 times 4 would overflow a 32-bit
    // integer.
    if (count > sU32(s.Left() / 4)) return 0;
    s.Skip(sInt(count) * 4);
  } else if (id == sCID_NULL) {
    s.ReadU32();
  } else {
    return 0;
  }
  return s.Ok() ? size_t(s.Pos()) : 0;
}


std::string Ref(sU32 index) { return index == 0xFFFFFFFFu ? "none" : "#" + std::to_string(index); }

// What a person wants to know of a record whose fields the dump knows (the record is well formed); "" for
// the others.
std::string Summary(sU32 id, const unsigned char* data, size_t pos) {
  // Both helpers count from the byte after the class word, w in words and half in bytes. Neither
  // checks bounds, so the record must already have been accepted by its reader.
  auto w = [&](size_t word) { return WordAt(data, pos + 4 * word); };
  auto half = [&](size_t byte) { return sU16(data[pos + byte] | data[pos + byte + 1] << 8); };
  std::string out;
  if (id == sMakeId("SPRH")) {
    out = "    sprite handler: " + std::to_string(w(1)) + " materials of " + std::to_string(w(2)) + ", " +
          std::to_string(w(3)) + " sprites per frame; materials";
    for (sU32 i = 0; i < w(1); i++) out += " " + Ref(w(4 + i));
  } else if (id == sMakeId("UPNT")) {
    out = "    painter, version " + std::to_string(w(0)) + ": " + std::to_string(w(1)) + " entries";
    // An entry is five words and the first starts at word 2, so entry 1 has its references in
    // words 7 and 8 and its id in word 9. At most 16 are printed, though the count before them is
    // the full one.
    for (sU32 i = 0; i < w(1) && i < 16; i++)
      out += "; id " + std::to_string(w(2 + 5 * i + 2)) + " " + Ref(w(2 + 5 * i)) + " " + Ref(w(2 + 5 * i + 1));
  } else if (id == sMakeId("WFNT")) {
    sU32 n = w(1);
    // The glyphs take four words each after the first two words, so with 10 glyphs the remaining
    // fields start at word 42.
    size_t after = 2 + size_t(n) * 4;
    out = "    16-bit font: " + std::to_string(n) + " glyphs, bitmap " + Ref(w(after)) + ", line height " +
          std::to_string(w(after + 1)) + ", unit " + std::to_string(w(after + 2)) + ", texture " +
          std::to_string(w(after + 3)) + " x " + std::to_string(w(after + 4)) + ", flags " + Hex(w(after + 6));
  } else if (id == sMakeId("UFNT")) {
    int present = 0;
    std::string chars;
    for (int c = 0; c < 256; c++) {
      // The table has 12 bytes for each of the 256 codes, from byte 48: code 65 is at 48 + 780 =
      // 828. An entry whose last half word is 0 counts as absent.
      size_t e = 48 + size_t(c) * 12;
      if (half(e + 10) == 0) continue;
      present++;
      // Other codes, the space among them, are counted but not listed.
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

// ---- loading as the game does ----

// What reading the file through the game's own classes gave: the end of every record that was read, and for a
// refused file the object and the reason.
struct GameLoad {
  // Stays false on each early return; only a load that passes every check sets it.
  bool accepted = false;
  std::string reason;
  std::vector<size_t> ends;  // byte end of record i, for the records read
};

// The log sink is a plain function without an object, so the list it fills has to be reachable
// globally. Null while no GameBroker exists.
std::vector<std::string>* gLogLines = nullptr;
void CollectLog(const sChar* text) {
  if (gLogLines) gLogLines->push_back(text);
}

std::string ObjectName(size_t i, sU32 id) { return "object #" + std::to_string(i) + " " + IdString(id); }

// A model node that is its own ancestor would make every tree operation of the game recurse forever.
bool FindCycle(sModel* node, std::vector<sModel*>& path, std::string& name) {
  // path holds only the ancestors of node, not every node seen, so a child shared by two parents
  // is not taken for a cycle. When a cycle is found, path is left as it is and the caller drops
  // it.
  for (sModel* p : path)
    if (p == node) {
      name = node->GetName() ? node->GetName() : "";
      return true;
    }
  path.push_back(node);
  for (sInt i = 0; i < node->ChildCount(); i++)
    if (sModel* c = node->Child(i))
      if (FindCycle(c, path, name)) return true;
  path.pop_back();
  return false;
}

// Puts a fresh broker with the game's classes in the place of the global one for its lifetime, and
// catches the log. Only one may exist at a time, because the destructor sets the global line list
// to null and not to an earlier one.
class GameBroker {
 public:
  GameBroker() {
    previous_ = sTheBroker;
    sTheBroker = nullptr;
    broker_ = new sBroker;
    // A class number for which no object comes back is skipped.
    for (sInt i = 0; i < sBASECLASS_COUNT; i++)
      if (sObject* p = sNewBaseClass(i)) broker_->AddClass(p);
    broker_->AddClass(new sMesh);
    previousSink_ = sSetLogSink(CollectLog);
    gLogLines = &lines_;
  }
  ~GameBroker() {
    // Deleted while the sink is still set, so log lines written during the deletion also go to
    // lines_, which lives until this body ends.
    delete broker_;
    sTheBroker = previous_;
    sSetLogSink(previousSink_);
    gLogLines = nullptr;
  }
  // Asked before Create, so that a file naming an unknown class is refused with a clear reason.
  bool Knows(sU32 id) const {
    for (sInt i = 0; i < broker_->ClassCount; i++)
      if (broker_->Classes[i]->GetClassId() == id) return true;
    return false;
  }
  sBroker& Broker() { return *broker_; }
  // What the readers logged, on one line.
  std::string Said() const {
    // Gives an empty string when nothing was logged, so callers can append the result in any case.
    std::string t;
    for (std::string l : lines_) {
      while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
      if (l.empty()) continue;
      t += (t.empty() ? "" : "; ") + l;
    }
    return t.empty() ? "" : " (the reader logged: " + t + ")";
  }

 private:
  sBroker* broker_ = nullptr;
  // The broker found at construction; it is not owned here, only put back.
  sBroker* previous_ = nullptr;
  sLogSinkFn previousSink_ = nullptr;
  std::vector<std::string> lines_;
};

// Checks in the order header, class table, records, end word and cycles, and returns at the first
// thing wrong. The ends of the records read before that point stay in the result.
GameLoad LoadAsTheGame(const unsigned char* data, size_t size) {
  GameLoad r;
  GameBroker game;
  sBroker& b = game.Broker();
  sStream s(static_cast<const void*>(data), sInt(size));
  // A bare bitmap has no header or class table. Its reader starts at the first word itself,
  // whereas in an object file the loop below takes the class word before calling Read. No record
  // ends are noted for it.
  if (size >= 4 && WordAt(data, 0) == sCID_BMAP) {
    sObject* bmp = b.Create(sCID_BMAP);
    r.accepted = bmp->Read(s) && s.Ok();
    if (!r.accepted) r.reason = "the bitmap reader refused the bare BMAP record" + game.Said();
    bmp->Release();
    return r;
  }
  sU32 magic = s.ReadU32(), version = s.ReadU32(), count = s.ReadU32();
  s.ReadU32();
  // A file too short for the four header words fails here as well and gets the same reason.
  if (s.Failed() || magic != sBroker::FileMagic) {
    r.reason = "the file does not begin with 0xDEADBEEF";
    return r;
  }
  if (version != 1) {
    r.reason = "the file has version " + std::to_string(version) + ", the game reads version 1";
    return r;
  }
  // An object needs at least 8 bytes, a word in the class table and the class word of its record.
  // With 84 bytes left, at most 10 objects fit. This also bounds the vector below.
  if (count == 0 || count > sU32(s.Left() / 8) || count > sU32(sBroker::SavedMax)) {
    r.reason = "the object count " + std::to_string(count) + " does not fit the file";
    return r;
  }
  std::vector<sU32> ids(count);
  for (size_t i = 0; i < count; i++) {
    ids[i] = s.ReadU32();
    if (!game.Knows(ids[i])) {
      r.reason = ObjectName(i, ids[i]) + ": the game has no class " + IdString(ids[i]);
      return r;
    }
  }
  // All objects exist before the first record is read, so a record can refer by save index to one
  // that comes later. After the Release, the broker's saved table holds the object.
  for (size_t i = 0; i < count; i++) {
    sObject* o = b.Create(ids[i]);
    b.AddSaved(o);
    o->Release();
  }
  // Lists of model nodes may hold their own holders: empty them at the end so that every object is freed.
  struct Unlink {
    sBroker& b;
    // Runs on each return from here on, and before game deletes the broker, because locals are
    // destroyed in reverse order.
    ~Unlink() {
      for (sInt i = 0; i < b.SavedCount; i++)
        if (sModel* m = dynamic_cast<sModel*>(b.Saved[i]))
          for (sList* l : {m->Children, m->Bones, m->Curves})
            if (l) l->Clear();
    }
  } unlink{b};
  for (size_t i = 0; i < count; i++) {
    sObject* o = b.Saved[i];
    // Kept for the messages: the class word is at start and the reader begins at start + 4.
    size_t start = size_t(s.Pos());
    if (s.ReadU32() != ids[i] || s.Failed()) {
      r.reason = ObjectName(i, ids[i]) + ": its record does not start with its class id (at byte " +
                 std::to_string(start) + ")";
      return r;
    }
    // A reader may refuse a record because the data ran out, so the stream's state is looked at
    // first when the reason is chosen.
    bool ok = o->Read(s);
    if (!ok || s.Failed()) {
      r.reason = ObjectName(i, ids[i]) + ": " +
                 (s.Failed() ? std::string("the record runs past the end of the file")
                             : "its reader refused the record, which starts at byte " + std::to_string(start + 4)) +
                 game.Said();
      return r;
    }
    // Added only after a successful read, so the size of ends is the number of good records even
    // when the file is refused later.
    r.ends.push_back(size_t(s.Pos()));
  }
  size_t last = size_t(s.Pos());
  if (s.ReadU32() != sBroker::FileEnd || s.Failed()) {
    r.reason = "no end word 0xBADC0DED after the last record (at byte " + std::to_string(last) + ")";
    return r;
  }
  if (s.Left() != 0) {
    r.reason = std::to_string(s.Left()) + " bytes follow the end word";
    return r;
  }
  // The links between nodes are complete only once every record is read. Each object starts with
  // an empty path of its own.
  for (size_t i = 0; i < count; i++) {
    sModel* m = dynamic_cast<sModel*>(b.Saved[i]);
    std::vector<sModel*> path;
    std::string name;
    if (m && FindCycle(m, path, name)) {
      r.reason = ObjectName(i, ids[i]) + ": the model node \"" + name + "\" is its own ancestor";
      return r;
    }
  }
  r.accepted = true;
  return r;
}

}  // namespace

bool ObjGameVerdict(const unsigned char* data, size_t size, std::string& out) {
  GameLoad load = LoadAsTheGame(data, size);
  out = load.accepted ? "game: loads the file\n" : "game: refuses the file: " + load.reason + "\n";
  return load.accepted;
}

namespace {
}  // namespace

bool ObjDumpImage(const unsigned char* data, size_t size, std::string& out) {
  // Whole words and at least two of them: this keeps the WordAt calls on the first and last word
  // inside the data.
  if (size % 4 != 0 || size < 8) {
    out = "not an object file: size " + std::to_string(size) + " is not a whole number of words\n";
    return false;
  }
  if (WordAt(data, 0) == sCID_BMAP) {
    out = "bare bitmap record, " + std::to_string(size) + " bytes\n";
    static const char* const names[] = {"magic", "version", "zero", "width", "height", "pitch", "format"};
    // Stops early when the record is shorter than its seven header words: 12 bytes print three of
    // them.
    for (size_t i = 0; i < 7 && i * 4 + 4 <= size; i++)
      out += "  " + std::string(names[i]) + " " + std::to_string(WordAt(data, i * 4)) + "\n";
    out += "  last word " + Hex(WordAt(data, size - 4)) +
           (WordAt(data, size - 4) == sBroker::BareBitmapEnd ? " (bmap)\n" : " (not bmap)\n");
    return true;
  }
  // 20 bytes are the 16 of the header and the 4 of the end word.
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
  // With 3 objects, the table and the class words end at byte 16 + 24 = 40 at the earliest, so the
  // file needs 44 bytes with its end word.
  if (count == 0 || count > sU32(sBroker::SavedMax) || 16 + size_t(count) * 8 > end) {
    out += "error: object count does not fit the file\n";
    return false;
  }
  std::vector<sU32> ids(count);
  for (size_t i = 0; i < count; i++) ids[i] = WordAt(data, 16 + i * 4);
  // Where the game's own reader took a record, that is its length.
  GameLoad load = LoadAsTheGame(data, size);
  // The first record follows the table: at byte 28 for 3 objects.
  size_t pos = 16 + size_t(count) * 4;
  bool ok = true;
  for (size_t i = 0; i < count; i++) {
    // The bound is tested first, so WordAt does not take the end word for a class word.
    if (pos + 4 > end || WordAt(data, pos) != ids[i]) {
      out += "error: record " + std::to_string(i) + " does not start with its class " + IdString(ids[i]) + "\n";
      ok = false;
      break;
    }
    size_t start = pos + 4;
    // The ends are offsets from the start of the file, so start is subtracted to get a length like
    // that of KnownRecordBytes, and added again below. 0 means that neither source knows the
    // length.
    size_t next = i < load.ends.size() && load.ends[i] > start ? load.ends[i] - start
                                                                : KnownRecordBytes(ids[i], data, start, end);
    // For a last record of unknown length, everything up to the end word is taken as its data.
    if (next) {
      next += start;
    } else if (i + 1 == count) {
      next = end;
    } else {
      // Unknown layout: the record runs up to the next word that holds the next object's class.
      next = start;
      while (next < end && WordAt(data, next) != ids[i + 1]) next += 4;
    }
    // The number of words leaves out the class word.
    out += "  #" + std::to_string(i) + " " + IdString(ids[i]) + " (" + Hex(ids[i]) + "), " +
           std::to_string((next - start) / 4) + " words\n";
    // Summary reads without bounds checks, so it is called only for records the game's reader
    // took.
    if (i < load.ends.size()) out += Summary(ids[i], data, start);
    DumpWords(data, start, next, out);
    pos = next;
  }
  // After a bad class word, pos is not at the end anyway, so the leftover bytes are reported only
  // when the loop ran through.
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
  // The extra brackets around the first argument keep the line from being parsed as a function
  // declaration.
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string text, verdict;
  // Both always run, so a file the dump finds broken still gets the game's reason printed after
  // it.
  bool ok = ObjDumpImage(data.data(), data.size(), text);
  bool accepted = ObjGameVerdict(data.data(), data.size(), verdict);
  out << text << verdict;
  return ok && accepted ? 0 : 1;
}

int ObjDumpMain(int argc, char** argv) { return ObjDumpMain(argc, argv, std::cout, std::cerr); }
