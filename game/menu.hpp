// The front end: the menu object sMenu with its career data tables, settings and competition start.
#pragma once

#include "base/_types.hpp"
#include "game/game.hpp"
#include "game/menu/careerdata.hpp"
#include "game/menu/jumperfiles.hpp"
#include "game/skijumper.hpp"

// The career data files under "gamedata".
constexpr const sChar* sTRAINER_FILE = "gamedata/trainer_pl_u.txt";
constexpr const sChar* sEVENT_FILE = "gamedata/ereignisse_pl_u.txt";
constexpr const sChar* sSPONSOR_FILE = "gamedata/sponsoren_pl_u.txt";
constexpr const sChar* sWAXMAN_FILE = "gamedata/wachser_pl_u.txt";
constexpr const sChar* sWAXKIND_FILE = "gamedata/wachssorten_u.txt";

constexpr const sChar* sHILLINFO_FILE = "gamedata/rampinfo_u.raw";
constexpr sInt sHILL_COUNT = 41;
constexpr sInt sHILLINFO_RECORD = 164;  // bytes of a stored record
constexpr sInt sHILLINFO_SIZE = sHILL_COUNT * sHILLINFO_RECORD;

// One hill of the hill information file.
struct sHillInfo {
  sChar16 name[64];  // drawn as the hill's name
  sU32 country;      // the country's name is text 784 + this value
  sF32 shown[3];     // the three values of the hill pick screen (metres, the unit of text 320, metres)
  sF32 extra1[2];    // kept with the record
  sF32 kPoint;       // metres
  sF32 extra2[2];    // kept with the record
};
// K point of every hill, filled by sMenu::LoadHillInfo.
extern sF32 hillKPoints[sHILL_COUNT];

// Screen modes of the settings: 640 x 480, 800 x 600, 1024 x 768, 1280 x 1024.
constexpr sInt sSCREEN_MODE_COUNT = 4;
extern const sInt sScreenModes[sSCREEN_MODE_COUNT][2];
// The attenuation of a volume setting in 1/100 dB: -floor(e^(9 x (1 - v / 2))), -65536 (off) for v <= 0.
sInt sVolumeAttenuation(sF32 volume);
// Writes "res.sav": the width and height of a screen mode, two little-endian 32-bit integers.
sBool sWriteScreenSize(sInt width, sInt height);
// The textures' mip bias for a texture quality 0-3 (0 blurrier ... 3 sharper).
sF32 sMipBiasForQuality(sInt quality);

class sSaveData;
struct sUserJumpers;
struct sCUP;
struct sLEAGUE;
class sMenuElem;
class sQuiz;
class sPartTable;
struct sPart;
class sRecordEntry;
class sRecordTable;
class sTexture;
class GSMultiMtrl;

constexpr sInt sMENU_SAMPLES = 21;

// The index 0-71 of the entry whose jumper has the id and the career flag of the given one (null entries are
// passed over); none is logged and ends the program with an assertion.
sInt sFindStarterIndex(const sJumper& jumper, sJumper* const* entries, sInt count);
// The room left for typing each name on a plate of 240 units (110 for each name), from the widths of the
// forename and the surname.
void sLayoutNameRoom(sF32 forenameWidth, sF32 surnameWidth, sF32& first, sF32& second);

// One record of the difficulty tables (its reader gives the numbers their meaning).
struct sDifficulty {
  const sChar16* name;
  sF32 values[5];
  sInt ints[2];
  sInt last;
};
// The current language's three difficulty records.
extern const sDifficulty* difficultyTable;

