// The game's network data: its buffer layout, the host's bookkeeping of the lobby and the passes, results,
// the requests of the clients with every field checked, the checks of received updates and the senders.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "game/netgame.hpp"
#include "game/skijumper.hpp"
#include "tests/base/net/net_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace {

sU32 Word(const sU8* p) { return sU32(p[0]) | sU32(p[1]) << 8 | sU32(p[2]) << 16 | sU32(p[3]) << 24; }
void PutWord(sU8* p, sU32 v) { p[0] = sU8(v), p[1] = sU8(v >> 8), p[2] = sU8(v >> 16), p[3] = sU8(v >> 24); }
void PutFloat(sU8* p, sF32 f) {
  sU32 bits;
  sMemCopy(&bits, &f, 4);
  PutWord(p, bits);
}

// Every byte of every buffer, for "nothing changed".
std::vector<sU8> Snapshot(const sNetGame& g) {
  std::vector<sU8> out;
  for (sInt i = 0; i < g.Buffers.Count(); i++) {
    const sNetPacketData* b = g.Buffers.At(i);
    sU8 head[8];
    PutWord(head, b->Stamp), PutWord(head + 4, b->Size);
    out.insert(out.end(), head, head + 8);
    out.insert(out.end(), b->Data, b->Data + b->Size);
  }
  return out;
}

// A request as a client's session sends it: kind, id, request flag, then the payload in wire form.
struct Request {
  sU32 kind;
  sInt id;
  std::vector<sU8> payload;
  sInt size;
};
Request MakeRequest(sU32 kind, sInt id, const std::vector<sU8>& payload, sInt size = -1) {
  return {kind, id, payload, size >= 0 ? size : sInt(payload.size())};
}
sBool Handle(sNetGame* game, const Request& r, sNetSession* session) {
  sNetJob j(0, r.kind, 0, r.id, 1, 1);
  sMemSet(j.Data, 0, sNET_JOB_DATA);
  PutWord(j.Data + 4, sU32(r.size));
  for (size_t i = 0; i < r.payload.size() && i + 8 < sNET_JOB_DATA; i++) j.Data[8 + i] = r.payload[i];
  return game->HandleRequest(j, session);
}

std::vector<sU8> Words(std::initializer_list<sInt> words) {
  std::vector<sU8> out(4 * words.size());
  sInt i = 0;
  for (sInt w : words) PutWord(out.data() + 4 * i++, sU32(w));
  return out;
}

std::vector<sU8> Text(const std::u16string& s, size_t pad = 0) {
  std::vector<sU8> out;
  for (char16_t c : s) out.push_back(sU8(c)), out.push_back(sU8(c >> 8));
  out.push_back(0), out.push_back(0);
  out.resize(std::max(pad, (out.size() + 3) & ~size_t(3)), 0);
  return out;
}

std::vector<sU8> Round(sF32 distance, sF32 total, sU8 fall = 0) {
  std::vector<sU8> out(24, 0);
  PutFloat(out.data(), distance);
  PutFloat(out.data() + 4, 90.0f);
  PutFloat(out.data() + 8, 60.0f);
  PutFloat(out.data() + 12, 55.0f);
  PutFloat(out.data() + 16, total);
  out[20] = fall;
  return out;
}

// A session of the given peer id on a data set of its own (the requests work on another data set).
struct Peer {
  explicit Peer(sInt id) : session(new sNetSession(nullptr)) { session->Id = id; }
  ~Peer() { session->Release(); }
  sNetSession* session;
};

class NetGame : public net_test::NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    game = new sNetGame;
  }
  void TearDown() override {
    SafeRelease(game);
    NetTest::TearDown();
  }
  void SetReady(std::initializer_list<sInt> ready) {
    sInt p = 0;
    for (sInt r : ready) game->SetPeerWord(p++, sNGP_READY, r);
  }
  sNetGame* game = nullptr;
  sJumper jumpers[sNG_STARTERS];
};

