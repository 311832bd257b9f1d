// Network sessions: the session base, the host with its pool of client sessions, and the joining client.
//
// Each side keeps one job in flight and repeats it until the other side sends the same job back.
#include "base/net/network.hpp"
#include "base/_clock.hpp"

sInt sNetPollCounter = 0;

namespace {

sNetJob* NewEmptyJob() { return new sNetJob(0, sNJ_NONE, 0, 0, 0, 0); }

sBool SameJob(const sNetJob& a, const sNetJob& b) {
  sU8 wire[sNET_JOB_SIZE];
  sU8* w = wire;
  a.WritePacket(w);
  const sU8* r = wire;
  sU8 equal = 1;
  const_cast<sNetJob&>(b).ReadPacket(r, &equal);
  return equal != 0;
}

const sInt kMaxDelay = 2000;

}  // namespace

// ---- session base ----

sNetSession::sNetSession(sNetSharedData* shared) {
  Listener = new sNetListener;
  SharedData = shared;
  if (SharedData) SharedData->AddRef();
  SetAddressText(u"127.0.0.1");
  Elapsed();
  LastReceived = Elapsed();
  Current = NewEmptyJob();
}

sNetSession::~sNetSession() {
  Queue.Clear();
  SafeRelease(Current);
  SafeRelease(SharedData);
  delete Listener;
}

sU32 sNetSession::Elapsed() {
  sU32 now = sGetTime();
  if (!ClockStarted) {
    ClockStarted = true;
    ClockStart = now;
  }
  return now - ClockStart;
}

void sNetSession::SetListener(sNetListener* listener) {
  delete Listener;
  Listener = listener ? listener : new sNetListener;
}

void sNetSession::SetAddressText(const sChar16* text) { sWStrCopy(AddressText, text, sNET_ADDRESS_TEXT); }

void sNetSession::QueueJob(sNetJob* job) {
  if (!job->Append) {
    for (sInt i = 0; i < Queue.Count(); i++) {
      const sNetJob* q = Queue.At(i);
      if (q->Kind == job->Kind && q->Index == job->Index) return;
    }
  }
  Queue.PushBack(job);
}

void sNetSession::Update() {
  if (Queue.Count() > 0) {
    sNetJob* next = Queue.At(0);
    next->AddRef();
    Queue.RemoveAll(next);
    Current->CopyFrom(*next);
    next->Release();
  } else {
    Current->Kind = sNJ_NONE;
  }
  Current->Id = Id;
  Current->Time = Elapsed();
}

sInt sNetSession::TouchData(sNetPacketData*) { return 0; }

void sNetSession::SendLeave() {
  Queue.Clear();
  sNetJob* leave = new sNetJob(Elapsed(), sNJ_LEAVE, 0, Id, 0, 0);
  QueueJob(leave);
  leave->Release();
}

sBool sNetSession::SendJob(sNetSocket* socket, const sNetJob* job, const sNetAddress* address) {
  sInt size = job->GetPacketSize();
  sVERIFY(size < sNET_DATAGRAM_MAX);
  if (!socket) return false;
  if (address) socket->SetDestination(*address);
  sU8 buffer[sNET_DATAGRAM_MAX];
  sU8* cursor = buffer;
  job->WritePacket(cursor);
  return socket->SendTo(buffer, size);
}

void sNetSession::SlowDown() {
  ResendDelay *= 4;
  if (ResendDelay > kMaxDelay) ResendDelay = kMaxDelay;
  // Capped, so that a stream of stale or echoed jobs cannot push the delay beyond the resend limit.
  if (MinDelay < kMaxDelay) MinDelay += 10;
}

sBool sNetSession::CheckJob(const sNetJob& job) {
  switch (job.Kind) {
    case sNJ_JOINED:
      if (sInt(job.DataWord(0)) < 0) {
        sNetLogDrop("NETWORK: joined job with invalid id %d dropped\n", sInt(job.DataWord(0)));
        return false;
      }
      return true;
    case sNJ_UPDATE: {
      sInt count = SharedData ? SharedData->Buffers.Count() : 0;
      if (job.Index < 0 || job.Index >= count) {
        sNetLogDrop("NETWORK: update of buffer %d dropped (%d buffers)\n", job.Index, count);
        return false;
      }
      sU32 size = job.DataWord(1);
      if ((size & 3) != 0 || size > sU32(sNET_JOB_DATA - 8)) {
        sNetLogDrop("NETWORK: update of buffer %d with bad size %d dropped\n", job.Index, sInt(size));
        return false;
      }
      if (!SharedData->AcceptUpdate(job.Index, job.Data, sNET_JOB_DATA)) {
        sNetLogDrop("NETWORK: update of buffer %d with values out of range dropped\n", job.Index);
        return false;
      }
      return true;
    }
    default:
      return true;
  }
}

