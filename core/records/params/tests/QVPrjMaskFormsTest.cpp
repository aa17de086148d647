#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgFormat.h"
#include "core/records/params/QVPrjMask.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "core/runtime/formats/tests/QVFramedXmlTestSupport.h"
#include "platform/fs/AtomicFile.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/text/tests/CommaLocale.h"
#include "platform/xml/Document.h"

namespace {

using platform::xml::Document;
using platform::xml::Node;

bool SamePlain(const SQVPrjMaskPlain& a, const SQVPrjMaskPlain& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

std::vector<uint8_t> Frame0(const SQVImgBuffer& b) {
  const SQVImgFrame* f = b.GetFrame(0);
  if (f == nullptr || f->pData == nullptr) return {};
  return std::vector<uint8_t>(f->pData, f->pData + f->qBytes);
}

std::vector<uint16_t> Units(const SQVPrjMask& m) {
  return std::vector<uint16_t>(m.MaskDef.buffer, m.MaskDef.buffer + m.MaskDef.count);
}

// A mask that differs from a new one in every part.
void MakeBusy(SQVPrjMask& m, int32_t w = 640, int32_t h = 480) {
  ASSERT_EQ(m.Create(w, h, 1), 1);
  SQVImgFrame* f = m.MaskBmp.frames[0];
  for (uint32_t i = 0; i < f->qBytes; ++i) f->pData[i] = static_cast<uint8_t>(i * 13 + 5);
  f->iFrameNo = 7;
  m.bMaskSet = 1;
  m.fMaskChanged = kQVMaskChangedBitmap | kQVMaskChangedColor;
  m.fKindOf = kQVMaskApplyColor | kQVMaskSaturate;
  m.paramScaleRed = 0.75f;
  m.paramScaleGreen = 0.1f;
  m.paramScaleBlue = 0.2f;
  m.paramBlackPt = 0.05f;
  m.paramGamma = 0.9f;
  m.paramScaleInverseRed = 0.3f;
  m.paramScaleInverseGreen = 0.6f;
  m.paramScaleInverseBlue = 1.0f;
  const std::string text = "<Stack><Layer poly=\"0 0 1 1\"/></Stack>";
  ASSERT_EQ(m.SetMaskDefFromText(text.data(), text.size()), 1);
}

void ExpectSameMask(const SQVPrjMask& a, const SQVPrjMask& b, const char* what) {
  EXPECT_TRUE(SamePlain(a, b)) << what;
  EXPECT_EQ(std::memcmp(&a.MaskBmp.fmt, &b.MaskBmp.fmt, sizeof(SQVImgFormat)), 0) << what;
  EXPECT_EQ(a.MaskBmp.frames.count, b.MaskBmp.frames.count) << what;
  EXPECT_EQ(Frame0(a.MaskBmp), Frame0(b.MaskBmp)) << what;
  EXPECT_EQ(Units(a), Units(b)) << what;
}

// ---------------------------------------------------------------------------
// XML through the block-id frame

TEST(QVPrjMaskXmlTest, MaskRoundTripsThroughTheFramedDocument) {
  SQVPrjMask m;
  MakeBusy(m);
  Document document;
  Node element = document.AppendElement("PrjMask");
  SQVXmlBinaryWriter writer;
  ASSERT_EQ(m.WriteXml(element, &writer), 1);
  // Attributes in their order; bMaskSet and fMaskChanged stay in memory.
  std::string names;
  for (const auto& a : element.Attributes()) names += a.name + " ";
  EXPECT_EQ(names,
            "_ViewW _ViewH _fKindOf paramScaleRed paramScaleGreen paramScaleBlue paramBlackPt paramGamma "
            "paramScaleInverseRed paramScaleInverseGreen paramScaleInverseBlue ");
  EXPECT_EQ(element.FirstChildElement().Name(), "MaskBmp");
  EXPECT_EQ(element.FirstChildElement("MaskDef").Attribute("qMaskDef"), std::to_string(m.MaskDef.count));

  Loaded loaded;
  FrameAndLoad(document, writer, loaded);
  SQVPrjMask back;
  back.bMaskSet = 1;
  ASSERT_EQ(back.ReadXml(loaded.document.Root(), loaded.map, nullptr), 1);
  SQVPrjMask expected;
  ASSERT_EQ(expected.CopyFrom(m), 1);
  expected.bMaskSet = 0;
  expected.fMaskChanged = 0;
  ExpectSameMask(back, expected, "xml");
  EXPECT_EQ(back.MaskBmp.frames[0]->iFrameNo, 7);
}

TEST(QVPrjMaskXmlTest, NewMaskRoundTripsWithoutBitmapOrDefinition) {
  SQVPrjMask m;
  m.ViewW = 1920;
  Document document;
  Node element = document.AppendElement("PrjCalibMask");
  SQVXmlBinaryWriter writer;
  ASSERT_EQ(m.WriteXml(element, &writer), 1);
  EXPECT_FALSE(element.FirstChildElement("MaskBmp").FirstChildElement());
  Loaded loaded;
  FrameAndLoad(document, writer, loaded);
  SQVPrjMask back;
  MakeBusy(back);
  ASSERT_EQ(back.ReadXml(loaded.document.Root(), loaded.map, nullptr), 1);
  ExpectSameMask(back, m, "new mask");
  EXPECT_EQ(back.HasBitmap(), 0);
}

TEST(QVPrjMaskXmlTest, AttributesAreClampedMaskedOrKeptAtTheirDefaults) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> attributes;
    std::function<void(SQVPrjMaskPlain&)> expect;
  };
  const Case cases[] = {
      {"gamma above 1 and a negative scale are clamped",
       {{"paramGamma", "1.7"}, {"paramScaleRed", "-0.2"}},
       [](SQVPrjMaskPlain& p) {
         p.paramGamma = 1.0f;
         p.paramScaleRed = 0.0f;
       }},
      {"kind bits outside 0x1E are dropped",
       {{"_fKindOf", "31"}},
       [](SQVPrjMaskPlain& p) { p.fKindOf = 30; }},
      {"a missing inverse keeps its default",
       {{"paramScaleInverseRed", "0.25"}},
       [](SQVPrjMaskPlain& p) { p.paramScaleInverseRed = 0.25f; }},
      {"0.75 is read with a point",
       {{"paramScaleGreen", "0.75"}},
       [](SQVPrjMaskPlain& p) { p.paramScaleGreen = 0.75f; }},
      {"texts that are not numbers keep the defaults",
       {{"paramGamma", "high"}, {"_ViewW", "wide"}, {"paramBlackPt", "0,5"}, {"paramScaleBlue", "nan"}},
       [](SQVPrjMaskPlain&) {}},
      {"sizes are taken without a range check",
       {{"_ViewW", "-3"}, {"_ViewH", "2147483647"}},
       [](SQVPrjMaskPlain& p) {
         p.ViewW = -3;
         p.ViewH = 2147483647;
       }},
      {"bMaskSet is never read", {{"bMaskSet", "1"}, {"fMaskChanged", "16"}}, [](SQVPrjMaskPlain&) {}},
  };
  for (const Case& c : cases) {
    Document document;
    Node element = document.AppendElement("PrjMask");
    for (const auto& [name, value] : c.attributes) ASSERT_TRUE(element.SetAttribute(name, value));
    SQVPrjMask m;
    m.paramGamma = 0.1f;  // replaced by the reset
    ASSERT_EQ(m.ReadXml(element, SQVXmlBinaryBlockMap(), nullptr), 1) << c.what;
    SQVPrjMaskPlain expected;
    c.expect(expected);
    EXPECT_TRUE(SamePlain(m, expected)) << c.what;
    EXPECT_EQ(m.HasBitmap(), 0);
    EXPECT_EQ(m.MaskDef.count, 0u);
  }
}

