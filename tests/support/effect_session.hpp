// Test helpers for the effect object in a headless jump session: a session whose state changes reach the
// effect object and whose restores run through the session, and a hill of the data set loaded once.
#pragma once

#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "base/_file.hpp"
#include "base/_start.hpp"
#include "game/loadsave/leveldata.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/jump_session.hpp"
#include "tests/support/log_capture.hpp"

namespace lark_test {

struct EffectJumpSession : JumpSession {
  using JumpSession::JumpSession;
  void RunStateChange() override {
    if (restoreFlag) {
      sGame::RunStateChange();
      return;
    }
    const sInt before = state;
    JumpSession::RunStateChange();
    if (effect && state != before) effect->ChangeState(state);
  }
};

// Opens the data set's packfiles and loads a hill's level data (menu form: no scene model).
inline sLevelData* LoadHill(const char* hill, std::initializer_list<const char*> paks) {
  for (const char* pak : paks) {
    EXPECT_TRUE(sOpenPakFile((DataSetDir() + "/" + pak).c_str())) << pak;
  }
  sLevelData* level = new sLevelData;
  EXPECT_TRUE(level->Load(hill, 0, true)) << hill;
  return level;
}

// Tests on oberstdorf_t_137 of the data set (loaded once per program, with the main and speech packfiles),
// each with a broker of its own that knows the base classes.
struct HillTest : ::testing::Test {
  static constexpr sInt hill = 22;
  static void SetUpTestSuite() {
    level = LoadHill("oberstdorf_t_137", {"packfile.pak", "levels.pak", "speech.pak"});
  }
  static void TearDownTestSuite() {
    level->Release();
    level = nullptr;
  }
  inline static sLevelData* level = nullptr;
  BrokerScope broker;
  void SetUp() override {
    for (sInt i = 0; i < sBASECLASS_COUNT; i++)
      if (sObject* o = sNewBaseClass(i)) broker.AddClass(o);
  }
};

}  // namespace lark_test
