// Readers of the five career data files: trainers, wax technicians, events, sponsors and wax kinds.
#include "base/_tokenizer.hpp"
#include "game/menu/careerdata.hpp"
#include "game/menu/datafile.hpp"

// Turns the career data files into fixed arrays of records, and breaks long descriptions into
// short display lines. Each loader opens its file through a local sDataFile and hands it to the
// matching reader, which skips the header and then takes tokens strictly in file order. The order
// of the reads is therefore the file format, and moving one shifts the meaning of the fields after
// it. Except for the wax kinds, a record fills two parallel arrays at the same index: numbers go
// to both, while texts are read once per language. A token of the wrong kind ends in sFatal, so no
// reader returns after a malformed record.
void sTrainer::Clear() {
  index = -1;
  surname[0] = 0;
  forename[0] = 0;
  for (auto& line : text) line[0] = 0;
}

// Fills the lines one after another, with `rest` marking what is still to be placed. Lines lie
// lineSize units apart, and lineSize must be at least 50 to hold 49 characters and the terminator.
void sBreakCareerText(sChar16* lines, sInt lineSize, const sChar16* text, sInt record) {
  constexpr sInt kMax = 49;  // characters of a line
  const sChar16* rest = text;
  for (sInt l = 0; l < sCAREER_TEXT_LINES; l++) {
    sChar16* line = lines + l * lineSize;
    // Emptied before the length test, so lines that the text does not reach end up as empty
    // strings.
    line[0] = 0;
    sInt len = sWStrLen(rest);
    if (len == 0) continue;
    sInt take = len, skip = 0;
    if (len > kMax) {
      take = -1;
      // The search starts at index 49, one past the longest line, because a blank there still
      // leaves 49 characters before it. With 60 characters and blanks at 45 and 52, it stops at
      // 45: the line takes 45 characters, the blank is dropped and 14 characters go on to the next
      // line.
      for (sInt i = kMax; i >= 0; i--)
        if (rest[i] == ' ') {
          take = i;
          break;
        }
      if (take < 0) {
        take = kMax;  // no blank: a hard cut
      } else {
        // Only the blank at the break is dropped; a second one next to it would open the following
        // line.
        skip = 1;
      }
    }
    for (sInt i = 0; i < take; i++) line[i] = rest[i];
    line[take] = 0;
    rest += take + skip;
  }
  // The terminator here means that everything fitted, including text whose last dropped blank was
  // its final character.
  if (*rest == 0) return;
  sLog("\n");
  sLog("!!! Text zu lang! Zeile: %d !!!\n", record);
  for (sInt l = 0; l < sCAREER_TEXT_LINES; l++) {
    sChar narrow[64];
    sWStrToStr(narrow, lines + l * lineSize, sInt(sizeof(narrow)));
    sLog("%s\n", narrow);
  }
}

namespace {

// The typed reads of one record; a token of another kind is fatal with the caller's message.
struct sFieldReader {
  sDataFile& File;

  // `a` and `b` only fill the message's placeholders. Trainers and technicians pass the field
  // number and then the record; sponsors and wax kinds pass the record first and a 0 their formats
  // do not use.
  sInt Int(const sChar* message, sInt a, sInt b) {
    if (File.Next() != sTOK_INT) sFatal(message, a, b);
    return File.Tok.IntValue;
  }
  sF32 Float(const sChar* message, sInt a, sInt b) {
    // An integer token is refused here as well; nothing is converted.
    if (File.Next() != sTOK_FLOAT) sFatal(message, a, b);
    return File.Tok.FloatValue;
  }
  void String(sChar16* dst, sInt size, const sChar* message, sInt a, sInt b) {
    if (File.Next() != sTOK_STRING) sFatal(message, a, b);
    sWStrCopy(dst, File.Tok.Text, size);
  }
};

// Deduces the line width from the array, so the trainers' 50 and the technicians' 51 units each
// give the right stride.
template <sInt N>
void BreakText(sChar16 (&lines)[sCAREER_TEXT_LINES][N], const sChar16* text, sInt record) {
  sBreakCareerText(&lines[0][0], N, text, record);
}

// The events' messages name the record and the token before which the field failed.
[[noreturn]] void EventError(sDataFile& f, const sChar* field, sInt record) {
  sFatal("LOADEVENTS (lnr:%d): %s error before %s", record, field, f.TokenText());
}

// Reads the token before testing it, so on failure EventError prints the offending token itself.
sInt EventInt(sDataFile& f, const sChar* field, sInt record) {
  if (f.Next() != sTOK_INT) EventError(f, field, record);
  return f.Tok.IntValue;
}

}  // namespace