TEST(QVPrjMaskXmlTest, CommaLocaleReadsAndWritesThePoint) {
  NV_REQUIRE_COMMA_LOCALE();
  platform::text::tests::ScopedCommaProcessLocale comma;
  ASSERT_TRUE(comma.active());
  Document document;
  Node element = document.AppendElement("PrjMask");
  ASSERT_TRUE(element.SetAttribute("paramScaleInverseGreen", "0.75"));
  SQVPrjMask m;
  ASSERT_EQ(m.ReadXml(element, SQVXmlBinaryBlockMap(), nullptr), 1);
  EXPECT_EQ(m.paramScaleInverseGreen, 0.75f);

  Document written;
  Node out = written.AppendElement("PrjMask");
  SQVXmlBinaryWriter writer;
  ASSERT_EQ(m.WriteXml(out, &writer), 1);
  EXPECT_EQ(out.Attribute("paramScaleInverseGreen"), "0.75");
  EXPECT_EQ(out.Attribute("paramGamma"), "0.5");
}

TEST(QVPrjMaskXmlTest, DefinitionIsReadOnlyWhenItsBlockHoldsEveryUnit) {
  struct Case {
    const char* what;
    const char* qMaskDef;  // null: no attribute
    int64_t blockBytes;    // -1: no data child
    uint64_t units;
  };
  const Case cases[] = {
      {"10 units in 20 bytes", "10", 20, 10},
      {"10 units in 18 bytes", "10", 18, 0},
      {"10 units in 22 bytes", "10", 22, 0},
      {"10 units without data", "10", -1, 0},
      {"a count far beyond the block", "1073741823", 20, 0},
      {"a negative count", "-4", 20, 0},
      {"no count", nullptr, 20, 0},
  };
  for (const Case& c : cases) {
    Document document;
    Node element = document.AppendElement("PrjMask");
    Node def = element.AppendElement("MaskDef");
    if (c.qMaskDef != nullptr) {
      ASSERT_TRUE(def.SetAttribute("qMaskDef", c.qMaskDef));
    }
    SQVXmlBinaryWriter writer;
    std::vector<uint8_t> bytes(c.blockBytes > 0 ? static_cast<size_t>(c.blockBytes) : 0);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i + 1);
    if (c.blockBytes >= 0) {
      ASSERT_EQ(QVWriteXmlBinaryBlock(nullptr, def, &writer, bytes.data(), bytes.size()), 1);
    }
    Loaded loaded;
    FrameAndLoad(document, writer, loaded);
    SQVPrjMask m;
    ASSERT_EQ(m.ReadXml(loaded.document.Root(), loaded.map, nullptr), 1) << c.what;
    EXPECT_EQ(m.MaskDef.count, c.units) << c.what;
    if (c.units != 0) {
      EXPECT_EQ(std::memcmp(m.MaskDef.buffer, bytes.data(), c.units * 2), 0) << c.what;
    } else {
      // A count the block cannot back allocates nothing.
      EXPECT_LE(m.MaskDef.capacity, 15u) << c.what;
    }
  }
}

