// The in-game head-up display: layout on the 800-unit layout kept in proportion on wide screens, drawing
// primitives, timers and input tracking, the per-state panels and the in-game menu.
#pragma once

#include "game/game.hpp"

class mFont;
class sSpriteHandler;
class sTable;

// A traffic-light colour for value against limit (negative values count double).
sU32 RatioColour(sF32 value, sF32 limit);
// The indices of the struck marks: the first lowest and the first highest of the other four.
void sStruckMarks(const sF32 marks[5], sInt* low, sInt* high);

class sCockpit : public sGameCockpit {
 public:
  static constexpr sInt SpriteCount = 87;
  enum { AnchorLeft = 0, AnchorRight = 1, AnchorCentre = 2, AnchorAuto = -1 };

  sCockpit(sGame* game, sGamePhysic* physic);
  ~sCockpit() override;

  void Init() override;
  void Release() override;
  void ChangeState(sInt state) override;
  void OnTick(sInt time, sInt dt) override;
  void OnKey(sU32 code) override;
  void OnDraw() override;
  void DrawOverlay();
  void OpenMenu(sInt page) override;
  sBool CheckButtonLow() override;
  sBool CheckButtonHigh() override;

  // ---- layout and primitives ----
  void ApplyLayoutScale();
  void SetLayout(sF32 scale, sF32 offset);
  sF32 ScaleX(sF32 x, sInt anchor) const;
  void ScalePos(sF32* x0, sF32* x1, sInt anchor) const;
  void DrawSprite(sInt index, sF32 x0, sF32 y0, sF32 x1, sF32 y1, sU32 colour, sF32 depth = 0.95f,
                  sInt anchor = AnchorAuto, sF32 u0 = 0, sF32 v0 = 0, sF32 u1 = 1, sF32 v1 = 1);
  void DrawText(mFont* font, sF32 x, sF32 y, const sChar16* text, sU32 colour, sF32 depth, sInt anchor = AnchorAuto);
  void DrawTextCentered(mFont* font, sF32 x, sF32 y, const sChar16* text, sU32 colour, sF32 depth,
                        sInt anchor = AnchorAuto);
  // Shadow one unit right and down, then white.
  void DrawShadowed(mFont* font, sF32 x, sF32 y, const sChar16* text, sBool centred, sF32 depth = 0.2f,
                    sU32 shadow = 0xFF467098u, sInt anchor = AnchorAuto);
  sU32 FadeColour(sInt start, sInt duration, sInt mode) const;
  sU32 SlideColour(sU32 rgb) const;
  sBool Button(sF32 x, sF32 y, sInt sprite, sBool absolute);
  sF32 SpriteWidth(sInt index) const;
  sF32 SpriteHeight(sInt index) const;

  // ---- panels ----
  void DrawJumperInfo();
  void DrawSpeed();
  void DrawJudges();
  void DrawJumpButtons();
  void DrawTeamButtons();
  void DrawStanding();
  void DrawInGameMenu();

  sU8 style = 0;
  sInt blinkTimer = 100;
  sInt blinkPhase = 0;
  sInt resultsPage = 0, teamPage = 0;
  sSpriteHandler* sprites = nullptr;
  sGame* game = nullptr;
  sGamePhysic* physic = nullptr;
  sTable* standingsTable = nullptr;
  sTable* menuTable = nullptr;
  sInt menuCursor = 0;
  sTable* analysisTable = nullptr;
  sChar16 text[256] = {};
  sInt standingsFirstColumn = -1;
  sU8 logoFadeIn = 0, logoFadeOut = 0;
  sU32 logoColour = 0, logoGlowColour = 0, logoTargetColour = 0;
  sInt logoTimer = 0;
  sInt judgeNation[5] = {};
  sU8 standingsReset = 0;
  sU8 mouseMode = 1, keyboardMode = 0, padMode = 0;
  sU8 buttonShown = 0;
  sU8 buttonShownBefore = 0;
  sInt padRepeatDelay = 0;
  sU8 padLeft = 0, padRight = 0, padUp = 0, padDown = 0;
  sF32 layoutScale = 1.0f, layoutOffset = 0.0f;
  sF32 standingsFade = 0.0f;
  sInt slideTimer = 0;
  sU8 menuShown = 0;
  sInt menuPage = 0;
  sInt replayTimer = 0;
  sInt panelTimer = 0;
  sU8 button1Pressed = 0, button2Pressed = 0, button3Pressed = 0;
  sU8 lowButtonUsed = 0;
  sU32 buttonResult[5] = {};
  sU8 keyUp = 0, keyDown = 0, keyLeft = 0, keyRight = 0, keyEnter = 0, keyF1 = 0, keyF2 = 0, keyF3 = 0;
  // The pad's first button went down this frame (confirms the menu).
  sU8 padConfirm = 0;
  // The key hints are switched off (menu page 3).
  sU8 hintsOff = 0;

 private:
  void PrepareMaterials();
  void MenuAction(sInt page, sInt entry);
  sBool SceneVisible() const;
};