sBool LOADTRAINER(const sChar* name, sTrainer* copy1, sTrainer* copy2, sInt count) {
  sDataFile f;
  // On failure the reader has not run, and both arrays keep their contents.
  if (!f.Open(name)) return false;
  sReadTrainers(f, copy1, copy2, count);
  return true;
}

void sReadTrainers(sDataFile& f, sTrainer* copy1, sTrainer* copy2, sInt count) {
  f.SkipHeader();
  sFieldReader rd{f};
  static const sChar* const kName1 = "LOADTRAINER: %d name error; lnr:%d";
  static const sChar* const kName2 = "LOADTRAINER: %d name error; lnr: %d";
  static const sChar* const kLand = "LOADTRAINER: %d land error, lnr: %d";
  static const sChar* const kText = "LOADTRAINER: %d text error, lnr: %d";
  // There is no test for the end of the file, so it must hold at least `count` records.
  for (sInt r = 0; r < count; r++) {
    sTrainer& a = copy1[r];
    sTrainer& b = copy2[r];
    a.Clear();
    b.Clear();
    // The picture number is read but not kept; a file that ends early fails here.
    rd.Int("LOADTRAINER: %d picture error; lnr:%d", 0, r);
    a.index = b.index = r;
    rd.String(a.forename, 30, kName1, 1, r);
    rd.String(a.surname, 30, kName2, 2, r);
    rd.String(a.land, 30, kLand, 3, r);
    a.age = b.age = rd.Int("LOADTRAINER: %d age error; lnr: %d", 4, r);
    a.power = b.power = rd.Int("LOADTRAINER: %d power error; lnr: %d", 5, r);
    a.fitness = b.fitness = rd.Int("LOADTRAINER: %d fitness error; lnr: %d", 6, r);
    a.sprungkraft = b.sprungkraft = rd.Int("LOADTRAINER: %d sprungkraft error; lnr: %d", 7, r);
    a.motivation = b.motivation = rd.Int("LOADTRAINER: %d motivation error; lnr: %d", 8, r);
    a.gwicht = b.gwicht = rd.Int("LOADTRAINER: %d gwicht error; lnr: %d", 9, r);
    a.sprachart = b.sprachart = rd.Int("LOADTRAINER: %d sprachart error; lnr: %d", 10, r);
    a.gehalt = b.gehalt = rd.Int("LOADTRAINER: %d gehalt error; lnr: %d", 11, r);
    // Taken straight from the token, not through rd.String, because the unbroken text is longer
    // than any one line.
    if (f.Next() != sTOK_STRING) sFatal(kText, 12, r);
    BreakText(a.text, f.Tok.Text, r);
    rd.String(b.forename, 30, kName1, 13, r);
    rd.String(b.surname, 30, kName2, 14, r);
    rd.String(b.land, 30, kLand, 15, r);
    if (f.Next() != sTOK_STRING) sFatal(kText, 16, r);
    BreakText(b.text, f.Tok.Text, r);
    f.SkipRecord();
  }
}

sBool LOADWAXM(const sChar* name, sWaxMan* copy1, sWaxMan* copy2, sInt count) {
  sDataFile f;
  if (!f.Open(name)) return false;
  sReadWaxMen(f, copy1, copy2, count);
  return true;
}

