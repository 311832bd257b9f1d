// The career's cast and catalogue, read from the five career data files under "gamedata".
#pragma once

#include "base/_types.hpp"

constexpr sInt sTRAINER_COUNT = 22;
constexpr sInt sDEFAULT_TRAINER = 21;  // the trainer every jumper has
constexpr sInt sWAXMAN_COUNT = 11;
constexpr sInt sEVENT_COUNT = 90;
constexpr sInt sSPONSOR_COUNT = 43;
constexpr sInt sWAXKIND_COUNT = 20;
constexpr sInt sCAREER_TEXT_LINES = 6;

struct sTrainer {
  sInt index = -1;  // 0-21, -1 when cleared
  sChar16 surname[30] = {};
  sChar16 forename[30] = {};
  sChar16 text[sCAREER_TEXT_LINES][50] = {};
  sChar16 land[30] = {};
  sInt age = 0;
  sInt power = 0;
  sInt fitness = 0;
  sInt sprungkraft = 0;  // jump power
  sInt motivation = 0;
  sInt gwicht = 0;     // weight
  sInt sprachart = 0;  // league number 1-3 in which the trainer is offered
  sInt gehalt = 0;     // salary per day

  void Clear();
};

struct sWaxMan {
  sChar16 forename[20] = {};
  sChar16 surname[20] = {};
  sChar16 land[20] = {};
  sChar16 text[sCAREER_TEXT_LINES][51] = {};
  sInt gehalt = 0;
  sInt power = 0;
  sInt accurracy = 0;
  sInt age = 0;
  sInt strength = 0;
  sInt minPopularity = 0;
};

struct sEvent {
  sU8 empty = 1;
  // Triggers; 0 or below is not tested.
  sInt crash = 0;
  sInt bmi = 0;
  sInt age = 0;
  sInt league = 0;
  sInt rankingFrom = 0;  // "WRL>"
  sInt rankingTo = 0;    // "WRL<"
  sInt motivation = 0;
  sInt popularityMin = 0;
  sInt popularityMax = 0;
  sInt negotiation = 0;
  sInt money = 0;
  sChar16 text[512] = {};
  // Modifiers.
  sInt jumpPowerChange = 0;
  sInt fitnessChange = 0;
  sInt motivationChange = 0;
  sInt weightChange = 0;
  sInt landingChange = 0;
  sInt popularityChange = 0;
  sInt moneyChange = 0;
  sInt cooldown = 0;  // event days before it may strike again
};

struct sSponsor {
  sU8 empty = 1;
  sU8 taken = 0;           // offered to or under contract with a jumper
  sInt Liga = 0;           // league number 1-3 in which the sponsor makes offers
  sChar16 Name[80] = {};   // a "#" splits it into two display lines
  sChar16 Text[512] = {};  // the offer: a format with one "%d" for the money
  sInt Geld = 0;           // money paid each day of the contract
};

struct sWaxKind {
  sChar16 Name[80] = {};
  sInt Art = 0;         // kind
  sInt Temperatur = 0;  // degrees, -20..10
  sInt Feuchte = 0;     // humidity class 1-3
  sInt Guete = 0;       // quality, -2..5
  sF32 Menge = 0.0f;    // grams in a pack
  sInt Preis = 0;       // price of a pack
};

// The loaders: false only when the file cannot be read; a malformed record is fatal with the field's
// message. The first text block of each record goes into copy 1 (language 1), the second into copy 2.
sBool LOADTRAINER(const sChar* name, sTrainer* copy1, sTrainer* copy2, sInt count);
sBool LOADWAXM(const sChar* name, sWaxMan* copy1, sWaxMan* copy2, sInt count);
sBool LOADEVENTS(const sChar* name, sEvent* copy1, sEvent* copy2, sInt count);
// `loaded` receives the number of sponsors read.
sBool LOADSPONSOR(const sChar* name, sSponsor* copy1, sSponsor* copy2, sInt count, sInt& loaded);
sBool LOADWAX(const sChar* name, sWaxKind* table, sInt count);

// The same readers over a text already opened.
class sDataFile;
void sReadTrainers(sDataFile& file, sTrainer* copy1, sTrainer* copy2, sInt count);
void sReadWaxMen(sDataFile& file, sWaxMan* copy1, sWaxMan* copy2, sInt count);
void sReadEvents(sDataFile& file, sEvent* copy1, sEvent* copy2, sInt count);
void sReadSponsors(sDataFile& file, sSponsor* copy1, sSponsor* copy2, sInt count, sInt& loaded);
void sReadWaxKinds(sDataFile& file, sWaxKind* table, sInt count);

// Breaks a text into the six lines of a trainer or technician record (at most 49 characters each, cut at
// the last blank); text left after the sixth line is logged with the record number and dropped.
// `lines` holds sCAREER_TEXT_LINES lines of lineSize units each.
void sBreakCareerText(sChar16* lines, sInt lineSize, const sChar16* text, sInt record);
