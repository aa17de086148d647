// Finding calibration-set entries and sets by kind and number, time or
// name; collecting and selecting entries.

#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <vector>

#include "core/records/params/QVCalibSet.h"
#include "platform/kernel/CalendarTime.h"
#include "platform/text/FixedText.h"

namespace pt = platform::text;

namespace {

constexpr uint32_t kMember = kQVExtCalibCompoundLike;
constexpr uint32_t kDC = kQVExtCalibDisplayCompound;
constexpr uint32_t kSC = kQVExtCalibSuperCompound;
constexpr uint32_t kSkip = kQVExtCalibOtherCompound;

struct E {
  uint32_t ext;
  int32_t resID;
  int32_t compoundID;
  int32_t superCompoundID;
  uint16_t minute = 0;  // 0: no calendar time
  const char16_t* name = u"";
  const char16_t* desc = u"";
};

std::unique_ptr<CQVArrayT<SQVCalibSetEntry>> Entries(std::initializer_list<E> list) {
  auto entries = std::make_unique<CQVArrayT<SQVCalibSetEntry>>();
  for (const E& e : list) {
    SQVCalibSetEntry* s = entries->Append();
    InitCalibSetEntry(s);
    s->MethDesc.fExtCalib = static_cast<int32_t>(e.ext);
    s->PrjInfo.resID = e.resID;
    s->compoundID = e.compoundID;
    s->superCompoundID = e.superCompoundID;
    if (e.minute != 0) s->tmCreated = {2024, 5, 0, 17, 10, e.minute, 0, 0};
    pt::CopyText(s->strSrcW, std::u16string_view(e.name));
    pt::CopyText(s->PrjInfo.descStr, std::u16string_view(e.desc));
    s->iWorkIndex = -7;
  }
  return entries;
}

uint64_t FileTime(uint16_t minute) {
  uint64_t t = 0;
  EXPECT_TRUE(platform::kernel::SystemTimeToFileTime({2024, 5, 0, 17, 10, minute, 0, 0}, &t));
  return t;
}

// 0 single 5, 1 skipped compound 2, 2 compound 2, 3 member of compound 1
// with resID 5 (and of super compound 8), 4 compound 1, 5 super compound 8,
// 6 single without display, 7 skipped single 9.
std::unique_ptr<CQVArrayT<SQVCalibSetEntry>> Mixed() {
  return Entries({{0, 5, -1, -1, 1, u"", u"Left"},
                  {kDC | kSkip, -1, 2, -1, 2, u"hidden"},
                  {kDC, -1, 2, -1, 3, u"Hall"},
                  {kMember, 5, 1, 8, 4, u"", u"Member"},
                  {kDC, -1, 1, 8, 5, u"Wall"},
                  {kSC, -1, 1, 8, 6, u"Dome"},
                  {0, -1, -1, -1, 7},
                  {kSkip, 9, -1, -1, 8}});
}

TEST(QVCalibSetLookupTest, FindByKindAndNumber) {
  auto entries = Mixed();
  const struct {
    const char* what;
    int32_t kind, number;
    int found, index;
  } cases[] = {
      {"single 5 is the first single with resID 5", 0, 5, 1, 0},
      {"compound 2 skips the entry with 0x1000", 3, 2, 1, 2},
      {"compound 1", 3, 1, 1, 4},
      {"super compound 8", 4, 8, 1, 5},
      {"super compound 1 is none", 4, 1, 0, -1},
      {"a skipped single", 0, 9, 0, -1},
      {"negative number", 3, -1, 0, -1},
      {"kind 5 finds nothing", 5, 5, 0, -1},
      {"kind 7", 7, 5, 0, -1},
  };
  for (const auto& c : cases) {
    int32_t index = 99;
    EXPECT_EQ(QVFindCalibSetEntry(&index, *entries, c.kind, c.number), c.found) << c.what;
    EXPECT_EQ(index, c.index) << c.what;
  }
  // The member of a compound is a single display for kind 0.
  auto member = Entries({{kMember, 5, 1, -1}});
  int32_t index = -1;
  EXPECT_EQ(QVFindCalibSetEntry(&index, *member, 0, 5), 1);
  EXPECT_EQ(index, 0);
  CQVArrayT<SQVCalibSetEntry> none;
  EXPECT_EQ(QVFindCalibSetEntry(&index, none, 0, 5), 0);
  EXPECT_EQ(index, -1);
}

TEST(QVCalibSetLookupTest, FindByTimeAndName) {
  auto entries = Mixed();
  const struct {
    const char* what;
    int32_t kind;
    uint16_t minute;
    int found, index;
  } times[] = {
      {"compound at minute 3", 3, 3, 1, 2},
      {"the skipped compound's time", 3, 2, 0, -1},
      {"super compound at 6", 4, 6, 1, 5},
      {"other kinds are single displays", 9, 1, 1, 0},
      {"a single without display number", 0, 7, 0, -1},
      {"the member is a single display", 0, 4, 1, 3},
  };
  for (const auto& c : times) {
    int32_t index = 99;
    EXPECT_EQ(QVFindCalibSetEntryByTime(&index, *entries, c.kind, FileTime(c.minute)), c.found) << c.what;
    EXPECT_EQ(index, c.index) << c.what;
  }
  int32_t index = 99;
  EXPECT_EQ(QVFindCalibSetEntryByTime(&index, *entries, 0, 0), 0);
  EXPECT_EQ(index, -1);

  const struct {
    const char* what;
    int32_t kind;
    const char16_t* name;
    int found, index;
  } names[] = {
      {"kind 4 compares strSrcW", 4, u"Dome", 1, 5},
      {"kind 3 compares strSrcW", 3, u"Wall", 1, 4},
      {"kind 3 does not find a super compound", 3, u"Dome", 0, -1},
      {"kind 7 compares descStr of single displays", 7, u"Member", 1, 3},
      {"kind 0 with a compound's name", 0, u"Hall", 0, -1},
      {"exact text", 0, u"left", 0, -1},
      {"empty name", 0, u"", 0, -1},
      {"null name", 0, nullptr, 0, -1},
  };
  for (const auto& c : names) {
    index = 99;
    EXPECT_EQ(QVFindCalibSetEntryByName(&index, *entries, c.kind, c.name), c.found) << c.what;
    EXPECT_EQ(index, c.index) << c.what;
  }
}

TEST(QVCalibSetLookupTest, NewestEntry) {
  const struct {
    const char* what;
    std::vector<E> list;
    int found, index;
    uint16_t minute;
  } cases[] = {
      {"equal times: the super compound", {{0, 1, -1, -1, 5}, {kSC, -1, -1, 2, 5}}, 1, 1, 5},
      {"equal times: compound over single", {{kDC, -1, 1, -1, 5}, {0, 1, -1, -1, 5}}, 1, 0, 5},
      {"equal kinds: the first stays", {{0, 1, -1, -1, 5}, {0, 2, -1, -1, 5}}, 1, 0, 5},
      {"the later time wins", {{kSC, -1, -1, 2, 5}, {0, 1, -1, -1, 6}}, 1, 1, 6},
      {"0x1000 and no time are not candidates", {{kSkip, 1, -1, -1, 9}, {0, 1, -1, -1, 0}, {0, 3, -1, -1, 2}}, 1, 2,
       2},
      {"no candidate", {{kSkip, 1, -1, -1, 9}, {0, 1, -1, -1, 0}}, 0, -1, 0},
  };
  for (const auto& c : cases) {
    auto entries = std::make_unique<CQVArrayT<SQVCalibSetEntry>>();
    for (const E& e : c.list) *entries->Append() = *Entries({e})->buffer;
    int32_t index = 99;
    uint64_t time = 1;
    EXPECT_EQ(QVFindNewestCalibSetEntry(&index, *entries, &time), c.found) << c.what;
    EXPECT_EQ(index, c.index) << c.what;
    EXPECT_EQ(time, c.minute != 0 ? FileTime(c.minute) : 0u) << c.what;
  }
  auto entries = Mixed();
  int32_t index = -1;
  EXPECT_EQ(QVFindNewestCalibSetEntry(&index, *entries, nullptr), 1);
  EXPECT_EQ(index, 6);
}

std::vector<int32_t> Indices(const CQVArrayT<SQVCalibSetEntry*>& out, const CQVArrayT<SQVCalibSetEntry>& entries) {
  std::vector<int32_t> got;
  for (const SQVCalibSetEntry* e : out) {
    got.push_back(static_cast<int32_t>(e - entries.buffer));
    EXPECT_EQ(e->iWorkIndex, got.back()) << "each collected entry carries its index";
  }
  return got;
}

TEST(QVCalibSetLookupTest, CollectingTakesMembersAndSelectingTakesCompounds) {
  using V = std::vector<int32_t>;
  const struct {
    const char* what;
    int32_t kind, number;
    int collected;
    V collect;
    int selected;
    V select;
  } cases[] = {
      {"singles with a display", 0, -1, 1, V{0, 3}, 1, V{0, 3}},
      {"the first single with resID 5", 0, 5, 1, V{0}, 1, V{0}},
      {"compound 1", 3, 1, 1, V{3}, 1, V{4}},
      {"every compound", 3, -1, 1, V{3}, 1, V{2, 4}},
      {"compound 2", 3, 2, 0, V{}, 1, V{2}},
      {"super compound 8", 4, 8, 1, V{3}, 1, V{5}},
      {"every super compound", 4, -1, 1, V{3}, 1, V{5}},
      {"everything", 5, -1, 1, V{0, 1, 2, 3, 4, 5, 6, 7}, 1, V{0, 1, 2, 3, 4, 5, 6, 7}},
      {"another kind", 6, -1, 0, V{}, 0, V{}},
  };
  for (const auto& c : cases) {
    auto entries = Mixed();
    CQVArrayT<SQVCalibSetEntry*> out;
    ASSERT_NE(out.Append(), nullptr);  // emptied first
    EXPECT_EQ(QVCollectCalibSetEntries(&out, *entries, c.kind, c.number), c.collected) << c.what;
    EXPECT_EQ(Indices(out, *entries), c.collect) << c.what;
    entries = Mixed();
    EXPECT_EQ(QVSelectCalibSetEntries(&out, *entries, c.kind, c.number), c.selected) << c.what;
    EXPECT_EQ(Indices(out, *entries), c.select) << c.what;
  }
  CQVArrayT<SQVCalibSetEntry> none;
  CQVArrayT<SQVCalibSetEntry*> out;
  EXPECT_EQ(QVCollectCalibSetEntries(&out, none, 5, -1), 0);
  EXPECT_EQ(QVSelectCalibSetEntries(nullptr, none, 5, -1), 0);
}

TEST(QVCalibSetLookupTest, FindASetInAChain) {
  SQVCalibSet a, b, c, d;
  a.PrjInfo.resID = 2;
  b.MethDesc.fExtCalib = static_cast<int32_t>(kDC | kSkip);
  b.compoundID = 4;
  c.MethDesc.fExtCalib = static_cast<int32_t>(kDC);
  c.compoundID = 4;
  d.MethDesc.fExtCalib = static_cast<int32_t>(kSC);
  d.superCompoundID = 4;
  a.next = &b;
  b.next = &c;
  c.next = &d;
  const struct {
    SQVCalibSet* start;
    int32_t kind, number;
    SQVCalibSet* found;
  } cases[] = {
      {&a, 0, 2, &a}, {&a, 3, 4, &c}, {&a, 4, 4, &d}, {&b, 0, 2, nullptr}, {&a, 3, -1, nullptr},
      {&a, 5, 4, nullptr}, {nullptr, 0, 2, nullptr},
  };
  for (const auto& k : cases) {
    SQVCalibSet* out = &a;
    EXPECT_EQ(QVFindCalibSet(&out, k.start, k.kind, k.number), k.found != nullptr ? 1 : 0) << k.kind;
    EXPECT_EQ(out, k.found) << k.kind << " " << k.number;
  }
  a.next = b.next = c.next = nullptr;
}

}  // namespace