sBool sNetSession::ProcessJob(sNetJob* job, sNetSocket* socket, sBool answer) {
  if (job->Request) {  // an old echo of one of our own requests
    SlowDown();
    return true;
  }
  if (!CheckJob(*job)) return false;
  switch (job->Kind) {
    case sNJ_JOINED:
      Id = sInt(job->DataWord(0));
      Current->Id = Id;
      sStrToWStr(AddressText, sNetAddressText(job->Sender), sNET_ADDRESS_TEXT);
      if (answer) Listener->OnJoined(this);
      break;
    case sNJ_LEAVE:
      State = (job->Id < 0 && job->Id != -2) ? 5 : 3;
      break;
    case sNJ_UPDATE: {
      const sU8* cursor = job->Data;
      SharedData->Buffers.At(job->Index)->ReadPacket(cursor, sNET_JOB_DATA, nullptr);
      break;
    }
    default:
      break;
  }
  Listener->OnJob(job, this);
  if (answer) SendJob(socket, job, &job->Sender);
  return true;
}

// ---- the host's session for one client ----

sNetClientSession::sNetClientSession(sNetSharedData* shared, sNetSharedData* prototype) : sNetSession(shared) {
  Prototype = prototype;
  if (Prototype) Prototype->AddRef();
}

sNetClientSession::~sNetClientSession() {
  Incoming.Clear();
  SafeRelease(Prototype);
}

void sNetClientSession::ResetState() {
  Incoming.Clear();
  if (Prototype) {
    sNetSharedData* fresh = Prototype->Create();
    SafeRelease(SharedData);
    SharedData = fresh;
  }
  LastReceived = Elapsed();
  Queue.Clear();
  SafeRelease(Current);
  Current = NewEmptyJob();
  State = 0;
  LastHandled = 0;
  Connected = false;
}

void sNetClientSession::HandleIncoming(sNetSocket* socket) {
  // A leave ends the session whatever else came with it. Otherwise, while a job is in flight the oldest plain
  // job is the likely acknowledgement; else the oldest request. Older duplicates are dropped.
  sNetJob* chosen = nullptr;
  for (sInt i = 0; i < Incoming.Count() && !chosen; i++)
    if (Incoming.At(i)->Kind == sNJ_LEAVE) chosen = Incoming.At(i);
  if (!chosen && Current->Kind != sNJ_NONE) {
    for (sInt i = 0; i < Incoming.Count() && !chosen; i++)
      if (!Incoming.At(i)->Request) chosen = Incoming.At(i);
  }
  for (sInt i = 0; i < Incoming.Count() && !chosen; i++)
    if (Incoming.At(i)->Request) chosen = Incoming.At(i);
  if (chosen) {
    chosen->AddRef();
    Incoming.Clear();
    HandleRequest(chosen, socket);
    chosen->Release();
  }
  Incoming.Clear();
}

void sNetClientSession::HandleRequest(sNetJob* job, sNetSocket* socket) {
  LastReceived = Elapsed();
  if (Current->Kind != sNJ_NONE && SameJob(*job, *Current)) {  // the client's acknowledgement
    SafeRelease(Current);
    Current = NewEmptyJob();
    return;
  }
  if (job->Kind == sNJ_LEAVE) {  // the client's last word counts whatever is in flight or came before it
    if (job->Time > LastHandled) LastHandled = job->Time;
    SendRequest(job, socket);
    return;
  }
  if (Current->Kind != sNJ_NONE) {
    if (job->Request) {
      Current->Time = Elapsed();
      SendJob(socket, Current, &job->Sender);
    }
    return;
  }
  // Nothing in flight. A job without the request flag is then a late or doubled acknowledgement: its time
  // comes from our own clock, so it must not move the last handled time.
  if (!job->Request) return;
  if (job->Time <= LastHandled) return;
  LastHandled = job->Time;
  Update();
  if (Current->Kind != sNJ_NONE) {
    Current->Sender = job->Sender;
    SendJob(socket, Current, &job->Sender);
    ProcessJob(Current, socket, false);
  } else {
    SendRequest(job, socket);
  }
}

