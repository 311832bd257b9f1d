// Animation scripts: the text of integer records, the sequence table and the cursors that play it.
#include "base/model/animscript.hpp"

#include "base/_file.hpp"
#include "base/_tokenizer.hpp"
#include "base/_util.hpp"

// ---- cursor ----

void sAnimCursor::Start(sInt id) {
  // With no list set, Next equal to Current makes Advance loop this sequence. With a list it plays
  // twice, as Advance takes the queued copy once and clears it, and then the random choice begins.
  // Override 0 means none.
  Current = Next = id;
  Override = 0;
  Time = 0;
}

void sAnimCursor::Clear() {
  delete[] List;
  List = nullptr;
  Count = 0;
}

void sAnimCursor::Set(sInt id, sInt count, sAnimSequence** list, sInt group, sF32 spread) {
  // The list must not be the array the cursor already holds, because Clear frees that one first.
  Clear();
  List = list;
  Count = count;
  Group = group;
  Spread = spread;
  if (id != 0) {
    Start(id);
  } else if (Count > 0 && Current == -1) {
    // Current is still -1, so nothing has been started and a first choice is made at once. A
    // cursor that is already playing keeps its sequence and turns to the new list when that ends.
    Override = 0;
    Next = 0;
    Time = 0;
    Choose();
  }
}

void sAnimCursor::Choose() {
  if (Count <= 0) return;
  auto weight = [this](const sAnimSequence* c) -> sS64 {
    // A negative Group turns group matching off for the whole list, the flag for one sequence.
    if (Group < 0 || (c->Flags & sSEQ_PLAINWEIGHT)) return c->Weight;
    // Spread 0 demands an exact group match and also keeps the division below from dividing by
    // zero.
    if (Spread == 0.0f) return c->Group == Group ? c->Weight : 0;
    // The weight drops by the group distance over Spread: weight 10 in group 50, asked for 54 with
    // Spread 2, counts as 10 - 4 / 2 = 8.
    const sInt d = c->Group > Group ? c->Group - Group : Group - c->Group;
    const sF32 w = sF32(c->Weight) - sF32(d) / Spread;
    return w > 0.0f ? sS64(w < 2147483647.0f ? sInt(w) : 2147483647) : 0;
  };
  sS64 sum = 0;
  for (sInt i = 0; i < Count; i++) sum += weight(List[i]);
  const sInt r = sRandomN(sInt(sum > 2147483647 ? 2147483647 : sum < 0 ? 0 : sum));
  // r lies in 0 .. sum - 1: the candidate whose share of the running sum holds r; a weight of 0 is never
  // chosen while another has weight (all 0: the first).
  sInt chosen = 0;
  // With weights 3, 0 and 5, r runs from 0 to 7: 0 to 2 picks the first, 3 to 7 the third.
  sS64 run = 0;
  for (sInt i = 0; i < Count; i++) {
    run += weight(List[i]);
    if (run > r) {
      chosen = i;
      break;
    }
  }
  const sAnimSequence* c = List[chosen];
  Current = c->Id;
  if (c->Flags & sSEQ_QUEUE) Next = c->Param;
  if (c->Flags & sSEQ_ONCE) {
    // Closing the gap keeps the order. Once the last entry is gone Count is 0 and Advance treats
    // the cursor as one without a list.
    for (sInt i = chosen; i + 1 < Count; i++) List[i] = List[i + 1];
    Count--;
  }
}

// ---- script ----

sBool sAnimationScript::Load(const sChar* name) {
  if (!name || sStrLen(name) < 4) {
    sLog("[sAnimationScript::Load] WARNING: Invalid file name %s\n", name ? name : "");
    return false;
  }
  sChar16* text = sLoadTextRaw(name);
  if (!text) {
    sLog("[sAnimationScript::Load] WARNING: Unable to load text from file %s\n", name);
    return false;
  }
  // The script is 8-bit text; the loader's 16-bit terminator ends it.
  const sBool ok = ParseText(reinterpret_cast<const sChar*>(text));
  if (!ok) sLog("[sAnimationScript::Load] WARNING: Unable to parse animation script in file %s\n", name);
  sFreeFile(text);
  return ok;
}

