// Game finder: LAN search by broadcast, the server-list endpoint, and the host's announcements to it.
#include "base/net/network.hpp"

namespace {

// Server-list entry: 16 bytes of dotted address text, the next entry index, then the game entry data.
constexpr sInt kEntryAddress = 16;
constexpr sInt kEntryHead = 20;

sU32 ReadWord(const sU8* p) { return sU32(p[0]) | sU32(p[1]) << 8 | sU32(p[2]) << 16 | sU32(p[3]) << 24; }

// Whether a listed game may live there: a host has one unicast address. "This network" (0.x), loopback,
// multicast and the reserved block with the broadcast address would aim the client's polls at more than
// one host, or at this machine.
sBool IsHostAddress(sU32 addr) {
  sU32 first = addr & 0xFF;  // network order: the first octet is the lowest byte
  return first != 0 && first != 127 && first < 224;
}

}  // namespace

sNetServerBrowser::sNetServerBrowser() {
  const sNetSettings& settings = sNetGetSettings();
  LanSocket = new sNetPeerSocket;
  ServerSocket = new sNetPeerSocket;
  LanSocket->Resolve(settings.Broadcast, settings.GamePort);
  ServerSocket->Resolve(settings.ServerHost, settings.ServerPort);
  NextIndex = 0;
}

sNetServerBrowser::~sNetServerBrowser() {
  Games.Clear();
  SafeRelease(LanSocket);
  SafeRelease(ServerSocket);
}

void sNetServerBrowser::Refresh() {
  Games.Clear();
  NextIndex = 0;
  RequestsSent = 0;
  sNetJob search(0, sNJ_SEARCH, -1, -1, 1, 0);
  sNetSession::SendJob(LanSocket, &search, nullptr);
  RequestServerList();
}

sBool sNetServerBrowser::RequestServerList() {
  // A server whose entries chain without end gets no more requests after this many.
  if (RequestsSent >= sNET_SERVER_REQUESTS_MAX) return false;
  RequestsSent++;
  sNetJob request(0, sNJ_SERVERREQUEST, -1, -1, 1, 0);
  request.SetDataWord(0, sU32(NextIndex));
  return sNetSession::SendJob(ServerSocket, &request, nullptr);
}

void sNetServerBrowser::Update() {
  ReadLan();
  ReadServer();
}

void sNetServerBrowser::AddGame(sNetJob* job) {
  if (job->Kind != sNJ_GAME) return;
  for (sInt i = 0; i < Games.Count(); i++)
    if (sNetSameHost(Games.At(i)->Sender, job->Sender)) return;
  if (Games.Count() >= sNET_GAMES_MAX) {
    sNetLogDrop("NETWORK: game list full, game at %s dropped\n", sNetAddressText(job->Sender));
    return;
  }
  Games.PushBack(job);
}

sNetJob* sNetServerBrowser::TakeServerList(const sNetJob* job, sInt* next) {
  *next = 0;
  if (job->Kind != sNJ_SERVERENTRY) return nullptr;
  sNetPacketData entry;
  const sU8* cursor = job->Data;
  sBool read = entry.ReadPacket(cursor, sNET_JOB_DATA, nullptr);
  if (!read || entry.Size < sU32(kEntryHead) || entry.Size > sU32(sNET_JOB_DATA - 8)) {
    sNetLogDrop("NETWORK: sNBJ_SETSERVERLIST data is too big for a job\n");
    return nullptr;
  }
  // The address must be terminated dotted text: a server-chosen name is never looked up.
  sChar text[kEntryAddress];
  sInt length = 0;
  while (length < kEntryAddress && entry.Data[length]) {
    text[length] = sChar(entry.Data[length]);
    length++;
  }
  sU32 addr = 0;
  if (length < kEntryAddress) text[length] = 0;
  if (length == kEntryAddress || !sNetParseDotted(text, &addr) || !IsHostAddress(addr)) {
    sNetLogDrop("NETWORK: server-list entry with a bad address dropped\n");
    return nullptr;
  }
  *next = sInt(ReadWord(entry.Data + kEntryAddress));
  sNetJob* game = new sNetJob(job->Time, sNJ_GAME, -1, -1, 0, 1);
  sMemCopy(game->Data, entry.Data + kEntryHead, sInt(entry.Size) - kEntryHead);
  sNetSetAddress(text, sNetGetSettings().GamePort, &game->Sender);
  return game;
}

void sNetServerBrowser::ReadLan() {
  LanSocket->Receive();
  sNetDatagram d;
  while (LanSocket->NextPacket(&d)) {
    sNetJob* job = new sNetJob;
    if (sNetTakeJob(d, job)) AddGame(job);
    job->Release();
  }
}

void sNetServerBrowser::ReadServer() {
  ServerSocket->Receive();
  sNetDatagram d;
  while (ServerSocket->NextPacket(&d)) {
    if (!ServerSocket->DestinationValid || !sNetSameAddress(d.From, ServerSocket->Destination)) {
      sNetLogDrop("NETWORK: datagram from %s (not the server list) dropped\n", sNetAddressText(d.From));
      continue;
    }
    sNetJob job;
    if (!sNetTakeJob(d, &job)) continue;
    sInt next = 0;
    sNetJob* game = TakeServerList(&job, &next);
    if (!game) continue;
    AddGame(game);
    game->Release();
    NextIndex = next;
    if (NextIndex != 0) RequestServerList();
  }
}

// ---- the host's announcements ----

void sNetHost::Announce() {
  sU32 now = Elapsed();
  if (!ServerSocket) {
    const sNetSettings& settings = sNetGetSettings();
    ServerSocket = new sNetPeerSocket;
    ServerSocket->Resolve(settings.ServerHost, settings.ServerPort);
    AnnounceInterval = 5000;
    LastAnnounce = now - sU32(AnnounceInterval);
  }
  ServerSocket->Receive();
  sNetDatagram d;
  while (ServerSocket->NextPacket(&d)) {
  }
  if (sInt(now - LastAnnounce) >= AnnounceInterval) {
    SendAnnounce();
    LastAnnounce = now;
  }
}

void sNetHost::SendAnnounce() {
  sNetJob* entry = Listener->MakeHeaderJob(this, 0);
  if (!entry) return;
  if (entry->Kind == sNJ_GAME) {
    entry->Kind = sNJ_ANNOUNCE;
    SendJob(ServerSocket, entry, nullptr);
  }
  entry->Release();
}
