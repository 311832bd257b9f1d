// The tutorial's rules and texts: the take-off judge, the items each fault lets be spoken again, the
// checkpoints, the items a later run keeps quiet, and the text file of the boxes.
#pragma once

#include "base/_types.hpp"

constexpr sInt sTUTORIAL_ITEMS = 48;
constexpr sInt sTUTORIAL_LINES = 16;
constexpr sInt sTUTORIAL_LINE_CHARS = 128;

// One box: its lines and where it stands on the 800 x 600 screen.
struct sTutorialEntry {
  sInt lineCount = 0;
  sInt y = 0;
  sChar16 lines[sTUTORIAL_LINES][sTUTORIAL_LINE_CHARS] = {};
};

// What the physics tells of a take-off.
struct sTakeoffInput {
  sF32 timingError;  // E
  sF32 releasePos;   // E2: where the take-off key was released
  sBool jumped;      // J
  sF32 window;       // L: the press window minus (press position minus E2)
};

struct sTutorialVerdict {
  sInt kind = 0;   // 0 none, else 2 to 8
  sInt item = 15;  // the passed checkpoint, or the fault's item
};

sTutorialVerdict sJudgeTakeoff(const sTakeoffInput& t);
// The items a restart after a fault of this kind clears (up to 7); an unknown kind is fatal.
sInt sTutorialErrorItems(sInt kind, sInt* items);
sBool sTutorialCheckpoint(sInt item);
// Done flags for a run: mode 1 keeps the explanations and checkpoints quiet, others clear all.
void sResetTutorialDone(sU8* done, sInt mode);
// Reads the boxes of the UTF-16 text; bad entries are fatal with the loader's messages.
void sParseTutorial(const sChar16* text, sTutorialEntry* entries, sInt count);
// The text file through the packfiles; false (all boxes empty) when it is missing.
sBool sLoadTutorial(const sChar* name, sTutorialEntry* entries, sInt count);
