// UDP network layer: sockets, jobs and data packets, replicated data, sessions of host and clients, and the
// game finder (LAN search and server list).
//
// Everything is polled from the main thread; nothing here locks. Every datagram carries one serialised job of
// 276 bytes. Every job that comes from outside is checked before it is used; one that fails is dropped with a
// log line.
#pragma once

#include "base/_object.hpp"
#include "base/_types.hpp"

// ---- settings ----

struct sNetSettings {
  sInt GamePort = 13435;    // hosts bind it; LAN searches go to it
  sInt ServerPort = 13691;  // the server-list endpoint's port
  sChar16 Broadcast[64];    // where LAN searches go
  sChar16 ServerHost[128];  // the server-list endpoint's host name
  sNetSettings();
};

// The settings in force. On first use they are the defaults, overridden by the environment variables
// LARK_NET_GAME_PORT, LARK_NET_SERVER_PORT, LARK_NET_BROADCAST and LARK_NET_SERVER.
const sNetSettings& sNetGetSettings();
void sNetSetSettings(const sNetSettings& settings);

// ---- lists ----

// A typed view of an sList it owns: the list holds one reference on each item.
template <class T>
class sNetList {
 public:
  sNetList() : List(new sList) {}
  sNetList(const sNetList&) = delete;
  sNetList& operator=(const sNetList&) = delete;
  ~sNetList() { List->Release(); }
  sInt Count() const { return List->Count; }
  T* At(sInt i) const {  // borrowed
    sVERIFY(i >= 0 && i < List->Count);
    return static_cast<T*>(List->Items[i]);
  }
  void PushBack(T* item) { List->PushBack(item); }
  sInt IndexOf(T* item) const { return List->IndexOf(item); }
  void RemoveAll(T* item) { List->RemoveAll(item); }  // every occurrence, releasing each
  void Clear() { List->Clear(); }
  sList* List;
};

// ---- addresses ----

// IPv4 socket address as it is kept in memory: family 2, port and address in network byte order.
struct sNetAddress {
  sU16 Family = 0;
  sU16 Port = 0;  // network order
  sU32 Addr = 0;  // network order (first octet in the lowest byte)
};
sBool sNetSameAddress(const sNetAddress& a, const sNetAddress& b);  // address and port
sBool sNetSameHost(const sNetAddress& a, const sNetAddress& b);     // address only
sInt sNetAddressPort(const sNetAddress& a);                          // host order

// Parses strict dotted IPv4 text ("a.b.c.d", each 0-255) into a network-order address.
sBool sNetParseDotted(const sChar* text, sU32* addr);
// Dotted text of the address (a buffer shared by all calls).
const sChar* sNetAddressText(const sNetAddress& address);
// Family 2, the port and the address of the text: dotted text directly, any other text resolved by name.
// Returns whether the text gave an address.
sBool sNetSetAddress(const sChar* host, sInt port, sNetAddress* address);

// ---- log lines of dropped input ----

// Logs a line that outside input caused (a dropped datagram or job, a change of the client pool); at most
// sNET_DROP_LINES lines a second, then one line with the number of lines left out.
constexpr sInt sNET_DROP_LINES = 32;
void sNetLogDrop(const sChar* format, ...);

// ---- Winsock start and stop ----

sBool sNetStartup();
void sNetCleanup();
sBool sNetIsStarted();

// ---- datagrams and sockets ----

constexpr sInt sNET_DATAGRAM_MAX = 1024;
constexpr sInt sNET_RECEIVE_MAX = 256;  // datagrams taken in by one Receive, and kept waiting at most

class sNetDatagram : public sObject {
 public:
  sU8 Data[sNET_DATAGRAM_MAX];
  sInt Size = 0;
  sNetAddress From;
};

class sNetSocket : public sObject {
 public:
  sNetSocket();
  ~sNetSocket() override;

  sBool Open();
  void Close();
  sBool Bind(sInt port);
  sBool Resolve(const sChar16* host, sInt port);
  void SetDestination(const sNetAddress& address);
  sBool SendTo(const sU8* bytes, sInt size);
  void Receive();
  sInt PendingCount() const { return Received.Count(); }
  sBool NextPacket(sNetDatagram* out);
  sInt LocalPort() const;  // the bound port (host order), 0 when unknown

  sU64 Handle;
  sNetAddress Destination;
  sBool DestinationValid = false;
  sNetList<sNetDatagram> Received;
  sInt State = 0;  // 0 closed, 1 open, 2 bound
  sU32 PacketsSent = 0;
  sU32 PacketsReceived = 0;
};

class sNetListenSocket : public sNetSocket {};
class sNetPeerSocket : public sNetSocket {};

// ---- serialised payloads ----

