// Shared helpers of the network tests: a settable clock, loopback-only settings, a small replicated data set,
// a recording listener and a lossy transport.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/net/network.hpp"
#include "compat/win32/clock.hpp"
#include "compat/winsock/winsock2.hpp"
#include "tests/support/broker_scope.hpp"

namespace net_test {

inline sU32 gNow = 1000;
inline DWORD TestClock() { return gNow; }

// A data set of buffers with fixed sizes, as the game's own data sets are.
class TestData : public sNetSharedData {
 public:
  explicit TestData(std::vector<sInt> sizes = {16, 24, 60}) : Sizes(std::move(sizes)) {
    for (sInt size : Sizes) {
      sNetPacketData* b = new sNetPacketData(0);
      b->SetSize(size);
      Buffers.PushBack(b);
      b->Release();
    }
  }
  sNetSharedData* Create() override { return new TestData(Sizes); }
  sNetPacketData* Buffer(sInt i) { return Buffers.At(i); }
  std::vector<sInt> Sizes;
};

inline bool SameBuffers(sNetSharedData* a, sNetSharedData* b) {
  if (a->Buffers.Count() != b->Buffers.Count()) return false;
  for (sInt i = 0; i < a->Buffers.Count(); i++) {
    const sNetPacketData* x = a->Buffers.At(i);
    const sNetPacketData* y = b->Buffers.At(i);
    if (x->Stamp != y->Stamp || x->Size != y->Size) return false;
    if (x->Size && !std::equal(x->Data, x->Data + x->Size, y->Data)) return false;
  }
  return true;
}

struct Event {
  std::string what;
  sU32 kind;
  sInt id;  // the job's id, or the session's id for session events
  sU32 word0;
};

// Records what the session layer tells the game.
class RecordingListener : public sNetListener {
 public:
  explicit RecordingListener(std::vector<Event>* log, sNetJob* header = nullptr) : Log(log), Header(header) {}
  void OnJob(sNetJob* job, sNetSession*) override { Log->push_back({"job", job->Kind, job->Id, job->DataWord(0)}); }
  void OnRequest(sNetJob* job, sNetSession* s) override {
    Log->push_back({"request", job->Kind, job->Id, job->DataWord(0)});
    SessionIds.push_back(s->Id);
  }
  void OnConnect(sNetSession* s) override { Log->push_back({"connect", 0, s->Id, 0}); }
  void OnJoined(sNetSession* s) override { Log->push_back({"joined", 0, s->Id, 0}); }
  void OnDisconnect(sNetSession* s) override { Log->push_back({"disconnect", 0, s->Id, 0}); }
  sNetJob* MakeHeaderJob(sNetSession*, sInt) override {
    if (!Header) return nullptr;
    sNetJob* j = new sNetJob;
    j->CopyFrom(*Header);
    return j;
  }
  std::vector<Event>* Log;
  sNetJob* Header;
  std::vector<sInt> SessionIds;
};

inline sInt Count(const std::vector<Event>& log, const std::string& what) {
  return sInt(std::count_if(log.begin(), log.end(), [&](const Event& e) { return e.what == what; }));
}

// Drops, duplicates and reorders datagrams with a fixed seed. Held datagrams go out in shuffled order on Pump.
class LossyTransport {
 public:
  LossyTransport(double drop, double duplicate, double hold, unsigned seed)
      : Drop(drop), Duplicate(duplicate), Hold(hold), Rng(seed) {
    lark_winsock::SetSendFilter(&Filter, this);
  }
  ~LossyTransport() { lark_winsock::SetSendFilter(nullptr, nullptr); }

  void Pump() {
    std::shuffle(Held.begin(), Held.end(), Rng);
    std::vector<Packet> out;
    out.swap(Held);
    for (const Packet& p : out) lark_winsock::RawSendTo(p.s, p.bytes.data(), int(p.bytes.size()), p.to);
  }

  int dropped = 0, duplicated = 0, held = 0;

 private:
  struct Packet {
    lark_winsock::SOCKET s;
    std::vector<char> bytes;
    lark_winsock::sockaddr_in to;
  };
  static bool Filter(void* user, lark_winsock::SOCKET s, const char* buf, int len,
                     const lark_winsock::sockaddr_in& to) {
    auto* self = static_cast<LossyTransport*>(user);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    if (u(self->Rng) < self->Drop) {
      self->dropped++;
      return true;
    }
    Packet p{s, std::vector<char>(buf, buf + len), to};
    if (u(self->Rng) < self->Duplicate) {
      self->duplicated++;
      self->Held.push_back(p);
    }
    if (u(self->Rng) < self->Hold) {
      self->held++;
      self->Held.push_back(p);
      return true;
    }
    return false;
  }
  double Drop, Duplicate, Hold;
  std::mt19937 Rng;
  std::vector<Packet> Held;
};

// Loopback only, a settable clock, ephemeral ports, a broker of its own; checks that nothing tried to leave the
// machine and that no network object outlives the test.
class NetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    broker_ = std::make_unique<lark_test::BrokerScope>();
    lark_winsock::SetLoopbackOnly(true);
    refusedBefore_ = lark_winsock::RefusedCount();
    gNow = 1000;
    previousClock_ = lark_win32::SetClock(TestClock);
    previousSettings_ = sNetGetSettings();
    sNetSettings s;
    s.GamePort = 0;  // the host binds an ephemeral port; tests aim the clients at it
    s.ServerPort = 9;
    sStrToWStr(s.Broadcast, "127.0.0.1", 64);
    sStrToWStr(s.ServerHost, "127.0.0.1", 128);
    sNetSetSettings(s);
  }
  void TearDown() override {
    lark_win32::SetClock(previousClock_);
    sNetSetSettings(previousSettings_);
    EXPECT_EQ(lark_winsock::RefusedCount(), refusedBefore_ + expectedRefusals_)
        << "a test tried to reach beyond the loopback";
    broker_.reset();
  }
  void ExpectRefusals(int n) { expectedRefusals_ += n; }
  static void SetGamePort(sInt port) {
    sNetSettings s = sNetGetSettings();
    s.GamePort = port;
    sNetSetSettings(s);
  }
  static void SetServer(sInt port) {
    sNetSettings s = sNetGetSettings();
    s.ServerPort = port;
    sNetSetSettings(s);
  }

 private:
  std::unique_ptr<lark_test::BrokerScope> broker_;
  int refusedBefore_ = 0;
  int expectedRefusals_ = 0;
  lark_win32::ClockFn previousClock_ = nullptr;
  sNetSettings previousSettings_;
};

// Sends raw bytes from a socket of its own; answers land in its received list.
inline void SendRaw(sNetSocket& from, const sNetJob& job, sInt port) {
  sNetAddress to;
  sNetSetAddress("127.0.0.1", port, &to);
  sNetSession::SendJob(&from, &job, &to);
}

}  // namespace net_test
