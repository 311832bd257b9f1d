// The jumper's rolling lists (recent places and jumps, career history) and its random strength.
#include <cstring>

#include "base/_util.hpp"
#include "game/skijumper.hpp"

namespace {

// Byte positions inside Attr that must equal the offsets of attributes 54 to 57 in jumper.cpp's
// table, because the lists are written here directly and not through SetATTR. The first list holds
// five 4-byte places up to byte 620, the second five 12-byte triples up to byte 684.
constexpr sInt kRecentCountAt = 596, kRecentAt = 600;
constexpr sInt kTripleCountAt = 620, kTripleAt = 624;
constexpr sInt kRecentMax = 5;

sInt LoadI(const sU8* p) {
  sInt v;
  std::memcpy(&v, p, 4);
  return v;
}
sF32 LoadF(const sU8* p) {
  sF32 v;
  std::memcpy(&v, p, 4);
  return v;
}
void StoreI(sU8* p, sInt v) { std::memcpy(p, &v, 4); }

// Count of a list inside the record, checked against its length (the check value is verified first).
sInt ListCount(const sJumper& j, sInt id) {
  sInt n = j.GetInt(id);
  // The limit is strict: AppendRecent stores at the count before it drops anything, so a count of
  // 5 would put a place at 600 + 4 * 5 = 620, on top of the count of the triples.
  sVERIFY(n >= 0 && n < kRecentMax);
  return n;
}

// Recent places and jumps: store at the count, then drop the oldest when the list is full.
void AppendRecent(sJumper& j, sInt countId, sInt countAt, sInt listAt, const void* entry, sInt stride) {
  sInt n = ListCount(j, countId);
  std::memcpy(j.Attr + listAt + stride * n, entry, stride);
  n++;
  // With four entries held, the fifth lands in slot 4, slots 1 to 4 move down to 0 to 3 and the
  // count goes back to 4. Slot 4 is spare room between calls; its leftover bytes lie beyond the
  // count.
  if (n == kRecentMax) {
    std::memmove(j.Attr + listAt, j.Attr + listAt + stride, stride * (kRecentMax - 1));
    n = kRecentMax - 1;
  }
  StoreI(j.Attr + countAt, n);
  // The raw writes above left the check value stale, and the next GetATTR would be fatal without
  // this.
  j.UpdateCrc();
}

// Training entries and result pairs: count first, then the oldest drops when more than `max` are held.
template <sInt N>
sF32* AppendDropping(sF32 (*rows)[N], sInt& count, sInt max) {
  // A full list is allowed on entry here, unlike in AppendRecent, because the count is raised and
  // the oldest row dropped before anything is stored.
  sVERIFY(count >= 0 && count <= max);
  count++;
  // At 30 of 30 the count becomes 31, rows 1 to 29 move down to 0 to 28, and row 29 is handed out.
  // It still holds its old values, so the caller has to overwrite every column.
  if (count > max) {
    std::memmove(rows[0], rows[1], sizeof(rows[0]) * (max - 1));
    count = max;
  }
  return rows[count - 1];
}

// A column whose largest value is 0 gives the ratio 0 instead of a division by zero.
sF32 Ratio(sF32 reference, sF32 max) { return max != 0.0f ? reference / max : 0.0f; }

}  // namespace

void ClearBytePair(sBytePair& pair) { pair.A = pair.B = 0; }

// ---- career block ----

void sJumperCareer::ClearSeries4() {
  SeriesCount = 0;
  // -1 marks an unused row, the same value GetCareerSeries4 returns for an index outside the list.
  // AddCareerSeries4 raises negative inputs to 0, so the mark can't be mistaken for an entry it
  // stored.
  for (auto& e : Series)
    for (sF32& v : e) v = -1.0f;
  for (sF32& v : SeriesRatio) v = 0.0f;
}

void sJumperCareer::ClearPairs() {
  PairCount = 0;
  // Unused pairs hold 0, which is also a possible result, so PairCount alone tells which rows
  // count.
  for (auto& e : Pairs) e[0] = e[1] = 0.0f;
  PairRatio[0] = PairRatio[1] = 0.0f;
}

void sJumperCareer::Clear() {
  sBytePair* groups[8] = {Counts0, Counts1, Counts2, Counts3, Counts4, Counts5, Counts6, Counts7};
  // These sizes repeat the array lengths declared in sJumperCareer and must change with them: 120
  // pairs in all.
  const sInt sizes[8] = {20, 30, 20, 10, 10, 10, 10, 10};
  for (sInt g = 0; g < 8; g++)
    for (sInt i = 0; i < sizes[g]; i++) ClearBytePair(groups[g][i]);
  // Resetting the count is enough to empty the list. The old rows stay in memory, and Write still
  // stores them.
  SnapshotCount = 0;
  ClearSeries4();
  ClearPairs();
}

