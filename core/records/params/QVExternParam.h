#pragma once
// External warp devices: a hardware box that applies warp, blend and black
// level to a video signal is known to the core by one SQVExternParam: its
// hardware identifier (the key in its list), control and data address, the
// protocol it is reached over, which kind of warp, blend and black-level data
// it takes and where each of these comes from. The records of an
// installation form a SQVExternParamList, stored in the surface definition
// file as ExternParam elements:
//
//   <ExternParam hwID="" ip="" dataIP="" >
//     <Specific tProtocol="" tWarp="" tBlend="" tBlacklevel="" />
//     <Warp tSource="" idString="" id="" />          any number of each,
//     <Blend tSource="" idString="" id="" />         valid sources only
//     <Blacklevel tSource="" idString="" id="" />
//   </ExternParam>
//
// Nothing here locks: the owner of a list (the surface definition parser, the
// project manager, the export engine) serialises access to it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVList.h"
#include "core/runtime/formats/QVXmlValues.h"
#include "platform/xml/Node.h"

// Kind tables. Each one's text at the index equal to its count is
// "undefined"; the writer uses it for any value outside the table.
enum EQVExternProtocol : int32_t { kQVExternNative = 0, kQVExternNdi = 1, kQVExternDp = 2 };
inline constexpr int32_t kQVExternProtocolKinds = 3;
inline constexpr int32_t kQVExternWarpKinds = 6;       // "unspecific", "dct1" ... "dct5"
inline constexpr int32_t kQVExternBlendKinds = 3;      // "unspecific", "dbf", "pbf"
inline constexpr int32_t kQVExternBlacklevelKinds = 1; // "unspecific"

const char* QVExternProtocolText(int32_t kind) noexcept;
const char* QVExternWarpText(int32_t kind) noexcept;
const char* QVExternBlendText(int32_t kind) noexcept;
const char* QVExternBlacklevelText(int32_t kind) noexcept;

// ---------------------------------------------------------------------------
// What the project manager knows of a warp device: the neighbour records its
// device list hands over. They belong to the project manager's device
// records; only the fields read here are declared.

struct SQVExternDeviceDesc {
  char hwID[260] = {};         // UTF-8; empty: the device has no identifier
  char address[260] = {};      // control address (connection string)
  char dataAddress[260] = {};  // data address; empty: none
  int32_t tProtocol = 0;       // 1 NDI, anything else native
};

// Per data kind (warp, blend, black level in this order): the project's
// source index, negative when the device takes no such data from the
// project, and the kind value for tWarp, tBlend, tBlacklevel.
struct SQVExternSelection {
  int32_t iSource[3] = {-1, -1, -1};
  int32_t tKind[3] = {0, 0, 0};
};

// One item of a device in the project: a data set it refers to.
struct SQVExternDeviceItem {
  int32_t tKind = 0;
  int32_t tSubKind = 0;
  int32_t iLevel = 0;
  int32_t reserved = 0;
  const void* link = nullptr;
};
static_assert(std::is_trivially_copyable_v<SQVExternDeviceItem>);

// ---------------------------------------------------------------------------

struct SQVExternParamPlain {
  char16_t hwID[260] = {};  // up to 259 units; the key of the record in a list
  char ip[72] = {};         // control address, up to 71 bytes
  char dataIP[72] = {};     // data address; equals ip when none is given
  int32_t tProtocol = 0;
  int32_t tWarp = 0;
  int32_t tBlend = 0;
  int32_t tBlacklevel = 0;
};
static_assert(std::is_trivially_copyable_v<SQVExternParamPlain>);
static_assert(sizeof(SQVExternParamPlain) == 680);
static_assert(offsetof(SQVExternParamPlain, ip) == 520);
static_assert(offsetof(SQVExternParamPlain, dataIP) == 592);
static_assert(offsetof(SQVExternParamPlain, tProtocol) == 664);
static_assert(offsetof(SQVExternParamPlain, tWarp) == 668);
static_assert(offsetof(SQVExternParamPlain, tBlend) == 672);
static_assert(offsetof(SQVExternParamPlain, tBlacklevel) == 676);

using CQVSourceRefArray = CQVArrayT<SQVSourceRef>;