// The menu's 120 screens (MenuScreen).
constexpr sInt sMENU_SCREEN_COUNT = 120;
constexpr sInt sMENU_MAIN_SCREEN = 4;
constexpr sInt sMENU_QUIT_BOX = 255;  // screenSubState while the quit box is open
constexpr sInt sMENU_SCENE_GROUPS = 15;
constexpr sInt sMENU_SCENE_CHAINS = 17;
constexpr sInt sMENU_SCENE_ANCHORS = 10;  // anchor materials kept per scene group
constexpr const sChar* sMENU_SCENE_FILE = "gfx/menu/menuobjects_pch.fin";
constexpr const sChar* sMENU_SOUND_BANK = "sound/soundmenu_pch.snd";
constexpr const sChar* sUSER_NAMES_FILE = "Springernamen.txt";
// The part ids of the scene chains, in the order of sceneChains: 15 groups, then 0xB101 and 0xB104.
extern const sU32 sMenuSceneChainIds[sMENU_SCENE_CHAINS];
// The menu scene's background objects: the quiz stage and the normal background with its large boxes.
constexpr sU32 sMENU_STAGE_OBJECT = 45314;
constexpr sU32 sMENU_BOX_OBJECT = 45317;
// The quit box on the 800 x 600 layout, edges included.
constexpr sF32 sQUIT_BOX[4] = {723.0f, 31.0f, 742.0f, 50.0f};

// The budget a jumper's attributes are bought with (the fair mode's and a new jumper's): nine 32-bit words.
struct sBudgetRecord {
  sInt first = 0;
  sF32 value = 1.0f;
  sF32 money = 0.0f;
  sF32 physiquePoints = 0.0f;
  sF32 physiqueCap = 0.0f;
  sInt sixth = 0;
  sInt skillPoints = 0;
  sInt skillCap = 0;
  sInt ninth = 0;
};

class sMenu {
 public:
  // A bare object whose single operations can be used alone (nothing is loaded).
  sMenu() = default;
  // The front end of the run: the jumper files, the hill information, the memory card, the optional user
  // names, the leagues (the two words of the original call carry nothing and are dropped).
  explicit sMenu(sInt screenMode);
  ~sMenu();
  sMenu(const sMenu&) = delete;
  sMenu& operator=(const sMenu&) = delete;

  // ---- life cycle and the screen machine ----
  // Builds the menu for one visit of the menu flow (nothing while initialised).
  void OnInit();
  // Frees what OnInit built; safe after OnInit took its tournament shortcut and when run twice.
  void OnExit();
  // The program's end: OnExit, then the three leagues are freed.
  void Exit();
  void OnTick(sInt time, sInt delta);
  void OnKey(sU32 code);
  void OnFrame();
  void SetNextScreen(sInt next) { nextScreen = next; }
  // The dispatcher: screen change after the fade-out, then the current screen's tick.
  void UpdateScreen();
  // Keeps the scene, selects its chains and remembers the anchor textures of the scene groups.
  void BindSceneObjects(sPartTable* table);
  // Starts the next hill of a running tournament; false when there is none.
  sBool TournamentNextHill();
  // The career-event overlay (drawn only while eventOverlay is set).
  void DrawEventOverlay();

  // One row of the screen table: enter, tick and leave handler (null: none).
  using Handler = void (sMenu::*)();
  struct ScreenRow {
    Handler enter, tick, leave;
  };
  static const ScreenRow screenTable[sMENU_SCREEN_COUNT];
  // The tick of a screen that does not exist: fatal "unknown menuscreen!".
  void UnknownScreenTick();
  void EmptyTick() {}
  // The main menu (screen 4) and the language and memory-card screens 1, 2, 3, 10, 11 and 12.
  void MainMenuEnter();
  void MainMenuTick();
  void BootTick();
  void LanguageEnter();
  void LanguageTick();
  void LanguageLeave();
  void MemcardResetTick();
  void MemcardCheckEnter();
  void MemcardCheckTick();
  void MemcardLoadTick();
  void MemcardSaveTick();
  // The card-reading dialog, one step a frame on screenSubState; `target` follows a read card.
  void MemcardResetDialog(sInt target, sBool read);
  // The exit flow with the opponents' names stored and the memory card written (the quit questions' yes).
  void QuitAndSave();
  sInt menuDescIndex = -1;  // the entry whose description the main menu shows (-1 none)
  sInt memcardInfo = 170;   // the card's info as the card screens saw it last (170: not read yet)
  sU8 memcardRecheck = 0;
  sInt memcardRecheckTarget = 4;
  sInt memcardStatus = 0;
  sInt bootInfoCount = 0;   // screen 1: card infos in a row that asked for the language choice
  sU8 memcardReport = 0;    // the card read at construction was damaged: the main menu says so once
  sChar16 textBuffer[640] = {};  // the menu's scratch text
  // The single events' start screens 13 (quick competition) and 14 (jump start).
  void QuickCompetitionEnter();
  void QuickCompetitionTick();
  void JumpStartEnter();
  sConditions tourConditions;  // of the quick competition and the tournaments

