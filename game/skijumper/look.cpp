/*
 * Loads the shop catalogue and dresses the jumper's model from it. LoadShop copies its tables from
 * a reading that another live look still holds, or reads the item files and ties their parts to
 * textures. ApplyLook compares a jumper with LookJumper, the state last shown, and composes the
 * images of changed slots into Current, which then goes to the texture puzzle. DrawBody and
 * DrawSkis choose model parts by the PartOffset of the items in LookJumper, so a look has to be
 * applied before they show it. SetBodyShape needs the vertex keys that CopyModelKeys collects.
 */
#include "game/skijumper/look.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/_animation.hpp"
#include "base/_bitmap.hpp"
#include "base/_file.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "base/sprite/sprite.hpp"
#include "game/main.hpp"
#include "game/texpuzzle.hpp"

namespace {

sBool SameText(const sChar16* a, const sChar16* b) {
  // The loop stops at the first difference or at the end of a, so the last comparison is true only
  // when both texts ended together. Case matters.
  for (; *a && *a == *b; a++, b++) {}
  return *a == *b;
}

// Cuts the text to sSHOP_NAME - 1 characters and terminates it, so dst must have room for
// sSHOP_NAME.
void CopyText(sChar16* dst, const sChar16* src) {
  sInt n = 0;
  for (; src[n] && n < sSHOP_NAME - 1; n++) dst[n] = src[n];
  dst[n] = 0;
}

// Width and height of an item image: its bitmap's when it keeps one, else the texture's.
void ImageSize(const sTexture* t, sInt& w, sInt& h) {
  w = t->Bitmap ? t->Bitmap->Width : t->Width;
  h = t->Bitmap ? t->Bitmap->Height : t->Height;
}

sBool ExtIsBmp(const sDirEntry& e) {
  const sChar* x = e.Ext;
  // Setting bit 0x20 turns ASCII capitals into small letters, so "BMP" and "bmp" both pass; the
  // test of x[3] turns longer extensions away.
  return (x[0] | 0x20) == 'b' && (x[1] | 0x20) == 'm' && (x[2] | 0x20) == 'p' && x[3] == 0;
}

}  // namespace

void sShopItem::Reset() {
  Number = -1;
  Name[0] = 0;
  Value[0] = Value[1] = -1.0f;
  Price = Price2 = Challenge = PartOffset = 0;
  for (sInt j = 0; j < sSHOP_PARTS; j++) {
    // "-" stands for a part without a picture; ReadItems and SetSlotTexture test for it.
    PartName[j][0] = '-';
    PartName[j][1] = 0;
    // The pointers are dropped without giving up their references, so an item that holds images
    // has to go through Release instead.
    Image[j] = nullptr;
    Composed[j] = nullptr;
  }
}

void sShopItem::Release() {
  for (sInt j = 0; j < sSHOP_PARTS; j++) {
    SafeRelease(Image[j]);
    SafeRelease(Composed[j]);
  }
  Reset();
}

const sInt sSkiJumper::Maximum[sSHOP_KINDS] = {20, 30, 20, 10, 10, 10, 10, 40, 30, 10, 80};

// Each row names its own kind, so the files may be listed in another order than the kinds are
// numbered.
const sSkiJumper::ItemFile sSkiJumper::ItemFiles[sSHOP_KINDS] = {
    {"gamedata/shop/ort_u.txt", sSHOP_PLACE},          {"gamedata/shop/anzuege_pl_u.txt", sSHOP_SUIT},
    {"gamedata/shop/skier_pl_u.txt", sSHOP_SKI},       {"gamedata/shop/bindungen_pl_u.txt", sSHOP_BINDING},
    {"gamedata/shop/brillen_pl_u.txt", sSHOP_GOGGLES}, {"gamedata/shop/handschuhe_pl_u.txt", sSHOP_GLOVES},
    {"gamedata/shop/helme_pl_u.txt", sSHOP_HELMET},    {"gamedata/shop/schuhe_pl_u.txt", sSHOP_BOOTS},
    {"gamedata/shop/gesichter_u.txt", sSHOP_FACE},     {"gamedata/shop/masken_pl_u.txt", sSHOP_MASK},
    {"gamedata/shop/nummern_u.txt", sSHOP_NUMBER},
};

