#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgFormat.h"
#include "core/records/params/QVCntSpaceConvert.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "core/runtime/formats/tests/QVFramedXmlTestSupport.h"
#include "platform/xml/Document.h"

namespace {

using platform::xml::Document;
using platform::xml::Node;

bool SameGrid(const SQVWarpGrid& a, const SQVWarpGrid& b) {
  return std::memcmp(static_cast<const SQVWarpGridPlain*>(&a), static_cast<const SQVWarpGridPlain*>(&b),
                     sizeof(SQVWarpGridPlain)) == 0 &&
         a.points.count == b.points.count &&
         (a.points.count == 0 ||
          std::memcmp(a.points.buffer, b.points.buffer, a.points.count * sizeof(SQVVCPoint)) == 0);
}

std::vector<uint8_t> Frame0(const SQVImgBuffer& b) {
  const SQVImgFrame* f = b.GetFrame(0);
  if (f == nullptr || f->pData == nullptr) return {};
  return std::vector<uint8_t>(f->pData, f->pData + f->qBytes);
}

void MakeCamera(SQVImgBuffer& image) {
  SQVImgFormat f;
  ASSERT_EQ(f.Init(24, 16, kQVImgBGR, "camera", 1, 0, 0, 0), 1);
  ASSERT_EQ(image.Create(&f, 1), 1);
  for (uint32_t i = 0; i < image.frames[0]->qBytes; ++i)
    image.frames[0]->pData[i] = static_cast<uint8_t>(i * 5);
  image.frames[0]->tFill = 1;
}

void MakeBusy(SQVCntSpaceConvert& c) {
  c.cntSpaceW = 4096;
  c.cntSpaceH = 2160;
  ASSERT_EQ(c.transVC.MakeDefault(1.25f, kQVPtTopoRegular, 1, 3, 3), 1);
  c.transVC.points[4].Position.X = 0.125f;
  MakeCamera(c.camBm);
}

std::vector<std::string> ChildNames(Node element) {
  std::vector<std::string> names;
  for (Node child : element.ChildElements()) names.emplace_back(child.Name());
  return names;
}

TEST(QVCntSpaceConvertTest, NewAndResetRecordsAreEmpty) {
  SQVCntSpaceConvert c;
  EXPECT_EQ(c.cntSpaceW, 0);
  EXPECT_EQ(c.transVC.tPtTopo, kQVPtTopoNone);
  EXPECT_EQ(c.camBm.iCurrent, -1);
  MakeBusy(c);
  c.Reset();
  EXPECT_EQ(c.cntSpaceW, 0);
  EXPECT_EQ(c.cntSpaceH, 0);
  EXPECT_TRUE(SameGrid(c.transVC, SQVWarpGrid{}));
  EXPECT_EQ(c.camBm.frames.count, 0u);
  EXPECT_EQ(c.camBm.fmt.Width, 0);
  // Release frees memory only.
  MakeBusy(c);
  c.Release();
  EXPECT_EQ(c.cntSpaceW, 4096);
  EXPECT_EQ(c.transVC.points.count, 0u);
  EXPECT_EQ(c.transVC.qPtRows, 3u);
  EXPECT_EQ(c.camBm.frames.count, 0u);
}

TEST(QVCntSpaceConvertTest, CopyFromTakesSizesGridAndImage) {
  SQVCntSpaceConvert source;
  MakeBusy(source);
  SQVCntSpaceConvert copy;
  ASSERT_EQ(copy.CopyFrom(source), 1);
  EXPECT_EQ(copy.cntSpaceW, 4096);
  EXPECT_EQ(copy.cntSpaceH, 2160);
  EXPECT_EQ(copy.transVC.points.count, 9u);
  EXPECT_TRUE(SameGrid(copy.transVC, source.transVC));
  EXPECT_NE(copy.transVC.points.buffer, source.transVC.points.buffer);
  EXPECT_EQ(Frame0(copy.camBm), Frame0(source.camBm));
}

TEST(QVCntSpaceConvertTest, RoundTripThroughTheFramedDocument) {
  SQVCntSpaceConvert c;
  MakeBusy(c);
  Document document;
  Node element = document.AppendElement("cntSpace3DConvert");
  SQVXmlBinaryWriter writer;
  ASSERT_EQ(c.WriteXml(element, &writer), 1);
  EXPECT_EQ(element.Attribute("cntSpaceW"), "4096");
  EXPECT_EQ(element.Attribute("cntSpaceH"), "2160");
  EXPECT_EQ(ChildNames(element), (std::vector<std::string>{"TransVC", "CamBm"}));
  Loaded loaded;
  FrameAndLoad(document, writer, loaded);
  SQVCntSpaceConvert back;
  ASSERT_EQ(back.ReadXml(loaded.document.Root(), loaded.map, nullptr), 1);
  EXPECT_EQ(back.cntSpaceW, 4096);
  EXPECT_EQ(back.cntSpaceH, 2160);
  EXPECT_TRUE(SameGrid(back.transVC, c.transVC));
  EXPECT_EQ(std::memcmp(&back.camBm.fmt, &c.camBm.fmt, sizeof(SQVImgFormat)), 0);
  EXPECT_EQ(Frame0(back.camBm), Frame0(c.camBm));
}

TEST(QVCntSpaceConvertTest, SmallGridsAndEmptyImagesAreNotWritten) {
  struct Case {
    const char* what;
    uint32_t points;
    bool image;
    std::vector<std::string> children;
  };
  const Case cases[] = {
      {"three points, no image", 3, false, {}},
      {"four points", 4, false, {"TransVC"}},
      {"no grid, an image", 0, true, {"CamBm"}},
  };
  for (const Case& c : cases) {
    SQVCntSpaceConvert record;
    record.cntSpaceW = 1920;
    record.cntSpaceH = 1080;
    if (c.points != 0) {
      ASSERT_EQ(record.transVC.points.SetCount(c.points), 1);
      record.transVC.points[0].Texture.X = 0.5f;
    }
    if (c.image) MakeCamera(record.camBm);
    Document document;
    Node element = document.AppendElement("cntSpace3DConvert");
    SQVXmlBinaryWriter writer;
    ASSERT_EQ(record.WriteXml(element, &writer), 1) << c.what;
    EXPECT_EQ(ChildNames(element), c.children) << c.what;
    Loaded loaded;
    FrameAndLoad(document, writer, loaded);
    SQVCntSpaceConvert back;
    ASSERT_EQ(back.ReadXml(loaded.document.Root(), loaded.map, nullptr), 1) << c.what;
    EXPECT_EQ(back.transVC.points.count, c.points >= 4 ? c.points : 0u) << c.what;
    EXPECT_EQ(back.camBm.IsValid(), c.image ? 1 : 0) << c.what;
  }
}

TEST(QVCntSpaceConvertTest, ReadingTheSizes) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> attributes;
    int result;
    int32_t w, h;
  };
  const Case cases[] = {
      {"both sizes", {{"cntSpaceW", "1920"}, {"cntSpaceH", "1080"}}, 1, 1920, 1080},
      {"no height", {{"cntSpaceW", "1920"}}, -1, 1920, 0},
      {"no width", {{"cntSpaceH", "1080"}}, -1, 0, 0},
      {"a width that is no integer", {{"cntSpaceW", "wide"}, {"cntSpaceH", "1080"}}, -1, 0, 0},
      {"negative sizes are taken", {{"cntSpaceW", "-1"}, {"cntSpaceH", "-2"}}, 1, -1, -2},
  };
  for (const Case& c : cases) {
    Document document;
    Node element = document.AppendElement("cntSpace3DConvert");
    for (const auto& [name, value] : c.attributes) ASSERT_TRUE(element.SetAttribute(name, value));
    SQVCntSpaceConvert record;
    MakeBusy(record);
    EXPECT_EQ(record.ReadXml(element, SQVXmlBinaryBlockMap(), nullptr), c.result) << c.what;
    EXPECT_EQ(record.cntSpaceW, c.w) << c.what;
    EXPECT_EQ(record.cntSpaceH, c.h) << c.what;
    EXPECT_EQ(record.transVC.points.count, 0u) << c.what;
    EXPECT_EQ(record.transVC.tPtTopo, kQVPtTopoNone) << c.what;
    EXPECT_EQ(record.camBm.frames.count, 0u) << c.what;
  }
}

