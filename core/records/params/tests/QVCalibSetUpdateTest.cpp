#include "core/records/params/QVCalibSetUpdate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/records/image/QVImgFormat.h"
#include "core/runtime/services/QVLibraryInit.h"

namespace {

template <size_t N>
void SetName(char16_t (&field)[N], const std::u16string& text) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1) * sizeof(char16_t));
}

void FillImage(SQVImgBuffer& image, int32_t w, int32_t h, uint32_t type, int seed) {
  ASSERT_EQ(image.Prepare(w, h, type, 1, 0), 1);
  SQVImgFrame* f = image.frames[0];
  for (uint32_t i = 0; i < f->qBytes; ++i) f->pData[i] = static_cast<uint8_t>(i * 31 + seed);
  f->tFill = 1;
  f->iFrameNo = seed;
}

SQVMaskImageNode* MakeNode(int32_t id, const char* name, uint32_t received, int seed) {
  auto* n = new SQVMaskImageNode;
  n->id = id;
  std::strncpy(n->name, name, sizeof n->name - 1);
  SetName(n->nameW, u"Projector " + std::u16string(1, static_cast<char16_t>(u'0' + seed)));
  n->fReceived = received;
  for (int i = 0; i < 4; ++i) {
    n->topLevelPrimColor[i] = 0.5f + 0.1f * static_cast<float>(i);
    n->extAdjust[i] = 0.25f * static_cast<float>(i + 1);
  }
  EXPECT_EQ(n->mask.Create(64 + seed, 48, 1), 1);
  n->mask.paramGamma = 0.3f;
  FillImage(n->image, 6, 4, kQVImgGray, seed);
  return n;
}

// An update with every part filled.
std::unique_ptr<SQVCalibSetUpdate> MakeUpdate(int nodes, int32_t imageW = 16, int32_t imageH = 8) {
  auto u = std::make_unique<SQVCalibSetUpdate>();
  u->fContent = kQVUpdateKnownParts;
  u->entry.compoundID = 4;
  u->entry.MethDesc.fDefRenderFeature = 0x123;
  u->entry.MethDesc.bKeepCntRatio = 1;
  u->entry.EdgeBlend.SetDefaults();
  u->entry.EdgeBlend.bAvailable = 1;
  SetName(u->entry.strSrcW, u"Hall");
  for (int i = 0; i < kQVColorAdjustCount; ++i) u->colorValues[i] = 0.9f - 0.01f * static_cast<float>(i);
  EXPECT_EQ(u->warpGrid.MakeDefault(1.6f, kQVPtTopoRegular, 2, 4, 5), 1);
  for (int i = 0; i < nodes; ++i) u->displayItems.Append(MakeNode(i, "core-a", kQVUpdateNodeMask, i));
  EXPECT_EQ(u->prjMask.Create(1920, 1200, 1), 1);
  u->prjMask.SetMaskDefFromText("<Stack/>", 8);
  FillImage(u->image1, imageW, imageH, kQVImgBGR, 1);
  FillImage(u->image2, imageW, imageH, kQVImgFloatGray, 2);
  return u;
}

std::vector<uint8_t> Packed(const SQVCalibSetUpdate& u) {
  std::vector<uint8_t> bytes(u.PackedSize());
  CQVByteWriter w(bytes.data(), bytes.size());
  EXPECT_EQ(u.Pack(w), 1);
  bytes.resize(static_cast<size_t>(w.Cursor() - bytes.data()));
  return bytes;
}

