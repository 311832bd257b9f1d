// The session's side of a network competition: results and passes go to the host, and the network wait
// takes in a pass's results once every machine has finished it.
#include "game/game.hpp"
#include "game/main.hpp"
#include "game/netgame.hpp"
#include "game/skijumper.hpp"

sNetGame* sNetReadData() {
  if (sNetGame* g = sNetGameOf(sTheMain.netClient)) return g;
  return sNetGameOf(sTheMain.netHost);
}

void sGame::NetHandOverResult() {
  if (!sNetCompetitionRunning(setup) || !currentJumper) return;
  if (currentJumper->GetByte(ATTR_CAREER)) sNetGame::SendJumpResult(sTheMain.netClient, currentJumper);
  if (sTheMain.netHost && !currentJumper->GetByte(ATTR_CAREER) && !currentJumper->GetByte(ATTR_DONE))
    StoreNetJumpResult(sTheMain.netHost, currentJumper);
}

void sGame::NetReportPass() {
  if (sNetCompetitionRunning(setup)) sNetGame::SendState(sTheMain.netClient, pass);
}

void sGame::NetWait() {
  sNetGame* g = sNetReadData();
  if (!g || !sNetCompetitionRunning(setup) || requestedState == STATE_PASSEND) return;
  if (g->GetRound() < pass || pass < 1 || pass > 3) return;
  g->CopyRoundResults(pass - 1);
  SortStartList(setup->starters, pass - 1, 0);
  SetState(STATE_PASSEND, 0);
  // The host hands in the results of the jumpers that drop out of the next pass.
  if (sTheMain.netHost)
    for (sInt i = sSTARTER_COUNT - 1; jumpersLeft >= 0 && i >= jumpersLeft; i--)
      StoreNetJumpResult(sTheMain.netHost, setup->starters[i]);
}
