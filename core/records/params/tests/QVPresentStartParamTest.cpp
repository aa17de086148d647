// Presentation start parameters: the XML element the setup file stores and
// the flat binary form that travels between agents and cores.

#include "core/records/params/QVPresentStartParam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/Utf.h"
#include "platform/xml/Document.h"

namespace {

using platform::xml::Document;
using platform::xml::Node;

// A record whose plain part (opaque bytes included) and entries carry a
// pattern derived from seed, with entries entries and an optional playlist.
SQVPresentStartParam* Record(int32_t bUsed, uint8_t seed, uint32_t entries, const char* playlist = nullptr) {
  auto* p = new SQVPresentStartParam;
  auto* bytes = reinterpret_cast<uint8_t*>(&p->Plain());
  for (size_t i = 0; i < kQVPresentStartPlainBytes; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  p->bUsed = bUsed;
  p->uidPipe = seed;
  EXPECT_EQ(p->resources.SetCount(entries), 1);
  for (uint32_t e = 0; e < entries; ++e) {
    auto* b = reinterpret_cast<uint8_t*>(&p->resources.buffer[e]);
    for (size_t i = 0; i < kQVPresentResourceBytes; ++i) b[i] = static_cast<uint8_t>(seed * 3 + e + i);
  }
  if (playlist != nullptr) p->Playlist = platform::text::Utf8ToUtf16(playlist);
  return p;
}

void Add(SQVPresentStartParamList& list, SQVPresentStartParam* p) { list.list.PushBack(p); }

template <typename C, size_t N>
void EndText(C (&field)[N]) {
  field[N - 1] = 0;
}

// The record as a reader of bytes from elsewhere leaves it: every text ends
// inside its field.
void EndTexts(SQVPresentStartParam& p) {
  EndText(p.Common_Desc);
  EndText(p.strDirectSrcName);
  EndText(p.strDirectSrcFile);
  for (SQVPresentResourceParam& r : p.resources) {
    EndText(r.uidStr);
    EndText(r.desc);
  }
}

void EndTexts(SQVPresentStartParamList& list) {
  for (SQVPresentStartParam* p = list.list.first; p != nullptr; p = p->next) EndTexts(*p);
}

std::vector<uint8_t> Write(SQVPresentStartParamList& list, int expected = 1) {
  std::vector<uint8_t> bytes(list.BinarySize());
  CQVByteWriter w(bytes.data(), bytes.size());
  EXPECT_EQ(list.WriteBinary(w), expected);
  if (expected == 1) {
    EXPECT_EQ(w.Remaining(), 0u);
  }
  return bytes;
}

void ExpectSameRecord(const SQVPresentStartParam& a, const SQVPresentStartParam& b) {
  EXPECT_EQ(std::memcmp(&a.Plain(), &b.Plain(), kQVPresentStartPlainBytes), 0);
  ASSERT_EQ(a.resources.count, b.resources.count);
  if (a.resources.count != 0) {
    EXPECT_EQ(std::memcmp(a.resources.buffer, b.resources.buffer, kQVPresentResourceBytes * a.resources.count), 0);
  }
}

TEST(QVPresentStartParamTest, InitGivesTheDefaults) {
  SQVPresentStartParam p;
  EXPECT_EQ(p.bUsed, 0);
  EXPECT_EQ(p.uidPipe, -1);
  int32_t w312 = 0;
  int32_t w388 = 0;
  std::memcpy(&w312, reinterpret_cast<const uint8_t*>(&p.Plain()) + 312, 4);
  std::memcpy(&w388, reinterpret_cast<const uint8_t*>(&p.Plain()) + 388, 4);
  EXPECT_EQ(w312, 5);
  EXPECT_EQ(w388, -1);
  EXPECT_EQ(p.qTailBytes, 0u);
  EXPECT_EQ(p.resources.count, 0u);
  EXPECT_EQ(p.resources.elementSize, kQVPresentResourceBytes);
  EXPECT_TRUE(p.Playlist.empty());
}

// ---------------------------------------------------------------------------
// Binary form

TEST(QVPresentStartParamTest, BinaryFormHoldsTheUsedRecordsAndReadsBackEqual) {
  SQVPresentStartParamList list;
  Add(list, Record(1, 10, 2, "a playlist"));
  Add(list, Record(0, 20, 1));
  Add(list, Record(3, 30, 0));
  EXPECT_EQ(list.BinarySize(), 4u + (668 + 2 * 1056) + 668);
  const std::vector<uint8_t> bytes = Write(list);

  // qTailBytes of the used records is set in the list and in the form.
  EXPECT_EQ(list.list.first->qTailBytes, 4u + 2 * 1056);
  EXPECT_EQ(list.list.last->qTailBytes, 4u);
  uint32_t count = 0;
  std::memcpy(&count, bytes.data(), 4);
  EXPECT_EQ(count, 2u);
  uint32_t tail = 0;
  std::memcpy(&tail, bytes.data() + 4 + 656, 4);
  EXPECT_EQ(tail, 4u + 2 * 1056);
  uint32_t entries = 0;
  std::memcpy(&entries, bytes.data() + 4 + 664, 4);
  EXPECT_EQ(entries, 2u);

  SQVPresentStartParamList back;
  back.qReserved = 77;
  Add(back, Record(1, 99, 1));
  CQVByteReader r(bytes.data(), bytes.size());
  ASSERT_EQ(back.ReadBinary(r), 1);
  EXPECT_EQ(r.Remaining(), 0u);
  EXPECT_EQ(back.qReserved, 0u);
  ASSERT_EQ(back.list.Count(), 2);
  // The pattern's texts run to the ends of their fields; the reader gives
  // each its end mark and keeps every other byte.
  EndTexts(list);
  ExpectSameRecord(*back.list.first, *list.list.first);
  ExpectSameRecord(*back.list.last, *list.list.last);
  EXPECT_TRUE(back.list.first->Playlist.empty());
  // The entry array grew to its count plus the margin.
  EXPECT_EQ(back.list.first->resources.capacity, 2u + 5);
  EXPECT_EQ(Write(back), Write(list));
}

TEST(QVPresentStartParamTest, ListsWithoutUsedRecordsAreTheCountZero) {
  SQVPresentStartParamList empty;
  EXPECT_EQ(Write(empty), std::vector<uint8_t>(4, 0));
  SQVPresentStartParamList unused;
  Add(unused, Record(0, 1, 3));
  Add(unused, Record(0, 2, 0));
  EXPECT_EQ(Write(unused), std::vector<uint8_t>(4, 0));

  SQVPresentStartParamList back;
  Add(back, Record(1, 5, 0));
  const std::vector<uint8_t> zero(4, 0);
  CQVByteReader r(zero.data(), zero.size());
  EXPECT_EQ(back.ReadBinary(r), 1);
  EXPECT_TRUE(back.list.IsEmpty());
}

TEST(QVPresentStartParamTest, WriteIntoARangeTooShortStopsBehindTheLastBlockThatFitted) {
  SQVPresentStartParamList list;
  Add(list, Record(1, 1, 1));
  Add(list, Record(1, 2, 2));
  const uint64_t size = list.BinarySize();
  struct Case {
    uint64_t range;
    uint64_t written;  // where the cursor stands afterwards
  };
  const Case cases[] = {
      {size - 1, 4 + 668 + 1056 + 668},  // the last entry does not fit
      {4 + 668 + 1056 + 667, 4 + 668 + 1056 + 664},  // the second entry count does not fit
      {4 + 600, 4},                                  // the first block does not fit
      {3, 0},                                        // not even the count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    std::vector<uint8_t> bytes(c.range);
    CQVByteWriter w(bytes.data(), bytes.size());
    EXPECT_EQ(list.WriteBinary(w), -1);
    EXPECT_EQ(static_cast<uint64_t>(w.Cursor() - bytes.data()), c.written);
  }
}

TEST(QVPresentStartParamTest, UnusableCursorsAreRefusedWithoutEffect) {
  SQVPresentStartParamList list;
  Add(list, Record(1, 1, 0));
  uint8_t byte = 0;
  CQVByteWriter none;
  EXPECT_EQ(list.WriteBinary(none), 0);
  CQVByteWriter atEnd(&byte, &byte);
  EXPECT_EQ(list.WriteBinary(atEnd), 0);
  CQVByteReader noData;
  EXPECT_EQ(list.ReadBinary(noData), 0);
  CQVByteReader readAtEnd(&byte, &byte);
  EXPECT_EQ(list.ReadBinary(readAtEnd), 0);
  EXPECT_EQ(list.list.Count(), 1);
}

TEST(QVPresentStartParamTest, DataEndingInsideARecordKeepsTheRecordsBefore) {
  SQVPresentStartParamList list;
  Add(list, Record(1, 1, 1));
  Add(list, Record(1, 2, 2));
  const std::vector<uint8_t> bytes = Write(list);
  const uint64_t second = 4 + 668 + 1056;
  // Inside the second block, inside its entry count, inside its entries.
  for (uint64_t cut : {second + 10, second + 666, second + 668 + 1056 + 1}) {
    SCOPED_TRACE(cut);
    SQVPresentStartParamList back;
    CQVByteReader r(bytes.data(), cut);
    EXPECT_EQ(back.ReadBinary(r), -1);
    ASSERT_EQ(back.list.Count(), 1);
    SQVPresentStartParam& first = *list.list.first;
    EndTexts(first);
    ExpectSameRecord(*back.list.first, first);
  }
}

// Texts that fill their fields without an end mark, as a forged or foreign
// buffer may hold them, end inside their fields once read; the characters
// before the last stay.
TEST(QVPresentStartParamTest, ReadBinaryEndsUnterminatedTextsInsideTheirFields) {
  SQVPresentStartParamList list;
  auto* p = new SQVPresentStartParam;
  p->bUsed = 1;
  std::fill(std::begin(p->Common_Desc), std::end(p->Common_Desc), u'C');
  std::fill(std::begin(p->strDirectSrcName), std::end(p->strDirectSrcName), 'N');
  std::fill(std::begin(p->strDirectSrcFile), std::end(p->strDirectSrcFile), 'F');
  SQVPresentResourceParam* e = p->resources.Append();
  ASSERT_NE(e, nullptr);
  *e = SQVPresentResourceParam{};
  std::fill(std::begin(e->uidStr), std::end(e->uidStr), u'U');
  std::fill(std::begin(e->desc), std::end(e->desc), u'D');
  Add(list, p);
  const std::vector<uint8_t> bytes = Write(list);

  SQVPresentStartParamList back;
  CQVByteReader r(bytes.data(), bytes.size());
  ASSERT_EQ(back.ReadBinary(r), 1);
  ASSERT_EQ(back.list.Count(), 1);
  const SQVPresentStartParam& b = *back.list.first;
  ASSERT_EQ(b.resources.count, 1u);
  const SQVPresentResourceParam& be = b.resources.buffer[0];
  struct Case {
    const char* name;
    std::u16string_view text;
    size_t field;
    char16_t fill;
  };
  const Case wide[] = {
      {"Common_Desc", b.Common_Desc, std::size(b.Common_Desc), u'C'},
      {"uidStr", be.uidStr, std::size(be.uidStr), u'U'},
      {"desc", be.desc, std::size(be.desc), u'D'},
  };
  for (const Case& c : wide) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.text, std::u16string(c.field - 1, c.fill));
  }
  EXPECT_EQ(std::string_view(b.strDirectSrcName), std::string(std::size(b.strDirectSrcName) - 1, 'N'));
  EXPECT_EQ(std::string_view(b.strDirectSrcFile), std::string(std::size(b.strDirectSrcFile) - 1, 'F'));
}

