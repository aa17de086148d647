#include "core/records/optics/QVModelPoseParameter3D.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <optional>

#include "platform/text/Format.h"
#include "platform/text/Numbers.h"

using platform::xml::Node;

namespace {

// The validity bound is the float 1e-7 widened, not the double 1e-7: poses
// written by the system were tested against that value.
const double kValidBound = static_cast<double>(1e-7f);
constexpr double kSizeBound = 1e-7;

unsigned long long Bits(double value) { return std::bit_cast<uint64_t>(value); }

// Appends the lines of one pose. Numbers in the readable form are "%.8lf";
// the lossless form writes every value but Error as its 64-bit pattern.
void AppendPose(std::string& text, const std::string& ind, const SQVModelPoseParameter3D& pose) {
  using platform::text::AppendFormat;
  const bool readable = pose.bReadable != 0;
  AppendFormat(
      text,
      "%s      <Resolution width=\"%.5f\" height=\"%.5f\" typ=\"%i\" bFixLookAt=\"%i\" bReadable=\"%s\" >\n",
      ind.c_str(), pose.width, pose.height, pose.typ, pose.bFixLookAt != 0 ? 1 : 0, readable ? "1" : "0");

  auto vec3 = [&](const char* head, double x, double y, double z) {
    if (readable) {
      AppendFormat(text, "%s%sX=\"%.8lf\" Y=\"%.8lf\" Z=\"%.8lf\" />\n", ind.c_str(), head, x, y, z);
    } else {
      AppendFormat(text, "%s%sX=\"%I64u\" Y=\"%I64u\" Z=\"%I64u\" />\n", ind.c_str(), head, Bits(x), Bits(y),
                   Bits(z));
    }
  };
  auto pair = [&](const char* head, const char* a, double x, const char* b, double y) {
    if (readable) {
      AppendFormat(text, "%s%s%s=\"%.8lf\" %s=\"%.8lf\" />\n", ind.c_str(), head, a, x, b, y);
    } else {
      AppendFormat(text, "%s%s%s=\"%I64u\" %s=\"%I64u\" />\n", ind.c_str(), head, a, Bits(x), b, Bits(y));
    }
  };

  vec3("        <EyePoint  ", pose.EyePoint.X, pose.EyePoint.Y, pose.EyePoint.Z);
  vec3("        <ViewDir   ", pose.ViewDir.X, pose.ViewDir.Y, pose.ViewDir.Z);
  vec3("        <DevX      ", pose.DevX.X, pose.DevX.Y, pose.DevX.Z);
  vec3("        <DevY      ", pose.DevY.X, pose.DevY.Y, pose.DevY.Z);
  pair("        <ViewSize  ", "X", pose.ViewSize.X, "Y", pose.ViewSize.Y);
  pair("        <Center    ", "X", pose.Center.X, "Y", pose.Center.Y);
  pair("        <DefDist   ", "min", pose.DefDist.min, "def", pose.DefDist.def);
  if (readable) {
    AppendFormat(text, "%s        <Fisheye   openAngle=\"%.8lf\" borderPx=\"%.1i\"/>\n", ind.c_str(),
                 pose.openAngle, pose.borderPx);
  } else {
    AppendFormat(text, "%s        <Fisheye   openAngle=\"%I64u\" borderPx=\"%.1i\"/>\n", ind.c_str(),
                 Bits(pose.openAngle), pose.borderPx);
  }
  if (pose.bAvailable != 0) {
    AppendFormat(text, "%s        <CalcParam bAvailable=\"1\" />\n", ind.c_str());
    vec3("          <Translation ", pose.Translation.X, pose.Translation.Y, pose.Translation.Z);
    vec3("          <Rotation    ", pose.Rotation.X, pose.Rotation.Y, pose.Rotation.Z);
    pair("          <Addon       ", "fovX", pose.Addon.fovX, "fovRatio", pose.Addon.fovRatio);
    // The residuals are statistics, not geometry: decimal in both forms.
    AppendFormat(text, "%s          <Error       Avg=\"%.8lf\" Max=\"%.8lf\" />\n", ind.c_str(),
                 pose.Error.Avg, pose.Error.Max);
  } else {
    AppendFormat(text, "%s        <CalcParam bAvailable=\"0\" />\n", ind.c_str());
  }
  AppendFormat(text, "%s      </Resolution>\n", ind.c_str());
}

// Reads numbers of one Resolution element in the form its bReadable chose.
class ValueReader {
 public:
  explicit ValueReader(bool readable) : readable_(readable) {}

  std::optional<double> Value(Node element, const char* name) const {
    if (readable_) return element.AttributeDouble(name);
    const std::optional<std::string> text = element.Attribute(name);
    if (!text) return std::nullopt;
    const std::optional<uint64_t> bits = platform::text::ParseUInt64(*text);
    if (!bits) return std::nullopt;
    return std::bit_cast<double>(*bits);
  }

