// The sprite batcher ("SPRH"): the textured, coloured 2D quads of a frame on the 800 x 600 virtual screen,
// chained per material in a double-buffered slot pool and drawn as one batch per material when the frame's
// draw list runs.
#pragma once

#include "base/_object.hpp"

class GSMultiMtrl;
class sGeometry;
struct sDrawRecord;

constexpr sU32 sCID_SPRH = sMakeId("SPRH");

// AddSprite's x1 or y1 with this value takes the texture's width or height.
constexpr sF32 sSPRITE_TEXSIZE = -123456.0f;

// Places the 800 x 600 virtual screen onto a pixel rectangle: x * scale x + offset x, y * scale y + offset y.
struct sScreenMap {
  sF32 ScaleX = 1.0f, ScaleY = 1.0f, OffsetX = 0.0f, OffsetY = 0.0f;
};
void sSetScreenRect(sScreenMap& map, sInt x0, sInt y0, sInt x1, sInt y1);
// The mapping for the rectangle sGetScreenRect reports.
void sSetScreenRectFromScreen(sScreenMap& map);

struct sSpriteVertex {
  sF32 x, y;
  sU32 Colour;
  sF32 u, v;  // first texture coordinates
  sF32 s, t;  // second texture coordinates
  sF32 z;     // kept, not drawn (batched vertices get depth 0.1)

  void Set(sF32 x_, sF32 y_, sU32 colour, sF32 u_, sF32 v_, sF32 s_, sF32 t_, sF32 z_) {
    x = x_, y = y_, Colour = colour, u = u_, v = v_, s = s_, t = t_, z = z_;
  }
};
static_assert(sizeof(sSpriteVertex) == 32);

struct sSpriteSlot {
  sSpriteVertex V[4];
  sSpriteSlot* Next;  // next slot of the material's chain; the last one's is stale (chains are walked by count)
};

class sSpriteHandler : public sObject {
 public:
  sSpriteHandler();
  ~sSpriteHandler() override;

  sU32 GetClassId() const override { return sCID_SPRH; }
  sObject* New() const override { return new sSpriteHandler; }
  void Register() override;
  sBool Read(sStream& s) override;
  sBool Write(sStream& s) override;

  void Init(sInt maxMNr, sInt maxSNr);
  // Init with the other's sizes and a copy of each of its materials.
  void InitFrom(sSpriteHandler* other);
  void AddSprite(sInt mnr, sF32 x0, sF32 y0, sF32 x1, sF32 y1, sU32 colour, sF32 z, sF32 uA, sF32 vA, sF32 uB,
                 sF32 vB, sF32 sA, sF32 tA, sF32 sB, sF32 tB);
  // Added only when every corner lies on the virtual screen.
  void AddQuad(sInt mnr, sSpriteVertex a, sSpriteVertex b, sSpriteVertex c, sSpriteVertex d);
  // Queues one draw record per used material and switches halves.
  void Flush(sBool refit);
  void Clear();
  void SetScreenRect(sInt x0, sInt y0, sInt x1, sInt y1) { sSetScreenRect(Map, x0, y0, x1, y1); }
  // Sets a material slot (one reference taken; the old one released); grows the material count to cover it.
  void SetMaterial(sInt mnr, GSMultiMtrl* material);

  static void DrawCallback24(sDrawRecord* record);
  static void DrawCallback32(sDrawRecord* record);
  void DrawChain24(sSpriteSlot* head, sInt count);
  void DrawChain32(sSpriteSlot* head, sInt count);

  sInt stnr = 0;
  sInt Half = 0;
  sU8 Prepare = 1;
  sSpriteSlot* Slots[2] = {};
  sSpriteSlot** Heads[2] = {};
  sSpriteSlot** Tails[2] = {};
  sInt* Counts = nullptr;
  sScreenMap Map;
  sInt MaxMNr = 0;
  sInt MaxSNr = 0;
  sInt MatCount = 0;
  GSMultiMtrl** Mat = nullptr;
  sGeometry* Geo = nullptr;

  // Sizes a record may ask for.
  static constexpr sInt MaterialLimit = 65536;
  static constexpr sInt SlotLimit = 1 << 20;

 private:
  void PrepareMaterials();
  void DrawChain(sSpriteSlot* head, sInt count, sBool wide);
  sSpriteSlot* NextSlot(sInt mnr);
  void Link(sInt mnr, sSpriteSlot* slot);
  void FreeTables();
};
