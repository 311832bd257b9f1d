// The session's state machine: requests, the deferred state run with its one follow-up, each state's own
// work, the records and the helicopter, and the competition set-up's reset.
#include "base/_util.hpp"
#include "game/game.hpp"
#include "game/ligasys.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/sound.hpp"

namespace {

// Moves the session from state to state. SetState stores a request, and RunStateChange carries it
// out through ChangeState, which tells the modules first, then does the state's own work and last
// records the new state. That work may name one follow-up state, as NEXTJUMPER does at the end of
// a pass, and it is entered in the same call. Results flow through the states in order: landing or
// fall stores the jump, pass end sums up the teams, and the results state rates the cups.
constexpr sF32 kPi = 3.14159265f;
constexpr sInt kHelicopterSample = 12;

}  // namespace

void sCompetitionSetup::Reset(sInt newType, sOptions* optionsBlock) {
  // Each type clears the fields it does not use and leaves the others as the caller set them: a
  // competition keeps its cup, a league day its league and shared purse, a network game its cup,
  // league and byte49, and training its word4.
  type = newType;
  switch (newType) {
    case SETUP_SINGLE:
      jumperCount = 1;
      byte49 = 0, cup = nullptr, league = nullptr, word4 = 0, sharedPurse = 0, byte48 = 0;
      break;
    case SETUP_COMPETITION:
      jumperCount = sSTARTER_COUNT;
      byte49 = 0, league = nullptr, word4 = 0, sharedPurse = 0, byte48 = 0;
      break;
    case SETUP_LEAGUEDAY:
      jumperCount = sSTARTER_COUNT;
      byte49 = 0, cup = nullptr, word4 = 0, byte48 = 0;
      break;
    case SETUP_NETWORK:
      jumperCount = sSTARTER_COUNT;
      word4 = 0, sharedPurse = 0, byte48 = 0;
      break;
    case SETUP_TRAINING:
      jumperCount = 1;
      byte49 = 0, cup = nullptr, league = nullptr, sharedPurse = 0, byte48 = 0;
      break;
    default:  // the replay viewer and unknown types keep everything
      break;
  }
  startJump = 0, brokenOff = 0, landingGoal = 0, fairLanding = 0, goodTakeOff = 0, perfectTakeOff = 0;
  options = optionsBlock;
}

void sGame::SetState(sInt newState, sU8 restore) {
  requestedState = newState;
  if (restore) {
    restoreFlag = restore;
    // Without this, ChangeState would return at once when the state to restore is the one already
    // entered.
    previousState = 0;
  }
}

void sGame::RunStateChange() {
  // Cleared first so that a follow-up from an earlier change is not run again. One named during
  // the second ChangeState is not entered here.
  followUpState = 0;
  ChangeState();
  if (followUpState != 0) {
    SetState(followUpState, 0);
    ChangeState();
  }
}

sBool sGame::IsCareerJumperTurn() const {
  return currentJumper && currentJumper->GetByte(ATTR_CAREER) &&
         (state == STATE_READY || state == STATE_INRUN || state == STATE_FLIGHT);
}

void sGame::CopyStartList() {
  // Copies pointers only: both lists share the jumpers, so positions written through one list show
  // in the other.
  for (sInt i = 0; i < sSTARTER_COUNT; i++) rankingList[i] = setup->starters[i];
}

// Moves index to the next slot with paths, going round from slot 2. The result is no plain found
// flag: 0 means a slot was found within five tries, or that no slot has paths and index is
// unchanged; 1 means the sixth try was reached.
sBool sGame::NextActiveSlot(sInt& index) const {
  sBool any = 0;
  for (sInt s = 2; s < sPATH_SLOTS; s++) any |= pathSlots[s].pathCount > 0;
  if (!any) return 0;
  for (sInt tries = 0; tries < 6; tries++) {
    index = index + 1 >= sPATH_SLOTS ? 2 : index + 1;
    if (pathSlots[index].pathCount > 0) return tries == 5;
  }
  return 1;
}

