#pragma once
// The mask-and-image list: one node per display of a calibration, a display
// compound or a super compound, with the display's identity, names and size,
// three colour blocks, its projector mask and an image. The calibration
// helper, the manual multi-projector adjustment, the remote core selection,
// the projector correction agents, the multi-projector and network
// calibrations and the presenters keep such lists, hand them to front ends as
// control data of type 18, take the user's edits back, merge changes between
// their working list and the list of their data set, and stream entries to
// other cores.
//
// One node record serves both families of operations. Their field names are
// aliases of one another (the same bytes):
//   id / iDisplay             tEntry / tKind          nameW / desc
//   width, height (the two words the control data carries)
//   fReceived / fApplied      fPending / fChanged
//   topLevelPrimColor / vColor   primColor / vColorCalib   extAdjust / vColorExtra
//   bNameW / bDesc
//
// The list does not lock: the agent or data set that holds it does. The
// calibrated-mask take-over of ApplyCtrlData is the one operation that takes
// a lock of its own (the data set "MANAGE_ABSRESOURCE").

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/params/QVBlendParam.h"
#include "core/records/params/QVPrjMask.h"
#include "core/runtime/base/QVByteCursor.h"
#include "core/runtime/base/QVList.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"

class CQVAgent;
struct SQVCoreState;
struct SQVCalibSet;
struct SQVCalibSetEntry;
struct SQVDeviceDesc;
struct SQVDisplayCalib;
struct SQVScatterCalibInfo;

// Part bits of fReceived/fApplied, fPending/fChanged and of the update flags
// of control data 18.
inline constexpr uint32_t kQVMaskPartColor = 0x01;       // topLevelPrimColor / vColor
inline constexpr uint32_t kQVMaskPartName = 0x02;        // bNameW (and nameW)
inline constexpr uint32_t kQVMaskPartMask = 0x04;        // the whole mask
inline constexpr uint32_t kQVMaskPartImage = 0x08;       // the image
inline constexpr uint32_t kQVMaskPartKind = 0x10;        // the mask's fKindOf
inline constexpr uint32_t kQVMaskPartMaskColor = 0x20;   // the mask's eight colour parameters
inline constexpr uint32_t kQVMaskPartExtAdjust = 0x40;   // extAdjust / vColorExtra
inline constexpr uint32_t kQVMaskPartCalibMask = 0x80;   // take the stored calibration's mask

// Kinds of a node (tEntry / tKind); kQVMaskKindNone only in control data.
inline constexpr int32_t kQVMaskKindDisplay = 0;
inline constexpr int32_t kQVMaskKindCompound = 3;
inline constexpr int32_t kQVMaskKindSuperCompound = 4;
inline constexpr int32_t kQVMaskKindNone = 5;

// The size used when a display's own size is not known.
inline constexpr int32_t kQVMaskDefaultWidth = 1920;
inline constexpr int32_t kQVMaskDefaultHeight = 1200;

// The plain part: copied, streamed and carried into control data as one
// block.
struct SQVMaskImageNodePlain {
  union {
    // Display index, compound or super-compound id; negative: none (new).
    int32_t id;
    int32_t iDisplay;
  };
  union {
    int32_t tEntry;
    int32_t tKind;
  };
  // Second key, zero-terminated.
  char name[72];
  union {
    // The name shown to the user.
    char16_t nameW[128];
    char16_t desc[128];
  };
  // The display's size in pixels.
  int32_t width;
  int32_t height;
  union {
    // Parts taken over (or ever applied) and not yet written back.
    uint32_t fReceived;
    uint32_t fApplied;
  };
  union {
    // Parts changed here and not yet passed on.
    uint32_t fPending;
    uint32_t fChanged;
  };
  union {
    float topLevelPrimColor[4];
    float vColor[4];
  };
  union {
    float primColor[4];
    float vColorCalib[4];
  };
  union {
    float extAdjust[4];
    float vColorExtra[4];
  };
  union {
    // Nonzero when nameW holds a name of its own.
    int32_t bNameW;
    int32_t bDesc;
  };
  uint32_t reserved;
};
static_assert(std::is_standard_layout_v<SQVMaskImageNodePlain>);
static_assert(std::is_trivially_copyable_v<SQVMaskImageNodePlain>);
static_assert(sizeof(SQVMaskImageNodePlain) == 408);
static_assert(offsetof(SQVMaskImageNodePlain, tEntry) == 4);
static_assert(offsetof(SQVMaskImageNodePlain, name) == 8);
static_assert(offsetof(SQVMaskImageNodePlain, nameW) == 80);
static_assert(offsetof(SQVMaskImageNodePlain, width) == 336);
static_assert(offsetof(SQVMaskImageNodePlain, height) == 340);
static_assert(offsetof(SQVMaskImageNodePlain, fReceived) == 344);
static_assert(offsetof(SQVMaskImageNodePlain, fPending) == 348);
static_assert(offsetof(SQVMaskImageNodePlain, topLevelPrimColor) == 352);
static_assert(offsetof(SQVMaskImageNodePlain, primColor) == 368);
static_assert(offsetof(SQVMaskImageNodePlain, extAdjust) == 384);
static_assert(offsetof(SQVMaskImageNodePlain, bNameW) == 400);
static_assert(offsetof(SQVMaskImageNodePlain, reserved) == 404);

