// The main menu's description cross-fade, its answers and the card-reading dialog.
#include "game/menu/screen_mainmenu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The targets are collected in table order, so a reordered table fails as well as a changed value.
// Entry 0 is absent from the list because it opens a question within the menu instead of another
// screen.
TEST(MainMenu, EntriesLeadToTheirAreas) {
  std::vector<sInt> next;
  for (const sMainMenuEntry& e : sMainMenuEntries)
    if (e.target == sMAINMENU_NEXTSCREEN) next.push_back(e.value);
  EXPECT_EQ(next, (std::vector<sInt>{5, 38, 21, 111, 73, 106, 110, 100, 94}));
  EXPECT_EQ(sMainMenuEntries[0].target, sMAINMENU_SUBSTATE);
  EXPECT_EQ(sMainMenuEntries[0].value, sMAINMENU_JUMP_QUESTION);
}

TEST(MainMenu, DescriptionCrossFadesOnAFocusChange) {
  // With nothing shown yet (-1) there is no old text to fade out, so the first focus is taken at
  // once at full alpha.
  sInt shown = -1, timer = -1;
  sDescriptionDraw d = sStepDescription(2, shown, timer);
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(d.oldIndex, -1);
  EXPECT_EQ(d.index, 2);
  EXPECT_EQ(d.alpha, 255);
  EXPECT_EQ(sMainMenuDescription(d.index), 1446);

  // Focus from entry 2 to entry 5: the fade starts with the old text fully shown.
  struct Frame {
    // A timer of -1 in a row means that the value left by the previous step is kept. shownAfter is
    // the entry the function still counts as shown, which stays the old one until the fade ends.
    sInt focus, timer, oldIndex, oldAlpha, index, alpha, shownAfter;
  };
  // The old alpha is 255 x (1 - p^2), cut to an integer, with p = 1 - timer / 256, and the new
  // alpha is the rest up to 255. At timer 64, p is 0.75, which gives 111 and 144. The focus change
  // to 7 swaps the incoming text at once but does not restart the timer.
  const Frame frames[] = {
      {5, -1, 2, 255, 5, 0, 2},   // the change starts the 256 ms fade
      {5, 128, 2, 191, 5, 64, 2},  // 255 x (1 - 0.5^2) = 191.25
      {7, 64, 2, 111, 7, 144, 2},  // a second change during the fade waits; 255 x (1 - 0.75^2) = 111.56
      {7, 1, 2, 1, 7, 254, 2},
      {7, 0, -1, 0, 7, 255, 7},    // the end: the focus is taken
      {7, -1, -1, 0, 7, 255, 7},
  };
  for (const Frame& f : frames) {
    if (f.timer != -1) timer = f.timer;  // the menu counts the timer down between frames
    d = sStepDescription(f.focus, shown, timer);
    EXPECT_EQ(d.oldIndex, f.oldIndex) << f.timer;
    EXPECT_EQ(d.oldAlpha, f.oldAlpha) << f.timer;
    EXPECT_EQ(d.index, f.index) << f.timer;
    EXPECT_EQ(d.alpha, f.alpha) << f.timer;
    EXPECT_EQ(shown, f.shownAfter) << f.timer;
  }
  // Each entry has a block of 12 text lines: entry 2 starts at 1446 and entry 5 at 1446 + 3 x 12 =
  // 1482, so its last line is 1493.
  EXPECT_EQ(sMainMenuDescription(5), 1482);
  EXPECT_EQ(sMainMenuDescription(5) + sMAINMENU_DESCRIPTION_LINES - 1, 1493);
}

