// The MethDesc element of the parameter cache.

#include <cstddef>
#include <cstring>
#include <optional>

#include "core/records/params/QVCalibOptions.h"
#include "platform/text/Format.h"

namespace {

enum class Kind { kInt, kUInt, kReal, kByte };

struct Attribute {
  const char* name;
  Kind kind;
  size_t offset;
};

#define QV_FIELD(name, kind) {#name, Kind::kind, offsetof(SQVCalibOptions, name)}
#define QV_ITEM(name, field, kind) {name, Kind::kind, offsetof(SQVCalibOptions, field)}

// In the order they are written and read.
constexpr Attribute kAttributes[] = {
    QV_FIELD(tCorrGeom, kInt),
    QV_FIELD(tCorrColor, kInt),
    QV_FIELD(tCorrAmb, kInt),
    QV_FIELD(tTexMapping, kInt),
    QV_FIELD(tCamSpaceConvert, kInt),
    QV_FIELD(fExtCorrColor, kInt),
    QV_FIELD(fExtCalib, kInt),
    QV_FIELD(fExtSCCalibCreate, kInt),
    QV_FIELD(fDefRenderFeature, kInt),
    QV_FIELD(bKeepCntRatio, kInt),
    QV_FIELD(qImgToB, kUInt),
    QV_FIELD(brightDlt, kReal),
    QV_FIELD(defCntRatio, kReal),
    QV_FIELD(bOrthogonalCnt, kInt),
    QV_FIELD(minCamCtrlDiff, kByte),
    QV_FIELD(fCamColorCut, kReal),
    QV_FIELD(fCamKell, kReal),
    QV_FIELD(fPrjKell, kReal),
    QV_FIELD(bUseVignetteEffectFilter, kInt),
    QV_FIELD(bExtCamOptions, kInt),
    QV_FIELD(bAWBCamUsed, kInt),
    QV_FIELD(bSkipMPCamAdjust, kInt),
    QV_ITEM("vDefBgColorR", vDefBgColor[0], kReal),
    QV_ITEM("vDefBgColorG", vDefBgColor[1], kReal),
    QV_ITEM("vDefBgColorB", vDefBgColor[2], kReal),
    QV_ITEM("vDefBgColorA", vDefBgColor[3], kReal),
    QV_ITEM("vP2CMapBoundL", vP2CMapBound[0], kReal),
    QV_ITEM("vP2CMapBoundT", vP2CMapBound[1], kReal),
    QV_ITEM("vP2CMapBoundR", vP2CMapBound[2], kReal),
    QV_ITEM("vP2CMapBoundB", vP2CMapBound[3], kReal),
    QV_FIELD(fGeomCorrAreaSz, kReal),
    QV_FIELD(patternPadding, kInt),
    QV_ITEM("vPatternCropL", vPatternCrop[0], kInt),
    QV_ITEM("vPatternCropT", vPatternCrop[1], kInt),
    QV_ITEM("vPatternCropR", vPatternCrop[2], kInt),
    QV_ITEM("vPatternCropB", vPatternCrop[3], kInt),
    QV_FIELD(fEdgeBlendLinearize, kReal),
    QV_FIELD(qVisiblePrjRegionExtend, kUInt),
    QV_FIELD(fFixParam, kInt),
    QV_FIELD(tDisplayArrangement, kInt),
    QV_FIELD(bCalibExist, kInt),
    QV_ITEM("vAutoBlacklevelExtendL", vAutoBlacklevelExtend[0], kInt),
    QV_ITEM("vAutoBlacklevelExtendT", vAutoBlacklevelExtend[1], kInt),
    QV_ITEM("vAutoBlacklevelExtendR", vAutoBlacklevelExtend[2], kInt),
    QV_ITEM("vAutoBlacklevelExtendB", vAutoBlacklevelExtend[3], kInt),
};

#undef QV_FIELD
#undef QV_ITEM

template <typename T>
void Store(SQVCalibOptions* record, size_t offset, T value) {
  std::memcpy(reinterpret_cast<unsigned char*>(record) + offset, &value, sizeof(T));
}

template <typename T>
T Load(const SQVCalibOptions& record, size_t offset) {
  T value;
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(&record) + offset, sizeof(T));
  return value;
}

}  // namespace

int SQVCalibOptions::ReadParamCacheXml(platform::xml::Node element) noexcept {
  *this = SQVCalibOptions();
  if (element.IsNull()) return 0;
  try {
    for (const Attribute& a : kAttributes) {
      switch (a.kind) {
        case Kind::kInt: {
          const std::optional<int32_t> v = element.AttributeInt32(a.name);
          if (!v) return 0;
          Store(this, a.offset, *v);
          break;
        }
        case Kind::kUInt: {
          const std::optional<uint32_t> v = element.AttributeUInt32(a.name);
          if (!v) return 0;
          Store(this, a.offset, *v);
          break;
        }
        case Kind::kReal: {
          const std::optional<float> v = element.AttributeFloat(a.name);
          if (!v) return 0;
          Store(this, a.offset, *v);
          break;
        }
        case Kind::kByte: {
          const std::optional<uint8_t> v = element.AttributeUInt8(a.name);
          if (!v) return 0;
          Store(this, a.offset, *v);
          break;
        }
      }
    }
  } catch (...) {
    return 0;
  }
  for (int32_t& side : vAutoBlacklevelExtend) side = side < 0 ? 0 : side;
  return 1;
}

std::string SQVCalibOptions::ParamCacheAttributes() const {
  std::string out;
  for (const Attribute& a : kAttributes) {
    switch (a.kind) {
      case Kind::kInt: platform::text::AppendFormat(out, " %s=\"%.1i\"", a.name, Load<int32_t>(*this, a.offset)); break;
      case Kind::kUInt: platform::text::AppendFormat(out, " %s=\"%.1u\"", a.name, Load<uint32_t>(*this, a.offset)); break;
      case Kind::kReal:
        platform::text::AppendFormat(out, " %s=\"%1.6f\"", a.name, static_cast<double>(Load<float>(*this, a.offset)));
        break;
      case Kind::kByte:
        platform::text::AppendFormat(out, " %s=\"%.1hhu\"", a.name, static_cast<unsigned>(Load<uint8_t>(*this, a.offset)));
        break;
    }
  }
  return out;
}
