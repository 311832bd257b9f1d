// The career tables' life cycle and the language switch.
#include "game/ligasys.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/menu.hpp"

namespace {

// Language 1 and the default language: the same numbers, their own names.
const sDifficulty kDifficultyEnglish[3] = {
    {u"Easy", {40, 50, 40, 50, 40}, {40, 50}, 0},
    {u"Normal", {20, 10, 20, 50, 20}, {20, 50}, 0},
    {u"Hard", {0, 0, 0, 50, 0}, {0, 50}, 0},
};
// The first name begins with the code-page-1250 letter 0xA3 (capital L with stroke).
const sChar16 kEasyDefault[] = {0xA3, u'a', u't', u'w', u'y', 0};
// Rows match kDifficultyEnglish by index, so an index means the same difficulty after a language
// switch.
const sDifficulty kDifficultyDefault[3] = {
    {kEasyDefault, {40, 50, 40, 50, 40}, {40, 50}, 0},
    {u"Normalny", {20, 10, 20, 50, 20}, {20, 50}, 0},
    {u"Trudny", {0, 0, 0, 50, 0}, {0, 50}, 0},
};

// Takes the pointer by reference so the member itself becomes null. Deleting null does nothing, so
// freeing twice in a row is harmless.
template <class T>
void FreeTable(T*& table) {
  delete[] table;
  table = nullptr;
}

}  // namespace

const sDifficulty* difficultyTable = kDifficultyDefault;

sMenu::~sMenu() { FreeCareerTables(); }

// Loads both languages at once, so a later switch only moves pointers and reads no file. Freeing
// first lets it be called again without leaking the old arrays. A table that fails to load is
// fatal.
void sMenu::LoadGameData() {
  FreeCareerTables();
  trainerLang1 = new sTrainer[sTRAINER_COUNT];
  trainerLang0 = new sTrainer[sTRAINER_COUNT];
  eventLang1 = new sEvent[sEVENT_COUNT];
  eventLang0 = new sEvent[sEVENT_COUNT];
  sponsorLang1 = new sSponsor[sSPONSOR_COUNT];
  sponsorLang0 = new sSponsor[sSPONSOR_COUNT];
  waxManLang1 = new sWaxMan[sWAXMAN_COUNT];
  waxManLang0 = new sWaxMan[sWAXMAN_COUNT];
  if (!LOADTRAINER(sTRAINER_FILE, trainerLang1, trainerLang0, sTRAINER_COUNT)) sFatal("LOADTRAINER: load error!");
  if (!LOADEVENTS(sEVENT_FILE, eventLang1, eventLang0, sEVENT_COUNT)) sFatal("LOADEVENTS: load error!");
  if (!LOADSPONSOR(sSPONSOR_FILE, sponsorLang1, sponsorLang0, sSPONSOR_COUNT, sponsorCount))
    sFatal("LOADSPONSOR: load error!");
  if (!LOADWAXM(sWAXMAN_FILE, waxManLang1, waxManLang0, sWAXMAN_COUNT)) sFatal("LOAD WACHSER: load error!");
  if (!LOADWAX(sWAXKIND_FILE, waxSorts, sWAXKIND_COUNT)) sFatal("LOADWAX: load error!");
  // Must follow the allocations, because it points the active tables at the new arrays. The
  // language in the save data wins over the current one.
  SetLanguage(saveData ? saveData->options.language : language);
}

// Frees the eight owned arrays. trainerTable, waxManTable, eventTable and sponsorTable only point
// into them and are not reset here, so SetLanguage has to run after a reload before they are used.
void sMenu::FreeCareerTables() {
  FreeTable(trainerLang1);
  FreeTable(trainerLang0);
  FreeTable(waxManLang1);
  FreeTable(waxManLang0);
  FreeTable(eventLang1);
  FreeTable(eventLang0);
  FreeTable(sponsorLang1);
  FreeTable(sponsorLang0);
}

// Selects among arrays that are already loaded and owns nothing.
void sMenu::SetLanguage(sInt lang) {
  if (lang == 1) {
    trainerTable = trainerLang1;
    waxManTable = waxManLang1;
    eventTable = eventLang1;
    sponsorTable = sponsorLang1;
    difficultyTable = kDifficultyEnglish;
  } else if (lang == 0 || lang == 2) {
    // Languages 0 and 2 share these tables, but language below still records which of the two was
    // chosen.
    trainerTable = trainerLang0;
    waxManTable = waxManLang0;
    eventTable = eventLang0;
    sponsorTable = sponsorLang0;
    difficultyTable = kDifficultyDefault;
  } else {
    sLog("language: %d\n", lang);
    sFatal("Unknown Language!");
  }
  language = lang;
  // The leagues' cup names: one text per cup from 381 (league 0), 385 (league 1) and 389 (league 2) on.
  static const sInt kFirstCupText[sLEAGUE_COUNT] = {381, 385, 389};
  // Text numbers run on from each league's first one: cup 0 of league 1 is 385, cup 1 is 386.
  for (sInt l = 0; l < sLEAGUE_COUNT; l++) {
    sInt ids[sLEAGUE_CUPS];
    for (sInt c = 0; c < sLEAGUE_CUPS; c++) ids[c] = kFirstCupText[l] + c;
    sLeagues[l].SetCupNames(ids);
  }
  // The lobby's names follow the save data's network names.
  if (saveData) {
    sWStrCopy(sTheMain.netName1, saveData->savedNetName1, 16);
    sWStrCopy(sTheMain.netName2, saveData->savedNetName2, 16);
  }
}
