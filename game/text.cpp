// The in-game text tables, read line by line from a UTF-16 text file of the packfiles.
#include "game/text.hpp"

#include "base/_file.hpp"

// A and B own their texts. textTable is an alias of one of them and is never freed itself.
sChar16** textTableA = nullptr;
sChar16** textTableB = nullptr;
sChar16** textTable = nullptr;

namespace {

const sChar* const kTextFiles[] = {"gamedata/ingame_deutsch.txt", "gamedata/ingame_englisch.txt",
                                   "gamedata/ingame_polnisch.txt"};

// Shared by all entries without a text. It is not heap memory, so FreeTable compares addresses
// before deleting an entry.
sChar16 gEmpty[1] = {0};

sBool IsLineEnd(sChar16 c) { return c == '\n' || c == '\r'; }

// Whether the text at p starts with the marker (8-bit letters).
sBool Starts(const sChar16* p, const sChar* marker) {
  for (; *marker; p++, marker++)
    if (*p != sChar16(sU8(*marker))) return false;
  return true;
}

const sChar16* NextLine(const sChar16* p) {
  while (*p && !IsLineEnd(*p)) p++;
  while (IsLineEnd(*p)) p++;
  return p;
}

void FreeTable(sChar16**& table) {
  if (!table) return;
  for (sInt i = 0; i < sTEXT_COUNT; i++)
    if (table[i] != gEmpty) delete[] table[i];
  delete[] table;
  table = nullptr;
}

}  // namespace

// The id of a text is its position among the accepted texts, counted from 0. Each line yields at
// most one: after the closing quote the rest of the line is ignored. A quote left open on its line
// stores nothing and uses up no id.
sChar16** ParseTextTable(const sChar16* text) {
  sChar16** table = new sChar16*[sTEXT_COUNT];
  for (sInt i = 0; i < sTEXT_COUNT; i++) table[i] = gEmpty;
  const sChar16* p = text;
  if (*p == 0xFEFF) p++;
  sInt count = 0;
  while (count < sTEXT_COUNT && *p) {
    while (*p && *p != '"' && *p != '#' && !IsLineEnd(*p)) p++;
    if (!*p) break;
    if (IsLineEnd(*p)) {
      p++;
      continue;
    }
    if (*p == '#' && p[1] == '#' && p[2] == '#') {
      // A PS2 block is skipped whole and its texts take no ids. For a PC block just the markers
      // are skipped, so its texts are read like any others.
      if (Starts(p, "###PS2")) {
        p += 6;
        while (*p && !Starts(p, "###END")) p++;
        if (*p) p += 6;
        continue;
      }
      if (Starts(p, "###PC")) {
        p += 5;
        continue;
      }
      if (Starts(p, "###END")) {
        p += 6;
        continue;
      }
    }
    // The opening quote, or a "#" that begins no marker in its place.
    const sChar16* start = p + 1;
    const sChar16* end = start;
    while (*end && *end != '"' && !IsLineEnd(*end)) end++;
    if (*end == '"') {
      // An empty pair of quotes has length 0 and still takes an id, which keeps the following ids
      // in place.
      sInt length = sInt(end - start);
      sChar16* entry = new sChar16[length + 1];
      for (sInt i = 0; i < length; i++) entry[i] = sMapPolish(start[i]);
      entry[length] = 0;
      table[count++] = entry;
    }
    p = NextLine(end);
  }
  return table;
}

sChar16** LoadTextTable(sInt language) {
  const sChar* name = language >= 0 && language <= 2 ? kTextFiles[language] : kTextFiles[0];
  // sLoadTextRaw adds the zero terminator behind the file.
  sChar16* text = sLoadTextRaw(name);
  sVERIFY(text);
  sChar16** table = ParseTextTable(text);
  sFreeFile(text);
  return table;
}

// FreeTexts also clears the current table, so SetTextLanguage must be called after this before
// sGetText returns loaded texts.
void LoadTexts() {
  FreeTexts();
  textTableA = LoadTextTable(2);
  textTableB = LoadTextTable(2);
}

void SetTextLanguage(sInt language) {
  if (language == 1)
    textTable = textTableA;
  else if (language == 0 || language == 2)
    textTable = textTableB;
  else
    sFatal("no language !!!");
}

void FreeTexts() {
  FreeTable(textTableB);
  FreeTable(textTableA);
  textTable = nullptr;
}

// The pointer belongs to the table and must not be used after FreeTexts.
const sChar16* sGetText(sInt n) {
  if (!textTable || n < 0 || n >= sTEXT_COUNT) return gEmpty;
  return textTable[n];
}

namespace {

// The number of "%s" conversions of a format, or -1 when it holds any other conversion.
sInt TextConversions(const sChar16* f) {
  sInt n = 0;
  for (; *f; f++) {
    if (*f != '%') continue;
    // For "%5s 100%%" the result is 1, for "%d of %d" it is -1. A lone percent sign at the end
    // meets the terminator here and also gives -1, before the loop could step past the end.
    f++;
    if (*f == '%') continue;
    while (*f == '-' || *f == '+' || *f == ' ' || *f == '#' || *f == '0' || (*f >= '1' && *f <= '9') || *f == '.')
      f++;
    if (*f != 's') return -1;
    n++;
  }
  return n;
}

}  // namespace

void sFormatTextArgs(sChar16* dst, sInt size, const sChar16* format, const sChar16* a, const sChar16* b,
                     const sChar16* c) {
  if (size <= 0) return;
  if (!format) format = u"";
  // The last argument that is not null decides the count; a null before it is formatted as an
  // empty text.
  sInt given = c ? 3 : b ? 2 : a ? 1 : 0;
  sInt n = TextConversions(format);
  if (n < 0 || n > given) {
    // Formats are recognised by address, not content. Once 16 are remembered, a further one is
    // logged on each call.
    static const sChar16* logged[16];
    static sInt loggedCount = 0;
    sBool seen = false;
    for (sInt i = 0; i < loggedCount; i++) seen = seen || logged[i] == format;
    if (!seen) {
      if (loggedCount < 16) logged[loggedCount++] = format;
      sChar narrow[128];
      sWStrToStr(narrow, format, sizeof(narrow));
      sLog("text used as a format does not fit its arguments, shown as it stands: %s\n", narrow);
    }
    sWStrCopy(dst, format, size);
    return;
  }
  sSPrintFW(dst, size, format, a ? a : u"", b ? b : u"", c ? c : u"");
}
