// Edits of a mask-and-image list coming back as control data of type 18:
// colour blocks, names, mask blocks with their apply flags, the feathering
// mask, the BMP export by origin, the hardening against blocks outside the
// work buffer, and merging the changed parts of one node into another.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/records/params/QVMaskImageList.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/text/FixedText.h"

namespace pt = platform::text;
using platform::testsupport::ScopedTempFolder;

namespace {

SQVMaskImageNode* Node(SQVMaskImageList& list, int32_t id, const char* name) {
  auto* n = new SQVMaskImageNode;
  n->id = id;
  pt::CopyText(n->name, std::string_view(name));
  n->width = 200;
  n->height = 100;
  n->mask.ViewW = 200;
  n->mask.ViewH = 100;
  list.Append(n);
  return n;
}

// A type-18 record built by hand: entries, then their blocks.
class Record18 {
 public:
  SQVMaskImageCtrlEntry& Add(int32_t id, const char* name, uint32_t update, std::vector<uint8_t> block = {}) {
    SQVMaskImageCtrlEntry e{};
    e.id = id;
    pt::CopyText(e.name, std::string_view(name));
    e.fUpdate = update;
    e.one = 1;
    entries_.push_back(e);
    blocks_.push_back(std::move(block));
    return entries_.back();
  }
  // Fills ctrl; the entries' block offsets and sizes are set unless fixed
  // by the caller (keepPlaces).
  void Into(SQVUMA_GUICtrlData& ctrl, bool keepPlaces = false) {
    ASSERT_EQ(ctrl.CreateInitBuffer(kQVGUICtrlMaskImageList, nullptr, 0), 1);
    const int32_t n = static_cast<int32_t>(entries_.size());
    std::memcpy(ctrl.initBuffer + 156, &n, 4);
    std::vector<uint8_t> work(entries_.size() * sizeof(SQVMaskImageCtrlEntry));
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (!keepPlaces) {
        entries_[i].blockOffset = blocks_[i].empty() ? 0 : static_cast<uint32_t>(work.size());
        entries_[i].blockSize = static_cast<uint32_t>(blocks_[i].size());
      }
      work.insert(work.end(), blocks_[i].begin(), blocks_[i].end());
    }
    for (size_t i = 0; i < entries_.size(); ++i) {
      std::memcpy(work.data() + i * sizeof(SQVMaskImageCtrlEntry), &entries_[i], sizeof entries_[i]);
    }
    ASSERT_EQ(QVCreateWorkBuffer(&ctrl, std::max<size_t>(work.size(), 1), work.data()), 1);
    ctrl.workSize = static_cast<uint32_t>(work.size());
  }
  std::vector<SQVMaskImageCtrlEntry>& Entries() { return entries_; }

 private:
  std::vector<SQVMaskImageCtrlEntry> entries_;
  std::vector<std::vector<uint8_t>> blocks_;
};

std::vector<uint8_t> MaskBlock(uint32_t apply, const std::vector<uint8_t>& data = {}, uint32_t bitmapBytes = 0,
                               uint32_t defBytes = 0) {
  SQVPrjMaskCtrlInit head{};
  head.fApply = apply;
  head.fKindOf = kQVMaskApplyColor;
  head.paramScaleRed = 0.5f;
  head.paramGamma = 0.75f;
  head.qBitmapBytes = bitmapBytes;
  head.qMaskDefBytes = defBytes;
  std::vector<uint8_t> out(sizeof head);
  std::memcpy(out.data(), &head, sizeof head);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::vector<uint8_t> Feathering(int32_t w, int32_t h, int32_t l, int32_t t, int32_t r, int32_t b) {
  const SQVMaskFeathering f{w, h, l, t, r, b};
  std::vector<uint8_t> out(sizeof f);
  std::memcpy(out.data(), &f, sizeof f);
  return out;
}

// A top-down grey bitmap block (header, grey palette, rows) of w x h.
std::vector<uint8_t> GreyBitmap(int32_t w, int32_t h, uint8_t value) {
  const int32_t line = (w + 3) / 4 * 4;
  std::vector<uint8_t> out(40 + 1024 + static_cast<size_t>(line * h), value);
  const auto put32 = [&](size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); };
  const auto put16 = [&](size_t at, uint16_t v) { std::memcpy(out.data() + at, &v, 2); };
  put32(0, 40);
  put32(4, static_cast<uint32_t>(w));
  put32(8, static_cast<uint32_t>(-h));
  put16(12, 1);
  put16(14, 8);
  put32(16, 0);
  put32(20, static_cast<uint32_t>(line * h));
  for (size_t i = 24; i < 40; ++i) out[i] = 0;
  for (int i = 0; i < 256; ++i) put32(40 + 4 * static_cast<size_t>(i), 0x010101u * static_cast<uint32_t>(i));
  return out;
}

