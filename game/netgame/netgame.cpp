// sNetGame's data: the buffers in their protocol order, field access, the checks of received buffers, and the
// host's bookkeeping of the lobby and the competition's passes.
#include <cmath>
#include <cstring>

#include "game/game.hpp"
#include "game/ligasys.hpp"
#include "game/main.hpp"
#include "game/netgame.hpp"
#include "game/skijumper.hpp"
#include "game/text.hpp"

namespace {

constexpr sInt kSessionNameText = 1775;
// Seven header words take bytes 0-27, so the name's 16 units fill bytes 28-59 and end exactly at
// the header's 60 bytes.
constexpr sInt kSessionNameOffset = 28;
// Follows 40 rows of two bytes each; six floats from byte 80 end at the list's 104 bytes.
constexpr sInt kConditionsOffset = 80;

// Assembled byte by byte, so the wire stays little-endian on every machine and p needs no
// alignment.
sU32 Load32(const sU8* p) { return sU32(p[0]) | sU32(p[1]) << 8 | sU32(p[2]) << 16 | sU32(p[3]) << 24; }
void Store32(sU8* p, sU32 v) {
  p[0] = sU8(v), p[1] = sU8(v >> 8), p[2] = sU8(v >> 16), p[3] = sU8(v >> 24);
}
sU16 Load16(const sU8* p) { return sU16(p[0] | p[1] << 8); }
sF32 LoadF32(const sU8* p) {
  sU32 bits = Load32(p);
  sF32 f;
  std::memcpy(&f, &bits, 4);
  return f;
}
void StoreF32(sU8* p, sF32 f) {
  sU32 bits;
  std::memcpy(&bits, &f, 4);
  Store32(p, bits);
}

// The caller owns the returned reference and releases it once the list has taken the buffer.
sNetPacketData* NewBuffer(sInt size) {
  sNetPacketData* b = new sNetPacketData(0);
  b->SetSize(size);
  return b;
}

// Whether the UTF-16 text from unit `first` of `units` ends with a zero unit inside them.
sBool Terminated(const sU8* data, sInt first, sInt units) {
  for (sInt i = first; i < units; i++)
    if (Load16(data + 2 * i) == 0) return true;
  return false;
}

sBool InRange(sInt v, sInt lo, sInt hi) { return v >= lo && v <= hi; }
sBool FloatIn(sF32 v, sF32 lo, sF32 hi) { return std::isfinite(v) && v >= lo && v <= hi; }

// The round-result slot: five values and the fall flag. Jump values far outside any jump are refused.
sBool RoundValid(const sU8* p) {
  // Reads 21 bytes unconditionally, so callers must compare the size with sNG_RESULT_SIZE first.
  for (sInt i = 0; i < 5; i++)
    if (!FloatIn(LoadF32(p + 4 * i), -10000.0f, 10000.0f)) return false;
  return p[20] <= 1;
}

}  // namespace

// ---- round wire form ----

void sNetWriteRound(const sJumperRound& r, sU8* out) {
  StoreF32(out + 0, r.Distance);
  StoreF32(out + 4, r.Speed);
  StoreF32(out + 8, r.Points);
  StoreF32(out + 12, r.Style);
  StoreF32(out + 16, r.Total);
  out[20] = r.NoRecord;
  // The padding is written too, so no stray bytes travel and the slot keeps a size divisible by
  // four, which CheckBuffer demands.
  out[21] = out[22] = out[23] = 0;
}

void sNetReadRound(const sU8* in, sJumperRound* r) {
  r->Distance = LoadF32(in + 0);
  r->Speed = LoadF32(in + 4);
  r->Points = LoadF32(in + 8);
  r->Style = LoadF32(in + 12);
  r->Total = LoadF32(in + 16);
  r->NoRecord = in[20];
}

// ---- construction ----

