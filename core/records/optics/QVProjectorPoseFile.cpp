#include "core/records/optics/QVProjectorPoseFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <opencv2/core.hpp>

#include "core/records/optics/QVViewProjection.h"
#include "platform/fs/AtomicFile.h"
#include "platform/text/FixedText.h"
#include "platform/text/Format.h"
#include "platform/xml/Document.h"

using platform::text::AppendFormat;
using platform::xml::Node;
namespace d3dx = platform::gpu::d3dx;

namespace {

// Text of a fixed field, never read past the field.
template <std::size_t N>
std::string_view FieldText(const char (&field)[N]) {
  return {field, strnlen(field, N)};
}

// Whether the name can stand as the root element: asked of the XML layer
// itself, so the file we write is one the reader takes.
bool IsElementName(std::string_view name) {
  platform::xml::Document probe;
  return static_cast<bool>(probe.AsNode().AppendElement(name));
}

std::optional<int32_t> TruncatedInt32(double v) {
  if (!(v > static_cast<double>(std::numeric_limits<int32_t>::min()) - 1.0 &&
        v < static_cast<double>(std::numeric_limits<int32_t>::max()) + 1.0)) {
    return std::nullopt;
  }
  return static_cast<int32_t>(v);
}

// The Projector element's values.
struct Intrinsics {
  double fx, fy, cx, cy;
  int32_t w, h;
};

std::optional<Intrinsics> FileIntrinsics(const SQVModelPoseParameter3D& pose, bool symmetric) {
  const double W = pose.width;
  const double H = pose.height;
  if (!symmetric) {
    const auto w = TruncatedInt32(W);
    const auto h = TruncatedInt32(H);
    if (!w || !h) return std::nullopt;
    return Intrinsics{W / pose.ViewSize.X, H / pose.ViewSize.Y, W * pose.Center.X, H * pose.Center.Y, *w, *h};
  }
  // The smallest window symmetric about the axis that holds the pose's; the
  // image grows along the widened side so the focal length stays the larger.
  const double ex = 2.0 * std::max(pose.Center.X, 1.0 - pose.Center.X) * pose.ViewSize.X;
  const double ey = 2.0 * std::max(pose.Center.Y, 1.0 - pose.Center.Y) * pose.ViewSize.Y;
  const double gx = W / ex;
  const double gy = H / ey;
  double f = 0.0, w2 = 0.0, h2 = 0.0;
  if (gx >= gy) {
    f = gx, w2 = W, h2 = ey * f;
  } else {
    f = gy, w2 = ex * f, h2 = H;
  }
  const auto w = TruncatedInt32(w2);
  const auto h = TruncatedInt32(h2);
  if (!w || !h) return std::nullopt;
  return Intrinsics{f, f, *w * 0.5, *h * 0.5, *w, *h};
}

std::optional<int32_t> PositiveInt(Node element, const char* name) {
  const auto v = element.AttributeInt32(name);
  if (!v || *v < 1) return std::nullopt;
  return v;
}

void Apply(const double m[3][3], double x, double y, double z, double out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = m[i][0] * x + m[i][1] * y + m[i][2] * z;
}

SQVPoseVec4 Vec(const double v[3]) { return {v[0], v[1], v[2], 1.0}; }

void NormaliseIfLong(double v[3]) {
  const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length > 1e-7) {
    for (int i = 0; i < 3; ++i) v[i] /= length;
  }
}

// Inverts the rotation block by LU decomposition; false when it is singular.
bool Invert(const double r[3][3], double inv[3][3]) {
  try {
    const cv::Matx33d m(r[0][0], r[0][1], r[0][2], r[1][0], r[1][1], r[1][2], r[2][0], r[2][1], r[2][2]);
    cv::Matx33d result;
    if (cv::invert(m, result, cv::DECOMP_LU) == 0.0) return false;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) inv[i][j] = result(i, j);
    }
    return true;
  } catch (const cv::Exception&) {
    return false;
  }
}

}  // namespace

