#pragma once
// Scatter-calibration information: the summary of one display calibration of
// a calibration set (destination and source projector, the colours measured
// and aimed at, the calibration bitmap's format, the id in its tile
// arrangement or compound). A calibration-set entry holds 128 of these slots
// in the order of the set's display calibrations; a list of slots ends at the
// first slot whose bSuitable is 0. As XML a slot is one ScatterCalibInfo
// element; raw it is 3144 bytes inside the entry's raw form.
//
// Field names: the slot's key (the display calibration's 64-bit key) is
// uid; szDynData is the "bytPerCalib" of older documents and of the entry's
// byte-count field.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/image/QVImgFormat.h"
#include "core/records/params/QVDeviceDesc.h"
#include "core/runtime/base/QVByteCursor.h"
#include "platform/xml/Node.h"

inline constexpr uint32_t kQVScatterCalibInfoBinarySize = 3144;

// tScatterCorr of a slot that stands for a member compound of a super
// compound; its tileID is then that compound's id.
inline constexpr int32_t kQVScatterCorrCompound = 2;

struct SQVColorRGBA {
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;
  float alpha = 0.0f;

  friend bool operator==(const SQVColorRGBA&, const SQVColorRGBA&) = default;
};
static_assert(sizeof(SQVColorRGBA) == 16);

struct SQVScatterCalibInfo {
  // Nonzero when the slot holds a usable display calibration.
  int32_t bSuitable = 0;
  // Alignment gap, named so that it is zero in every raw copy.
  int32_t reserved0 = 0;
  // The display calibration's key; in memory and raw only, never in XML.
  uint64_t uid = 0;
  // Kind of the slot's correction (kQVScatterCorrCompound: a member compound).
  int32_t tScatterCorr = 0;
  SQVColorRGBA measuredPrimColor;
  SQVColorRGBA primColor;
  SQVColorRGBA topLevelPrimColor;
  int32_t reserved1 = 0;
  SQVDeviceDesc dstPrjInfo;
  SQVDeviceDesc srcPrjInfo;
  int32_t fDstPrjPos = 0;
  int32_t fSrcPrjPos = 0;
  // Format of the slot's calibration bitmap. Readers keep only a format that
  // is consistent (SQVImgFormat::IsConsistent) or the all-zero "none".
  SQVImgFormat calibBMPDef;
  // A compound id when tScatterCorr is kQVScatterCorrCompound, otherwise
  // the source projector's id.
  int32_t tileID = 0;
  float extAdjust[4] = {};
  // Bytes of the slot's dynamic calibration data.
  int32_t szDynData = 0;

  // Every byte zero, the device descriptions included: the state of the
  // slots of a new or reset calibration-set entry.
  void Clear() noexcept;

  // Fills a ScatterCalibInfo element the caller created and placed:
  // bSuitable, tScatterCorr, fDstPrjPos, fSrcPrjPos, tileID, szDynData,
  // extAdjust0..3, then the children measuredPrimColor, primColor,
  // topLevelPrimColor (red, green, blue, alpha), dstPrjInfo, srcPrjInfo and
  // calibBMPDef. uid is not written. 1 written; 0 for a node that is not an
  // element; -1 when an attribute or child could not be written (a value
  // that is not finite has no text; the rest is still written).
  int WriteXml(platform::xml::Node element) const;

  // Reads a ScatterCalibInfo element into the slot without clearing it
  // first: what the element does not give keeps its value, except the
  // defaults below. fileVersion is the document's major, minor, revision and
  // build (null: a document that states none, older than 3.1).
  // - A number whose text does not convert (or an integer outside 32 bits, a
  //   real outside float) counts as missing.
  // - extAdjust0..3 missing: 0.5, 0, 0, 0 by index.
  // - compBright (present and a number): primColor becomes (v, v, v, 1) with
  //   v clamped to 0..1; otherwise the primColor child, and without that
  //   child (1, 1, 1, 1). measuredPrimColor and topLevelPrimColor without
  //   their children become copies of primColor.
  // - Before 3.1: szDynData comes from bytPerCalib; after everything else a
  //   slot with data counts as suitable, and a negative tileID of a slot
  //   that is not a compound takes srcPrjInfo's resID.
  // - calibBMPDef: a format that does not read, or whose sizes and strides
  //   are not what its size and type derive (a frame count below -1
  //   included), is refused: calibBMPDef is left all zero and the result is
  //   -1, with everything before it stored and the migration skipped. Later
  //   readers of the calibration stream allocate by this format.
  // 1 read; 0 for a node that is not an element (slot untouched); -1 as
  // above.
  int ReadXml(platform::xml::Node element, const int32_t* fileVersion);

  // The 3144-byte raw form, little-endian, the gaps zero. 1 done; 0 for an
  // unusable cursor; -1 when the slot does not fit (nothing written or read,
  // the cursor stays). Unpack reads the whole slot and moves on; a
  // calibBMPDef that is neither consistent nor all zero is then left all zero
  // and the result is -1.
  int Pack(CQVByteWriter& cursor) const noexcept;
  int Unpack(CQVByteReader& cursor) noexcept;
};

static_assert(std::is_standard_layout_v<SQVScatterCalibInfo>);
static_assert(std::is_trivially_copyable_v<SQVScatterCalibInfo>);
static_assert(sizeof(SQVScatterCalibInfo) == kQVScatterCalibInfoBinarySize);
static_assert(offsetof(SQVScatterCalibInfo, bSuitable) == 0);
static_assert(offsetof(SQVScatterCalibInfo, reserved0) == 4);
static_assert(offsetof(SQVScatterCalibInfo, uid) == 8);
static_assert(offsetof(SQVScatterCalibInfo, tScatterCorr) == 16);
static_assert(offsetof(SQVScatterCalibInfo, measuredPrimColor) == 20);
static_assert(offsetof(SQVScatterCalibInfo, primColor) == 36);
static_assert(offsetof(SQVScatterCalibInfo, topLevelPrimColor) == 52);
static_assert(offsetof(SQVScatterCalibInfo, reserved1) == 68);
static_assert(offsetof(SQVScatterCalibInfo, dstPrjInfo) == 72);
static_assert(offsetof(SQVScatterCalibInfo, srcPrjInfo) == 1528);
static_assert(offsetof(SQVScatterCalibInfo, fDstPrjPos) == 2984);
static_assert(offsetof(SQVScatterCalibInfo, fSrcPrjPos) == 2988);
static_assert(offsetof(SQVScatterCalibInfo, calibBMPDef) == 2992);
static_assert(offsetof(SQVScatterCalibInfo, tileID) == 3120);
static_assert(offsetof(SQVScatterCalibInfo, extAdjust) == 3124);
static_assert(offsetof(SQVScatterCalibInfo, szDynData) == 3140);
