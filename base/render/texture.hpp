// The renderer's persistent texture ("ETEX"): a source bitmap and the Direct3D texture made from it on first
// use, in a format the device supports. The same object carries render-to-texture targets (see
// CreateRenderTarget) and the video picture.
#pragma once

#include "base/render/device.hpp"
#include "base/_object.hpp"

class sBitmap;

constexpr sU32 sCID_ETEX = sMakeId("ETEX");
constexpr sInt sTEXTURE_NAME = 32;

// Bitmap format tried next when the device does not take one (ids 0 to 16; others go to 5).
sInt sTextureFallback(sInt bitmapFormat);
// The format sTexture::Create chooses for a bitmap format with the device's support table: the fall-back
// chain for at most four steps, then 5.
sInt sChooseTextureFormat(sInt bitmapFormat, const sBool* supported);

class sTexture : public sObject {
 public:
  sTexture();
  ~sTexture() override;

  sU32 GetClassId() const override;  // "ETEX"
  sObject* New() const override;
  // Size, format, levels, memory, flags, render-target flags and name, and a new copy of the bitmap.
  void Copy(sObject* source) override;
  void Register() override;
  // The record: versions 1 and 2 read (1 has no name), 2 written. Does not create the Direct3D texture.
  sBool Read(sStream& s) override;
  sBool Write(sStream& s) override;

  // Creates the Direct3D texture for a bitmap and uploads it (the source bitmap reference is not changed).
  void Create(sBitmap* bitmap);
  // A one-level texture for a picture of any size.
  void Upload(sBitmap* picture);
  // Uploads a bitmap into the Direct3D texture, converting or rescaling it when size, format or levels differ;
  // creates the texture first when there is none.
  void UploadMips(sBitmap* bitmap);
  // Creates the Direct3D texture of a texture with a bitmap when needed, then sets it on the stage through
  // the texture cache; null unbinds.
  static void Bind(sInt stage, sTexture* texture);
  // Releases the Direct3D objects and the bitmap reference (sObject::Release is the reference count).
  void ReleaseTexture();
  // Releases the Direct3D texture and surface and clears size, format, usage, levels, memory and the
  // render-target flags.
  void ReleaseD3D();
  void SetName(const sChar* name);
  // Takes a reference to a new source bitmap (null allowed) and drops the old one.
  void SetBitmap(sBitmap* bitmap);

  IDirect3DTexture9* Texture = nullptr;
  IDirect3DSurface9* Surface = nullptr;  // offscreen surface of a render target with sRTF_OFFSCREEN
  sU32 Usage = 0;
  sInt Width = 0, Height = 0;
  sInt Format = 0;  // bitmap pixel format id of the Direct3D texture
  sInt Levels = 0;
  sInt Memory = 0;  // bytes the Direct3D texture takes
  sU32 Flags = 0;   // read by the material code
  sBitmap* Bitmap = nullptr;
  sU32 RTFlags = 0; // bits 1 and 2: in the render-target table
  sChar Name[sTEXTURE_NAME] = {};

 private:
  sBool CreateD3D(sInt width, sInt height, sInt levels, sInt format);
  void CountCreated();
};
