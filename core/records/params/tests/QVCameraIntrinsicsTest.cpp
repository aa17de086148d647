#include "core/records/params/QVCameraIntrinsics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime/base/QVErrorCodes.h"
#include "platform/text/FixedText.h"
#include "platform/xml/Document.h"

using platform::text::CopyText;
using platform::text::TextOf;
using platform::xml::Document;
using platform::xml::Node;

namespace {

SQVIntrinsicParameter Intrinsic(int32_t width, int32_t height, float focal) {
  SQVIntrinsicParameter e;
  e.width = width;
  e.height = height;
  e.FocalLengthX = focal;
  e.FocalLengthY = focal;
  e.PrincipalPointX = width / 2.0f;
  e.PrincipalPointY = height / 2.0f;
  return e;
}

SQVModelPoseParameter3D Pose(double width, double height, double eyeZ) {
  SQVModelPoseParameter3D p;
  p.bFilled = 1;
  p.width = width;
  p.height = height;
  p.EyePoint = {0.0, 0.0, eyeZ, 1.0};
  p.ViewDir = {0.0, 0.0, -1.0, 1.0};
  p.DevX = {1.0, 0.0, 0.0, 1.0};
  p.DevY = {0.0, 1.0, 0.0, 1.0};
  p.ViewSize = {1.0, 0.5625};
  p.Center = {0.5, 0.5};
  return p;
}

SQVCamSpaceConvertParam Conversion(int32_t width, int32_t height, const char* map) {
  SQVCamSpaceConvertParam c;
  c.tConvert = kQVCamConvertMapFile;
  c.width = width;
  c.height = height;
  c.dstWidth = 2048;
  c.dstHeight = 1024;
  CopyText(c.dstName, "Screen");
  CopyText(c.mapFile, map);
  return c;
}

std::vector<std::string> Names(const CQVArrayT<SQVCameraName>& names) {
  std::vector<std::string> out;
  for (const SQVCameraName& n : names) out.emplace_back(TextOf(n.Name));
  return out;
}

}  // namespace