TEST_F(NetGame, BuffersStandInTheProtocolOrderWithTheirConstructionValues) {
  ASSERT_EQ(game->Buffers.Count(), 117);
  for (sInt j = 0; j < 12; j++) {
    EXPECT_EQ(game->Buffer(j)->Size, 80u);
    EXPECT_EQ(Word(game->Buffer(j)->Data), sU32(59 - j));
  }
  EXPECT_EQ(game->Buffer(12)->Size, 60u);
  EXPECT_EQ(game->Buffer(13)->Size, 104u);
  for (sInt i = 14; i <= 85; i++) EXPECT_EQ(game->Buffer(i)->Size, 24u) << i;
  EXPECT_EQ(game->Buffer(86)->Size, 72u);
  for (sInt i = 87; i <= 96; i++) EXPECT_EQ(game->Buffer(i)->Size, 16u) << i;
  for (sInt i = 97; i <= 116; i++) EXPECT_EQ(game->Buffer(i)->Size, 16u) << i;
  EXPECT_EQ(sNGResultIndex(0), 85);
  EXPECT_EQ(sNGResultIndex(71), 14);
  EXPECT_EQ(sNGPeerIndex(0), 96);
  EXPECT_EQ(sNGName1Index(9), 97);
  EXPECT_EQ(sNGName2Index(0), 116);

  // The header as the game entry carries it: stamp, size, then the seven words (10 players, 1 row, lobby,
  // row 0, pass 0, pick 4, no cup) and the session name.
  Peer host(-1);
  host.session->SharedData = game;
  game->AddRef();
  sNetGameListener listener;
  sNetJob* entry = listener.MakeHeaderJob(host.session, 0);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Kind, sNJ_GAME);
  EXPECT_EQ(entry->Id, -1);
  EXPECT_EQ(entry->Request, 1u);
  const sU8 expected[36] = {0, 0, 0, 0, 60, 0, 0, 0, 10, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                            0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::vector<sU8>(entry->Data, entry->Data + 36), std::vector<sU8>(expected, expected + 36));
  for (sInt i = 68; i < sNET_JOB_DATA; i++) ASSERT_EQ(entry->Data[i], 0) << i;
  entry->Release();
}

TEST_F(NetGame, CompetitionStartsOnlyWhenEveryPresentPeerIsReady) {
  struct Case {
    std::vector<sInt> ready;
    sInt state, expected;
  };
  const Case cases[] = {
      {{}, 0, 0},            // nobody there: never starts
      {{2, 2, 2}, 0, 1},     // all ready
      {{2, 0, 2}, 0, 1},     // an empty slot does not count
      {{2, 1, 2}, 0, 0},     // one not ready keeps the others waiting
      {{2, 3}, 0, 0},        // one still in the last competition
      {{2, 2}, 2, 1},        // between two competitions
      {{2, 2}, 1, 1},        // already running: nothing restarts
      {{2, 2}, 3, 3},        // closed by the host
  };
  for (const Case& c : cases) {
    SafeRelease(game);
    game = new sNetGame;
    for (size_t p = 0; p < c.ready.size(); p++) {
      game->SetPeerWord(sInt(p), sNGP_READY, c.ready[p]);
      game->SetPeerWord(sInt(p), sNGP_REPORTEDPASS, 2);
    }
    game->SetHeaderWord(sNGH_STATE, c.state);
    game->SetHeaderWord(sNGH_PASS, 2);
    game->Buffer(sNG_PASSMARKS)->Data[5] = 3;
    game->StartIfAllReady();
    const bool started = c.state != 1 && c.expected == 1;
    EXPECT_EQ(game->HeaderWord(sNGH_STATE), c.expected) << "case " << &c - cases;
    EXPECT_EQ(game->HeaderWord(sNGH_PASS), started ? 0 : 2);
    EXPECT_EQ(game->PassMark(5), started ? 0 : 3);
    for (size_t p = 0; p < c.ready.size(); p++) {
      const bool present = c.ready[p] != 0;
      EXPECT_EQ(game->PeerWord(sInt(p), sNGP_STARTFLAG), started && present ? 1 : 0);
      EXPECT_EQ(game->PeerWord(sInt(p), sNGP_REPORTEDPASS), started && present ? 0 : 2);
    }
  }
}

