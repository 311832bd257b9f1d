// The menu's immediate-mode widget toolkit sMenuElem: input modes and repeats, the focus of every screen, the
// fades between screens, the widgets of a frame (buttons, texts, sliders, bars, the modal dialog), the jumper
// preview, the menu samples and text input. Screens call the widgets every frame; the widgets draw at once
// and answer at once. Code in game/menu/elem*.cpp.
#pragma once

#include "base/_input.hpp"
#include "base/_types.hpp"

class sSpriteHandler;
class mFont;
class sPartTable;
class sSkiJumper;
class sJumper;
struct sPart;

constexpr sInt sMENU_SPRITE_COUNT = 479;  // sprites of "gfx/menu/menusprite_pl_pch.fin"
constexpr sInt sMENU_WIDGETS = 48;        // widget slots of a frame (the 48th registration is fatal)
constexpr sInt sMENU_SCREENS = 128;
constexpr sInt sMENU_SLIDERS = 48;

// Colours every text widget uses.
constexpr sU32 sMENU_WHITE = 0xFFFFFFFF;
constexpr sU32 sMENU_SHADOW = 0xFF467098;
constexpr sU32 sMENU_DARKBLUE = 0xFF224169;
constexpr sU32 sMENU_LIGHTBLUE = 0xFF1D9CF0;

// Dialog button flags.
constexpr sInt sDLG_OK = 0x1;
constexpr sInt sDLG_CANCEL = 0x2;
constexpr sInt sDLG_LIST = 0x8000;

// The values a screen's value widgets held when it was entered; a cancel writes them back.
struct sSliderRegistry {
  struct Slot {
    sInt intCopy = 0;
    sInt* intTarget = nullptr;
    sF32 floatCopy = 0.0f;
    sF32* floatTarget = nullptr;
  };
  void Clear();
  void SetEnableFlag(sU8* flag) { enable = flag; }
  void AddInt(sInt* target);
  void AddFloat(sF32* target);
  // Ints first, then floats.
  void Restore();

  sU8* enable = nullptr;
  sInt intCount = 0;
  sInt floatCount = 0;
  Slot slots[sMENU_SLIDERS];
};

// One placement of the preview jumper: x, y, z, scale, yaw, pitch, roll and four flag bytes.
struct sPreviewPlacement {
  void Set(sF32 x, sF32 y, sF32 z, sF32 scale, sF32 yaw, sF32 pitch, sF32 roll, sU32 flags);
  void SetDefault();
  sF32 values[7] = {};
  sU8 flags[4] = {};
};

// A value and its smoothed follower (0.1 of the difference per update).
struct sSmoothValue {
  sF32 value = 0.0f;
  sF32 smooth = 0.0f;
};

// Observer of every menu sample the toolkit plays (tests record them); null plays nothing extra.
using sMenuSampleObserver = void (*)(sInt id);
extern sMenuSampleObserver sMenuElemSampleObserver;
// Observer of the toolkit's texts and sprites (tests record what a drawer shows): a text (sprite -1) at its
// anchor, or a sprite's rectangle, in screen units; null observes nothing.
struct sMenuDrawn {
  sInt sprite;
  const sChar16* text;
  sF32 x0, y0, x1, y1;
  sU32 colour;
};
using sMenuDrawObserver = void (*)(const sMenuDrawn& drawn);
extern sMenuDrawObserver sMenuElemDrawObserver;

// The two 40-character tables of the character wheel.
extern const sChar16 sWheelUpper[40];
extern const sChar16 sWheelLower[40];

class sMenuElem;

// The draw order value of a menu sprite.
sInt sMenuSpriteLayer(sInt id);

// Neighbours of the toolkit's frame that other parts of the menu provide: the quiz music's fade-in step, the
// shared on-screen table (drawn with an alpha) and the quiz stage scene.
void sMenuQuizMusicStep();
void sMenuDrawSharedTable(sF32 alpha);
class sTable;
// The shared table the screens fill (made on first use) and its release with the menu.
sTable* sMenuSharedTable();
void sMenuReleaseSharedTable();
void sMenuDrawStage(sMenuElem* elem);
// A chain of the menu scene in the preview's space and draw band (so the preview's clipping holds it), turned
// by an angle about the vertical axis at a position.
void sMenuDrawTurningChain(sPartTable* scene, sPart* chain, sF32 angle, sF32 x, sF32 y, sF32 z, sU32 light);

