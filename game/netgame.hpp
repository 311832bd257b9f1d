// The game's replicated network data sNetGame: chat lines, the session header, the competition list, the jump
// results, pass marks and the peers' records and names. The host keeps the authoritative copy; the transport
// copies every changed buffer to the clients. Clients ask the host for changes with the game's own jobs
// (kinds 12-18), which the host-side listener checks field by field before it uses them.
#pragma once

#include "base/net/network.hpp"

struct sJumper;
struct sJumperRound;
struct sCUP;
struct sCompetitionSetup;

// Job kinds of the game.
enum : sU32 {
  sNGJ_CHAT = 12,
  sNGJ_NAME1 = 13,
  sNGJ_NAME2 = 14,
  sNGJ_READY = 15,
  sNGJ_PICKCOPY = 16,
  sNGJ_PASS = 17,
  sNGJ_JUMPRESULT = 18,
};

constexpr sInt sNG_CHAT_LINES = 12;
constexpr sInt sNG_STARTERS = 72;
constexpr sInt sNG_PEERS = 10;
constexpr sInt sNG_ROWS = 40;
constexpr sInt sNG_HILLS = 41;
constexpr sInt sNG_TIERS = 3;
constexpr sInt sNG_PICKS = 5;

// List indices of the buffers (the order is part of the protocol).
constexpr sInt sNG_HEADER = 12;
constexpr sInt sNG_COMPETITIONS = 13;
constexpr sInt sNG_PASSMARKS = 86;
constexpr sInt sNG_BUFFER_COUNT = 117;
constexpr sInt sNGResultIndex(sInt start) { return 85 - start; }
constexpr sInt sNGPeerIndex(sInt peer) { return 96 - peer; }
constexpr sInt sNGName1Index(sInt peer) { return 115 - 2 * peer; }
constexpr sInt sNGName2Index(sInt peer) { return 116 - 2 * peer; }

// Sizes and limits of the buffers.
constexpr sInt sNG_CHAT_SIZE = 80;
constexpr sInt sNG_HEADER_SIZE = 60;
constexpr sInt sNG_COMPETITIONS_SIZE = 104;
constexpr sInt sNG_RESULT_SIZE = 24;
constexpr sInt sNG_PEER_SIZE = 16;
constexpr sInt sNG_NAME_SIZE = 16;     // at construction
constexpr sInt sNG_NAME_MAX = 64;      // a received name: at most 31 characters and the terminator
constexpr sInt sNG_PAYLOAD_MAX = sNET_JOB_DATA - 8;
constexpr sInt sNG_SESSION_NAME = 16;  // UTF-16 units with the terminator

// Header words.
enum sNetGameHeaderWord {
  sNGH_MAXPLAYERS = 0,
  sNGH_ROWCOUNT = 1,
  sNGH_STATE = 2,
  sNGH_CURRENTROW = 3,
  sNGH_PASS = 4,
  sNGH_HUMANPICK = 5,
  sNGH_CUPINDEX = 6,
};

// Peer record words.
enum sNetGamePeerWord {
  sNGP_PICKCOPY = 0,
  sNGP_READY = 1,
  sNGP_REPORTEDPASS = 2,
  sNGP_STARTFLAG = 3,
};

class sNetGame : public sNetSharedData {
 public:
  sNetGame();
  sNetSharedData* Create() override;
  sBool AcceptUpdate(sInt index, const sU8* wire, sInt available) override;

  // ---- bookkeeping ----
  void SetSessionName();
  void ClearRounds();
  sInt GetRound() const;
  void NextRow();
  void StartIfAllReady();
  void UpdateState();
  void SetEnd();
  void StoreJumpResult(sJumper* jumper);
  sBool GetJumpResult(sJumper* jumper, sJumperRound* out) const;
  void CopyRoundResults(sInt pass);

