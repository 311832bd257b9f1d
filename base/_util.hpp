// CRC-32, the one pseudo-random generator, and the sort of an index array by float keys.
#pragma once

#include "base/_types.hpp"

// The reflected CRC-32 register (polynomial 0xEDB88320) after the bytes, from the given start value. No
// inversion before or after: the standard CRC-32 is ~sCrc32(data, n, 0xFFFFFFFF).
sU32 sCrc32(const void* data, sInt length, sU32 start);
extern const sU32 sCrcTable[256];

// One global state, 0x12345678 at program start. Draw order matters: every random choice of the game comes
// from here.
sInt sRandom();             // next 16-bit value
sInt sRandomN(sInt n);      // (sRandom() x n) >> 16: 0..n-1 for n > 0
sF32 sRandomF(sF32 f);      // 0 up to (not including) f
sU32 sRandom32();           // two draws, the first in the upper half
void sSetRandomSeed(sU32 value);
sU32 sRandomState();         // the generator's state (sSetRandomSeed puts it back)

// Exchange sort of items by their keys (both arrays permuted together). Equal keys are never swapped, so the
// order of ties is the one this sort leaves, not the input's.
void sSortByKey(sInt* items, sF32* keys, sInt count, sBool descending);

// min(255, |d|) for a difference d from -256 to 255: the colour distance of the DXT encoder and the
// palette quantizers.
inline sInt sColorError(sInt d) {
  sInt a = d < 0 ? -d : d;
  return a < 255 ? a : 255;
}

// ---- key tracks ("FXCT") ----
// Code in base/model/keytrack.cpp.
#include "base/_math.hpp"
#include "base/_object.hpp"
#include "base/render/immediate.hpp"

constexpr sU32 sCID_FXCT = sMakeId("FXCT");
constexpr sInt sKEYTRACK_MAXKEYS = 1 << 20;

// Base of both track kinds: a track id and its keys.
class sKeyTrackBase : public sObject {
 public:
  virtual sInt TrackType() const { return 0; }  // slot 12

  sU32 Word = 0;  // cleared when a track record is read
  sU32 Id = 0;
  sInt KeyCount = 0;

 protected:
  // Version (skipped) and key count; false when the keys cannot fit the record.
  sBool ReadHead(sStream& s);
};

struct sTrackKey {
  sVec3 Pos;
  sU32 Spare;
  sF32 A;
  sU32 Word;
  sF32 B;
  sU32 Spare2;
};
static_assert(sizeof(sTrackKey) == 32);

// Plain keys.
class sKeyTrack : public sKeyTrackBase {
 public:
  ~sKeyTrack() override;
  sObject* New() const override { return new sKeyTrack; }
  sBool Read(sStream& s) override;
  sBool Write(sStream& s) override;

  sTrackKey* Keys = nullptr;
};

// Keys that are billboard vertices ready for drawing. Such tracks cannot be written back.
class sSpriteKeyTrack : public sKeyTrackBase {
 public:
  ~sSpriteKeyTrack() override;
  sObject* New() const override { return new sSpriteKeyTrack; }
  sBool Read(sStream& s) override;
  sBool Write(sStream& s) override;  // fatal

  sBillboardVertex* Keys = nullptr;
};

class sKeySet : public sObject {
 public:
  sKeySet();
  ~sKeySet() override;

  sU32 GetClassId() const override;  // "FXCT"
  sObject* New() const override;
  void Copy(sObject* source) override;  // fatal
  sBool Read(sStream& s) override;
  sBool Write(sStream& s) override;

  sList* Tracks = nullptr;
  sU8 PlainTracks = 0;  // reading makes sKeyTrack tracks when set, sSpriteKeyTrack tracks when clear
};

// ---- post-processing chain ----
// Code in base/fx/chain.cpp.
class sTexture;
class GSMultiMtrl;
class sGeometry;
struct sDrawRecord;

constexpr sInt sFXCHAIN_TARGETS = 16;
constexpr sInt sFXCHAIN_PASSES = 64;
// The chain draws after everything else of the frame: the copy of the back buffer ends layer 191, pass k
// is drawn in layer 192 + k.
constexpr sInt sFXCHAIN_FIRSTLAYER = 192;

struct sFxTarget {
  sTexture* Texture = nullptr;  // none for the back buffer
  sInt Kind = 0;                // 0 free, 1 back buffer, 2-3 screen-size textures, 4 512 x 256, 5 256 x 128
  sInt Width = 0, Height = 0;
  sF32 HalfU = 0.0f, HalfV = 0.0f;
};

class sFxChain {
 public:
  sFxChain();
  ~sFxChain();
  sFxChain(const sFxChain&) = delete;
  sFxChain& operator=(const sFxChain&) = delete;

  void CreateTarget(sInt slot, sInt kind);
  sBool IsFailed() const { return Failed; }
  void Begin(const sInt* rect);  // rect: left, top, right, bottom of the frame on the back buffer, or null
  void CheckEnded();
  void GetTexture(sInt slot);  // copies the frame into the slot's texture
  // rects: u0, v0, u1, v1 of the source for texture slots 0 and 1 of the pass material, or null.
  void AddPass(sInt dst, sInt src, sU32 color, sU32 flags, sU32 mode, const sF32* srcRect, const sF32* rect2);
  void AddCopy(sInt dst, sInt src, sU32 color);
  void AddCopyBlend(sInt dst, sInt src, sU32 color);
  void AddPassKind21(sInt dst, sInt src, sU32 color);
  void AddPassKind23(sInt dst, sInt src, sU32 color);
  void AddBlur2(sInt dst, sInt src, sInt temp, sF32 step, sU32 color1, sU32 color2);
  void AddBlur(sInt dst, sInt src, sInt temp, sF32 step, sU32 color);
  void Free();

