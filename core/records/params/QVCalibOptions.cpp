#include "core/records/params/QVCalibOptions.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>

#include "platform/text/FixedText.h"
#include "platform/text/Utf.h"

using platform::xml::Node;

namespace {

// ---------------------------------------------------------------------------
// Fields by byte offset, so that the writer and the readers share one table
// and one order.

template <typename T, typename Record>
T Get(const Record& record, size_t offset) {
  T value;
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(&record) + offset, sizeof(T));
  return value;
}

template <typename T, typename Record>
void Put(Record& record, size_t offset, T value) {
  std::memcpy(reinterpret_cast<uint8_t*>(&record) + offset, &value, sizeof(T));
}

// ---------------------------------------------------------------------------
// The MethDesc element of the setup file

enum class Kind : int32_t {
  kInt,             // signed 32-bit
  kUInt,            // unsigned 32-bit; a negative value does not fit
  kByte,            // unsigned 8-bit
  kFloat,           // 4-byte float
  kIntNonNegative,  // signed 32-bit, a negative value stored as 0
  kName,            // UTF-8 field of 72 bytes, UTF-16 text
};

struct Attr {
  const char* name;
  Kind kind;
  size_t offset;
};

#define QV_AT(field) offsetof(SQVCalibOptions, field)
#define QV_AT_I(field, i) (offsetof(SQVCalibOptions, field) + (i)*4)

// The 46 attributes in the writer's order.
constexpr Attr kMethDesc[] = {
    {"tCorrGeom", Kind::kInt, QV_AT(tCorrGeom)},
    {"tCorrColor", Kind::kInt, QV_AT(tCorrColor)},
    {"tCorrAmb", Kind::kInt, QV_AT(tCorrAmb)},
    {"tTexMapping", Kind::kInt, QV_AT(tTexMapping)},
    {"tCamSpaceConvert", Kind::kInt, QV_AT(tCamSpaceConvert)},
    {"fExtCorrColor", Kind::kInt, QV_AT(fExtCorrColor)},
    {"fExtCalib", Kind::kInt, QV_AT(fExtCalib)},
    {"fExtSCCalibCreate", Kind::kInt, QV_AT(fExtSCCalibCreate)},
    {"qImgToB", Kind::kUInt, QV_AT(qImgToB)},
    {"brightDlt", Kind::kFloat, QV_AT(brightDlt)},
    {"defCntRatio", Kind::kFloat, QV_AT(defCntRatio)},
    {"bOrthogonalCnt", Kind::kInt, QV_AT(bOrthogonalCnt)},
    {"minCamCtrlDiff", Kind::kByte, QV_AT(minCamCtrlDiff)},
    {"fCamColorCut", Kind::kFloat, QV_AT(fCamColorCut)},
    {"fCamKell", Kind::kFloat, QV_AT(fCamKell)},
    {"fPrjKell", Kind::kFloat, QV_AT(fPrjKell)},
    {"bUseVignetteEffectFilter", Kind::kInt, QV_AT(bUseVignetteEffectFilter)},
    {"fDefRenderFeature", Kind::kInt, QV_AT(fDefRenderFeature)},
    {"bKeepCntRatio", Kind::kInt, QV_AT(bKeepCntRatio)},
    {"bExtCamOptions", Kind::kInt, QV_AT(bExtCamOptions)},
    {"bAWBCamUsed", Kind::kInt, QV_AT(bAWBCamUsed)},
    {"bSkipMPCamAdjust", Kind::kInt, QV_AT(bSkipMPCamAdjust)},
    {"vDefBgColor0", Kind::kFloat, QV_AT_I(vDefBgColor, 0)},
    {"vDefBgColor1", Kind::kFloat, QV_AT_I(vDefBgColor, 1)},
    {"vDefBgColor2", Kind::kFloat, QV_AT_I(vDefBgColor, 2)},
    {"vDefBgColor3", Kind::kFloat, QV_AT_I(vDefBgColor, 3)},
    {"vP2CMapBoundL", Kind::kFloat, QV_AT_I(vP2CMapBound, 0)},
    {"vP2CMapBoundT", Kind::kFloat, QV_AT_I(vP2CMapBound, 1)},
    {"vP2CMapBoundR", Kind::kFloat, QV_AT_I(vP2CMapBound, 2)},
    {"vP2CMapBoundB", Kind::kFloat, QV_AT_I(vP2CMapBound, 3)},
    {"fGeomCorrAreaSz", Kind::kFloat, QV_AT(fGeomCorrAreaSz)},
    {"patternPadding", Kind::kInt, QV_AT(patternPadding)},
    {"vPatternCropL", Kind::kInt, QV_AT_I(vPatternCrop, 0)},
    {"vPatternCropT", Kind::kInt, QV_AT_I(vPatternCrop, 1)},
    {"vPatternCropR", Kind::kInt, QV_AT_I(vPatternCrop, 2)},
    {"vPatternCropB", Kind::kInt, QV_AT_I(vPatternCrop, 3)},
    {"fEdgeBlendLinearize", Kind::kFloat, QV_AT(fEdgeBlendLinearize)},
    // Read as unsigned: a negative value keeps the default 30.
    {"qVisiblePrjRegionExtend", Kind::kUInt, QV_AT(qVisiblePrjRegionExtend)},
    {"fFixParam", Kind::kInt, QV_AT(fFixParam)},
    {"tDisplayArrangement", Kind::kInt, QV_AT(tDisplayArrangement)},
    {"cutomContentSpace", Kind::kName, QV_AT(cutomContentSpace)},
    {"observer", Kind::kName, QV_AT(observer)},
    {"vAutoBlacklevelExtendL", Kind::kIntNonNegative, QV_AT_I(vAutoBlacklevelExtend, 0)},
    {"vAutoBlacklevelExtendT", Kind::kIntNonNegative, QV_AT_I(vAutoBlacklevelExtend, 1)},
    {"vAutoBlacklevelExtendR", Kind::kIntNonNegative, QV_AT_I(vAutoBlacklevelExtend, 2)},
    {"vAutoBlacklevelExtendB", Kind::kIntNonNegative, QV_AT_I(vAutoBlacklevelExtend, 3)},
};
static_assert(std::size(kMethDesc) == 46);

