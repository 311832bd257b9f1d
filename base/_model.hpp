// Model trees: the node sModel ("MO3D") with its transforms, the editable mesh sMesh ("ME3D"), the
// renderer-ready mesh sHwMesh ("HM3D"), animation curves sFCurve ("FC3D"), the light node sLight ("MLIG") and
// the ambient node sAmbient ("MAMB"). Code in base/model/.
#pragma once

#include "base/_math.hpp"
#include "base/_object.hpp"
#include "base/render/view.hpp"

class GSMultiMtrl;
class sGeometry;
struct sDrawRecord;

constexpr sU32 sCID_MO3D = sMakeId("MO3D");
constexpr sU32 sCID_ME3D = sMakeId("ME3D");
constexpr sU32 sCID_HM3D = sMakeId("HM3D");
constexpr sU32 sCID_FC3D = sMakeId("FC3D");
constexpr sU32 sCID_MLIG = sMakeId("MLIG");
constexpr sU32 sCID_MAMB = sMakeId("MAMB");

// ---- transform record ----
struct sTransform {
  enum { NONE = 0, MATRIX = 1, VECTORS = 2, COMPUTED = 3 };

  sVec3 Scale;
  sVec3 Angles;  // radians about x, y and z
  sVec3 Trans;
  sMatrix3 Matrix;
  sInt Kind;

  void Reset();
  // A record of kind 2 gets its matrix from scale and angles and becomes kind 3; others stay as they are.
  void Compute();
  // Version 1 only; kinds above 2 are refused.
  sBool Read(sStream& s);
  void Write(sStream& s) const;
};

// A bone's placement for the mesh draw operations: rotation and position.
struct sRotPos {
  sMatrix3 Rot;
  sVec3 Pos;
};

// ---- model node ----
class sModel : public sName {
 public:
  sModel();
  ~sModel() override;

  sU32 GetClassId() const override;  // "MO3D"
  sObject* New() const override;
  void Copy(sObject* source) override;
  void Register() override;
  sBool Read(sStream& s) override;  // versions 6 and 7
  sBool Write(sStream& s) override; // version 7
  sInt GetFieldCount() const override;
  const sFieldDesc* GetField(sInt index) const override;
  sBool SetField(sInt index, const void* value) override;

  virtual void NumberVertices();                                     // slot 12
  virtual void CopyVertices(sModel* a, sModel* b);                   // slot 13
  virtual void Tick(sF32 factor);                                    // slot 14: scales marked vertices
  virtual void Render(const sMatrix& world, sF32 time, const sMatrix* bones, sU8 byte, sInt layer);  // 15
  virtual void UpdateTransform(const sPaintParams& parent);          // slot 16
  virtual void Translate(sF32 x, sF32 y, sF32 z);                    // slot 17
  virtual void Draw(const sPaintParams& params, sU32 layerMask, const sRotPos* bones);  // slot 18
  virtual void Optimize(sBool keepNumbers, sBool killDegenerate);    // slot 19
  virtual sU32 GetLayerMask();                                       // slot 20
  virtual void GetBounds(sVec3& min, sVec3& max);                    // slot 21
  virtual void Prepare();                                            // slot 22

  void Reset();
  void UpdateBounds();
  void AddChild(sModel* node);  // the list takes a reference
  // Turns every editable mesh below this node into a renderer-ready one (mode 0 automatic, 1 static,
  // 2 dynamic; mark adds fog to the materials).
  void ConvertMeshes(sInt mode, sInt ignored, sBool mark);
  // Child i when it is a model node, else null.
  sModel* Child(sInt i) const;
  sInt ChildCount() const { return Children ? Children->Count : 0; }

  sPaintParams Paint;
  sList* Children = nullptr;
  sList* Bones = nullptr;
  sList* Curves = nullptr;
  sU8 NodeFlags[5] = {};
  sU32 Stored = 0;
  sU32 Further[2] = {};
  sU32 RandomValue = 0;
  sU8* Attached = nullptr;  // attached buffer, owned
  sU32 Words[3] = {};       // bit 31 of Words[1] enables placement
  sInt Constructed = -1;
  sObject* AttachedObject = nullptr;
  sU32 AttachedWord = 0;
  sVec3 BoundsMin = {0, 0, 0}, BoundsMax = {0, 0, 0};
  sF32 FloatA = 0.0f, FloatB = 0.0f;
  sU32 WordAfter = 0;
  sTransform TransA, TransB;
  sInt Last = -1;

