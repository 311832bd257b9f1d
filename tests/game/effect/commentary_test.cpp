// The commentator inside the effect object on the data set's voices: a headless scripted jump with a
// recording stream, the switches that silence it, and whole sessions in both languages whose log names the
// streams opened; and a whole tutorial session speaking its first items.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/_effect.hpp"
#include "base/_file.hpp"
#include "base/_start.hpp"
#include "base/_util.hpp"
#include "game/comment.hpp"
#include "game/effect.hpp"
#include "game/ligasys.hpp"
#include "game/loadsave.hpp"
#include "game/main.hpp"
#include "game/skijumper.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/effect_session.hpp"
#include "tests/support/log_capture.hpp"

namespace {

constexpr sInt kHill = lark_test::HillTest::hill;  // oberstdorf_t_137: its own lines are "05_23_" and "15_23_"

// The stream side of the session's host, recorded instead of played.
struct RecordingStream : sSessionCommentHost {
  using sSessionCommentHost::sSessionCommentHost;
  std::vector<std::string> played;
  void PlayStream(const sChar* name, const void*, sInt size) override {
    EXPECT_GT(size, 0) << name;
    played.push_back(name);
  }
  sBool StreamPlaying() override { return 0; }
  void StopStream() override {}
};

// The event group a voice file belongs to (lines reached from a pointer row count as that row's group).
sInt GroupOf(const std::string& name) {
  const std::string file = name.substr(name.rfind('/') + 1);
  for (sInt i = 0; i < sCOMMENT_ROWS; i++) {
    const std::string prefix = sCommentRowTable[i].prefix;
    if (file.compare(0, prefix.size(), prefix) != 0 || file.size() != prefix.size() + 6) continue;
    if (i >= 3 && i <= 43) return sCOMGROUP_INTRO;
    if (i >= 109 && i <= 169) return sCOMGROUP_ONBAR;
    return sCommentRowTable[i].group;
  }
  return -1;
}

struct Commentary : lark_test::HillTest {
  // A seeded human jump from the intro to the outrun, the effect object stepped and drawn every 10 ms, its
  // commentator speaking through a recording stream. Returns the files played.
  std::vector<std::string> ScriptedJump(sInt language, sBool commentatorOn, sInt type = SETUP_SINGLE) {
    sSetRandomSeed(20261219);
    lark_test::EffectJumpSession s(level, kHill);
    s.setupRecord.type = type;
    s.options.language = language;
    s.options.pairs[1].on = commentatorOn;
    sJumper j;
    sJumperCareer career;
    lark_test::MakeJumper(j, 60.0f, &career);
    s.currentJumper = &j;
    RecordingStream stream(&s);
    sEffectCommentator spoken(&s, &stream);
    sEffect effect(&s.phys, &s, nullptr);
    spoken.LoadCommentTable(1);
    effect.comments = &spoken;
    effect.noCommentator = spoken.commentator.off;
    effect.Init();
    s.effect = &effect;
    s.Start();
    for (sInt f = 0; f < 20; f++) effect.OnDraw();  // the intro's frames
    s.SetState(STATE_NEXTJUMPER, false);
    s.RunStateChange();
    sU8 pressed = 0, released = 0, landed = 0;
    s.script = [&](lark_test::JumpSession& ss) {
      sPHYSIC& p = ss.phys;
      switch (ss.state) {
        case STATE_ONBAR:
          if (p.StateTimer >= 1000) ss.Key(4, 1), ss.Key(4, 0);
          break;
        case STATE_READY:
          if (p.StateTimer > 5000) ss.Key(4, 1), ss.Key(4, 0);
          break;
        case STATE_INRUN:
          if (!pressed && p.EdgeDistance <= 20.0f) ss.Key(4, 1), pressed = 1;
          if (pressed && !released && p.EdgeDistance <= 0.35f) ss.Key(4, 0), released = 1;
          break;
        case STATE_FLIGHT:
          ss.Key(1, p.Height > 1.0f);
          ss.Key(0, p.Height <= 1.0f);
          if (p.LandingReady && !landed) ss.Key(4, 1), ss.Key(4, 0), landed = 1;
          break;
        default: break;
      }
    };
    for (sInt t = 0; t < 120000 && s.state != STATE_OUTRUN; t += 10) {
      s.Step();
      effect.OnDraw();
    }
    EXPECT_EQ(s.state, STATE_OUTRUN);
    for (sInt t = 0; t < 500; t += 10) s.Step(), effect.OnDraw();
    effect.Release();
    s.effect = nullptr;
    return stream.played;
  }
};

TEST_F(Commentary, AScriptedJumpSpeaksTheIntroThenOneLinePerEventFromTheLanguagesFolder) {
  for (sInt language : {0, 1}) {
    const std::string folder = language == 0 ? "sound/voice/de/" : "sound/voice/en/";
    SCOPED_TRACE(folder);
    const std::vector<std::string> played = ScriptedJump(language, 1);
    ASSERT_FALSE(played.empty());
    std::vector<sInt> groups;
    for (const std::string& name : played) {
      EXPECT_EQ(name.rfind(folder, 0), 0u) << name;
      EXPECT_TRUE(sFileExists(name.c_str())) << name;
      groups.push_back(GroupOf(name));
    }
    // The intro of a single jump: the hill's own line and the two closing lines, in table order.
    std::vector<std::string> intro;
    for (size_t i = 0; i < played.size() && groups[i] == sCOMGROUP_INTRO; i++)
      intro.push_back(played[i].substr(folder.size(), 6));
    ASSERT_GE(intro.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(intro.end() - 3, intro.end()),
              (std::vector<std::string>{"05_23_", "03_01_", "04_01_"}));
    // Then the events in the order they happened, each at most once: the bar line always (its categories
    // have a single line each), take-off, landing and outrun when their variant has a line.
    std::vector<sInt> events(groups.begin() + sInt(intro.size()), groups.end());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0], sCOMGROUP_ONBAR);
    for (size_t i = 1; i < events.size(); i++) EXPECT_GT(events[i], events[i - 1]);
    EXPECT_LE(events.back(), sCOMGROUP_OUTRUN);
  }
}