inline constexpr uint64_t kQVMaskImagePlainSize = sizeof(SQVMaskImageNodePlain);

struct SQVMaskImageNode : SQVMaskImageNodePlain {
  uint64_t qPlainSize = kQVMaskImagePlainSize;
  SQVPrjMask mask;
  SQVImgBuffer image;
  SQVMaskImageNode* next = nullptr;
  SQVMaskImageNode* prev = nullptr;

  // Init.
  SQVMaskImageNode() noexcept { Init(); }
  // Frees the image, the mask's bitmap and definition (Delete is delete).
  ~SQVMaskImageNode() { Release(); }
  // Copies go through CopyFrom, which can fail.
  SQVMaskImageNode(const SQVMaskImageNode&) = delete;
  SQVMaskImageNode& operator=(const SQVMaskImageNode&) = delete;

  // A new node from the heap (Init done); null when memory is short.
  static SQVMaskImageNode* New() noexcept;
  // Release, then frees the node; null is ignored. Not for a node in a list.
  static void Delete(SQVMaskImageNode* node) noexcept;

  // Plain-size word 408, mask reset, image emptied, SetDefaults, links null.
  // Returns this.
  SQVMaskImageNode* Init() noexcept;
  // The plain defaults: id -1, kind 0, no names, size 0 x 0, no flags, both
  // colour vectors 1, 1, 1, 1, extAdjust 0.5, 0, 0, 0, bNameW 0.
  void SetDefaults() noexcept;
  // Mask reset, image frames released and format zeroed, SetDefaults.
  void Reset() noexcept;
  // Frees the image, the mask's definition and bitmap; the plain part stays.
  void Release() noexcept;
  // The plain part, the mask (SQVPrjMask::CopyFrom), the image's format and
  // frames. 1; 0 when a part could not be copied.
  int CopyFrom(const SQVMaskImageNode& source) noexcept;

  // The stream between cores: the 408-byte plain part, then by its fChanged:
  // 0x4 the mask's stream, otherwise 0x10 the mask's fKindOf (4 bytes) and
  // 0x20 its eight colour parameters (32 bytes); then 0x8 the image's raw
  // block. 1; 0 for an unusable cursor; -1 when a part does not fit or
  // fails (the cursor stays behind the last part done).
  int WriteBinary(CQVByteWriter& cursor) const noexcept;
  // Reads such a stream into this node. The texts are forced to end inside
  // their fields and the plain-size word stays 408 whatever was sent. 1; 0
  // for an unusable cursor (node untouched); -1 when a part is short or
  // refused (reading stops there).
  int ReadBinary(CQVByteReader& cursor) noexcept;
  // Bytes WriteBinary needs at most.
  uint64_t BinarySize() const noexcept;

  // Copies the parts named in source's fPending into this node. With commit
  // the parts count as received (fReceived) and leave fPending; without it
  // they become pending here. 1 when a part was taken over, else 0.
  int MergeChanges(const SQVMaskImageNode* source, int32_t commit) noexcept;

  // Resets the mask and gives it back the entry's size as its view (negative
  // values as 0).
  void ResetMaskToSize() noexcept;
};

// The node under the name the list's record operations use.
using SQVMaskImageEntry = SQVMaskImageNode;

// Where a type-18 record applied by ApplyCtrlData comes from.
enum EQVCtrlDataOrigin : int32_t {
  // A front end of this core: its requests may write files it names.
  kQVCtrlOriginLocalFrontend = 0,
  // Another core (the network adjustment) or any other source: no file is
  // written on its behalf.
  kQVCtrlOriginRemote = 1,
};