TEST(QVPrjMaskXmlTest, EmptyDefinitionIsWrittenWithoutDataAndReadsBackEmpty) {
  SQVPrjMask m;
  ASSERT_EQ(m.Create(800, 600, 1), 1);
  Document document;
  Node element = document.AppendElement("PrjMask");
  SQVXmlBinaryWriter writer;
  ASSERT_EQ(m.WriteXml(element, &writer), 1);
  const Node def = element.FirstChildElement("MaskDef");
  EXPECT_EQ(def.Attribute("qMaskDef"), "0");
  EXPECT_FALSE(def.FirstChildElement());
  Loaded loaded;
  FrameAndLoad(document, writer, loaded);
  SQVPrjMask back;
  ASSERT_EQ(back.ReadXml(loaded.document.Root(), loaded.map, nullptr), 1);
  EXPECT_EQ(back.MaskDef.count, 0u);
  ExpectSameMask(back, m, "empty definition");
}

TEST(QVPrjMaskXmlTest, MissingElementOrWriterTouchesNothing) {
  SQVPrjMask m;
  MakeBusy(m);
  EXPECT_EQ(m.ReadXml(Node(), SQVXmlBinaryBlockMap(), nullptr), 0);
  EXPECT_EQ(m.fKindOf, kQVMaskApplyColor | kQVMaskSaturate);
  EXPECT_EQ(m.HasBitmap(), 1);
  SQVXmlBinaryWriter writer;
  EXPECT_EQ(m.WriteXml(Node(), &writer), 0);
  Document document;
  Node element = document.AppendElement("PrjMask");
  EXPECT_EQ(m.WriteXml(element, nullptr), 0);
  EXPECT_TRUE(element.Attributes().empty());
  // A value no attribute can hold fails the write instead of vanishing.
  m.paramBlackPt = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(m.WriteXml(element, &writer), -1);
}

