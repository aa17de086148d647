// The mask-and-image list: look-ups, change flags, merging, the stream
// between cores, control data of type 18 and the update family with its
// walkers over display compounds and super compounds.

#include "core/records/params/QVMaskImageList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/records/params/QVCalibOptions.h"
#include "core/records/params/QVCalibSet.h"
#include "core/records/params/QVCalibSetEntry.h"
#include "core/records/params/QVDisplayCalib.h"
#include "platform/text/FixedText.h"

namespace pt = platform::text;

namespace {

SQVMaskImageNode* Node(SQVMaskImageList& list, int32_t id, const char* name = "") {
  auto* n = new SQVMaskImageNode;
  n->iDisplay = id;
  pt::CopyText(n->name, std::string_view(name));
  list.Append(n);
  return n;
}

// A node whose every part differs from the defaults.
void Decorate(SQVMaskImageNode& n, uint8_t pixel) {
  n.width = 800;
  n.height = 600;
  pt::CopyText(n.desc, std::u16string_view(u"Projector"));
  n.bDesc = 1;
  for (int i = 0; i < 4; ++i) {
    n.vColor[i] = 0.1f * static_cast<float>(i + 1);
    n.vColorCalib[i] = 0.2f;
    n.vColorExtra[i] = 0.3f;
  }
  ASSERT_EQ(n.mask.Create(160, 90, 1), 1);
  n.mask.fKindOf = kQVMaskInvert;
  n.mask.paramGamma = 0.25f;
  n.mask.paramScaleInverseBlue = 0.75f;
  ASSERT_EQ(n.mask.SetMaskDefFromText("<m/>", 4), 1);
  ASSERT_EQ(n.image.Prepare(6, 3, kQVImgGray, 1, 1), 1);
  std::memset(n.image.GetFrame(0)->pData, pixel, n.image.GetFrame(0)->qBytes);
  n.image.GetFrame(0)->tFill = 1;
}

TEST(QVMaskImageListTest, FindByIndexNameAndKind) {
  SQVMaskImageList list;
  SQVMaskImageNode* unkeyed = Node(list, -1, "x");
  SQVMaskImageNode* a = Node(list, 2, "Left");
  SQVMaskImageNode* b = Node(list, 2, "Right");
  b->tKind = kQVMaskKindCompound;
  EXPECT_NE(unkeyed, nullptr);
  EXPECT_EQ(list.Find(-1, nullptr), nullptr);
  EXPECT_EQ(list.Find(-1, "x"), nullptr);
  EXPECT_EQ(list.Find(2, nullptr), a) << "the first without a name";
  EXPECT_EQ(list.Find(2, "Right"), b);
  EXPECT_EQ(list.Find(2, "right"), nullptr) << "names compare exactly";
  EXPECT_EQ(list.Find(3, nullptr), nullptr);
  EXPECT_EQ(list.FindKind(2, kQVMaskKindCompound, nullptr), b);
  EXPECT_EQ(list.FindKind(2, kQVMaskKindSuperCompound, nullptr), nullptr);
  EXPECT_EQ(list.count, 3);
}

TEST(QVMaskImageListTest, MergeChangeFlagsNeverKeepsTheNameBit) {
  SQVMaskImageList list;
  SQVMaskImageNode* n = Node(list, 0);
  n->fApplied = kQVMaskPartName | kQVMaskPartColor;
  n->fChanged = kQVMaskPartName | kQVMaskPartImage;
  list.MergeChangeFlags();
  EXPECT_EQ(n->fApplied, kQVMaskPartColor | kQVMaskPartImage);
  EXPECT_EQ(n->fChanged, 0u);
}

TEST(QVMaskImageListTest, NodeInitAndResetGiveTheDefaults) {
  SQVMaskImageNode n;
  EXPECT_EQ(n.qPlainSize, 408u);
  EXPECT_EQ(n.id, -1);
  EXPECT_EQ(n.vColor[3], 1.0f);
  EXPECT_EQ(n.primColor[0], 1.0f);
  EXPECT_EQ(n.extAdjust[0], 0.5f);
  EXPECT_EQ(n.extAdjust[1], 0.0f);
  EXPECT_EQ(n.image.iCurrent, -1);
  Decorate(n, 9);
  n.Reset();
  EXPECT_EQ(n.width, 0);
  EXPECT_EQ(n.bDesc, 0);
  EXPECT_EQ(n.mask.MaskBmp.frames.count, 0u);
  EXPECT_EQ(n.mask.MaskDef.count, 0u);
  EXPECT_EQ(n.image.frames.count, 0u);
  EXPECT_EQ(n.image.fmt.Width, 0);
  EXPECT_EQ(n.vColorCalib[2], 1.0f);
}

TEST(QVMaskImageListTest, ApplyChangesCopiesEachChangedPartAndAppendsUnknownEntries) {
  struct Case {
    uint32_t bits;
    std::function<void(const SQVMaskImageNode& e)> check;
  };
  const std::vector<Case> cases = {
      {kQVMaskPartColor, [](const SQVMaskImageNode& e) { EXPECT_FLOAT_EQ(e.vColor[3], 0.4f); }},
      {kQVMaskPartExtAdjust, [](const SQVMaskImageNode& e) { EXPECT_FLOAT_EQ(e.vColorExtra[0], 0.3f); }},
      {kQVMaskPartName,
       [](const SQVMaskImageNode& e) {
         EXPECT_EQ(e.bDesc, 1);
         EXPECT_EQ(e.desc[0], u'P');
       }},
      {kQVMaskPartMask,
       [](const SQVMaskImageNode& e) {
         EXPECT_EQ(e.mask.ViewW, 160);
         EXPECT_EQ(e.mask.MaskDef.count, 3u) << "four bytes and a zero unit";
         EXPECT_EQ(e.mask.fKindOf, kQVMaskInvert);
       }},
      {kQVMaskPartKind,
       [](const SQVMaskImageNode& e) {
         EXPECT_EQ(e.mask.fKindOf, kQVMaskInvert);
         EXPECT_EQ(e.mask.ViewW, 0) << "only the kind word";
       }},
      {kQVMaskPartMaskColor,
       [](const SQVMaskImageNode& e) {
         EXPECT_FLOAT_EQ(e.mask.paramGamma, 0.25f);
         EXPECT_FLOAT_EQ(e.mask.paramScaleInverseBlue, 0.75f);
         EXPECT_EQ(e.mask.fKindOf, 0u);
       }},
      {kQVMaskPartImage,
       [](const SQVMaskImageNode& e) {
         ASSERT_NE(e.image.GetFrame(0), nullptr);
         EXPECT_EQ(e.image.GetFrame(0)->pData[0], 7);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    SQVMaskImageList list;
    SQVMaskImageNode* e = Node(list, 4, "D");
    SQVMaskImageNode s;
    s.iDisplay = 4;
    pt::CopyText(s.name, std::string_view("D"));
    Decorate(s, 7);
    s.fChanged = c.bits;
    EXPECT_EQ(list.ApplyChanges(&s), 1);
    EXPECT_EQ(e->fChanged, c.bits);
    EXPECT_EQ(e->width, 0) << "the plain part is not copied into a found entry";
    c.check(*e);
    // Untouched parts keep their defaults.
    if (c.bits != kQVMaskPartColor) {
      EXPECT_EQ(e->vColor[0], 1.0f);
    }
    if (c.bits != kQVMaskPartImage) {
      EXPECT_EQ(e->image.frames.count, 0u);
    }
  }

  SQVMaskImageList list;
  SQVMaskImageNode s;
  s.iDisplay = 4;
  EXPECT_EQ(list.ApplyChanges(&s), 0) << "nothing changed";
  s.fChanged = kQVMaskPartColor;
  s.iDisplay = -1;
  EXPECT_EQ(list.ApplyChanges(&s), 0) << "no key";
  s.iDisplay = 6;
  Decorate(s, 3);
  EXPECT_EQ(list.ApplyChanges(&s), 1);
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.first->width, 800) << "a new entry is a whole copy";
  EXPECT_EQ(list.first->image.GetFrame(0)->pData[0], 3);

  SQVMaskImageList source;
  Node(source, 6)->fChanged = kQVMaskPartExtAdjust;
  Node(source, 8);
  EXPECT_EQ(list.ApplyChangedList(&source), 1);
  EXPECT_EQ(list.count, 1) << "the unchanged entry is not taken";
  EXPECT_EQ(list.ApplyChangedList(nullptr), 0);
}

TEST(QVMaskImageListTest, StreamRoundTripsThePartsItsChangeBitsName) {
  for (const uint32_t bits : {0u, kQVMaskPartMask, kQVMaskPartKind, kQVMaskPartMaskColor,
                              kQVMaskPartKind | kQVMaskPartMaskColor, kQVMaskPartImage,
                              kQVMaskPartMask | kQVMaskPartImage | kQVMaskPartColor}) {
    SCOPED_TRACE(bits);
    SQVMaskImageNode out;
    out.iDisplay = 3;
    Decorate(out, 5);
    out.fChanged = bits;
    std::vector<uint8_t> bytes(out.BinarySize());
    CQVByteWriter w(bytes.data(), bytes.size());
    ASSERT_EQ(out.WriteBinary(w), 1);
    EXPECT_EQ(w.Remaining(), 0u) << "BinarySize is exact for a one-frame image";

    SQVMaskImageNode in;
    CQVByteReader r(bytes.data(), bytes.size());
    ASSERT_EQ(in.ReadBinary(r), 1);
    EXPECT_EQ(r.Remaining(), 0u);
    EXPECT_EQ(std::memcmp(static_cast<const SQVMaskImageNodePlain*>(&in),
                          static_cast<const SQVMaskImageNodePlain*>(&out), 408),
              0);
    EXPECT_EQ(in.mask.ViewW, (bits & kQVMaskPartMask) != 0 ? 160 : 0);
    EXPECT_EQ(in.mask.MaskDef.count, (bits & kQVMaskPartMask) != 0 ? 3u : 0u);
    EXPECT_EQ(in.mask.fKindOf, (bits & (kQVMaskPartMask | kQVMaskPartKind)) != 0 ? kQVMaskInvert : 0u);
    EXPECT_FLOAT_EQ(in.mask.paramGamma, (bits & (kQVMaskPartMask | kQVMaskPartMaskColor)) != 0 ? 0.25f : 0.5f);
    if ((bits & kQVMaskPartImage) != 0) {
      ASSERT_NE(in.image.GetFrame(0), nullptr);
      EXPECT_EQ(std::memcmp(in.image.GetFrame(0)->pData, out.image.GetFrame(0)->pData, 24), 0);
    } else {
      EXPECT_EQ(in.image.frames.count, 0u);
    }

    // Every shorter stream is refused.
    for (size_t cut = 1; cut < bytes.size(); cut += (bytes.size() > 600 ? 37 : 1)) {
      SQVMaskImageNode partial;
      CQVByteReader shortReader(bytes.data(), cut);
      ASSERT_EQ(partial.ReadBinary(shortReader), -1) << cut;
    }
  }
  SQVMaskImageNode n;
  CQVByteReader none;
  EXPECT_EQ(n.ReadBinary(none), 0);
  CQVByteWriter full;
  EXPECT_EQ(n.WriteBinary(full), 0);
}

TEST(QVMaskImageListTest, ReceivedTextsEndInsideTheirFields) {
  SQVMaskImageNode out;
  out.iDisplay = 1;
  std::memset(out.name, 'n', sizeof out.name);
  for (char16_t& c : out.desc) c = u'd';
  std::vector<uint8_t> bytes(out.BinarySize());
  CQVByteWriter w(bytes.data(), bytes.size());
  ASSERT_EQ(out.WriteBinary(w), 1);
  SQVMaskImageNode in;
  CQVByteReader r(bytes.data(), bytes.size());
  ASSERT_EQ(in.ReadBinary(r), 1);
  EXPECT_EQ(std::strlen(in.name), 71u);
  EXPECT_EQ(in.desc[127], u'\0');
  EXPECT_EQ(in.desc[126], u'd');
}

TEST(QVMaskImageListTest, ToCtrlDataOfAnEmptyListZeroesTheInitBufferAndDropsTheWorkBuffer) {
  SQVMaskImageList list;
  SQVUMA_GUICtrlData ctrl{};
  EXPECT_EQ(list.ToCtrlData(&ctrl), 0);
  ASSERT_EQ(ctrl.CreateInitBuffer(17, nullptr, 0), 1);
  EXPECT_EQ(list.ToCtrlData(&ctrl), -1);
  ASSERT_EQ(ctrl.CreateInitBuffer(kQVGUICtrlMaskImageList, nullptr, 0), 1);
  std::memset(ctrl.initBuffer, 0x77, ctrl.initSize);
  ASSERT_EQ(QVCreateWorkBuffer(&ctrl, 100, nullptr), 1);
  EXPECT_EQ(list.ToCtrlData(&ctrl), 1);
  EXPECT_EQ(ctrl.workBuffer, nullptr);
  EXPECT_EQ(ctrl.workSize, 0u);
  ASSERT_EQ(ctrl.initSize, 160u);
  for (uint32_t i = 0; i < ctrl.initSize; ++i) ASSERT_EQ(ctrl.initBuffer[i], 0) << i;
  QVDestroy(&ctrl);
}

TEST(QVMaskImageListTest, ToCtrlDataLaysOutTheInitBufferEntriesAndMaskBlocks) {
  SQVMaskImageList list;
  SQVMaskImageNode* a = Node(list, 7, "A");
  Decorate(*a, 1);
  a->mask.bMaskSet = 1;
  SQVMaskImageNode* b = Node(list, 9, "B");
  b->tKind = kQVMaskKindCompound;

  SQVUMA_GUICtrlData ctrl{};
  ASSERT_EQ(ctrl.CreateInitBuffer(kQVGUICtrlMaskImageList, nullptr, 0), 1);
  ASSERT_EQ(list.ToCtrlData(&ctrl), 1);
  const uint8_t* init = ctrl.initBuffer;
  const auto i32 = [](const uint8_t* p, size_t at) {
    int32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
  };
  const auto i64 = [](const uint8_t* p, size_t at) {
    int64_t v;
    std::memcpy(&v, p + at, 8);
    return v;
  };
  EXPECT_EQ(i64(init, 0), 256);
  EXPECT_EQ(i32(init, 8), 32);
  EXPECT_EQ(i32(init, 12), -100);
  EXPECT_EQ(i32(init, 16), 100);
  EXPECT_EQ(i64(init, 20), 25);
  const int32_t ranges[32] = {0, 100, 10, 100, 0,    100, 10, 100, 0,    100, 10, 100, 0,    100, 10, 0,
                              -100, 100, 10, 0, -100, 100, 10, 0,   -100, 100, 10, 0,   -100, 100, 10, 0};
  for (int k = 0; k < 32; ++k) EXPECT_EQ(i32(init, 28 + 4 * static_cast<size_t>(k)), ranges[k]) << k;
  EXPECT_EQ(i32(init, 156), 2);

  // 472 bytes per entry, plus 2 per unit of A's three-unit definition.
  ASSERT_EQ(ctrl.workSize, 2u * 472u + 6u);
  const uint8_t* w = ctrl.workBuffer;
  EXPECT_EQ(i32(w, 0), 7);
  EXPECT_STREQ(reinterpret_cast<const char*>(w + 8), "A");
  EXPECT_EQ(w[80], 'P');
  EXPECT_EQ(i32(w, 336), 800);
  EXPECT_EQ(i32(w, 340), 600);
  EXPECT_EQ(i32(w, 344), 0);
  float f;
  std::memcpy(&f, w + 348 + 12, 4);
  EXPECT_FLOAT_EQ(f, 0.4f);
  EXPECT_EQ(i32(w, 396), 1);
  EXPECT_EQ(i32(w, 400), 1);
  EXPECT_EQ(i32(w, 404), 824);
  EXPECT_EQ(i32(w, 408), 66);
  EXPECT_EQ(i32(w, 412 + 4), kQVMaskKindCompound);
  EXPECT_EQ(i32(w, 412 + 404), 824 + 66);
  EXPECT_EQ(i32(w, 412 + 408), 60);
  const uint8_t* blockA = w + 824;
  EXPECT_EQ(i32(blockA, 0), 0);
  EXPECT_EQ(i32(blockA, 4), 1);
  EXPECT_EQ(i32(blockA, 8), 160);
  EXPECT_EQ(i32(blockA, 12), 90);
  EXPECT_EQ(static_cast<uint32_t>(i32(blockA, 16)), kQVMaskInvert);
  std::memcpy(&f, blockA + 36, 4);
  EXPECT_FLOAT_EQ(f, 0.25f);
  EXPECT_EQ(i32(blockA, 52), 0);
  EXPECT_EQ(i32(blockA, 56), 6);
  EXPECT_EQ(std::memcmp(blockA + 60, "<m/>\0\0", 6), 0);
  QVDestroy(&ctrl);
}

// --- The update family ---

std::unique_ptr<SQVCalibSet> Set(uint32_t flags, int32_t resID, int32_t compoundID, int32_t superID) {
  auto s = std::make_unique<SQVCalibSet>();
  s->MethDesc.fExtCalib = static_cast<int32_t>(flags);
  s->PrjInfo.resID = resID;
  s->compoundID = compoundID;
  s->superCompoundID = superID;
  return s;
}

SQVDisplayCalib* Member(SQVCalibSet& set, int32_t resID, int32_t w, int32_t h) {
  SQVDisplayCalib* dc = SQVDisplayCalib::New();
  EXPECT_NE(dc, nullptr);
  dc->tScatterCorr = kQVScatterCorrDisplay;
  dc->srcPrjInfo.resID = resID;
  dc->srcPrjInfo.rDimW = w;
  dc->srcPrjInfo.rDimH = h;
  dc->primColor = {0.5f, 0.6f, 0.7f, 1.0f};
  dc->topLevelPrimColor = {0.1f, 0.2f, 0.3f, 0.4f};
  dc->extAdjust[1] = 0.25f;
  set.displayCalibs.Append(dc);
  return dc;
}

TEST(QVMaskImageListTest, UnknownSizeWithoutASetGivesTheDefaultSizeAndAMaskOfIt) {
  SQVMaskImageList list;
  SQVDeviceDesc device;
  device.resID = 2;
  EXPECT_EQ(list.UpdateFromDeviceDesc(&device, nullptr, 1), 1);
  SQVDisplayCalib dc;
  dc.srcPrjInfo.resID = 3;
  EXPECT_EQ(list.UpdateFromDisplayCalib(&dc, kQVExtCalibDisplayCompound, nullptr), 1);
  ASSERT_EQ(list.count, 2);
  for (const SQVMaskImageNode* n = list.first; n != nullptr; n = n->next) {
    EXPECT_EQ(n->width, 1920);
    EXPECT_EQ(n->height, 1200);
    EXPECT_EQ(n->mask.ViewW, 1920);
    EXPECT_EQ(n->mask.ViewH, 1200);
    EXPECT_EQ(n->mask.MaskBmp.frames.count, 0u);
    EXPECT_EQ(n->fApplied, 0u);
  }
  EXPECT_EQ(list.UpdateFromDeviceDesc(nullptr, nullptr, 0), 0);
  device.resID = -1;
  EXPECT_EQ(list.UpdateFromDeviceDesc(&device, nullptr, 0), 0);
}

TEST(QVMaskImageListTest, UpdatesRefreshAFoundEntryAndTakeTheDisplaysOwnSet) {
  auto own = Set(0, 5, -1, -1);
  own->PrjInfo.rDimW = 0;
  ASSERT_EQ(own->PrjBmp.Prepare(640, 480, kQVImgGray, 1, 1), 1);
  ASSERT_EQ(own->PrjMask.Create(640, 480, 1), 1);
  ASSERT_EQ(own->PrjCalibMask.Create(320, 240, 1), 1);
  SQVMaskImageList list;
  SQVMaskImageNode* stale = Node(list, 5);
  stale->fChanged = kQVMaskPartColor;

  SQVDeviceDesc device;
  device.resID = 5;
  EXPECT_EQ(list.UpdateFromDeviceDesc(&device, own.get(), 1), 1);
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.first, stale) << "refreshed in place";
  EXPECT_EQ(stale->fChanged, 0u) << "reset first";
  EXPECT_EQ(stale->width, 640) << "the set's projector bitmap";
  EXPECT_EQ(stale->mask.ViewW, 320) << "the calibration mask with the switch";
  EXPECT_EQ(stale->fApplied, kQVMaskPartMask);
  EXPECT_EQ(list.UpdateFromDeviceDesc(&device, own.get(), 0), 1);
  EXPECT_EQ(stale->mask.ViewW, 640);
  EXPECT_EQ(stale->fApplied, 0u);

  SQVDisplayCalib dc;
  dc.srcPrjInfo.resID = 5;
  dc.topLevelPrimColor = {0.1f, 0.2f, 0.3f, 0.4f};
  dc.extAdjust[0] = 0.9f;
  EXPECT_EQ(list.UpdateFromDisplayCalib(&dc, kQVExtCalibSuperCompound, own.get()), 1);
  EXPECT_FLOAT_EQ(stale->vColorCalib[3], 0.4f);
  EXPECT_FLOAT_EQ(stale->vColor[0], 0.1f);
  EXPECT_FLOAT_EQ(stale->vColorExtra[0], 0.9f);
  EXPECT_EQ(stale->mask.ViewW, 640) << "the set's PrjMask";

  auto compound = Set(kQVExtCalibDisplayCompound, 1, 12, -1);
  pt::CopyText(compound->strSrcW, std::u16string_view(u"Hall"));
  ASSERT_EQ(compound->CamBmp.Prepare(300, 200, kQVImgGray, 1, 1), 1);
  EXPECT_EQ(list.UpdateFromCalibSet(compound.get()), 1);
  const SQVMaskImageNode* c = list.FindKind(12, kQVMaskKindCompound, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->width, 300);
  EXPECT_EQ(c->desc[0], u'H');
  EXPECT_EQ(c->mask.ViewW, 0) << "a copy of the set's empty PrjMask";
}

TEST(QVMaskImageListTest, ChainWalkerCoversADisplayCompoundAndTheMembersOfASuperCompound) {
  // A chain: compound 12 (displays 1, 2), compound 13 (display 3), then the
  // super compound 40 over both compounds.
  auto c12 = Set(kQVExtCalibDisplayCompound, -1, 12, -1);
  Member(*c12, 1, 1024, 768);
  Member(*c12, 2, 0, 0);
  auto c13 = Set(kQVExtCalibDisplayCompound, -1, 13, -1);
  Member(*c13, 3, 800, 600);
  auto super = Set(kQVExtCalibSuperCompound, -1, -1, 40);
  for (int32_t tile : {13, 12, 99}) {
    SQVDisplayCalib* dc = Member(*super, 100 + tile, 1, 1);
    dc->tScatterCorr = kQVScatterCorrCompound;
    dc->tileID = tile;
  }
  c12->next = c13.get();
  c13->prev = c12.get();
  c13->next = super.get();
  super->prev = c13.get();

  SQVMaskImageList list;
  EXPECT_EQ(list.UpdateFromCalibSetChain(c12.get()), 1);
  std::vector<int32_t> ids;
  for (const SQVMaskImageNode* n = list.first; n != nullptr; n = n->next) ids.push_back(n->iDisplay);
  EXPECT_EQ(ids, (std::vector<int32_t>{3, 1, 2})) << "in the super compound's tile order";
  const SQVMaskImageNode* two = list.Find(2, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->width, 1920);
  EXPECT_FLOAT_EQ(two->vColorCalib[0], 0.5f) << "a compound's members take primColor";
  EXPECT_FLOAT_EQ(two->vColorExtra[1], 0.25f);

  SQVMaskImageList compoundOnly;
  c13->next = nullptr;
  EXPECT_EQ(compoundOnly.UpdateFromCalibSetChain(c12.get()), 1);
  ASSERT_EQ(compoundOnly.count, 1) << "the chain's last set is the compound walked";
  EXPECT_EQ(compoundOnly.first->iDisplay, 3);

  auto single = Set(0, 7, -1, -1);
  Member(*single, 7, 10, 10);
  EXPECT_EQ(compoundOnly.UpdateFromCalibSetChain(single.get()), 0);
  EXPECT_EQ(compoundOnly.UpdateFromCalibSetChain(nullptr), 0);
  c12->next = nullptr;
  c13->prev = nullptr;
  super->prev = nullptr;
}

TEST(QVMaskImageListTest, EntryWalkerCoversTheSlotsOfACompoundAndOfASuperCompoundsMembers) {
  auto entries = std::make_unique<SQVCalibSetEntry[]>(2);
  for (int i = 0; i < 2; ++i) InitCalibSetEntry(&entries[static_cast<size_t>(i)]);
  SQVCalibSetEntry& compound = entries[1];
  compound.MethDesc.fExtCalib = kQVExtCalibDisplayCompound;
  compound.compoundID = 21;
  for (int32_t i = 0; i < 2; ++i) {
    SQVScatterCalibInfo& slot = compound.ScatterCalibInfo[i];
    slot.bSuitable = 1;
    slot.srcPrjInfo.resID = 50 + i;
    slot.calibBMPDef.Width = 400;
    slot.calibBMPDef.Height = 300;
    slot.primColor = {0.25f, 0.25f, 0.25f, 1.0f};
  }
  auto super = std::make_unique<SQVCalibSetEntry>();
  InitCalibSetEntry(super.get());
  super->MethDesc.fExtCalib = kQVExtCalibSuperCompound;
  super->ScatterCalibInfo[0].bSuitable = 1;
  super->ScatterCalibInfo[0].tScatterCorr = kQVScatterCorrCompound;
  super->ScatterCalibInfo[0].tileID = 21;

  SQVMaskImageList list;
  EXPECT_EQ(list.UpdateFromCalibSetEntries(super.get(), entries.get(), 2), 1);
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.first->iDisplay, 50);
  EXPECT_EQ(list.first->width, 400) << "the slot's bitmap size";
  EXPECT_FLOAT_EQ(list.first->vColor[0], 0.25f);
  EXPECT_EQ(list.first->mask.ViewH, 300);

  SQVMaskImageList direct;
  EXPECT_EQ(direct.UpdateFromCalibSetEntries(&compound, nullptr, 0), 1);
  EXPECT_EQ(direct.count, 2);
  EXPECT_EQ(direct.UpdateFromCalibSetEntries(super.get(), nullptr, 0), 0) << "no summaries to find members in";
}

TEST(QVMaskImageListTest, RemoteDisplaysSkipTheUnkeyedAndIgnoredAndKeepTheirOwnSize) {
  SQVMaskRemoteDisplay d[3];
  d[0].iDisplay = 0;
  d[0].width = 0;
  d[0].height = 0;
  d[1].iDisplay = -1;
  d[2].iDisplay = 4;
  d[2].bIgnore = 1;
  SQVMaskImageList list;
  EXPECT_EQ(list.UpdateFromRemoteDisplays(d, 3, "core-2"), 1);
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.first->width, 0) << "no default size for remote displays";
  EXPECT_STREQ(list.first->name, "core-2");
  EXPECT_EQ(list.UpdateFromRemoteDisplays(d + 1, 2, nullptr), 0);
}

}  // namespace
