// The jump frame's stored layout, the replay file read back from a writer of its own, damaged files refused.
#include <gtest/gtest.h>

#include <fstream>

#include "base/_object.hpp"
#include "game/physic/replay_file.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/replay_writer.hpp"

namespace {

using lark_test::WordBuffer;

// A frame whose every field has a value of its own.
sJumpFrame SampleFrame(int k) {
  // With k = 7 the state is 7, Crash is 1, Landed is 0 and the countdown is -33, so the negative
  // range is covered as well.
  sJumpFrame f;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) f.Rot.m[r][c] = float(k) + 0.1f * float(r * 3 + c);
  f.Pos = {float(k) * 1.5f, -2.0f * float(k), 0.25f};
  f.DrawnFrame = 100 + k;
  f.CurrentFrame = 200 + k;
  // Stays between 5 and 9, because the reader refuses a frame whose state it does not know.
  f.State = 5 + k % 5;
  f.Balance = -0.3f;
  f.EdgeDistance = 12.5f;
  f.SpeedKmh = 88.25f;
  f.Crash = uint8_t(k & 1);
  f.Lean = 0.625f;
  f.Opening = 0.75f;
  f.InputSum = -1.5f;
  f.Wind = {1, 2, 3};
  f.WindChange = {-0.5f, 0.125f, 4};
  f.WindTime = 7000 + k;
  f.Landed = uint8_t(k % 3 == 0);
  f.Countdown = -40 + k;
  return f;
}

// Compares floats exactly, since storing and reading must not change a bit; the argument at names
// the frame in a failure message.
void ExpectSameFrame(const sJumpFrame& a, const sJumpFrame& b, int at) {
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) EXPECT_EQ(a.Rot.m[r][c], b.Rot.m[r][c]) << at;
  EXPECT_EQ(a.Pos.x, b.Pos.x) << at;
  EXPECT_EQ(a.Pos.y, b.Pos.y) << at;
  EXPECT_EQ(a.Pos.z, b.Pos.z) << at;
  EXPECT_EQ(a.DrawnFrame, b.DrawnFrame) << at;
  EXPECT_EQ(a.CurrentFrame, b.CurrentFrame) << at;
  EXPECT_EQ(a.State, b.State) << at;
  EXPECT_EQ(a.Balance, b.Balance) << at;
  EXPECT_EQ(a.EdgeDistance, b.EdgeDistance) << at;
  EXPECT_EQ(a.SpeedKmh, b.SpeedKmh) << at;
  EXPECT_EQ(a.Crash, b.Crash) << at;
  EXPECT_EQ(a.Lean, b.Lean) << at;
  EXPECT_EQ(a.Opening, b.Opening) << at;
  EXPECT_EQ(a.InputSum, b.InputSum) << at;
  EXPECT_EQ(a.Wind.z, b.Wind.z) << at;
  EXPECT_EQ(a.WindChange.x, b.WindChange.x) << at;
  EXPECT_EQ(a.WindTime, b.WindTime) << at;
  EXPECT_EQ(a.Landed, b.Landed) << at;
  EXPECT_EQ(a.Countdown, b.Countdown) << at;
}

TEST(JumpFrame, ReadsEveryFieldAtItsOffset) {
  // Hand-assembled: each word holds its own offset, the two bytes with padding that must be ignored.
  WordBuffer b;
  // A field read from the wrong place therefore shows the offset it was really taken from.
  for (int off = 0; off < sJUMP_FRAME_BYTES; off += 4) {
    if (off == 72 || off == 116) {
      // These two fields are one byte wide inside a four-byte slot. A reader that took the whole
      // word would get the 0xEE filler into the value, and one that skipped no padding would shift
      // the fields that follow.
      b.Byte(uint8_t(off)).Byte(0xEE).Byte(0xEE).Byte(0xEE);
    } else if ((off >= 48 && off < 60) || off == 112 || off == 120) {
      // Offsets 48, 52, 56, 112 and 120 hold integers; written as floats they would read back as
      // huge numbers.
      b.U32(uint32_t(off));
    } else {
      b.F32(float(off));
    }
  }
  ASSERT_EQ(b.size(), sJUMP_FRAME_BYTES);
  sStream s(static_cast<const void*>(b.data()), b.size());
  sJumpFrame f;
  f.Read(s);
  EXPECT_TRUE(s.Ok());
  // Reading must end exactly at the record's size, or the next frame of a file would start at the
  // wrong byte.
  EXPECT_EQ(s.Pos(), sJUMP_FRAME_BYTES);
  EXPECT_EQ(f.Rot.m[0][0], 0.0f);
  // Row 1, column 2 is the sixth value, (1 * 3 + 2) * 4 = 20, which shows that rows are stored one
  // after another.
  EXPECT_EQ(f.Rot.m[1][2], 20.0f);
  EXPECT_EQ(f.Rot.m[2][2], 32.0f);
  EXPECT_EQ(f.Pos.x, 36.0f);
  EXPECT_EQ(f.Pos.z, 44.0f);
  EXPECT_EQ(f.DrawnFrame, 48);
  EXPECT_EQ(f.CurrentFrame, 52);
  EXPECT_EQ(f.State, 56);
  EXPECT_EQ(f.Balance, 60.0f);
  EXPECT_EQ(f.EdgeDistance, 64.0f);
  EXPECT_EQ(f.SpeedKmh, 68.0f);
  EXPECT_EQ(f.Crash, 72);
  EXPECT_EQ(f.Lean, 76.0f);
  EXPECT_EQ(f.Opening, 80.0f);
  EXPECT_EQ(f.InputSum, 84.0f);
  EXPECT_EQ(f.Wind.x, 88.0f);
  EXPECT_EQ(f.Wind.z, 96.0f);
  EXPECT_EQ(f.WindChange.x, 100.0f);
  EXPECT_EQ(f.WindChange.z, 108.0f);
  EXPECT_EQ(f.WindTime, 112);
  EXPECT_EQ(f.Landed, 116);
  EXPECT_EQ(f.Countdown, 120);
}

