#include "core/records/params/QVCustomContentSpace.h"

#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <optional>

#include "platform/text/FixedText.h"
#include "platform/text/Format.h"
#include "platform/xml/Escape.h"

using platform::text::CopyText;
using platform::text::TextOf;
using platform::xml::Node;

namespace {

constexpr uint64_t kPlainSize = offsetof(SQVCustomContentSpace, plainSize);

void ZeroPlainPart(SQVCustomContentSpace& s) {
  s.width = 0;
  s.height = 0;
  s.typ = kQVCntSpaceNone;
  std::memset(s.Name, 0, sizeof s.Name);
  s.DefaultModel = SQVRectF{};
  s.reserved = 0;
  s.poseView = SQVModelPoseParameter3D{};
  s.plainSize = kPlainSize;
}

// The view pose of the "Identity" space: centred, looking along +z from the
// origin, window 2 wide. Its up axis is (0, 1, 0), the part of the stored
// default (0, 1, 1) at right angles to the view direction, which is what
// every consumer turns it into anyway.
SQVModelPoseParameter3D IdentityPose(int32_t width, int32_t height) {
  return QVContentSpaceViewPose(width, height, {0.0, 0.0, 0.0, 1.0}, {0.0, 0.0, 1.0, 1.0}, 0);
}

}  // namespace

SQVModelPoseParameter3D QVContentSpaceViewPose(int32_t width, int32_t height, const SQVPoseVec4& eye,
                                               const SQVPoseVec4& view, int32_t fixLookAt) {
  SQVModelPoseParameter3D p;
  p.bFilled = 1;
  p.typ = kQVPosePerspective;
  p.bFixLookAt = fixLookAt;
  p.width = width;
  p.height = height;
  p.EyePoint = eye;
  p.ViewDir = view;
  p.DevX = {1.0, 0.0, 0.0, 1.0};
  p.DevY = {0.0, 1.0, 0.0, 1.0};
  p.ViewSize = {2.0, 2.0 * height / width};
  p.Center = {0.5, 0.5};
  p.DefDist = {100.0, 500.0};
  p.openAngle = std::numbers::pi;
  p.borderPx = 0;
  return p;
}

SQVCustomContentSpace::SQVCustomContentSpace() noexcept { Init(0); }

int32_t SQVCustomContentSpace::Init(int32_t bDefault) noexcept {
  Reset();
  if (bDefault == 0) return 1;
  width = 1920;
  height = 1200;
  typ = kQVCntSpacePerspView;
  CopyText(Name, "Identity");
  const SQVModelPoseParameter3D pose = IdentityPose(width, height);
  return ModelPoseParameter3D.Append(&pose) != nullptr ? 1 : 0;
}

void SQVCustomContentSpace::Free() noexcept {
  VCR.Release();
  img3DMap.Free();
  img3DMask.Free();
  imgMeshMap.Free();
  ModelPoseParameter3D.Release();
  Model3D.Release();
  meshModel.Release();
}

void SQVCustomContentSpace::Reset() noexcept {
  Free();
  ZeroPlainPart(*this);
  meshModel.Reset();
  Model3D.Init();
  VCR.Reset();
}

int32_t SQVCustomContentSpace::CopyFrom(const SQVCustomContentSpace& source) noexcept {
  if (&source == this) return 1;
  width = source.width;
  height = source.height;
  typ = source.typ;
  std::memcpy(Name, source.Name, sizeof Name);
  DefaultModel = source.DefaultModel;
  poseView = source.poseView;
  plainSize = kPlainSize;
  if (meshModel.CopyFrom(source.meshModel) != 1) return 0;
  if (Model3D.CopyFrom(source.Model3D) != 1) return 0;
  if (ModelPoseParameter3D.CopyFrom(source.ModelPoseParameter3D) != 1) return 0;
  if (img3DMap.CopyFrom(source.img3DMap) != 1) return 0;
  if (img3DMask.CopyFrom(source.img3DMask) != 1) return 0;
  if (imgMeshMap.CopyFrom(source.imgMeshMap) != 1) return 0;
  if (VCR.CopyFrom(source.VCR) != 1) return 0;
  return 1;
}

bool SQVCustomContentSpace::IsValid() const noexcept {
  return width > 0 && height > 0 && typ >= kQVCntSpaceModelUV && typ <= kQVCntSpaceVCR && Name[0] != '\0';
}

