// The menu object's life cycle: construction once per run, OnInit and OnExit around every visit of the menu
// flow, Exit at the program's end.
#include "base/_clock.hpp"
#include "base/_effect.hpp"
#include "base/_file.hpp"
#include "base/_tokenizer.hpp"
#include "base/media/sound.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "base/render/view.hpp"
#include "compat/win32/clock.hpp"
#include "game/ligasys.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/menu.hpp"
#include "game/menuelem.hpp"
#include "game/quiz.hpp"
#include "game/table.hpp"
#include "game/text.hpp"

namespace {

// One less than the 32-character name buffers below, which leaves room for the terminating zero.
constexpr sInt kNameMax = 31;  // characters of a forename or surname in "Springernamen.txt"

void SleepMs(sInt ms) { Sleep(DWORD(ms)); }

// The names of "Springernamen.txt": 216 lines of two quoted names. False (names unchanged) with the reason
// logged when a line is missing, not two quoted names, or a name is too long.
sBool ReadUserNames(const sChar* text, sJumper* opponents) {
  // Names are collected here first and handed to the jumpers only after all pairs were read, so an
  // error in a late line leaves every opponent's name as it was.
  static sChar16 first[sOPPONENT_COUNT][32], last[sOPPONENT_COUNT][32];
  sTokenizer tok;
  tok.SetText(text);
  // Fetches the first token; from here on tok holds the field about to be checked, and the Next
  // after each copy moves on to the following one.
  tok.Next();
  for (sInt i = 0; i < sOPPONENT_COUNT; i++) {
    sChar16* fields[2] = {first[i], last[i]};
    for (sChar16* field : fields) {
      if (tok.Type != sTOK_STRING) {
        // The reported line is the number of the name pair. Line breaks are not checked, so it
        // equals the file's line only while each line holds exactly one pair.
        sLog("Error reading 'Springernamen.txt' in line %d. There must be 216 lines. Each line must contain one "
             "name in format \"forename\" \"surename\", both enclosed in quotes. Example: \"Jorvin\" "
             "\"Tallweg\"\n",
             i + 1);
        return false;
      }
      sInt n = sStrLen(tok.Text);
      if (n > kNameMax) {
        sLog("Error reading 'Springernamen.txt' in line %d. Forename and surename must not exceed %d characters "
             "each.\n",
             i + 1, kNameMax);
        return false;
      }
      // The cast through sU8 keeps characters above 127 positive: byte 0xFC becomes 0x00FC, not
      // 0xFFFC. Running to k == n copies the terminating zero too.
      for (sInt k = 0; k <= n; k++) field[k] = sChar16(sU8(tok.Text[k]));
      tok.Next();
    }
  }
  for (sInt i = 0; i < sOPPONENT_COUNT; i++) {
    opponents[i].SetName(first[i], last[i]);
    sChar a[64], b[64];
    for (sInt k = 0; k < 32; k++) a[k] = sChar(first[i][k]), b[k] = sChar(last[i][k]);
    sLog("%s %s\n", a, b);
  }
  return true;
}

void LoadJumpersOrDie(const sChar* name, sJumper* records, sInt count, sU8 boost, sU8 condition) {
  if (!LOADJUMPER(name, records, count, boost, condition)) sFatal("LOADJUMPER: load error!");
}

}  // namespace

void (*sMenu::exitSleep)(sInt ms) = SleepMs;