TEST_F(Commentary, SwitchedOffOrTrainingTheJumpIsSilentButTheVoicesAreStillCounted) {
  struct Case {
    const char* name;
    sBool on;
    sInt type;
  } cases[] = {{"switched off", 0, SETUP_SINGLE}, {"training", 1, SETUP_TRAINING}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (sCommentRow& r : sCommentData.rows) r.count = 0;
    EXPECT_TRUE(ScriptedJump(1, c.on, c.type).empty());
    EXPECT_GT(sCommentData.rows[0].count, 0);  // the probe of the program's first session ran
  }
}

TEST_F(Commentary, AVoicelessDataSetLeavesTheCommentatorOff) {
  // The English folder is looked for in a bank of its own where no file exists.
  struct NoFiles : sSessionCommentHost {
    using sSessionCommentHost::sSessionCommentHost;
    sBool FileExists(const sChar*) override { return 0; }
  };
  sGame game;
  sCompetitionSetup setup;
  sOptions options;
  setup.Reset(SETUP_SINGLE, &options);
  game.setup = &setup;
  NoFiles host(&game);
  sCommentBank bank;
  sEffectCommentator spoken(&game, &host);
  spoken.commentator.bank = &bank;
  lark_test::LogCapture log;
  spoken.LoadCommentTable(1);
  EXPECT_TRUE(spoken.commentator.off);
  EXPECT_TRUE(log.Contains("commentator: no voice files found, commentator off\n"));
  spoken.ResetCommentTimers();
  spoken.PrepareCommentGroup(0);  // would end the program with a missing file if it ran
  EXPECT_EQ(spoken.commentator.groups[0].count, 0);
}

// The whole session as the game runs it: with the commentator of the options the log names every voice
// stream it opened; a tutorial speaks its items and holds the game until the player confirms.
struct InGame : ::testing::Test {
  static void SetUpTestSuite() {
    for (const char* pak : {"packfile.pak", "balance.pak", "levels.pak", "speech.pak"})
      ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + "/" + pak).c_str()));
  }
  lark_test::BrokerScope broker;
  void SetUp() override {
    for (sInt i = 0; i < sBASECLASS_COUNT; i++)
      if (sObject* o = sNewBaseClass(i)) broker.AddClass(o);
    for (sU8& b : sTheMain.padPressed) b = 0;
    sTheMain.BeginLoadingScreen(24, 2);
  }
  void TearDown() override { sTheMain.LogProgressOff(); }

  // A set-up of the type on the hill with a human jumper of the given record (also the training jumper).
  sOptions options;
  sCompetitionSetup setup;
  sJumperCareer career;
  sJumper jumper;
  sGame* Start(sInt type, sInt language) {
    options.language = language;
    setup.Reset(type, &options);
    setup.hill = kHill;
    setup.hillName = sHillNames[kHill];
    lark_test::MakeJumper(jumper, 60.0f, &career);
    setup.starters[0] = &jumper;
    sGame* game = new sGame;
    game->trainingJumper = &jumper;
    return game;
  }
};