  // The wait between switching the music off and closing its slot (tests put a recorder here).
  static void (*exitSleep)(sInt ms);

  sU8 initialised = 0;
  sInt currentScreen = 4;
  sInt returnScreen = 4;
  sInt returnScreen2 = -1;
  sInt screenSubState = 0;
  sMenuElem* elem = nullptr;
  sQuiz* quiz = nullptr;
  sRecordEntry* scratchEntryInt = nullptr;
  sRecordEntry* scratchEntryReal2 = nullptr;
  sRecordEntry* scratchEntryReal3 = nullptr;
  sInt menuTimer = -1;
  sInt quizTimer = 0;
  sU8 quizTimerOn = 0;
  sInt hoverTimer = 0;
  sInt trainingTimer = 0;
  sInt cycleTimer = 40;
  sInt cyclePhase = 0;
  sU8 sceneFlags[5] = {};  // the current screen is 4, 100, 94, 9, 38
  sInt noJoystick = 0;
  sU32 frameTime = 0;
  sU8 eventOverlay = 0;

  // ---- the menu scene ----
  sPartTable* scene = nullptr;
  sPart* sceneChains[sMENU_SCENE_CHAINS] = {};
  sTexture* sceneAnchorTextures[sMENU_SCENE_GROUPS][sMENU_SCENE_ANCHORS] = {};
  GSMultiMtrl* sceneSwapMaterials[3] = {};
  sInt sceneShown[2] = {-1, -1};

  // ---- jumpers held by the menu ----
  sJumper editJumper;
  sJumper singleJumper;
  sJumper weatherJumper;
  sJumper funJumpers[5];
  sJumper defaultHumans[sDEFAULT_HUMAN_COUNT];
  sInt careerJumperCount = 0;
  sJumper careerJumpers[15];
  // Computer opponents 0-9, default humans 0-4, editJumper, singleJumper, weatherJumper.
  sJumperCareer careerBlocks[18];
  sU8 dayEvaluated[10][64] = {};
  // The last odds computed: kind, jumper, target (-1, -1, -1.0 = none).
  sInt betCacheKind = -1;
  sInt betCacheJumper = -1;
  sF32 betCacheTarget = -1.0f;

  // ---- competition start ----
  // The last step of every competition start: the texture bias, the copy of the start list, the game flow.
  void StartCompetition();
  // The index 0-71 of the jumper's entry in a cup, or with no cup in the first cup of the career league.
  sInt FindStarterIndex(const sJumper& jumper, const sCUP* cup);
  sCompetitionSetup setup;
  sJumper* starterCopy[sSTARTER_COUNT] = {};
  sU8 competitionStarted = 0;
  sLEAGUE* careerLeague = nullptr;  // the league of the career (its index in its first word)

  // ---- settings and the save data ----
  // Volumes of the menu samples, the language, the window size (and "res.sav"), the music.
  void ApplySettings();
  // A menu sample's volume in 1/100 dB, kept here and handed to the sound engine's sample.
  void SetMenuSampleVolume(sInt id, sInt volume);
  // The 216 opponents' names from and into the save data's name table.
  void LoadOpponentNames();
  void StoreOpponentNames();
  // Stores the names, writes the memory card and goes on to the given screen.
  void SaveMemcard(sInt next);
  sSaveData* saveData = nullptr;  // the application's save data, read and written by the menu
  sInt screenMode = 1;            // index into sScreenModes
  sInt nextScreen = 4;
  sInt memcardLast = 0;
  sInt memcardNew = 0;
  sInt sampleVolume[sMENU_SAMPLES] = {};
  sJumper computerOpponents[sOPPONENT_COUNT];

  // ---- hill information ----
  // Loads the 41 hill records; a file of another size is a fatal assertion.
  void LoadHillInfo();
  sHillInfo hillInfo[sHILL_COUNT] = {};

  // ---- career data tables ----
  // Allocates the eight language copies and loads the five files (each fatal when missing), then switches to
  // the current language.
  void LoadGameData();
  // Frees the eight language copies and clears their pointers; the current-table pointers stay.
  void FreeCareerTables();
  // Points the current tables and the difficulty table at the language's copies; fatal for a language
  // other than 0, 1 and 2.
  void SetLanguage(sInt lang);

