#pragma once
// The request record of the resource data set "MANAGE_RESOURCE" and the
// device records that travel with it. Displays and cameras can be used by one
// agent at a time: a display or camera agent registers its device there
// (operation 1) and unregisters it when it ends (2); an agent about to create
// a device agent asks first whether the device is already served (query, 3)
// so it can link to the serving agent instead. Requests 18 (displays) and 19
// (cameras) take a SQVResourceQuery; what its data pointer points to depends
// on the operation (see the operations below).
//
// The records here are in-process records (they carry pointers); only the
// fixed-size blocks have a layout of their own, pinned by the asserts. The
// display records, which hold the output display description, are in
// core/records/datasets/QVDisplayResources.h.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVDataSetRequests.h"

class CQVAgent;

// ---------------------------------------------------------------------------
// The data set

inline constexpr char kQVResourceDataSetName[] = "MANAGE_RESOURCE";
inline constexpr int32_t kQVResourceDataSetType = 44;

// Its request codes are kQVReqResourcePolicy, kQVReqDisplayResources,
// kQVReqCameraResources, kQVReqDisplayResource and kQVReqCameraResource
// (QVDataSetRequests.h).

// Operations (SQVResourceQuery::tOp).
enum : int32_t {
  kQVResOpRead = 0,             // copy the entry into the data
  kQVResOpRegister = 1,         // reserve the device for the agent
  kQVResOpUnregister = 2,       // give the reservation back
  kQVResOpQuery = 3,            // who holds it (see bQuery)
  kQVResOpSetShared = 4,        // displays: store the shared record
  kQVResOpReadShared = 5,       // displays: read the shared record
  kQVResOpUpdate = 6,           // rename (and, for cameras, new mode table)
  kQVResOpWriteCaptureMode = 7  // cameras: store the capture-mode record
};

// Flag bits of the data's fFlags word for kQVResOpUpdate.
inline constexpr uint32_t kQVResUpdateName = 0x1;
inline constexpr uint32_t kQVResUpdateModeTable = 0x2;

// ---------------------------------------------------------------------------
// The request

struct SQVResourceQuery {
  // Query: 1 asks for the holder to be returned (answer 0) instead of
  // refused (-1) when the device is held.
  int32_t bQuery = 0;
  int32_t tOp = kQVResOpQuery;
  // The device's permanent number in the data set.
  int32_t iResource = -1;
  // Query: out, the holder's id (-1 when free). Set-shared: in, the caller's
  // id, compared with the holder's.
  int32_t iAgentId = -1;
  // Register and unregister: in, the agent. Query: out, the holder (null
  // when free).
  CQVAgent* agent = nullptr;
  // SQVDisplayResourceData for request 18, SQVCameraResourceData for 19.
  void* data = nullptr;
};
static_assert(sizeof(SQVResourceQuery) == 32);
static_assert(offsetof(SQVResourceQuery, tOp) == 4);
static_assert(offsetof(SQVResourceQuery, iResource) == 8);
static_assert(offsetof(SQVResourceQuery, iAgentId) == 12);
static_assert(offsetof(SQVResourceQuery, agent) == 16);
static_assert(offsetof(SQVResourceQuery, data) == 24);
static_assert(std::is_trivially_copyable_v<SQVResourceQuery>);

// The same record under the name the data set's own description uses.
using SQVResourceRequest = SQVResourceQuery;

// ---------------------------------------------------------------------------
// Blocks of an entry

// Who has registered a device. Free: not registered, id -1, type 61, kind 3,
// no agent, no name, the two 64-bit values 0, then -1 and 0. A process agent
// parameter carries one in its free state with a data-set pointer in the
// second 64-bit value.
struct SQVResourceRegistration {
  uint32_t bRegistered = 0;
  int32_t iAgentId = -1;
  int32_t iAgentType = 61;
  int32_t iAgentKind = 3;
  CQVAgent* agent = nullptr;
  char agentName[72] = {};
  uint64_t value0 = 0;
  uint64_t value1 = 0;
  int32_t iValue = -1;
  int32_t iReserved = 0;

  void Reset() noexcept { *this = SQVResourceRegistration{}; }
  bool IsFree() const noexcept { return bRegistered == 0; }
};
static_assert(sizeof(SQVResourceRegistration) == 120);
static_assert(offsetof(SQVResourceRegistration, iAgentId) == 4);
static_assert(offsetof(SQVResourceRegistration, iAgentType) == 8);
static_assert(offsetof(SQVResourceRegistration, iAgentKind) == 12);
static_assert(offsetof(SQVResourceRegistration, agent) == 16);
static_assert(offsetof(SQVResourceRegistration, agentName) == 24);
static_assert(offsetof(SQVResourceRegistration, value0) == 96);
static_assert(offsetof(SQVResourceRegistration, value1) == 104);
static_assert(offsetof(SQVResourceRegistration, iValue) == 112);
static_assert(offsetof(SQVResourceRegistration, iReserved) == 116);
static_assert(std::is_trivially_copyable_v<SQVResourceRegistration>);

