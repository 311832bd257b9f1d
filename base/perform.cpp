// The performance overlay.
#include "base/_perform.hpp"

#include "base/_start.hpp"
#include "base/_unifont.hpp"
#include "base/render/frame.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"

// Columns run left to right and rows count upward from the timing strip, so row 0 is the lowest.
// The last number is the value that fills the bar, and it also picks the unit: from 1000000 upward
// MeasureBar shows thousands.
const sPerformCounter sPerformCounters[sPERFORM_COUNTERS] = {
    {"LockStat", 0, 3, sST_LOCKSTAT, 10},          {"LockDyn", 0, 2, sST_LOCKDYN, 200},
    {"PaintStat", 0, 1, sST_PAINTSTAT, 200},       {"PaintDyn", 0, 0, sST_PAINTDYN, 200},
    {"SetMaterial", 1, 3, sST_SETMATERIAL, 200},   {"SetStates", 1, 2, sST_SETSTATES, 200},
    {"SetTexture", 1, 1, sST_SETTEXTURE, 200},     {"SetOther", 1, 0, sST_SETOTHER, 200},
    {"BeginView", 2, 3, sST_BEGINVIEW, 10},        {"CreateVB", 2, 2, sST_CREATEVB, 100},
    {"CreateTex", 2, 1, sST_CREATETEX, 10},        {"UpdateTex", 2, 0, sST_UPDATETEX, 10},
    {"MemUsed", 3, 3, sST_MEMUSED, 134217728},     {"TexUsed", 3, 2, sST_TEXUSED, 33554432},
    {"DynVBMem", 3, 1, sST_DYNVBMEM, 8388608},     {"StatVBMem", 3, 0, sST_STATVBMEM, 8388608},
    {"New/Del", 4, 3, sST_NEWDEL, 10},             {"StatTri", 4, 2, sST_STATTRI, 100000},
    {"DynTri", 4, 1, sST_DYNTRI, 100000},          {"AddTri", 4, 0, sST_ADDTRI, 100000},
};

sPerform::sPerform(const sChar* fontFolder) {
  for (sInt i = 0; i < 2; i++) {
    GSMultiMtrl* m = new GSMultiMtrl;
    m->Layer = 250;
    m->Mode = 1;  // vertex colour
    m->Flags = 48u + sU32(i);
    m->SetupStates(true);
    Materials[i] = m;
    Geometries[i] = new sGeometry;
  }
  const sChar* names[2] = {"%sfontdebug13_pch.scl", "%sfontdebug20_pch.scl"};
  for (sInt i = 0; i < 2; i++) {
    sChar path[256];
    sSPrintF(path, sizeof(path), names[i], fontFolder);
    sObject* o = sTheBroker ? sTheBroker->LoadFile(path) : nullptr;
    Fonts[i] = dynamic_cast<sBitmapFont*>(o);
    // An object that is not a bitmap font leaves the cast null, so its reference is dropped here
    // before the check below stops the program.
    if (!Fonts[i] && o) o->Release();
    sVERIFY(Fonts[i]);
    Fonts[i]->SetBlend(3, 255);
  }
}

sPerform::~sPerform() {
  for (sInt i = 0; i < 2; i++) {
    SafeRelease(Fonts[i]);
    if (Materials[i]) static_cast<sObject*>(Materials[i])->Release();
    Materials[i] = nullptr;
    SafeRelease(Geometries[i]);
  }
}

// Only queues four corners in the order top left, bottom left, top right, bottom right. DrawStats
// submits the whole batch at its end. Its depths fall from frame to background to fill, so later
// layers lie in front.
void sPerform::DrawRect(sU32 colour, sInt x0, sInt y0, sInt x1, sInt y1, sF32 depth) {
  // Counter-clockwise on screen: the materials cull clockwise triangles.
  sF32 l = sF32(x0), t = sF32(y0), r = sF32(x1), b = sF32(y1);
  quads_.push_back({l, t, depth, colour, 0, 0});
  quads_.push_back({l, b, depth, colour, 0, 1});
  quads_.push_back({r, t, depth, colour, 1, 0});
  quads_.push_back({r, b, depth, colour, 1, 1});
}

