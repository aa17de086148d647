// "MANAGE_ABSRESOURCE": request table, how a written calibration set finds
// the set it replaces, removal and renumbering, the grid names and the
// logical display list.

#include "core/records/datasets/QVDS_AbstractResources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/datasets/tests/QVDataSetTableSupport.h"
#include "platform/text/FixedText.h"

namespace pt = platform::text;

namespace {

std::unique_ptr<SQVCalibSet> Set(uint32_t flags, int32_t compoundID, int32_t superCompoundID,
                                 const char16_t* name) {
  auto s = std::make_unique<SQVCalibSet>();
  s->MethDesc.fExtCalib = static_cast<int32_t>(flags);
  s->compoundID = compoundID;
  s->superCompoundID = superCompoundID;
  pt::CopyText(s->strSrcW, std::u16string_view(name));
  return s;
}

// A tile list (the camera-space image, type 35) whose used cells carry the
// names.
void Grid(SQVCalibSet& set, std::initializer_list<const char*> names, int32_t unusedCells = 0) {
  const int32_t cells = static_cast<int32_t>(names.size()) + unusedCells;
  ASSERT_EQ(set.CamBmp.Prepare(cells, 1, kQVImgTile, 1, 1), 1);
  SQVImgFrame* frame = set.CamBmp.GetFrame(0);
  ASSERT_NE(frame, nullptr);
  int i = 0;
  for (const char* n : names) {
    SQVSuperCompoundTile tile;
    tile.bUsed = 1;
    pt::CopyText(tile.name, std::string_view(n));
    std::memcpy(frame->pData + static_cast<size_t>(i++) * sizeof(tile), &tile, sizeof(tile));
  }
}

// A logical display of one row with the given number of members.
void AddLogicalDisplay(SQVLogicalDisplayList& list, const char* name, int32_t members) {
  auto* d = new SQVLogicalDisplay;
  d->Init();
  pt::CopyText(d->name, std::string_view(name));
  pt::CopyText(d->idString, std::u16string_view(u"ABSDEVICE\\DISPLAY\\{0}\\0000"));
  d->rows = 1;
  d->cols = members;
  for (int32_t i = 0; i < members; ++i) {
    SQVLogicalDisplayMember* m = d->members.Append();
    m->Init();
    m->iRow = 0;
    m->iCol = i;
    m->sizeX = 1920;
    m->sizeY = 1080;
    pt::CopyText(m->core, std::string_view("10.0.0.2"));
  }
  list.PushBack(d);
}

class QVDS_AbstractResourcesTest : public QVDataSetTableTest {
 protected:
  CQVEntityRef<CQVDS_AbstractResources> Make(const char* name = "MANAGE_ABSRESOURCE") {
    return Create<CQVDS_AbstractResources>(name);
  }
  // Sets 0 "single" (no flags, compoundID 1), 1 a display compound
  // (compoundID 2), 2 a super compound (superCompoundID 5, compoundID 2).
  void Fill(CQVDS_AbstractResources& ds) {
    ASSERT_EQ(ds.Write(kQVReqCalibSet, Keep(Set(0, 1, -1, u"single")), other_.Get()), 1);
    ASSERT_EQ(
        ds.Write(kQVReqCalibSet, Keep(Set(kQVExtCalibDisplayCompound, 2, -1, u"compound")), other_.Get()), 1);
    ASSERT_EQ(ds.Write(kQVReqCalibSet, Keep(Set(kQVExtCalibSuperCompound, 2, 5, u"super")), other_.Get()), 1);
    ds.fChanged = 0;
  }
  template <typename T>
  T* Keep(std::unique_ptr<T> p) {
    T* raw = p.get();
    kept_.push_back(std::shared_ptr<T>(std::move(p)));
    return raw;
  }
  SQVCalibSetIndexRequest* IndexRequest(int32_t index, SQVCalibSet* set) {
    indexRequests_.push_back(SQVCalibSetIndexRequest{index, 0, set});
    return &indexRequests_.back();
  }
  std::vector<std::u16string> Names(const CQVDS_AbstractResources& ds) {
    std::vector<std::u16string> out;
    for (const SQVCalibSet* s = ds.calibSets.first; s != nullptr; s = s->next) {
      out.emplace_back(pt::TextOf(s->strSrcW));
      EXPECT_EQ(s->iListPos, static_cast<int32_t>(out.size()) - 1) << "each set carries its position";
    }
    return out;
  }

