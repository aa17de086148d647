#pragma once
// The options of the method with which a calibration is made, and their
// compact form.
//
// SQVCalibOptions is held by every calibration record, every calibration-set
// entry and the calibration agents. In a setup file it is the MethDesc child
// of a calibration-set entry (attributes only). Raw, it is its 328-byte
// memory image inside the raw entry.
//
// SQVUMA_CalibMethodDesc is the same options without the two names and
// fRunState, in another order, with a fixed 180-byte layout: it crosses the
// library boundary (the init buffer of control data of type 16, the method
// part of each camera-based display-parameter survey entry of type 80) and
// is the last-calibration method description of the parameter cache, where
// it is stored as a MethDesc element with keys of its own (the cache form).
//
// Text: the two names hold UTF-8 (at most 71 bytes, cut only between whole
// characters) and are UTF-16 in the XML.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "core/runtime/base/QVByteCursor.h"
#include "platform/xml/Node.h"

struct SQVCalibFixParam;

inline constexpr uint32_t kQVCalibOptionsBinarySize = 328;
inline constexpr uint32_t kQVCalibMethodDescBinarySize = 180;

// Kinds of geometric correction (tCorrGeom).
enum EQVCorrGeom : int32_t {
  kQVCorrGeomManualSingle = 0,
  kQVCorrGeomAnySurface = 1,  // obsolete
  // Any surface with level of detail; with kQVExtCalibSimpleSurface a simple
  // surface, with kQVExtCalibExtSimpleSurface an extended simple surface.
  kQVCorrGeomAnySurfaceLOD = 2,
  kQVCorrGeomExternalData = 3,
  kQVCorrGeomRoundCave = 4,
  kQVCorrGeomManualMultiPrj = 5,
  kQVCorrGeomPreceding = 6,
  kQVCorrGeomExternal3DModel = 7,
};

// Bits of fExtCalib.
inline constexpr uint32_t kQVExtCalibCompoundLike = 0x1;  // a display compound for GetCompoundId only
inline constexpr uint32_t kQVExtCalibDisplayCompound = 0x2;
inline constexpr uint32_t kQVExtCalibSimpleSurface = 0x4;
inline constexpr uint32_t kQVExtCalibHQEdgeBlend = 0x8;
inline constexpr uint32_t kQVExtCalibContourEdgeBlend = 0x10;
inline constexpr uint32_t kQVExtCalibAddAnySurfaceScan = 0x20;
inline constexpr uint32_t kQVExtCalibExtrapolate = 0x80;
inline constexpr uint32_t kQVExtCalibContentBasedManual = 0x100;
inline constexpr uint32_t kQVExtCalibFilterLineScan = 0x200;
inline constexpr uint32_t kQVExtCalibSuperCompound = 0x800;
inline constexpr uint32_t kQVExtCalibOtherCompound = 0x1000;
inline constexpr uint32_t kQVExtCalibRegulariseScan = 0x4000;
inline constexpr uint32_t kQVExtCalibExtSimpleSurface = 0x8000;
inline constexpr uint32_t kQVExtCalibDisplayPose = 0x10000;
inline constexpr uint32_t kQVExtCalibSaveIndividual = 0x20000;
inline constexpr uint32_t kQVExtCalibSetDisplayMask = 0x40000;
inline constexpr uint32_t kQVExtCalibP2WMap = 0x80000;
inline constexpr uint32_t kQVExtCalibAutoContentSpace = 0x100000;
inline constexpr uint32_t kQVExtCalibAutoInvisibleCrop = 0x200000;
inline constexpr uint32_t kQVExtCalibMonochromeCamera = 0x400000;
inline constexpr uint32_t kQVExtCalibHWPlateEdgeBlend = 0x800000;
inline constexpr uint32_t kQVExtCalibForceNewScan = 0x1000000;

// Bits of fDefRenderFeature that reading a MethDesc element always clears.
inline constexpr uint32_t kQVDefRenderFeatureVolatile = 0x1C0;

struct SQVUMA_CalibMethodDesc;