#undef QV_AT
#undef QV_AT_I

std::string_view NameAt(const SQVCalibOptions& o, size_t offset) {
  const char* field = reinterpret_cast<const char*>(&o) + offset;
  return {field, platform::text::BoundedLength(field, 72)};
}

bool WriteAttr(const SQVCalibOptions& o, const Attr& a, Node element) {
  switch (a.kind) {
    case Kind::kInt:
    case Kind::kIntNonNegative:
      return element.SetAttributeInt32(a.name, Get<int32_t>(o, a.offset));
    case Kind::kUInt:
      return element.SetAttributeUInt32(a.name, Get<uint32_t>(o, a.offset));
    case Kind::kByte:
      return element.SetAttributeUInt8(a.name, Get<uint8_t>(o, a.offset));
    case Kind::kFloat:
      return element.SetAttributeFloat(a.name, Get<float>(o, a.offset));
    case Kind::kName:
      return element.SetAttributeUtf16(a.name, platform::text::Utf8ToUtf16(NameAt(o, a.offset)));
  }
  return false;
}

void ReadAttr(SQVCalibOptions& o, const Attr& a, Node element) {
  switch (a.kind) {
    case Kind::kInt:
      if (const auto v = element.AttributeInt32(a.name)) Put(o, a.offset, *v);
      return;
    case Kind::kIntNonNegative:
      if (const auto v = element.AttributeInt32(a.name)) Put(o, a.offset, std::max(*v, 0));
      return;
    case Kind::kUInt:
      if (const auto v = element.AttributeUInt32(a.name)) Put(o, a.offset, *v);
      return;
    case Kind::kByte:
      if (const auto v = element.AttributeUInt8(a.name)) Put(o, a.offset, *v);
      return;
    case Kind::kFloat:
      if (const auto v = element.AttributeFloat(a.name)) Put(o, a.offset, *v);
      return;
    case Kind::kName:
      if (const auto text = element.AttributeUtf16(a.name)) {
        platform::text::CopyText(reinterpret_cast<char*>(&o) + a.offset, 72, *text);
      }
      return;
  }
}

// (major, minor, revision) below 5.0.0, compared in turn as signed numbers.
bool BeforeVersion5(const int32_t* version) {
  if (version == nullptr) return false;
  if (version[0] != 5) return version[0] < 5;
  if (version[1] != 0) return version[1] < 0;
  return version[2] < 0;
}

// Files before 5.0.0 had one more render feature at bit 4: it is dropped and
// every higher bit moves down one place.
int32_t MigrateRenderFeatures(int32_t features) {
  return static_cast<int32_t>((static_cast<uint32_t>(features >> 1) & ~0xFu) |
                              (static_cast<uint32_t>(features) & 0xFu));
}

// ---------------------------------------------------------------------------
// The cache form

