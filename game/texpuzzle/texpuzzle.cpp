/*
 * Builds one texture out of rectangles filled from item images. A coordinates text, read through
 * the tokenizer, fills SlotRects with a target rectangle per kind and part; Attach then sets the
 * texture that Paint writes to. LastKeys remembers what each kind was last set to, so the Set
 * methods repaint on a change or when forced. Painting alters the bitmap in memory and its mip
 * levels, and Upload then passes them on, so it has to come after the last Paint of a change.
 */
#include "game/texpuzzle.hpp"

#include "base/_bitmap.hpp"
#include "base/_file.hpp"
#include "game/skijumper.hpp"
#include "base/render/texture.hpp"

// ---- the 8-bit tokenizer ----

void sSimpleTokenizer::Init() {
  FileBuffer = nullptr;
  Cursor = nullptr;
  TokenKind = sSTOK_OTHER;
  TokenValue = -1;
  TokenText[0] = 0;
  Unterminated = false;
}

void sSimpleTokenizer::Free() {
  sFreeFile(FileBuffer);
  FileBuffer = nullptr;
  Cursor = nullptr;
  TokenKind = sSTOK_OTHER;
}

sBool sSimpleTokenizer::Open(const sChar* name) {
  Free();
  FileBuffer = reinterpret_cast<sU8*>(sLoadTextRaw(name));
  if (!FileBuffer) return false;
  Cursor = reinterpret_cast<const sChar*>(FileBuffer);
  return true;
}

// The text is not copied: Cursor points into the caller's memory, which must stay alive while
// tokens are read. FileBuffer stays null, so Free never frees this text.
void sSimpleTokenizer::SetText(const sChar* text) {
  Free();
  Cursor = text;
}

// Skips white space and classifies what follows by its first character. At the terminating zero,
// and at a character that starts no token, Cursor does not move, so a further call gives the same
// result; a loop over tokens must stop on both kinds.
sInt sSimpleTokenizer::Next() {
  TokenKind = sSTOK_OTHER;
  if (!Cursor) return TokenKind;
  while (*Cursor == ' ' || *Cursor == '\n' || *Cursor == '\t' || *Cursor == '\r') Cursor++;
  sChar c = *Cursor;
  if (c == '"') {
    Cursor++;
    // A quote followed directly by a semicolon opens a comment that runs to the next quote. It may
    // span lines, while a line break inside an ordinary text is fatal.
    if (*Cursor == ';') {
      while (*Cursor && *Cursor != '"') Cursor++;
      Unterminated = !*Cursor;
      if (*Cursor) Cursor++;
      return TokenKind = sSTOK_COMMENT;
    }
    sInt n = 0;
    while (*Cursor && *Cursor != '"') {
      if (*Cursor == '\n' || *Cursor == '\r') sFatal("Missing \" !!!");
      // A longer text is cut to fit TokenText, but its characters are still consumed, so the next
      // token starts behind the closing quote.
      if (n < sInt(sizeof(TokenText)) - 1) TokenText[n++] = *Cursor;
      Cursor++;
    }
    TokenText[n] = 0;
    Unterminated = !*Cursor;
    if (*Cursor) Cursor++;
    return TokenKind = sSTOK_TEXT;
  }
  if ((c >= '0' && c <= '9') || c == '-') {
    sInt sign = 1;
    if (c == '-') {
      sign = -1;
      Cursor++;
    }
    sU32 value = 0;
    while (*Cursor >= '0' && *Cursor <= '9') value = value * 10 + sU32(*Cursor++ - '0');  // wraps, no overflow
    // The sign is applied in unsigned arithmetic: for -12, 12 times 0xFFFFFFFF wraps to
    // 0xFFFFFFF4, which is -12 as a signed value. A minus sign with no digits gives 0.
    TokenValue = sInt(value * sU32(sign));
    return TokenKind = sSTOK_INT;
  }
  if (c == 0) return TokenKind = sSTOK_END;
  return TokenKind;
}