struct SQVCalibOptions {
  int32_t tCorrGeom = 0;  // EQVCorrGeom
  int32_t tCorrColor = 0;
  int32_t tCorrAmb = 0;
  int32_t tTexMapping = 0;
  // 0 not used, 1 master and slave camera.
  int32_t tCamSpaceConvert = 0;
  int32_t fExtCorrColor = 0;
  int32_t fExtCalib = 0;  // kQVExtCalib... bits
  int32_t fExtSCCalibCreate = 0;
  uint32_t qImgToB = 0;
  float brightDlt = 0.0f;
  // Content aspect ratio, width over height.
  float defCntRatio = 0.0f;
  int32_t bOrthogonalCnt = 0;
  uint8_t minCamCtrlDiff = 0;
  // Alignment gap, named so that it is zero in every raw copy.
  uint8_t reserved[3] = {};
  float fCamColorCut = 0.0f;
  float fCamKell = 0.0f;
  float fPrjKell = 0.0f;
  int32_t bUseVignetteEffectFilter = 0;
  int32_t fDefRenderFeature = 0;
  int32_t bKeepCntRatio = 0;
  int32_t bExtCamOptions = 0;
  int32_t bAWBCamUsed = 0;
  int32_t bSkipMPCamAdjust = 0;
  // Red, green, blue, alpha.
  float vDefBgColor[4] = {};
  // Left, top, right, bottom.
  float vP2CMapBound[4] = {};
  float fGeomCorrAreaSz = 0.0f;
  int32_t patternPadding = 0;
  // Left, top, right, bottom.
  int32_t vPatternCrop[4] = {};
  float fEdgeBlendLinearize = 0.0f;
  uint32_t qVisiblePrjRegionExtend = 0;
  // Which options a calibration request fixed (SQVCalibFixParam bits).
  int32_t fFixParam = 0;
  // Run-time flags of the calibration agents; no form stores them.
  uint32_t fRunState = 0;
  // 0 automatic strip, 1 arbitrary, 2 horizontal strip, 3 vertical strip.
  int32_t tDisplayArrangement = 0;
  // The attribute keeps its historic spelling.
  char cutomContentSpace[72] = {};
  char observer[72] = {};
  // Left, top, right, bottom; never negative after reading.
  int32_t vAutoBlacklevelExtend[4] = {};
  // Set by the multi-projector calibration; only the cache form stores it.
  int32_t bCalibExist = 0;

  // Every byte zero, then tTexMapping 1, defCntRatio 4/3 (as float),
  // bOrthogonalCnt, bKeepCntRatio and bSkipMPCamAdjust 1, the background
  // alpha 1, the right and bottom map bounds 1, fGeomCorrAreaSz 1.2,
  // qVisiblePrjRegionExtend 30 and tDisplayArrangement 1. A new
  // SQVCalibOptions{} is all zero: callers that start a calibration call this.
  void SetDefaults() noexcept;

  // Replaces the whole record by the defaults and the attributes of a
  // MethDesc element. fileVersion (major, minor, revision, build; null for a
  // current file) decides the migration of fDefRenderFeature: below 5.0.0
  // bit 4 is dropped and the higher bits move down one place; bits 0x1C0 are
  // cleared for every version. A number whose text does not convert, or
  // whose value does not fit its field, keeps the default;
  // qVisiblePrjRegionExtend and vAutoBlacklevelExtend are never negative.
  // Enumerations are stored as read. 1 read; 0 when element is not an
  // element (the record untouched).
  int ReadXml(platform::xml::Node element, const int32_t* fileVersion);

  // Sets the 46 attributes of a MethDesc element (neither fRunState nor
  // bCalibExist); an attribute of the same name is replaced. Floats are
  // written as the shortest text that reads back to the same float. 1
  // written; 0 when element is not an element; -1 when the XML layer refused
  // an attribute (those before it stay).
  int WriteXml(platform::xml::Node element) const;

  // The parameter cache's MethDesc element, which has a form of its own:
  // 43 attributes in a fixed order, reals with six decimals.
  // ReadParamCacheXml zeroes the record and reads them in that order; every
  // one is required: 0 at the first that is missing or not a number of its
  // type (those before it stay), 0 for a null node, 1 when all were read. A
  // negative vAutoBlacklevelExtend side is taken as 0.
  int ReadParamCacheXml(platform::xml::Node element) noexcept;
  // The attributes as text for that element: ` name="value"` each, in order.
  std::string ParamCacheAttributes() const;

  // The compact form: every field of the same name (a negative
  // patternPadding as 0); the reserved bytes are zero.
  void ExportSurvey(SQVUMA_CalibMethodDesc& out) const noexcept;
  // The reverse (a negative patternPadding as 0); the names and fRunState
  // stay as they are. 1.
  int ImportSurvey(const SQVUMA_CalibMethodDesc& in) noexcept;

  // Transfers of the single options a calibration request fixes
  // (QVCalibFixParam.h).
  int ApplyFixedParams(const SQVCalibFixParam& request, uint32_t allowedMask) noexcept;
  int ExportFixedParams(SQVCalibFixParam& request) const noexcept;
  // Makes the geometry kind "any surface" (1); when it changes, the two
  // surface bits of fExtCalib are cleared. 1.
  int SetAnySurfaceGeometry() noexcept;