sSkiJumper::sSkiJumper(sInt variant) {
  // No equipment shown yet: the first look fills every slot.
  LookJumper.Clear();
  // -2 is neither an item number nor the -1 for no item, so ApplyLook finds a difference for every
  // slot, even for a jumper without a mask.
  for (sInt attr : {ATTR_SUIT, ATTR_SKI, ATTR_HELMET, ATTR_GOGGLES, ATTR_GLOVES, ATTR_BOOTS, ATTR_BINDING, ATTR_MASK})
    LookJumper.SetInt(attr, -2, 0);
  Tok.SetKeywords(1, sTOKF_HASHCOMMENT);
  Tok.AddKeyword(u";", sSHOP_SEMICOLON);
  for (sInt k = 0; k < sSHOP_KINDS; k++) Items[k] = std::make_unique<sShopItem[]>(size_t(Maximum[k]));
  // Variant 0 leaves the tables allocated but empty, with no catalogue read.
  if (variant) LoadShop(variant);
}

sSkiJumper::~sSkiJumper() {
  Tok.Reset();
  FreeItems();
}

void sSkiJumper::FreeItems() {
  for (sInt k = 0; k < sSHOP_KINDS; k++)
    for (sInt i = 0; i < Maximum[k]; i++) Items[k][i].Release();
  for (auto& item : Current) item.Release();
}

const sChar* sSkiJumper::SpriteSetName(sInt variant) {
  switch (variant) {
    case 1: return "gfx/shopsprite_pch_menu.fin";
    case 3: return "gfx/shopsprite_pch_sommer.fin";
    default: return "gfx/shopsprite_pch.fin";
  }
}

// ---- the catalogue cache ----
// Every look of a session reads the same catalogue: the looks alive share one reading of it. A reading is
// found again by a fingerprint of what it came from: the variant, the bytes of the name list and the item
// files, the sprite set's packfile entry, and the faces folder (names, sizes and bytes of its pictures).

struct sShopCatalogue {
  // Identifies the sources this reading came from; LoadShop reuses the reading when the key
  // matches.
  sU64 Key = 0;
  std::unique_ptr<sShopItem[]> Items[sSHOP_KINDS];
  sInt ItemCount[sSHOP_KINDS] = {};
  sInt CustomFaceCount = 0;
};

namespace {

// The cache holds weak pointers, so it doesn't keep a catalogue alive: a reading goes away with
// the last look whose Catalogue member points to it.
std::vector<std::weak_ptr<sShopCatalogue>>& CatalogueCache() {
  static std::vector<std::weak_ptr<sShopCatalogue>> cache;
  return cache;
}

struct Fingerprint {
  sU64 h = 0xCBF29CE484222325ull;
  void Bytes(const void* data, size_t n) {
    const sU8* p = static_cast<const sU8*>(data);
    // Every byte is mixed into the running value before the multiplication, so the order of the
    // bytes counts as well as their values.
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 0x100000001B3ull;
  }
  void Word(sU64 v) { Bytes(&v, sizeof(v)); }
  // A file's bytes (or a marker when it cannot be read).
  void File(const sChar* name) {
    sInt size = 0;
    sU8* data = sLoadFile(name, &size);
    // The size goes in ahead of the bytes, so text moved from the end of one file to the start of
    // the next changes the key. An unreadable file gives all ones, which differs from an empty one
    // with size 0.
    Word(data ? sU64(size) : ~0ull);
    if (data) Bytes(data, size_t(size));
    sFreeFile(data);
  }
};

void CopyItem(sShopItem& dst, const sShopItem& src) {
  // Gives up what dst held before anything is copied, so dst and src must be different items. It
  // also leaves dst.Composed null; composed images belong to one look and aren't copied.
  dst.Release();
  dst.Number = src.Number;
  std::copy(std::begin(src.Name), std::end(src.Name), dst.Name);
  std::copy(std::begin(src.Value), std::end(src.Value), dst.Value);
  dst.Price = src.Price;
  dst.Price2 = src.Price2;
  dst.Challenge = src.Challenge;
  dst.CareerLevel = src.CareerLevel;
  dst.PartOffset = src.PartOffset;
  for (sInt j = 0; j < sSHOP_PARTS; j++) {
    std::copy(std::begin(src.PartName[j]), std::end(src.PartName[j]), dst.PartName[j]);
    dst.Image[j] = src.Image[j];
    // Both items now hold the texture, and each gives up its own reference in Release.
    if (dst.Image[j]) dst.Image[j]->AddRef();
  }
  dst.Kind = src.Kind;
}

}  // namespace

