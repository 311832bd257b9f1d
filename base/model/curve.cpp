// Animation curves of the nine transform channels, light nodes and ambient nodes.
#include "base/_model.hpp"

// ---- curves ----

namespace {
const sChar* const kChannelNames[9] = {"scale x",  "scale y",  "scale z",     "rotate x",    "rotate y",
                                       "rotate z", "translate x", "translate y", "translate z"};
}

sFCurve::sFCurve() { Reset(); }
sFCurve::~sFCurve() { delete[] Keys; }

void sFCurve::Reset() {
  delete[] Keys;
  Keys = nullptr;
  Kind = 1;
  Channel = 0;
  KeyCount = 0;
  Word = 40;
}

sU32 sFCurve::GetClassId() const { return sCID_FC3D; }
sObject* sFCurve::New() const { return new sFCurve; }

sInt sFCurve::KeySize() const {
  // Kind 1 holds two floats per key with the value second, kind 2 the value alone.
  sVERIFY(Kind == 1 || Kind == 2);
  return Kind == 1 ? 2 : 1;
}

void sFCurve::Copy(sObject* source) {
  sFCurve* o = dynamic_cast<sFCurve*>(source);
  if (!o || o == this) return;
  // The old array is reused only when count and kind both match, since together they fix its
  // length. Kind is still the old one here, hence the source's KeySize for the allocation.
  if (!(Keys && o->KeyCount == KeyCount && o->Kind == Kind)) {
    delete[] Keys;
    Keys = o->KeyCount > 0 ? new sF32[o->KeyCount * o->KeySize()] : nullptr;
  }
  Kind = o->Kind;
  Channel = o->Channel;
  KeyCount = o->KeyCount;
  for (sInt i = 0; i < KeyCount * KeySize(); i++) Keys[i] = o->Keys[i];
}

sBool sFCurve::Read(sStream& s) {
  // Resetting first means that a header refused below leaves an empty default curve.
  Reset();
  sU32 version = s.ReadU32();
  if (s.Failed() || version < 1 || version > 3) return false;
  sU32 kind = s.ReadU32();
  sU32 channel = s.ReadU32();
  sU32 count = s.ReadU32();
  sU32 word = s.ReadU32();
  s.Skip(3 * 4);
  // Version 1 always holds pairs; later versions say by their kind.
  if (version >= 2 && kind != 1 && kind != 2) return false;
  sInt size = (version == 1 || kind == 1) ? 2 : 1;
  // The count is bounded while still unsigned, before it is cast and multiplied, and the data must
  // be present before memory is allocated for it.
  if (s.Failed() || count > sU32(sFCURVE_MAXKEYS) || !s.Has(sInt(count) * size * 4)) return false;
  Kind = version == 1 ? 1 : sInt(kind);
  Channel = sInt(channel);
  KeyCount = sInt(count);
  // Versions 1 and 2 ignore the stored word and keep the default from Reset.
  if (version == 3) Word = word;
  Keys = KeyCount > 0 ? new sF32[KeyCount * size] : nullptr;
  for (sInt i = 0; i < KeyCount * size; i++) Keys[i] = s.ReadF32();
  // Old keys are scaled once on loading: a first float of 25 becomes 1.0, and on the rotate
  // channels 3 to 5 a value of 180 degrees becomes about 3.14159 radians.
  if (version == 1) {
    for (sInt i = 0; i < KeyCount; i++) {
      Keys[2 * i] *= 0.04f;
      if (Channel >= 3 && Channel <= 5) Keys[2 * i + 1] *= 0.017453292519444445f;
    }
  }
  return s.Ok();
}

sBool sFCurve::Write(sStream& s) {
  // The keys in memory are already converted, so they go out as version 3, which Read does not
  // scale again.
  s.WriteU32(3);
  s.WriteU32(sU32(Kind));
  s.WriteU32(sU32(Channel));
  s.WriteU32(sU32(KeyCount));
  s.WriteU32(Word);
  for (sInt i = 0; i < 3; i++) s.WriteU32(0);
  for (sInt i = 0; i < KeyCount * KeySize(); i++) s.WriteF32(Keys[i]);
  return true;
}

