// The voice generators: reading the line texts, espeak-ng's WAV output, a missing speaker, and the data set's
// commentator and tutorial files (mono 44100 Hz Vorbis, one for every table row in both languages).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/_file.hpp"
#include "game/comment.hpp"
#include "game/tutorial.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/sound_fixture.hpp"
#include "tools/dataset.hpp"
#include "tools/gen_voices.hpp"

namespace {

using larkdata::DataError;

// Checks the voice tools in two stages. The VoiceText tests feed small in-memory inputs to the
// text reader, the WAV converter and the speaking step, and expect either exact values or a
// DataError with a useful message. The VoiceData tests read finished files out of two packfiles,
// which the fixture opens once before its first test and closes after its last; file loading and
// existence checks inside them rely on those being open. The last test drives the commentator
// through a scripted host that records each stream name it is asked to play.
TEST(VoiceText, ReadsNamedLinesAndRefusesMalformedOnes) {
  // The comment line and the blank line give no entry, so four lines yield two. The carriage
  // return after the first text and the spaces around the second are trimmed, as the checks below
  // show.
  const auto lines = larkdata::ReadVoiceText("# lines\n19_02_01\tA clean in-run.\r\n\n19_02_02\t  Too late!  \n",
                                             "sound/voice/en/", "en-gb", "voice/en.txt");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].name, "sound/voice/en/19_02_01.ogg");
  EXPECT_EQ(lines[0].text, "A clean in-run.");
  EXPECT_EQ(lines[1].text, "Too late!");
  EXPECT_EQ(lines[1].voice, "en-gb");
  // One rule broken per text: no tab after the name, nothing after the tab, a name that would
  // leave the folder, and the same name given twice.
  const char* bad[] = {"19_02_01 no tab\n", "19_02_01\t\n", "../x\ttext\n", "a\tone\na\ttwo\n"};
  for (const char* text : bad) {
    try {
      larkdata::ReadVoiceText(text, "sound/voice/en/", "en-gb", "voice/en.txt");
      ADD_FAILURE() << text;
    } catch (const DataError& e) {
      // The message has to carry the file label passed in and a line number, so that a writer can
      // find the bad line.
      EXPECT_NE(std::string(e.what()).find("voice/en.txt: line "), std::string::npos) << e.what();
    }
  }
}

TEST(VoiceText, SpeakersWavBecomesDoubledRatePcm) {
  // RIFF with a fmt chunk and an open-ended data chunk of three samples, as espeak-ng streams it.
  larkdata::Bytes wav = {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0x7F, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                         1,   0,   1,   0,   0x22, 0x56, 0,   0,   0x44, 0xAC, 0, 0, 2, 0, 16, 0,
                         'd', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0x7F, 100, 0, 0x9C, 0xFF, 0, 1};
  // The header says 22050 Hz (0x5622), so the rate doubles to 44100 by putting a midpoint after
  // each sample. From 100, -100, 256 come (100 - 100) / 2 = 0 and (-100 + 256) / 2 = 78; the last
  // sample has no successor and is repeated. The data size in the header is far larger than the
  // six bytes present, so the end of the buffer sets the sample count.
  EXPECT_EQ(larkdata::VoicePcm(wav), (std::vector<int16_t>{100, 0, -100, 78, 256, 256}));
  // Input too short for a RIFF header gives no samples instead of an error.
  EXPECT_TRUE(larkdata::VoicePcm({'R', 'I', 'F'}).empty());
}