 protected:
  sBool ReadNode(sStream& s);   // the "MO3D" record
  void WriteNode(sStream& s);
  void FreeAttached();
};

// ---- editable mesh ----
struct sMeshVertex {
  sVec3 Pos;
  sVec3 Normal;
  sU32 Color;
  sF32 UV[4];  // two coordinate pairs
  sU8 Marker, Marker2;
  sU8 Spare[2];
  sU32 Number;  // vertex number, or the packed tangent after conversion
  sU32 Source;  // source index (optimisation of morph meshes)
  sInt BoneCount;
  sInt Bone[4];
  sF32 Weight[4];
  sU32 Spare2;
};
static_assert(sizeof(sMeshVertex) == 96);

struct sMeshPoly {
  sInt Corner[4];
  sInt Count;  // 3 or 4
  sU32 Word;
  sVec3 Plane;
  sF32 Area;
  sU32 Word2;
};
static_assert(sizeof(sMeshPoly) == 44);

struct sMeshPart {
  GSMultiMtrl* Material;
  sInt FirstVertex, VertexCount;
  sInt FirstPoly, PolyCount;
  sInt Done;
  sU32 Flags;
};

// Limits of records read from files: a larger count is a broken file, not a mesh.
constexpr sInt sMESH_MAXVERTICES = 1 << 20;
constexpr sInt sMESH_MAXPOLYS = 1 << 20;
constexpr sInt sMESH_MAXPARTS = 4096;
constexpr sInt sMESH_MAXMORPH = 1 << 24;  // morph floats
constexpr sInt sMESH_MAXBONES = 4;
constexpr sInt sMESH_PARTVERTICES = 24576;  // optimisation: vertices and indices per new part

class sMesh : public sModel {
 public:
  sMesh();
  ~sMesh() override;

  sU32 GetClassId() const override;  // "ME3D"
  sObject* New() const override;
  void Copy(sObject* source) override;
  void Register() override;
  sBool Read(sStream& s) override;  // versions 2 and 3
  sBool Write(sStream& s) override; // version 3

  void NumberVertices() override;
  void CopyVertices(sModel* a, sModel* b) override;
  void Tick(sF32 factor) override;
  void Translate(sF32 x, sF32 y, sF32 z) override;
  void Draw(const sPaintParams& params, sU32 layerMask, const sRotPos* bones) override;
  void Optimize(sBool keepNumbers, sBool killDegenerate) override;
  sU32 GetLayerMask() override;
  void GetBounds(sVec3& min, sVec3& max) override;
  void Prepare() override;

  void Free();
  void Alloc(sInt vertices, sInt polys, sInt parts);  // zeroed arrays
  // Position of vertex v blended from the morph frames at time t.
  sVec3 MorphPosition(sInt v, sF32 t) const;

  sU32 Runtime[2] = {};
  sInt VertexCount = 0, PolyCount = 0, PartCount = 0;
  sMeshVertex* Vertices = nullptr;
  sMeshPoly* Polys = nullptr;
  sMeshPart* Parts = nullptr;
  sGeometry* Geometry = nullptr;
  sF32* Morph = nullptr;
  sInt MorphFrames = 0;
  sU32 MorphStored = 0;
  sInt MorphStride = 0;

 private:
  void OptimizeMorph();
};

// ---- renderer-ready mesh ----
constexpr sU32 sHMF_BASE = 0x1000006;  // position, normal, colour
constexpr sU32 sHMF_TANGENT = 8;
constexpr sU32 sHMF_SKIN = 16;
constexpr sU32 sHMF_UV1 = 0x100;
constexpr sU32 sHMF_UV2 = 0x200;

