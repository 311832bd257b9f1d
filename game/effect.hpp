// The jump scene's effect object: the effect and insert sprite sheets with their fixed material settings,
// the per-jumper rhythm of the state clock, start-light mode and comment flags, the phases stepped every
// tick, and the release of everything it holds. The commentator is reached through sEffectComments.
#pragma once

#include "base/_math.hpp"
#include "base/_types.hpp"
#include <memory>

#include "base/render/view.hpp"
#include "game/comment.hpp"
#include "game/game.hpp"
#include "game/startcrew.hpp"
#include "game/tutorial.hpp"

class sSpriteHandler;
class GSMultiMtrl;
class sTexture;
struct sEffectScene;

// The commentator's operations the effect object drives in its state changes and frames.
class sEffectComments {
 public:
  virtual ~sEffectComments() = default;
  virtual void ResetCommentTimers() {}
  virtual void PrepareCommentGroup(sInt) {}
  virtual void FreeCommentGroup(sInt) {}
  virtual void Comment(sInt, sBool) {}
  virtual void PlayIntroComment() {}
};

// What the commentator reads of the running session: the options, the set-up, the current jumper and the
// values the jump physics measured. Its stream logs the name of every line it starts.
class sSessionCommentHost : public sCommentHost {
 public:
  explicit sSessionCommentHost(sGame* game);
  sBool CommentatorOn() override;
  sBool Training() override;
  sInt Language() override;
  sInt SetupType() override;
  sInt HillNumber() override;
  sInt Nation() override;
  sBool Team() override;
  sInt Pass() override;
  sBool Cup(sInt* kind, sInt* event, sInt* events) override;
  sCommentConditions Conditions() override;
  sCommentJump Jump() override;
  void PlayStream(const sChar* name, const void* image, sInt size) override;

  sGame* game;
};

// The effect object's commentator: sEffectComments over an sCommentator and its host.
class sEffectCommentator : public sEffectComments {
 public:
  // host: not owned; null gives a session host of its own over game.
  sEffectCommentator(sGame* game, sCommentHost* host = nullptr);
  // Fills the bank when probe is set; a data set without any voice file leaves the commentator off.
  void LoadCommentTable(sBool probe);
  void ResetCommentTimers() override;
  void PrepareCommentGroup(sInt group) override;
  void FreeCommentGroup(sInt group) override;
  void Comment(sInt group, sBool force) override;
  void PlayIntroComment() override;

  sSessionCommentHost sessionHost;
  sCommentator commentator;
};

constexpr sInt sEFFECT_SHEET_SIZE = 44;
constexpr sInt sINSERT_SHEET_SIZE = 5;

// What the TV inserts show of the current jump.
struct sInsertData {
  sInt startNumber = 0;
  sInt nation = 0;
  const sChar16* names[2] = {};
  sF32 speed = 0.0f;  // take-off speed, km/h
  sF32 distance = 0.0f;
  sJumpRecord result;
  sF32 marks[5] = {};  // the judges'
};

// The start gate's model slots (the session's selections 0x10a0 to 0x10a7) and whether a slot shows in a
// start-light mode: the post and the board always, each lamp lit or dark.
constexpr sInt sSTART_LIGHT_SLOTS = 8;
sBool sStartLightShown(sInt mode, sInt slot);

// The scoreboard ticker's x for a phase 0..8191: slides in from 500 to 100, rests, slides out.
sF32 SlideCurve(sInt t);
// A start-clock field (0..2) for a start-light mode and the physics' state timer (ms).
sInt sStartClockField(sInt mode, sInt field, sInt timer);

class sEffect : public sGameEffect {
 public:
  sEffect(sGamePhysic* physic, sGame* game, sGameCamera* camera);
  ~sEffect() override;
  sEffect(const sEffect&) = delete;
  sEffect& operator=(const sEffect&) = delete;

  void Init() override;
  void ChangeState(sInt state) override;
  void OnTick(sInt time, sInt step) override;
  void OnDraw() override;
  void Release() override;
  void FreeCommentSamples() override;
  void PlaceStartArea(sInt round, const sVec3& pos) override;

  // The start crew: read at Init, placed there and at every jumper on the bar, released with the rest.
  void LoadStartCrew();
  void PlaceStartCrew();
  void ReleaseStartCrew();
  // Each frame unless training: the members' clips advance and the crew is drawn where it stands.
  void DrawCrew();
  // The start gate's lights by the start-light mode (which follows the ready phase), at the start area.
  void DrawStartLights();

  // The tutorial: its voices and boxes, the judge of each phase, the restart from the physics snapshot.
  void InitTutorial();
  void ResetTutorialItems(sInt mode);
  void SetTutorialItem(sInt item);
  void NextTutorialTip();
  void TutorialRestart();
  void SavePhysicState(sInt item);
  void RestorePhysicState() override;
  void UpdateTutorialTimers(sInt time, sInt step);
  void TutorialTick();
  // The box of the shown item while the session is paused: the sheet's sprites marker, arrow, box, button.
  void DrawTutorialBox(sSpriteHandler* sheet, sInt marker, sInt arrow, sInt box, sInt button);
  void FreeTutorialSamples();