void sReadWaxMen(sDataFile& f, sWaxMan* copy1, sWaxMan* copy2, sInt count) {
  f.SkipHeader();
  sFieldReader rd{f};
  static const sChar* const kLand = "LOADWAXM: %d land error, lnr: %d";
  static const sChar* const kText = "LOADWAXM: %d text error, lnr: %d";
  for (sInt r = 0; r < count; r++) {
    sWaxMan& a = copy1[r];
    sWaxMan& b = copy2[r];
    // The end is accepted only here, between records; inside one it fails as a wrong token.
    // Entries not reached keep their earlier contents.
    if (f.Next() == sTOK_END) break;
    // The end test has already consumed this token, so it is checked through f.Tok; rd.Int would
    // move on to the next one.
    if (f.Tok.Type != sTOK_INT) sFatal("LOADWAXM: %d power error; lnr: %d", 0, r);
    a.power = b.power = f.Tok.IntValue;
    a.accurracy = b.accurracy = rd.Int("LOADWAXM: %d accurracy error; lnr %d", 1, r);
    a.minPopularity = b.minPopularity = rd.Int("LOADWAXM: %d min pop error; lnr %d", 2, r);
    a.gehalt = b.gehalt = rd.Int("LOADWAXM: %d gehalt error; lnr: %d", 3, r);
    rd.String(a.forename, 20, "LOADWAXM: %d name error; lnr:%d", 4, r);
    // The file gives the names once for both languages, unlike the land and the text.
    sWStrCopy(b.forename, a.forename, 20);
    rd.String(a.surname, 20, "LOADWAXM: %d name error; lnr: %d", 5, r);
    sWStrCopy(b.surname, a.surname, 20);
    a.age = b.age = rd.Int("LOADWAXM: %d age error; lnr: %d", 6, r);
    a.strength = b.strength = rd.Int("LOADWAXM: %d strength error; lnr: %d", 7, r);
    rd.String(a.land, 20, kLand, 8, r);
    if (f.Next() != sTOK_STRING) sFatal(kText, 9, r);
    BreakText(a.text, f.Tok.Text, r);
    rd.String(b.land, 20, kLand, 10, r);
    if (f.Next() != sTOK_STRING) sFatal(kText, 11, r);
    BreakText(b.text, f.Tok.Text, r);
    f.SkipRecord();
  }
}

sBool LOADEVENTS(const sChar* name, sEvent* copy1, sEvent* copy2, sInt count) {
  sDataFile f;
  if (!f.Open(name)) return false;
  sReadEvents(f, copy1, copy2, count);
  return true;
}

void sReadEvents(sDataFile& f, sEvent* copy1, sEvent* copy2, sInt count) {
  // Marked empty up front, so a short file leaves the rest unused: 60 records with a count of 90
  // leave entries 60 to 89 empty.
  for (sInt r = 0; r < count; r++) copy1[r].empty = copy2[r].empty = 1;
  f.SkipHeader();
  for (sInt r = 0; r < count; r++) {
    sEvent& a = copy1[r];
    sEvent& b = copy2[r];
    if (f.Next() == sTOK_END) break;
    if (f.Tok.Type != sTOK_INT) EventError(f, "Crash", r);
    a.crash = b.crash = f.Tok.IntValue;
    a.bmi = b.bmi = EventInt(f, "BMI", r);
    a.age = b.age = EventInt(f, "Age", r);
    a.league = b.league = EventInt(f, "Liga", r);
    // The upper bound comes before the lower one in the file, the reverse of their order in
    // sEvent.
    a.rankingTo = b.rankingTo = EventInt(f, "WRL<", r);
    a.rankingFrom = b.rankingFrom = EventInt(f, "WRL>", r);
    a.motivation = b.motivation = EventInt(f, "Motivation trigger", r);
    a.popularityMin = b.popularityMin = EventInt(f, "Popularity min", r);
    a.popularityMax = b.popularityMax = EventInt(f, "Popularity max", r);
    a.negotiation = b.negotiation = EventInt(f, "Verhandlung", r);
    a.money = b.money = EventInt(f, "Geld trigger", r);
    a.jumpPowerChange = b.jumpPowerChange = EventInt(f, "Sprungkraft", r);
    a.fitnessChange = b.fitnessChange = EventInt(f, "Fitness", r);
    a.motivationChange = b.motivationChange = EventInt(f, "Motivation", r);
    a.weightChange = b.weightChange = EventInt(f, "Gewicht", r);
    a.landingChange = b.landingChange = EventInt(f, "Landetechnik", r);
    a.popularityChange = b.popularityChange = EventInt(f, "Popularity", r);
    a.moneyChange = b.moneyChange = EventInt(f, "Geld", r);
    if (f.Next() != sTOK_STRING) EventError(f, "Desc(d)", r);
    sWStrCopy(a.text, f.Tok.Text, 512);
    if (f.Next() != sTOK_STRING) EventError(f, "Desc. (e)", r);
    sWStrCopy(b.text, f.Tok.Text, 512);
    // Cleared only after the last field has been read.
    a.empty = b.empty = 0;
    a.cooldown = b.cooldown = 0;
    f.SkipRecord();
  }
}