TEST_F(NetGame, PassFollowsOnlyWhenEveryPresentPeerAgrees) {
  struct Case {
    std::vector<sInt> ready, reported;
    sInt expectedPass;
  };
  const Case cases[] = {
      {{3, 3, 3}, {1, 1, 1}, 1},
      {{3, 3, 3}, {1, 2, 1}, 0},  // disagreement changes nothing
      {{3, 0, 3}, {2, 1, 2}, 2},  // an absent peer's stale report is not counted
      {{0, 0, 0}, {1, 1, 1}, 0},  // nobody there
  };
  for (const Case& c : cases) {
    SafeRelease(game);
    game = new sNetGame;
    game->SetHeaderWord(sNGH_STATE, 1);
    for (size_t p = 0; p < c.ready.size(); p++) {
      game->SetPeerWord(sInt(p), sNGP_READY, c.ready[p]);
      game->SetPeerWord(sInt(p), sNGP_REPORTEDPASS, c.reported[p]);
    }
    game->UpdateState();
    EXPECT_EQ(game->GetRound(), c.expectedPass) << "case " << &c - cases;
    EXPECT_EQ(game->HeaderWord(sNGH_CURRENTROW), 0);
  }
}

TEST_F(NetGame, LastPassMovesTheSeriesOnOrEndsIt) {
  for (sInt rows : {1, 3}) {
    SafeRelease(game);
    game = new sNetGame;
    game->SetHeaderWord(sNGH_ROWCOUNT, rows);
    game->SetHeaderWord(sNGH_STATE, 1);
    SetReady({3, 3});
    game->SetPeerWord(0, sNGP_REPORTEDPASS, 3);
    game->SetPeerWord(1, sNGP_REPORTEDPASS, 3);
    game->UpdateState();
    EXPECT_EQ(game->GetRound(), 3);
    EXPECT_EQ(game->HeaderWord(sNGH_CURRENTROW), 1);
    EXPECT_EQ(game->HeaderWord(sNGH_STATE), rows == 1 ? 1 : 2);
    // The new conditions pass the check every client makes of the competition list.
    const sNetPacketData* list = game->Buffer(sNG_COMPETITIONS);
    sU8 wire[8 + sNG_COMPETITIONS_SIZE];
    sU8* w = wire;
    list->WritePacket(w);
    EXPECT_TRUE(game->AcceptUpdate(sNG_COMPETITIONS, wire, sizeof(wire)));
    if (rows == 1) {
      // Series over: ready peers start nothing any more.
      SetReady({2, 2});
      game->StartIfAllReady();
      EXPECT_EQ(game->HeaderWord(sNGH_STATE), 1);
    }
  }
}

