// Scene content: the static part table, effect sets, the effect manager with its wind, and the base library's
// effects (snow cloud, trees, audience).
#pragma once

#include "base/_math.hpp"
#include "base/_object.hpp"

class GSMultiMtrl;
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
