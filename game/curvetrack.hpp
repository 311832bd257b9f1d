// Curve tracks (chains of cubic Bezier segments with eased timing) and the camera paths of a hill.
#pragma once

#include "base/_math.hpp"
#include "base/_object.hpp"

// A chain of cubic Bezier segments over C channels; four control points per segment.
struct sCurveTrack {
  // The most channels one evaluation writes; tracks with more are refused on reading.
  static constexpr sU32 MAX_CHANNELS = 16;

  sU32 Kind = 0;
  sU32 Channels = 0;
  sF32 Length = 1.0f;
  sU32 Count = 0;  // control points
  sU32 Width = 0;  // floats per control point in the stream
  sF32* Values = nullptr;  // Count x Width
  sF32* Times = nullptr;   // Count: per segment three breakpoints and the duration last
  sF32* Easing = nullptr;  // Count x 4: per segment and timing piece four Bezier values

  sCurveTrack() = default;
  ~sCurveTrack() { Free(); }
  sCurveTrack(const sCurveTrack&) = delete;
  sCurveTrack& operator=(const sCurveTrack&) = delete;

  // False (and the cursor failed) for a track whose arrays do not fit in the stream or whose channel count
  // is above MAX_CHANNELS; the track is then left empty.
  sBool Read(sStream& s);
  void Free();
  sInt Segments() const { return sInt(Count / 4); }
  // Writes Channels floats to out (nothing when s lies outside the segments).
  void EvalSegment(sF32* out, sF32 s) const;
  sF32 EvalChannel(sInt k, sF32 f) const;
  void Eval(sF32* out, sF32 t) const;
  void EvalClamped(sF32* out, sF32 t) const;

 private:
  sF32 Value(sU32 point, sU32 channel) const;
};

constexpr sInt sCAMPATH_TRACKS = 8;

// One camera flight: up to eight curve tracks (position, rotation, main time warp, look-at target,
// position and rotation time warps, extra vector, one unused).
struct sCameraPath {
  sF32 PosTime = -1.0f;
  sF32 RotTime = -1.0f;
  sF32 MainTime = -1.0f;
  sU32 Key = 0;
  sU32 Flags = 0;
  sCurveTrack* Tracks[sCAMPATH_TRACKS] = {};
  sF32 Duration = 1.0f;

  sCameraPath() = default;
  ~sCameraPath();
  sCameraPath(const sCameraPath&) = delete;
  sCameraPath& operator=(const sCameraPath&) = delete;

  // False when the stream ends inside the path or a track is refused.
  sBool Read(sStream& s);
  void Update(sF32 t);
  void GetTransform(sVec3& pos, sMatrix3& rot, sVec3* extra) const;

 private:
  void FreeTracks();
  const sCurveTrack* Track(sInt i) const { return Tracks[i] && Tracks[i]->Kind == 0 ? Tracks[i] : nullptr; }
};
