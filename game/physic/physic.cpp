// The jump physics object: life cycle, reaction to the game states, per-frame requests and keys.
#include "game/physic.hpp"

#include "base/_effect.hpp"
#include "base/_util.hpp"
#include "game/ligasys.hpp"
#include "game/main.hpp"
#include "game/skijumper.hpp"
#include "game/skijumper/look.hpp"
#include "game/sound.hpp"

namespace {

// Runs the jump as a state machine tied to the game's states. AdvanceState reads the devices and
// requests the next state from Game; CHANGESTATE prepares the fields for a state being entered;
// OnTick moves the body by the method for the current state, updates sound and pose, and may
// record the frame. StateTimer ties them together: state entries set it, OnTick advances it and
// AdvanceState compares it with its waits. Init must supply a level and a wind before the first
// tick.
constexpr sF32 sPI = 3.14159265f;
constexpr sInt STATE_NEXTCOMP = STATE_CEREMONY;  // the physics' name of state 12: on to the next competition
constexpr sInt FULL = 65536;

sInt CompetitionCount(const sLEAGUE* l) { return l ? l->cupCount : 0; }

}  // namespace

sPHYSIC::sPHYSIC(sGame* game, sGameSound* sound) : Game(game), Sound(sound) {
  Pos = {0, 0, 0};
  Rot.Identity();
  SavedRot.Identity();
  ShownRot.Identity();
  StateTimer = 0;
}

// StillAir belongs to this object; Game and Sound are not deleted here.
sPHYSIC::~sPHYSIC() {
  FreeBuffers();
  delete StillAir;
}

sBool sPHYSIC::IsTutorial() const { return Game && Game->tutorial; }
sBool sPHYSIC::FastForward() const { return Game && Game->simulating; }

// Ties the object to a level. Level is set before ResetJump, which reads its BarSide; the
// animations are loaded before the landing sequence is baked from their script.
void sPHYSIC::Init(sLevelData* level) {
  Level = level;
  SoundTick = -1;
  ResetJump();

  const sCompetitionSetup* setup = Game ? Game->setup : nullptr;
  HillIndex = setup ? setup->hill : 0;
  if (HillIndex < 0 || HillIndex >= sHILL_COUNT) HillIndex = 0;
  const sHillTuning& t = sHillTuningTable[HillIndex];
  InrunFriction = t.InrunFriction;
  FlightDamping = t.FlightDamping;
  SlopeGain = t.SlopeGain;
  Gravity = t.Gravity;
  FallDamping = 0.9995f;

  for (sInt i = 0; i < sPHYS_KEYS; i++) KeyPressed[i] = KeyHeld[i] = 0;
  Mouse = Joy = Keys = sPhysInput{};
  if (Game && Game->fxManager) {
    // The ticks read Wind without a null check, so without an effect manager a wind of its own
    // stands in, made once and kept until the destructor.
    Wind = &Game->fxManager->Wind;
  } else {
    if (!StillAir) StillAir = new sWindState;
    Wind = StillAir;
  }
  CrowdLevel = 30.0f;
  CrowdDistance = 1000.0f;
  CrowdRamp = 0.3f;
  CrowdCounters[0] = CrowdCounters[1] = 0;
  InitCrowdLevels();

  KPoint = Level->KPoint();
  // A K point of 120 gives 1.8; each limit belongs to the larger hill, so 100 gives 1.8 and 145
  // gives 1.2. Below 80 is fatal.
  if (KPoint >= 80.0f && KPoint < 100.0f)
    DistanceFactor = 2.0f;
  else if (KPoint >= 100.0f && KPoint < 145.0f)
    DistanceFactor = 1.8f;
  else if (KPoint >= 145.0f)
    DistanceFactor = 1.2f;
  else
    sFatal("FATAL-ERROR: unknown ramp-kpoint\n");

  for (sF32& w : Wear) w = 0.0f;
  GearSum = AbilityScale = SizePenalty = GearPenalty = 0.0f;
  InrunSkill = InrunGlide = TakeOffPower = FlightSkill = AeroQuality = LiftSkill = LandingRisk = 0.0f;
  for (sU8& b : SoundBytes) b = 0;

  // A stored jump is just played back, so recording is off and the saved position comes from the
  // profile; entering the outrun copies it into Pos.
  if (setup && setup->type == SETUP_REPLAY && Level->ProfileCount >= 7) {
    Recording = 0;
    SavedPos = Level->Profile[ReplayStartPoint()];
    SavedPos.y = 0.0f;
    SavedRot.FromEuler(-sPI / 2, GroundSlope(SavedPos), 0.0f);
  }

  SoundRandom[0] = sRandomN(3);
  SoundRandom[1] = sRandomN(3);
  SoundRandom[2] = sRandomN(10);

  LoadAnimations();
  sBonePainter* model = Game && Game->jumperLook ? Game->jumperLook->Model : nullptr;
  if (Script && model) BakeAnimation(Script, 0xB00, model, &Baked);

  ExtraBrake = sHillExtraOutrunBrake(HillIndex) ? 0.001f : 0.0f;
}