int32_t QVFillProjectorPoseFileOptions(SQVProjectorPoseFileOptions* options, const SQVPoseFileOptions& settings,
                                       const char* path) noexcept {
  if (options == nullptr) return 0;
  std::memset(options, 0, sizeof *options);
  if (path == nullptr || path[0] == '\0') return 0;
  if (platform::text::CopyText(options->fileName, path).truncated) {
    std::memset(options, 0, sizeof *options);
    return 0;
  }
  platform::text::CopyText(options->rootName, FieldText(settings.rootName));
  options->bWithIntrinsic = settings.bWithIntrinsic;
  options->bSymmetricFrustrum = settings.bSymmetricFrustrum;
  options->bClearedDistorsion = settings.bClearedDistorsion;
  options->bTransposed = settings.bTransposed;
  return 1;
}

int32_t QVWriteProjectorPoseXml(const SQVModelPoseParameter3D& pose, SQVProjectorPoseFileOptions& options,
                                const SQVIntrinsicParameter* intrinsics) {
  const std::string_view path = FieldText(options.fileName);
  if (path.empty() || path.size() == sizeof options.fileName || pose.IsValid() == 0) return 0;
  const std::string_view root = FieldText(options.rootName);
  if (root.empty() || root.size() == sizeof options.rootName || !IsElementName(root)) {
    platform::text::CopyText(options.rootName, kQVPoseFileDefaultRoot);
  }

  d3dx::Matrix view;
  if (BuildViewProjectionFromPose(&view, nullptr, pose) == 0) return 0;
  if (options.bTransposed != 0) view = d3dx::MatrixTranspose(view);
  const auto& m = view.m;

  std::optional<Intrinsics> k;
  if (options.bWithIntrinsic != 0) {
    k = FileIntrinsics(pose, options.bSymmetricFrustrum != 0);
    if (!k) return 0;
  }

  std::string text;
  AppendFormat(text, "<?xml version=\"1.0\" ?>\r\n<%s>\r\n", options.rootName);
  AppendFormat(text,
               "  <Pose>\r\n"
               "    <Matrix4x4 m11=\"%1.9f\" m12=\"%1.9f\" m13=\"%1.9f\" m14=\"%1.9f\"\r\n"
               "               m21=\"%1.9f\" m22=\"%1.9f\" m23=\"%1.9f\" m24=\"%1.9f\"\r\n"
               "               m31=\"%1.9f\" m32=\"%1.9f\" m33=\"%1.9f\" m34=\"%1.9f\"\r\n"
               "               m41=\"%1.9f\" m42=\"%1.9f\" m43=\"%1.9f\" m44=\"%1.9f\"\r\n"
               "               typ=\"%i\"\r\n"
               "    />\r\n"
               "  </Pose>\r\n",
               m[0][0], m[0][1], m[0][2], m[0][3], m[1][0], m[1][1], m[1][2], m[1][3], m[2][0], m[2][1], m[2][2],
               m[2][3], m[3][0], m[3][1], m[3][2], m[3][3], 0);
  if (k) {
    AppendFormat(text,
                 "  <Projector>\r\n"
                 "    <Intrinsics m11=\"%1.9f\" m12=\"0.0\" m13=\"%1.9f\"\r\n"
                 "                m21=\"0.0\" m22=\"%1.9f\" m23=\"%1.9f\"\r\n"
                 "                m31=\"0.0\" m32=\"0.0\" m33=\"1.0\"\r\n"
                 "    />\r\n",
                 k->fx, k->cx, k->fy, k->cy);
    const bool distortion = options.bClearedDistorsion == 0 && intrinsics != nullptr &&
                            static_cast<double>(intrinsics->width) == pose.width &&
                            static_cast<double>(intrinsics->height) == pose.height;
    if (distortion) {
      AppendFormat(text,
                   "    <Distortion a=\"%1.9f\" b=\"%1.9f\" c=\"%1.9f\" d=\"%1.9f\" />\r\n"
                   "    <Image Width=\"%i\" Height=\"%i\" />\r\n"
                   "  </Projector>\r\n",
                   intrinsics->K1, intrinsics->K2, intrinsics->P1, intrinsics->P2, k->w, k->h);
    } else {
      AppendFormat(text,
                   "    <Distortion a=\"0.0\" b=\"0.0\" c=\"0.0\" d=\"0.0\" />\r\n"
                   "    <Image Width=\"%i\" Height=\"%i\" />\r\n"
                   "  </Projector>\r\n",
                   k->w, k->h);
    }
  }
  AppendFormat(text, "</%s>\r\n", options.rootName);
  return platform::fs::WriteFileAtomic(std::string(path), text).Ok() ? 1 : 0;
}