TEST(CalibSetUpdate, ConstructionGivesZeroBlendAndDefaultColours) {
  auto u = std::make_unique<SQVCalibSetUpdate>();
  EXPECT_EQ(u->fContent, 0u);
  const uint8_t zero[sizeof(SQVBlendParam)] = {};
  EXPECT_EQ(std::memcmp(&u->entry.EdgeBlend, zero, sizeof zero), 0);
  EXPECT_EQ(std::memcmp(u->colorValues, kQVColorAdjustDefaults, sizeof u->colorValues), 0);
  EXPECT_EQ(u->colorValues[4], 0.0f);  // level2
  for (int32_t id : {u->entry.PrjInfo.resID, u->entry.CamInfo.resID, u->entry.uidCompoundDS, u->entry.compoundID,
                     u->entry.superCompoundID}) {
    EXPECT_EQ(id, -1);
  }
  EXPECT_EQ(u->qPlainSize, 406912u);
  EXPECT_EQ(u->displayItems.count, 0);
  EXPECT_EQ(u->image2.iCurrent, -1);

  // Reset brings a filled record back to the same state.
  auto filled = MakeUpdate(2);
  filled->Reset();
  EXPECT_EQ(std::memcmp(static_cast<SQVCalibSetUpdatePlain*>(filled.get()),
                        static_cast<SQVCalibSetUpdatePlain*>(u.get()), sizeof(SQVCalibSetUpdatePlain)),
            0);
  EXPECT_EQ(filled->displayItems.count, 0);
  EXPECT_EQ(filled->warpGrid.points.count, 0u);
  EXPECT_EQ(filled->warpGrid.tPtTopo, kQVPtTopoNone);
  EXPECT_EQ(filled->image1.frames.count, 0u);
  EXPECT_EQ(filled->prjMask.HasBitmap(), 0);
}

TEST(CalibSetUpdate, PackFitsExactlyIntoPackedSize) {
  auto u = MakeUpdate(3);
  const uint64_t size = u->PackedSize();
  std::vector<uint8_t> buffer(size);
  {
    CQVByteWriter w(buffer.data(), size - 1);
    EXPECT_EQ(u->Pack(w), -1);
  }
  CQVByteWriter w(buffer.data(), size);
  ASSERT_EQ(u->Pack(w), 1);
  EXPECT_EQ(w.Cursor(), buffer.data() + size);
  // The reserved words of part 1 are zero whatever the record holds.
  u->reserved0 = 0xAAAAAAAA;
  u->reserved1 = 0xBBBBBBBB;
  CQVByteWriter again(buffer.data(), size);
  ASSERT_EQ(u->Pack(again), 1);
  uint32_t word = 1;
  std::memcpy(&word, buffer.data() + 4, 4);
  EXPECT_EQ(word, 0u);
  std::memcpy(&word, buffer.data() + 406908, 4);
  EXPECT_EQ(word, 0u);
  std::memcpy(&word, buffer.data(), 4);
  EXPECT_EQ(word, kQVUpdateKnownParts);

  CQVByteWriter none;
  EXPECT_EQ(u->Pack(none), 0);
}

TEST(CalibSetUpdate, UnpackThenPackIsByteIdentical) {
  auto u = MakeUpdate(3);
  const std::vector<uint8_t> first = Packed(*u);
  auto back = std::make_unique<SQVCalibSetUpdate>();
  CQVByteReader r(first.data(), first.size());
  ASSERT_EQ(back->Unpack(r), 1);
  EXPECT_EQ(r.Remaining(), 0u);
  EXPECT_EQ(back->displayItems.count, 3);
  EXPECT_EQ(back->displayItems.last->id, 2);
  EXPECT_EQ(back->fContent, kQVUpdateKnownParts);
  EXPECT_EQ(Packed(*back), first);

  // A second unpack into the same record replaces everything.
  auto other = MakeUpdate(1);
  const std::vector<uint8_t> second = Packed(*other);
  CQVByteReader r2(second.data(), second.size());
  ASSERT_EQ(back->Unpack(r2), 1);
  EXPECT_EQ(back->displayItems.count, 1);
  EXPECT_EQ(Packed(*back), second);
}

