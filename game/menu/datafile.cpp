/*
 * Reads a data text token by token, in records closed by a semicolon. A text must be set by
 * loading or by SetText before tokens are read; the skipping methods then call Next until the
 * record or the text ends. Loaded text belongs to the object, which frees it at the next load and
 * on destruction.
 */
#include "game/menu/datafile.hpp"

#include "base/_file.hpp"

sDataFile::sDataFile() {
  Tok.SetKeywords(1, sTOKF_HASHCOMMENT);
  Tok.AddKeyword(u";", sTOK_RECORD_END);
}

sDataFile::~sDataFile() {
  Tok.Reset();
  sFreeFile(Owned);
}

sBool sDataFile::Open(const sChar* name) {
  sFreeFile(Owned);
  Owned = sLoadText(name);
  if (!Owned) return false;
  Tok.SetText(Owned);
  return true;
}

sBool sDataFile::OpenDisk(const sChar* name) {
  sFreeFile(Owned);
  Owned = sLoadTextDisk(name);
  if (!Owned) return false;
  Tok.SetText(Owned);
  return true;
}

void sDataFile::SetText(const sChar16* text) { Tok.SetText(text); }

sInt sDataFile::Next() {
  const sChar16* before = Tok.Cursor;
  sInt type = Tok.Next();
  // An error that leaves the cursor in place would come back on every call, and the skipping loops
  // would not end.
  if (type == sTOK_ERROR && Tok.Cursor == before && Tok.Cursor && *Tok.Cursor) Tok.Cursor++;
  // The token's own characters: from its first non-blank to where the tokenizer stopped.
  const sChar16* p = before;
  while (p && p < Tok.Cursor) {
    if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
      p++;
    } else if (*p == '#') {
      while (p < Tok.Cursor && *p != '\n') p++;
    } else {
      break;
    }
  }
  sInt n = 0;
  for (; p && p < Tok.Cursor && n < sInt(sizeof(Source)) - 1; p++) {
    if (*p == '\r' || *p == '\n') break;
    // Characters above 0xFF do not fit the 8-bit copy and become a question mark.
    Source[n++] = sChar(*p < 0x100 ? *p : '?');
  }
  Source[n] = 0;
  return type;
}

void sDataFile::SkipHeader() {
  for (;;) {
    sInt t = Next();
    if (t == sTOK_RECORD_END || t == sTOK_END) return;
  }
}

void sDataFile::SkipRecord() {
  if (Tok.Type == sTOK_RECORD_END) return;
  for (;;) {
    sInt t = Next();
    if (t == sTOK_RECORD_END || t == sTOK_END) return;
  }
}
