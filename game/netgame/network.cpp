// The game's jobs to the host, the listener of the game's sessions and the three session classes.
#include "base/font/fonthandler.hpp"
#include "game/main.hpp"
#include "game/netgame.hpp"
#include "game/skijumper.hpp"

namespace {

constexpr sF32 kChatPrefixWidth = 120.0f;

sF32 LobbyFontWidth(const sChar16* text) {
  mFont* font = sTheMain.fonts[5];  // the menu's font kind 1
  return font ? font->GetTextWidth(text) : 0.0f;
}

// A request job whose data is the payload in its buffer wire form (stamp 0, size rounded up to 4).
sNetJob* NewRequest(sNetSession* session, sU32 kind, const sU8* payload, sInt size) {
  const sInt rounded = (size + 3) & ~3;
  sVERIFY(rounded + 8 < sNET_JOB_DATA);
  // Appended: a second request of the same kind (a ready toggled back, two chat lines) must not be lost.
  sNetJob* job = new sNetJob(session->Elapsed(), kind, 0, session->Id, 1, 1);
  sMemSet(job->Data, 0, sNET_JOB_DATA);
  job->SetDataWord(1, sU32(rounded));
  sMemCopy(job->Data + 8, payload, size);
  return job;
}

void Queue(sNetSession* session, sU32 kind, const sU8* payload, sInt size) {
  sNetJob* job = NewRequest(session, kind, payload, size);
  session->QueueJob(job);
  job->Release();
}

// UTF-16 text (at most units - 1 characters) with its terminator, little-endian; returns the bytes written.
sInt PutText(sU8* out, const sChar16* text, sInt units) {
  sInt n = 0;
  for (; text[n] && n < units - 1; n++) out[2 * n] = sU8(text[n]), out[2 * n + 1] = sU8(text[n] >> 8);
  out[2 * n] = out[2 * n + 1] = 0;
  return 2 * (n + 1);
}

void SendWords(sNetSession* session, sU32 kind, sInt word, sInt value) {
  sU8 payload[sNG_PEER_SIZE] = {};
  payload[4 * word + 0] = sU8(value);
  payload[4 * word + 1] = sU8(value >> 8);
  payload[4 * word + 2] = sU8(value >> 16);
  payload[4 * word + 3] = sU8(value >> 24);
  Queue(session, kind, payload, sNG_PEER_SIZE);
}

// The authoritative data behind a host-side client session.
sNetGame* PrototypeOf(sNetSession* session) {
  auto* client = dynamic_cast<sNetClientSession*>(session);
  return client ? dynamic_cast<sNetGame*>(client->Prototype) : nullptr;
}

}  // namespace

sF32 (*sNetGame::ChatTextWidth)(const sChar16* text) = LobbyFontWidth;

// ---- senders ----

void sNetGame::SendChat(sNetSession* session, const sChar16* text) {
  sNetGame* names = sNetGameOf(sTheMain.netClient);
  if (!session || !names || !text) return;
  sChar16 first[sNG_NAME_MAX / 2], second[sNG_NAME_MAX / 2];
  sWStrCopy(first, names->PeerName(session->Id, 0), sNG_NAME_MAX / 2);
  sWStrCopy(second, names->PeerName(session->Id, 1), sNG_NAME_MAX / 2);
  const sChar16 initial[2] = {second[0], 0};
  sChar16 prefix[sNG_NAME_MAX];
  sSPrintFW(prefix, sNG_NAME_MAX, u"<%s %s.>", first, initial);
  if (ChatTextWidth(prefix) > kChatPrefixWidth) {
    const sChar16 shortForm[] = {u'<', first[0], u'.', u' ', second[0], u'.', u'>', 0};
    sWStrCopy(prefix, shortForm, sNG_NAME_MAX);
  }
  sChar16 line[sNET_JOB_DATA];
  sSPrintFW(line, sNET_JOB_DATA, u"%s %s", prefix, text);
  sU8 payload[2 + sNET_JOB_DATA * 2] = {};
  const sInt id = session->Id;
  payload[0] = sU8(id), payload[1] = sU8(id >> 8);
  PutText(payload + 2, line, sNET_JOB_DATA);
  Queue(session, sNGJ_CHAT, payload, (sWStrLen(prefix) + sWStrLen(text)) * 2 + 8);
}

