#pragma once
// The data sets of the display outputs. A Direct3D 9 display agent publishes
// CQVDS_DxDisplay (type 4) under its own name with what the display shows;
// calibration and presentation agents write into it and the display agent
// renders from it. A scheduler that drives several displays as one creates
// compound sets of the same class (kQVMultiPrjCompoundNameFormat,
// kQVSuperCompoundNameFormat).
//
// Requests of CQVDS_DxDisplay (any caller unless owner only; "bit": set when
// a writer, or for pointer reads the reader, is not the owner, cleared when
// the owner reads):
//
//   15   read / write  frameInfo (write null: empty)                 0x800
//   102  read / write  outputRegion (write null: the matching fields of
//                      outputParam)                                  0x4000
//   115  read / write  outputParam (write null: InitDx9DisplayParam)  0x400
//   30   read / write  framePtr (write: the buffer's first pointer;
//                      null: none)                                    0x2000
//   41   read          pointer slot: the main content's image when its
//                      kind is 1; else null and -1
//   103  read / write  frameExtra; write owner only (null: zeros)
//   104  read / write  content copied out / in                        0x1
//   105  read / write  content2                                       0x2
//   106  read / write  content3                                       0x8
//        A copy out for another reader carries 0 in the flag word and the
//        third int32; a write null clears; a failed copy answers -1.
//   109 / 111 / 113    address of content2 / content3 / content, counted
//                      as a change (below)
//   110 / 112 / 114    address of content2 / content3 / content
//   117  read / write  change mask; write owner only
//   121  write         1 for the owner, 0 for others; no effect
//   137  write         maskImages copied in (null clears)            0x4
//   138  read          address of maskImages, counted as a change    0x4
//   141  read / write  viewRecord (write null: defaults)             0x10
//   142  read          address of viewRecord, counted as a change    0x10
//   143  read          address of viewRecord
//   226  read / write  attached (below)                              0x20
//
// Pointer reads count as changes: a reader other than the owner receives the
// data set's own record for in-place use under its hold, so the bit is set at
// once and, for the contents, the flag word and third int32 are zeroed so the
// renderer sees the content as newly written. The owner's pointer read clears
// the bit.
//
// attached: a writer of 226 hands over an object of its own, and the data
// set stores only its address. The writer owns the object and must keep it
// alive until it writes 226 again (null clears the slot) or the data set
// closes; close and destroy forget the address and never free it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/datasets/QVDataSetItems.h"
#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/params/QVDisplayContent.h"
#include "core/records/params/QVDx9DisplayParam.h"
#include "core/records/params/QVMaskImageList.h"

// Names of the display agent's further sets ("%s": the agent's name) and of
// the compound display sets ("%i": the scheduler's number).
inline constexpr char kQVUCINameFormat[] = "%s_UCI";
inline constexpr char kQVCntTimeSyncNameFormat[] = "%s_CNTTMSYNC";
inline constexpr char kQVMultiPrjCompoundNameFormat[] = "MULTIPRJ_COMPOUND_DS_%i";
inline constexpr char kQVSuperCompoundNameFormat[] = "SUPER_COMPOUND_DS_%i";

// Bits of fChanged of the display data sets.
inline constexpr uint32_t kQVDispChangedContent = 0x1;
inline constexpr uint32_t kQVDispChangedContent2 = 0x2;
inline constexpr uint32_t kQVDispChangedMaskImages = 0x4;
inline constexpr uint32_t kQVDispChangedContent3 = 0x8;
inline constexpr uint32_t kQVDispChangedView = 0x10;
inline constexpr uint32_t kQVDispChangedAttached = 0x20;
inline constexpr uint32_t kQVDispChangedOutputParam = 0x400;
inline constexpr uint32_t kQVDispChangedFrameInfo = 0x800;
inline constexpr uint32_t kQVDispChangedFramePtr = 0x2000;
inline constexpr uint32_t kQVDispChangedOutputRegion = 0x4000;

// The frame record: a 64-bit value, an int32, further values and a closing
// int32. Empty: value 0, first int32 -1.
struct SQVDisplayFrameInfo {
  uint64_t qValue = 0;
  int32_t iFirst = -1;
  int32_t iValues[5] = {};
  int32_t iLast = 0;
};
static_assert(std::is_trivially_copyable_v<SQVDisplayFrameInfo>);

// The output region: where the output sits in the engine's projection,
// field by field the projection values of the output parameters (the
// display agent fixes their use). Empty: zeros.
struct SQVDisplayOutputRegion {
  float projection[sizeof(SQVDx9DisplayParam::projection) / sizeof(float)] = {};
};
static_assert(std::is_trivially_copyable_v<SQVDisplayOutputRegion>);

// Further frame values beside framePtr.
struct SQVDisplayFrameExtra {
  uint8_t bytes[64] = {};
};
static_assert(std::is_trivially_copyable_v<SQVDisplayFrameExtra>);

// The view record: a kind and three values (0, 0.5, 0.5, 1.0 when empty).
struct SQVDisplayView {
  int32_t iKind = 0;
  float fValues[3] = {0.5f, 0.5f, 1.0f};
};
static_assert(std::is_trivially_copyable_v<SQVDisplayView>);

class CQVDS_DxDisplay final : public CQVItemDataSet {
 public:
  SQVDx9DisplayParam outputParam;
  SQVDisplayOutputRegion outputRegion;
  SQVDisplayFrameInfo frameInfo;
  void* framePtr = nullptr;
  SQVDisplayFrameExtra frameExtra;
  SQVMaskImageList maskImages;
  SQVDisplayView viewRecord;
  // Not owned (see above).
  void* attached = nullptr;
  SQVDisplayContent content;
  SQVDisplayContent content3;
  SQVDisplayContent content2;

