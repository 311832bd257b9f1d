// The application object sMain: its flow states. For now it holds only what the front end hands it (the flow
// request, the music choice, the lobby's names); the rest of the application object joins it here.
#pragma once

#include "base/_types.hpp"

constexpr sInt FLOW_GAME = 1;
constexpr sInt FLOW_MENU = 2;
constexpr sInt FLOW_NONE = 3;
constexpr sInt FLOW_EXIT = 4;
constexpr sInt FLOW_VIDEO = 5;

class sMain {
 public:
  // Stores a flow change; it is carried out after the current step, key or frame.
  void SetFlowState(sInt flow) { requestedFlow = flow; }
  // The music slot to play (0 off) and the music volume 0-65535; the music slots join them here.
  void PlayMusic(sInt slot) { musicSlot = slot; }
  void SetMusicVolume(sInt volume) { musicVolume = volume; }

  sInt flowState = FLOW_NONE;
  sInt requestedFlow = FLOW_NONE;
  sInt musicSlot = 0;
  sInt musicVolume = 0;
  sChar16 netName1[32] = {};  // the lobby's two player names
  sChar16 netName2[32] = {};
};

// The one application object.
extern sMain sTheMain;