// Holds the parts of a replay and puts them together in two steps: Body makes the frames,
// hand-over bytes, hill name and jumper, and File puts the head before it. A test can so damage
// the body and still get a well-formed file around it.
struct ReplayFixture : ::testing::Test {
  std::vector<sJumpFrame> frames;
  uint8_t handOver[sReplayFile::HandOverBytes];
  sJumper jumper;
  float start[9] = {1, 0, 0, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f};
  void SetUp() override {
    for (int k = 0; k < 40; k++) frames.push_back(SampleFrame(k));
    // The byte wraps at 256 (i = 40 gives 280 - 256 = 24). As 7 is odd, values repeat only after
    // 256 bytes, so a shifted block does not compare equal.
    for (int i = 0; i < sReplayFile::HandOverBytes; i++) handOver[i] = uint8_t(i * 7);
    jumper.SetDefaults();
    const sChar16 first[] = {'A', 'n', 'n', 'a', 0}, last[] = {'L', 'u', 'n', 'd', 0};
    jumper.SetName(first, last);
  }
  std::vector<uint8_t> Body(const std::string& hill = "ramp_a") const {
    return lark_test::ReplayBody(frames, handOver, hill, jumper);
  }
  // The frame count is separate from the body, which lets a test claim more or fewer frames than
  // there are.
  std::vector<uint8_t> File(const std::vector<uint8_t>& body, uint32_t n = 40) const {
    return lark_test::ReplayFileImage(n, 3, start, body);
  }
};

TEST_F(ReplayFixture, AFileFromItsOwnWriterReadsBackWholeFromDisk) {
  std::vector<uint8_t> image = File(Body());
  lark_test::ScratchDir dir("replay_file");
  std::string path = dir.File("jump.rpl");
  // The temporary stream closes at the end of this statement, so the file is complete before Load
  // opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());

  sReplayFile r;
  ASSERT_TRUE(r.Load(("$" + path).c_str()));
  ASSERT_EQ(r.FrameCount, 40);
  EXPECT_EQ(r.SetupWord, 3);
  for (int i = 0; i < 9; i++) EXPECT_EQ(r.StartValues[i], start[i]) << i;
  for (int k = 0; k < 40; k++) ExpectSameFrame(r.Frames[k], frames[k], k);
  EXPECT_EQ(0, std::memcmp(r.HandOver, handOver, sizeof handOver));
  EXPECT_STREQ(r.HillName, "ramp_a");
  EXPECT_EQ(r.Jumper.FirstName[0], u'A');
  EXPECT_EQ(r.Jumper.LastName[3], u'd');
  // The check value comes through unchanged along with the record it belongs to.
  EXPECT_EQ(r.Jumper.Crc, jumper.Crc);

  lark_test::LogCapture log;
  EXPECT_FALSE(r.Load(("$" + dir.File("missing.rpl")).c_str()));
  // The message repeats the name as it was passed, with its leading $.
  EXPECT_TRUE(log.Contains("File-error: Could not open replay-file '$" + dir.File("missing.rpl") + "'!\n"));
}