// ---- recent places and jumps ----

void sJumper::AddRecentResult(sInt place) {
  AppendRecent(*this, ATTR_RECENT_COUNT, kRecentCountAt, kRecentAt, &place, 4);
}

// Compares the mean of the two newest places with the mean of the two oldest. A negative result
// means the places became smaller, that is better.
sInt sJumper::RecentTrend() const {
  sInt n = ListCount(*this, ATTR_RECENT_COUNT);
  const sU8* e = Attr + kRecentAt;
  // One entry or none gives no difference; 1313 tells the caller so and must be tested before the
  // result is used as a trend.
  if (n < 2) return 1313;
  if (n == 2) return LoadI(e + 4) - LoadI(e);
  // With three entries the middle one counts on both sides, and each half is cut to a whole number
  // before subtracting: places 4, 3, 2 give 5 / 2 - 7 / 2 = 2 - 3 = -1.
  return (LoadI(e + 4 * (n - 1)) + LoadI(e + 4 * (n - 2))) / 2 - (LoadI(e + 4) + LoadI(e)) / 2;
}

sInt sJumper::RecentAverage() const {
  sInt n = ListCount(*this, ATTR_RECENT_COUNT);
  if (n == 0) return 0;
  sInt sum = 0;
  for (sInt i = 0; i < n; i++) sum += LoadI(Attr + kRecentAt + 4 * i);
  // Whole-number division drops the fraction: places 1, 2, 2 give 5 / 3 = 1.
  return sum / n;
}

void sJumper::AddRecentTriple(sF32 x, sF32 y, sF32 z) {
  const sF32 entry[3] = {x, y, z};
  AppendRecent(*this, ATTR_TRIPLE_COUNT, kTripleCountAt, kTripleAt, entry, 12);
}

sF32 sJumper::RecentTripleTrend() const {
  sInt n = ListCount(*this, ATTR_TRIPLE_COUNT);
  // The trend follows the first value of each triple; y and z play no part in it.
  auto x = [this](sInt i) { return LoadF(Attr + kTripleAt + 12 * i); };
  if (n < 2) return 1313.0f;
  if (n == 2) return x(1) - x(0);
  return (x(n - 1) + x(n - 2)) * 0.5f - 0.5f * (x(1) + x(0));
}

sF32 sJumper::RecentTripleMean(sInt component) const {
  sInt n = ListCount(*this, ATTR_TRIPLE_COUNT);
  if (n == 0) return 0.0f;
  sF32 sum = 0.0f;
  // component must be 0 to 2; a 3 would already address the next triple.
  for (sInt i = 0; i < n; i++) sum += LoadF(Attr + kTripleAt + 12 * i + 4 * component);
  return sum / sF32(n);
}

// ---- career history ----

void sJumper::AddCareerRecord() {
  sVERIFY(Career != nullptr);
  sJumperCareer& c = *Career;
  // The row at the count is written before the oldest is dropped, so the count has to stay below
  // 50 on entry. sJumperCareer::Read refuses a count of 50 for the same reason.
  sVERIFY(c.SnapshotCount >= 0 && c.SnapshotCount < sJumperCareer::SnapshotMax);
  sF32* snap = c.Snapshots[c.SnapshotCount];
  // Attributes 1 to 12 go to columns 0 to 11, which leaves column 12 for the ranking position.
  for (sInt id = ATTR_HEIGHT; id <= ATTR_NEGOTIATION; id++) snap[id - 1] = GetFloat(id);
  snap[12] = sF32(GetInt(ATTR_RANKING_POS));
  c.SnapshotCount++;
  // At most 49 snapshots remain after a call, whereas the training and pair lists can rest at
  // their full 30.
  if (c.SnapshotCount == sJumperCareer::SnapshotMax) {
    std::memmove(c.Snapshots[0], c.Snapshots[1], sizeof(c.Snapshots[0]) * (sJumperCareer::SnapshotMax - 1));
    c.SnapshotCount = sJumperCareer::SnapshotMax - 1;
  }
}