// Read accepts any channel number, so callers must be ready for null outside 0 to 8.
const sChar* sFCurve::GetName() const { return Channel >= 0 && Channel < 9 ? kChannelNames[Channel] : nullptr; }

sBool sFCurve::IsConstant() const {
  // No key or a single key cannot vary. Beyond that the comparison is exact, so the smallest
  // difference makes the curve animated.
  if (KeyCount < 2) return true;
  if (Kind == 1) {
    for (sInt i = 1; i < KeyCount; i++)
      if (Keys[2 * i + 1] != Keys[1]) return false;
    return true;
  }
  if (Kind == 2) {
    for (sInt i = 1; i < KeyCount; i++)
      if (Keys[i] != Keys[0]) return false;
    return true;
  }
  return false;
}

// ---- light data ----

sLightData::~sLightData() { delete Record; }

void sLightData::SetRecord(const sLightRecord* record) {
  if (!record) {
    delete Record;
    Record = nullptr;
    return;
  }
  // An existing record is overwritten in place, so pointers to it stay valid until it is cleared
  // with null.
  if (!Record) Record = new sLightRecord;
  *Record = *record;
}

sBool sLightData::Read(sStream& s) {
  // The version is checked by the light node before it hands the record here.
  sVERIFY(s.ReadU32() == 1);
  sU32 present = s.ReadU32();
  if (s.Failed() || present > 1) return false;
  if (present) {
    // Reading into a local copy leaves the current record untouched when the data is bad.
    sLightRecord r = {};
    if (s.PeekU32() != 1 || !r.Read(s)) return false;
    SetRecord(&r);
  }
  return s.Ok();
}

sBool sLightData::Write(sStream& s) {
  s.WriteU32(1);
  s.WriteU32(Record ? 1 : 0);
  if (Record) Record->Write(s);
  return true;
}

// ---- light node ----

sLight::sLight() { Data = new sLightData; }

sLight::~sLight() { SafeRelease(Data); }

void sLight::Reset() {
  sModel::Reset();
  // A light can be without data from here on, as it also is after Read; Write stores a 0 for that
  // case.
  SafeRelease(Data);
}

sU32 sLight::GetClassId() const { return sCID_MLIG; }
sObject* sLight::New() const { return new sLight; }
sU32 sLight::GetLayerMask() { return 0x80000000u; }

sBool sLight::Read(sStream& s) {
  if (s.ReadU32() != 1 || s.Failed()) return false;
  s.ReadU32();
  if (!ReadNode(s)) return false;
  SafeRelease(Data);
  // The word is only peeked at because it serves twice: 0 means no light data, while 1 is already
  // the version word that sLightData::Read consumes itself.
  sU32 next = s.PeekU32();
  if (next == 0) {
    s.ReadU32();
    return s.Ok();
  }
  // Light data: read, then given up, as a loaded light holds none.
  if (next != 1) return false;
  sLightData* data = new sLightData;
  sBool ok = data->Read(s);
  data->Release();
  return ok && s.Ok();
}

sBool sLight::Write(sStream& s) {
  s.WriteU32(1);
  s.WriteU32(0);
  // This must come before WriteNode and stays in force afterwards, so writing changes the node.
  TransB.Kind = sTransform::VECTORS;
  WriteNode(s);
  if (Data)
    Data->Write(s);
  else
    s.WriteU32(0);
  return true;
}

// ---- ambient node ----

sU32 sAmbient::GetClassId() const { return sCID_MAMB; }
sObject* sAmbient::New() const { return new sAmbient; }

sBool sAmbient::Read(sStream& s) {
  if (s.ReadU32() != 1 || s.Failed()) return false;
  Color.r = s.ReadF32();
  Color.g = s.ReadF32();
  Color.b = s.ReadF32();
  Color.a = s.ReadF32();
  // The closing marker shows that the fields were read in step. On failure the colour has already
  // been overwritten.
  return s.ReadU32() == EndMarker && s.Ok();
}

sBool sAmbient::Write(sStream& s) {
  s.WriteU32(1);
  s.WriteF32(Color.r);
  s.WriteF32(Color.g);
  s.WriteF32(Color.b);
  s.WriteF32(Color.a);
  s.WriteU32(EndMarker);
  return true;
}
