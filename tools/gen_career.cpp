// Generator of the career data files and the jumper files from the plain-text tables in data/career/.
//
// Block tables (trainers, technicians, events, sponsors, waxes): a line with the record's kind word starts a
// record, "key: value" lines fill it, "#" lines are comments. Jumper tables: one jumper per line, fields
// separated by blanks. Every value is checked against what the game's reader accepts, so a mistake in data/
// fails the build with its file and line instead of ending the game.
#include "tools/gen_career.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "tools/dataset.hpp"

namespace larkdata {
namespace {

// One block of a table. It keeps the line of the kind word and of each field, so that a mistake
// found long after reading can still be reported at its place in the source.
struct Record {
  std::string file;
  int line = 0;
  std::map<std::string, std::pair<std::string, int>> fields;  // value, line

  // Lines are counted from 1, so an at of 0 is free to mean "no particular field" and reports the
  // line where the block starts.
  [[noreturn]] void Fail(const std::string& what, int at = 0) const {
    throw DataError(file + ":" + std::to_string(at ? at : line) + ": " + what);
  }
  bool Has(const std::string& key) const { return fields.count(key) != 0; }
  // The returned reference points into the record's own map and lives as long as the record. A
  // missing key throws, so callers test Has first where a field may be left out.
  const std::string& Text(const std::string& key) const {
    auto it = fields.find(key);
    if (it == fields.end()) Fail("missing \"" + key + "\"");
    return it->second.first;
  }
  // The text of key, or of fallback when key is left out.
  const std::string& TextOr(const std::string& key, const std::string& fallback) const {
    // The fallback applies to a missing key alone. A key given with no value returns its empty
    // text, which Quote then rejects.
    return Has(key) ? Text(key) : Text(fallback);
  }
  // Falls back to the block's first line, so a message about a key that was left out still points
  // to the right record.
  int Line(const std::string& key) const { return Has(key) ? fields.at(key).second : line; }
  long Int(const std::string& key, long lo, long hi, bool optional = false) const {
    // A field left out counts as 0 without a range check, even where 0 lies outside lo..hi.
    if (optional && !Has(key)) return 0;
    const std::string& v = Text(key);
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    // strtol stops at the first character it can't use, so "12x" leaves *end at 'x' and fails. An
    // empty value needs its own test, because there *end is already the terminator. A number too
    // big for long is clamped to the type's limit and then fails the range check below.
    if (v.empty() || *end) Fail("\"" + key + "\" must be a whole number", Line(key));
    if (n < lo || n > hi)
      Fail("\"" + key + "\" must lie in " + std::to_string(lo) + ".." + std::to_string(hi), Line(key));
    return n;
  }
};

// Splits a block table into records in file order. It checks just the form of the lines; which
// keys a record needs and what they may hold is left to the function that asks for them. Each
// record stores name for its later messages.
std::vector<Record> ReadBlocks(const DataSet& ds, const std::string& name, const std::string& kind) {
  Bytes bytes = ds.Source(name);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::vector<Record> out;
  std::string line;
  // n counts blank and comment lines too, so the numbers in messages match what an editor shows.
  for (int n = 1; std::getline(in, line); n++) {
    // Without this, a file with Windows line ends would never match the kind word below.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    std::string body = line.substr(start);
    // The match is exact: the kind word followed by a blank is no new record and ends in the error
    // below, as it has no colon.
    if (body == kind) {
      out.push_back(Record{name, n, {}});
      continue;
    }
    // The first colon splits the line, so a value may hold further colons. A field before the
    // first kind word has no record to go into and is an error.
    size_t colon = body.find(':');
    if (colon == std::string::npos || out.empty())
      throw DataError(name + ":" + std::to_string(n) + ": expected \"" + kind + "\" or \"key: value\"");
    std::string key = body.substr(0, colon);
    std::string value = body.substr(colon + 1);
    // For a value of blanks alone find_first_not_of gives npos, and erase then clears the whole
    // string.
    value.erase(0, value.find_first_not_of(" \t"));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    // emplace leaves an existing key alone and returns false, which is how a repeated field in one
    // block is noticed.
    if (!out.back().fields.emplace(key, std::make_pair(value, n)).second)
      throw DataError(name + ":" + std::to_string(n) + ": \"" + key + "\" given twice");
  }
  return out;
}

// Characters of a UTF-8 text (the game's 16-bit units for every letter we write).
size_t Units(const std::string& s) {
  size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter such as
  // C3 A9 counts once.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// A string token of the game's files: no quote or line break inside, at most maxUnits characters.
std::string Quote(const Record& r, const std::string& key, const std::string& value, size_t maxUnits) {
  // The value goes out between plain quotes with no escaping, so a quote inside would end the
  // token early and shift the columns after it.
  if (value.find('"') != std::string::npos) r.Fail("\"" + key + "\" must not hold a double quote", r.Line(key));
  if (value.empty()) r.Fail("\"" + key + "\" is empty", r.Line(key));
  if (Units(value) > maxUnits)
    r.Fail("\"" + key + "\" is longer than " + std::to_string(maxUnits) + " characters", r.Line(key));
  return "\"" + value + "\"";
}

// A description the game breaks into six lines of 49 characters at blanks: it must fit.
void CheckSixLines(const Record& r, const std::string& key) {
  // Keeps one element for each character by dropping continuation bytes. For a longer letter this
  // is just its lead byte, which is enough because the code below looks at lengths and blanks
  // alone.
  std::u32string rest;
  for (unsigned char c : r.Text(key))
    if ((c & 0xC0) != 0x80) rest += char32_t(c);
  for (int l = 0; l < 6 && !rest.empty(); l++) {
    if (rest.size() <= 49) {
      rest.clear();
      break;
    }
    // Position 49 is the 50th character, so a blank right after a full line of 49 still counts as
    // the break. With blanks at 40 and 52 the line ends at 40 and the next one starts at 41. No
    // blank up to there means that a word can't be broken.
    size_t cut = rest.rfind(U' ', 49);
    if (cut == std::u32string::npos) r.Fail("\"" + key + "\" has a word longer than 49 characters", r.Line(key));
    rest = rest.substr(cut + 1);
  }
  // Text left after six passes would need a seventh line.
  if (!rest.empty()) r.Fail("\"" + key + "\" does not fit six lines of 49 characters", r.Line(key));
}

// The number must match exactly: a record too many fails just like a missing one. Adding records
// to a data file therefore means changing the count passed here as well.
void CheckCount(const std::vector<Record>& rs, const std::string& name, size_t count) {
  if (rs.size() != count)
    throw DataError(name + ": " + std::to_string(rs.size()) + " records, the game needs " + std::to_string(count));
}

// Header and body are joined before the conversion, so the file gets a single byte-order mark at
// its start.
Bytes GameText(const std::string& header, const std::string& body) { return Utf16Text(header + body); }

// Writes one trainer per record in the column order of the header below. Forename and surname
// appear twice, once for each language block, while land and text may have their own "_pl"
// version. Records collect in out and are added at the end, so a mistake in one of them leaves no
// partial file in the data set.
void Trainers(DataSet& ds) {
  const std::string src = "career/trainers.txt";
  auto rs = ReadBlocks(ds, src, "trainer");
  CheckCount(rs, src, 22);
  std::string out;
  for (const auto& r : rs) {
    // Has is asked first because "text_pl" may be left out; its fallback "text" is checked in the
    // same loop. A missing "text" is reported further down, when it is written.
    for (const char* k : {"text", "text_pl"})
      if (r.Has(k)) CheckSixLines(r, k);
    std::ostringstream o;
    o << r.Int("picture", 0, 9999) << " " << Quote(r, "forename", r.Text("forename"), 29) << " "
      << Quote(r, "surname", r.Text("surname"), 29) << " " << Quote(r, "land", r.Text("land"), 29) << "\n  "
      << r.Int("age", 16, 99) << " " << r.Int("power", 0, 100) << " " << r.Int("fitness", 0, 100) << " "
      << r.Int("jump_power", 0, 100) << " " << r.Int("motivation", 0, 100) << " " << r.Int("weight", 0, 100) << " "
      << r.Int("league", 1, 3) << " " << r.Int("salary", 0, 1000000) << "\n  " << Quote(r, "text", r.Text("text"), 511)
      << "\n  " << Quote(r, "forename", r.Text("forename"), 29) << " " << Quote(r, "surname", r.Text("surname"), 29)
      << " " << Quote(r, "land_pl", r.TextOr("land_pl", "land"), 29) << "\n  "
      << Quote(r, "text_pl", r.TextOr("text_pl", "text"), 511) << ";\n";
    out += o.str();
  }
  if (rs.back().Int("salary", 0, 0) != 0) rs.back().Fail("the last trainer is the default trainer: salary 0");
  ds.Add(Pack::Main, "gamedata/trainer_pl_u.txt",
         GameText("# Trainers (generated from data/career/trainers.txt)\n"
                  "\"picture\" \"forename\" \"surname\" \"land\" \"age\" \"power\" \"fitness\" \"sprungkraft\" "
                  "\"motivation\" \"gwicht\" \"sprachart\" \"gehalt\" \"text\" \"forename\" \"surname\" \"land\" "
                  "\"text\";\n",
                  out));
}

// Works like Trainers, but the names appear once and names and lands are limited to 19 characters
// instead of 29.
void Technicians(DataSet& ds) {
  const std::string src = "career/technicians.txt";
  auto rs = ReadBlocks(ds, src, "technician");
  CheckCount(rs, src, 11);
  std::string out;
  for (const auto& r : rs) {
    for (const char* k : {"text", "text_pl"})
      if (r.Has(k)) CheckSixLines(r, k);
    std::ostringstream o;
    o << r.Int("power", 0, 100) << " " << r.Int("accuracy", 0, 100) << " " << r.Int("min_popularity", 0, 100) << " "
      << r.Int("salary", 0, 1000000) << " " << Quote(r, "forename", r.Text("forename"), 19) << " "
      << Quote(r, "surname", r.Text("surname"), 19) << " " << r.Int("age", 16, 99) << " " << r.Int("strength", 0, 100)
      << "\n  " << Quote(r, "land", r.Text("land"), 19) << "\n  " << Quote(r, "text", r.Text("text"), 511) << "\n  "
      << Quote(r, "land_pl", r.TextOr("land_pl", "land"), 19) << "\n  "
      << Quote(r, "text_pl", r.TextOr("text_pl", "text"), 511) << ";\n";
    out += o.str();
  }
  ds.Add(Pack::Main, "gamedata/wachser_pl_u.txt",
         GameText("# Wax technicians (generated from data/career/technicians.txt)\n"
                  "\"power\" \"accurracy\" \"min pop\" \"gehalt\" \"forename\" \"surname\" \"age\" \"strength\" "
                  "\"land\" \"text\" \"land\" \"text\";\n",
                  out));
}

// Triggers and changes may be left out and are then written as 0, so an event lists just what
// matters to it. "text" is required.
void Events(DataSet& ds) {
  const std::string src = "career/events.txt";
  auto rs = ReadBlocks(ds, src, "event");
  CheckCount(rs, src, 90);
  // The file's order: the triggers (WRL< before WRL>), the changes, the two descriptions.
  static const char* const kTriggers[] = {"crash",          "bmi",          "age",        "league",
                                          "ranking_to",     "ranking_from", "motivation", "popularity_min",
                                          "popularity_max", "negotiation",  "money"};
  // The order of both lists is the column order of the file. Moving an entry would put its values
  // under another heading.
  static const char* const kChanges[] = {"change_jump_power", "change_fitness",    "change_motivation", "change_weight",
                                         "change_landing",    "change_popularity", "change_money"};
  std::string out;
  for (const auto& r : rs) {
    // Since missing numbers are read as 0, a misspelt key would otherwise pass unnoticed and
    // quietly lose its value. This loop turns it into an error at the field's own line.
    for (const auto& [key, v] : r.fields) {
      bool known = key == "text" || key == "text_pl";
      for (const char* k : kTriggers) known = known || key == k;
      for (const char* k : kChanges) known = known || key == k;
      if (!known) r.Fail("unknown field \"" + key + "\"", v.second);
    }
    std::ostringstream o;
    // An explicit 0 and a trigger left out give the same output.
    for (const char* k : kTriggers) o << r.Int(k, 0, 1000000, true) << " ";
    o << "\n  ";
    for (const char* k : kChanges) o << r.Int(k, -100000, 100000, true) << " ";
    o << "\n  " << Quote(r, "text", r.Text("text"), 511) << "\n  "
      << Quote(r, "text_pl", r.TextOr("text_pl", "text"), 511) << ";\n";
    if (r.Text("text").find('%') != std::string::npos || r.TextOr("text_pl", "text").find('%') != std::string::npos)
      r.Fail("an event's description must not hold \"%\"");
    out += o.str();
  }
  ds.Add(Pack::Main, "gamedata/ereignisse_pl_u.txt",
         GameText("# Career events (generated from data/career/events.txt)\n"
                  "\"Crash\" \"BMI\" \"Alter\" \"Liga\" \"WRL<\" \"WRL>\" \"Motivation\" \"Pop min\" \"Pop max\" "
                  "\"Verhandlung\" \"Geld\" \"Sprungkraft\" \"Fitness\" \"Motivation\" \"Gewicht\" "
                  "\"Landetechnik\" \"Popularitaet\" \"Geld\" \"Desc(d)\" \"Desc(e)\";\n",
                  out));
}

// A sponsor's offer is used as a format with one integer: exactly one "%d" and no other "%".
void CheckOffer(const Record& r, const std::string& key) {
  const std::string& t = r.TextOr(key, "text");
  // "We pay %d a jump" passes. "100%" fails because the text after the sign is too short to match
  // "%d", and "%d%%" fails on the second search.
  size_t first = t.find('%');
  if (first == std::string::npos || t.compare(first, 2, "%d") != 0 || t.find('%', first + 1) != std::string::npos)
    r.Fail("\"" + key + "\" must hold exactly one \"%d\" and no other \"%\"", r.Line(key));
}

void Sponsors(DataSet& ds) {
  const std::string src = "career/sponsors.txt";
  auto rs = ReadBlocks(ds, src, "sponsor");
  CheckCount(rs, src, 43);
  std::string out;
  for (const auto& r : rs) {
    CheckOffer(r, "text");
    CheckOffer(r, "text_pl");
    // When "name_pl" is left out, TextOr gives "name" again, so the second pass simply repeats the
    // first check.
    for (const char* k : {"name", "name_pl"}) {
      const std::string& n = r.TextOr(k, "name");
      size_t hash = n.find('#');
      if (hash != std::string::npos && n.find('#', hash + 1) != std::string::npos)
        r.Fail("a sponsor's name holds at most one \"#\"", r.Line(k));
    }
    std::ostringstream o;
    o << r.Int("league", 1, 3) << " " << r.Int("money", 0, 1000000) << "\n  " << Quote(r, "name", r.Text("name"), 79)
      << "\n  " << Quote(r, "text", r.Text("text"), 511) << "\n  "
      << Quote(r, "name_pl", r.TextOr("name_pl", "name"), 79) << "\n  "
      << Quote(r, "text_pl", r.TextOr("text_pl", "text"), 511) << ";\n";
    out += o.str();
  }
  ds.Add(Pack::Main, "gamedata/sponsoren_pl_u.txt",
         GameText("# Sponsors (generated from data/career/sponsors.txt)\n"
                  "\"Liga\" \"Geld\" \"Name\" \"Text\" \"Name\" \"Text\";\n",
                  out));
}

void Waxes(DataSet& ds) {
  const std::string src = "career/waxes.txt";
  auto rs = ReadBlocks(ds, src, "wax");
  CheckCount(rs, src, 20);
  std::string out;
  for (const auto& r : rs) {
    // The amount is parsed for checking but written below as typed, so its digits are not rounded
    // or reformatted.
    const std::string& amount = r.Text("amount");
    char* end = nullptr;
    double grams = std::strtod(amount.c_str(), &end);
    // "40" is refused while "40.0" passes. Writing !(grams > 0) rather than grams <= 0 also
    // refuses a NaN, for which both comparisons are false.
    if (amount.find('.') == std::string::npos || *end || !(grams > 0))
      r.Fail("\"amount\" must be a positive number with a decimal point", r.Line("amount"));
    std::ostringstream o;
    o << Quote(r, "name", r.Text("name"), 79) << " " << r.Int("kind", 1, 3) << " " << r.Int("temperature", -20, 10)
      << " " << r.Int("humidity", 1, 3) << " " << r.Int("quality", -2, 5) << " " << amount << " "
      << r.Int("price", 0, 1000000) << ";\n";
    out += o.str();
  }
  ds.Add(Pack::Main, "gamedata/wachssorten_u.txt",
         GameText("# Wax kinds (generated from data/career/waxes.txt)\n"
                  "\"Name\" \"Art\" \"Temperatur\" \"Feuchte\" \"Guete\" \"Menge\" \"Preis\";\n",
                  out));
}

// ---- jumper tables ----

std::vector<std::pair<int, std::vector<std::string>>> ReadRows(const DataSet& ds, const std::string& name) {
  // Returns each row's line number with its words, so that Jumpers can name the line in its
  // messages.
  Bytes bytes = ds.Source(name);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::vector<std::pair<int, std::vector<std::string>>> rows;
  std::string line;
  for (int n = 1; std::getline(in, line); n++) {
    // A '#' starts a comment just at the beginning of a line; further on it is an ordinary part of
    // a word.
    size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#') continue;
    std::istringstream words(line);
    std::vector<std::string> w;
    // The extraction skips blanks, tabs and a trailing carriage return alike, so no word is empty.
    // It also means that a name can't contain a blank: it would become two fields.
    for (std::string x; words >> x;) w.push_back(x);
    rows.push_back({n, w});
  }
  return rows;
}

// Checks a jumper table and writes it as a game text, for the computer jumpers and the default
// humans alike. out is the name in the packfile, count the exact number of rows.
void Jumpers(DataSet& ds, const std::string& src, const std::string& out, size_t count) {
  auto rows = ReadRows(ds, src);
  if (rows.size() != count)
    throw DataError(src + ": " + std::to_string(rows.size()) + " jumpers, the game needs " + std::to_string(count));
  // Valid ids of the equipment columns (suit, ski, helmet, goggles, mask, gloves, boots, binding).
  static const int kMaxId[8] = {33, 33, 33, 33, 6, 16, 16, 16};
  std::string body;
  for (const auto& row : rows) {
    const int line = row.first;
    const std::vector<std::string>& w = row.second;
    auto fail = [&](const std::string& what) -> void {
      throw DataError(src + ":" + std::to_string(line) + ": " + what);
    };
    // Must come first, because the checks below index fields 0 to 22 without looking at the size
    // again. fail throws, so nothing after it runs.
    if (w.size() != 23 && w.size() != 24) fail("a jumper has 23 fields and an optional experience");
    auto number = [&](size_t i, bool decimal, double lo, double hi) {
      char* end = nullptr;
      double v = std::strtod(w[i].c_str(), &end);
      // The point decides the kind of number: a height of "180" is refused and "180.0" accepted,
      // while an age must have none.
      bool hasPoint = w[i].find('.') != std::string::npos;
      if (*end || hasPoint != decimal)
        fail("field " + std::to_string(i + 1) + " must be " +
             (decimal ? "a number with a decimal point" : "a whole number"));
      if (v < lo || v > hi) fail("field " + std::to_string(i + 1) + " lies outside its range");
    };
    for (size_t i = 0; i < 2; i++)
      if (Units(w[i]) > 31 || w[i].find('"') != std::string::npos) fail("a name has at most 31 characters");
    number(2, true, 140, 220);
    number(3, true, 15, 30);
    for (size_t i = 4; i < 12; i++) number(i, true, 0, 100);
    number(12, false, 0, 29);
    // These are fields 14 to 21 of a row, with ids from 1 up to the column's limit. The fifth, the
    // mask, starts at -1 instead.
    for (size_t k = 0; k < 8; k++) number(13 + k, false, k == 4 ? -1 : 1, kMaxId[k]);
    number(21, false, 14, 60);
    number(22, false, 1, 17);
    if (w.size() == 24) number(23, false, 0, 1000000);
    body += "\"" + w[0] + "\" \"" + w[1] + "\"";
    // Copies the original words, so the numbers keep the form they were checked in. The loop runs
    // to w.size() and so includes the experience when it is given.
    for (size_t i = 2; i < w.size(); i++) body += " " + w[i];
    body += " ;\n";
  }
  ds.Add(Pack::Main, out,
         GameText("# Jumpers (generated from data/" + src +
                      ")\n"
                      "\"Vorname\" \"Name\" \"Groesse\" \"BMI\" \"Skills\" \"Gesicht\" \"Ausruestung\" \"Alter\" "
                      "\"Nation\" \"Erfahrung\";\n",
                  body));
}

// ---- hill information ----

void PutU32(Bytes& b, uint32_t v) {
  // Fixes the byte order to low byte first, independent of the machine that builds the data.
  for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}
void PutF32(Bytes& b, float f) {
  uint32_t v;
  // Copies the bit pattern rather than converting the value: 1.0f gives 0x3F800000, stored as 00
  // 00 80 3F.
  std::memcpy(&v, &f, 4);
  PutU32(b, v);
}

// Builds a binary file of fixed records, each 164 bytes: a name of 128, the nation as a 32-bit
// number and eight floats. The offsets noted below count from the start of a record, so the order
// of the Put calls is the layout.
void Hills(DataSet& ds) {
  const std::string src = "career/hills.txt";
  Bytes bytes = ds.Source(src);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  Bytes out;
  std::string line;
  int hills = 0;
  for (int n = 1; std::getline(in, line); n++) {
    size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#') continue;
    auto fail = [&](const std::string& what) -> void { throw DataError(src + ":" + std::to_string(n) + ": " + what); };
    std::vector<std::string> f;
    std::istringstream cols(line);
    // Splitting at '|' instead of blanks lets a hill name contain blanks; those around a field are
    // trimmed.
    for (std::string c; std::getline(cols, c, '|');) {
      c.erase(0, c.find_first_not_of(" \t"));
      while (!c.empty() && (c.back() == ' ' || c.back() == '\t' || c.back() == '\r')) c.pop_back();
      f.push_back(c);
    }
    if (f.size() != 6) fail("a hill has six fields: name | nation | size | speed | in-run | K point");
    Bytes name = Utf16Text(f[0]);
    name.erase(name.begin(), name.begin() + 2);  // no byte-order mark inside the record
    // The size is in bytes, two for each 16-bit unit, so 126 leaves room for at least one zero
    // unit in the 128 bytes.
    if (f[0].empty() || name.size() > 126) fail("a hill name has 1 to 63 characters");
    name.resize(128, 0);
    out.insert(out.end(), name.begin(), name.end());
    char* end = nullptr;
    long nation = std::strtol(f[1].c_str(), &end, 10);
    if (*end || nation < 0 || nation > 17) fail("the nation is a whole number 0-17");
    PutU32(out, uint32_t(nation));
    float v[4];
    for (int i = 0; i < 4; i++) {
      // v[0] to v[3] are fields 3 to 6 of the line, hence i + 3 in the message.
      v[i] = std::strtof(f[2 + i].c_str(), &end);
      if (*end || f[2 + i].empty() || !(v[i] > 0))
        fail("field " + std::to_string(i + 3) + " must be a positive number");
    }
    PutF32(out, v[0]);  // 132: hill size
    PutF32(out, v[1]);  // 136: take-off speed
    PutF32(out, v[2]);  // 140: in-run length
    PutF32(out, 0.0f);  // 144, 148: kept with the record, unused
    PutF32(out, 0.0f);
    if (v[3] < 80) fail("the K point must be at least 80 metres");
    PutF32(out, v[3]);  // 152: K point
    PutF32(out, 0.0f);  // 156, 160: kept with the record, unused
    PutF32(out, 0.0f);
    hills++;
  }
  // Checked after the loop, so a mistake within a line is reported before a wrong total.
  if (hills != 41) throw DataError(src + ": " + std::to_string(hills) + " hills, the game needs 41");
  ds.Add(Pack::Main, "gamedata/rampinfo_u.raw", out);
}

}  // namespace

// The last argument is the number of rows each table must have; it has to change together with the
// data file.
void JumperFiles(DataSet& ds) {
  Jumpers(ds, "career/computer_jumpers.txt", "gamedata/computergegner_pl_u.txt", 216);
  Jumpers(ds, "career/default_humans.txt", "gamedata/default_human_pl_u.txt", 5);
}

void HillInfo(DataSet& ds) { Hills(ds); }

// The five tables don't depend on each other: each reads its own source and adds its own file. The
// first mistake throws and ends the run.
void CareerFiles(DataSet& ds) {
  Trainers(ds);
  Technicians(ds);
  Events(ds);
  Sponsors(ds);
  Waxes(ds);
}

}  // namespace larkdata