// The apply flags of a mask block in type-18 data (word 0 of the type-31
// header the block starts with).
inline constexpr uint32_t kQVMaskApplyData = 0x01;       // bitmap and/or definition follow
inline constexpr uint32_t kQVMaskApplyBlank = 0x02;      // a blank bitmap at the view size
inline constexpr uint32_t kQVMaskApplyMarkChanged = 0x08;
inline constexpr uint32_t kQVMaskApplyColorParams = 0x10;  // fKindOf and colour parameters of the header
inline constexpr uint32_t kQVMaskApplyFeather = 0x20;    // a feathering record follows
inline constexpr uint32_t kQVMaskApplySaveBmp = 0x40;    // save the bitmap as a BMP file

// The feathering record of apply flag 0x20.
struct SQVMaskFeathering {
  int32_t imgW;
  int32_t imgH;
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};
static_assert(sizeof(SQVMaskFeathering) == 24);

// The init buffer of control data 18.
struct SQVMaskImageCtrlInit {
  // int64 256 at 0, as two halves.
  uint32_t q256[2];
  int32_t i32;
  int32_t iMinus100;
  int32_t i100;
  // int64 25 at the unaligned offset 20, as two halves.
  uint32_t q25[2];
  // The mask's colour parameters (InitMaskColourRanges).
  SQVBlendCtrlRange ranges[8];
  // Entries in the work buffer.
  int32_t count;
};
static_assert(std::is_trivially_copyable_v<SQVMaskImageCtrlInit>);
static_assert(sizeof(SQVMaskImageCtrlInit) == 160);
static_assert(offsetof(SQVMaskImageCtrlInit, i32) == 8);
static_assert(offsetof(SQVMaskImageCtrlInit, iMinus100) == 12);
static_assert(offsetof(SQVMaskImageCtrlInit, i100) == 16);
static_assert(offsetof(SQVMaskImageCtrlInit, q25) == 20);
static_assert(offsetof(SQVMaskImageCtrlInit, ranges) == 28);
static_assert(offsetof(SQVMaskImageCtrlInit, count) == 156);

// One entry of the work buffer of control data 18.
struct SQVMaskImageCtrlEntry {
  int32_t id;
  // kQVMaskKindNone when the entry stands for nothing.
  int32_t tEntry;
  char name[72];
  char16_t nameW[128];
  int32_t width;
  int32_t height;
  // kQVMaskPart... bits: 0 from the core; the parts the front end changed.
  uint32_t fUpdate;
  float topLevelPrimColor[4];
  float primColor[4];
  float extAdjust[4];
  int32_t one;
  int32_t bNameW;
  // The entry's data block, from the start of the work buffer.
  uint32_t blockOffset;
  uint32_t blockSize;
};
static_assert(std::is_trivially_copyable_v<SQVMaskImageCtrlEntry>);
static_assert(sizeof(SQVMaskImageCtrlEntry) == 412);
static_assert(offsetof(SQVMaskImageCtrlEntry, name) == 8);
static_assert(offsetof(SQVMaskImageCtrlEntry, nameW) == 80);
static_assert(offsetof(SQVMaskImageCtrlEntry, width) == 336);
static_assert(offsetof(SQVMaskImageCtrlEntry, fUpdate) == 344);
static_assert(offsetof(SQVMaskImageCtrlEntry, topLevelPrimColor) == 348);
static_assert(offsetof(SQVMaskImageCtrlEntry, primColor) == 364);
static_assert(offsetof(SQVMaskImageCtrlEntry, extAdjust) == 380);
static_assert(offsetof(SQVMaskImageCtrlEntry, one) == 396);
static_assert(offsetof(SQVMaskImageCtrlEntry, bNameW) == 400);
static_assert(offsetof(SQVMaskImageCtrlEntry, blockOffset) == 404);
static_assert(offsetof(SQVMaskImageCtrlEntry, blockSize) == 408);

// Work-buffer bytes per entry besides its mask definition: the entry and the
// mask block's header.
inline constexpr uint64_t kQVMaskImageCtrlBytesPerEntry = sizeof(SQVMaskImageCtrlEntry) + kQVPrjMaskCtrlInitSize;
static_assert(kQVMaskImageCtrlBytesPerEntry == 472);

// A display of a remote core as UpdateFromRemoteDisplays takes it.
struct SQVMaskRemoteDisplay {
  // Negative: skipped.
  int32_t iDisplay = -1;
  // Nonzero: skipped.
  int32_t bIgnore = 0;
  int32_t width = 0;
  int32_t height = 0;
  char16_t name[128] = {};
};