  // X, Y, Z of a required element; false when the element or any value is
  // missing.
  bool Vec3(Node parent, const char* name, double* x, double* y, double* z) const {
    const Node element = parent.FirstChildElement(name);
    if (!element) return false;
    const auto vx = Value(element, "X");
    const auto vy = Value(element, "Y");
    const auto vz = Value(element, "Z");
    if (!vx || !vy || !vz) return false;
    *x = *vx;
    *y = *vy;
    *z = *vz;
    return true;
  }

  bool Vec4(Node parent, const char* name, SQVPoseVec4* v) const {
    return Vec3(parent, name, &v->X, &v->Y, &v->Z);
  }

 private:
  bool readable_;
};

// One Resolution element into pose; false when the element breaks a rule and
// is skipped.
bool ReadResolution(Node res, SQVModelPoseParameter3D* pose) {
  *pose = SQVModelPoseParameter3D{};
  const auto width = res.AttributeDouble("width");
  const auto height = res.AttributeDouble("height");
  if (!width || !height) return false;
  pose->width = *width;
  pose->height = *height;
  pose->typ = res.AttributeInt32("typ").value_or(0);
  pose->bFixLookAt = res.AttributeInt32("bFixLookAt").value_or(0);
  pose->bReadable = res.AttributeInt32("bReadable").value_or(0);
  if (!(pose->width > kSizeBound) || !(pose->height > kSizeBound) || static_cast<uint32_t>(pose->typ) > 2) {
    return false;
  }

  const ValueReader read(pose->bReadable != 0);
  if (!read.Vec4(res, "EyePoint", &pose->EyePoint) || !read.Vec4(res, "ViewDir", &pose->ViewDir) ||
      !read.Vec4(res, "DevX", &pose->DevX) || !read.Vec4(res, "DevY", &pose->DevY)) {
    return false;
  }

  if (const Node size = res.FirstChildElement("ViewSize")) {
    const auto x = read.Value(size, "X");
    const auto y = read.Value(size, "Y");
    if (!x || !y) return false;
    pose->ViewSize = {*x, *y};
  } else if (pose->width > pose->height) {
    pose->ViewSize = {1.0, pose->height / pose->width};
  } else {
    pose->ViewSize = {pose->width / pose->height, 1.0};
  }

  if (const Node center = res.FirstChildElement("Center")) {
    const auto x = read.Value(center, "X");
    const auto y = read.Value(center, "Y");
    if (!x || !y) return false;
    pose->Center = {*x, *y};
  } else {
    pose->Center = {0.5, 0.5};
  }

  if (const Node dist = res.FirstChildElement("DefDist")) {
    pose->DefDist.min = read.Value(dist, "min").value_or(0.0);
    pose->DefDist.def = read.Value(dist, "def").value_or(0.0);
  }

  if (const Node fisheye = res.FirstChildElement("Fisheye")) {
    const auto angle = read.Value(fisheye, "openAngle");
    const auto border = fisheye.AttributeInt32("borderPx");
    if (!angle || !border) return false;
    pose->openAngle = *angle;
    pose->borderPx = *border;
  } else {
    pose->openAngle = std::numbers::pi;
    pose->borderPx = 0;
  }

  const Node calc = res.FirstChildElement("CalcParam");
  if (calc && calc.AttributeInt32("bAvailable").value_or(0) != 0) {
    SQVPoseVec3 t;
    SQVPoseVec3 r;
    if (read.Vec3(res, "Translation", &t.X, &t.Y, &t.Z) && read.Vec3(res, "Rotation", &r.X, &r.Y, &r.Z)) {
      pose->Translation = t;
      pose->Rotation = r;
      const Node addon = res.FirstChildElement("Addon");
      pose->Addon.fovX = read.Value(addon, "fovX").value_or(std::numbers::pi / 4.0);
      pose->Addon.fovRatio = read.Value(addon, "fovRatio").value_or(1.0);
      pose->bAvailable = 1;
    }
  }
  if (const Node error = res.FirstChildElement("Error")) {
    pose->Error.Avg = error.AttributeDouble("Avg").value_or(0.0);
    pose->Error.Max = error.AttributeDouble("Max").value_or(0.0);
  }

  if (!(std::fabs(pose->ViewSize.X) > kSizeBound) || !(std::fabs(pose->ViewSize.Y) > kSizeBound))
    return false;
  pose->bFilled = 1;
  pose->EyePoint.W = 1.0;
  pose->ViewDir.W = 1.0;
  pose->DevX.W = 1.0;
  pose->DevY.W = 1.0;
  return true;
}

// The DOM writer's lossless values: the 64-bit pattern as an unsigned
// integer attribute.
bool SetBits(Node element, const char* name, double value) {
  return element.SetAttributeUInt64(name, std::bit_cast<uint64_t>(value));
}

bool SetBits3(Node element, double x, double y, double z) {
  return element && SetBits(element, "X", x) && SetBits(element, "Y", y) && SetBits(element, "Z", z);
}

bool SetBits2(Node element, const char* a, double x, const char* b, double y) {
  return element && SetBits(element, a, x) && SetBits(element, b, y);
}

// One Resolution element of the DOM writer; false when a node cannot be made.
bool AppendPoseDom(Node parent, const SQVModelPoseParameter3D& pose) {
  Node res = parent.AppendElement("Resolution");
  if (!res || !res.SetAttributeDouble("width", pose.width) ||
      !res.SetAttributeDouble("height", pose.height) || !res.SetAttributeInt32("typ", pose.typ) ||
      !res.SetAttributeInt32("bFixLookAt", pose.bFixLookAt) || !res.SetAttributeInt32("bReadable", 0)) {
    return false;
  }
  if (!SetBits3(res.AppendElement("EyePoint"), pose.EyePoint.X, pose.EyePoint.Y, pose.EyePoint.Z) ||
      !SetBits3(res.AppendElement("ViewDir"), pose.ViewDir.X, pose.ViewDir.Y, pose.ViewDir.Z) ||
      !SetBits3(res.AppendElement("DevX"), pose.DevX.X, pose.DevX.Y, pose.DevX.Z) ||
      !SetBits3(res.AppendElement("DevY"), pose.DevY.X, pose.DevY.Y, pose.DevY.Z) ||
      !SetBits2(res.AppendElement("ViewSize"), "X", pose.ViewSize.X, "Y", pose.ViewSize.Y) ||
      !SetBits2(res.AppendElement("Center"), "X", pose.Center.X, "Y", pose.Center.Y) ||
      !SetBits2(res.AppendElement("DefDist"), "min", pose.DefDist.min, "def", pose.DefDist.def)) {
    return false;
  }
  Node fisheye = res.AppendElement("Fisheye");
  if (!fisheye || !SetBits(fisheye, "openAngle", pose.openAngle) ||
      !fisheye.SetAttributeInt32("borderPx", pose.borderPx)) {
    return false;
  }
  Node calc = res.AppendElement("CalcParam");
  if (!calc || !calc.SetAttributeInt32("bAvailable", pose.bAvailable)) return false;
  if (pose.bAvailable != 0) {
    if (!SetBits3(res.AppendElement("Translation"), pose.Translation.X, pose.Translation.Y,
                  pose.Translation.Z) ||
        !SetBits3(res.AppendElement("Rotation"), pose.Rotation.X, pose.Rotation.Y, pose.Rotation.Z) ||
        !SetBits2(res.AppendElement("Addon"), "fovX", pose.Addon.fovX, "fovRatio", pose.Addon.fovRatio)) {
      return false;
    }
  }
  Node error = res.AppendElement("Error");
  return error && error.SetAttributeDouble("Avg", pose.Error.Avg) &&
         error.SetAttributeDouble("Max", pose.Error.Max);
}

// Field runs that the two records share, as (pose offset, exported offset,
// bytes). The doubles width..Center and the Translation/Rotation block are
// contiguous in both.
void CopyRun(void* to, size_t toOffset, const void* from, size_t fromOffset, size_t bytes) {
  std::memcpy(static_cast<uint8_t*>(to) + toOffset, static_cast<const uint8_t*>(from) + fromOffset, bytes);
}

using Pose = SQVModelPoseParameter3D;
using Persp = SQVUMA_PerspViewProjectPoseParam;
constexpr size_t kGeometryBytes = offsetof(Pose, DefDist) - offsetof(Pose, width);
static_assert(kGeometryBytes == offsetof(Persp, openAngle) - offsetof(Persp, width));
constexpr size_t kCalcBytes = offsetof(Pose, Addon) - offsetof(Pose, Translation);
static_assert(kCalcBytes == offsetof(Persp, bRotationMatrix) - offsetof(Persp, Translation));

}  // namespace

