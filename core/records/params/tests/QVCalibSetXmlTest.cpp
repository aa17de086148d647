// The CalibSet element: writer and reader through the framed form with its
// binary section, the missing-child rules, the pairing of ScatterCalib
// elements with the entry's slots, the colour adjustment, the reductions of
// the camera-space images on save and on load, and the log line.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/params/QVCalibSet.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "core/runtime/formats/tests/QVFramedXmlTestSupport.h"
#include "core/runtime/services/QVLibraryInit.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/text/FixedText.h"
#include "platform/xml/Document.h"

namespace pt = platform::text;
using platform::xml::Document;
using platform::xml::Node;

namespace {

void MakeMaps(SQVImgBuffer& image, int32_t w, int32_t h, int32_t frames, uint32_t type = kQVImgFloatBGR) {
  SQVImgFormat f;
  ASSERT_EQ(f.Init(w, h, type, "maps", frames, 400000, 0, 0), 1);
  ASSERT_EQ(image.Create(&f, 1), 1);
  for (int32_t i = 0; i < frames; ++i) {
    SQVImgFrame* frame = image.frames[static_cast<uint64_t>(i)];
    for (uint32_t b = 0; b < frame->qBytes; ++b) frame->pData[b] = static_cast<uint8_t>(b * 7 + i);
    frame->tFill = 1;
    frame->iFrameNo = 30 + i;
  }
}

std::vector<uint8_t> Bytes(const SQVImgBuffer& image, uint64_t i) {
  const SQVImgFrame* f = i < image.frames.count ? image.frames[i] : nullptr;
  if (f == nullptr || f->pData == nullptr) return {};
  return std::vector<uint8_t>(f->pData, f->pData + f->qBytes);
}

bool SameImage(const SQVImgBuffer& a, const SQVImgBuffer& b) {
  if (std::memcmp(&a.fmt, &b.fmt, sizeof(SQVImgFormat)) != 0 || a.frames.count != b.frames.count) return false;
  for (uint64_t i = 0; i < a.frames.count; ++i) {
    if (Bytes(a, i) != Bytes(b, i)) return false;
    if (a.frames[i]->iFrameNo != b.frames[i]->iFrameNo) return false;
  }
  return true;
}

bool SamePoints(const SQVWarpGrid& a, const SQVWarpGrid& b) {
  return a.points.count == b.points.count &&
         (a.points.count == 0 ||
          std::memcmp(a.points.buffer, b.points.buffer, a.points.count * sizeof(SQVVCPoint)) == 0);
}

SQVDisplayCalib* AddMember(SQVCalibSet& set, int32_t resID) {
  SQVDisplayCalib* c = SQVDisplayCalib::New();
  EXPECT_NE(c, nullptr);
  c->srcPrjInfo.resID = resID;
  c->dstPrjInfo.resID = resID;
  c->primColor.red = 0.75f;
  set.displayCalibs.Append(c);
  return c;
}

// A compound with something in every part, whole-number colours.
void MakeBusy(SQVCalibSet& set) {
  set.MethDesc.fExtCalib = static_cast<int32_t>(kQVExtCalibDisplayCompound);
  set.MethDesc.tCorrGeom = kQVCorrGeomAnySurfaceLOD;
  set.compoundID = 3;
  set.uidOrigin = 12345;
  set.tmCreated = {2024, 3, 0, 4, 5, 6, 7, 0};
  pt::CopyText(set.strSrcW, std::u16string_view(u"Hall"));
  pt::CopyText(set.PrjInfo.descStr, std::u16string_view(u"Left"));
  set.colorAdjustment[0] = 2.0f;
  set.colorAdjustment[kQVColorAdjustGain0 + 15] = 3.0f;
  ASSERT_EQ(set.VCDef.MakeDefault(1.5f, kQVPtTopoRegular, 1, 3, 3), 1);
  set.VCDef.points[4].Position.X = 0.375f;
  ASSERT_EQ(set.PrjMask.Create(16, 8, 1), 1);
  ASSERT_EQ(set.PrjCalibMask.Create(4, 4, 0), 1);
  set.LoD0Plane.bFilled = 1;
  set.LoD0Plane.dispStartX = 10.0;
  set.LoD0Plane.HomoMat[4] = 1.5f;
  MakeMaps(set.PrjBmp, 8, 4, 2);
  MakeMaps(set.CamBmp, 6, 5, 3);
  MakeMaps(set.Map3DBmp, 2, 2, 1, kQVImgFloatBGRA);
  set.cntSpace3DConvert.cntSpaceW = 640;
  set.cntSpace3DConvert.cntSpaceH = 480;
  ASSERT_EQ(set.cntSpace3DConvert.transVC.MakeDefault(1.0f, kQVPtTopoRegular, 0, 2, 2), 1);
  AddMember(set, 1);
  AddMember(set, 2);
}

struct Written {
  Document document;
  SQVXmlBinaryWriter writer;
  Node element;
  std::unique_ptr<SQVCalibSetEntry> entry = std::make_unique<SQVCalibSetEntry>();
};

// The setup-file writer's part: the entry's attributes and children, then
// the set's.
void Write(const SQVCalibSet& set, uint32_t reduction, Written& w, int expected = 1) {
  Node root = w.document.AppendElement("qelvar").AppendElement("nuvexa");
  w.element = root.AppendElement("CalibSet");
  set.FillEntry(w.entry.get());
  ASSERT_EQ(w.entry->WriteXml(w.element, static_cast<uint32_t>(set.displayCalibs.count)), 1);
  ASSERT_EQ(set.WriteXml(w.element, reduction, &w.writer), expected);
}

// The setup-file reader's part: frame and load, read the entry, then the
// set.
int Read(Written& w, Loaded& loaded, SQVCalibSet& back, SQVCalibSetEntry* entry = nullptr) {
  FrameAndLoad(w.document, w.writer, loaded);
  const Node element = loaded.document.Root().FirstChildElement("nuvexa").FirstChildElement("CalibSet");
  auto read = std::make_unique<SQVCalibSetEntry>();
  EXPECT_EQ(read->ReadXml(element, nullptr), 1);
  return back.ReadXml(element, entry != nullptr ? entry : read.get(), loaded.map, nullptr);
}

std::vector<std::string> ChildNames(Node element) {
  std::vector<std::string> names;
  for (Node child : element.ChildElements()) names.emplace_back(child.Name());
  return names;
}

TEST(QVCalibSetXmlTest, WriterAndReaderAgree) {
  SQVCalibSet set;
  MakeBusy(set);
  Written w;
  Write(set, 0, w);
  EXPECT_EQ(w.element.Attribute("nScatterCalibs"), "2");
  std::vector<std::string> names = ChildNames(w.element);
  const std::vector<std::string> own(names.end() - 13, names.end());
  EXPECT_EQ(own, (std::vector<std::string>{"VCDef", "PrjMask", "PrjCalibMask", "LoD0Plane", "AdditionalCalibParam",
                                           "PrjBmp", "CamBmp", "Map3DBmp", "cntSpace3DConvert", "bubbleDetectI",
                                           "ScatterCalib", "ScatterCalib", "colorAdjustment"}));

  Loaded loaded;
  SQVCalibSet back;
  back.iListPos = 8;
  ASSERT_EQ(Read(w, loaded, back), 1);
  EXPECT_NE(back.uid, 0u) << "a read gives a new stamp";
  EXPECT_EQ(back.iListPos, -1);
  EXPECT_EQ(back.uidOrigin, 0) << "the entry's XML form does not carry uidOrigin";
  EXPECT_EQ(back.tmCreated.wMinute, 6);
  EXPECT_EQ(back.compoundID, 3);
  EXPECT_EQ(back.MethDesc.fExtCalib, set.MethDesc.fExtCalib);
  EXPECT_EQ(pt::TextOf(back.strSrcW), u"Hall");
  EXPECT_EQ(pt::TextOf(back.PrjInfo.descStr), u"Left");
  EXPECT_EQ(std::memcmp(back.colorAdjustment, set.colorAdjustment, sizeof(set.colorAdjustment)), 0);
  EXPECT_TRUE(SamePoints(back.VCDef, set.VCDef));
  EXPECT_EQ(back.VCDef.viewRatio, 1.5f);
  EXPECT_TRUE(SameImage(back.PrjMask.MaskBmp, set.PrjMask.MaskBmp));
  EXPECT_EQ(back.PrjCalibMask.ViewW, 4);
  EXPECT_EQ(std::memcmp(&back.LoD0Plane, &set.LoD0Plane, sizeof(SQVDisplayHomography)), 0);
  EXPECT_TRUE(SameImage(back.PrjBmp, set.PrjBmp));
  EXPECT_TRUE(SameImage(back.CamBmp, set.CamBmp));
  EXPECT_TRUE(SameImage(back.Map3DBmp, set.Map3DBmp));
  EXPECT_EQ(back.cntSpace3DConvert.cntSpaceH, 480);
  EXPECT_TRUE(SamePoints(back.cntSpace3DConvert.transVC, set.cntSpace3DConvert.transVC));
  ASSERT_EQ(back.displayCalibs.count, 2);
  EXPECT_EQ(back.displayCalibs.first->srcPrjInfo.resID, 1);
  EXPECT_EQ(back.displayCalibs.last->srcPrjInfo.resID, 2);
  EXPECT_EQ(back.displayCalibs.last->primColor.red, 0.75f);
  EXPECT_EQ(back.displayCalibs.last->next, nullptr);

  // The set rebuilt summarises as the original did (apart from its stamp).
  auto again = std::make_unique<SQVCalibSetEntry>();
  back.FillEntry(again.get());
  again->uid = w.entry->uid;
  again->uidOrigin = w.entry->uidOrigin;
  for (int i = 0; i < 2; ++i) again->ScatterCalibInfo[i].uid = w.entry->ScatterCalibInfo[i].uid;
  EXPECT_EQ(again->bytPerCalib, w.entry->bytPerCalib);
  EXPECT_EQ(std::memcmp(&again->CamBMPDef, &w.entry->CamBMPDef, sizeof(SQVImgFormat)), 0);
}

TEST(QVCalibSetXmlTest, MissingChildren) {
  SQVCalibSet set;
  MakeBusy(set);
  Written w;
  Write(set, 0, w);
  for (const char* name : {"VCDef", "PrjMask", "LoD0Plane", "PrjBmp", "CamBmp", "Map3DBmp", "cntSpace3DConvert",
                           "bubbleDetectI", "ScatterCalib", "colorAdjustment"}) {
    while (Node n = w.element.FirstChildElement(name)) ASSERT_TRUE(w.element.RemoveChild(n));
  }
  Loaded loaded;
  SQVCalibSet back;
  MakeBusy(back);
  back.displayCalibs.Clear();
  back.colorAdjustment[1] = 4.0f;
  const std::vector<uint8_t> prj = Bytes(back.PrjBmp, 1);
  const std::vector<uint8_t> cam = Bytes(back.CamBmp, 2);
  ASSERT_EQ(Read(w, loaded, back), 1);
  EXPECT_EQ(Bytes(back.PrjBmp, 1), prj) << "PrjBmp is left as it is";
  EXPECT_EQ(Bytes(back.CamBmp, 2), cam) << "CamBmp is left as it is";
  EXPECT_EQ(back.Map3DBmp.frames.count, 0u) << "Map3DBmp is reset";
  EXPECT_EQ(back.Map3DBmp.fmt.Width, 0);
  EXPECT_EQ(back.Map3DBmp.iCurrent, -1);
  EXPECT_EQ(back.VCDef.points.count, 0u);
  EXPECT_EQ(back.VCDef.tPtTopo, kQVPtTopoNone);
  EXPECT_EQ(back.PrjMask.HasBitmap(), 0);
  EXPECT_EQ(back.LoD0Plane.bFilled, 0);
  EXPECT_EQ(back.LoD0Plane.dispScaleY, 1.0);
  EXPECT_EQ(back.cntSpace3DConvert.cntSpaceW, 0);
  EXPECT_EQ(back.displayCalibs.count, 0);
  EXPECT_EQ(back.colorAdjustment[1], 4.0f) << "the colour adjustment is left as it is";
  EXPECT_EQ(back.PrjCalibMask.ViewW, 4) << "present children are read";
}

TEST(QVCalibSetXmlTest, UnreadableAdditionalParametersEndTheRead) {
  SQVCalibSet set;
  MakeBusy(set);
  Written w;
  Write(set, 0, w);
  // A camera mask whose frame size does not follow from its format.
  Node mask = w.element.FirstChildElement("AdditionalCalibParam").FirstChildElement("CamMask");
  ASSERT_TRUE(mask);
  const std::pair<const char*, const char*> format[] = {
      {"_Width", "4"},    {"_Height", "4"}, {"_ChnPerPx", "1"}, {"_BitPerPx", "8"},
      {"_BytPerBm", "99"}, {"_BytPerLn", "4"}, {"_tImage", "2"},   {"_tDesired", "1"}};
  for (const auto& [name, value] : format) ASSERT_TRUE(mask.SetAttribute(name, value));
  Loaded loaded;
  SQVCalibSet back;
  EXPECT_EQ(Read(w, loaded, back), -1);
  EXPECT_EQ(back.VCDef.points.count, 9u) << "the children before it are read";
  EXPECT_EQ(back.displayCalibs.count, 0) << "the children after it are not";
  EXPECT_EQ(back.colorAdjustment[0], 1.0f);
  EXPECT_EQ(back.CamBmp.frames.count, 0u);
}

TEST(QVCalibSetXmlTest, AtMost128DisplayCalibrations) {
  SQVCalibSet set;
  MakeBusy(set);
  set.displayCalibs.Clear();
  for (int i = 0; i < 130; ++i) AddMember(set, i);
  Written w;
  Write(set, 0, w);
  EXPECT_EQ(w.element.Attribute("nScatterCalibs"), "130");
  int children = 0;
  for ([[maybe_unused]] Node n : w.element.ChildElements("ScatterCalib")) ++children;
  EXPECT_EQ(children, 130);
  Loaded loaded;
  SQVCalibSet back;
  ASSERT_EQ(Read(w, loaded, back), 1);
  EXPECT_EQ(back.displayCalibs.count, 128);
  EXPECT_EQ(back.displayCalibs.last->srcPrjInfo.resID, 127);
}

TEST(QVCalibSetXmlTest, UnsuitableSlotsAreSkippedAndThePairingGoesOn) {
  SQVCalibSet set;
  MakeBusy(set);
  set.displayCalibs.Clear();
  for (int i = 0; i < 4; ++i) AddMember(set, 10 + i)->extAdjust[1] = static_cast<float>(i);
  Written w;
  Write(set, 0, w);
  // Slot 1 is not suitable, slot 2 a compound member without tile.
  SQVCalibSetEntry& entry = *w.entry;
  entry.ScatterCalibInfo[1].bSuitable = 0;
  entry.ScatterCalibInfo[2].tScatterCorr = kQVScatterCorrCompound;
  entry.ScatterCalibInfo[2].tileID = -1;
  Loaded loaded;
  SQVCalibSet back;
  ASSERT_EQ(Read(w, loaded, back, &entry), 1);
  ASSERT_EQ(back.displayCalibs.count, 2);
  EXPECT_EQ(back.displayCalibs.first->srcPrjInfo.resID, 10);
  EXPECT_EQ(back.displayCalibs.first->extAdjust[1], 0.0f);
  EXPECT_EQ(back.displayCalibs.last->srcPrjInfo.resID, 13);
  EXPECT_EQ(back.displayCalibs.last->extAdjust[1], 3.0f);
}

TEST(QVCalibSetXmlTest, ColorAdjustmentValues) {
  struct Case {
    const char* attribute;
    const char* text;
    int index;
    float value;
  };
  const Case cases[] = {
      {"contrast", "0.5", 3, 0.50000012f},
      {"blGain7", "2", kQVColorAdjustGain0 + 7, 2.0f},
      {"blGain7", "1.5", kQVColorAdjustGain0 + 7, 1.50000012f},
      {"blGain7", "2.25", kQVColorAdjustGain0 + 7, 2.25f},
      {"blacklevel", "-0.25", 4, -0.24999990f},
      {"blGain15", "wide", kQVColorAdjustGain0 + 15, 1.0f},
      {"red", "", 0, 1.0f},
  };
  for (const Case& c : cases) {
    Document document;
    Node element = document.AppendElement("CalibSet");
    ASSERT_TRUE(element.AppendElement("colorAdjustment").SetAttribute(c.attribute, c.text));
    auto entry = std::make_unique<SQVCalibSetEntry>();
    SQVCalibSet set;
    for (float& v : set.colorAdjustment) v = 7.0f;
    ASSERT_EQ(set.ReadXml(element, entry.get(), SQVXmlBinaryBlockMap(), nullptr), 1) << c.attribute;
    for (int i = 0; i < kQVColorAdjustCount; ++i) {
      const float expected = i == c.index ? c.value : kQVColorAdjustDefaults[i];
      EXPECT_EQ(set.colorAdjustment[i], expected) << c.attribute << "=" << c.text << " value " << i;
    }
  }
  EXPECT_EQ(0.5f + 0.0000001f, 0.50000012f);
}

TEST(QVCalibSetXmlTest, DroppingTheCameraImagesOnSaveWorksOnASubstitute) {
  SQVCalibSet set;
  MakeBusy(set);
  MakeMaps(set.CamBmp, 40, 30, 4);
  Written w;
  Write(set, kQVReducedCalibSetDrop, w);
  const Node cam = w.element.FirstChildElement("CamBmp");
  EXPECT_EQ(cam.Attribute("_tDesired"), "0");
  EXPECT_EQ(cam.Attribute("_Width"), "40");
  EXPECT_EQ(cam.Attribute("_Name"), "maps");
  EXPECT_EQ(cam.Attribute("_TmPerBmLo"), "400000");
  EXPECT_EQ(ChildNames(cam), std::vector<std::string>{});
  EXPECT_EQ(set.CamBmp.frames.count, 4u) << "the set keeps its frames";
  EXPECT_EQ(set.CamBmp.fmt.tDesired, 4);

  Loaded loaded;
  SQVCalibSet back;
  ASSERT_EQ(Read(w, loaded, back), 1);
  EXPECT_EQ(back.CamBmp.fmt.Width, 40);
  EXPECT_EQ(back.CamBmp.fmt.tDesired, 0);
  EXPECT_EQ(Bytes(back.CamBmp, 0), std::vector<uint8_t>{});
}

TEST(QVCalibSetXmlTest, ShrinkingTheCameraImagesOnSaveWorksOnACopy) {
  QVSetCalibTransferOptions({0, 100, 100});
  SQVCalibSet set;
  MakeBusy(set);
  MakeMaps(set.CamBmp, 400, 300, 2);
  const std::vector<uint8_t> frame1 = Bytes(set.CamBmp, 1);
  Written w;
  Write(set, kQVReducedCalibSetShrink, w);
  EXPECT_EQ(set.CamBmp.fmt.Width, 400) << "the set keeps its images";
  EXPECT_EQ(Bytes(set.CamBmp, 1), frame1);
  // The copy is gone once WriteXml returns: the document must not need it.
  Loaded loaded;
  SQVCalibSet back;
  ASSERT_EQ(Read(w, loaded, back), 1);
  EXPECT_EQ(back.CamBmp.fmt.Width, 133);
  EXPECT_EQ(back.CamBmp.fmt.Height, 100);
  ASSERT_EQ(back.CamBmp.frames.count, 2u);
  EXPECT_EQ(back.CamBmp.frames[1]->iFrameNo, 31);
  EXPECT_EQ(back.CamBmp.frames[1]->qBytes, static_cast<uint32_t>(back.CamBmp.fmt.BytPerBm));
  QVSetCalibTransferOptions({});
}

TEST(QVCalibSetXmlTest, CameraImagesThatAreNeverReduced) {
  QVSetCalibTransferOptions({0, 100, 100});
  struct Case {
    const char* what;
    int32_t tCorrGeom;
    uint32_t type;
    int32_t frames;
    int32_t w, h;
  };
  // Sizes that a shrink to 100 x 100 would halve.
  const Case cases[] = {
      {"geometry 5", kQVCorrGeomManualMultiPrj, kQVImgFloatBGR, 3, 300, 250},
      {"control points", kQVCorrGeomAnySurfaceLOD, kQVImgVCPoint, 1, 200, 200},
      {"a tile list", kQVCorrGeomAnySurfaceLOD, kQVImgTile, 1, 4, 3},
      {"one frame of tDesired 0", kQVCorrGeomAnySurfaceLOD, kQVImgFloatBGR, 0, 300, 250},
  };
  for (const Case& c : cases) {
    for (uint32_t reduction : {kQVReducedCalibSetDrop, kQVReducedCalibSetShrink}) {
      SCOPED_TRACE(std::string(c.what) + " reduction " + std::to_string(reduction));
      SQVCalibSet set;
      MakeBusy(set);
      set.MethDesc.tCorrGeom = c.tCorrGeom;
      MakeMaps(set.CamBmp, c.w, c.h, c.frames, c.type);
      Written w;
      Write(set, reduction, w);
      Loaded loaded;
      SQVCalibSet back;
      ASSERT_EQ(Read(w, loaded, back), 1);
      EXPECT_TRUE(SameImage(back.CamBmp, set.CamBmp));
    }
  }
  QVSetCalibTransferOptions({});
}

TEST(QVCalibSetXmlTest, TheLoadSettingReducesCameraImages) {
  struct Case {
    const char* what;
    int32_t flags;
    int32_t tCorrGeom;
    int32_t width, desired;
    uint64_t frames;
  };
  const Case cases[] = {
      {"kept", 0, kQVCorrGeomAnySurfaceLOD, 400, 2, 2},
      {"dropped", kQVReducedCalibSetDrop, kQVCorrGeomAnySurfaceLOD, 400, 0, 0},
      {"drop before shrink", kQVReducedCalibSetDrop | kQVReducedCalibSetShrink, kQVCorrGeomAnySurfaceLOD, 400, 0, 0},
      {"shrunk", kQVReducedCalibSetShrink, kQVCorrGeomAnySurfaceLOD, 200, 2, 2},
      {"geometry 5 stays whole", kQVReducedCalibSetDrop, kQVCorrGeomManualMultiPrj, 400, 2, 2},
  };
  for (const Case& c : cases) {
    SQVCalibSet set;
    MakeBusy(set);
    set.MethDesc.tCorrGeom = c.tCorrGeom;
    MakeMaps(set.CamBmp, 400, 300, 2);
    Written w;
    Write(set, 0, w);
    QVSetCalibTransferOptions({c.flags, 150, 150});
    Loaded loaded;
    SQVCalibSet back;
    ASSERT_EQ(Read(w, loaded, back), 1) << c.what;
    QVSetCalibTransferOptions({});
    EXPECT_EQ(back.CamBmp.fmt.Width, c.width) << c.what;
    EXPECT_EQ(back.CamBmp.fmt.tDesired, c.desired) << c.what;
    EXPECT_EQ(back.CamBmp.frames.count, c.frames) << c.what;
    if (c.frames == 2) {
      EXPECT_EQ(back.CamBmp.frames[1]->iFrameNo, 31) << c.what << ": the maps keep their numbers";
    }
  }
}

TEST(QVCalibSetXmlTest, ReadsNeedAnElementAndAnEntryAndWritesAWriter) {
  SQVCalibSet set;
  auto entry = std::make_unique<SQVCalibSetEntry>();
  Document document;
  Node element = document.AppendElement("CalibSet");
  EXPECT_EQ(set.ReadXml(Node(), entry.get(), SQVXmlBinaryBlockMap(), nullptr), 0);
  EXPECT_EQ(set.ReadXml(element, nullptr, SQVXmlBinaryBlockMap(), nullptr), 0);
  SQVXmlBinaryWriter writer;
  EXPECT_EQ(set.WriteXml(Node(), 0, &writer), 0);
  EXPECT_EQ(set.WriteXml(element, 0, nullptr), 0);
  EXPECT_FALSE(element.FirstChildElement());
  // An empty element gives the entry's settings and empty parts.
  entry->compoundID = 6;
  pt::CopyText(entry->strSrcW, std::u16string_view(u"from the entry"));
  ASSERT_EQ(set.ReadXml(element, entry.get(), SQVXmlBinaryBlockMap(), nullptr), 1);
  EXPECT_EQ(set.compoundID, 6);
  EXPECT_EQ(pt::TextOf(set.strSrcW), u"from the entry");
  // An empty strSrcW in the entry keeps the set's.
  entry->strSrcW[0] = 0;
  ASSERT_EQ(set.ReadXml(element, entry.get(), SQVXmlBinaryBlockMap(), nullptr), 1);
  EXPECT_EQ(pt::TextOf(set.strSrcW), u"from the entry");
}

class QVCalibSetXmlLogTest : public platform::testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    logPath_ = Root() / "Nuvexa.log";
    ASSERT_EQ(QVGetLogFile().SetPath(logPath_.c_str(), 5000), 1);
  }
  void TearDown() override {
    QVSetLogLevel(0);
    EXPECT_EQ(QVGetLogFile().SetPath("", 5000), 1);
    TempFolderTest::TearDown();
  }
  std::filesystem::path logPath_;
};