constexpr sInt sNET_JOB_SIZE = 276;
constexpr sInt sNET_JOB_DATA = 256;

// Job kinds of the session layer; the game's own kinds start at 11.
enum : sU32 {
  sNJ_NONE = 0,
  sNJ_POLL = 1,
  sNJ_JOINED = 2,
  sNJ_LEAVE = 3,
  sNJ_UPDATE = 4,
  sNJ_SEARCH = 5,
  sNJ_GAME = 6,
  sNJ_SERVERENTRY = 8,
  sNJ_ANNOUNCE = 9,
  sNJ_SERVERREQUEST = 10,
};

class sNetJob : public sObject {
 public:
  sNetJob(sU32 time = 0, sU32 kind = 0, sInt index = 0, sInt id = 0, sU32 request = 0, sU32 append = 0);

  virtual sInt GetPacketSize() const { return sNET_JOB_SIZE; }
  virtual void WritePacket(sU8*& cursor) const;
  // Reads the job from 276 bytes; with compare set, ANDs *compare with the equality of each of the five words
  // instead (the data bytes are skipped). The cursor moves by 276 either way.
  virtual void ReadPacket(const sU8*& cursor, sU8* compare);

  void CopyFrom(const sNetJob& other);  // every field but the reference count
  sU32 DataWord(sInt i) const;
  void SetDataWord(sInt i, sU32 value);

  sU32 Time;
  sU32 Kind;
  sInt Index;
  sInt Id;
  sU32 Request;
  sU8 Data[sNET_JOB_DATA];
  sNetAddress Sender;
  sU32 Append;
};

// Makes a job of a datagram (size exactly 276, sender copied); false for any other size.
sBool sNetDecodeJob(const sU8* bytes, sInt size, const sNetAddress& from, sNetJob* job);
// The same for a received datagram; one of any other size is dropped with a log line.
sBool sNetTakeJob(const sNetDatagram& datagram, sNetJob* job);

class sNetPacketData : public sObject {
 public:
  explicit sNetPacketData(sU32 stamp = 0);
  ~sNetPacketData() override;

  void SetSize(sInt bytes);
  virtual sInt GetPacketSize() const { return sInt(Size) + 8; }
  virtual void WritePacket(sU8*& cursor) const;
  // Reads (or with compare set, compares) stamp, size and data from at most `available` bytes. A size that is
  // not a multiple of 4 or needs more bytes than are available fails: nothing is changed, the flag is cleared
  // and false is returned.
  virtual sBool ReadPacket(const sU8*& cursor, sInt available, sU8* compare);

  sU32 Stamp;
  sU32 Size = 0;
  sU8* Data = nullptr;
};

// The replicated data set of a session: buffers addressed by their index.
class sNetSharedData : public sObject {
 public:
  virtual sNetSharedData* Create() = 0;  // a new, fresh set of the same class
  // Whether an update of buffer index (its wire form: stamp, size, data, at most `available` bytes) may be
  // taken in; a data set with fields to check refuses one that does not fit them.
  virtual sBool AcceptUpdate(sInt, const sU8*, sInt) { return true; }
  sNetList<sNetPacketData> Buffers;
};

class sNetSession;

class sNetListener {
 public:
  virtual ~sNetListener() = default;
  virtual void OnJob(sNetJob* job, sNetSession* session);
  virtual void OnRequest(sNetJob* job, sNetSession* session);
  virtual void OnConnect(sNetSession* session);
  virtual void OnJoined(sNetSession* session);
  virtual void OnDisconnect(sNetSession* session);
  virtual sNetJob* MakeHeaderJob(sNetSession* session, sInt flag);  // a new job, or null
};

// ---- sessions ----

constexpr sInt sNET_TIMEOUT = 60000;
constexpr sInt sNET_ADDRESS_TEXT = 64;

class sNetSession : public sObject {
 public:
  explicit sNetSession(sNetSharedData* shared);
  ~sNetSession() override;

  virtual void Update();
  virtual sInt TouchData(sNetPacketData* buffer);
  virtual void Poll() {}
  virtual void QueueJob(sNetJob* job);
  virtual sU32 GetPacketsReceived() { return 0; }
  virtual sU32 GetPacketsSent() { return 0; }

  sU32 Elapsed();
  // Checks a job from outside against this session's data; false (with a log line) when it must be dropped.
  sBool CheckJob(const sNetJob& job);
  // Acts on a job; with answer set it is sent back to its sender as the acknowledgement. A job that fails
  // CheckJob is dropped and false is returned.
  sBool ProcessJob(sNetJob* job, sNetSocket* socket, sBool answer);
  void SendLeave();
  void SetListener(sNetListener* listener);  // takes ownership
  void SetAddressText(const sChar16* text);