sU64 sSkiJumper::CatalogueKey(sInt variant) {
  Fingerprint f;
  f.Word(sU64(variant));
  f.File("gfx/shopsprite.txt");
  for (const ItemFile& file : ItemFiles) f.File(file.Name);
  sInt slot = -1;
  sPakEntry entry = {};
  if (sFindPakEntry(SpriteSetName(variant), &slot, &entry)) {
    for (sU64 v : {sU64(slot), sU64(entry.Offset), sU64(entry.PackedSize), sU64(entry.UnpackedSize),
                   sU64(entry.Method)})
      f.Word(v);
  } else {
    f.Word(~0ull);
  }
  if (sDirEntry* list = sReadDir("faces")) {
    for (const sDirEntry* e = list; e->Name[0]; e++) {
      // The same filter as in ReadCustomFace, so that files which can't become faces don't change
      // the key.
      if (e->IsDir || !ExtIsBmp(*e)) continue;
      // The terminator is included, which keeps neighbouring names apart: "ab" then "c" differs
      // from "a" then "bc".
      f.Bytes(e->Name, std::strlen(e->Name) + 1);
      sChar path[300];
      sSPrintF(path, sizeof(path), "$faces/%s", e->Name);
      f.File(path);
    }
    sFreeFile(list);
  }
  return f.h;
}

void sSkiJumper::LoadShop(sInt variant) {
  const sU64 key = CatalogueKey(variant);
  auto& cache = CatalogueCache();
  // Entries whose last look is gone are removed first, so the list doesn't grow as looks come and
  // go.
  std::erase_if(cache, [](const std::weak_ptr<sShopCatalogue>& w) { return w.expired(); });
  for (const auto& w : cache) {
    std::shared_ptr<sShopCatalogue> c = w.lock();
    if (!c || c->Key != key) continue;
    for (sInt k = 0; k < sSHOP_KINDS; k++) {
      // The look gets its own items, while the textures behind them are shared by reference.
      for (sInt i = 0; i < Maximum[k]; i++) CopyItem(Items[k][i], c->Items[k][i]);
      ItemCount[k] = c->ItemCount[k];
    }
    CustomFaceCount = c->CustomFaceCount;
    // This shared pointer keeps the reading alive for later looks, even after the look that made
    // it is destroyed.
    Catalogue = c;
    return;
  }

  // The sprite set: material i draws the picture that line i of the name list names.
  const sChar* setName = SpriteSetName(variant);
  sObject* set = sTheBroker ? sTheBroker->LoadFile(setName) : nullptr;
  if (set && set->GetClassId() == sCID_SPRH) {
    const sSpriteHandler* h = static_cast<const sSpriteHandler*>(set);
    // A missing material is pushed as null instead of being left out; otherwise every later index
    // would stop matching its line in the name list.
    for (sInt i = 0; i < h->MatCount; i++) SpriteTextures.push_back(h->Mat[i] ? h->Mat[i]->Tex[0] : nullptr);
  } else {
    sLog("[sSkiJumper] shop sprite set %s not loaded\n", setName);
  }
  sInt size = 0;
  sU8* names = sLoadFile("gfx/shopsprite.txt", &size);
  sVERIFY(names && size + 1 < 8192);
  std::vector<sChar> text(names, names + size);
  // SpriteTexture scans up to a zero, which the loaded bytes aren't assumed to contain.
  text.push_back(0);
  sFreeFile(names);
  // Points into the local text, so it's valid during the item loop only and is set back to null
  // afterwards.
  SpriteNames = text.data();
  for (sInt i = 0; i < sSHOP_KINDS; i++) {
    sInt kind = ItemFiles[i].Kind;
    ItemCount[kind] = LoadItemFile(ItemFiles[i].Name, Items[kind].get(), Maximum[kind], kind);
  }
  SpriteNames = nullptr;
  SpriteTextures.clear();
  // The set may go now because ReadItems took a reference of its own on every texture it kept.
  SafeRelease(set);

  auto c = std::make_shared<sShopCatalogue>();
  c->Key = key;
  for (sInt k = 0; k < sSHOP_KINDS; k++) {
    c->Items[k] = std::make_unique<sShopItem[]>(size_t(Maximum[k]));
    // The catalogue gets separate items, so when this look frees its own, the textures remain held
    // for the next one.
    for (sInt i = 0; i < Maximum[k]; i++) CopyItem(c->Items[k][i], Items[k][i]);
    c->ItemCount[k] = ItemCount[k];
  }
  c->CustomFaceCount = CustomFaceCount;
  cache.push_back(c);
  Catalogue = std::move(c);
}

sInt sSkiJumper::LoadItemFile(const sChar* name, sShopItem* table, sInt maximum, sInt kind) {
  sChar16* text = sLoadText(name);
  if (!text) sFatal("Datei %s konnte nicht gefunden werden!!!\n", name);
  FileName = name;
  sInt count = ReadItems(text, table, maximum, kind);
  sFreeFile(text);
  FileName = "";
  return count;
}

// The token just read stays in Tok, so callers take IntValue or Text right after this returns.
void sSkiJumper::ExpectToken(sInt type) {
  if (Tok.Next() != type) sFatal("%s: wrong token in line %d\n", FileName, Tok.Line);
}