TEST_F(NetGame, ResultsAreStoredPerStartPositionAndPass) {
  for (sInt k = 0; k < sNG_STARTERS; k++) game->jumpers[k] = &jumpers[k];
  sJumper stranger;
  jumpers[7].Rounds[0].Distance = 120.5f;
  jumpers[7].Rounds[0].Total = 130.0f;
  jumpers[7].Rounds[0].NoRecord = 1;
  sJumperRound out;
  EXPECT_FALSE(game->GetJumpResult(&jumpers[7], &out));  // nothing stored yet
  game->StoreJumpResult(&jumpers[7]);
  game->StoreJumpResult(&stranger);  // at no start position: ignored
  EXPECT_EQ(game->PassMark(7), 1);
  ASSERT_TRUE(game->GetJumpResult(&jumpers[7], &out));
  EXPECT_EQ(out.Distance, 120.5f);
  EXPECT_FALSE(game->GetJumpResult(&stranger, &out));

  // The stored form is the round slot field by field.
  const sU8* b = game->Buffer(sNGResultIndex(7))->Data;
  sF32 d;
  sU32 bits = Word(b);
  sMemCopy(&d, &bits, 4);
  EXPECT_EQ(d, 120.5f);
  EXPECT_EQ(b[20], 1);

  // Next pass: false again until its result is in.
  game->SetHeaderWord(sNGH_PASS, 1);
  EXPECT_FALSE(game->GetJumpResult(&jumpers[7], &out));
  jumpers[7].Rounds[1].Total = 99.0f;
  game->StoreJumpResult(&jumpers[7]);
  EXPECT_EQ(game->PassMark(7), 2);
  EXPECT_TRUE(game->GetJumpResult(&jumpers[7], &out));

  // Over: no slot to store into.
  game->SetHeaderWord(sNGH_PASS, 3);
  game->StoreJumpResult(&jumpers[7]);
  EXPECT_EQ(game->PassMark(7), 2);

  // Copied into another machine's records; an unset start position is skipped.
  sNetGame* other = new sNetGame;
  sJumper theirs[sNG_STARTERS];
  for (sInt k = 1; k < sNG_STARTERS; k++) other->jumpers[k] = &theirs[k];
  for (sInt i = 14; i <= 86; i++) {
    sU8 wire[256];
    sU8* w = wire;
    game->Buffer(i)->WritePacket(w);
    const sU8* r = wire;
    other->Buffer(i)->ReadPacket(r, 256, nullptr);
  }
  other->CopyRoundResults(0);
  other->CopyRoundResults(1);
  other->CopyRoundResults(3);  // no such pass: nothing
  EXPECT_EQ(theirs[7].Rounds[0].Distance, 0.0f);  // the buffer holds pass 1's result now
  EXPECT_EQ(theirs[7].Rounds[1].Total, 99.0f);
  other->Release();
}

