#include "core/records/optics/QVVREDFile.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/records/optics/QVPoseMath.h"
#include "core/runtime/base/QVErrorTexts.h"
#include "core/runtime/formats/QVFileHelpers.h"
#include "platform/fs/AtomicFile.h"
#include "platform/text/Format.h"
#include "platform/text/Utf.h"
#include "platform/xml/Document.h"
#include "platform/xml/Escape.h"

using platform::xml::Node;
using platform::xml::NodeKind;

namespace {

// Names are held in 72-byte fields: 71 bytes and the terminator.
constexpr size_t kMaxNameBytes = kQVNameListSlot - 1;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// The file's text as UTF-8: UTF-16 with a byte order mark is converted, a
// UTF-8 byte order mark dropped, anything else kept as bytes.
std::optional<std::string> LoadText(const char* path) {
  CQVArrayT<uint8_t> bytes;
  if (QVReadFileToBuffer(bytes, path, 1) != 1) return std::nullopt;
  const std::string_view raw(reinterpret_cast<const char*>(bytes.buffer), bytes.count);
  const auto b0 = raw.size() >= 2 ? static_cast<unsigned char>(raw[0]) : 0u;
  const auto b1 = raw.size() >= 2 ? static_cast<unsigned char>(raw[1]) : 0u;
  if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) {
    const bool little = b0 == 0xFF;
    std::u16string wide;
    wide.reserve((raw.size() - 2) / 2);
    for (size_t i = 2; i + 1 < raw.size(); i += 2) {
      const auto lo = static_cast<unsigned char>(raw[little ? i : i + 1]);
      const auto hi = static_cast<unsigned char>(raw[little ? i + 1 : i]);
      wide.push_back(static_cast<char16_t>(lo | (hi << 8)));
    }
    return platform::text::Utf16ToUtf8(wide);
  }
  if (raw.size() >= 3 && raw.substr(0, 3) == "\xEF\xBB\xBF") return std::string(raw.substr(3));
  return std::string(raw);
}

// Opens a VRED file: error 119 for a file that cannot be read or parsed, is
// too short, or declares a document type other than VRED.
bool OpenVRED(platform::xml::Document& doc, const char* path, int32_t* error) {
  const auto text = LoadText(path);
  if (!text || text->size() <= 8) {
    QVSetError(error, kQVErrLoadFromFile);
    return false;
  }
  std::string_view body(*text);
  const size_t doctype = body.find("DOCTYPE");
  if (doctype != std::string_view::npos) {
    size_t i = body.find(' ', doctype);
    while (i < body.size() && body[i] == ' ') ++i;
    if (i >= body.size() || !EqualNoCase(body.substr(i, 4), "vred")) {
      QVSetError(error, kQVErrLoadFromFile);
      return false;
    }
    const size_t start = body.find('<', i + 4);
    if (start == std::string_view::npos) {
      QVSetError(error, kQVErrLoadFromFile);
      return false;
    }
    body.remove_prefix(start);
  }
  if (!doc.LoadXml(body).Ok()) {
    QVSetError(error, kQVErrLoadFromFile);
    return false;
  }
  return true;
}

// The text of the element's first child when that is a text node.
std::optional<std::string_view> FirstText(Node camera, std::string_view child) {
  const Node element = camera.FirstChildElement(child);
  if (!element) return std::nullopt;
  const Node first = element.FirstChild();
  if (!first || (first.Kind() != NodeKind::kText && first.Kind() != NodeKind::kCData)) return std::nullopt;
  return first.Value();
}

// Leading decimal integer after blanks, as the C runtime's integer reader
// takes it ("1920.000000" gives 1920); 0 without digits or out of range.
int32_t LeadingInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  int32_t value = 0;
  const auto r = std::from_chars(text.data() + i, text.data() + text.size(), value);
  return r.ec == std::errc() ? value : 0;
}

// count finite numbers separated by blanks, locale-free; false when fewer
// convert.
bool ReadNumbers(std::string_view text, double* out, int count) {
  size_t i = 0;
  for (int k = 0; k < count; ++k) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    const auto r = std::from_chars(text.data() + i, text.data() + text.size(), out[k]);
    if (r.ec != std::errc() || !std::isfinite(out[k])) return false;
    i = static_cast<size_t>(r.ptr - text.data());
  }
  return true;
}

bool IsViewPoint(Node camera) {
  const auto type = camera.Attribute("type");
  return type && EqualNoCase(*type, "viewpoint");
}

// The camera's name when it fits a 72-byte field and is not empty.
std::optional<std::string> NameOf(Node camera) {
  auto name = camera.Attribute("name");
  if (!name || name->empty() || name->size() > kMaxNameBytes || name->find('\0') != std::string::npos) {
    return std::nullopt;
  }
  return name;
}