sNetGame::sNetGame() {
  auto add = [&](sInt size, sInt count) {
    for (sInt i = 0; i < count; i++) {
      sNetPacketData* b = NewBuffer(size);
      Buffers.PushBack(b);
      b->Release();
    }
  };
  // The order of these calls fixes the list indices: 12 + 1 + 1 + 72 + 1 + 10 + 20 = 117. Results,
  // peers and names run backwards inside their blocks, so start 0 is at 85 and start 71 at 14,
  // while peer 0 has its record at 96 and its names at 115 and 116.
  add(sNG_CHAT_SIZE, sNG_CHAT_LINES);
  // Sender ids 59 down to 48 are all above the peer range and so mark empty lines. The 32-bit
  // store also zeroes unit 1, the first unit of the text, which leaves the line terminated.
  for (sInt j = 0; j < sNG_CHAT_LINES; j++) Store32(Buffer(j)->Data, sU32(59 - j));
  add(sNG_HEADER_SIZE, 1);
  add(sNG_COMPETITIONS_SIZE, 1);
  add(sNG_RESULT_SIZE, sNG_STARTERS);
  add(sNG_STARTERS, 1);  // pass marks
  add(sNG_PEER_SIZE, sNG_PEERS);
  add(sNG_NAME_SIZE, 2 * sNG_PEERS);
  sVERIFY(Buffers.Count() == sNG_BUFFER_COUNT);
  SetHeaderWord(sNGH_MAXPLAYERS, sNG_PEERS);
  SetHeaderWord(sNGH_ROWCOUNT, 1);
  SetHeaderWord(sNGH_HUMANPICK, 4);
  SetHeaderWord(sNGH_CUPINDEX, -1);
  SetSessionName();
}

// Gives a new set in its construction state, not a copy of this one; cup and jumpers start out
// null.
sNetSharedData* sNetGame::Create() { return new sNetGame; }

void sNetGame::SetSessionName() {
  sNetPacketData* h = Buffer(sNG_HEADER);
  if (h->Size < sU32(sNG_HEADER_SIZE)) return;
  const sChar16* name = sGetText(kSessionNameText);
  sU8* out = h->Data + kSessionNameOffset;
  sInt i = 0;
  // Stops at 15 units to leave room for the terminator: a text of 20 units keeps its first 15, and
  // a null text gives an empty name.
  for (; name && name[i] && i < sNG_SESSION_NAME - 1; i++) {
    out[2 * i] = sU8(name[i]);
    out[2 * i + 1] = sU8(name[i] >> 8);
  }
  for (; i < sNG_SESSION_NAME; i++) out[2 * i] = out[2 * i + 1] = 0;
}

// ---- field access ----

sInt sNetGame::HeaderWord(sInt word) const {
  const sNetPacketData* h = Buffer(sNG_HEADER);
  // The whole word must lie inside the buffer: word 6 needs at least 28 bytes.
  return h->Size >= sU32(4 * word + 4) ? sInt(Load32(h->Data + 4 * word)) : 0;
}

void sNetGame::SetHeaderWord(sInt word, sInt value) {
  sNetPacketData* h = Buffer(sNG_HEADER);
  if (h->Size >= sU32(4 * word + 4)) Store32(h->Data + 4 * word, sU32(value));
}

sInt sNetGame::PeerWord(sInt peer, sInt word) const {
  // An outside peer reads as 0, which PeerPresent takes as absent.
  if (peer < 0 || peer >= sNG_PEERS) return 0;
  const sNetPacketData* b = Buffer(sNGPeerIndex(peer));
  return b->Size >= sU32(4 * word + 4) ? sInt(Load32(b->Data + 4 * word)) : 0;
}

void sNetGame::SetPeerWord(sInt peer, sInt word, sInt value) {
  if (peer < 0 || peer >= sNG_PEERS) return;
  sNetPacketData* b = Buffer(sNGPeerIndex(peer));
  if (b->Size >= sU32(4 * word + 4)) Store32(b->Data + 4 * word, sU32(value));
}

sInt sNetGame::PassMark(sInt start) const {
  const sNetPacketData* m = Buffer(sNG_PASSMARKS);
  return start >= 0 && start < sInt(m->Size) ? m->Data[start] : 0;
}

