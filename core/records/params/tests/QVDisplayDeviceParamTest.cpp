#include "core/records/params/QVDisplayDeviceParam.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime/base/QVErrorCodes.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"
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
  e.FocalLengthY = focal + 1.0f;
  e.PrincipalPointX = width / 2.0f;
  e.PrincipalPointY = height / 2.0f;
  e.K1 = -0.125f;
  return e;
}

SQVModelPoseParameter3D Pose(double width, double height, double eyeZ) {
  SQVModelPoseParameter3D p;
  p.bFilled = 1;
  p.width = width;
  p.height = height;
  p.EyePoint = {0.1, 0.2, eyeZ, 1.0};
  p.ViewDir = {0.0, 0.0, -1.0, 1.0};
  p.DevX = {1.0, 0.0, 0.0, 1.0};
  p.DevY = {0.0, 1.0, 0.0, 1.0};
  p.ViewSize = {1.0 / 3.0, 0.5625};
  p.Center = {0.5, 0.5};
  p.openAngle = 3.0;
  p.Error = {0.5, 1.5};
  return p;
}

// An entry with every plain field set.
SQVDisplayDeviceParam* NewEntry(const char* name, const char* core) {
  auto* e = new SQVDisplayDeviceParam;
  CopyText(e->Name, name);
  CopyText(e->Core, core);
  CopyText(e->Desc, u"Projector \u00e9 left");
  e->Extended.fParam = 3;
  e->Extended.ImageCenter = {0.5, 0.45};
  e->Extended.DevicePos = {1.0, 2.0, 3.5};
  CopyText(e->Extern.PoseFile, "/cal/p.cal");
  CopyText(e->Extern.DisplacementFileY, "/cal/y.txt");
  e->Extern.fExtParam = 6;
  return e;
}

void ExpectEqualEntries(const SQVDisplayDeviceParam& a, const SQVDisplayDeviceParam& b) {
  EXPECT_EQ(std::memcmp(&a, &b, kQVDisplayDevicePlainSize), 0);
  ASSERT_EQ(a.Intrinsics.count, b.Intrinsics.count);
  ASSERT_EQ(a.Poses.count, b.Poses.count);
  for (uint64_t i = 0; i < a.Intrinsics.count; ++i) {
    EXPECT_EQ(std::memcmp(&a.Intrinsics[i], &b.Intrinsics[i], sizeof(SQVIntrinsicParameter)), 0) << i;
  }
  for (uint64_t i = 0; i < a.Poses.count; ++i) {
    EXPECT_EQ(std::memcmp(&a.Poses[i], &b.Poses[i], sizeof(SQVModelPoseParameter3D)), 0) << i;
  }
}

std::vector<uint8_t> PackList(const SQVDisplayDeviceParamList& list, int32_t onlyWithCore = 0) {
  std::vector<uint8_t> bytes(list.PackedSize(onlyWithCore));
  CQVByteWriter w(bytes.data(), bytes.size());
  EXPECT_EQ(list.Pack(w, onlyWithCore), 1);
  EXPECT_EQ(w.Remaining(), 0u);
  return bytes;
}

}  // namespace