int32_t SQVModelPoseParameter3D::IsValid() const noexcept {
  return bFilled != 0 && width > 0.0 && height > 0.0 && std::fabs(ViewSize.X) > kValidBound &&
                 std::fabs(ViewSize.Y) > kValidBound
             ? 1
             : 0;
}

int32_t SQVModelPoseParameter3D::MakeLookAt(int32_t bScaleByEyeDistance) noexcept {
  if (IsValid() == 0) return 0;
  if (bFixLookAt != 0) return 1;
  double scale = 1.0;
  if (bScaleByEyeDistance != 0) {
    const double q = EyePoint.X * EyePoint.X + EyePoint.Y * EyePoint.Y + EyePoint.Z * EyePoint.Z;
    if (q > 1.0) {
      scale = std::sqrt(q);
    } else if (q < 1e-7) {
      scale = 1000.0;
    }
  }
  ViewDir.X = EyePoint.X + scale * ViewDir.X;
  ViewDir.Y = EyePoint.Y + scale * ViewDir.Y;
  ViewDir.Z = EyePoint.Z + scale * ViewDir.Z;
  ViewDir.W = 1.0;
  bFixLookAt = 1;
  return 1;
}

int32_t SQVModelPoseParameter3D::ToPerspViewPose(SQVUMA_PerspViewProjectPoseParam* out) const noexcept {
  if (out == nullptr) return 0;
  std::memset(static_cast<void*>(out), 0, sizeof *out);
  if (IsValid() == 0) return 1;
  out->bFilled = bFilled;
  out->typ = typ;
  out->bFixLookAt = bFixLookAt;
  CopyRun(out, offsetof(Persp, width), this, offsetof(Pose, width), kGeometryBytes);
  out->openAngle = openAngle;
  out->borderPx = borderPx;
  out->bAvailable = bAvailable;
  out->Error.Avg = Error.Avg;
  out->Error.Max = Error.Max;
  if (bAvailable != 0)
    CopyRun(out, offsetof(Persp, Translation), this, offsetof(Pose, Translation), kCalcBytes);
  out->bRotationMatrix = bRotationMatrix;
  return 1;
}

