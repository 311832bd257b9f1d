// The save data (record tables, own jumpers, career, options, names, network texts), its options block and
// the memory-card file.
#pragma once

#include "base/_object.hpp"
#include "game/ligasys.hpp"
#include "game/skijumper.hpp"
#include "game/table.hpp"

constexpr sInt sSAVE_HILLS = 41;
constexpr sInt sSAVE_TABLES = 1 + 4 * sSAVE_HILLS;  // 165
constexpr sInt sSAVE_NAMES = 216;
constexpr sInt sSAVE_CHALLENGES = 24;
constexpr sU32 sSAVE_TAG = 14;
constexpr sU32 sSAVE_PART = 0xAA;
constexpr sInt sMEMCARD_BUFFER = 256000;
constexpr sInt sMEMCARD_READ_FAILED = -3;
constexpr sInt sMEMCARD_WRITE_FAILED = -1;
// Where an unreadable card is kept before anything writes a new one over it.
constexpr const sChar* sMEMCARD_BAD_FILE = "memcard.bad";

struct sNameEntry {
  sChar16 First[32] = {};
  sChar16 Last[32] = {};
  void Write(sStream& s) const;
  void Read(sStream& s);
};

struct sFloatIntPair {
  sF32 value = 0.0f;
  sInt id = -1;
  void Clear() {
    value = 0.0f;
    id = -1;
  }
  void Write(sStream& s) const;
  void Read(sStream& s);
};

// The bet record of one own jumper (13 words).
struct sBet {
  sInt kind = 0;                 // 0 place, 1 distance, 2 style marks, 3 points
  sF32 fraction[4] = {0.9f, 0.9f, 0.9f, 0.9f};
  sInt target = 1;
  sInt jumperIndex = 0;
  sInt previousJumperIndex = 0;
  sInt jumperId = 0;
  sF32 stakeFraction = 0.5f;
  sInt stake = 0;
  sF32 odds = 1.0f;
  sInt odds100 = 100;
  void Reset() { *this = sBet(); }
  void Write(sStream& s) const;
  void Read(sStream& s);
};

struct sUserJumpers {
  static constexpr sInt Stored = 10;
  sInt count = 0;
  sJumper jumpers[15];
  sInt counters[3] = {};
  void Clear();
  void Write(sStream& s) const;
  sBool Read(sStream& s);
  static sInt GetSize() { return 4 + Stored * sJumper::SaveSize; }
};

// One row of the career league's standings across the league's cups.
struct sCareerResult {
  static constexpr sInt Cups = 8;
  static constexpr sInt Slots = 60;
  static constexpr sInt CardSize = 580;
  sInt jumperId[Cups];
  sF32 total[Cups];
  sU8 career[Cups];
  sInt team[Cups];
  sResultSlot slots[Slots];
  sCareerResult() { ClearSlots(); }
  void ClearSlots();
  void Write(sStream& s) const;
  sBool Read(sStream& s);
};

struct sCareerData {
  static constexpr sInt Version = 4;
  static constexpr sInt Humans = 10;
  static constexpr sInt Days = 64;
  static constexpr sInt Rows = 72;
  static constexpr sInt Teams = 8;
  static constexpr sInt Bets = 10;

  sInt mode = 0;
  sInt leagueIndex = -1;
  sLEAGUE* league = nullptr;
  sInt header[Humans];
  sInt flags[Days];
  sInt savedDay = -1;
  sCareerResult results[Rows];
  sFloatIntPair teams[Teams];
  sInt savedRanking[Rows];
  sInt careerValue1 = -1, careerValue2 = -1;
  sInt careerValue3 = 0;
  sInt careerValue4 = 0, careerValue5 = 0;
  sBet betSlips[Bets];

  sCareerData() { Clear(); }
  void Clear();
  void ResetHeader();
  void Write(sStream& s) const;
  sBool Read(sStream& s);
  static sInt GetSize();  // the counted size (more than is written)
  // The league's standings into the rows and team pairs, and back; null does nothing. Jumpers are found by
  // id among the computer jumpers or, for rows marked career, among the career jumpers.
  void ExportTables(const sLEAGUE* l);
  void ImportTables(sLEAGUE* l, sJumper* opponents, sInt opponentCount, sJumper* careerJumpers, sInt careerCount);
};

// The options block: 44 words.
struct sOptions {
  struct Pair {
    sU32 on;
    sF32 value;
  };
  static constexpr sInt Words = 44;
  static constexpr sInt StoredWords = 43;