int32_t QVReadProjectorPoseXml(SQVModelPoseParameter3D& pose, const char* path, int32_t width, int32_t height,
                               const SQVIntrinsicParameter* intrinsics) {
  pose = SQVModelPoseParameter3D{};
  if (path == nullptr || path[0] == '\0') return 0;
  platform::xml::Document doc;
  if (!doc.Load(path).Ok()) return 0;
  const Node root = doc.Root();
  if (!root) return 0;

  const Node image = root.SelectSingleNode("Projector/Image");
  int32_t W = width;
  int32_t H = height;
  if (width < 1 || height < 1) {
    W = 1920;
    H = 1200;
    if (image) {
      const auto w = PositiveInt(image, "Width");
      const auto h = PositiveInt(image, "Height");
      if (!w || !h) return 0;
      W = *w;
      H = *h;
    }
  }

  Node matrix = root.SelectSingleNode("Pose/Matrix4x4");
  if (!matrix) matrix = root.SelectSingleNode("Matrix4x4");
  if (!matrix) return 0;
  SQVModelPoseParameter3D p;
  double r[3][3];
  double t[3];
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 4; ++col) {
      const char name[4] = {'m', static_cast<char>('1' + row), static_cast<char>('1' + col), '\0'};
      const auto v = matrix.AttributeFloat(name);
      if (!v) return 0;
      (col < 3 ? r[row][col] : t[row]) = static_cast<double>(*v);
    }
  }
  const auto typ = matrix.AttributeInt32("typ");
  const bool camera = typ && *typ == 1;

  double inv[3][3];
  if (!Invert(r, inv)) return 0;
  std::memcpy(p.RotationMatrix, r, sizeof r);
  std::memcpy(p.RotationMatrixInv, inv, sizeof inv);
  p.bRotationMatrix = 1;
  p.Translation = {t[0], t[1], t[2]};

  // typ 0 is the matrix the writer stores transposed; typ 1 the camera
  // convention with y down and the view along +z.
  double eye[3], dir[3], right[3], up[3];
  Apply(inv, -t[0], -t[1], -t[2], eye);
  Apply(inv, 0, 0, camera ? 1.0 : -1.0, dir);
  Apply(inv, 1, 0, 0, right);
  Apply(inv, 0, camera ? -1.0 : 1.0, 0, up);
  NormaliseIfLong(dir);
  NormaliseIfLong(right);
  NormaliseIfLong(up);
  p.EyePoint = Vec(eye);
  p.ViewDir = Vec(dir);
  p.DevX = Vec(right);
  p.DevY = Vec(up);
  p.width = W;
  p.height = H;

  const Node fileIntrinsics = root.SelectSingleNode("Projector/Intrinsics");
  std::optional<double> m11, m22, m13, m23;
  if (fileIntrinsics && image && image.AttributeInt32("Width") == W && image.AttributeInt32("Height") == H) {
    m11 = fileIntrinsics.AttributeDouble("m11");
    m22 = fileIntrinsics.AttributeDouble("m22");
    m13 = fileIntrinsics.AttributeDouble("m13");
    m23 = fileIntrinsics.AttributeDouble("m23");
  }
  if (intrinsics != nullptr && intrinsics->width == W && intrinsics->height == H && intrinsics->IsValid() != 0) {
    p.ViewSize = {W / static_cast<double>(intrinsics->FocalLengthX), H / static_cast<double>(intrinsics->FocalLengthY)};
    p.Center = {intrinsics->PrincipalPointX / static_cast<double>(W),
                intrinsics->PrincipalPointY / static_cast<double>(H)};
  } else if (m11 && m22 && m13 && m23 && std::fabs(*m11) > 1e-7 && std::fabs(*m22) > 1e-7) {
    p.ViewSize = {W / *m11, H / *m22};
    p.Center = {*m13 / W, *m23 / H};
  } else {
    // A focal length of the longer side.
    p.ViewSize = H < W ? SQVPoseVec2{1.0, static_cast<double>(H) / W} : SQVPoseVec2{static_cast<double>(W) / H, 1.0};
    p.Center = {0.5, 0.5};
  }
  p.bFilled = 1;
  p.bFixLookAt = 0;
  p.typ = kQVPosePerspective;
  pose = p;
  return 1;
}