TEST(QVCameraIntrinsicsTest, PutPoseCreatesReplacesAndAddsBySize) {
  SQVCameraIntrinsicsList list;
  int32_t error = -1;
  ASSERT_EQ(list.PutPose(Pose(1920, 1080, 1.0), "Cam A", &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(TextOf(list.first->Name), "Cam A");
  ASSERT_EQ(list.first->Poses.count, 1u);

  ASSERT_EQ(list.PutPose(Pose(1920.6, 1080.2, 2.0), "Cam A", &error), 1);  // same size when truncated
  ASSERT_EQ(list.first->Poses.count, 1u);
  EXPECT_EQ(list.first->Poses[0].EyePoint.Z, 2.0);
  ASSERT_EQ(list.PutPose(Pose(1280, 720, 3.0), "Cam A", &error), 1);
  EXPECT_EQ(list.first->Poses.count, 2u);
  EXPECT_EQ(list.count, 1);

  SQVModelPoseParameter3D invalid = Pose(1280, 720, 3.0);
  invalid.bFilled = 0;
  EXPECT_EQ(list.PutPose(invalid, "Cam A", &error), 0);
  EXPECT_EQ(error, kQVErrParamMismatch);
}

TEST(QVCameraIntrinsicsTest, PutOperationsRefuseBadInputAndChangeNothing) {
  SQVCameraIntrinsicsList list;
  int32_t error = 0;
  EXPECT_EQ(list.PutIntrinsic(Intrinsic(1920, 1080, 1000), "", &error), 0);
  EXPECT_EQ(error, kQVErrParamMismatch);
  EXPECT_EQ(list.PutIntrinsic(Intrinsic(1920, 1080, 1000), std::string(72, 'x').c_str(), &error), 0);
  EXPECT_EQ(list.PutIntrinsic(Intrinsic(1920, 1080, 0.0f), "Cam", &error), 0);
  SQVCamSpaceConvertParam kindZero = Conversion(1920, 1080, "/m.pfm");
  kindZero.tConvert = 0;
  EXPECT_EQ(list.PutConversion(kindZero, "Cam"), 0);
  EXPECT_EQ(list.PutConversion(Conversion(1920, 1080, ""), "Cam"), 0);
  EXPECT_EQ(list.count, 0);

  ASSERT_EQ(list.PutConversion(Conversion(1920, 1080, "/a.pfm"), "Cam"), 1);
  ASSERT_EQ(list.PutConversion(Conversion(1920, 1080, "/b.pfm"), "Cam"), 1);
  ASSERT_EQ(list.PutIntrinsic(Intrinsic(1920, 1080, 1000), "Cam", &error), 1);
  ASSERT_EQ(list.count, 1);
  ASSERT_EQ(list.first->Conversions.count, 1u);
  EXPECT_EQ(TextOf(list.first->Conversions[0].mapFile), "/b.pfm");
  EXPECT_EQ(list.first->Intrinsics.count, 1u);
}

TEST(QVCameraIntrinsicsTest, NamesForSizeAndLookUp) {
  SQVCameraIntrinsicsList list;
  CQVArrayT<SQVCameraName> names;
  int32_t error = 0;
  EXPECT_EQ(list.GetNamesForSize(names, 1920, 1080, &error), 1);
  EXPECT_EQ(error, kQVErrObjectNotFound);
  EXPECT_EQ(names.count, 0u);

  list.PutIntrinsic(Intrinsic(1920, 1080, 1000), "Cam B", &error);
  list.PutIntrinsic(Intrinsic(1280, 720, 800), "Cam B", &error);
  list.PutIntrinsic(Intrinsic(1280, 720, 800), "Cam C", &error);
  list.PutIntrinsic(Intrinsic(1920, 1080, 900), "Cam A", &error);
  list.PutPose(Pose(1920, 1080, 1.0), "Cam D", &error);
  ASSERT_EQ(list.GetNamesForSize(names, 1920, 1080, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(Names(names), (std::vector<std::string>{"Cam B", "Cam A"}));
  ASSERT_EQ(list.GetNamesForSize(names, 1920, 1081, &error), 1);
  EXPECT_EQ(names.count, 0u);
  ASSERT_EQ(list.GetNamesForSize(names, 0, 1080, &error), 1);
  EXPECT_EQ(names.count, 0u);

  EXPECT_EQ(TextOf(list.FindByName("Cam C")->Name), "Cam C");
  EXPECT_EQ(list.FindByName("cam c"), nullptr);
  EXPECT_EQ(list.FindByName(nullptr), nullptr);
  // Of two equal names the first wins.
  auto* duplicate = new SQVCameraIntrinsics;
  CopyText(duplicate->Name, "Cam A");
  list.PushBack(duplicate);
  EXPECT_NE(list.FindByName("Cam A"), duplicate);
  EXPECT_TRUE(list.Remove(duplicate));
  SQVCameraIntrinsics stranger;
  EXPECT_FALSE(list.Remove(&stranger));
  EXPECT_EQ(list.count, 4);
}

TEST(QVCameraIntrinsicsTest, MergeOfTheSameCameraOnly) {
  SQVCameraIntrinsics target;
  CopyText(target.Name, "Cam");
  const SQVIntrinsicParameter i = Intrinsic(1920, 1080, 1000);
  target.Intrinsics.Append(&i);

  SQVCameraIntrinsics other;
  CopyText(other.Name, "Other");
  const SQVCamSpaceConvertParam c = Conversion(1920, 1080, "/m.pfm");
  other.Conversions.Append(&c);
  EXPECT_EQ(target.Merge(&other), 0);
  EXPECT_EQ(target.Conversions.count, 0u);
  EXPECT_EQ(target.Merge(nullptr), 1);

  SQVCameraIntrinsics source;
  CopyText(source.Name, "Cam");
  const SQVIntrinsicParameter replacing = Intrinsic(1920, 1080, 1111);
  const SQVIntrinsicParameter invalid = Intrinsic(640, 480, 0.0f);
  source.Intrinsics.Append(&replacing);
  source.Intrinsics.Append(&invalid);
  const SQVModelPoseParameter3D p = Pose(1920, 1080, 4.0);
  source.Poses.Append(&p);
  SQVCamSpaceConvertParam invalidConversion = Conversion(640, 480, "/x.pfm");
  invalidConversion.dstHeight = 0;
  source.Conversions.Append(&c);
  source.Conversions.Append(&invalidConversion);
  ASSERT_EQ(target.Merge(&source), 1);
  ASSERT_EQ(target.Intrinsics.count, 1u);
  EXPECT_EQ(target.Intrinsics[0].FocalLengthX, 1111.0f);
  EXPECT_EQ(target.Poses.count, 1u);
  ASSERT_EQ(target.Conversions.count, 1u);
  EXPECT_EQ(target.Conversions[0].width, 1920);
}

TEST(QVCameraIntrinsicsTest, PackedEntryRoundTrips) {
  SQVCameraIntrinsics e;
  CopyText(e.Name, "Cam A");
  CopyText(e.Desc, u"Left camera");
  const SQVIntrinsicParameter i = Intrinsic(1920, 1080, 1000);
  e.Intrinsics.Append(&i);
  const SQVCamSpaceConvertParam c1 = Conversion(1920, 1080, "/a.pfm");
  const SQVCamSpaceConvertParam c2 = Conversion(1280, 720, "/b.pfm");
  e.Conversions.Append(&c1);
  e.Conversions.Append(&c2);
  ASSERT_EQ(e.PackedSize(), 216u + 4 + 44 + 4 + 4 + 2 * 352);
  std::vector<uint8_t> bytes(e.PackedSize());
  CQVByteWriter w(bytes.data(), bytes.size());
  ASSERT_EQ(e.Pack(w), 1);
  EXPECT_EQ(w.Remaining(), 0u);

  SQVCameraIntrinsics back;
  const SQVModelPoseParameter3D stale = Pose(1, 1, 1);
  back.Poses.Append(&stale);
  CQVByteReader r(bytes.data(), bytes.size());
  ASSERT_EQ(back.Unpack(r), 1);
  EXPECT_EQ(std::memcmp(&back, &e, kQVCameraPlainSize), 0);
  EXPECT_EQ(back.Poses.count, 0u);
  ASSERT_EQ(back.Intrinsics.count, 1u);
  EXPECT_EQ(std::memcmp(&back.Intrinsics[0], &i, sizeof i), 0);
  ASSERT_EQ(back.Conversions.count, 2u);
  EXPECT_EQ(std::memcmp(&back.Conversions[1], &c2, sizeof c2), 0);

  // A pose count beyond the input: refused before the poses grow.
  std::vector<uint8_t> bad = bytes;
  const int32_t huge = 0x7FFFFFFF;
  std::memcpy(bad.data() + 216 + 4 + 44, &huge, 4);
  CQVByteReader rb(bad.data(), bad.size());
  EXPECT_EQ(back.Unpack(rb), -1);
  EXPECT_EQ(back.Poses.capacity, 0u);
  EXPECT_EQ(TextOf(back.Name), "Cam A");  // what was read stays

  CQVByteReader cut(bytes.data(), bytes.size() - 1);
  EXPECT_EQ(back.Unpack(cut), -1);
  CQVByteReader none;
  EXPECT_EQ(back.Unpack(none), 0);
}

TEST(QVCameraIntrinsicsTest, CameraElementCarriesEveryPart) {
  SQVCameraIntrinsics e;
  CopyText(e.Name, "Cam A");
  CopyText(e.Desc, u"Kamera \u00fc");
  const SQVIntrinsicParameter i = Intrinsic(1920, 1080, 1000);
  e.Intrinsics.Append(&i);
  const SQVModelPoseParameter3D p = Pose(1920, 1080, 4.0);
  e.Poses.Append(&p);
  const SQVCamSpaceConvertParam c = Conversion(1920, 1080, "/a.pfm");
  e.Conversions.Append(&c);
  Document doc;
  Node devices = doc.AppendElement("InputDevices");
  ASSERT_EQ(QVWriteCameraXml(e, devices), 1);
  const Node camera = devices.FirstChildElement("Camera");
  EXPECT_EQ(camera.Attribute("Name"), "Cam A");
  EXPECT_EQ(camera.AttributeUtf16("Desc"), u"Kamera \u00fc");
  std::vector<std::string> children;
  for (Node child : camera.ChildElements()) children.emplace_back(child.Name());
  EXPECT_EQ(children, (std::vector<std::string>{"IntrinsicParameter", "ModelPoseParameter3D",
                                                "CameraSpaceConvertParameter"}));
  CQVIntrinsicArray intrinsics;
  CQVModelPoseArray poses;
  CQVCamSpaceConvertArray conversions;
  EXPECT_EQ(QVReadIntrinsicParamXml(intrinsics, camera), 1);
  EXPECT_EQ(QVReadModelPoseXml(poses, camera), 1);
  ASSERT_EQ(QVReadCameraSpaceConvertXml(conversions, camera), 1);
  EXPECT_EQ(std::memcmp(&conversions[0], &c, sizeof c), 0);

  SQVCameraIntrinsics bare;
  CopyText(bare.Name, "Bare");
  ASSERT_EQ(QVWriteCameraXml(bare, devices), 1);
  EXPECT_FALSE(devices.LastChild().FirstChildElement());
  EXPECT_EQ(QVWriteCameraXml(bare, Node()), 0);
}

TEST(QVCameraIntrinsicsTest, ConversionMapValidity) {
  SQVCamSpaceConvertMap map;
  CopyText(map.Name, "Cam A");
  map.Convert = Conversion(64, 48, "/m.pfm");
  SQVImgFormat format;
  ASSERT_EQ(format.Init(64, 48, kQVImgFloatBGRA, nullptr, 0, 0, 0, 0), 1);
  ASSERT_EQ(map.Map.Create(&format, 1), 1);
  EXPECT_EQ(map.IsValid(), 1);

  map.Convert.height = 47;
  EXPECT_EQ(map.IsValid(), 0) << "size differs from the conversion";
  map.Convert.height = 48;
  ASSERT_EQ(format.Init(64, 48, kQVImgFloatBGR, nullptr, 0, 0, 0, 0), 1);
  ASSERT_EQ(map.Map.Create(&format, 1), 1);
  EXPECT_EQ(map.IsValid(), 0) << "not four floats per pixel";

  map.Reset();
  EXPECT_EQ(map.IsValid(), 0);
  EXPECT_EQ(map.Name[0], '\0');
  EXPECT_EQ(map.Convert.tConvert, 0);
  EXPECT_EQ(map.Map.frames.count, 0u);
  map.Release();
  EXPECT_EQ(map.Map.frames.buffer, nullptr);
}