class sMenuElem {
 public:
  sMenuElem();
  ~sMenuElem();
  sMenuElem(const sMenuElem&) = delete;
  sMenuElem& operator=(const sMenuElem&) = delete;

  // ---- frame ----
  void Bind(sPartTable* scene);
  void Release();
  void Destroy();
  void OnKey(sU32 code);
  void OnTick(sInt time, sInt delta);
  void OnFrame(sInt screen);
  void StartFade();
  void ResetScreen();
  void ResetInput();
  void SetRawKeyMode(sBool on);
  void RegisterWidget(sF32 top, sF32 height);
  sInt GetFocus() const;
  void SetFocus(sInt value);
  void ResetFocus(sInt screenIndex);
  sBool AnyDirection() const;
  void ToScreen(sF32& x0, sF32& x1) const;
  void ToScreenX(sF32& x) const;
  void ToScreenPoint(sF32* point) const;
  sU32 FadeColour(sU32 colour, sInt mode) const;
  sU32 PulseColour() const;
  sF32 TextWidth(const sChar16* text, sInt fontKind, sBool unscaled = false);
  sF32 FontHeight(sInt fontKind);
  // The font of a font kind (null when its font is missing); kind 5 and kinds outside 1-8 are fatal.
  mFont* FontOfKind(sInt fontKind);
  void DrawSprite(sInt id, sF32 x0, sF32 y0, sF32 x1, sF32 y1, sU32 colour, sF32 z, sF32 u0 = 0.0f, sF32 v0 = 0.0f,
                  sF32 u1 = 1.0f, sF32 v1 = 1.0f, sF32 s0 = 0.0f, sF32 t0 = 0.0f, sF32 s1 = 1.0f, sF32 t1 = 1.0f);
  void ScaleFonts();
  void DrawFocus();
  void DrawBackground();
  // The sprite set's materials prepared for the menu (blend settings, filters, draw order).
  void PrepareSprites();
  // A sprite's own size (its texture's); false for an id the set does not hold.
  sBool SpriteSize(sInt id, sF32* width, sF32* height) const;
  sBool HasSprite(sInt id) const;

