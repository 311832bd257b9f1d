// The TV commentator: the table of 251 sample rows, the choice of a line per jump event from the game's values,
// and the playing of the chosen voice file as a stream, one at a time.
#pragma once

#include "base/_types.hpp"

class sGameSound;

constexpr sInt sCOMMENT_ROWS = 251;
constexpr sInt sCOMMENT_CATEGORIES = 87;
constexpr sInt sCOMMENT_POOL = 1024;
constexpr sInt sCOMMENT_GROUPS = 9;
constexpr sInt sCOMMENT_LINES = 7;
constexpr sInt sCOMMENT_HILLS = 42;
constexpr sInt sCOMMENT_NOTREND = 1313;

// Groups: the jump events a line belongs to.
enum : sInt {
  sCOMGROUP_INTRO = 0,
  sCOMGROUP_ONBAR = 1,
  sCOMGROUP_TAKEOFF = 2,
  sCOMGROUP_LANDING = 3,
  sCOMGROUP_OUTRUN = 4,
  sCOMGROUP_FALL = 5,
  sCOMGROUP_REPLAY = 6,
  sCOMGROUP_PASSEND = 7,
  sCOMGROUP_OFFSET = 8,  // reached only from a pointer row
};

// One sample row (12 words).
struct sCommentRow {
  sInt count;       // files of the row, found by the probe
  sInt weight;      // weight of the category (set by the rows with a non-zero value)
  sInt group;
  sInt condition;   // 0 always, else a rule of sCommentCondition
  sInt category;    // 0..86
  sInt index;       // the row's own number
  sInt playPos;     // position in the row's shuffled file order
  sInt poolOffset;  // first pool entry of the row
  sChar prefix[16];
};

// The rows as the program starts (counts, positions and offsets 0).
extern const sCommentRow sCommentRowTable[sCOMMENT_ROWS];
// From a pointer row (2, 108) to the hill's own line, by the set-up's hill number.
extern const sInt sCommentHillOffset[sCOMMENT_HILLS];

// The table with its probed counts, the category weights and the shuffled file orders.
struct sCommentBank {
  sCommentRow rows[sCOMMENT_ROWS];
  sInt rowCount = 0;  // 0 until probed
  sF32 weights[sCOMMENT_CATEGORIES] = {};
  sInt pool[sCOMMENT_POOL] = {};
  sCommentBank();
};
// The program's one bank, kept across sessions.
extern sCommentBank sCommentData;

// What the preparation of a group reads (the conditions' values).
struct sCommentConditions {
  sInt a0 = 0;          // jumper attribute 0 as a whole number
  sInt trend = sCOMMENT_NOTREND;
  sF32 precipitation = 0;  // P, 0..1
  sF32 temperature = 0;    // T, 0..1
  sF32 windStrength = 0;   // S, 0..1
  sF32 windDir = 0;        // D, turns (0..1)
  sF32 a52 = 0;
  sInt setupType = 0;      // 0 single jump, 1 competition, 3 network competition, 5 training
  sBool summer = 0;
  sBool team = 0;
  sInt pass = 1;           // the session's pass, from 1
};

// What the choice of a variant reads, taken at the moment of speaking.
struct sCommentJump {
  sF32 q = 0, f = 0, e = 0, e2 = 0;
  sBool j = 0;
  sF32 u = 0, m = 0, w = 0, b1 = 0, b2 = 0;
  sInt crash = 0;
  sF32 dp = 0, xd = 0, sp = 0, xs = 0, tp = 0, xt = 0;
  sInt tr = sCOMMENT_NOTREND, av = 0, t3 = sCOMMENT_NOTREND;
  sBool nc = 0;
  sF32 a52 = 0;
};

// The wind direction in turns from the wind state's direction in radians, in 0..1.
sF32 sCommentWindTurns(sF32 radians);
// Whether condition c holds (unknown conditions never hold).
sBool sCommentCondition(sInt c, const sCommentConditions& v);
// The variant of a multi-line group's category: -1 none, -2 a category without rules. Fatal for an unknown
// crash kind in category 35.
sInt sCommentVariant(sInt category, const sCommentJump& v);

// What the commentator reads from the game and how it plays. The effect object gives the real one; the file
// and stream operations have working defaults (packfiles, the sample bank's stream).
class sCommentHost {
 public:
  virtual ~sCommentHost() = default;
  virtual sBool CommentatorOn() = 0;  // the options' switch
  virtual sBool Training() = 0;       // the session's training flag
  virtual sInt Language() = 0;        // the options' language word: 0 German
  virtual sInt SetupType() = 0;
  virtual sInt HillNumber() = 0;      // 0..41
  virtual sInt Nation() = 0;          // jumper attribute 63
  virtual sBool Team() = 0;
  virtual sInt Pass() = 0;
  // The cup: false without one; else its kind (0..14), current event and event count.
  virtual sBool Cup(sInt* kind, sInt* event, sInt* events) = 0;
  virtual sCommentConditions Conditions() = 0;
  virtual sCommentJump Jump() = 0;

  virtual sBool FileExists(const sChar* name);
  virtual sU8* LoadFile(const sChar* name, sInt* size);  // null when missing; freed with FreeFile
  virtual void FreeFile(sU8* data);
  virtual void PlayStream(const sChar* name, const void* image, sInt size);
  virtual sBool StreamPlaying();
  virtual void StopStream();

  sGameSound* sound = nullptr;  // where the default PlayStream plays
};

// The commentator's state of one session (part of the effect object).
class sCommentator {
 public:
  struct Line {
    sU8* data = nullptr;
    sInt size = 0;
    sInt row = -1;
    sChar name[48] = {};  // the file's name, for the stream's log
  };
  struct Group {
    sInt count = 0;
    sInt category = -1;
    Line lines[sCOMMENT_LINES];
  };

  sCommentator(sCommentHost* host, sCommentBank* bank = &sCommentData) : host(host), bank(bank) {}
  ~sCommentator() { Release(); }
  sCommentator(const sCommentator&) = delete;
  sCommentator& operator=(const sCommentator&) = delete;

  // Sets the no-commentator flag; with probe set (the program's first session) fills the bank: weights,
  // file counts found in the current language's folder, pool offsets and shuffled orders.
  void LoadCommentTable(sBool probe);
  // Empties the groups and seeds the category usage.
  void ResetCommentTimers();
  // Chooses and loads the intro lines.
  void PrepareIntro();
  // Chooses and loads the lines of an event group (1..7).
  void PrepareCommentGroup(sInt group);
  // Plays a line of a prepared group; the variant by the group's category.
  void Comment(sInt group, sBool force);
  sBool PlayComment(sInt group, sInt line, sBool force);
  // Offers the next intro line, once per frame.
  void PlayIntroComment();
  void FreeCommentGroup(sInt group);
  void FreeCommentSamples();  // groups 1 to 6
  void Release();             // every group

  // The voice file name of a row's file number (from 1).
  void FileName(sChar* out, sInt size, const sCommentRow& row, sInt number) const;
  static void ShuffleCommentGroup(sCommentBank* bank, sInt row);

  sCommentHost* host;
  sCommentBank* bank;
  sBool off = 0;
  sF32 usage[sCOMMENT_CATEGORIES] = {};
  sInt introPos = 0;
  sInt introTotal = 0;
  sBool dropLastIntro = 0;
  Group groups[sCOMMENT_GROUPS];

 private:
  void Queue(sInt group, sInt row);
  void FreeLines(sInt group);
};