TEST(VoiceText, AMissingSpeakerNamesThePackage) {
  const char* old = std::getenv("PATH");
  // Copied before setenv, because the pointer from getenv may no longer be valid once the variable
  // changes.
  const std::string saved = old ? old : "";
  // With no real folder in PATH the speaker cannot be found, even on a machine that has it
  // installed.
  setenv("PATH", "/nonexistent", 1);
  larkdata::DataSet ds("/nonexistent");
  try {
    larkdata::SpeakLines(ds, {{"sound/voice/en/01_01_01.ogg", "en-gb", "Hello."}});
    ADD_FAILURE() << "spoke without a speaker";
  } catch (const DataError& e) {
    EXPECT_NE(std::string(e.what()).find("espeak-ng not found"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("espeak-ng-data"), std::string::npos) << e.what();
  }
  // The environment belongs to the whole test process, so later tests need the old search path
  // back.
  setenv("PATH", saved.c_str(), 1);
}

// The sample rate from a Vorbis file's identification header.
int VorbisRate(const std::vector<uint8_t>& ogg) {
  // The identification header sits in the first Ogg page, so 80 bytes are enough to search; a
  // shorter file is taken whole.
  const std::string head(ogg.begin(), ogg.begin() + std::min<size_t>(ogg.size(), 80));
  const size_t at = head.find("\x01vorbis");
  // Counted from the packet type byte, 7 bytes of type and name, 4 of version and 1 of channel
  // count come before the 4 rate bytes: 12 + 4 = 16. A file without them gives 0, which fails the
  // rate check.
  if (at == std::string::npos || at + 16 > ogg.size()) return 0;
  const uint8_t* p = ogg.data() + at + 12;
  // The rate is stored low byte first: 44100 is 0xAC44, kept as 44 AC 00 00.
  return p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24;
}

struct VoiceData : ::testing::Test {
  static void SetUpTestSuite() {
    for (const char* pak : {"/packfile.pak", "/speech.pak"})
      ASSERT_TRUE(sOpenPakFile((lark_test::DataSetDir() + pak).c_str())) << pak;
  }
  static void TearDownTestSuite() { sClosePakFiles(); }
  // Copies the file into a vector and frees the loader's buffer, so callers own plain data. A file
  // that does not load gives an empty vector.
  static std::vector<uint8_t> Load(const std::string& name) {
    sInt size = 0;
    sU8* data = sLoadFile(name.c_str(), &size);
    std::vector<uint8_t> out;
    if (data) out.assign(data, data + size);
    sFreeFile(data);
    return out;
  }
  // The ASSERT for an empty file leaves only this helper; the calling test goes on with its next
  // name.
  static void ExpectVoice(const std::string& name) {
    const std::vector<uint8_t> ogg = Load(name);
    ASSERT_FALSE(ogg.empty()) << name;
    EXPECT_EQ(VorbisRate(ogg), 44100) << name;
    int channels = 0;
    // More than 11025 samples, a quarter of a second in mono, shows that there is real sound
    // behind the header. This call also fills in the channel count, so the check of it has to
    // follow.
    EXPECT_GT(lark_test::DecodeVorbis(ogg, &channels).size(), 44100u / 4) << name;
    EXPECT_EQ(channels, 1) << name;
  }
};

TEST_F(VoiceData, EveryRowHasAVoiceInBothLanguages) {
  for (const char* lang : {"de", "en"}) {
    for (const sCommentRow& r : sCommentRowTable) {
      // The row prefix already ends where the two-digit take number starts; only take 01 is
      // required here.
      const std::string name = std::string("sound/voice/") + lang + "/" + r.prefix + "01.ogg";
      EXPECT_TRUE(sFileExists(name.c_str())) << name;
    }
  }
  // A few decoded in full.
  for (const char* name : {"sound/voice/en/19_02_01.ogg", "sound/voice/de/22_01_01.ogg", "sound/voice/en/05_00_01.ogg"})
    ExpectVoice(name);
}

TEST_F(VoiceData, TheTutorialHasItsFortyEightVoicesAndTexts) {
  for (sInt i = 1; i <= 48; i++) {
    sChar name[64];
    sSPrintF(name, sizeof(name), "sound/tutorial/en/pc_%02d.ogg", i);
    EXPECT_TRUE(sFileExists(name)) << name;
  }
  ExpectVoice("sound/tutorial/en/pc_01.ogg");
  ExpectVoice("sound/tutorial/en/pc_48.ogg");
  const std::vector<uint8_t> text = Load("gamedata/tutorial_pc_pl_u.txt");
  ASSERT_GE(text.size(), 2u);
  // FF FE is the byte order mark of little-endian UTF-16, which the pairwise reading below relies
  // on.
  EXPECT_EQ(text[0], 0xFF);
  EXPECT_EQ(text[1], 0xFE);
  // 48 entries after the header, each "count y ;".
  std::string ascii;
  // Takes the low byte of each 16-bit unit and turns units beyond 255 into '?', which is enough
  // for counting separators. Testing i + 1 keeps an odd last byte from being read as half a pair.
  for (size_t i = 2; i + 1 < text.size(); i += 2) ascii += text[i + 1] ? '?' : char(text[i]);
  size_t entries = 0;
  // The first find lands on the header's own semicolon. Each later search starts one past the
  // previous hit, so the header is not counted and no entry is counted twice.
  for (size_t at = ascii.find(";\n"); (at = ascii.find(" ;\n", at + 1)) != std::string::npos;) entries++;
  EXPECT_EQ(entries, 48u);
  // The game's reader takes every box of it.
  static sTutorialEntry boxes[sTUTORIAL_ITEMS];
  ASSERT_TRUE(sLoadTutorial("gamedata/tutorial_pc_pl_u.txt", boxes, sTUTORIAL_ITEMS));
  for (sInt i = 0; i < sTUTORIAL_ITEMS; i++) {
    EXPECT_GE(boxes[i].lineCount, 1) << i;
    // A zero first character would mean an empty first line.
    EXPECT_NE(boxes[i].lines[0][0], 0) << i;
  }
}

// The commentator over the data set's packfiles: the probe finds every row, a scripted jump plays real files.
struct PackHost : sCommentHost {
  // 0 selects the German folder and 1 the English one, as the test below expects.
  sInt language = 1;
  std::vector<std::string> played;
  sBool CommentatorOn() override { return 1; }
  sBool Training() override { return 0; }
  sInt Language() override { return language; }
  sInt SetupType() override { return 1; }
  sInt HillNumber() override { return 7; }
  sInt Nation() override { return 4; }
  sBool Team() override { return 0; }
  sInt Pass() override { return 1; }
  sBool Cup(sInt*, sInt*, sInt*) override { return 0; }
  sCommentConditions Conditions() override {
    sCommentConditions c;
    c.setupType = 1, c.a0 = 12, c.windStrength = 0.3f, c.windDir = 0.5f;
    return c;
  }
  sCommentJump Jump() override {
    sCommentJump j;
    j.j = 1, j.e = 0.6f, j.w = 2.6f, j.crash = 2, j.sp = 50, j.tr = 0, j.dp = 60, j.tp = 130, j.xt = -6;
    return j;
  }
  void PlayStream(const sChar* name, const void*, sInt size) override {
    // The name is kept only when data came with it, so a file that loaded empty does not count as
    // played.
    if (size > 0) played.push_back(name);
  }
  // No stream is ever reported as running, so the script can ask for one comment after another
  // without waiting.
  sBool StreamPlaying() override { return 0; }
  void StopStream() override {}
};

TEST_F(VoiceData, AScriptedJumpSpeaksTheDataSetsFilesInBothLanguages) {
  for (sInt language : {0, 1}) {
    PackHost host;
    host.language = language;
    sCommentBank bank;
    sCommentator com(&host, &bank);
    com.LoadCommentTable(1);
    // The count comes from probing the open packfiles; a row left at zero would have nothing to
    // say.
    for (const sCommentRow& r : bank.rows) EXPECT_GE(r.count, 1) << r.prefix;
    com.ResetCommentTimers();
    com.PrepareIntro();
    for (sInt i = 0; i < 8; i++) com.PlayIntroComment();
    for (sInt g = 1; g <= 7; g++) {
      // Each group is prepared just before it is spoken.
      com.PrepareCommentGroup(g);
      com.Comment(g, 1);
    }
    const std::string folder = language ? "sound/voice/en/" : "sound/voice/de/";
    // Stops here if little was played, since the loop below would pass on an empty list.
    ASSERT_GE(host.played.size(), 6u);
    for (const std::string& name : host.played) {
      // rfind with position 0 can only match at the start, so this is a prefix test: no name may
      // come from the other language's folder.
      EXPECT_EQ(name.rfind(folder, 0), 0u) << name;
      EXPECT_TRUE(sFileExists(name.c_str())) << name;
    }
    EXPECT_NE(std::find(host.played.begin(), host.played.end(), folder + "05_08_01.ogg"), host.played.end());
    EXPECT_NE(std::find(host.played.begin(), host.played.end(), folder + "22_01_01.ogg"), host.played.end());
  }
}

}  // namespace
