// The replay file given as the first plain argument: the recorded jump shown by the game flow, then the end.
#include "base/_file.hpp"
#include "game/game.hpp"
#include "game/ligasys.hpp"
#include "game/main.hpp"
#include "game/menu.hpp"
#include "game/physic/replay_file.hpp"

// The file's frames into the jump physics (replay_frames.cpp: the physics' header clashes with the menu's).
void sMainLoadReplayFrames(sGamePhysic* physic, const sReplayFile& file);

namespace {

sInt BlockI32(const sU8* b, sInt at) {
  return sInt(sU32(b[at]) | sU32(b[at + 1]) << 8 | sU32(b[at + 2]) << 16 | sU32(b[at + 3]) << 24);
}

sF32 BlockF32(const sU8* b, sInt at) {
  sU32 bits = sU32(BlockI32(b, at));
  sF32 v;
  sMemCopy(&v, &bits, 4);
  return v;
}

sJumpRecord BlockRecord(const sU8* b, sInt at) {
  return {BlockF32(b, at), BlockF32(b, at + 4), BlockF32(b, at + 8), BlockF32(b, at + 12), BlockF32(b, at + 16)};
}

// The set-up's values from the stored hand-over block; its pointers are left to the caller. A hill index
// outside the list takes the first hill's (the hill itself is loaded by its stored name).
void ReadStoredSetup(const sU8* b, sCompetitionSetup& s) {
  sInt hill = BlockI32(b, 0);
  s.hill = hill >= 0 && hill < sHILL_NAMES ? hill : 0;
  for (sInt i = 0; i < 6; i++) s.conditions[i] = BlockF32(b, 20 + 4 * i);
  s.startJump = b[44];
  s.quickStart = b[45];
  s.brokenOff = b[46];
  s.sharedPurse = b[47];
  s.byte48 = b[48];
  s.byte49 = b[49];
  s.landingGoal = b[50];
  s.fairLanding = b[51];
  s.goodTakeOff = b[52];
  s.perfectTakeOff = b[53];
  s.distanceRecord = BlockRecord(b, 644);
  s.pointsRecord = BlockRecord(b, 668);
}

}  // namespace

sBool sMain::StartReplayFile() {
  const sChar* name = sGetShellParam(nullptr, 0);
  if (!name || !*name || !menu || !game) return false;
  sReplayFile* file = new sReplayFile;
  if (!file->Load(name)) {
    delete file;
    return false;
  }
  static sChar hill[sReplayFile::NameMax];
  sStrCopy(hill, file->HillName, sizeof(hill));
  sCompetitionSetup& s = menu->setup;
  ReadStoredSetup(file->HandOver, s);
  s.hillName = hill;
  sJumper& jumper = menu->defaultHumans[0];
  sJumperCareer* career = jumper.Career;
  jumper = file->Jumper;
  jumper.Career = career;
  for (sJumper*& j : s.starters) j = nullptr;
  s.starters[0] = &jumper;
  s.jumperCount = 1;
  s.cup = nullptr;
  s.league = nullptr;
  s.type = SETUP_REPLAY;
  s.options = &Options();
  s.word4 = file->SetupWord;
  gameIsReplay = true;
  SetFlowState(FLOW_GAME);
  ChangeFlowState();
  sMainLoadReplayFrames(game->physic, *file);
  game->SetState(STATE_REPLAY, 0);
  delete file;
  return true;
}
