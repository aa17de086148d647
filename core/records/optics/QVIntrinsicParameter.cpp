#include "core/records/optics/QVIntrinsicParameter.h"

#include <new>
#include <optional>
#include <string_view>

#include "core/runtime/formats/QVFileHelpers.h"
#include "platform/text/Format.h"
#include "platform/xml/Document.h"

using platform::xml::Node;

namespace {

constexpr float kMinFocalLength = 0.001f;

// Both attributes of a required pair; false when either is missing or does
// not convert.
bool ReadPair(Node element, const char* a, const char* b, float* x, float* y) {
  if (!element) return false;
  const std::optional<float> va = element.AttributeFloat(a);
  const std::optional<float> vb = element.AttributeFloat(b);
  if (!va || !vb) return false;
  *x = *va;
  *y = *vb;
  return true;
}

// One Resolution element; false when a required part is missing.
bool ReadResolution(Node res, SQVIntrinsicParameter* entry) {
  *entry = SQVIntrinsicParameter{};
  const std::optional<int32_t> width = res.AttributeInt32("width");
  const std::optional<int32_t> height = res.AttributeInt32("height");
  if (!width || !height || *width <= 0 || *height <= 0) return false;
  entry->width = *width;
  entry->height = *height;
  if (!ReadPair(res.FirstChildElement("FocalLength"), "X", "Y", &entry->FocalLengthX, &entry->FocalLengthY) ||
      !ReadPair(res.FirstChildElement("PrincipalPoint"), "X", "Y", &entry->PrincipalPointX,
                &entry->PrincipalPointY)) {
    return false;
  }
  if (entry->FocalLengthX < kMinFocalLength) entry->FocalLengthX = kMinFocalLength;
  if (entry->FocalLengthY < kMinFocalLength) entry->FocalLengthY = kMinFocalLength;
  // Distortion is optional, value by value (a null element reads nothing).
  Node radial = res.FirstChildElement("RadialDistorsion");
  entry->K1 = radial.AttributeFloat("K1").value_or(0.0f);
  entry->K2 = radial.AttributeFloat("K2").value_or(0.0f);
  entry->K3 = radial.AttributeFloat("K3").value_or(0.0f);
  Node tangential = res.FirstChildElement("TangentialDistorsion");
  entry->P1 = tangential.AttributeFloat("P1").value_or(0.0f);
  entry->P2 = tangential.AttributeFloat("P2").value_or(0.0f);
  return true;
}

bool SetFloats(Node element, const char* a, float x, const char* b, float y) {
  return element && element.SetAttributeFloat(a, x) && element.SetAttributeFloat(b, y);
}

}  // namespace

int32_t SQVIntrinsicParameter::IsValid() const noexcept {
  return width > 0 && height > 0 && FocalLengthX > 1e-7f && FocalLengthY > 1e-7f ? 1 : 0;
}

SQVIntrinsicParameter* QVFindIntrinsic(CQVIntrinsicArray& entries, int32_t width, int32_t height) noexcept {
  for (SQVIntrinsicParameter& held : entries) {
    if (held.width == width && held.height == height) return &held;
  }
  return nullptr;
}

int32_t QVPutIntrinsic(CQVIntrinsicArray& entries, const SQVIntrinsicParameter& entry) noexcept {
  if (SQVIntrinsicParameter* same = QVFindIntrinsic(entries, entry.width, entry.height)) {
    *same = entry;
    return 1;
  }
  return entries.Append(&entry) != nullptr ? 1 : 0;
}