  Pair pairs[7];          // words 0-13; pairs 0, 2, 3 feed the detail values
  sU32 careerQuiz;        // 14
  sU32 switch15;          // 15
  sInt language;          // 16
  sU32 gameSwitch17;      // 17
  sU32 careerEvents;      // 18
  sU32 values19[4];       // 19-22
  sInt graphicsPreset;    // 23: 2, 3 or 4
  sU32 rowWord4;          // 24
  sU32 rowWord0;          // 25
  sU32 rowWord1;          // 26
  sInt textureQuality;    // 27 (row word 6)
  sF32 rowWord2;          // 28
  sF32 rowWord3;          // 29
  sInt aspectMode;        // 30
  sU32 pad[5];            // 31-35
  sU32 jumpKeys[5];       // 36-40
  sU32 value41;           // 41
  sU32 daySetupSwitch;    // 42
  sU32 rowWord5;          // 43, stored as a yes/no value

  sOptions() { Reset(); }
  // Defaults; the graphics preset comes from the device's capabilities (2 without a device).
  void Reset();
  void ApplyPreset(sInt preset);
  static sInt HardwarePreset();
  void Write(sStream& s) const;
  sBool Read(sStream& s);
  static sInt GetSize() { return 164; }  // counted size (the block writes 43 words)
  sInt DetailRange0() const;
  sInt DetailRange1() const;
  sInt DetailRange2() const;
  // Word i as stored in memory.
  sU32 GetWord(sInt i) const;
  void SetWord(sInt i, sU32 v);
};
// Rows of the graphics presets 2, 3 and 4 (words 0-6).
struct sGraphicsPresetRow {
  sU32 w0, w1;
  sF32 w2, w3;
  sU32 w4, w5, w6;
};
extern const sGraphicsPresetRow sGraphicsPresets[3];

class sSaveData {
 public:
  sSaveData() = default;
  ~sSaveData();
  sSaveData(const sSaveData&) = delete;
  sSaveData& operator=(const sSaveData&) = delete;

  // Creates the record tables and the start values; netName1/2 are the in-game texts 1798 and 1799.
  void Init(const sChar16* netName1 = nullptr, const sChar16* netName2 = nullptr);
  // A usable new state: own jumpers cleared and linked to the career blocks of jumpers 0-9, default
  // records from the jumpers, career and options reset.
  void InitNew(sJumper* jumpers);
  void Clear();
  sInt GetSize() const;
  sInt GetInfo();
  sBool Write(sStream& s) const;
  sBool Read(sStream& s);

  // The memory card: 0 or -1 for writing, 0 or -3 for reading; a failed read leaves the data as it was.
  sInt WriteMemcard(sInt unused = 0, sInt flag = 0, sInt word1 = 0, sInt word2 = 0);
  sInt ReadMemcard(sInt unused = 0);
  // The card image (unscrambled) of the present data, and the parse of one; used by the two above.
  sInt BuildMemcardImage(sU8* image, sInt bufferSize) const;
  sBool ParseMemcardImage(const sU8* image, sInt size);

  sRecordTable* quizRecords = nullptr;
  sRecordTable* compDistanceRecords[sSAVE_HILLS] = {};
  sRecordTable* compPointsRecords[sSAVE_HILLS] = {};
  sRecordTable* singleDistanceRecords[sSAVE_HILLS] = {};
  sRecordTable* singlePointsRecords[sSAVE_HILLS] = {};
  sUserJumpers userJumpers;
  sNameEntry names[sSAVE_NAMES];
  sCareerData career;
  sU8 challenges[sSAVE_CHALLENGES] = {};
  sOptions options;
  sChar16 savedNetName1[16] = {};
  sChar16 savedNetName2[16] = {};
  sChar16 savedHostAddress[32] = {};
  sU8 valid = 0;
  sInt info = 0;
  // An unreadable card that could not yet be kept as sMEMCARD_BAD_FILE: no card is written over it.
  sBool badCardUnkept = false;
  // The last read found a card but could not take it (damaged, cut short or of another size); no card at
  // all leaves it clear.
  sBool cardDamaged = false;
};

// Exclusive-or of every byte with (key[i mod keyLength] + 128) mod 256; its own inverse.
void ScrambleBuffer(sU8* buffer, sInt length, const sChar* key, sInt keyLength);

#include "game/loadsave/leveldata.hpp"