// Values a display agent gives when it registers its display.
struct SQVDisplayRegParam {
  int32_t values[16] = {};
};
static_assert(sizeof(SQVDisplayRegParam) == 64);

// Values any agent may store for a free display, or the holder for its own
// (operations 4 and 5).
struct SQVDisplaySharedRecord {
  int32_t values[16] = {};
};
static_assert(sizeof(SQVDisplaySharedRecord) == 64);

// ---------------------------------------------------------------------------
// Device descriptions

inline constexpr int kQVResNameChars = 128;
inline constexpr int kQVResPathChars = 260;

// A capture device; the wide path name identifies it.
struct SQVCaptureDeviceDesc {
  char16_t wszName[kQVResNameChars] = {};
  char16_t wszDescription[kQVResNameChars] = {};
  char16_t wszPath[kQVResPathChars] = {};
  int32_t iDeviceId = -1;
  int32_t iDeviceIndex = -1;
  // Non-zero for cameras (other capture devices list as 0).
  int32_t bCamera = 1;
  int32_t iReserved = 0;
};
static_assert(sizeof(SQVCaptureDeviceDesc) == 1048);
static_assert(offsetof(SQVCaptureDeviceDesc, wszPath) == 512);
static_assert(offsetof(SQVCaptureDeviceDesc, iDeviceId) == 1032);
static_assert(std::is_trivially_copyable_v<SQVCaptureDeviceDesc>);

inline void InitCaptureDeviceDesc(SQVCaptureDeviceDesc* desc) noexcept {
  if (desc != nullptr) *desc = SQVCaptureDeviceDesc{};
}

// A camera's capture-mode record (also the entry of a camera agent's
// capture-mode list): two leading words, the table of capture modes, then
// trailing settings. A record whose bKeepModeTable is non-zero, when stored,
// changes only the leading and trailing parts. The table is a capture-mode
// definition of the optics records, opaque at this level; the optics records
// move it in and out byte for byte.
struct SQVCameraModeRecord {
  int32_t iDeviceIndex = -1;
  int32_t bKeepModeTable = 0;
  uint8_t modeTable[10912] = {};
  uint8_t trailing[40] = {};
};
static_assert(sizeof(SQVCameraModeRecord) == 10960);
static_assert(offsetof(SQVCameraModeRecord, modeTable) == 8);
static_assert(offsetof(SQVCameraModeRecord, trailing) == 10920);
static_assert(std::is_trivially_copyable_v<SQVCameraModeRecord>);

// ---------------------------------------------------------------------------
// The data of requests 18 and 19

// Camera operations: 0 fills desc, modes, modeRecord and reg; 1, 2 and 7
// read modeRecord; 6 reads the wide name of desc (kQVResUpdateName) and the
// mode table of modeRecord (kQVResUpdateModeTable).
struct SQVCameraResourceData {
  uint32_t fFlags = 0;
  int32_t iReserved = 0;
  SQVCaptureDeviceDesc desc;
  CQVArrayT<SQVCameraModeRecord> modes;
  SQVCameraModeRecord modeRecord;
  SQVResourceRegistration reg;
};

// ---------------------------------------------------------------------------
// Summaries (reads of 16 and 17)

// One present camera: its number, the two wide names and the path of its
// description, its ids, the camera flag and whether it is registered. The
// front-end camera list takes the names of the entries whose bCamera is set.
struct SQVCameraSummary {
  int32_t iResource = -1;
  int32_t bRegistered = 0;
  char16_t wszName[kQVResNameChars] = {};
  char16_t wszDescription[kQVResNameChars] = {};
  char16_t wszPath[kQVResPathChars] = {};
  int32_t iDeviceId = -1;
  int32_t iDeviceIndex = -1;
  int32_t bCamera = 0;
  int32_t iReserved = 0;
};
static_assert(sizeof(SQVCameraSummary) == 1056);
static_assert(offsetof(SQVCameraSummary, wszName) == 8);
static_assert(offsetof(SQVCameraSummary, wszPath) == 520);
static_assert(offsetof(SQVCameraSummary, iDeviceId) == 1040);
static_assert(std::is_trivially_copyable_v<SQVCameraSummary>);

// The conversion of a description into its summary.
inline void QVFillCameraSummary(SQVCameraSummary* out, int32_t resource, const SQVCaptureDeviceDesc& desc,
                                bool registered) noexcept {
  *out = SQVCameraSummary{};
  out->iResource = resource;
  out->bRegistered = registered ? 1 : 0;
  std::memcpy(out->wszName, desc.wszName, sizeof(out->wszName));
  std::memcpy(out->wszDescription, desc.wszDescription, sizeof(out->wszDescription));
  std::memcpy(out->wszPath, desc.wszPath, sizeof(out->wszPath));
  out->iDeviceId = desc.iDeviceId;
  out->iDeviceIndex = desc.iDeviceIndex;
  out->bCamera = desc.bCamera;
}