TEST(QVPrjMaskXmlTest, DamagedBitmapLeavesAnOpenMask) {
  SQVPrjMask m;
  MakeBusy(m);
  Document document;
  Node element = document.AppendElement("PrjMask");
  SQVXmlBinaryWriter writer;
  ASSERT_EQ(m.WriteXml(element, &writer), 1);
  // A stride that does not belong to the bitmap's type.
  ASSERT_TRUE(element.FirstChildElement("MaskBmp").SetAttribute("_BytPerLn", "4"));
  Loaded loaded;
  FrameAndLoad(document, writer, loaded);
  SQVPrjMask back;
  ASSERT_EQ(back.ReadXml(loaded.document.Root(), loaded.map, nullptr), 1);
  EXPECT_EQ(back.HasBitmap(), 0);
  EXPECT_EQ(back.paramGamma, 0.9f);
  EXPECT_EQ(Units(back), Units(m));
}

// ---------------------------------------------------------------------------
// Byte stream

std::vector<uint8_t> Stream(const SQVPrjMask& m) {
  std::vector<uint8_t> bytes(m.BinarySize());
  CQVByteWriter cursor(bytes.data(), bytes.size());
  EXPECT_EQ(m.WriteBinary(cursor), 1);
  bytes.resize(static_cast<size_t>(cursor.Cursor() - bytes.data()));
  return bytes;
}

TEST(QVPrjMaskStreamTest, StreamRoundTripsByteForByte) {
  SQVPrjMask m;
  MakeBusy(m, 16, 128);
  m.reserved = 0xA5A5A5A5u;
  const std::vector<uint8_t> bytes = Stream(m);
  ASSERT_EQ(bytes.size(), m.BinarySize());
  // One frame of 16 x 128 bytes with its flag, fill state and number.
  ASSERT_EQ(bytes.size(), 192 + 16 * 128 + 12 + m.MaskDef.count * 2);
  EXPECT_EQ(std::memcmp(bytes.data(), static_cast<const SQVPrjMaskPlain*>(&m), 56), 0);

  SQVPrjMask back;
  CQVByteReader cursor(bytes.data(), bytes.size());
  ASSERT_EQ(back.ReadBinary(cursor), 1);
  EXPECT_EQ(cursor.Remaining(), 0u);
  ExpectSameMask(back, m, "stream");
  EXPECT_EQ(Stream(back), bytes);

  SQVPrjMask empty;
  const std::vector<uint8_t> none = Stream(empty);
  EXPECT_EQ(none.size(), 192u);
  CQVByteReader at(none.data(), none.size());
  ASSERT_EQ(back.ReadBinary(at), 1);
  EXPECT_EQ(back.HasBitmap(), 0);
  EXPECT_EQ(back.MaskDef.count, 0u);
}

TEST(QVPrjMaskStreamTest, EveryShortEndIsRefused) {
  SQVPrjMask m;
  MakeBusy(m, 16, 128);
  const std::vector<uint8_t> bytes = Stream(m);
  for (size_t end = 1; end < bytes.size(); ++end) {
    SQVPrjMask back;
    CQVByteReader cursor(bytes.data(), end);
    ASSERT_EQ(back.ReadBinary(cursor), -1) << end;
    // Also into a mask whose bitmap has the stream's size.
    ASSERT_EQ(back.CopyFrom(m), 1);
    CQVByteReader again(bytes.data(), end);
    ASSERT_EQ(back.ReadBinary(again), -1) << end;
    std::vector<uint8_t> room(end);
    CQVByteWriter writer(room.data(), room.size());
    ASSERT_EQ(m.WriteBinary(writer), -1) << end;
  }
}

