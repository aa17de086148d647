#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/records/params/QVContourGroups.h"
#include "core/records/params/tests/QVContourTestSupport.h"
#include "core/records/params/tests/QVHeapFailure.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/xml/Document.h"

namespace {

using platform::xml::Document;
using platform::xml::Node;
using qv_contour_test::AddGroup;
using qv_contour_test::Contents;
using qv_contour_test::IsReleased;

// A record with every field away from its default: two groups, the second
// linked to the first, coordinates that a float cannot hold exactly.
void MakeBusy(SQVContourGroups& r) {
  ASSERT_EQ(r.Setup(640, 480), 1);
  AddGroup(r, {{10, 20}, {300, 20}, {300, 400}, {10, 400}}, kQVContourClosed | kQVContourMain);
  AddGroup(r, {{50, 60}, {70, 80}, {90, 61}}, kQVContourClosed, 0);
  r.points[1].coordZ = 0.7;
  r.points[2].bSuitable = 0;
  r.points[5].bMark = 0;
  r.groups[1].red = 0.25f;
  r.groups[1].green = 0.5f;
  r.groups[1].blue = 0.75f;
  r.groups[1].alpha = 0.125f;
  r.groups[1].qResizeAll = -12;
}

std::vector<uint8_t> Written(const SQVContourGroups& r) {
  std::vector<uint8_t> bytes(r.BinarySize());
  CQVByteWriter cursor(bytes.data(), bytes.size());
  EXPECT_EQ(r.WriteStream(cursor), 1);
  EXPECT_EQ(cursor.Remaining(), 0u);
  return bytes;
}

template <typename T>
void Put(std::vector<uint8_t>& bytes, size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

template <typename T>
T Get(const std::vector<uint8_t>& bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// ---------------------------------------------------------------------------
// Life cycle

TEST(ContourGroups, SetupRefusesAnEmptyImageSpaceAndStartsWithoutIds) {
  SQVContourGroups r;
  EXPECT_TRUE(IsReleased(r));
  EXPECT_EQ(r.Setup(0, 10), 0);
  EXPECT_EQ(r.Setup(10, -1), 0);
  EXPECT_EQ(r.bInit, 0);
  ASSERT_EQ(r.Setup(640, 480), 1);
  EXPECT_EQ(r.bInit, 1);
  EXPECT_EQ(r.imgSpaceW, 640);
  EXPECT_EQ(r.idLastGroup, -1);
  EXPECT_EQ(r.NewGroupId(), 0);
  EXPECT_EQ(r.NewGroupId(), 1);
  r.idLastGroup = std::numeric_limits<int32_t>::max();
  EXPECT_EQ(r.NewGroupId(), 0) << "ids restart at 0 after the largest";
}

TEST(ContourGroups, FreshArraySlotsHoldTheirRecordsDefaults) {
  CQVArrayT<SQVContourPoint> points;
  CQVArrayT<SQVContourGroup> groups;
  CQVArrayT<SQVContourIdPair> pairs;
  CQVArrayT<SQVContourEdge> edges;
  ASSERT_EQ(points.SetCapacity(3), 1);
  ASSERT_EQ(groups.SetCapacity(3), 1);
  ASSERT_EQ(pairs.SetCapacity(3), 1);
  ASSERT_EQ(edges.SetCapacity(3), 1);
  for (uint64_t i = 0; i < 3; ++i) {
    EXPECT_EQ(points.buffer[i].coordX, 0.0);
    EXPECT_EQ(points.buffer[i].bSuitable, 0);
    const SQVContourGroup& g = groups.buffer[i];
    EXPECT_EQ(g.id, -1);
    EXPECT_EQ(g.linkedID, -1);
    EXPECT_EQ(g.qPts, 0u);
    EXPECT_EQ(g.fParam, 0u);
    EXPECT_EQ(g.red, 1.0f);
    EXPECT_EQ(g.alpha, 1.0f);
    EXPECT_EQ(g.qResizeAll, 0);
    EXPECT_EQ(pairs.buffer[i].oldID, -1);
    EXPECT_EQ(pairs.buffer[i].newID, -1);
    EXPECT_EQ(edges.buffer[i].length, -1.0);
  }
  // A group inserted in the middle keeps the others in order.
  SQVContourGroup inserted;
  inserted.id = 5;
  groups.count = 2;
  groups.buffer[0].id = 1;
  groups.buffer[1].id = 2;
  ASSERT_NE(groups.InsertAt(&inserted, 1), nullptr);
  EXPECT_EQ(groups[0].id, 1);
  EXPECT_EQ(groups[1].id, 5);
  EXPECT_EQ(groups[2].id, 2);
  EXPECT_EQ(groups.capacity, 3u);
}

TEST(ContourGroups, ClearKeepsMemoryAndReleaseFreesIt) {
  SQVContourGroups r;
  MakeBusy(r);
  ASSERT_EQ(r.RasteriseGroup(0, 0, 0), 1);
  r.Clear();
  EXPECT_EQ(r.bInit, 0);
  EXPECT_EQ(r.idLastGroup, -1);
  EXPECT_EQ(r.points.count, 0u);
  EXPECT_NE(r.points.buffer, nullptr);
  EXPECT_EQ(r.mask.frames.count, 0u);
  EXPECT_EQ(r.mask.fmt.Width, 0);
  MakeBusy(r);
  r.Release();
  EXPECT_TRUE(IsReleased(r));
}

TEST(ContourGroups, CopiesTakeContoursAndResetAMaskOfAnotherSize) {
  SQVContourGroups source;
  MakeBusy(source);
  ASSERT_EQ(source.RasteriseGroup(0, 0, 0), 1);

  SQVContourGroups full;
  ASSERT_EQ(full.CopyFrom(source), 1);
  EXPECT_EQ(Contents(full), Contents(source));
  EXPECT_EQ(full.mask.fmt.Width, 640);
  ASSERT_GE(full.mask.frames.count, 1u);
  EXPECT_EQ(
      std::memcmp(full.mask.frames[0]->pData, source.mask.frames[0]->pData, source.mask.frames[0]->qBytes),
      0);

  SQVContourGroups contours;
  ASSERT_EQ(contours.Setup(32, 32), 1);
  AddGroup(contours, {{1, 1}, {1, 9}, {9, 9}}, kQVContourClosed);
  ASSERT_EQ(contours.RasteriseGroup(0, 0, 0), 1);
  ASSERT_EQ(contours.CopyContoursFrom(source), 1);
  EXPECT_EQ(Contents(contours), Contents(source));
  EXPECT_EQ(contours.mask.fmt.Width, 0) << "a 32 x 32 mask does not fit 640 x 480";
  EXPECT_EQ(contours.mask.frames.count, 0u);
}

TEST(ContourGroups, RenumberingMapsIdsAndLinksInArrayOrder) {
  SQVContourGroups r;
  ASSERT_EQ(r.Setup(100, 100), 1);
  for (int32_t i = 0; i < 4; ++i) AddGroup(r, {{1, 1}}, 0);
  r.groups[0].id = 7;
  r.groups[0].linkedID = 3;
  r.groups[1].id = -5;  // left alone
  r.groups[2].id = 3;
  r.groups[3].id = 7;  // a second 7: links to 7 go to the first
  r.groups[3].linkedID = 7;
  ASSERT_EQ(r.RenumberGroups(), 1);
  EXPECT_EQ(r.groups[0].id, 0);
  EXPECT_EQ(r.groups[0].linkedID, 1);
  EXPECT_EQ(r.groups[1].id, -5);
  EXPECT_EQ(r.groups[2].id, 1);
  EXPECT_EQ(r.groups[3].id, 0);
  EXPECT_EQ(r.groups[3].linkedID, 0);
  EXPECT_EQ(r.idLastGroup, 2);

  r.groups[1].linkedID = 42;
  const Contents before(r);
  EXPECT_EQ(r.RenumberGroups(), 0) << "a link to no group";
  EXPECT_EQ(Contents(r), before);
}

// ---------------------------------------------------------------------------
// Binary form

TEST(ContourGroupsBinary, FourPointsAndOneGroupAre224BytesInTheirLayout) {
  SQVContourGroups r;
  ASSERT_EQ(r.Setup(7, 5), 1);
  AddGroup(r, {{1, 2}, {3, 4}, {5, 6}, {-7, 8}}, kQVContourClosed, -1);
  r.groups[0].qResizeAll = 12;
  ASSERT_EQ(r.BinarySize(), 224u);
  const std::vector<uint8_t> bytes = Written(r);
  ASSERT_EQ(bytes.size(), 224u);
  EXPECT_EQ(Get<int32_t>(bytes, 0), 1);
  EXPECT_EQ(Get<int32_t>(bytes, 4), 7);
  EXPECT_EQ(Get<int32_t>(bytes, 8), 5);
  EXPECT_EQ(Get<int32_t>(bytes, 12), 0);
  EXPECT_EQ(Get<uint32_t>(bytes, 16), 4u);
  EXPECT_EQ(Get<double>(bytes, 20), 1.0 / 7);
  EXPECT_EQ(Get<double>(bytes, 28), 2.0 / 5);
  EXPECT_EQ(Get<int32_t>(bytes, 20 + 3 * 40 + 24), -7);
  EXPECT_EQ(Get<int32_t>(bytes, 20 + 3 * 40 + 32), 1);
  EXPECT_EQ(Get<uint32_t>(bytes, 180), 1u);
  EXPECT_EQ(Get<int32_t>(bytes, 184), 0);
  EXPECT_EQ(Get<int32_t>(bytes, 188), -1);
  EXPECT_EQ(Get<uint32_t>(bytes, 196), 4u);
  EXPECT_EQ(Get<uint32_t>(bytes, 200), kQVContourClosed);
  EXPECT_EQ(Get<float>(bytes, 204), 1.0f);
  EXPECT_EQ(Get<int32_t>(bytes, 220), 12);
}

TEST(ContourGroupsBinary, OneByteShortWritesEverythingButTheGroupBlock) {
  SQVContourGroups r;
  ASSERT_EQ(r.Setup(7, 5), 1);
  AddGroup(r, {{1, 2}, {3, 4}, {5, 6}, {7, 8}}, kQVContourClosed);
  const std::vector<uint8_t> full = Written(r);
  std::vector<uint8_t> bytes(223, 0xEE);
  CQVByteWriter cursor(bytes.data(), bytes.size());
  EXPECT_EQ(r.WriteStream(cursor), -1);
  EXPECT_EQ(cursor.Cursor(), bytes.data() + 184);
  EXPECT_EQ(std::memcmp(bytes.data(), full.data(), 184), 0);
  EXPECT_EQ(bytes[184], 0xEE);

  CQVByteWriter exhausted(bytes.data() + bytes.size(), bytes.data() + bytes.size());
  EXPECT_EQ(r.WriteStream(exhausted), 0);
  EXPECT_EQ(r.WriteFile(nullptr), 0);
}

TEST(ContourGroupsBinary, RoundTripsThroughMemoryAndFileWithFullPrecision) {
  SQVContourGroups r;
  MakeBusy(r);
  const std::vector<uint8_t> bytes = Written(r);

  SQVContourGroups fromMemory;
  CQVByteReader cursor(bytes.data(), bytes.size());
  ASSERT_EQ(fromMemory.ReadStream(cursor), 1);
  EXPECT_EQ(cursor.Remaining(), 0u);
  EXPECT_EQ(Contents(fromMemory), Contents(r));

  platform::testsupport::ScopedTempFolder folder;
  const std::string path = (folder.Path() / "contours.bin").string();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_GE(std::fputs("lead", out), 0);
  ASSERT_EQ(r.WriteFile(out), 1);
  ASSERT_GE(std::fputs("tail", out), 0);
  ASSERT_EQ(std::fclose(out), 0);

  std::FILE* in = std::fopen(path.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(std::fseek(in, 4, SEEK_SET), 0);
  SQVContourGroups fromFile;
  EXPECT_EQ(fromFile.ReadFile(in), 1);
  char tail[5] = {};
  EXPECT_EQ(std::fread(tail, 1, 4, in), 4u) << "the file is left after the form";
  EXPECT_STREQ(tail, "tail");
  std::fclose(in);
  EXPECT_EQ(Contents(fromFile), Contents(r));
  EXPECT_EQ(fromFile.ReadFile(nullptr), 0);
}

// The groups read in are renumbered: ids 7 and 3 with a link become 0 and 1.
TEST(ContourGroupsBinary, ReadingRenumbersTheGroups) {
  SQVContourGroups r;
  ASSERT_EQ(r.Setup(10, 10), 1);
  AddGroup(r, {{1, 1}, {2, 2}, {3, 1}}, kQVContourClosed);
  AddGroup(r, {{5, 5}, {6, 6}, {7, 5}}, kQVContourClosed);
  r.groups[0].id = 7;
  r.groups[0].linkedID = 3;
  r.groups[1].id = 3;
  r.idLastGroup = 40;
  const std::vector<uint8_t> bytes = Written(r);
  SQVContourGroups back;
  CQVByteReader cursor(bytes.data(), bytes.size());
  ASSERT_EQ(back.ReadStream(cursor), 1);
  EXPECT_EQ(back.groups[0].id, 0);
  EXPECT_EQ(back.groups[0].linkedID, 1);
  EXPECT_EQ(back.groups[1].id, 1);
  EXPECT_EQ(back.idLastGroup, 1);
}

TEST(ContourGroupsBinary, EveryTruncationIsRefusedAndLeavesTheRecordReleased) {
  SQVContourGroups r;
  MakeBusy(r);
  const std::vector<uint8_t> bytes = Written(r);
  for (size_t size = 0; size < bytes.size(); ++size) {
    // Its own copy, so that the sanitizer sees any read past the end.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    SQVContourGroups back;
    MakeBusy(back);
    CQVByteReader cursor(cut.data(), cut.size());
    const int rc = back.ReadStream(cursor);
    if (size == 0) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(back.bInit, 1) << "an empty range leaves the record untouched";
    } else {
      EXPECT_EQ(rc, -1) << size;
      EXPECT_TRUE(IsReleased(back)) << size;
    }
  }
}

// Counts from the data are checked against the bytes that are there before
// anything grows: the heap is armed to fail its next allocation, and the
// refusal must come without it being asked.
TEST(ContourGroupsBinary, CountsBeyondTheBytesLeftAreRefusedBeforeTheArraysGrow) {
  SQVContourGroups r;
  MakeBusy(r);
  const std::vector<uint8_t> good = Written(r);
  const size_t groupCountAt = 20 + 40 * r.points.count;
  struct Case {
    const char* name;
    size_t offset;
    uint32_t count;
  };
  const Case cases[] = {
      {"all points", 16, 0xFFFFFFFFu},
      {"one point more than the bytes hold", 16, static_cast<uint32_t>((good.size() - 20) / 40 + 1)},
      {"all groups", groupCountAt, 0xFFFFFFFFu},
      {"one group more than the bytes hold", groupCountAt,
       static_cast<uint32_t>((good.size() - groupCountAt - 4) / 40 + 1)},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    Put(bytes, c.offset, c.count);
    SQVContourGroups back;
    CQVByteReader cursor(bytes.data(), bytes.size());
    int rc = 0;
    {
      // The points (for a bad group count) grow before.
      qv_test::SQVHeapFailureGuard guard(c.offset == 16 ? 0 : 1);
      rc = back.ReadStream(cursor);
      EXPECT_FALSE(qv_test::HeapFailureHappened()) << c.name;
    }
    EXPECT_EQ(rc, -1) << c.name;
    EXPECT_TRUE(IsReleased(back)) << c.name;
  }
}

// A file of unknown size (here one in memory) grows the arrays only as their
// bytes arrive.
TEST(ContourGroupsBinary, AFileOfUnknownSizeReadsInChunks) {
  SQVContourGroups r;
  ASSERT_EQ(r.Setup(5000, 5000), 1);
  qv_contour_test::Pixels pixels;
  for (int32_t i = 0; i < 10000; ++i) pixels.push_back({i % 5000, i / 5000});
  AddGroup(r, pixels, kQVContourClosed);
  std::vector<uint8_t> bytes = Written(r);

  std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
  ASSERT_NE(file, nullptr);
  SQVContourGroups back;
  EXPECT_EQ(back.ReadFile(file), 1);
  std::fclose(file);
  EXPECT_EQ(Contents(back), Contents(r));

  Put(bytes, 16, 0xFFFFFFFFu);
  file = fmemopen(bytes.data(), bytes.size(), "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(back.ReadFile(file), -1);
  std::fclose(file);
  EXPECT_TRUE(IsReleased(back));
}

TEST(ContourGroupsBinary, MalformedContentIsRefused) {
  struct Case {
    const char* name;
    size_t offset;  // in the form of MakeBusy's record
    int32_t value;
  };
  // Points 0..3 and 4..6; groups start at 20 + 7 * 40 + 4 = 304.
  const Case cases[] = {
      {"a group reaching past the points", 304 + 40 + 12, 4},
      {"a group starting past the points", 304 + 40 + 8, 7},
      {"a range that wraps in 32 bits", 304 + 8, -1},
      {"a link to no group", 304 + 40 + 4, 9},
      {"no image space", 8, 0},
  };
  SQVContourGroups r;
  MakeBusy(r);
  const std::vector<uint8_t> good = Written(r);
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    Put(bytes, c.offset, c.value);
    SQVContourGroups back;
    CQVByteReader cursor(bytes.data(), bytes.size());
    EXPECT_EQ(back.ReadStream(cursor), -1) << c.name;
    EXPECT_TRUE(IsReleased(back)) << c.name;
  }
}

TEST(ContourGroupsBinary, AFailedAllocationWhileReadingReleasesTheRecord) {
  SQVContourGroups r;
  MakeBusy(r);
  const std::vector<uint8_t> bytes = Written(r);
  int failures = 0;
  for (int64_t n = 0;; ++n) {
    SQVContourGroups back;
    CQVByteReader cursor(bytes.data(), bytes.size());
    qv_test::SQVHeapFailureGuard guard(n);
    const int rc = back.ReadStream(cursor);
    if (!qv_test::HeapFailureHappened()) {
      EXPECT_EQ(rc, 1);
      break;
    }
    ++failures;
    EXPECT_EQ(rc, -1) << n;
    EXPECT_TRUE(IsReleased(back)) << n;
  }
  EXPECT_GE(failures, 3) << "points, groups and the renumbering all allocate";
}

// ---------------------------------------------------------------------------
// XML

// A document after the trip through the framed form.
void FrameAndLoad(Document& document, Document& out) {
  SQVXmlBinaryWriter writer;
  std::string framed;
  int32_t error = -1;
  ASSERT_EQ(QVBuildFramedXml(framed, document, writer, &error), 1) << error;
  SQVXmlBinaryBlockMap map;
  ASSERT_EQ(QVLoadXmlWithBinaryFromMemory(reinterpret_cast<const uint8_t*>(framed.data()), framed.size(), out,
                                          map, &error),
            1)
      << error;
}

Node LoadElement(Document& doc, const std::string& xml) {
  EXPECT_TRUE(doc.LoadXml(xml).Ok()) << xml;
  return doc.Root();
}

TEST(ContourGroupsXml, RoundTripsThroughTheFrameWithFloatCoordinates) {
  SQVContourGroups r;
  MakeBusy(r);
  Document doc;
  Node root = doc.AppendElement("Qelvar");
  ASSERT_EQ(r.WriteXml(root.AppendElement("OverlapContourSet")), 1);
  Document loaded;
  FrameAndLoad(doc, loaded);

  SQVContourGroups back;
  ASSERT_EQ(back.ReadXml(loaded.SelectSingleNode("Qelvar/OverlapContourSet")), 1);
  // Coordinates keep a float's resolution only; everything else comes back.
  SQVContourGroups expected;
  ASSERT_EQ(expected.CopyFrom(r), 1);
  for (SQVContourPoint& p : expected.points) {
    p.coordX = static_cast<float>(p.coordX);
    p.coordY = static_cast<float>(p.coordY);
    p.coordZ = static_cast<float>(p.coordZ);
  }
  EXPECT_NE(back.points[0].coordY, r.points[0].coordY);
  EXPECT_EQ(Contents(back), Contents(expected));

  // Points first, then groups.
  std::string order;
  for (Node child : loaded.SelectSingleNode("Qelvar/OverlapContourSet").ChildElements()) {
    order += std::string(child.Name()).substr(0, 1);
  }
  EXPECT_EQ(order, "PPPPPPPCC");
}

TEST(ContourGroupsXml, AnEmptyRecordWritesOnlyBInit) {
  SQVContourGroups r;
  MakeBusy(r);
  r.bInit = 0;
  Document doc;
  Node e = doc.AppendElement("OverlapContourSet");
  ASSERT_EQ(r.WriteXml(e), 1);
  const auto attributes = e.Attributes();
  ASSERT_EQ(attributes.size(), 1u);
  EXPECT_EQ(attributes[0].name, "bInit");
  EXPECT_EQ(attributes[0].value, "0");
  EXPECT_TRUE(e.FirstChild().IsNull());
  EXPECT_EQ(r.WriteXml(Node()), 0);
}

TEST(ContourGroupsXml, ReadsTheSetUpOfTheElement) {
  struct Case {
    const char* name;
    const char* xml;
    int result;
    int32_t bInit;
    uint64_t points;
  };
  const char* const kChildren =
      "<Point coordX='0.5' coordY='0.5' coordZ='0' posX='5' posY='5' bMark='1' bSuitable='1'/>"
      "<Contour id='0' iFirstPt='0' qPts='1'/>";
  const std::string withChildren = kChildren;
  const std::string xmls[] = {
      "<S bInit='0' imgSpaceW='10' imgSpaceH='10'>" + withChildren + "</S>",
      "<S imgSpaceW='10' imgSpaceH='10'>" + withChildren + "</S>",
      "<S bInit='yes' imgSpaceW='10' imgSpaceH='10'>" + withChildren + "</S>",
      "<S bInit='1' imgSpaceW='10' imgSpaceH='0'>" + withChildren + "</S>",
      "<S bInit='1' imgSpaceH='10'>" + withChildren + "</S>",
      "<S bInit='1' imgSpaceW='wide' imgSpaceH='10'/>",
      "<S bInit='5' imgSpaceW='10' imgSpaceH='10'>" + withChildren + "</S>",
      "<S bInit='1' imgSpaceW='10' imgSpaceH='10'/>",
  };
  const Case cases[] = {
      {"bInit 0 reads empty whatever the children", xmls[0].c_str(), 1, 0, 0},
      {"no bInit reads empty", xmls[1].c_str(), 1, 0, 0},
      {"a bInit that does not convert counts as 0", xmls[2].c_str(), 1, 0, 0},
      {"imgSpaceH 0", xmls[3].c_str(), -1, 0, 0},
      {"no imgSpaceW", xmls[4].c_str(), -1, 0, 0},
      {"a width that does not convert counts as 0", xmls[5].c_str(), -1, 0, 0},
      {"any non-zero bInit sets up", xmls[6].c_str(), 1, 1, 1},
      {"set up without children", xmls[7].c_str(), 1, 1, 0},
  };
  for (const Case& c : cases) {
    Document doc;
    SQVContourGroups r;
    MakeBusy(r);
    EXPECT_EQ(r.ReadXml(LoadElement(doc, c.xml)), c.result) << c.name;
    EXPECT_EQ(r.bInit, c.bInit) << c.name;
    EXPECT_EQ(r.points.count, c.points) << c.name;
    if (c.result == -1) {
      EXPECT_TRUE(IsReleased(r)) << c.name;
    }
  }
  SQVContourGroups untouched;
  MakeBusy(untouched);
  EXPECT_EQ(untouched.ReadXml(Node()), 0);
  EXPECT_EQ(untouched.bInit, 1);
}

TEST(ContourGroupsXml, IdsSevenAndThreeWithALinkReadBackAsZeroAndOne) {
  Document doc;
  SQVContourGroups r;
  ASSERT_EQ(r.ReadXml(LoadElement(doc,
                                  "<S bInit='1' imgSpaceW='4' imgSpaceH='4'>"
                                  "<Contour id='7' linkedID='3' iFirstPt='0' qPts='0'/>"
                                  "<Contour id='3' iFirstPt='0' qPts='0'/></S>")),
            1);
  ASSERT_EQ(r.groups.count, 2u);
  EXPECT_EQ(r.groups[0].id, 0);
  EXPECT_EQ(r.groups[0].linkedID, 1);
  EXPECT_EQ(r.groups[1].id, 1);
  EXPECT_EQ(r.groups[1].linkedID, -1);
  EXPECT_EQ(r.idLastGroup, 1);
}

TEST(ContourGroupsXml, RefusesBadChildrenAndRangesOutsideThePoints) {
  const std::string kPoint =
      "<Point coordX='0' coordY='0' coordZ='0' posX='0' posY='0' bMark='1' bSuitable='1'/>";
  const std::string xmls[] = {
      // A point without bSuitable.
      "<S bInit='1' imgSpaceW='4' imgSpaceH='4'><Point coordX='0' coordY='0' coordZ='0' posX='0' posY='0' "
      "bMark='1'/></S>",
      "<S bInit='1' imgSpaceW='4' imgSpaceH='4'>" + kPoint + "<Contour iFirstPt='0' qPts='1'/></S>",
      "<S bInit='1' imgSpaceW='4' imgSpaceH='4'>" + kPoint +
          "<Contour id='0' linkedID='5' iFirstPt='0' qPts='1'/></S>",
      "<S bInit='1' imgSpaceW='4' imgSpaceH='4'>" + kPoint + kPoint +
          "<Contour id='0' iFirstPt='1' qPts='2'/></S>",
      "<S bInit='1' imgSpaceW='4' imgSpaceH='4'>" + kPoint +
          "<Contour id='0' iFirstPt='4294967295' qPts='2'/></S>",
  };
  for (const std::string& xml : xmls) {
    Document doc;
    SQVContourGroups r;
    MakeBusy(r);
    EXPECT_EQ(r.ReadXml(LoadElement(doc, xml)), -1) << xml;
    EXPECT_TRUE(IsReleased(r)) << xml;
  }
}

struct ContourCase {
  const char* name;
  const char* xml;
  int result;
  int32_t id;
  int32_t linkedID;
  uint32_t fParam;
  float red;
  float alpha;
  int32_t qResizeAll;
};

const ContourCase kContours[] = {
    {"OnlyTheRequiredOnesTakeDefaults", "<Contour idxGroup='4' iFirstPt='1' qPts='2'/>", 1, 4, -1, 0, 1.0f,
     1.0f, 0},
    {"FParamWinsOverTheFlagAttributes", "<Contour id='1' iFirstPt='0' qPts='0' fParam='1' bMain='1'/>", 1, 1,
     -1, 1, 1.0f, 1.0f, 0},
    {"FlagAttributesAboveZeroSetTheirBits",
     "<Contour id='1' iFirstPt='0' qPts='0' bClosedContour='1' bMain='2'/>", 1, 1, -1, 3, 1.0f, 1.0f, 0},
    {"FParamIsMaskedToTwoBits", "<Contour id='1' iFirstPt='0' qPts='0' fParam='7'/>", 1, 1, -1, 3, 1.0f, 1.0f,
     0},
    {"IdComesBeforeGroupID", "<Contour groupID='5' id='6' iFirstPt='0' qPts='0'/>", 1, 6, -1, 0, 1.0f, 1.0f,
     0},
    {"GroupIDComesBeforeIdxGroup", "<Contour idxGroup='5' groupID='8' iFirstPt='0' qPts='0'/>", 1, 8, -1, 0,
     1.0f, 1.0f, 0},
    {"EveryOptionalOne",
     "<Contour id='2' linkedID='0' iFirstPt='0' qPts='0' red='0.5' alpha='0.25' qResizeAll='-3'/>", 1, 2, 0,
     0, 0.5f, 0.25f, -3},
    {"TextsThatDoNotConvertCountAsZero", "<Contour id='x' linkedID='y' iFirstPt='0' qPts='0' red='r'/>", 1, 0,
     0, 0, 0.0f, 1.0f, 0},
    {"WithoutAnIdItFails", "<Contour iFirstPt='0' qPts='0'/>", 0, -1, -1, 0, 1.0f, 1.0f, 0},
    {"WithoutQPtsItFails", "<Contour id='1' iFirstPt='0'/>", 0, 1, -1, 0, 1.0f, 1.0f, 0},
};

class ContourElement : public ::testing::TestWithParam<ContourCase> {};

TEST_P(ContourElement, Reads) {
  const ContourCase& c = GetParam();
  Document doc;
  SQVContourGroup g;
  g.qResizeAll = 99;
  EXPECT_EQ(g.ReadXml(LoadElement(doc, c.xml)), c.result);
  EXPECT_EQ(g.id, c.id);
  EXPECT_EQ(g.linkedID, c.linkedID);
  EXPECT_EQ(g.fParam, c.fParam);
  EXPECT_EQ(g.red, c.red);
  EXPECT_EQ(g.green, 1.0f);
  EXPECT_EQ(g.alpha, c.alpha);
  EXPECT_EQ(g.qResizeAll, c.qResizeAll);
}

INSTANTIATE_TEST_SUITE_P(Cases, ContourElement, ::testing::ValuesIn(kContours),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ContourGroupsXml, AContourWritesItsTenAttributesInOrder) {
  Document doc;
  Node e = doc.AppendElement("Contour");
  SQVContourGroup g;
  g.id = 3;
  g.fParam = 2;
  g.blue = 0.5f;
  ASSERT_EQ(g.WriteXml(e), 1);
  std::string names;
  for (const auto& a : e.Attributes()) names += a.name + "=" + a.value + " ";
  EXPECT_EQ(names,
            "id=3 linkedID=-1 iFirstPt=0 qPts=0 fParam=2 red=1 green=1 blue=0.5 alpha=1 qResizeAll=0 ");
  EXPECT_EQ(g.WriteXml(Node()), 0);
}

TEST(ContourGroupsXml, AFailedAllocationWhileReadingReleasesTheRecord) {
  SQVContourGroups r;
  MakeBusy(r);
  Document doc;
  ASSERT_EQ(r.WriteXml(doc.AppendElement("OverlapContourSet")), 1);
  int failures = 0;
  for (int64_t n = 0;; ++n) {
    SQVContourGroups back;
    qv_test::SQVHeapFailureGuard guard(n);
    const int rc = back.ReadXml(doc.Root());
    if (!qv_test::HeapFailureHappened()) {
      EXPECT_EQ(rc, 1);
      break;
    }
    ++failures;
    EXPECT_EQ(rc, -1) << n;
    EXPECT_TRUE(IsReleased(back)) << n;
  }
  EXPECT_GE(failures, 3);
}

}  // namespace