  std::vector<std::shared_ptr<void>> kept_;
  std::deque<SQVCalibSetIndexRequest> indexRequests_;
};

using Row = QVRequestRow<CQVDS_AbstractResources>;

TEST_F(QVDS_AbstractResourcesTest, RequestTable) {
  auto fill = [this](CQVDS_AbstractResources& ds) { Fill(ds); };
  auto marked = [this](CQVDS_AbstractResources& ds) {
    Fill(ds);
    ds.fChanged = 0x7;
  };
  using NameList = std::vector<std::u16string>;
  const std::vector<Row> rows = {
      {.name = "31 entries", .code = kQVReqCalibSetEntries, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .setup = fill,
       .buffer = [this] { return static_cast<void*>(Keep(std::make_unique<CQVArrayT<SQVCalibSetEntry>>())); },
       .check = [this](CQVDS_AbstractResources&) {
         auto out = std::static_pointer_cast<CQVArrayT<SQVCalibSetEntry>>(kept_.back());
         ASSERT_EQ(out->count, 3u);
         const SQVCalibSetEntry& super = (*out)[2];
         EXPECT_EQ(pt::TextOf(super.strSrcW), u"super");
         EXPECT_EQ(super.MethDesc.fExtCalib, static_cast<int32_t>(kQVExtCalibSuperCompound));
         EXPECT_EQ(super.compoundID, 2);
         EXPECT_EQ(super.superCompoundID, 5);
         EXPECT_EQ(super.GetCompoundId(kQVCompoundKindSuper), 5);
         EXPECT_EQ(super.uidCompoundDS, -1);
         EXPECT_EQ(super.iWorkIndex, 0);
         EXPECT_EQ((*out)[0].superCompoundID, -1);
         EXPECT_EQ(pt::TextOf((*out)[1].strSrcW), u"compound");
       }},
      {.name = "32 read copies and clears the set's bit", .code = kQVReqCalibSet, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0x5, .setup = marked,
       .buffer = [this] { return static_cast<void*>(IndexRequest(1, Keep(std::make_unique<SQVCalibSet>()))); },
       .check = [this](CQVDS_AbstractResources&) {
         EXPECT_EQ(pt::TextOf(indexRequests_.back().set->strSrcW), u"compound");
       }},
      {.name = "32 read outside", .code = kQVReqCalibSet, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = -1, .mask = 0x7, .setup = marked,
       .buffer = [this] { return static_cast<void*>(IndexRequest(3, Keep(std::make_unique<SQVCalibSet>()))); }},
      {.name = "32 read without destination", .code = kQVReqCalibSet, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = -1, .mask = 0x7, .setup = marked,
       .buffer = [this] { return static_cast<void*>(IndexRequest(0, nullptr)); }},
      {.name = "32 a new name appends", .code = kQVReqCalibSet, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0x8, .setup = fill,
       .buffer = [this] { return static_cast<void*>(Keep(Set(0, 9, -1, u"other"))); },
       .check = [this](CQVDS_AbstractResources& ds) {
         EXPECT_EQ(Names(ds), (NameList{u"single", u"compound", u"super", u"other"}));
       }},
      {.name = "32 a display compound replaces the one with its compoundID", .code = kQVReqCalibSet,
       .dir = kQVItemWrite, .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0x2,
       .setup = fill,
       .buffer =
           [this] { return static_cast<void*>(Keep(Set(kQVExtCalibDisplayCompound, 2, 7, u"compound 2"))); },
       .check = [this](CQVDS_AbstractResources& ds) {
         EXPECT_EQ(Names(ds), (NameList{u"single", u"compound 2", u"super"}));
       }},
      {.name = "32 a super compound replaces the one with its superCompoundID", .code = kQVReqCalibSet,
       .dir = kQVItemWrite, .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0x4,
       .setup = fill,
       .buffer = [this] { return static_cast<void*>(Keep(Set(kQVExtCalibSuperCompound, 8, 5, u""))); },
       .check = [this](CQVDS_AbstractResources& ds) {
         EXPECT_EQ(Names(ds), (NameList{u"single", u"compound", u""}));
         EXPECT_EQ(ds.SetAt(2)->compoundID, 8);
       }},
      {.name = "32 another set replaces the one with its name", .code = kQVReqCalibSet, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0x1, .setup = fill,
       .buffer = [this] { return static_cast<void*>(Keep(Set(0, 4, -1, u"single"))); },
       .check = [](CQVDS_AbstractResources& ds) {
         EXPECT_EQ(ds.calibSets.count, 3);
         EXPECT_EQ(ds.SetAt(0)->compoundID, 4);
       }},
      {.name = "32 an empty name", .code = kQVReqCalibSet, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = -1, .mask = 0, .setup = fill,
       .buffer = [this] { return static_cast<void*>(Keep(Set(0, 4, -1, u""))); }},
      {.name = "32 a set that fails validation", .code = kQVReqCalibSet, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = -1, .mask = 0, .setup = fill,
       .buffer = [this] {
         SQVCalibSet* s = Keep(Set(0, 4, -1, u"x"));
         std::fill(std::begin(s->strSrcW), std::end(s->strSrcW), u'x');
         return static_cast<void*>(s);
       }},
      {.name = "33 removes by calibration number", .code = kQVReqCalibSetRemoveId, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .setup = fill,
       .buffer = [this] { return static_cast<void*>(Keep(std::make_unique<int32_t>(2))); },
       .check = [this](CQVDS_AbstractResources& ds) { EXPECT_EQ(Names(ds), (NameList{u"single"})); }},
      {.name = "33 null removes all", .code = kQVReqCalibSetRemoveId, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 1, .mask = 0, .setup = fill,
       .check = [](CQVDS_AbstractResources& ds) { EXPECT_EQ(ds.calibSets.count, 0); }},
      {.name = "33 on an empty list", .code = kQVReqCalibSetRemoveId, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = true, .result = 0, .mask = 0},
      {.name = "34 removes by index and renumbers", .code = kQVReqCalibSetRemoveIndex, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .setup = fill,
       .buffer = [this] { return static_cast<void*>(Keep(std::make_unique<int32_t>(0))); },
       .check = [this](CQVDS_AbstractResources& ds) { EXPECT_EQ(Names(ds), (NameList{u"compound", u"super"})); }},
      {.name = "34 outside", .code = kQVReqCalibSetRemoveIndex, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = -1, .mask = 0, .setup = fill,
       .buffer = [this] { return static_cast<void*>(Keep(std::make_unique<int32_t>(3))); }},
      {.name = "108 address and bit", .code = kQVReqCalibSetPtr, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0x3, .setup = marked,
       .buffer = [this] { return static_cast<void*>(IndexRequest(2, nullptr)); },
       .check = [this](CQVDS_AbstractResources& ds) { EXPECT_EQ(indexRequests_.back().set, ds.SetAt(2)); }},
      {.name = "108 outside", .code = kQVReqCalibSetPtr, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = -1, .mask = 0x7, .setup = marked,
       .buffer = [this] {
         static SQVCalibSet dummy;
         return static_cast<void*>(IndexRequest(5, &dummy));
       }},
      {.name = "117 written by another", .code = kQVReqChangeMask, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 0, .mask = 0x7, .setup = marked},
      {.name = "215 write", .code = kQVReqLogicalDisplays, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] {
         auto* s = Keep(std::make_unique<SQVLogicalDisplayState>());
         s->iLogicalValue = 3;
         AddLogicalDisplay(s->list, "Wall", 2);
         return static_cast<void*>(s);
       },
       .check = [](CQVDS_AbstractResources& ds) {
         EXPECT_EQ(ds.logical.iLogicalValue, 3);
         ASSERT_EQ(ds.logical.list.count, 1);
         EXPECT_STREQ(ds.logical.list.first->name, "Wall");
         EXPECT_EQ(ds.logical.list.first->members.count, 2u) << "the members are copied with the record";
       }},
      {.name = "215 null clears", .code = kQVReqLogicalDisplays, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 1, .mask = 0,
       .setup = [](CQVDS_AbstractResources& ds) {
         ds.logical.iLogicalValue = 3;
         AddLogicalDisplay(ds.logical.list, "Wall", 1);
       },
       .check = [](CQVDS_AbstractResources& ds) {
         EXPECT_EQ(ds.logical.iLogicalValue, 0);
         EXPECT_EQ(ds.logical.list.count, 0);
       }},
      {.name = "215 read", .code = kQVReqLogicalDisplays, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [](CQVDS_AbstractResources& ds) {
         ds.logical.iLogicalValue = 4;
         AddLogicalDisplay(ds.logical.list, "Wall", 1);
       },
       .buffer = [this] { return static_cast<void*>(Keep(std::make_unique<SQVLogicalDisplayState>())); },
       .check = [this](CQVDS_AbstractResources&) {
         auto out = std::static_pointer_cast<SQVLogicalDisplayState>(kept_.back());
         EXPECT_EQ(out->iLogicalValue, 4);
         ASSERT_EQ(out->list.count, 1);
         EXPECT_STREQ(out->list.first->name, "Wall");
       }},
      {.name = "216 address", .code = kQVReqLogicalDisplaysPtr, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] { return static_cast<void*>(Keep(std::make_unique<void*>(nullptr))); },
       .check = [this](CQVDS_AbstractResources& ds) {
         EXPECT_EQ(*std::static_pointer_cast<void*>(kept_.back()), &ds.logical);
       }},
      {.name = "121 is not answered", .code = kQVReqForgetAgent, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = -1, .mask = 0, .buffer = [this] { return static_cast<void*>(other_.Get()); }},
  };
  RunTable<CQVDS_AbstractResources>(rows, [this](const char* name) { return Make(name); });
}

