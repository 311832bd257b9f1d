// Scene content: the static part table, effect sets, the effect manager with its wind, and the base library's
// effects (snow cloud, trees, audience).
#pragma once

#include "base/_math.hpp"
#include "base/_object.hpp"
#include "base/render/view.hpp"

class GSMultiMtrl;
struct sDrawRecord;
class sGeometry;
struct sView;

// ---- static part table ("USTP") ----

struct sPartBox {
  sF32 Min[4];  // x, y, z, and a fourth float carried along
  sF32 Max[4];
};

struct sPart {
  sInt Box = 0;
  sInt Matrix = 0;
  GSMultiMtrl* Material = nullptr;
  sGeometry* Geometry = nullptr;
  sU32 Id = 0;
  sInt Used = 0;
  sU32 Mask = 65535;
  sPart* Next = nullptr;
};

constexpr sU32 sCID_USTP = sMakeId("USTP");

class sPartTable : public sObject {
 public:
  sPartTable();
  ~sPartTable() override;
  sU32 GetClassId() const override { return sCID_USTP; }
  sObject* New() const override { return new sPartTable; }
  void Copy(sObject* source) override;
  void Register() override;
  sBool Read(sStream& s) override;
  sBool Write(sStream& s) override;

  // Takes every free part whose id AND mask equals value; the chain lists them newest first.
  sPart* Select(sU32 value, sU32 mask);
  // Sets the layer word of the parts' materials (all parts for id 0) from old to new.
  void ReplaceValue(sInt oldLayer, sInt newLayer, sU32 id);
  // Draws every part no selection took (all for id 0, else those of that id).
  void DrawFree(sView* view, sU32 id, sU32 unused = 0);
  void DrawChain(sView* view, sPart* chain, sU32 light, sU32 unused = 0);
  void DrawChainEx(sView* view, sPart* chain, sU32 light, sU32 unused = 0);
  void DrawChainAlt(sView* view, sPart* chain, sU32 light, sU32 = 0, sU32 = 0) { DrawChain(view, chain, light); }
  void Prepare();
  // Owned arrays; the table keeps a reference to every part's material and geometry.
  void SetContents(sInt boxes, const sPartBox* box, sInt matrices, const sMatrix* mat, sInt parts,
                   const sPart* part);

  sU8 NewFlag = 1;
  sPartBox* Boxes = nullptr;
  sMatrix* Matrices = nullptr;
  sPart* Parts = nullptr;
  sInt BoxCount = 0, MatrixCount = 0, PartCount = 0;
  sU32 LightSel = 0xFFFFFFFF;

 private:
  void FreeAll();
  sBool BoxVisible(const sView* view, const sPart& p) const;
};

// Marks the geometry of every part of a chain (bit 0 of its flag word).
void sFlagListObjects(sPart* chain);
// The key the table orders its parts by: the compiled material's states.
sU32 sPartMaterialKey(const GSMultiMtrl* m);

// ---- effect sets ("FXST") ----

struct sBillboardVertex;

// One index entry of a set's table: the records of one id.
struct sFxSetIndex {
  sInt First = 0;
  sInt Count = 0;
  sU32 Id = 0;
};

// A table A record as the file stores it (position, size, colour, corner index 0-3).
struct sFxSetSpawn {
  sVec3 Pos;
  sF32 Size;
  sU32 Color;
  sU32 Corner;
};

struct sFxSetPart {
  sU32 Word[6] = {0, 0, 0, 0, 0, 0};  // Word[3] holds a float (1.0), Word[4] the key count n, Word[5] channels m
  sF32* Values = nullptr;             // n x m
  sF32* Times = nullptr;              // n
  sF32* Extra = nullptr;              // 4 x n
  sFxSetPart* Chain = nullptr;

  sFxSetPart();
  ~sFxSetPart();
  sFxSetPart(const sFxSetPart&) = delete;
  sFxSetPart& operator=(const sFxSetPart&) = delete;
  sInt Keys() const { return sInt(Word[4]); }
  sInt Channels() const { return sInt(Word[5]); }
  sBool Read(sStream& s);
  void Write(sStream& s) const;
};

