// Logical displays: the topology, the members' information lines and
// equality, the cut of a display content into a member's part, the list's
// copies and look-ups and the sync from a display layout.

#include "core/records/params/QVLogicalDisplay.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "core/records/params/QVDisplayContent.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "platform/text/FixedText.h"
#include "platform/text/Utf.h"

namespace {

namespace pt = platform::text;

struct Cell {
  int32_t row;
  int32_t col;
  int32_t width;
  int32_t height;
};

SQVLogicalDisplayMember Member(const Cell& c, const char* core = "10.0.0.2") {
  SQVLogicalDisplayMember m;
  m.iRow = c.row;
  m.iCol = c.col;
  m.sizeX = c.width;
  m.sizeY = c.height;
  pt::CopyText(m.core, std::string_view(core));
  return m;
}

void Make(SQVLogicalDisplay& d, int32_t rows, int32_t cols, const std::vector<Cell>& cells) {
  d.Init();
  pt::CopyText(d.name, std::string_view("Wall"));
  pt::CopyText(d.idString, std::u16string_view(u"ABSDEVICE\\DISPLAY\\{1}\\0000"));
  d.rows = rows;
  d.cols = cols;
  for (const Cell& c : cells) {
    const SQVLogicalDisplayMember m = Member(c);
    ASSERT_NE(d.members.Append(&m), nullptr);
  }
}

std::vector<int32_t> Values(const CQVArrayT<int32_t>& a) { return std::vector<int32_t>(a.begin(), a.end()); }

// The 2 x 2 wall of members of unequal sizes.
const std::vector<Cell> kWall = {{0, 0, 1920, 1080}, {1, 0, 1280, 1024}, {0, 1, 1024, 1200}, {1, 1, 1024, 768}};

// ---------------------------------------------------------------------------
// Topology

TEST(LogicalDisplay, CompleteNeedsNameIdGridMembersAndAvailability) {
  enum Spoil { kNone, kNoName, kNoId, kNoRows, kNoCols, kNoMembers, kUnavailable };
  const struct {
    const char* what;
    Spoil spoil;
    int32_t complete;
  } cases[] = {
      {"complete", kNone, 1},          {"no name", kNoName, 0},        {"no id string", kNoId, 0},
      {"no rows", kNoRows, 0},         {"no columns", kNoCols, 0},     {"no display", kNoMembers, 0},
      {"not available", kUnavailable, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SQVLogicalDisplay d;
    Make(d, 1, 2, c.spoil == kNoMembers ? std::vector<Cell>{} : std::vector<Cell>{{0, 0, 1920, 1080}});
    d.bAvailable = c.spoil == kUnavailable ? 0 : 1;
    if (c.spoil == kNoName) d.name[0] = '\0';
    if (c.spoil == kNoId) d.idString[0] = u'\0';
    if (c.spoil == kNoRows) d.rows = 0;
    if (c.spoil == kNoCols) d.cols = -1;
    EXPECT_EQ(d.IsComplete(), c.complete);
    // Availability is the only difference from a valid logical display.
    EXPECT_EQ(d.IsValid(), c.spoil == kUnavailable ? 1 : c.complete);
  }
}

TEST(LogicalDisplayTopology, TheWallOfUnequalMembers) {
  SQVLogicalDisplay d;
  Make(d, 2, 2, kWall);
  int32_t error = -1;
  ASSERT_EQ(d.BuildTopology(&error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(Values(d.topology.colW), (std::vector<int32_t>{1920, 1024}));
  EXPECT_EQ(Values(d.topology.rowH), (std::vector<int32_t>{1200, 1024}));
  EXPECT_EQ(Values(d.topology.colX), (std::vector<int32_t>{0, 1920}));
  EXPECT_EQ(Values(d.topology.rowY), (std::vector<int32_t>{0, 1200}));
  EXPECT_EQ(Values(d.topology.cellMap), (std::vector<int32_t>{0, 2, 1, 3}));
  EXPECT_EQ(d.topology.totalW, 2944);
  EXPECT_EQ(d.topology.totalH, 2224);
  EXPECT_EQ(d.topology.bFilled, 1);
  EXPECT_NE(d.fState & kQVLogicalTopologyBuilt, 0u);

  // Built again: arrays of exactly rows and cols entries, the same sizes.
  ASSERT_EQ(d.BuildTopology(&error), 1);
  EXPECT_EQ(d.topology.colW.count, 2u);
  EXPECT_EQ(d.topology.rowY.count, 2u);
  EXPECT_EQ(d.topology.cellMap.count, 4u);
  EXPECT_EQ(d.topology.totalW, 2944);
  EXPECT_EQ(d.topology.totalH, 2224);
}

TEST(LogicalDisplayTopology, RemoteMembersCountWithTheSizeTheirCoreReports) {
  SQVLogicalDisplay d;
  Make(d, 1, 2, {{0, 0, 1920, 1080}, {0, 1, 1920, 1080}});
  d.members[1].fState |= kQVMemberRemoteDesc;
  d.members[1].remoteDesc.width = 1280;
  d.members[1].remoteDesc.height = 1300;
  ASSERT_EQ(d.BuildTopology(nullptr), 1);
  EXPECT_EQ(Values(d.topology.colW), (std::vector<int32_t>{1920, 1280}));
  EXPECT_EQ(Values(d.topology.rowH), (std::vector<int32_t>{1300}));
}

TEST(LogicalDisplayTopology, FailuresLeaveNoTopology) {
  struct Case {
    const char* what;
    int32_t rows;
    int32_t cols;
    std::vector<Cell> cells;
    bool named;
    int32_t error;
  };
  const Case cases[] = {
      {"two members in one cell", 2, 2, {{0, 0, 1920, 1080}, {0, 0, 1280, 1024}}, true, kQVErrInitObject},
      {"the only member below the last row", 2, 2, {{2, 0, 1920, 1080}}, true, kQVErrInitObject},
      {"the only member without a size", 1, 1, {{0, 0, 0, 1080}}, true, kQVErrInitObject},
      {"no name", 1, 1, {{0, 0, 1920, 1080}}, false, kQVErrEntityWrongState},
      {"no rows", 0, 1, {{0, 0, 1920, 1080}}, true, kQVErrEntityWrongState},
      {"no members", 1, 1, {}, true, kQVErrEntityWrongState},
      {"a grid of 10^10 cells", 100000, 100000, {{0, 0, 1920, 1080}}, true, kQVErrCreateDynamicList},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SQVLogicalDisplay d;
    Make(d, 1, 1, {{0, 0, 800, 600}});
    ASSERT_EQ(d.BuildTopology(nullptr), 1);
    Make(d, c.rows, c.cols, c.cells);
    d.fState = kQVLogicalTopologyBuilt;
    if (!c.named) d.name[0] = '\0';
    int32_t error = 0;
    EXPECT_EQ(d.BuildTopology(&error), 0);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(d.topology.bFilled, 0);
    EXPECT_EQ(d.topology.cellMap.count, 0u);
    if (c.error != kQVErrEntityWrongState) {
      EXPECT_EQ(d.fState & kQVLogicalTopologyBuilt, 0u);
    }
  }
}

TEST(LogicalDisplayTopology, AnEmptyCellKeepsTheSizesOfItsRowAndColumn) {
  SQVLogicalDisplay d;
  Make(d, 2, 2, {{0, 0, 1920, 1080}, {1, 1, 1024, 768}});
  ASSERT_EQ(d.BuildTopology(nullptr), 1);
  EXPECT_EQ(Values(d.topology.cellMap), (std::vector<int32_t>{0, -1, -1, 1}));
  EXPECT_EQ(d.topology.totalW, 2944);
  EXPECT_EQ(d.topology.totalH, 1848);
}

// ---------------------------------------------------------------------------
// Members

TEST(LogicalDisplayMember, EqualsByHardwareIdElseByRectangleAndCore) {
  SQVLogicalDisplayMember a = Member({0, 0, 1920, 1080});
  SQVLogicalDisplayMember b = Member({0, 0, 1280, 1024});
  pt::CopyText(a.hwID, std::u16string_view(u"MONITOR\\ABC"));
  pt::CopyText(b.hwID, std::u16string_view(u"MONITOR\\ABC"));
  EXPECT_EQ(a.Equals(&b), 1) << "the same hardware id, other rectangles";
  EXPECT_EQ(a.Equals(nullptr), 0);

  b = Member({0, 0, 1920, 1080});
  pt::CopyText(b.hwID, std::u16string_view(u"MONITOR\\XYZ"));
  EXPECT_EQ(a.Equals(&b), 1) << "other hardware ids, the same rectangle and core";
  pt::CopyText(b.core, std::string_view("10.0.0.3"));
  EXPECT_EQ(a.Equals(&b), 0);
}

TEST(LogicalDisplayMember, ValidityRule) {
  struct Case {
    const char* what;
    SQVLogicalDisplayMember m;
    int32_t valid;
  };
  SQVLogicalDisplayMember hwOnly = Member({0, 0, 10, 10}, "");
  pt::CopyText(hwOnly.hwID, std::u16string_view(u"X"));
  const Case cases[] = {
      {"core and size", Member({0, 0, 10, 10}), 1},
      {"hardware id only", hwOnly, 1},
      {"neither core nor hardware id", Member({0, 0, 10, 10}, ""), 0},
      {"negative row", Member({-1, 0, 10, 10}), 0},
      {"negative column", Member({0, -1, 10, 10}), 0},
      {"no height", Member({0, 0, 10, 0}), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.m.IsValid(), c.valid) << c.what;
}

TEST(LogicalDisplayMember, InformationLines) {
  struct Case {
    const char* what;
    std::string line;
    int32_t result;
    int32_t sizeX;
    uint64_t handle;
    int32_t rotation;
    std::string info;
  };
  const std::string info = "<ident vendor=\"ACME\"/>";
  const Case cases[] = {
      {"the example", "3,\"DISPLAY3\",lcd,1920,1080,0,0,MONITOR\\ACM01,0x1f,270," + info + ",\n", 1, 1920, 31, 3,
       info},
      {"a width of 0", "3,\"DISPLAY3\",lcd,0,1080,0,0,MONITOR\\ACM01,0x1f,270," + info + ",\n", -1, 0, 0, 0, ""},
      {"seven fields", "3,\"DISPLAY3\",lcd,1920,1080,0,0", -1, 0, 0, 0, ""},
      {"eight fields, no rotation or text", "3,\"D\",lcd,1920,1080,0,0,dev", 1, 1920, 0, 0, ""},
      {"a quoted name holding commas", "3,\"A, B, C\"x,lcd,1280,720,5,6,dev,1F,90,t,", 1, 1280, 31, 1, "t"},
      {"an unterminated quote stops the line", "3,\"A,lcd,1280,720,5,6,dev,1F,90,t,", -1, 0, 0, 0, ""},
      {"a negative rotation counts as 0", "3,\"D\",lcd,1920,1080,0,0,dev,0x1,-90,t,", 1, 1920, 1, 0, "t"},
      {"a handle beyond 64 bits reads as 0", "3,\"D\",lcd,1920,1080,0,0,dev,0x1ffffffffffffffffff,0,t,", 1, 1920, 0,
       0, "t"},
      {"a text longer than its field is cut", "3,\"D\",lcd,1920,1080,0,0,dev,0,0," + std::string(5000, 'i') + ",",
       1, 1920, 0, 0, std::string(4095, 'i')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SQVLogicalDisplayMember m = Member({4, 4, 1, 1});
    ASSERT_EQ(m.ParseInfoLine(c.line.data(), c.line.size(), "10.0.0.9"), c.result);
    if (c.result != 1) {
      EXPECT_EQ(m.iRow, -1) << "re-initialised";
      EXPECT_EQ(m.sizeX, 0);
      continue;
    }
    EXPECT_EQ(m.sizeX, c.sizeX);
    EXPECT_EQ(m.hDisplay, c.handle);
    EXPECT_EQ(m.qRotation, c.rotation);
    EXPECT_EQ(std::string(pt::TextOf(m.strInfo)), c.info);
    EXPECT_STREQ(m.core, "10.0.0.9");
    EXPECT_EQ(m.iRow, 0);
    EXPECT_EQ(m.iCol, 0);
  }
}

TEST(LogicalDisplayMember, TheExampleLineInFull) {
  const std::string line = "3,\"DISPLAY3\",lcd,1920,1080,-1920,40,MONITOR\\ACM01,0x1f,270,<i/>,\n";
  SQVLogicalDisplayMember m;
  ASSERT_EQ(m.ParseInfoLine(line.data(), line.size(), "10.0.0.9"), 1);
  EXPECT_EQ(m.sizeY, 1080);
  EXPECT_EQ(m.posX, -1920);
  EXPECT_EQ(m.posY, 40);
  EXPECT_EQ(m.fState, kQVMemberInfoGiven | kQVMemberRotationGiven);
  EXPECT_EQ(m.hwID[0], u'\0') << "the device identifier is not taken";

  EXPECT_EQ(m.ParseInfoLine(line.data(), line.size(), ""), 0);
  EXPECT_EQ(m.ParseInfoLine(line.data(), 0, "10.0.0.9"), 0);
  EXPECT_EQ(m.ParseInfoLine(nullptr, 10, "10.0.0.9"), 0);
  const std::string longCore(80, '1');
  EXPECT_EQ(m.ParseInfoLine(line.data(), line.size(), longCore.c_str()), -1)
      << "a core name that does not fit leaves the member without an address";
}

// ---------------------------------------------------------------------------
// Core names and remote members

TEST(LogicalDisplay, CoreNamesAreDistinctInMemberOrder) {
  SQVLogicalDisplay d;
  Make(d, 2, 2, kWall);
  pt::CopyText(d.members[0].core, std::string_view("10.0.0.5"));
  pt::CopyText(d.members[1].core, std::string_view(""));
  pt::CopyText(d.members[1].hwID, std::u16string_view(u"LOCAL"));
  pt::CopyText(d.members[2].core, std::string_view("10.0.0.5"));
  pt::CopyText(d.members[3].core, std::string_view("10.0.0.7"));
  SQVLogicalDisplayMember invalid = Member({0, 0, 0, 0}, "10.0.0.99");
  d.members.Append(&invalid);

  CQVArrayT<SQVCoreName> names;
  ASSERT_EQ(d.GetCoreNames(names), 1);
  std::vector<std::string> got;
  for (const SQVCoreName& n : names) got.emplace_back(pt::TextOf(n.name));
  EXPECT_EQ(got, (std::vector<std::string>{"10.0.0.5", "", "10.0.0.7"}));

  SQVLogicalDisplay empty;
  empty.Init();
  EXPECT_EQ(empty.GetCoreNames(names), 0);
  EXPECT_EQ(names.count, 0u);
}

void AttachRemote(SQVLogicalDisplayMember& m, const char* core, int32_t no, int32_t key) {
  m.fState |= kQVMemberRemoteDesc;
  m.remoteDesc.iDisplayNo = no;
  m.remoteDesc.iSecondKey = key;
  m.remoteDesc.width = m.sizeX;
  m.remoteDesc.height = m.sizeY;
  pt::CopyText(m.remoteDesc.core, std::string_view(core));
}

TEST(LogicalDisplay, FindMemberByRemoteDescription) {
  SQVLogicalDisplay d;
  Make(d, 2, 2, kWall);
  AttachRemote(d.members[1], "10.0.0.5", 2, 7);
  AttachRemote(d.members[3], "10.0.0.5", 2, 8);
  int32_t index = 99;
  EXPECT_EQ(d.FindMemberByDesc(&index, "10.0.0.5", 2, 8), 1);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(d.FindMemberByDesc(&index, "10.0.0.6", 2, 8), 0);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(d.FindMemberByDesc(&index, "", 2, 7), 0);
  EXPECT_EQ(d.FindMemberByDesc(&index, "10.0.0.5", -1, 7), 0);
  d.members[1].fState = 0;
  EXPECT_EQ(d.FindMemberByDesc(&index, "10.0.0.5", 2, 7), 0) << "only members with a remote description";

  SQVRemoteDisplayDesc fresh;
  EXPECT_EQ(fresh.iDisplayNo, -1);
  EXPECT_EQ(fresh.iCtrlIndex, -1);
  EXPECT_EQ(fresh.iCtrlLink, -1);
  EXPECT_EQ(fresh.iCtrlKind, 5);
  EXPECT_EQ(fresh.iCtrlType, 47);
  EXPECT_EQ(fresh.width, 0);
}

// ---------------------------------------------------------------------------
// Cutting a display content

// A BGRA image whose pixel (x, y) holds x and y in its bytes, so every cut
// can be checked against an OpenCV region of the same pixels.
void FillPattern(SQVImgBuffer& image, int32_t width, int32_t height) {
  SQVImgFormat f;
  ASSERT_EQ(f.Init(width, height, kQVImgBGRA, nullptr, 1, 0, 0, 0), 1);
  ASSERT_EQ(image.Create(&f, 1), 1);
  SQVImgFrame* frame = image.frames[0];
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = frame->pData + static_cast<size_t>(y) * f.BytPerLn;
    for (int32_t x = 0; x < width; ++x) {
      row[4 * x + 0] = static_cast<uint8_t>(x);
      row[4 * x + 1] = static_cast<uint8_t>(x >> 8);
      row[4 * x + 2] = static_cast<uint8_t>(y);
      row[4 * x + 3] = static_cast<uint8_t>(y >> 8);
    }
  }
  frame->tFill = 1;
}

cv::Mat MatOf(const SQVImgBuffer& image) {
  const SQVImgFrame* frame = image.frames[0];
  return cv::Mat(image.fmt.Height, image.fmt.Width, CV_8UC4, frame->pData, static_cast<size_t>(image.fmt.BytPerLn));
}

bool SameRegion(const SQVImgBuffer& cut, const SQVImgBuffer& whole, const cv::Rect& rect) {
  if (cut.frames.count != 1 || cut.fmt.Width != rect.width || cut.fmt.Height != rect.height) return false;
  const cv::Mat expected = MatOf(whole)(rect);
  return cv::norm(MatOf(cut), expected, cv::NORM_INF) == 0.0;
}

class ExtractMemberContent : public ::testing::Test {
 protected:
  void SetUp() override {
    Make(wall_, 2, 2, kWall);
    for (int32_t i = 0; i < 4; ++i) AttachRemote(wall_.members[i], "10.0.0.5", i, 0);
    ASSERT_EQ(wall_.BuildTopology(nullptr), 1);
    wall_.fState |= kQVLogicalContentStateTaken;
    wall_.fContentStateEx = kQVLogicalCutContent;
    source_.fState = kQVContentPresent;
    source_.tKind = kQVContentOwnImage;
    pt::CopyText(key_.core, std::string_view("10.0.0.5"));
    key_.iDisplayNo = 3;  // the member at row 1, column 1: 1024 x 768 at (1920, 1200)
    key_.iSecondKey = 0;
  }

  SQVLogicalDisplay wall_;
  SQVDisplayContent source_;
  SQVDisplayContent target_;
  SQVRemoteDisplayDesc key_;
};

TEST_F(ExtractMemberContent, TheMembersPartIsCutFromTheWholeImage) {
  FillPattern(source_.image, 2944, 2224);
  source_.fStateEx = 0x1234;
  int32_t error = -1;
  ASSERT_EQ(wall_.ExtractMemberContent(&target_, &source_, &key_, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_TRUE(SameRegion(target_.image, source_.image, cv::Rect(1920, 1200, 1024, 768)));
  EXPECT_EQ(target_.fStateEx, 0x1234u) << "the plain part is the source's";

  key_.iDisplayNo = 1;  // row 1, column 0: 1280 x 1024 at (0, 1200)
  ASSERT_EQ(wall_.ExtractMemberContent(&target_, &source_, &key_, &error), 1);
  EXPECT_TRUE(SameRegion(target_.image, source_.image, cv::Rect(0, 1200, 1280, 1024)));
}

TEST_F(ExtractMemberContent, AnImageOfDoubleSizeIsCutAtDoubledOffsets) {
  FillPattern(source_.image, 2 * 2944, 2 * 2224);
  ASSERT_EQ(wall_.ExtractMemberContent(&target_, &source_, &key_, nullptr), 1);
  EXPECT_TRUE(SameRegion(target_.image, source_.image, cv::Rect(3840, 2400, 2048, 1536)));
}

TEST_F(ExtractMemberContent, WithoutTheCutFlagTheWholeImageIsCopied) {
  FillPattern(source_.image, 320, 200);
  wall_.fContentStateEx = 0;
  ASSERT_EQ(wall_.ExtractMemberContent(&target_, &source_, &key_, nullptr), 1);
  EXPECT_TRUE(SameRegion(target_.image, source_.image, cv::Rect(0, 0, 320, 200)));
}

TEST_F(ExtractMemberContent, AnExternalFrameArrivesAsAnOwnImage) {
  SQVImgBuffer external;
  FillPattern(external, 2944, 2224);
  source_.tKind = kQVContentExternalFrame;
  source_.pExtFormat = &external.fmt;
  source_.pExtFrame = external.frames[0];
  ASSERT_EQ(wall_.ExtractMemberContent(&target_, &source_, &key_, nullptr), 1);
  EXPECT_EQ(target_.tKind, kQVContentOwnImage);
  EXPECT_EQ(target_.pExtFormat, nullptr);
  EXPECT_EQ(target_.pExtFrame, nullptr);
  EXPECT_TRUE(SameRegion(target_.image, external, cv::Rect(1920, 1200, 1024, 768)));
  EXPECT_EQ(external.frames[0]->pData[4], 1) << "the lent frame is untouched";

  // A frame shorter than its format: nothing is cut from it.
  SQVImgFrame shortFrame;
  ASSERT_EQ(shortFrame.Alloc(100, 1, 1), 1);
  source_.pExtFrame = &shortFrame;
  ASSERT_EQ(wall_.ExtractMemberContent(&target_, &source_, &key_, nullptr), 1);
  EXPECT_EQ(target_.image.frames.count, 0u);
  EXPECT_EQ(target_.tKind, kQVContentOwnImage);
  shortFrame.Release();
}

TEST_F(ExtractMemberContent, CorrectionsTravelWithTheirPartsOnly) {
  FillPattern(source_.image, 2944, 2224);
  source_.fState = kQVContentCorrections;
  source_.fParts = kQVContentPartImageAgain | kQVContentPartMask;
  ASSERT_EQ(source_.warpGrid.MakeDefault(1.777f, 2, 1, 5, 9), 1);
  ASSERT_EQ(source_.mask.Create(64, 32, 1), 1);
  ASSERT_EQ(source_.mask.HasBitmap(), 1);
  wall_.fContentStateEx = 0;  // the image-again part is cut whatever the logical display says
  ASSERT_EQ(wall_.ExtractMemberContent(&target_, &source_, &key_, nullptr), 1);
  EXPECT_TRUE(SameRegion(target_.image, source_.image, cv::Rect(1920, 1200, 1024, 768)));
  EXPECT_EQ(target_.mask.HasBitmap(), 1);
  EXPECT_EQ(target_.mask.MaskBmp.fmt.Width, source_.mask.MaskBmp.fmt.Width);
  EXPECT_EQ(target_.warpGrid.points.count, 0u) << "no grid without its part bit";

  source_.fParts = kQVContentPartGrid;
  ASSERT_EQ(wall_.ExtractMemberContent(&target_, &source_, &key_, nullptr), 1);
  EXPECT_EQ(target_.warpGrid.points.count, source_.warpGrid.points.count);
  EXPECT_EQ(target_.image.frames.count, 0u) << "neither content nor image-again: no image";
}

TEST_F(ExtractMemberContent, ErrorsAndWhatTheyLeave) {
  FillPattern(source_.image, 2944, 2224);
  target_.fStateEx = 77;
  int32_t error = 0;

  EXPECT_EQ(wall_.ExtractMemberContent(&target_, nullptr, &key_, &error), 0);
  EXPECT_EQ(error, kQVErrParamMissing);
  EXPECT_EQ(wall_.ExtractMemberContent(&target_, &source_, nullptr, &error), 0);
  EXPECT_EQ(error, kQVErrParamMissing);

  key_.iDisplayNo = 9;
  EXPECT_EQ(wall_.ExtractMemberContent(&target_, &source_, &key_, &error), 0);
  EXPECT_EQ(error, kQVErrObjectNotFound);
  EXPECT_EQ(target_.fStateEx, 77u) << "left untouched";

  key_.iDisplayNo = 3;
  wall_.members[3].iRow = 5;  // moved out of the grid after the topology was built
  EXPECT_EQ(wall_.ExtractMemberContent(&target_, &source_, &key_, &error), 0);
  EXPECT_EQ(error, kQVErrObjectNotFound);
  wall_.members[3].iRow = 1;

  wall_.fState &= ~kQVLogicalTopologyBuilt;
  EXPECT_EQ(wall_.ExtractMemberContent(&target_, &source_, &key_, &error), 0);
  EXPECT_EQ(error, kQVErrParamMissing);
  EXPECT_EQ(target_.fStateEx, 77u);
}

TEST_F(ExtractMemberContent, APartThatScalesToNothingLeavesTheImageEmpty) {
  // On an image two pixels wide the member's width of 1024 of 2944 scales
  // to 0: nothing is cut, and the rest of the content is still taken.
  FillPattern(source_.image, 2, 2224);
  source_.fStateEx = 5;
  int32_t error = -1;
  ASSERT_EQ(wall_.ExtractMemberContent(&target_, &source_, &key_, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(target_.image.frames.count, 0u);
  EXPECT_EQ(target_.fStateEx, 5u);
}

// ---------------------------------------------------------------------------
// Lists

SQVLogicalDisplay* Single(SQVLogicalDisplayList& list, const char* name, const Cell& c, const char* core,
                          const char16_t* hwID) {
  auto* d = new SQVLogicalDisplay;
  Make(*d, 1, 1, {});
  pt::CopyText(d->name, std::string_view(name));
  SQVLogicalDisplayMember m = Member(c, core);
  pt::CopyText(m.hwID, std::u16string_view(hwID));
  d->members.Append(&m);
  list.PushBack(d);
  return d;
}

std::vector<std::string> Names(const SQVLogicalDisplayList& list) {
  std::vector<std::string> names;
  for (const SQVLogicalDisplay* d = list.first; d != nullptr; d = d->next) names.emplace_back(pt::TextOf(d->name));
  return names;
}

TEST(LogicalDisplayList, AssignCopiesWholeRecordsAndDropsSurplusOnes) {
  SQVLogicalDisplayList source;
  SQVLogicalDisplayList target;
  ASSERT_TRUE(target.Assign(source));
  EXPECT_EQ(target.count, 0);

  for (const char* n : {"a", "b", "c", "d", "e"}) Single(target, n, {0, 0, 10, 10}, "1.1.1.1", u"");
  SQVLogicalDisplay* kept = target.first;
  Single(source, "x", {0, 0, 10, 10}, "1.1.1.1", u"");
  SQVLogicalDisplay* wall = new SQVLogicalDisplay;
  Make(*wall, 2, 2, kWall);
  ASSERT_EQ(wall->BuildTopology(nullptr), 1);
  source.PushBack(wall);

  ASSERT_TRUE(target.Assign(source));
  EXPECT_EQ(Names(target), (std::vector<std::string>{"x", "Wall"}));
  EXPECT_EQ(target.count, 2);
  EXPECT_EQ(target.first, kept) << "existing records are reused in order";
  EXPECT_EQ(target.cursor, target.first);
  EXPECT_EQ(target.last->members.count, 4u);
  EXPECT_EQ(target.last->topology.totalW, 2944);
  EXPECT_NE(target.last->members.buffer, wall->members.buffer) << "deep copies";

  SQVLogicalDisplayList empty;
  ASSERT_TRUE(target.Assign(empty));
  EXPECT_EQ(target.count, 0);
  EXPECT_EQ(target.first, nullptr);
}

TEST(LogicalDisplayList, SingleDisplaysAreFoundByRectangleAndByHardwareId) {
  SQVLogicalDisplayList list;
  SQVLogicalDisplay* wall = new SQVLogicalDisplay;
  Make(*wall, 1, 2, {{0, 0, 1920, 1080}, {0, 1, 1920, 1080}});
  list.PushBack(wall);
  SQVLogicalDisplay* a = Single(list, "a", {0, 0, 1920, 1080}, "10.0.0.5", u"HW-A");
  SQVLogicalDisplay* b = Single(list, "b", {0, 0, 1920, 1080}, "", u"HW-B");

  SQVLogicalDisplay* found = nullptr;
  EXPECT_EQ(list.FindSingleByRect(&found, SQVDisplayRect{0, 0, 1920, 1080}, "10.0.0.5"), 1);
  EXPECT_EQ(found, a) << "the two-member wall is skipped";
  EXPECT_EQ(list.FindSingleByRect(&found, SQVDisplayRect{0, 0, 1920, 1080}, ""), 0) << "no search without a core";
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(list.FindSingleByRect(&found, SQVDisplayRect{0, 0, 0, 1080}, "10.0.0.5"), 0);
  EXPECT_EQ(list.FindSingleByRect(&found, SQVDisplayRect{1, 0, 1920, 1080}, "10.0.0.5"), 0);

  EXPECT_EQ(list.FindSingleByHwID(&found, u"HW-B"), 1);
  EXPECT_EQ(found, b);
  EXPECT_EQ(list.FindSingleByHwID(&found, u""), 0);
  b->idString[0] = u'\0';
  EXPECT_EQ(list.FindSingleByHwID(&found, u"HW-B"), 0) << "only identified logical displays";
}

// ---------------------------------------------------------------------------
// Sync from a display layout

struct Layout {
  SQVDisplayLayoutDesc desc;
  std::vector<SQVDisplayLayoutEntry> entries;
  SQVUMA_GUICtrlData data{};

  ~Layout() { QVDestroy(&data); }
  void Add(int32_t row, int32_t col, const char16_t* name, const char16_t* hwID) {
    SQVDisplayLayoutEntry e;
    e.iRow = row;
    e.iCol = col;
    pt::CopyText(e.name, std::u16string_view(name));
    pt::CopyText(e.hwID, std::u16string_view(hwID));
    entries.push_back(e);
  }
  const SQVUMA_GUICtrlData* Data(int32_t extraCount = 0) {
    QVDestroy(&data);
    desc.entryCount = static_cast<int32_t>(entries.size()) + extraCount;
    EXPECT_EQ(QVGetCtrlInitSize(kQVGUICtrlDisplayLayout), sizeof desc);
    EXPECT_EQ(data.CreateInitBuffer(kQVGUICtrlDisplayLayout, &desc, sizeof desc), 1);
    EXPECT_EQ(QVCreateWorkBuffer(&data, entries.size() * sizeof(SQVDisplayLayoutEntry), entries.data()), 1);
    return &data;
  }
};

bool IsNewIdentifier(const char16_t* id) {
  static const std::regex form(R"(ABSDEVICE\\DISPLAY\\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}\\0000)");
  return std::regex_match(pt::Utf16ToUtf8(id), form);
}

TEST(LogicalDisplaySync, ARemoteLayoutOf1081LinesInTwoRows) {
  Layout layout;
  layout.desc.x = 100;
  layout.desc.y = 50;
  layout.desc.width = 1920;
  layout.desc.height = 1081;
  layout.desc.rows = 2;
  layout.desc.cols = 1;
  pt::CopyText(layout.desc.core, std::string_view("10.0.0.5"));
  layout.Add(0, 0, u"Top", u"");
  layout.Add(1, 0, u"Bottom", u"HW-2");
  SQVLogicalDisplayList list;
  ASSERT_EQ(list.SyncFromLayout(layout.Data()), 1);
  ASSERT_EQ(list.count, 2);
  const SQVLogicalDisplayMember& top = list.first->members[0];
  const SQVLogicalDisplayMember& bottom = list.last->members[0];
  EXPECT_EQ(top.posX, 100);
  EXPECT_EQ(top.posY, 50);
  EXPECT_EQ(top.sizeY, 541);
  EXPECT_EQ(bottom.posY, 50 + 541);
  EXPECT_EQ(bottom.sizeY, 540);
  EXPECT_EQ(bottom.sizeX, 1920);
  EXPECT_STREQ(top.core, "10.0.0.5");
  EXPECT_EQ(pt::TextOf(bottom.hwID), u"HW-2");
  EXPECT_STREQ(list.first->name, "Top");
  EXPECT_EQ(list.first->bAvailable, 1);
  EXPECT_EQ(list.first->rows, 1);
  EXPECT_EQ(list.first->prevAvailable, -1);
  EXPECT_TRUE(IsNewIdentifier(list.first->idString)) << pt::Utf16ToUtf8(list.first->idString);
  EXPECT_TRUE(IsNewIdentifier(list.last->idString));
  EXPECT_NE(pt::TextOf(list.first->idString), pt::TextOf(list.last->idString));

  // The same layout again finds both by rectangle and core; the new
  // hardware id of the first is taken.
  layout.entries[0].hwID[0] = u'N';
  list.first->prevAvailable = 0;
  list.last->prevAvailable = 0;
  list.first->bAvailable = 0;
  ASSERT_EQ(list.SyncFromLayout(layout.Data()), 1);
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(list.first->bAvailable, 1);
  EXPECT_EQ(pt::TextOf(list.first->members[0].hwID), u"N");
  EXPECT_EQ(list.first->prevAvailable, -1) << "changed";
  EXPECT_EQ(list.last->prevAvailable, 0) << "unchanged";
}

TEST(LogicalDisplaySync, ALocalEntryMovesItsDisplayOrCreatesOne) {
  SQVLogicalDisplayList list;
  SQVLogicalDisplay* known = Single(list, "Old", {0, 0, 800, 600}, "10.0.0.5", u"HW-LOCAL");
  known->prevAvailable = 1;
  Layout layout;
  layout.desc.width = 3840;
  layout.desc.height = 1080;
  layout.desc.rows = 1;
  layout.desc.cols = 2;
  layout.Add(0, 1, u"Right", u"HW-LOCAL");
  layout.Add(0, 0, u"Left", u"HW-NEW");
  ASSERT_EQ(list.SyncFromLayout(layout.Data()), 1);
  ASSERT_EQ(list.count, 2);
  const SQVLogicalDisplayMember& m = known->members[0];
  EXPECT_EQ(m.posX, 1920);
  EXPECT_EQ(m.sizeX, 1920);
  EXPECT_EQ(m.sizeY, 1080);
  EXPECT_STREQ(m.core, "") << "a local display has no core";
  EXPECT_STREQ(known->name, "Right");
  EXPECT_EQ(known->prevAvailable, -1);
  EXPECT_EQ(pt::TextOf(list.last->members[0].hwID), u"HW-NEW");
  EXPECT_TRUE(IsNewIdentifier(list.last->idString));
}

TEST(LogicalDisplaySync, IncompleteLayoutsAndFailures) {
  SQVLogicalDisplayList list;
  Layout layout;
  layout.desc.width = 1920;
  layout.desc.height = 1080;
  layout.desc.rows = 1;
  layout.desc.cols = 1;
  pt::CopyText(layout.desc.core, std::string_view("10.0.0.5"));
  layout.Add(0, 0, u"A", u"");

  EXPECT_EQ(list.SyncFromLayout(nullptr), 0);
  EXPECT_EQ(list.SyncFromLayout(layout.Data(1)), 0) << "more entries than the work buffer holds";
  layout.desc.rows = 0;
  EXPECT_EQ(list.SyncFromLayout(layout.Data()), 0);
  layout.desc.rows = 1;
  SQVUMA_GUICtrlData other{};
  ASSERT_EQ(other.CreateInitBuffer(76, nullptr, 0), 1);
  EXPECT_EQ(list.SyncFromLayout(&other), 0) << "another control type";
  QVDestroy(&other);
  EXPECT_EQ(list.count, 0);

  // A name beyond 71 bytes, and a local entry without a hardware id.
  layout.Add(0, 0, u"ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ", u"");
  EXPECT_EQ(list.SyncFromLayout(layout.Data()), -1);
  EXPECT_EQ(list.count, 1) << "the first entry's display stays";
  layout.entries.resize(1);
  layout.desc.core[0] = '\0';
  EXPECT_EQ(list.SyncFromLayout(layout.Data()), -1);
}

TEST(LogicalDisplay, NewIdentifiersAreFresh) {
  char16_t a[kQVLogicalIdChars];
  char16_t b[kQVLogicalIdChars];
  ASSERT_EQ(QVMakeLogicalDisplayId(a), 1);
  ASSERT_EQ(QVMakeLogicalDisplayId(b), 1);
  EXPECT_TRUE(IsNewIdentifier(a));
  EXPECT_NE(pt::TextOf(a), pt::TextOf(b));
}

TEST(LogicalDisplay, CopyFromOrClearAndDelete) {
  SQVLogicalDisplay source;
  Make(source, 2, 2, kWall);
  ASSERT_EQ(source.BuildTopology(nullptr), 1);
  source.idCalib = 12;
  auto* copy = new SQVLogicalDisplay;
  copy->Init();
  ASSERT_EQ(copy->CopyFromOrClear(&source), 1);
  EXPECT_EQ(copy->idCalib, 12);
  EXPECT_EQ(copy->members.count, 4u);
  EXPECT_EQ(Values(copy->topology.colX), Values(source.topology.colX));
  EXPECT_EQ(copy->IsValid(), 1);

  ASSERT_EQ(copy->CopyFromOrClear(nullptr), 1);
  EXPECT_EQ(copy->members.count, 0u);
  EXPECT_EQ(copy->topology.bFilled, 0);
  EXPECT_EQ(copy->idCalib, -1);
  EXPECT_EQ(copy->prevAvailable, -1);
  EXPECT_EQ(copy->IsValid(), 0);
  SQVLogicalDisplay::Delete(copy);
  SQVLogicalDisplay::Delete(nullptr);
}

}  // namespace
