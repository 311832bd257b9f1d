// libFuzzer target: datagrams from outside, as the host, a joining client and the game finder take them in,
// and the game's own jobs as its host and its clients take them in.
//
// The first byte picks the receiver (modes 0-3, and with bit 2 set the game's host or client); the rest is raw
// datagram bytes (mode 0) or a run of 277-byte records, each a control byte and one 276-byte job, handed to the
// receiver one by one.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include <vector>

#include "base/net/network.hpp"
#include "compat/win32/clock.hpp"
#include "compat/winsock/winsock2.hpp"
#include "game/main.hpp"
#include "game/netgame.hpp"
#include "game/skijumper.hpp"
#include "tests/fuzz/fuzz.hpp"

namespace {

// Feeds hostile-shaped datagrams to the network receivers without a real peer or real time.
// LLVMFuzzerTestOneInput applies Setup once, then picks a routine by the first byte. The
// record-driven routines build a new receiver, decode each record into a job, hand it over and
// release everything at the end. Control bytes steer the sender or the polling and, outside the
// browser, move gNow, which the replaced clock reports. The client routines also change the global
// GamePort and must put it back for later inputs.
DWORD gNow = 1000;
DWORD Clock() { return gNow; }
void Quiet(const sChar*) {}

class Data : public sNetSharedData {
 public:
  // Five buffers of different sizes, including an empty one. Each Release drops the creating
  // reference and leaves the list as holder.
  Data() {
    for (sInt size : {16, 24, 60, 248, 0}) {
      sNetPacketData* b = new sNetPacketData(0);
      b->SetSize(size);
      Buffers.PushBack(b);
      b->Release();
    }
  }
  sNetSharedData* Create() override { return new Data; }
};

struct Setup {
  Setup() {
    // Setup runs after LLVMFuzzerInitialize, so this sink replaces the one installed there and the
    // log stays silent even in verbose mode.
    sSetLogSink(Quiet);
    lark_win32::SetClock(Clock);
    lark_winsock::SetLoopbackOnly(true);
    sNetSettings s;
    s.GamePort = 0;
    s.ServerPort = 9;
    sStrToWStr(s.Broadcast, "127.0.0.1", 64);
    sStrToWStr(s.ServerHost, "127.0.0.1", 128);
    sNetSetSettings(s);
  }
};

// Loops stop when a full record no longer fits: 600 bytes give records at 0 and 277, and the last
// 46 bytes are ignored.
constexpr size_t kRecord = 1 + sNET_JOB_SIZE;

void FuzzRaw(const sU8* data, size_t size) {
  sNetAddress from;
  sNetSetAddress("127.0.0.1", 40000, &from);
  sNetJob job;
  sNetDecodeJob(data, sInt(size), from, &job);
  sNetPacketData packet;
  const sU8* cursor = data;
  packet.ReadPacket(cursor, sInt(size), nullptr);
  sU8 flag = 1;
  // Put back so that the second read, this time with a flag, starts at the first byte too.
  cursor = data;
  packet.ReadPacket(cursor, sInt(size), &flag);
}

void FuzzClient(const sU8* data, size_t size) {
  sNetSettings s = sNetGetSettings();
  // The port must be set before the client is constructed and is returned to 0 after its release.
  s.GamePort = 9;
  sNetSetSettings(s);
  Data* shared = new Data;
  sNetRemoteClient* client = new sNetRemoteClient(shared);
  shared->Release();
  for (size_t at = 0; at + kRecord <= size; at += kRecord) {
    // The low seven bits advance the clock and bit 7 asks for a poll, so 0x85 means 5 ticks and a
    // poll.
    gNow += data[at] & 0x7f;
    sNetJob* job = new sNetJob;
    // Uses the client's own destination as the sender, so the job appears to come from its host.
    sNetDecodeJob(data + at + 1, sNET_JOB_SIZE, client->PeerSocket->Destination, job);
    client->HandleJob(job);
    job->Release();
    if (data[at] & 0x80) client->Poll();
  }
  client->Release();
  s.GamePort = 0;
  sNetSetSettings(s);
}

void FuzzHost(const sU8* data, size_t size) {
  Data* shared = new Data;
  sNetHost* host = new sNetHost(shared);
  host->ResetLists(3);
  for (size_t at = 0; at + kRecord <= size; at += kRecord) {
    // The fields overlap. Control 14 advances the clock by 50, touches buffer 14 % 5 = 4 and sends
    // from port 40002.
    sU8 control = data[at];
    gNow += sU32(control >> 3) * 50;
    if (control & 4) host->TouchData(shared->Buffers.At(control % shared->Buffers.Count()));
    sNetJob* job = new sNetJob;
    sNetAddress from;
    sNetSetAddress("127.0.0.1", 40000 + (control & 3), &from);
    sNetDecodeJob(data + at + 1, sNET_JOB_SIZE, from, job);
    host->HandleDatagram(job);
    job->Release();
    host->Poll();
  }
  // The disconnects are followed by one more poll before the host is released. The routine keeps
  // its own reference to shared until the end because TouchData needs its buffers.
  host->DisconnectAll();
  host->Poll();
  host->Release();
  shared->Release();
}

void FuzzBrowser(const sU8* data, size_t size) {
  sNetServerBrowser* browser = new sNetServerBrowser;
  for (size_t at = 0; at + kRecord <= size; at += kRecord) {
    sNetJob* job = new sNetJob;
    sNetAddress from;
    sNetSetAddress("127.0.0.1", 40000 + data[at], &from);
    sNetDecodeJob(data + at + 1, sNET_JOB_SIZE, from, job);
    sInt next = 0;
    // A returned job belongs to the caller and must be released. The received job itself goes to
    // AddGame either way.
    if (sNetJob* game = browser->TakeServerList(job, &next)) {
      browser->AddGame(game);
      game->Release();
    }
    browser->AddGame(job);
    job->Release();
  }
  browser->Release();
}

sJumper gJumpers[sNG_STARTERS];

void SetStarters(sNetGame* game) {
  for (sInt k = 0; k < sNG_STARTERS; k++) {
    // The jumpers outlive the input, so earlier results are wiped here.
    gJumpers[k].Rounds[0] = gJumpers[k].Rounds[1] = gJumpers[k].Rounds[2] = sJumperRound();
    game->jumpers[k] = k % 7 == 6 ? nullptr : &gJumpers[k];  // a few start positions unset
  }
}

// Everything a player's game reads from its replica.
void ReadBack(sNetGame* game, sNetSession* session) {
  sJumperRound out;
  for (sInt k = 0; k < sNG_STARTERS; k += 5) game->GetJumpResult(&gJumpers[k], &out);
  game->CopyRoundResults(game->GetRound());
  game->CopyRoundResults(game->GetRound() - 1);
  // Runs from one below the first index to one past the last, to exercise the range checks.
  for (sInt p = -1; p <= sNG_PEERS; p++) game->PeerName(p, p & 1);
  for (sInt r = -1; r <= sNG_ROWS; r++) game->RowTier(r), game->RowHill(r);
  // A negative Id falls back to starter 0. An Id of 6 selects an unset position, so a null jumper
  // is passed.
  sNetGame::SendJumpResult(session, game->jumpers[session->Id >= 0 ? session->Id % sNG_STARTERS : 0]);
  sNetGame::SendChat(session, u"fuzz");
}

// The game's host: requests through the transport, or handed straight to a client session's listener (bit 2
// of the control byte; bit 6 gives the job that session's id, so that it reaches the checks behind it).
void FuzzGameHost(const sU8* data, size_t size) {
  sNetGame* shared = new sNetGame;
  shared->SetHeaderWord(sNGH_MAXPLAYERS, 3);
  SetStarters(shared);
  sNetGameHost* host = new sNetGameHost(shared);
  host->ResetLists(3);
  for (size_t at = 0; at + kRecord <= size; at += kRecord) {
    sU8 control = data[at];
    gNow += sU32(control >> 3 & 7) * 50;
    sNetJob* job = new sNetJob;
    sNetAddress from;
    sNetSetAddress("127.0.0.1", 40000 + (control & 3), &from);
    sNetDecodeJob(data + at + 1, sNET_JOB_SIZE, from, job);
    if (control & 4) {
      // The session number shares bits with the clock step: 0x0C advances 50 ticks and picks
      // session 1.
      sNetClientSession* s = host->All.At((control >> 3) % 3);
      if (control & 0x40) job->Id = s->Id;
      // Needs bits 7 and 1 together, with bit 0 choosing disconnect over connect. 0x87 disconnects
      // session 16 % 3 = 1.
      if ((control & 0x83) == 0x83) s->Listener->OnDisconnect(s);
      else if ((control & 0x83) == 0x82) s->Listener->OnConnect(s);
      else s->Listener->OnRequest(job, s);
    } else {
      host->HandleDatagram(job);
      host->Poll();
    }
    job->Release();
  }
  // Stores results before ReadBack, so that the reads below meet them.
  for (sInt k = 0; k < sNG_STARTERS; k += 3) StoreNetJumpResult(host, &gJumpers[k]);
  ReadBack(shared, host);
  if (sNetJob* entry = host->Listener->MakeHeaderJob(host, 0)) entry->Release();
  host->DisconnectAll();
  host->Poll();
  host->Release();
  shared->Release();
}

// A player's joining session taking the host's updates of the replica in.
void FuzzGameClient(const sU8* data, size_t size) {
  sNetSettings s = sNetGetSettings();
  s.GamePort = 9;
  sNetSetSettings(s);
  sNetGame* shared = new sNetGame;
  SetStarters(shared);
  sNetGameRemote* client = new sNetGameRemote(shared);
  // From here the client's reference keeps shared alive for the ReadBack calls.
  shared->Release();
  sTheMain.netClient = client;
  for (size_t at = 0; at + kRecord <= size; at += kRecord) {
    gNow += data[at] & 0x7f;
    sNetJob* job = new sNetJob;
    sNetDecodeJob(data + at + 1, sNET_JOB_SIZE, client->PeerSocket->Destination, job);
    client->HandleJob(job);
    job->Release();
    if (data[at] & 0x80) client->Poll();
    ReadBack(shared, client);
  }
  // Cleared before the release so the global never points at a freed client.
  sTheMain.netClient = nullptr;
  client->Release();
  s.GamePort = 0;
  sNetSetSettings(s);
}

std::vector<uint8_t> Record(sU8 control, const sNetJob& job) {
  std::vector<uint8_t> out(kRecord);
  out[0] = control;
  sU8* cursor = out.data() + 1;
  job.WritePacket(cursor);
  return out;
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& more) { to.insert(to.end(), more.begin(), more.end()); }

sNetJob* GameJob(sU32 time, sU32 kind, sInt index, sU32 request, std::initializer_list<sU32> words) {
  sNetJob* j = new sNetJob(time, kind, index, 0, request, 1);
  // Zeroed first, so words beyond the given list are defined.
  sMemSet(j->Data, 0, sNET_JOB_DATA);
  sInt i = 0;
  for (sU32 w : words) j->SetDataWord(i++, w);
  return j;
}

}  // namespace