TEST(MainMenu, Answers) {
  struct Case {
    sInt subState, answer;
    sMainMenuAction action;
  };
  // The two questions listen to different answer bits: 0x200 and 0x100 for quitting, 0x1 and 0x2
  // for the jump. A bit that belongs to the other question, or no question being open, must give
  // no action.
  const Case cases[] = {
      {sMAINMENU_QUIT_QUESTION, 0x200, sMAINMENU_QUIT},  {sMAINMENU_QUIT_QUESTION, 0x100, sMAINMENU_CLOSE},
      {sMAINMENU_QUIT_QUESTION, 0x1, sMAINMENU_NONE},    {sMAINMENU_QUIT_QUESTION, 0, sMAINMENU_NONE},
      {sMAINMENU_JUMP_QUESTION, 0x1, sMAINMENU_JUMP_START}, {sMAINMENU_JUMP_QUESTION, 0x2, sMAINMENU_CLOSE},
      {sMAINMENU_JUMP_QUESTION, 0x200, sMAINMENU_NONE},  {0, 0x200, sMAINMENU_NONE},
  };
  for (const Case& c : cases) EXPECT_EQ(sMainMenuAnswer(c.subState, c.answer), c.action) << c.subState << c.answer;
}

// Records what the dialog shows and answers each message with the next scripted answer.
class ScriptedCard : public sMemcardDialogHooks {
 public:
  ScriptedCard(sInt readResult, std::vector<sInt> answers) : result_(readResult), answers_(std::move(answers)) {}
  sBool Fading() override { return fading; }
  sInt ReadCard() override {
    reads++;
    return result_;
  }
  void Message(sInt title, sInt text, sInt, sInt, sInt, sInt buttons) override {
    // Title and text are packed into one number so that a whole dialog compares as a list: title
    // 44 with text 67 is 44067.
    shown.push_back(title * 1000 + text);
    // Only a message with buttons can take an answer, so a plain notice does not use up the
    // script.
    pending_ = buttons != 0;
  }
  sInt Answer() override {
    // 0 stands for no answer yet. Each message with buttons gets one answer, and later polls
    // return 0 until the next such message.
    if (!pending_ || answers_.empty()) return 0;
    pending_ = false;
    sInt a = answers_.front();
    answers_.erase(answers_.begin());
    return a;
  }
  void LoadedCard() override { loaded++; }
  void ResetInput() override {}
  sBool fading = false;
  sInt reads = 0, loaded = 0;
  std::vector<sInt> shown;

 private:
  sInt result_;
  std::vector<sInt> answers_;
  sBool pending_ = false;
};

TEST(MemcardDialog, ReadsReportsAndMovesOn) {
  struct Case {
    const char* what;
    sBool read;
    sInt readResult;
    std::vector<sInt> answers;
    std::vector<sInt> shown;  // title x 1000 + text
    sInt reads, loaded, next;
  };
  // LoadedCard is expected after a good read and also when reading is declined, but not after a
  // failed read, which leads to screen 4 instead of the requested 9.
  const Case cases[] = {
      {"a good card", true, 0, {0x1}, {44067, 44066}, 1, 1, 9},
      {"a bad card is reported twice and left for the main menu", true, -3, {0x1, 0x1},
       {44067, 45070, 45065}, 1, 0, 4},
      {"a failed read of any kind counts as unreadable", true, -1, {0x1, 0x1}, {44067, 45070, 45065}, 1, 0, 4},
      {"asked first, then read", false, 0, {0x200, 0x1}, {46121, 44067, 44066}, 1, 1, 9},
      {"asked first, declined", false, 0, {0x100, 0x1}, {46121, 44072}, 0, 1, 9},
  };
  for (const Case& c : cases) {
    ScriptedCard card(c.readResult, c.answers);
    // next starts at 3, a value no case expects, so each result must have been written by the
    // dialog.
    sInt state = 0, next = 3, info = 0;
    card.fading = true;
    // State 0 is both the start and the end of the dialog, so this first step has to move it to 1
    // before the loop below can run.
    sMemcardDialogStep(state, next, info, 9, c.read, card);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(info, 170);
    card.fading = false;
    // The limit of 100 frames turns a dialog that never finishes into a failed state check instead
    // of a hang.
    for (sInt frame = 0; frame < 100 && state != 0; frame++) sMemcardDialogStep(state, next, info, 9, c.read, card);
    EXPECT_EQ(state, 0) << c.what;
    EXPECT_EQ(card.shown, c.shown) << c.what;
    EXPECT_EQ(card.reads, c.reads) << c.what;
    EXPECT_EQ(card.loaded, c.loaded) << c.what;
    EXPECT_EQ(next, c.next) << c.what;
  }
}

}  // namespace
