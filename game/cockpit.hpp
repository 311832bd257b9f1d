// The in-game head-up display: layout on the 800-unit layout kept in proportion on wide screens, drawing
// primitives, timers and input tracking, the per-state panels and the in-game menu.
#pragma once

#include "game/game.hpp"

class mFont;
class sGeometry;
class sSpriteHandler;
class sTable;
struct sCUP;
struct sJumper;

// A traffic-light colour for value against limit (negative values count double).
sU32 RatioColour(sF32 value, sF32 limit);
// The indices of the struck marks: the first lowest and the first highest of the other four.
void sStruckMarks(const sF32 marks[5], sInt* low, sInt* high);
// The point at t (-0.5..0.5) of the instrument's arc around (x0, y0), bent by posture c.
sVec3 sArcPoint(sF32 t, sF32 x0, sF32 y0, sF32 c);
// Turns (x, y) about (cx, cy) by angle and scales its distance.
void RotatePoint2D(sF32* x, sF32* y, sF32 cx, sF32 cy, sF32 angle, sF32 scale);
// The start-list entry of row 0 or 1 of the knock-out pair for a start index.
sInt sKOPairEntry(sInt startIndex, sInt row);
// Columns of the pass-end table and whether an entry is out of the competition after a pass.
sInt sPassTableColumns(sInt pass, sBool team);
sBool sPassEliminated(sInt pass, sInt entry);
// The paged standings' first competition moved by delta (kept within the count).
sInt sStandingsFirstColumn(sInt first, sInt count, sInt delta);
// The analysis' timing value: 100 (s - e) / r, folded back above 100.
sF32 sAnalysisTiming(sF32 s, sF32 e, sF32 r);

// One player of a network round as the wait panel lists it.
struct sNetWaitRow {
  sU8 used = 0;
  const sChar16* firstName = u"";
  const sChar16* lastName = u"";
  sU8 done = 0;    // the network game holds the player's result of this round
  sU8 behind = 0;  // the player's round is behind the network game's
  sChar16 names[2][32] = {};  // the names' storage when taken from a network game
};

class sNetGame;
// The network wait list's ten rows from a network game: one per present player with its names, done once it
// reported the session's pass, behind while its reported pass is below the network game's round.
void sFillNetWaitRows(const sNetGame& net, sInt pass, sNetWaitRow* rows);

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
  void DrawOverlay() override;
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

  // What the panels read of the jump, taken from the physics each frame (tests may fix it).
  struct Readout {
    sU8 shown = 0;  // instruments, hints and analysis for this jump
    sF32 inrunBalance = 0, posture = 0, postureTarget = 0, flightBalance = 0;
    sF32 timingStart = 0, timingEnd = 0, timingRef = 1;
    sU8 timingShown = 0;
    sF32 lowerBar = 0, verticalBar = 0;
    sU8 verticalGood = 0, alert = 0, message1 = 0, message2 = 0, hintBlock = 0;
    sF32 takeOffValue = 0, height = 0, distance = 0, referenceDistance = 0;
    sU8 landed = 0, telemark = 0, telemarkDone = 0;
    sInt telemarkTimer = 0;
    sF32 landingBalance = 0;
    sF32 inrunA = 0, inrunB = 1, flightA = 0, flightB = 0, flightC = 1;
    sU8 takeOffAnalysis = 0, flightAnalysis = 0;
    sInt viewMode = 0;
  };
  Readout ReadPhysics() const;

  // ---- panels ----
  void DrawJumperInfo();
  void DrawSpeed();
  void DrawInstrument();
  void DrawKeyHints();
  void DrawJudges();
  void DrawJumpButtons();
  void DrawTeamButtons();
  void DrawPageButtons();
  void DrawButtonHint();
  void DrawKOPairing();
  void DrawTeamTable();
  void DrawCupStandings();
  void DrawRanking();
  void DrawReplayInfo();
  void DrawJumpAnalysis();
  void DrawNetWait();
  void DrawStanding();
  void DrawLogoAndBanner();
  void DrawInGameMenu();
  // A curved strip of 63 quads between 64 inner and outer points (static storage: read when drawn).
  void QueueRibbon(sInt mode, sInt sprite, const sF32* points, sU32 colour, sF32 u, sF32 v);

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
  sInt slideTimer = 0;
  sU8 menuShown = 0;
  sInt menuPage = 0;
  sInt panelTimer = 0;
  sU8 button1Pressed = 0, button2Pressed = 0, button3Pressed = 0;
  sU8 lowButtonUsed = 0;
  sU32 buttonResult[5] = {};
  sU8 keyUp = 0, keyDown = 0, keyLeft = 0, keyRight = 0, keyEnter = 0, keyF1 = 0, keyF2 = 0, keyF3 = 0;
  // The pad's first button went down this frame (confirms the menu).
  sU8 padConfirm = 0;
  // The key hints are switched off (menu page 3).
  sU8 hintsOff = 0;
  // Key hints outside single jumps; the jump analysis without the lower button.
  sU8 hintSwitch = 0, autoAnalysis = 0;
  // The hill's banner word (2: the banner slides in on the bar).
  sInt hillBanner = 0;
  sInt bannerState = 0;
  sF32 bannerX = 1056, bannerTargetX = 1056, bannerSpeed = 0;
  sGeometry* ribbonGeometry = nullptr;
  Readout readout;
  sU8 readoutFixed = 0;
  // Ten players of the network round; null: taken from the running network game each frame (netWait).
  const sNetWaitRow* netRows = nullptr;
  sNetWaitRow netWait[10];
  // Title text of the finished competition's ranking.
  sInt rankingTitle = 200;
  // The session's black-screen word: 1 covers the screen.
  sInt blackScreen = 0;

 private:
  void PrepareMaterials();
  void MenuAction(sInt page, sInt entry);
  sBool SceneVisible() const;
  void UpdateLogo();
  void MoveBanner(sInt dt);
  void PassTableHeadings(sBool team);
  void FillCupStandings(const sCUP* cup, sInt first);
  // The full name (and rest) into text, shortened to the initial when wider than limit in font 4.
  void FormatName(const sJumper* j, sF32 limit, const sChar16* rest);
};
