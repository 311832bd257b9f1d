// The application object's network sessions.
#include "game/main.hpp"
#include "game/netgame.hpp"

void sMainStartNetwork() {
  sMain& app = sTheMain;
  sNetGame* data = new sNetGame;
  app.netLocal = new sNetSession(data);
  data->Release();
  app.netClient = nullptr;
  app.netHost = nullptr;
}

void sMainPollNetwork(sBool clock) {
  sMain& app = sTheMain;
  if (app.netClient) {
    app.netClient->Poll();
    if (clock && app.netClient->State != 0 && app.flowState == FLOW_GAME) app.SetFlowState(FLOW_MENU);
  }
  if (app.netHost) app.netHost->Poll();
}

void sMainStopNetwork() {
  sMain& app = sTheMain;
  // Released rather than deleted: a session's references (its data, a host's client sessions) go with it.
  SafeRelease(app.netClient);
  SafeRelease(app.netHost);
  SafeRelease(app.netLocal);
}