struct Applied {
  int result;
  int32_t minorOnly;
};

Applied Apply(SQVMaskImageList& list, SQVUMA_GUICtrlData& ctrl, int32_t takeImage = 0,
              EQVCtrlDataOrigin origin = kQVCtrlOriginLocalFrontend) {
  Applied a{};
  a.minorOnly = -7;
  a.result = list.ApplyCtrlData(&a.minorOnly, &ctrl, nullptr, nullptr, takeImage, origin);
  return a;
}

std::string Definition(const SQVPrjMask& mask) {
  return std::string(reinterpret_cast<const char*>(mask.MaskDef.buffer));
}

TEST(QVMaskImageCtrlTest, MissingPartsWrongTypeAndNoEntries) {
  SQVMaskImageList list;
  Node(list, 1, "A");
  int32_t minor = 0;
  EXPECT_EQ(list.ApplyCtrlData(&minor, nullptr, nullptr, nullptr, 0, kQVCtrlOriginLocalFrontend), 0);
  EXPECT_EQ(minor, 1);
  SQVUMA_GUICtrlData ctrl{};
  Record18 none;
  none.Into(ctrl);
  const Applied a = Apply(list, ctrl);
  EXPECT_EQ(a.result, 0);
  EXPECT_EQ(a.minorOnly, 1);
  ctrl.type = 31;
  EXPECT_EQ(Apply(list, ctrl).result, -1);
  QVDestroy(&ctrl);
}

TEST(QVMaskImageCtrlTest, RoundTripFromToCtrlDataThroughEditsBack) {
  SQVMaskImageList list;
  SQVMaskImageNode* a = Node(list, 3, "Left");
  SQVMaskImageNode* b = Node(list, 4, "Right");
  ASSERT_EQ(b->mask.SetMaskDefFromText("<x/>", 4), 1);
  SQVUMA_GUICtrlData ctrl{};
  ASSERT_EQ(ctrl.CreateInitBuffer(kQVGUICtrlMaskImageList, nullptr, 0), 1);
  ASSERT_EQ(list.ToCtrlData(&ctrl), 1);

  // The front end's edits, in place.
  SQVMaskImageCtrlEntry e0;
  SQVMaskImageCtrlEntry e1;
  std::memcpy(&e0, ctrl.workBuffer, sizeof e0);
  std::memcpy(&e1, ctrl.workBuffer + sizeof e0, sizeof e1);
  e0.fUpdate = kQVMaskPartColor | kQVMaskPartName;
  e0.topLevelPrimColor[1] = 0.5f;
  e0.bNameW = 1;
  e1.fUpdate = kQVMaskPartMaskColor | kQVMaskPartKind;
  SQVPrjMaskCtrlInit head;
  std::memcpy(&head, ctrl.workBuffer + e1.blockOffset, sizeof head);
  head.fKindOf = kQVMaskInvert;
  head.paramBlackPt = 0.125f;
  std::memcpy(ctrl.workBuffer + e1.blockOffset, &head, sizeof head);
  std::memcpy(ctrl.workBuffer, &e0, sizeof e0);
  std::memcpy(ctrl.workBuffer + sizeof e0, &e1, sizeof e1);

  const Applied r = Apply(list, ctrl);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.minorOnly, 0);
  EXPECT_FLOAT_EQ(a->topLevelPrimColor[1], 0.5f);
  EXPECT_EQ(a->bNameW, 1);
  EXPECT_EQ(a->fPending, kQVMaskPartColor | kQVMaskPartName);
  EXPECT_EQ(b->mask.fKindOf, kQVMaskInvert);
  EXPECT_FLOAT_EQ(b->mask.paramBlackPt, 0.125f);
  EXPECT_EQ(b->fPending, kQVMaskPartKind | kQVMaskPartMaskColor);
  EXPECT_EQ(Definition(b->mask), "<x/>") << "the definition is not touched by these bits";
  QVDestroy(&ctrl);
}