void sNetGame::SendNames(sNetSession* session, const sChar16* first, const sChar16* second) {
  if (!session) return;
  const sChar16* names[2] = {first ? first : u"", second ? second : u""};
  const sU32 kinds[2] = {sNGJ_NAME1, sNGJ_NAME2};
  for (sInt i = 0; i < 2; i++) {
    // A name is at most 31 characters: the host refuses longer ones.
    sU8 payload[sNG_NAME_MAX] = {};
    Queue(session, kinds[i], payload, PutText(payload, names[i], sNG_NAME_MAX / 2));
  }
}

void sNetGame::SendReady(sNetSession* session, sInt value) {
  if (session) SendWords(session, sNGJ_READY, sNGP_READY, value);
}

void sNetGame::SendState(sNetSession* session, sInt pass) {
  if (session) SendWords(session, sNGJ_PASS, sNGP_REPORTEDPASS, pass);
}

void sNetGame::SendJumpResult(sNetSession* session, sJumper* jumper) {
  sNetGame* g = sNetGameOf(session);
  if (!g || !jumper) return;
  const sInt id = session->Id, pass = g->GetRound();
  // A player sends only his own jumper's result, and only while a pass runs.
  if (id < 0 || id >= sNG_STARTERS || g->jumpers[id] != jumper || pass < 0 || pass > 2) return;
  sU8 payload[sNG_RESULT_SIZE];
  sNetWriteRound(jumper->Rounds[pass], payload);
  Queue(session, sNGJ_JUMPRESULT, payload, sNG_RESULT_SIZE);
}

void sNetGame::KickPeer(sNetHost* host, sInt peer) {
  if (!host) return;
  for (sInt i = 0; i < host->Active.Count(); i++)
    if (host->Active.At(i)->Id == peer) host->Active.At(i)->SendLeave();
}

// ---- listener ----

void sNetGameListener::OnJob(sNetJob*, sNetSession*) {}

void sNetGameListener::OnRequest(sNetJob* job, sNetSession* session) {
  if (sNetGame* g = PrototypeOf(session)) g->HandleRequest(*job, session);
}

void sNetGameListener::OnConnect(sNetSession* session) {
  sNetGame* g = PrototypeOf(session);
  // Latecomers are refused once a competition or series has begun.
  if (g && g->HeaderWord(sNGH_STATE) != 0) session->SendLeave();
}

void sNetGameListener::OnJoined(sNetSession* session) { sNetGame::SendReady(session, 1); }

void sNetGameListener::OnDisconnect(sNetSession* session) {
  sNetGame* g = PrototypeOf(session);
  const sInt p = session->Id;
  if (!g || p < 0 || p >= sNG_PEERS) return;
  for (sInt index : {sNGName1Index(p), sNGName2Index(p)}) {
    sNetPacketData* b = g->Buffer(index);
    b->SetSize(sNG_NAME_SIZE);
  }
  g->SetPeerWord(p, sNGP_READY, 0);
  g->StartIfAllReady();
  if (g->HeaderWord(sNGH_STATE) == 1) g->UpdateState();
}

sNetJob* sNetGameListener::MakeHeaderJob(sNetSession* session, sInt) {
  sNetGame* g = sNetGameOf(session);
  if (!g) return nullptr;
  sNetJob* job = new sNetJob(session->Elapsed(), sNJ_GAME, 0, session->Id, 1, 0);
  sMemSet(job->Data, 0, sNET_JOB_DATA);
  sU8* cursor = job->Data;
  g->Buffer(sNG_HEADER)->WritePacket(cursor);
  return job;
}

// ---- sessions ----

sNetGameClient::sNetGameClient(sNetSharedData* shared, sNetSharedData* prototype)
    : sNetClientSession(shared, prototype) {
  SetListener(new sNetGameListener);
}

sNetGameHost::sNetGameHost(sNetSharedData* shared) : sNetHost(shared) { SetListener(new sNetGameListener); }

sNetClientSession* sNetGameHost::CreateClientSession(sNetSharedData* shared, sNetSharedData* prototype) {
  return new sNetGameClient(shared, prototype);
}

sNetGameRemote::sNetGameRemote(sNetSharedData* shared) : sNetRemoteClient(shared) {
  SetListener(new sNetGameListener);
}