struct SQVExternParam : SQVExternParamPlain {
  uint64_t qPlainSize = sizeof(SQVExternParamPlain);
  CQVSourceRefArray warpSources;
  CQVSourceRefArray blendSources;
  CQVSourceRefArray blacklevelSources;
  SQVExternParam* next = nullptr;
  SQVExternParam* prev = nullptr;

  SQVExternParam() noexcept = default;
  ~SQVExternParam() = default;
  // Copies go through CopyFrom, which can fail.
  SQVExternParam(const SQVExternParam&) = delete;
  SQVExternParam& operator=(const SQVExternParam&) = delete;

  // Zero plain part, empty arrays (memory freed), links null. The record.
  SQVExternParam* Init() noexcept;
  // Frees the arrays' memory and zeroes the plain part; the links stay.
  void Reset() noexcept;
  void Release() noexcept { Reset(); }
  // The three arrays, then the plain part; the links stay. 1, or 0 as soon
  // as an array cannot grow (the arrays copied so far stay).
  int32_t CopyFrom(const SQVExternParam& source) noexcept;

  // Resets the record and fills it from a project device: hwID from the
  // device's identifier, ip from its address, dataIP from its data address
  // (else ip), tProtocol 1 for NDI else 0, the three kinds from the
  // selection as given. With a project identifier, every selected data kind
  // gets one "projectdesign" source (id the selection's index). 1; 0 when
  // the device has no identifier; -1 for an identifier longer than 259
  // units (a key is never cut) or when a source cannot be appended.
  int32_t FillFromDevice(const SQVExternSelection& selection, const SQVExternDeviceDesc& device,
                         const char* projectId) noexcept;

  // The array of data kind 0 (warp), 1 (blend) or 2 (black level).
  CQVSourceRefArray& Sources(int32_t kind) noexcept;
  const CQVSourceRefArray& Sources(int32_t kind) const noexcept;
};

// 1 when both arrays hold the same references in any order: equal counts,
// and every entry of a has a partner in b (both invalid; or both valid of
// the same kind, with the same id for "core", id and idString for "network"
// and "projectdesign"; the kind alone for the others).
int32_t QVSourceRefArraysEqual(const CQVSourceRefArray& a, const CQVSourceRefArray& b) noexcept;

struct SQVExternParamList : CQVListT<SQVExternParam, &SQVExternParam::next, &SQVExternParam::prev> {
  SQVExternParam* cursor = nullptr;

  // Deletes every record.
  void Clear() noexcept {
    CQVListT::Clear();
    cursor = nullptr;
  }
  // The first record of that hwID (exact); null when none.
  SQVExternParam* Find(const char16_t* hwID) const noexcept;

  // Makes this list a copy of source, reusing its records in order. 1; 0
  // with this list cleared when a record cannot be copied or allocated.
  int32_t Assign(const SQVExternParamList& source) noexcept;

  // A record filled from the device (SQVExternParam::FillFromDevice) replaces
  // the first record of the same hwID and goes to the tail. With items and a
  // project identifier, every item of kind 1 to 18, sub-kind 2, level at
  // most 2 and a link adds a "projectdesign" source (id the item's position)
  // to each of the three arrays that has no equal entry yet. 1; 0 when the
  // device has no identifier (list unchanged); -1 on failure (list unchanged
  // when the record could not be filled).
  int32_t AddFromDevice(const SQVExternSelection& selection, const SQVExternDeviceDesc& device,
                        const char* projectId, const CQVArrayT<SQVExternDeviceItem>* items) noexcept;
};

// The surface definition parser's holder: a leading word left alone here,
// then the list.
struct SQVExternParamSet {
  uint64_t qLead = 0;
  SQVExternParamList list;

  void Release() noexcept { list.Clear(); }
};

// Reads every ExternParam child element of node into the set's list,
// replacing what it held. An element without a usable hwID (missing, empty,
// longer than 259 units) or with the hwID of an earlier one is skipped. 1;
// 0 for a null node or set (list untouched); -1 with the list empty when an
// element holds a source that is not valid or memory runs out. Refused and
// skipped elements are logged with the reason.
int32_t QVReadExternParamXml(SQVExternParamSet* set, platform::xml::Node node);

// Appends the elements of every record with a hwID to text, attribute values
// escaped. 1; 0 when text cannot grow (what was appended stays).
int32_t QVWriteExternParamXml(const SQVExternParamSet& set, std::string& text) noexcept;
