// The post-processing chain: full-screen passes from one render target into another at the end of a frame.
#include "base/_start.hpp"
#include "base/_util.hpp"
#include "base/render/frame.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"

namespace {

// Half a texel in texture coordinates, 1 / 512 for a width of 256. An empty size gives 0 instead
// of a division by zero.
void SetHalfTexel(sFxTarget& t) {
  t.HalfU = t.Width > 0 ? 0.5f / sF32(t.Width) : 0.0f;
  t.HalfV = t.Height > 0 ? 0.5f / sF32(t.Height) : 0.0f;
}

// Two texture coordinate pairs let one quad sample two places at once, as the blur passes do. The
// size has to stay what AddQuads32 expects.
struct QuadVertex {
  sF32 x, y, z;
  sU32 c;
  sF32 u0, v0, u1, v1;
};
static_assert(sizeof(QuadVertex) == 32);

}  // namespace

// Each pass has its own material and geometry, so adding a pass doesn't overwrite what an earlier
// one in the same chain still uses.
sFxChain::sFxChain() {
  for (sInt i = 0; i < sFXCHAIN_PASSES; i++) {
    Materials[i] = new GSMultiMtrl;
    Geometries[i] = new sGeometry;
  }
}

sFxChain::~sFxChain() { Free(); }

// A slot can be filled once until Free clears it. Kind 1 is the screen itself and has no texture,
// so it can't be sampled by a pass; kinds 2 and 3 follow the screen size and the last two are
// fixed.
void sFxChain::CreateTarget(sInt slot, sInt kind) {
  sVERIFY(slot >= 0 && slot < sFXCHAIN_TARGETS);
  sVERIFY(Targets[slot].Kind == 0);
  sVERIFY(kind >= 1 && kind <= 5);
  if (Failed) return;
  sFxTarget& t = Targets[slot];
  t.Kind = kind;
  sInt w = 0, h = 0;
  sGetScreenSize(&w, &h);
  sU32 flags = 0;
  switch (kind) {
    case 1:
      t.Width = w, t.Height = h;
      SetHalfTexel(t);
      return;
    case 2:
      flags = sRTF_SOFTFAIL | sRTF_SCREEN;
      break;
    case 3:
      flags = sRTF_SOFTFAIL | sRTF_SCREEN | sRTF_NOCLAMP;
      break;
    case 4:
      w = 512, h = 256, flags = sRTF_SOFTFAIL | sRTF_NOCLAMP;
      break;
    default:
      w = 256, h = 128, flags = sRTF_SOFTFAIL | sRTF_NOCLAMP;
      break;
  }
  t.Width = w, t.Height = h;
  SetHalfTexel(t);
  t.Texture = new sTexture;
  // Failure is only recorded here. Later calls then return early, and Begin insists that Failed is
  // unset, so it has to be checked before a chain is started.
  if (!CreateRenderTarget(t.Texture, w, h, 1, flags)) Failed = true;
}

void sFxChain::Begin(const sInt* rect) {
  sVERIFY(!Failed);
  HasRect = rect != nullptr;
  for (sInt i = 0; i < 4; i++) Rect[i] = rect ? rect[i] : 0;
  PassCount = 0;
  sInt w = 0, h = 0;
  sGetScreenSize(&w, &h);
  // Screen-sized targets take the current size at each start. This also undoes the smaller size
  // that AddPass gives the screen target when a rectangle is set.
  for (sFxTarget& t : Targets) {
    if (t.Kind < 1 || t.Kind > 3) continue;
    t.Width = w, t.Height = h;
    SetHalfTexel(t);
  }
}

void sFxChain::CheckEnded() { sVERIFY(!Failed); }

void sFxChain::GetTexture(sInt slot) {
  sVERIFY(slot >= 0 && slot < sFXCHAIN_TARGETS && Targets[slot].Kind != 0);
  // The copy record lands one layer below the current one: at the end of layer 191, after the scene.
  sU8 layer = sDL.Layer;
  sDL.Layer = sFXCHAIN_FIRSTLAYER;
  AddFullScreenRect(Targets[slot].Texture);
  sDL.Layer = layer;
}

