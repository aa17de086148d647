#pragma once
// Options of the bubble-mesh step of the camera-based geometry calibration:
// how detected markers are validated and how the mesh of their centres is
// extrapolated towards the display border. The record is stored byte for
// byte in the bubble mesh set's binary form and crosses to the front ends as
// control data, so its 880-byte layout is fixed.
//
// The XML forms and the control-data export (ReadXml, WriteXml, ReadCacheXml,
// ExportCtrlData) need the XML layer and the control-data record, which this
// room cannot link: they are defined with the parameter records in
// core/records/params (QVExtrapolateParamXml.cpp); link that library to use
// them. The record has no lock: its owner serialises access.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace platform::xml {
class Node;
}
struct SQVUMA_GUICtrlData;

// The control type whose init buffer is this record.
inline constexpr uint32_t kQVGUICtrlExtrapolateParam = 68;

// tExtrapolate runs from 0 to this.
inline constexpr int32_t kQVExtrapolateMethodMax = 8;

// fExtParam: option bits; readers and AssignChecked keep bits 0 to 8 only.
inline constexpr uint32_t kQVExtClampPolyOrder = 0x1;
inline constexpr uint32_t kQVExtSolverOption1 = 0x2;
inline constexpr uint32_t kQVExtSolverOption2 = 0x4;
inline constexpr uint32_t kQVExtMeshOptimisation = 0x8;
inline constexpr uint32_t kQVExtPreferPolynomial = 0x10;
inline constexpr uint32_t kQVExtExportOriginalPoints = 0x20;
inline constexpr uint32_t kQVExtNotForceEllipse = 0x40;
inline constexpr uint32_t kQVExtIntersectValidOnly = 0x80;
inline constexpr uint32_t kQVExtAllBubbles = 0x100;
inline constexpr uint32_t kQVExtParamBits = 0x1FF;

// The first word of a type-68 init buffer is a change mask instead of
// bFilled: the front end sets the bit of every field it edited.
inline constexpr uint32_t kQVExtChangeExtrapolate = 0x1;
inline constexpr uint32_t kQVExtChangeTestImageFile = 0x2;
inline constexpr uint32_t kQVExtChangeGridPtDist = 0x8;
inline constexpr uint32_t kQVExtChangeGridPtPolyOrder = 0x10;
inline constexpr uint32_t kQVExtChangeCropMask = 0x40;  // cropMaskFile with bBubbleCropOnly
inline constexpr uint32_t kQVExtChangeValidateDimDiff = 0x80;
inline constexpr uint32_t kQVExtChangeValidatePolyOrder = 0x100;
inline constexpr uint32_t kQVExtChangeSaveFile = 0x200;
inline constexpr uint32_t kQVExtChangeGridPtSetUseFactor = 0x1000;
inline constexpr uint32_t kQVExtChangeEllipseBoundExtend = 0x2000;
inline constexpr uint32_t kQVExtChangeParamPtPolyOrderMax = 0x4000;
inline constexpr uint32_t kQVExtChangeOptionBits = 0x10000;
inline constexpr uint32_t kQVExtChangeMeshCurveFactor = 0x20000;
inline constexpr uint32_t kQVExtChangeMeshCurveItQ = 0x40000;
inline constexpr uint32_t kQVExtChangeEllipseExtrapolate = 0x80000;

struct SQVExtrapolateParam {
  int32_t bFilled;       // 1 when the record holds parameters
  int32_t tExtrapolate;  // extrapolation method 0..8
  char testImageFile[260];
  char cropMaskFile[260];
  char saveFile[260];
  int32_t bBubbleCropOnly;
  int32_t qGridPtExtrapolateDist;  // -1: up to the whole display
  int32_t gridPtExtrapolatePolyOrder;
  int32_t tVCPseudoPtExtrapolate;  // 0..2
  float bubbleValidateAbsDimDiffMax;
  int32_t bubbleValidatePolyOrder;
  uint32_t fExtParam;  // option bits 0..8
  double polyOrderDetectErrMax;
  double polyOrderDetectErrDiff;
  double gridPtSetUseFactor;
  double ellipseBoundDetectPtExtend;
  int32_t paramPtExtrapolatePolyOrderMax;
  int32_t reserved;
  double radiusDome;
  double meshCurveValidationFactor;
  int32_t maxMeshCurveValidationItQ;
  int32_t tEllipseExtrapolate;