struct sFxSetRecord {
  sF32 Lead[3] = {-1.0f, -1.0f, -1.0f};
  sU32 Id = 0;
  sU32 Word = 0;
  sFxSetPart* Tracks[8] = {};
  sF32 Value = 1.0f;

  sFxSetRecord() = default;
  ~sFxSetRecord();
  sFxSetRecord(const sFxSetRecord&) = delete;
  sFxSetRecord& operator=(const sFxSetRecord&) = delete;
  void FreeTracks();
  sBool Read(sStream& s);
  void Write(sStream& s) const;
};

struct sFxSetWord4 {
  sU32 A = 0;
  sF32 B = 0.0f, C = 0.0f;
  sU32 D = 0;
};

constexpr sU32 sCID_FXST = sMakeId("FXST");

class sFxSet : public sObject {
 public:
  sFxSet();
  ~sFxSet() override;
  sU32 GetClassId() const override { return sCID_FXST; }
  sObject* New() const override { return new sFxSet; }
  sBool Read(sStream& s) override;
  sBool Write(sStream& s) override;

  // The record count of table A's entry with the id and its first record (0 and null when absent).
  sInt Find(sU32 id, sBillboardVertex** data) const;

  // Table A: billboard records, and the file's form of them (written back by Write).
  sBillboardVertex* A = nullptr;
  sFxSetSpawn* ASource = nullptr;
  sInt ACount = 0;
  sFxSetIndex* AIndex = nullptr;
  sInt AIndexCount = 0;
  sMatrix* B = nullptr;
  sInt BCount = 0;
  sFxSetIndex* BIndex = nullptr;
  sInt BIndexCount = 0;
  sFxSetRecord* C = nullptr;
  sInt CCount = 0;
  sFxSetIndex* CIndex = nullptr;
  sInt CIndexCount = 0;
  sFxSetWord4* D = nullptr;
  sInt DCount = 0;
  sFxSetIndex* DIndex = nullptr;
  sInt DIndexCount = 0;

 private:
  void FreeAll();
};

// ---- the effect manager ----


class sBillboardSet;
class sFxMan;
class sBonePainter;
class sSpriteHandler;
class sUniPainter;

// Base of every effect: the manager calls only active, enabled effects.
class sFx {
 public:
  sFx() = default;
  virtual ~sFx() = default;
  virtual sBool Init() { return false; }
  virtual void Draw() {}
  virtual void Draw2() {}
  virtual void Draw3() {}
  virtual void Spare5() {}
  virtual void FrameUpdate() {}
  virtual void Tick(sInt) {}
  virtual void Spare8() {}
  virtual void OnKey(sU32) {}
  virtual void Reload() {}

  sFx* Next = nullptr;
  sBool Active = false;
  sInt Group = -1;
  sFxMan* Manager = nullptr;
  sBool Enabled = true;
};

struct sWindState {
  sInt Kind = 0;
  sF32 Gust = 0.0f;
  sF32 Direction = 0.0f;  // radians
  sF32 Strength = 0.0f;
  sVec3 Vec = {0, 0, 0};
  sVec3 Accum = {0, 0, 0};
  sVec3 PrevVec = {0, 0, 0};
  sVec3 VecChange = {0, 0, 0};
  sF32 Speed = 0.0f;
  sF32 PrevSpeed = 0.0f;
  sF32 SpeedChange = 0.0f;
  sInt Time = 0;
};

// One mesh-cache entry: a part table's chain or a bone painter's part.
struct sFxMeshEntry {
  sPartTable* Table = nullptr;
  sBonePainter* Painter = nullptr;
  sU32 Id = 0;
  sInt PainterIndex = -1;
  sInt Word4 = -1, Word5 = -1;
  sPart* Chain = nullptr;
  void* Buffers[2] = {nullptr, nullptr};
};

