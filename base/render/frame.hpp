// Draw records and their per-frame list, the matrix pool, 3D views and back-buffer copies as records, the
// draw-list sort, the frame execution with view set-up and present, and the frame statistics block.
#pragma once

#include "base/render/geometry.hpp"
#include "base/_start.hpp"
#include "base/render/view.hpp"

class GSMultiMtrl;
class sTexture;
class sBitmap;
struct sDrawRecord;
struct sBillboardVertex;

using sDrawCallback = void (*)(sDrawRecord* record);

// Record kinds.
constexpr sU8 sDR_GEOMETRY = 0, sDR_CALLBACK = 1, sDR_VIEWBEGIN = 2, sDR_VIEWEND = 3, sDR_COPYTOTARGET = 8,
              sDR_COPYTOBACK = 9;

struct sDrawRecord {
  sDrawCallback Callback;  // kind 1
  sU8 Kind;
  sU8 Priority;            // draw-order band within the layer
  sU8 Layer;
  sU8 MatrixMode;          // low four bits: 1 own world matrix, 2 screen space
  GSMultiMtrl* Material;
  sU32 MatrixSlots;
  sU32 SortKey;
  sU32 User0;
  sMatrix* Matrix;         // first owned pool slot
  sU32 Light;              // 0x80000000 + n: preset n; else a light mask
  sGeometry* Geometry;     // kind 0
  sTexture* Target;        // kinds 2, 8, 9
  sU32 User1;
  sU32 User2;              // kinds 2, 3: the view's clear flags
  void* Object;            // kind 1: the object whose callback runs
  void* Data;              // kind 1: what the callback draws
};

constexpr sInt sDRAWRECORD_MAX = 32383;
constexpr sInt sMATRIXPOOL_SIZE = 32768;

// What a view record keeps in its three pool slots.
struct sViewRecord {
  sMatrix Camera;
  sF32 Far, Near;
  sU32 ClearColor;
  sF32 ZoomX, ZoomY;
  sU32 FogColor;
  sF32 FogEnd, FogStart;  // both 0 without fog
  sF32 Viewport[4];
  sInt PixelRect[4];      // all 0 when none
  sU32 Ortho;
};
static_assert(sizeof(sViewRecord) <= 3 * sizeof(sMatrix));

struct sDrawList {
  sDrawRecord Records[sDRAWRECORD_MAX];
  sInt Count = 0;
  sMatrix Pool[sMATRIXPOOL_SIZE];
  sInt PoolUsed = 0;
  sU8 Layer = 0;  // current layer of new records
  sDrawRecord* Sorted[sDRAWRECORD_MAX];
};
extern sDrawList& sDL;

// Material services the draw list needs. The material layer fills them in; the hooks exist as a test seam,
// so that draw-list tests can put stand-in materials behind them.
struct sFrameHooks {
  sInt (*MaterialBias)(GSMultiMtrl* m);          // draw-order bias
  sObject* (*MaterialTexture0)(GSMultiMtrl* m);  // the texture in slot 0, or null
  void (*SetMaterial)(GSMultiMtrl* m);
  sBool (*TargetHasTexture)(sTexture* t);
  IDirect3DTexture9* (*TargetTexture)(sTexture* t);
  sU32 (*MaterialPathMask)();                    // bit 1/2 fixed function, bit 4 shaders
};
extern sFrameHooks sFrameLink;

// ---- making records ----
sDrawRecord* AllocDrawRecord(sInt matrixSlots);
void DrawGeometry(sGeometry* geo, GSMultiMtrl* material, const sMatrix* world, sU32 matrixMode);
void AddRectRecord(sTexture* target, const sF32* rect);
void AddFullScreenRect(sTexture* target);
sBool AddView(const sViewParams& params, sTexture* target, const sInt* pixelRect, sBool aspect);
void EndView();
void AddClearView(sTexture* target, sU32 color, sU32 flags);
// Views sort by layer, and within a layer every view's begin comes before any view's end: a layer holds one
// view. A render-to-texture pass opens its view in a layer without one (the current layer or the next free
// one after it); sEndPassView closes it and makes the next layer current, so that what follows sorts after.
sBool sAddPassView(const sViewParams& params, sTexture* target);
void sEndPassView();
// The open view's parameters (a view must be open).
sViewParams* GetCurrentViewMatrix();
sBool sViewIsOpen();
// Mode 0 the current camera matrix, mode 1 the drawn record's object-to-camera matrix.
void GetViewMatrix(sMatrix& out, sInt mode);
void AddFacingBillboards(sGeometry* geo, const sBillboardVertex* items, sInt n);

// ---- sort ----
// Gives every record its key (layer, band, first texture) and fills sDL.Sorted in key order (stable).
void sSortDrawList();
// The stable four-pass radix sort by SortKey.
void sRadixSortRecords(sDrawRecord** out, sDrawRecord* records, sInt count);

// ---- statistics ----
constexpr sInt sSTAT_WORDS = 1051;
constexpr sInt sSTAT_MARKERS = 512;
enum {
  sST_LOCKSTAT = 0, sST_LOCKDYN, sST_PAINTSTAT, sST_PAINTDYN, sST_SETMATERIAL, sST_SETSTATES, sST_SETTEXTURE,
  sST_NEWDEL, sST_BEGINVIEW, sST_CREATEVB, sST_CREATETEX, sST_UPDATETEX, sST_MEMUSED, sST_TEXUSED, sST_DYNVBMEM,
  sST_STATVBMEM, sST_CONST1, sST_CONST2, sST_TICKS, sST_STATTRI, sST_DYNTRI, sST_LINES, sST_SETOTHER, sST_UNUSED,
  sST_ENTRIES, sST_ADDTRI, sST_MARKERCOUNT, sST_MARKERCOLORS = 27, sST_MARKERTIMES = 27 + sSTAT_MARKERS
};
struct sFrameStats {
  sU32 Words[sSTAT_WORDS];
};
extern sFrameStats sStatsCurrent, sStatsPrevious;
void TimingMarker(sU32 color);
// Counts one fixed step in the current frame's block.
void CountFrameStep();
// The previous frame's block with the live totals filled in.
void CopyFrameStats(sFrameStats* out);

// ---- frame execution ----
sBool BeginView(sDrawRecord* record);
void PaintDrawList();
// Executes the list, presents, rolls the statistics over and resets the frame's dynamic state.
void EndFrame();

// ---- background picture ----
// Shares a picture (one reference; null drops it); a replaced picture gives up its texture.
void sUseBackgroundPicture(sBitmap* picture);
// A new picture from raw pixels: 655360 bytes 640 x 512 16-bit, 1920000 bytes 800 x 600 and 5242880 bytes
// 1280 x 1024 32-bit.
void sSetBackgroundPicture(const void* pixels, sInt bytes);
// Queues the picture over the screen, narrowed to factor x its width when the factor is not 0.
void sDrawBackgroundPicture(sF32 factor);
// Releases picture, texture, material and geometry (device release).
void sReleaseBackgrounds();