  sInt language = 0;
  sTrainer* trainerTable = nullptr;  // current language
  sTrainer* trainerLang1 = nullptr;  // language 1: the first text block of each record
  sTrainer* trainerLang0 = nullptr;  // languages 0 and 2: the second text block
  sWaxMan* waxManTable = nullptr;
  sWaxMan* waxManLang1 = nullptr;
  sWaxMan* waxManLang0 = nullptr;
  sEvent* eventTable = nullptr;
  sEvent* eventLang1 = nullptr;
  sEvent* eventLang0 = nullptr;
  sSponsor* sponsorTable = nullptr;
  sSponsor* sponsorLang1 = nullptr;
  sSponsor* sponsorLang0 = nullptr;
  sInt sponsorCount = 0;
  sWaxKind waxSorts[sWAXKIND_COUNT];

  // ---- single events and the career training jump ----
  void SingleEventEnter();      // 5: the record check after a jump, then the hub's set-up
  void SingleEventTick();       // 5: the hub
  void SingleJumpStartTick();   // 15: the single jump starts
  void HillPickEnter();         // 16
  void HillPickTick();
  void HillPickLeave();
  void JumperPickTick17();      // 17
  void Screen18Tick();          // 18: the weather of the single event
  void WeatherEnter();          // 68: the career training jump
  void WeatherTick();
  void WeatherStartTick();      // 69: the training jump starts
  sInt singleHill = 40;
  sInt singleHillBackup = 40;
  sInt singleHillCancel = 0;
  sInt singleJumperIndex = 2;
  sConditions singleConditions{0.9f, 1.5f, 0.5f, 0.5f, 0.0f, -10.0f};
  sInt singleRandomize = 0;
  sU8 singleRecordCheck = 0;
  sInt singleJumpMode = 1;
  sInt singleWaxGroup = 0;
  sConditions weatherConditions{0.9f, 1.5f, 0.5f, 0.5f, 0.0f, -10.0f};
  sU8 trainingJumpDone = 0;
  // The career's training-jump task (set by the career's league day).
  sInt jumpTaskHill = -1;
  sInt jumpTaskRounds = 1;
  sInt jumpTaskKind = 0;
  sInt jumpTaskPoints = 0;
  sF32 jumpTaskDistMin = 0.0f;
  sF32 jumpTaskDistMax = 0.0f;
  sU8 jumpTaskBonus = 0;
  sU8 jumpTaskFlag = 0;
  sU8 trainingDayFresh = 0;
  sInt trainingBonus = 0;
  // The end of a jump's start screen: the dispatcher idles, `next` follows the game, `from` is the return
  // screen; the competition starts and the start's detail lines are logged.
  void StartJumpFrom(sInt from, sInt next);
  sInt activeCareerJumper = 0;  // index into careerJumpers
  sInt nextLeagueDay = -1;
  sJumper* ActiveCareerJumper();
  // The hill of the career league's next open day that holds a competition, -1 when none (the cup holding it
  // in cupIndex, and the day in nextLeagueDay).
  sInt FindNextLeagueDay(sInt* cupIndex);

  // ---- panels shared by several screens ----
  // Own jumper `index`, or default human index - own count; 5 or more beyond the own jumpers is fatal.
  sJumper* GetHumanJumper(sInt index);
  sInt OwnJumperCount() const;
  sF32 RateJumperForm(sJumper& jumper, sF32 c0, sF32 c1, sF32 c2, sU8 summer, sU8 consume);
  // The form the set-up's conditions give the single event's wax.
  sF32 RateSingleJumper();
  void DrawHillStats(sInt* position, sBool tall);
  void DrawJumperAttributes(sJumper& jumper);
  void DrawValueSlider(sF32 x, sF32 y, sF32* value, const sChar16* label, sInt* budget, sInt budgetMax,
                       sBool inverse, sF32 max, sF32 min, sF32 upperLimit, sF32 lowerLimit, sF32 mark,
                       sBool disabled, sBool silent);
  // The hill box of the hub and the training jump: picture, name, country, K point, the best distance of
  // `records` (fatal when the table or its first entry is missing).
  void DrawHillBox(sInt hill, sRecordTable* const* records);
  // The weather lines of a hill from y: labels right-aligned at labelX and values from valueX, or (valueRight)
  // labels from labelX and values right-aligned at valueX.
  void DrawWeatherLines(const sConditions& c, sBool summer, sF32 labelX, sF32 valueX, sBool valueRight, sF32 y);