  // ---- senders (a job queued on the session; the data and peer id are the session's) ----
  static void SendChat(sNetSession* session, const sChar16* text);
  static void SendNames(sNetSession* session, const sChar16* first, const sChar16* second);
  static void SendReady(sNetSession* session, sInt value);
  static void SendState(sNetSession* session, sInt pass);
  static void SendJumpResult(sNetSession* session, sJumper* jumper);
  static void KickPeer(sNetHost* host, sInt peer);

  // ---- the host's handling of a client's request; false (with a log line) when the job was dropped ----
  sBool HandleRequest(const sNetJob& job, sNetSession* session);

  // ---- field access (a field a short buffer lacks reads as 0 and is not written) ----
  sInt HeaderWord(sInt word) const;
  void SetHeaderWord(sInt word, sInt value);
  sInt PeerWord(sInt peer, sInt word) const;
  void SetPeerWord(sInt peer, sInt word, sInt value);
  sInt PassMark(sInt start) const;
  // A peer's name (empty when absent or not terminated within its buffer).
  const sChar16* PeerName(sInt peer, sInt which) const;
  sBool PeerPresent(sInt peer) const { return PeerWord(peer, sNGP_READY) != 0; }
  // The number of peer slots whose records are read: the header's player count within 1-10.
  sInt PeerSlots() const;
  // Row r of the competition list: tier and hill.
  sInt RowTier(sInt row) const;
  sInt RowHill(sInt row) const;
  sNetPacketData* Buffer(sInt index) const { return Buffers.At(index); }

  // Width of a chat prefix in the lobby's font; tests put their own measure here.
  static sF32 (*ChatTextWidth)(const sChar16* text);

  sCUP* cup = nullptr;                       // not replicated
  sJumper* jumpers[sNG_STARTERS] = {};       // not replicated; the jumper at each start position

 private:
  // Checks a buffer's wire form for its list index: size and every field's range.
  sBool CheckBuffer(sInt index, sU32 size, const sU8* data) const;
  sInt FindStart(const sJumper* jumper) const;
};

// The listener of the game's sessions.
class sNetGameListener : public sNetListener {
 public:
  void OnJob(sNetJob* job, sNetSession* session) override;
  void OnRequest(sNetJob* job, sNetSession* session) override;
  void OnConnect(sNetSession* session) override;
  void OnJoined(sNetSession* session) override;
  void OnDisconnect(sNetSession* session) override;
  sNetJob* MakeHeaderJob(sNetSession* session, sInt flag) override;
};

class sNetGameClient : public sNetClientSession {
 public:
  sNetGameClient(sNetSharedData* shared, sNetSharedData* prototype);
};

class sNetGameHost : public sNetHost {
 public:
  explicit sNetGameHost(sNetSharedData* shared);
  sNetClientSession* CreateClientSession(sNetSharedData* shared, sNetSharedData* prototype) override;
};

class sNetGameRemote : public sNetRemoteClient {
 public:
  explicit sNetGameRemote(sNetSharedData* shared);
};

// The session's network game data, or null when it holds none.
sNetGame* sNetGameOf(sNetSession* session);
// The data every player reads the competition from: the joining session's replica (the host joins its own
// game), else the hosting session's; null without either.
sNetGame* sNetReadData();
// The host stores a result it made itself (a computer jumper's) as if it had been received.
void StoreNetJumpResult(sNetSession* session, sJumper* jumper);
// Whether a network competition is running: set-up type 3 with a joining or a hosting session.
sBool sNetCompetitionRunning(const sCompetitionSetup* setup);

// The round-result slot's 24-byte wire form.
void sNetWriteRound(const sJumperRound& round, sU8* out);
void sNetReadRound(const sU8* in, sJumperRound* round);

// The application object's sessions: the set-up session made at start-up, the clock call's poll (a joining
// session that ended during a game returns to the menu; with `clock` clear, as while loading, the sessions are
// only polled), and their release at shut-down.
void sMainStartNetwork();
void sMainPollNetwork(sBool clock);
void sMainStopNetwork();
