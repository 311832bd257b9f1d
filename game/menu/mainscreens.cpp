// The main menu (screen 4) and the chain of language and memory-card screens (1, 2, 3, 10, 11, 12).
#include "base/_input.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/menu.hpp"
#include "game/menu/screen_mainmenu.hpp"
#include "game/menuelem.hpp"
#include "game/text.hpp"

namespace {

constexpr sInt kCardReportState = 5;  // screenSubState of the note on a damaged card read at start

// A text of the table formatted with up to three other texts (0: none).
void FormatText(sChar16* dst, sInt size, sInt text, sInt a, sInt b = 0, sInt c = 0) {
  sFormatTextArgs(dst, size, sGetText(text), a ? sGetText(a) : nullptr, b ? sGetText(b) : nullptr,
                  c ? sGetText(c) : nullptr);
}

// The dialog machine's view of the menu: the toolkit's fade and dialog, the card and the settings.
class MenuCardHooks : public sMemcardDialogHooks {
 public:
  explicit MenuCardHooks(sMenu& menu) : m_(menu) {}
  // The screen fades in after the switch: the dialog starts over until the fade has ended.
  sBool Fading() override { return m_.elem->fading; }
  sInt ReadCard() override {
    const sInt result = m_.saveData ? m_.saveData->ReadMemcard() : sMEMCARD_READ_FAILED;
    m_.memcardInfo = m_.saveData ? m_.saveData->GetInfo() : 0;
    return result;
  }
  void Message(sInt title, sInt text, sInt a, sInt b, sInt c, sInt buttons) override {
    FormatText(m_.textBuffer, 640, text, a, b, c);
    m_.elem->MessageBox(sGetText(title), m_.textBuffer, buttons);
  }
  sInt Answer() override { return m_.elem->dialogAnswer; }
  void LoadedCard() override {
    m_.ApplySettings();
    m_.LoadOpponentNames();
  }
  void ResetInput() override { m_.elem->ResetInput(); }

 private:
  sMenu& m_;
};

// Closes the screen's open question.
void CloseQuestion(sMenu& m) {
  m.screenSubState = 0;
  m.elem->ResetInput();
}

}  // namespace

void sMenu::QuitAndSave() {
  sTheMain.SetFlowState(FLOW_EXIT);
  if (!saveData) return;
  StoreOpponentNames();
  saveData->WriteMemcard(0, 0, memcardLast, memcardNew);
}

void sMenu::MainMenuEnter() {
  menuTimer = 0;
  menuDescIndex = -1;
  sceneFlags[0] = 0;
  returnScreen2 = -1;
  elem->ClearTextTarget();
  elem->SetRawKeyMode(false);
  sTheMain.PlayMusic(2);
}

void sMenu::MainMenuTick() {
  setup.brokenOff = 0;
  // A card that could not be read at start is reported once; it was kept, nothing was written over it.
  if (memcardReport && screenSubState == 0 && !elem->fading) {
    memcardReport = 0;
    screenSubState = kCardReportState;
  }
  if (screenSubState == sMAINMENU_QUIT_QUESTION) {
    FormatText(textBuffer, 640, 117, 58);
    elem->MessageBox(sGetText(46), textBuffer, 0x300);
  } else if (screenSubState == sMAINMENU_JUMP_QUESTION) {
    elem->MessageBox(sGetText(46), sGetText(146), sDLG_OK | sDLG_CANCEL);
  } else if (screenSubState == kCardReportState) {
    FormatText(textBuffer, 640, 65, 50, 52);
    elem->MessageBox(sGetText(45), textBuffer, sDLG_OK);
  }

  elem->DrawTitle(sGetText(259));
  for (sInt i = 0; i < sMAINMENU_ENTRIES; i++) {
    const sMainMenuEntry& e = sMainMenuEntries[i];
    sInt* target = e.target == sMAINMENU_SUBSTATE ? &screenSubState : &nextScreen;
    elem->EntryButton(-1, sGetText(e.text), e.value, target, i == 0 ? 40.0f : -1.0f, i == 0 ? 108.0f : -1.0f);
  }
  if (nextScreen == 38 && memcardRecheck) {
    sLog("Recheck of memcard started\n");
    memcardRecheckTarget = 38;
    nextScreen = 10;
  }
  elem->DrawBox(330.0f, 108.0f, 752.0f, 530.0f);
  elem->DrawBox(330.0f, 546.0f, 752.0f, 570.0f);

  // The description of the focused entry, cross-faded when the focus moves.
  if (sceneFlags[0]) {
    const sDescriptionDraw d = sStepDescription(elem->GetFocus(), menuDescIndex, menuTimer);
    // The first line is the heading, in the larger font; the text starts inside the box's rim.
    auto draw = [this](sInt index, sInt alpha) {
      const sU32 a = sU32(alpha) << 24;
      for (sInt line = 0; line < sMAINMENU_DESCRIPTION_LINES; line++)
        elem->DrawText(sGetText(sMainMenuDescription(index) + line), line == 0 ? 346.0f : -1.0f,
                       line == 0 ? 124.0f : -1.0f, line == 0 ? 2 : 1, 1, a | 0xFFFFFF, a | (sMENU_SHADOW & 0xFFFFFF),
                       line == 0 ? 2 : 1);
    };
    if (d.oldIndex >= 0) draw(d.oldIndex, d.oldAlpha);
    draw(d.index, d.alpha);
  }
  if (screenSubState == 0) {
    sChar16 version[32];
    sSPrintFW(version, 32, u"Version: %.2f", 1.001);
    elem->DrawText(version, 600.0f, 546.0f, 1, 1);
  }
  elem->CornerButton(369, sGetText(1), sMAINMENU_QUIT_QUESTION, &screenSubState, 40.0f, 545.0f);

  if (const sInt answer = elem->dialogAnswer) {
    if (screenSubState == kCardReportState) {
      if (answer == sDLG_OK) CloseQuestion(*this);
    } else {
      switch (sMainMenuAnswer(screenSubState, answer)) {
        case sMAINMENU_QUIT:
          QuitAndSave();
          CloseQuestion(*this);
          break;
        case sMAINMENU_JUMP_START:
          nextScreen = 14;
          CloseQuestion(*this);
          break;
        case sMAINMENU_CLOSE:
          CloseQuestion(*this);
          break;
        case sMAINMENU_NONE:
          break;
      }
    }
  }
  returnScreen = 4;
}

