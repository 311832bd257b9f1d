/*
 * Turns a reference-counted source bitmap into a managed Direct3D 9 texture and keeps both
 * together with size, format and memory figures. Bind creates the texture on first use through
 * Create, which settles on a size and format, calls CreateD3D and hands the pixels to UploadMips.
 * Upload is the one-level route and falls back to Create. Both routes begin with ReleaseD3D, since
 * CreateD3D overwrites the texture pointer without releasing it. Reading and copying carry over
 * the bitmap but no Direct3D texture.
 */
#include "base/render/texture.hpp"

#include "base/_bitmap.hpp"

namespace {

// Indexed by bitmap format id. Each chain ends at 5, which maps to itself; the longest runs 16, 1,
// 2, 5 and needs three steps.
const sInt kFallback[17] = {5, 2, 5, 5, 5, 5, 5, 3, 3, 3, 5, 2, 5, 5, 5, 3, 1};

sBool IsPow2(sInt v) { return v > 0 && (v & (v - 1)) == 0; }
sBool IsDxt(sInt format) { return format == sBF_DXT1 || format == sBF_DXT3 || format == sBF_DXT5; }

// A bitmap with an empty side or without pixel format (a broken file) cannot be converted or scaled.
sBool IsEmpty(const sBitmap* b) { return b->Width <= 0 || b->Height <= 0 || b->Format == sBF_NONE; }

// What is shown for a bitmap that cannot be: 16 x 16 opaque red, one level.
void MakeRedSquare(sBitmap* b, sInt width, sInt height) {
  sLog("non-power2 texture %d,%d\n", width, height);
  b->Create(sBF_ARGB8888, 16, 16, 1);
  b->Clear(0xFFFF0000u);
}

// A 32-bit copy of a picture at power-of-two sizes of at least 16, within the device's limits.
sBitmap* RescalePow2(sBitmap* picture) {
  const D3DCAPS9& caps = sDX.Caps;
  // Device limits apply after rounding up, and a square-only device gets the smaller side twice:
  // 300 x 200 becomes 512 x 256, then 256 x 256.
  sInt w = sMin(sNextPow2(picture->Width, 16), sInt(caps.MaxTextureWidth));
  sInt h = sMin(sNextPow2(picture->Height, 16), sInt(caps.MaxTextureHeight));
  if (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) w = h = sMin(w, h);
  sBitmap* out = new sBitmap;
  out->Create(sBF_ARGB8888, w, h, 1);
  out->ConvertNew(picture, 0);
  // The caller owns this bitmap and has to release it.
  return out;
}

}  // namespace

sInt sTextureFallback(sInt bitmapFormat) {
  return bitmapFormat >= 0 && bitmapFormat < 17 ? kFallback[bitmapFormat] : sBF_ARGB8888;
}

sInt sChooseTextureFormat(sInt bitmapFormat, const sBool* supported) {
  auto ok = [supported](sInt f) { return f >= 0 && f < sBF_COUNT && supported[f]; };
  sInt format = bitmapFormat;
  for (sInt step = 0; step < 4 && !ok(format); step++) format = sTextureFallback(format);
  return ok(format) ? format : sBF_ARGB8888;
}

// ---- object ----

sTexture::sTexture() = default;

sTexture::~sTexture() {
  if (RTFlags & (sRTF_TEXTURE | sRTF_NOUSAGE)) RemoveRenderTarget(this);
  ReleaseTexture();
}

sU32 sTexture::GetClassId() const { return sCID_ETEX; }

sObject* sTexture::New() const { return new sTexture; }

void sTexture::Copy(sObject* source) {
  auto* o = dynamic_cast<sTexture*>(source);
  // Copying onto itself must stop here, because ReleaseD3D would clear the very fields that are
  // read next.
  if (!o || o == this) return;
  ReleaseD3D();
  Width = o->Width;
  Height = o->Height;
  Format = o->Format;
  Levels = o->Levels;
  Memory = o->Memory;
  Flags = o->Flags;
  RTFlags = o->RTFlags;
  sStrCopy(Name, o->Name, sTEXTURE_NAME);
  sBitmap* copy = nullptr;
  if (o->Bitmap) {
    copy = new sBitmap;
    copy->Copy(o->Bitmap);
  }
  // SetBitmap takes its own reference, so the one from new is dropped and the texture remains as
  // sole owner.
  SetBitmap(copy);
  if (copy) copy->Release();
}

void sTexture::Register() {
  if (SaveIndex != -1) return;
  sObject::Register();
  if (Bitmap) Bitmap->Register();
}