enum class CacheKind : int32_t {
  kInt,
  kUInt,
  kFloat,
  kBounded,    // signed 32-bit, then at most `bound` as an unsigned number
  kClampByte,  // signed 32-bit clamped to 0..255, into a byte
  kOptional,   // signed 32-bit, negative as 0; missing or unreadable 0
};

struct CacheKey {
  const char* name;
  CacheKind kind;
  size_t offset;
  uint32_t bound;
};

#define QV_AT(field) offsetof(SQVUMA_CalibMethodDesc, field)
#define QV_AT_I(field, i) (offsetof(SQVUMA_CalibMethodDesc, field) + (i)*4)

constexpr CacheKey kCacheKeys[] = {
    {"tCorrGeom", CacheKind::kBounded, QV_AT(tCorrGeom), 7},
    {"tCorrColor", CacheKind::kBounded, QV_AT(tCorrColor), 3},
    {"tCorrAmb", CacheKind::kBounded, QV_AT(tCorrAmb), 4},
    {"tTexMapping", CacheKind::kBounded, QV_AT(tTexMapping), 3},
    {"tCamSpaceConvert", CacheKind::kBounded, QV_AT(tCamSpaceConvert), 1},
    {"fExtCorrColor", CacheKind::kInt, QV_AT(fExtCorrColor), 0},
    {"fExtCalib", CacheKind::kInt, QV_AT(fExtCalib), 0},
    {"fExtSCCalibCreate", CacheKind::kInt, QV_AT(fExtSCCalibCreate), 0},
    {"fDefRenderFeature", CacheKind::kInt, QV_AT(fDefRenderFeature), 0},
    {"bKeepCntRatio", CacheKind::kInt, QV_AT(bKeepCntRatio), 0},
    {"qImgToB", CacheKind::kUInt, QV_AT(qImgToB), 0},
    {"brightDlt", CacheKind::kFloat, QV_AT(brightDlt), 0},
    {"defCntRatio", CacheKind::kFloat, QV_AT(defCntRatio), 0},
    {"bOrthogonalCnt", CacheKind::kInt, QV_AT(bOrthogonalCnt), 0},
    {"minCamCtrlDiff", CacheKind::kClampByte, QV_AT(minCamCtrlDiff), 0},
    {"fCamColorCut", CacheKind::kFloat, QV_AT(fCamColorCut), 0},
    {"fCamKell", CacheKind::kFloat, QV_AT(fCamKell), 0},
    {"fPrjKell", CacheKind::kFloat, QV_AT(fPrjKell), 0},
    {"bUseVignetteEffectFilter", CacheKind::kInt, QV_AT(bUseVignetteEffectFilter), 0},
    {"bExtCamOptions", CacheKind::kInt, QV_AT(bExtCamOptions), 0},
    {"bAWBCamUsed", CacheKind::kInt, QV_AT(bAWBCamUsed), 0},
    {"bSkipMPCamAdjust", CacheKind::kInt, QV_AT(bSkipMPCamAdjust), 0},
    {"vDefBgColorR", CacheKind::kFloat, QV_AT_I(vDefBgColor, 0), 0},
    {"vDefBgColorG", CacheKind::kFloat, QV_AT_I(vDefBgColor, 1), 0},
    {"vDefBgColorB", CacheKind::kFloat, QV_AT_I(vDefBgColor, 2), 0},
    {"vDefBgColorA", CacheKind::kFloat, QV_AT_I(vDefBgColor, 3), 0},
    {"vP2CMapBoundL", CacheKind::kFloat, QV_AT_I(vP2CMapBound, 0), 0},
    {"vP2CMapBoundT", CacheKind::kFloat, QV_AT_I(vP2CMapBound, 1), 0},
    {"vP2CMapBoundR", CacheKind::kFloat, QV_AT_I(vP2CMapBound, 2), 0},
    {"vP2CMapBoundB", CacheKind::kFloat, QV_AT_I(vP2CMapBound, 3), 0},
    {"fGeomCorrAreaSz", CacheKind::kFloat, QV_AT(fGeomCorrAreaSz), 0},
    {"patternPadding", CacheKind::kInt, QV_AT(patternPadding), 0},
    {"vPatternCropL", CacheKind::kInt, QV_AT_I(vPatternCrop, 0), 0},
    {"vPatternCropT", CacheKind::kInt, QV_AT_I(vPatternCrop, 1), 0},
    {"vPatternCropR", CacheKind::kInt, QV_AT_I(vPatternCrop, 2), 0},
    {"vPatternCropB", CacheKind::kInt, QV_AT_I(vPatternCrop, 3), 0},
    {"fEdgeBlendLinearize", CacheKind::kFloat, QV_AT(fEdgeBlendLinearize), 0},
    {"qVisiblePrjRegionExtend", CacheKind::kUInt, QV_AT(qVisiblePrjRegionExtend), 0},
    {"fFixParam", CacheKind::kInt, QV_AT(fFixParam), 0},
    {"tDisplayArrangement", CacheKind::kBounded, QV_AT(tDisplayArrangement), 3},
    {"vAutoBlacklevelExtendL", CacheKind::kOptional, QV_AT_I(vAutoBlacklevelExtend, 0), 0},
    {"vAutoBlacklevelExtendT", CacheKind::kOptional, QV_AT_I(vAutoBlacklevelExtend, 1), 0},
    {"vAutoBlacklevelExtendR", CacheKind::kOptional, QV_AT_I(vAutoBlacklevelExtend, 2), 0},
    {"vAutoBlacklevelExtendB", CacheKind::kOptional, QV_AT_I(vAutoBlacklevelExtend, 3), 0},
    {"bCalibExist", CacheKind::kInt, QV_AT(bCalibExist), 0},
};
static_assert(std::size(kCacheKeys) == 45);