TEST(QVCntSpaceConvertTest, LostGridPointsAreAFailureButTheImageIsRead) {
  SQVCntSpaceConvert c;
  MakeBusy(c);
  Document document;
  Node element = document.AppendElement("cntSpace3DConvert");
  SQVXmlBinaryWriter writer;
  ASSERT_EQ(c.WriteXml(element, &writer), 1);
  // The grid claims one point more than its block holds.
  ASSERT_TRUE(element.FirstChildElement("TransVC").SetAttribute("qPoints", "10"));
  Loaded loaded;
  FrameAndLoad(document, writer, loaded);
  SQVCntSpaceConvert back;
  EXPECT_EQ(back.ReadXml(loaded.document.Root(), loaded.map, nullptr), -1);
  EXPECT_EQ(back.cntSpaceW, 4096);
  EXPECT_TRUE(SameGrid(back.transVC, SQVWarpGrid{}));
  EXPECT_EQ(Frame0(back.camBm), Frame0(c.camBm));
}

TEST(QVCntSpaceConvertTest, MissingElementOrWriterTouchesNothing) {
  SQVCntSpaceConvert c;
  MakeBusy(c);
  EXPECT_EQ(c.ReadXml(Node(), SQVXmlBinaryBlockMap(), nullptr), 0);
  EXPECT_EQ(c.cntSpaceW, 4096);
  EXPECT_EQ(c.transVC.points.count, 9u);
  SQVXmlBinaryWriter writer;
  EXPECT_EQ(c.WriteXml(Node(), &writer), 0);
  Document document;
  Node element = document.AppendElement("cntSpace3DConvert");
  EXPECT_EQ(c.WriteXml(element, nullptr), 0);
  EXPECT_TRUE(element.Attributes().empty());
  // A broken camera image fails the read.
  ASSERT_EQ(c.WriteXml(element, &writer), 1);
  ASSERT_TRUE(element.FirstChildElement("CamBm").SetAttribute("_BytPerLn", "7"));
  SQVCntSpaceConvert back;
  EXPECT_EQ(back.ReadXml(element, SQVXmlBinaryBlockMap(), nullptr), -1);
}

}  // namespace
