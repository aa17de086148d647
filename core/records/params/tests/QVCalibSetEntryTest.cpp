#include "core/records/params/QVCalibSetEntry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime/formats/QVXmlBinary.h"
#include "core/runtime/services/QVLibraryInit.h"
#include "platform/kernel/Clock.h"
#include "platform/testsupport/Golden.h"
#include "platform/text/FixedText.h"
#include "platform/text/tests/CommaLocale.h"
#include "platform/xml/Document.h"

namespace {

using platform::SYSTEMTIME;
using platform::text::CopyText;
using platform::text::TextOf;
using platform::xml::Document;
using platform::xml::Node;

constexpr int32_t kVersion5[4] = {5, 2, 1, 1234};

// 2023-11-14 10:32:07.123, a Tuesday, and its file time.
constexpr SYSTEMTIME kCreated{2023, 11, 2, 14, 10, 32, 7, 123};
constexpr uint64_t kCreatedFileTime = 133'444'315'271'230'000ull;
// What the fixed clock calls now: 2001-02-03 04:05:06.007, a Saturday.
constexpr SYSTEMTIME kNow{2001, 2, 6, 3, 4, 5, 6, 7};

class FixedClock final : public platform::kernel::ClockSource {
 public:
  int64_t PerformanceCounter() noexcept override { return 0; }
  uint64_t TickCount64() noexcept override { return 0; }
  SYSTEMTIME LocalTime() noexcept override { return kNow; }
  platform::FILETIME SystemTime() noexcept override { return {}; }
};

bool SameTime(const SYSTEMTIME& a, const SYSTEMTIME& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

template <typename T>
bool SameBytes(const T& a, const T& b) {
  return std::memcmp(static_cast<const void*>(&a), static_cast<const void*>(&b), sizeof a) == 0;
}

std::unique_ptr<SQVCalibSetEntry> NewEntry() { return std::make_unique<SQVCalibSetEntry>(); }

SQVDeviceDesc Device(std::u16string_view name, int32_t resID) {
  SQVDeviceDesc d;
  CopyText(d.descStr, name);
  CopyText(d.orgDescStr, name);
  CopyText(d.uidStr, u"UID-" + std::u16string(name));
  d.hDevice = 0x1234'0000'0005ull;
  d.resID = resID;
  d.iSysEnum = resID + 1;
  d.tDevClass = 2;
  d.bActive = 1;
  d.idAgent = 77;
  d.rDimW = 1920;
  d.rDimH = 1080;
  d.splitRowQ = 2;
  d.splitColQ = 3;
  d.splitRow = 1;
  d.splitCol = 2;
  return d;
}

SQVImgFormat Format(int32_t width, int32_t height, uint32_t type, const char* name) {
  SQVImgFormat f;
  EXPECT_EQ(f.Init(width, height, type, name, 1, 400'000, 0, 0), 1);
  return f;
}

// An entry with every field set, three slots in use.
std::unique_ptr<SQVCalibSetEntry> Busy() {
  auto e = NewEntry();
  e->uid = 0x0102'0304'0506'0708ull;
  e->uidOrigin = -42;
  e->tmCreated = kCreated;
  e->PrjInfo = Device(u"Gro\u00DFe B\u00FChne 1", 3);
  e->CamInfo = Device(u"Camera A", 9);
  e->PrjBMPDef = Format(1920, 1080, kQVImgFloatBGR, "prj");
  e->CamBMPDef = Format(2048, 1536, kQVImgGray, "cam");
  e->Map3DBMPDef = Format(64, 32, kQVImgFloatBGRA, "map");
  e->MethDesc.SetDefaults();
  e->MethDesc.tCorrGeom = kQVCorrGeomAnySurfaceLOD;
  e->MethDesc.fExtCalib = static_cast<int32_t>(kQVExtCalibSuperCompound | kQVExtCalibHQEdgeBlend);
  e->MethDesc.brightDlt = 0.375f;
  CopyText(e->MethDesc.observer, std::string_view("Beobachter"));
  e->EdgeBlend.SetDefaults();
  e->EdgeBlend.bAvailable = 1;
  e->EdgeBlend.vStdParam[1][2] = 1.25f;
  e->PartCntInfo.bAvailable = 1;
  e->PartCntInfo.vRelPartCntPos[2] = 1.0f;
  e->PartCntInfo.vRelPartCntPos[3] = 1.0f;
  for (int i = 0; i < 3; ++i) {
    SQVScatterCalibInfo& s = e->ScatterCalibInfo[i];
    s.bSuitable = 1;
    s.uid = 1000u + static_cast<uint64_t>(i);
    s.tScatterCorr = i == 1 ? 1 : kQVScatterCorrCompound;
    s.primColor = {0.5f, 0.25f, 0.125f, 1.0f};
    s.measuredPrimColor = s.primColor;
    s.topLevelPrimColor = {1, 1, 1, 1};
    s.dstPrjInfo = Device(u"dst", i);
    s.srcPrjInfo = Device(u"src", 10 + i);
    s.calibBMPDef = Format(32, 16, kQVImgGray, "slot");
    s.tileID = 20 + i;
    s.extAdjust[0] = 0.5f;
    s.szDynData = 512 * (i + 1);
  }
  e->_fKindOf = 0x31;
  e->uidCompoundDS = 6;
  e->compoundID = 7;
  e->superCompoundID = 8;
  CopyText(e->strSrcW, std::u16string_view(u"Saal \u00DCbersicht"));
  e->iWorkIndex = 5;
  e->bytPerCalib = 123'456;
  return e;
}

// What an element keeps of a device description or slot: its own element
// round trip, tested with the record.
SQVDeviceDesc ThroughElement(const SQVDeviceDesc& d) {
  Document doc;
  Node e = doc.AppendElement("d");
  EXPECT_EQ(d.WriteXml(e), 1);
  SQVDeviceDesc back;
  EXPECT_EQ(back.ReadXml(e), 1);
  return back;
}

SQVScatterCalibInfo ThroughElement(const SQVScatterCalibInfo& s) {
  Document doc;
  Node e = doc.AppendElement("s");
  EXPECT_EQ(s.WriteXml(e), 1);
  SQVScatterCalibInfo back;
  back.Clear();
  EXPECT_EQ(back.ReadXml(e, kVersion5), 1);
  return back;
}

std::vector<std::string> ChildNames(Node e) {
  std::vector<std::string> out;
  for (Node c : e.ChildElements()) out.emplace_back(c.Name());
  return out;
}

// The CalibSet element inside a document, written and carried through the
// framed form of setup files, then loaded again.
struct FramedTrip {
  Document loaded;
  Node calibSet;
};

void WriteFrameAndLoad(const SQVCalibSetEntry& entry, uint32_t slotCount, FramedTrip& out) {
  Document doc;
  Node calibSet = doc.AppendElement("settings").AppendElement("CalibSet");
  ASSERT_EQ(entry.WriteXml(calibSet, slotCount), 1);
  SQVXmlBinaryWriter binary;
  std::string framed;
  int32_t error = -1;
  ASSERT_EQ(QVBuildFramedXml(framed, doc, binary, &error), 1) << error;
  SQVXmlBinaryBlockMap map;
  ASSERT_EQ(QVLoadXmlWithBinaryFromMemory(reinterpret_cast<const uint8_t*>(framed.data()), framed.size(),
                                          out.loaded, map, &error),
            1)
      << error;
  out.calibSet = out.loaded.SelectSingleNode("/settings/CalibSet");
  ASSERT_FALSE(out.calibSet.IsNull());
}

Node Element(Document& doc, std::initializer_list<std::pair<const char*, const char*>> attributes) {
  Node e = doc.AppendElement("CalibSet");
  for (const auto& [name, value] : attributes) e.SetAttribute(name, value);
  return e;
}

class QVCalibSetEntryTest : public ::testing::Test {
 protected:
  FixedClock clock_;
  platform::kernel::ScopedClockOverride fixed_{clock_};
};

TEST_F(QVCalibSetEntryTest, RoundTripThroughTheFramedSetupForm) {
  const auto entry = Busy();
  FramedTrip trip;
  ASSERT_NO_FATAL_FAILURE(WriteFrameAndLoad(*entry, 3, trip));
  const Node e = trip.calibSet;

  std::vector<std::string> names;
  for (const auto& a : e.Attributes()) names.push_back(a.name);
  EXPECT_EQ(names, (std::vector<std::string>{"uidCompoundDS", "compoundID", "superCompoundID", "bytPerCalib",
                                             "strSrcW", "tmCreated"}));
  EXPECT_EQ(*e.Attribute("tmCreated"), std::to_string(kCreatedFileTime));
  EXPECT_EQ(ChildNames(e),
            (std::vector<std::string>{"PrjInfo", "CamInfo", "MethDesc", "EdgeBlend", "PartCntInfo",
                                      "ScatterCalibInfo", "ScatterCalibInfo", "ScatterCalibInfo"}));
  EXPECT_EQ(*e.FirstChildElement("PrjInfo").Attribute("descStr"), "Grosse Buehne 1");

  auto back = Busy();  // every field is overwritten by the read
  ASSERT_EQ(back->ReadXml(e, kVersion5), 1);

  // Only what the element carries comes back; the bitmap formats, both
  // calibration-set words, the state word and the work index are zero.
  auto expected = NewEntry();
  expected->tmCreated = kCreated;
  expected->PrjInfo = ThroughElement(entry->PrjInfo);
  expected->CamInfo = ThroughElement(entry->CamInfo);
  expected->MethDesc = entry->MethDesc;
  expected->EdgeBlend = entry->EdgeBlend;
  expected->PartCntInfo = entry->PartCntInfo;
  for (int i = 0; i < 3; ++i) expected->ScatterCalibInfo[i] = ThroughElement(entry->ScatterCalibInfo[i]);
  expected->uidCompoundDS = 6;
  expected->compoundID = 7;
  expected->superCompoundID = 8;
  std::memcpy(expected->strSrcW, entry->strSrcW, sizeof expected->strSrcW);
  expected->bytPerCalib = 123'456;
  EXPECT_TRUE(SameBytes(*back, *expected));

  // Spot checks of what those element trips keep and drop.
  EXPECT_EQ(TextOf(back->PrjInfo.descStr), u"Grosse Buehne 1");
  EXPECT_EQ(TextOf(back->PrjInfo.orgDescStr), u"Gro\u00DFe B\u00FChne 1");
  EXPECT_EQ(back->PrjInfo.hDevice, 0u);
  EXPECT_EQ(back->PrjInfo.idAgent, -1);
  EXPECT_TRUE(SameTime(back->tmCreated, kCreated));
  EXPECT_EQ(back->ScatterCalibInfo[2].tileID, 22);
  EXPECT_EQ(back->ScatterCalibInfo[2].uid, 0u);
  EXPECT_EQ(back->ScatterCalibInfo[3].bSuitable, 0);
  EXPECT_EQ(TextOf(back->MethDesc.observer), "Beobachter");
  EXPECT_EQ(back->EdgeBlend.vStdParam[1][2], 1.25f);
}

TEST_F(QVCalibSetEntryTest, SlotCountAndScatterChildren) {
  const auto entry = Busy();
  for (int i = 3; i < kQVScatterSlotCount; ++i) entry->ScatterCalibInfo[i] = entry->ScatterCalibInfo[0];
  const struct {
    uint32_t slotCount;
    size_t children;
  } cases[] = {{0, 0}, {3, 3}, {128, 128}, {200, 128}, {UINT32_MAX, 128}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slotCount);
    Document doc;
    Node e = doc.AppendElement("CalibSet");
    ASSERT_EQ(entry->WriteXml(e, c.slotCount), 1);
    size_t n = 0;
    for (Node s : e.ChildElements("ScatterCalibInfo")) {
      (void)s;
      ++n;
    }
    EXPECT_EQ(n, c.children);
  }

  // 130 children: the first 128 fill the slots in order, the rest is not
  // looked at. With fewer children the other slots stay zero.
  Document doc;
  Node e = doc.AppendElement("CalibSet");
  for (int i = 0; i < 130; ++i) {
    Node s = e.AppendElement("ScatterCalibInfo");
    s.SetAttributeInt32("bSuitable", 1);
    s.SetAttributeInt32("tileID", i);
  }
  auto back = NewEntry();
  ASSERT_EQ(back->ReadXml(e, kVersion5), 1);
  for (int i = 0; i < kQVScatterSlotCount; ++i) EXPECT_EQ(back->ScatterCalibInfo[i].tileID, i);

  Document few;
  Node f = few.AppendElement("CalibSet");
  f.AppendElement("ScatterCalibInfo").SetAttributeInt32("tileID", 4);
  ASSERT_EQ(back->ReadXml(f, kVersion5), 1);
  EXPECT_EQ(back->ScatterCalibInfo[0].tileID, 4);
  SQVScatterCalibInfo zero;
  zero.Clear();
  for (int i = 1; i < kQVScatterSlotCount; ++i) ASSERT_TRUE(SameBytes(back->ScatterCalibInfo[i], zero)) << i;
}

TEST_F(QVCalibSetEntryTest, WhatTheElementDoesNotGiveReadsAsReset) {
  Document doc;
  Node bare = Element(doc, {});
  auto e = Busy();
  ASSERT_EQ(e->ReadXml(bare, kVersion5), 1);
  auto expected = NewEntry();
  expected->tmCreated = kNow;
  EXPECT_TRUE(SameBytes(*e, *expected));
  // The device descriptions are zero with resID -1, not in their own reset
  // state.
  EXPECT_EQ(e->PrjInfo.resID, -1);
  EXPECT_EQ(e->PrjInfo.tDevClass, 0);
  EXPECT_EQ(e->PrjInfo.iSysEnum, 0);
  EXPECT_EQ(e->uidCompoundDS, -1);

  // A MethDesc child gives the options' defaults for what it lacks; an
  // EdgeBlend child the blend defaults.
  bare.AppendElement("MethDesc");
  bare.AppendElement("EdgeBlend");
  ASSERT_EQ(e->ReadXml(bare, kVersion5), 1);
  SQVCalibOptions options;
  options.SetDefaults();
  EXPECT_TRUE(SameBytes(e->MethDesc, options));
  SQVBlendParam blend;
  blend.SetDefaults();
  EXPECT_TRUE(SameBytes(e->EdgeBlend, blend));

  // Nothing to read: the entry stays as it is.
  auto untouched = Busy();
  EXPECT_EQ(untouched->ReadXml(Node(), kVersion5), 0);
  EXPECT_TRUE(SameBytes(*untouched, *Busy()));
  EXPECT_EQ(untouched->WriteXml(Node(), 3), 0);
}

TEST_F(QVCalibSetEntryTest, AttributeTexts) {
  const std::string longSource(260, 'x');
  const std::string fullSource(259, 'y');
  const struct {
    const char* what;
    const char* name;
    std::string value;
    int32_t compoundID;
    size_t sourceLength;
    SYSTEMTIME created;
  } cases[] = {
      {"tmCreated 0 is now", "tmCreated", "0", -1, 0, kNow},
      {"tmCreated that is no number is now", "tmCreated", "yesterday", -1, 0, kNow},
      {"tmCreated negative is now", "tmCreated", "-5", -1, 0, kNow},
      {"tmCreated beyond the calendar is now", "tmCreated", "18446744073709551615", -1, 0, kNow},
      {"tmCreated with a time", "tmCreated", std::to_string(kCreatedFileTime), -1, 0, kCreated},
      {"tmCreated below a millisecond", "tmCreated", std::to_string(kCreatedFileTime + 9'999), -1, 0,
       kCreated},
      {"an id that does not fit keeps -1", "compoundID", "99999999999", -1, 0, kNow},
      {"an id that is no number keeps -1", "compoundID", "seven", -1, 0, kNow},
      {"an id", "compoundID", "12", 12, 0, kNow},
      {"a source of 259 units", "strSrcW", fullSource, -1, 259, kNow},
      {"a longer source stays empty", "strSrcW", longSource, -1, 0, kNow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Document doc;
    Node element = Element(doc, {{c.name, c.value.c_str()}});
    auto e = NewEntry();
    ASSERT_EQ(e->ReadXml(element, kVersion5), 1);
    EXPECT_EQ(e->compoundID, c.compoundID);
    EXPECT_EQ(TextOf(e->strSrcW).size(), c.sourceLength);
    EXPECT_TRUE(SameTime(e->tmCreated, c.created));
  }

  // A calendar time that is none is written as 0.
  auto e = NewEntry();
  e->tmCreated = SYSTEMTIME{2023, 2, 0, 30, 0, 0, 0, 0};
  Document doc;
  Node element = doc.AppendElement("CalibSet");
  ASSERT_EQ(e->WriteXml(element, 0), 1);
  EXPECT_EQ(*element.Attribute("tmCreated"), "0");
}

TEST_F(QVCalibSetEntryTest, DisplayNames) {
  const std::u16string source128(128, u's');
  const std::u16string source127(127, u's');
  const struct {
    const char* what;
    const char16_t* desc;
    std::u16string source;
    uint32_t flags;
    int result;
    std::u16string name;
  } cases[] = {
      {"descStr", u"Beamer 1", u"source", kQVExtCalibDisplayCompound, 1, u"Beamer 1"},
      {"source name", u"", u"Saal", kQVExtCalibDisplayCompound, 1, u"Saal"},
      {"source of 127 units", u"", source127, 0, 1, source127},
      {"source of 128 units fails", u"", source128, 0, 0, u""},
      {"display compound", u"", u"", kQVExtCalibDisplayCompound, 1, u"Display Compound 4"},
      {"super compound", u"", u"", kQVExtCalibSuperCompound, 1, u"Super Compound 2"},
      {"display compound wins", u"", u"", kQVExtCalibDisplayCompound | kQVExtCalibSuperCompound, 1,
       u"Display Compound 4"},
      {"bit 0x1 is no compound for names", u"", u"", kQVExtCalibCompoundLike, 1, u"unknown device"},
      {"nothing", u"", u"", 0, 1, u"unknown device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = NewEntry();
    CopyText(e->PrjInfo.descStr, std::u16string_view(c.desc));
    CopyText(e->strSrcW, std::u16string_view(c.source));
    e->MethDesc.fExtCalib = static_cast<int32_t>(c.flags);
    e->compoundID = 4;
    e->superCompoundID = 2;
    char16_t text[kQVDisplayNameUnits];
    std::fill(std::begin(text), std::end(text), u'#');
    EXPECT_EQ(e->GetDisplayName(text), c.result);
    EXPECT_EQ(TextOf(text), c.name);
  }
  EXPECT_EQ(NewEntry()->GetDisplayName(nullptr), 0);
}

TEST_F(QVCalibSetEntryTest, ShortNames) {
  const struct {
    const char* what;
    std::u16string source;
    uint32_t flags;
    std::string name;
  } cases[] = {
      {"source name as UTF-8", u"Saal \u00DCbersicht", kQVExtCalibSuperCompound,
       "Saal \xC3\x9C"
       "bersicht"},
      {"a compound name gives the compound's", u"Display Compound 4", kQVExtCalibDisplayCompound, "DC-4"},
      {"super compound", u"Super Compound 9", kQVExtCalibSuperCompound, "DSC-2"},
      {"0x800 before 0x2", u"", kQVExtCalibDisplayCompound | kQVExtCalibSuperCompound, "DSC-2"},
      {"a name only like a compound's", u"Display Compound", kQVExtCalibDisplayCompound, "Display Compound"},
      {"nothing", u"", 0, "SD"},
      {"0x1 is no compound", u"", kQVExtCalibCompoundLike, "SD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = NewEntry();
    CopyText(e->strSrcW, std::u16string_view(c.source));
    e->MethDesc.fExtCalib = static_cast<int32_t>(c.flags);
    e->compoundID = 4;
    e->superCompoundID = 2;
    EXPECT_EQ(e->GetShortName(), c.name);
  }
}

// Without a display layer the display number is the description's own:
// iSysEnum without a monitor id, else resID for device classes 2 to 4 and
// iSysEnum + 1 for the others.
TEST_F(QVCalibSetEntryTest, DeviceLabels) {
  const struct {
    const char* what;
    const char16_t* desc;
    uint64_t hDevice;
    int32_t tDevClass, rowQ, colQ;
    std::string label;
  } cases[] = {
      {"descStr", u"Beamer \u00DC", 5, 2, 2, 2, "Beamer \xC3\x9C"},
      {"split display", u"", 0, 2, 2, 2, "D3-1x0"},
      {"not split", u"", 0, 2, 0, 2, "D3"},
      {"one count 0", u"", 0, 2, 2, 0, "D3"},
      {"a stale monitor id, display class", u"", 5, 2, 0, 0, "D6"},
      {"a stale monitor id, other class", u"", 5, 7, 0, 0, "D4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = NewEntry();
    CopyText(e->PrjInfo.descStr, std::u16string_view(c.desc));
    e->PrjInfo.hDevice = c.hDevice;
    e->PrjInfo.iSysEnum = 3;
    e->PrjInfo.resID = 6;
    e->PrjInfo.tDevClass = c.tDevClass;
    e->PrjInfo.splitRowQ = c.rowQ;
    e->PrjInfo.splitColQ = c.colQ;
    e->PrjInfo.splitRow = 1;
    e->PrjInfo.splitCol = 0;
    EXPECT_EQ(e->GetDeviceLabel(), c.label);
  }
}

TEST_F(QVCalibSetEntryTest, CompoundIds) {
  const struct {
    uint32_t flags;
    int32_t kind3, kind4;
  } cases[] = {
      {kQVExtCalibSuperCompound, -1, 8},  {kQVExtCalibSuperCompound | kQVExtCalibDisplayCompound, -1, 8},
      {kQVExtCalibDisplayCompound, 7, 8}, {kQVExtCalibCompoundLike, 7, 8},
      {kQVExtCalibOtherCompound, -1, -1}, {0, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    auto e = NewEntry();
    e->MethDesc.fExtCalib = static_cast<int32_t>(c.flags);
    e->compoundID = 7;
    e->superCompoundID = 8;
    EXPECT_EQ(e->GetCompoundId(kQVCompoundKindDisplay), c.kind3);
    EXPECT_EQ(e->GetCompoundId(kQVCompoundKindSuper), c.kind4);
    for (const int32_t other : {0, 2, 5, -1}) EXPECT_EQ(e->GetCompoundId(other), -1);
  }
}

TEST_F(QVCalibSetEntryTest, CompoundIdsAreRemappedThroughOneMap) {
  CQVIdMap map;
  auto first = NewEntry();
  first->compoundID = 5;
  auto second = NewEntry();
  second->compoundID = 5;
  second->superCompoundID = -3;
  ASSERT_EQ(first->RemapCompoundIds(100, map), 1);
  ASSERT_EQ(second->RemapCompoundIds(100, map), 1);
  EXPECT_EQ(first->compoundID, 105);
  EXPECT_EQ(first->superCompoundID, -1);
  EXPECT_EQ(second->compoundID, 105);
  EXPECT_EQ(second->superCompoundID, -3);
  ASSERT_EQ(map.count, 1u);
  EXPECT_EQ(map[0].newId, 105);
  EXPECT_EQ(map[0].oldId, 5);

  // A super compound also renames its member compounds: the slots with
  // tScatterCorr 2 up to the first unused slot.
  auto super = Busy();  // slots 0 and 2 are member compounds 20 and 22
  super->ScatterCalibInfo[4] = super->ScatterCalibInfo[0];
  ASSERT_EQ(super->RemapCompoundIds(100, map), 1);
  EXPECT_EQ(super->compoundID, 107);
  EXPECT_EQ(super->superCompoundID, 108);
  EXPECT_EQ(super->ScatterCalibInfo[0].tileID, 120);
  EXPECT_EQ(super->ScatterCalibInfo[1].tileID, 21);
  EXPECT_EQ(super->ScatterCalibInfo[2].tileID, 122);
  EXPECT_EQ(super->ScatterCalibInfo[4].tileID, 20);
  // Another entry's member compound 8 is the super compound's old id.
  auto other = Busy();
  other->MethDesc.fExtCalib = kQVExtCalibDisplayCompound;
  ASSERT_EQ(other->RemapCompoundIds(100, map), 1);
  EXPECT_EQ(other->superCompoundID, 108);
  EXPECT_EQ(other->ScatterCalibInfo[0].tileID, 20) << "not a super compound";

  // A collision of new ids moves on to the next free value.
  CQVIdMap shifted;
  auto a = NewEntry();
  a->compoundID = 50;
  a->superCompoundID = 150;
  ASSERT_EQ(a->RemapCompoundIds(-100, shifted), 1);
  EXPECT_EQ(a->compoundID, 50);
  EXPECT_EQ(a->superCompoundID, 51);

  // A large id with a large offset stays in 1 ... INT32_MAX.
  auto large = NewEntry();
  large->compoundID = std::numeric_limits<int32_t>::max();
  large->superCompoundID = std::numeric_limits<int32_t>::max() - 1;
  CQVIdMap wide;
  ASSERT_EQ(large->RemapCompoundIds(std::numeric_limits<int32_t>::max(), wide), 1);
  for (const int32_t id : {large->compoundID, large->superCompoundID}) {
    EXPECT_GE(id, 1);
    EXPECT_LE(id, std::numeric_limits<int32_t>::max());
  }
  EXPECT_NE(large->compoundID, large->superCompoundID);

  // Offset 0 fails at the first id to remap; what came before stays.
  auto zero = Busy();
  zero->compoundID = -1;
  CQVIdMap none;
  EXPECT_EQ(zero->RemapCompoundIds(0, none), 0);
  EXPECT_EQ(zero->superCompoundID, 8);
  EXPECT_EQ(zero->ScatterCalibInfo[0].tileID, 20);
  auto negative = NewEntry();
  EXPECT_EQ(negative->RemapCompoundIds(0, none), 1) << "no id to remap";

  for (CQVIdMap* m : {&map, &shifted, &wide, &none}) m->Release();
}

TEST_F(QVCalibSetEntryTest, ViewSizes) {
  const struct {
    const char* what;
    uint32_t camType;
    int32_t camW, camH;
    int32_t tCorrGeom;
    int32_t viewDimMax;
    float aspect;
    int result;
    int32_t width, height;
  } cases[] = {
      {"wide aspect", kQVImgRgb555, 640, 480, 2, 4096, 1.6f, 1, 4096, 2560},
      {"tall aspect", kQVImgRgb555, 640, 480, 2, 4096, 0.5f, 1, 2048, 4096},
      {"no aspect", kQVImgRgb555, 640, 480, 2, 4096, 0.0f, 1, 4096, 4096},
      {"aspect 1e-7", kQVImgRgb555, 640, 480, 2, 4096, 1e-7f, 1, 4096, 4096},
      {"aspect that is no number", kQVImgRgb555, 640, 480, 2, 4096, std::nanf(""), 1, 4096, 4096},
      {"a smaller viewDimMax", kQVImgRgb555, 640, 480, 2, 2048, 1.6f, 1, 2048, 1280},
      {"below the floor", kQVImgRgb555, 640, 480, 2, 100, 0.5f, 1, 1024, 2048},
      {"an infinite aspect", kQVImgRgb555, 640, 480, 2, 4096, std::numeric_limits<float>::infinity(), 0, 4096,
       0},
      {"camera bitmap of type 0", kQVImgBGR, 640, 480, 2, 4096, 1.6f, 1, 640, 480},
      {"camera bitmap of type 8", kQVImgFloatGray, 64, 48, 2, 4096, 1.6f, 1, 64, 48},
      {"camera bitmap of type 42", kQVImgI16Gray, 64, 48, 2, 4096, 1.6f, 1, 64, 48},
      {"camera bitmap of type 50", kQVImgFloatRG, 64, 48, 2, 4096, 1.6f, 1, 64, 48},
      {"camera bitmap of type 34", kQVImgVCPoint, 64, 48, 2, 4096, 1.6f, 1, 4096, 2560},
      {"camera bitmap without height", kQVImgBGR, 640, 0, 2, 4096, 1.6f, 1, 4096, 2560},
      {"single display", kQVImgRgb555, 640, 480, 0, 4096, 1.6f, 1, 1280, 800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = NewEntry();
    e->CamBMPDef.tImage = c.camType;
    e->CamBMPDef.Width = c.camW;
    e->CamBMPDef.Height = c.camH;
    e->MethDesc.tCorrGeom = c.tCorrGeom;
    e->PrjInfo.rDimW = 1280;
    e->PrjInfo.rDimH = 800;
    QVSetViewDimMax(c.viewDimMax);
    int32_t width = -1, height = -1;
    EXPECT_EQ(e->GetViewSize(&width, &height, c.aspect), c.result);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
  QVSetViewDimMax(kQVViewDimMaxDefault);

  // A single display without a size has no view size.
  auto e = NewEntry();
  int32_t width = -1, height = -1;
  EXPECT_EQ(e->GetViewSize(&width, &height, 1.0f), 0);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(e->GetViewSize(nullptr, &height, 1.0f), 0);
  EXPECT_EQ(e->GetViewSize(&width, nullptr, 1.0f), 0);
}

template <typename T>
T At(const std::vector<uint8_t>& bytes, size_t offset) {
  T v;
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

std::vector<uint8_t> Packed(const SQVCalibSetEntry& e, size_t extra = 0) {
  std::vector<uint8_t> bytes(kQVCalibSetEntryBinarySize + extra, 0xEE);
  CQVByteWriter writer(bytes.data(), bytes.size());
  EXPECT_EQ(e.Pack(writer), 1);
  EXPECT_EQ(writer.Remaining(), extra);
  return bytes;
}

TEST_F(QVCalibSetEntryTest, RawLayout) {
  auto e = Busy();
  // Whatever the gaps of the embedded records hold, the raw form has zeros.
  e->PrjInfo.reserved = -1;
  e->MethDesc.reserved[1] = 0x7F;
  e->ScatterCalibInfo[1].reserved0 = 0x55;
  const std::vector<uint8_t> bytes = Packed(*e, 4);

  EXPECT_EQ(At<uint64_t>(bytes, 0), 0x0102'0304'0506'0708ull);
  EXPECT_EQ(At<int64_t>(bytes, 8), -42);
  EXPECT_EQ(At<uint16_t>(bytes, 16), 2023);
  EXPECT_EQ(At<uint16_t>(bytes, 16 + 4), 2);
  EXPECT_EQ(At<uint16_t>(bytes, 16 + 14), 123);
  EXPECT_EQ(At<char16_t>(bytes, 32 + 8), u'G');
  EXPECT_EQ(At<int32_t>(bytes, 32 + 1332), 3);
  EXPECT_EQ(At<int32_t>(bytes, 32 + 1452), 0);
  EXPECT_EQ(At<int32_t>(bytes, 1488 + 1332), 9);
  EXPECT_EQ(At<int32_t>(bytes, 2944), 1920);
  EXPECT_EQ(At<int32_t>(bytes, 2944 + 32), static_cast<int32_t>(kQVImgFloatBGR));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 3072 + 48)), "cam");
  EXPECT_EQ(At<int64_t>(bytes, 3072 + 120), 400'000);
  EXPECT_EQ(At<int32_t>(bytes, 3200 + 4), 32);
  EXPECT_EQ(At<int32_t>(bytes, 3328), kQVCorrGeomAnySurfaceLOD);
  EXPECT_EQ(At<int32_t>(bytes, 3328 + 24), e->MethDesc.fExtCalib);
  EXPECT_EQ(At<uint8_t>(bytes, 3328 + 50), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 3328 + 236)), "Beobachter");
  EXPECT_EQ(At<int32_t>(bytes, 3656), 1);
  EXPECT_EQ(At<float>(bytes, 3656 + 8 + 16 + 8), 1.25f);
  EXPECT_EQ(At<int32_t>(bytes, 3796), 1);
  EXPECT_EQ(At<float>(bytes, 3796 + 16), 1.0f);
  for (int i = 0; i < 3; ++i) {
    const size_t slot = 3816 + static_cast<size_t>(i) * 3144;
    EXPECT_EQ(At<int32_t>(bytes, slot), 1);
    EXPECT_EQ(At<int32_t>(bytes, slot + 4), 0);
    EXPECT_EQ(At<uint64_t>(bytes, slot + 8), 1000u + static_cast<uint64_t>(i));
    EXPECT_EQ(At<int32_t>(bytes, slot + 3120), 20 + i);
  }
  EXPECT_EQ(At<int32_t>(bytes, 3816 + 3 * 3144), 0);
  EXPECT_EQ(At<int32_t>(bytes, 406'248), 0x31);
  EXPECT_EQ(At<int32_t>(bytes, 406'252), 6);
  EXPECT_EQ(At<int32_t>(bytes, 406'256), 7);
  EXPECT_EQ(At<int32_t>(bytes, 406'260), 8);
  EXPECT_EQ(At<char16_t>(bytes, 406'264), u'S');
  EXPECT_EQ(At<char16_t>(bytes, 406'264 + 10), u'\u00DC');
  EXPECT_EQ(At<int32_t>(bytes, 406'784), 5);
  EXPECT_EQ(At<int32_t>(bytes, 406'788), 123'456);
  EXPECT_EQ(bytes[406'792], 0xEE);

  // Back, with the gaps zero.
  auto back = NewEntry();
  CQVByteReader reader(bytes.data(), bytes.size());
  ASSERT_EQ(back->Unpack(reader), 1);
  EXPECT_EQ(reader.Remaining(), 4u);
  auto expected = Busy();
  EXPECT_TRUE(SameBytes(*back, *expected));
}

TEST_F(QVCalibSetEntryTest, RawFormRefusesWhatCannotBeTrusted) {
  auto e = Busy();
  std::fill(std::begin(e->strSrcW), std::end(e->strSrcW), u'x');
  std::vector<uint8_t> bytes = Packed(*e);
  // A camera bitmap format whose stride its size and type do not derive,
  // and the same in slot 1.
  const int32_t badStride = 7;
  std::memcpy(bytes.data() + 3072 + 20, &badStride, 4);
  std::memcpy(bytes.data() + 3816 + 3144 + 2992 + 20, &badStride, 4);

  auto back = NewEntry();
  CQVByteReader reader(bytes.data(), bytes.size());
  ASSERT_EQ(back->Unpack(reader), 1);
  SQVImgFormat none;
  none.SetZeroState();
  EXPECT_TRUE(SameBytes(back->CamBMPDef, none));
  EXPECT_TRUE(SameBytes(back->ScatterCalibInfo[1].calibBMPDef, none));
  EXPECT_TRUE(SameBytes(back->PrjBMPDef, e->PrjBMPDef));
  EXPECT_EQ(back->ScatterCalibInfo[1].tileID, 21);
  EXPECT_EQ(back->compoundID, 7);
  // A text without its terminator ends at its last unit.
  EXPECT_EQ(TextOf(back->strSrcW).size(), 259u);

  // Too short: nothing read, the cursor stays.
  auto untouched = Busy();
  CQVByteReader shortReader(bytes.data(), bytes.size() - 1);
  EXPECT_EQ(untouched->Unpack(shortReader), -1);
  EXPECT_EQ(shortReader.Remaining(), bytes.size() - 1);
  EXPECT_TRUE(SameBytes(*untouched, *Busy()));
  std::vector<uint8_t> room(kQVCalibSetEntryBinarySize - 1);
  CQVByteWriter shortWriter(room.data(), room.size());
  EXPECT_EQ(e->Pack(shortWriter), -1);
  EXPECT_EQ(shortWriter.Remaining(), room.size());
  CQVByteWriter noWriter;
  CQVByteReader noReader;
  EXPECT_EQ(e->Pack(noWriter), 0);
  EXPECT_EQ(e->Unpack(noReader), 0);
}

TEST_F(QVCalibSetEntryTest, ResetEntryMatchesTheGoldenImage) {
  auto e = Busy();
  ASSERT_EQ(InitCalibSetEntry(e.get()), e.get());
  EXPECT_EQ(InitCalibSetEntry(nullptr), nullptr);
  EXPECT_TRUE(SameBytes(*e, *NewEntry()));
  const std::vector<uint8_t> bytes = Packed(*e);
  EXPECT_EQ(std::memcmp(bytes.data(), e.get(), bytes.size()), 0);
  EXPECT_TRUE(platform::testsupport::MatchesGolden(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
      platform::testsupport::SourcePath("core/records/params/tests/data/calibset-entry-reset.bin")));
}

// Numbers go through the document in the C form whatever the process
// locale says.
TEST_F(QVCalibSetEntryTest, CommaLocale) {
  NV_REQUIRE_COMMA_LOCALE();
  const auto entry = Busy();
  entry->MethDesc.defCntRatio = 1.6f;
  Document plain;
  Node reference = plain.AppendElement("CalibSet");
  ASSERT_EQ(entry->WriteXml(reference, 3), 1);

  platform::text::tests::ScopedCommaProcessLocale comma;
  ASSERT_TRUE(comma.active());
  Document doc;
  Node e = doc.AppendElement("CalibSet");
  ASSERT_EQ(entry->WriteXml(e, 3), 1);
  EXPECT_EQ(e.Xml(), reference.Xml());
  auto back = NewEntry();
  ASSERT_EQ(back->ReadXml(reference, kVersion5), 1);
  EXPECT_EQ(back->MethDesc.defCntRatio, 1.6f);
  EXPECT_EQ(back->MethDesc.brightDlt, 0.375f);
  EXPECT_EQ(back->EdgeBlend.vStdParam[1][2], 1.25f);
  EXPECT_TRUE(SameTime(back->tmCreated, kCreated));
}

}  // namespace