void sPHYSIC::Release() {
  ProfileSegment = -1;
  FreeBuffers();
}

// Returns the fields to the start of a jump. On a change of jumper it runs before PrepareJumper,
// so Opening takes the previously set MinOpening until the new jumper is on the bar.
void sPHYSIC::ResetJump() {
  CtrlOutput = CtrlIntegrator = 0.0f;
  Mouse = Joy = Keys = sPhysInput{};
  // Every jump starts from rest: a jump skipped right after the landing would keep the landing speed.
  Velocity = {0, 0, 0};
  Speed = 0.0f;
  FlightErrorSum = FlightOpenSum = FlightLeanSum = 0.0f;
  FlightTicks = 0;
  BalanceSum = 0.0f;
  BalanceTicks = 0;

  sInt side = Level ? Level->BarSide : 0;
  // Side 1 gives variant 0, side 2 gives 1, and other values or a missing level pick one of the
  // two at random.
  BarVariant = side == 1 ? 0 : side == 2 ? 1 : sRandomN(2);

  EdgeDistance = 40.0f;
  EdgeFraction = 1.0f;
  Height = 5.0f;
  HeightGauge = ShownGauge = 1.0f;
  // With press and release both at 1, a jump without a press has a hold of 0, which TakeOff rates
  // as the full error.
  PressFraction = ReleaseFraction = FractionAtRelease = IdealHold = 1.0f;
  PressHeld = PressUsed = Released = MissedTakeOff = PerfectTakeOff = GoodTakeOff = 0;
  TakeOffError = 0.0f;
  Zone = 0;
  Telemark = LandingReady = 0;
  NoRecord = 0;
  Automatic = 0;
  GroundOffset = 1;
  Balance = Lean = Yaw = LandingDeduction = Distance = Kmh = 0.0f;
  FrameCount = PlayIndex = 0;
  WindFactor = 1.0f;
  FirstOpening = 1;
  FirstOpeningTime = 0.0f;
  ClosedTime = 0;
  Opening = ShownOpening = MinOpening;

  sBool replay = Game && Game->setup && Game->setup->type == SETUP_REPLAY;
  // A replay keeps the saved place that Init took from the profile.
  if (!replay) {
    Recording = 1;
    SavedRot.Identity();
    SavedPos = {0, 0, 0};
  }
  for (sInt& w : ShownWords) w = replay ? 0 : -1;

  Lying = Crash = 0;
  FallChoice = -1;
  IdleChoice = -1;
  TakeOffClip = ReactionPlaying = TipOverChosen = 0;
  FallenAfterLanding = 0;
  RecordSoundPlayed = 0;
  HeadGesture = BodyGesture = sPhysGesture{};
  HeadGesture.pause = 500 + sRandomN(600);
  BodyGesture.pause = 500 + sRandomN(600);

  Landed = Reacting = Skiing = Turning = Stopping = 0;
  TurnTime = StopTimer = HoldTimer = 0;
  BrakeSide = 0;
  TurnKind = 2;
  TurnDirection = 1;
  OutrunSide = sRandomN(2) ? -1 : 1;
  SoundRandomF = sRandomF(1.0f);
}