  // ---- buttons and texts ----
  void SpriteButton(sInt id, sInt value, sInt* target, sF32 x, sF32 y, sBool arrowRole, sBool activeInDialog,
                    sBool disabled, sBool draw, sBool repeat);
  void SpriteToggle(sInt id, sInt value, sInt* target, sF32 x, sF32 y, sBool arrowRole, sBool activeInDialog,
                    sBool disabled, sBool draw, sBool repeat);
  // The common part of both: decides, fires and draws a button in a screen rectangle.
  void ButtonCore(sInt id, sInt value, sInt* target, sF32 x0, sF32 y0, sF32 x1, sF32 y1, sBool arrowRole,
                  sBool activeInDialog, sBool disabled, sBool draw, sBool repeat);
  void TextButton(sInt id, const sChar16* text, sInt value, sInt* target, sF32 x, sF32 y,
                  sBool activeInDialog = false, sBool disabled = false);
  void CornerButton(sInt id, const sChar16* text, sInt value, sInt* target, sF32 x, sF32 y,
                    sBool activeInDialog = false, sBool disabled = false);
  void EntryButton(sInt id, const sChar16* text, sInt value, sInt* target, sF32 x, sF32 y, sBool disabled = false,
                   sInt icon = -1, sF32 iconX = 0.0f, sF32 iconY = 0.0f, sF32 iconW = 0.0f, sF32 iconH = 0.0f);
  sInt EntryButtonAt(const sChar16* text, sInt unused, sBool disabled, sBool corner);
  sBool FocusValue(sF32 y, sInt value, sInt* target);
  void FocusText(const sChar16* text, sInt value, sInt* target, sF32 x, sF32 y, sInt fontKind, sInt align);
  void ChoiceRow(const sChar16* text, sInt value, sInt* target, sF32 x, sF32 y, sInt fontKind, sInt align,
                 sU32 colour, sU32 shadow, sInt depth);
  void DrawText(const sChar16* text, sF32 x, sF32 y, sInt fontKind, sInt align, sU32 colour = sMENU_WHITE,
                sU32 shadow = sMENU_SHADOW, sInt depth = 1, sBool noFade = false, sBool mapX = true);
  void DrawTextIds(const sChar16* const* table, sInt first, sInt count, sF32 x, sF32 y, sInt fontKind, sInt align);
  void DrawTextBox(const sChar16* text, sF32 x, sF32 y, sInt unused, sF32 maxHeight, sF32 scale, sInt fontKind,
                   sInt align, sU32 colour = sMENU_WHITE, sU32 shadow = sMENU_SHADOW);
  void DrawTitle(const sChar16* text);
  void DrawFadingLines(const sChar16* const* table, sInt first, sInt count, sF32 x, sF32 top, sInt unused,
                       sF32 bottom);
  void DrawFrame(sF32 left, sF32 top, sF32 right, sF32 bottom, sInt sprite, sU32 colour, sBool gradient);
  void DrawBox(sF32 left, sF32 top, sF32 right, sF32 bottom, sInt unused1 = 0, sInt unused2 = 0);
  void DrawPanel(sF32 x, sF32 y, sF32 height, sU32 topColour, sU32 bottomColour);
  void DrawHighlightBar(sF32 top, sF32 bottom);
  // The dialog's blue gradient from y0 down to y1 between x0 and x1, in the solid middle of a sprite.
  void DrawGradient(sInt sprite, sF32 x0, sF32 y0, sF32 x1, sF32 y1, sF32 z);

  // ---- sliders and bars ----
  void IntSpinner(sF32 x, sF32 y, sInt count, sInt* target, sInt counterPlace = 0, sF32 counterX = 0.0f,
                  sF32 counterY = 0.0f, sU32 counterColour = sMENU_WHITE, sBool drawArrows = true);
  void Slider(sF32 x, sF32 y, sF32* target, sF32 max, sF32 min, sBool oneDecimal = false, sBool noLabels = false,
              sF32 upperLimit = -1.0f, sF32 lowerLimit = -1.0f, sF32 mark = 1.0f, sBool intSteps = false,
              sBool disabled = false, sBool silent = false);
  void SliderRow(sF32 x, sF32 y, sF32* target, sBool compact = false);
  void SliderRowRange(sF32 x, sF32 y, sF32* target, const sChar16* left, const sChar16* middle,
                      const sChar16* right);
  void SliderArrows(sF32 x, sF32 y, sF32& fraction, sBool wrap, sBool altSprites, sBool clamp, sBool silent,
                    sBool noKeys);
  void SliderBar(sF32 x, sF32 y, sF32 fraction, sF32 mark);
  // The mouse drag of the slider being drawn over the track x0-x1 (layout units) at y: true while dragged,
  // with the fraction of the pointer along the 240 units from trackLeft.
  sBool DragSlider(sF32 x0, sF32 x1, sF32 y, sF32 trackLeft, sF32& fraction);
  void SliderRowCore(sF32 x, sF32 y, sF32 trackY, sF32* target, sBool labels, sBool value, const sChar16* left,
                     const sChar16* middle, const sChar16* right);
  void Dial(sF32 x, sF32 y, sF32* target, sBool displayOnly);
  void ValueSlider(sF32 x, sF32 y, sF32 value, sBool noLabels, sF32 scale);
  void ProgressBar(sF32 x, sF32 y, sF32 width, sF32 fraction);
  void PercentBar(sF32 x, sF32 y, sF32 percent, sF32 change);
  void DrawRating(sF32 x, sF32 y, sF32 width, sU32 left, sU32 right);
  void DrawStretchBar(sInt sprite, sF32 left, sF32 top, sF32 right, sF32 bottom, sU32 colour, sF32 splitX,
                      sU32 splitColour, sInt splitSprite);
  void DrawLineGraph(const sF32* values, sInt count, sInt left, sInt top, sInt right, sInt bottom, sU32 colour,
                     sF32 range);
  // The three quads (12 corners, x and y each) of a thick line; u and v of each corner in uv.
  void DrawBar(sF32 x1, sF32 y1, sF32 x2, sF32 y2, sU32 colour, sF32* quads, sF32* uv = nullptr);