const sChar16* sNetGame::PeerName(sInt peer, sInt which) const {
  static const sChar16 empty[1] = {0};
  // One static buffer serves all calls, so a returned name lasts only until the next one is
  // fetched; copy the first name before asking for the second.
  static sChar16 text[sNG_NAME_MAX / 2];
  if (peer < 0 || peer >= sNG_PEERS) return empty;
  const sNetPacketData* b = Buffer(which == 0 ? sNGName1Index(peer) : sNGName2Index(peer));
  sInt units = sInt(b->Size / 2);
  if (units > sNG_NAME_MAX / 2) units = sNG_NAME_MAX / 2;
  if (!Terminated(b->Data, 0, units)) return empty;
  for (sInt i = 0; i < units; i++) text[i] = Load16(b->Data + 2 * i);
  return text;
}

sInt sNetGame::PeerSlots() const {
  // A header too short for the word reads as 0 and still gives one slot; a count of 14 gives 10.
  sInt n = HeaderWord(sNGH_MAXPLAYERS);
  return n < 1 ? 1 : (n > sNG_PEERS ? sNG_PEERS : n);
}

sInt sNetGame::RowTier(sInt row) const {
  const sNetPacketData* c = Buffer(sNG_COMPETITIONS);
  // Each row is a byte pair, tier then hill: row 3 lies at bytes 6 and 7. The row bound matters
  // because NextRow can leave the current row one past the last.
  return row >= 0 && row < sNG_ROWS && c->Size >= sU32(sNG_COMPETITIONS_SIZE) ? c->Data[2 * row] : 0;
}

sInt sNetGame::RowHill(sInt row) const {
  const sNetPacketData* c = Buffer(sNG_COMPETITIONS);
  return row >= 0 && row < sNG_ROWS && c->Size >= sU32(sNG_COMPETITIONS_SIZE) ? c->Data[2 * row + 1] : 0;
}

// ---- checks of received buffers ----

sBool sNetGame::CheckBuffer(sInt index, sU32 size, const sU8* d) const {
  // Runs before anything in d is read. The branches below go up in index order, and each relies on
  // the earlier ones having taken the lower indices.
  if (index < 0 || index >= sNG_BUFFER_COUNT || (size & 3) || size > sU32(sNG_PAYLOAD_MAX)) return false;
  const sInt units = sInt(size / 2);
  if (index < sNG_CHAT_LINES) {
    // Sender id (10 or more: an empty line), then a terminated line.
    return size >= 4 && Terminated(d, 1, units);
  }
  if (index == sNG_HEADER) {
    if (size != sU32(sNG_HEADER_SIZE)) return false;
    const sInt rows = sInt(Load32(d + 4));
    // The current row may equal the row count, the value NextRow leaves after the last row: 1 with
    // a single row. Words are compared as signed, so a huge unsigned value turns negative and
    // fails.
    return InRange(sInt(Load32(d + 0)), 2, sNG_PEERS) && InRange(rows, 1, sNG_ROWS) &&
           InRange(sInt(Load32(d + 8)), 0, 3) && InRange(sInt(Load32(d + 12)), 0, rows) &&
           InRange(sInt(Load32(d + 16)), 0, 3) && InRange(sInt(Load32(d + 20)), 0, sNG_PICKS - 1) &&
           InRange(sInt(Load32(d + 24)), -1, sCUP_COUNT - 1) &&
           Terminated(d + kSessionNameOffset, 0, sNG_SESSION_NAME);
  }
  if (index == sNG_COMPETITIONS) {
    if (size != sU32(sNG_COMPETITIONS_SIZE)) return false;
    // Covers all 40 rows, including those beyond the header's row count, so unused rows need valid
    // values too.
    for (sInt r = 0; r < sNG_ROWS; r++)
      if (d[2 * r] >= sNG_TIERS || d[2 * r + 1] >= sNG_HILLS) return false;
    // The ranges sConditions::Randomize draws from.
    const sF32 lo[6] = {0, 0, 0, 0, 0, -20}, hi[6] = {1, 6, 6, 1, 1, 10};
    for (sInt i = 0; i < 6; i++)
      if (!FloatIn(LoadF32(d + kConditionsOffset + 4 * i), lo[i], hi[i])) return false;
    return true;
  }
  if (index < sNG_PASSMARKS) return size == sU32(sNG_RESULT_SIZE) && RoundValid(d);
  if (index == sNG_PASSMARKS) {
    if (size != sU32(sNG_STARTERS)) return false;
    for (sInt k = 0; k < sNG_STARTERS; k++)
      if (d[k] > 3) return false;
    return true;
  }
  if (index <= sNGPeerIndex(0)) {
    return size == sU32(sNG_PEER_SIZE) && InRange(sInt(Load32(d)), 0, sNG_PICKS - 1) &&
           InRange(sInt(Load32(d + 4)), 0, 3) && InRange(sInt(Load32(d + 8)), 0, 3) &&
           InRange(sInt(Load32(d + 12)), 0, 1);
  }
  // Only the name buffers, 97 to 116, get this far.
  return size >= 4 && size <= sU32(sNG_NAME_MAX) && Terminated(d, 0, units);
}