TEST(CalibSetUpdate, UnpackRefusesCountsAndEndsTexts) {
  auto u = MakeUpdate(1);
  std::vector<uint8_t> bytes = Packed(*u);
  const size_t countAt = 406912 + u->warpGrid.PackedSize();
  int32_t count = 0;
  std::memcpy(&count, bytes.data() + countAt, 4);
  ASSERT_EQ(count, 1);

  // A node count the bytes left cannot hold: refused before any node.
  std::vector<uint8_t> huge = bytes;
  count = 0x7FFFFFFF;
  std::memcpy(huge.data() + countAt, &count, 4);
  auto back = std::make_unique<SQVCalibSetUpdate>();
  CQVByteReader r(huge.data(), huge.size());
  EXPECT_EQ(back->Unpack(r), -1);
  EXPECT_EQ(back->displayItems.count, 0);

  // Texts sent without their ends are ended inside their fields.
  std::vector<uint8_t> open = bytes;
  std::memset(open.data() + countAt + 4 + 8, 'x', 72);
  for (size_t i = 0; i < 128; ++i) open[countAt + 4 + 80 + 2 * i] = 'y';
  CQVByteReader r2(open.data(), open.size());
  ASSERT_EQ(back->Unpack(r2), 1);
  const SQVMaskImageNode& n = *back->displayItems.first;
  EXPECT_EQ(std::strlen(n.name), 71u);
  EXPECT_EQ(n.nameW[127], 0);
  EXPECT_EQ(n.nameW[126], u'y');

  CQVByteReader none;
  EXPECT_EQ(back->Unpack(none), 0);
  CQVByteReader shortPlain(bytes.data(), 406911);
  EXPECT_EQ(back->Unpack(shortPlain), -1);
}

// Random truncations, byte flips and large words over a packed update: every
// outcome is 1 or -1, and a record that took the input packs again.
TEST(CalibSetUpdate, SeededMutationsNeverCrash) {
  auto u = MakeUpdate(2, 8, 4);
  const std::vector<uint8_t> good = Packed(*u);
  // Mutations aim at the part after the entry, where the counts and formats
  // are; the entry's own reader is tested with the entry.
  const size_t tail = 406800;
  std::mt19937 random(20240305);
  auto back = std::make_unique<SQVCalibSetUpdate>();
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> bytes = good;
    const int kind = round % 3;
    if (kind == 0) {
      bytes.resize(tail + random() % (good.size() - tail));
    } else {
      const int changes = 1 + static_cast<int>(random() % 4);
      for (int c = 0; c < changes; ++c) {
        const size_t at = tail + random() % (good.size() - tail - 4);
        if (kind == 1) {
          bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
        } else {
          const uint32_t big = random() % 2 == 0 ? 0x7FFFFFFFu : 0xFFFFFFF0u + random() % 16;
          std::memcpy(bytes.data() + at, &big, 4);
        }
      }
    }
    CQVByteReader r(bytes.data(), bytes.size());
    const int result = back->Unpack(r);
    ASSERT_TRUE(result == 1 || result == -1) << "round " << round;
    if (result == 1) {
      std::vector<uint8_t> again(back->PackedSize());
      CQVByteWriter w(again.data(), again.size());
      ASSERT_EQ(back->Pack(w), 1) << "round " << round;
    }
  }
}

// ---------------------------------------------------------------------------
// Merge

// A list: single-display sets of displays 1 and 2 (display 2 in no
// compound), the display compound 4 holding display 1, and a super compound
// 9 whose members are the compounds 4 and 5.
struct Sets {
  SQVCalibSet single1, single2, compound4, compound5, super9;
  SQVDisplayCalib* member1 = nullptr;

