#include "core/records/datasets/QVDS_Content.h"

#include <cstdint>
#include <new>

#include "core/runtime/agents/QVAgent.h"
#include "core/runtime/sync/QVClock.h"

// ---------------------------------------------------------------------------
// Board request

void SQVImgCntBoardRequest::Empty() noexcept {
  tOperation = kQVBoardNoOperation;
  iSlotId = -1;
  agent = nullptr;
  ids.Clear();
}

int SQVImgCntBoardRequest::CopyFrom(const SQVImgCntBoardRequest& other) noexcept {
  if (&other == this) return 1;
  if (ids.CopyFrom(other.ids) != 1) {
    Empty();
    return 0;
  }
  tOperation = other.tOperation;
  iSlotId = other.iSlotId;
  agent = other.agent;
  return 1;
}

// ---------------------------------------------------------------------------
// "CURRENT_IMGCNTBOARD"

CQVDS_ImgCntBoard::CQVDS_ImgCntBoard() : CQVItemDataSet(kQVDSTypeImgCntBoard, Table()) {}

CQVDS_ImgCntBoard::~CQVDS_ImgCntBoard() = default;

const SQVDataSetItemTable& CQVDS_ImgCntBoard::Table() {
  using C = CQVDS_ImgCntBoard;
  static const auto rows = QVItemRows(
      QVItemWriter<&C::PostImage>(kQVReqBoardImage).NullWrite(EQVItemNull::kRefuse), QVItemChangeMask(),
      QVItemWriter<&C::ForgetAgent>(kQVReqForgetAgent).OwnerWrite().NullWrite(EQVItemNull::kRefuse),
      QVItemWriter<&C::WriteRequestRecord>(kQVReqBoardRequest)
          .NullWrite(EQVItemNull::kRefuse)
          .MarkOnWrite(kNewRequest),
      QVItemReader<&C::ReadRequestRecord>(kQVReqBoardRequest).ClearOnRead(kNewRequest),
      QVItemReader<&C::ReadSlots>(kQVReqBoardSlots));
  static const SQVDataSetItemTable table(rows);
  return table;
}

int64_t CQVDS_ImgCntBoard::SlotOf(const CQVAgent* agent) const noexcept {
  if (agent == nullptr) return -1;
  for (uint64_t i = 0; i < slots.count; ++i) {
    if (slots[i].iAgentId == agent->id) return static_cast<int64_t>(i);
  }
  return -1;
}

void CQVDS_ImgCntBoard::DeleteSlot(uint64_t i) noexcept {
  const SQVImgBuffer* const image = slots[i].image;
  for (SQVImgCntImage* n = images.first; n != nullptr; n = n->next) {
    if (&n->buffer == image) {
      images.Remove(n);
      break;
    }
  }
  slots.RemoveAt(i);
}

void CQVDS_ImgCntBoard::Empty() noexcept {
  lastRequest.Empty();
  lastRequest.ids.Release();
  observers.Clear();
  slots.Release();
  images.Clear();
  fChanged = 0;
}

int CQVDS_ImgCntBoard::OnCloseItems(uint32_t) {
  Empty();
  return 1;
}

int CQVDS_ImgCntBoard::OnDestroyItems() {
  Empty();
  return 1;
}

int CQVDS_ImgCntBoard::PostImage(void* buffer, CQVAgent* writer) {
  const int64_t at = SlotOf(writer);
  if (at < 0) return 0;
  SQVImgCntSlot& slot = slots[static_cast<uint64_t>(at)];
  const auto* source = static_cast<const SQVImgBuffer*>(buffer);
  if (source != slot.image) {
    // The copy is made aside, so a failed one leaves the slot's image whole.
    SQVImgBuffer copy;
    copy.fmt = source->fmt;
    if (copy.CopyFramesFrom(source->frames) != 1) return -1;
    const int32_t current = slot.image->iCurrent;
    slot.image->Swap(copy);
    slot.image->iCurrent = current < static_cast<int64_t>(slot.image->frames.count) ? current : -1;
  }
  slot.tmPosted = static_cast<uint32_t>(QVGetTimeMs());
  if (const SQVCntObserverNode* node = observers.FindProducer(writer)) {
    SQVCntObserverList::Notify(*node, *this);
  }
  return 1;
}

int CQVDS_ImgCntBoard::WriteRequestRecord(void* buffer, CQVAgent*) {
  const auto& request = *static_cast<const SQVImgCntBoardRequest*>(buffer);
  if (request.agent == nullptr) return -1;
  int r = 0;
  switch (request.tOperation) {
    case kQVBoardObserve:
      r = Observe(request);
      break;
    case kQVBoardOpenSlot:
      r = OpenSlot(request);
      break;
    case kQVBoardStopObserving:
      observers.RemoveObserver(request.agent);
      r = 1;
      break;
    case kQVBoardCloseSlot:
      r = CloseSlot(request);
      break;
    default:
      return 0;
  }
  if (r != 1) return r;
  // A request whose ids cannot be kept leaves the last request empty; the
  // operation itself is done.
  static_cast<void>(lastRequest.CopyFrom(request));
  return 1;
}

