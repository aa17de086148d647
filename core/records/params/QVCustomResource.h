#pragma once
// The custom resource list: the resources an installation uses (cameras,
// output displays, calibrations, presenters), each identified so that it is
// found again after a restart or on another machine, with the description
// the user gave it and, for a camera, its capture mode. The front ends show
// these descriptions in place of the devices' own names.
//
// The list lives in the GUI service's data set; its users work on a copy or
// hold the data set's lock, so nothing here locks. It leaves the record layer
// as control data 14 (ExportToGui / ImportFromGui) and as CostumResourceParam
// elements under the setup file's /qelvar/nuvexa element.
//
// Results: 1 done; 0 refused (bad argument, nothing found); -1 no memory.
// Out indices are positions in the list, -1 when there is none.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "core/records/optics/QVImageDeviceMode.h"
#include "core/records/optics/QVListRecord.h"
#include "core/records/params/QVCustomResourceCtrl.h"
#include "core/runtime/records/QVIdMap.h"
#include "platform/xml/Node.h"

struct SQVDeviceDesc;
struct SQVCalibSetEntry;
struct SQVUMA_GUICtrlData;
class SQVXmlBinaryWriter;
class SQVXmlBinaryBlockMap;

// Resource kinds (tResource).
inline constexpr int32_t kQVCustomResCamera = 0;
inline constexpr int32_t kQVCustomResDisplay = 1;
inline constexpr int32_t kQVCustomResCalib = 2;  // display or super compound
inline constexpr int32_t kQVCustomResPresenter = 3;
inline constexpr int32_t kQVCustomResNone = 4;

// Bits of fIdentify: which identification fields hold values.
inline constexpr uint32_t kQVCustomResIdUid = 0x1;
inline constexpr uint32_t kQVCustomResIdUidStr = 0x2;
inline constexpr uint32_t kQVCustomResIdHDevice = 0x4;
inline constexpr uint32_t kQVCustomResIdSysEnum = 0x8;
inline constexpr uint32_t kQVCustomResIdOrgDesc = 0x10;
inline constexpr uint32_t kQVCustomResIdDevClass = 0x20;

// Bits of fParam: which parameters are set.
inline constexpr uint32_t kQVCustomResParamStrDesc = 0x1;
inline constexpr uint32_t kQVCustomResParamCaptureMode = 0x2;