sInt sSkiJumper::ReadItems(const sChar16* text, sShopItem* table, sInt maximum, sInt kind) {
  Tok.SetText(text);
  // The file opens with a heading of 14 tokens and a semicolon, which is passed over unread.
  for (sInt i = 0; i < 14; i++) Tok.Next();
  if (Tok.Next() != sSHOP_SEMICOLON) sFatal("Falsches Format der Anzugsdatei! Laden abgebrochen...\n");
  // The folder is listed once for the face file. FacePos moves on from item to item, so each
  // "customface" entry takes the next picture.
  if (kind == sSHOP_FACE) {
    FaceList = sReadDir("faces");
    FacePos = 0;
    CustomFaceCount = 0;
  }
  sInt count = 0;
  sBool valid = true;
  while (count < maximum && valid) {
    // Looks one token ahead for the end of the text, then puts the cursor back so that the item is
    // read from its first token.
    const sChar16* before = Tok.Cursor;
    if (Tok.Next() == sTOK_END) break;
    Tok.Cursor = before;
    sShopItem& item = table[count];
    item.Release();
    ExpectToken(sTOK_INT);
    item.Number = Tok.IntValue;
    ExpectToken(sTOK_STRING);
    CopyText(item.Name, Tok.Text);
    sInt v[5];
    for (sInt& x : v) {
      ExpectToken(sTOK_INT);
      x = Tok.IntValue;
    }
    item.Value[0] = sF32(v[0]);
    item.Value[1] = sF32(v[1]);
    item.Value[2] = sF32(v[2]);
    item.Price = v[3];
    item.Price2 = v[4];
    // An item counts when its first part is "-" or when at least one part gets a picture. It fails
    // when its custom faces find none, and since the loop runs only while valid holds, that item
    // also ends the reading of the file.
    valid = false;
    for (sInt j = 0; j < sSHOP_PARTS; j++) {
      ExpectToken(sTOK_STRING);
      CopyText(item.PartName[j], Tok.Text);
      if (SameText(Tok.Text, u"-")) {
        if (j == 0) valid = true;
      } else if (kind == sSHOP_FACE && SameText(Tok.Text, u"customface")) {
        if (ReadCustomFace(item, j, table[0])) valid = true;
      } else {
        sTexture* t = SpriteTexture(Tok.Text);
        // Item 0 sets the size for each part, and later sprite images must match it exactly: if
        // its part 0 is 256 x 128, a part 0 of 128 x 128 is fatal. A part that item 0 lacks can't
        // be given a sprite by a later item.
        const sTexture* first = table[0].Image[j];
        sInt w, h, fw = 0, fh = 0;
        ImageSize(t, w, h);
        if (&item != &table[0]) {
          if (!first) sFatal("%s: item %d: part %d has no image in the first item\n", FileName, item.Number, j);
          ImageSize(first, fw, fh);
          if (w != fw || h != fh)
            sFatal("%s: item %d: image of part %d is %d x %d, the first item's %d x %d\n", FileName, item.Number, j,
                   w, h, fw, fh);
        }
        // The reference belongs to the item, because the sprite set is released after loading.
        t->AddRef();
        item.Image[j] = t;
        valid = true;
      }
    }
    // Read even for an item that failed, so that the cursor arrives at its semicolon.
    sInt w[3];
    for (sInt& x : w) {
      ExpectToken(sTOK_INT);
      x = Tok.IntValue;
    }
    if (valid) {
      item.Challenge = w[0];
      item.PartOffset = w[1];
      item.CareerLevel = w[2];
      item.Kind = kind;
    }
    ExpectToken(sSHOP_SEMICOLON);
    if (valid) {
      count++;
    } else {
      // count wasn't raised, so this row lies behind the list and must not keep images.
      item.Release();
    }
  }
  sFreeFile(FaceList);
  FaceList = nullptr;
  return count;
}