// One pass over the text: counts the records (and builds them when build is set, at most Capacity).
// Returns the record count, or -1 when the tokenizer failed.
sInt sAnimationScript::Pass(const sChar* text, sBool build) {
  sTokenizer tok;
  // Line feeds arrive as tokens and so end a record; otherwise the integers of two short lines
  // would run together.
  tok.SetKeywords(0, sTOKF_HASHCOMMENT | sTOKF_LINEFEED);
  tok.SetText(text);
  tok.Next();
  sInt records = 0;
  for (;;) {
    while (tok.Type == sTOK_LINEFEED) tok.Next();
    if (tok.Type == sTOK_END) break;
    if (tok.Type == sTOK_ERROR) {
      sLog("[sAnimationScript::ParseText] %sscan failed\n", build ? "" : "pre");
      return -1;
    }
    // A stray token ends the pass without failing it: the records before it are counted and kept.
    if (tok.Type != sTOK_INT) {
      sLog("[sAnimationScript::ParseText] Expected integer token, got %d instead\n", tok.Type);
      break;
    }
    // A record ends at the first token that is not an integer, or after eight integers.
    sInt v[RecordInts];
    sInt n = 0;
    while (tok.Type == sTOK_INT && n < RecordInts) {
      v[n++] = tok.IntValue;
      tok.Next();
    }
    records++;
    if (!build || Count >= Capacity) continue;
    // The line "7 10" gives First and Last 10, a still frame; "7 10 20" runs (20 - 10) * 40 = 400
    // time units.
    sAnimSequence seq = {v[0], n > 1 ? v[1] : 0, 0, 50, 0, 0, sANIM_UNITS, 0};
    seq.Last = n > 2 ? v[2] : seq.First;
    if (n > 3) seq.Group = v[3];
    if (n > 4) seq.Weight = v[4];
    if (n > 5) seq.Flags = v[5];
    if (n > 6) seq.Speed = v[6];
    if (n > 7) seq.Param = v[7];
    if (seq.First & 1) sLog("[ERROR] Odd frame number %d not ps2 compatible!\n", seq.First);
    if (n > 2 && (seq.Last & 1)) sLog("[ERROR] Odd frame number %d not ps2 compatible!\n", seq.Last);
    Sequences[Count++] = new sAnimSequence(seq);
  }
  return records;
}

sBool sAnimationScript::ParseText(const sChar* text) {
  // This frees the old sequences even if the new text fails. Cursor lists made from them hold dead
  // pointers and must be rebuilt.
  Free();
  const sInt records = Pass(text, false);
  if (records < 0) return false;
  if (records == 0) {
    sLog("[sAnimationScript::ParseText] WARNING: No sequences found in prescan!\n");
    return false;
  }
  Sequences = new sAnimSequence*[records];
  Capacity = records;
  return Pass(text, true) >= 0;
}

const sAnimSequence* sAnimationScript::FindSequence(sInt id) const {
  // When an Id occurs twice, the earlier record wins.
  for (sInt i = 0; i < Count; i++)
    if (Sequences[i]->Id == id) return Sequences[i];
  return nullptr;
}

// Frame arithmetic wraps like the 32-bit integers of the data.
static sInt Wrap(sS64 v) { return sInt(sU32(sU64(v))); }

sInt sAnimationScript::GetFrameCount(sInt id) const {
  const sAnimSequence* s = FindSequence(id);
  return s ? Wrap((sS64(s->Last) - s->First) * s->Speed) : 0;
}

sInt sAnimationScript::GetFirstFrame(sInt id) const {
  const sAnimSequence* s = FindSequence(id);
  return s ? Wrap(sS64(s->Speed) * s->First) : -1;
}