namespace {

void FireworksRule(sGame& g) {
  if (g.night && g.setup->Weather() < 0.5f) g.fireworks = 1;
}

void MovePathObjects(sGame& g) {
  sInt slot = g.pathSlot;
  for (sInt n = 0; n < 2; n++) {
    if (slot < 0 || slot >= sPATH_SLOTS) break;
    sPathSlot& s = g.pathSlots[slot];
    // The count is tested first because a remainder by zero is undefined; the index wraps from
    // count - 1 to 0.
    if (s.variantCount > 0) s.variant = (s.variant + 1) % s.variantCount;
    if (s.pathCount > 0) s.path = (s.path + 1) % s.pathCount;
    if (n == 0) g.NextActiveSlot(slot);
  }
  g.NextActiveSlot(g.pathSlot);
}

void StoreResult(sGame& g) {
  sPhysicResult r = g.physic->Result();
  if (g.pass < 0 || g.pass > 2) return;  // the jumper has three result blocks
  sJumperRound& b = g.currentJumper->Rounds[g.pass];
  b.Distance = r.values.distance;
  b.Speed = r.values.speed;
  b.Points = r.values.distancePoints;
  b.Style = r.values.stylePoints;
  // SortStartList and the cup rating read this total later, so the jump must be stored before the
  // next jumper is called.
  b.Total = r.values.total;
  b.NoRecord = r.fall;
  g.NetHandOverResult();
}

void RecordsAndHelicopter(sGame& g) {
  sPhysicResult r = g.physic->Result();
  if (!r.fall && g.currentJumper->GetByte(ATTR_CAREER) && !g.tutorial) {
    // Distance and points are compared separately, so one jump can set both records. An equal
    // value leaves the old record standing.
    if (r.values.distance > g.setup->distanceRecord.distance) {
      g.setup->distanceRecord = r.values;
      g.newDistanceRecord = 1;
    }
    if (r.values.total > g.setup->pointsRecord.total) {
      g.setup->pointsRecord = r.values;
      g.newPointsRecord = 1;
    }
  }
  if (sRandomN(100) < 50 && g.setup->Weather() < 0.6f && g.hillHasHelicopter) {
    g.helicopterActive = 1;
    g.helicopterTime = 0;
    // With a draw of 0 or 1 the heading is pi/2 - 1, about 0.57, or pi/2, about 1.57.
    g.helicopterHeading = sF32(sRandomN(2) - 1) + kPi / 2.0f;
    g.helicopterKind = sRandomN(3);
    if (g.sound) {
      g.sound->Stop(kHelicopterSample);
      if (!g.sound->IsPlaying(kHelicopterSample)) g.sound->Play(kHelicopterSample);
      g.sound->SetVolume(kHelicopterSample, -5000);
    }
  }
}

// Visits the cups that hold a competition today: sLEAGUE::START sets current to -1 for the others.
template <class F>
void ForActiveLeagueCups(sLEAGUE* league, F f) {
  if (!league) return;
  for (sInt i = 0; i < league->cupCount && i < sLEAGUE_CUPS; i++)
    if (sCUP* c = league->cups[i]; c && c->current != -1) f(c);
}

}  // namespace

void sGame::ChangeState() {
  // A state already entered does nothing again, though this runs on each unpaused tick. The work
  // below, such as adding cup points, depends on that.
  if (requestedState == previousState) return;
  const sInt s = requestedState;
  if (camera) camera->ChangeState(s);
  if (physic) physic->ChangeState(s);
  if (effect) effect->ChangeState(s);
  if (cockpit) cockpit->ChangeState(s);
  switch (s) {
    case STATE_NONE:
    case STATE_ONBAR:
    case STATE_FLIGHT:
    case STATE_REPLAY:
    case STATE_NETWAIT: break;
    case STATE_INTRO:
    case STATE_CEREMONY: FireworksRule(*this); break;
    case STATE_NEXTJUMPER:
      ClearJumpFlags();
      // The order matters: NEXTJUMPER sets the gate that PlaceJumper uses and the pass that the
      // display sort uses.
      NEXTJUMPER();
      PlaceJumper(startGate);
      if (setup->type != SETUP_SINGLE && setup->type != SETUP_TRAINING) SortStartList(rankingList, pass, 1);
      helicopterActive = 0;
      teamTableFlag = 0;
      MovePathObjects(*this);
      break;
    case STATE_READY:
      if (setup->sharedPurse && cockpit) cockpit->OpenMenu(3);
      if (setup->type != SETUP_SINGLE && setup->type != SETUP_TRAINING && pass == 0 && currentJumper &&
          currentJumper->GetByte(ATTR_CAREER) && cockpit) {
        if (teamCup)
          cockpit->OpenMenu(5);
        else if (currentJumper->GetInt(ATTR_RANKING_POS) < 15)
          cockpit->OpenMenu(4);
      }
      break;
    case STATE_INRUN:
      if (!skipping) fireworks = 0;
      break;
    case STATE_LANDING:
    case STATE_FALL:
      if (physic && currentJumper) StoreResult(*this);
      break;
    case STATE_OUTRUN:
      if (physic && currentJumper) RecordsAndHelicopter(*this);
      break;
    case STATE_PASSEND:
      FireworksRule(*this);
      if (setup->type == SETUP_LEAGUEDAY)
        ForActiveLeagueCups(setup->league, [&](sCUP* c) {
          if (c->kind == sCUP_TEAM) c->EvaluateResults(pass - 1);
        });
      else if (cup && cup->kind == sCUP_TEAM)
        cup->EvaluateResults(pass - 1);
      break;
    case STATE_RESULTS:
      FireworksRule(*this);
      if (setup->type == SETUP_LEAGUEDAY)
        ForActiveLeagueCups(setup->league, [&](sCUP* c) { RateCupDay(c); });
      else if (setup->cup)
        RateCupDay(setup->cup);
      break;
    default: sFatal("Game: unknown game state !");
  }
  previousState = state = s;
  // Reached only after a real change, so a restore waits for the state to be entered and then runs
  // once.
  if (restoreFlag) {
    if (effect) effect->RestorePhysicState();
    restoreFlag = 0;
  }
}