  CQVDS_DxDisplay();

 private:
  static const SQVDataSetItemTable& Table();

  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;
  void RestoreDefaults(bool release) noexcept;

  int WriteRegion(void* buffer, CQVAgent*);
  int ReadFramePtr(void* buffer, CQVAgent*);
  int WriteFramePtr(void* buffer, CQVAgent*);
  int ReadImage(void* buffer, CQVAgent*);
  int ReadContent(void* buffer, CQVAgent* reader);
  int WriteContent(void* buffer, CQVAgent* writer);
  int ReadContent2(void* buffer, CQVAgent* reader);
  int WriteContent2(void* buffer, CQVAgent* writer);
  int ReadContent3(void* buffer, CQVAgent* reader);
  int WriteContent3(void* buffer, CQVAgent* writer);
  int UseContent(void* buffer, CQVAgent* reader);
  int UseContent2(void* buffer, CQVAgent* reader);
  int UseContent3(void* buffer, CQVAgent* reader);
  int ReadAttached(void* buffer, CQVAgent* reader);
  int WriteAttached(void* buffer, CQVAgent* writer);
  int ForgetAgent(void* buffer, CQVAgent* writer);

  int CopyContentOut(const SQVDisplayContent& from, void* buffer, CQVAgent* reader);
  int CopyContentIn(SQVDisplayContent& into, void* buffer, CQVAgent* writer, uint32_t bit);
  // A pointer read of a record of the data set: address into the slot; a
  // reader other than the owner sets the bit (and zeroes a content's flag
  // word and third int32), the owner's read clears it.
  int UseRecord(void* record, SQVDisplayContent* asContent, void* buffer, CQVAgent* reader, uint32_t bit);
};

// The user-control record of a display agent: a block of values followed by
// a 64-bit value.
struct SQVUserControl {
  int32_t iValues[16] = {};
  uint64_t qValue = 0;
};
static_assert(std::is_trivially_copyable_v<SQVUserControl>);

inline constexpr uint32_t kQVUCIChanged = 0x1;

// CQVDS_UCI (type 8, kQVUCINameFormat). Requests (any caller):
//   117  read / write  change mask (null: 0); any writer
//   124  read          userControl; a reader other than the owner clears 0x1
//        write         userControl copied in (null: zeros); sets 0x1
class CQVDS_UCI final : public CQVItemDataSet {
 public:
  SQVUserControl userControl;

  CQVDS_UCI();

 private:
  static const SQVDataSetItemTable& Table();

  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;
  int ReadUserControl(void* buffer, CQVAgent* reader);
};

// CQVDS_CntTimeSync (type 12, kQVCntTimeSyncNameFormat). Requests:
//   117  read / write  change mask; write owner only
//   121  write         1 for the owner, 0 for others; no effect
//   152  read / write  tmContent, any caller (null: 0); no bits
class CQVDS_CntTimeSync final : public CQVItemDataSet {
 public:
  int64_t tmContent = 0;

  CQVDS_CntTimeSync();

 private:
  static const SQVDataSetItemTable& Table();

  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;
  int ForgetAgent(void* buffer, CQVAgent* writer);
};

// The items of the remote display-server agent's reduced display set, shared
// by CQVDS_DeltaDisplay and the abstract display set (QVDS_Presentation.h),
// which answer the same requests (any caller unless owner only):
//   15   read / write  frameInfo as CQVDS_DxDisplay                  0x800
//   41   read          pointer slot: the content's image when its kind
//                      is 1; else null and -1
//   104  read / write  content as CQVDS_DxDisplay                    0x1
//   113 / 114          address of content, 113 counted as a change   0x1
//   121  write         owner only: every subscription of the agent in
//                      the buffer is removed
//   137  write         maskImages copied in (null clears)            0x4
//   138  read          address of maskImages, counted as a change    0x4
//   219  read          attached into the pointer slot
//        write         owner only: the buffer's first pointer (null:
//                      none); not owned, forgotten on close
// The classes add the change mask (117) with their own writers.
class CQVDeltaDisplayItems : public CQVItemDataSet {
 public:
  SQVDisplayContent content;
  SQVMaskImageList maskImages;
  SQVDisplayFrameInfo frameInfo;
  // Not owned: the writer keeps the object alive while it is set.
  void* attached = nullptr;

 protected:
  static constexpr size_t kDeltaRowCount = 11;

  CQVDeltaDisplayItems(int32_t typeCodeValue, const SQVDataSetItemTable& items) noexcept;

  // The rows above, for the classes' tables.
  static const std::array<SQVDataSetItem, kDeltaRowCount>& DeltaRows();
  // Empty content (released or only cleared), list, frame record, attached
  // and change mask.
  void RestoreDeltaDefaults(bool release) noexcept;

 private:
  int ReadImage(void* buffer, CQVAgent*);
  int ReadContent(void* buffer, CQVAgent* reader);
  int WriteContent(void* buffer, CQVAgent* writer);
  int UseContent(void* buffer, CQVAgent* reader);
  int ReadAttached(void* buffer, CQVAgent*);
  int WriteAttached(void* buffer, CQVAgent*);
};

// CQVDS_DeltaDisplay (type 62): the items above and the change mask, written
// by the owner only. Close and destroy restore the empty items.
class CQVDS_DeltaDisplay final : public CQVDeltaDisplayItems {
 public:
  CQVDS_DeltaDisplay();

 private:
  static const SQVDataSetItemTable& Table();

  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;
};