bool SQVCustomContentSpace::IsModelReady() const noexcept {
  return IsValid() && typ == kQVCntSpaceModelUV && meshModel.vertices.count != 0 &&
         meshModel.indices.count != 0 && poseView.IsValid() != 0;
}

bool SQVCustomContentSpace::HasDefaultModelRect() const noexcept {
  return std::fabs(DefaultModel.right - DefaultModel.left) > 1e-7 &&
         std::fabs(DefaultModel.bottom - DefaultModel.top) > 1e-7;
}

bool SQVCustomContentSpace::HasValidPose() const noexcept {
  return ModelPoseParameter3D.count != 0 && ModelPoseParameter3D[0].IsValid() != 0;
}

int32_t SQVCustomContentSpace::GetListInfo(SQVUMA_CustomCntSpaceInfo* out) const noexcept {
  if (out == nullptr) return 0;
  *out = SQVUMA_CustomCntSpaceInfo{};
  if (!IsValid()) return 0;
  out->width = width;
  out->height = height;
  out->typ = typ;
  CopyText(out->Name, TextOf(Name));
  out->bModel = HasModelFile() ? 1 : 0;
  out->bPose = HasValidPose() ? 1 : 0;
  out->bVCR = VCR.HasDisplaysAndGroups() ? 1 : 0;
  CopyText(out->modelFile, TextOf(Model3D.Name));
  out->DefaultModel = DefaultModel;
  return 1;
}

int32_t SQVCustomContentSpace::ReadXml(Node node) {
  Reset();
  if (!node) return 0;

  const std::optional<std::string> name = node.Attribute("Name");
  if (!name || CopyText(Name, *name).truncated) return -1;

  const Node common = node.FirstChildElement("Common");
  if (!common) return -1;
  if (const auto v = common.AttributeInt32("width")) width = *v;
  if (const auto v = common.AttributeInt32("height")) height = *v;
  if (const auto v = common.AttributeInt32("typ")) typ = static_cast<uint32_t>(*v);
  if (width < 1 || height < 1 || typ < kQVCntSpaceModelUV || typ > kQVCntSpaceVCR) return -1;

  if (const Node rect = node.FirstChildElement("DefaultModel")) {
    if (const auto v = rect.AttributeFloat("left")) DefaultModel.left = *v;
    if (const auto v = rect.AttributeFloat("top")) DefaultModel.top = *v;
    if (const auto v = rect.AttributeFloat("right")) DefaultModel.right = *v;
    if (const auto v = rect.AttributeFloat("bottom")) DefaultModel.bottom = *v;
  }
  if (Model3D.ReadXml(node.FirstChildElement("Model3D")) < 0) return -1;
  if (QVReadModelPoseXml(ModelPoseParameter3D, node) < 0) return -1;
  if (VCR.ReadXml(node.FirstChildElement("VCR")) < 0) return -1;
  return 1;
}

int32_t QVWriteContentSpaceXmlText(std::string& text, const SQVCustomContentSpace& space) {
  using platform::text::AppendFormat;
  try {
    const std::string name = platform::xml::EscapeAttribute(TextOf(space.Name));
    AppendFormat(text, "  <ContentSpace  Name=\"%s\" >\n", name.c_str());
    AppendFormat(text, "    <Common width=\"%i\" height=\"%i\" typ=\"%i\" />\n", space.width, space.height,
                 static_cast<int32_t>(space.typ));
    if (space.HasDefaultModelRect()) {
      const SQVRectF& r = space.DefaultModel;
      AppendFormat(text, "    <DefaultModel left=\"%.2f\" top=\"%.2f\" right=\"%.2f\" bottom=\"%.2f\" />\n",
                   r.left, r.top, r.right, r.bottom);
    }
    if (space.HasModelFile() && space.Model3D.WriteXml(text) < 0) return -1;
    if (space.ModelPoseParameter3D.count != 0 &&
        QVWriteModelPoseXmlText(text, space.ModelPoseParameter3D, 0, 0) < 0) {
      return -1;
    }
    if (space.VCR.HasDisplaysAndGroups() && space.VCR.WriteXml(text) < 0) return -1;
    text += "  </ContentSpace>\n\n";
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 1;
}