struct sHwPart {
  sGeometry* Geometry = nullptr;  // made on first draw
  GSMultiMtrl* Material = nullptr;
  sU32 Format = 0;
  sInt FirstWord = 0;
  sInt VertexSize = 0;  // words
  sInt VertexCount = 0;
  sInt FirstIndex = 0;
  sInt IndexCount = 0;
  sF32* Work = nullptr;  // (size, + 3 with morph data) x vertex count floats
  sInt MorphOffset = 0;  // floats
  sU32 Spare = 0;
};

class sHwMesh : public sModel {
 public:
  sHwMesh();
  ~sHwMesh() override;

  sU32 GetClassId() const override;  // "HM3D"
  sObject* New() const override;
  void Copy(sObject* source) override;  // fatal
  void Register() override;
  sBool Read(sStream& s) override;  // versions 2 and 3
  sBool Write(sStream& s) override; // version 3

  void Render(const sMatrix& world, sF32 time, const sMatrix* bones, sU8 byte, sInt layer) override;
  void Translate(sF32 x, sF32 y, sF32 z) override;
  void Draw(const sPaintParams& params, sU32 layerMask, const sRotPos* bones) override;
  sU32 GetLayerMask() override;
  void GetBounds(sVec3& min, sVec3& max) override;

  void FreeParts();
  void BuildFromMesh(sMesh* mesh, sInt mode, sBool mark);

  sU8 DynamicFlag = 0;
  sU32* VertexWords = nullptr;
  sInt WordCount = 0;
  sU16* Indices = nullptr;
  sInt IndexCount = 0;
  sInt MorphVertices = 0;
  sF32* Morph = nullptr;
  sInt MorphFrames = 0;
  sU32 MorphStored = 0;
  sInt MorphStride = 0;
  sHwPart* Parts = nullptr;
  sInt PartCount = 0;
};

// ---- curves ----
class sFCurve : public sObject {
 public:
  sFCurve();
  ~sFCurve() override;

  sU32 GetClassId() const override;  // "FC3D"
  sObject* New() const override;
  void Copy(sObject* source) override;
  sBool Read(sStream& s) override;  // versions 1-3
  sBool Write(sStream& s) override; // version 3
  const sChar* GetName() const override;  // the channel's name

  void Reset();
  sInt KeySize() const;  // 2 for kind 1, 1 for kind 2; fatal otherwise
  sBool IsConstant() const;

  sInt Kind = 1;     // 1 (time, value) keys, 2 value keys
  sInt Channel = 0;  // 0-8: the nine vector floats of a transform record
  sInt KeyCount = 0;
  sU32 Word = 40;
  sF32* Keys = nullptr;
};

constexpr sInt sFCURVE_MAXKEYS = 1 << 20;

// ---- lights ----
class sLightData : public sObject {
 public:
  sLightData() = default;
  ~sLightData() override;
  sBool Read(sStream& s) override;
  sBool Write(sStream& s) override;
  void SetRecord(const sLightRecord* record);  // copies; null frees

  sLightRecord* Record = nullptr;
  sInt Words[2] = {-1, -1};
};

class sLight : public sModel {
 public:
  sLight();
  ~sLight() override;

  sU32 GetClassId() const override;  // "MLIG"
  sObject* New() const override;
  sBool Read(sStream& s) override;
  sBool Write(sStream& s) override;
  sU32 GetLayerMask() override;  // 0x80000000
  void UpdateTransform(const sPaintParams&) override {}
  void Translate(sF32, sF32, sF32) override {}
  void Draw(const sPaintParams&, sU32, const sRotPos*) override {}

  void Reset();

  sLightData* Data = nullptr;
  sInt Word = -1;
};

class sAmbient : public sModel {
 public:
  static constexpr sU32 EndMarker = 0xABCABCFF;

  sU32 GetClassId() const override;  // "MAMB"
  sObject* New() const override;
  sBool Read(sStream& s) override;
  sBool Write(sStream& s) override;
  sU32 GetLayerMask() override { return 1; }
  void UpdateTransform(const sPaintParams&) override {}
  void Translate(sF32, sF32, sF32) override {}
  void Draw(const sPaintParams&, sU32, const sRotPos*) override {}

  sColor Color = {0.0f, 0.0f, 0.0f, 1.0f};
};