bool SensorIs(Node camera, std::string_view child, int32_t expected) {
  const auto text = FirstText(camera, child);
  return text && LeadingInt(*text) == expected;
}

int32_t SensorOf(Node camera, std::string_view child) {
  const auto text = FirstText(camera, child);
  return text ? LeadingInt(*text) : 0;
}

}  // namespace

int32_t QVReadVREDViewPointNames(SQVUMA_GUICtrlData& record, const char* path, int32_t width, int32_t height,
                                 int32_t* error) {
  if (path == nullptr || path[0] == '\0') {
    QVSetError(error, kQVErrParamMismatch);
    return 0;
  }
  if (record.CreateInitBuffer(kQVGUICtrlNameList, nullptr, 0) != 1) {
    QVSetError(error, kQVErrCreateDynamicList);
    return 0;
  }
  platform::xml::Document doc;
  if (!OpenVRED(doc, path, error)) return 0;
  const std::vector<Node> cameras = doc.AsNode().SelectNodes("cameras/camera");
  if (cameras.empty()) {
    QVSetError(error, kQVErrNothingToDo);
    return 0;
  }
  const size_t bytes = cameras.size() * kQVNameListSlot;
  if (QVCreateWorkBuffer(&record, bytes, nullptr) != 1) {
    QVSetError(error, kQVErrCreateDynamicList);
    return 0;
  }
  std::memset(record.workBuffer, 0, bytes);
  const bool filter = width >= 1 && height >= 1;
  int32_t count = 0;
  for (const Node camera : cameras) {
    if (!IsViewPoint(camera)) continue;
    if (filter && (!SensorIs(camera, "sensorWidth", width) || !SensorIs(camera, "sensorHeight", height))) continue;
    const auto name = NameOf(camera);
    if (!name) continue;
    std::memcpy(record.workBuffer + static_cast<size_t>(count) * kQVNameListSlot, name->data(), name->size());
    ++count;
  }
  std::memcpy(record.initBuffer + kQVNameListCountOffset, &count, sizeof count);
  QVSetError(error, kQVErrNone);
  return 1;
}

int32_t QVReadVREDViewPose(SQVModelPoseParameter3D& pose, const char* path, const char* name, int32_t width,
                           int32_t height, int32_t* error) {
  pose = SQVModelPoseParameter3D{};
  if (path == nullptr || path[0] == '\0' || name == nullptr || name[0] == '\0') {
    QVSetError(error, kQVErrParamMismatch);
    return 0;
  }
  platform::xml::Document doc;
  if (!OpenVRED(doc, path, error)) return 0;

  const bool filter = width >= 1 && height >= 1;
  Node found;
  int32_t W = 0, H = 0;
  for (const Node camera : doc.AsNode().SelectNodes("cameras/camera")) {
    if (!IsViewPoint(camera)) continue;
    const auto own = NameOf(camera);
    if (!own || *own != name) continue;
    const int32_t w = SensorOf(camera, "sensorWidth");
    const int32_t h = SensorOf(camera, "sensorHeight");
    if (w < 1 || h < 1 || (filter && (w != width || h != height))) continue;
    found = camera;
    W = w;
    H = h;
    break;
  }
  if (!found) {
    QVSetError(error, kQVErrObjectNotFound);
    return 0;
  }

  double from[3], at[3], up[3], fov = 0.0, offset[2];
  const auto text = [&](std::string_view child) { return FirstText(found, child).value_or(std::string_view{}); };
  const bool complete = found.FirstChildElement("fovMode") && ReadNumbers(text("from"), from, 3) &&
                        ReadNumbers(text("at"), at, 3) && ReadNumbers(text("up"), up, 3) &&
                        ReadNumbers(text("fov"), &fov, 1) && fov > 1e-7 &&
                        ReadNumbers(text("principalPointOffset"), offset, 2);
  if (!complete) {
    QVSetError(error, kQVErrGetData);
    return 0;
  }
  const auto modeText = FirstText(found, "fovMode");
  const int32_t fovMode = modeText ? LeadingInt(*modeText) : 0;

  SQVModelPoseParameter3D p;
  p.EyePoint = {from[0], from[1], from[2], 1.0};
  p.ViewDir = {at[0], at[1], at[2], 1.0};
  p.width = W;
  p.height = H;
  const double t = 2.0 * std::tan(fov * 0.5 * (M_PI / 180.0));
  p.ViewSize = fovMode == 0 ? SQVPoseVec2{t, t * H / W} : SQVPoseVec2{t * W / H, t};
  p.Center = {offset[0] / W + 0.5, offset[1] / H + 0.5};

  const double upLength = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
  if (upLength > 1e-7) {
    for (double& v : up) v /= upLength;
  }
  p.DevY = {up[0], up[1], up[2], 1.0};
  // The right axis: up turned a quarter about the unit view axis.
  double axis[3] = {at[0] - from[0], at[1] - from[1], at[2] - from[2]};
  QVNormalizeVec3(axis);
  const double origin[3] = {0.0, 0.0, 0.0};
  const double upPoint[4] = {up[0], up[1], up[2], 1.0};
  double right[4];
  QVRotateAboutAxis(right, upPoint, 1.0, 0.0, origin, axis);
  const double rightLength = std::sqrt(right[0] * right[0] + right[1] * right[1] + right[2] * right[2]);
  if (rightLength > 1e-7) {
    for (int i = 0; i < 3; ++i) right[i] /= rightLength;
  }
  p.DevX = {right[0], right[1], right[2], 1.0};
  p.bAvailable = 0;
  p.bFixLookAt = 1;
  p.bFilled = 1;
  pose = p;
  QVSetError(error, kQVErrNone);
  return 1;
}

