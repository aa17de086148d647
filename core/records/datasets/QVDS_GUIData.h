#pragma once
// The GUI data set: through it a calibration wizard in the front end and the
// agent that runs an interaction exchange control records. The owner (the GUI
// transceiver) installs the records (83) and reads; the front end (acting as
// a writer other than the owner) and the interacting agent write.
//
// Change marking: bit i of the masks marks control record i (the bit is the
// index modulo 32, so only records 0 to 9 have bits of their own), bit 10 the
// front-end record, bit 11 the notification. A successful write of 104, 118
// or 120 by another writer sets its bits in fChanged and fChangedByOthers and
// then, when the descriptor's bNotifyOwner is set, posts request 56 (pointer
// value: the data set's id) to the owner; a write of 115 by another writer
// sets bit 10 in both masks without posting. Writes by the owner mark
// nothing.
//
// tNotify gates the front end: control records (104) and notifications (120)
// from other writers are accepted only while it is 1. A notification ("next"
// ...) moves it away from 1, and further input is refused until the owner
// sets it back (120, or new records with 83).

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/datasets/QVDataSetItems.h"
#include "core/runtime/base/QVArray.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "platform/messages/Msg.h"

// EQVUMA_GUIUseNotifyTyp: the values the data set itself gives tNotify.
inline constexpr int32_t kQVGUINotifyNone = 0;
inline constexpr int32_t kQVGUINotifyOpen = 1;
inline constexpr int32_t kQVGUINotifyNext = 2;

// The front-end record (request 115). The entries own their control data.
struct SQVGUIFrontendRequest {
  int32_t iAgentId = -1;
  // 1 when the owner wrote the record last.
  int32_t bByOwner = 0;
  int32_t iReserved = 0;
  platform::messages::WindowId hWnd = platform::messages::kNoWindow;
  int32_t tInteraction = kQVGUIInteractionNone;
  CQVArrayT<SQVGUIInteractionEntry> entries;

  SQVGUIFrontendRequest() = default;
  ~SQVGUIFrontendRequest() { Release(); }
  SQVGUIFrontendRequest(const SQVGUIFrontendRequest&) = delete;
  SQVGUIFrontendRequest& operator=(const SQVGUIFrontendRequest&) = delete;

  // Makes this record a copy of other, entries deep. 1, or 0 when memory ran
  // out (the record is then unchanged).
  int CopyFrom(const SQVGUIFrontendRequest& other) noexcept;
  // Entries released; id -1, bByOwner and iReserved 0, no window, type 50.
  void Release() noexcept;
};

// Entries copied deep into to (whose own entries are released). 1, or 0
// when memory ran out (to unchanged).
int QVCopyInteractionEntries(CQVArrayT<SQVGUIInteractionEntry>& to,
                             const CQVArrayT<SQVGUIInteractionEntry>& from) noexcept;
// Frees the control data of every entry and the array.
void QVReleaseInteractionEntries(CQVArrayT<SQVGUIInteractionEntry>& entries) noexcept;

// The descriptor (request 169), a plain record.
struct SQVGUIDataDesc {
  int32_t tInteraction = kQVGUIInteractionNone;
  int32_t iId1 = -1;
  int32_t iId2 = -1;
  int32_t iDataSetId = -1;
  // Sent in the high word of the window message that opens the interaction.
  int32_t iMessageId = -1;
  int32_t qCtrlData = 0;
  int32_t iCtrlIndex = 0;
  int32_t iReserved = 0;
  int32_t bNotifyOwner = 0;
  // The host address of the core that runs the interaction (remote cores).
  char strHost[72] = {};
};
static_assert(sizeof(SQVGUIDataDesc) == 108);
static_assert(offsetof(SQVGUIDataDesc, bNotifyOwner) == 32);
static_assert(offsetof(SQVGUIDataDesc, strHost) == 36);
static_assert(std::is_trivially_copyable_v<SQVGUIDataDesc>);

// The buffer of requests 104 and 113: an index, a pointer (104: the record
// to copy out of or into; 113: receives the stored record's address) and a
// value (104 read: keep flag; 104 write: the notification value).
struct SQVGUICtrlIndexRecord {
  int32_t iIndex = 0;
  int32_t iReserved = 0;
  void* pRecord = nullptr;
  int32_t iValue = 0;
  int32_t iReserved2 = 0;
};
static_assert(sizeof(SQVGUICtrlIndexRecord) == 24);
static_assert(offsetof(SQVGUICtrlIndexRecord, pRecord) == 8);
static_assert(offsetof(SQVGUICtrlIndexRecord, iValue) == 16);

class CQVDS_GUIData final : public CQVItemDataSet {
 public:
  static constexpr uint32_t kFrontendBit = 0x400;
  static constexpr uint32_t kNotifyBit = 0x800;
  // The change bit of control record i.
  static constexpr uint32_t RecordBit(int32_t index) { return 1u << (static_cast<uint32_t>(index) % 32u); }

  // fChanged (the base's) first, then these in the system's order.
  uint32_t fChangedByOthers = 0;
  int32_t tNotify = kQVGUINotifyNone;
  SQVGUIFrontendRequest frontend;
  CQVArrayT<SQVUMA_GUICtrlData> ctrlData;
  int32_t iNotifyValue = 5;
  SQVGUIDataDesc desc;

  CQVDS_GUIData();
  ~CQVDS_GUIData() override;

 protected:
  // Requires a CQVDSP_GUIData (else -1, error 3): the window, the interaction
  // type and a copy of the entries go into the front-end record (error 43
  // and -1 when the copy fails).
  int OnCreate(CQVParam* param) override;

 private:
  static const SQVDataSetItemTable& Table();

  int InstallRecords(void* buffer, CQVAgent* writer);
  int ReadRecord(void* buffer, CQVAgent* reader);
  int WriteRecord(void* buffer, CQVAgent* writer);
  int ReadCount(void* buffer, CQVAgent* reader);
  int ReadRecordAddress(void* buffer, CQVAgent* reader);
  int ReadFrontend(void* buffer, CQVAgent* reader);
  int WriteFrontend(void* buffer, CQVAgent* writer);
  int WriteChangeBits(void* buffer, CQVAgent* writer);
  int TakeChangedByOthers(void* buffer, CQVAgent* reader);
  int WriteNotify(void* buffer, CQVAgent* writer);

  // The other writer's bits go into the second mask; the owner is rung.
  void OnChangedByOther(uint32_t bits) override;
  bool HasRecord(int32_t index) const noexcept {
    return index >= 0 && static_cast<uint64_t>(index) < ctrlData.count;
  }
  void ReleaseAll() noexcept;
  int OnDestroyItems() override;
};