TEST(QVMaskImageCtrlTest, ExtAdjustAloneIsAMinorChangeAndNamesCompareExactly) {
  SQVMaskImageList list;
  SQVMaskImageNode* a = Node(list, 3, "Left");
  SQVUMA_GUICtrlData ctrl{};
  Record18 rec;
  rec.Add(3, "left", kQVMaskPartColor).topLevelPrimColor[0] = 0.0f;
  rec.Add(-1, "Left", kQVMaskPartColor);
  rec.Add(3, "Left", 0);
  rec.Into(ctrl);
  Applied r = Apply(list, ctrl);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.minorOnly, 1);
  EXPECT_EQ(a->topLevelPrimColor[0], 1.0f);

  Record18 ext;
  ext.Add(3, "Left", kQVMaskPartExtAdjust).extAdjust[2] = 0.75f;
  ext.Into(ctrl);
  r = Apply(list, ctrl);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.minorOnly, 1);
  EXPECT_FLOAT_EQ(a->extAdjust[2], 0.75f);
  EXPECT_EQ(a->fPending, kQVMaskPartExtAdjust);
  QVDestroy(&ctrl);
}

TEST(QVMaskImageCtrlTest, FeatheringMaskHasTheRampsAndTheDefinitionText) {
  SQVMaskImageList list;
  SQVMaskImageNode* n = Node(list, 0, "");
  SQVUMA_GUICtrlData ctrl{};
  Record18 rec;
  rec.Add(0, "", kQVMaskPartMask, MaskBlock(kQVMaskApplyFeather, Feathering(200, 100, 10, 0, 0, 0)));
  rec.Into(ctrl);
  const Applied r = Apply(list, ctrl);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.minorOnly, 0);
  ASSERT_EQ(n->mask.MaskBmp.fmt.Width, 200);
  ASSERT_EQ(n->mask.MaskBmp.fmt.Height, 100);
  const SQVImgFrame* f = n->mask.MaskBmp.GetFrame(0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->tFill, 1);
  EXPECT_EQ(f->iFrameNo, 15);
  const uint8_t ramp[10] = {0, 25, 51, 76, 102, 127, 153, 178, 204, 229};
  for (int y : {0, 50, 99}) {
    const uint8_t* row = f->pData + static_cast<size_t>(y) * 200;
    EXPECT_EQ(std::memcmp(row, ramp, 10), 0) << y;
    for (int x = 10; x < 200; ++x) ASSERT_EQ(row[x], 255) << x;
  }
  EXPECT_EQ(Definition(n->mask),
            "<MaskStack fc_r=\"0\" fc_g=\"0\" fc_b=\"0\" fc_a=\"1\" fci_r=\"0\" fci_g=\"0\" fci_b=\"0\" fci_a=\"1\">"
            "  <Int propertyName=\"selectedLayer\">-1</Int>"
            "  <Feathering imgW=\"200\" imgH=\"100\" left=\"10\" top=\"0\" right=\"0\" bottom=\"0\" /></MaskStack>");
  EXPECT_EQ(n->mask.fMaskChanged, kQVMaskChangedBitmap);
  EXPECT_EQ(n->mask.bMaskSet, 1);
  EXPECT_EQ(n->fPending, kQVMaskPartMask);
  QVDestroy(&ctrl);
}