// Prepares the fields for the state being entered and starts its sounds; it requests no state
// itself. Results, next competition, replay and network wait leave StateTimer as it is, and an
// unknown state is fatal.
void sPHYSIC::CHANGESTATE(sInt state) {
  sCompetitionSetup* setup = Game ? Game->setup : nullptr;
  sInt type = setup ? setup->type : SETUP_SINGLE;
  switch (state) {
    case STATE_NONE: break;
    case STATE_INTRO:
      StateTimer = 0;
      ResetJump();
      ResetSounds();
      WindGain = 0.8125f;
      break;
    case STATE_NEXTJUMPER:
      if (Game) {
        // The best distance is taken before ResetJump clears NoRecord. In the first round's first
        // pass it is then overwritten with half the K point, 60 on a hill of 120, unless bit 0 of
        // modeFlags is set.
        if (JumpDistance > Game->bestDistance && !NoRecord) Game->bestDistance = JumpDistance;
        if (Game->firstRound && Game->pass == 1 && !(Game->modeFlags & 1)) Game->bestDistance = KPoint * 0.5f;
      }
      StateTimer = 0;
      SoundBytes[0] = 0;
      ResetJump();
      ResetSounds();
      FallenAfterLanding = 0;
      WindGain = 0.8125f;
      break;
    case STATE_ONBAR:
      // Rolls new random skills, so entering this state twice changes the jump.
      PrepareJumper();
      StateTimer = 0;
      LandingAnimLength = -1;
      break;
    case STATE_READY:
      StateTimer = 0;
      FrameCount = 0;
      break;
    case STATE_INRUN:
      StateTimer = 0;
      LandingAnimLength = -1;
      StartDelay = sRandomN(4);
      // Starting from the raw values drops what the filters gathered on the bar.
      for (sPhysInput* in : {&Mouse, &Joy, &Keys}) {
        in->x = in->rawX;
        in->y = in->rawY;
      }
      break;
    case STATE_FLIGHT:
      WindGain = 1.0f;
      TakeOff();
      StateTimer = 0;
      SoundBytes[1] = 0;
      if (Sound && !FastForward()) Sound->Stop(0);
      if (Released) {
        PlaySample(1, FULL);
        PlaySample(13, FULL);
      } else {
        PlaySample(10, FULL);
      }
      break;
    case STATE_LANDING:
      WindGain = 0.6875f;
      // A fall after a landing runs this pair a second time when it enters the fall state.
      RateLanding();
      ScoreJump();
      StateTimer = 0;
      PlaySample(2, FULL);
      UpdateWindSound();
      if (Sound && !FastForward()) Sound->Stop(13);
      TurnDirection = 1;
      Landed = Reacting = Skiing = Turning = Stopping = 0;
      FallenAfterLanding = 0;
      TurnTime = StopTimer = 0;
      BrakeSide = 0;
      TurnKind = 2;
      PlayCrowdReaction();
      break;
    case STATE_OUTRUN:
      StateTimer = 0;
      // A body lying after a fall is set down at the replay start point with no speed, and the
      // flags are set as if the turn were under way. Ending the recording here also makes the
      // block below copy the saved place.
      if (Lying) {
        Recording = 0;
        if (Level->ProfileCount >= 7) {
          SavedPos = Level->Profile[ReplayStartPoint()];
          SavedPos.y = 0.0f;
        }
        SavedRot.FromEuler(sPI / 2, 0.0f, 0.0f);
        Speed = 0.0f;
        for (sInt& w : ShownWords) w = 0;
        if (Crash) GroundOffset = 0;
        Landed = Reacting = Skiing = Turning = 1;
        Stopping = 0;
        BrakeSide = 2;
      }
      FrameCountCopy = FrameCount;
      if (!Recording) {
        Rot = SavedRot;
        Pos = SavedPos;
        // AdvanceState leaves the outrun after 12000 ms, so starting at 8000 shortens the wait to
        // 4 s.
        StateTimer = 8000;
      }
      break;
    case STATE_FALL:
      WindGain = 0.6875f;
      RateLanding();
      ScoreJump();
      LandingAnimLength = -1;
      StateTimer = 0;
      SoundBytes[2] = 0;
      PlaySample(2, FULL);
      PlaySample(4, FULL);
      PlaySample(5, FULL);
      UpdateWindSound();
      // Offsets per tick that TickFall adds after a crash: both move 0.02 to 0.1 along x, and
      // opposite z signs part them.
      FallDrift[0] = {0.02f + sRandomF(0.08f), 0.0f, -sRandomF(0.04f)};
      FallDrift[1] = {0.02f + sRandomF(0.08f), 0.0f, sRandomF(0.04f)};
      if (Sound && !FastForward()) Sound->Stop(13);
      PlayCrowdReaction();
      break;
    case STATE_PASSEND:
      CrowdLevel = 90.0f;
      StateTimer = 0;
      UpdateWindSound();
      if (Game && Game->passEnd) Game->passEvaluated = 1;
      PlayCrowdReaction();
      break;
    case STATE_RESULTS:
      if (type == SETUP_LEAGUEDAY) {
        const sLEAGUE* l = setup->league;
        // Starts at the first cup whose current is not -1; AdvanceState steps EndresCounter on
        // from there.
        sInt n = CompetitionCount(l), i = 0;
        while (i < n && l->cups[i]->current == -1) i++;
        if (i >= n) sFatal("sPHYSIC::CHANGESTATE: no cup found !\n");
        EndresCounter = i;
      }
      if (Game && Game->cockpit) Game->cockpit->timer = 0;
      break;
    case STATE_NEXTCOMP:
      CrowdLevel = 140.0f;
      NoRecord = 0;
      UpdateWindSound();
      GroundOffset = 0;
      PlayCrowdReaction();
      break;
    case STATE_REPLAY:
      PlayIndex = 0;
      // Stores the place where the live jump ended, once; entering the replay again keeps it until
      // ResetJump restarts the recording.
      if (Recording) {
        SavedRot = Rot;
        SavedPos = Pos;
        Recording = 0;
      }
      GroundOffset = 1;
      FallOffset[0] = FallOffset[1] = {0, 0, 0};
      break;
    case STATE_NETWAIT:
      CrowdLevel = 90.0f;
      UpdateWindSound();
      PlayCrowdReaction();
      break;
    default: sFatal("Physic: unknown game state !");
  }
}