sBool sNetGame::AcceptUpdate(sInt index, const sU8* wire, sInt available) {
  if (available < 8) return false;
  const sU32 size = Load32(wire + 4);
  // The test for 8 bytes above keeps this subtraction from going negative: with 20 bytes
  // available, a payload may have at most 12.
  if (size > sU32(available - 8)) return false;
  return CheckBuffer(index, size, wire + 8);
}

// ---- bookkeeping ----

void sNetGame::ClearRounds() {
  sNetPacketData* m = Buffer(sNG_PASSMARKS);
  // Only the marks are cleared. The result slots keep their old values, which GetJumpResult
  // ignores as long as the mark does not match.
  if (m->Data) sMemSet(m->Data, 0, sInt(m->Size));
}

sInt sNetGame::GetRound() const { return HeaderWord(sNGH_PASS); }

void sNetGame::SetEnd() { SetHeaderWord(sNGH_STATE, 3); }

void sNetGame::NextRow() {
  const sInt row = HeaderWord(sNGH_CURRENTROW) + 1;
  SetHeaderWord(sNGH_CURRENTROW, row);
  // With three rows, the row goes to 1 and 2 with state 2, then to 3 with state 1. StartIfAllReady
  // refuses state 1, so nothing starts past the last row, and no conditions are drawn for it.
  if (row >= HeaderWord(sNGH_ROWCOUNT)) {
    SetHeaderWord(sNGH_STATE, 1);
    return;
  }
  SetHeaderWord(sNGH_STATE, 2);
  sConditions c;
  c.Randomize();
  sNetPacketData* list = Buffer(sNG_COMPETITIONS);
  if (list->Size < sU32(sNG_COMPETITIONS_SIZE)) return;
  const sF32 values[6] = {c.c0, c.c1, c.c2, c.c3, c.c4, c.c5};
  // c0 to c5 must keep this order, because CheckBuffer tests each position against its own range.
  for (sInt i = 0; i < 6; i++) StoreF32(list->Data + kConditionsOffset + 4 * i, values[i]);
}

// Starts the competition once every present peer has ready value 2; a single peer with 1 or 3
// holds it back. The host calls it after each ready or pick job, so the last one to arrive
// triggers the start.
void sNetGame::StartIfAllReady() {
  sInt present = 0;
  for (sInt p = 0; p < sNG_PEERS; p++) {
    if (!PeerPresent(p)) continue;
    present++;
    if (PeerWord(p, sNGP_READY) != 2) return;
  }
  const sInt state = HeaderWord(sNGH_STATE);
  // Without the state test, a repeated ready job during a competition would clear the marks and
  // set the pass back to 0.
  if (present == 0 || (state != 0 && state != 2)) return;
  SetHeaderWord(sNGH_STATE, 1);
  ClearRounds();
  SetHeaderWord(sNGH_PASS, 0);
  for (sInt p = 0; p < sNG_PEERS; p++) {
    if (!PeerPresent(p)) continue;
    // Reports of 3 left from the previous competition would otherwise still count in UpdateState's
    // agreement.
    SetPeerWord(p, sNGP_REPORTEDPASS, 0);
    SetPeerWord(p, sNGP_STARTFLAG, 1);
  }
}