// Turns a value into label, length and overflow flag. With a maximum of 10, an inner width of 100
// and a value of 14, Over is set and the excess 4 gives a length of 40.
void sPerform::MeasureBar(const sPerformCounter& c, sU32 value, sInt innerWidth, sPerformBar* out) {
  sU32 v = value, m = c.Max;
  const sChar* format = "%s:%d";
  if (m >= 1000000) {
    v /= 1000;
    m /= 1000;
    format = "%s:%dk";
  }
  if (m < 1) m = 1;
  sSPrintF(out->Label, sizeof(out->Label), format, c.Label, sInt(v));
  out->Value = v;
  out->Max = m;
  out->Over = v > m;
  sU32 shown = out->Over ? v - m : v;
  // The product is formed in 64 bits because a large byte count times the width would overflow 32
  // bits.
  sS64 length = sS64(innerWidth) * shown / m;
  // A value of more than twice the maximum still ends at the box.
  out->Length = sInt(length < innerWidth ? length : innerWidth);
}

void sPerform::Draw() {
  static sFrameStats stats;
  CopyFrameStats(&stats);
  DrawStats(stats);
}

void sPerform::DrawStats(const sFrameStats& stats) {
  RECT r;
  sGetScreenRect(&r);
  sInt x = r.left, y = r.top, width = r.right - r.left, height = r.bottom - r.top;
  sInt H = y + height;
  // Five columns share the width. At 800 pixels w is 148, so column 0 spans 30 to 173 and column 1
  // starts at 178, five pixels further on.
  sInt w = (width - 60) / 5;
  quads_.clear();
  for (const sPerformCounter& c : sPerformCounters) {
    sInt x0 = c.Column * w + x + 30, y0 = H - 16 * c.Row - 62;
    sInt x1 = (c.Column + 1) * w + x + 25, y1 = H - 16 * c.Row - 48;
    sPerformBar bar;
    MeasureBar(c, stats.Words[c.Counter], (x1 - 1) - (x0 + 1), &bar);
    Fonts[0]->DrawTextScreen(sF32(x0 + 4), sF32(y0 + 3), bar.Label, 0xFFFFFFFF, -1, 0.0f);
    DrawRect(0xFFFFFFFF, x0, y0, x1, y1, 0.03f);
    // An overflowing counter gets the normal bar colour as its background, so it reads as one full
    // bar with the excess in red on top.
    DrawRect(bar.Over ? 0xFF805020 : 0xFF000000, x0 + 1, y0 + 1, x1 - 1, y1 - 1, 0.02f);
    if (bar.Length > 0)
      DrawRect(bar.Over ? 0xFFC00000 : 0xFF805020, x0 + 1, y0 + 2, x0 + 1 + bar.Length, y1 - 2, 0.01f);
  }
  // Timing strip: 100 ms across, the markers of the frame as coloured segments, ticks every 10 ms.
  sInt sx0 = x + 30, sy0 = H - 46, sx1 = x + width - 35, sy1 = H - 32;
  DrawRect(0xFFFFFFFF, sx0, sy0, sx1, sy1, 0.03f);
  DrawRect(0xFF000000, sx0 + 1, sy0 + 1, sx1 - 1, sy1 - 1, 0.02f);
  sInt W = width - x - 69;
  sU32 n = stats.Words[sST_MARKERCOUNT];
  // The count is limited before it is used as an index into the marker arrays.
  if (n > sU32(sSTAT_MARKERS)) n = sSTAT_MARKERS;
  if (n > 0) {
    sU32 start = stats.Words[sST_MARKERTIMES];
    sInt prev = x + 33;
    for (sU32 i = 1; i < n; i++) {
      // Unsigned subtraction keeps the distance right even if the clock wraps between two markers.
      sU32 dt = stats.Words[sST_MARKERTIMES + i] - start;
      // With x at 0 and W at 731, a marker 25 ms after the start ends at 33 + 182 = 215. Late
      // markers stop at the inner edge of the strip.
      sS64 end = x + 33 + sS64(W) * (dt < 1000 ? dt : 1000) / 100;
      sInt e = sInt(end < sx1 - 1 ? end : sx1 - 1);
      if (e > prev) DrawRect(stats.Words[sST_MARKERCOLORS + i], prev, sy0 + 1, e, sy1 - 1, 0.01f);
      // The left edge only moves forward, so a marker that is not later than the one before draws
      // nothing and segments never overlap.
      if (e > prev) prev = e;
    }
  }
  for (sInt k = 1; k <= 9; k++) {
    sInt tx = x + 32 + W * k / 10;
    DrawRect(0xFFFFFFFF, tx, sy0, tx + 2, sy1, 0.005f);
  }
  sGeometry* g = Geometries[0];
  g->BeginDyn();
  g->AddQuads24(quads_.data(), sInt(quads_.size() / 4));
  g->EndDyn();
  DrawGeometry(g, Materials[0], nullptr, 2);
  // The fonts are flushed after the boxes so that the labels come out over them.
  for (sBitmapFont* f : Fonts) f->Flush(false);
}
