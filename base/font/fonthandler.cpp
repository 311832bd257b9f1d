/*
 * Passes text calls on to the one font an mFont holds, so callers use 16-bit text whichever kind
 * was loaded. SetFont loads the file and, once the font is usable, enters it in the handler's
 * table; from then on mFontHandler::Begin prepares it and End flushes it each frame, with the
 * drawing in between. Kind picks the path: bitmap fonts get the text narrowed to 8 bits, 16-bit
 * fonts get it unchanged but without the arguments they cannot use. Font and handler point at each
 * other, and the one destroyed first clears the other's pointer.
 */
#include "base/font/fonthandler.hpp"

#include "base/_start.hpp"
#include "base/font/bitmapfont.hpp"
#include "base/font/unifont.hpp"

// ---- font ----

mFont::mFont() = default;

mFont::mFont(mFontHandler* handler) : Handler(handler) {}

// A slot is taken only after a successful load, so releasing the font and leaving the slot share
// one test.
mFont::~mFont() {
  if ((Kind == mFONT_BITMAP && Bitmap) || (Kind == mFONT_UNI && Uni)) {
    SafeRelease(Bitmap);
    SafeRelease(Uni);
    if (Handler && HandlerSlot >= 0) Handler->RemoveFont(HandlerSlot);
  }
}

void mFont::Register() {
  if (Kind == mFONT_BITMAP && Bitmap) Bitmap->Register();
  if (Kind == mFONT_UNI && Uni) Uni->Register();
}

sBool mFont::Read(sStream& s) {
  if (Kind == mFONT_BITMAP && Bitmap) return Bitmap->Read(s);
  if (Kind == mFONT_UNI && Uni) return Uni->Read(s);
  return false;
}

sBool mFont::Write(sStream& s) {
  if (Kind == mFONT_BITMAP && Bitmap) return Bitmap->Write(s);
  if (Kind == mFONT_UNI && Uni) return Uni->Write(s);
  return false;
}

void mFont::SetFont(const sChar* fileName, sInt kind) {
  Kind = kind;
  if (kind != mFONT_BITMAP && kind != mFONT_UNI) return;
  sObject* root = sTheBroker ? sTheBroker->LoadFile(fileName) : nullptr;
  // A missing file or one of another class would be used as a font: it is refused, and the font draws
  // nothing.
  sU32 want = kind == mFONT_BITMAP ? sCID_UFNT : sCID_WFNT;
  if (!root || root->GetClassId() != want) {
    sLog("mFont::SetFont - no font in %s\n", fileName);
    if (root) root->Release();
    // The drawing and measuring calls test Kind alone before using the pointer, so a refused file
    // must not leave a font kind set.
    Kind = mFONT_NONE;
    return;
  }
  if (kind == mFONT_BITMAP)
    Bitmap = static_cast<sBitmapFont*>(root);
  else
    Uni = static_cast<sUniFont*>(root);
  // Comes last because AddFont calls GetHeight on this font, which needs Kind and the pointer in
  // place.
  HandlerSlot = Handler ? Handler->AddFont(this) : -1;
}

void mFont::BeginFrame() {
  if (Kind != mFONT_UNI) return;
  if (!KeepScale) {
    RECT r;
    sGetScreenRect(&r);
    // The factors are 1/800 and 1/600, so texts are placed on an 800 x 600 grid whatever the
    // rectangle's size. With a 1600 x 1200 rectangle both scales are 2, and x = 400 lands on pixel
    // 799.5 after the half-pixel shift.
    Uni->SetScreenScale(sF32(r.right - r.left) * 0.00125f, sF32(r.bottom - r.top) * 0.0016666667f, false);
  }
  Uni->BeginFrame();
}

namespace {

// The low bytes of at most 255 characters.
struct Narrow {
  // The extra element holds the terminator.
  sChar text[mFont::BitmapTextMax + 1];
  explicit Narrow(const sChar16* wide) { sWStrToStr(text, wide, sizeof(text)); }
};

}  // namespace

// The bitmap draws with a common signature come through here as a member pointer. For a 16-bit
// font that pointer is ignored, so a centred text at x = 100 starts at 100 like a plain one.
void mFont::Forward(BitmapDraw draw, sF32 x, sF32 y, const sChar16* text, sU32 colour, sInt count, sF32 z,
                    sInt mode, const sF32* rotation, const sF32* centre) {
  if (Kind == mFONT_BITMAP) {
    Narrow t(text);
    (Bitmap->*draw)(x, y, t.text, colour, count, z, mode, rotation, centre);
  } else if (Kind == mFONT_UNI) {
    // 16-bit fonts draw every variant unmoved and without depth.
    Uni->DrawText(x, y, colour, text, count, 0.0f, 1.0f, 1.0f, mode, rotation, centre);
  }
}

void mFont::DrawText(sF32 x, sF32 y, const sChar16* text, sU32 colour, sInt count, sF32 z, sInt mode,
                     const sF32* rotation, const sF32* centre) {
  Forward(&sBitmapFont::DrawText, x, y, text, colour, count, z, mode, rotation, centre);
}

void mFont::DrawTextShadow(sF32 x, sF32 y, const sChar16* text, sU32 colour, sInt count, sF32 z, sInt mode,
                           const sF32* rotation, const sF32* centre) {
  Forward(&sBitmapFont::DrawTextShadow, x, y, text, colour, count, z, mode, rotation, centre);
}

