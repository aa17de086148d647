// The content board and the content cache: the board's requests with their
// observer notifications (request 83, counted in the observers' queues), the
// slots and their images, forgetting an agent, and the cache's requests
// carried out on behalf of the caller.

#include "core/records/datasets/QVDS_Content.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <set>
#include <thread>
#include <string>
#include <tuple>
#include <vector>

#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/datasets/tests/QVDataSetTableSupport.h"
#include "core/runtime/base/QVLogFile.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"

namespace {

using Board = CQVDS_ImgCntBoard;
using Cache = CQVDS_ContentCache;

struct CodeSet {
  std::set<uint32_t> read;
  std::set<uint32_t> write;
};

void ExpectAnswers(const SQVDataSetItemTable& items, const CodeSet& s) {
  ASSERT_TRUE(items.IsWellFormed());
  for (uint32_t code = 0; code <= kQVReqLast + 1; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(items.Find(code, kQVItemRead) != nullptr, s.read.count(code) == 1);
    EXPECT_EQ(items.Find(code, kQVItemWrite) != nullptr, s.write.count(code) == 1);
  }
}

// A gray image of w x h with n frames, frame i filled with fill + i.
void Gray(SQVImgBuffer& img, int32_t w, int32_t h, int32_t n, uint8_t fill) {
  SQVImgFormat f;
  ASSERT_EQ(f.Init(w, h, kQVImgGray, "posted", n, 0, 0, 0), 1);
  ASSERT_EQ(img.Create(&f, 1), 1);
  for (int32_t i = 0; i < n; ++i) {
    std::memset(img.GetFrame(i)->pData, fill + i, img.GetFrame(i)->qBytes);
  }
}

class QVDS_ContentTest : public QVDataSetTableTest {
 protected:
  void SetUp() override {
    QVDataSetTableTest::SetUp();
    obs1_ = Agent("Observer1");
    obs2_ = Agent("Observer2");
    producer_ = Agent("Producer");
  }

  template <class T>
  CQVEntityRef<T> Make(const char* name) {
    return Create<T>(name);
  }

  template <typename T>
  T* Keep(std::unique_ptr<T> p) {
    T* raw = p.get();
    kept_.push_back(std::shared_ptr<void>(std::move(p)));
    return raw;
  }

  SQVImgCntBoardRequest* Request(int32_t op, int32_t slot, CQVAgent* agent, std::initializer_list<int32_t> ids = {}) {
    auto* r = Keep(std::make_unique<SQVImgCntBoardRequest>());
    r->tOperation = op;
    r->iSlotId = slot;
    r->agent = agent;
    for (int32_t id : ids) EXPECT_NE(r->ids.Append(&id), nullptr);
    return r;
  }

  // A board request written directly (the data set only created, so no
  // lock is needed).
  int Board128(Board& ds, int32_t op, int32_t slot, CQVAgent* agent, std::initializer_list<int32_t> ids = {}) {
    return ds.Write(kQVReqBoardRequest, Request(op, slot, agent, ids), owner_.Get());
  }

  // The pointers of the requests 83 queued at the agent (the queue drained).
  static std::vector<void*> Taken83(CQVAgent* agent) {
    std::vector<void*> out;
    int32_t code = 0;
    void* pointer = nullptr;
    while (agent->PopRequest(&code, &pointer, nullptr) == 1) {
      if (code == static_cast<int32_t>(kQVAgentReqContentBoardChanged)) out.push_back(pointer);
    }
    return out;
  }
  static void* IdOf(const CQVDataSet& ds) { return reinterpret_cast<void*>(static_cast<intptr_t>(ds.id)); }

  // obs1 observes slot 5 and producer_ produces for it; mask cleared and
  // every queue drained.
  void Produced(Board& ds) {
    ASSERT_EQ(Board128(ds, kQVBoardObserve, 5, obs1_.Get()), 1);
    ASSERT_EQ(Board128(ds, kQVBoardOpenSlot, 5, producer_.Get()), 1);
    ds.fChanged = 0;
    Drain(obs1_.Get());
    Drain(obs2_.Get());
  }
  // The same with other_ as producer, so that the table's other caller posts.
  void ProducedByOther(Board& ds) {
    ASSERT_EQ(Board128(ds, kQVBoardObserve, 5, obs1_.Get(), {6}), 1);
    ASSERT_EQ(Board128(ds, kQVBoardObserve, 5, obs2_.Get()), 1);
    ASSERT_EQ(Board128(ds, kQVBoardOpenSlot, 5, other_.Get()), 1);
    ds.fChanged = 0;
    Drain(obs1_.Get());
    Drain(obs2_.Get());
  }