TEST_F(InGame, AJumpInTheGameOpensVoiceStreamsOfTheDataSetInBothLanguages) {
  for (sInt language : {0, 1}) {
    const std::string folder = language == 0 ? "sound/voice/de/" : "sound/voice/en/";
    SCOPED_TRACE(folder);
    sSetRandomSeed(7);
    lark_test::LogCapture log;
    sGame* game = Start(SETUP_SINGLE, language);
    game->OnInit(&setup);
    sPHYSIC* phys = dynamic_cast<sPHYSIC*>(game->physic);
    ASSERT_NE(phys, nullptr);
    const sU32 go = options.jumpKeys[4];
    auto key = [&](sU32 code, sBool down) { game->OnKey(down ? code : code | 0x80000000u); };
    sU8 pressed = 0;
    for (sInt t = 0; t < 120000 && game->state != STATE_OUTRUN; t += 10) {
      switch (game->state) {
        case STATE_INTRO:
        case STATE_ONBAR:
          if (phys->StateTimer >= 1000) key(go, 1), key(go, 0);
          break;
        case STATE_READY:
          if (phys->StateTimer > 3000) key(go, 1), key(go, 0);
          break;
        case STATE_INRUN:
          if (!pressed && phys->EdgeDistance <= 20.0f) key(go, 1), pressed = 1;
          if (pressed && phys->EdgeDistance <= 0.35f) key(go, 0);
          break;
        default: break;
      }
      game->physic->AdvanceState();
      game->RunStateChange();
      game->OnTick(t, 10);
      game->effect->OnDraw();
    }
    EXPECT_EQ(game->state, STATE_OUTRUN);
    game->OnExit();
    delete game;
    std::set<sInt> groups;
    sInt streams = 0;
    for (const std::string& line : log.Lines()) {
      if (line.rfind("comment stream ", 0) != 0) continue;
      std::string name = line.substr(15);
      while (!name.empty() && name.back() == '\n') name.pop_back();
      EXPECT_EQ(name.rfind(folder, 0), 0u) << name;
      EXPECT_TRUE(sFileExists(name.c_str())) << name;
      groups.insert(GroupOf(name));
      streams++;
    }
    EXPECT_GE(streams, 4) << log.Text();
    EXPECT_TRUE(groups.count(sCOMGROUP_INTRO) && groups.count(sCOMGROUP_ONBAR)) << log.Text();
  }
}

TEST_F(InGame, ATutorialSpeaksItsItemsAndHoldsTheGameUntilThePlayerConfirms) {
  sSetRandomSeed(3);
  lark_test::LogCapture log;
  sGame* game = Start(SETUP_TRAINING, 2);
  setup.Tutorial() = 1;
  game->OnInit(&setup);
  sEffect* effect = dynamic_cast<sEffect*>(game->effect);
  ASSERT_NE(effect, nullptr);
  ASSERT_TRUE(effect->tutorial);
  const sTutorialState& tut = effect->tut;
  const sU32 go = options.jumpKeys[4];
  auto key = [&](sU32 code, sBool down) { game->OnKey(down ? code : code | 0x80000000u); };
  sInt pausedFrames = 0, pressedIn = -1;
  for (sInt t = 0; t < 120000 && !tut.done[3]; t += 10) {
    // Confirms an item after a second of it; the go key once in a state whose item was spoken.
    sTheMain.mouseClicked = tut.current != -1 && tut.frameCounter >= 100;
    pausedFrames += game->paused;
    if (tut.current == -1 && pressedIn != game->state) {
      const sBool spoken = (game->state == STATE_INTRO && tut.done[0]) || (game->state == STATE_ONBAR && tut.done[1]) ||
                           (game->state == STATE_READY && tut.done[2]);
      if (spoken) key(go, 1), key(go, 0), pressedIn = game->state;
    }
    game->physic->AdvanceState();
    game->RunStateChange();
    game->OnTick(t, 10);
    game->effect->OnDraw();
  }
  sTheMain.mouseClicked = 0;
  EXPECT_TRUE(tut.done[3]);
  // Each of the first three items held the game for the second before the click.
  EXPECT_GE(pausedFrames, 3 * 99);
  game->OnExit();
  delete game;
  std::vector<std::string> items;
  for (const std::string& line : log.Lines())
    if (line.rfind("tutorial item ", 0) == 0) items.push_back(line);
  ASSERT_GE(items.size(), 4u) << log.Text();
  EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + 4),
            (std::vector<std::string>{"tutorial item 0\n", "tutorial item 1\n", "tutorial item 2\n",
                                      "tutorial item 3\n"}));
}

}  // namespace
