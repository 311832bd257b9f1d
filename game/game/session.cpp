// The session's set-up and tear-down: the hill, the game objects, the jumper and podium models, the effect
// manager, the sample bank, the four modules, the first state, the starters' day form, the team order, the
// post-processing chain and the jumper shadow; and their release in a fixed order.
#include "base/_bitmap.hpp"
#include "base/_effect.hpp"
#include "base/_file.hpp"
#include "base/_object.hpp"
#include "base/_util.hpp"
#include "base/bone/painter.hpp"
#include "base/render/device.hpp"
#include "base/render/geometry.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "base/render/view.hpp"
#include "game/game.hpp"
#include "game/game/options.hpp"
#include "game/ligasys.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/menu.hpp"
#include "game/netgame.hpp"
#include "game/skijumper.hpp"
#include "game/sound.hpp"
#include "game/texpuzzle.hpp"

namespace {

// The pointer comes in by reference and is cleared after its reference is given up, so a second
// call on the same variable does nothing. The destructor and OnExit rely on this, since both go
// over the podium jumpers.
template <class T>
void SafeReleaseObj(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// For the modules made by the factory table: Release runs first, while the object is still whole,
// then the object is deleted and the caller's pointer cleared. A null module passes through.
template <class T>
void DeleteModule(T*& m) {
  if (m) {
    m->Release();
    delete m;
  }
  m = nullptr;
}

// Scales by 256 and clamps, so 0.5 gives 128 while 1.0 gives 256 and is cut to 255; negative
// values become 0. The alpha is taken as a finished byte and goes to the top unscaled.
sU32 PackChannels(sF32 r, sF32 g, sF32 b, sU32 alpha) {
  auto c = [](sF32 v) {
    sInt i = sInt(v * 256.0f);
    return sU32(i < 0 ? 0 : i > 255 ? 255 : i);
  };
  return alpha << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

sU32 PackLight(const sVec4& c) {
  sColor col = {c.x, c.y, c.z, 1.0f};
  return col.ToARGB();
}

// Every material of a chain gets the colour word.
void TintChain(sPart* chain, sU32 colour) {
  for (sPart* p = chain; p; p = p->Next)
    if (p->Material) p->Material->Diffuse = colour;
}

// The ids OnInit selects before the path objects, and after them.
constexpr sU32 kFirstIds[] = {0x1001, 0x1002, 0x1003, 0x1004, 0x1005, 0x1006, 0x1012, 0x1013, 0x101d,
                              0x10a0, 0x10a1, 0x10a2, 0x10a3, 0x10a4, 0x10a5, 0x10a6, 0x10a7, 0x10a8,
                              0x101e, 0x101f};
constexpr sU32 kLaterIds[] = {0x100b, 0x100c, 0x100d, 0x100e, 0x100f, 0x1010, 0x1011, 0x1014, 0x1015,
                              0x1016, 0x1017, 0x1018, 0x1007, 0x1008, 0x1009, 0x100a, 0x1101, 0x1102,
                              0x1103, 0x1104, 0x1019, 0x101a, 0x101b, 0x101c};

}  // namespace

// OnInit makes its physics, camera, cockpit and effect through this table, so another set of
// makers must be put here before OnInit runs.
sGameModuleMakers sGameModules = sGameStandInModules();

// The podium looks are made once here and live until the destructor; OnExit leaves them alone, so
// a game can go through several sessions with the same three objects.
sGame::sGame() {
  barRot.Identity();
  podiumRot.Identity();
  for (sInt i = 0; i < sPODIUM_PLACES; i++) {
    podiumTimes[i] = 0.0f;
    podiumSegments[i] = 0;
    podiumLooks[i] = new sTexPuzzle;
  }
  LoadPodiumCoordinates();
}

// The podium looks' texture coordinates; a session made before the data files are open (tests of a module
// alone) loads them when the jumper models are loaded.
void sGame::LoadPodiumCoordinates() {
  if (podiumCoordinates || !sFileExists(sTexPuzzle::CoordinatesFile)) return;
  for (sTexPuzzle* p : podiumLooks) p->LoadCoordinates();
  podiumCoordinates = 1;
}

// A jumper's model is released before the jumper, because the model pointer is read from it.
// OnExit then finds the podium pointers null and skips them, and returns at once if the session
// was already closed.
sGame::~sGame() {
  for (sInt i = 0; i < sPODIUM_PLACES; i++) {
    SafeReleaseObj(podiumLooks[i]);
    if (podiumJumpers[i]) {
      SafeReleaseObj(podiumJumpers[i]->Model);
      SafeReleaseObj(podiumJumpers[i]);
    }
  }
  OnExit();
}

// Takes over only what the loading screen's fields need. The setup pointer itself is not kept
// here; OnInit stores it.
void sGame::SetSetup(sCompetitionSetup* s) {
  loadingHill = s->hill;
  loadingStyle = s->type == SETUP_LEAGUEDAY ? 3 : 0;
}

// Searches what Select recorded. The path object variants are not in this table but in their
// slots, so their ids give null here, as does an id that was not selected.
sPart* sGame::Sel(sU32 id) const {
  for (sInt i = 0; i < selectionCount; i++)
    if (selections[i].id == id) return selections[i].chain;
  return nullptr;
}

namespace {

// Takes one selection; a missing one is fatal.
sPart* Select(sGame& g, sU32 id) {
  sPart* chain = g.gameModels->Select(id, 0xFFFFFFFF);
  sVERIFY(chain != nullptr);
  if (g.selectionCount < sGame::SelectionCount) g.selections[g.selectionCount++] = {id, chain};
  return chain;
}

// Fills the path slots in two passes: the first resets them and draws their random times, the
// second attaches model variants and level paths. gameModels and level must both be loaded before
// this runs.
void SelectPathObjects(sGame& g) {
  g.activeSlots = 0;
  for (sInt s = 0; s < sPATH_SLOTS; s++) {
    sPathSlot& slot = g.pathSlots[s];
    slot = sPathSlot();
    for (sInt& t : slot.times) t = sRandomN(4096);
  }
  for (sInt s = 0; s < sPATH_SLOTS; s++) {
    sPathSlot& slot = g.pathSlots[s];
    slot.variantCount = 0;
    // At most eight variants a slot: the selection stops at the first id missing or at the eighth.
    for (sInt k = 0; k < sPATH_MAX; k++) {
      // The ids lie in blocks of 16 per slot: slot 2, variant 3 is 0x1020 + 32 + 3 = 0x1043.
      // Variants must be numbered without gaps, as those after a missing id are not reached.
      sPart* chain = g.gameModels->Select(0x1020 + 16 * s + k, 0xFFFFFFFF);
      if (!chain) break;
      slot.variants[slot.variantCount++] = chain;
    }
    sVERIFY(slot.variantCount >= 1);
    sInt n = g.level->CountPaths(sU32(s));
    slot.pathCount = n < sPATH_MAX ? n : sPATH_MAX;
    // Slots 0 and 1 get their variants and paths like the others but are not counted as active.
    // This is also why the random starting slot below begins at 2.
    if (s >= 2 && slot.pathCount > 0) g.activeSlots++;
    sInt index = 0;
    for (sInt p = 0; p < slot.pathCount; p++) slot.paths[p] = g.level->FindNextPath(sU32(s), index);
  }
  g.pathSlot = 2 + sRandomN(6);
  g.NextActiveSlot(g.pathSlot);
}

// Decides whether this session ends with a ceremony: the cup must be at its last competition, so
// with 10 competitions current has to be 9. On a league day the first such cup in the list is
// taken. A plain competition sets ceremonyCup even when no ceremony follows. The podium jumpers
// must have been loaded before.
void SetupCeremony(sGame& g) {
  const sCompetitionSetup& s = *g.setup;
  g.ceremony = 0;
  g.ceremonyCup = nullptr;
  g.ceremonyCupIndex = -1;
  if (s.type == SETUP_COMPETITION || s.type == SETUP_NETWORK) {
    g.ceremonyCup = s.cup;
    if (s.cup && s.cup->current == s.cup->competitionCount - 1) g.ceremony = 1;
  } else if (s.type == SETUP_LEAGUEDAY && s.league) {
    for (sInt i = 0; i < s.league->cupCount && i < sLEAGUE_CUPS; i++) {
      sCUP* c = s.league->cups[i];
      if (c && c->current == c->competitionCount - 1) {
        g.ceremonyCup = c;
        g.ceremonyCupIndex = i;
        g.ceremony = 1;
        break;
      }
    }
  }
  if (!g.ceremony) return;
  for (sSkiJumper* p : g.podiumJumpers)
    if (p && p->Model) p->Model->LightSel = 0x80000001;
  g.podiumPrepared = 1;
  struct HillPodium {
    sInt hill;
    sVec3 pos;
  };
  static const HillPodium kPodiums[] = {{30, {189.5f, -85.6f, 0}},  {31, {189.5f, -70.6f, 0}}, {22, {207, -64, -12}},
                                        {11, {169.5f, -90.87f, 0}}, {23, {162, -80.05f, 0}},   {33, {169, -90.85f, 0}},
                                        {24, {163, -80, 0}}};
  // OnInit sets startGate for this session only later, but sHillGatePoint does not read its gate
  // argument, so the position does not depend on it. Only x and y are used; the podium stands at z
  // 0 unless the table above names the hill.
  sVec3 gp = sHillGatePoint(*g.level, 1, g.startGate);
  g.podiumPos = {gp.x, gp.y, 0.0f};
  for (const HillPodium& h : kPodiums)
    if (h.hill == s.hill) g.podiumPos = h.pos;
  g.podiumRot.Identity();
  for (sVec3& p : g.placePos) p = g.podiumPos;
  // One row per cup grade: the height of the first place, the height of the other two, and their
  // distance along x. For grade 0 the winner stands 0.5993 up, the others 0.4307 up at x - 0.95
  // and x + 0.95. With no cup or another grade, the three places stay together at podiumPos.
  static const sF32 kOffsets[4][3] = {
      {0.5993f, 0.4307f, 0.95f}, {0.5298f, 0.3012f, 0.92f}, {0.337f, 0.1683f, 1.05f}, {0.4115f, 0.2983f, 1.24f}};
  sInt kind = g.ceremonyCup ? g.ceremonyCup->grade : -1;
  if (kind >= 0 && kind < 4) {
    g.placePos[0].y += kOffsets[kind][0];
    g.placePos[1].x -= kOffsets[kind][2];
    g.placePos[1].y += kOffsets[kind][1];
    g.placePos[2].x += kOffsets[kind][2];
    g.placePos[2].y += kOffsets[kind][1];
  }
}

// StarterCount and Starter let the preparation loop treat training as a list of one, so the
// setup's starters are not touched there. Starter may return null, and callers skip such entries.
sInt StarterCount(const sGame& g) { return g.training ? 1 : g.setup->jumperCount; }
sJumper* Starter(const sGame& g, sInt i) { return g.training ? g.trainingJumper : g.setup->starters[i]; }

// Works in three steps: bring the attributes into range, decide the handicap from the running
// cups, then draw the day's form. OnInit must have set training, trainingJumper and cup first.
void PrepareStarters(sGame& g) {
  const sInt n = StarterCount(g);
  sLogFile("prepare %d jumpers \n", n);
  auto clamp = [](sJumper* j, sInt id, sF32 lo, sF32 hi) {
    sF32 v = j->GetFloat(id);
    j->SetFloat(id, v < lo ? lo : v > hi ? hi : v);
  };
  for (sInt i = 0; i < n; i++) {
    sJumper* j = Starter(g, i);
    if (!j) continue;
    for (sInt a = 3; a <= 12; a++) clamp(j, a, 0.0f, 100.0f);
    clamp(j, 1, 160.0f, 220.0f);
    clamp(j, 2, 50.0f, 100.0f);
  }
  sLogFile("set career data\n");
  // The handicap holds unless one of the first two entries of a checked cup has a jumper with the
  // career attribute set. A league day checks its cups whose current is not -1; otherwise the
  // session's own cup is checked, if there is one.
  g.handicap = 1;
  auto checkCup = [&](const sCUP* c) {
    for (sInt e = 0; e < 2; e++)
      if (c->entries[e] && c->entries[e]->jumper && c->entries[e]->jumper->GetByte(ATTR_CAREER)) g.handicap = 0;
  };
  if (g.setup->type == SETUP_LEAGUEDAY && g.setup->league) {
    sLEAGUE* l = g.setup->league;
    for (sInt i = 0; i < l->cupCount && i < sLEAGUE_CUPS; i++)
      if (l->cups[i] && l->cups[i]->current != -1) checkCup(l->cups[i]);
  } else if (g.cup) {
    checkCup(g.cup);
  }
  sLogFile("set fitness and form\n");
  for (sInt i = 0; i < n; i++) {
    sJumper* j = Starter(g, i);
    if (!j) continue;
    const sF32 f = j->GetFloat(ATTR_FITNESS);
    sF32 v;
    if (j->GetByte(ATTR_CAREER)) {
      // A career jumper's form has no random part: fitness 80 gives 95 + 3 = 98.
      v = 95.0f + 0.0375f * f;
    } else {
      // For the others, fitness 80 with draws of 3 and 0.5 gives 90 + 3 + 2 = 95, then 0.5 * 2
      // more, so 96. The floor of 92 is applied before the handicap, which can therefore push the
      // value below it. The handicap's bound shrinks along the list, from 15 at index 0 to 0.5 at
      // index 29.
      v = 90.0f + sRandomF(6.0f) + 0.025f * f;
      v += sRandomF(1.0f) * 0.025f * f;
      if (v < 92.0f) v = 92.0f;
      if (i < 30 && sRandomN(100) > 50 && g.handicap) v -= sRandomF(sF32(30 - i) * 0.5f);
    }
    j->SetFloat(ATTR_VALUE11, v);
    for (sJumperRound& r : j->Rounds) r = sJumperRound();
    if (i < sSTARTER_COUNT) g.rankingList[i] = j;
  }
}

}  // namespace

// The order of the steps matters. The hill flags decide which object and effect files are loaded,
// and the tint must exist before the jumper models. The models come before the ceremony, which
// sets their light selection, and showPresentation before the effect manager, which reads it for
// the crowd. The sound is handed to the physics, the physics to the camera and cockpit, and
// physics and camera to the effect.
void sGame::OnInit(sCompetitionSetup* s) {
  sMain& app = sTheMain;
  sLogFile("\n\nGame OnInit started!\n\n");
  setup = s;
  sVERIFY(s->hill >= 0 && s->hill <= 40);
  app.DrawLoadingScreen();
  sOptions& opt = *s->options;

  paused = 0;
  menu2Request = 0;
  quitRequest = 0;
  level = new sLevelData;
  sLog("Starting ramp: %s\n", s->hillName);
  sLog("RampLoadName: %s\n", s->hillName);
  if (!level->Load(s->hillName, sOptLevelDetail(opt), 0)) sFatal("could not load ramp!");
  app.DrawLoadingScreen();
  app.DrawLoadingScreen();
  sPartTable* hillParts = static_cast<sPartTable*>(level->SceneModel);
  if (hillParts) hillParts->ReplaceValue(20, 56, 0);

  // Weather 0.5 gives level 1 and 0.9 gives level 2; the cap is for 1.0, which would give 3. The
  // random steps then move some sessions from an outer level to the middle one, from 2 only when
  // the temperature is above 0.5.
  weatherLevel = sInt(3.0f * s->Weather());
  if (weatherLevel > 2) weatherLevel = 2;
  if (weatherLevel == 0 && sRandomF(100.0f) > 50.0f) weatherLevel = 1;
  if (weatherLevel == 2 && s->Temperature() > 0.5f && sRandomF(100.0f) > 30.0f) weatherLevel = 1;
  if (hillParts)
    for (sInt i = 0; i < hillParts->PartCount; i++) {
      sPart& p = hillParts->Parts[i];
      // Of the hill parts with ids 1 to 3, only the one for the weather level keeps its id: level
      // 1 keeps id 2. With the detail below 0.1, none of them does.
      if (p.Id >= 1 && p.Id <= 3 && !(p.Id == sU32(weatherLevel + 1) && sOptDetail(opt) >= 0.1f)) p.Id = 0xFFFF;
    }
  app.DrawLoadingScreen();

  tutorial = s->Tutorial();
  const sU32 flags = sHillFlagWord(s->hill);
  // A summer hill's word is 4 + 8 = 12, giving summer 1, night 0 and helicopter 1; a night hill's
  // word is 2, so only night is set.
  summer = (flags >> 2) & 1;
  night = (flags >> 1) & 1;
  hillHasHelicopter = (flags >> 3) & 1;
  training = s->type == SETUP_TRAINING;
  netGame = sNetCompetitionRunning(s);
  fireworks = night && s->Weather() < 0.5f && !training;
  chosenViewMode = sOptViewMode(opt);

  const sVec3& la = level->Lights.A;
  const sVec3& lb = level->Lights.B;
  const sF32 day[3] = {0.2f, 0.28f, 0.36f}, nightC[3] = {0.1f, 0.15f, 0.2f}, summerC[3] = {0.15f, 0.25f, 0.15f};
  const sF32* c = summer ? summerC : night ? nightC : day;
  // Half light A, half a fixed colour for the hill's kind: by day, a red light of 1.0 gives 0.5 +
  // 0.1 = 0.6, packed as 153.
  tintColour = PackChannels(0.5f * la.x + 0.5f * c[0], 0.5f * la.y + 0.5f * c[1], 0.5f * la.z + 0.5f * c[2], 0xFF);
  // Halves the three colour channels in one shift. The mask drops the bit each channel passes to
  // its lower neighbour, and the final bit restores full alpha: 0xFF996040 becomes 0xFF4C3020.
  if (summer) tintColour = ((tintColour >> 1) & 0xFF7F7F7Fu) | 0x80000000u;
  const sF32 f = night ? 0.8f : 0.9f;
  effectColour = PackChannels(0.1f * la.x + 0.1f * lb.x + 0.8f * f, 0.1f * la.y + 0.1f * lb.y + 0.8f * f,
                              0.1f * la.z + 0.1f * lb.z + 0.8f * f, 0);

  gameModels = static_cast<sPartTable*>(
      sTheBroker->LoadFile(summer ? "gfx/game/gameobjects_pch_sommer.fin" : "gfx/game/gameobjects_pch.fin"));
  // The static_cast checks nothing, so the class id has to be verified before the object is used
  // as a part table.
  sVERIFY(gameModels != nullptr && gameModels->GetClassId() == sCID_USTP);
  SelectGameObjects();

  app.DrawLoadingScreen();
  sLogFile("init jumper\n");
  LoadJumperModels(tintColour);
  app.DrawLoadingScreen();
  TintChain(Sel(0x1002), tintColour);
  TintChain(Sel(0x1013), tintColour);

  app.DrawLoadingScreen();
  sLogFile("init leagues\n");
  cupLevel = 1.0f;
  teamCup = knockOutCup = 0;
  cup = nullptr;
  auto takeCup = [&](sCUP* k) {
    cup = k;
    cupLevel = sF32(k->league);
    knockOutCup = k->kind == sCUP_TOUR;
    teamCup = k->kind == sCUP_TEAM;
  };
  if ((s->type == SETUP_COMPETITION || s->type == SETUP_NETWORK) && s->cup) takeCup(s->cup);
  // There is no break, so with several running cups the last one sets cup, cupLevel and the two
  // mode flags. SetupCeremony chooses differently and stops at its first match.
  if (s->type == SETUP_LEAGUEDAY && s->league)
    for (sInt i = 0; i < s->league->cupCount && i < sLEAGUE_CUPS; i++)
      if (s->league->cups[i] && s->league->cups[i]->current != -1) takeCup(s->league->cups[i]);
  pass = 0;
  if (s->type == SETUP_SINGLE || s->type == SETUP_REPLAY) {
    jumpersLeft = 0;
    currentJumper = s->starters[0];
  } else if (s->type == SETUP_TRAINING) {
    jumpersLeft = 0;
    currentJumper = trainingJumper;
  } else {
    // The list is started from its end, so the starter with the highest index jumps first.
    jumpersLeft = sSTARTER_COUNT;
    currentJumper = s->starters[sSTARTER_COUNT - 1];
  }

  sLogFile("init winner ceremony\n");
  SetupCeremony(*this);
  showPresentation = !(training || (s->type == SETUP_SINGLE && !sOptPresentation(opt)));

  sLogFile("init effectmanager\n");
  app.DrawLoadingScreen();
  InitEffectManager();
  app.DrawLoadingScreen();
  app.DrawLoadingScreen();

  sLogFile("init sound\n");
  sound = new sGameSound;
  // opt refers to the setup's own options, so a failed load switches the sound pair off there and
  // not just for this session object. After a successful load, a nonzero switch is brought to
  // exactly 1.
  if (!sound->Load(sGameSampleTable, sGAME_SAMPLE_COUNT, opt.language))
    opt.pairs[0].on = 0;
  else if (opt.pairs[0].on)
    opt.pairs[0].on = 1;

  app.DrawLoadingScreen();
  sLogFile("init physic\n");
  physic = sGameModules.physic(*this, sound);
  physic->Init(level);
  app.DrawLoadingScreen();
  sLogFile("init camera\n");
  camera = sGameModules.camera(*this, physic, level);
  camera->Reset();
  camera->LoadPaths(level);
  app.DrawLoadingScreen();
  sLogFile("init cockpit\n");
  cockpit = sGameModules.cockpit(*this, physic);
  cockpit->Init();
  app.DrawLoadingScreen();
  sLogFile("init effect\n");
  effect = sGameModules.effect(physic, *this, camera);
  // Gate 1 is provisional, so that the jumper has a place when the effect is initialised; the real
  // gate is chosen after the first state change and the jumper is placed again.
  PlaceJumper(1);
  effect->Init();

  app.DrawLoadingScreen();
  sLogFile("\n\nchangestate\n\n");
  requestedState = STATE_INTRO;
  previousState = state = STATE_NONE;
  restoreFlag = 0;
  RunStateChange();

  startGate = s->type == SETUP_SINGLE ? s->word4 : FirstGate(careerLeague);
  PlaceJumper(startGate);
  PrepareStarters(*this);

  app.DrawLoadingScreen();
  halfKPoint = level->KPoint() * 0.5f;
  skipping = 0;
  jumpsToSkip = 0.0f;
  app.cursorTrailOn = 0;

  sLogFile("prepare viewport\n");
  app.view.ZoomX = app.view.ZoomY = 1.5f;
  app.view.ClearColor = 0xFF334455;
  app.view.Fog = 1;
  app.view.Far = 12000.0f;
  for (sInt i = 0; i < sPAD_BUTTONS; i++) app.padHeld[i] = app.padPressed[i] = 0;

  sLogFile("call reset\n");
  sVec3 hp = sHillGatePoint(*level, 0, startGate);
  helicopterPos = {hp.x, hp.y + 8.0f, 0.0f};
  helicopterHeading = 0.0f;
  helicopterTime = 0;
  helicopterActive = 0;
  app.DrawLoadingScreen();
  ClearJumpFlags();

  sLogFile("init fxchain\n");
  // fxChain can be null after this block, when the chain is not wanted or supported or when
  // InitFxChain drops it, so users of it have to test the pointer.
  if (SupportsDot3() && sOptPostProcessing(opt)) {
    fxChain = new sFxChain;
    InitFxChain();
  }
  if (teamCup) {
    sLogFile("prepare teammode\n");
    BuildTeamOrder();
  }
  CopyStartList();
  app.DrawLoadingScreen();
  sLogFile("init jumpershadow\n");
  InitJumperShadow();
  stepCounters[1] = 0;
  lookOwner = nullptr;
  CalcViewAspect(opt.aspectMode);
  aspect = viewAspect;
  sLogFile("Game OnInit done!\n");
  exitDone = 0;
}

// Resetting the count first lets the table be filled again for a new session. Sel works only after
// this has run.
void sGame::SelectGameObjects() {
  selectionCount = 0;
  for (sU32 id : kFirstIds) Select(*this, id);
  SelectPathObjects(*this);
  for (sU32 id : kLaterIds) {
    sPart* chain = Select(*this, id);
    if ((id == 0x1010 || id == 0x1011) && chain->Material) chain->Material->Flags |= 0x800000;
    if (id >= 0x1007 && id <= 0x100a)
      for (sPart* p = chain; p; p = p->Next)
        if (p->Geometry) p->Geometry->Word0 &= ~1u;
  }
  // The scoreboard and the start clock: each chain's first part is the face that shows the display texture.
  scoreboardModel = Sel(0x1003);
  startClockModel = Sel(0x1004);
}

// Can be called again: the earlier jumpers and their models are released before new ones are made.
// night and summer must be set, as they choose the texture and the season. Only the current
// jumper's parts take the tint; the podium jumpers keep their materials' colours.
void sGame::LoadJumperModels(sU32 tint) {
  sTheMain.DrawLoadingScreen();
  LoadPodiumCoordinates();
  const sInt season = summer ? 3 : 2;
  if (currentLook) {
    SafeReleaseObj(currentLook->Model);
    SafeReleaseObj(currentLook);
  }
  currentLook = new sSkiJumper(season);
  currentLook->Model = static_cast<sBonePainter*>(sTheBroker->LoadFile("gfx/jumper/jumper2007_game_pch.fin"));
  SwapJumperModels(currentLook);
  // The application's texture composition paints the current jumper's look into the body texture.
  if (sTheMain.texPuzzle && currentLook->Model) currentLook->AttachBodyTexture(sTheMain.texPuzzle);
  currentLook->CopyModelKeys(0);
  for (sInt i = 0; i < sPODIUM_PLACES; i++) {
    if (podiumJumpers[i]) {
      SafeReleaseObj(podiumJumpers[i]->Model);
      SafeReleaseObj(podiumJumpers[i]);
    }
    podiumJumpers[i] = new sSkiJumper(season);
    podiumJumpers[i]->Model = static_cast<sBonePainter*>(sTheBroker->LoadFile("gfx/jumper/jumper2007_podium_pch.fin"));
    sBonePainter* m = podiumJumpers[i]->Model;
    if (m && m->PartCount > 0 && m->Parts[0].Material && m->Parts[0].Material->Tex[0])
      podiumLooks[i]->Attach(m->Parts[0].Material->Tex[0]);
    SwapJumperModels(podiumJumpers[i]);
  }
  if (sBonePainter* m = currentLook->Model)
    for (sInt i = 0; i < m->PartCount; i++) {
      const sU32 id = m->Parts[i].NameID;
      if ((id == 0xA200 || id == 0xA240 || id == 0xA260 || id == 0xA261 || id == 0xA270 || id == 0xA271) &&
          m->Parts[i].Material)
        m->Parts[i].Material->Diffuse = tint;
    }
}

// Finds the first two materials marked 3002 or 3003 and uses their order among the parts, not the
// mark: the first is for day, the second for night. Its base texture is put into slot 1 of the
// first two materials marked 3000 or 3001. Slot 0 is left alone, so the podium look attached there
// stays.
void sGame::SwapJumperModels(sSkiJumper* look) {
  sBonePainter* m = look ? look->Model : nullptr;
  if (!m) return;
  GSMultiMtrl* found[2] = {};
  sInt n = 0;
  for (sInt i = 0; i < m->PartCount && n < 2; i++) {
    GSMultiMtrl* mat = m->Parts[i].Material;
    if (mat && (mat->WordA == 3002 || mat->WordA == 3003)) found[n++] = mat;
  }
  // A model without its day and night materials keeps its textures.
  if (n < 2) return;
  sTexture* t = found[night ? 1 : 0]->Tex[0];
  sInt swapped = 0;
  for (sInt i = 0; i < m->PartCount && swapped < 2; i++) {
    GSMultiMtrl* mat = m->Parts[i].Material;
    if (!mat || (mat->WordA != 3000 && mat->WordA != 3001)) continue;
    mat->SetTexture(1, t);
    swapped++;
  }
}

// Needs the level's lights, the season flags and showPresentation. The light set is finished
// before the trees receive it, and the trees exist before the snow cloud, which is given a pointer
// to them. fxMan->Init comes last, once the effects and the wind are in place.
void sGame::InitEffectManager() {
  const sCompetitionSetup& s = *setup;
  const sOptions& opt = *s.options;
  fxMan = new sFxMan;
  trees = nullptr;
  audienceEffect = nullptr;
  sChar name[128];
  sSPrintF(name, sizeof(name), "gfx/level/%s_fx_pch.scl", s.hillName);
  // A hill without its effect set goes on without the set's effects (the data set may lack one).
  if (sFileExists(name))
    fxMan->LoadSet(name, 0);
  else
    sLog("no effect set %s\n", name);
  fxMan->LoadUBOP(summer ? "gfx/fx_man/fx_bone_pch_sommer.fin" : "gfx/fx_man/fx_bone_pch.fin");
  sLightSet light;
  light.Init();
  const sU32 a = PackLight({level->Lights.A.x, level->Lights.A.y, level->Lights.A.z, 1});
  const sU32 b = PackLight({level->Lights.B.x, level->Lights.B.y, level->Lights.B.z, 1});
  if (night) {
    light.Ambient = sColorAdd(sColorScale(a, 0x80), 0x505050);
    // At night the constant is added before scaling and so is scaled too; by day it is added
    // afterwards and counts in full.
    light.LightColor[0] = sColorScale(sColorAdd(b, 0x202020), 0x80);
  } else {
    light.Ambient = sColorAdd(sColorScale(a, 0x80), 0x303030);
    light.LightColor[0] = sColorAdd(sColorScale(b, 0x80), 0x202020);
  }
  light.LightDir[0] = level->LightDir;
  light.LightDir[0].Normalize();
  light.Prepare();
  auto detail = [](sInt t) { return t <= 0 ? 0 : t == 1 ? 1 : 2; };
  trees = new sFxTrees(&light);
  trees->textureDetail = detail(opt.textureQuality);
  // Weather 0.5 with a draw of 10 gives 60 / 33, so kind 1; weather 1.0 passes 3 and is cut to 2.
  // Kind 0 may still be raised to 1 by chance, but the summer test comes last and overrides
  // everything.
  sInt snow = sInt((sRandomF(20.0f) + 100.0f * s.Weather()) / 33.0f);
  snow = snow < 0 ? 0 : snow > 2 ? 2 : snow;
  if (snow == 0 && sRandomF(100.0f) < 50.0f) snow = 1;
  if (summer) snow = 0;
  trees->snowKind = snow;
  // The fraction is stored in fixed point with 65536 as one, so a detail of 0.5 becomes 32768. The
  // crowd's fraction below uses the same scale.
  trees->keepFraction = sInt(sOptDetail(opt) * 65536.0f);
  trees->lightSelection = 0x80000001;
  trees->colourMode = night ? 3 : 2;
  fxMan->LoadUSTP(summer ? "gfx/fx_man/fx_static_pch_sommer.fin" : "gfx/fx_man/fx_static_pch.fin");
  fxMan->LoadSprites(summer ? "gfx/fx_man/fx_sprite_pch_sommer.fin" : "gfx/fx_man/fx_sprite_pch.fin");
  fxMan->LoadSprites2(summer ? "gfx/fx_man/fx_spriteRTT_pch_sommer.fin" : "gfx/fx_man/fx_spriteRTT_pch.fin");
  if (showPresentation && sOptAudience(opt) > 0.0f) {
    audienceEffect = new sFxAudience("gfx/fx_man/audience_animations.txt");
    audienceEffect->resolution = detail(opt.textureQuality);
    audienceEffect->look = 0;
    const sF32 target[4] = {1, 0, 0, 0};
    for (sInt i = 0; i < 4; i++) audienceEffect->lookTarget[i] = target[i];
    audienceEffect->lightSelection = 0x80000001;
    audienceEffect->keepFraction = sInt(sOptAudience(opt) * 65536.0f);
    fxMan->AddEffectAll(audienceEffect);
    audience = 1;
  }
  fxMan->AddEffectAll(trees);
  fxMan->AddEffectAll(new sFxSnowCloud(500, trees));
  fxMan->SetWind(s.conditions[0], s.conditions[1], s.conditions[2], 2);
  fxMan->Init();
}

// One check after the four requests covers them all; if any target failed, the whole chain is
// dropped and the session runs without it.
void sGame::InitFxChain() {
  fxChain->CreateTarget(0, 3);
  fxChain->CreateTarget(1, 1);
  fxChain->CreateTarget(2, 4);
  fxChain->CreateTarget(3, 4);
  if (fxChain->IsFailed()) {
    fxChain->Free();
    delete fxChain;
    fxChain = nullptr;
  }
}

void sGame::InitJumperShadow() {
  shadowGeometry = new sGeometry;
  shadowTexture = new sTexture;
  // A failed target is not fatal: it is noted in shadowFailed, and the geometry and material are
  // still built.
  shadowFailed = CreateRenderTarget(shadowTexture, 512, 512, 1, 32) ? 0 : 1;
  shadowMaterial = new GSMultiMtrl;
  // The shadow texture blended onto the ground by its coverage (depth test without writing, no lighting,
  // texture times the grid's colour word, clamped).
  auto* stage = new sMtrlStagePart;
  stage->ModeWord = 1;
  stage->Ops = 0x20002;
  stage->ColorBlend = 0x10302;
  stage->Sampler[0] = 21;
  // The texture pointer is written straight into the stage's layer below, which counts nothing by
  // itself, so the reference for it is added by hand.
  shadowTexture->AddRef();
  stage->Layers.Tex[0] = shadowTexture;
  shadowMaterial->StagePart = stage;
  shadowMaterial->SetTexture(0, shadowTexture);
  shadowMaterial->Mode = 11;
  shadowMaterial->ReleaseStates();
  // The state query needs a device. Without one, the geometry's lowest bit stays as it was; with
  // one, that bit is replaced and the others are kept.
  if (sDX.D3D) {
    sInt bit = 0;
    GSMultiMtrl::QueryStateBit(&bit, shadowMaterial);
    shadowGeometry->Word0 = (shadowGeometry->Word0 & ~1u) | sU32(bit);
  }
  drawJumpers = 1;
}

void sGame::ReleaseJumperShadow() {
  SafeReleaseObj(shadowGeometry);
  SafeReleaseObj(shadowMaterial);
  SafeReleaseObj(shadowTexture);
}

void sGame::OnExit() {
  // OnInit clears this flag as its last step and OnExit sets it at its end, so a call from the
  // destructor after a normal exit does nothing.
  if (exitDone) return;
  if (level) level->Release();
  level = nullptr;
  sLogFile("game::onexit - Ramp released\n");
  DeleteModule(camera);
  sLogFile("game::onexit - Camera released\n");
  DeleteModule(cockpit);
  sLogFile("game::onexit - Cockpit released\n");
  DeleteModule(physic);
  sLogFile("game::onexit - Physic released\n");
  DeleteModule(effect);
  sLogFile("game::onexit - Effect released\n");
  // The sound goes after the physics, which was given a pointer to it.
  delete sound;
  sound = nullptr;
  sLogFile("game::onexit - GS released\n");
  if (currentLook) SafeReleaseObj(currentLook->Model);
  SafeReleaseObj(currentLook);
  sLogFile("game::onexit - Jumper released\n");
  for (sSkiJumper*& p : podiumJumpers) {
    if (p) SafeReleaseObj(p->Model);
    SafeReleaseObj(p);
  }
  sLogFile("game::onexit - Winner1BP released\n");
  SafeReleaseObj(gameModels);
  // The recorded chains come from gameModels, so the table is emptied together with it and Sel
  // finds nothing until the next selection.
  selectionCount = 0;
  sLogFile("game::onexit - GameModels released\n");
  ReleaseJumperShadow();
  sLogFile("game::onexit - JumperShadow released\n");
  sLogFile("game::onexit - SkipPic released\n");
  currentJumper = nullptr;
  drawJumpers = 0;
  if (fxChain) {
    fxChain->Free();
    delete fxChain;
  }
  fxChain = nullptr;
  sLogFile("game::onexit - FXChain released\n");
  // The trees and the crowd were handed to the manager with AddEffectAll, so their pointers are
  // only cleared here and not deleted separately.
  delete fxMan;
  fxMan = nullptr;
  audienceEffect = nullptr;
  audience = 0;
  trees = nullptr;
  sLogFile("game::onexit - FXMan released\n");
  exitDone = 1;
}
