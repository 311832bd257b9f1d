// UDP transport: settings, clock, Winsock start-up, sockets, jobs, data packets and the default listener.
#include "base/net/network.hpp"
#include "base/_clock.hpp"


#include <cstdlib>

#include "compat/winsock/winsock2.hpp"

// ---- settings ----

sNetSettings::sNetSettings() {
  sStrToWStr(Broadcast, "255.255.255.255", 64);
  // A reserved name that never resolves: no endpoint is contacted until one is configured.
  sStrToWStr(ServerHost, "serverlist.larkfell.invalid", 128);
}

namespace {

// Writes *port only when the whole text is a number up to 65535; unset, empty, signed or padded
// text leaves the default in place. The limit is tested after each digit, so a long number cannot
// overflow: "65536" fails at its fifth digit.
sBool ReadPortVariable(const sChar* name, sInt* port) {
  const sChar* text = std::getenv(name);
  if (!text || !*text) return false;
  sInt v = 0;
  for (const sChar* p = text; *p; p++) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    if (v > 65535) return false;
  }
  *port = v;
  return true;
}

// Built on first use, so the environment is read once and later changes to it go unnoticed.
// sNetSetSettings replaces the whole object, including values that came from the environment.
sNetSettings& Settings() {
  static sNetSettings settings = [] {
    sNetSettings s;
    ReadPortVariable("LARK_NET_GAME_PORT", &s.GamePort);
    ReadPortVariable("LARK_NET_SERVER_PORT", &s.ServerPort);
    if (const sChar* b = std::getenv("LARK_NET_BROADCAST"); b && *b) sStrToWStr(s.Broadcast, b, 64);
    if (const sChar* h = std::getenv("LARK_NET_SERVER"); h && *h) sStrToWStr(s.ServerHost, h, 128);
    return s;
  }();
  return settings;
}

}  // namespace

const sNetSettings& sNetGetSettings() { return Settings(); }
void sNetSetSettings(const sNetSettings& settings) { Settings() = settings; }

// ---- addresses ----

namespace {

// sNetAddress keeps Port and Addr in network byte order, so both are copied here without swapping.
sockaddr_in ToSockAddr(const sNetAddress& a) {
  sockaddr_in s{};
  s.sin_family = short(a.Family);
  s.sin_port = a.Port;
  s.sin_addr.s_addr = a.Addr;
  return s;
}

sNetAddress FromSockAddr(const sockaddr_in& s) {
  sNetAddress a;
  a.Family = sU16(s.sin_family);
  a.Port = s.sin_port;
  a.Addr = s.sin_addr.s_addr;
  return a;
}

// Takes the port in host order and the address already in network order. Only the port is
// converted.
sNetAddress MakeAddress(sU32 addr, sInt port) {
  sNetAddress a;
  a.Family = AF_INET;
  a.Port = htons(WORD(port));
  a.Addr = addr;
  return a;
}

// Low byte first, written byte by byte, so the cursor needs no alignment. GetU32 must mirror this
// order.
void PutU32(sU8*& p, sU32 v) {
  p[0] = sU8(v);
  p[1] = sU8(v >> 8);
  p[2] = sU8(v >> 16);
  p[3] = sU8(v >> 24);
  p += 4;
}

sU32 GetU32(const sU8*& p) {
  sU32 v = sU32(p[0]) | sU32(p[1]) << 8 | sU32(p[2]) << 16 | sU32(p[3]) << 24;
  p += 4;
  return v;
}

}  // namespace

sBool sNetSameAddress(const sNetAddress& a, const sNetAddress& b) { return a.Addr == b.Addr && a.Port == b.Port; }
sBool sNetSameHost(const sNetAddress& a, const sNetAddress& b) { return a.Addr == b.Addr; }
sInt sNetAddressPort(const sNetAddress& a) { return ntohs(a.Port); }

sBool sNetParseDotted(const sChar* text, sU32* addr) {
  if (!text) return false;
  sU32 bytes[4];
  const sChar* p = text;
  for (sInt part = 0; part < 4; part++) {
    if (part > 0) {
      if (*p != '.') return false;
      p++;
    }
    sInt digits = 0;
    sU32 v = 0;
    // Reads up to four digits so that a part such as "1234" is seen as too long and refused below.
    while (*p >= '0' && *p <= '9' && digits < 4) {
      v = v * 10 + sU32(*p - '0');
      p++;
      digits++;
    }
    if (digits == 0 || digits > 3 || v > 255) return false;
    bytes[part] = v;
  }
  if (*p) return false;
  *addr = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
  return true;
}