TEST_F(NetGame, HostTakesTheRequestsOfAPeer) {
  lark_test::LogCapture log;
  Peer peer(1);
  for (sInt k = 0; k < sNG_STARTERS; k++) game->jumpers[k] = &jumpers[k];

  // Names replace the buffer with the received size.
  ASSERT_TRUE(Handle(game, MakeRequest(sNGJ_NAME1, 1, Text(u"Marit Olsen-Lindqvist")), peer.session));
  ASSERT_TRUE(Handle(game, MakeRequest(sNGJ_NAME2, 1, Text(u"Ek")), peer.session));
  EXPECT_EQ(std::u16string(game->PeerName(1, 0)), u"Marit Olsen-Lindqvist");
  EXPECT_EQ(game->Buffer(sNGName1Index(1))->Size, 44u);
  EXPECT_EQ(std::u16string(game->PeerName(1, 1)), u"Ek");

  // Ready: 3 clears the start flag; then the start condition is checked.
  game->SetPeerWord(1, sNGP_STARTFLAG, 1);
  ASSERT_TRUE(Handle(game, MakeRequest(sNGJ_READY, 1, Words({0, 2, 0, 0})), peer.session));
  EXPECT_EQ(game->HeaderWord(sNGH_STATE), 1);  // the only present peer is ready
  ASSERT_TRUE(Handle(game, MakeRequest(sNGJ_READY, 1, Words({0, 3, 0, 0})), peer.session));
  EXPECT_EQ(game->PeerWord(1, sNGP_READY), 3);
  EXPECT_EQ(game->PeerWord(1, sNGP_STARTFLAG), 0);
  game->SetHeaderWord(sNGH_HUMANPICK, 2);
  ASSERT_TRUE(Handle(game, MakeRequest(sNGJ_PICKCOPY, 1, Words({7, 7, 7, 7})), peer.session));
  EXPECT_EQ(game->PeerWord(1, sNGP_PICKCOPY), 2);

  // A jump result lands in the peer's own start position for the running pass.
  ASSERT_TRUE(Handle(game, MakeRequest(sNGJ_JUMPRESULT, 1, Round(131.5f, 140.0f)), peer.session));
  EXPECT_EQ(jumpers[1].Rounds[0].Distance, 131.5f);
  EXPECT_EQ(game->PassMark(1), 1);
  ASSERT_TRUE(Handle(game, MakeRequest(sNGJ_PASS, 1, Words({0, 0, 1, 0})), peer.session));
  EXPECT_EQ(game->GetRound(), 1);

  // Chat: the 13th line replaces the oldest one (the lowest index among equal stamps).
  for (sInt n = 0; n < 13; n++) {
    net_test::gNow += 10;
    std::vector<sU8> line = Text(u"?xx" + std::u16string(1, char16_t('a' + n)));
    line[0] = 1, line[1] = 0;  // the sender's id in the first unit
    ASSERT_TRUE(Handle(game, MakeRequest(sNGJ_CHAT, 1, line), peer.session));
  }
  std::vector<char16_t> seen;
  for (sInt j = 0; j < 12; j++) seen.push_back(char16_t(game->Buffer(j)->Data[6]));
  EXPECT_EQ(seen[0], u'm');  // line 0 was the oldest after the first round of twelve
  EXPECT_EQ(seen[1], u'b');
  EXPECT_EQ(game->Buffer(0)->Size, 12u);

  // The transport's own kinds pass through untouched.
  auto before = Snapshot(*game);
  EXPECT_TRUE(Handle(game, MakeRequest(sNJ_POLL, 1, {}), peer.session));
  EXPECT_EQ(Snapshot(*game), before);
  EXPECT_EQ(log.Text().find("dropped"), std::string::npos) << log.Text();
}

