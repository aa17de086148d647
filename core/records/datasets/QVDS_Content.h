#pragma once
// The idle scheduler's two data sets through which agents share content
// images: "CURRENT_IMGCNTBOARD" (CQVDS_ImgCntBoard), a board of content
// slots on which producers post their current image and whose observers are
// told when it changes, and "CURRENT_CONTENTCACHE" (CQVDS_ContentCache), the
// shared frame cache of the presentation content.
//
// Requests (any caller unless owner only):
//
// CQVDS_ImgCntBoard
//   40   write  SQVImgBuffer: the writer's slot (found by the writer's agent
//               id) takes the buffer's format and a copy of its frames (its
//               own image is taken as it is), the slot's tick becomes now and
//               the observers of the writer's node get request 83; 0 when the
//               writer has no slot or no buffer is given, -1 when the copy
//               failed
//   117  read any / write owner: change mask (null 0)
//   121  write owner only: the agent (null 0); forgets it: lastRequest when
//               it was the agent's (bit 0x1 cleared), its slots and their
//               images, its place among the observers and as producer; 1
//   128  write  SQVImgCntBoardRequest (null 0, no agent -1): operations
//               0 observe, 1 open a slot, 2 stop observing, 3 close the slot
//               (see QVDS_Content.cpp); accepted: the request becomes
//               lastRequest and 0x1 is set, 1
//        read   SQVImgCntBoardRequest: copy of lastRequest, clears 0x1 (-1
//               when the ids could not be copied)
//   130  read   CQVArrayT<SQVImgCntSlot>: copy of slots (0 for an array of
//               another element size, -1 when the copy failed)
//
// CQVDS_ContentCache
//   117  read any / write owner: change mask (null 0)
//   150  read / write SQVContentCacheRequest (null 0): carried out by the
//               cache on behalf of the caller; the cache's answer
//   121  write owner only: the agent (null 0); the cache forgets the agent's
//               unused entries and its frames; 1
//
// Requests 83 are posted while the caller holds the board's lock, each with
// a bounded wait for the receiver's queue (CQVItemDataSet::PostToAgent); a
// failed post is logged and leaves the request's result as it is.

#include <cstdint>
#include <type_traits>

#include "core/records/datasets/QVCntBoardObservers.h"
#include "core/records/datasets/QVContentCache.h"
#include "core/records/datasets/QVDataSetItems.h"
#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/image/QVImgBuffer.h"
#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVList.h"

// Operations of a board request.
enum EQVImgCntBoardOp : int32_t {
  kQVBoardObserve = 0,
  kQVBoardOpenSlot = 1,
  kQVBoardStopObserving = 2,
  kQVBoardCloseSlot = 3,
  kQVBoardNoOperation = 4,  // the empty last request
};

// A board request: the head (operation, slot id, the requesting agent) and
// the ids of further slots. Empty: operation 4, slot -1, no agent, no ids.
struct SQVImgCntBoardRequest {
  int32_t tOperation = kQVBoardNoOperation;
  int32_t iSlotId = -1;
  CQVAgent* agent = nullptr;
  CQVArrayT<int32_t> ids;

  void Empty() noexcept;
  // Head and ids; 1, or 0 when the ids could not be copied (this request is
  // then empty).
  int CopyFrom(const SQVImgCntBoardRequest& other) noexcept;
};

// A slot on the board: the producer's agent id, the slot id, the tick of the
// last post and the slot's image (an entry of the board's images, valid while
// the reader holds the board).
struct SQVImgCntSlot {
  int32_t iAgentId = -1;
  int32_t iSlotId = -1;
  uint32_t tmPosted = 0;
  SQVImgBuffer* image = nullptr;
};
static_assert(std::is_trivially_copyable_v<SQVImgCntSlot>);

// An image of the board's list.
struct SQVImgCntImage {
  SQVImgBuffer buffer;
  SQVImgCntImage* next = nullptr;
  SQVImgCntImage* previous = nullptr;
};

class CQVDS_ImgCntBoard final : public CQVItemDataSet {
 public:
  // Bit of fChanged: a board request was accepted.
  static constexpr uint32_t kNewRequest = 0x1;
  // Size and type of a new slot's image.
  static constexpr int32_t kImageSide = 256;
  static constexpr uint32_t kImageType = 0;

  SQVImgCntBoardRequest lastRequest;
  SQVCntObserverList observers;
  CQVArrayT<SQVImgCntSlot> slots;
  CQVListT<SQVImgCntImage> images;

  CQVDS_ImgCntBoard();
  ~CQVDS_ImgCntBoard() override;

 private:
  static const SQVDataSetItemTable& Table();

  int PostImage(void* buffer, CQVAgent* writer);
  int WriteRequestRecord(void* buffer, CQVAgent* writer);
  int ReadRequestRecord(void* buffer, CQVAgent* reader);
  int ReadSlots(void* buffer, CQVAgent* reader);
  int ForgetAgent(void* buffer, CQVAgent* writer);

  int Observe(const SQVImgCntBoardRequest& request);
  int OpenSlot(const SQVImgCntBoardRequest& request);
  int CloseSlot(const SQVImgCntBoardRequest& request);
  // The index of the agent's slot; -1 when it has none.
  int64_t SlotOf(const CQVAgent* agent) const noexcept;
  // Deletes slot i and its image.
  void DeleteSlot(uint64_t i) noexcept;
  void Empty() noexcept;

  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;
};

class CQVDS_ContentCache final : public CQVItemDataSet {
 public:
  SQVContentCache cache;

  CQVDS_ContentCache();
  ~CQVDS_ContentCache() override;

 private:
  static const SQVDataSetItemTable& Table();

  int CarryOut(void* buffer, CQVAgent* caller);
  int ForgetAgent(void* buffer, CQVAgent* writer);

  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;
};