// Counts from another core are not trusted: nothing is grown for data that
// is not there (run under ASan, a growth by the forged count would be seen).
TEST(QVPresentStartParamTest, ForgedCountsFailWithoutGrowingAnything) {
  struct Case {
    const char* name;
    uint32_t records;
    uint32_t entries;
  };
  const Case cases[] = {
      {"100000 entries", 1, 100000},
      {"entries near the 32-bit limit", 1, 0xFFFFFFFFu},
      {"records beyond the data", 0xFFFFFFFFu, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> block(2000, 0);
    std::memcpy(block.data(), &c.records, 4);
    std::memcpy(block.data() + 4 + 664, &c.entries, 4);
    SQVPresentStartParamList back;
    CQVByteReader r(block.data(), block.size());
    EXPECT_EQ(back.ReadBinary(r), -1);
    // Only records whose block and entries were all present are kept: as
    // many empty records as the data holds.
    EXPECT_EQ(back.list.Count(), c.entries == 0 ? (2000 - 4) / 668 : 0);
  }
}

// ---------------------------------------------------------------------------
// XML

std::vector<std::string> AttributeNames(Node element) {
  std::vector<std::string> names;
  for (const auto& a : element.Attributes()) names.push_back(a.name);
  return names;
}

TEST(QVPresentStartParamTest, XmlWritesEveryRecordWithItsAttributesInOrder) {
  SQVPresentStartParamList list;
  SQVPresentStartParam* p = Record(0, 4, 1, "list");
  p->uidPipe = -7;
  p->InDev_tPrefCaptFormat = 3;
  p->tmDelay = std::numeric_limits<uint32_t>::max();
  std::memset(p->Common_Desc, 0, sizeof p->Common_Desc);
  std::memcpy(p->Common_Desc, u"Bühne", 6 * sizeof(char16_t));
  SQVPresentResourceParam& e = p->resources.buffer[0];
  e = SQVPresentResourceParam{};
  e.uid = 12;
  std::memcpy(e.uidStr, u"cam:1", 6 * sizeof(char16_t));
  Add(list, p);
  Add(list, Record(1, 8, 0));

  Document doc;
  Node root = doc.AppendElement("Nuvexa");
  ASSERT_EQ(list.WriteXml(root), 1);
  std::vector<Node> records;
  for (Node n : root.ChildElements()) records.push_back(n);
  ASSERT_EQ(records.size(), 2u);
  for (Node n : records) EXPECT_EQ(n.Name(), "PresentStartParam");
  const std::vector<std::string> expected = {
      "no", "bUsed", "uidPipe", "InDev_bAlwaysUsePreferedFormat", "InDev_tPrefCaptFormat", "InDev_fExtDevState",
      "InOutDev_UseContentCache", "InOutDev_tStereo", "OutDev_bSwapEyes", "OutDev_bFullScreen3D",
      "OutDev_bCompVSync", "Common_Desc", "bStartOutput", "bRestart", "tmDelay", "qResourceParam"};
  EXPECT_EQ(AttributeNames(records[0]), expected);
  EXPECT_EQ(records[0].Attribute("no"), "0");
  EXPECT_EQ(records[1].Attribute("no"), "1");
  EXPECT_EQ(records[0].Attribute("bUsed"), "0");
  EXPECT_EQ(records[0].Attribute("uidPipe"), "-7");
  EXPECT_EQ(records[0].Attribute("InDev_tPrefCaptFormat"), "3");
  EXPECT_EQ(records[0].Attribute("tmDelay"), "4294967295");
  EXPECT_EQ(records[0].AttributeUtf16("Common_Desc"), u"Bühne");
  EXPECT_EQ(records[0].Attribute("qResourceParam"), "1");

  Node entry = records[0].FirstChildElement("ResourceParam");
  ASSERT_FALSE(entry.IsNull());
  const std::vector<std::string> entryNames = {"no",  "bUsed",  "tResource", "tDevice",   "tDevClass",
                                               "iDevClassEnum", "iOrderEnum", "uid", "uidStr", "desc",
                                               "fParamSet", "fParamAvailable"};
  EXPECT_EQ(AttributeNames(entry), entryNames);
  EXPECT_EQ(entry.Attribute("uid"), "12");
  EXPECT_EQ(entry.Attribute("uidStr"), "cam:1");
  EXPECT_EQ(entry.Attribute("desc"), "");

  // The second record: no playlist, no entries.
  EXPECT_TRUE(records[1].FirstChildElement("Playlist").IsNull());
  EXPECT_TRUE(records[1].FirstChildElement("ResourceParam").IsNull());
  EXPECT_EQ(records[1].Attribute("qResourceParam"), "0");
}

TEST(QVPresentStartParamTest, XmlWritesAGroupOnlyWhenSetAndAvailable) {
  struct Case {
    int32_t set;
    int32_t available;
    std::vector<std::string> extra;
  };
  std::vector<std::string> vrgb;
  for (const char* n : {"HorPos", "HorScale", "VertPos", "CaptWidth", "CaptHeight", "Brightness", "Contrast",
                        "BlackLevel", "Phase", "RedGain", "GreenGain", "BlueGain", "RedOffset", "GreenOffset",
                        "BlueOffset", "Saturation", "Hue", "VideoStandard", "Equalisation", "CropTop", "CropLeft",
                        "CropWidth", "CropHeight", "OutputWidth", "OutputHeight", "iChannel"}) {
    vrgb.push_back(std::string("VRGB_") + n);
  }
  const std::vector<std::string> crop = {"cropLeft", "cropTop", "cropRight", "cropBottom"};
  const std::vector<std::string> dims = {"dimMaxX", "dimMaxY", "bAllowUpscaling"};
  const std::vector<std::string> cache = {"qCntCacheFramesMin", "fCntCacheFrameDelayGet"};
  auto join = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const Case cases[] = {
      {0x04, 0x00, {}},
      {0x00, 0x3F, {}},
      {0x04, 0x04, vrgb},
      {0x01, 0x01, crop},
      {0x10, 0x11, dims},
      {0x02, 0x02, {"fPartialParamSel"}},
      {0x20, 0x20, cache},
      // Every group, in the writer's order.
      {0x37, 0x37, join({crop, dims, {"fPartialParamSel"}, vrgb, cache})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.set << "/" << c.available);
    SQVPresentStartParamList list;
    SQVPresentStartParam* p = Record(1, 1, 1);
    SQVPresentResourceParam& e = p->resources.buffer[0];
    e = SQVPresentResourceParam{};
    e.fParamSet = c.set;
    e.fParamAvailable = c.available;
    Add(list, p);
    Document doc;
    Node root = doc.AppendElement("Nuvexa");
    ASSERT_EQ(list.WriteXml(root), 1);
    std::vector<std::string> names = AttributeNames(root.SelectSingleNode("PresentStartParam/ResourceParam"));
    ASSERT_GE(names.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(names.begin() + 12, names.end()), c.extra);
  }
}

TEST(QVPresentStartParamTest, XmlWritesEntryValuesInTheirTextForms) {
  SQVPresentStartParamList list;
  SQVPresentStartParam* p = Record(1, 1, 1);
  SQVPresentResourceParam& e = p->resources.buffer[0];
  e = SQVPresentResourceParam{};
  e.fParamSet = e.fParamAvailable = 0x37;
  e.cropLeft = std::numeric_limits<uint32_t>::max();
  e.dimMaxX = std::numeric_limits<uint32_t>::max();
  e.VRGB_HorPos = -5;
  e.slotVRGB_HorPos = 99;  // not written
  e.VRGB_VideoStandard = std::numeric_limits<uint32_t>::max();
  e.qCntCacheFramesMin = 4;
  e.fCntCacheFrameDelayGet = 0.1f;
  Add(list, p);
  Document doc;
  Node root = doc.AppendElement("Nuvexa");
  ASSERT_EQ(list.WriteXml(root), 1);
  Node entry = root.SelectSingleNode("PresentStartParam/ResourceParam");
  EXPECT_EQ(entry.Attribute("cropLeft"), "4294967295");
  EXPECT_EQ(entry.Attribute("dimMaxX"), "4294967295");
  EXPECT_EQ(entry.Attribute("VRGB_HorPos"), "-5");
  EXPECT_EQ(entry.Attribute("VRGB_VideoStandard"), "4294967295");
  EXPECT_EQ(entry.Attribute("qCntCacheFramesMin"), "4");
  EXPECT_EQ(entry.AttributeFloat("fCntCacheFrameDelayGet"), 0.1f);
}

TEST(QVPresentStartParamTest, PlaylistWithASectionEndReadsBackEqual) {
  const char* playlists[] = {"plain", "a]]>b", "]]>", "x]]>]]>y]]"};
  for (const char* text : playlists) {
    SCOPED_TRACE(text);
    SQVPresentStartParamList list;
    Add(list, Record(1, 1, 0, text));
    Document doc;
    Node root = doc.AppendElement("Nuvexa");
    ASSERT_EQ(list.WriteXml(root), 1);
    Document back;
    ASSERT_TRUE(back.LoadXml(doc.Xml()).Ok()) << doc.Xml();
    Node playlist = back.SelectSingleNode("/Nuvexa/PresentStartParam/Playlist");
    ASSERT_FALSE(playlist.IsNull());
    EXPECT_EQ(playlist.Text(), text);
  }
}

TEST(QVPresentStartParamTest, XmlRefusesANullElementAndWritesNothingForAnEmptyList) {
  SQVPresentStartParamList list;
  EXPECT_EQ(list.WriteXml(Node()), 0);
  Document doc;
  Node root = doc.AppendElement("Nuvexa");
  EXPECT_EQ(list.WriteXml(root), 1);
  EXPECT_TRUE(root.FirstChild().IsNull());
  Add(list, Record(1, 1, 0));
  EXPECT_EQ(list.WriteXml(Node()), 0);
  // A float without a text (NaN) is a failure, not a silently missing value.
  SQVPresentStartParam* p = Record(1, 2, 1);
  p->resources.buffer[0] = SQVPresentResourceParam{};
  p->resources.buffer[0].fParamSet = p->resources.buffer[0].fParamAvailable = kQVResParamContentCache;
  p->resources.buffer[0].fCntCacheFrameDelayGet = std::numeric_limits<float>::quiet_NaN();
  Add(list, p);
  EXPECT_EQ(list.WriteXml(root), -1);
}

}  // namespace
