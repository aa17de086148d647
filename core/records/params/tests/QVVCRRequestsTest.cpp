#include "core/records/params/QVVCRRequests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/records/params/QVCustomContentSpace.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "platform/text/FixedText.h"

using platform::text::CopyText;
using platform::text::TextOf;

namespace {

SQVVCRRawData Raw(const char16_t* id, const char16_t* parent, uint32_t r, uint32_t c, float l, float rr) {
  SQVVCRRawData e;
  CopyText(e.hwID, std::u16string_view(id));
  CopyText(e.parentHWID, std::u16string_view(parent));
  e.gridR = r;
  e.gridC = c;
  e.cntL = l;
  e.cntR = rr;
  e.cntB = 1.0f;
  if (parent[0] == u'\0') {
    e.desktW = 1920;
    e.desktH = 1080;
  }
  return e;
}

// Two desktop displays of one core with one output each: A shows
// [0, 0.5625), B [0.4375, 1) of a 2048 x 1024 content space, so B's group
// lies at 896.
void TwoSingles(SQVCustomContentSpace& space) {
  CQVArrayT<SQVVCRRawData> raw;
  const SQVVCRRawData entries[] = {Raw(u"A", u"", 1, 1, 0, 0), Raw(u"B", u"", 1, 1, 0, 0),
                                   Raw(u"out-a", u"A", 0, 0, 0.0f, 0.5625f),
                                   Raw(u"out-b", u"B", 0, 0, 0.4375f, 1.0f)};
  for (const SQVVCRRawData& e : entries) raw.Append(&e);
  space.Init(0);
  space.typ = kQVCntSpaceVCR;
  CopyText(space.Name, std::string_view("wall"));
  ASSERT_EQ(space.VCR.BuildFromRawData(0, raw, 1, 2048, 1024, nullptr), 1);
  space.width = 2048;
  space.height = 1024;
}

struct Request {
  SQVUMA_GUICtrlData data{};
  Request(int32_t code, const void* bytes, size_t size) {
    SQVUMA_VCRRequestInit init;
    CopyText(init.Name, std::string_view("wall"));
    init.request = code;
    init.dataSize = static_cast<int32_t>(size);
    EXPECT_EQ(data.CreateInitBuffer(kQVGUICtrlVCRRequest, &init, sizeof init), 1);
    if (size != 0) {
      EXPECT_EQ(QVCreateWorkBuffer(&data, size, bytes), 1);
    }
  }
  ~Request() { QVDestroy(&data); }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
};

template <typename T>
std::vector<uint8_t> Bytes(const T& value) {
  std::vector<uint8_t> out(sizeof value);
  std::memcpy(out.data(), &value, sizeof value);
  return out;
}

SQVUMA_VCRDisplayInfo Move(const char16_t* id, int32_t left, int32_t top, int32_t w, int32_t h) {
  SQVUMA_VCRDisplayInfo info;
  info.tEl = kQVVCRDisplay;
  CopyText(info.hwID, std::u16string_view(id));
  info.left = left;
  info.top = top;
  info.width = w;
  info.height = h;
  info.flags = kQVVCRInfoFitRequested;
  info.fitParent = 1;
  return info;
}

SQVUMA_VCRInflation Inflate(const char16_t* id, int32_t relative, int32_t l, int32_t r, float fl, float fr,
                            uint32_t flags = 0) {
  SQVUMA_VCRInflation inf;
  inf.tEl = kQVVCRDisplay;
  CopyText(inf.hwID, std::u16string_view(id));
  inf.bRelative = relative;
  inf.pixels[0] = l;
  inf.pixels[2] = r;
  inf.fractions[0] = fl;
  inf.fractions[2] = fr;
  inf.flags = flags;
  return inf;
}

const SQVVCRDisplay& DisplayOf(const SQVVCRDef& def, const char16_t* id) {
  for (const SQVVCRDisplay& d : def.Display) {
    if (TextOf(d.el.hwID) == std::u16string_view(id)) return d;
  }
  static SQVVCRDisplay none;
  ADD_FAILURE() << "no display";
  return none;
}

template <typename T>
bool SameEntries(const CQVArrayT<T>& a, const CQVArrayT<T>& b) {
  return a.count == b.count && (a.count == 0 || std::memcmp(a.buffer, b.buffer, a.count * sizeof(T)) == 0);
}

bool SameDefinition(const SQVVCRDef& a, const SQVVCRDef& b) {
  return a.fCntSpaceMode == b.fCntSpaceMode && a.defRootW == b.defRootW && a.defRootH == b.defRootH &&
         a.iNextId == b.iNextId && SameEntries(a.Display, b.Display) && SameEntries(a.Group, b.Group) &&
         SameEntries(a.RawData, b.RawData);
}

}  // namespace

