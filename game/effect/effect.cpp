// The effect object's lifecycle: loading and set-up of the sheets, the state changes, steps and frames.
#include "game/effect.hpp"

#include "base/_clock.hpp"
#include "base/_effect.hpp"
#include "base/_object.hpp"
#include "base/_util.hpp"
#include "base/render/frame.hpp"
#include "base/render/material.hpp"
#include "base/sprite/sprite.hpp"
#include "game/main.hpp"
#include "game/physic.hpp"
#include "game/skijumper.hpp"
#include "game/sound.hpp"

namespace {

// Phases wrap back to 0 above this.
constexpr sF32 kPhaseWrap = 1000000.0f;
constexpr sInt kBarCommentDelay = 2500;   // ms
constexpr sInt kPassCommentDelay = 2000;  // ms
constexpr sInt kWarmUpSteps = 60;
constexpr sInt kWindSample = 119;

void Advance(sF32& phase, sF32 by) {
  phase += by;
  if (phase > kPhaseWrap) phase = 0.0f;
}

GSMultiMtrl* Material(sSpriteHandler* sheet, sInt k) { return sheet->Mat[k]; }

// Rebuilds the states of a material whose settings changed; drop first when asked.
void Rebuild(GSMultiMtrl* m, sBool drop) {
  if (drop) m->ReleaseStates();
  m->SetupStates(1);
}

// A sheet of the data set that must hold exactly count materials.
sSpriteHandler* LoadSheet(const sChar* name, sInt count) {
  sObject* root = sTheBroker ? sTheBroker->LoadFile(name) : nullptr;
  sVERIFY(root && root->GetClassId() == sCID_SPRH);
  sSpriteHandler* sheet = static_cast<sSpriteHandler*>(root);
  sVERIFY(sheet->MatCount == count);
  for (sInt k = 0; k < count; k++) sVERIFY(sheet->Mat[k]);
  return sheet;
}

template <class T>
void ReleaseRef(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

}  // namespace

sEffect::sEffect(sGamePhysic* p, sGame* g, sGameCamera* c) : physic(p), game(g), camera(c) {
  commentator = std::make_unique<sEffectCommentator>(g);
  commentator->LoadCommentTable(firstGameSession);
  noCommentator = commentator->commentator.off;
  comments = commentator.get();
}

sEffect::~sEffect() { Release(); }

sBool sEffect::Skipping() const { return game && game->skipping; }

void sEffect::SetupInsertMaterials(sSpriteHandler* sheet) {
  for (sInt k = 0; k < sINSERT_SHEET_SIZE; k++) Material(sheet, k)->Flags |= 0x4000;
  GSMultiMtrl* m0 = Material(sheet, 0);
  m0->Layer = 100;
  m0->Flags = 0x4042;
  Material(sheet, 1)->Layer = 0;
  Material(sheet, 2)->Layer = 1;
  Material(sheet, 3)->Layer = 100;
  for (sInt k = 0; k < sINSERT_SHEET_SIZE; k++) Rebuild(Material(sheet, k), 0);
}

void sEffect::SetupEffectMaterials(sSpriteHandler* sheet) {
  sBool drop[sEFFECT_SHEET_SIZE] = {};
  for (sInt k = 0; k < sEFFECT_SHEET_SIZE; k++) Material(sheet, k)->Flags |= 0x4000;
  Material(sheet, 0)->Layer = 1;
  Material(sheet, 0)->Flags = 0x4051;
  // Light lines.
  const sInt lines[5] = {7, 8, 9, 15, 16};
  const sU32 lineFlags[5] = {0x4012, 0x4032, 0x4011, 0x4012, 0x4112};
  for (sInt i = 0; i < 5; i++) {
    GSMultiMtrl* m = Material(sheet, lines[i]);
    m->TexWord[0] |= 0x200;
    m->Mode = 3;
    m->Layer = 118;
    m->Flags = lineFlags[i];
    drop[lines[i]] = 1;
  }
  for (sInt k = 1; k <= 6; k++) {
    GSMultiMtrl* m = Material(sheet, k);
    m->Mode = 3;
    m->Layer = 120;
    m->Flags = 0x405A;
    m->TexWord[0] = 0x300;
    drop[k] = 1;
  }
  for (sInt k = 10; k <= 13; k++) {
    GSMultiMtrl* m = Material(sheet, k);
    m->TexWord[0] |= 0x200;
    m->Mode = 3;
    m->Layer = 122;
    m->Flags = 0x32;
    drop[k] = 1;
  }
  for (sInt k = 27; k <= 43; k++) {
    GSMultiMtrl* m = Material(sheet, k);
    m->Mode = 3;
    m->Layer = 0;
    m->Flags = 0x4108;
    m->TexWord[0] = 0x304;
  }
  GSMultiMtrl* smoke = Material(sheet, 14);
  smoke->Mode = 3;
  smoke->Layer = 124;
  smoke->Flags = 0x4108;
  smoke->TexWord[0] = 0x303;
  // 17 and 19 draw their own texture over that of the material after them.
  for (sInt k : {17, 19}) {
    GSMultiMtrl* m = Material(sheet, k);
    m->Mode = 4;
    m->Layer = 124;
    m->Flags = 0x401A;
    m->TexWord[0] = 0x304;
    m->TexWord[1] = 0x304;
    m->SetTexture(1, Material(sheet, k + 1)->Tex[0]);
  }
  for (sInt k = 0; k < sEFFECT_SHEET_SIZE; k++) Rebuild(Material(sheet, k), drop[k]);
}

void sEffect::Init() {
  const sBool summer = game && game->summer;
  insertSheet = LoadSheet(summer ? "gfx/game/effectRTTsprite_pch_sommer.fin" : "gfx/game/effectRTTsprite_pch.fin",
                          sINSERT_SHEET_SIZE);
  SetupInsertMaterials(insertSheet);
  effectSheet =
      LoadSheet(summer ? "gfx/game/effectsprite_pch_sommer.fin" : "gfx/game/effectsprite_pch.fin", sEFFECT_SHEET_SIZE);
  SetupEffectMaterials(effectSheet);
  LoadStartCrew();
  InitScoreboard();
  InitStartClock();
  slowPhase = fastPhase = 0.0f;
  tickerFlag = 1;
  tutorial = game && game->tutorial;
  if (tutorial) InitTutorial();
  if (comments) {
    comments->ResetCommentTimers();
    comments->PrepareCommentGroup(0);
  }
  stateClock = 0;
  commentStarted = 1;
  resultCommentArmed = 0;
  for (sF32& w : wind) w = 0.0f;
  warmUp = 1;
  InitScene();
  InitBanners();
}

void sEffect::CommentGroup(sInt group, sBool force) {
  if (comments) comments->Comment(group, force);
}

void sEffect::FreeCommentSamples() {
  if (!comments) return;
  for (sInt g = 1; g <= 6; g++) comments->FreeCommentGroup(g);
}

void sEffect::TakeTakeoffSpeed() {
  if (physic) insert.speed = physic->Result().values.speed;
}

void sEffect::TakeInsertData() {
  if (!game) return;
  insert.startNumber = game->jumpersLeft + 1;  // the session's start slot
  if (sJumper* j = game->currentJumper) {
    insert.nation = j->GetInt(ATTR_NATION);
    insert.names[0] = j->FirstName;
    insert.names[1] = j->LastName;
  }
  if (physic) {
    insert.result = physic->Result().values;
    insert.distance = insert.result.distance;
    if (const sPHYSIC* p = dynamic_cast<const sPHYSIC*>(physic))
      for (sInt i = 0; i < 5; i++) insert.marks[i] = p->Judges[i];
  }
}

void sEffect::ChangeState(sInt state) {
  if (state < 0 || state > 14) sFatal("Effect: unknown game state !");
  const sBool skip = Skipping();
  switch (state) {
    case STATE_INTRO: frameCounter = 0; break;
    case STATE_NEXTJUMPER:
      slowPhase = fastPhase = windPhase = 0.0f;
      ResetPuffs();
      FreeCommentSamples();
      resultCommentArmed = 1;
      if (tutorial) ResetTutorialItems(tut.completedOnce);
      startLightMode = 0;
      break;
    case STATE_ONBAR: {
      const sBool human = game && game->currentJumper && game->currentJumper->GetByte(ATTR_CAREER);
      if (skip && !human) {
        stateClock = 0;
        startLightMode = 1;
        break;
      }
      if (comments) {
        for (sInt g = 1; g <= 6; g++) comments->FreeCommentGroup(g);
        comments->PrepareCommentGroup(1);
      }
      commentStarted = 0;
      if (comments)
        for (sInt g = 2; g <= 6; g++) comments->PrepareCommentGroup(g);
      sLogFile("sample load done\n");
      PlaceStartCrew();
      bannerReshuffle = 1;
      stateClock = 0;
      startLightMode = 1;
      break;
    }
    case STATE_READY: stateClock = 0; break;
    case STATE_INRUN:
      startLightMode = 0;
      stateClock = 0;
      break;
    case STATE_FLIGHT:
      TakeTakeoffSpeed();
      stateClock = 0;
      if (!skip) CommentGroup(2, 0);
      break;
    case STATE_LANDING:
      stateClock = 0;
      if (!skip) CommentGroup(3, 0);
      TakeInsertData();
      tickerFlag = 0;
      break;
    case STATE_OUTRUN:
      stateClock = 0;
      if (!skip && resultCommentArmed) CommentGroup(4, 0);
      break;
    case STATE_FALL:
      stateClock = 0;
      if (!skip) CommentGroup(5, 1);
      TakeInsertData();
      tickerFlag = 0;
      break;
    case STATE_PASSEND:
      stateClock = 0;
      commentStarted = 0;
      if (comments) {
        comments->FreeCommentGroup(7);
        comments->PrepareCommentGroup(7);
      }
      tickerFlag = 1;
      break;
    case STATE_RESULTS: tickerFlag = 1; break;
    case STATE_REPLAY:
      if (!skip && resultCommentArmed) CommentGroup(6, 0);
      resultCommentArmed = 0;
      break;
    default: break;
  }
}

void sEffect::OnTick(sInt time, sInt step) {
  if (tutorial) UpdateTutorialTimers(time, step);
  const sF32 strength = game && game->fxMan ? game->fxMan->Wind.Strength : 0.0f;
  Advance(slowPhase, 0.004f);
  Advance(fastPhase, 0.1f);
  Advance(windPhase, strength);
  if (!Skipping()) {
    windsockSteps += warmUp ? kWarmUpSteps : 1;
    warmUp = 0;
  }
  stateClock += step;
  UpdateBouncingBox();
  TickScene();
}

void sEffect::OnDraw() {
  view.Init();
  view.SetCameraRecord(sTheMain.view, nullptr);
  view.UpdateMatrices();
  if (tutorial) TutorialTick();
  if (game && !game->paused && !Skipping()) {
    frameClock = sInt(sGetTime());  // ms
    if (game->fxMan) {
      const sWindState& w = game->fxMan->Wind;
      const sF32 copy[7] = {w.Vec.x, w.Vec.y, w.Vec.z, w.Strength, w.Accum.x, w.Accum.y, w.Accum.z};
      for (sInt i = 0; i < 7; i++) wind[i] = copy[i];
    }
  }
  if (frameCounter == 2 && game && game->sound && kWindSample < sGAME_SAMPLE_COUNT) game->sound->Play(kWindSample);
  if (frameCounter >= 3 && comments) comments->PlayIntroComment();
  frameCounter++;
  const sInt state = game ? game->state : STATE_NONE;
  if (!commentStarted) {
    const sBool bar = state == STATE_ONBAR || state == STATE_READY || state == STATE_INRUN;
    const sBool pass = state == STATE_PASSEND || state == STATE_RESULTS;
    if ((bar && stateClock > kBarCommentDelay) || (pass && stateClock > kPassCommentDelay)) {
      commentStarted = 1;
      CommentGroup(bar ? 1 : 7, 0);
    }
  }
  DrawScene();
  if (state != STATE_FLIGHT && sViewIsOpen()) DrawStartLights();
  DrawCrew();
  if (effectSheet) effectSheet->Flush(false);
}

void sEffect::Release() {
  ReleaseBanners();
  ReleaseScene();
  ReleaseDisplays();
  ReleaseRef(effectSheet);
  ReleaseRef(insertSheet);
  ReleaseStartCrew();
  FreeTutorialSamples();
  if (comments) {
    comments->FreeCommentGroup(0);
    comments->FreeCommentGroup(7);
    if (!noCommentator) FreeCommentSamples();
  }
}

sGameEffect* sMakeEffect(sGamePhysic* physic, sGame& game, sGameCamera* camera) {
  return new sEffect(physic, &game, camera);
}
