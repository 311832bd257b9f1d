// The 'b' and 'k' decoders: hand-built streams, round trips through the tool's encoders, and cut short or
// corrupt input (run under the sanitizers: every buffer is exactly as large as the data it holds).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/_pack.hpp"
#include "tools/pack_encode.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromString(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Decodes into a destination of exactly `size` bytes from a copy of exactly the packed bytes.
bool UnpackBits(const Bytes& packed, size_t size, Bytes& out) {
  Bytes in(packed);
  out.assign(size, 0xEE);
  int n = int(size);
  return sUnpackBits(in.data(), out.data(), int(in.size()), &n);
}

bool UnpackRange(const Bytes& packed, size_t size, Bytes& out) {
  Bytes in(packed);
  out.assign(size, 0xEE);
  int n = int(size);
  bool ok = sUnpackRange(in.data(), out.data(), int(in.size()), &n);
  out.resize(size_t(n));
  return ok;
}

struct Sample {
  const char* name;
  Bytes data;
};

std::vector<Sample> Samples() {
  std::mt19937 rng(1234);
  Bytes random(70000);
  for (auto& b : random) b = uint8_t(rng());
  Bytes runs;
  for (int i = 0; i < 200; i++) runs.insert(runs.end(), size_t(1 + rng() % 700), uint8_t(rng() % 3));
  std::string text;
  const char* words[] = {"jumper ", "hill ", "wind ", "Zakopane ", "landing\r\n", "K-point ", "telemark "};
  for (int i = 0; i < 12000; i++) text += words[rng() % 7];
  // Far repeats: distances above 96 and 2048, where 'k' lengths carry extra.
  Bytes far(40000);
  for (size_t i = 0; i < far.size(); i++) far[i] = i < 5000 ? uint8_t(rng()) : far[i - (i % 3 ? 97 : 4099)];
  return {{"empty", {}},           {"one", {42}},
          {"two", {7, 7}},         {"zeros", Bytes(100000, 0)},
          {"random", random},      {"runs", runs},
          {"text", FromString(text)}, {"far", far}};
}

TEST(UnpackBits, StoredWhenSizesAreEqual) {
  Bytes data = {0xFF, 0x00, 0x13, 0x80, 0x01};
  Bytes out;
  ASSERT_TRUE(UnpackBits(data, data.size(), out));
  EXPECT_EQ(out, data);
}

TEST(UnpackBits, HandBuiltStreams) {
  Bytes out;
  // Eight literal flags in one bit byte, each followed by its literal.
  ASSERT_TRUE(UnpackBits({0x00, 'A', 'B', 'C'}, 3, out));
  EXPECT_EQ(out, FromString("ABC"));
  // Literals x, y, then a match with length code 0 and offset code 0: two bytes from two back. Bits, lowest
  // first: 0 0 1 | 0 0 0 | 0 0 0 -> 0x04, then 0x00 for the last bit; one spare byte keeps it from being stored.
  ASSERT_TRUE(UnpackBits({0x04, 'x', 'y', 0x00, 0x00}, 4, out));
  EXPECT_EQ(out, FromString("xyxy"));
  // Length code 1 (3 bytes), offset code 1: source 4 back.
  // bits: lit lit lit lit | match | len 1,0,stop | off 1,0,stop  -> 0 0 0 0 1 1 0 0 | 1 0 0
  ASSERT_TRUE(UnpackBits({0x30, 'a', 'b', 'c', 'd', 0x01, 0x00, 0x00}, 7, out));
  EXPECT_EQ(out, FromString("abcdabc"));
}

TEST(UnpackBits, MatchBeforeTheOutputIsRejected) {
  Bytes out;
  // A match as the very first token would copy from before the destination.
  EXPECT_FALSE(UnpackBits({0x01, 0x00, 0x00}, 4, out));
  // One literal, then a match reaching three bytes back.
  EXPECT_FALSE(UnpackBits({0x22, 'q', 0x00, 0x00}, 5, out));
}

TEST(UnpackBits, InputEndStopsAndReports) {
  Bytes out;
  // Literal flags for four bytes, only two literals present.
  EXPECT_FALSE(UnpackBits({0x00, 'A', 'B'}, 4, out));
  EXPECT_EQ(out[0], 'A');
  EXPECT_EQ(out[1], 'B');
  EXPECT_EQ(out[2], 0xEE);  // the rest is left unwritten
}

TEST(UnpackRange, HandBuiltStreams) {
  Bytes out;
  {
    larkdata::RangeTokenWriter w;  // a literal followed at once by the end marker
    w.Literal('Q');
    ASSERT_TRUE(UnpackRange(w.Finish(), 64, out));
    EXPECT_EQ(out, FromString("Q"));
  }
  {
    larkdata::RangeTokenWriter w;  // distance 1, length 5 after 65
    w.Literal(65);
    w.Match(1, 5);
    ASSERT_TRUE(UnpackRange(w.Finish(), 64, out));
    EXPECT_EQ(out, FromString("AAAAAA"));
  }
  {
    // Two matches in a row: the second carries its distance (no repeat flag after a match); a literal then
    // allows the repeat of the last distance.
    larkdata::RangeTokenWriter w;
    for (char c : std::string("abcd")) w.Literal(uint8_t(c));
    w.Match(4, 2);  // ab
    w.Match(1, 3);  // bbb
    w.Literal('z');
    ASSERT_TRUE(w.CanRepeat());
    w.Match(1, 2);  // repeat: zz
    ASSERT_TRUE(UnpackRange(w.Finish(), 64, out));
    EXPECT_EQ(out, FromString("abcdabbbbzzz"));
  }
}

