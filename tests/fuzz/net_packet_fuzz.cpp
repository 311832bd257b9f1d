// libFuzzer target: datagrams from outside, as the host, a joining client and the game finder take them in.
//
// The first byte picks the receiver; the rest is raw datagram bytes (mode 0) or a run of 277-byte records,
// each a control byte and one 276-byte job, handed to the receiver one by one.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "base/net/network.hpp"
#include "compat/win32/clock.hpp"
#include "compat/winsock/winsock2.hpp"

namespace {

DWORD gNow = 1000;
DWORD Clock() { return gNow; }
void Quiet(const sChar*) {}

class Data : public sNetSharedData {
 public:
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
  cursor = data;
  packet.ReadPacket(cursor, sInt(size), &flag);
}

void FuzzClient(const sU8* data, size_t size) {
  sNetSettings s = sNetGetSettings();
  s.GamePort = 9;
  sNetSetSettings(s);
  Data* shared = new Data;
  sNetRemoteClient* client = new sNetRemoteClient(shared);
  shared->Release();
  for (size_t at = 0; at + kRecord <= size; at += kRecord) {
    gNow += data[at] & 0x7f;
    sNetJob* job = new sNetJob;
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
    if (sNetJob* game = browser->TakeServerList(job, &next)) {
      browser->AddGame(game);
      game->Release();
    }
    browser->AddGame(job);
    job->Release();
  }
  browser->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size < 1) return 0;
  const sU8* rest = data + 1;
  size_t restSize = size - 1;
  switch (data[0] & 3) {
    case 0: FuzzRaw(rest, restSize); break;
    case 1: FuzzClient(rest, restSize); break;
    case 2: FuzzHost(rest, restSize); break;
    default: FuzzBrowser(rest, restSize); break;
  }
  return 0;
}
