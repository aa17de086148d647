#pragma once
// The description of one output or capture device as the core knows it: the
// projector or display a calibration belongs to, or the camera that took it.
// Calibration sets, display calibrations, calibration-set entries, scatter
// slots and the device lists hold it; they fill it from the device
// enumeration and copy it whole.
//
// As XML the description is a set of attributes on an element the caller
// names and places (PrjInfo, CamInfo, dstPrjInfo, srcPrjInfo ...). Raw, it is
// its 1456-byte memory image (little-endian, texts as UTF-16 with a zero
// unit), inside the raw forms of the records that embed it.
//
// Field names: the "in-use flag" is bActive; the "further index" is idAgent
// (the agent driving the device, -1 after a reset); the "device handle" is
// hDevice, the display layer's synthetic monitor id (never a pointer).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/records/params/QVInterfaceName.h"
#include "core/runtime/base/QVByteCursor.h"
#include "core/runtime/params/QVDeviceSummaryBlock.h"
#include "platform/wintypes/WinTypes.h"
#include "platform/xml/Node.h"

inline constexpr uint32_t kQVDeviceDescBinarySize = 1456;
// Device class after a reset.
inline constexpr int32_t kQVDevClassDefault = 5;

struct SQVDeviceDesc {
  // For a display, the display layer's monitor id; 0 when none. Not written
  // as XML.
  uint64_t hDevice = 0;
  // Shown to the user; at most 127 units.
  char16_t descStr[128] = {};
  // As the device reports it, before any renaming; at most 127 units.
  char16_t orgDescStr[128] = {};
  // Unique identifier text of the device; at most 259 units.
  char16_t uidStr[260] = {};
  SQVInterfaceName interfaceName;
  // Index in the operating system's enumeration; -1 none.
  int32_t iSysEnum = -1;
  // Id of the device in the core; -1 none.
  int32_t resID = -1;
  // Device class; the codes belong to the device enumeration.
  int32_t tDevClass = kQVDevClassDefault;
  // Nonzero when the description is filled; look-ups skip the others.
  int32_t bActive = 0;
  // Kept in memory only (not in XML): what the device lists copy from the
  // device registry and the enumeration.
  int32_t devWord[2] = {};
  // 1 when the device registry marks the device.
  int32_t bRegistered = 0;
  int32_t idAgent = -1;
  // Rectangle on the desktop: left, top, width, height in pixels.
  int32_t rDimX = 0;
  int32_t rDimY = 0;
  int32_t rDimW = 0;
  int32_t rDimH = 0;
  // Further geometry of the device enumeration; zero unless set there.
  int32_t geomValue[3] = {};
  platform::RECT geomRect[2] = {};
  int32_t geomTail[2] = {};
  // The part of a split display this description stands for (row, column),
  // the number of rows and columns, and the whole display's size.
  int32_t splitRow = 0;
  int32_t splitCol = 0;
  int32_t splitRowQ = 0;
  int32_t splitColQ = 0;
  int32_t splitOrgDispW = 0;
  int32_t splitOrgDispH = 0;
  // Alignment gap, named so that it is zero in every raw copy.
  int32_t reserved = 0;

  // Every byte zero, then iSysEnum, resID and idAgent -1 and tDevClass 5:
  // the state a new description starts in.
  void Reset() noexcept { *this = SQVDeviceDesc{}; }

  // A display counts as split only when both counts are at least 1.
  bool IsSplit() const noexcept { return splitRowQ >= 1 && splitColQ >= 1; }

  // Sets on element, in this order: descStr (transliterated, see below),
  // orgDescStr, uidStr, interfaceName (only when its length is not 0),
  // resID, iSysEnum, tDevClass, rDimX, rDimY, rDimW, rDimH, splitRow,
  // splitCol, splitRowQ, splitColQ, splitOrgDispW, splitOrgDispH. An
  // attribute of the same name is replaced. 1 written; 0 when element is not
  // an element (nothing written); -1 when the XML layer refused an attribute
  // (those before it stay).
  int WriteXml(platform::xml::Node element) const;

  // Resets the description, then reads the attributes above in any order:
  // a text longer than its field (127 units, 259 for uidStr) is refused and
  // leaves the field empty; a missing or refused orgDescStr becomes a copy of
  // a non-empty descStr (a present, empty one stays empty); interfaceName is
  // parsed; a number whose text does not convert to a signed 32-bit integer
  // keeps the reset value. 1 read; 0 when element is not an element (the
  // description untouched).
  int ReadXml(platform::xml::Node element);

  // The number under which the user knows the display. hDevice 0: iSysEnum.
  // Otherwise the number after the last 'Y' of the monitor's device name
  // (QVMonitorNameSeam.h) when it is above 0; failing that resID for device
  // classes 2 to 4, else iSysEnum + 1.
  int32_t GetDisplayNumber() const;