TEST_F(QVCalibSetXmlLogTest, TheContentSpaceLineIsLimitedAtACharacter) {
  SQVCalibSet set;
  MakeBusy(set);
  // 259 three-byte characters: the line would be far longer than 512 bytes.
  std::fill(set.strSrcW, set.strSrcW + 259, u'\u20AC');
  Written w;
  Write(set, 0, w);
  Loaded loaded;
  SQVCalibSet back;
  QVSetLogLevel(2);
  ASSERT_EQ(Read(w, loaded, back), 1);
  EXPECT_EQ(platform::testsupport::ReadBytes(logPath_).find("Auto-3DCntSpaceConvert"), std::string::npos)
      << "not written at level 2";
  QVSetLogLevel(3);
  SQVCalibSet again;
  ASSERT_EQ(Read(w, loaded, again), 1);
  const std::string log = platform::testsupport::ReadBytes(logPath_);
  const size_t at = log.find("output= \"\xE2\x82\xAC");
  ASSERT_NE(at, std::string::npos) << log;
  const size_t end = log.find(" ---\r\n", at);  // the log writer's line end
  const std::string text = log.substr(at, end - at);
  EXPECT_LE(text.size(), 511u) << text;
  EXPECT_GE(text.size(), 509u);
  EXPECT_EQ((text.size() - 9) % 3, 0u) << "cut between whole characters";
  EXPECT_EQ(text.find("Size:"), std::string::npos) << "the values are behind the cut";

  // A short name gives the whole line.
  pt::CopyText(set.strSrcW, std::u16string_view(u""));
  Written w2;
  Write(set, 0, w2);
  Loaded loaded2;
  SQVCalibSet third;
  // The entry's empty name keeps the fresh set's: "Compound 3" names it.
  ASSERT_EQ(Read(w2, loaded2, third), 1);
  EXPECT_NE(platform::testsupport::ReadBytes(logPath_).find(
                "output= \"Compound 3\" Auto-3DCntSpaceConvert-Param:  Size: ( 640 x 480 ) | CamBm: ( 0 x 0 ) q=0 | "
                "TransVC: YES"),
            std::string::npos)
      << platform::testsupport::ReadBytes(logPath_);
}

}  // namespace