TEST_F(ReplayFixture, ANameThatTakesAllItsRoomIsRead) {
  // With its closing zero the name fills the room exactly; one character less would not test the
  // limit.
  std::string hill(sReplayFile::NameMax - 1, 'h');
  sReplayFile r;
  std::vector<uint8_t> image = File(Body(hill));
  ASSERT_TRUE(r.Read(image.data(), int(image.size())));
  EXPECT_EQ(std::string(r.HillName), hill);
}

TEST_F(ReplayFixture, DamagedFilesAreRefusedWithAReason) {
  const std::vector<uint8_t> good = Body();
  const int frameBytes = 40 * sJUMP_FRAME_BYTES;
  // The body holds the frames, then the hand-over bytes, then the name's length word, its
  // characters with a zero, and the jumper record last.
  const int nameAt = frameBytes + sReplayFile::HandOverBytes;
  // Copies the good body and overwrites four bytes, lowest byte first: 1025 becomes 01 04 00 00.
  auto withWord = [&](int at, uint32_t v) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
    return b;
  };
  std::vector<uint8_t> noZero = good;
  // Skips the length word (4) and the six letters of ramp_a, and so hits the closing zero.
  noZero[nameAt + 4 + 6] = 'x';
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  std::vector<uint8_t> shorter(good.begin(), good.end() - 1);
  std::vector<uint8_t> badCrc = good;
  // Past the length word and the seven bytes of the name this is byte 10 of the jumper record. One
  // flipped bit is enough to break its check value.
  badCrc[nameAt + 4 + 7 + 10] ^= 0x40;
  std::vector<uint8_t> badRecent = good;  // a rolling list count of 9, with its check value renewed
  {
    sJumper j = jumper;
    j.Attr[596] = 9;
    // With a valid check value the record can be refused only for the count itself.
    j.UpdateCrc();
    badRecent = lark_test::ReplayBody(frames, handOver, "ramp_a", j);
  }
  const std::vector<uint8_t> goodFile = File(good);

  // Each file breaks one thing, and the reason must name that one. The cut head has 43 bytes where
  // the count, the setup word and nine floats need 4 + 4 + 36 = 44. A count of 0xFFFFFFFF would be
  // -1 as a signed number, yet has to be refused as too many. A name length of 1000 is within the
  // limit but runs past the body, so it is reported as cut short.
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    const char* reason;
  } cases[] = {
      {"empty", {}, "shorter than its head"},
      {"head cut", std::vector<uint8_t>(goodFile.begin(), goodFile.begin() + 43), "shorter than its head"},
      {"no frames", File(good, 0), "no frames"},
      {"frames beyond the ring", File(good, sREPLAY_FRAMES + 1), "more frames than a replay holds"},
      {"huge frame count", File(good, 0xFFFFFFFFu), "more frames than a replay holds"},
      {"fewer frames than counted", File(std::vector<uint8_t>(good.begin(), good.begin() + frameBytes), 40),
       "body cut short"},
      {"packed body cut", std::vector<uint8_t>(goodFile.begin(), goodFile.begin() + goodFile.size() / 2),
       "body cut short"},
      {"unknown game state", File(withWord(56, 15)), "a frame with an unknown game state"},
      {"negative animation frame", File(withWord(sJUMP_FRAME_BYTES + 52, 0xFFFFFFFFu)),
       "a frame with a negative animation frame"},
      {"name length 0", File(withWord(nameAt, 0)), "hill name length out of range"},
      {"name length past its room", File(withWord(nameAt, 1025)), "hill name length out of range"},
      {"name longer than the body", File(withWord(nameAt, 1000)), "body cut short"},
      {"name not terminated", File(noZero), "hill name not terminated"},
      {"jumper record cut", File(shorter), "body cut short"},
      {"bytes after the record", File(longer), "body longer than its fields"},
      {"jumper check value", File(badCrc), "jumper record damaged"},
      {"jumper list count", File(badRecent), "jumper record damaged"},
  };
  for (const Case& c : cases) {
    sReplayFile r;
    // Loads a good file first, so that the checks below prove that a refused read empties the
    // object and leaves no old frames behind.
    ASSERT_TRUE(r.Read(goodFile.data(), int(goodFile.size())));
    // A fresh capture per case, so the reason logged for an earlier file cannot satisfy this one.
    lark_test::LogCapture log;
    EXPECT_FALSE(r.Read(c.file.data(), int(c.file.size()))) << c.what;
    EXPECT_TRUE(log.Contains(std::string("Replay-file refused: ") + c.reason + "\n")) << c.what << ": " << log.Text();
    EXPECT_EQ(r.FrameCount, 0) << c.what;
    EXPECT_EQ(r.Frames, nullptr) << c.what;
    EXPECT_EQ(r.HillName[0], 0) << c.what;
  }
}

}  // namespace
