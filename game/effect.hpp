// The jump scene's effect object: the effect and insert sprite sheets with their fixed material settings,
// the per-jumper rhythm of the state clock, start-light mode and comment flags, the phases stepped every
// tick, and the release of everything it holds. The commentator is reached through sEffectComments.
#pragma once

#include "base/_math.hpp"
#include "base/_types.hpp"
#include "base/render/view.hpp"
#include "game/game.hpp"

class sSpriteHandler;
class GSMultiMtrl;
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
};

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

  void TakeTakeoffSpeed();
  void TakeInsertData();

  // The fixed material settings of the two sheets.
  static void SetupInsertMaterials(sSpriteHandler* sheet);
  static void SetupEffectMaterials(sSpriteHandler* sheet);

  sGamePhysic* physic;
  sGame* game;
  sGameCamera* camera;
  sEffectComments* comments = nullptr;  // not owned; null: no commentator
  sView view;
  sSpriteHandler* effectSheet = nullptr;
  sSpriteHandler* insertSheet = nullptr;
  sInt frameCounter = 0;
  sInt startLightMode = 0;  // 0, 1 or 2
  sU8 tickerFlag = 1;
  sU8 bannerReshuffle = 0;
  sInsertData insert;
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
  void SetupSkyByWeather();

 private:
  void CommentGroup(sInt group, sBool force);
  sBool Skipping() const;
};

// The maker for sGameModules.
sGameEffect* sMakeEffect(sGamePhysic* physic, sGame& game, sGameCamera* camera);