  // The 328-byte raw form: the memory image with the gap zeroed. 1 done; 0
  // for an unusable cursor; -1 when the record does not fit (nothing written
  // or read, the cursor stays). Unpack ends each name at its last byte.
  int Pack(CQVByteWriter& cursor) const noexcept;
  int Unpack(CQVByteReader& cursor) noexcept;
};

static_assert(std::is_standard_layout_v<SQVCalibOptions>);
static_assert(std::is_trivially_copyable_v<SQVCalibOptions>);
static_assert(sizeof(SQVCalibOptions) == kQVCalibOptionsBinarySize);
static_assert(offsetof(SQVCalibOptions, tCorrColor) == 4);
static_assert(offsetof(SQVCalibOptions, tTexMapping) == 12);
static_assert(offsetof(SQVCalibOptions, fExtCalib) == 24);
static_assert(offsetof(SQVCalibOptions, qImgToB) == 32);
static_assert(offsetof(SQVCalibOptions, defCntRatio) == 40);
static_assert(offsetof(SQVCalibOptions, bOrthogonalCnt) == 44);
static_assert(offsetof(SQVCalibOptions, minCamCtrlDiff) == 48);
static_assert(offsetof(SQVCalibOptions, reserved) == 49);
static_assert(offsetof(SQVCalibOptions, fCamColorCut) == 52);
static_assert(offsetof(SQVCalibOptions, bUseVignetteEffectFilter) == 64);
static_assert(offsetof(SQVCalibOptions, fDefRenderFeature) == 68);
static_assert(offsetof(SQVCalibOptions, bKeepCntRatio) == 72);
static_assert(offsetof(SQVCalibOptions, bSkipMPCamAdjust) == 84);
static_assert(offsetof(SQVCalibOptions, vDefBgColor) == 88);
static_assert(offsetof(SQVCalibOptions, vP2CMapBound) == 104);
static_assert(offsetof(SQVCalibOptions, fGeomCorrAreaSz) == 120);
static_assert(offsetof(SQVCalibOptions, patternPadding) == 124);
static_assert(offsetof(SQVCalibOptions, vPatternCrop) == 128);
static_assert(offsetof(SQVCalibOptions, fEdgeBlendLinearize) == 144);
static_assert(offsetof(SQVCalibOptions, qVisiblePrjRegionExtend) == 148);
static_assert(offsetof(SQVCalibOptions, fFixParam) == 152);
static_assert(offsetof(SQVCalibOptions, fRunState) == 156);
static_assert(offsetof(SQVCalibOptions, tDisplayArrangement) == 160);
static_assert(offsetof(SQVCalibOptions, cutomContentSpace) == 164);
static_assert(offsetof(SQVCalibOptions, observer) == 236);
static_assert(offsetof(SQVCalibOptions, vAutoBlacklevelExtend) == 308);
static_assert(offsetof(SQVCalibOptions, bCalibExist) == 324);

struct SQVUMA_CalibMethodDesc {
  int32_t tCorrGeom = 0;
  int32_t tCorrColor = 0;
  int32_t tCorrAmb = 0;
  int32_t tTexMapping = 0;
  int32_t tCamSpaceConvert = 0;
  int32_t fExtCorrColor = 0;
  int32_t fExtCalib = 0;
  int32_t fExtSCCalibCreate = 0;
  int32_t fDefRenderFeature = 0;
  int32_t bKeepCntRatio = 0;
  uint32_t qImgToB = 0;
  float brightDlt = 0.0f;
  float defCntRatio = 0.0f;
  int32_t bOrthogonalCnt = 0;
  uint8_t minCamCtrlDiff = 0;
  uint8_t reserved[3] = {};
  float fCamColorCut = 0.0f;
  float fCamKell = 0.0f;
  float fPrjKell = 0.0f;
  int32_t bUseVignetteEffectFilter = 0;
  int32_t bExtCamOptions = 0;
  int32_t bAWBCamUsed = 0;
  int32_t bSkipMPCamAdjust = 0;
  float vDefBgColor[4] = {};
  float vP2CMapBound[4] = {};
  float fGeomCorrAreaSz = 0.0f;
  int32_t patternPadding = 0;
  int32_t vPatternCrop[4] = {};
  float fEdgeBlendLinearize = 0.0f;
  uint32_t qVisiblePrjRegionExtend = 0;
  int32_t fFixParam = 0;
  int32_t tDisplayArrangement = 0;
  int32_t vAutoBlacklevelExtend[4] = {};
  int32_t bCalibExist = 0;