sTexture* sSkiJumper::SpriteTexture(const sChar16* name) {
  // "gfx/shop/" + name, compared with the lines of the sprite name list.
  sChar want[96];
  sInt n = 0;
  for (const sChar* p = "gfx/shop/"; *p; p++) want[n++] = *p;
  for (const sChar16* p = name; *p; p++) {
    // Leaves room in the 96 characters for the terminator.
    if (n >= 90) sFatal("%s: sprite name too long\n", FileName);
    want[n++] = sChar(*p < 0x100 ? *p : '?');
  }
  want[n] = 0;
  sInt line = 0;
  const sChar* p = SpriteNames;
  while (p && *p) {
    const sChar* end = p;
    while (*end && *end != '\n' && *end != '\r') end++;
    sInt len = sInt(end - p);
    // An empty line is refused instead of passed over because the line number is the index into
    // SpriteTextures, and the rest would be matched to the wrong pictures.
    if (len == 0 || len > 80) sFatal("gfx/shopsprite.txt: line %d is empty or longer than 80 characters\n", line + 1);
    if (len == n && std::equal(p, end, want)) {
      if (line >= sInt(SpriteTextures.size()) || !SpriteTextures[size_t(line)])
        sFatal("%s: sprite \"%s\" has no material texture\n", FileName, want);
      return SpriteTextures[size_t(line)];
    }
    p = end;
    // Takes "\r\n" as one line end and accepts either character alone, so each line is counted
    // once.
    if (*p == '\r') p++;
    if (*p == '\n') p++;
    line++;
  }
  sFatal("%s: sprite \"%s\" is not in gfx/shopsprite.txt\n", FileName, want);
}

// A user's picture from the faces folder: a bitmap file that loads as 32-bit pixels. A depth the reader
// does not know is named in the log before the reader refuses the file.
static sBool LoadFacePicture(sBitmap* picture, const sChar* path) {
  sInt size = 0;
  sU8* data = sLoadFile(path, &size);
  if (!data) return false;
  // The bit depth of a BMP file is the little-endian 16-bit value at bytes 28 and 29: 24 and 0
  // mean 24 bits. A file under 30 bytes counts as depth 0 and is refused.
  const sInt bits = size >= 30 ? sInt(data[28] | data[29] << 8) : 0;
  const sBool known = bits == 1 || bits == 4 || bits == 8 || bits == 24;
  if (!known) sLog("[sSkiJumper] custom face %s: %d bits a pixel cannot be read\n", path, bits);
  sBool ok = known && sParseBMP(data, size, path, picture) && picture->Format == sBF_ARGB8888 &&
             picture->Width > 0 && picture->Height > 0;
  sFreeFile(data);
  return ok;
}

// Takes the next bitmap of the folder, whether it turns out usable or not, and returns false when
// it can't be read or none is left.
sBool sSkiJumper::ReadCustomFace(sShopItem& item, sInt part, const sShopItem& first) {
  if (!FaceList) return false;
  for (; FaceList[FacePos].Name[0]; FacePos++) {
    const sDirEntry& e = FaceList[FacePos];
    if (e.IsDir || !ExtIsBmp(e)) continue;
    sChar path[300];
    sSPrintF(path, sizeof(path), "$faces/%s", e.Name);
    // Moves on before loading, so a picture that fails isn't tried again for the next item.
    FacePos++;
    sBitmap* picture = new sBitmap;
    sBool ok = LoadFacePicture(picture, path);
    if (ok) {
      // The picture takes the size of the file's first face (the part of the body texture faces are
      // painted into), 512 x 256 when that one is a custom face too.
      sInt w = 512, h = 256;
      if (&item != &first && first.Image[part]) ImageSize(first.Image[part], w, h);
      // A power of two shares no bit with the number below it: 512 & 511 is 0, but 300 & 299 is
      // 296. Sizes that aren't powers of two get a single mip level.
      const sBool pow2 = (w & (w - 1)) == 0 && (h & (h - 1)) == 0;
      picture->SetAlpha(255);
      sBitmap* face = new sBitmap;
      face->Create(sBF_ARGB8888, w, h, pow2 ? 16 : 1);
      face->StretchCopy(picture);
      face->BuildMips();
      // Sets the alpha once more for the finished face, after scaling and mip building.
      face->SetAlpha(255);
      sTexture* t = new sTexture;
      t->SetBitmap(face);
      face->Release();
      // The reference from new passes to the item, which gives it up in Release.
      item.Image[part] = t;
      CustomFaceCount++;
    } else {
      sLog("[sSkiJumper] custom face %s skipped: not a 32-bit picture\n", path);
    }
    picture->Release();
    return ok;
  }
  return false;
}

// ---- the look ----

