// The quiz sQuiz: its questions, and the music fade-in of its screens. Until the quiz exists this holds the
// parts the menu object and the toolkit use: it loads no questions.
#pragma once

#include "base/_types.hpp"

class sQuiz {
 public:
  void Load() {}
  void Free() {}

  // The music's fade-in: while fadeOn, fadeVolume grows by fadeStep each step up to fadeTarget.
  sU8 fadeOn = 0;
  sF32 fadeVolume = 0.0f;
  sF32 fadeStep = 0.0f;
  sF32 fadeTarget = 0.0f;
};