sBool sTexture::Read(sStream& s) {
  const sU32 version = s.ReadU32();
  if (version != 1 && version != 2) return false;
  // Has to come before the fields are read, since it zeroes size, format and levels. An unknown
  // version has returned by now and leaves the object untouched.
  ReleaseD3D();
  Width = s.ReadS32();
  Height = s.ReadS32();
  Format = s.ReadS32();
  Levels = s.ReadS32();
  Flags = s.ReadU32();
  SetBitmap(nullptr);
  sReadRef(Bitmap, s);
  Name[0] = 0;
  if (version == 2) sReadString(s, Name, sTEXTURE_NAME);
  s.ReadU32();  // end word
  // Sizes and format ids that no texture can have mark a broken record.
  if (Width < 0 || Height < 0 || Levels < 0 || Format < 0 || Format >= sBF_COUNT) s.Fail();
  return s.Ok();
}

// The field order mirrors Read, down to the zero end word that Read skips. Memory and the
// render-target flags are not stored.
sBool sTexture::Write(sStream& s) {
  s.WriteU32(2);
  s.WriteS32(Width);
  s.WriteS32(Height);
  s.WriteS32(Format);
  s.WriteS32(Levels);
  s.WriteU32(Flags);
  sWriteRef(Bitmap, s);
  sWriteString(s, Name);
  s.WriteU32(0);
  return s.Ok();
}

void sTexture::SetName(const sChar* name) { sStrCopy(Name, name ? name : "", sTEXTURE_NAME); }

void sTexture::SetBitmap(sBitmap* bitmap) {
  // The new reference is taken before the old one is dropped, so passing the current bitmap again
  // cannot free it. An existing Direct3D texture keeps its pixels until the next upload.
  if (bitmap) bitmap->AddRef();
  SafeRelease(Bitmap);
  Bitmap = bitmap;
}

// ---- Direct3D objects ----

sBool sTexture::CreateD3D(sInt width, sInt height, sInt levels, sInt format) {
  const D3DFORMAT df = sDeviceFormat(format);
  // A failure leaves the object's fields as they were, so callers can try another format.
  if (df == D3DFMT_UNKNOWN || !sDX.Device) return false;
  IDirect3DTexture9* t = nullptr;
  // Direct3D keeps a system memory copy of managed textures, so they survive a device reset
  // without a new upload.
  if (FAILED(sDX.Device->CreateTexture(UINT(width), UINT(height), UINT(levels), 0, df, D3DPOOL_MANAGED, &t, nullptr)))
    return false;
  Texture = t;
  Width = width;
  Height = height;
  Levels = levels;
  Format = format;
  Usage = 0;
  sBitmapMipSize(width, height, levels, format, &Memory, nullptr);
  return true;
}

// Needs the Memory value set by CreateD3D; ReleaseD3D subtracts the same amount again.
void sTexture::CountCreated() {
  sRenderStats.TexMemory += Memory;
  sRenderStats.CreateTex++;
}

void sTexture::Create(sBitmap* bitmap) {
  sVERIFY(bitmap);
  ReleaseD3D();
  // The red square is written into the caller's bitmap itself, replacing its contents. Upload
  // avoids this for empty pictures by passing a bitmap of its own.
  if (IsEmpty(bitmap) || (!IsPow2(bitmap->Width) && !IsPow2(bitmap->Height)))
    MakeRedSquare(bitmap, bitmap->Width, bitmap->Height);
  const D3DCAPS9& caps = sDX.Caps;
  sInt w = sMin(bitmap->Width, sInt(caps.MaxTextureWidth));
  sInt h = sMin(bitmap->Height, sInt(caps.MaxTextureHeight));
  if (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) w = h = sMin(w, h);

  const sInt wanted = sChooseTextureFormat(bitmap->Format, sDX.TexSupport);
  auto attempt = [&](sInt format) {
    sInt levels = 1;
    sBitmapMipSize(w, h, bitmap->MipCount, format, nullptr, &levels);
    return CreateD3D(w, h, levels, format);
  };
  // The chosen format can be an unsupported ARGB8888, hence the second look at the table. The
  // retries ignore the table: ARGB1555 for 16-bit bitmaps, ARGB4444 for A8 and I8, then ARGB8888
  // before giving up.
  if (!(sDX.TexSupport[wanted] && attempt(wanted))) {
    sLog("Failed to load Texture. This should never be possible with the new code! Lets try again...\n");
    const sInt f = bitmap->Format;
    sInt retry = -1;
    if (f >= 0 && f < sBF_COUNT && sBitmapFormatBits(f) == 16) retry = sBF_ARGB1555;
    if (f == sBF_A8 || f == sBF_I8) retry = sBF_ARGB4444;
    if (!(retry >= 0 && attempt(retry)) && !attempt(sBF_ARGB8888)) sFatal("could not create texture");
  }
  CountCreated();
  UploadMips(bitmap);
}

