// The tutorial's judging rules and its text file: the take-off fault classes, the items a restart lets be
// spoken again, the items a second run keeps quiet, and the reading of the texts.
#include <initializer_list>

#include "base/_file.hpp"
#include "base/_tokenizer.hpp"
#include "base/_util.hpp"
#include "game/tutorial.hpp"

namespace {

// Judges a take-off, maps fault kinds to the spoken items they concern, and reads the tutorial's
// texts. A verdict's kind leads to one item at once, while sTutorialErrorItems gives the whole
// group for that kind. The done flags are one byte per item, and a second run starts with some
// already set. sLoadTutorial owns the raw text and hands it to sParseTutorial, which copies the
// lines into the caller's entries.
constexpr sInt kSemicolon = 100;  // keyword id of ";"
const sChar16 kSemicolonText[] = {';', 0};

}  // namespace

// The conditions exclude one another, so at most one set call runs and their order does not
// matter. When none holds, the verdict keeps its default values. Example: jumped, timingError 0.3,
// releasePos 0 and window 0.5 give kind 4 and item 10.
sTutorialVerdict sJudgeTakeoff(const sTakeoffInput& t) {
  sTutorialVerdict v;
  auto set = [&v](sInt kind) {
    v.kind = kind;
    v.item = kind + 6;  // kinds 2 to 8 speak items 8 to 14
  };
  const sBool late = t.timingError > 0.2f;
  const sBool released = t.releasePos > 0.1f;
  if (!t.jumped && t.timingError < 0.2f) set(6);
  if (!t.jumped && late && t.window < 0.0f) set(7);
  if (!t.jumped && late && t.window > 0.0f) set(2);
  if (t.jumped && late && released) set(3);
  if (t.jumped && late && t.window > 0.0f && !released) set(4);
  if (t.jumped && !late && released) set(5);
  if (t.jumped && late && t.window < 0.0f && !released) set(8);
  return v;
}

// Writes the group's items to the caller's array and returns their number. The array needs room
// for seven, the size of the take-off group. Kind 10, for example, writes six items, 16 to 22
// without 17.
sInt sTutorialErrorItems(sInt kind, sInt* items) {
  static const sInt inrun[] = {4, 5};
  static const sInt takeoff[] = {8, 9, 10, 11, 12, 13, 14};
  static const sInt flight[] = {16, 18, 19, 20, 21, 22};
  static const sInt fall[] = {24, 25, 26, 27};
  static const sInt landing[] = {24, 29, 30};
  static const sInt turn[] = {34};
  static const sInt stop[] = {37};
  const sInt* list = nullptr;
  sInt n = 0;
  auto use = [&](const sInt* l, sInt count) { list = l, n = count; };
  if (kind == 1) use(inrun, 2);
  else if (kind >= 2 && kind <= 8) use(takeoff, 7);
  else if (kind >= 9 && kind <= 11) use(flight, 6);
  else if (kind >= 12 && kind <= 15) use(fall, 4);
  else if (kind >= 16 && kind <= 18) use(landing, 3);
  else if (kind == 19) use(turn, 1);
  else if (kind == 20) use(stop, 1);
  else sFatal("unknown tutorial error: %d!\n", kind);
  for (sInt i = 0; i < n; i++) items[i] = list[i];
  return n;
}

sBool sTutorialCheckpoint(sInt item) {
  for (sInt c : {3, 7, 15, 23, 28, 33, 35, 36, 38})
    if (item == c) return 1;
  return 0;
}

// Mode 1 marks items 0 to 2 and each item sTutorialCheckpoint accepts as done; a change to one
// list usually concerns the other. Any other mode leaves all flags clear.
void sResetTutorialDone(sU8* done, sInt mode) {
  for (sInt i = 0; i < sTUTORIAL_ITEMS; i++) done[i] = 0;
  if (mode != 1) return;
  for (sInt i : {0, 1, 2, 3, 7, 15, 23, 28, 33, 35, 36, 38}) done[i] = 1;
}

// Skips everything up to the first semicolon, then reads per entry a line count, y, a semicolon
// and that many strings. Example: 2 120 ; "a" "b" gives y 120 and two lines.
void sParseTutorial(const sChar16* text, sTutorialEntry* entries, sInt count) {
  for (sInt i = 0; i < count; i++) entries[i].lineCount = 0;
  sTokenizerW tok;
  tok.SetKeywords(1, 0);
  tok.AddKeyword(kSemicolonText, kSemicolon);
  tok.SetText(text);
  // Also stops at the end or at an error, so a missing semicolon cannot loop forever; the type
  // checks after it then report the bad text.
  auto skipToSemicolon = [&tok] {
    while (tok.Type != sTOK_END && tok.Type != sTOK_ERROR && tok.Type != kSemicolon) tok.Next();
    if (tok.Type == kSemicolon) tok.Next();
  };
  tok.Next();
  skipToSemicolon();
  for (sInt e = 0; e < count; e++) {
    sTutorialEntry& entry = entries[e];
    if (tok.Type != sTOK_INT) sFatal("LOADTUT: unbekannte zeilenlänge %d\n", e);
    const sInt lines = tok.IntValue;
    // More lines than the entry holds would run past it.
    if (lines < 0 || lines > sTUTORIAL_LINES) sFatal("LOADTUT: unbekannte zeilenlänge %d\n", lines);
    tok.Next();
    if (tok.Type != sTOK_INT) sFatal("LOADTUT: unbekannte zeilenlänge %d\n", e);
    entry.y = tok.IntValue;
    tok.Next();
    skipToSemicolon();
    for (sInt l = 0; l < lines; l++) {
      if (tok.Type != sTOK_STRING) sFatal("LOADTUTORIAL: Text error, Zeile %d\n", e);
      sInt n = 0;
      // Longer text is cut to leave room for the closing zero.
      for (; n < sTUTORIAL_LINE_CHARS - 1 && tok.Text[n]; n++) entry.lines[l][n] = tok.Text[n];
      entry.lines[l][n] = 0;
      tok.Next();
    }
    entry.lineCount = lines;
  }
  tok.Reset();
}

sBool sLoadTutorial(const sChar* name, sTutorialEntry* entries, sInt count) {
  sChar16* text = sLoadText(name);
  if (!text) {
    for (sInt i = 0; i < count; i++) entries[i].lineCount = 0;
    return 0;
  }
  sParseTutorial(text, entries, count);
  // The entries hold copies of the characters, so the text can go now.
  sFreeFile(text);
  return 1;
}