// Moves the header's pass on only when all present peers report the same value: reports of 1, 1
// and 0 change nothing, and when the third peer also reports 1 the pass becomes 1.
void sNetGame::UpdateState() {
  sInt agreed = -1;
  for (sInt p = 0; p < sNG_PEERS; p++) {
    if (!PeerPresent(p)) continue;
    const sInt v = PeerWord(p, sNGP_REPORTEDPASS);
    if (agreed >= 0 && v != agreed) return;
    agreed = v;
  }
  // An agreement equal to the current pass is ignored, so a repeated report of 3 does not step the
  // list another row.
  if (agreed < 0 || agreed == HeaderWord(sNGH_PASS)) return;
  SetHeaderWord(sNGH_PASS, agreed);
  if (agreed == 3) NextRow();
}

sInt sNetGame::FindStart(const sJumper* jumper) const {
  // A null pointer would otherwise match the first unset start position.
  if (!jumper) return -1;
  for (sInt k = 0; k < sNG_STARTERS; k++)
    if (jumpers[k] == jumper) return k;
  return -1;
}

// Publishes the jumper's round for the running pass. Each start has a single slot, which every
// later pass overwrites; the mark, pass + 1, tells which pass it holds, with 0 for none.
void sNetGame::StoreJumpResult(sJumper* jumper) {
  const sInt k = FindStart(jumper);
  const sInt pass = GetRound();
  // Pass 3 ends the competition: there is no slot to store.
  if (k < 0 || pass < 0 || pass > 2) return;
  sNetPacketData* b = Buffer(sNGResultIndex(k));
  if (b->Size != sU32(sNG_RESULT_SIZE)) b->SetSize(sNG_RESULT_SIZE);
  sNetWriteRound(jumper->Rounds[pass], b->Data);
  sNetPacketData* m = Buffer(sNG_PASSMARKS);
  if (k < sInt(m->Size)) m->Data[k] = sU8(pass + 1);
}

sBool sNetGame::GetJumpResult(sJumper* jumper, sJumperRound* out) const {
  const sInt k = FindStart(jumper);
  const sInt pass = GetRound();
  // A mark from an earlier pass counts as no result: in pass 1 the mark must be 2, and a 1 left
  // from pass 0 fails.
  if (k < 0 || pass < 0 || pass > 2 || PassMark(k) != pass + 1) return false;
  // The values come from the jumper's own record; the replicated data only supplies the mark. A
  // null out just asks whether a result is there.
  if (out) *out = jumper->Rounds[pass];
  return true;
}

// The slots carry no pass number and the header's pass has already moved on when NetWait calls
// this, so the caller names the round to fill. With the header at 1, the results go into
// Rounds[0].
void sNetGame::CopyRoundResults(sInt pass) {
  if (pass < 0 || pass > 2) return;
  for (sInt k = 0; k < sNG_STARTERS; k++) {
    const sNetPacketData* b = Buffer(sNGResultIndex(k));
    // The lobby sets every start position before a competition; an unset one has no record to fill.
    if (!jumpers[k] || b->Size != sU32(sNG_RESULT_SIZE)) continue;
    sNetReadRound(b->Data, &jumpers[k]->Rounds[pass]);
  }
}

// ---- the host's handling of a request ----