  // ---- modal dialog ----
  void MessageBox(const sChar16* title, const sChar16* text, sInt flags, sInt unused1 = 0, sInt unused2 = 0,
                  sF32 left = -1.0f, sF32 top = -1.0f, sF32 right = -1.0f, sF32 bottom = -1.0f,
                  sF32 textOffset = 0.0f);
  void DialogFrame(const sChar16* title, const sChar16* text, sInt flags);
  // The label text of a dialog button flag (empty for none).
  static const sChar16* DialogLabel(sInt flag);

  // ---- jumper preview, stage camera, scene objects ----
  void CreatePreviewLights();
  void LoadPreviewModel();
  // Frees the preview model, dropping the texture attached to the application's texture puzzle.
  void ReleasePreviewModel();
  void SetPreviewJumper(sJumper* jumper, sInt preset, const sPreviewPlacement* placement, const sU8* switches);
  void ClipPreviewRect(sF32 left, sF32 top, sF32 right, sF32 bottom);
  void SetPreviewCamera(sInt duration, sInt preset);
  void DrawModelInBox(sF32 x, sF32 y, sF32 z, sInt unused, sU32 drawFlags);
  void ScreenToWorld(const sF32* point, sF32* out);
  // The per-step and per-frame parts of the preview the toolkit's drivers call.
  void UpdatePreviewCamera(sInt delta);
  void StepPreviewPose();
  void StepPreviewAnimation(sInt delta);
  void PreparePreviewLights();
  void DrawPreview();

  // ---- samples and text input ----
  void PlaySample(sInt id);
  void StopSample(sInt id);
  void SetSampleVolume(sInt id, sF32 volume);
  void ReleaseSamples();
  void SetTextTarget(sChar16* target, sF32 widthLimit, mFont* font);
  void ClearTextTarget();
  void StartTextInput();
  void ClearTextTimer() { textTimer = 0.0f; }
  sBool TextField(sChar16* text, sInt size, sF32 left, sF32 top, sF32 right, sF32 bottom, sBool noBox, sInt mode);
  void CharWheel(sChar16* text, sF32 x, sF32 y, sBool* done, sBool* cancel);
  void MoveCharWheel();
  // OnKey while a text target is set.
  void OnTextKey(sU32 code);

  // ---- layout and frame ----
  sF32 cursorX = 0.0f, cursorY = 0.0f;
  sF32 textCursorX = 0.0f, textCursorY = 0.0f;
  sInt screen = 0;
  sInt clock = 0;
  sF32 ticks = 0.0f;
  sInt widgetCount = 0;
  sF32 widgetTop[sMENU_WIDGETS] = {};
  sF32 widgetHeight[sMENU_WIDGETS] = {};
  sInt focus[sMENU_SCREENS] = {};
  sF32 xScale = 1.0f, xOffset = 0.0f;
  sU8 panelOn = 0;
  sF32 panelTop = 800.0f, panelRequest = 800.0f, panelTarget = 800.0f, panelStep = 0.0f;
  sInt panelWide = 0;
  sU8 noFocusMarker = 0;  // an entry button was drawn after the last registered widget
  sU8 widgetIsEntry[sMENU_WIDGETS] = {};  // entries show their focus themselves
  sF32 backgroundAngle = 0.0f;

