// Several agents on their own threads work on a display data set and on
// "NETWORK_CONFIG" under the data sets' locks while the owners drain them:
// commands go in, come back as answers to their issuers, and contents are
// copied and used in place. At the end every command has come back to its
// issuer exactly once, nothing is left queued, and every lock is free. The
// operations are drawn from seeded generators, so a failing run repeats.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "core/records/datasets/QVDS_DisplayOutput.h"
#include "core/records/datasets/QVDS_Network.h"
#include "core/records/datasets/tests/QVDataSetTableSupport.h"
#include "core/runtime/agents/QVCoreServices.h"
#include "core/runtime/agents/QVEntityRegistry.h"

namespace {

constexpr int kClients = 4;
constexpr int kCommandsPerClient = 150;
constexpr uint32_t kSeed = 20261218;
constexpr uint32_t kLockWaitMs = 30'000;

class DataSetStressTest : public QVDataSetTableTest {
 protected:
  // Takes the agent's queued requests; the number of rings among them.
  static int TakeRings(CQVAgent* agent) {
    int rings = 0;
    int32_t code = 0;
    void* pointer = nullptr;
    while (agent->PopRequest(&code, &pointer, nullptr) == 1) rings += code == 91 ? 1 : 0;
    return rings;
  }
};

// A hold on a data set for an agent, ended with change flags when the
// holder wrote.
class Hold {
 public:
  Hold(CQVDataSet& ds, CQVAgent* agent, bool exclusive) : ds_(ds), agent_(agent) {
    held_ = ds.Lock(agent, exclusive ? 1 : 0, kLockWaitMs) == 1;
  }
  ~Hold() {
    if (held_) ds_.UnlockChanged(agent_, nullptr, changed ? 1 : 0, 0, 0);
  }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  bool Held() const { return held_; }
  bool changed = false;

 private:
  CQVDataSet& ds_;
  CQVAgent* agent_;
  bool held_ = false;
};

TEST_F(DataSetStressTest, AgentsAndOwnersShareTheNetworkQueuesAndADisplay) {
  auto controller = Agent("Controller");
  auto display = Agent("Display");
  std::vector<CQVEntityRef<QVTestActiveAgent>> clients;
  int32_t e = 0;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(Agent(("Client" + std::to_string(i)).c_str()));
    ASSERT_EQ(QVEntityRegistry(QVTestCore())->Register(clients.back().Get(), &e, 1000), 1) << e;
  }
  auto net = Create<CQVDS_NetworkConfig, CQVDataSetCreateParam>(kQVNetworkConfigDataSetName,
                                         [&](CQVDataSetCreateParam& p) { p.pOwner = controller.Get(); });
  auto dx = Create<CQVDS_DxDisplay, CQVDataSetCreateParam>("Display", [&](CQVDataSetCreateParam& p) { p.pOwner = display.Get(); });
  ASSERT_EQ(net->Open(&e), 1);
  ASSERT_EQ(dx->Open(&e), 1);

  std::atomic<int> answered{0};
  std::atomic<int> failures{0};
  std::atomic<bool> clientsDone{false};
  constexpr int kTotal = kClients * kCommandsPerClient;
  std::vector<std::vector<int32_t>> received(kClients);
  std::vector<int> clientRings(kClients, 0);

  auto client = [&](int index) {
    CQVAgent* self = clients[index].Get();
    std::mt19937 rng(kSeed + static_cast<uint32_t>(index));
    int sent = 0;
    while (sent < kCommandsPerClient || static_cast<int>(received[index].size()) < kCommandsPerClient) {
      switch (rng() % 6) {
        case 0:
        case 1: {
          if (sent == kCommandsPerClient) break;
          auto* node = new SQVNetCommand;
          node->pIssuer = self;
          node->tIssuer = kQVNetIssuerInput;
          node->callerValue = index * 100'000 + sent;
          node->payload.Extend(rng() % 32);
          Hold hold(*net, self, true);
          if (!hold.Held() || net->Write(kQVReqNetCommand, &node, self) != 1 || node != nullptr) {
            ++failures;
            delete node;
            break;
          }
          hold.changed = true;
          ++sent;
          break;
        }
        case 2: {
          // Answers, under a shared or an exclusive hold.
          Hold hold(*net, self, rng() % 2 == 0);
          if (!hold.Held()) {
            ++failures;
            break;
          }
          SQVNetCommand* node = nullptr;
          while (net->Read(kQVReqNetAnswer, &node, self) == 1) {
            if (node->pIssuer != self) ++failures;
            received[index].push_back(node->callerValue);
            delete node;
            node = nullptr;
          }
          break;
        }
        case 3: {
          SQVDisplayContent c;
          c.qAgentWord = rng();
          Hold hold(*dx, self, true);
          if (!hold.Held() || dx->Write(kQVReqDisplayContent, &c, self) != 1) {
            ++failures;
            break;
          }
          hold.changed = true;
          break;
        }
        case 4: {
          // A copy and a look in place under a shared hold.
          Hold hold(*dx, self, false);
          SQVDisplayContent c;
          void* at = nullptr;
          if (!hold.Held() || dx->Read(kQVReqDisplayContent, &c, self) != 1 ||
              dx->Read(kQVReqDisplayContentPtr, &at, self) != 1 || at == nullptr) {
            ++failures;
            break;
          }
          if (static_cast<SQVDisplayContent*>(at)->fScale != 1.0f) ++failures;
          break;
        }
        case 5: {
          // Used in place: the pointer read that counts as a change, then a
          // write into the record under the exclusive hold.
          Hold hold(*dx, self, true);
          void* at = nullptr;
          if (!hold.Held() || dx->Read(kQVReqDisplayContentUse, &at, self) != 1 || at == nullptr) {
            ++failures;
            break;
          }
          static_cast<SQVDisplayContent*>(at)->iAgentWord += 1;
          hold.changed = true;
          break;
        }
      }
      clientRings[index] += TakeRings(self);
      std::this_thread::yield();
    }
  };

