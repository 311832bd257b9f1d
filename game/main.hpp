// The application object sMain: its flow states. For now it holds only the flow request the front end
// makes; the rest of the application object joins it here.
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

  sInt flowState = FLOW_NONE;
  sInt requestedFlow = FLOW_NONE;
};

// The one application object.
extern sMain sTheMain;
