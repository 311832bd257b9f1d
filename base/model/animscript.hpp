// Animation scripts: named frame ranges ("sequences") of a skinned model's animation and how they follow one
// another, and the cursors that play them.
#pragma once

#include "base/_types.hpp"

// Animation time counts 40 units per frame: frame positions, sequence speeds and the bone painter's times.
constexpr sInt sANIM_UNITS = 40;

// Flags of a sequence.
constexpr sInt sSEQ_ONCE = 0x1;        // a random choice removes it from the cursor's list
constexpr sInt sSEQ_QUEUE = 0x10;      // queues the parameter as the next sequence when chosen
constexpr sInt sSEQ_PLAINWEIGHT = 0x100;  // random choices use the plain weight

struct sAnimSequence {
  sInt Id;
  sInt First;
  sInt Last;
  sInt Group;   // 50 when not given
  sInt Weight;  // 0
  sInt Flags;   // 0
  sInt Speed;   // 40 when not given: time units per frame
  sInt Param;   // 0
};

// Plays sequences of a script: a time, queued or randomly chosen followers.
class sAnimCursor {
 public:
  sAnimCursor() = default;
  ~sAnimCursor() { Clear(); }
  sAnimCursor(const sAnimCursor&) = delete;
  sAnimCursor& operator=(const sAnimCursor&) = delete;

  void Start(sInt id);
  void AddTime(sInt t) { Time += t; }
  // Takes over the list (allocated with new[]); starts id when it is not 0, else picks one at random from
  // the list when no sequence is current.
  void Set(sInt id, sInt count, sAnimSequence** list, sInt group, sF32 spread);
  void Clear();

  // The weighted random choice among the list; an empty list keeps the current sequence.
  void Choose();

  sInt Current = -1;
  sInt Next = -1;
  sInt Override = -1;
  sInt Time = -1;
  sInt Count = 0;
  sAnimSequence** List = nullptr;  // owned array, the sequences are the script's
  sInt Group = 0;
  sF32 Spread = 1.0f;
};

class sAnimationScript {
 public:
  static constexpr sInt RecordInts = 8;  // integers of one record at most

  sAnimationScript() = default;
  ~sAnimationScript() { Free(); }
  sAnimationScript(const sAnimationScript&) = delete;
  sAnimationScript& operator=(const sAnimationScript&) = delete;

  sBool Load(const sChar* name);
  sBool ParseText(const sChar* text);
  const sAnimSequence* FindSequence(sInt id) const;
  sInt GetFrameCount(sInt id) const;
  sInt GetFirstFrame(sInt id) const;
  void AddSequence(const sAnimSequence& seq);
  void RemoveSequence(sInt index);
  void Free();
  void PickGroup(sAnimCursor* cursor, sInt seqClass, sInt group, sF32 spread);
  // The cursor's frame position (frame x 40) after dt more time units.
  sInt Advance(sAnimCursor* cursor, sInt dt);

  sAnimSequence** Sequences = nullptr;
  sInt Count = 0;

 private:
  sInt Pass(const sChar* text, sBool build);
  sInt Capacity = 0;
};