// Draws one quad over the whole destination. Each rectangle is left, top, right, bottom in texture
// coordinates; a null one leaves its texture stage unbound and its coordinates zero.
void sFxChain::AddPass(sInt dst, sInt src, sU32 color, sU32 flags, sU32 mode, const sF32* srcRect,
                       const sF32* rect2) {
  sVERIFY(dst >= 0 && dst < sFXCHAIN_TARGETS && Targets[dst].Kind != 0);
  sVERIFY(src >= 0 && src < sFXCHAIN_TARGETS && Targets[src].Kind != 0);
  sVERIFY(PassCount < sFXCHAIN_PASSES);
  sFxTarget& d = Targets[dst];
  const sFxTarget& s = Targets[src];
  sBool back = d.Kind == 1;
  if (back && HasRect) {
    d.Width = Rect[2] - Rect[0];
    d.Height = Rect[3] - Rect[1];
    SetHalfTexel(d);
  }
  sInt pass = PassCount++;
  GSMultiMtrl* m = Materials[pass];
  // Materials are reused from chain to chain, so textures and words left by an earlier pass must
  // go first.
  m->Reset();
  m->Flags = flags;
  m->Mode = mode;
  if (srcRect) {
    sVERIFY(s.Texture);
    m->SetTexture(0, s.Texture);
    m->TexWord[0] = 0x104;
  }
  if (rect2) {
    sVERIFY(s.Texture);
    m->SetTexture(1, s.Texture);
    m->TexWord[1] = 0x114;
  }
  m->ReleaseStates();

  sU8 layer = sDL.Layer;
  // Each pass gets a layer of its own, one above the last, so the order of the calls is the order
  // of the passes. A refused view still uses up its pass number.
  sDL.Layer = sU8(sFXCHAIN_FIRSTLAYER + pass);
  sViewParams params;
  params.Init();
  params.ClearFlags = 0;
  if (AddView(params, back ? nullptr : d.Texture, back && HasRect ? Rect : nullptr, false)) {
    sF32 w = sF32(d.Width), h = sF32(d.Height);
    const sF32 zero[4] = {0, 0, 0, 0};
    const sF32* a = srcRect ? srcRect : zero;
    const sF32* b = rect2 ? rect2 : zero;
    QuadVertex q[4] = {{0, 0, 0, color, a[0], a[1], b[0], b[1]},
                       {w, 0, 0, color, a[2], a[1], b[2], b[1]},
                       {0, h, 0, color, a[0], a[3], b[0], b[3]},
                       {w, h, 0, color, a[2], a[3], b[2], b[3]}};
    sGeometry* g = Geometries[pass];
    g->BeginDyn();
    g->AddQuads32(q, 1);
    g->EndDyn();
    DrawGeometry(g, m, nullptr, 2);
    EndView();
  }
  sDL.Layer = layer;
}

void sFxChain::AddShortcut(sInt dst, sInt src, sU32 color, sU32 flags, sU32 mode) {
  sVERIFY(src >= 0 && src < sFXCHAIN_TARGETS);
  const sFxTarget& s = Targets[src];
  // The quad's corners lie on whole pixels, so the coordinates move by half a source texel to hit
  // texel centres. A 512 x 256 source gives about 0.00098, 0.00195, 1.00098 and 1.00195.
  const sF32 rect[4] = {s.HalfU, s.HalfV, s.HalfU + 1.0f, s.HalfV + 1.0f};
  AddPass(dst, src, color, flags, mode, rect, nullptr);
}

void sFxChain::AddCopy(sInt dst, sInt src, sU32 color) { AddShortcut(dst, src, color, 0x78, 3); }
void sFxChain::AddCopyBlend(sInt dst, sInt src, sU32 color) { AddShortcut(dst, src, color, 0x80178, 3); }
void sFxChain::AddPassKind21(sInt dst, sInt src, sU32 color) { AddShortcut(dst, src, color, 0x78, 21); }
void sFxChain::AddPassKind23(sInt dst, sInt src, sU32 color) { AddShortcut(dst, src, color, 0x78, 23); }

// Two vertical passes go into temp and two horizontal ones from there into dst, four passes in
// all. Each samples a mirrored pair of positions. temp must differ from src, which is still read
// in the second pass, while dst may be src.
void sFxChain::AddBlur2(sInt dst, sInt src, sInt temp, sF32 step, sU32 color1, sU32 color2) {
  sVERIFY(src >= 0 && src < sFXCHAIN_TARGETS);
  const sFxTarget& s = Targets[src];
  sF32 hu = s.HalfU, hv = s.HalfV;
  auto moved = [&](sF32* r, sF32 du, sF32 dv) {
    r[0] = hu + du, r[1] = hv + dv, r[2] = hu + 1.0f + du, r[3] = hv + 1.0f + dv;
  };
  sF32 a[4], b[4];
  moved(a, 0, -step * hv);
  moved(b, 0, step * hv);
  AddPass(temp, src, color1, 0x4007A, 22, a, b);
  // The outer pair lies three times as far out as the first. With step 1 the offsets are 0.5 and
  // 1.5 texels to both sides, evenly spaced one texel apart.
  moved(a, 0, -3.0f * step * hv);
  moved(b, 0, 3.0f * step * hv);
  AddPass(temp, src, color1, 0x4007B, 22, a, b);
  moved(a, -step * hu, 0);
  moved(b, step * hu, 0);
  AddPass(dst, temp, color2, 0x4007A, 22, a, b);
  moved(a, -3.0f * step * hu, 0);
  moved(b, 3.0f * step * hu, 0);
  AddPass(dst, temp, color2, 0x4007B, 22, a, b);
}

void sFxChain::AddBlur(sInt dst, sInt src, sInt temp, sF32 step, sU32 color) {
  AddBlur2(dst, src, temp, step, color, color);
}

void sFxChain::Free() {
  for (sFxTarget& t : Targets) {
    SafeRelease(t.Texture);
    // A cleared slot has kind 0 again, which is what CreateTarget demands before it fills one.
    t = sFxTarget();
  }
  for (sInt i = 0; i < sFXCHAIN_PASSES; i++) {
    if (Materials[i]) static_cast<sObject*>(Materials[i])->Release();
    // The destructor calls Free as well, so the pointers are cleared to keep an earlier explicit
    // call from releasing them twice.
    Materials[i] = nullptr;
    SafeRelease(Geometries[i]);
  }
  PassCount = 0;
}