  static sBool SendJob(sNetSocket* socket, const sNetJob* job, const sNetAddress* address);

  sNetList<sNetJob> Queue;
  sU32 ClockStart = 0;
  sBool ClockStarted = false;
  sNetListener* Listener = nullptr;
  sNetSharedData* SharedData = nullptr;
  sInt Id = -2;
  sInt State = 0;  // 0 running, 1 joining timed out, 2 lost, 3 left, 4 client left, 5 rejected
  sU32 LastHandled = 0;
  sU32 LastReceived = 0;
  sNetJob* Current = nullptr;
  sInt MeasuredGap = 100;
  sInt ResendDelay = 100;
  sInt MinDelay = 200;
  sInt AdaptCounter = 0;
  sChar16 AddressText[sNET_ADDRESS_TEXT];

 protected:
  void SlowDown();
};

// The host's session for one client.
class sNetClientSession : public sNetSession {
 public:
  sNetClientSession(sNetSharedData* shared, sNetSharedData* prototype);
  ~sNetClientSession() override;

  void ResetState();
  void HandleIncoming(sNetSocket* socket);
  void HandleRequest(sNetJob* job, sNetSocket* socket);

  sNetList<sNetJob> Incoming;
  sNetSharedData* Prototype = nullptr;
  sNetAddress ClientAddress;  // where this client's jobs come from, while it is reserved or active
  sBool Connected = false;    // active since its joined job was acknowledged; the listener knows of it

 private:
  void SendRequest(sNetJob* job, sNetSocket* socket);
};

class sNetHost : public sNetSession {
 public:
  explicit sNetHost(sNetSharedData* shared);
  ~sNetHost() override;

  sInt TouchData(sNetPacketData* buffer) override;
  void Poll() override;
  sU32 GetPacketsReceived() override;
  sU32 GetPacketsSent() override;
  virtual sNetClientSession* CreateClientSession(sNetSharedData* shared, sNetSharedData* prototype);

  void ResetLists(sInt count);
  void DisconnectAll();
  void SyncClients();
  void Announce();
  void SendAnnounce();
  void HandleDatagram(sNetJob* job);  // one received job, routed as Poll does

  sNetPeerSocket* ServerSocket = nullptr;
  sNetListenSocket* ListenSocket = nullptr;
  sU32 LastAnnounce = 0;
  sInt AnnounceInterval = 5000;
  sNetList<sNetClientSession> All, Active, Reserved, Free;
  sU8 AnnounceFlag = 0;

 private:
  sNetClientSession* FindSession(const sNetJob& job);
  void LogCounts();
  void Move(sNetClientSession* s, sNetList<sNetClientSession>& from, sNetList<sNetClientSession>& to);
};

// Counts the host polls; the pool log lines print it.
extern sInt sNetPollCounter;

// The joining side.
class sNetRemoteClient : public sNetSession {
 public:
  explicit sNetRemoteClient(sNetSharedData* shared);
  ~sNetRemoteClient() override;

  void Update() override;
  void Poll() override;
  sU32 GetPacketsReceived() override;
  sU32 GetPacketsSent() override;

  sBool Connect();  // resolves the address text on the game port; false when it gives no address
  void HandleJob(sNetJob* job);
  sBool FromHost(const sNetAddress& from);  // whether a datagram from there may be taken in

  sU8 Acknowledged = 0;
  sU8 ReceivedJob = 0;
  sU8 LastSentWasPoll = 0;
  sU32 IdleTime = 0;
  sNetPeerSocket* PeerSocket = nullptr;
  sNetList<sNetJob> Spare;
  sU32 LastSendTime = 0;

 private:
  void Heard(sU32 now);  // a job from the host counted: measured gap and last received
};

// ---- game finder ----

constexpr sInt sNET_GAMES_MAX = 64;           // games kept in a browser's list
constexpr sInt sNET_SERVER_REQUESTS_MAX = 256;  // server-list requests after one Refresh

class sNetServerBrowser : public sObject {
 public:
  sNetServerBrowser();
  ~sNetServerBrowser() override;

  virtual void Update();
  void Refresh();
  sBool RequestServerList();
  void AddGame(sNetJob* job);
  // A new game entry (kind 6) made of a server-list entry (kind 8), or null; *next gets the entry's next index.
  sNetJob* TakeServerList(const sNetJob* job, sInt* next);

  sNetPeerSocket* LanSocket = nullptr;
  sNetPeerSocket* ServerSocket = nullptr;
  sInt NextIndex = 0;
  sNetList<sNetJob> Games;
  sInt RequestsSent = 0;

 private:
  void ReadLan();
  void ReadServer();
};