TEST(QVMaskImageCtrlTest, FeatheringEdgesWiderThanTheMask) {
  struct Case {
    SQVMaskFeathering f;
    std::vector<uint8_t> row;
    std::vector<uint8_t> column;
  };
  // k = min(edge, size); 255 / k per step, truncated; the far ramp keeps
  // the minimum.
  const std::vector<Case> cases = {
      {{4, 1, 9, 0, 9, 0}, {0, 63, 63, 0}, {255}},
      {{5, 3, 0, 7, 0, 0}, {255, 255, 255, 255, 255}, {0, 85, 170}},
      {{3, 4, 0, 2, 0, 3}, {255, 255, 255}, {0, 127, 85, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.f.imgW << "x" << c.f.imgH);
    SQVMaskImageList list;
    SQVMaskImageNode* n = Node(list, 0, "");
    SQVUMA_GUICtrlData ctrl{};
    Record18 rec;
    rec.Add(0, "", kQVMaskPartMask,
            MaskBlock(kQVMaskApplyFeather, Feathering(c.f.imgW, c.f.imgH, c.f.left, c.f.top, c.f.right, c.f.bottom)));
    rec.Into(ctrl);
    ASSERT_EQ(Apply(list, ctrl).result, 1);
    const SQVImgFrame* f = n->mask.MaskBmp.GetFrame(0);
    ASSERT_NE(f, nullptr);
    const size_t line = static_cast<size_t>(n->mask.MaskBmp.fmt.BytPerLn);
    for (size_t y = 0; y < c.column.size(); ++y) {
      for (size_t x = 0; x < c.row.size(); ++x) {
        EXPECT_EQ(f->pData[y * line + x], std::min(c.row[x], c.column[y])) << x << "," << y;
      }
    }
    QVDestroy(&ctrl);
  }
}

TEST(QVMaskImageCtrlTest, BitmapAndDefinitionReplaceTheMaskAndAnOddDefinitionGetsAZeroByte) {
  SQVMaskImageList list;
  SQVMaskImageNode* n = Node(list, 2, "P");
  ASSERT_EQ(n->mask.SetMaskDefFromText("old", 3), 1);
  std::vector<uint8_t> data = GreyBitmap(6, 2, 40);
  const uint32_t bitmapBytes = static_cast<uint32_t>(data.size());
  for (char c : std::string("abcde")) data.push_back(static_cast<uint8_t>(c));
  SQVUMA_GUICtrlData ctrl{};
  Record18 rec;
  rec.Add(2, "P", kQVMaskPartMask, MaskBlock(kQVMaskApplyData, data, bitmapBytes, 5));
  rec.Into(ctrl);
  const Applied r = Apply(list, ctrl, /*takeImage=*/1);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.minorOnly, 0);
  EXPECT_EQ(n->mask.MaskBmp.fmt.Width, 6);
  EXPECT_EQ(n->mask.MaskBmp.GetFrame(0)->pData[0], 40);
  ASSERT_EQ(n->mask.MaskDef.count, 4u) << "five bytes, a zero byte, a zero unit";
  EXPECT_EQ(std::memcmp(n->mask.MaskDef.buffer, "abcde\0\0\0", 8), 0);
  EXPECT_EQ(n->image.fmt.Width, 6) << "with takeImage the image follows the mask";
  EXPECT_EQ(n->fReceived, kQVMaskPartMask);
  EXPECT_EQ(n->fPending, kQVMaskPartImage);

  // A header that is not usable leaves the mask as it was.
  std::vector<uint8_t> bad = GreyBitmap(6, 2, 90);
  std::memset(bad.data() + 4, 0, 4);  // width 0
  Record18 refused;
  refused.Add(2, "P", kQVMaskPartMask, MaskBlock(kQVMaskApplyData, bad, static_cast<uint32_t>(bad.size()), 0));
  refused.Into(ctrl);
  n->fPending = 0;
  const Applied none = Apply(list, ctrl);
  EXPECT_EQ(none.result, 0);
  EXPECT_EQ(n->mask.MaskBmp.GetFrame(0)->pData[0], 40);
  EXPECT_EQ(n->mask.MaskDef.count, 4u);
  EXPECT_EQ(n->fPending, 0u);
  QVDestroy(&ctrl);
}

TEST(QVMaskImageCtrlTest, BlankBitmapColourParamsAndImageRelease) {
  SQVMaskImageList list;
  SQVMaskImageNode* n = Node(list, 2, "P");
  ASSERT_EQ(n->image.Prepare(2, 2, kQVImgGray, 1, 1), 1);
  SQVUMA_GUICtrlData ctrl{};
  Record18 rec;
  rec.Add(2, "P", kQVMaskPartMask | kQVMaskPartImage,
          MaskBlock(kQVMaskApplyBlank | kQVMaskApplyColorParams));
  rec.Into(ctrl);
  Applied r = Apply(list, ctrl);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(n->mask.MaskBmp.fmt.Height, 128);
  EXPECT_EQ(n->mask.ViewW, 200) << "the mask's own view";
  EXPECT_FLOAT_EQ(n->mask.paramScaleRed, 0.5f);
  EXPECT_FLOAT_EQ(n->mask.paramGamma, 0.75f);
  EXPECT_EQ(n->mask.fKindOf, 0u) << "apply flag 0x10 does not take the kind word";
  EXPECT_EQ(n->mask.fMaskChanged, kQVMaskChangedBitmap | kQVMaskChangedColor);

  Record18 drop;
  drop.Add(2, "P", kQVMaskPartImage);
  drop.Into(ctrl);
  r = Apply(list, ctrl);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.minorOnly, 0);
  EXPECT_EQ(n->image.frames.count, 0u);
  EXPECT_EQ(n->image.fmt.Width, 0);
  EXPECT_NE(n->fPending & kQVMaskPartImage, 0u);
  QVDestroy(&ctrl);
}