// A code with the top bit set is a key release. KeyPressed stays set until AdvanceState takes it,
// so a tap between two calls is not lost, while KeyHeld follows the key.
void sPHYSIC::OnKey(sU32 code) {
  const sOptions* o = Game && Game->setup ? Game->setup->options : nullptr;
  if (!o) o = &sTheMain.Options();
  for (sInt n = 0; n < sPHYS_KEYS; n++) {
    if (code == o->jumpKeys[n]) {
      KeyPressed[n] = KeyHeld[n] = 1;
    } else if (code == (o->jumpKeys[n] | 0x80000000u)) {
      KeyHeld[n] = 0;
    }
  }
}

void sPHYSIC::AdvanceState() {
  if (!Game || Game->inMenu) return;
  sMain& m = sTheMain;
  Mouse.rawX = m.mouseDX;
  Mouse.rawY = m.mouseDY;
  Joy.rawX = sF32(AxisDeadZone(m.padAxisX));
  Joy.rawY = sF32(AxisDeadZone(m.padAxisY));
  Keys.rawY = KeyHeld[0] && !KeyHeld[1] ? -9.0f : KeyHeld[1] && !KeyHeld[0] ? 9.0f : 0.0f;
  Keys.rawX = KeyHeld[2] && !KeyHeld[3] ? -4.0f : KeyHeld[3] && !KeyHeld[2] ? 4.0f : 0.0f;

  sBool joyEdge = (m.padButtons & 1) && !(m.padButtonsPrev & 1);
  sBool go = KeyPressed[4] || m.mouseClicked || joyEdge;
  GoInput = go;
  // Presses last for one call; a press made too early for its state is not kept.
  for (sU8& k : KeyPressed) k = 0;

  sCompetitionSetup* setup = Game->setup;
  sInt type = setup ? setup->type : SETUP_SINGLE;
  sGameCockpit* hud = Game->cockpit;
  auto request = [&](sInt s) { Game->SetState(s, false); };
  auto toMenu = [&] { m.SetFlowState(FLOW_MENU); };

  switch (Game->state) {
    case STATE_INTRO:
      if (go && (!IsTutorial() || StateTimer > 5000)) request(STATE_NEXTJUMPER);
      break;
    case STATE_NEXTJUMPER: request(STATE_ONBAR); break;
    case STATE_ONBAR:
      if (!Human) {
        if (StateTimer > 8000 || FastForward()) request(STATE_INRUN);
      } else if (IsTutorial()) {
        if (StateTimer > 1000 && go) request(STATE_READY);
      } else {
        // The button rolls a new wind, and the else keeps the same click from also readying the
        // jumper.
        if (hud && hud->CheckButtonHigh()) {
          if (Game->fxManager) Game->fxManager->SetWind(sRandomF(2 * sPI), sRandomF(1.0f), sRandomF(1.0f), 2);
        } else if (go) {
          request(STATE_READY);
        }
        if (type == SETUP_NETWORK && StateTimer > 8000) request(STATE_READY);
      }
      break;
    case STATE_READY:
      // Input counts after 5 s; without it the in-run starts after 10 s.
      if ((go || StateTimer > 10000) && StateTimer > 5000) request(STATE_INRUN);
      if (Human && Automatic && StateTimer > 5000) request(STATE_INRUN);
      break;
    case STATE_INRUN:
      if (Human && !Automatic) TakeOffInput(go);
      break;
    case STATE_FLIGHT:
      if (Human && !Automatic && LandingReady && go) Telemark = 1;
      // The shown gauge freezes at the height where the landing was called.
      if (!Telemark) ShownGauge = HeightGauge;
      break;
    case STATE_OUTRUN:
      if (StateTimer > 12000) {
        if (!Human || type == SETUP_NETWORK)
          request(STATE_NEXTJUMPER);
        else
          request(STATE_REPLAY);
        if (type == SETUP_NETWORK && hud) hud->roundDone = 1;
      }
      if (Game->autoReplay && !IsTutorial() && Human && go && type != SETUP_REPLAY) request(STATE_REPLAY);
      break;
    case STATE_PASSEND:
      if ((joyEdge || (hud && (hud->continueValue || hud->nextByte))) && !(hud && hud->blocked)) {
        if (Game->pass > 2) {
          request(STATE_RESULTS);
        } else if (type == SETUP_TRAINING) {
          toMenu();
        } else {
          request(STATE_NEXTJUMPER);
          if (type == SETUP_NETWORK && hud) hud->roundDone = 1;
        }
      }
      break;
    case STATE_RESULTS: {
      sBool on = joyEdge || (hud && (hud->continueValue || hud->nextByte));
      if (!on) break;
      if (type == SETUP_NETWORK) {
        toMenu();
      } else if (type == SETUP_COMPETITION) {
        if (Game->moreCompetitions)
          request(STATE_NEXTCOMP);
        else
          toMenu();
      } else {
        const sLEAGUE* l = setup ? setup->league : nullptr;
        sInt n = CompetitionCount(l);
        // The old index is kept so that running past the last cup can restore a valid one before
        // the state or menu changes.
        sInt old = EndresCounter;
        EndresCounter++;
        while (EndresCounter < n && l->cups[EndresCounter]->current == -1) EndresCounter++;
        sLogFile("Physic ... Change to Menu ... setting EndresCounter\n");
        sLogFile("EndresCounter: %d   Liganr: %d\n", EndresCounter, n);
        if (EndresCounter >= n) {
          EndresCounter = old;
          if (Game->moreCompetitions) {
            request(STATE_NEXTCOMP);
          } else {
            sLogFile("Switching to Menu....\n");
            toMenu();
          }
        }
      }
      break;
    }
    case STATE_NEXTCOMP:
      if (type != SETUP_LEAGUEDAY) {
        if (go) toMenu();
      } else if (go) {
        const sLEAGUE* l = setup->league;
        // Looks past the current cup for the next one that stands at its last competition, which
        // for 5 competitions is a current of 4. No state is requested then, so the crowd and wind
        // steps of the state's entry are repeated here.
        sInt n = CompetitionCount(l), i = Game->leagueCompetition + 1;
        while (i < n && l->cups[i]->current != l->cups[i]->competitionCount - 1) i++;
        if (i < n) {
          CrowdLevel = 140.0f;
          NoRecord = 0;
          UpdateWindSound();
          StateTimer = 0;
          Game->leagueCompetition = i;
          Game->currentCup = l->cups[i];
          Game->newCompetition = 1;
          if (hud) hud->randomValue = sRandomN(65536);
          PlayCrowdReaction();
        } else {
          toMenu();
        }
      }
      break;
    case STATE_REPLAY:
      if (Human && hud && hud->CheckButtonLow()) {
        hud->analysis = 1;
        break;
      }
      if (go && !Game->blocked && type != SETUP_REPLAY) {
        request(STATE_NEXTJUMPER);
        if (type == SETUP_NETWORK && hud) hud->roundDone = 1;
      }
      break;
    default: break;
  }
}