TEST_F(QVDS_AbstractResourcesTest, AStoredSetWrittenAgainKeepsItsPlaceAndMarksItsBit) {
  auto ds = Make();
  Fill(*ds);
  SQVCalibSet* stored = ds->SetAt(1);
  stored->iListPos = 30;
  EXPECT_EQ(ds->Write(kQVReqCalibSet, stored, owner_.Get()), 1);
  EXPECT_EQ(stored->iListPos, 1);
  EXPECT_EQ(ds->calibSets.count, 3);
  EXPECT_EQ(ds->fChanged, 0x2u);
}

// Which stored set a written one replaces depends on the written set's kind:
// a display compound matches only display compounds with its compoundID, a
// super compound only super compounds with its superCompoundID, anything
// else only by name.
TEST_F(QVDS_AbstractResourcesTest, ReplacementIsFoundByTheWrittenSetsKind) {
  struct Case {
    const char* name;
    uint32_t flags;
    int32_t compoundID;
    int32_t superCompoundID;
    const char16_t* setName;
    int result;
    int32_t position;  // -1: appended
  };
  const Case cases[] = {
      {"display compound by id", kQVExtCalibDisplayCompound, 2, 5, u"single", 1, 1},
      {"display compound, no compound with the id", kQVExtCalibDisplayCompound, 1, -1, u"single", 1, -1},
      {"0x2 before 0x800", kQVExtCalibDisplayCompound | kQVExtCalibSuperCompound, 2, 5, u"x", 1, 1},
      {"super compound by superCompoundID", kQVExtCalibSuperCompound, 1, 5, u"compound", 1, 2},
      {"super compound, another superCompoundID", kQVExtCalibSuperCompound, 2, 6, u"super", 1, -1},
      {"by name", 0, 2, 5, u"super", 1, 2},
      {"by name, none", 0, 2, 5, u"new", 1, -1},
      {"empty name", 0, 2, 5, u"", -1, -2},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ds = Make(("ABS_" + std::to_string(n++)).c_str());
    Fill(*ds);
    auto set = Set(c.flags, c.compoundID, c.superCompoundID, c.setName);
    set->iListPos = 17;
    EXPECT_EQ(ds->Write(kQVReqCalibSet, set.get(), other_.Get()), c.result);
    if (c.position == -2) {
      EXPECT_EQ(ds->calibSets.count, 3);
      EXPECT_EQ(ds->fChanged, 0u);
      continue;
    }
    const int32_t at = c.position >= 0 ? c.position : 3;
    EXPECT_EQ(ds->calibSets.count, c.position >= 0 ? 3 : 4);
    EXPECT_EQ(pt::TextOf(ds->SetAt(at)->strSrcW), std::u16string_view(c.setName));
    EXPECT_EQ(ds->SetAt(at)->iListPos, at);
    EXPECT_EQ(ds->fChanged, 1u << at);
    EXPECT_EQ(set->iListPos, -1) << "the written set's index is reset; the copy carries the position";
  }
}