  CQVEntityRef<QVTestActiveAgent> obs1_;
  CQVEntityRef<QVTestActiveAgent> obs2_;
  CQVEntityRef<QVTestActiveAgent> producer_;
  std::deque<std::shared_ptr<void>> kept_;
};

TEST_F(QVDS_ContentTest, TablesAreWellFormedWithTheirTypeCodesAndCodes) {
  auto board = Make<Board>(kQVImgCntBoardDataSetName);
  auto cache = Make<Cache>(kQVContentCacheDataSetName);
  EXPECT_EQ(board->typeCode, kQVDSTypeImgCntBoard);
  EXPECT_EQ(cache->typeCode, kQVDSTypeContentCache);
  ExpectAnswers(board->Items(), {{kQVReqChangeMask, kQVReqBoardRequest, kQVReqBoardSlots},
                                 {kQVReqBoardImage, kQVReqChangeMask, kQVReqForgetAgent, kQVReqBoardRequest}});
  ExpectAnswers(cache->Items(), {{kQVReqChangeMask, kQVReqContentCacheRequest},
                                 {kQVReqChangeMask, kQVReqContentCacheRequest, kQVReqForgetAgent}});
  static_assert(kQVReqBoardImage == 40 && kQVReqBoardRequest == 128 && kQVReqBoardSlots == 130);
  static_assert(kQVReqContentCacheRequest == 150 && kQVAgentReqContentBoardChanged == 83);
  // A fresh board: the empty last request, no slots, no observers.
  EXPECT_EQ(board->lastRequest.tOperation, 4);
  EXPECT_EQ(board->lastRequest.iSlotId, -1);
  EXPECT_EQ(board->lastRequest.agent, nullptr);
  EXPECT_EQ(board->slots.count, 0u);
  EXPECT_TRUE(board->observers.nodes.IsEmpty());
}

TEST_F(QVDS_ContentTest, BoardAnswersItsTable) {
  using T = Board;
  std::vector<QVRequestRow<T>> rows = {
      // 40: posting an image.
      {.name = "40 posts into the writer's slot", .code = kQVReqBoardImage, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [this](T& ds) { ProducedByOther(ds); },
       .buffer = [this]() -> void* {
         auto* img = Keep(std::make_unique<SQVImgBuffer>());
         Gray(*img, 8, 4, 2, 0x30);
         return img;
       },
       .check = [this](T& ds) {
         ASSERT_EQ(ds.slots.count, 1u);
         const SQVImgBuffer& img = *ds.slots[0].image;
         EXPECT_EQ(img.fmt.Width, 8);
         EXPECT_EQ(img.fmt.Height, 4);
         EXPECT_EQ(img.fmt.tImage, kQVImgGray);
         EXPECT_STREQ(img.fmt.Name, "posted");
         ASSERT_EQ(img.frames.count, 2u);
         EXPECT_EQ(img.GetFrame(1)->pData[31], 0x31);
         // Each observer of the writer's slot is told once, with the board's
         // id; obs1's second slot has no producer and plays no part.
         EXPECT_EQ(Taken83(obs1_.Get()), std::vector<void*>{IdOf(ds)});
         EXPECT_EQ(Taken83(obs2_.Get()), std::vector<void*>{IdOf(ds)});
       }},
      {.name = "40 of the slot's own image", .code = kQVReqBoardImage, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [this](T& ds) {
         ProducedByOther(ds);
         ds.slots[0].tmPosted = 0;
         std::memset(ds.slots[0].image->GetFrame(0)->pData, 0x77, 16);
         kept_.push_back(std::shared_ptr<void>(ds.slots[0].image, [](void*) {}));
       },
       .buffer = [this] { return kept_.back().get(); },
       .check = [this](T& ds) {
         EXPECT_EQ(ds.slots[0].image->fmt.Width, 256);
         EXPECT_EQ(ds.slots[0].image->GetFrame(0)->pData[15], 0x77);
         EXPECT_EQ(Taken83(obs1_.Get()).size(), 1u);
         EXPECT_EQ(Taken83(obs2_.Get()).size(), 1u);
       }},
      {.name = "40 without a slot", .code = kQVReqBoardImage, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = 0, .mask = 0, .setup = [this](T& ds) { ProducedByOther(ds); },
       .buffer = [this] { return Keep(std::make_unique<SQVImgBuffer>()); }},
      {.name = "40 null", .code = kQVReqBoardImage, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 0, .mask = 0, .setup = [this](T& ds) { ProducedByOther(ds); }},
      // 117: the change mask.
      {.name = "117 read", .code = kQVReqChangeMask, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 1, .setup = [](T& ds) { ds.fChanged = 1; },
       .buffer = [this] { return Keep(std::make_unique<uint32_t>(0)); }},
      {.name = "117 owner write", .code = kQVReqChangeMask, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = 1, .mask = 0x10, .buffer = [this] { return Keep(std::make_unique<uint32_t>(0x10)); }},
      {.name = "117 other write", .code = kQVReqChangeMask, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 0, .mask = 0, .buffer = [this] { return Keep(std::make_unique<uint32_t>(0x10)); }},
      // 121: forgetting an agent.
      {.name = "121 forgets a producer", .code = kQVReqForgetAgent, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = 1, .mask = 0, .setup = [this](T& ds) { Produced(ds); },
       .buffer = [this] { return static_cast<void*>(producer_.Get()); },
       .check = [this](T& ds) {
         EXPECT_EQ(ds.slots.count, 0u);
         EXPECT_TRUE(ds.images.IsEmpty());
         const SQVCntObserverNode* node = ds.observers.FindSlot(5);
         ASSERT_NE(node, nullptr) << "obs1 still observes the slot";
         EXPECT_EQ(node->producer, nullptr);
         EXPECT_TRUE(Taken83(obs1_.Get()).empty());
       }},
      {.name = "121 forgets the agent of the last request", .code = kQVReqForgetAgent, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0x10,
       .setup = [this](T& ds) {
         ASSERT_EQ(Board128(ds, kQVBoardObserve, 5, obs1_.Get(), {7}), 1);
         ds.fChanged |= 0x10;
       },
       .buffer = [this] { return static_cast<void*>(obs1_.Get()); },
       .check = [](T& ds) {
         EXPECT_EQ(ds.lastRequest.tOperation, 4);
         EXPECT_EQ(ds.lastRequest.agent, nullptr);
         EXPECT_EQ(ds.lastRequest.ids.count, 0u);
         EXPECT_TRUE(ds.observers.nodes.IsEmpty()) << "nodes without observers or producer go";
       }},
      {.name = "121 keeps another agent's last request", .code = kQVReqForgetAgent, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 1,
       .setup = [this](T& ds) { ASSERT_EQ(Board128(ds, kQVBoardObserve, 5, obs1_.Get()), 1); },
       .buffer = [this] { return static_cast<void*>(obs2_.Get()); },
       .check = [this](T& ds) { EXPECT_EQ(ds.lastRequest.agent, obs1_.Get()); }},
      {.name = "121 by another agent", .code = kQVReqForgetAgent, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 0, .mask = 0, .setup = [this](T& ds) { Produced(ds); },
       .buffer = [this] { return static_cast<void*>(producer_.Get()); }},
      {.name = "121 null", .code = kQVReqForgetAgent, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = true, .result = 0, .mask = 0},
      // 128 write: board requests.
      {.name = "128 observe", .code = kQVReqBoardRequest, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 1, .buffer = [this] { return Request(0, 5, obs1_.Get(), {6, -2, 5}); },
       .check = [this](T& ds) {
         EXPECT_EQ(ds.lastRequest.tOperation, 0);
         EXPECT_EQ(ds.lastRequest.iSlotId, 5);
         EXPECT_EQ(ds.lastRequest.agent, obs1_.Get());
         ASSERT_EQ(ds.lastRequest.ids.count, 3u);
         EXPECT_EQ(ds.lastRequest.ids[1], -2);
         EXPECT_EQ(ds.observers.nodes.Count(), 2) << "slots 5 and 6; -2 skipped";
         ASSERT_NE(ds.observers.FindSlot(5), nullptr);
         EXPECT_EQ(ds.observers.FindSlot(5)->agents.count, 1u) << "listed once";
         EXPECT_TRUE(Taken83(obs1_.Get()).empty()) << "no producer, nothing due";
       }},
      {.name = "128 observe a produced slot", .code = kQVReqBoardRequest, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 1,
       .setup = [this](T& ds) { Produced(ds); }, .buffer = [this] { return Request(0, 5, obs2_.Get()); },
       .check = [this](T& ds) {
         EXPECT_EQ(Taken83(obs1_.Get()), std::vector<void*>{IdOf(ds)});
         EXPECT_EQ(Taken83(obs2_.Get()), std::vector<void*>{IdOf(ds)});
       }},
      {.name = "128 observe without any slot id", .code = kQVReqBoardRequest, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 0, .mask = 0,
       .buffer = [this] { return Request(0, -1, obs1_.Get(), {-3}); }},
      {.name = "128 open a slot", .code = kQVReqBoardRequest, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = 1, .mask = 1,
       .setup = [this](T& ds) {
         ASSERT_EQ(Board128(ds, kQVBoardObserve, 5, obs1_.Get()), 1);
         ds.fChanged = 0;
       },
       .buffer = [this] { return Request(1, 5, producer_.Get()); },
       .check = [this](T& ds) {
         ASSERT_EQ(ds.slots.count, 1u);
         EXPECT_EQ(ds.slots[0].iAgentId, producer_->id);
         EXPECT_EQ(ds.slots[0].iSlotId, 5);
         const SQVImgBuffer* img = ds.slots[0].image;
         ASSERT_NE(img, nullptr);
         EXPECT_EQ(img, &ds.images.first->buffer);
         EXPECT_EQ(img->fmt.Width, 256);
         EXPECT_EQ(img->fmt.Height, 256);
         EXPECT_EQ(img->fmt.tImage, 0u);
         EXPECT_EQ(img->frames.count, 1u);
         EXPECT_EQ(ds.observers.FindSlot(5)->producer, producer_.Get());
         EXPECT_EQ(ds.lastRequest.tOperation, 1);
       }},
      {.name = "128 open a slot nobody observes", .code = kQVReqBoardRequest, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 0, .mask = 0,
       .buffer = [this] { return Request(1, 5, producer_.Get()); }},
      {.name = "128 open slot -1", .code = kQVReqBoardRequest, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = 0, .mask = 0,
       .setup = [this](T& ds) { ASSERT_EQ(Board128(ds, kQVBoardObserve, -1, obs1_.Get(), {0}), 1); },
       .buffer = [this] { return Request(1, -1, producer_.Get()); }},
      {.name = "128 open a slot that has a producer", .code = kQVReqBoardRequest, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 0, .mask = 0,
       .setup = [this](T& ds) { Produced(ds); }, .buffer = [this] { return Request(1, 5, other_.Get()); }},
      {.name = "128 a second slot for a producer", .code = kQVReqBoardRequest, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 0, .mask = 0,
       .setup = [this](T& ds) {
         Produced(ds);
         ASSERT_EQ(Board128(ds, kQVBoardObserve, 6, obs1_.Get()), 1);
         ds.fChanged = 0;
       },
       .buffer = [this] { return Request(1, 6, producer_.Get()); }},
      {.name = "128 stop observing", .code = kQVReqBoardRequest, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 1,
       .setup = [this](T& ds) {
         Produced(ds);
         ASSERT_EQ(Board128(ds, kQVBoardObserve, 6, obs1_.Get()), 1);
         ds.fChanged = 0;
       },
       .buffer = [this] { return Request(2, -1, obs1_.Get()); },
       .check = [this](T& ds) {
         EXPECT_EQ(ds.observers.nodes.Count(), 1) << "slot 6 went; slot 5 keeps its producer";
         EXPECT_EQ(ds.observers.FindSlot(5)->agents.count, 0u);
         EXPECT_EQ(ds.observers.FindSlot(5)->producer, producer_.Get());
         EXPECT_EQ(ds.slots.count, 1u);
       }},
      {.name = "128 close the slot", .code = kQVReqBoardRequest, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 1, .setup = [this](T& ds) { Produced(ds); },
       .buffer = [this] { return Request(3, 5, producer_.Get()); },
       .check = [this](T& ds) {
         EXPECT_EQ(Taken83(obs1_.Get()), std::vector<void*>{IdOf(ds)});
         EXPECT_EQ(ds.slots.count, 0u);
         EXPECT_TRUE(ds.images.IsEmpty());
         ASSERT_NE(ds.observers.FindSlot(5), nullptr);
         EXPECT_EQ(ds.observers.FindSlot(5)->producer, nullptr);
       }},
      {.name = "128 close without a slot", .code = kQVReqBoardRequest, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 0, .mask = 0,
       .setup = [this](T& ds) { Produced(ds); }, .buffer = [this] { return Request(3, 5, obs1_.Get()); }},
      {.name = "128 operation 4", .code = kQVReqBoardRequest, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 0, .mask = 0, .buffer = [this] { return Request(4, 5, obs1_.Get()); }},
      {.name = "128 operation -1", .code = kQVReqBoardRequest, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 0, .mask = 0, .buffer = [this] { return Request(-1, 5, obs1_.Get()); }},
      {.name = "128 without an agent", .code = kQVReqBoardRequest, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = -1, .mask = 0, .buffer = [this] { return Request(0, 5, nullptr); }},
      {.name = "128 null", .code = kQVReqBoardRequest, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 0, .mask = 0},
      // 128 read, 130 read.
      {.name = "128 read copies the last request and clears 0x1", .code = kQVReqBoardRequest, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0x10,
       .setup = [this](T& ds) {
         ASSERT_EQ(Board128(ds, kQVBoardObserve, 5, obs1_.Get(), {8, 9}), 1);
         ds.fChanged |= 0x10;
       },
       .buffer = [this] { return Request(4, -1, nullptr, {1, 2, 3, 4}); },
       .check = [this](T&) {
         const auto* out = static_cast<SQVImgCntBoardRequest*>(kept_.back().get());
         EXPECT_EQ(out->tOperation, 0);
         EXPECT_EQ(out->iSlotId, 5);
         EXPECT_EQ(out->agent, obs1_.Get());
         ASSERT_EQ(out->ids.count, 2u);
         EXPECT_EQ(out->ids[1], 9);
       }},
      {.name = "130 read copies the slots", .code = kQVReqBoardSlots, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .setup = [this](T& ds) { Produced(ds); },
       .buffer = [this] { return Keep(std::make_unique<CQVArrayT<SQVImgCntSlot>>()); },
       .check = [this](T& ds) {
         const auto* out = static_cast<CQVArrayT<SQVImgCntSlot>*>(kept_.back().get());
         ASSERT_EQ(out->count, 1u);
         EXPECT_EQ((*out)[0].iAgentId, producer_->id);
         EXPECT_EQ((*out)[0].iSlotId, 5);
         EXPECT_EQ((*out)[0].image, ds.slots[0].image);
       }},
      {.name = "130 into an array of another element size", .code = kQVReqBoardSlots, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 0, .mask = 0,
       .setup = [this](T& ds) { Produced(ds); },
       .buffer = [this] { return Keep(std::make_unique<CQVArrayT<int32_t>>()); }},
  };
  RunTable<T>(rows, [this](const char* name) { return Make<T>(name); });
}

// A refused open leaves the board as it was but empties the last request.
TEST_F(QVDS_ContentTest, ASecondOpenBySlotHolderAnswersZeroAndEmptiesTheLastRequest) {
  auto ds = Make<Board>(kQVImgCntBoardDataSetName);
  Produced(*ds);
  ASSERT_EQ(Board128(*ds, kQVBoardObserve, 6, obs1_.Get(), {11}), 1);
  ASSERT_EQ(ds->fChanged, 1u);
  ASSERT_EQ(ds->lastRequest.ids.count, 1u);

  EXPECT_EQ(Board128(*ds, kQVBoardOpenSlot, 6, producer_.Get()), 0);
  EXPECT_EQ(ds->lastRequest.tOperation, 4);
  EXPECT_EQ(ds->lastRequest.iSlotId, -1);
  EXPECT_EQ(ds->lastRequest.agent, nullptr);
  EXPECT_EQ(ds->lastRequest.ids.count, 0u);
  EXPECT_EQ(ds->fChanged, 1u) << "a refusal leaves the mask";
  EXPECT_EQ(ds->slots.count, 1u);
  EXPECT_EQ(ds->observers.FindSlot(6)->producer, nullptr);

  // The other refusals of the board's operations empty it too.
  for (auto [op, slot, agent] : {std::tuple{1, 7, other_.Get()}, std::tuple{1, -1, other_.Get()},
                                 std::tuple{1, 5, other_.Get()}, std::tuple{3, 5, other_.Get()},
                                 std::tuple{0, -1, other_.Get()}}) {
    SCOPED_TRACE(std::to_string(op) + " " + std::to_string(slot));
    ASSERT_EQ(Board128(*ds, kQVBoardObserve, 6, obs2_.Get()), 1);
    ASSERT_NE(ds->lastRequest.agent, nullptr);
    EXPECT_EQ(Board128(*ds, op, slot, agent), 0);
    EXPECT_EQ(ds->lastRequest.agent, nullptr);
    EXPECT_EQ(ds->lastRequest.tOperation, 4);
  }
}

TEST_F(QVDS_ContentTest, APostFromAnAgentWithoutASlotChangesNothing) {
  auto ds = Make<Board>(kQVImgCntBoardDataSetName);
  Produced(*ds);
  ds->slots[0].tmPosted = 12345;
  SQVImgBuffer img;
  Gray(img, 8, 4, 1, 0x40);
  for (CQVAgent* writer : {owner_.Get(), other_.Get(), obs1_.Get()}) {
    EXPECT_EQ(ds->Write(kQVReqBoardImage, &img, writer), 0);
  }
  EXPECT_EQ(ds->slots[0].tmPosted, 12345u);
  EXPECT_EQ(ds->slots[0].image->fmt.Width, 256);
  EXPECT_EQ(ds->fChanged, 0u);
  EXPECT_TRUE(Taken83(obs1_.Get()).empty());
}

// After the owner forgets a producer its slot is gone from the list the
// board hands out, its image is freed (ASan sees a use of it), and the slot
// can be opened again by another agent.
TEST_F(QVDS_ContentTest, ForgettingAProducerDeletesItsSlotAndImage) {
  auto ds = Make<Board>(kQVImgCntBoardDataSetName);
  ASSERT_EQ(Board128(*ds, kQVBoardObserve, 5, obs1_.Get(), {6}), 1);
  ASSERT_EQ(Board128(*ds, kQVBoardOpenSlot, 6, other_.Get()), 1);
  ASSERT_EQ(Board128(*ds, kQVBoardOpenSlot, 5, producer_.Get()), 1);
  CQVArrayT<SQVImgCntSlot> listed;
  ASSERT_EQ(ds->Read(kQVReqBoardSlots, &listed, obs2_.Get()), 1);
  ASSERT_EQ(listed.count, 2u);

  ASSERT_EQ(ds->Write(kQVReqForgetAgent, producer_.Get(), owner_.Get()), 1);
  ASSERT_EQ(ds->Read(kQVReqBoardSlots, &listed, obs2_.Get()), 1);
  ASSERT_EQ(listed.count, 1u);
  EXPECT_EQ(listed[0].iAgentId, other_->id);
  EXPECT_EQ(listed[0].image, &ds->images.first->buffer);
  EXPECT_EQ(ds->images.Count(), 1);

  // Posting by the forgotten producer is refused; obs1 hears of nothing.
  SQVImgBuffer img;
  Gray(img, 4, 4, 1, 1);
  Drain(obs1_.Get());
  EXPECT_EQ(ds->Write(kQVReqBoardImage, &img, producer_.Get()), 0);
  EXPECT_TRUE(Taken83(obs1_.Get()).empty());

  EXPECT_EQ(Board128(*ds, kQVBoardOpenSlot, 5, obs2_.Get()), 1) << "the slot has no producer any more";
  // The board's own agents are left alone by forgetting an agent it never saw.
  EXPECT_EQ(ds->Write(kQVReqForgetAgent, watcher_.Get(), owner_.Get()), 1);
  EXPECT_EQ(ds->slots.count, 2u);
}

TEST_F(QVDS_ContentTest, ObserversReceiveExactlyOneRequestPerPost) {
  auto ds = Make<Board>(kQVImgCntBoardDataSetName);
  // obs1 observes slot 5 twice (head and ids) and slot 6; obs2 slot 5 only.
  ASSERT_EQ(Board128(*ds, kQVBoardObserve, 5, obs1_.Get(), {5, 6}), 1);
  ASSERT_EQ(Board128(*ds, kQVBoardObserve, 5, obs1_.Get()), 1);
  ASSERT_EQ(Board128(*ds, kQVBoardObserve, 5, obs2_.Get()), 1);
  ASSERT_EQ(Board128(*ds, kQVBoardOpenSlot, 5, producer_.Get()), 1);
  ASSERT_EQ(Board128(*ds, kQVBoardOpenSlot, 6, other_.Get()), 1);
  Drain(obs1_.Get());
  Drain(obs2_.Get());

  int32_t e = 0;
  ASSERT_EQ(ds->Open(&e), 1);
  SQVImgBuffer img;
  Gray(img, 16, 8, 1, 9);
  for (int post = 0; post < 3; ++post) {
    SCOPED_TRACE(post);
    ASSERT_EQ(ds->Lock(producer_.Get(), 1, 1000), 1);
    EXPECT_EQ(ds->Write(kQVReqBoardImage, &img, producer_.Get()), 1);
    EXPECT_EQ(ds->Unlock(producer_.Get(), nullptr, 0, 0, 0), 1);
    EXPECT_EQ(Taken83(obs1_.Get()).size(), 1u);
    EXPECT_EQ(Taken83(obs2_.Get()).size(), 1u);
    EXPECT_EQ(Taken83(producer_.Get()).size(), 0u);
  }
  // The other slot's post reaches only its observer.
  ASSERT_EQ(ds->Lock(other_.Get(), 1, 1000), 1);
  EXPECT_EQ(ds->Write(kQVReqBoardImage, &img, other_.Get()), 1);
  EXPECT_EQ(ds->Unlock(other_.Get(), nullptr, 0, 0, 0), 1);
  EXPECT_EQ(Taken83(obs1_.Get()).size(), 1u);
  EXPECT_EQ(Taken83(obs2_.Get()).size(), 0u);
  EXPECT_EQ(ds->slots[1].image->fmt.Width, 16);
}

// Observers on their own threads take the board's shared lock when told and
// look at the slot's image, while the producer posts under its exclusive
// lock and another agent keeps joining and leaving the observers. Every
// observer ends up seeing the last image, and every lock is free at the end.
TEST_F(QVDS_ContentTest, ObserversOnTheirThreadsSeeWhatTheyAreToldAbout) {
  auto ds = Make<Board>(kQVImgCntBoardDataSetName);
  ASSERT_EQ(Board128(*ds, kQVBoardObserve, 5, obs1_.Get()), 1);
  ASSERT_EQ(Board128(*ds, kQVBoardObserve, 5, obs2_.Get()), 1);
  ASSERT_EQ(Board128(*ds, kQVBoardOpenSlot, 5, producer_.Get()), 1);
  int32_t e = 0;
  ASSERT_EQ(ds->Open(&e), 1);

  constexpr int kPosts = 200;
  struct Seen {
    std::atomic<int> last{-1};
    std::atomic<int> told{0};
    std::atomic<int> wrong{0};
  };
  Seen seen[2];
  CQVDS_ImgCntBoard* const board = ds.Get();
  std::vector<CQVEntityRef<QVTestActiveAgent>> observers;
  for (int i = 0; i < 2; ++i) {
    auto a = QVNewEntity<QVTestActiveAgent>(kQVTypeRoundCaveCalib);
    a->handler = [board, &seen, i](QVTestActiveAgent& self, uint32_t*, int32_t*, int32_t, int32_t code,
                                   void* pointer) {
      if (code != static_cast<int32_t>(kQVAgentReqContentBoardChanged)) return 1;
      Seen& s = seen[i];
      s.told.fetch_add(1);
      if (pointer != reinterpret_cast<void*>(static_cast<intptr_t>(board->id))) s.wrong.fetch_add(1);
      if (board->Lock(&self, 0, 30'000) != 1) {
        s.wrong.fetch_add(1);
        return 1;
      }
      CQVArrayT<SQVImgCntSlot> slots;
      int value = -1;
      if (board->Read(kQVReqBoardSlots, &slots, &self) == 1 && slots.count >= 1) {
        const SQVImgBuffer* img = slots[0].image;
        if (img->frames.count == 1 && img->fmt.Width == 8) value = img->GetFrame(0)->pData[0];
      }
      board->Unlock(&self, nullptr, 0, 0, 0);
      if (value < s.last.load()) s.wrong.fetch_add(1);
      if (value >= 0) s.last.store(value);
      return 1;
    };
    observers.push_back(QVAgentTest::Make(a, i == 0 ? "Watching1" : "Watching2"));
    ASSERT_EQ(Send(a.Get(), kQVAgentReqActivateSync), 1);
    ASSERT_EQ(ds->Lock(owner_.Get(), 1, 1000), 1);
    ASSERT_EQ(ds->Write(kQVReqBoardRequest, Request(0, 5, a.Get()), owner_.Get()), 1);
    ASSERT_EQ(ds->Unlock(owner_.Get(), nullptr, 0, 0, 0), 1);
  }

  std::thread churn([&] {
    for (int i = 0; i < kPosts; ++i) {
      SQVImgCntBoardRequest r;
      r.tOperation = i % 2 == 0 ? kQVBoardObserve : kQVBoardStopObserving;
      r.iSlotId = 5;
      r.agent = obs1_.Get();
      if (ds->Lock(other_.Get(), 1, 30'000) != 1) return;
      EXPECT_EQ(ds->Write(kQVReqBoardRequest, &r, other_.Get()), 1);
      ds->Unlock(other_.Get(), nullptr, 0, 0, 0);
    }
  });
  SQVImgBuffer img;
  for (int i = 0; i < kPosts; ++i) {
    Gray(img, 8, 2, 1, static_cast<uint8_t>(i));
    ASSERT_EQ(ds->Lock(producer_.Get(), 1, 30'000), 1);
    EXPECT_EQ(ds->Write(kQVReqBoardImage, &img, producer_.Get()), 1);
    ASSERT_EQ(ds->Unlock(producer_.Get(), nullptr, 0, 0, 0), 1);
  }
  churn.join();

  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(QVEventually([&] { return seen[i].last.load() == kPosts - 1; }));
    EXPECT_GE(seen[i].told.load(), 1);
    EXPECT_EQ(seen[i].wrong.load(), 0);
  }
  // Nothing is queued any more and no hold is left (an observer that has
  // just taken its last request may still be reading under its hold).
  for (auto& a : observers) EXPECT_TRUE(QVEventually([&] { return a->QueuedCount() == 0; }));
  ASSERT_EQ(ds->Lock(owner_.Get(), 1, 30'000), 1);
  EXPECT_EQ(ds->Unlock(owner_.Get(), nullptr, 0, 0, 0), 1);
  for (auto& a : observers) {
    EXPECT_EQ(QVStopAgent(a.Get(), 30'000, &e), 1);
  }
}

// Closing the board frees every slot, image, observer and the last request.
TEST_F(QVDS_ContentTest, CloseEmptiesTheBoard) {
  auto ds = Make<Board>(kQVImgCntBoardDataSetName);
  Produced(*ds);
  ASSERT_EQ(Board128(*ds, kQVBoardObserve, 6, obs2_.Get(), {7}), 1);
  int32_t e = 0;
  ASSERT_EQ(ds->Open(&e), 1);
  EXPECT_EQ(ds->Close(1000), 1);
  EXPECT_EQ(ds->slots.count, 0u);
  EXPECT_TRUE(ds->images.IsEmpty());
  EXPECT_TRUE(ds->observers.nodes.IsEmpty());
  EXPECT_EQ(ds->lastRequest.agent, nullptr);
  EXPECT_EQ(ds->fChanged, 0u);
}

// An observer that can no longer take requests: the post fails, is logged,
// and the request that posted keeps its answer.
class QVDS_ContentLogTest : public QVDS_ContentTest {
 protected:
  void SetUp() override {
    QVDS_ContentTest::SetUp();
    logPath_ = folder_.Path() / "Nuvexa.log";
    ASSERT_EQ(QVGetLogFile().SetPath(logPath_.c_str(), 5000), 1);
    QVSetLogLevel(1);
  }
  void TearDown() override {
    QVSetLogLevel(0);
    EXPECT_EQ(QVGetLogFile().SetPath("", 5000), 1);
    QVDS_ContentTest::TearDown();
  }
  std::string Log() const { return platform::testsupport::ReadBytes(logPath_); }
  platform::testsupport::ScopedTempFolder folder_;
  std::filesystem::path logPath_;
};

TEST_F(QVDS_ContentLogTest, AFailedNotificationIsLoggedAndThePostStillSucceeds) {
  auto ds = Make<Board>(kQVImgCntBoardDataSetName);
  ASSERT_EQ(Board128(*ds, kQVBoardObserve, 5, obs1_.Get()), 1);
  ASSERT_EQ(Board128(*ds, kQVBoardObserve, 5, obs2_.Get()), 1);
  ASSERT_EQ(Board128(*ds, kQVBoardOpenSlot, 5, producer_.Get()), 1);
  ASSERT_EQ(obs1_->Close(1000), 1);
  EXPECT_EQ(Log(), "");

  SQVImgBuffer img;
  Gray(img, 4, 4, 1, 3);
  EXPECT_EQ(ds->Write(kQVReqBoardImage, &img, producer_.Get()), 1);
  EXPECT_EQ(Taken83(obs2_.Get()).size(), 1u) << "the other observer is still told";
  const std::string log = Log();
  EXPECT_NE(log.find(kQVImgCntBoardDataSetName), std::string::npos) << log;
  EXPECT_NE(log.find("request 83 to agent \"Observer1\" could not be posted"), std::string::npos) << log;
}

TEST_F(QVDS_ContentTest, ObserverListUpdatesAndRemovals) {
  SQVCntObserverList list;
  CQVArrayT<int32_t> ids;
  CQVArrayT<SQVCntObserverNode*> due;
  EXPECT_EQ(list.Update(3, ids, nullptr, &due), 0);
  EXPECT_EQ(list.Update(-1, ids, obs1_.Get(), &due), 0);
  EXPECT_TRUE(list.nodes.IsEmpty());
  for (int32_t id : {4, -5, 3}) ASSERT_NE(ids.Append(&id), nullptr);
  EXPECT_EQ(list.Update(-1, ids, obs1_.Get(), &due), 1);
  EXPECT_EQ(list.nodes.Count(), 2);
  EXPECT_EQ(due.count, 0u);

  list.FindSlot(4)->producer = producer_.Get();
  EXPECT_EQ(list.FindProducer(producer_.Get()), list.FindSlot(4));
  EXPECT_EQ(list.Update(4, ids, obs2_.Get(), &due), 1);
  ASSERT_EQ(due.count, 1u) << "slot 4 is due once although named twice";
  EXPECT_EQ(due[0], list.FindSlot(4));
  EXPECT_EQ(list.FindSlot(4)->agents.count, 2u);

  // An observer goes: slot 3 keeps obs2; then obs2 goes too and only the
  // produced slot 4 stays.
  list.RemoveAgent(obs1_.Get());
  EXPECT_EQ(list.nodes.Count(), 2);
  list.RemoveObserver(obs2_.Get());
  ASSERT_EQ(list.nodes.Count(), 1);
  EXPECT_EQ(list.nodes.first->iSlotId, 4);
  list.RemoveAgent(producer_.Get());
  EXPECT_TRUE(list.nodes.IsEmpty());
}

// ---------------------------------------------------------------------------
// "CURRENT_CONTENTCACHE"

TEST_F(QVDS_ContentTest, ContentCacheAnswersItsTable) {
  using T = Cache;
  auto request = [this](int32_t op) {
    auto* r = Keep(std::make_unique<SQVContentCacheRequest>());
    r->tOperation = op;
    r->iEntryId = 40 + op;
    return r;
  };
  auto filled = [this](T& ds) {
    // Entries: other's unused, other's in use, owner's unused; frames: of
    // other by pointer, of other by id only, of the owner.
    ASSERT_EQ(ds.cache.AddEntry(other_->id, 1, 0), 1);
    ASSERT_EQ(ds.cache.AddEntry(other_->id, 2, 1), 1);
    ASSERT_EQ(ds.cache.AddEntry(owner_->id, 3, 0), 1);
    ASSERT_EQ(ds.cache.AddFrame(other_.Get(), -1, 10), 1);
    ASSERT_EQ(ds.cache.AddFrame(nullptr, other_->id, 11), 1);
    ASSERT_EQ(ds.cache.AddFrame(owner_.Get(), owner_->id, 12), 1);
  };
  std::vector<QVRequestRow<T>> rows = {
      {.name = "150 write carried out for the caller", .code = kQVReqContentCacheRequest, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [&] { return request(7); },
       .check = [this](T& ds) {
         ASSERT_EQ(ds.cache.done.count, 1u);
         EXPECT_EQ(ds.cache.done[0].agent, other_.Get());
         EXPECT_EQ(ds.cache.done[0].iAgentId, other_->id);
         EXPECT_EQ(ds.cache.done[0].tOperation, 7);
         EXPECT_EQ(ds.cache.done[0].iEntryId, 47);
         EXPECT_EQ(static_cast<SQVContentCacheRequest*>(kept_.back().get())->iResult, 1);
       }},
      {.name = "150 read carried out for the caller", .code = kQVReqContentCacheRequest, .dir = kQVItemRead,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [&] { return request(1); },
       .check = [this](T& ds) {
         ASSERT_EQ(ds.cache.done.count, 1u);
         EXPECT_EQ(ds.cache.done[0].agent, owner_.Get());
       }},
      {.name = "150 the cache's own answer", .code = kQVReqContentCacheRequest, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = -1, .mask = 0,
       .setup = [](T& ds) { ds.cache.iAnswer = -1; }, .buffer = [&] { return request(10); }},
      {.name = "150 operation 0", .code = kQVReqContentCacheRequest, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 0, .mask = 0, .buffer = [&] { return request(0); }},
      {.name = "150 operation 11", .code = kQVReqContentCacheRequest, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 0, .mask = 0, .buffer = [&] { return request(11); }},
      {.name = "150 null", .code = kQVReqContentCacheRequest, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 0, .mask = 0},
      {.name = "117 read", .code = kQVReqChangeMask, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 4, .setup = [](T& ds) { ds.fChanged = 4; },
       .buffer = [this] { return Keep(std::make_unique<uint32_t>(0)); }},
      {.name = "117 owner write null", .code = kQVReqChangeMask, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = true, .result = 1, .mask = 0, .setup = [](T& ds) { ds.fChanged = 4; }},
      {.name = "117 other write", .code = kQVReqChangeMask, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 0, .mask = 0, .buffer = [this] { return Keep(std::make_unique<uint32_t>(2)); }},
      {.name = "121 forgets the agent's unused entries and its frames", .code = kQVReqForgetAgent,
       .dir = kQVItemWrite, .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0,
       .setup = filled, .buffer = [this] { return static_cast<void*>(other_.Get()); },
       .check = [this](T& ds) {
         ASSERT_EQ(ds.cache.entries.count, 2u);
         EXPECT_EQ(ds.cache.entries[0].iEntryId, 2) << "the entry in use stays";
         EXPECT_EQ(ds.cache.entries[1].iAgentId, owner_->id);
         ASSERT_EQ(ds.cache.frames.count, 1u);
         EXPECT_EQ(ds.cache.frames[0].iFrameId, 12);
       }},
      {.name = "121 by another agent", .code = kQVReqForgetAgent, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 0, .mask = 0, .setup = filled,
       .buffer = [this] { return static_cast<void*>(other_.Get()); }},
      {.name = "121 null", .code = kQVReqForgetAgent, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = true, .result = 0, .mask = 0},
  };
  RunTable<T>(rows, [this](const char* name) { return Make<T>(name); });
}

// Request 150 also arrives through WriteFrame, which needs no lock.
TEST_F(QVDS_ContentTest, ContentCacheRequestsThroughWriteFrameAndClose) {
  auto ds = Make<Cache>(kQVContentCacheDataSetName);
  int32_t e = 0;
  ASSERT_EQ(ds->Open(&e), 1);
  SQVContentCacheRequest r;
  r.tOperation = 3;
  EXPECT_EQ(ds->WriteFrame(&r, other_.Get()), 1);
  EXPECT_EQ(ds->WriteFrame(&r, obs1_.Get()), 1);
  ASSERT_EQ(ds->cache.done.count, 2u);
  EXPECT_EQ(ds->cache.done[1].agent, obs1_.Get());
  // Refused while another agent holds the lock exclusively.
  ASSERT_EQ(ds->Lock(obs2_.Get(), 1, 1000), 1);
  EXPECT_EQ(ds->WriteFrame(&r, other_.Get()), 0);
  EXPECT_EQ(ds->Unlock(obs2_.Get(), nullptr, 0, 0, 0), 1);

  ASSERT_EQ(ds->cache.AddEntry(other_->id, 1, 0), 1);
  EXPECT_EQ(ds->Close(1000), 1);
  EXPECT_EQ(ds->cache.done.count, 0u);
  EXPECT_EQ(ds->cache.entries.count, 0u);
}

}  // namespace