TEST(UnpackRange, DistanceClassesAndExtraLengths) {
  // Build data whose matches hit distances on both sides of 96 and 2048 and check against a reference.
  std::mt19937 rng(7);
  Bytes data(3000);
  for (auto& b : data) b = uint8_t(rng());
  larkdata::RangeTokenWriter w;
  for (uint8_t b : data) w.Literal(b);
  struct M {
    size_t dist, len;
  } matches[] = {{95, 2}, {96, 3}, {2047, 3}, {2048, 4}, {17, 2}, {16, 2}, {1, 9}, {3000, 40}};
  for (auto m : matches) {
    w.Match(m.dist, m.len);
    for (size_t i = 0; i < m.len; i++) data.push_back(data[data.size() - m.dist]);
    w.Literal(uint8_t(data.size()));
    data.push_back(uint8_t(data.size()));
  }
  Bytes out;
  ASSERT_TRUE(UnpackRange(w.Finish(), data.size() + 10, out));
  EXPECT_EQ(out, data);
}

TEST(UnpackRange, StopsAtTheDestinationsEnd) {
  larkdata::RangeTokenWriter w;
  w.Literal('x');
  w.Match(1, 100);
  Bytes packed = w.Finish();
  Bytes out;
  EXPECT_TRUE(UnpackRange(packed, 10, out));  // the match is cut at the end of the destination
  EXPECT_EQ(out, Bytes(10, 'x'));
}

TEST(UnpackRange, DistanceBeforeTheOutputIsRejected) {
  larkdata::RangeTokenWriter w;
  w.Literal('x');
  w.Match(2, 2);  // only one byte exists
  Bytes out;
  EXPECT_FALSE(UnpackRange(w.Finish(), 64, out));
  EXPECT_EQ(out, FromString("x"));
}

TEST(Pack, RoundTripsThroughBothEncoders) {
  for (const auto& s : Samples()) {
    SCOPED_TRACE(s.name);
    Bytes bits = larkdata::EncodeBits(s.data.data(), s.data.size());
    Bytes out;
    if (bits.size() != s.data.size()) {  // equal sizes would be read as stored; the packer stores those
      ASSERT_TRUE(UnpackBits(bits, s.data.size(), out));
      EXPECT_EQ(out, s.data);
    }
    if (s.data.empty()) {
      EXPECT_TRUE(larkdata::EncodeRange(s.data.data(), 0).empty());
      continue;
    }
    Bytes range = larkdata::EncodeRange(s.data.data(), s.data.size());
    ASSERT_TRUE(UnpackRange(range, s.data.size(), out));
    EXPECT_EQ(out, s.data);
    // With room to spare the stream ends at its end marker with the same bytes.
    ASSERT_TRUE(UnpackRange(range, s.data.size() + 100, out));
    EXPECT_EQ(out, s.data);
    if (std::string(s.name) == "zeros" || std::string(s.name) == "text") {
      EXPECT_LT(bits.size(), s.data.size() / 4);
      EXPECT_LT(range.size(), s.data.size() / 4);
    }
  }
}

TEST(Pack, CutShortInputIsReportedNeverReturnedShort) {
  for (const auto& s : Samples()) {
    if (s.data.size() < 2 || s.data.size() > 70000) continue;
    SCOPED_TRACE(s.name);
    Bytes bits = larkdata::EncodeBits(s.data.data(), s.data.size());
    Bytes range = larkdata::EncodeRange(s.data.data(), s.data.size());
    size_t step = std::max<size_t>(1, bits.size() / 300);
    for (size_t cut = 0; cut < bits.size(); cut += (cut + 8 >= bits.size() ? 1 : step)) {
      Bytes part(bits.begin(), bits.begin() + long(cut));
      if (part.size() == s.data.size()) continue;  // would be read as stored
      Bytes out;
      ASSERT_FALSE(UnpackBits(part, s.data.size(), out)) << "cut at " << cut;
    }
    step = std::max<size_t>(1, range.size() / 300);
    for (size_t cut = 0; cut < range.size(); cut += (cut + 8 >= range.size() ? 1 : step)) {
      Bytes part(range.begin(), range.begin() + long(cut));
      Bytes out;
      bool ok = UnpackRange(part, s.data.size(), out);
      // The last flushed bytes may not be needed; whatever is reported as complete must be the data.
      if (ok && out.size() == s.data.size())
        ASSERT_EQ(out, s.data) << "cut at " << cut;
      else
        ASSERT_TRUE(!ok || out.size() < s.data.size()) << "cut at " << cut;
    }
  }
}

TEST(Pack, CorruptInputStaysInsideItsBuffers) {
  std::mt19937 rng(99);
  Bytes text = Samples()[6].data;
  text.resize(5000);
  Bytes bits = larkdata::EncodeBits(text.data(), text.size());
  Bytes range = larkdata::EncodeRange(text.data(), text.size());
  for (int round = 0; round < 400; round++) {
    Bytes b = bits, r = range;
    for (int k = 0; k < 1 + round % 4; k++) {
      b[rng() % b.size()] ^= uint8_t(1 + rng() % 255);
      r[rng() % r.size()] ^= uint8_t(1 + rng() % 255);
    }
    Bytes out;
    UnpackBits(b, text.size(), out);
    UnpackRange(r, text.size(), out);
    EXPECT_LE(out.size(), text.size());
  }
  // Pure noise of every small size.
  for (size_t n = 0; n < 300; n++) {
    Bytes noise(n);
    for (auto& v : noise) v = uint8_t(rng());
    Bytes out;
    UnpackBits(noise, 1000, out);
    UnpackRange(noise, 1000, out);
  }
}

}  // namespace
