// Shell parameters: the command line split once into option and value pairs.
#include "base/_start.hpp"

namespace {

struct Entry {
  const sChar* Name;  // null for a plain value
  const sChar* Value; // null while an option still waits for its value
};

Entry gEntries[sSHELLPARAM_MAX];
sInt gCount = 0;
sChar gText[sSHELLPARAM_TEXT];
sInt gUsed = 0;
const sChar kOne[] = "1";

sBool IsSpace(sChar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Texts are copied into gText; the last byte is kept for a terminator, so a text that does not fit ends at
// the buffer's end.
class Writer {
 public:
  // Starts a text; null when the buffer has no room left for one.
  sChar* Begin() {
    if (gUsed >= sSHELLPARAM_TEXT) return nullptr;
    open_ = true;
    return gText + gUsed;
  }
  void Put(sChar c) {
    if (open_ && gUsed < sSHELLPARAM_TEXT - 1) gText[gUsed++] = c;
  }
  void End() {
    if (!open_) return;
    open_ = false;
    gText[gUsed < sSHELLPARAM_TEXT ? gUsed++ : sSHELLPARAM_TEXT - 1] = 0;
  }

 private:
  sBool open_ = false;
};

sBool WaitsForValue() { return gCount > 0 && gEntries[gCount - 1].Name && !gEntries[gCount - 1].Value; }

// Starts a value: attached to an option that waits for one, else a new plain entry. False when ignored.
sBool BeginValue(Writer& w) {
  sChar* text;
  if (WaitsForValue()) {
    if (!(text = w.Begin())) return false;
    gEntries[gCount - 1].Value = text;
    return true;
  }
  if (gCount >= sSHELLPARAM_MAX || !(text = w.Begin())) return false;
  gEntries[gCount++] = {nullptr, text};
  return true;
}

sBool BeginOption(Writer& w) {
  if (WaitsForValue()) gEntries[gCount - 1].Value = kOne;
  sChar* text;
  if (gCount >= sSHELLPARAM_MAX || !(text = w.Begin())) return false;
  gEntries[gCount++] = {text, nullptr};
  return true;
}

sBool Matches(const Entry& e, const sChar* name) {
  if (!name) return !e.Name;
  return e.Name && sStrICmp(e.Name, name) == 0;
}

}  // namespace

void sParseShellParams(const sChar* commandLine) {
  for (Entry& e : gEntries) e = {nullptr, nullptr};
  gCount = 0;
  gUsed = 0;
  gText[0] = 0;

  enum { kBetween, kWord, kQuoted } mode = kBetween;
  Writer w;
  for (const sChar* p = commandLine ? commandLine : ""; *p; p++) {
    sChar c = *p;
    switch (mode) {
      case kBetween:
        if (IsSpace(c)) break;
        if (c == '-') {
          BeginOption(w);
          mode = kWord;
        } else if (c == '"') {
          BeginValue(w);
          mode = kQuoted;
        } else {
          BeginValue(w);
          w.Put(c);
          mode = kWord;
        }
        break;
      case kWord:
        if (IsSpace(c)) {
          w.End();
          mode = kBetween;
        } else {
          w.Put(c);
        }
        break;
      case kQuoted:
        if (c == '"') {
          w.End();
          mode = kBetween;
        } else {
          w.Put(c);
        }
        break;
    }
  }
  w.End();
  if (WaitsForValue()) gEntries[gCount - 1].Value = kOne;

  if (gCount == 0) return;
  sLog("Shell Parameters\n");
  for (sInt i = 0; i < gCount; i++) {
    if (gEntries[i].Name)
      sLog("  -%s %s\n", gEntries[i].Name, gEntries[i].Value);
    else
      sLog("  %s\n", gEntries[i].Value);
  }
}

const sChar* sGetShellParam(const sChar* name, sInt n) {
  for (sInt i = 0; i < gCount; i++)
    if (Matches(gEntries[i], name) && n-- == 0) return gEntries[i].Value;
  return nullptr;
}

sBool sHasShellParam(const sChar* name) {
  if (!name) return false;
  for (sInt i = 0; i < gCount; i++)
    if (Matches(gEntries[i], name)) return true;
  return false;
}