  Sets() {
    SQVCalibSet* order[] = {&single1, &single2, &compound4, &compound5, &super9};
    for (int i = 0; i < 5; ++i) {
      order[i]->uid = 7;
      if (i > 0) order[i]->prev = order[i - 1];
      if (i < 4) order[i]->next = order[i + 1];
    }
    single1.PrjInfo.resID = 1;
    single1.compoundID = 4;
    single2.PrjInfo.resID = 2;
    compound4.MethDesc.fExtCalib = static_cast<int32_t>(kQVExtCalibDisplayCompound);
    compound4.compoundID = 4;
    compound4.superCompoundID = 9;
    member1 = SQVDisplayCalib::New();
    member1->tScatterCorr = kQVScatterCorrDisplay;
    member1->srcPrjInfo.resID = 1;
    compound4.displayCalibs.Append(member1);
    compound5.MethDesc.fExtCalib = static_cast<int32_t>(kQVExtCalibDisplayCompound);
    compound5.compoundID = 5;
    compound5.superCompoundID = 9;
    super9.MethDesc.fExtCalib = static_cast<int32_t>(kQVExtCalibSuperCompound);
    super9.superCompoundID = 9;
    for (int32_t tile : {4, 5}) {
      SQVDisplayCalib* d = SQVDisplayCalib::New();
      d->tScatterCorr = kQVScatterCorrCompound;
      d->tileID = tile;
      super9.displayCalibs.Append(d);
    }
  }
};

class CalibSetUpdateMerge : public ::testing::Test {
 protected:
  void TearDown() override { QVSetMultiClientOptions({}); }
};

TEST_F(CalibSetUpdateMerge, SetPartsAndNothingWithoutAKnownBit) {
  Sets sets;
  auto u = MakeUpdate(0);
  u->fContent = 0x40;
  int32_t failed = -1;
  EXPECT_EQ(u->ApplyTo(&failed, &sets.single2, "core-a"), 0);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(sets.single2.uid, 7u);
  EXPECT_EQ(u->ApplyTo(&failed, nullptr, "core-a"), 0);
  u->fContent = kQVUpdateWarpGrid;
  EXPECT_EQ(u->ApplyTo(&failed, &sets.single2, nullptr), 0);

  u->fContent = kQVUpdateKnownParts;
  ASSERT_EQ(u->ApplyTo(&failed, &sets.single2, "core-a"), 1);
  EXPECT_EQ(failed, 0);
  EXPECT_NE(sets.single2.uid, 7u);
  EXPECT_EQ(sets.single2.VCDef.points.count, u->warpGrid.points.count);
  EXPECT_EQ(sets.single2.MethDesc.fDefRenderFeature, 0x123);
  EXPECT_EQ(sets.single2.MethDesc.bKeepCntRatio, 1);
  EXPECT_EQ(std::memcmp(sets.single2.colorAdjustment, u->colorValues, sizeof u->colorValues), 0);
  EXPECT_EQ(std::memcmp(&sets.single2.EdgeBlend, &u->entry.EdgeBlend, sizeof(SQVBlendParam)), 0);
  EXPECT_EQ(sets.single2.PrjMask.ViewW, 1920);
  // Without the override settings the members of a super compound stay.
  EXPECT_EQ(sets.compound4.uid, 7u);
}