int32_t QVWriteVREDViewPose(const SQVModelPoseParameter3D& pose, const char* path, const char* name,
                            int32_t* error) {
  if (path == nullptr || path[0] == '\0') {
    QVSetError(error, kQVErrParamMismatch);
    return 0;
  }
  SQVModelPoseParameter3D p = pose;
  if (p.MakeLookAt(1) == 0) {
    QVSetError(error, kQVErrSetData);
    return 0;
  }
  const double values[] = {p.EyePoint.X, p.EyePoint.Y, p.EyePoint.Z, p.ViewDir.X, p.ViewDir.Y,
                           p.ViewDir.Z,  p.DevY.X,     p.DevY.Y,     p.DevY.Z,    p.Center.X,
                           p.Center.Y,   p.ViewSize.X, p.ViewSize.Y, p.width,     p.height};
  bool finite = true;
  for (const double v : values) finite = finite && std::isfinite(v);
  if (p.bFilled == 0 || !(p.width > 0.0) || !(p.height > 0.0) || !(std::fabs(p.ViewSize.X) > 1e-7) ||
      !(std::fabs(p.ViewSize.Y) > 1e-7) || p.typ != kQVPosePerspective || !finite) {
    QVSetError(error, kQVErrSaveToFile);
    return 0;
  }
  // The full horizontal angle of the window.
  const double fov =
      (std::atan(p.Center.X * p.ViewSize.X) + std::atan((1.0 - p.Center.X) * p.ViewSize.X)) * 57.29577951308232;
  const std::string viewPoint =
      platform::xml::EscapeAttribute(name != nullptr && name[0] != '\0' ? name : kQVVREDDefaultViewPoint);
  const std::string text = platform::text::Format(
      "<!DOCTYPE VRED>\r\n"
      "<cameras>\r\n"
      "  <camera type=\"VIEWPOINT\" name=\"%s\">\r\n"
      "    <from>%.6f %.6f %.6f</from>\r\n"
      "    <at>%.6f %.6f %.6f</at>\r\n"
      "    <up>%.6f %.6f %.6f</up>\r\n"
      "    <fov>%.6f</fov>\r\n"
      "    <sensorWidth>%.6f</sensorWidth>\r\n"
      "    <sensorHeight>%.6f</sensorHeight>\r\n"
      "    <principalPointOffset>%.6f %.6f</principalPointOffset>\r\n"
      "    <zUp>1</zUp>\r\n"
      "    <principalPointOffsetUnit>0.000000</principalPointOffsetUnit>\r\n"
      "    <manualFrustum>0</manualFrustum>\r\n"
      "    <fovMode>0</fovMode>\r\n"
      "    <useManualProjection>0</useManualProjection>\r\n"
      "    <viewpoint>1</viewpoint>\r\n"
      "  </camera>\r\n"
      "</cameras>\r\n",
      viewPoint.c_str(), p.EyePoint.X, p.EyePoint.Y, p.EyePoint.Z, p.ViewDir.X, p.ViewDir.Y, p.ViewDir.Z, p.DevY.X,
      p.DevY.Y, p.DevY.Z, fov, p.width, p.height, (p.Center.X - 0.5) * p.width, (p.Center.Y - 0.5) * p.height);
  if (!platform::fs::WriteFileAtomic(path, text).Ok()) {
    QVSetError(error, kQVErrSaveToFile);
    return 0;
  }
  QVSetError(error, kQVErrNone);
  return 1;
}