  // The day's eligibility of the active career jumper: a nation without a team is not qualified for a day
  // whose first cup holding it is a team cup (ATTR_QUALIFIED is set to the answer).
  sBool CheckEligibility(sInt day);
  void TextEntryBox(sChar16* text, sInt confirmScreen, sInt cancelScreen);
  void DrawCompetitionChoice(sInt* league, sF32 yOffset, sF32 y);
  void DrawHumanResults(sCUP* cup);
  // The record list of the hill at a pick position (fatal outside the 41 positions) into the shared table; the
  // two colours are not used.
  void DrawHillRecordList(sRecordTable* const* tables, sInt position, sU32 colourA, sU32 colourB);
  // The roster editor: the own jumpers (and in the fun modes the default humans) on the left, the roster on
  // the right; adds, removes and shows jumpers (career: the career's rules for who may join).
  void DrawJumperPanel(sUserJumpers& roster, sBool career);
  // The career league's calendar for the days first-last: dates, hills, the cups holding each day, and a tick
  // on calendarTicks for each later day.
  void DrawLeagueCalendar(sInt firstDay, sInt lastDay);
  sInt rosterCursor = 0;
  sU8 rosterLeftActive = 1, rosterRightActive = 0;
  sInt participantPick = 0;
  sJumper* rosterDetailJumper = nullptr;  // shown by the jumper details screen
  sInt rosterMessage[3] = {-1, -1, -1};   // the roster's open refusal: title and one or two texts
  sInt calendarTicks[64] = {};
  sU8 sharedPurse = 0;   // the career's jumpers share one purse (a nation career)
  sInt careerNation = 1;  // the nation of a nation career

  // ---- jumper card, attribute pages, preparation ----
  void DrawJumperCard(sJumper* jumper, sInt layout, sBool cardFlag, sBool namesFlag);
  void DrawJumperPicker(sJumper* jumpers, sInt count, sInt* index, sBool withDefaults, sInt offset,
                        sBool cardFlag, sBool namesFlag);
  void DrawPhysiquePage(sJumper& jumper, sBudgetRecord& budget);
  void DrawStatisticsPage(sJumper& jumper, sBudgetRecord budget);
  void DrawSkillPage(sJumper& jumper, sInt* points, sInt mode, sInt cap);
  // Nation and face of a jumper on card layout 2, both editable.
  void DrawNationPage(sJumper& jumper, sBool namesFlag);
  // The podium of a finished cup: the first three (teams by nation in a team cup), the best human's trophy.
  void DrawTeamTable(sCUP* cup);
  // The place of the best human jumper (team cups: the first team with one), -1 for none.
  sInt BestHumanPlace(const sCUP& cup) const;
  // Whether the jumper's face is won: its challenge is not negative and done (challenge 0 always is); without
  // the preview's face table every face is.
  sBool FaceAvailable(const sJumper& jumper) const;
  // The scene's trophies, turning: the blank one, or the cup's own in the material of trophyPlace.
  void DrawBlankTrophy(sF32 x, sF32 y, sF32 z);
  void DrawTrophyModel(sF32 x, sF32 y, sF32 z, sInt cupId, sBool blank);
  sInt trophyPlace = 0;
  sInt nationPageSpin[2] = {};  // the nation page's face and nation while its spinners move them
  void DrawPreparation(sJumper& jumper, sF32 c0, sF32 c1, sF32 c2, sF32 c3, sF32 c4, sF32 c5, sInt* waxGroup,
                       sU8 career);
  // A slider's value that lives on between frames (the toolkit's registry keeps pointers to slider values),
  // for sliders over a value the screen computes.
  sF32* SliderScratch();
  sF32 sliderScratch[48] = {};
  sF32 skillsBefore[5] = {};
  sInt prepPick = -1;
};