  sFxTarget Targets[sFXCHAIN_TARGETS];
  GSMultiMtrl* Materials[sFXCHAIN_PASSES] = {};
  sGeometry* Geometries[sFXCHAIN_PASSES] = {};
  sInt PassCount = 0;
  sInt Rect[4] = {};
  sBool HasRect = false;
  sBool Failed = false;

 private:
  void AddShortcut(sInt dst, sInt src, sU32 color, sU32 flags, sU32 mode);
};

// ---- billboards and point fields ----
// Code in base/fx/billboard.cpp.
struct sBillboardVertex;

constexpr sInt sBILLBOARD_LEVELS = 8;
constexpr sInt sBILLBOARD_BATCHES = 72;
constexpr sInt sBILLBOARD_BATCHQUADS = 4096;
constexpr sInt sBILLBOARD_CELLS = 8;
constexpr sInt sBILLBOARD_OUTLINE = 6;

class sBillboardSet {
 public:
  sBillboardSet() = default;
  ~sBillboardSet() { Free(); }
  sBillboardSet(const sBillboardSet&) = delete;
  sBillboardSet& operator=(const sBillboardSet&) = delete;

  void Init(sInt capacity, sInt buckets, sF32 range, sF32 factor);
  void CreateTargets(sInt width, sInt height, sInt levels, sInt divisor, sInt layerBase, sInt columns, sInt rows,
                     sBool flag);
  // The 2 x levels + 1 band boundaries in buckets for a screen width, the view's zoom and the quad size.
  void ComputeBands(sF32 screenWidth, sF32 zoomX, sF32 sizeX, sF32 levelScale);
  void Draw(const sBillboardVertex* items, sInt count, sF32 sizeX, sF32 sizeY, sF32 levelScale, sF32 marginX,
            sF32 marginY, const sMatrix* matrix = nullptr);
  void BuildLevels();
  void Free();
  sBool HasTexture() const { return Levels > 0 && !Unusable; }
  // The owner's points of what atlas cell `cell` shows this frame (x, y pairs in cell coordinates 0..1, y
  // down): the cell's billboards then cover only their outline, grown at each level by what the smaller
  // levels' filtering spreads. No points: the whole cell.
  void SetCellOutline(sInt cell, const sF32* xy, sInt n);
  // The convex outline (at most sBILLBOARD_OUTLINE corners, clockwise from the top left, within 0..1) that
  // holds every point grown by the pads; its corner count, 0 for no points.
  static sInt Outline(const sF32* xy, sInt n, sF32 padX, sF32 padY, sF32* out);

  GSMultiMtrl* Own[2] = {};
  sTexture* LevelTex[sBILLBOARD_LEVELS] = {};
  GSMultiMtrl* LevelMtrl[sBILLBOARD_LEVELS] = {};
  GSMultiMtrl* BandMtrl[2 * sBILLBOARD_LEVELS] = {};
  sGeometry* Batches[sBILLBOARD_BATCHES] = {};
  sGeometry* Extra[16] = {};
  sInt Levels = 0;
  sInt Divisor = 2;
  sF32 InvColumns = 1.0f, InvRows = 1.0f;
  sInt Capacity = 0;
  sInt Buckets = 0;
  sF32 Range = 0.0f, Range2 = 0.0f;
  sF32 Factor = 0.75f;
  sF32 Nearest = 10000.0f;
  sInt* BucketHeads = nullptr;  // first entry of each bucket, -1 for none
  sInt* BucketNext = nullptr;   // per instance: next entry of its bucket
  sF32* Depths = nullptr;       // per instance
  sInt Bounds[2 * sBILLBOARD_LEVELS + 1] = {};
  sInt BoundCount = 0;
  sBool Unusable = false;
  sBool HalfAngle = false;
  sBool OwnerFlag = false;
  sInt Width0 = 0, Height0 = 0;
  sBool Ready = false;
  // Per cell and level: the outline's corners (x, y) and their count.
  sF32 Shape[sBILLBOARD_CELLS][sBILLBOARD_LEVELS][2 * sBILLBOARD_OUTLINE] = {};
  sInt ShapeCount[sBILLBOARD_CELLS][sBILLBOARD_LEVELS] = {};
  sInt Columns = 1, Rows = 1;
};

class sPointField {
 public:
  sPointField() = default;
  ~sPointField();
  sPointField(const sPointField&) = delete;
  sPointField& operator=(const sPointField&) = delete;
  void Init(sInt count, sBool fine);
  // Queues the field as a callback record into geometry 0 or 1, in the open view with the layer as its draw
  // order. v[0] colour (r, g, b, a in 0..1); v[1] drift,
  // v[2] offset (field units, 2048 a world unit); v[3] centre (world); v[4] x and y the quad's half width and
  // height along the camera's right and up, scaled by each point's speed.
  void Draw(sInt geometry, const sVec4* v, sU8 layer, GSMultiMtrl* material);
  // The draw-list callback: one quad a point, the field wrapped around the centre.
  static void Render(sDrawRecord* record);
  // A point's position: ((speed x drift + p + offset) rounded down, AND 0x3FFF) - 0x2000, / 2048, + centre.
  static sF32 Wrap(sF32 p, sF32 speed, sF32 drift, sF32 offset, sF32 centre);

  sGeometry* Geo[2] = {};
  sInt Count = 0;
  sF32* Points = nullptr;  // x, y, z, speed
  sInt Drawn = 0;
};

// A record of two object references and a buffer, as the game's effects keep them.
struct sObjectPair {
  sObject* A = nullptr;
  sObject* B = nullptr;
  void* Buffer = nullptr;
};
void sReleaseObjectPair(sObjectPair* pair);