  void TakeTakeoffSpeed();
  void TakeInsertData();

  // ---- in-scene displays: the scoreboard and the start clock, rendered into textures before the scene ----
  void InitScoreboard();
  void InitStartClock();
  void ReleaseDisplays();
  void DrawInserts() override;
  void DrawScoreboard();
  void DrawStartClock();
  void UpdateBouncingBox();
  void RestartBouncingBox();
  sTexture* scoreboardTarget = nullptr;  // 256 x 64
  sTexture* clockTarget = nullptr;       // 128 x 32
  sInt displayClock = 0;                 // ms
  sF32 boxDir[2] = {}, boxSign[2] = {1, 1}, boxLimits[4] = {0, 0, 200, 50}, boxPos[2] = {100, 25};
  sF32 boxSize = 24.0f;

  // The fixed material settings of the two sheets.
  static void SetupInsertMaterials(sSpriteHandler* sheet);
  static void SetupEffectMaterials(sSpriteHandler* sheet);

  sGamePhysic* physic;
  sGame* game;
  sGameCamera* camera;
  std::unique_ptr<sEffectCommentator> commentator;  // the session's, made by the constructor
  sEffectComments* comments = nullptr;  // the commentator spoken to; tests may put their own here
  sView view;
  sSpriteHandler* effectSheet = nullptr;
  sSpriteHandler* insertSheet = nullptr;
  sInt frameCounter = 0;
  sInt startLightMode = 0;  // 0, 1 or 2
  sU8 tickerFlag = 1;
  sU8 bannerReshuffle = 0;
  sInsertData insert;
  sStartCrew crew;
  sTutorialState tut;
  sU8 noCommentator = 0;
  sU8 tutorial = 0;
  sF32 slowPhase = 0.0f, fastPhase = 0.0f, windPhase = 0.0f;
  sU8 commentStarted = 1;
  sU8 resultCommentArmed = 0;
  sInt stateClock = 0;  // ms since the last state entry that reset it
  sF32 wind[7] = {};    // wind vector, strength, accumulated wind
  sInt frameClock = 0;
  sU8 warmUp = 1;
  sInt windsockSteps = 0;  // windsock steps run so far

  // ---- scene effects (game/effect/scene.cpp) ----
  sEffectScene* scene = nullptr;
  sU32 dressRandom = 0x5EED0000u;  // the random state of the hill's dressing, apart from the session's
  void InitScene();
  void TickScene();
  void DrawScene();
  void ReleaseScene();
  void InitFireworks();
  void UpdateFireworks(sInt step);
  void DrawFireworks();
  void InitPrecipitation();
  void DrawPrecipitation();
  void InitWeatherField();
  void DrawWeatherField();
  void InitPuffs(sInt count);
  void ResetPuffs();
  void SpawnFlash();
  void SpawnSmoke(const sVec3& pos);
  void SpawnSpray(sF32 k, sF32 a, sF32 b);
  void UpdatePuffs();
  void DrawSmokeFlashes();
  void InitSmokeSources();
  void DrawDistanceLine(sF32 distance, sBool flag);
  void InitSunFlare();
  void DrawSunFlare();
  void ReleaseSunFlare();
  void StepBanners();
  void DrawBanners();
  void InitFlags();
  void DrawFlags();
  void InitFlagPoles();
  void DrawFlagPoles();
  void DrawWindsockPoles();
  void DrawDisplayModels();
  void ShakeCamera(sInt step);
  void SetupSkyByWeather();

  // ---- banners (game/effect/banners.cpp): key-0 places of the hill, texts on a 256 x 256 target ----
  void InitBanners();
  void BuildBanner(const sVec3& pos, const sMatrix3& rot);
  void ReleaseBanners();
  void DrawBannerTexts();
  // The hill's display name (the front end's hill table, else the hill data's name).
  const sChar16* BannerHillName() const;
  // The current jumper's name (first name unless shorter than 3) and the other one.
  void BannerNames(const sChar16** name, const sChar16** second) const;
  sTexture* bannerTarget = nullptr;
  GSMultiMtrl* bannerMaterial = nullptr;
  sInt bannerKinds[4] = {};

 private:
  void CommentGroup(sInt group, sBool force);
  // Shows an item unless done; checkpoints wait for a key; without a pending restart it is done.
  void ShowTutorialItem(sInt item);
  void JudgeTutorial(sInt state);
  sBool Skipping() const;
};

// The maker for sGameModules.
sGameEffect* sMakeEffect(sGamePhysic* physic, sGame& game, sGameCamera* camera);