#undef QV_AT
#undef QV_AT_I

enum class Read : int32_t { kValue, kNotANumber, kMissing };

// A mandatory key: its value, or why there is none. A number that does not
// fit the key's type counts as missing; a text that is no number at all
// leaves the zero the record starts from.
template <typename T>
Read ReadCacheNumber(Node element, const char* name, std::optional<T> converted, T* out) {
  if (converted) {
    *out = *converted;
    return Read::kValue;
  }
  if (!element.HasAttribute(name)) return Read::kMissing;
  return element.AttributeDouble(name) ? Read::kMissing : Read::kNotANumber;
}

}  // namespace

// ---------------------------------------------------------------------------

void SQVCalibOptions::SetDefaults() noexcept {
  *this = SQVCalibOptions{};
  tTexMapping = 1;
  defCntRatio = 4.0f / 3.0f;
  bOrthogonalCnt = 1;
  bKeepCntRatio = 1;
  bSkipMPCamAdjust = 1;
  vDefBgColor[3] = 1.0f;
  vP2CMapBound[2] = 1.0f;
  vP2CMapBound[3] = 1.0f;
  fGeomCorrAreaSz = 1.2f;
  qVisiblePrjRegionExtend = 30;
  tDisplayArrangement = 1;
}

int SQVCalibOptions::ReadXml(Node element, const int32_t* fileVersion) {
  if (!element.IsElement()) return 0;
  SQVCalibOptions read;
  read.SetDefaults();
  for (const Attr& a : kMethDesc) ReadAttr(read, a, element);
  if (BeforeVersion5(fileVersion)) read.fDefRenderFeature = MigrateRenderFeatures(read.fDefRenderFeature);
  read.fDefRenderFeature &= ~static_cast<int32_t>(kQVDefRenderFeatureVolatile);
  *this = read;
  return 1;
}

int SQVCalibOptions::WriteXml(Node element) const {
  if (!element.IsElement()) return 0;
  for (const Attr& a : kMethDesc) {
    if (!WriteAttr(*this, a, element)) return -1;
  }
  return 1;
}

void SQVCalibOptions::ExportSurvey(SQVUMA_CalibMethodDesc& out) const noexcept {
  out = SQVUMA_CalibMethodDesc{};
  out.tCorrGeom = tCorrGeom;
  out.tCorrColor = tCorrColor;
  out.tCorrAmb = tCorrAmb;
  out.tTexMapping = tTexMapping;
  out.tCamSpaceConvert = tCamSpaceConvert;
  out.fExtCorrColor = fExtCorrColor;
  out.fExtCalib = fExtCalib;
  out.fExtSCCalibCreate = fExtSCCalibCreate;
  out.fDefRenderFeature = fDefRenderFeature;
  out.bKeepCntRatio = bKeepCntRatio;
  out.qImgToB = qImgToB;
  out.brightDlt = brightDlt;
  out.defCntRatio = defCntRatio;
  out.bOrthogonalCnt = bOrthogonalCnt;
  out.minCamCtrlDiff = minCamCtrlDiff;
  out.fCamColorCut = fCamColorCut;
  out.fCamKell = fCamKell;
  out.fPrjKell = fPrjKell;
  out.bUseVignetteEffectFilter = bUseVignetteEffectFilter;
  out.bExtCamOptions = bExtCamOptions;
  out.bAWBCamUsed = bAWBCamUsed;
  out.bSkipMPCamAdjust = bSkipMPCamAdjust;
  std::copy(std::begin(vDefBgColor), std::end(vDefBgColor), out.vDefBgColor);
  std::copy(std::begin(vP2CMapBound), std::end(vP2CMapBound), out.vP2CMapBound);
  out.fGeomCorrAreaSz = fGeomCorrAreaSz;
  out.patternPadding = std::max(patternPadding, 0);
  std::copy(std::begin(vPatternCrop), std::end(vPatternCrop), out.vPatternCrop);
  out.fEdgeBlendLinearize = fEdgeBlendLinearize;
  out.qVisiblePrjRegionExtend = qVisiblePrjRegionExtend;
  out.fFixParam = fFixParam;
  out.tDisplayArrangement = tDisplayArrangement;
  std::copy(std::begin(vAutoBlacklevelExtend), std::end(vAutoBlacklevelExtend), out.vAutoBlacklevelExtend);
  out.bCalibExist = bCalibExist;
}