void sSkiJumper::SetSlotTexture(sInt kind, sInt item, sInt part, sF32 colour) {
  sVERIFY(kind >= 0 && kind < sSHOP_KINDS && item >= 0 && item < Maximum[kind] && part >= 0 && part < sSHOP_PARTS);
  const sShopItem& from = Items[kind][item];
  sShopItem& cur = Current[kind];
  const sBitmap* image = from.Image[part] ? from.Image[part]->Bitmap : nullptr;
  // A new part name means the image may have another size or format, so the composed bitmap is set
  // up again. With the same name, as between two custom faces, only the pixels below are refilled.
  if (!SameText(cur.PartName[part], from.PartName[part]) && !SameText(from.PartName[part], u"-")) {
    CopyText(cur.PartName[part], from.PartName[part]);
    if (image) {
      if (!cur.Composed[part]) cur.Composed[part] = new sBitmap;
      cur.Composed[part]->Create(image->Format, image->Width, image->Height, image->MipCount);
    }
  }
  sBitmap* dst = cur.Composed[part];
  if (!image || !dst) return;  // an item without image leaves the composed image as it is
  sBitmap* src = from.Image[part]->Bitmap;
  // Colour 0 means untinted and copies the pixels. Tinting writes into the composed image, so the
  // catalogue's picture stays as loaded.
  if (colour != 0.0f) {
    dst->ColorHSV(src, colour, 1.0f, 1.0f, 1.0f);
  } else {
    dst->Copy(src);
  }
}

sInt sSkiJumper::VenueOfHill(sInt hill) {
  // Hills can share a venue: 6 and 7 both give 6. A hill outside 0 to 40 is treated as venue 0.
  static const sInt kVenue[41] = {0,  1,  2,  3,  4,  5,  6,  6,  7,  8,  9,  9,  10, 11, 12, 12, 13, 13, 14, 15, 16,
                                  16, 16, 16, 17, 18, 19, 20, 21, 21, 22, 23, 23, 24, 24, 25, 26, 27, 28, 28, 28};
  return hill >= 0 && hill < 41 ? kVenue[hill] : 0;
}

sBool sSkiJumper::ApplyLook(sTexPuzzle* puzzle, sJumper& j, sBool force, sInt bodyMode, sBool high) {
  sJumper& l = LookJumper;
  static const sInt kSlots[][2] = {{ATTR_SUIT, sSHOP_SUIT},       {ATTR_SKI, sSHOP_SKI},
                                   {ATTR_HELMET, sSHOP_HELMET},   {ATTR_GOGGLES, sSHOP_GOGGLES},
                                   {ATTR_GLOVES, sSHOP_GLOVES},   {ATTR_BOOTS, sSHOP_BOOTS},
                                   {ATTR_BINDING, sSHOP_BINDING}, {ATTR_MASK, sSHOP_MASK}};
  for (const auto& s : kSlots) {
    const sInt attr = s[0], kind = s[1];
    sInt index = j.GetInt(attr, 0);
    sF32 colour = j.GetFloat(attr, 1);
    sBool differs = force || index != l.GetInt(attr, 0) || colour != l.GetFloat(attr, 1);
    if (!differs) continue;
    // -1 means no mask. It's recorded without composing anything, and DrawBody then leaves the
    // mask out.
    if (kind == sSHOP_MASK && index == -1) {
      l.SetInt(attr, index, 0);
      l.SetFloat(attr, colour, 1);
      continue;
    }
    // An item the catalogue doesn't have is passed over without touching LookJumper, so the
    // previous item stays shown and the difference is found again next time.
    if (index < 0 || index >= ItemCount[kind]) continue;
    l.SetInt(attr, index, 0);
    l.SetFloat(attr, colour, 1);
    if (kind == sSHOP_MASK && Items[kind][index].PartOffset == -1) continue;
    // Colours come from cards, jumper and replay files: one the colour filter cannot take is drawn plain.
    if (!(colour >= -12.0f && colour < 12.0f)) {
      sLog("[sSkiJumper] colour %f of item %d outside -12..12, drawn uncoloured\n", colour, index);
      colour = 0.0f;
    }
    SetSlotTexture(kind, index, 0, colour);
    // The suit is the one kind here with a second image to compose.
    if (kind == sSHOP_SUIT) SetSlotTexture(kind, index, 1, colour);
  }
  // The face: career jumpers choose among every face, the others among the first ten.
  if ((force || j.GetInt(ATTR_FACE) != l.GetInt(ATTR_FACE)) && ItemCount[sSHOP_FACE] > 0) {
    sInt faces = j.GetInt(ATTR_CAREER) ? ItemCount[sSHOP_FACE] : sMin(10, ItemCount[sSHOP_FACE]);
    // Brings any face number into the range: with ten faces, 13 gives 3, and -3 leaves the
    // remainder -3, which becomes 7.
    sInt face = j.GetInt(ATTR_FACE) % faces;
    if (face < 0) face += faces;
    // The raw number is kept for the next comparison, while the reduced index goes to attribute
    // 77, where WornOffset looks for the face.
    l.SetInt(ATTR_FACE, j.GetInt(ATTR_FACE));
    l.SetInt(ATTR_LOOK77, face, 0);
    l.SetFloat(ATTR_LOOK77, 0.0f, 1);
    SetSlotTexture(sSHOP_FACE, face, 0, 0.0f);
  }
  const sInt numbers = ItemCount[sSHOP_NUMBER];
  if ((force || j.GetInt(ATTR_RANKING_POS) != l.GetInt(ATTR_RANKING_POS)) && numbers > 0) {
    sInt n = j.GetInt(ATTR_RANKING_POS);
    // A jumper without a ranking position gets number 71, limited to the last number in the
    // catalogue: with 50 numbers, 71 becomes 49.
    if (n <= -1) n = 71;
    if (n > numbers - 1) n = numbers - 1;
    // Writes the limited number back into the caller's jumper, so applying a look can change its
    // ranking position.
    j.SetInt(ATTR_RANKING_POS, n);
    l.SetInt(ATTR_RANKING_POS, n);
    SetSlotTexture(sSHOP_NUMBER, n, 0, 0.0f);
  }
  if (bodyMode != 0) {
    const sF32 weight = j.GetFloat(ATTR_WEIGHT);
    const sF32 height = j.GetFloat(ATTR_HEIGHT) * 0.01f;
    // Setting the value to 0 makes the comparison in SetBodyShape find a change, which forces a
    // new blend even for the same jumper.
    if (bodyMode == 2) BodyValue = 0.0f;
    // Weight in kilograms over height in metres squared: 80 kg at 175 cm give 80 / 3.0625, about
    // 26.1. A height of 0 leaves the body as it is.
    if (height > 0.0f) SetBodyShape(weight / (height * height), high);
  }
  return puzzle->ApplyJumper(Current, l);
}