sMenu::sMenu(sInt mode) {
  saveData = &sTheMain.saveData;
  // 1. the computer opponents, and the player's names file over them
  LoadJumpersOrDie(sOPPONENT_FILE, computerOpponents, sOPPONENT_COUNT, 1, 1);
  LoadJumperNames(sJUMPER_NAMES_FILE, computerOpponents, sOPPONENT_COUNT, 0, 0);
  sCupOpponents = computerOpponents;
  // 2. the career blocks
  sJumper* withBlock[18] = {};
  for (sInt i = 0; i < 10; i++) withBlock[i] = &computerOpponents[i];
  // Slots 10 to 14 belong to the default humans. The loop below dereferences all 18 slots, so the
  // count has to be 5 for none to stay null and none to be overwritten by the fixed slots from 15
  // on.
  for (sInt i = 0; i < sDEFAULT_HUMAN_COUNT; i++) withBlock[10 + i] = &defaultHumans[i];
  withBlock[15] = &editJumper;
  withBlock[16] = &singleJumper;
  withBlock[17] = &weatherJumper;
  for (sInt i = 0; i < 18; i++) {
    careerBlocks[i].Clear();
    withBlock[i]->Career = &careerBlocks[i];
  }
  // Opponents from index 10 on own no career block, so code that follows Career has to expect null
  // for them.
  for (sInt i = 10; i < sOPPONENT_COUNT; i++) computerOpponents[i].Career = nullptr;
  // 3. the hills
  LoadHillInfo();
  // 4. the save data and the memory card
  saveData->InitNew(computerOpponents);
  if (saveData->ReadMemcard() != 0) {
    sLog("Here!!\n");
    // A nonzero result means that the card could not be used. The data is set up anew, so nothing
    // a failed read may have written remains, and the opponents keep the names from step 1.
    saveData->InitNew(computerOpponents);
    memcardReport = saveData->cardDamaged ? 1 : 0;
  } else {
    LoadOpponentNames();
  }
  // 5. the screen machine
  currentScreen = nextScreen = returnScreen = sMENU_MAIN_SCREEN;
  // 6. defaults of the menu's own jumpers
  for (sInt i = 0; i < 5; i++) {
    funJumpers[i].SetDefaults();
    defaultHumans[i].SetDefaults();
    defaultHumans[i].SetByte(ATTR_CAREER, 1);
  }
  editJumper.SetDefaults();
  singleJumper.SetDefaults();
  singleJumper.SetByte(ATTR_CAREER, 1);
  singleJumper.SetFloat(ATTR_HISTORY49, 5.0f, 9);
  singleJumper.SetFloat(ATTR_HISTORY49, 5.0f, 19);
  singleJumper.SetFloat(ATTR_HISTORY51, 10.0f, 9);
  // 7. the default humans
  LoadJumpersOrDie(sDEFAULT_HUMAN_FILE, defaultHumans, sDEFAULT_HUMAN_COUNT, 0, 0);
  for (sInt i = 0; i < sDEFAULT_HUMAN_COUNT; i++) {
    // The ids follow the position in the file: the first human gets 300, the third 302. They are
    // set after loading so that the record's own value does not stay.
    defaultHumans[i].SetInt(ATTR_ID, 300 + i);
    defaultHumans[i].SetByte(ATTR_CAREER, 1);
  }
  // 8. the player's own opponent names
  sInt size = 0;
  // Without the file this step is skipped silently. It comes after the memory card was read, so
  // names given here replace those restored from the card.
  if (sU8* file = LoadSaveFile(sUSER_NAMES_FILE, &size)) {
    sLog("\nSpringernamen.txt detected -> loading user-defined names:");
    // The tokenizer needs zero-terminated text, but the file is only a block of size bytes; hence
    // the copy with one extra byte. The two buffers are released differently: sFreeFile for the
    // file, delete[] for the copy.
    sChar* text = new sChar[size + 1];
    sMemCopy(text, file, size);
    text[size] = 0;
    sFreeFile(file);
    if (ReadUserNames(text, computerOpponents))
      StoreOpponentNames();
    else
      sLog("Springernamen.txt ignored: the opponents keep their names\n");
    delete[] text;
  }
  // 9. the tables, the scene and the leagues
  trainerTable = trainerLang1 = trainerLang0 = nullptr;
  waxManTable = waxManLang1 = waxManLang0 = nullptr;
  eventTable = eventLang1 = eventLang0 = nullptr;
  sponsorTable = sponsorLang1 = sponsorLang0 = nullptr;
  scene = nullptr;
  eventOverlay = 0;
  static const sInt kFirstCupText[sLEAGUE_COUNT] = {381, 385, 389};
  for (sInt l = 0; l < sLEAGUE_COUNT; l++) {
    sLeagues[l].Init();
    sInt ids[sLEAGUE_CUPS];
    // A league's cup names are consecutive text numbers: league 1, cup 2 gets 385 + 2 = 387.
    for (sInt c = 0; c < sLEAGUE_CUPS; c++) ids[c] = kFirstCupText[l] + c;
    sLeagues[l].SetCupNames(ids);
  }
  // 10.
  screenMode = mode;
  sMemSet(dayEvaluated, 0, sizeof(dayEvaluated));
  betCacheKind = betCacheJumper = -1;
  betCacheTarget = -1.0f;
  competitionStarted = 0;
}

