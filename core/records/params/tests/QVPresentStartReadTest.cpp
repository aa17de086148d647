// Reading presentation start parameters back: the PresentStartParam elements
// of the setup file (as the writer makes them, by hand, and hostile ones),
// and the binary setup file's form from a real file.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/records/params/QVPresentStartParam.h"
#include "core/records/params/tests/QVPresentStartTestSupport.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/text/FixedText.h"
#include "platform/xml/Document.h"

namespace {

using platform::xml::Document;
using platform::xml::Node;
using qv_pstart_test::ExpectSameRecord;
using qv_pstart_test::SampleRecord;

// Reads the document's text back as the setup-file reader would: parsed anew.
int ReadBack(SQVPresentStartParamList& list, const Document& written, const SQVXmlBinaryBlockMap& map = {}) {
  Document doc;
  EXPECT_TRUE(doc.LoadXml(written.Xml()).Ok());
  return list.ReadXml(doc, map, nullptr);
}

// A document with the setup file's frame and one PresentStartParam element
// of the given attributes; returns the element.
Node RecordElement(Document& doc, std::initializer_list<std::pair<const char*, const char*>> attributes,
                   const char* root = "qelvar", const char* child = "nuvexa") {
  Node e = doc.AppendElement(root).AppendElement(child).AppendElement("PresentStartParam");
  for (const auto& [name, value] : attributes) e.SetAttribute(name, value);
  return e;
}

Node AddEntry(Node record, std::initializer_list<std::pair<const char*, const char*>> attributes) {
  Node e = record.AppendElement("ResourceParam");
  for (const auto& [name, value] : attributes) e.SetAttribute(name, value);
  return e;
}

// ---------------------------------------------------------------------------
// XML

TEST(QVPresentStartReadTest, RecordsWrittenByTheWriterReadBackEqual) {
  SQVPresentStartParamList list;
  list.list.PushBack(SampleRecord(1));
  // No playlist: written without a Playlist child, read back without one.
  list.list.PushBack(SampleRecord(2, u""));
  list.list.PushBack(new SQVPresentStartParam);

  Document doc;
  Node nuvexa = doc.AppendElement("qelvar").AppendElement("nuvexa");
  ASSERT_EQ(list.WriteXml(nuvexa), 1);
  std::vector<Node> written = doc.AsNode().SelectNodes("/qelvar/nuvexa/PresentStartParam");
  ASSERT_EQ(written.size(), 3u);
  EXPECT_TRUE(written[1].FirstChildElement("Playlist").IsNull());

  SQVPresentStartParamList back;
  back.qReserved = 9;
  back.list.PushBack(SampleRecord(7));
  ASSERT_EQ(ReadBack(back, doc), 1);
  EXPECT_EQ(back.qReserved, 0u);
  ASSERT_EQ(back.list.Count(), 3);
  const SQVPresentStartParam* a = list.list.first;
  for (const SQVPresentStartParam* b = back.list.first; b != nullptr; b = b->next, a = a->next) {
    ExpectSameRecord(*a, *b);
  }
  EXPECT_TRUE(back.list.first->next->Playlist.empty());
}

TEST(QVPresentStartReadTest, TheRootIsFoundInEitherCase) {
  struct Case {
    const char* root;
    const char* child;
    int32_t records;
  };
  const Case cases[] = {{"qelvar", "nuvexa", 1}, {"Qelvar", "Nuvexa", 1}, {"QELVAR", "nuvexa", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    Document doc;
    RecordElement(doc, {{"uidPipe", "42"}}, c.root, c.child);
    SQVPresentStartParamList list;
    EXPECT_EQ(list.ReadXml(doc, {}, nullptr), 1);
    ASSERT_EQ(list.list.Count(), c.records);
    if (c.records != 0) {
      EXPECT_EQ(list.list.first->uidPipe, 42);
    }
  }
}

TEST(QVPresentStartReadTest, AttributesThatDoNotConvertKeepTheDefaultsAndLongTextsStayEmpty) {
  Document doc;
  const std::string longDesc(128, 'x');
  const std::string longUid(260, 'u');
  Node e = RecordElement(doc, {{"bUsed", "yes"},
                               {"uidPipe", ""},
                               {"InOutDev_tStereo", "3"},
                               {"tmDelay", "-1"},
                               {"Common_Desc", longDesc.c_str()},
                               {"qResourceParam", "2"}});
  AddEntry(e, {{"tResource", "one"}, {"uidStr", longUid.c_str()}, {"desc", std::string(127, 'd').c_str()}});
  AddEntry(e, {{"uid", "12"}, {"uidStr", std::string(259, 'u').c_str()}, {"desc", longDesc.c_str()}});
  SQVPresentStartParamList list;
  ASSERT_EQ(list.ReadXml(doc, {}, nullptr), 1);
  const SQVPresentStartParam& p = *list.list.first;
  EXPECT_EQ(p.bUsed, 0);
  EXPECT_EQ(p.uidPipe, -1);
  EXPECT_EQ(p.InOutDev_tStereo, 3);
  EXPECT_EQ(p.tmDelay, 0u);
  EXPECT_EQ(p.Common_Desc[0], u'\0');
  // The direct-source fields are not in the element: defaults.
  EXPECT_EQ(p.tDirectSrc, 5);
  EXPECT_EQ(p.iDirectSrc, -1);
  ASSERT_EQ(p.resources.count, 2u);
  const SQVPresentResourceParam& r0 = p.resources.buffer[0];
  EXPECT_EQ(r0.tResource, kQVResourceNone);
  EXPECT_EQ(r0.tDevice, 5);
  EXPECT_EQ(r0.uid, -1);
  EXPECT_EQ(r0.iDevClassEnum, -1);
  EXPECT_EQ(r0.uidStr[0], u'\0');
  EXPECT_EQ(platform::text::TextOf(r0.desc).size(), 127u);
  const SQVPresentResourceParam& r1 = p.resources.buffer[1];
  EXPECT_EQ(r1.uid, 12);
  EXPECT_EQ(platform::text::TextOf(r1.uidStr).size(), 259u);
  EXPECT_EQ(r1.desc[0], u'\0');
}

TEST(QVPresentStartReadTest, OnlyGroupsSetAndOfferedAreReadAndCaptureValuesMarkTwentyOneFlags) {
  Document doc;
  Node e = RecordElement(doc, {{"qResourceParam", "1"}});
  AddEntry(e, {{"fParamSet", "5"},
               {"fParamAvailable", "4"},
               {"cropLeft", "11"},
               {"dimMaxX", "640"},
               {"VRGB_HorPos", "-3"},
               {"VRGB_HorScale", "4000000000"},
               {"VRGB_Hue", "9"},
               {"VRGB_iChannel", "2"},
               {"qCntCacheFramesMin", "9"},
               {"fCntCacheFrameDelayGet", "1.5"}});
  SQVPresentStartParamList list;
  ASSERT_EQ(list.ReadXml(doc, {}, nullptr), 1);
  ASSERT_EQ(list.list.first->resources.count, 1u);
  const SQVPresentResourceParam& r = list.list.first->resources.buffer[0];
  EXPECT_EQ(r.fParamSet, 5);
  EXPECT_EQ(r.cropLeft, 0u);
  EXPECT_EQ(r.dimMaxX, 0u);
  EXPECT_EQ(r.qCntCacheFramesMin, 0u);
  EXPECT_EQ(r.VRGB_HorPos, -3);
  EXPECT_EQ(r.VRGB_HorScale, 4000000000u);
  EXPECT_EQ(r.VRGB_Hue, 9);
  EXPECT_EQ(r.VRGB_iChannel, 2);
  int marked = 0;
#define QV_COUNT(name, T) marked += r.slotVRGB_##name;
  QV_VISION_RGB_LIST(QV_COUNT)
#undef QV_COUNT
  EXPECT_EQ(marked, 21);
  EXPECT_EQ(r.slotVRGB_Saturation + r.slotVRGB_Hue + r.slotVRGB_VideoStandard + r.slotVRGB_Equalisation, 0u);
}

TEST(QVPresentStartReadTest, ContentCacheValuesAreBoundedAndAMissingOneDropsTheGroup) {
  struct Case {
    const char* name;
    const char* framesMin;  // null: attribute missing
    const char* delay;
    uint32_t framesRead;
    float delayRead;
    int32_t set;
  };
  const Case cases[] = {
      {"as given", "4", "0.5", 4, 0.5f, 0x21},
      {"one frame", "1", "0.5", 2, 0.5f, 0x21},
      {"negative delay", "3", "-2.5", 3, 0.0f, 0x21},
      {"delay not a number", "3", "nan", 3, 0.0f, 0x01},
      {"delay missing", "1", nullptr, 2, 0.0f, 0x01},
      {"frames missing", nullptr, "0.5", 2, 0.5f, 0x01},
      {"frames not a number", "many", "0.5", 2, 0.5f, 0x01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    Node e = AddEntry(RecordElement(doc, {{"qResourceParam", "1"}}),
                      {{"fParamSet", "33"}, {"fParamAvailable", "33"}});
    if (c.framesMin != nullptr) e.SetAttribute("qCntCacheFramesMin", c.framesMin);
    if (c.delay != nullptr) e.SetAttribute("fCntCacheFrameDelayGet", c.delay);
    SQVPresentStartParamList list;
    ASSERT_EQ(list.ReadXml(doc, {}, nullptr), 1);
    const SQVPresentResourceParam& r = list.list.first->resources.buffer[0];
    EXPECT_EQ(r.qCntCacheFramesMin, c.framesRead);
    EXPECT_EQ(r.fCntCacheFrameDelayGet, c.delayRead);
    EXPECT_EQ(r.fParamSet, c.set);
  }
}

// The entry count of the element is not trusted: the entries are as many as
// the ResourceParam children (run under ASan, a growth by the attribute would
// be seen).
TEST(QVPresentStartReadTest, EntriesAreAsManyAsTheChildrenWhateverTheCountSays) {
  struct Case {
    const char* count;  // null: attribute missing
    int children;
    uint64_t entries;
  };
  const Case cases[] = {
      {"3", 5, 5}, {"3", 2, 2}, {"2000000000", 1, 1}, {"4294967295", 1, 1},
      {"1", 0, 0}, {"0", 3, 0}, {nullptr, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.count ? c.count : "none") << " with " << c.children);
    Document doc;
    Node e = RecordElement(doc, {});
    if (c.count != nullptr) e.SetAttribute("qResourceParam", c.count);
    for (int i = 0; i < c.children; ++i) AddEntry(e, {{"uid", std::to_string(i).c_str()}});
    SQVPresentStartParamList list;
    ASSERT_EQ(list.ReadXml(doc, {}, nullptr), 1);
    const SQVPresentStartParam& p = *list.list.first;
    ASSERT_EQ(p.resources.count, c.entries);
    EXPECT_LE(p.resources.capacity, c.entries + 5);
    for (uint64_t i = 0; i < c.entries; ++i) EXPECT_EQ(p.resources.buffer[i].uid, static_cast<int32_t>(i));
  }
}

TEST(QVPresentStartReadTest, ADataBlockGivesTheEntriesOnlyWhenItHoldsExactlyTheCount) {
  std::vector<SQVPresentResourceParam> entries(2);
  entries[0] = qv_pstart_test::FullResource(kQVResourceSource, 1, 5, 3);
  entries[1] = qv_pstart_test::FullResource(kQVResourceOutput, 0, 6, 4);
  // Texts that do not end in their fields end there after reading.
  for (char16_t& c : entries[1].desc) c = u'z';
  const uint64_t bytes = entries.size() * sizeof(SQVPresentResourceParam);

  struct Case {
    const char* name;
    const char* count;
    uint64_t blockBytes;  // stored in the map
    uint64_t claimed;     // binSize and binSizeRaw
    uint64_t entries;
  };
  const Case cases[] = {
      {"exact", "2", bytes, bytes, 2},
      {"count above the block", "3", bytes, bytes, 0},
      {"count below the block", "1", bytes, bytes, 0},
      {"forged count and size", "2000000000", bytes, 2000000000ull * 1056, 0},
      {"block shorter than it claims", "2", bytes - 1, bytes, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQVXmlBinaryBlockMap map;
    ASSERT_TRUE(map.Put(0, entries.data(), c.blockBytes));
    Document doc;
    Node e = RecordElement(doc, {{"qResourceParam", c.count}});
    ASSERT_FALSE(QVAppendXmlDataElement(e, 0, c.claimed, c.claimed, 0).IsNull());
    // The block wins over children.
    AddEntry(e, {{"uid", "77"}});
    SQVPresentStartParamList list;
    ASSERT_EQ(list.ReadXml(doc, map, nullptr), 1);
    const SQVPresentStartParam& p = *list.list.first;
    ASSERT_EQ(p.resources.count, c.entries);
    if (c.entries == 2) {
      EXPECT_EQ(std::memcmp(&p.resources.buffer[0], &entries[0], sizeof(entries[0])), 0);
      EXPECT_EQ(p.resources.buffer[1].desc[127], u'\0');
      EXPECT_EQ(p.resources.buffer[1].desc[126], u'z');
    }
  }
}

TEST(QVPresentStartReadTest, NoElementsGiveAnEmptyList) {
  Document doc;
  doc.AppendElement("qelvar").AppendElement("nuvexa").AppendElement("CalibSet");
  SQVPresentStartParamList list;
  list.list.PushBack(new SQVPresentStartParam);
  list.qReserved = 3;
  EXPECT_EQ(list.ReadXml(doc, {}, nullptr), 1);
  EXPECT_TRUE(list.list.IsEmpty());
  EXPECT_EQ(list.qReserved, 0u);
}

// ---------------------------------------------------------------------------
// The binary setup file

class QVPresentStartFileTest : public platform::testsupport::TempFolderTest {
 protected:
  std::filesystem::path Write(const std::vector<uint8_t>& bytes) {
    const std::filesystem::path path = Root() / "setup.bin";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  int Read(SQVPresentStartParamList& list, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(Write(bytes).c_str(), "rb");
    EXPECT_NE(f, nullptr);
    const int result = list.ReadFile(f);
    std::fclose(f);
    return result;
  }
  static std::vector<uint8_t> Form(SQVPresentStartParamList& list) {
    std::vector<uint8_t> bytes(list.BinarySize());
    CQVByteWriter w(bytes.data(), bytes.size());
    EXPECT_EQ(list.WriteBinary(w), 1);
    return bytes;
  }
};

TEST_F(QVPresentStartFileTest, TheFileFormRoundTrips) {
  SQVPresentStartParamList list;
  list.list.PushBack(SampleRecord(1, u""));
  list.list.PushBack(SampleRecord(2, u""));
  // A direct file source travels in the file form.
  list.list.last->bDirectSrc = 1;
  list.list.last->tDirectSrc = 3;
  platform::text::CopyText(list.list.last->strDirectSrcFile, "/media/clip.mp4");
  list.list.last->fDirectSrcFile = 0x100;
  const std::vector<uint8_t> bytes = Form(list);

  SQVPresentStartParamList back;
  back.qReserved = 5;
  ASSERT_EQ(Read(back, bytes), 1);
  EXPECT_EQ(back.qReserved, 0u);
  ASSERT_EQ(back.list.Count(), 2);
  ExpectSameRecord(*list.list.first, *back.list.first);
  ExpectSameRecord(*list.list.last, *back.list.last);
}

TEST_F(QVPresentStartFileTest, TextsEndInsideTheirFields) {
  SQVPresentStartParamList list;
  list.list.PushBack(SampleRecord(1, u""));
  SQVPresentStartParam& p = *list.list.first;
  for (char16_t& c : p.Common_Desc) c = u'c';
  std::memset(p.strDirectSrcName, 'n', sizeof p.strDirectSrcName);
  std::memset(p.strDirectSrcFile, 'f', sizeof p.strDirectSrcFile);
  for (char16_t& c : p.resources.buffer[0].uidStr) c = u'u';
  for (char16_t& c : p.resources.buffer[0].desc) c = u'd';
  SQVPresentStartParamList back;
  ASSERT_EQ(Read(back, Form(list)), 1);
  const SQVPresentStartParam& b = *back.list.first;
  EXPECT_EQ(platform::text::TextOf(b.Common_Desc).size(), 127u);
  EXPECT_EQ(platform::text::TextOf(b.strDirectSrcName).size(), 71u);
  EXPECT_EQ(platform::text::TextOf(b.strDirectSrcFile).size(), 259u);
  EXPECT_EQ(platform::text::TextOf(b.resources.buffer[0].uidStr).size(), 259u);
  EXPECT_EQ(platform::text::TextOf(b.resources.buffer[0].desc).size(), 127u);
}

TEST_F(QVPresentStartFileTest, AShortOrForgedFileFailsAndKeepsTheRecordsBefore) {
  SQVPresentStartParamList list;
  list.list.PushBack(SampleRecord(1, u""));
  list.list.PushBack(SampleRecord(2, u""));
  const std::vector<uint8_t> bytes = Form(list);
  const uint64_t second = 4 + 668 + 3 * 1056;

  auto withWord = [&](uint64_t at, int32_t value) {
    std::vector<uint8_t> b = bytes;
    std::memcpy(b.data() + at, &value, 4);
    return b;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int result;
    int32_t kept;
  };
  const Case cases[] = {
      {"empty file", {}, -1, 0},
      {"inside the second plain part", std::vector<uint8_t>(bytes.begin(), bytes.begin() + second + 100), -1,
       1},
      {"inside the second entries",
       std::vector<uint8_t>(bytes.begin(), bytes.begin() + second + 668 + 1056 + 10), -1, 1},
      {"without the last byte", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), -1, 1},
      {"negative record count", withWord(0, -1), -1, 0},
      {"record count beyond the file", withWord(0, 0x7FFFFFFF), -1, 2},
      {"negative entry count", withWord(second + 664, -5), -1, 1},
      {"entry count beyond the file", withWord(second + 664, 0x7FFFFFFF), -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQVPresentStartParamList back;
    EXPECT_EQ(Read(back, c.bytes), c.result);
    ASSERT_EQ(back.list.Count(), c.kept);
    if (c.kept != 0) {
      ExpectSameRecord(*list.list.first, *back.list.first);
    }
  }
  SQVPresentStartParamList back;
  EXPECT_EQ(back.ReadFile(nullptr), 0);
}

// One record through both forms of the setup file: the writer's XML, then
// the binary setup file.
TEST_F(QVPresentStartFileTest, OneRecordThroughXmlAndTheFile) {
  SQVPresentStartParamList list;
  list.list.PushBack(SampleRecord(4));
  Document doc;
  ASSERT_EQ(list.WriteXml(doc.AppendElement("qelvar").AppendElement("nuvexa")), 1);
  SQVPresentStartParamList fromXml;
  ASSERT_EQ(ReadBack(fromXml, doc), 1);
  ExpectSameRecord(*list.list.first, *fromXml.list.first);

  SQVPresentStartParamList fromFile;
  ASSERT_EQ(Read(fromFile, Form(fromXml)), 1);
  // The file form carries no playlist; its writer states the tail size.
  fromFile.list.first->Playlist = fromXml.list.first->Playlist;
  EXPECT_EQ(fromFile.list.first->qTailBytes, 4u + 3 * 1056);
  list.list.first->qTailBytes = fromFile.list.first->qTailBytes;
  ExpectSameRecord(*list.list.first, *fromFile.list.first);
}

}  // namespace