void sNetClientSession::SendRequest(sNetJob* job, sNetSocket* socket) {
  // The game hears only of sessions that connected; a reserved session that is left just goes back.
  if (!Connected) {
    if (job->Kind == sNJ_LEAVE) State = 4;
    else if (job->Request) SendJob(socket, job, &job->Sender);
    return;
  }
  if (job->Request) {
    // The listener sees the peer id of this session, whatever the packet claims.
    sNetJob* seen = new sNetJob;
    seen->CopyFrom(*job);
    seen->Id = Id;
    Listener->OnRequest(seen, this);
    seen->Release();
  }
  if (job->Kind != sNJ_LEAVE) {
    if (job->Request) SendJob(socket, job, &job->Sender);
  } else {
    Listener->OnDisconnect(this);
    State = 4;
  }
}

// ---- host ----

sNetHost::sNetHost(sNetSharedData* shared) : sNetSession(shared) {
  ListenSocket = new sNetListenSocket;
  if (!ListenSocket->Bind(sNetGetSettings().GamePort))
    sLog("NETWORK: cannot bind port %d\n", sNetGetSettings().GamePort);
  ResetLists(0);
  AnnounceFlag = 0;
}

sNetHost::~sNetHost() {
  SafeRelease(ServerSocket);
  SafeRelease(ListenSocket);
  Active.Clear();
  Reserved.Clear();
  Free.Clear();
  All.Clear();
}

sNetClientSession* sNetHost::CreateClientSession(sNetSharedData* shared, sNetSharedData* prototype) {
  return new sNetClientSession(shared, prototype);
}

void sNetHost::ResetLists(sInt count) {
  Active.Clear();
  Reserved.Clear();
  Free.Clear();
  All.Clear();
  for (sInt i = 0; i < count; i++) {
    sNetSharedData* fresh = SharedData->Create();
    sNetClientSession* s = CreateClientSession(fresh, SharedData);
    fresh->Release();
    All.PushBack(s);
    s->Id = All.IndexOf(s);
    Free.PushBack(s);
    s->Release();
  }
}

sInt sNetHost::TouchData(sNetPacketData* buffer) {
  sInt index = SharedData->Buffers.IndexOf(buffer);
  if (index < 0) return -1;
  buffer->Stamp = Elapsed();
  return index;
}

void sNetHost::DisconnectAll() {
  for (sInt i = 0; i < Active.Count(); i++) Active.At(i)->SendLeave();
}

sU32 sNetHost::GetPacketsReceived() { return ListenSocket->PacketsReceived; }
sU32 sNetHost::GetPacketsSent() { return ListenSocket->PacketsSent; }

void sNetHost::LogCounts() {
  sNetLogDrop("%d active: %d  reserved: %d free: %d\n", sNetPollCounter, Active.Count(), Reserved.Count(), Free.Count());
}

void sNetHost::Move(sNetClientSession* s, sNetList<sNetClientSession>& from, sNetList<sNetClientSession>& to) {
  to.PushBack(s);
  from.RemoveAll(s);
}

sNetClientSession* sNetHost::FindSession(const sNetJob& job) {
  for (sInt i = 0; i < Reserved.Count(); i++) {
    sNetClientSession* s = Reserved.At(i);
    // Until the client has acknowledged its joined job it may still ask with id -2, or already with its id:
    // both belong to its session, which then sends the joined job again.
    if (sNetSameAddress(s->ClientAddress, job.Sender) && (job.Id == -2 || job.Id == s->Id)) return s;
  }
  for (sInt i = 0; i < Active.Count(); i++) {
    sNetClientSession* s = Active.At(i);
    if (s->Id == job.Id && sNetSameAddress(s->ClientAddress, job.Sender)) return s;
  }
  return nullptr;
}