class sFxMan {
 public:
  static constexpr sInt SetMax = 16, NameMax = 48, MeshMax = 256;

  sFxMan();
  ~sFxMan();
  sFxMan(const sFxMan&) = delete;
  sFxMan& operator=(const sFxMan&) = delete;

  void LoadSet(const sChar* name, sBool optional);
  sPartTable* LoadUSTP(const sChar* name);
  sBonePainter* LoadUBOP(const sChar* name);
  void LoadSprites(const sChar* name);
  void LoadSprites2(const sChar* name);
  void AddEffect(sFx* effect, sInt group);
  void AddEffectAll(sFx* effect) { AddEffect(effect, -1); }
  void SetWind(sF32 direction, sF32 power, sF32 blast, sInt kind);
  void Init();

  void Tick(sInt step);
  void UpdateWind(sInt step);
  sBool UpdateSpriteIndex();
  void OnKey(sU32 key);
  void SetCamera(const sViewParams& record);
  void SetCameraRecord(const sViewParams* record);
  sViewParams* CameraRecord() { return &Work; }
  void Draw(sInt group);
  void Draw2(sInt group);
  void Draw3();
  // A billboard set whose cells this frame's Draw rendered; its levels are built once every effect has drawn.
  void QueueLevels(sBillboardSet* set);

  // Kind: 0 set, 1 part table, 2 bone painter; a name recorded for another kind is not found.
  sBool FindName(const sChar* name, sInt kind, sInt* slot) const;
  sInt FindInSets(sU32 id, sBillboardVertex** data) const;
  sInt FindMeshSlot(sU32 id);
  const sFxMeshEntry& MeshEntry(sInt slot) const;
  sU8* FindSprite(sU32 k1, sU32 k2, sU8 byte, sU8 value) const;
  void LoadSpriteIndex();
  sObject* FindMaterial(sU32 id);

  sViewParams Base, Work;
  sView View;
  sFx* Effects = nullptr;
  sFxSet* Sets[SetMax] = {};
  sInt SetCount = 0;
  sPartTable* Tables[SetMax] = {};
  sInt TableCount = 0;
  sBonePainter* Painters[SetMax] = {};
  sInt PainterCount = 0;
  struct Name {
    sChar* Text = nullptr;
    sInt Kind = 0;
    sInt Slot = 0;
  } Names[NameMax];
  sInt NameCount = 0;
  sFxMeshEntry Meshes[MeshMax];
  sInt MeshCount = 1;
  sChar IndexName[256] = {};
  sU8* IndexFile = nullptr;
  sInt IndexSize = 0;
  sInt IndexCount = 0;
  const sU8* IndexEntries = nullptr;
  sF32 One = 1.0f;
  sUniPainter* Registry = nullptr;
  sWindState Wind;
  static constexpr sInt LevelQueueMax = 8;
  sBillboardSet* LevelQueue[LevelQueueMax] = {};
  sInt LevelQueueCount = 0;
  sBool DrawingEffects = false;
  sSpriteHandler* Sprites = nullptr;
  sSpriteHandler* Sprites2 = nullptr;
  sF32 BaseDirection = 0.0f, Power = 0.0f, Blast = 0.0f;
  sBool ReloadIndex = false;

 private:
  void AddName(const sChar* name, sInt kind, sInt slot);
  void ResetWind();
  void RebuildView();
  void SetupSprites();
};

// The manager's sprite-index hook counts its calls here.
extern sInt sFxIndexCalls;

// ---- the base library's effects ----

class sAnimationScript;
struct sAnimCursor;

struct sSnowParticle {
  sU32 Zero = 0;
  sInt Life = 0;  // steps; 0: free
  sVec3 Pos = {0, 0, 0};
  sVec3 Vel = {0, 0, 0};
  sF32 Size = 0.0f;
  sF32 Growth = 0.0f;
  sF32 Spin = 0.0f;
  sF32 SpinRate = 0.0f;
  sU32 Color = 0xFF7F7F7F;
  sF32 Gravity = 0.0001f;
  sF32 Damping = 0.995f;
  sF32 Coupling = 0.0002f;
};