TEST_F(QVDS_AbstractResourcesTest, OnlySetsUpToIndexNineHaveABit) {
  auto ds = Make();
  for (int i = 0; i < 11; ++i) {
    const std::u16string name = u"set" + std::u16string(1, static_cast<char16_t>(u'a' + i));
    ASSERT_EQ(ds->Write(kQVReqCalibSet, Set(0, i, -1, name.c_str()).get(), other_.Get()), 1);
  }
  EXPECT_EQ(ds->fChanged, 0x3FFu);
  ds->fChanged = 0;
  ASSERT_EQ(ds->Write(kQVReqCalibSet, Set(0, 99, -1, u"setk").get(), other_.Get()), 1);
  EXPECT_EQ(ds->SetAt(10)->compoundID, 99);
  EXPECT_EQ(ds->fChanged, 0u);
}

// Request 224: each name used in the grids of the eligible super compounds,
// once.
TEST_F(QVDS_AbstractResourcesTest, GridNamesAreDistinctAndComeOnlyFromEligibleSuperCompounds) {
  auto ds = Make();
  auto add = [&](uint32_t flags, int32_t superCompoundID, const char16_t* name,
                 std::initializer_list<const char*> names, int32_t unused = 0) {
    auto s = Set(flags, 0, superCompoundID, name);
    Grid(*s, names, unused);
    ASSERT_EQ(ds->Write(kQVReqCalibSet, s.get(), owner_.Get()), 1);
  };
  add(kQVExtCalibSuperCompound, 0, u"s1", {"P1", "P2"}, 1);
  add(kQVExtCalibSuperCompound, 1, u"s2", {"P2", "P3"});
  add(kQVExtCalibSuperCompound | kQVExtCalibOtherCompound, 2, u"excluded kind", {"X1"});
  add(kQVExtCalibSuperCompound, -1, u"no superCompoundID", {"X2"});
  add(0, 3, u"not a super compound", {"X3"});
  {
    auto s = Set(kQVExtCalibSuperCompound, 0, 4, u"another grid type");
    ASSERT_EQ(s->CamBmp.Prepare(1, 1, 2, 1, 1), 1);
    ASSERT_EQ(ds->Write(kQVReqCalibSet, s.get(), owner_.Get()), 1);
  }
  CQVArrayT<SQVGridName> names;
  ASSERT_EQ(ds->Read(kQVReqGridNames, &names, other_.Get()), 1);
  std::vector<std::string> got;
  for (const SQVGridName& n : names) got.emplace_back(pt::TextOf(n.name));
  EXPECT_EQ(got, (std::vector<std::string>{"P1", "P2", "P3"}));
}