TEST(QVDisplayDeviceParamTest, PutIntrinsicKeepsOneEntryPerSizeAndKey) {
  SQVDisplayDeviceParamList list;
  int32_t error = -5;
  ASSERT_EQ(list.PutIntrinsic(Intrinsic(1920, 1080, 1000), "DISPLAY1", "10.0.0.2", &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  ASSERT_EQ(list.PutIntrinsic(Intrinsic(1920, 1080, 1200), "DISPLAY1", "10.0.0.2", &error), 1);
  ASSERT_EQ(list.count, 1);
  ASSERT_EQ(list.first->Intrinsics.count, 1u);
  EXPECT_EQ(list.first->Intrinsics[0].FocalLengthX, 1200.0f);
  ASSERT_EQ(list.PutIntrinsic(Intrinsic(1280, 720, 800), "DISPLAY1", "10.0.0.2", &error), 1);
  EXPECT_EQ(list.first->Intrinsics.count, 2u);

  // Without a core address only an entry without Core is found; with one
  // only the entry of that Core.
  ASSERT_EQ(list.PutIntrinsic(Intrinsic(1920, 1080, 500), "DISPLAY1", nullptr, &error), 1);
  ASSERT_EQ(list.count, 2);
  SQVDisplayDeviceParam* local = list.Find("DISPLAY1", "");
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local, list.last);
  EXPECT_EQ(local->Intrinsics[0].FocalLengthX, 500.0f);
  EXPECT_EQ(list.first->Intrinsics[0].FocalLengthX, 1200.0f);
  ASSERT_EQ(list.PutIntrinsic(Intrinsic(1920, 1080, 600), "DISPLAY1", "10.0.0.3", &error), 1);
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(TextOf(list.last->Core), "10.0.0.3");
  EXPECT_EQ(list.Find("DISPLAY1", "10.0.0.2"), list.first);
  EXPECT_EQ(list.Find("display1", "10.0.0.2"), nullptr);
}

TEST(QVDisplayDeviceParamTest, PutIntrinsicRefusesWhatCannotBeKeyedOrUsed) {
  const std::string longName(72, 'n');
  struct Case {
    const char* what;
    SQVIntrinsicParameter entry;
    const char* name;
    const char* core;
  } cases[] = {
      {"focal length 0", Intrinsic(1920, 1080, 0.0f), "D", nullptr},
      {"no height", Intrinsic(1920, 0, 1000), "D", nullptr},
      {"no name", Intrinsic(1920, 1080, 1000), nullptr, nullptr},
      {"empty name", Intrinsic(1920, 1080, 1000), "", nullptr},
      {"name longer than its field", Intrinsic(1920, 1080, 1000), longName.c_str(), nullptr},
      {"core longer than its field", Intrinsic(1920, 1080, 1000), "D", longName.c_str()},
  };
  for (const Case& c : cases) {
    SQVDisplayDeviceParamList list;
    int32_t error = 0;
    EXPECT_EQ(list.PutIntrinsic(c.entry, c.name, c.core, &error), 0) << c.what;
    EXPECT_EQ(error, kQVErrParamMismatch) << c.what;
    EXPECT_EQ(list.count, 0) << c.what;
  }
  SQVDisplayDeviceParamList list;
  EXPECT_EQ(list.PutIntrinsic(Intrinsic(1920, 1080, 1000), std::string(71, 'n').c_str(), nullptr, nullptr),
            1);
}

class QVDisplayDeviceFilesTest : public platform::testsupport::TempFolderTest {};

TEST_F(QVDisplayDeviceFilesTest, PutExternParameterDropsUnreadableNamesInTheCallersRecord) {
  platform::testsupport::WriteBytes(Root() / "i.xml", "<R/>");
  SQVExternParameter p;
  CopyText(p.IntrinsicFile, (Root() / "i.xml").string());
  CopyText(p.PoseFile, (Root() / "missing.cal").string());
  p.fExtParam = 4;
  SQVDisplayDeviceParamList list;
  int32_t error = -1;
  ASSERT_EQ(list.PutExternParameter(p, "DISPLAY2", "core-a", &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(TextOf(p.PoseFile), "");
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(std::memcmp(&list.first->Extern, &p, sizeof p), 0);
  EXPECT_EQ(TextOf(list.first->Core), "core-a");

  EXPECT_EQ(list.PutExternParameter(p, "", "core-a", &error), 0);
  EXPECT_EQ(error, kQVErrParamMismatch);
}

TEST(QVDisplayDeviceParamTest, MergeTakesValidPartsOfTheSameDisplayOnly) {
  std::unique_ptr<SQVDisplayDeviceParam> target(NewEntry("D", "core"));
  target->Extended = SQVExtendedParameter{};
  const SQVIntrinsicParameter kept = Intrinsic(1280, 720, 700);
  target->Intrinsics.Append(&kept);
  const SQVModelPoseParameter3D oldPose = Pose(1920, 1080, 1.0);
  target->Poses.Append(&oldPose);

  std::unique_ptr<SQVDisplayDeviceParam> other(NewEntry("D", "other core"));
  const SQVIntrinsicParameter otherIntrinsic = Intrinsic(640, 480, 400);
  other->Intrinsics.Append(&otherIntrinsic);
  int32_t error = 0;
  EXPECT_EQ(target->Merge(other.get(), &error), 0);
  EXPECT_EQ(error, kQVErrParamMismatch);
  EXPECT_EQ(target->Intrinsics.count, 1u);
  EXPECT_EQ(target->Extended.fParam, 0);

  std::unique_ptr<SQVDisplayDeviceParam> source(NewEntry("D", "core"));
  const SQVIntrinsicParameter invalid = Intrinsic(1920, 1080, 0.0f);
  const SQVIntrinsicParameter replacing = Intrinsic(1280, 720, 900);
  source->Intrinsics.Append(&invalid);
  source->Intrinsics.Append(&replacing);
  SQVModelPoseParameter3D invalidPose = Pose(800, 600, 2.0);
  invalidPose.ViewSize.X = 0.0;
  const SQVModelPoseParameter3D newPose = Pose(1920.75, 1080.25, 5.0);  // same size when truncated
  const SQVModelPoseParameter3D secondPose = Pose(1024, 768, 6.0);
  source->Poses.Append(&invalidPose);
  source->Poses.Append(&newPose);
  source->Poses.Append(&secondPose);
  ASSERT_EQ(target->Merge(source.get(), &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  ASSERT_EQ(target->Intrinsics.count, 1u);
  EXPECT_EQ(target->Intrinsics[0].FocalLengthX, 900.0f);
  ASSERT_EQ(target->Poses.count, 2u);
  EXPECT_EQ(target->Poses[0].EyePoint.Z, 5.0);
  EXPECT_EQ(target->Poses[1].EyePoint.Z, 6.0);
  EXPECT_EQ(std::memcmp(&target->Extended, &source->Extended, sizeof(SQVExtendedParameter)), 0);
  EXPECT_EQ(std::memcmp(&target->Extern, &source->Extern, sizeof(SQVExternParameter)), 0);

  EXPECT_EQ(target->Merge(nullptr, &error), 1);
  EXPECT_EQ(error, kQVErrNothingToDo);
}

TEST(QVDisplayDeviceParamTest, CopyAndReset) {
  std::unique_ptr<SQVDisplayDeviceParam> source(NewEntry("D", "core"));
  const SQVIntrinsicParameter i = Intrinsic(1280, 720, 700);
  source->Intrinsics.Append(&i);
  const SQVModelPoseParameter3D p = Pose(1280, 720, 1.0);
  source->Poses.Append(&p);
  SQVDisplayDeviceParam copy;
  ASSERT_EQ(copy.CopyFrom(source.get()), 1);
  ExpectEqualEntries(copy, *source);
  ASSERT_EQ(copy.CopyFrom(nullptr), 1);
  const SQVDisplayDeviceParam empty;
  ExpectEqualEntries(copy, empty);
  EXPECT_EQ(copy.Intrinsics.buffer, nullptr);
}

TEST(QVDisplayDeviceParamTest, PackedListRoundTrips) {
  SQVDisplayDeviceParamList list;
  SQVDisplayDeviceParam* a = NewEntry("DISPLAY1", "10.0.0.2");
  const SQVIntrinsicParameter i1 = Intrinsic(1920, 1080, 1000);
  const SQVIntrinsicParameter i2 = Intrinsic(1280, 720, 700);
  a->Intrinsics.Append(&i1);
  a->Intrinsics.Append(&i2);
  const SQVModelPoseParameter3D p = Pose(1920, 1080, 7.0);
  a->Poses.Append(&p);
  list.Append(a);
  list.Append(NewEntry("DISPLAY2", ""));

  const std::vector<uint8_t> bytes = PackList(list);
  EXPECT_EQ(bytes.size(), 4u + 2 * (1384 + 4 + 4) + 2 * 44 + 464);
  // The plain part's gaps are zero on the wire.
  EXPECT_EQ(bytes[4 + 288 + 4], 0);
  EXPECT_EQ(bytes[4 + 1380], 0);

  SQVDisplayDeviceParamList back;
  back.Append(NewEntry("OLD", ""));
  CQVByteReader r(bytes.data(), bytes.size());
  ASSERT_EQ(back.Unpack(r), 1);
  EXPECT_EQ(r.Remaining(), 0u);
  ASSERT_EQ(back.count, 2);
  ExpectEqualEntries(*back.first, *list.first);
  ExpectEqualEntries(*back.last, *list.last);

  // Only the entries bound to a core: the count counts those.
  const std::vector<uint8_t> bound = PackList(list, 1);
  EXPECT_EQ(bound.size(), 4u + 1384 + 4 + 4 + 2 * 44 + 464);
  CQVByteReader rb(bound.data(), bound.size());
  ASSERT_EQ(back.Unpack(rb), 1);
  ASSERT_EQ(back.count, 1);
  EXPECT_EQ(TextOf(back.first->Name), "DISPLAY1");
}

TEST(QVDisplayDeviceParamTest, ShortBuffersFailWithoutPartialLists) {
  SQVDisplayDeviceParamList list;
  SQVDisplayDeviceParam* a = NewEntry("DISPLAY1", "10.0.0.2");
  const SQVIntrinsicParameter i1 = Intrinsic(1920, 1080, 1000);
  a->Intrinsics.Append(&i1);
  list.Append(a);
  list.Append(NewEntry("DISPLAY2", ""));
  const std::vector<uint8_t> bytes = PackList(list);

  // Cut inside the second entry.
  const size_t cut = 4 + a->PackedSize() + 700;
  SQVDisplayDeviceParamList back;
  back.Append(NewEntry("OLD", ""));
  CQVByteReader r(bytes.data(), cut);
  EXPECT_EQ(back.Unpack(r), -1);
  EXPECT_EQ(back.count, 0);
  EXPECT_EQ(back.first, nullptr);

  // One byte short for the writer.
  std::vector<uint8_t> out(bytes.size() - 1);
  CQVByteWriter w(out.data(), out.size());
  EXPECT_EQ(list.Pack(w, 0), -1);
  CQVByteWriter we(out.data(), out.size());
  EXPECT_EQ(a->Pack(we), 1);
  CQVByteWriter full(out.data() + out.size(), out.data() + out.size());
  EXPECT_EQ(a->Pack(full), 0);
  // The entry writer stops after the last item that fit.
  std::vector<uint8_t> small(kQVDisplayDevicePlainSize + 4 + 10);
  CQVByteWriter ws(small.data(), small.size());
  EXPECT_EQ(a->Pack(ws), -1);
  EXPECT_EQ(ws.Remaining(), 10u);

  CQVByteReader none;
  EXPECT_EQ(back.Unpack(none), 0);
}

TEST(QVDisplayDeviceParamTest, UnpackRefusesCountsBeyondTheInput) {
  uint8_t small[20] = {};
  const int32_t huge = 0x7FFFFFFF;
  std::memcpy(small, &huge, 4);
  SQVDisplayDeviceParamList list;
  CQVByteReader r(small, sizeof small);
  EXPECT_EQ(list.Unpack(r), -1);
  EXPECT_EQ(list.count, 0);

  // Counts inside an entry: negative, or more elements than bytes.
  SQVDisplayDeviceParamList one;
  one.Append(NewEntry("D", "c"));
  const std::vector<uint8_t> valid = PackList(one);
  const size_t intrinsicCount = 4 + kQVDisplayDevicePlainSize;
  const size_t poseCount = intrinsicCount + 4;
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
  } cases[] = {
      {"negative list count", 0, -1},
      {"two entries announced, one there", 0, 2},
      {"intrinsic count beyond the input", intrinsicCount, 0x7FFFFFFF},
      {"negative intrinsic count", intrinsicCount, -3},
      {"pose count beyond the input", poseCount, 1},
      {"negative pose count", poseCount, INT32_MIN},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = valid;
    std::memcpy(bytes.data() + c.at, &c.value, 4);
    CQVByteReader in(bytes.data(), bytes.size());
    EXPECT_EQ(list.Unpack(in), -1) << c.what;
    EXPECT_EQ(list.count, 0) << c.what;
  }
}

TEST(QVDisplayDeviceParamTest, UnpackedTextsEndInsideTheirFields) {
  SQVDisplayDeviceParamList one;
  one.Append(NewEntry("D", "c"));
  std::vector<uint8_t> bytes = PackList(one);
  // Fill every text field to its last byte.
  std::memset(bytes.data() + 4, 'N', 72);
  std::memset(bytes.data() + 4 + 72, 'C', 72);
  for (size_t i = 0; i < 72; ++i) {
    bytes[4 + 144 + 2 * i] = 'd';
    bytes[4 + 144 + 2 * i + 1] = 0;
  }
  std::memset(bytes.data() + 4 + 336, 'p', 4 * 260);
  SQVDisplayDeviceParamList list;
  CQVByteReader r(bytes.data(), bytes.size());
  ASSERT_EQ(list.Unpack(r), 1);
  const SQVDisplayDeviceParam& e = *list.first;
  EXPECT_EQ(TextOf(e.Name), std::string(71, 'N'));
  EXPECT_EQ(TextOf(e.Core), std::string(71, 'C'));
  EXPECT_EQ(TextOf(e.Desc), std::u16string(71, u'd'));
  EXPECT_EQ(TextOf(e.Extern.PoseFile).size(), 259u);
  EXPECT_EQ(TextOf(e.Extern.DisplacementFileY).size(), 259u);
}

TEST(QVDisplayDeviceParamTest, DisplayElementCarriesEveryPart) {
  std::unique_ptr<SQVDisplayDeviceParam> e(NewEntry("DISPLAY1", ""));
  const SQVIntrinsicParameter i = Intrinsic(1920, 1080, 1000);
  const SQVIntrinsicParameter invalid = Intrinsic(640, 480, 0.0f);
  e->Intrinsics.Append(&i);
  e->Intrinsics.Append(&invalid);
  const SQVModelPoseParameter3D p = Pose(1920, 1080, 7.0);
  e->Poses.Append(&p);

  Document doc;
  Node devices = doc.AppendElement("OutputDevices");
  ASSERT_EQ(QVWriteDisplayDeviceXml(*e, devices), 1);
  const Node display = devices.FirstChildElement("Display");
  ASSERT_TRUE(display);
  ASSERT_EQ(display.Attributes().size(), 3u);
  EXPECT_EQ(display.Attributes()[0].name, "Name");
  EXPECT_EQ(display.Attribute("Core"), "");
  EXPECT_EQ(display.AttributeUtf16("Desc"), u"Projector \u00e9 left");
  std::vector<std::string> children;
  for (Node child : display.ChildElements()) children.emplace_back(child.Name());
  EXPECT_EQ(children, (std::vector<std::string>{"ExtendedParameter", "ExternParameter", "IntrinsicParameter",
                                                "ModelPoseParameter3D"}));

  // The child readers take the parts back.
  CQVIntrinsicArray intrinsics;
  ASSERT_EQ(QVReadIntrinsicParamXml(intrinsics, display), 1);
  ASSERT_EQ(intrinsics.count, 1u);
  EXPECT_EQ(std::memcmp(&intrinsics[0], &i, sizeof i), 0);
  CQVModelPoseArray poses;
  ASSERT_EQ(QVReadModelPoseXml(poses, display), 1);
  EXPECT_EQ(poses[0].EyePoint.Z, 7.0);
  EXPECT_EQ(
      display.FirstChildElement("ExtendedParameter").FirstChildElement("DevicePos").AttributeDouble("Z"),
      3.5);

  // Empty arrays write no element.
  std::unique_ptr<SQVDisplayDeviceParam> bare(NewEntry("DISPLAY2", "core"));
  ASSERT_EQ(QVWriteDisplayDeviceXml(*bare, devices), 1);
  const Node second = devices.LastChild();
  EXPECT_FALSE(second.FirstChildElement("IntrinsicParameter"));
  EXPECT_FALSE(second.FirstChildElement("ModelPoseParameter3D"));
  EXPECT_EQ(QVWriteDisplayDeviceXml(*bare, Node()), 0);
  EXPECT_EQ(QVWriteDisplayDeviceXml(*bare, devices.AppendText("t")), -1);
}

TEST(QVDisplayDeviceParamTest, RemoveOnlyTakesEntriesOfTheList) {
  SQVDisplayDeviceParamList list;
  SQVDisplayDeviceParam* a = NewEntry("A", "");
  list.Append(a);
  list.Append(NewEntry("B", ""));
  SQVDisplayDeviceParam stranger;
  EXPECT_FALSE(list.Remove(&stranger));
  EXPECT_TRUE(list.Remove(a));
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(TextOf(list.first->Name), "B");
}