// The text lives in a buffer owned by Winsock and is overwritten by the next call on the same
// thread. Use or copy it at once, and do not call this twice within one log line.
const sChar* sNetAddressText(const sNetAddress& address) {
  in_addr a;
  a.s_addr = address.Addr;
  return inet_ntoa(a);
}

sBool sNetSetAddress(const sChar* host, sInt port, sNetAddress* address) {
  sU32 addr = INADDR_NONE;
  sBool found = sNetParseDotted(host, &addr);
  if (!found && host) {
    hostent* entry = gethostbyname(host);
    if (entry && entry->h_addrtype == AF_INET && entry->h_length == 4 && entry->h_addr_list[0]) {
      const sU8* b = reinterpret_cast<const sU8*>(entry->h_addr_list[0]);
      addr = sU32(b[0]) | sU32(b[1]) << 8 | sU32(b[2]) << 16 | sU32(b[3]) << 24;
      found = true;
    }
  }
  *address = MakeAddress(addr, port);
  return found;
}

// ---- log lines of dropped input ----

void sNetLogDrop(const sChar* format, ...) {
  static sU32 windowStart = 0;
  static sInt lines = 0, left = 0;
  sU32 now = sGetTime();
  // The unsigned difference stays right when the clock wraps. The count of suppressed lines is
  // logged by the first drop after the window ends, so it waits until another drop comes.
  if (now - windowStart >= 1000) {
    if (left) sLog("NETWORK: %d more dropped\n", left);
    windowStart = now;
    lines = 0;
    left = 0;
  }
  if (lines >= sNET_DROP_LINES) {
    left++;
    return;
  }
  lines++;
  sChar text[512];
  va_list args;
  va_start(args, format);
  sVSPrintF(text, sizeof(text), format, args);
  va_end(args);
  // The finished text goes through "%s" so that percent signs in it are not taken as format codes.
  sLog("%s", text);
}

// ---- Winsock holder ----

namespace {
sInt gNetState = 0;  // 1 = started
// Number of living sockets: the first one starts Winsock and the last one shuts it down.
sInt gSocketCount = 0;
}  // namespace

sBool sNetStartup() {
  if (gNetState == 1) return true;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 0), &data) != 0) {
    sLog("<NETWORK> Network initiallization failed!\n");
    return false;
  }
  sLog("<NETWORK> Network initialized!\n");
  gNetState = 1;
  return true;
}

void sNetCleanup() {
  if (gNetState != 1) return;
  if (WSACleanup() == 0) sLog("<NETWORK> Network cleanup succeeded!\n");
  else sLog("<NETWORK> Cleanup failed! Who cares...");
  // Reset even when the cleanup failed, so that the next first socket tries to start Winsock
  // again.
  gNetState = 0;
}

sBool sNetIsStarted() { return gNetState == 1; }

// ---- sockets ----

sNetSocket::sNetSocket() : Handle(INVALID_SOCKET) {
  // Must come before Open, because socket() fails until Winsock has been started.
  if (gSocketCount++ == 0) sNetStartup();
  Open();
}

sNetSocket::~sNetSocket() {
  // The handle is closed while Winsock is still up; the count below may end it.
  Close();
  Received.Clear();
  if (--gSocketCount == 0) sNetCleanup();
}

// State is 0 when closed, 1 when open and 2 when bound; sending and receiving need 1 or 2.
sBool sNetSocket::Open() {
  Close();
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s == INVALID_SOCKET) return false;
  sInt on = 1;
  setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof(on));
  // Non-blocking mode is what lets Receive drain the queue and return instead of waiting in
  // recvfrom.
  ULONG nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  Handle = s;
  State = 1;
  return true;
}

void sNetSocket::Close() {
  if (Handle != INVALID_SOCKET) closesocket(SOCKET(Handle));
  Handle = INVALID_SOCKET;
  State = 0;
}