struct SQVMaskImageList : CQVListT<SQVMaskImageNode, &SQVMaskImageNode::next, &SQVMaskImageNode::prev> {
  SQVMaskImageList() noexcept = default;

  // The first node with that id (and that name when one is given); null for
  // a negative id.
  SQVMaskImageNode* Find(int32_t id, const char* name) const noexcept;
  // As Find, also matching the kind.
  SQVMaskImageNode* FindKind(int32_t id, int32_t kind, const char* name) const noexcept;
  // For every node: fApplied |= fChanged without bit 0x2; fChanged = 0.
  void MergeChangeFlags() noexcept;
  // Takes the changed parts of source into the node with its id and name
  // (their bits set in that node's fChanged); without such a node a copy of
  // source is appended. 1 done; 0 for no changes, a negative id or a failed
  // copy (nothing appended).
  int ApplyChanges(const SQVMaskImageNode* source) noexcept;
  // ApplyChanges for every node of source with changes. 1 when any gave 1.
  int ApplyChangedList(const SQVMaskImageList* source) noexcept;

  // Control data of type 18 (the record's init buffer must exist): the
  // 160-byte init buffer and a work buffer of one entry per node followed by
  // one mask block per node (the type-31 header and the definition's bytes).
  // An empty list zeroes the init buffer and frees the work buffer. 1; 0 for
  // a missing record or init buffer (or one shorter than 160 bytes); -1 for
  // another type, or when the work buffer could not be made.
  int ToCtrlData(SQVUMA_GUICtrlData* record) const noexcept;

  // Applies the edits of a type-18 record to the list. core and holder serve
  // the calibrated-mask take-over (null core: no take-over); with takeImage
  // a new mask also becomes the node's image; origin decides whether a BMP
  // export may write a file. *bMinorOnly becomes 1 first and 0 when a change
  // beyond extAdjust was made. 1 when an entry changed the list; 0 when none
  // did, or for a missing record, buffer or a malformed entry table; -1 for
  // another type.
  int ApplyCtrlData(int32_t* bMinorOnly, const SQVUMA_GUICtrlData* record, SQVCoreState* core, CQVAgent* holder,
                    int32_t takeImage, EQVCtrlDataOrigin origin) noexcept;

  // The update family: each finds its node by key, resets and refreshes it,
  // or makes, fills and appends a new one. 1 done; 0 for a null source or a
  // negative key; -1 when a node could not be made (the list unchanged).
  int UpdateFromDisplayCalib(const SQVDisplayCalib* calib, uint32_t fExtCalib, const SQVCalibSet* set) noexcept;
  int UpdateFromDeviceDesc(const SQVDeviceDesc* device, const SQVCalibSet* set, int32_t useCalibMask) noexcept;
  int UpdateFromCalibSet(const SQVCalibSet* set) noexcept;
  int UpdateFromScatterCalibInfo(const SQVScatterCalibInfo* info, uint32_t fExtCalib, const char* name) noexcept;
  // Over count displays; entries with a negative index or the ignore flag
  // are skipped, and their own size is taken as it is. 1 when any was done.
  int UpdateFromRemoteDisplays(const SQVMaskRemoteDisplay* displays, int32_t count, const char* name) noexcept;

  // The walkers over a whole compound. 1 when a node was done, 0 when none,
  // -1 (the list cleared) when a node could not be made.
  // A set of a chain (linked by next and prev): the chain's last set is the
  // compound; a super compound's member compounds are found backwards from
  // it.
  int UpdateFromCalibSetChain(const SQVCalibSet* set) noexcept;
  // A summary with its per-display slots; a super compound's member
  // compounds are looked up among count summaries.
  int UpdateFromCalibSetEntries(const SQVCalibSetEntry* entry, const SQVCalibSetEntry* entries,
                                uint64_t count) noexcept;

 private:
  // The node for the key, reset; or a new one with the key, not yet linked
  // (*fresh true). Null when memory is short.
  SQVMaskImageNode* Prepare(int32_t id, int32_t kind, const char* name, bool byKind, bool* fresh) noexcept;
  void Place(SQVMaskImageNode* node, bool fresh) noexcept;
};

// The eight slider ranges of the mask's colour parameters, in the order of
// its plain part. 1; 0 for a null block.
int InitMaskColourRanges(SQVBlendCtrlRange* ranges) noexcept;