// Seeds: every game request in its valid form, and a joined client taking valid updates of its buffers.
extern "C" void LarkFuzzSeeds() {
  // The leading 4 selects the game host; the 5 that opens the updates selects the game client.
  std::vector<uint8_t> requests = {4};
  const std::vector<std::pair<sU32, std::vector<sU32>>> kinds = {
      {sNGJ_NAME1, {0, 8, 0x65006e, 0}},         {sNGJ_NAME2, {0, 4, 0x6b, 0}},
      {sNGJ_READY, {0, 16, 0, 2, 0, 0}},           {sNGJ_PICKCOPY, {0, 16, 0, 0, 0, 0}},
      {sNGJ_CHAT, {0, 8, 0x680000, 0x69}},         {sNGJ_PASS, {0, 16, 0, 0, 1, 0}},
      {sNGJ_JUMPRESULT, {0, 24, 0x42c80000, 0x42b00000, 0x42700000, 0x42500000, 0x42e00000, 0}},
  };
  // Three peers times seven kinds gives 21 records.
  for (sInt peer = 0; peer < 3; peer++)
    for (const auto& [kind, words] : kinds) {
      sNetJob* j = GameJob(0, kind, 0, 1, {});
      for (size_t i = 0; i < words.size(); i++) j->SetDataWord(sInt(i), words[i]);
      // Byte 8 lies inside word 2, so it has to be written after the words.
      if (kind == sNGJ_CHAT) j->Data[8] = sU8(peer);
      Append(requests, Record(sU8(0x44 | peer << 3), *j));
      j->Release();
    }
  lark_fuzz::Seed("game_requests", requests);

  std::vector<uint8_t> updates = {5};
  sNetJob* none = GameJob(1, sNJ_NONE, 0, 0, {});
  Append(updates, Record(0x80, *none));
  none->Release();
  sNetJob* joined = GameJob(2, sNJ_JOINED, 0, 0, {1});
  Append(updates, Record(0x81, *joined));
  joined->Release();
  sNetGame* model = new sNetGame;
  model->SetHeaderWord(sNGH_PASS, 1);
  model->Buffer(sNG_PASSMARKS)->Data[5] = 2;
  const sInt indices[] = {sNG_HEADER, sNG_COMPETITIONS, sNGResultIndex(5), sNG_PASSMARKS, sNGPeerIndex(1),
                          sNGName1Index(1), 3};
  // Times 1 and 2 went to the two opening jobs; each update takes the next one.
  sU32 time = 3;
  for (sInt index : indices) {
    sNetJob* u = GameJob(time++, sNJ_UPDATE, index, 0, {});
    sU8* cursor = u->Data;
    model->Buffer(index)->WritePacket(cursor);
    Append(updates, Record(0x81, *u));
    u->Release();
  }
  model->Release();
  lark_fuzz::Seed("game_updates", updates);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size < 1) return 0;
  const sU8* rest = data + 1;
  size_t restSize = size - 1;
  // Only bit 2 without bit 1 leads to the game receivers. A first byte of 6 falls through to the
  // switch, where 6 & 3 = 2 runs FuzzHost.
  if ((data[0] & 6) == 4) {
    if (data[0] & 1) FuzzGameClient(rest, restSize);
    else FuzzGameHost(rest, restSize);
    return 0;
  }
  switch (data[0] & 3) {
    case 0: FuzzRaw(rest, restSize); break;
    case 1: FuzzClient(rest, restSize); break;
    case 2: FuzzHost(rest, restSize); break;
    default: FuzzBrowser(rest, restSize); break;
  }
  return 0;
}
