// The presenter's edits of a start parameter record: merging its sources and
// outputs, calibration sets as outputs, the renumbering of compound ids on
// saving, and the exchange with the front end as control data of type 23.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "core/records/params/QVCalibSetEntry.h"
#include "core/records/params/QVPresentStartParam.h"
#include "core/records/params/tests/QVPresentStartTestSupport.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "core/runtime/records/QVContentCacheSettings.h"
#include "platform/text/FixedText.h"

namespace {

using qv_pstart_test::ExpectSameRecord;
using qv_pstart_test::FullResource;
using qv_pstart_test::SampleRecord;
namespace pt = platform::text;

SQVPresentSource Source(int32_t uid, int32_t used, int32_t kind = 1, int32_t classIndex = 0) {
  SQVPresentSource s;
  s.tDevice = kind;
  s.tDevClass = 7;
  s.iDevClassEnum = classIndex;
  s.bUsed = used;
  s.uid = uid;
  pt::CopyText(s.uidStr, u"source-" + std::u16string(1, static_cast<char16_t>(u'0' + uid % 10)));
  pt::CopyText(s.desc, u"Camera input");
  return s;
}

// ---------------------------------------------------------------------------
// Sources and outputs

TEST(QVPresentStartResourcesTest, MergeSourcesNumbersTheUsedSourcesAndSetsTheMode) {
  SQVPresentStartParam p;
  p.InDev_fExtDevState = 0x100;
  const std::vector<SQVPresentSource> sources = {Source(10, 1), Source(11, 0), Source(12, 1, 2, 4),
                                                 Source(13, 1, 3)};
  ASSERT_EQ(p.MergeSources(sources, true), 1);
  ASSERT_EQ(p.resources.count, 3u);
  const int32_t uids[] = {10, 12, 13};
  for (int32_t i = 0; i < 3; ++i) {
    const SQVPresentResourceParam& r = p.resources.buffer[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(r.tResource, kQVResourceSource);
    EXPECT_EQ(r.uid, uids[i]);
    EXPECT_EQ(r.bUsed, 1);
    EXPECT_EQ(r.iOrderEnum, i);
    EXPECT_EQ(r.tDevClass, 7);
    EXPECT_EQ(pt::TextOf(r.desc), u"Camera input");
  }
  EXPECT_EQ(p.InDev_fExtDevState, 0x101);
  // Device kinds 0 to 2 get the content cache with the settings in force.
  EXPECT_EQ(p.resources.buffer[1].tDevice, 2);
  EXPECT_EQ(p.resources.buffer[1].iDevClassEnum, 4);
  EXPECT_EQ(p.resources.buffer[1].fParamAvailable, 0x21);
  EXPECT_EQ(p.resources.buffer[1].fParamSet, 0x20);
  EXPECT_EQ(p.resources.buffer[1].qCntCacheFramesMin, 6u);
  EXPECT_EQ(p.resources.buffer[1].fCntCacheFrameDelayGet, 2.0f);
  EXPECT_EQ(p.resources.buffer[2].fParamAvailable, 0);
  EXPECT_EQ(p.resources.buffer[2].fParamSet, 0);

  // A mode already chosen stays; merging again reuses the entries, and a
  // source no longer used only loses its mark.
  p.InDev_fExtDevState = 0x103;
  p.resources.buffer[0].fParamSet = 0x21;
  ASSERT_EQ(p.MergeSources(sources, false), 1);
  EXPECT_EQ(p.InDev_fExtDevState, 0x103);
  EXPECT_EQ(p.resources.count, 3u);
  EXPECT_EQ(p.resources.buffer[0].fParamSet, 0x21);

  const std::vector<SQVPresentSource> one = {Source(10, 0), Source(12, 1, 2, 6)};
  ASSERT_EQ(p.MergeSources(one, true), 1);
  EXPECT_EQ(p.resources.count, 3u);
  EXPECT_EQ(p.resources.buffer[0].bUsed, 0);
  EXPECT_EQ(p.resources.buffer[1].bUsed, 1);
  EXPECT_EQ(p.resources.buffer[1].iOrderEnum, 0);
  EXPECT_EQ(p.resources.buffer[1].iDevClassEnum, 6);
  EXPECT_EQ(p.resources.buffer[2].bUsed, 0);
  EXPECT_EQ(p.InDev_fExtDevState, 0x100);
}

TEST(QVPresentStartResourcesTest, AddSourceKeepsOutputsApartAndCutsNoText) {
  SQVPresentStartParam p;
  // An output with the same uid is another resource.
  SQVPresentResourceParam output;
  output.tResource = kQVResourceOutput;
  output.uid = 5;
  *p.resources.Append() = output;
  SQVPresentSource s = Source(5, 1);
  for (char16_t& c : s.uidStr) c = u'x';  // no terminator: too long
  int32_t index = -1;
  ASSERT_EQ(p.AddSource(&index, s), 1);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(p.resources.buffer[1].uidStr[0], u'\0');
  EXPECT_EQ(pt::TextOf(p.resources.buffer[1].desc), u"Camera input");
  ASSERT_EQ(p.AddSource(&index, s), 1);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(p.resources.count, 2u);
}

TEST(QVPresentStartResourcesTest, MergeOutputDevicesAddsAndMarksDisplays) {
  SQVPresentStartParam p;
  std::vector<SQVPresentOutputDevice> devices(3);
  for (int32_t i = 0; i < 3; ++i) {
    devices[i].tDevice = 0;
    devices[i].iDevClassEnum = i;
    devices[i].desc.resID = 20 + i;
    devices[i].desc.tDevClass = 3;
    pt::CopyText(devices[i].desc.uidStr,
                 u"\\\\.\\DISPLAY" + std::u16string(1, static_cast<char16_t>(u'1' + i)));
    pt::CopyText(devices[i].desc.descStr, u"Projector");
    devices[i].bUsed = i == 1 ? 0 : 2;
  }
  ASSERT_EQ(p.MergeOutputDevices(devices), 1);
  ASSERT_EQ(p.resources.count, 2u);
  const SQVPresentResourceParam& r = p.resources.buffer[1];
  EXPECT_EQ(r.tResource, kQVResourceOutput);
  EXPECT_EQ(r.bUsed, 2);
  EXPECT_EQ(r.tDevice, 0);
  EXPECT_EQ(r.tDevClass, 3);
  EXPECT_EQ(r.iDevClassEnum, 2);
  EXPECT_EQ(r.uid, 22);
  EXPECT_EQ(pt::TextOf(r.uidStr), u"\\\\.\\DISPLAY3");
  EXPECT_EQ(pt::TextOf(r.desc), u"Projector");
  EXPECT_EQ(r.fParamAvailable, 0);

  devices[0].bUsed = 0;
  devices[1].bUsed = 1;
  devices[2].iDevClassEnum = 9;
  ASSERT_EQ(p.MergeOutputDevices(devices), 1);
  ASSERT_EQ(p.resources.count, 3u);
  EXPECT_EQ(p.resources.buffer[0].bUsed, 0);
  EXPECT_EQ(p.resources.buffer[1].bUsed, 2);
  EXPECT_EQ(p.resources.buffer[1].iDevClassEnum, 9);
  EXPECT_EQ(p.resources.buffer[2].uid, 21);
}

TEST(QVPresentStartResourcesTest, CalibrationSetsBecomeOutputsByKindAndNumber) {
  struct Case {
    const char* name;
    uint32_t ext;
    int32_t resID, compoundID, superCompoundID;
    int result;
    int32_t kind, uid;
  };
  const Case cases[] = {
      {"single display", 0, 3, 8, 9, 1, 0, 3},
      {"display compound", kQVExtCalibDisplayCompound, 3, 8, 9, 1, 3, 8},
      {"super compound", kQVExtCalibSuperCompound, 3, 8, 9, 1, 4, 9},
      {"super compound with the compound bit", kQVExtCalibSuperCompound | kQVExtCalibDisplayCompound, 3, 8, 9,
       1, 4, 9},
      {"compound without a number", kQVExtCalibDisplayCompound, 3, -1, 9, 0, 0, 0},
      {"display without a number", 0, -1, 8, 9, 0, 0, 0},
  };
  auto entry = std::make_unique<SQVCalibSetEntry>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *entry = SQVCalibSetEntry();
    entry->MethDesc.fExtCalib = static_cast<int32_t>(c.ext);
    entry->PrjInfo.resID = c.resID;
    entry->PrjInfo.tDevClass = 2;
    entry->PrjInfo.iSysEnum = 1;
    pt::CopyText(entry->PrjInfo.uidStr, u"MONITOR\\ABC");
    pt::CopyText(entry->PrjInfo.descStr, u"Left");
    entry->compoundID = c.compoundID;
    entry->superCompoundID = c.superCompoundID;
    SQVPresentStartParam p;
    int32_t index = 7;
    ASSERT_EQ(p.AddCalibSetResource(&index, entry.get()), c.result);
    if (c.result == 0) {
      EXPECT_EQ(index, -1);
      EXPECT_EQ(p.resources.count, 0u);
      continue;
    }
    ASSERT_EQ(index, 0);
    const SQVPresentResourceParam& r = p.resources.buffer[0];
    EXPECT_EQ(r.tResource, kQVResourceOutput);
    EXPECT_EQ(r.tDevice, c.kind);
    EXPECT_EQ(r.uid, c.uid);
    EXPECT_EQ(r.fParamAvailable, 0);
    const bool single = c.kind == 0;
    EXPECT_EQ(r.tDevClass, single ? 2 : 0);
    EXPECT_EQ(r.iDevClassEnum, single ? 1 : -1);
    EXPECT_EQ(pt::TextOf(r.desc), single ? u"Left" : u"");
    // The same number again is the same output, whatever its kind.
    entry->MethDesc.fExtCalib = 0;
    entry->PrjInfo.resID = c.uid;
    ASSERT_EQ(p.AddCalibSetResource(&index, entry.get()), 1);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(p.resources.count, 1u);
  }
  SQVPresentStartParam p;
  int32_t index = 0;
  EXPECT_EQ(p.AddCalibSetResource(&index, nullptr), 0);
  EXPECT_EQ(index, -1);
}

// ---------------------------------------------------------------------------
// Renumbering compound ids

TEST(QVPresentStartResourcesTest, CompoundIdsTakeNewIdsThroughTheMapOfTheSave) {
  SQVPresentStartParamList list;
  list.list.PushBack(SampleRecord(1));  // display 1 (kind 0), compound 2
  list.list.PushBack(SampleRecord(2));
  SQVPresentResourceParam super;
  super.tDevice = 4;
  super.uid = INT_MAX;
  *list.list.last->resources.Append() = super;
  SQVPresentResourceParam none;
  none.tDevice = 3;
  none.uid = -1;
  *list.list.last->resources.Append() = none;

  CQVIdMap map;
  // Another record of the save has already given 8 to old id 1.
  *map.Append() = SQVIdMapPair{8, 1};
  ASSERT_EQ(list.RemapCompoundIds(100, map), 1);
  EXPECT_EQ(list.list.first->resources.buffer[2].uid, 102);
  EXPECT_EQ(list.list.last->resources.buffer[2].uid, 102);
  // Kind 0 outputs and sources keep their ids; none stays none.
  EXPECT_EQ(list.list.first->resources.buffer[1].uid, 1);
  EXPECT_EQ(list.list.first->resources.buffer[0].uid, 8);
  EXPECT_EQ(list.list.last->resources.buffer[4].uid, -1);
  // INT_MAX + 100 folds into 1 ... INT_MAX: 100 without overflow.
  EXPECT_EQ(list.list.last->resources.buffer[3].uid, 100);
  EXPECT_EQ(map.count, 3u);

  // Offset 0 with a compound entry is refused.
  CQVIdMap fresh;
  EXPECT_EQ(list.RemapCompoundIds(0, fresh), 0);
  SQVPresentStartParamList noCompounds;
  EXPECT_EQ(noCompounds.RemapCompoundIds(0, fresh), 1);
}

TEST(QVPresentStartResourcesTest, ANewIdAlreadyGivenMovesOnToTheNextFree) {
  SQVPresentStartParamList list;
  list.list.PushBack(new SQVPresentStartParam);
  for (int32_t uid : {2, 3}) {
    SQVPresentResourceParam r;
    r.tDevice = 3;
    r.uid = uid;
    *list.list.first->resources.Append() = r;
  }
  CQVIdMap map;
  *map.Append() = SQVIdMapPair{102, 50};
  *map.Append() = SQVIdMapPair{103, 51};
  ASSERT_EQ(list.RemapCompoundIds(100, map), 1);
  EXPECT_EQ(list.list.first->resources.buffer[0].uid, 104);
  EXPECT_EQ(list.list.first->resources.buffer[1].uid, 105);
}

// ---------------------------------------------------------------------------
// Control data

struct CtrlData {
  SQVUMA_GUICtrlData data{};
  CtrlData() { EXPECT_EQ(data.CreateInitBuffer(kQVGUICtrlPresentStartParam, nullptr, 0), 1); }
  ~CtrlData() { QVDestroy(&data); }
  SQVUMA_PresentStartParam& Head() { return *reinterpret_cast<SQVUMA_PresentStartParam*>(data.initBuffer); }
  SQVUMA_PresentResourceParam& Entry(uint64_t i) {
    return reinterpret_cast<SQVUMA_PresentResourceParam*>(data.workBuffer)[i];
  }
};

TEST(QVPresentStartResourcesTest, TheInitBufferOfTypeTwentyThreeHoldsTheHeader) {
  EXPECT_EQ(QVGetCtrlInitSize(kQVGUICtrlPresentStartParam), sizeof(SQVUMA_PresentStartParam));
}

TEST(QVPresentStartResourcesTest, ExportGivesTheUsedResourcesAndTheOptions) {
  std::unique_ptr<SQVPresentStartParam> p(SampleRecord(1));
  // A second used capture-card source, an unused one, and a source whose
  // groups are offered but not set.
  *p->resources.Append() = FullResource(kQVResourceSource, 2, 30, 2);
  p->resources.buffer[3].fParamSet = 0x01;
  *p->resources.Append() = FullResource(kQVResourceSource, 1, 31, 3);
  p->resources.buffer[4].bUsed = 0;
  p->resources.buffer[2].bUsed = 1;

  CtrlData ctrl;
  ASSERT_EQ(p->ExportCtrlData(&ctrl.data), 1);
  const SQVUMA_PresentStartParam& h = ctrl.Head();
  EXPECT_EQ(h.qSources, 2);
  EXPECT_EQ(h.qResources, 4);
  ASSERT_EQ(ctrl.data.workSize, 4u * 1056);
  EXPECT_EQ(h.multiSourceMode.bAvailable, 1);
  EXPECT_EQ(h.multiSourceMode.value, 2);
  EXPECT_EQ(h.alwaysUsePreferedFormat.bAvailable, 1);
  EXPECT_EQ(h.alwaysUsePreferedFormat.value, 1);
  EXPECT_EQ(h.captFormatCode.bAvailable, 1);
  EXPECT_EQ(h.captFormatCode.value, 4);  // format 17
  EXPECT_EQ(h.useContentCache.value, 1);
  EXPECT_EQ(h.stereo.value, 2);
  EXPECT_EQ(h.swapEyes.value, 1);
  EXPECT_EQ(h.fullScreen3D.value, 0);
  EXPECT_EQ(h.compVSync.bAvailable, 1);
  EXPECT_EQ(h.compVSync.value, 1);
  EXPECT_EQ(h.bDescAvailable, 1);
  EXPECT_EQ(pt::TextOf(h.Common_Desc), pt::TextOf(p->Common_Desc));

  const SQVUMA_PresentResourceParam& e0 = ctrl.Entry(0);
  const SQVPresentResourceParam& r0 = p->resources.buffer[0];
  EXPECT_EQ(e0.tResource, 0);
  EXPECT_EQ(e0.tDevice, 2);
  EXPECT_EQ(e0.uid, r0.uid);
  EXPECT_EQ(e0.iDevClassEnum, r0.iDevClassEnum);
  EXPECT_EQ(e0.iOrderEnum, r0.iOrderEnum);
  EXPECT_EQ(pt::TextOf(e0.uidStr), pt::TextOf(r0.uidStr));
  EXPECT_EQ(pt::TextOf(e0.desc), pt::TextOf(r0.desc));
  EXPECT_EQ(e0.fParamAvailable, 0x37);
  EXPECT_EQ(e0.fChanged, 0);
  // Every group of the first source, byte for byte in the resource's layout.
  EXPECT_EQ(std::memcmp(&e0.cropLeft, &r0.cropLeft, 1056 - 812), 0);
  // The second source sets only the crop: the other values stay zero.
  const SQVUMA_PresentResourceParam& e1 = ctrl.Entry(1);
  EXPECT_EQ(e1.uid, 1);
  const SQVUMA_PresentResourceParam& e3 = ctrl.Entry(3);
  EXPECT_EQ(e3.uid, 30);
  EXPECT_EQ(e3.cropLeft, p->resources.buffer[3].cropLeft);
  EXPECT_EQ(e3.dimMaxX, 0u);
  EXPECT_EQ(e3.VRGB_HorPos, 0);
  EXPECT_EQ(e3.qCntCacheFramesMin, 0u);

  // With the content cache off only the first used content source goes out,
  // offering neither crop, order nor content cache.
  p->InOutDev_UseContentCache = 0;
  ASSERT_EQ(p->ExportCtrlData(&ctrl.data), 1);
  EXPECT_EQ(ctrl.Head().qSources, 1);
  EXPECT_EQ(ctrl.Head().qResources, 3);
  EXPECT_EQ(ctrl.Head().multiSourceMode.bAvailable, 0);
  EXPECT_EQ(ctrl.data.workSize, 3u * 1056);
  EXPECT_EQ(ctrl.Entry(0).uid, r0.uid);
  EXPECT_EQ(ctrl.Entry(0).fParamAvailable, 0x16);
  EXPECT_EQ(ctrl.Entry(1).tResource, kQVResourceOutput);
  EXPECT_EQ(ctrl.Entry(2).tResource, kQVResourceOutput);

  // A first source that is not a capture card offers no capture format.
  p->resources.buffer[0].tDevice = 1;
  ASSERT_EQ(p->ExportCtrlData(&ctrl.data), 1);
  EXPECT_EQ(ctrl.Head().captFormatCode.bAvailable, 0);
  EXPECT_EQ(ctrl.Head().alwaysUsePreferedFormat.bAvailable, 0);

  // Nothing used: no work buffer.
  for (SQVPresentResourceParam& r : p->resources) r.bUsed = 0;
  ASSERT_EQ(p->ExportCtrlData(&ctrl.data), 1);
  EXPECT_EQ(ctrl.Head().qResources, 0);
  EXPECT_EQ(ctrl.data.workBuffer, nullptr);
  EXPECT_EQ(ctrl.data.workSize, 0u);
}

TEST(QVPresentStartResourcesTest, ControlDataOfAnotherTypeOrWithoutInitBufferIsRefused) {
  SQVPresentStartParam p;
  int32_t refresh = 5;
  SQVUMA_GUICtrlData other{};
  ASSERT_EQ(other.CreateInitBuffer(kQVGUICtrlCalibInfo, nullptr, 0), 1);
  EXPECT_EQ(p.ExportCtrlData(&other), -1);
  EXPECT_EQ(p.ImportCtrlData(&refresh, &other), -1);
  QVDestroy(&other);
  SQVUMA_GUICtrlData empty{};
  empty.type = kQVGUICtrlPresentStartParam;
  EXPECT_EQ(p.ExportCtrlData(&empty), 0);
  EXPECT_EQ(p.ImportCtrlData(&refresh, &empty), 0);
  EXPECT_EQ(p.ExportCtrlData(nullptr), 0);
}

TEST(QVPresentStartResourcesTest, ImportTakesTheChangedOptions) {
  struct Case {
    const char* name;
    SQVUMA_CtrlTriple SQVUMA_PresentStartParam::*triple;
    int32_t value;
    int32_t SQVPresentStartPlain::*field;
    int32_t result;
  };
  const Case cases[] = {
      {"mode", &SQVUMA_PresentStartParam::multiSourceMode, 0x35, &SQVPresentStartPlain::InDev_fExtDevState,
       0x105},
      {"content cache", &SQVUMA_PresentStartParam::useContentCache, 0,
       &SQVPresentStartPlain::InOutDev_UseContentCache, 0},
      {"swap eyes", &SQVUMA_PresentStartParam::swapEyes, 0, &SQVPresentStartPlain::OutDev_bSwapEyes, 0},
      {"full screen", &SQVUMA_PresentStartParam::fullScreen3D, 7, &SQVPresentStartPlain::OutDev_bFullScreen3D,
       1},
      {"vsync", &SQVUMA_PresentStartParam::compVSync, 0, &SQVPresentStartPlain::OutDev_bCompVSync, 0},
      {"stereo", &SQVUMA_PresentStartParam::stereo, 3, &SQVPresentStartPlain::InOutDev_tStereo, 3},
      {"stereo out of range", &SQVUMA_PresentStartParam::stereo, 4, &SQVPresentStartPlain::InOutDev_tStereo,
       0},
      {"capture format 3", &SQVUMA_PresentStartParam::captFormatCode, 3,
       &SQVPresentStartPlain::InDev_tPrefCaptFormat, 2},
      {"capture format 9", &SQVUMA_PresentStartParam::captFormatCode, 9,
       &SQVPresentStartPlain::InDev_tPrefCaptFormat, 0},
      {"preferred format", &SQVUMA_PresentStartParam::alwaysUsePreferedFormat, 0,
       &SQVPresentStartPlain::InDev_bAlwaysUsePreferedFormat, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<SQVPresentStartParam> p(SampleRecord(1));
    std::unique_ptr<SQVPresentStartParam> before(SampleRecord(1));
    CtrlData ctrl;
    ASSERT_EQ(p->ExportCtrlData(&ctrl.data), 1);
    // Unchanged values are not taken.
    ctrl.Head().stereo.value = 1;
    (ctrl.Head().*c.triple).value = c.value;
    (ctrl.Head().*c.triple).bChanged = 1;
    int32_t refresh = 5;
    ASSERT_EQ(p->ImportCtrlData(&refresh, &ctrl.data), 1);
    EXPECT_EQ(refresh, 0);
    EXPECT_EQ(p.get()->*c.field, c.result);
    EXPECT_EQ((ctrl.Head().*c.triple).bChanged, 0);
    p.get()->*c.field = before.get()->*c.field;
    ExpectSameRecord(*before, *p);
  }

  // The capture format belongs to a capture-card source only.
  std::unique_ptr<SQVPresentStartParam> p(SampleRecord(1));
  p->resources.buffer[0].tDevice = 1;
  CtrlData ctrl;
  ASSERT_EQ(p->ExportCtrlData(&ctrl.data), 1);
  ctrl.Head().captFormatCode = {0, 1, 1};
  int32_t refresh = 0;
  ASSERT_EQ(p->ImportCtrlData(&refresh, &ctrl.data), 1);
  EXPECT_EQ(p->InDev_tPrefCaptFormat, 17);
  EXPECT_EQ(ctrl.Head().captFormatCode.bChanged, 1);
}

TEST(QVPresentStartResourcesTest, ImportTakesChangedGroupsButNeverCaptureCardValues) {
  std::unique_ptr<SQVPresentStartParam> p(SampleRecord(1));
  SQVPresentResourceParam& r = p->resources.buffer[0];
  r.fParamSet = 0x04;
  r.fParamAvailable = 0x27;
  CtrlData ctrl;
  ASSERT_EQ(p->ExportCtrlData(&ctrl.data), 1);
  SQVUMA_PresentResourceParam& e = ctrl.Entry(0);
  e.cropLeft = 1;
  e.cropBottom = 2;
  e.fPartialParamSel = 3;
  e.dimMaxX = 640;  // not offered: taken, but the group stays unset
  e.qCntCacheFramesMin = 0;
  e.fCntCacheFrameDelayGet = -1.0f;
  e.VRGB_HorPos = 555;
  e.fChanged = 0x37;
  int32_t refresh = 5;
  ASSERT_EQ(p->ImportCtrlData(&refresh, &ctrl.data), 1);
  EXPECT_EQ(refresh, 0);
  EXPECT_EQ(r.cropLeft, 1u);
  EXPECT_EQ(r.cropBottom, 2u);
  EXPECT_EQ(r.fPartialParamSel, 3);
  EXPECT_EQ(r.dimMaxX, 640u);
  EXPECT_EQ(r.qCntCacheFramesMin, 2u);
  EXPECT_EQ(r.fCntCacheFrameDelayGet, 0.0f);
  EXPECT_NE(r.VRGB_HorPos, 555);
  EXPECT_EQ(r.fParamSet, 0x27);
  EXPECT_EQ(ctrl.Entry(0).fChanged, 0);
}

TEST(QVPresentStartResourcesTest, AnOrderChangeSwapsWithTheHolderAndAsksForARefresh) {
  std::unique_ptr<SQVPresentStartParam> p(SampleRecord(1));
  for (int32_t i = 0; i < 3; ++i) {
    SQVPresentResourceParam s = FullResource(kQVResourceSource, 1, 40 + i, i);
    s.iOrderEnum = 1 + i;
    *p->resources.Append() = s;
  }
  p->resources.buffer[0].iOrderEnum = 0;
  p->resources.buffer[5].bUsed = 0;  // order 3, not used
  CtrlData ctrl;
  ASSERT_EQ(p->ExportCtrlData(&ctrl.data), 1);
  // Entry 3 is the source of order 2 (uid 41): ask for 0.
  ASSERT_EQ(ctrl.Entry(3).uid, 41);
  ctrl.Entry(3).iOrderEnum = 0;
  ctrl.Entry(3).fChanged = kQVResParamOrder;
  int32_t refresh = 0;
  ASSERT_EQ(p->ImportCtrlData(&refresh, &ctrl.data), 1);
  EXPECT_EQ(refresh, 1);
  EXPECT_EQ(p->resources.buffer[4].iOrderEnum, 0);
  EXPECT_EQ(p->resources.buffer[0].iOrderEnum, 2);

  // The number held only by an unused source: no partner, the number taken.
  ASSERT_EQ(p->ExportCtrlData(&ctrl.data), 1);
  ctrl.Entry(3).iOrderEnum = 3;
  ctrl.Entry(3).fChanged = kQVResParamOrder;
  ASSERT_EQ(p->ImportCtrlData(&refresh, &ctrl.data), 1);
  EXPECT_EQ(refresh, 1);
  EXPECT_EQ(p->resources.buffer[4].iOrderEnum, 3);
  EXPECT_EQ(p->resources.buffer[5].iOrderEnum, 3);
}

TEST(QVPresentStartResourcesTest, ImportAsksForARefreshForAResourceItDoesNotHave) {
  std::unique_ptr<SQVPresentStartParam> p(SampleRecord(1));
  std::unique_ptr<SQVPresentStartParam> before(SampleRecord(1));
  CtrlData ctrl;
  ASSERT_EQ(p->ExportCtrlData(&ctrl.data), 1);
  ctrl.Entry(1).uid = 99;
  ctrl.Entry(1).fChanged = kQVResParamCrop;
  int32_t refresh = 0;
  ASSERT_EQ(p->ImportCtrlData(&refresh, &ctrl.data), 1);
  EXPECT_EQ(refresh, 1);
  EXPECT_EQ(ctrl.Entry(1).fChanged, 0);
  ExpectSameRecord(*before, *p);
}

// The count in the init buffer comes from the front end: entries are read
// only as far as the work buffer holds them (run under ASan).
TEST(QVPresentStartResourcesTest, ImportReadsNoEntryBeyondTheWorkBuffer) {
  std::unique_ptr<SQVPresentStartParam> p(SampleRecord(1));
  CtrlData ctrl;
  ASSERT_EQ(p->ExportCtrlData(&ctrl.data), 1);
  ASSERT_EQ(ctrl.Head().qResources, 2);
  ctrl.Entry(1).fChanged = kQVResParamCrop;
  ctrl.Entry(1).cropTop = 9;
  for (int32_t forged : {3, 1000000, INT_MAX, -1}) {
    SCOPED_TRACE(forged);
    ctrl.Head().qResources = forged;
    int32_t refresh = 0;
    EXPECT_EQ(p->ImportCtrlData(&refresh, &ctrl.data), 1);
  }
  EXPECT_EQ(p->resources.buffer[1].cropTop, 9u);
}

// The front end's edits of every option and group come back to an equal
// record.
TEST(QVPresentStartResourcesTest, ControlDataRoundTripsTheEditableValues) {
  std::unique_ptr<SQVPresentStartParam> edited(SampleRecord(1));
  edited->resources.buffer[1].fParamAvailable = 0x13;
  edited->resources.buffer[1].fParamSet = 0x13;
  edited->resources.buffer[1].cropRight = 44;
  edited->resources.buffer[1].dimMaxY = 720;
  edited->resources.buffer[1].fPartialParamSel = 2;
  std::unique_ptr<SQVPresentStartParam> p(SampleRecord(1));
  // The record the presenter holds differs in every editable value.
  p->InDev_fExtDevState = 0x100;
  p->InOutDev_tStereo = 0;
  p->OutDev_bSwapEyes = 0;
  p->OutDev_bFullScreen3D = 1;
  p->OutDev_bCompVSync = 0;
  p->InDev_tPrefCaptFormat = 10;
  p->InDev_bAlwaysUsePreferedFormat = 0;
  p->resources.buffer[0].cropLeft = 0;
  p->resources.buffer[0].qCntCacheFramesMin = 3;
  p->resources.buffer[1].fParamAvailable = 0x13;

  CtrlData ctrl;
  ASSERT_EQ(edited->ExportCtrlData(&ctrl.data), 1);
  SQVUMA_PresentStartParam& h = ctrl.Head();
  for (SQVUMA_CtrlTriple* t : {&h.multiSourceMode, &h.alwaysUsePreferedFormat, &h.captFormatCode,
                               &h.useContentCache, &h.stereo, &h.swapEyes, &h.fullScreen3D, &h.compVSync}) {
    t->bChanged = 1;
  }
  // Each entry reports the groups it offers as changed.
  for (uint64_t i = 0; i < 2; ++i) ctrl.Entry(i).fChanged = ctrl.Entry(i).fParamAvailable & 0x33;
  int32_t refresh = 0;
  ASSERT_EQ(p->ImportCtrlData(&refresh, &ctrl.data), 1);
  EXPECT_EQ(refresh, 0);
  ExpectSameRecord(*edited, *p);
}

}  // namespace