sBool sNetGame::HandleRequest(const sNetJob& job, sNetSession* session) {
  if (job.Kind < sNGJ_CHAT || job.Kind > sNGJ_JUMPRESULT) return true;  // the transport's own, or unknown
  const sInt p = session->Id;
  // The peer id comes from the session and the job must agree with it, so a client can change only
  // its own records.
  if (p < 0 || p >= PeerSlots() || job.Id != p) {
    sNetLogDrop("NETWORK: job %d of peer %d on the session of peer %d dropped\n", sInt(job.Kind), job.Id, p);
    return false;
  }
  const sU32 size = Load32(job.Data + 4);
  const sU8* payload = job.Data + 8;
  if ((size & 3) || size > sU32(sNG_PAYLOAD_MAX)) {
    sNetLogDrop("NETWORK: job %d of peer %d with bad size %u dropped\n", sInt(job.Kind), p, size);
    return false;
  }
  auto drop = [&](const sChar* why) {
    sNetLogDrop("NETWORK: job %d of peer %d dropped: %s\n", sInt(job.Kind), p, why);
    return false;
  };
  // Overwrites a whole buffer with the payload, so it may run only after CheckBuffer has accepted
  // the payload for that index.
  auto replace = [&](sInt index, sU32 stamp) {
    sNetPacketData* b = Buffer(index);
    b->SetSize(sInt(size));
    if (size) sMemCopy(b->Data, payload, sInt(size));
    b->Stamp = stamp;
  };
  // Meaningful only for a ready job, which uses it after checking the payload size.
  const sInt word = sInt(Load32(payload + 4));  // word 1 (ready)
  switch (job.Kind) {
    case sNGJ_CHAT: {
      // Index 0 stands for any chat line, as all twelve share the same check.
      if (!CheckBuffer(0, size, payload)) return drop("line not terminated");
      if (Load16(payload) != p) return drop("sender is another peer");
      sInt oldest = 0;
      // The line with the smallest stamp is replaced; on equal stamps the lowest index wins.
      for (sInt j = 1; j < sNG_CHAT_LINES; j++)
        if (Buffer(j)->Stamp < Buffer(oldest)->Stamp) oldest = j;
      replace(oldest, session->Elapsed());
      return true;
    }
    case sNGJ_NAME1:
    case sNGJ_NAME2: {
      const sInt index = job.Kind == sNGJ_NAME1 ? sNGName1Index(p) : sNGName2Index(p);
      if (!CheckBuffer(index, size, payload)) return drop("name too long or not terminated");
      replace(index, 0);
      return true;
    }
    case sNGJ_READY:
      if (size != sU32(sNG_PEER_SIZE)) return drop("wrong size");
      // Zero is refused because it would mark the sending peer as absent.
      if (!InRange(word, 1, 3)) return drop("ready value out of range");
      SetPeerWord(p, sNGP_READY, word);
      if (word == 3) SetPeerWord(p, sNGP_STARTFLAG, 0);
      StartIfAllReady();
      return true;
    case sNGJ_PICKCOPY:
      if (size != sU32(sNG_PEER_SIZE)) return drop("wrong size");
      // The payload's own pick is ignored; the value is taken from the host's header.
      SetPeerWord(p, sNGP_PICKCOPY, HeaderWord(sNGH_HUMANPICK));
      StartIfAllReady();
      return true;
    case sNGJ_PASS: {
      if (size != sU32(sNG_PEER_SIZE)) return drop("wrong size");
      const sInt pass = sInt(Load32(payload + 8));
      if (!InRange(pass, 0, 3)) return drop("pass out of range");
      SetPeerWord(p, sNGP_REPORTEDPASS, pass);
      UpdateState();
      return true;
    }
    // The range test at the top leaves only this kind for the default case.
    default: {  // sNGJ_JUMPRESULT
      if (size != sU32(sNG_RESULT_SIZE)) return drop("wrong size");
      if (!RoundValid(payload)) return drop("result values out of range");
      const sInt pass = GetRound();
      if (pass < 0 || pass > 2) return drop("no pass running");
      if (!jumpers[p]) return drop("no jumper at the peer's start position");
      // A peer's id is also its jumper's start position. The values go into the jumper's record
      // first, because StoreJumpResult builds the slot from there. A second result in the same
      // pass replaces the first.
      sNetReadRound(payload, &jumpers[p]->Rounds[pass]);
      StoreJumpResult(jumpers[p]);
      return true;
    }
  }
}

// ---- the game's sessions ----

sNetGame* sNetGameOf(sNetSession* session) {
  // Gives null as well when the session's data is of another type.
  return session ? dynamic_cast<sNetGame*>(session->SharedData) : nullptr;
}

void StoreNetJumpResult(sNetSession* session, sJumper* jumper) {
  if (sNetGame* g = sNetGameOf(session)) g->StoreJumpResult(jumper);
}

sBool sNetCompetitionRunning(const sCompetitionSetup* setup) {
  return setup && setup->type == SETUP_NETWORK && (sTheMain.netClient || sTheMain.netHost);
}