int SQVCalibOptions::Pack(CQVByteWriter& cursor) const noexcept {
  if (!cursor.IsUsable()) return 0;
  SQVCalibOptions image = *this;
  std::memset(image.reserved, 0, sizeof(image.reserved));
  return cursor.Write(&image, sizeof(image));
}

int SQVCalibOptions::Unpack(CQVByteReader& cursor) noexcept {
  if (!cursor.IsUsable()) return 0;
  SQVCalibOptions read;
  const int result = cursor.Read(&read, sizeof(read));
  if (result != 1) return result;
  std::memset(read.reserved, 0, sizeof(read.reserved));
  read.cutomContentSpace[sizeof(read.cutomContentSpace) - 1] = 0;
  read.observer[sizeof(read.observer) - 1] = 0;
  *this = read;
  return 1;
}

// ---------------------------------------------------------------------------

int SQVUMA_CalibMethodDesc::ReadXml(Node element) {
  *this = SQVUMA_CalibMethodDesc{};
  if (!element.IsElement()) return 0;
  for (const CacheKey& key : kCacheKeys) {
    Read state = Read::kValue;
    switch (key.kind) {
      case CacheKind::kInt: {
        int32_t v = 0;
        state = ReadCacheNumber(element, key.name, element.AttributeInt32(key.name), &v);
        if (state == Read::kValue) Put(*this, key.offset, v);
        break;
      }
      case CacheKind::kUInt: {
        uint32_t v = 0;
        state = ReadCacheNumber(element, key.name, element.AttributeUInt32(key.name), &v);
        if (state == Read::kValue) Put(*this, key.offset, v);
        break;
      }
      case CacheKind::kFloat: {
        float v = 0.0f;
        state = ReadCacheNumber(element, key.name, element.AttributeFloat(key.name), &v);
        if (state == Read::kValue) Put(*this, key.offset, v);
        break;
      }
      case CacheKind::kBounded: {
        int32_t v = 0;
        state = ReadCacheNumber(element, key.name, element.AttributeInt32(key.name), &v);
        // Tested as unsigned, so a negative kind is out of range too.
        if (state == Read::kValue && static_cast<uint32_t>(v) > key.bound) return 0;
        if (state == Read::kValue) Put(*this, key.offset, v);
        break;
      }
      case CacheKind::kClampByte: {
        int32_t v = 0;
        state = ReadCacheNumber(element, key.name, element.AttributeInt32(key.name), &v);
        if (state == Read::kValue) Put(*this, key.offset, static_cast<uint8_t>(std::clamp(v, 0, 255)));
        break;
      }
      case CacheKind::kOptional:
        if (const auto v = element.AttributeInt32(key.name)) Put(*this, key.offset, std::max(*v, 0));
        break;
    }
    if (state == Read::kMissing) return 0;
  }
  return 1;
}

int SQVUMA_CalibMethodDesc::Pack(CQVByteWriter& cursor) const noexcept {
  if (!cursor.IsUsable()) return 0;
  SQVUMA_CalibMethodDesc image = *this;
  std::memset(image.reserved, 0, sizeof(image.reserved));
  return cursor.Write(&image, sizeof(image));
}

int SQVUMA_CalibMethodDesc::Unpack(CQVByteReader& cursor) noexcept {
  if (!cursor.IsUsable()) return 0;
  SQVUMA_CalibMethodDesc read;
  const int result = cursor.Read(&read, sizeof(read));
  if (result != 1) return result;
  std::memset(read.reserved, 0, sizeof(read.reserved));
  *this = read;
  return 1;
}