// Whatever bitmap the mask held before, reading a stream gives the mask a
// fresh mask gets from it.
TEST(QVPrjMaskStreamTest, ReadingOverAnExistingBitmapGivesWhatAFreshMaskGets) {
  SQVPrjMask source;
  MakeBusy(source, 16, 128);
  source.MaskBmp.frames[0]->tFill = 1;
  struct Stream_ {
    const char* what;
    int32_t tDesired;
  };
  const Stream_ streams[] = {{"tDesired 1", 1}, {"tDesired 0", 0}};
  struct Target {
    const char* what;
    std::function<void(SQVPrjMask&)> make;
  };
  const Target targets[] = {
      {"a new mask", [](SQVPrjMask&) {}},
      {"a bitmap of the same size",
       [](SQVPrjMask& t) {
         MakeBusy(t, 16, 128);
         t.MaskBmp.frames[0]->StampTime(1);
         t.MaskBmp.iCurrent = -1;
       }},
      {"a bitmap of another size", [](SQVPrjMask& t) { MakeBusy(t, 64, 128); }},
      {"a bitmap of two frames",
       [](SQVPrjMask& t) {
         MakeBusy(t, 16, 128);
         ASSERT_EQ(t.MaskBmp.SetFrameCount(2), 1);
       }},
  };
  for (const Stream_& st : streams) {
    source.MaskBmp.fmt.tDesired = st.tDesired;
    const std::vector<uint8_t> bytes = Stream(source);
    SQVPrjMask fresh;
    CQVByteReader first(bytes.data(), bytes.size());
    ASSERT_EQ(fresh.ReadBinary(first), 1);
    for (const Target& t : targets) {
      SQVPrjMask back;
      t.make(back);
      CQVByteReader cursor(bytes.data(), bytes.size());
      ASSERT_EQ(back.ReadBinary(cursor), 1) << st.what << ", " << t.what;
      EXPECT_EQ(cursor.Remaining(), 0u);
      ExpectSameMask(back, fresh, t.what);
      EXPECT_EQ(back.MaskBmp.iCurrent, fresh.MaskBmp.iCurrent) << st.what << ", " << t.what;
      ASSERT_EQ(back.MaskBmp.frames.count, 1u);
      const SQVImgFrame& a = *back.MaskBmp.frames[0];
      const SQVImgFrame& b = *fresh.MaskBmp.frames[0];
      EXPECT_EQ(a.tFill, b.tFill) << t.what;
      EXPECT_EQ(a.iFrameNo, b.iFrameNo) << t.what;
      EXPECT_EQ(a.tmStamp, b.tmStamp) << t.what;
      EXPECT_EQ(a.qPerfCount, b.qPerfCount) << t.what;
      EXPECT_EQ(Stream(back), bytes) << st.what << ", " << t.what;
    }
  }
}

TEST(QVPrjMaskStreamTest, UnusableCursorsAreZero) {
  SQVPrjMask m;
  MakeBusy(m);
  CQVByteReader none;
  EXPECT_EQ(m.ReadBinary(none), 0);
  EXPECT_EQ(m.HasBitmap(), 1);
  uint8_t byte = 0;
  CQVByteReader atEnd(&byte, &byte);
  EXPECT_EQ(m.ReadBinary(atEnd), 0);
  CQVByteWriter full(&byte, &byte);
  EXPECT_EQ(m.WriteBinary(full), 0);
}