void mFont::DrawTextCentered(sF32 x, sF32 y, const sChar16* text, sU32 colour, sInt count, sF32 z, sInt mode,
                             const sF32* rotation, const sF32* centre) {
  Forward(&sBitmapFont::DrawTextCentered, x, y, text, colour, count, z, mode, rotation, centre);
}

void mFont::DrawTextBox(sF32 x, sF32 y, const sChar16* text, sF32 rx, sF32 ry, sU32 colour, sU32 outline,
                        sInt count, sF32 z, sInt mode, const sF32* rotation, const sF32* centre) {
  if (Kind == mFONT_BITMAP) {
    Narrow t(text);
    Bitmap->DrawTextBox(x, y, t.text, rx, ry, colour, outline, count, z, mode, rotation, centre);
  } else if (Kind == mFONT_UNI) {
    // The box radii and the outline colour have no counterpart here and are dropped.
    Uni->DrawText(x, y, colour, text, count, 0.0f, 1.0f, 1.0f, mode, rotation, centre);
  }
}

sF32 mFont::GetTextWidth(const sChar16* text, sInt count) {
  if (Kind == mFONT_BITMAP) {
    Narrow t(text);
    return Bitmap->GetTextWidth(t.text, count);
  }
  // Mode 0 measures to the right edge of the last glyph instead of adding up every advance.
  if (Kind == mFONT_UNI) return Uni->GetTextWidth(text, count, 0.0f, 1.0f, 0);
  return 0.0f;
}

sF32 mFont::GetHeight() {
  if (Kind == mFONT_BITMAP) return Bitmap->GetHeight();
  if (Kind == mFONT_UNI) return sF32(Uni->LineHeight) * Uni->ScaleY;
  return 0.0f;
}

void mFont::SetScale(sF32 s) {
  if (Kind == mFONT_BITMAP) Bitmap->SetScale(s);
  if (Kind == mFONT_UNI) Uni->SetScale(s, s);
}

void mFont::SetScaleXY(sF32 sx, sF32 sy) {
  if (Kind == mFONT_BITMAP) Bitmap->SetScaleXY(sx, sy);
  if (Kind == mFONT_UNI) Uni->SetScale(sx, sy);
}

// With a 16-bit font or none, the outputs keep the values the caller put in them.
void mFont::GetScale(sF32* sx, sF32* sy) {
  if (Kind == mFONT_BITMAP) Bitmap->GetScale(sx, sy);
}

void mFont::SetBlend(sInt flags, sInt layer) {
  if (Kind == mFONT_BITMAP) Bitmap->SetBlend(flags, layer);
  // The layer becomes the priority of the draw records made in sUniFont::Flush; the blend flags
  // are not used.
  if (Kind == mFONT_UNI) Uni->SetLayer(layer);
}

// A 16-bit font takes its rectangle from the current screen in BeginFrame instead.
void mFont::SetScreenRect(sInt x0, sInt y0, sInt x1, sInt y1) {
  if (Kind == mFONT_BITMAP) Bitmap->SetScreenRect(x0, y0, x1, y1);
}

void mFont::Flush(sBool refit) {
  if (Kind == mFONT_BITMAP) Bitmap->Flush(refit);
  if (Kind == mFONT_UNI) Uni->Flush();
}

// Leaves the texts of a 16-bit font collected until Flush.
void mFont::FlushBitmap(sBool refit) {
  if (Kind == mFONT_BITMAP) Bitmap->Flush(refit);
}

void mFont::Reset() {
  if (Kind == mFONT_BITMAP) Bitmap->ResetScreen();
  if (Kind == mFONT_UNI) Uni->ResetRotation();
  // The next BeginFrame fits a 16-bit font to the screen again.
  KeepScale = 0;
}

// ---- handler ----

mFontHandler::mFontHandler() = default;

mFontHandler::~mFontHandler() {
  // A font still in a slot is released once; it no longer reports back to this handler.
  for (mFont*& f : Fonts) {
    if (!f) continue;
    mFont* font = f;
    f = nullptr;
    // Cleared before Release, or ~mFont would call RemoveFont on a handler that is being
    // destroyed.
    font->Handler = nullptr;
    font->Release();
  }
}

// Takes the first free slot, so removing slot 1 of 0 to 2 gives 1 to the next font. No reference
// is added.
sInt mFontHandler::AddFont(mFont* font) {
  for (sInt i = 0; i < Slots; i++) {
    if (Fonts[i]) continue;
    Fonts[i] = font;
    sLog("added font, height %f\n", font->GetHeight());
    return i;
  }
  sFatal("mFontHandler::AddFont - maximum of %d fonts reached!\n", Slots);
}

// Only empties the slot: ~mFont calls this, when the font must not be released again.
void mFontHandler::RemoveFont(sInt slot) {
  if (slot < 0 || slot >= Slots) sFatal("mFontHandler::RemoveFont - number not betweeen 0 - %d!\n", Slots);
  Fonts[slot] = nullptr;
}

void mFontHandler::Begin() {
  if (Begun) {
    sLog("mFontHandler::Begin called twice!!!\n");
    return;
  }
  // A 16-bit font loaded after this loop has no geometry yet and cannot draw until the next Begin.
  for (mFont* f : Fonts)
    if (f) f->BeginFrame();
  Begun = 1;
}

void mFontHandler::End() {
  if (!Begun) {
    sLog("mFontHandler::End called without Begin!!!\n");
    return;
  }
  // Fonts are flushed in slot order, not in the order their texts were drawn.
  for (mFont* f : Fonts)
    if (f) f->Flush(true);
  Begun = 0;
}