  // The record's own start values (option bits 22).
  static void Init(SQVExtrapolateParam& param);
  // What the settings file and the parameter caches start from: Init's
  // values with the mesh optimisation bit set as well (option bits 30).
  static void InitSettingsDefault(SQVExtrapolateParam& param);

  // Every value in its range: filled, tExtrapolate 0..8, the polynomial
  // orders and the iteration count at least 1, tVCPseudoPtExtrapolate 0..2,
  // bubbleValidateAbsDimDiffMax at least 0.1, the error and curve factors
  // and the ellipse extension not negative, 0 < gridPtSetUseFactor <= 1,
  // radiusDome at least 1, tEllipseExtrapolate 0 or 1. A NaN is never in
  // range. qGridPtExtrapolateDist and the paths are not checked.
  static bool IsValid(const SQVExtrapolateParam& param);
  // Init, then every field of source but the first word (paths cut to 259
  // bytes between whole characters, option bits masked to 0..8), filled.
  // 1 when the result IsValid; 0 (record back at Init) otherwise.
  static int AssignChecked(SQVExtrapolateParam& param, const SQVExtrapolateParam& source);
  // The settings defaults into target, then, for a filled record, every field
  // but bFilled (target's stays 0). 1 copied; 0 record not filled.
  static int ExportSurvey(const SQVExtrapolateParam& param, SQVExtrapolateParam& target);

  // Reads the record from the attributes of element. A missing bFilled or 0
  // gives the empty record (other attributes ignored). A missing, unreadable
  // or out-of-range tExtrapolate resets the record and gives -1. Every other
  // attribute falls back or is limited by its rule, so a record read filled
  // always IsValid; a path of more than 259 bytes reads as empty. 1 read
  // (empty too); 0 no element; -1 invalid (record at Init). Memory running
  // out in the XML layer raises std::bad_alloc.
  static int ReadXml(SQVExtrapolateParam& param, platform::xml::Node element);
  // bFilled as it is, then, for a filled record only, every other field in
  // the record's order, unchecked; reals as the shortest text that reads
  // back to the same value. 1 written; 0 no element; -1 an attribute was
  // refused (a NaN or infinity; those before it stay).
  static int WriteXml(const SQVExtrapolateParam& param, platform::xml::Node element);
  // The child "BMM" of a display entry of the device parameter cache (no
  // bFilled there): the settings defaults, then the attributes as ReadXml
  // takes them. 1 read; 0 no element, no child or no valid tExtrapolate
  // (record at the settings defaults, not filled either way).
  static int ReadCacheXml(SQVExtrapolateParam& param, platform::xml::Node displayEntry);
  // Copies the record into the init buffer of type-68 control data, its
  // first word (the change mask) 0. 1 copied; 0 no control data, no init
  // buffer or one shorter than the record; -1 another type (nothing changed).
  static int ExportCtrlData(const SQVExtrapolateParam& param, SQVUMA_GUICtrlData* ctrlData);
};
static_assert(offsetof(SQVExtrapolateParam, testImageFile) == 8);
static_assert(offsetof(SQVExtrapolateParam, cropMaskFile) == 268);
static_assert(offsetof(SQVExtrapolateParam, saveFile) == 528);
static_assert(offsetof(SQVExtrapolateParam, bBubbleCropOnly) == 788);
static_assert(offsetof(SQVExtrapolateParam, bubbleValidateAbsDimDiffMax) == 804);
static_assert(offsetof(SQVExtrapolateParam, fExtParam) == 812);
static_assert(offsetof(SQVExtrapolateParam, polyOrderDetectErrMax) == 816);
static_assert(offsetof(SQVExtrapolateParam, paramPtExtrapolatePolyOrderMax) == 848);
static_assert(offsetof(SQVExtrapolateParam, reserved) == 852);
static_assert(offsetof(SQVExtrapolateParam, radiusDome) == 856);
static_assert(offsetof(SQVExtrapolateParam, maxMeshCurveValidationItQ) == 872);
static_assert(offsetof(SQVExtrapolateParam, tEllipseExtrapolate) == 876);
static_assert(sizeof(SQVExtrapolateParam) == 880);
static_assert(std::is_trivially_copyable_v<SQVExtrapolateParam>);