void sJumper::AddCareerSeries4(sF32 reference, sF32 a, sF32 b, sF32 c, sF32 d) {
  sVERIFY(Career != nullptr);
  sJumperCareer& h = *Career;
  sF32 v[4] = {a, b, c, d};
  // Written as a negated comparison so that a NaN, for which every comparison is false, also
  // becomes 0.
  for (sF32& x : v)
    if (!(x > 0.0f)) x = 0.0f;
  sF32* e = AppendDropping(h.Series, h.SeriesCount, sJumperCareer::SeriesMax);
  e[0] = v[0];
  e[1] = v[2];
  e[2] = v[1];
  e[3] = v[3];
  // Ratios in the order a, b, c, d against the largest stored value of each.
  const sInt column[4] = {0, 2, 1, 3};
  // column undoes the stored order a, c, b, d: for k = 1, which is b, it reads column 2, where
  // e[2] received v[1]. All ratios are worked out again on each call, since the dropped row may
  // have held the largest value. A reference of 60 against a largest value of 80 gives 0.75.
  for (sInt k = 0; k < 4; k++) {
    sF32 max = 0.0f;
    for (sInt i = 0; i < h.SeriesCount; i++) max = sMaxF(max, h.Series[i][column[k]]);
    h.SeriesRatio[k] = Ratio(reference, max);
  }
}

void sJumper::GetCareerSeries4(sInt i, sF32 out[4]) const {
  sVERIFY(Career != nullptr);
  const sJumperCareer& h = *Career;
  // The values come out in the stored order a, c, b, d, while SeriesRatio is in the order a, b, c,
  // d.
  for (sInt k = 0; k < 4; k++) out[k] = (i >= 0 && i < h.SeriesCount) ? h.Series[i][k] : -1.0f;
}

void sJumper::AddCareerPair(sF32 reference) {
  sVERIFY(Career != nullptr);
  sJumperCareer& h = *Career;
  sF32* e = AppendDropping(h.Pairs, h.PairCount, sJumperCareer::SeriesMax);
  e[0] = Rounds[1].Points + Rounds[2].Points;
  e[1] = Rounds[1].Style + Rounds[2].Style;
  for (sInt k = 0; k < 2; k++) {
    sF32 max = 0.0f;
    for (sInt i = 0; i < h.PairCount; i++) max = sMaxF(max, h.Pairs[i][k]);
    h.PairRatio[k] = Ratio(reference, max);
  }
}

void sJumper::GetCareerPair(sInt i, sF32 out[2]) const {
  sVERIFY(Career != nullptr);
  const sJumperCareer& h = *Career;
  for (sInt k = 0; k < 2; k++) out[k] = (i >= 0 && i < h.PairCount) ? h.Pairs[i][k] : -1.0f;
}

// ---- strength ----

sF32 sJumper::CalcStrength() const {
  // Indexed by attribute id, so slots 1 to 8 are filled and slot 0 is not read.
  sF32 a[9];
  for (sInt id = ATTR_HEIGHT; id <= ATTR_MOTIVATION; id++) a[id] = GetFloat(id);
  static const sInt kItems[9] = {ATTR_SUIT,  ATTR_SKI,   ATTR_HELMET,  ATTR_GOGGLES, ATTR_ITEM73,
                                  ATTR_GLOVES, ATTR_BOOTS, ATTR_BINDING, ATTR_MASK};
  sInt item[9];
  for (sInt k = 0; k < 9; k++) item[k] = GetInt(kItems[k], 0);

  // Draws in this order: six skills, height, weight, then the items. A missing item (-1) draws from 0.
  sF32 skillDraw = 0.0f;
  // Keep the order of the draws: moving one would change the strength that the same random
  // sequence produces.
  for (sInt id = ATTR_LANDING; id <= ATTR_MOTIVATION; id++) skillDraw += sRandomF(a[id]);
  sF32 heightDraw = sRandomF(a[ATTR_HEIGHT]);
  // Weight counts as its distance from 100, so lighter jumpers come out stronger: in the fixed
  // part below, 60 kg adds 4 and 80 kg adds 2.
  sF32 weightDraw = sRandomF(100.0f - a[ATTR_WEIGHT]);
  sInt itemDraw[9];
  for (sInt k = 0; k < 9; k++) itemDraw[k] = sRandomN(sMax(item[k], 0));

  sF32 skills = a[3] + a[4] + a[5] + a[6] + a[7] + a[8];
  sF32 strength = 20.0f + 0.1f * skillDraw + 0.05f * heightDraw + 0.1f * weightDraw +
                  0.2f * sF32(itemDraw[0]) + 0.15f * sF32(itemDraw[1]);
  sInt rest = 0;
  for (sInt k = 2; k < 9; k++) rest += itemDraw[k];
  strength += 0.1f * sF32(rest);
  // The same factors are applied a second time, now to the full values instead of the draws. An
  // item number of -1 enters here as it is: it takes off 0.2 for the suit and 0.1 for the helmet.
  strength += 0.1f * skills + 0.05f * a[ATTR_HEIGHT] + 0.1f * (100.0f - a[ATTR_WEIGHT]) + 0.2f * sF32(item[0]) +
              0.15f * sF32(item[1]);
  sInt fixed = 0;
  for (sInt k = 2; k < 9; k++) fixed += item[k];
  strength += 0.1f * sF32(fixed);
  return strength;
}