// Starts from a fresh socket, since a bound one cannot be bound again. If bind fails, the socket
// stays open in state 1 and can still send.
sBool sNetSocket::Bind(sInt port) {
  Close();
  Open();
  if (State == 1) {
    sockaddr_in a = ToSockAddr(MakeAddress(INADDR_ANY, port));
    if (bind(SOCKET(Handle), reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0) State = 2;
  }
  return State == 2;
}

sInt sNetSocket::LocalPort() const {
  if (Handle == INVALID_SOCKET) return 0;
  sockaddr_in a{};
  int len = sizeof(a);
  if (getsockname(SOCKET(Handle), reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

// On failure the old Destination stays stored, but DestinationValid is false and SendTo refuses to
// use it.
sBool sNetSocket::Resolve(const sChar16* host, sInt port) {
  sChar text[257];
  sWStrToStr(text, host, sizeof(text));
  sNetAddress a;
  DestinationValid = sNetSetAddress(text, port, &a);
  if (DestinationValid) Destination = a;
  return DestinationValid;
}

void sNetSocket::SetDestination(const sNetAddress& address) {
  Destination = address;
  DestinationValid = true;
}

sBool sNetSocket::SendTo(const sU8* bytes, sInt size) {
  if ((State != 1 && State != 2) || !DestinationValid) return false;
  sockaddr_in to = ToSockAddr(Destination);
  int sent = sendto(SOCKET(Handle), reinterpret_cast<const char*>(bytes), size, 0,
                    reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  // Counts attempts, including those where sendto failed.
  PacketsSent++;
  return sent == size;
}

void sNetSocket::Receive() {
  if (State != 1 && State != 2) return;
  // Takes what is pending without waiting. Bounded, so that a flood cannot stall the frame or grow the list
  // without end; the rest waits in the system's queue for the next poll.
  for (sInt taken = 0; taken < sNET_RECEIVE_MAX && Received.Count() < sNET_RECEIVE_MAX; taken++) {
    sNetDatagram* d = new sNetDatagram;
    sockaddr_in from{};
    int fromLen = sizeof(from);
    int n = recvfrom(SOCKET(Handle), reinterpret_cast<char*>(d->Data), sNET_DATAGRAM_MAX, 0,
                     reinterpret_cast<sockaddr*>(&from), &fromLen);
    // Zero is an empty datagram: it is discarded and the loop goes on, while a negative result
    // ends it.
    if (n > 0) {
      d->Size = n;
      d->From = FromSockAddr(from);
      Received.PushBack(d);
      PacketsReceived++;
    }
    // The list holds its own reference, so this one is given up whether or not the datagram was
    // queued.
    d->Release();
    if (n < 0) break;  // nothing pending (or an error)
  }
}

sBool sNetSocket::NextPacket(sNetDatagram* out) {
  if (Received.Count() == 0) return false;
  sNetDatagram* d = Received.At(0);
  out->Size = d->Size;
  out->From = d->From;
  // Copied before RemoveAll, which may free d. Only Size bytes are replaced; the rest of out->Data
  // keeps what an earlier packet left there.
  sMemCopy(out->Data, d->Data, d->Size);
  Received.RemoveAll(d);
  return true;
}

// ---- jobs ----

sNetJob::sNetJob(sU32 time, sU32 kind, sInt index, sInt id, sU32 request, sU32 append)
    : Time(time), Kind(kind), Index(index), Id(id), Request(request), Append(append) {
  sMemSet(Data, 0, sNET_JOB_DATA);
}

// The wire form is five words, then the data block. Sender and Append stay local and are not sent.
void sNetJob::WritePacket(sU8*& cursor) const {
  PutU32(cursor, Time);
  PutU32(cursor, Kind);
  PutU32(cursor, sU32(Index));
  PutU32(cursor, sU32(Id));
  PutU32(cursor, Request);
  sMemCopy(cursor, Data, sNET_JOB_DATA);
  cursor += sNET_JOB_DATA;
}

// With compare null the job is loaded. Otherwise it stays unchanged and *compare, which the caller
// sets to 1, is cleared on a difference in the five header words; Data is not compared. There is
// no length check here, so the caller must supply a full job.
void sNetJob::ReadPacket(const sU8*& cursor, sU8* compare) {
  sU32 time = GetU32(cursor);
  sU32 kind = GetU32(cursor);
  sInt index = sInt(GetU32(cursor));
  sInt id = sInt(GetU32(cursor));
  sU32 request = GetU32(cursor);
  if (compare) {
    *compare &= sU8(time == Time);
    *compare &= sU8(kind == Kind);
    *compare &= sU8(index == Index);
    *compare &= sU8(id == Id);
    *compare &= sU8(request == Request);
  } else {
    Time = time;
    Kind = kind;
    Index = index;
    Id = id;
    Request = request;
    sMemCopy(Data, cursor, sNET_JOB_DATA);
  }
  cursor += sNET_JOB_DATA;
}

void sNetJob::CopyFrom(const sNetJob& other) {
  Time = other.Time;
  Kind = other.Kind;
  Index = other.Index;
  Id = other.Id;
  Request = other.Request;
  sMemCopy(Data, other.Data, sNET_JOB_DATA);
  Sender = other.Sender;
  Append = other.Append;
}

// The index counts words, not bytes: word 1 is bytes 4 to 7. In an update job, words 0 and 1 are
// the Stamp and Size written by sNetPacketData::WritePacket.
sU32 sNetJob::DataWord(sInt i) const {
  sVERIFY(i >= 0 && i < sNET_JOB_DATA / 4);
  const sU8* p = Data + i * 4;
  return GetU32(p);
}

void sNetJob::SetDataWord(sInt i, sU32 value) {
  sVERIFY(i >= 0 && i < sNET_JOB_DATA / 4);
  sU8* p = Data + i * 4;
  PutU32(p, value);
}

sBool sNetDecodeJob(const sU8* bytes, sInt size, const sNetAddress& from, sNetJob* job) {
  // The exact length is what allows ReadPacket to read without bounds checks. The field values are
  // not judged here; CheckJob does that for joined and update jobs.
  if (size != sNET_JOB_SIZE) return false;
  const sU8* cursor = bytes;
  job->ReadPacket(cursor, nullptr);
  job->Sender = from;
  return true;
}

sBool sNetTakeJob(const sNetDatagram& datagram, sNetJob* job) {
  if (sNetDecodeJob(datagram.Data, datagram.Size, datagram.From, job)) return true;
  sNetLogDrop("NETWORK: datagram of %d bytes from %s dropped\n", datagram.Size, sNetAddressText(datagram.From));
  return false;
}

// ---- data packets ----

sNetPacketData::sNetPacketData(sU32 stamp) : Stamp(stamp) {}

sNetPacketData::~sNetPacketData() { delete[] Data; }

// Discards the old contents. Sizes are rounded up to whole words, 5 bytes becoming 8, because
// ReadPacket refuses other sizes and compares four bytes at a time. Zero or less leaves Data null.
void sNetPacketData::SetSize(sInt bytes) {
  delete[] Data;
  Data = nullptr;
  Size = bytes > 0 ? sU32(sAlignUp(bytes, 4)) : 0;
  if (Size) {
    Data = new sU8[Size];
    sMemSet(Data, 0, sInt(Size));
  }
}

void sNetPacketData::WritePacket(sU8*& cursor) const {
  PutU32(cursor, Stamp);
  PutU32(cursor, Size);
  if (Size) sMemCopy(cursor, Data, sInt(Size));
  cursor += Size;
}

// The result says whether the packet is well formed, *compare whether it equals this one; a valid
// packet with other contents returns true with *compare 0. The cursor moves only on success.
sBool sNetPacketData::ReadPacket(const sU8*& cursor, sInt available, sU8* compare) {
  if (available < 8) {
    if (compare) *compare = 0;
    return false;
  }
  const sU8* p = cursor;
  sU32 stamp = GetU32(p);
  sU32 size = GetU32(p);
  // The size comes from the packet, so it is checked before use. With 20 bytes available, size 12
  // passes, 16 is too long and 6 is not a whole number of words. The test above keeps available -
  // 8 from going negative.
  if ((size & 3) != 0 || size > sU32(available - 8)) {
    if (compare) *compare = 0;
    return false;
  }
  if (compare) {
    *compare &= sU8(stamp == Stamp);
    if (size != Size) {
      *compare = 0;
    } else {
      for (sU32 i = 0; i < size && *compare; i += 4)
        *compare &= sU8(sMemCmp(p + i, Data + i, 4) == 0);
    }
  } else {
    Stamp = stamp;
    // An equal size reuses the buffer, so Data is reallocated only when the size changes.
    if (size != Size) SetSize(sInt(size));
    if (size) sMemCopy(Data, p, sInt(size));
  }
  cursor = p + size;
  return true;
}

// ---- default listener ----

void sNetListener::OnJob(sNetJob*, sNetSession*) { sLog("Job"); }
void sNetListener::OnRequest(sNetJob*, sNetSession*) { sLog("Request"); }
void sNetListener::OnConnect(sNetSession*) {}
void sNetListener::OnJoined(sNetSession*) {}
void sNetListener::OnDisconnect(sNetSession*) {}
// With null the host sends no answer to a search; a listener that wants to be found returns a job,
// which the host releases after sending.
sNetJob* sNetListener::MakeHeaderJob(sNetSession*, sInt) { return nullptr; }