TEST(QVMaskImageCtrlTest, BlocksOutsideTheWorkBufferAndShortMaskBlocksAreSkipped) {
  SQVMaskImageList list;
  SQVMaskImageNode* n = Node(list, 2, "P");
  SQVUMA_GUICtrlData ctrl{};
  Record18 rec;
  SQVMaskImageCtrlEntry& e = rec.Add(2, "P", kQVMaskPartColor | kQVMaskPartKind, MaskBlock(0));
  e.topLevelPrimColor[0] = 0.0f;
  rec.Add(2, "P", kQVMaskPartKind, std::vector<uint8_t>(59, 0xFF));
  rec.Into(ctrl);
  // Point the first block past the end, with a size whose sum wraps in
  // 32 bits.
  SQVMaskImageCtrlEntry first;
  std::memcpy(&first, ctrl.workBuffer, sizeof first);
  for (const auto& [offset, size] : {std::pair<uint32_t, uint32_t>{first.blockOffset, 0xFFFFFFF0u},
                                    std::pair<uint32_t, uint32_t>{ctrl.workSize, 1u}}) {
    first.blockOffset = offset;
    first.blockSize = size;
    std::memcpy(ctrl.workBuffer, &first, sizeof first);
    const Applied r = Apply(list, ctrl);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(n->topLevelPrimColor[0], 1.0f) << "the whole entry is skipped";
    EXPECT_EQ(n->mask.fKindOf, 0u);
  }
  // An entry table larger than the work buffer is refused whole.
  const int32_t many = 1000;
  std::memcpy(ctrl.initBuffer + 156, &many, 4);
  EXPECT_EQ(Apply(list, ctrl).result, 0);
  QVDestroy(&ctrl);
}

TEST(QVMaskImageCtrlTest, BmpExportOnlyForTheLocalFrontEndAndWithATerminatedName) {
  ScopedTempFolder folder;
  const std::filesystem::path file = folder.Path() / "mask.bmp";
  struct Case {
    EQVCtrlDataOrigin origin;
    bool terminated;
    bool written;
  };
  for (const Case c : {Case{kQVCtrlOriginRemote, true, false}, Case{kQVCtrlOriginLocalFrontend, false, false},
                       Case{kQVCtrlOriginLocalFrontend, true, true}}) {
    SCOPED_TRACE(::testing::Message() << c.origin << c.terminated);
    SQVMaskImageList list;
    Node(list, 2, "P");
    std::vector<uint8_t> data = GreyBitmap(4, 4, 128);
    const uint32_t bitmapBytes = static_cast<uint32_t>(data.size());
    const std::string name = file.string();
    data.insert(data.end(), name.begin(), name.end());
    if (c.terminated) data.push_back(0);
    SQVUMA_GUICtrlData ctrl{};
    Record18 rec;
    rec.Add(2, "P", kQVMaskPartMask, MaskBlock(kQVMaskApplyData | kQVMaskApplySaveBmp, data, bitmapBytes, 0));
    rec.Into(ctrl);
    EXPECT_EQ(Apply(list, ctrl, 0, c.origin).result, 1) << "the bitmap is applied in every case";
    EXPECT_EQ(std::filesystem::exists(file), c.written);
    SQVImgBuffer back;
    if (c.written) {
      ASSERT_EQ(back.LoadBmp(name.c_str()), 1);
      EXPECT_EQ(back.fmt.Width, 4);
      EXPECT_EQ(back.GetFrame(0)->pData[0], 128);
    }
    QVDestroy(&ctrl);
  }
}

