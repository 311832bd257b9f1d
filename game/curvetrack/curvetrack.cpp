/*
 * Reads chained Bezier curves and camera flights from a stream and evaluates them at a time
 * fraction. A track turns time into a segment number plus eased progress, and the cubic at that
 * spot gives the channel values. Evaluation writes nothing when it finds no matching segment or
 * timing piece, so callers preset their buffers with the fallback. For a flight, Read comes first,
 * then Update turns time into warped times, which GetTransform uses to sample position, rotation
 * and target.
 */
#include "game/curvetrack.hpp"

namespace {

sF32 Bezier(sF32 u, sF32 p0, sF32 p1, sF32 p2, sF32 p3) {
  sF32 v = 1.0f - u;
  return v * v * v * p0 + 3.0f * u * v * v * p1 + 3.0f * u * u * v * p2 + u * u * u * p3;
}

// NaN passes through; Eval then matches no timing piece and EvalSegment rejects it, so out stays
// untouched.
sF32 Clamp01(sF32 t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

// Reads n floats into a new array; null when n is 0 or the stream is too short.
sF32* ReadFloats(sStream& s, sU64 n) {
  if (n == 0) return nullptr;
  // Checked before allocating, and by division, so a corrupt count can neither overflow nor
  // request a huge array.
  if (n > sU64(s.Left()) / 4) {
    s.Fail();
    return nullptr;
  }
  sF32* a = new sF32[n];
  for (sU64 i = 0; i < n; i++) a[i] = s.ReadF32();
  return a;
}

}  // namespace

void sCurveTrack::Free() {
  delete[] Values;
  delete[] Times;
  delete[] Easing;
  Values = Times = Easing = nullptr;
}

sBool sCurveTrack::Read(sStream& s) {
  Free();
  sU32 version = s.ReadU32();
  Kind = s.ReadU32();
  Channels = s.ReadU32();
  Length = s.ReadF32();
  Count = s.ReadU32();
  Width = s.ReadU32();
  if (s.Ok() && Channels <= MAX_CHANNELS) {
    Values = ReadFloats(s, sU64(Count) * Width);
    Times = ReadFloats(s, Count);
    if (version >= 2) {
      Easing = ReadFloats(s, sU64(Count) * 4);
    } else if (Count && s.Ok()) {
      Easing = new sF32[sU64(Count) * 4]();
    }
  } else {
    s.Fail();
  }
  if (s.Failed()) {
    Free();
    Count = Width = Channels = 0;
    return false;
  }
  return true;
}

// A value the stream did not store (channel count above the stored width) reads as 0.
sF32 sCurveTrack::Value(sU32 point, sU32 channel) const {
  sU64 i = sU64(point) * Channels + channel;
  return Values && i < sU64(Count) * Width ? Values[i] : 0.0f;
}

void sCurveTrack::EvalSegment(sF32* out, sF32 s) const {
  sInt segs = Segments();
  if (!(s > -1.0f && s < sF32(segs) + 1.0f)) return;  // also NaN
  sInt i = sInt(s);
  sF32 u = s - sF32(i);
  // A whole number means the end of the segment before: with two segments, s = 2.0 becomes segment
  // 1 at u = 1, so the track's last point is reachable.
  if (i != 0 && u < 1e-8f) {
    i -= 1;
    u = 1.0f;
  }
  if (i < 0 || i >= segs) return;
  sU32 p = sU32(i) * 4;
  for (sU32 c = 0; c < Channels; c++)
    out[c] = Bezier(u, Value(p, c), Value(p + 1, c), Value(p + 2, c), Value(p + 3, c));
}

// Here k is a row of Easing, four per segment, not one of the track's Channels.
sF32 sCurveTrack::EvalChannel(sInt k, sF32 f) const {
  if (f < 0.0f || f > 1.0f || !Easing || k < 0 || sU32(k) >= Count) return 0.0f;
  const sF32* e = Easing + sU64(k) * 4;
  return Bezier(f, e[0], e[1], e[2], e[3]);
}

void sCurveTrack::Eval(sF32* out, sF32 t) const {
  sInt segs = Segments();
  if (segs == 0 || !Times) return;
  sF32 u = Clamp01(t) * Length;
  sInt i = 0;
  // With Length 3 and durations 1 and 2, t = 0.5 gives u = 1.5, which lands 0.5 into segment 1.
  while (i < segs && Times[4 * i + 3] < u) {
    u -= Times[4 * i + 3];
    i++;
  }
  if (i == segs) {
    i = segs - 1;
    u = Times[4 * i + 3];
  }
  const sF32* T = Times + 4 * i;
  // Searching from the last piece lets the later one win on a shared breakpoint. For T = 0, 0.2,
  // 0.8, 2 and u = 0.5, j is 1 and f is 0.5.
  sInt j = 2;
  while (j >= 0 && !(T[j] <= u && u <= T[j + 1])) j--;
  if (j < 0) return;
  sF32 span = T[j + 1] - T[j];
  sF32 f = span >= 0.001f ? (u - T[j]) / span : 0.0f;
  EvalSegment(out, sF32(i) + EvalChannel(4 * i + j, f));
}

// Spreads t evenly over the segments, ignoring Times and Easing: 8 points at t = 0.75 give s =
// 1.5.
void sCurveTrack::EvalClamped(sF32* out, sF32 t) const { EvalSegment(out, Clamp01(t) * sF32(Count) * 0.25f); }

// ---- camera paths ----

sCameraPath::~sCameraPath() { FreeTracks(); }

void sCameraPath::FreeTracks() {
  for (sInt i = sCAMPATH_TRACKS - 1; i >= 0; i--) {
    delete Tracks[i];
    Tracks[i] = nullptr;
  }
}

sBool sCameraPath::Read(sStream& s) {
  sU32 version = s.ReadU32();
  Key = s.ReadU32();
  Duration = sF32(s.ReadU32());
  Flags = version >= 3 ? s.ReadU32() : 0;
  sInt present = version >= 2 ? 8 : 6;
  sBool ok = s.Ok();
  for (sInt i = 0; i < sCAMPATH_TRACKS; i++) {
    delete Tracks[i];
    Tracks[i] = nullptr;
    if (ok && i < present && s.ReadU32() != 0 && s.Ok()) {
      Tracks[i] = new sCurveTrack;
      ok = Tracks[i]->Read(s);
    }
    ok = ok && s.Ok();
  }
  // Eval clamps -1 to 0, so a path not yet updated shows its start.
  PosTime = RotTime = MainTime = -1.0f;
  return ok;
}

void sCameraPath::Update(sF32 t) {
  sF32 v[sCurveTrack::MAX_CHANNELS] = {};
  MainTime = t;
  if (const sCurveTrack* w = Track(2)) {
    w->Eval(v, t);
    MainTime = v[0];
  }
  PosTime = MainTime;
  if (const sCurveTrack* w = Track(4)) {
    // Clears the main warp's result, so a track that writes nothing yields 0.
    v[0] = 0.0f;
    w->Eval(v, MainTime);
    PosTime = v[0];
  }
  RotTime = MainTime;
  if (const sCurveTrack* w = Track(5)) {
    v[0] = 0.0f;
    w->Eval(v, MainTime);
    RotTime = v[0];
  }
}

void sCameraPath::GetTransform(sVec3& pos, sMatrix3& rot, sVec3* extra) const {
  sF32 v[sCurveTrack::MAX_CHANNELS] = {};
  // The caller's pos stays in effect when track 0 is absent or writes nothing.
  sVec3 p = pos;
  if (const sCurveTrack* t = Track(0)) {
    v[0] = p.x, v[1] = p.y, v[2] = p.z;
    t->Eval(v, PosTime);
    p.Init(v[0], v[1], v[2]);
  }
  sF32 a[sCurveTrack::MAX_CHANNELS] = {};
  if (const sCurveTrack* t = Track(1)) t->EvalClamped(a, RotTime);
  if (const sCurveTrack* t = Track(3)) {
    sF32 g[sCurveTrack::MAX_CHANNELS] = {};
    t->Eval(g, MainTime);
    sVec3 dir;
    dir.Init(g[0] - p.x, g[1] - p.y, g[2] - p.z);
    // Asking for extra also turns the view to face away from the target.
    if (extra) dir.Negate();
    sMatrix3 look;
    look.LookDir(dir);
    sF32 c;
    // The target replaces the first two angles only; the third still comes from track 1.
    look.ToEuler(a[0], a[1], c);
  }
  pos = p;
  rot.FromEuler(a[0], a[1], a[2]);
  if (extra) {
    if (const sCurveTrack* t = Track(6)) {
      sF32 e[sCurveTrack::MAX_CHANNELS] = {};
      t->Eval(e, PosTime);
      extra->Init(e[0], e[1], e[2]);
    } else {
      extra->Init(1.0f, 1.0f, 1.0f);
    }
  }
}