TEST_F(QVDS_AbstractResourcesTest, ReadingASetGivesADeepCopyOfItsTileList) {
  auto ds = Make();
  auto s = Set(kQVExtCalibSuperCompound, 0, 1, u"grid");
  Grid(*s, {"P1"});
  ASSERT_EQ(ds->Write(kQVReqCalibSet, s.get(), owner_.Get()), 1);
  SQVCalibSet copy;
  SQVCalibSetIndexRequest request{0, 0, &copy};
  ASSERT_EQ(ds->Read(kQVReqCalibSet, &request, other_.Get()), 1);
  ASSERT_NE(copy.CamBmp.GetFrame(0), nullptr);
  EXPECT_NE(copy.CamBmp.GetFrame(0)->pData, ds->SetAt(0)->CamBmp.GetFrame(0)->pData);
  EXPECT_EQ(std::memcmp(copy.CamBmp.GetFrame(0)->pData, ds->SetAt(0)->CamBmp.GetFrame(0)->pData,
                        sizeof(SQVSuperCompoundTile)),
            0);
}

// The entry is the summary on the entry's own fields: a used entry is reset
// first, so nothing of an earlier set stays in it.
TEST_F(QVDS_AbstractResourcesTest, FillEntryResetsTheEntryAndCopiesTheSetsFields) {
  auto set = Set(kQVExtCalibDisplayCompound, 4, 9, u"Saal");
  set->MethDesc.tCorrGeom = 2;
  set->iListPos = 3;
  auto entry = std::make_unique<SQVCalibSetEntry>();
  entry->uidCompoundDS = 12;
  entry->iWorkIndex = 8;
  entry->ScatterCalibInfo[0].bSuitable = 1;
  pt::CopyText(entry->PrjInfo.descStr, std::u16string_view(u"old"));
  set->FillEntry(entry.get());

  auto expected = std::make_unique<SQVCalibSetEntry>();
  expected->PrjInfo = set->PrjInfo;
  expected->CamInfo = set->CamInfo;
  expected->MethDesc = set->MethDesc;
  expected->EdgeBlend = set->EdgeBlend;
  expected->PartCntInfo = set->PartCntInfo;
  expected->_fKindOf = static_cast<int32_t>(set->PrjMask.fKindOf);
  expected->compoundID = 4;
  expected->superCompoundID = 9;
  expected->bytPerCalib = static_cast<int32_t>(set->BinarySize());
  pt::CopyText(expected->strSrcW, std::u16string_view(u"Saal"));
  EXPECT_EQ(std::memcmp(static_cast<const void*>(entry.get()), static_cast<const void*>(expected.get()),
                        sizeof(SQVCalibSetEntry)),
            0);
  EXPECT_EQ(entry->GetCompoundId(kQVCompoundKindDisplay), 4);
  char16_t name[kQVDisplayNameUnits];
  ASSERT_EQ(entry->GetDisplayName(name), 1);
  EXPECT_EQ(pt::TextOf(name), u"Saal");
  set->FillEntry(nullptr);  // nothing happens
}

TEST_F(QVDS_AbstractResourcesTest, TableIsWellFormed) { EXPECT_TRUE(Make()->Items().IsWellFormed()); }

}  // namespace