TEST_F(NetGame, RequestWithAFieldOutOfRangeIsDroppedAndChangesNothing) {
  for (sInt k = 0; k < sNG_STARTERS; k++) game->jumpers[k] = &jumpers[k];
  game->jumpers[3] = nullptr;
  game->SetHeaderWord(sNGH_MAXPLAYERS, 6);
  std::vector<sU8> chat = Text(u"hello");
  chat[0] = 1;
  std::vector<sU8> otherSender = chat;
  otherSender[0] = 2;
  std::vector<sU8> unterminated(16, 'a');
  std::vector<sU8> nan = Round(NAN, 10.0f);
  std::vector<sU8> huge = Round(1e30f, 10.0f);
  struct Case {
    const char* what;
    sInt session;
    Request job;
    std::function<void()> before;
  };
  const std::vector<Case> cases = {
      {"another peer's id", 1, MakeRequest(sNGJ_READY, 2, Words({0, 2, 0, 0})), nullptr},
      {"peer beyond the players", 6, MakeRequest(sNGJ_READY, 6, Words({0, 2, 0, 0})), nullptr},
      {"negative peer", -2, MakeRequest(sNGJ_READY, -2, Words({0, 2, 0, 0})), nullptr},
      {"size not a multiple of 4", 1, MakeRequest(sNGJ_READY, 1, Words({0, 2, 0, 0}), 18), nullptr},
      {"size beyond the job", 1, MakeRequest(sNGJ_NAME1, 1, Text(u"a"), 252), nullptr},
      {"huge size", 1, MakeRequest(sNGJ_NAME1, 1, Text(u"a"), 0x7FFFFFF8), nullptr},
      {"chat without terminator", 1, MakeRequest(sNGJ_CHAT, 1, unterminated), nullptr},
      {"chat of another sender", 1, MakeRequest(sNGJ_CHAT, 1, otherSender), nullptr},
      {"empty chat", 1, MakeRequest(sNGJ_CHAT, 1, {}), nullptr},
      {"name without terminator", 1, MakeRequest(sNGJ_NAME2, 1, unterminated), nullptr},
      {"name too long", 1, MakeRequest(sNGJ_NAME1, 1, Text(std::u16string(32, u'n'))), nullptr},
      {"ready 0", 1, MakeRequest(sNGJ_READY, 1, Words({0, 0, 0, 0})), nullptr},
      {"ready 4", 1, MakeRequest(sNGJ_READY, 1, Words({0, 4, 0, 0})), nullptr},
      {"ready of wrong size", 1, MakeRequest(sNGJ_READY, 1, Words({0, 2, 0, 0, 0})), nullptr},
      {"pick copy of wrong size", 1, MakeRequest(sNGJ_PICKCOPY, 1, Words({0, 0})), nullptr},
      {"pass 4", 1, MakeRequest(sNGJ_PASS, 1, Words({0, 0, 4, 0})), nullptr},
      {"pass -1", 1, MakeRequest(sNGJ_PASS, 1, Words({0, 0, -1, 0})), nullptr},
      {"result of wrong size", 1, MakeRequest(sNGJ_JUMPRESULT, 1, Words({0, 0, 0, 0})), nullptr},
      {"result not a number", 1, MakeRequest(sNGJ_JUMPRESULT, 1, nan), nullptr},
      {"result out of range", 1, MakeRequest(sNGJ_JUMPRESULT, 1, huge), nullptr},
      {"result with fall flag 2", 1, MakeRequest(sNGJ_JUMPRESULT, 1, Round(100, 100, 2)), nullptr},
      {"result without a jumper", 3, MakeRequest(sNGJ_JUMPRESULT, 3, Round(100, 100)), nullptr},
      {"result after the last pass", 1, MakeRequest(sNGJ_JUMPRESULT, 1, Round(100, 100)),
       [&] { game->SetHeaderWord(sNGH_PASS, 3); }},
  };
  for (const Case& c : cases) {
    lark_test::LogCapture log;
    net_test::gNow += 1000;  // a new second for the limited drop lines
    game->SetHeaderWord(sNGH_PASS, 0);
    if (c.before) c.before();
    Peer peer(c.session);
    const auto before = Snapshot(*game);
    const sJumperRound round = jumpers[1].Rounds[0];
    EXPECT_FALSE(Handle(game, c.job, peer.session)) << c.what;
    EXPECT_EQ(Snapshot(*game), before) << c.what;
    EXPECT_EQ(jumpers[1].Rounds[0].Distance, round.Distance) << c.what;
    EXPECT_TRUE(log.Contains("NETWORK: job ")) << c.what;
    EXPECT_TRUE(log.Contains("dropped")) << c.what;
  }
}