sBool LOADSPONSOR(const sChar* name, sSponsor* copy1, sSponsor* copy2, sInt count, sInt& loaded) {
  sDataFile f;
  // `loaded` is not written on this path and keeps the caller's value.
  if (!f.Open(name)) return false;
  sReadSponsors(f, copy1, copy2, count, loaded);
  return true;
}

void sReadSponsors(sDataFile& f, sSponsor* copy1, sSponsor* copy2, sInt count, sInt& loaded) {
  for (sInt r = 0; r < count; r++) {
    copy1[r].empty = copy2[r].empty = 1;
    copy1[r].taken = copy2[r].taken = 0;
  }
  loaded = 0;
  f.SkipHeader();
  sFieldReader rd{f};
  // Both languages share these messages, so an error names the record but not the language.
  static const sChar* const kName = "LOADPONSOR: Name error, Zeile %d\n";
  static const sChar* const kText = "LOADSPONSOR: Text error, Zeile %d\n";
  for (sInt r = 0; r < count; r++) {
    sSponsor& a = copy1[r];
    sSponsor& b = copy2[r];
    if (f.Next() == sTOK_END) break;
    if (f.Tok.Type != sTOK_INT) sFatal("LOADSPONSOR: Liga error, Zeile %d\n", r);
    a.Liga = b.Liga = f.Tok.IntValue;
    a.Geld = b.Geld = rd.Int("LOADSPONSOR: Geld error, Zeile %d\n", r, 0);
    rd.String(a.Name, 80, kName, r, 0);
    rd.String(a.Text, 512, kText, r, 0);
    rd.String(b.Name, 80, kName, r, 0);
    rd.String(b.Text, 512, kText, r, 0);
    a.empty = b.empty = 0;
    a.taken = b.taken = 0;
    // Counts finished records. As they are stored without gaps, the filled entries are 0 to loaded
    // - 1.
    loaded++;
    f.SkipRecord();
  }
}

sBool LOADWAX(const sChar* name, sWaxKind* table, sInt count) {
  sDataFile f;
  if (!f.Open(name)) return false;
  sReadWaxKinds(f, table, count);
  return true;
}

// Fills a single table, as the record has one name and no second language.
void sReadWaxKinds(sDataFile& f, sWaxKind* table, sInt count) {
  f.SkipHeader();
  sFieldReader rd{f};
  for (sInt r = 0; r < count; r++) {
    sWaxKind& w = table[r];
    // Entries past the end of the file are left as they were, with neither a flag nor a count to
    // mark them.
    if (f.Next() == sTOK_END) break;
    if (f.Tok.Type != sTOK_STRING) sFatal("LOADWAX: Name error, Zeile %d\n", r);
    sWStrCopy(w.Name, f.Tok.Text, 80);
    w.Art = rd.Int("LOADWAX: Art error, Zeile %d\n", r, 0);
    w.Temperatur = rd.Int("LOADWAX: Temperatur error, Zeile %d\n", r, 0);
    w.Feuchte = rd.Int("LOADWAX: Feuchte error, Zeile %d\n", r, 0);
    w.Guete = rd.Int("LOADWAX: Güte error, Zeile %d\n", r, 0);
    // The pack size must be written so that it reads as a float token, unlike the whole numbers
    // around it.
    w.Menge = rd.Float("LOADWAX: Menge error, Zeile %d\n", r, 0);
    w.Preis = rd.Int("LOADWAX: Preis error, Zeile %d\n", r, 0);
    f.SkipRecord();
  }
}