void sAnimationScript::AddSequence(const sAnimSequence& seq) {
  if (Count >= Capacity) {
    const sInt cap = Capacity < 8 ? 8 : Capacity * 2;
    sAnimSequence** grown = new sAnimSequence*[cap];
    for (sInt i = 0; i < Count; i++) grown[i] = Sequences[i];
    delete[] Sequences;
    Sequences = grown;
    Capacity = cap;
  }
  Sequences[Count++] = new sAnimSequence(seq);
}

void sAnimationScript::RemoveSequence(sInt index) {
  sVERIFY(index >= 0 && index < Count);
  // A list built by PickGroup may still hold this pointer, so it must be rebuilt before its cursor
  // is used again.
  delete Sequences[index];
  for (sInt i = index; i + 1 < Count; i++) Sequences[i] = Sequences[i + 1];
  Count--;
}

void sAnimationScript::Free() {
  for (sInt i = 0; i < Count; i++) delete Sequences[i];
  delete[] Sequences;
  Sequences = nullptr;
  Count = Capacity = 0;
}

void sAnimationScript::PickGroup(sAnimCursor* cursor, sInt seqClass, sInt group, sF32 spread) {
  // The class is the second byte of the Id, and seqClass comes already shifted: Id 0x0203 belongs
  // to class 0x0200.
  sInt n = 0;
  for (sInt i = 0; i < Count; i++)
    if ((Sequences[i]->Id & 0xFF00) == seqClass) n++;
  sAnimSequence** list = new sAnimSequence*[n > 0 ? n : 1];
  n = 0;
  for (sInt i = 0; i < Count; i++)
    if ((Sequences[i]->Id & 0xFF00) == seqClass) list[n++] = Sequences[i];
  cursor->Set(0, n, list, group, spread);
}

sInt sAnimationScript::Advance(sAnimCursor* c, sInt dt) {
  sVERIFY(dt >= 0);
  c->Time = Wrap(sS64(c->Time) + dt);
  for (;;) {
    const sAnimSequence* s = FindSequence(c->Current);
    if (!s) return 0;
    const sS64 d = (sS64(s->Last) - s->First) * s->Speed;
    // An empty or backward range holds its first frame and never moves on to a follower. The test
    // also covers Speed 0, which would divide by zero below.
    if (d < 1) {
      c->Time = 0;
      return Wrap(sS64(s->First) * sANIM_UNITS);
    }
    // Multiplying before dividing keeps fractions of a frame: First 10, Speed 20 and Time 50 give
    // 400 + 100 = 500, frame 12.5.
    auto position = [&]() { return Wrap(sS64(s->First) * sANIM_UNITS + sS64(c->Time) * sANIM_UNITS / s->Speed); };
    if (c->Count <= 0) {
      if (c->Time < d || c->Next == c->Current) {
        // The second modulo lifts a negative time into range: -30 with length 400 becomes 370.
        c->Time = sInt(((sS64(c->Time) % d) + d) % d);
        return position();
      }
      // The surplus carries over, so 450 of 400 units starts the follower at 50. The loop then
      // checks it against the follower's own length.
      c->Time = Wrap(sS64(c->Time) - d);
      if (c->Override != 0) {
        c->Current = c->Override;
        c->Override = 0;
      } else if (c->Next != 0) {
        c->Current = c->Next;
      } else {
        // Nothing follows: Time stays at the end, so later calls come back here and hold the last
        // frame.
        c->Time = sInt(d);
        return Wrap(sS64(s->Last) * sANIM_UNITS);
      }
    } else {
      if (c->Time < d) return position();
      if (c->Override != 0) {
        c->Current = c->Override;
        c->Override = 0;
      } else if (c->Next != 0) {
        c->Current = c->Next;
        // Cleared so that the queued sequence plays once before Choose decides again.
        c->Next = 0;
      } else {
        c->Choose();
      }
      // Whole extra passes are dropped, so 950 of 400 units moves one sequence on and leaves 150.
      c->Time = sInt(sS64(c->Time) % d);
    }
  }
}