TEST(QVPrjMaskStreamTest, StreamsThatLieAboutTheirSizesAreRefused) {
  SQVPrjMask m;
  MakeBusy(m, 16, 128);
  const std::vector<uint8_t> good = Stream(m);
  const size_t format = 56;
  const size_t defCount = good.size() - 4 - m.MaskDef.count * 2;
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> edit;
  };
  const auto putI32 = [](std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); };
  const Case cases[] = {
      {"a stride wider than the frame",
       [&](std::vector<uint8_t>& b) { putI32(b, format + offsetof(SQVImgFormat, BytPerLn), 4096); }},
      {"a bitmap size that is not rows x stride",
       [&](std::vector<uint8_t>& b) { putI32(b, format + offsetof(SQVImgFormat, BytPerBm), 1 << 30); }},
      {"a million frames", [&](std::vector<uint8_t>& b) { putI32(b, format + 128, 1000000); }},
      {"a definition beyond the end", [&](std::vector<uint8_t>& b) { putI32(b, defCount, 0x40000000); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.edit(bytes);
    SQVPrjMask back;
    CQVByteReader cursor(bytes.data(), bytes.size());
    EXPECT_EQ(back.ReadBinary(cursor), -1) << c.what;
    EXPECT_LE(back.MaskDef.capacity, 15u) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Raw file block

class QVPrjMaskFileTest : public platform::testsupport::TempFolderTest {
 protected:
  std::filesystem::path PathOf(const char* name) const { return Root() / name; }

  // Writes the mask's block through the atomic writer, between a lead and a
  // tail of other bytes.
  void Save(const SQVPrjMask& m, const std::filesystem::path& path, const std::string& lead = "",
            const std::string& tail = "") const {
    platform::fs::AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(path).Ok());
    ASSERT_TRUE(writer.Write(lead).Ok());
    ASSERT_EQ(m.WriteFile(writer), 1);
    ASSERT_TRUE(writer.Write(tail).Ok());
    ASSERT_TRUE(writer.Commit().Ok());
  }

  // Reads a block at offset; the file position after it goes to *after.
  int Load(SQVPrjMask& m, const std::filesystem::path& path, long offset = 0, long* after = nullptr) const {
    FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return -99;
    std::fseek(file, offset, SEEK_SET);
    const int rc = m.ReadFile(file);
    if (after != nullptr) *after = std::ftell(file);
    std::fclose(file);
    return rc;
  }
};

TEST_F(QVPrjMaskFileTest, RawBlockRoundTripsAtTheFilePosition) {
  SQVPrjMask m;
  MakeBusy(m);
  const auto path = PathOf("mask.bin");
  Save(m, path, "lead", "tail");
  const std::string bytes = platform::testsupport::ReadBytes(path);
  const uint64_t block = 56 + 128 + uint64_t(m.MaskBmp.fmt.BytPerBm) + 4 + m.MaskDef.count * 2;
  ASSERT_EQ(bytes.size(), 4 + block + 4);
  EXPECT_EQ(bytes.substr(4, 56),
            std::string(reinterpret_cast<const char*>(static_cast<SQVPrjMaskPlain*>(&m)), 56));

  SQVPrjMask back;
  long after = 0;
  ASSERT_EQ(Load(back, path, 4, &after), 1);
  EXPECT_EQ(after, static_cast<long>(4 + block));
  SQVPrjMask expected;
  ASSERT_EQ(expected.CopyFrom(m), 1);
  expected.MaskBmp.frames[0]->tFill = 1;
  ExpectSameMask(back, expected, "file");
  EXPECT_EQ(back.MaskBmp.frames[0]->tFill, 1);

  // A mask without bitmap: the zero format and no frames.
  SQVPrjMask empty;
  empty.ViewW = 5;
  Save(empty, path);
  EXPECT_EQ(platform::testsupport::ReadBytes(path).size(), 56u + 128 + 4);
  ASSERT_EQ(Load(back, path), 1);
  EXPECT_EQ(back.ViewW, 5);
  EXPECT_EQ(back.HasBitmap(), 0);
  EXPECT_EQ(back.MaskDef.count, 0u);
}

TEST_F(QVPrjMaskFileTest, OneFrameFormatOfTDesiredZeroKeepsItsFrame) {
  SQVPrjMask m;
  MakeBusy(m);
  m.MaskBmp.fmt.tDesired = 0;
  const auto path = PathOf("zero.bin");
  Save(m, path);
  SQVPrjMask back;
  ASSERT_EQ(Load(back, path), 1);
  EXPECT_EQ(back.MaskBmp.fmt.tDesired, 1);
  EXPECT_EQ(Frame0(back.MaskBmp), Frame0(m.MaskBmp));
}

TEST_F(QVPrjMaskFileTest, BlocksThatClaimMoreThanTheFileHoldsAllocateNothing) {
  SQVPrjMask m;
  MakeBusy(m);
  const auto path = PathOf("lying.bin");
  Save(m, path);
  const std::string good = platform::testsupport::ReadBytes(path);
  const size_t format = 56;
  const size_t defCount = good.size() - 4 - m.MaskDef.count * 2;
  const auto withI32 = [&](size_t at, int32_t v) {
    std::string b = good;
    std::memcpy(&b[at], &v, 4);
    return b;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"a million frames", withI32(format + offsetof(SQVImgFormat, tDesired), 1000000)},
      {"a stride the type does not have", withI32(format + offsetof(SQVImgFormat, BytPerLn), 1 << 20)},
      {"a definition beyond the end", withI32(defCount, 0x40000000)},
      {"one byte short", good.substr(0, good.size() - 1)},
  };
  for (const Case& c : cases) {
    platform::testsupport::WriteBytes(path, c.bytes);
    SQVPrjMask back;
    EXPECT_EQ(Load(back, path), -1) << c.what;
    EXPECT_LE(back.MaskBmp.frames.count, 1u) << c.what;
    EXPECT_LE(back.MaskDef.capacity, 15u) << c.what;
  }
  // The million frames are refused before the first one is made.
  platform::testsupport::WriteBytes(path, cases[0].bytes);
  SQVPrjMask back;
  ASSERT_EQ(Load(back, path), -1);
  EXPECT_EQ(back.MaskBmp.frames.count, 0u);
}

TEST_F(QVPrjMaskFileTest, StreamsOfUnknownLengthAllocateAsTheyRead) {
  SQVPrjMask m;
  MakeBusy(m, 16, 128);
  const auto path = PathOf("pipe.bin");
  Save(m, path);
  const std::string good = platform::testsupport::ReadBytes(path);
  std::string lying = good;
  const int32_t million = 1000000;
  std::memcpy(&lying[56 + offsetof(SQVImgFormat, tDesired)], &million, 4);
  struct Case {
    const char* what;
    const std::string& bytes;
    int result;
  };
  const Case cases[] = {{"a whole block", good, 1}, {"a million frames claimed", lying, -1}};
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The block is small enough for the pipe's buffer.
    ASSERT_EQ(::write(fds[1], c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
    ::close(fds[1]);
    FILE* file = ::fdopen(fds[0], "rb");
    ASSERT_NE(file, nullptr);
    SQVPrjMask back;
    EXPECT_EQ(back.ReadFile(file), c.result) << c.what;
    std::fclose(file);
    if (c.result == 1) {
      EXPECT_EQ(Frame0(back.MaskBmp), Frame0(m.MaskBmp));
      EXPECT_EQ(Units(back), Units(m));
    } else {
      // Frames were made only for the bytes that came.
      EXPECT_LE(back.MaskBmp.frames.count, good.size() / static_cast<size_t>(m.MaskBmp.fmt.BytPerBm) + 1);
    }
  }
}

TEST_F(QVPrjMaskFileTest, MissingFileIsZero) {
  SQVPrjMask m;
  MakeBusy(m);
  EXPECT_EQ(m.ReadFile(nullptr), 0);
  EXPECT_EQ(m.WriteFile(static_cast<FILE*>(nullptr)), 0);
  EXPECT_EQ(m.HasBitmap(), 1);
  platform::fs::AtomicFileWriter closed;
  EXPECT_EQ(m.WriteFile(closed), 0);
}

}  // namespace
