// Key sets: lists of keyed positions, plain or as billboard vertices.
#include "base/_util.hpp"

// Loads and saves lists of keyed positions. Both track classes begin with ReadHead, which checks
// the key count before an array is allocated; the plain track keeps each record as it is and can
// write it back, while the sprite track turns it into a billboard vertex. The key set chooses the
// class from PlainTracks, so that flag must be set before Read.
sKeyTrack::~sKeyTrack() { delete[] Keys; }

sBool sKeyTrackBase::ReadHead(sStream& s) {
  KeyCount = 0;
  Word = 0;
  s.ReadU32();
  sU32 count = s.ReadU32();
  // A key takes 24 bytes, so 10 keys need 240. The limit is tested before the multiplication, and
  // a refused head leaves KeyCount at 0, matching the null Keys of the callers.
  if (s.Failed() || count > sU32(sKEYTRACK_MAXKEYS) || !s.Has(sInt(count) * 24)) return false;
  KeyCount = sInt(count);
  return true;
}

sBool sKeyTrack::Read(sStream& s) {
  delete[] Keys;
  Keys = nullptr;
  if (!ReadHead(s)) return false;
  Keys = KeyCount ? new sTrackKey[KeyCount]() : nullptr;
  for (sInt i = 0; i < KeyCount; i++) {
    Keys[i].Pos.Read(s);
    Keys[i].A = s.ReadF32();
    Keys[i].Word = s.ReadU32();
    Keys[i].B = s.ReadF32();
  }
  return s.Ok();
}

sBool sKeyTrack::Write(sStream& s) {
  s.WriteU32(1);
  s.WriteU32(sU32(KeyCount));
  for (sInt i = 0; i < KeyCount; i++) {
    Keys[i].Pos.Write(s);
    s.WriteF32(Keys[i].A);
    s.WriteU32(Keys[i].Word);
    s.WriteF32(Keys[i].B);
  }
  return true;
}

sSpriteKeyTrack::~sSpriteKeyTrack() { delete[] Keys; }

sBool sSpriteKeyTrack::Read(sStream& s) {
  delete[] Keys;
  Keys = nullptr;
  if (!ReadHead(s)) return false;
  Keys = KeyCount ? new sBillboardVertex[KeyCount]() : nullptr;
  for (sInt i = 0; i < KeyCount; i++) {
    sVec3 pos;
    pos.Read(s);
    sF32 size = s.ReadF32();
    sU32 color = s.ReadU32();
    sU32 corner = s.ReadU32();
    if (corner > 7) return false;
    Keys[i].SetCorner(pos, size, color, sInt(corner));
  }
  return s.Ok();
}

sBool sSpriteKeyTrack::Write(sStream&) {
  sVERIFY(false);
  return false;
}

sKeySet::sKeySet() { Tracks = new sList; }

sKeySet::~sKeySet() { SafeRelease(Tracks); }

sU32 sKeySet::GetClassId() const { return sCID_FXCT; }
sObject* sKeySet::New() const { return new sKeySet; }
void sKeySet::Copy(sObject*) { sVERIFY(false); }

sBool sKeySet::Read(sStream& s) {
  Tracks->Clear();
  s.ReadU32();
  sU32 count = s.ReadU32();
  // A track takes at least 16 bytes, its type, its id and a two-word head, so 100 bytes left allow
  // 6 tracks at most.
  if (s.Failed() || count > sU32(s.Left() / 16)) return false;
  sBool ok = true;
  for (sU32 i = 0; i < count && ok; i++) {
    sU32 type = s.ReadU32();
    sU32 id = s.ReadU32();
    if (s.Failed() || type != 0) return false;
    sKeyTrackBase* track = PlainTracks ? static_cast<sKeyTrackBase*>(new sKeyTrack) : new sSpriteKeyTrack;
    ok = track->Read(s);
    track->Id = id;
    if (ok) Tracks->PushFront(track);
    track->Release();
  }
  return ok && s.Ok();
}

sBool sKeySet::Write(sStream& s) {
  s.WriteU32(1);
  s.WriteU32(sU32(Tracks->Count));
  // Read puts each track at the front, so the list is the reverse of the stream. Going from last
  // to first writes A, B, C again in that order.
  for (sInt i = Tracks->Count - 1; i >= 0; i--) {
    sKeyTrackBase* track = dynamic_cast<sKeyTrackBase*>(Tracks->Items[i]);
    sVERIFY(track && track->TrackType() < 1);
    s.WriteU32(sU32(track->TrackType()));
    s.WriteU32(track->Id);
    if (!track->Write(s)) return false;
  }
  return true;
}