void sMenu::BootTick() {
  sInputRecord pad = {};
  sGetJoystickState(0, &pad);
  if (pad.ButtonCount < 1) {
    screenSubState = 99;
    elem->MessageBox(sGetText(43), sGetText(61), sDLG_OK);
    if (elem->dialogAnswer == sDLG_OK) CloseQuestion(*this);
  }
  if (nextScreen != 1) return;
  // Three card infos in a row that are not 0 ask for the language first.
  if (saveData && saveData->GetInfo() != 0) {
    if (++bootInfoCount >= 3) nextScreen = 2;
  } else {
    bootInfoCount = 0;
    nextScreen = 3;
  }
}

void sMenu::LanguageEnter() {
  if (language) currentScreen = nextScreen = 4;
}

void sMenu::LanguageTick() {
  elem->DrawTitle(sGetText(25));
  elem->DrawBox(330.0f, 108.0f, 752.0f, 562.0f);
  elem->DrawText(sGetText(28), 533.0f, 178.0f, 1, 2);
  elem->DrawText(u"", -1.0f, -1.0f, 1, 2);
  elem->DrawText(sGetText(29), -1.0f, -1.0f, 1, 2);
  sInt* choice = saveData ? &saveData->options.language : &language;
  if (*choice < 0 || *choice > 1) *choice = 1;
  elem->DrawSprite((*choice == 0 ? 29 : 269) + cyclePhase, 470.0f, 282.0f, -1.0f, -1.0f,
                   elem->FadeColour(sMENU_WHITE, 1), 0.5f);
  elem->IntSpinner(502.0f, 382.0f, 2, choice);
  SetLanguage(*choice);
  elem->CornerButton(371, sGetText(3), 10, &nextScreen, 40.0f, 545.0f);
}

void sMenu::LanguageLeave() { language = 1; }

void sMenu::MemcardResetTick() {
  elem->DrawTitle(sGetText(169));
  MemcardResetDialog(4, true);
}

void sMenu::MemcardResetDialog(sInt target, sBool read) {
  MenuCardHooks hooks(*this);
  sMemcardDialogStep(screenSubState, nextScreen, memcardInfo, target, read, hooks);
}

void sMenu::MemcardCheckEnter() {
  if (saveData) saveData->GetInfo();
  if (memcardStatus != -4 && memcardStatus != -5 && memcardStatus != -2) currentScreen = nextScreen = 4;
}

void sMenu::MemcardCheckTick() {
  // Only a card status this platform never reports keeps the screen; it hands over to the recheck's target.
  elem->DrawTitle(sGetText(169));
  nextScreen = memcardRecheckTarget;
}

namespace {

// Screens 11 and 12: the card is read or written once the screen stands, then a message says how it went
// (a card that could not be read was kept; one that could not be written is said to be so, never "saved").
template <typename Work>
void CardScreen(sMenu& m, sInt title, sInt doneText, sInt failedText, Work work) {
  constexpr sInt kDone = 100, kFailed = 101;
  m.elem->DrawTitle(sGetText(title));
  if (!m.elem->fading && m.screenSubState != kDone && m.screenSubState != kFailed && m.nextScreen != 4) {
    m.screenSubState = work() ? kDone : kFailed;
    m.nextScreen = m.currentScreen;
  }
  if (m.screenSubState == kDone || m.screenSubState == kFailed) {
    const sBool ok = m.screenSubState == kDone;
    FormatText(m.textBuffer, 640, ok ? doneText : failedText, 50, 52);
    m.elem->MessageBox(sGetText(ok ? 44 : 45), m.textBuffer, sDLG_OK);
    if (m.elem->dialogAnswer == sDLG_OK) {
      m.screenSubState = 0;
      m.nextScreen = 4;
      m.elem->ResetInput();
    }
  }
}

}  // namespace

void sMenu::MemcardLoadTick() {
  CardScreen(*this, 169, 66, 65, [this] {
    if (!saveData || saveData->ReadMemcard() != 0) return false;
    LoadOpponentNames();
    return true;
  });
}

void sMenu::MemcardSaveTick() {
  CardScreen(*this, 168, 77, 78, [this] {
    if (!saveData) return false;
    StoreOpponentNames();
    return saveData->WriteMemcard(0, 0, memcardLast, memcardNew) == 0;
  });
}