  // The 1456-byte raw form: the memory image with the gap zeroed. 1 done;
  // 0 for an unusable cursor; -1 when the record does not fit (nothing
  // written or read, the cursor stays). Unpack ends each text at its last
  // unit and re-parses an interface name whose positions do not lie within
  // its text, so that nothing read raw can lead a reader past a buffer.
  int Pack(CQVByteWriter& cursor) const noexcept;
  int Unpack(CQVByteReader& cursor) noexcept;
};

static_assert(std::is_standard_layout_v<SQVDeviceDesc>);
static_assert(std::is_trivially_copyable_v<SQVDeviceDesc>);
static_assert(sizeof(SQVDeviceDesc) == kQVDeviceDescBinarySize);
static_assert(offsetof(SQVDeviceDesc, hDevice) == 0);
static_assert(offsetof(SQVDeviceDesc, descStr) == 8);
static_assert(offsetof(SQVDeviceDesc, orgDescStr) == 264);
static_assert(offsetof(SQVDeviceDesc, uidStr) == 520);
static_assert(offsetof(SQVDeviceDesc, interfaceName) == 1040);
static_assert(offsetof(SQVDeviceDesc, interfaceName) + offsetof(SQVInterfaceName, name) == 1044);
static_assert(offsetof(SQVDeviceDesc, interfaceName) + offsetof(SQVInterfaceName, nameLen) == 1300);
static_assert(offsetof(SQVDeviceDesc, interfaceName) + offsetof(SQVInterfaceName, hardwareIdPos) == 1304);
static_assert(offsetof(SQVDeviceDesc, interfaceName) + offsetof(SQVInterfaceName, classLen) == 1324);
static_assert(offsetof(SQVDeviceDesc, iSysEnum) == 1328);
static_assert(offsetof(SQVDeviceDesc, resID) == 1332);
static_assert(offsetof(SQVDeviceDesc, tDevClass) == 1336);
static_assert(offsetof(SQVDeviceDesc, bActive) == 1340);
static_assert(offsetof(SQVDeviceDesc, devWord) == 1344);
static_assert(offsetof(SQVDeviceDesc, bRegistered) == 1352);
static_assert(offsetof(SQVDeviceDesc, idAgent) == 1356);
static_assert(offsetof(SQVDeviceDesc, rDimX) == 1360);
static_assert(offsetof(SQVDeviceDesc, rDimH) == 1372);
static_assert(offsetof(SQVDeviceDesc, geomValue) == 1376);
static_assert(offsetof(SQVDeviceDesc, geomRect) == 1388);
static_assert(offsetof(SQVDeviceDesc, geomTail) == 1420);
static_assert(offsetof(SQVDeviceDesc, splitRow) == 1428);
static_assert(offsetof(SQVDeviceDesc, splitCol) == 1432);
static_assert(offsetof(SQVDeviceDesc, splitRowQ) == 1436);
static_assert(offsetof(SQVDeviceDesc, splitColQ) == 1440);
static_assert(offsetof(SQVDeviceDesc, splitOrgDispW) == 1444);
static_assert(offsetof(SQVDeviceDesc, splitOrgDispH) == 1448);
static_assert(offsetof(SQVDeviceDesc, reserved) == 1452);

// The summary of a present device that the resource data set lists and the
// setup files store (PrjInfo, CamInfo) is the same record.
using SQVResourceSummary = SQVDeviceDesc;

// The create parameters carry it as an opaque block of the runtime.
static_assert(sizeof(SQVDeviceSummaryBlock::bytes) == sizeof(SQVDeviceDesc));
static_assert(alignof(SQVDeviceSummaryBlock) >= alignof(SQVDeviceDesc));
static_assert(offsetof(SQVDeviceDesc, iSysEnum) == kQVDeviceSummarySysEnumAt);
static_assert(offsetof(SQVDeviceDesc, resID) == kQVDeviceSummaryResIdAt);
static_assert(offsetof(SQVDeviceDesc, tDevClass) == kQVDeviceSummaryDevClassAt);
static_assert(offsetof(SQVDeviceDesc, idAgent) == kQVDeviceSummaryAgentAt);

// Copies between a description and the block; null is ignored.
void QVGetDeviceSummary(const SQVDeviceSummaryBlock& block, SQVDeviceDesc* desc) noexcept;
void QVPutDeviceSummary(SQVDeviceSummaryBlock* block, const SQVDeviceDesc& desc) noexcept;

// descStr as the XML writer writes it: A-, O- and U-umlaut and their lower
// cases become Ae, Oe, Ue, ae, oe, ue and the sharp s ss; everything else is
// copied. The result is cut at 127 units (a replacement that would cross the
// limit is cut too, and a surrogate pair is never split).
std::u16string QVTransliterateDescStr(std::u16string_view text);