// The order matters: inputs are smoothed before the physics uses them, and pose and recording
// follow the move. The state is read once, so a change requested in a tick does not switch the
// branches below it.
void sPHYSIC::OnTick(sInt time, sInt step) {
  SmoothInputs();
  UpdateSounds();
  sInt state = Game ? Game->state : STATE_NONE;
  switch (state) {
    case STATE_ONBAR:
    case STATE_READY: TickOnBar(); break;
    case STATE_INRUN: TickInrun(); break;
    case STATE_FLIGHT: TickFlight(step); break;
    case STATE_LANDING: TickLanding(); break;
    case STATE_FALL: TickFall(); break;
    case STATE_OUTRUN: TickOutrun(); break;
    default: break;
  }
  if (state == STATE_FLIGHT) {
    // The shown opening follows the opening by at most 0.05 per tick.
    sF32 d = Opening - ShownOpening;
    if (d > 0.05f) d = 0.05f;
    if (d < -0.05f) d = -0.05f;
    ShownOpening += d;
  }
  if (state == STATE_REPLAY) {
    PlaybackFrame();
    if (!FastForward()) UpdatePose(step);
  } else if (!FastForward()) {
    UpdateAnimation(time, step);
  }
  if (state != STATE_REPLAY) {  // a replay shows the recorded frames
    PrevFrame = Frame;
    DrawnFrame = state == STATE_FLIGHT ? OpeningFrame() : Frame;
  }
  ChooseSkiParts();
  if (!FastForward() && state != STATE_REPLAY && Recording && state >= STATE_INRUN && state <= STATE_FALL)
    RecordFrame();
  // Drives the turn angles in TickOutrun, so it stands still until Skiing is set.
  if (Skiing && !(Game && Game->inMenu)) TurnTime += step;
  StateTimer += step;
  CrowdCounters[0] += step;
  CrowdCounters[1] += step;
}

// A replay takes the flag from the recorded frame, since Crash holds that of the live jump.
sBool sPHYSIC::SkiFlag() const { return Game && Game->state == STATE_REPLAY ? Played.Crash != 0 : Crash != 0; }