int32_t SQVModelPoseParameter3D::FromPerspViewPose(const SQVUMA_PerspViewProjectPoseParam* in) noexcept {
  *this = SQVModelPoseParameter3D{};
  if (in == nullptr) return 1;
  bFilled = in->bFilled;
  typ = in->typ;
  bFixLookAt = in->bFixLookAt;
  CopyRun(this, offsetof(Pose, width), in, offsetof(Persp, width), kGeometryBytes);
  openAngle = in->openAngle;
  borderPx = in->borderPx;
  bAvailable = in->bAvailable;
  Error.Avg = in->Error.Avg;
  Error.Max = in->Error.Max;
  if (bAvailable != 0)
    CopyRun(this, offsetof(Pose, Translation), in, offsetof(Persp, Translation), kCalcBytes);
  return 1;
}

bool ConvertPoseToPerspView(const SQVModelPoseParameter3D& pose,
                            SQVUMA_PerspViewProjectPoseParam* out) noexcept {
  return pose.ToPerspViewPose(out) != 0;
}

int32_t QVWriteModelPoseXmlText(std::string& text, const CQVModelPoseArray& poses, int32_t indent,
                                int32_t bBlankLines) {
  if (poses.count == 0) return 0;
  if (indent < 0 || indent > 32) return -1;
  try {
    const std::string ind(static_cast<size_t>(indent), ' ');
    if (bBlankLines != 0) text += '\n';
    platform::text::AppendFormat(text, "%s    <ModelPoseParameter3D>\n", ind.c_str());
    if (bBlankLines != 0) text += '\n';
    for (const SQVModelPoseParameter3D& pose : poses) {
      if (pose.bFilled != 0) AppendPose(text, ind, pose);
    }
    if (bBlankLines != 0) text += '\n';
    platform::text::AppendFormat(text, "%s    </ModelPoseParameter3D>\n", ind.c_str());
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 1;
}

int32_t QVWriteModelPoseXmlDom(Node parent, const CQVModelPoseArray& poses) {
  if (poses.count == 0 || !parent) return 0;
  Node element = parent.AppendElement("ModelPoseParameter3D");
  if (!element) return -1;
  for (const SQVModelPoseParameter3D& pose : poses) {
    if (pose.IsValid() != 0 && !AppendPoseDom(element, pose)) return -1;
  }
  return 1;
}

int32_t QVReadModelPoseXml(CQVModelPoseArray& poses, Node parent) {
  poses.Release();
  const Node element = parent.FirstChildElement("ModelPoseParameter3D");
  if (!element) return 0;
  uint64_t n = 0;
  for (Node res : element.ChildElements("Resolution")) {
    (void)res;
    ++n;
  }
  if (n == 0) return 0;
  if (poses.capacity < n + 5 && poses.SetCapacity(n + 5, true) != 1) return -1;

  for (Node res : element.ChildElements("Resolution")) {
    SQVModelPoseParameter3D pose;
    if (!ReadResolution(res, &pose)) continue;
    SQVModelPoseParameter3D* same = nullptr;
    for (SQVModelPoseParameter3D& held : poses) {
      if (std::fabs(held.width - pose.width) < kSizeBound &&
          std::fabs(held.height - pose.height) < kSizeBound) {
        same = &held;
        break;
      }
    }
    if (same != nullptr) {
      *same = pose;
    } else {
      // A failed append drops the pose; what was read stays.
      (void)poses.Append(&pose);
    }
  }
  return poses.count != 0 ? 1 : 0;
}
