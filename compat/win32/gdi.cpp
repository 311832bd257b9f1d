/*
 * Hands out font handles that are really pointers to heap copies of the caller's description. A
 * set of live pointers, guarded by one mutex, decides whether a handle is a font before it is read
 * or deleted.
 */
#include "compat/win32/gdi.hpp"

#include <mutex>
#include <set>

namespace {

struct FontObject {
  LOGFONTA description;
};

struct StockObject {
  int kind;
};

std::mutex gMutex;
std::set<FontObject*> gFonts;
StockObject gNullBrush{NULL_BRUSH};

// The caller must hold gMutex. The pointer is only compared with the set here, so an unknown
// handle is not dereferenced.
FontObject* AsFont(HGDIOBJ object) {
  auto* f = reinterpret_cast<FontObject*>(object);
  return gFonts.count(f) ? f : nullptr;
}

}  // namespace

HGDIOBJ GetStockObject(int object) {
  return object == NULL_BRUSH ? reinterpret_cast<HGDIOBJ>(&gNullBrush) : nullptr;
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
  if (!font) return nullptr;
  std::lock_guard<std::mutex> lock(gMutex);
  auto* f = new FontObject{*font};
  f->description.lfFaceName[LF_FACESIZE - 1] = 0;
  gFonts.insert(f);
  return reinterpret_cast<HFONT>(f);
}

BOOL DeleteObject(HGDIOBJ object) {
  std::lock_guard<std::mutex> lock(gMutex);
  FontObject* f = AsFont(object);
  if (!f) return FALSE;
  gFonts.erase(f);
  delete f;
  return TRUE;
}

// The result points into the font object and dangles once DeleteObject has freed it.
const LOGFONTA* lark_win32::FontDescription(HFONT font) {
  std::lock_guard<std::mutex> lock(gMutex);
  FontObject* f = AsFont(font);
  return f ? &f->description : nullptr;
}

int lark_win32::LiveFontCount() {
  std::lock_guard<std::mutex> lock(gMutex);
  return int(gFonts.size());
}