TEST_F(CalibSetUpdateMerge, DisplayNodesByNameAndId) {
  struct Case {
    const char* what;
    int32_t id;
    const char* name;
    uint32_t received;
    int result;
    int32_t failed;
    bool maskTaken;
    bool colourTaken;
  };
  const Case cases[] = {
      {"mask into the single set", 1, "core-a", kQVUpdateNodeMask, 1, 0, true, false},
      {"colour into the compound's display", 1, "core-a", kQVUpdateNodeTopLevelColor, 1, 0, false, true},
      {"name differing in case", 1, "Core-A", kQVUpdateNodeMask | kQVUpdateNodeTopLevelColor, 0, 0, false, false},
      {"no received part", 1, "core-a", 0, 0, 0, false, false},
      {"negative id", -1, "core-a", kQVUpdateNodeMask, 0, 0, false, false},
      {"display without a set", 3, "core-a", kQVUpdateNodeMask, 0, 1, false, false},
      {"display in no compound", 2, "core-a", kQVUpdateNodeTopLevelColor, 0, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sets sets;
    auto u = MakeUpdate(0);
    u->fContent = kQVUpdateDisplayItems;
    u->displayItems.Append(MakeNode(c.id, c.name, c.received, 3));
    int32_t failed = -1;
    EXPECT_EQ(u->ApplyTo(&failed, &sets.single2, "core-a"), c.result);
    EXPECT_EQ(failed, c.failed);
    EXPECT_EQ(sets.single1.PrjMask.HasBitmap(), c.maskTaken ? 1 : 0);
    EXPECT_EQ(sets.single1.uid != 7u, c.maskTaken);
    EXPECT_EQ(sets.member1->primColor.red == 0.5f, c.colourTaken);
    EXPECT_EQ(sets.compound4.uid != 7u, c.colourTaken);
    EXPECT_EQ(sets.single2.uid, 7u);
  }
}

TEST_F(CalibSetUpdateMerge, TopLevelColourOfASuperCompoundAndExtAdjust) {
  for (const bool primaryToo : {false, true}) {
    SCOPED_TRACE(primaryToo ? "with the primary-brightness override" : "without overrides");
    QVSetMultiClientOptions({0, 0, 0, primaryToo ? 1 : 0, 0});
    Sets sets;
    auto u = MakeUpdate(0);
    u->fContent = kQVUpdateDisplayItems;
    u->displayItems.Append(MakeNode(1, "core-a", kQVUpdateNodeTopLevelColor | kQVUpdateNodeExtAdjust, 0));
    int32_t failed = -1;
    ASSERT_EQ(u->ApplyTo(&failed, &sets.super9, "core-a"), 1);
    EXPECT_EQ(failed, 0);
    const SQVDisplayCalib& d = *sets.member1;
    EXPECT_EQ(d.topLevelPrimColor, (SQVColorRGBA{0.5f, 0.6f, 0.7f, 0.8f}));
    EXPECT_EQ(d.primColor == d.topLevelPrimColor, primaryToo);
    EXPECT_EQ(d.extAdjust[3], 1.0f);
    EXPECT_NE(sets.compound4.uid, 7u);
  }
}

TEST_F(CalibSetUpdateMerge, SuperCompoundPassesPartsToItsMembersByOverride) {
  struct Case {
    const char* what;
    SQVMultiClientOptions options;
    bool blendToMembers;
  };
  const Case cases[] = {
      {"edge-blend override", {0, 0, 1, 0, 0}, true},
      {"another override only", {1, 0, 0, 0, 0}, false},
      {"no override", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QVSetMultiClientOptions(c.options);
    Sets sets;
    auto u = MakeUpdate(0);
    u->fContent = kQVUpdateEdgeBlend;
    u->entry.EdgeBlend.vStdParam[2][1] = 0.125f;
    int32_t failed = -1;
    ASSERT_EQ(u->ApplyTo(&failed, &sets.super9, "core-a"), 1);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(sets.super9.EdgeBlend.vStdParam[2][1], 0.125f);
    for (const SQVCalibSet* member : {&sets.compound4, &sets.compound5}) {
      EXPECT_EQ(member->EdgeBlend.vStdParam[2][1] == 0.125f, c.blendToMembers);
      EXPECT_EQ(member->uid != 7u, c.blendToMembers);
    }
  }

  // A tile whose member compound is missing counts a failure.
  QVSetMultiClientOptions({0, 0, 1, 0, 0});
  Sets sets;
  sets.super9.displayCalibs.last->tileID = 6;
  auto u = MakeUpdate(0);
  u->fContent = kQVUpdateEdgeBlend;
  int32_t failed = 0;
  EXPECT_EQ(u->ApplyTo(&failed, &sets.super9, "core-a"), 1);
  EXPECT_EQ(failed, 1);
}

}  // namespace