TEST(QVMaskImageCtrlTest, MergeChangesCommitsOrPassesOnTheSourcesPendingParts) {
  SQVMaskImageNode source;
  ASSERT_EQ(source.mask.Create(64, 48, 1), 1);
  source.mask.paramGamma = 0.2f;
  source.fPending = kQVMaskPartMask | kQVMaskPartMaskColor;
  SQVMaskImageNode target;
  target.fPending = kQVMaskPartMask | kQVMaskPartKind | kQVMaskPartMaskColor | kQVMaskPartCalibMask | kQVMaskPartColor;
  EXPECT_EQ(target.MergeChanges(&source, 1), 1);
  EXPECT_EQ(target.mask.ViewW, 64);
  EXPECT_FLOAT_EQ(target.mask.paramGamma, 0.2f);
  EXPECT_EQ(target.fPending, kQVMaskPartColor);
  EXPECT_EQ(target.fReceived, kQVMaskPartMask);

  struct Case {
    uint32_t pending;
    int32_t commit;
    uint32_t targetPendingBefore;
    int result;
    uint32_t pendingAfter;
    uint32_t receivedAfter;
  };
  const Case cases[] = {
      {kQVMaskPartColor | kQVMaskPartExtAdjust, 0, 0, 1, kQVMaskPartColor | kQVMaskPartExtAdjust, 0},
      {kQVMaskPartColor | kQVMaskPartExtAdjust, 1, kQVMaskPartColor, 1, 0,
       kQVMaskPartColor | kQVMaskPartExtAdjust},
      {kQVMaskPartName, 1, kQVMaskPartName, 1, 0, 0},
      {kQVMaskPartKind, 0, 0, 1, kQVMaskPartKind, 0},
      {kQVMaskPartImage, 0, 0, 1, kQVMaskPartImage, 0},
      {kQVMaskPartImage, 1, kQVMaskPartImage, 1, 0, 0},
      {kQVMaskPartImage, 1, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pending << "/" << c.commit);
    SQVMaskImageNode s;
    s.fPending = c.pending;
    s.topLevelPrimColor[0] = 0.25f;
    s.bNameW = 1;
    pt::CopyText(s.nameW, std::u16string_view(u"Own"));
    s.mask.fKindOf = kQVMaskClip;
    ASSERT_EQ(s.image.Prepare(3, 3, kQVImgGray, 1, 1), 1);
    SQVMaskImageNode t;
    t.fPending = c.targetPendingBefore;
    EXPECT_EQ(t.MergeChanges(&s, c.commit), c.result);
    EXPECT_EQ(t.fPending, c.pendingAfter);
    EXPECT_EQ(t.fReceived, c.receivedAfter);
    if ((c.pending & kQVMaskPartName) != 0) {
      EXPECT_EQ(t.nameW[0], u'O');
    }
    if ((c.pending & kQVMaskPartKind) != 0) {
      EXPECT_EQ(t.mask.fKindOf, kQVMaskClip);
    }
    EXPECT_EQ(t.image.fmt.Width, (c.pending & kQVMaskPartImage) != 0 && c.commit == 0 ? 3 : 0);
  }
  EXPECT_EQ(target.MergeChanges(nullptr, 0), 0);
}

TEST(QVMaskImageCtrlTest, ColourRangesGiveEachParametersDefaultAtTheDefaultPosition) {
  SQVBlendCtrlRange r[8];
  ASSERT_EQ(InitMaskColourRanges(r), 1);
  EXPECT_EQ(InitMaskColourRanges(nullptr), 0);
  const SQVPrjMaskPlain defaults;
  const float values[8] = {defaults.paramScaleRed,        defaults.paramScaleGreen,
                           defaults.paramScaleBlue,       defaults.paramBlackPt,
                           defaults.paramGamma,           defaults.paramScaleInverseRed,
                           defaults.paramScaleInverseGreen, defaults.paramScaleInverseBlue};
  for (int i = 0; i < 8; ++i) {
    const float at = static_cast<float>(r[i].defaultPos - r[i].lowest) / static_cast<float>(r[i].highest - r[i].lowest);
    EXPECT_FLOAT_EQ(at, values[i]) << i;
    EXPECT_EQ(r[i].step, 10);
  }
}

}  // namespace