int32_t QVWriteIntrinsicParamXmlText(std::string& text, const CQVIntrinsicArray& entries) {
  if (entries.count == 0) return 0;
  using platform::text::AppendFormat;
  try {
    text += "\n        <IntrinsicParameter>\n\n";
    for (const SQVIntrinsicParameter& e : entries) {
      if (e.IsValid() == 0) continue;
      AppendFormat(text, "          <Resolution width=\"%i\" height=\"%i\" >\n", e.width, e.height);
      AppendFormat(text, "            <FocalLength    X=\"%.6f\" Y=\"%.6f\" />\n", e.FocalLengthX,
                   e.FocalLengthY);
      AppendFormat(text, "            <PrincipalPoint X=\"%.6f\" Y=\"%.6f\" />\n", e.PrincipalPointX,
                   e.PrincipalPointY);
      AppendFormat(text, "            <RadialDistorsion     K1=\"%.6f\" K2=\"%.6f\" K3=\"%.6f\" />\n", e.K1,
                   e.K2, e.K3);
      AppendFormat(text, "            <TangentialDistorsion P1=\"%.6f\" P2=\"%.6f\" />\n", e.P1, e.P2);
      text += "          </Resolution>\n";
    }
    text += "\n        </IntrinsicParameter>\n";
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 1;
}

int32_t QVWriteIntrinsicParamXml(Node parent, const CQVIntrinsicArray& entries) {
  if (entries.count == 0 || !parent) return 0;
  Node element = parent.AppendElement("IntrinsicParameter");
  if (!element) return -1;
  for (const SQVIntrinsicParameter& e : entries) {
    if (e.IsValid() == 0) continue;
    Node res = element.AppendElement("Resolution");
    if (!res || !res.SetAttributeInt32("width", e.width) || !res.SetAttributeInt32("height", e.height))
      return -1;
    if (!SetFloats(res.AppendElement("FocalLength"), "X", e.FocalLengthX, "Y", e.FocalLengthY) ||
        !SetFloats(res.AppendElement("PrincipalPoint"), "X", e.PrincipalPointX, "Y", e.PrincipalPointY)) {
      return -1;
    }
    Node radial = res.AppendElement("RadialDistorsion");
    if (!radial || !radial.SetAttributeFloat("K1", e.K1) || !radial.SetAttributeFloat("K2", e.K2) ||
        !radial.SetAttributeFloat("K3", e.K3)) {
      return -1;
    }
    if (!SetFloats(res.AppendElement("TangentialDistorsion"), "P1", e.P1, "P2", e.P2)) return -1;
  }
  return 1;
}

int32_t QVReadIntrinsicParamXml(CQVIntrinsicArray& entries, Node parent) {
  entries.Release();
  Node element = parent.FirstChildElement("IntrinsicParameter");
  if (!element) return 0;
  uint64_t n = 0;
  for (Node res : element.ChildElements("Resolution")) {
    (void)res;
    ++n;
  }
  if (n == 0) return 0;
  if (entries.SetCapacity(n, false) != 1) return -1;
  for (Node res : element.ChildElements("Resolution")) {
    SQVIntrinsicParameter entry;
    // A failed growth drops the entry; what was read stays.
    if (ReadResolution(res, &entry)) (void)QVPutIntrinsic(entries, entry);
  }
  return entries.count != 0 ? 1 : 0;
}

int32_t QVImportIntrinsicsXml(SQVIntrinsicParameter* out, const char* path, int32_t width, int32_t height) {
  if (out == nullptr) return 0;
  *out = SQVIntrinsicParameter{};
  if (path == nullptr || path[0] == '\0') return 0;
  // The bytes go to the XML layer as they are: it converts UTF-16 with a byte
  // order mark and keeps narrow text unchanged.
  CQVArrayT<uint8_t> bytes;
  if (QVReadFileToBuffer(bytes, path, 1, platform::xml::LoadOptions::kDefaultMaxBytes) != 1) return 0;
  platform::xml::Document doc;
  const std::string_view text(reinterpret_cast<const char*>(bytes.buffer), bytes.count);
  if (!doc.LoadXml(text).Ok()) return 0;
  Node root = doc.Root();

  const bool requested = width >= 1 && height >= 1;
  if (Node image = root.FirstChildElement("Image")) {
    const std::optional<int32_t> w = image.AttributeInt32("Width");
    const std::optional<int32_t> h = image.AttributeInt32("Height");
    if (!w || !h) return 0;
    out->width = *w;
    out->height = *h;
    if (requested && (*w != width || *h != height)) return 0;
  } else {
    if (!requested) return 0;
    out->width = width;
    out->height = height;
  }

  Node intrinsics = root.FirstChildElement("Intrinsics");
  if (!ReadPair(intrinsics, "m11", "m22", &out->FocalLengthX, &out->FocalLengthY) ||
      !ReadPair(intrinsics, "m13", "m23", &out->PrincipalPointX, &out->PrincipalPointY)) {
    return 0;
  }
  Node distortion = root.FirstChildElement("Distortion");
  if (!ReadPair(distortion, "a", "b", &out->K1, &out->K2) ||
      !ReadPair(distortion, "c", "d", &out->P1, &out->P2)) {
    return 0;
  }
  out->K3 = distortion.AttributeFloat("e").value_or(0.0f);
  return 1;
}