  // The controller takes commands one by one or all at once and hands each
  // back to its issuer as an answer.
  int controllerRings = 0;
  auto owner = [&] {
    CQVAgent* self = controller.Get();
    std::mt19937 rng(kSeed);
    while (answered.load() < kTotal) {
      controllerRings += TakeRings(self);
      Hold hold(*net, self, true);
      if (!hold.Held()) {
        ++failures;
        continue;
      }
      SQVNetCommandList taken;
      if (rng() % 2 == 0) {
        SQVNetCommand* node = nullptr;
        while (net->Read(kQVReqNetCommand, &node, self) == 1) {
          taken.PushBack(node);
          node = nullptr;
        }
      } else if (net->Read(kQVReqNetCommandsTaken, &taken, self) != 1) {
        ++failures;
      }
      while (taken.first != nullptr) {
        SQVNetCommand* node = taken.Unlink(taken.first);
        node->result = 1;
        if (net->Write(kQVReqNetAnswer, &node, self) != 1 || node != nullptr) {
          ++failures;
          delete node;
          continue;
        }
        ++answered;
        hold.changed = true;
      }
      std::this_thread::yield();
    }
  };

  // The display's owner renders: it reads the content and clears the bits.
  auto renderer = [&] {
    CQVAgent* self = display.Get();
    while (!clientsDone.load()) {
      {
        Hold hold(*dx, self, true);
        SQVDisplayContent c;
        void* at = nullptr;
        if (!hold.Held() || dx->Read(kQVReqDisplayContent, &c, self) != 1 ||
            dx->Read(kQVReqDisplayContentUse, &at, self) != 1) {
          ++failures;
        }
      }
      TakeRings(self);
      std::this_thread::yield();
    }
  };

  std::thread ownerThread(owner);
  std::thread rendererThread(renderer);
  std::vector<std::thread> clientThreads;
  for (int i = 0; i < kClients; ++i) clientThreads.emplace_back(client, i);
  for (auto& t : clientThreads) t.join();
  clientsDone = true;
  ownerThread.join();
  rendererThread.join();

  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(answered.load(), kTotal);
  for (int i = 0; i < kClients; ++i) {
    std::vector<int32_t> got = received[i];
    std::sort(got.begin(), got.end());
    std::vector<int32_t> expected;
    for (int k = 0; k < kCommandsPerClient; ++k) expected.push_back(i * 100'000 + k);
    EXPECT_EQ(got, expected) << "client " << i << ": every answer exactly once";
    EXPECT_GT(clientRings[i], 0) << "client " << i << " was rung";
  }
  EXPECT_GT(controllerRings + TakeRings(controller.Get()), 0);
  EXPECT_TRUE(net->incoming.IsEmpty());
  EXPECT_TRUE(net->outgoing.IsEmpty());
  EXPECT_EQ(net->fChanged & (kQVNetChangedIncoming | kQVNetChangedOutgoing), 0u);
  // Every lock is free: each owner takes it exclusively at once.
  struct Owned {
    CQVDataSet* ds;
    CQVAgent* owner;
  };
  for (const Owned& o : {Owned{net.Get(), controller.Get()}, Owned{dx.Get(), display.Get()}}) {
    ASSERT_EQ(o.ds->Lock(o.owner, 1, 0), 1) << o.ds->name;
    EXPECT_EQ(o.ds->UnlockChanged(o.owner, nullptr, 0, 0, 0), 1);
  }
  EXPECT_EQ(net->Close(1000), 1);
  EXPECT_EQ(dx->Close(1000), 1);
}

}  // namespace