sBool sSkiJumper::SetPlaceAndNumber(sTexPuzzle* puzzle, sInt hill, sInt number) {
  if (number == 0) {
    if (ItemCount[sSHOP_PLACE] > 29) SetSlotTexture(sSHOP_PLACE, 29, 0, 0.0f);
    // Number 0 shows the picture in place 29; resetting LastVenue makes the next call with another
    // number compose its hill's picture again.
    LastVenue = -1;
  } else if (hill != LastVenue) {
    sInt venue = VenueOfHill(hill);
    if (venue < ItemCount[sSHOP_PLACE]) SetSlotTexture(sSHOP_PLACE, venue, 0, 0.0f);
    // Despite its name this holds the hill, not the venue, and it is compared with the hill above.
    LastVenue = hill;
  }
  sInt shown = number == -1 ? 1 : number;
  if (shown >= 0 && shown < ItemCount[sSHOP_NUMBER]) SetSlotTexture(sSHOP_NUMBER, shown, 0, 0.0f);
  return puzzle->SetNumber(Current, shown, VenueOfHill(hill));
}

// ---- the body ----

sU32 sSkiJumper::PartBase(sBool high) { return high || sTheMain.Options().GetWord(24) != 0 ? 0xA100u : 0xA000u; }

void sSkiJumper::CopyModelKeys(sBool high) {
  sVERIFY(Model);
  for (sInt k = 0; k < 3; k++) {
    // The three shapes are model parts with consecutive ids. SetBodyShape uses key set 0 as the
    // middle, 1 for the heavier and 2 for the lighter body.
    const sU32 id = PartBase(high) + sU32(k);
    const sBonePart* part = nullptr;
    for (sInt i = 0; i < Model->PartCount; i++)
      if (Model->Parts[i].NameID == id) part = &Model->Parts[i];
    sVERIFY(part);
    // Six floats for each vertex: three of position, then three of normal.
    BodyKeys[k].resize(size_t(part->VertexCount) * 6);
    for (sInt i = 0; i < part->VertexCount; i++)
      for (sInt c = 0; c < 3; c++) {
        BodyKeys[k][size_t(i) * 6 + size_t(c)] = part->Vertices[i].Pos[c];
        BodyKeys[k][size_t(i) * 6 + 3 + size_t(c)] = part->Vertices[i].Normal[c];
      }
  }
}

void sSkiJumper::SetBodyShape(sF32 value, sBool high) {
  // Changes of up to 0.01 are ignored, which saves blending the vertices again for the same
  // jumper.
  if (std::fabs(value - BodyValue) <= 0.01f) return;
  sF32 v = value < 10.0f ? 10.0f : value > 35.0f ? 35.0f : value;
  // Remembered even when there's no model yet. After a model is set, a look with bodyMode 2 makes
  // sure the shape is blended again.
  BodyValue = value < 10.0f || value > 35.0f ? v : value;
  if (!Model) return;
  // Every key set must cover the body part's vertices (BlendPart reads one key per vertex).
  const sU32 id = PartBase(high);
  sInt vertices = -1;
  for (sInt i = 0; i < Model->PartCount; i++)
    if (Model->Parts[i].NameID == id) vertices = Model->Parts[i].VertexCount;
  for (const auto& keys : BodyKeys)
    if (vertices < 0 || sInt(keys.size()) < vertices * 6) return;
  // 20 is the unblended middle. A value of 17 goes (20 - 17) / 6 = 0.5 towards set 2, and 28 goes
  // (28 - 20) / 16 = 0.5 towards set 1. The divisors differ, so the limits 10 and 35 give about
  // 1.67 and 0.94.
  if (v < 20.0f) {
    Model->BlendPart(id, BodyKeys[0].data(), BodyKeys[2].data(), (20.0f - v) / 6.0f);
  } else {
    Model->BlendPart(id, BodyKeys[0].data(), BodyKeys[1].data(), (v - 20.0f) / 16.0f);
  }
}

