// The bone painter ("UBOP"): a skinned model of parts weighted to up to four bones each, a skeleton, and one
// looping animation kept as packed 16-bit channel streams. Record and skeleton in record.cpp, the animation
// coding and evaluation in animation.cpp, skinning and drawing in skin.cpp.
#pragma once

#include "base/_math.hpp"
#include "base/_object.hpp"

class GSMultiMtrl;
class sGeometry;
struct sView;
struct sDrawRecord;

constexpr sU32 sCID_UBOP = sMakeId("UBOP");
constexpr sU32 sBONEPAINTER_VERSION = 8;
constexpr sU8 sBONE_NONE = 0xFF;       // ends a vertex's bone list
constexpr sU32 sBONE_SKINFORMAT = 0x1000102;  // skinned vertex: position, normal, one coordinate set

// Source vertex, 48 bytes as stored.
struct sBoneVertex {
  sF32 Pos[3];
  sF32 Normal[3];
  sU8 Bone[4];    // sBONE_NONE ends the list early
  sU8 Weight[4];  // 0..255
  sU32 Word0;     // not used by skinning
  sF32 U, V;
  sU32 Word1;     // not used by skinning
};
static_assert(sizeof(sBoneVertex) == 48);

// Skinned vertex (sBONE_SKINFORMAT), 32 bytes.
struct sSkinVertex {
  sF32 Pos[3];
  sF32 Normal[3];
  sF32 U, V;
};
static_assert(sizeof(sSkinVertex) == 32);

struct sBonePart {
  GSMultiMtrl* Material = nullptr;
  sGeometry* Geometry = nullptr;  // created when the part is read
  sInt VertexCount = 0;
  sInt IndexCount = 0;
  sBoneVertex* Vertices = nullptr;
  sU16* Indices = nullptr;        // rounded up to an even count
  sU32 NameID = 0;
  sU32 GeoFlags = 0;              // copied into the geometry's stored word
  GSMultiMtrl* Material2 = nullptr;
};

struct sBone {
  sInt RotChannel = -1;               // first of four quaternion channels
  sInt PosChannel[3] = {-1, -1, -1};  // x, y, z
  sMatrix InvBind;                    // model space into the bone's space
  sQuat Rot = {0, 0, 0, 1};           // bind rotation, then the animated one
  sF32 Pos[4] = {0, 0, 0, 1};         // bind position, then the animated one
  sInt Parent = -1;                   // below the bone's own index; -1 for a root
  sInt Mode = 0;                      // 0 for the first bone
  sInt AttachIndex = -1;              // entry of the caller's matrix array, -1 none
  sInt AttachMode = 0;                // 1: L x M, 2: M x L, else M alone
  sU32 NameId = 0;
};

// One geometry per part, skinned once and drawn as often as needed.
struct sBonePose {
  sGeometry** Geometry = nullptr;  // null for the parts the filter leaves out
  sInt PartCount = 0;
  sU32 Filter = 0;                 // NameID, 0 every part
  sU8 Flag = 0;                    // kept for the owner

  ~sBonePose();
};

class sBonePainter : public sObject {
 public:
  sBonePainter();
  ~sBonePainter() override;

  sU32 GetClassId() const override { return sCID_UBOP; }
  sObject* New() const override { return new sBonePainter; }
  void Copy(sObject* source) override;
  void Register() override;
  sBool Read(sStream& s) override;
  sBool Write(sStream& s) override;

  // ---- skeleton ----
  sInt FindBone(sU32 nameId) const;
  sBool HasPart(sU32 nameId) const;
  void GetBoneMatrix(sInt i, sMatrix& out) const;
  // The entry of the caller's matrix array that replaces or combines with a bone's local matrix (-1 none).
  void SetAttach(sInt bone, sInt index, sInt mode = 0);
  void Prepare();

  // ---- animation ----
  // Channel coding of quantised values (QuantValues, F x C): references, frame streams, the verification
  // pass. Frees the quantised values.
  void BuildChannelRefs();
  void CompressAnimation();
  void DecodeFrame(sInt frame, sS16* out) const;
  void EvalAnimation(sInt t, sF32 posScale, sInt secondTime, const sMatrix* matrices);
  // Takes quantised channel values (F x C, frame by frame; copied) and a translation scale, and codes them.
  void SetAnimation(sInt frames, sInt channels, const sS16* values, sF32 transScale);

  // ---- skinning and drawing ----
  sBool Render(sView* view, sU32 filter, sBool cull, GSMultiMtrl* material, sInt priority);
  static void RenderCallback(sDrawRecord* record);
  void SkinRecord(sDrawRecord* record);
  void SkinPart(sGeometry* geo, const sBonePart& part, const sMatrix* skin, sBool draw) const;
  sBonePose* CreatePose(sU32 filter, sU8 flag);
  void InitPose(sBonePose* pose, sU32 filter, sU8 flag);
  void ApplyPose(sBonePose* pose, sU32 word);
  sBool Update(sBonePose* pose, sView* view, sU32 filter, sBool cull, sInt priority, GSMultiMtrl* material);
  void BlendPart(sU32 nameId, const sF32* a, const sF32* b, sF32 f);

  sF32 PosScale = 1.0f;
  sInt PrepareFlag = 1;
  sBonePart* Parts = nullptr;
  sBone* Bones = nullptr;
  sMatrix* SkinMatrices = nullptr;
  sMatrix* WorldMatrices = nullptr;
  sMatrix* SharedBlock = nullptr;  // matrix block of the current frame's records
  sS16* QuantValues = nullptr;     // only while an old record is converted
  sInt ChannelCount = 0;
  sF32 TransScale = 0.0f;
  sU16** Streams = nullptr;        // one per frame: length word, then the codes
  sS16* RefHit = nullptr;          // most frequent value per channel
  sS16* RefWin32 = nullptr;        // start of the densest 32-value window
  sS16* RefWin1024 = nullptr;      // start of the densest 1024-value window
  sS16* DecodeA = nullptr;
  sS16* DecodeB = nullptr;
  sU32 LightSel = 0xFFFFFFFF;
  sInt PartCount = 0, BoneCount = 0, FrameCount = 0;
  sU8 Priority = 0;
  sVec3 BoxMin = {-2.0f, -1.0f, -2.0f};
  sU32 BoxFlags = 0;
  sU32 BoxWord = 0;
  sVec3 BoxMax = {2.0f, 3.0f, 2.0f};

 private:
  sBool ReadRecord(sStream& s);
  sBool QueueParts(sView* view, sU32 filter, sBool cull, GSMultiMtrl* material, sInt priority, sBonePose* pose);
  void FreeAnimation();
  void FreeParts();
  void AllocMatrices();
  void AllocDecode();
  void CopyAnimation(const sBonePainter& o);
  // The animation part of a record, by version; all convert to the coded form.
  sBool ReadRawFloats(sStream& s, sInt version, sInt rawChannels, sInt countWord, const struct sOldBone* old);
  sBool ReadPackedV6(sStream& s, sInt quats, sInt trans);
  sBool ReadStreams(sStream& s, sInt channels);
  void WriteStreams(sStream& s) const;
  void QuantizeAnimation(const sF32* data, sBool frameMajor, const struct sOldBone* old, sInt rawChannels,
                         sInt countWord);
};