void sNetHost::HandleDatagram(sNetJob* job) {
  if (job->Kind == sNJ_SEARCH) {
    sNetJob* entry = Listener->MakeHeaderJob(this, 0);
    if (entry) {
      SendJob(ListenSocket, entry, &job->Sender);
      entry->Release();
    }
    return;
  }
  if (sNetClientSession* s = FindSession(*job)) {
    s->Incoming.PushBack(job);
    return;
  }
  sBool logged = false;
  for (sInt i = 0; i < Active.Count(); i++) {
    if (sNetSameAddress(Active.At(i)->ClientAddress, job->Sender) && job->Id == -2) {
      // A late join request of a client that has its id already.
      return;
    }
    if (Active.At(i)->Id == job->Id && !sNetSameAddress(Active.At(i)->ClientAddress, job->Sender)) {
      sNetLogDrop("NETWORK: job for client %d from another address (%s) dropped\n", job->Id,
                  sNetAddressText(job->Sender));
      logged = true;
    }
  }
  // A stranger is sent away only when it asks for something: answering its leaves (or acknowledgements)
  // would start an endless exchange with another host, and a leave from a stranger ends nothing.
  if (job->Kind == sNJ_LEAVE || !job->Request) {
    if (!logged)
      sNetLogDrop("NETWORK: job %d from %s (no session) dropped\n", sInt(job->Kind), sNetAddressText(job->Sender));
    return;
  }
  if (Free.Count() == 0 || job->Id != -2) {
    sNetJob leave(Elapsed(), sNJ_LEAVE, 0, Id, 0, 0);
    SendJob(ListenSocket, &leave, &job->Sender);
    return;
  }
  sNetClientSession* s = Free.At(0);
  for (sInt i = 1; i < Free.Count(); i++)
    if (Free.At(i)->Id < s->Id) s = Free.At(i);
  Move(s, Free, Reserved);
  s->ClientAddress = job->Sender;
  sNetLogDrop("**** NEU %d reserviert (%d)\n", s->Id, sInt(job->Kind));
  LogCounts();
  sNetJob* joined = new sNetJob(0, sNJ_JOINED, 0, s->Id, 0, 0);
  joined->SetDataWord(0, sU32(s->Id));
  s->QueueJob(joined);
  joined->Release();
  s->Incoming.PushBack(job);
}

void sNetHost::Poll() {
  sNetPollCounter++;
  if (AnnounceFlag) Announce();

  ListenSocket->Receive();
  sNetDatagram d;
  while (ListenSocket->NextPacket(&d)) {
    sNetJob* job = new sNetJob;
    if (sNetTakeJob(d, job)) HandleDatagram(job);
    job->Release();
  }

  for (sInt i = 0; i < Active.Count(); i++) Active.At(i)->HandleIncoming(ListenSocket);
  for (sInt i = 0; i < Reserved.Count(); i++) Reserved.At(i)->HandleIncoming(ListenSocket);

  for (sInt i = 0; i < Active.Count();) {
    sNetClientSession* s = Active.At(i);
    if (s->State != 0 || sInt(s->Elapsed() - s->LastReceived) > sNET_TIMEOUT) {
      s->AddRef();
      Listener->OnDisconnect(s);
      s->ResetState();
      Move(s, Active, Free);
      sNetLogDrop("%d wieder im freien Pool (aus active)\n", s->Id);
      LogCounts();
      s->Release();
    } else {
      i++;
    }
  }

  for (sInt i = 0; i < Reserved.Count();) {
    sNetClientSession* s = Reserved.At(i);
    s->AddRef();
    if (s->State != 0 || sInt(s->Elapsed() - s->LastReceived) > sNET_TIMEOUT) {  // left, or silent
      s->ResetState();
      Move(s, Reserved, Free);
      sNetLogDrop("%d wieder im freien Pool (aus reserved)\n", s->Id);
      LogCounts();
    } else if (s->Current->Kind == sNJ_NONE && s->Queue.Count() == 0) {  // the joined job was acknowledged
      s->ResetState();
      Move(s, Reserved, Active);
      s->Connected = true;
      Listener->OnConnect(s);
      sNetLogDrop("%d aktiv.\n", s->Id);
      LogCounts();
    } else {
      i++;
    }
    s->Release();
  }

  SyncClients();
}

void sNetHost::SyncClients() {
  sU8 wire[sNET_DATAGRAM_MAX];
  for (sInt c = 0; c < Active.Count(); c++) {
    sNetClientSession* s = Active.At(c);
    for (sInt i = 0; i < SharedData->Buffers.Count(); i++) {
      const sNetPacketData* mine = SharedData->Buffers.At(i);
      sInt size = mine->GetPacketSize();
      sVERIFY(size < 1020);
      if (!s->SharedData || i >= s->SharedData->Buffers.Count()) break;
      sU8* w = wire;
      mine->WritePacket(w);
      const sU8* r = wire;
      sU8 equal = 1;
      s->SharedData->Buffers.At(i)->ReadPacket(r, size, &equal);
      if (equal) continue;
      sVERIFY(size <= sNET_JOB_DATA);
      sNetJob* update = new sNetJob(0, sNJ_UPDATE, i, s->Id, 0, 0);
      sMemCopy(update->Data, wire, size);
      s->QueueJob(update);
      update->Release();
    }
  }
}

// ---- the joining client ----

sNetRemoteClient::sNetRemoteClient(sNetSharedData* shared) : sNetSession(shared) {
  LastSendTime = 0;
  LastSentWasPoll = 0;
  IdleTime = Elapsed();
  PeerSocket = new sNetPeerSocket;
  Connect();
}

