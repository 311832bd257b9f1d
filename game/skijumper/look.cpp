#include "game/skijumper/look.hpp"

#include "base/_bitmap.hpp"
#include "base/_file.hpp"
#include "base/render/texture.hpp"

namespace {

sBool SameText(const sChar16* a, const sChar16* b) {
  for (; *a && *a == *b; a++, b++) {}
  return *a == *b;
}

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
  return (x[0] | 0x20) == 'b' && (x[1] | 0x20) == 'm' && (x[2] | 0x20) == 'p' && x[3] == 0;
}

}  // namespace

void sShopItem::Reset() {
  Number = -1;
  Name[0] = 0;
  Value[0] = Value[1] = -1.0f;
  Price = Price2 = Challenge = PartOffset = 0;
  for (sInt j = 0; j < sSHOP_PARTS; j++) {
    PartName[j][0] = '-';
    PartName[j][1] = 0;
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

const sSkiJumper::ItemFile sSkiJumper::ItemFiles[sSHOP_KINDS] = {
    {"gamedata/shop/ort_u.txt", sSHOP_PLACE},          {"gamedata/shop/anzuege_pl_u.txt", sSHOP_SUIT},
    {"gamedata/shop/skier_pl_u.txt", sSHOP_SKI},       {"gamedata/shop/bindungen_pl_u.txt", sSHOP_BINDING},
    {"gamedata/shop/brillen_pl_u.txt", sSHOP_GOGGLES}, {"gamedata/shop/handschuhe_pl_u.txt", sSHOP_GLOVES},
    {"gamedata/shop/helme_pl_u.txt", sSHOP_HELMET},    {"gamedata/shop/schuhe_pl_u.txt", sSHOP_BOOTS},
    {"gamedata/shop/gesichter_u.txt", sSHOP_FACE},     {"gamedata/shop/masken_pl_u.txt", sSHOP_MASK},
    {"gamedata/shop/nummern_u.txt", sSHOP_NUMBER},
};

sSkiJumper::sSkiJumper(sInt variant) {
  Tok.SetKeywords(1, sTOKF_HASHCOMMENT);
  Tok.AddKeyword(u";", sSHOP_SEMICOLON);
  for (sInt k = 0; k < sSHOP_KINDS; k++) Items[k] = std::make_unique<sShopItem[]>(size_t(Maximum[k]));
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

void sSkiJumper::LoadShop(sInt variant) {
  (void)variant;
  sChar16* list = nullptr;
  sInt size = 0;
  sU8* names = sLoadFile("gfx/shopsprite.txt", &size);
  sVERIFY(names && size + 1 < 8192);
  std::vector<sChar> text(names, names + size);
  text.push_back(0);
  sFreeFile(names);
  SpriteNames = text.data();
  for (sInt i = 0; i < sSHOP_KINDS; i++) {
    sInt kind = ItemFiles[i].Kind;
    ItemCount[kind] = LoadItemFile(ItemFiles[i].Name, Items[kind].get(), Maximum[kind], kind);
  }
  SpriteNames = nullptr;
  SpriteTextures.clear();
  (void)list;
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

void sSkiJumper::ExpectToken(sInt type) {
  if (Tok.Next() != type) sFatal("%s: wrong token in line %d\n", FileName, Tok.Line);
}

sInt sSkiJumper::ReadItems(const sChar16* text, sShopItem* table, sInt maximum, sInt kind) {
  Tok.SetText(text);
  for (sInt i = 0; i < 14; i++) Tok.Next();
  if (Tok.Next() != sSHOP_SEMICOLON) sFatal("Falsches Format der Anzugsdatei! Laden abgebrochen...\n");
  if (kind == sSHOP_FACE) {
    FaceList = sReadDir("faces");
    FacePos = 0;
    CustomFaceCount = 0;
  }
  sInt count = 0;
  sBool valid = true;
  while (count < maximum && valid) {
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
    valid = false;
    for (sInt j = 0; j < sSHOP_PARTS; j++) {
      ExpectToken(sTOK_STRING);
      CopyText(item.PartName[j], Tok.Text);
      if (SameText(Tok.Text, u"-")) {
        if (j == 0) valid = true;
      } else if (kind == sSHOP_FACE && SameText(Tok.Text, u"customface")) {
        if (ReadCustomFace(item, j)) valid = true;
      } else {
        sTexture* t = SpriteTexture(Tok.Text);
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
        t->AddRef();
        item.Image[j] = t;
        valid = true;
      }
    }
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
    if (len == 0 || len > 80) sFatal("gfx/shopsprite.txt: line %d is empty or longer than 80 characters\n", line + 1);
    if (len == n && std::equal(p, end, want)) {
      if (line >= sInt(SpriteTextures.size()) || !SpriteTextures[size_t(line)])
        sFatal("%s: sprite \"%s\" has no material texture\n", FileName, want);
      return SpriteTextures[size_t(line)];
    }
    p = end;
    if (*p == '\r') p++;
    if (*p == '\n') p++;
    line++;
  }
  sFatal("%s: sprite \"%s\" is not in gfx/shopsprite.txt\n", FileName, want);
}

sBool sSkiJumper::ReadCustomFace(sShopItem& item, sInt part) {
  if (!FaceList) return false;
  for (; FaceList[FacePos].Name[0]; FacePos++) {
    const sDirEntry& e = FaceList[FacePos];
    if (e.IsDir || !ExtIsBmp(e)) continue;
    sChar path[300];
    sSPrintF(path, sizeof(path), "$faces/%s", e.Name);
    FacePos++;
    sBitmap* picture = new sBitmap;
    sBool ok = sLoadBitmap(picture, path) && picture->Format == sBF_ARGB8888 && picture->Width > 0 &&
               picture->Height > 0;
    if (ok) {
      picture->SetAlpha(255);
      sBitmap* face = new sBitmap;
      face->Create(sBF_ARGB8888, 512, 256, 7);
      face->StretchCopy(picture);
      face->BuildMips();
      face->SetAlpha(255);
      sTexture* t = new sTexture;
      t->SetBitmap(face);
      face->Release();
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