class sFxTrees;

// A tree mesh part kept for swaying: the source vertices outlive the part table's static buffers.
struct sFxTreePart {
  sInt Mesh = 0;  // 0-3
  GSMultiMtrl* Material = nullptr;
  sInt VertexCount = 0, IndexCount = 0;
  sF32* Verts = nullptr;  // 8 words a vertex: position, relit colour, u, v, bend h, flutter a
  sU16* Indices = nullptr;
};

// Snow blown off the ground near the camera when the wind is strong.
class sFxSnowCloud : public sFx {
 public:
  sFxSnowCloud(sInt count, sFxTrees* trees);
  ~sFxSnowCloud() override;
  sBool Init() override;
  void Tick(sInt step) override;
  void Draw2() override;

  sGeometry* Geometry = nullptr;
  sObject* Material = nullptr;
  sSnowParticle* Particles = nullptr;
  sInt Count = 0;
  sInt NextSpawn = 0;
};

// The forest: billboards whose texture is rendered every frame from four swayed tree meshes.
class sFxTrees : public sFx {
 public:
  explicit sFxTrees(const sLightSet* light);
  ~sFxTrees() override;
  sBool Init() override;
  void Draw() override;
  void Draw2() override;

  // Recolours and resizes the instances (Init's first step).
  void Recolour();
  // The sway of one vertex of tree variant i (h bend factor, a flutter amplitude) at wind w, strength s and
  // time counter t.
  static sVec3 Sway(const sVec3& p, sF32 h, sF32 a, const sVec3& w, sF32 s, sInt t, sInt variant);
  // A vertex colour lit by a light set (ambient plus the directional lights on the normal).
  static sU32 Relight(sU32 colour, const sVec3& normal, const sLightSet& light);
  // The draw-list callback of one swayed part: wind, strength and time in the record's second matrix,
  // triangles emitted far to near through 64 depth buckets.
  static void SwayCallback(sDrawRecord* record);
  void Outline(const sViewParams& camera, const sVec3& wind, sF32 strength) const;

  sU32 spawnId = 256;
  sU32 meshIdBase = 0xF0100;
  sInt snowKind = 1;
  sInt textureDetail = 0;
  sInt keepFraction = 0x10000;
  sInt colourMode = 1;
  sU32 blendColourA = 0xFF000000;
  sU32 blendColourB = 0xFFFFFFFF;
  sF32 sizeBase = 8.0f;
  sF32 sizeSpread = 6.0f;
  sU32 lightSelection = 0x80000001;
  sF32 Distance = 3072.0f;
  sInt TextureParam = 20;
  sInt TextureFlag = 1;
  sInt lightFromIndex = 0;
  sLightSet Light;
  sBool Sway_ = false;
  sInt Redraw = 1;
  const sMatrix* Placement = nullptr;
  const sVec3* Offsets = nullptr;

  sInt InstanceCount = 0;
  sBillboardVertex* Instances = nullptr;
  sBillboardSet* Billboards = nullptr;
  sInt MeshSlot[4] = {0, 0, 0, 0};
  sVec3 BoxMin[4], BoxMax[4];
  sGeometry* SwayGeometry = nullptr;
  sF32 Margin[2] = {0.0f, 0.0f};
  static constexpr sInt SwayPartMax = 16;
  sFxTreePart SwayParts[SwayPartMax];
  sInt SwayPartCount = 0;

 private:
  void KeepSwayParts(sInt mesh, const sFxMeshEntry& e);
  void FreeSwayParts();
};

// Thinning of the instances: random ones are replaced by the last until (keep x count) >> 16 remain.
sInt sThinInstances(sBillboardVertex* items, sInt count, sInt keep);
// A size float whose low 8 bits keep those of the old size (they carry per-instance data).
sF32 sKeepLowBits(sF32 size, sF32 old);

#include "base/fx/audience.hpp"