// Builds what OnExit tears down. A second call without an OnExit between returns at once, because
// initialised is set only near the end of a complete run.
void sMenu::OnInit() {
  if (initialised) return;
  sMain& m = sTheMain;
  // The saved starters are put back once; clearing the flag keeps a later visit from overwriting
  // the setup again.
  if (competitionStarted) {
    for (sInt i = 0; i < sSTARTER_COUNT; i++) setup.starters[i] = starterCopy[i];
    competitionStarted = 0;
  }
  scratchEntryInt = new sRecordEntryInt;
  scratchEntryReal2 = new sRecordEntryReal(sRECORD_DISTANCE);
  scratchEntryReal3 = new sRecordEntryReal(sRECORD_POINTS);
  // TournamentNextHill is asked only when screen 26 is due. If it returns true, no menu is built:
  // elem stays null, which OnFrame checks, and initialised stays 0, so the next OnInit runs in
  // full.
  if (nextScreen == 26 && TournamentNextHill()) {
    delete scratchEntryInt;
    delete scratchEntryReal2;
    delete scratchEntryReal3;
    // OnExit deletes these pointers as well, so they must not keep the freed addresses.
    scratchEntryInt = scratchEntryReal2 = scratchEntryReal3 = nullptr;
    return;
  }
  // the view
  m.DrawLoadingScreen();
  m.view.Init();
  m.view.Pos = {0.0f, 0.0f, 0.5f};
  m.view.ZoomX = m.view.ZoomY = 2.0f;
  m.view.ClearColor = 0xFF000000;
  m.view.ClearFlags = 3;
  m.view.Pad[0] = 0;
  returnScreen2 = -1;
  // the scene objects
  sPartTable* loaded = nullptr;
  if (sTheBroker) {
    // The class id is checked before the cast; an object of another class is released and loaded
    // stays null, which the check before BindSceneObjects catches.
    sObject* o = sTheBroker->LoadFile(sMENU_SCENE_FILE);
    if (o && o->GetClassId() == sCID_USTP)
      loaded = static_cast<sPartTable*>(o);
    else if (o)
      o->Release();
  }
  for (sInt i = 0; i < 3; i++) m.DrawLoadingScreen();
  // the toolkit
  elem = new sMenuElem;
  // The toolkit shares the menu's own timer through this pointer, while OnTick counts it down.
  elem->hoverTimer = &hoverTimer;
  elem->Bind(loaded);
  elem->stageMode = 0;
  // the menu's sounds
  if (sSound) {
    sSound->LoadBankFile(sMENU_SOUND_BANK);
    if (sSound->IsAvailable()) {
      // Counts the occupied sample slots to prove that the bank loaded completely. Without an
      // available sound device the check is skipped.
      sInt held = 0;
      for (sInt i = 0; i < sMAX_SAMPLES; i++)
        if (sSoundSample* s = sSound->GetSample(i); s && s->InUse) held++;
      sVERIFY(held == sMENU_SAMPLES);
    }
    sSound->OpenMusic(0, true, true, 44100);
  }
  // the career tables and the settings
  LoadGameData();
  for (sInt i = 0; i < 4; i++) m.DrawLoadingScreen();
  ApplySettings();
  for (sInt i = 0; i < 2; i++) m.DrawLoadingScreen();
  m.cursorTrailOn = 1;
  // the quiz
  quiz = new sQuiz;
  m.DrawLoadingScreen();
  quiz->Load();
  m.DrawLoadingScreen();
  // the scene
  sVERIFY(loaded);
  BindSceneObjects(loaded);
  m.DrawLoadingScreen();
  // Gives up the reference obtained from LoadFile. Whatever uses the scene afterwards needs its
  // own; OnExit releases the one kept in scene.
  loaded->Release();
  // start values
  frameTime = sGetTime();
  menuTimer = 0;
  cycleTimer = 40;
  cyclePhase = 0;
  hoverTimer = 0;
  noJoystick = 0;
  quiz->fadeOn = 0;
  initialised = 1;
  SetMipLodBias(0.0f);
  betCacheKind = betCacheJumper = -1;
  betCacheTarget = -1.0f;
}