  // Reads the cache form: a MethDesc element whose keys are the field names
  // above, the colour and bound arrays as vDefBgColorR/G/B/A and
  // vP2CMapBoundL/T/R/B. The record is zeroed first. Every key except the
  // four vAutoBlacklevelExtend keys is mandatory: a key that is missing, or
  // whose number does not fit the key's type, ends the read with 0 (the
  // fields read before it keep their values, the later ones stay zero); a
  // text that is no number at all leaves its field zero. The geometry,
  // colour, ambient, texture, camera-space and arrangement kinds outside
  // their ranges also end it with 0; minCamCtrlDiff is read as a signed
  // 32-bit number and clamped to 0..255; a missing, unreadable or negative
  // black-level extension is 0. 1 when every mandatory key was read; 0 also
  // when element is not an element.
  int ReadXml(platform::xml::Node element);

  // The 180-byte raw form (as control data and raw saves carry it): the
  // memory image with the reserved bytes zeroed. Results as
  // SQVCalibOptions::Pack.
  int Pack(CQVByteWriter& cursor) const noexcept;
  int Unpack(CQVByteReader& cursor) noexcept;
};

static_assert(std::is_standard_layout_v<SQVUMA_CalibMethodDesc>);
static_assert(std::is_trivially_copyable_v<SQVUMA_CalibMethodDesc>);
static_assert(sizeof(SQVUMA_CalibMethodDesc) == kQVCalibMethodDescBinarySize);
static_assert(offsetof(SQVUMA_CalibMethodDesc, tCorrColor) == 4);
static_assert(offsetof(SQVUMA_CalibMethodDesc, tCorrAmb) == 8);
static_assert(offsetof(SQVUMA_CalibMethodDesc, tTexMapping) == 12);
static_assert(offsetof(SQVUMA_CalibMethodDesc, tCamSpaceConvert) == 16);
static_assert(offsetof(SQVUMA_CalibMethodDesc, fExtCorrColor) == 20);
static_assert(offsetof(SQVUMA_CalibMethodDesc, fExtCalib) == 24);
static_assert(offsetof(SQVUMA_CalibMethodDesc, fExtSCCalibCreate) == 28);
static_assert(offsetof(SQVUMA_CalibMethodDesc, fDefRenderFeature) == 32);
static_assert(offsetof(SQVUMA_CalibMethodDesc, bKeepCntRatio) == 36);
static_assert(offsetof(SQVUMA_CalibMethodDesc, qImgToB) == 40);
static_assert(offsetof(SQVUMA_CalibMethodDesc, brightDlt) == 44);
static_assert(offsetof(SQVUMA_CalibMethodDesc, defCntRatio) == 48);
static_assert(offsetof(SQVUMA_CalibMethodDesc, bOrthogonalCnt) == 52);
static_assert(offsetof(SQVUMA_CalibMethodDesc, minCamCtrlDiff) == 56);
static_assert(offsetof(SQVUMA_CalibMethodDesc, fCamColorCut) == 60);
static_assert(offsetof(SQVUMA_CalibMethodDesc, fCamKell) == 64);
static_assert(offsetof(SQVUMA_CalibMethodDesc, fPrjKell) == 68);
static_assert(offsetof(SQVUMA_CalibMethodDesc, bUseVignetteEffectFilter) == 72);
static_assert(offsetof(SQVUMA_CalibMethodDesc, bExtCamOptions) == 76);
static_assert(offsetof(SQVUMA_CalibMethodDesc, bAWBCamUsed) == 80);
static_assert(offsetof(SQVUMA_CalibMethodDesc, bSkipMPCamAdjust) == 84);
static_assert(offsetof(SQVUMA_CalibMethodDesc, vDefBgColor) == 88);
static_assert(offsetof(SQVUMA_CalibMethodDesc, vP2CMapBound) == 104);
static_assert(offsetof(SQVUMA_CalibMethodDesc, fGeomCorrAreaSz) == 120);
static_assert(offsetof(SQVUMA_CalibMethodDesc, patternPadding) == 124);
static_assert(offsetof(SQVUMA_CalibMethodDesc, vPatternCrop) == 128);
static_assert(offsetof(SQVUMA_CalibMethodDesc, fEdgeBlendLinearize) == 144);
static_assert(offsetof(SQVUMA_CalibMethodDesc, qVisiblePrjRegionExtend) == 148);
static_assert(offsetof(SQVUMA_CalibMethodDesc, fFixParam) == 152);
static_assert(offsetof(SQVUMA_CalibMethodDesc, tDisplayArrangement) == 156);
static_assert(offsetof(SQVUMA_CalibMethodDesc, vAutoBlacklevelExtend) == 160);
static_assert(offsetof(SQVUMA_CalibMethodDesc, bCalibExist) == 176);