TEST(QVVCRRequestsTest, RecordLayouts) {
  SQVUMA_VCRInflation inf;
  inf.bRelative = 1;
  inf.fractions[0] = 1e-8f;
  inf.fractions[1] = -0.5f;
  inf.fractions[2] = std::numeric_limits<float>::infinity();
  inf.fractions[3] = std::numeric_limits<float>::quiet_NaN();
  inf.Normalise();
  EXPECT_FALSE(inf.IsValid());
  for (float f : inf.fractions) EXPECT_EQ(f, 0.0f);
  inf.fractions[3] = 2e-7f;
  EXPECT_TRUE(inf.IsValid());
  inf.bRelative = 0;
  inf.pixels[0] = -4;
  inf.Normalise();
  EXPECT_EQ(inf.pixels[0], 0);
  EXPECT_FALSE(inf.IsValid());
  inf.pixels[3] = 1;
  EXPECT_TRUE(inf.IsValid());
  EXPECT_EQ(QVGetCtrlInitSize(kQVGUICtrlVCRRequest), sizeof(SQVUMA_VCRRequestInit));
}

TEST(QVVCRRequestsTest, RequestsOnATwoDisplayDefinition) {
  using Setup = std::function<void(SQVVCRDef&)>;
  using Check = std::function<void(const SQVCustomContentSpace&)>;
  const int32_t on = 1;
  const int32_t off = 0;
  const int32_t size4000[2] = {4000, 2000};
  const int32_t size1024[2] = {1024, 512};
  const int32_t sizeZero[2] = {0, 512};
  SQVUMA_VCRInflation relative = Inflate(u"out-a", 1, 0, 0, 0.01f, 0.01f);
  SQVUMA_VCRInflation zeros = Inflate(u"out-a", 0, 0, 0, 0, 0);
  SQVUMA_VCRInflation pixels = Inflate(u"out-b", 0, 100, 100, 0, 0, kQVVCRInflateClamp);
  SQVUMA_VCRInflation wrongKind = pixels;
  wrongKind.tEl = kQVVCRDisplayGroup;
  SQVUMA_VCRInflation nobody = Inflate(u"nobody", 0, 5, 0, 0, 0);
  SQVUMA_VCRDisplayInfo wrongWidthKind = Move(u"out-b", 0, 0, 1152, 1024);
  wrongWidthKind.tEl = 2;

  struct Case {
    const char* what;
    Setup setup;
    int32_t code;
    std::vector<uint8_t> data;
    int32_t result, error, changed;
    Check check;
  } cases[] = {
      {"fixed content already on", [](SQVVCRDef& d) { d.fCntSpaceMode = kQVVCRFixedContent; }, 1, Bytes(on), 1,
       0, 0, [](const SQVCustomContentSpace& s) { EXPECT_EQ(s.VCR.fCntSpaceMode, kQVVCRFixedContent); }},
      {"fixed content off", [](SQVVCRDef& d) { d.fCntSpaceMode = 9; }, 1, Bytes(off), 1, 0, 1,
       [](const SQVCustomContentSpace& s) { EXPECT_EQ(s.VCR.fCntSpaceMode, 8u); }},
      {"fixed content without a value", nullptr, 1, {}, 0, kQVErrParamMismatch, 0, nullptr},
      {"content size above the native defaults",
       [](SQVVCRDef& d) {
         d.fCntSpaceMode = kQVVCRNativeGrid;
         d.defRootW = 3414;
         d.defRootH = 1080;
       },
       2, Bytes(size4000), 0, kQVErrSetMode, 0, nullptr},
      {"content size rebuilt", nullptr, 2, Bytes(size1024), 1, 0, 1,
       [](const SQVCustomContentSpace& s) {
         EXPECT_EQ(s.VCR.Group[0].el.width, 1024);
         EXPECT_EQ(s.width, 1024);
         EXPECT_EQ(s.height, 512);
         EXPECT_EQ(s.VCR.defRootW, 0);  // kept
       }},
      {"content size of zero", nullptr, 2, Bytes(sizeZero), 0, kQVErrParamMismatch, 0, nullptr},
      {"content size without raw data", [](SQVVCRDef& d) { d.RawData.count = 0; }, 2, Bytes(size1024), 0,
       kQVErrSetMode, 0, nullptr},
      {"change in grid placement", [](SQVVCRDef& d) { d.fCntSpaceMode = kQVVCRGridPlacement; }, 3,
       Bytes(Move(u"out-b", 796, 0, 1152, 1024)), 0, kQVErrSetMode, 0, nullptr},
      {"change moving a single display 100 left with fit parent", nullptr, 3,
       Bytes(Move(u"out-b", 796, 0, 1152, 1024)), 1, 0, 1,
       [](const SQVCustomContentSpace& s) {
         EXPECT_EQ(s.VCR.Group[3].el.left, 796);  // B's group dropped by 100
         EXPECT_EQ(DisplayOf(s.VCR, u"out-b").el.left, 0);
         EXPECT_EQ(s.VCR.Group[1].el.width, 1948);  // core group refitted
         EXPECT_EQ(s.VCR.Group[0].el.width, 1948);  // root refitted
         EXPECT_EQ(s.width, 1948);
         EXPECT_EQ(s.height, 1024);
       }},
      {"change without fitting", nullptr, 3,
       [] {
         SQVUMA_VCRDisplayInfo info = Move(u"out-b", 1000, 10, 500, 400);
         info.fitParent = 0;
         return Bytes(info);
       }(),
       1, 0, 1,
       [](const SQVCustomContentSpace& s) {
         const SQVVCRDisplay& b = DisplayOf(s.VCR, u"out-b");
         EXPECT_EQ(b.el.left, 104);
         EXPECT_EQ(b.el.top, 10);
         EXPECT_EQ(b.el.width, 500);
         EXPECT_EQ(s.VCR.Group[3].el.left, 896);
         EXPECT_EQ(s.width, 2048);
       }},
      {"change of another width at native size", [](SQVVCRDef& d) { d.fCntSpaceMode = kQVVCRNativeSingle; }, 3,
       Bytes(Move(u"out-b", 796, 0, 1000, 1024)), 0, kQVErrSetMode, 0, nullptr},
      {"change of a group entry", nullptr, 3, Bytes(wrongWidthKind), 0, kQVErrSetMode, 0, nullptr},
      {"change of an unknown display", nullptr, 3, Bytes(Move(u"nobody", 0, 0, 10, 10)), 0, kQVErrObjectNotFound,
       0, nullptr},
      {"change to a zero width", nullptr, 3, Bytes(Move(u"out-b", 0, 0, 0, 10)), 0, kQVErrParamMismatch, 0,
       nullptr},
      {"change with short data", nullptr, 3, std::vector<uint8_t>(919), 0, kQVErrParamMismatch, 0, nullptr},
      {"inflate relative on a pure width of 3413", [](SQVVCRDef& d) { d.Group[0].el.pureW = 3413; }, 5,
       Bytes(relative), 1, 0, 1,
       [](const SQVCustomContentSpace& s) {
         const SQVVCRDisplay& a = DisplayOf(s.VCR, u"out-a");
         EXPECT_EQ(a.el.left, a.el.pureL - 35);
         EXPECT_EQ(a.el.width, a.el.pureW + 70);
         EXPECT_EQ(a.el.height, a.el.pureH);
       }},
      {"inflate by nothing", nullptr, 5, Bytes(zeros), 0, kQVErrParamMismatch, 0, nullptr},
      {"inflate in grid placement", [](SQVVCRDef& d) { d.fCntSpaceMode = kQVVCRGridPlacement; }, 5,
       Bytes(pixels), 0, kQVErrSetMode, 0, nullptr},
      {"inflate at native size", [](SQVVCRDef& d) { d.fCntSpaceMode = kQVVCRNativeGrid; }, 5, Bytes(pixels), 0,
       kQVErrSetMode, 0, nullptr},
      {"inflate a group entry", nullptr, 5, Bytes(wrongKind), 0, kQVErrSetMode, 0, nullptr},
      {"inflate an unknown display", nullptr, 5, Bytes(nobody), 0, kQVErrObjectNotFound, 0, nullptr},
      {"inflate relative without a root size", [](SQVVCRDef& d) { d.Group[0].el.pureH = 0; }, 5, Bytes(relative),
       0, kQVErrGetData, 0, nullptr},
      {"inflate clamped to the content space", nullptr, 5, Bytes(pixels), 1, 0, 1,
       [](const SQVCustomContentSpace& s) {
         // B's group is at 896: its left edge stays inside, its right edge
         // is cut at 2048.
         const SQVVCRDisplay& b = DisplayOf(s.VCR, u"out-b");
         EXPECT_EQ(b.el.left, -100);
         EXPECT_EQ(b.el.width, 2048 - 796);
         EXPECT_EQ(s.width, 2048);  // no fitting asked
       }},
      {"inflate all at native size", [](SQVVCRDef& d) { d.fCntSpaceMode = kQVVCRNativeSingle; }, 6, Bytes(pixels),
       0, kQVErrSetMode, 0, nullptr},
      {"inflate all, clamped and fitted", nullptr, 6,
       Bytes(Inflate(u"", 0, 100, 100, 0, 0, kQVVCRInflateClamp | kQVVCRInflateFitParent)), 1, 0, 1,
       [](const SQVCustomContentSpace& s) {
         // A's left edge moves onto 0, B's right edge onto 2048; the groups
         // then fit their displays.
         const SQVVCRDisplay& a = DisplayOf(s.VCR, u"out-a");
         const SQVVCRDisplay& b = DisplayOf(s.VCR, u"out-b");
         EXPECT_EQ(a.el.left, 0);
         EXPECT_EQ(a.el.width, 1252);
         EXPECT_EQ(b.el.left, 0);
         EXPECT_EQ(b.el.width, 1252);
         EXPECT_EQ(s.VCR.Group[3].el.left, 796);
         EXPECT_EQ(s.VCR.Group[0].el.width, 2048);
       }},
      {"an unknown request", nullptr, 9, Bytes(on), 1, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SQVCustomContentSpace space;
    TwoSingles(space);
    if (c.setup) c.setup(space.VCR);
    SQVCustomContentSpace before;
    ASSERT_EQ(before.CopyFrom(space), 1);
    Request request(c.code, c.data.data(), c.data.size());
    int32_t changed = -1;
    int32_t error = -1;
    EXPECT_EQ(QVHandleCntSpaceVCRRequest(space, &request.data, &changed, &error), c.result) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(changed, c.changed) << c.what;
    if (c.changed == 0) {
      EXPECT_TRUE(SameDefinition(space.VCR, before.VCR)) << c.what;
      EXPECT_EQ(space.width, before.width) << c.what;
    }
    if (c.check) c.check(space);
  }
}

TEST(QVVCRRequestsTest, ResetRebuildsAtTheNativeSize) {
  SQVCustomContentSpace space;
  TwoSingles(space);
  space.VCR.fCntSpaceMode = kQVVCRNativeSingle;
  Request request(kQVVCRReqReset, nullptr, 0);
  int32_t changed = 0;
  int32_t error = -1;
  ASSERT_EQ(QVHandleCntSpaceVCRRequest(space, &request.data, &changed, &error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(changed, 1);
  // Each output shows 0.5625 of the width on 1920 pixels: 3413 wide.
  EXPECT_EQ(space.VCR.defRootH, 1080);
  EXPECT_EQ(space.width, space.VCR.Group[0].el.width);
  EXPECT_EQ(space.VCR.defRootW, space.VCR.Group[0].el.width);
  EXPECT_EQ(space.height, 1080);
}

TEST(QVVCRRequestsTest, FailedRebuildLeavesTheDefinitionAsItWas) {
  SQVCustomContentSpace space;
  TwoSingles(space);
  // Without native sizes and without defaults a reset has no content size.
  ASSERT_EQ(space.VCR.defRootW, 0);
  SQVCustomContentSpace before;
  ASSERT_EQ(before.CopyFrom(space), 1);
  Request reset(kQVVCRReqReset, nullptr, 0);
  int32_t changed = -1;
  int32_t error = 0;
  EXPECT_EQ(QVHandleCntSpaceVCRRequest(space, &reset.data, &changed, &error), -1);
  EXPECT_EQ(error, kQVErrCalculation);
  EXPECT_EQ(changed, 0);
  EXPECT_TRUE(SameDefinition(space.VCR, before.VCR));
  EXPECT_EQ(space.width, 2048);

  // A content-size rebuild whose raw data has lost its desktop displays.
  space.VCR.RawData[0].parentHWID[0] = u'X';
  space.VCR.RawData[1].parentHWID[0] = u'X';
  ASSERT_EQ(before.CopyFrom(space), 1);
  const int32_t size[2] = {1000, 500};
  Request resize(kQVVCRReqContentSize, size, sizeof size);
  EXPECT_EQ(QVHandleCntSpaceVCRRequest(space, &resize.data, &changed, &error), -1);
  EXPECT_EQ(error, kQVErrObjectNotFound);
  EXPECT_TRUE(SameDefinition(space.VCR, before.VCR));
}

TEST(QVVCRRequestsTest, RequestsThatCannotBeRead) {
  SQVCustomContentSpace space;
  TwoSingles(space);
  int32_t changed = -1;
  int32_t error = 0;
  EXPECT_EQ(space.VCR.HandleRequest(&changed, nullptr, &error), 0);
  EXPECT_EQ(error, kQVErrParamMismatch);
  EXPECT_EQ(changed, 0);
  SQVUMA_GUICtrlData other{};
  ASSERT_EQ(other.CreateInitBuffer(kQVGUICtrlBlacklevelCommand, nullptr, 0), 1);
  EXPECT_EQ(space.VCR.HandleRequest(&changed, &other, &error), 0);
  EXPECT_EQ(error, kQVErrParamMismatch);
  QVDestroy(&other);
  SQVUMA_GUICtrlData empty{};
  empty.type = kQVGUICtrlVCRRequest;
  EXPECT_EQ(space.VCR.HandleRequest(&changed, &empty, &error), 0);

  // The exported function's part needs displays and groups.
  SQVCustomContentSpace bare;
  Request request(kQVVCRReqFixedContent, &changed, sizeof changed);
  EXPECT_EQ(QVHandleCntSpaceVCRRequest(bare, &request.data, &changed, &error), 0);
  EXPECT_EQ(error, kQVErrObjectNotFound);
}

TEST(QVVCRRequestsTest, FitGroupClimbsToTheRootAndStopsOnBrokenChains) {
  SQVCustomContentSpace space;
  TwoSingles(space);
  SQVVCRDef& def = space.VCR;
  // Nothing to fit: the chain stops at the first group that already fits.
  EXPECT_EQ(def.FitGroup(2, kQVVCRDisplay), 1);
  EXPECT_EQ(def.FitGroup(42, kQVVCRDisplay), 0);
  EXPECT_EQ(def.FitGroup(1, kQVVCRDisplay), 0);  // the core group has no displays
  // A display group that became its own grandparent in memory: the climb
  // ends after a bounded number of rounds.
  def.Group[1].el.idParent = 2;
  def.Group[1].el.tEl = kQVVCRDisplayGroup;
  for (SQVVCRDisplay& d : def.Display) d.el.left -= 10;
  EXPECT_EQ(def.FitGroup(2, kQVVCRDisplay), 0);
}