sBool sSimpleTokenizer::GetInt(sInt& value) const {
  if (TokenKind != sSTOK_INT) return false;
  value = TokenValue;
  return true;
}

// ---- the puzzle ----

sTexPuzzle::sTexPuzzle() = default;

sTexPuzzle::~sTexPuzzle() { SafeRelease(AttachedTexture); }

void sTexPuzzle::LoadCoordinates() {
  sSimpleTokenizer tok;
  if (!tok.Open(CoordinatesFile)) sFatal("Datei %s konnte nicht gefunden werden!!!\n", CoordinatesFile);
  ReadEntries(tok, CoordinatesFile);
}

void sTexPuzzle::ReadCoordinates(const sChar* text, const sChar* name) {
  sSimpleTokenizer tok;
  tok.SetText(text);
  ReadEntries(tok, name);
}

namespace {

// Kind and part of each id 1-12 of the coordinates file.
const sInt kIdSlot[13][2] = {{-1, -1}, {0, 0}, {0, 1}, {6, 0}, {3, 0}, {4, 0}, {2, 0},
                             {5, 0},   {1, 0}, {7, 0}, {8, 0}, {10, 0}, {9, 0}};

// Tokens up to and including the next comment; a character that starts no token, the end of the text or a
// quote left open is a format error of the file.
void SkipToComment(sSimpleTokenizer& tok, const sChar* name) {
  for (;;) {
    sInt t = tok.Next();
    if (tok.Unterminated) sFatal("%s: a quoted text is not closed\n", name);
    if (t == sSTOK_COMMENT) return;
    if (t == sSTOK_END) sFatal("%s: the text ends before an entry's comment\n", name);
    if (t == sSTOK_OTHER) sFatal("%s: a character that starts no token before an entry's comment\n", name);
  }
}

}  // namespace

// Everything up to the first comment is a file header. Each entry is then an id, a quoted name,
// four integers and any further tokens up to its closing comment.
void sTexPuzzle::ReadEntries(sSimpleTokenizer& tok, const sChar* name) {
  SkipToComment(tok, name);
  while (tok.Next() != sSTOK_END) {
    sInt id = 0, v[4];
    if (!tok.GetInt(id)) sFatal("%s: an entry must begin with its id\n", name);
    if (tok.Next() != sSTOK_TEXT || tok.Unterminated) sFatal("%s: entry %d: the name must follow the id\n", name, id);
    for (sInt& x : v) {
      if (tok.Next() != sSTOK_INT) sFatal("%s: entry %d: four integers must follow the name\n", name, id);
      x = tok.TokenValue;
    }
    SkipToComment(tok, name);
    // Entries with other ids must still be well formed, but are dropped. A repeated id overwrites
    // the earlier rectangle.
    if (id < 1 || id > 12) continue;
    // Ids 1 and 2 are the two parts of kind 0; id 3, for example, goes to kind 6, part 0.
    sPuzzleRect& r = SlotRects[kIdSlot[id][0]][kIdSlot[id][1]];
    r = sPuzzleRect{0, 0, v[0], v[1], v[2], v[3]};
  }
}

// ---- painting ----

sTexture* sTexPuzzle::Attach(sTexture* t) {
  ReleaseTexture();
  // The remembered keys describe the previous texture, so they are reset for the new one.
  for (Key& k : LastKeys) k = Key{};
  AttachedTexture = t;
  if (t) t->AddRef();
  return t;
}

void sTexPuzzle::ReleaseTexture() { SafeRelease(AttachedTexture); }