  // ---- input ----
  sU8 mouseMode = 0, keyMode = 0, padMode = 0;
  sU8 inputModeChanged = 0;
  sU8 click = 0;
  sU8 dirLeft = 0, dirRight = 0, dirUp = 0, dirDown = 0;
  sInt mouseRepeat = 0, padRepeat = 0, keyRepeat = 0;
  sInt frameKey = 0;
  sInt wheelKey = 0;
  sU8 rawKeys = 0;
  sInt rawKey = 0;
  sU8 arrowKeysTracked = 0;
  sU8 leftKeyDown = 0, rightKeyDown = 0;
  // The menu's hoverTimer, which buttons under the pointer set to 200 (null: none).
  sInt* hoverTimer = nullptr;

  // ---- fade and screen change ----
  sU8 fading = 0, fadingOut = 0, fadeDone = 0, fadeSoundPlayed = 0;
  sInt fadeCounter = 0;
  sU8 registryOn = 0;
  sU8 restoreOnFadeEnd = 0;
  sSliderRegistry registry;

  // ---- sliders ----
  sU8 dragging[sMENU_SLIDERS] = {};
  sInt sliderIndex = 0;
  sF32 sliderStep = 0.01f;

  // ---- dialog ----
  sU8 dialogOpen = 0;
  sU8 dialogHasTitle = 0;
  sU8 dialogActive = 0;
  sInt dialogAnswer = 0;
  sChar16 dialogTitle[128] = {};
  sChar16 dialogText[512] = {};
  sInt dialogLineCount = 0;
  sInt dialogTextWidth = 0;
  sF32 dialogButtonsWidth = 0.0f;
  sInt dialogFlags = 0;
  sF32 dialogLeft = -1.0f, dialogTop = -1.0f, dialogRight = -1.0f, dialogBottom = -1.0f;
  sF32 dialogTextOffset = 0.0f;
  sF32 dialogButtonX = 0.0f, dialogButtonY = 0.0f;
  sInt dialogListSelection = 1000;

  // ---- resources ----
  sSpriteHandler* sprites = nullptr;
  mFont* smallFont = nullptr;
  mFont* bigFont = nullptr;
  mFont* capsFont = nullptr;
  sPartTable* sceneObjects = nullptr;
  sPart* stageObject = nullptr;  // 45314
  sPart* boxObject = nullptr;    // 45317
  sU8 stageMode = 0;

  // ---- jumper preview ----
  sSkiJumper* previewModel = nullptr;
  sInt previewLookSet = -1;
  sJumper* previewJumper = nullptr;
  sInt previewPreset = 0;
  sU8 previewSwitches[5] = {};
  sPreviewPlacement previewRows[13];
  sSmoothValue previewPlacement[7];
  sU8 previewShown = 0;
  sInt animIndex = 0, animTime = 0, animFrame = 0, animCountdown = 0;
  sU8 animFrozen = 0, animExtrasAllowed = 0;
  sU8 previewNewJumper = 0;
  sU8 previewCameraMove = 0;
  sU8 secondPreview = 0;
  sF32 cameraPos[3] = {}, cameraTarget[3] = {}, cameraVelocity[3] = {};
  sF32 cameraAngles[3] = {}, cameraAngleTarget[3] = {}, cameraAngleVelocity[3] = {};
  sInt cameraTime = 0;

  // ---- samples and text input ----
  // The keyboard's target; it takes keys while a field or wheel asked for it in the last frame.
  sChar16* textTarget = nullptr;
  // The target a field or wheel asked for in this frame, and the one of the frame before.
  sChar16* frameTextTarget = nullptr;
  sChar16* textTargetPrev = nullptr;
  sInt textMode = 0;
  sInt textMax = 0;
  sF32 textWidthLimit = 0.0f;
  mFont* textFont = nullptr;
  sU8 textDone = 0;
  sInt textEdit = 0;
  sF32 textTimer = 0.0f;
  sF32 textBlink = 0.0f;
  sInt wheelIndex = 0;
  sU8 wheelLowerCase = 0;
  sF32 wheelOffset = 0.0f;
  sInt wheelSpeed = 0;
  sInt wheelDirection = 0;
  sU8 capitaliseNext = 0;
};