sTexture* sSkiJumper::AttachBodyTexture(sTexPuzzle* puzzle) {
  sVERIFY(Model && puzzle);
  // Looks for the body part under the id for high = false; a model without that part or its
  // material stops the program.
  const sU32 id = PartBase(false);
  sInt i = 0;
  while (i < Model->PartCount && Model->Parts[i].NameID != id) i++;
  sVERIFY(i < Model->PartCount);
  const GSMultiMtrl* m = Model->Parts[i].Material;
  sVERIFY(m);
  return puzzle->Attach(m->Tex[0]);
}

sInt sSkiJumper::WornOffset(sInt kind) const {
  // Indexed by shop kind; -1 marks the kinds that aren't worn. The face uses attribute 77, the
  // index already reduced to the catalogue.
  static const sInt kAttr[sSHOP_KINDS] = {ATTR_SUIT, ATTR_SKI,  ATTR_HELMET, ATTR_GOGGLES, ATTR_GLOVES, ATTR_BOOTS,
                                         ATTR_BINDING, -1, ATTR_LOOK77, ATTR_MASK, -1};
  if (kind < 0 || kind >= sSHOP_KINDS || kAttr[kind] < 0) return 0;
  const sInt index = LookJumper.GetInt(kAttr[kind], 0);
  // An item that is missing or out of range gives offset 0, which selects the first part of its
  // group.
  return index >= 0 && index < ItemCount[kind] ? Items[kind][index].PartOffset : 0;
}

void sSkiJumper::DrawBody(sView* view, const Pose& pose, sBool body, sBool headgear, sBool helmetAlone, sBool mask,
                          sBool high) {
  if (!Model) return;
  // The pose has to be evaluated before any part is drawn. DrawSkis doesn't do this itself and
  // relies on the model having been posed before.
  Model->EvalAnimation(pose.Time, pose.PosScale, pose.SecondTime, pose.Matrices);
  const sU32 base = PartBase(high);
  auto draw = [&](sU32 id) { Model->Render(view, id, false, nullptr, -1); };
  // Each kind of part has a block of 16 ids above the base, and the worn item's offset picks one
  // inside it: goggles with offset 2 on base 0xA000 give 0xA000 + 32 + 2 = 0xA022. An offset of 16
  // or more would reach into the next block.
  if (body) {
    draw(base);
    draw(base + 16 + sU32(WornOffset(sSHOP_FACE)));
  }
  if (headgear) {
    draw(base + 32 + sU32(WornOffset(sSHOP_GOGGLES)));
    draw(base + 48 + sU32(WornOffset(sSHOP_HELMET)));
  }
  // The helmet drawn alone has its own block of parts but uses the same offset as the helmet drawn
  // with the goggles.
  if (helmetAlone) draw(base + 64 + sU32(WornOffset(sSHOP_HELMET)));
  if (mask && LookJumper.GetInt(ATTR_MASK, 0) >= 0) draw(base + 80 + sU32(WornOffset(sSHOP_MASK)));
}

void sSkiJumper::DrawSkis(sView* left, sView* right, sBool withoutBindings, sBool high) {
  if (!Model) return;
  // Skis without bindings are separate parts 16 ids further on, so the left one moves from base +
  // 96 to base + 112.
  const sU32 base = PartBase(high) + (withoutBindings ? 16u : 0u);
  const sU32 ski = sU32(WornOffset(sSHOP_SKI));
  // Left and right skis are neighbouring ids, each drawn into its own view: an offset of 2 gives
  // base + 98 and base + 99.
  Model->Render(left, base + 96 + ski, false, nullptr, -1);
  Model->Render(right, base + 97 + ski, false, nullptr, -1);
  if (withoutBindings) return;
  const sU32 binding = sU32(WornOffset(sSHOP_BINDING));
  Model->Render(left, base + 128 + binding, false, nullptr, -1);
  Model->Render(right, base + 129 + binding, false, nullptr, -1);
}