void sTexPuzzle::Paint(sBitmap* image, const sPuzzleRect& r, sBool modulate) {
  sBitmap* target = AttachedTexture ? AttachedTexture->Bitmap : nullptr;
  sVERIFY(target && target->Format == sBF_ARGB8888);
  if (!image) return;
  // A rectangle outside the texture or the item image is left unpainted (item images can be a modder's).
  if (r.Width <= 0 || r.Height <= 0 || r.DstX < 0 || r.DstY < 0 || r.DstX + r.Width > target->Width ||
      r.DstY + r.Height > target->Height || r.Width > image->Width || r.Height > image->Height) {
    sLog("[sTexPuzzle] rectangle %d,%d %d x %d does not fit texture %d x %d and image %d x %d\n", r.DstX, r.DstY,
         r.Width, r.Height, target->Width, target->Height, image->Width, image->Height);
    return;
  }
  // The copy brings the item image to the target's ARGB8888 format and leaves the shop's own image
  // untouched.
  sBitmap* tmp = new sBitmap;
  tmp->CreateFrom(image, sBF_ARGB8888, false);
  sBlitRect rect{0, 0, r.DstX, r.DstY, r.Width, r.Height};
  if (modulate) {
    target->Modulate(tmp, rect);
  } else {
    target->Blit(tmp, rect);
  }
  // Only the painted rectangle is carried into the smaller levels, which Upload sends along with
  // the top one.
  target->BuildMipsRect(r.DstX, r.DstY, r.Width, r.Height);
  tmp->Release();
}

void sTexPuzzle::Upload() { AttachedTexture->UploadMips(AttachedTexture->Bitmap); }

sBool sTexPuzzle::SetSlot(const sShopItem* items, sInt kind, sInt key, sF32 colour, sBool force) {
  sVERIFY(kind >= 0 && kind < sSHOP_KINDS);
  Key& last = LastKeys[kind];
  if (!force && last.Item == key && last.Colour == colour) return false;
  // The key is stored before the test for a part name starting with '-', so such an item counts as
  // set and the same key is not tried again. The colour takes part in the comparison alone, not in
  // the painting.
  last = Key{key, colour};
  const sShopItem& item = items[kind];
  if (item.PartName[0][0] == '-') return false;
  Paint(item.Composed[0], SlotRects[kind][0], false);
  if (kind == sSHOP_SUIT) Paint(item.Composed[1], SlotRects[kind][1], false);
  return true;
}

sBool sTexPuzzle::ApplyJumper(const sShopItem* items, const sJumper& jumper) {
  static const sInt kSlots[][2] = {
      {ATTR_SUIT, sSHOP_SUIT},       {ATTR_SKI, sSHOP_SKI},       {ATTR_HELMET, sSHOP_HELMET},
      {ATTR_GOGGLES, sSHOP_GOGGLES}, {ATTR_GLOVES, sSHOP_GLOVES}, {ATTR_BOOTS, sSHOP_BOOTS},
      {ATTR_BINDING, sSHOP_BINDING}, {ATTR_LOOK77, sSHOP_FACE},   {ATTR_MASK, sSHOP_MASK},
  };
  sBool changed = false;
  // The |= evaluates SetSlot for each row even after one has changed, where a short-circuiting ||
  // would skip the rest. One upload then covers them together.
  for (const auto& s : kSlots)
    changed |= SetSlot(items, s[1], jumper.GetInt(s[0], 0), jumper.GetFloat(s[0], 1), false);
  if (changed) Upload();
  return changed;
}

sBool sTexPuzzle::SetPlaceSlot(const sShopItem* items, sInt venue, sBool force) {
  sBool changed = SetSlot(items, sSHOP_PLACE, venue, 0.0f, force);
  if (changed) Upload();
  return changed;
}

sBool sTexPuzzle::SetNumber(const sShopItem* items, sInt number, sInt venue) {
  sBool differs = number != LastKeys[sSHOP_NUMBER].Item;
  if (differs) {
    // The number is modulated onto what is already there, so the place image is painted afresh
    // first. It is forced because the venue may be unchanged; going from 5 to 7 would otherwise
    // lay 7 over 5. A number of 0 or less leaves the bare place image.
    SetPlaceSlot(items, venue, true);
    if (number > 0) Paint(items[sSHOP_NUMBER].Composed[0], SlotRects[sSHOP_NUMBER][0], true);
  }
  LastKeys[sSHOP_NUMBER].Item = number;
  if (differs) Upload();
  return differs;
}