int CQVDS_ImgCntBoard::Observe(const SQVImgCntBoardRequest& request) {
  CQVArrayT<SQVCntObserverNode*> due;
  const int r = observers.Update(request.iSlotId, request.ids, request.agent, &due);
  if (r != 1) {
    lastRequest.Empty();
    return r;
  }
  for (const SQVCntObserverNode* node : due) SQVCntObserverList::Notify(*node, *this);
  return 1;
}

int CQVDS_ImgCntBoard::OpenSlot(const SQVImgCntBoardRequest& request) {
  SQVCntObserverNode* const node = request.iSlotId >= 0 ? observers.FindSlot(request.iSlotId) : nullptr;
  if (node == nullptr || node->producer != nullptr || SlotOf(request.agent) >= 0) {
    lastRequest.Empty();
    return 0;
  }
  auto* image = new (std::nothrow) SQVImgCntImage;
  if (image == nullptr) return -1;
  SQVImgFormat format;
  if (format.Init(kImageSide, kImageSide, kImageType, nullptr, 1, 0, 0, 0) != 1 ||
      image->buffer.Create(&format, 1) != 1) {
    delete image;
    return -1;
  }
  const SQVImgCntSlot slot{request.agent->id, request.iSlotId, static_cast<uint32_t>(QVGetTimeMs()),
                           &image->buffer};
  if (slots.Append(&slot) == nullptr) {
    delete image;
    return -1;
  }
  images.PushBack(image);
  node->producer = request.agent;
  return 1;
}

int CQVDS_ImgCntBoard::CloseSlot(const SQVImgCntBoardRequest& request) {
  const int64_t at = SlotOf(request.agent);
  if (at < 0) {
    lastRequest.Empty();
    return 0;
  }
  if (SQVCntObserverNode* node = observers.FindProducer(request.agent)) {
    SQVCntObserverList::Notify(*node, *this);
    observers.DropProducer(node);
  }
  DeleteSlot(static_cast<uint64_t>(at));
  return 1;
}

int CQVDS_ImgCntBoard::ReadRequestRecord(void* buffer, CQVAgent*) {
  return static_cast<SQVImgCntBoardRequest*>(buffer)->CopyFrom(lastRequest) == 1 ? 1 : -1;
}

int CQVDS_ImgCntBoard::ReadSlots(void* buffer, CQVAgent*) {
  auto* out = static_cast<CQVArrayT<SQVImgCntSlot>*>(buffer);
  if (out->elementSize != sizeof(SQVImgCntSlot)) return 0;
  return out->CopyFrom(slots) == 1 ? 1 : -1;
}

int CQVDS_ImgCntBoard::ForgetAgent(void* buffer, CQVAgent*) {
  const auto* gone = static_cast<const CQVAgent*>(buffer);
  if (lastRequest.agent == gone) {
    lastRequest.Empty();
    fChanged &= ~kNewRequest;
  }
  for (uint64_t i = 0; i < slots.count;) {
    if (slots[i].iAgentId == gone->id) {
      DeleteSlot(i);
    } else {
      ++i;
    }
  }
  observers.RemoveAgent(gone);
  return 1;
}

// ---------------------------------------------------------------------------
// "CURRENT_CONTENTCACHE"

CQVDS_ContentCache::CQVDS_ContentCache() : CQVItemDataSet(kQVDSTypeContentCache, Table()) {}

CQVDS_ContentCache::~CQVDS_ContentCache() = default;

const SQVDataSetItemTable& CQVDS_ContentCache::Table() {
  using C = CQVDS_ContentCache;
  static const auto rows = QVItemRows(
      QVItemChangeMask(), QVItemReader<&C::CarryOut>(kQVReqContentCacheRequest),
      QVItemWriter<&C::CarryOut>(kQVReqContentCacheRequest).NullWrite(EQVItemNull::kRefuse),
      QVItemWriter<&C::ForgetAgent>(kQVReqForgetAgent).OwnerWrite().NullWrite(EQVItemNull::kRefuse));
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_ContentCache::CarryOut(void* buffer, CQVAgent* caller) {
  return cache.Request(static_cast<SQVContentCacheRequest*>(buffer), caller);
}

int CQVDS_ContentCache::ForgetAgent(void* buffer, CQVAgent*) {
  cache.RemoveAgent(static_cast<const CQVAgent*>(buffer));
  return 1;
}

int CQVDS_ContentCache::OnCloseItems(uint32_t) {
  cache.Release();
  fChanged = 0;
  return 1;
}

int CQVDS_ContentCache::OnDestroyItems() {
  cache.Release();
  fChanged = 0;
  return 1;
}