sNetRemoteClient::~sNetRemoteClient() {
  sNetJob leave(Elapsed(), sNJ_LEAVE, 0, Id, 1, 0);
  SendJob(PeerSocket, &leave, nullptr);
  Spare.Clear();
  SafeRelease(PeerSocket);
}

sBool sNetRemoteClient::Connect() { return PeerSocket->Resolve(AddressText, sNetGetSettings().GamePort); }

sU32 sNetRemoteClient::GetPacketsReceived() { return PeerSocket->PacketsReceived; }
sU32 sNetRemoteClient::GetPacketsSent() { return PeerSocket->PacketsSent; }

void sNetRemoteClient::Update() {
  sNetSession::Update();
  if (Current->Kind == sNJ_NONE) {
    Current->Kind = sNJ_POLL;
    Current->Request = 1;
    Current->Index = 0;
    sMemSet(Current->Data, 0, sNET_JOB_DATA);
  }
}

void sNetRemoteClient::Heard(sU32 now) {
  sS64 gap = sS64(now - LastReceived) - ResendDelay;
  MeasuredGap = gap < 1 ? 1 : (gap > sNET_TIMEOUT ? sNET_TIMEOUT : sInt(gap));
  LastReceived = now;
}

void sNetRemoteClient::HandleJob(sNetJob* job) {
  // Only an acknowledgement or a new job counts as hearing from the host: stale jobs (a host that restarted
  // on the same port, or old echoes) must not keep a dead connection alive.
  sU32 now = Elapsed();
  if (Current->Kind == sNJ_NONE) return;
  if (SameJob(*job, *Current)) {
    Heard(now);
    Acknowledged = 1;
    Update();
    return;
  }
  if (job->Request) {
    // An old echo of one of our own requests: its time is ours, not the host's.
    SlowDown();
    return;
  }
  if (job->Time <= LastHandled) {
    LastSendTime = now;
    SlowDown();
    return;
  }
  if (!CheckJob(*job)) return;
  Heard(now);
  LastHandled = job->Time;
  ProcessJob(job, PeerSocket, true);
  ReceivedJob = 1;
}

sBool sNetRemoteClient::FromHost(const sNetAddress& from) {
  if (!PeerSocket->DestinationValid) return false;
  if (sNetSameAddress(from, PeerSocket->Destination)) return true;
  // Aimed at a broadcast address, the client takes the first host that answers on the game port; once it
  // has joined, its acknowledgement has made that host the destination.
  if (Id >= 0 || from.Port != PeerSocket->Destination.Port) return false;
  sChar text[64];
  sWStrToStr(text, sNetGetSettings().Broadcast, 64);
  sU32 broadcast = 0;
  return PeerSocket->Destination.Addr == 0xFFFFFFFFu ||
         (sNetParseDotted(text, &broadcast) && PeerSocket->Destination.Addr == broadcast);
}

void sNetRemoteClient::Poll() {
  Acknowledged = 0;
  ReceivedJob = 0;
  PeerSocket->Receive();
  sNetDatagram d;
  while (PeerSocket->NextPacket(&d)) {
    if (!FromHost(d.From)) {
      sNetLogDrop("NETWORK: datagram from %s (not the host) dropped\n", sNetAddressText(d.From));
      continue;
    }
    sNetJob* job = new sNetJob;
    if (sNetTakeJob(d, job)) HandleJob(job);
    job->Release();
  }

  if (3 * MeasuredGap > ResendDelay && MeasuredGap > 100) ResendDelay += 100;
  else ResendDelay -= 10;
  if (ResendDelay > kMaxDelay) ResendDelay = kMaxDelay;
  if (ResendDelay < MinDelay) ResendDelay = MinDelay;

  sU32 now = Elapsed();
  if (Acknowledged || Queue.Count() == 0) {
    if (--AdaptCounter < 0) {
      AdaptCounter = 100;
      if (MinDelay > 100) MinDelay--;
    }
    IdleTime = now;
  }

  if (!ReceivedJob && (sInt(now - LastSendTime) > ResendDelay || (Acknowledged && !LastSentWasPoll))) {
    if (Current->Kind != sNJ_NONE) Current->Time = Elapsed();
    else Update();
    LastSentWasPoll = Current->Kind == sNJ_POLL;
    SendJob(PeerSocket, Current, nullptr);
    LastSendTime = now;
  }

  if (sInt(now - LastReceived) > sNET_TIMEOUT) State = Id < 0 ? 1 : 2;
}