// Also runs when no menu was built, since Exit calls it unconditionally. Pointers are therefore
// tested before use and set to null once released.
void sMenu::OnExit() {
  sTheMain.PlayMusic(0);
  exitSleep(200);
  if (sSound) sSound->CloseMusic(0);
  sLog("Start Exit\n");
  FreeCareerTables();
  if (elem) {
    elem->Destroy();
    delete elem;
    elem = nullptr;
  }
  sMenuReleaseSharedTable();
  if (quiz) {
    quiz->Free();
    delete quiz;
    quiz = nullptr;
  }
  delete scratchEntryInt;
  delete scratchEntryReal2;
  delete scratchEntryReal3;
  scratchEntryInt = scratchEntryReal2 = scratchEntryReal3 = nullptr;
  // edited career jumpers back over the own jumpers of the same id
  if (saveData) {
    sUserJumpers& own = saveData->userJumpers;
    for (sInt i = 0; i < careerJumperCount && i < 15; i++) {
      // Only edited jumpers are written back, matched by id and not by index, as the two lists may
      // be ordered differently. An id without a match is dropped.
      if (!careerJumpers[i].Changed) continue;
      sInt id = careerJumpers[i].GetInt(ATTR_ID);
      for (sInt j = 0; j < own.count && j < 15; j++)
        if (own.jumpers[j].GetInt(ATTR_ID) == id) own.jumpers[j] = careerJumpers[i];
    }
  }
  if (scene) {
    for (sInt g = 0; g < sMENU_SCENE_GROUPS; g++) {
      sInt k = 0;
      for (sPart* p = sceneChains[g]; p && k < sMENU_SCENE_ANCHORS; p = p->Next) {
        // k advances only on parts whose material has a WordA from 2000 to 2003, so the saved
        // textures must have been stored in this same chain order. Counting other parts would
        // shift the textures to wrong materials.
        if (!p->Material || p->Material->WordA < 2000 || p->Material->WordA > 2003) continue;
        p->Material->SetTexture(0, sceneAnchorTextures[g][k]);
        k++;
      }
    }
    for (sInt g = 0; g < sMENU_SCENE_GROUPS; g++)
      for (sTexture*& t : sceneAnchorTextures[g]) {
        // The saved references go only after the materials have their textures back. The scene
        // itself is released last, because the chains walked above lie in it.
        if (t) t->Release();
        t = nullptr;
      }
    for (sPart*& c : sceneChains) c = nullptr;
    for (GSMultiMtrl*& s : sceneSwapMaterials) s = nullptr;
    scene->Release();
    scene = nullptr;
  }
  initialised = 0;
  sLog("End Exit\n");
}

void sMenu::Exit() {
  OnExit();
  // The leagues are set up in the constructor and survive each visit of the menu, so they are
  // freed here and not in OnExit.
  for (sLEAGUE& l : sLeagues) l.Free();
  // The global points into this object's array and would dangle; if it has been set to another
  // list, it is left alone.
  if (sCupOpponents == computerOpponents) sCupOpponents = nullptr;
}