void sTexture::Upload(sBitmap* picture) {
  sVERIFY(picture);
  ReleaseD3D();
  if (IsEmpty(picture)) {  // nothing to scale; the caller's picture stays as it is
    sBitmap* red = new sBitmap;
    MakeRedSquare(red, picture->Width, picture->Height);
    Create(red);
    red->Release();
    return;
  }
  sBitmap* scaled = nullptr;
  sBitmap* source = picture;
  // Conditional support for sizes that are not powers of two is limited to textures with one
  // level, which is what is made here. Without that flag a rescaled copy is used.
  if (!(sDX.Caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL)) source = scaled = RescalePow2(picture);
  const sBool* ok = sDX.TexSupport;
  const sInt format = ok[sBF_ARGB8888]   ? sBF_ARGB8888
                      : ok[sBF_ARGB1555] ? sBF_ARGB1555
                      : ok[sBF_RGB565]   ? sBF_RGB565
                                         : sBF_ARGB4444;
  if (CreateD3D(source->Width, source->Height, 1, format)) {
    CountCreated();
    UploadMips(source);
  } else {
    // The device refused the texture, so a power-of-two copy goes through Create with its clamping
    // and format retries. A copy made above is reused.
    if (!scaled) scaled = RescalePow2(picture);
    Create(scaled);
  }
  // Null when the caller's picture was used directly, so that picture is not released here.
  SafeRelease(scaled);
}

void sTexture::UploadMips(sBitmap* bitmap) {
  sVERIFY(bitmap);
  // Create calls back into this method, but with Texture set by then, so the recursion ends after
  // one round.
  if (!Texture) {
    Create(bitmap);
    return;
  }
  sBitmap* temp = nullptr;
  sBitmap* source = bitmap;
  // Conversion goes into a temporary bitmap with the texture's exact layout, which leaves the
  // caller's bitmap unchanged.
  if (bitmap->Width != Width || bitmap->Height != Height) {
    source = temp = new sBitmap;
    temp->Create(Format, Width, Height, Levels);
    temp->ConvertNew(bitmap, 0);
  } else if (bitmap->Format != Format || bitmap->MipCount != Levels) {
    source = temp = new sBitmap;
    temp->Create(Format, Width, Height, Levels);
    temp->Convert(bitmap, 0);
  }
  sVERIFY(source->Width == Width && source->Height == Height && source->Format == Format);
  sVERIFY(source->MipCount >= Levels);

  const sInt bits = sBitmapFormatBits(Format);
  sInt w = Width, h = Height;
  for (sInt level = 0; level < Levels; level++) {
    D3DLOCKED_RECT lr;
    if (FAILED(Texture->LockRect(UINT(level), &lr, nullptr, 0))) {
      sLog("Could not upload mipmap %d for texture type %d\n", level, Format);
      break;
    }
    sInt rows = h, rowBytes = (bits * w + 7) / 8;
    // DXT formats store blocks of 4 x 4 pixels, 2 * bits bytes each: 64 pixels of DXT1 at 4 bits
    // take 16 * 8 = 128 bytes per block row. A level 2 pixels wide still takes one block.
    if (IsDxt(Format)) {
      rows = sMax(1, h / 4);
      rowBytes = sMax(1, w / 4) * 2 * bits;
    }
    const sU8* src = source->LevelPixels(level);
    auto* dst = static_cast<sU8*>(lr.pBits);
    // Copied row by row, because the pitch of a locked level can be larger than the packed source
    // row.
    for (sInt y = 0; y < rows; y++) sMemCopy(dst + y * lr.Pitch, src + y * rowBytes, rowBytes);
    Texture->UnlockRect(UINT(level));
    w = sMax(1, w / 2);
    h = sMax(1, h / 2);
  }
  SafeRelease(temp);
  sRenderStats.UpdateTex++;
}

void sTexture::Bind(sInt stage, sTexture* texture) {
  // A texture with neither a Direct3D texture nor a bitmap ends up binding null.
  if (texture && !texture->Texture && texture->Bitmap) texture->Create(texture->Bitmap);
  SetCachedTexture(stage, texture ? texture->Texture : nullptr);
}

void sTexture::ReleaseD3D() {
  if (Texture) {
    // The cache must forget the pointer before the release; a later texture at the same address
    // could otherwise pass for the one already bound.
    sForgetCachedTexture(Texture);
    sRenderStats.TexMemory -= Memory;
    Texture->Release();
    Texture = nullptr;
  }
  if (Surface) {
    Surface->Release();
    Surface = nullptr;
  }
  if (RTFlags & (sRTF_TEXTURE | sRTF_NOUSAGE)) RemoveRenderTarget(this);
  Width = Height = 0;
  Format = 0;
  Usage = 0;
  Levels = 0;
  Memory = 0;
  RTFlags = 0;
}

// The object itself stays usable: SetBitmap followed by Bind builds a new texture.
void sTexture::ReleaseTexture() {
  ReleaseD3D();
  SafeRelease(Bitmap);
}