TEST_F(NetGame, ClientRefusesUpdatesThatDoNotFitTheirBuffer) {
  // The wire form of a buffer update: stamp, size, data; the base is a valid header or list.
  auto wireOf = [&](sInt index) {
    std::vector<sU8> w(sNET_JOB_DATA, 0);
    sU8* p = w.data();
    game->Buffer(index)->WritePacket(p);
    return w;
  };
  struct Case {
    const char* what;
    sInt index;
    sInt offset;  // into the data (after stamp and size); -1: the size word
    sU32 value;
    sBool byte;
  };
  const sU32 nan = 0x7FC00000u;
  const Case cases[] = {
      {"header size", 12, -1, 56, 0},
      {"players 11", 12, 0, 11, 0},
      {"players 1", 12, 0, 1, 0},
      {"rows 0", 12, 4, 0, 0},
      {"rows 41", 12, 4, 41, 0},
      {"state 4", 12, 8, 4, 0},
      {"row beyond the rows", 12, 12, 2, 0},
      {"pass 4", 12, 16, 4, 0},
      {"pick 5", 12, 20, 5, 0},
      {"cup 15", 12, 24, 15, 0},
      {"cup -2", 12, 24, sU32(-2), 0},
      {"tier 3", 13, 10, 3, 1},
      {"hill 41", 13, 11, 41, 1},
      {"conditions not a number", 13, 84, nan, 0},
      {"temperature beyond its range", 13, 100, 0x42C80000u /* 100 */, 0},
      {"result size", 30, -1, 28, 0},
      {"result not a number", 30, 16, nan, 0},
      {"fall flag 7", 30, 20, 7, 1},
      {"pass mark 4", 86, 40, 4, 1},
      {"ready 4", 90, 4, 4, 0},
      {"reported pass 9", 90, 8, 9, 0},
      {"start flag 2", 90, 12, 2, 0},
      {"pick copy 5", 90, 0, 5, 0},
      {"name too long", 100, -1, 68, 0},
      {"name of size 0", 100, -1, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<sU8> w = wireOf(c.index);
    EXPECT_TRUE(game->AcceptUpdate(c.index, w.data(), sNET_JOB_DATA)) << c.what;
    if (c.offset < 0) PutWord(w.data() + 4, c.value);
    else if (c.byte) w[8 + c.offset] = sU8(c.value);
    else PutWord(w.data() + 8 + c.offset, c.value);
    EXPECT_FALSE(game->AcceptUpdate(c.index, w.data(), sNET_JOB_DATA)) << c.what;
  }
  // Texts must end inside their buffer: the session name, a name, a chat line.
  std::vector<sU8> h = wireOf(12);
  for (sInt i = 28; i < 60; i++) h[8 + i] = 'x';
  EXPECT_FALSE(game->AcceptUpdate(12, h.data(), sNET_JOB_DATA));
  std::vector<sU8> n = wireOf(100);
  for (sInt i = 0; i < 16; i++) n[8 + i] = 'y';
  EXPECT_FALSE(game->AcceptUpdate(100, n.data(), sNET_JOB_DATA));
  std::vector<sU8> chat = wireOf(3);
  for (sInt i = 2; i < 80; i++) chat[8 + i] = 'z';
  EXPECT_FALSE(game->AcceptUpdate(3, chat.data(), sNET_JOB_DATA));

  // Through the session: the update is dropped with a log line and the replica keeps its value.
  lark_test::LogCapture log;
  sNetSession* s = new sNetSession(game);
  sNetJob update(5, sNJ_UPDATE, 12, 0, 0, 0);
  std::vector<sU8> bad = wireOf(12);
  PutWord(bad.data() + 8 + 16, 7);  // pass 7
  sMemCopy(update.Data, bad.data(), sNET_JOB_DATA);
  EXPECT_FALSE(s->ProcessJob(&update, nullptr, false));
  EXPECT_EQ(game->GetRound(), 0);
  EXPECT_TRUE(log.Contains("NETWORK: update of buffer 12 with values out of range dropped"));
  s->Release();
}

TEST_F(NetGame, SendersQueueTheirPayloadsInWireForm) {
  Peer peer(2);
  peer.session->SharedData = game;
  game->AddRef();
  for (sInt k = 0; k < sNG_STARTERS; k++) game->jumpers[k] = &jumpers[k];
  jumpers[2].Rounds[1] = {101.5f, 88.0f, 62.0f, 54.5f, 116.5f, 1, {}};
  game->SetHeaderWord(sNGH_PASS, 1);

  sNetGame::SendJumpResult(peer.session, &jumpers[3]);  // another peer's jumper: nothing
  EXPECT_EQ(peer.session->Queue.Count(), 0);
  sNetGame::SendNames(peer.session, u"Ida", u"Sandvik");
  sNetGame::SendReady(peer.session, 2);
  sNetGame::SendReady(peer.session, 1);  // a toggle back is not lost
  sNetGame::SendState(peer.session, 3);
  sNetGame::SendJumpResult(peer.session, &jumpers[2]);
  ASSERT_EQ(peer.session->Queue.Count(), 6);

  struct Expected {
    sU32 kind;
    std::vector<sU8> payload;
  };
  const Expected expected[] = {
      {sNGJ_NAME1, {'I', 0, 'd', 0, 'a', 0, 0, 0}},
      {sNGJ_NAME2, {'S', 0, 'a', 0, 'n', 0, 'd', 0, 'v', 0, 'i', 0, 'k', 0, 0, 0}},
      {sNGJ_READY, Words({0, 2, 0, 0})},
      {sNGJ_READY, Words({0, 1, 0, 0})},
      {sNGJ_PASS, Words({0, 0, 3, 0})},
      {sNGJ_JUMPRESULT, Round(0, 0)},
  };
  for (sInt i = 0; i < 6; i++) {
    const sNetJob* j = peer.session->Queue.At(i);
    const Expected& e = expected[i];
    EXPECT_EQ(j->Kind, e.kind) << i;
    EXPECT_EQ(j->Index, 0) << i;
    EXPECT_EQ(j->Id, 2) << i;
    EXPECT_EQ(j->Request, 1u) << i;
    EXPECT_EQ(Word(j->Data), 0u) << i;
    EXPECT_EQ(Word(j->Data + 4), sU32(e.payload.size())) << i;
    if (e.kind != sNGJ_JUMPRESULT) {
      EXPECT_EQ(std::vector<sU8>(j->Data + 8, j->Data + 8 + e.payload.size()), e.payload) << i;
    }
    for (sInt b = 8 + sInt(e.payload.size()); b < sNET_JOB_DATA; b++) ASSERT_EQ(j->Data[b], 0) << i;
  }
  sJumperRound sent;
  sNetReadRound(peer.session->Queue.At(5)->Data + 8, &sent);
  EXPECT_EQ(sent.Distance, 101.5f);
  EXPECT_EQ(sent.Total, 116.5f);
  EXPECT_EQ(sent.NoRecord, 1);
}

TEST_F(NetGame, LeavingPeerIsForgottenAndNoLongerBlocksTheOthers) {
  // Two ready peers wait for a third at ready 1; when he leaves, the competition starts at once.
  sNetGame* authoritative = game;
  sNetClientSession* leaving = new sNetGameClient(nullptr, authoritative);
  leaving->Id = 2;
  ASSERT_TRUE(Handle(game, MakeRequest(sNGJ_NAME1, 2, Text(u"Tove")), leaving));
  SetReady({2, 2, 1});
  game->StartIfAllReady();
  EXPECT_EQ(game->HeaderWord(sNGH_STATE), 0);
  leaving->Listener->OnDisconnect(leaving);
  EXPECT_EQ(game->HeaderWord(sNGH_STATE), 1);
  EXPECT_EQ(game->PeerWord(2, sNGP_READY), 0);
  EXPECT_EQ(std::u16string(game->PeerName(2, 0)), u"");
  EXPECT_EQ(game->Buffer(sNGName1Index(2))->Size, 16u);

  // During the competition the others' agreement on the pass goes through without him.
  SetReady({3, 3, 3});
  game->SetPeerWord(0, sNGP_REPORTEDPASS, 1);
  game->SetPeerWord(1, sNGP_REPORTEDPASS, 1);
  game->SetPeerWord(2, sNGP_REPORTEDPASS, 0);
  game->UpdateState();
  EXPECT_EQ(game->GetRound(), 0);
  leaving->Listener->OnDisconnect(leaving);
  EXPECT_EQ(game->GetRound(), 1);

  // A latecomer is sent away once the competition has begun.
  leaving->Listener->OnConnect(leaving);
  ASSERT_EQ(leaving->Queue.Count(), 1);
  EXPECT_EQ(leaving->Queue.At(0)->Kind, sNJ_LEAVE);
  leaving->Release();
}

}  // namespace