// One resource. A new entry is this record's defaults; a cleared entry is a
// new entry (kind none).
struct SQVCustomResource {
  // 1 when the resource is present and in use.
  int32_t bActive = 0;
  int32_t tResource = kQVCustomResNone;
  uint32_t fIdentify = 0;
  uint32_t fParam = 0;
  // Camera or display index, compound number or presenter number; -1 none.
  int32_t uid = -1;
  // Identifier text of a device, up to 259 units.
  char16_t uidStr[260] = {};
  int32_t reserved0 = 0;
  // The display layer's synthetic monitor id, as the device description
  // carries it; 0 none.
  uint64_t hDevice = 0;
  int32_t iSysEnum = -1;
  // The resource's own description, up to 127 units.
  char16_t orgDesc[128] = {};
  int32_t tDevClass = -1;
  // The user's description, up to 127 units.
  char16_t strDesc[128] = {};
  SQVImageDeviceModeDefinition captureMode;
  // 1 when an operation found or created the entry; never stored.
  int32_t bTouched = 0;
  int32_t reserved1 = 0;
};
static_assert(std::is_trivially_copyable_v<SQVCustomResource>);
static_assert(std::is_standard_layout_v<SQVCustomResource>);
static_assert(std::has_unique_object_representations_v<SQVCustomResource>);
static_assert(sizeof(SQVCustomResource) == 11'992);
static_assert(offsetof(SQVCustomResource, uid) == 16);
static_assert(offsetof(SQVCustomResource, uidStr) == 20);
static_assert(offsetof(SQVCustomResource, hDevice) == 544);
static_assert(offsetof(SQVCustomResource, iSysEnum) == 552);
static_assert(offsetof(SQVCustomResource, orgDesc) == 556);
static_assert(offsetof(SQVCustomResource, tDevClass) == 812);
static_assert(offsetof(SQVCustomResource, strDesc) == 816);
static_assert(offsetof(SQVCustomResource, captureMode) == 1072);
static_assert(offsetof(SQVCustomResource, bTouched) == 11'984);
// The front-end entry repeats the leading fields byte for byte.
static_assert(offsetof(SQVCustomResource, strDesc) == offsetof(SQVUMA_CustomResource, strDesc));

struct SQVCustomResourceList : SQVListRecordT<SQVCustomResource> {
  // The entry at index; null outside the list.
  SQVCustomResource* At(int64_t index) noexcept;
  const SQVCustomResource* At(int64_t index) const noexcept;

  // The first entry of kind (0 to 3) whose uidStr equals text exactly. 1
  // found; 0 for a null or empty text, another kind or no match.
  int FindByUidStr(int32_t* index, const char16_t* text, int32_t kind) const noexcept;
  // The first entry of kind (0 to 3) whose uid is number (0 or more). 1
  // found; 0 otherwise.
  int FindByUid(int32_t* index, int32_t number, int32_t kind) const noexcept;

  // Finds the device's entry by its identifier text, else by its resID, or
  // appends it, then refreshes what the description knows (see the source).
  // 0 for a null description, a kind of 4 or more, or a description with
  // neither identifier text nor a resID of 0 or more; -1 when appending
  // failed (the list as it was).
  int AddFromDevice(int32_t* index, const SQVDeviceDesc* device, int32_t kind) noexcept;
  // The kind-2 entry of a super compound (fExtCalib 0x800, superCompoundID
  // 0 or more) or a display compound (0x2 without 0x800, compoundID 0 or
  // more), found or appended, active when the set has a compound data set,
  // named by the set's display name. 0 for a null entry or any other set; -1
  // when appending failed.
  int AddFromCalibSet(int32_t* index, const SQVCalibSetEntry* calibSet) noexcept;
  // The entry of kind and number, found or appended, marked active. 0 for a
  // negative number or a kind of 4 or more; -1 when appending failed.
  int AddById(int32_t* index, int32_t number, int32_t kind) noexcept;
  // Into the entry at index: the source's orgDesc (only with copyOrgDesc 1),
  // strDesc and capture mode, each when the source has it. Flags are only
  // added. 0 for an index outside the list or a null source.
  int CopyParams(int64_t index, const SQVCustomResource* source, int32_t copyOrgDesc) noexcept;

  // Gives the calibration entries (kind 2) the new compound numbers of a
  // save through its id map (QVRemapId; the same old number gets the same
  // new one in every record of the save). An entry without a usable number,
  // or with offset 0, or whose number cannot be mapped, is cleared. 1.
  int RemapCalibIds(int32_t offset, CQVIdMap& idMap) noexcept;

  // Control data 14 of the active entries (none while bFilled is 0): the
  // count into the init buffer, the entries into a work buffer of exactly
  // that many (none for 0). 0 when ctrl is null, not of type 14 or without
  // an 8-byte init buffer; -1 when the work buffer cannot be made.
  int ExportToGui(SQVUMA_GUICtrlData* ctrl) const noexcept;
  // Applies the descriptions of the entries the front end marked changed;
  // *unchanged is 0 when at least one was applied, else 1. 0 for a null or
  // malformed record, another type, an init buffer shorter than the count,
  // or a count whose entries the work buffer does not hold. Entries that
  // match nothing, or whose texts do not end inside their fields, are
  // skipped.
  int ImportFromGui(int32_t* unchanged, const SQVUMA_GUICtrlData* ctrl) noexcept;

 private:
  // FindByUidStr on text of known length.
  int FindText(int32_t* index, std::u16string_view text, int32_t kind) const noexcept;
  // The entry of kind with this number, appended when there is none (fresh
  // then says so); null when memory ran out. at receives its position.
  SQVCustomResource* FindOrAppendUid(int32_t* at, int32_t number, int32_t kind, bool* fresh) noexcept;
};
static_assert(sizeof(SQVCustomResourceList) == sizeof(SQVListRecordT<SQVCustomResource>));

// The same record as the setup file's device-name list knows it.
using SQVDeviceNameItem = SQVCustomResource;
using SQVDeviceNameList = SQVCustomResourceList;

// Appends one CostumResourceParam element per entry (every kind, active or
// not) under parent: no (the position), bActive, tResource, fIdentify,
// fParam, uid, uidStr, orgDesc, tDevClass, then strDesc when fParam has
// 0x1, and an ImageDeviceModeDefinition child when it has 0x2 (an explicit
// mode's block goes to writer). 1 written (an empty list too); 0 for a null
// list or a parent that is not an element; -1 when an element, attribute or
// capture mode could not be written (what was appended stays).
int QVWriteCostumResourceParamXml(const SQVCustomResourceList* list, platform::xml::Node parent,
                                  SQVXmlBinaryWriter* writer);
// Empties the list and reads every CostumResourceParam element of node's
// document under /qelvar/nuvexa, failing that /Qelvar/Nuvexa, in document
// order (no is ignored). Missing or unconverting attributes keep the new
// entry's values; a text too long for its field stays empty; strDesc and the
// capture mode are read only when fParam has their bits. hDevice, iSysEnum
// and bTouched are not stored. bFilled is 1 when an entry was read. 1 read
// (also none); 0 for a null list or node; -1 when the list cannot grow.
int QVReadCostumResourceParamXml(SQVCustomResourceList* list, platform::xml::Node node,
                                 const SQVXmlBinaryBlockMap& map, const int32_t* fileVersion);
