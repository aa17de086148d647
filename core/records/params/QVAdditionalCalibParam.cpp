#include "core/records/params/QVAdditionalCalibParam.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/runtime/formats/QVXmlBinary.h"
#include "platform/text/FixedText.h"
#include "platform/text/Utf.h"
#include "platform/xml/Node.h"

using platform::xml::Node;

namespace {

constexpr std::string_view kCamMask = "CamMask";
constexpr size_t kNameBytes = 72;

SQVAdditionalCalibPlain& PlainOf(SQVAdditionalCalibParam& p) { return p; }
const SQVAdditionalCalibPlain& PlainOf(const SQVAdditionalCalibParam& p) { return p; }

// The values of entry 0 after bFilled0, in the order they are written.
enum class EKind : int32_t { kInt, kReal };
struct SQVDetectionKey {
  EKind kind;
  std::string_view name;
  int32_t SQVPatternDetection::*intField;
  float SQVPatternDetection::*realField;
};

constexpr SQVDetectionKey Int(std::string_view name, int32_t SQVPatternDetection::*field) {
  return {EKind::kInt, name, field, nullptr};
}
constexpr SQVDetectionKey Real(std::string_view name, float SQVPatternDetection::*field) {
  return {EKind::kReal, name, nullptr, field};
}

constexpr SQVDetectionKey kDetectionKeys[] = {
    Real("threshold0", &SQVPatternDetection::threshold),
    Real("thresManualCorr0", &SQVPatternDetection::thresManualCorr),
    Int("thresholdLnW0", &SQVPatternDetection::thresholdLnW),
    Real("areaSize0", &SQVPatternDetection::areaSize),
    Int("patternPadding0", &SQVPatternDetection::patternPadding),
    Int("vPatternCropL0", &SQVPatternDetection::vPatternCropL),
    Int("vPatternCropT0", &SQVPatternDetection::vPatternCropT),
    Int("vPatternCropR0", &SQVPatternDetection::vPatternCropR),
    Int("vPatternCropB0", &SQVPatternDetection::vPatternCropB),
    Real("brightMeasured0", &SQVPatternDetection::brightMeasured),
    Real("brightManualCorr0", &SQVPatternDetection::brightManualCorr),
};

}  // namespace

int SQVAdditionalCalibParam::CopyFrom(const SQVAdditionalCalibParam& source) noexcept {
  if (&source == this) return 1;
  const int copied = CamMask.CopyFrom(source.CamMask);
  PlainOf(*this) = PlainOf(source);
  return copied == 1 ? 1 : 0;
}

void SQVAdditionalCalibParam::Reset() noexcept {
  CamMask.Reset();
  captureMode.Init();
  for (SQVPatternDetection& entry : detection) entry = SQVPatternDetection{};
}

void SQVAdditionalCalibParam::Free() noexcept { CamMask.Free(); }

int SQVAdditionalCalibParam::WriteXml(Node element, SQVXmlBinaryWriter* writer) const {
  if (!element.IsElement() || writer == nullptr) return 0;
  if (captureMode.WriteXml(element, writer) != 1) return -1;
  const SQVPatternDetection& entry = detection[0];
  if (entry.bFilled != 0) {
    if (!element.SetAttributeInt32("bFilled0", entry.bFilled)) return -1;
    for (const SQVDetectionKey& key : kDetectionKeys) {
      const bool written = key.kind == EKind::kInt
                               ? element.SetAttributeInt32(key.name, entry.*key.intField)
                               : element.SetAttributeFloat(key.name, entry.*key.realField);
      // A value the element cannot take (NaN) fails the record rather than
      // reading back as another one.
      if (!written) return -1;
    }
  }
  const Node mask = element.AppendElement(kCamMask);
  if (!mask) return -1;
  return CamMask.WriteXml(mask, writer) == 1 ? 1 : -1;
}

int SQVAdditionalCalibParam::ReadXml(Node element, const SQVXmlBinaryBlockMap& map,
                                     const int32_t* fileVersion) {
  if (!element.IsElement()) return 0;
  Reset();
  if (captureMode.ReadXml(element, map, fileVersion) != 1) return -1;
  SQVPatternDetection& entry = detection[0];
  entry.bFilled = element.AttributeInt32("bFilled0").value_or(0);
  if (entry.bFilled != 0) {
    for (const SQVDetectionKey& key : kDetectionKeys) {
      if (key.kind == EKind::kInt) {
        entry.*key.intField = element.AttributeInt32(key.name).value_or(0);
      } else {
        entry.*key.realField = element.AttributeFloat(key.name).value_or(0.0f);
      }
    }
  }
  const Node mask = element.FirstChildElement(kCamMask);
  if (!mask) return 1;
  return CamMask.ReadXml(mask, map, fileVersion) == 1 ? 1 : -1;
}

int QVCopyWideToName(char* name72, const char16_t* text, size_t textCapacity) noexcept {
  if (name72 == nullptr) return 0;
  std::memset(name72, 0, kNameBytes);
  if (text == nullptr) return 1;
  try {
    const size_t length = platform::text::BoundedLength(text, textCapacity);
    if (length == 0) return 1;
    const std::string narrow = platform::text::Utf16ToUtf8(std::u16string_view(text, length));
    // The name keeps its zero byte: a text of 72 bytes or more does not fit.
    if (narrow.size() >= kNameBytes) return 0;
    std::memcpy(name72, narrow.data(), narrow.size());
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}
