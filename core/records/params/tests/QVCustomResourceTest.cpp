// The custom resource list: adding devices, calibrations and presenters,
// renumbering the calibration entries of a save, and control data 14 both
// ways, with front-end data that lies about its size.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/records/params/QVCalibSetEntry.h"
#include "core/records/params/QVCustomResource.h"
#include "core/records/params/QVDeviceDesc.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "platform/text/FixedText.h"

namespace {

namespace pt = platform::text;

SQVDeviceDesc Device(std::u16string_view uidStr, int32_t resID, std::u16string_view desc = u"",
                     std::u16string_view orgDesc = u"") {
  SQVDeviceDesc d;
  pt::CopyText(d.uidStr, uidStr);
  pt::CopyText(d.descStr, desc);
  pt::CopyText(d.orgDescStr, orgDesc);
  d.resID = resID;
  d.bActive = 1;
  return d;
}

SQVCalibSetEntry CalibSet(uint32_t fExtCalib, int32_t compoundID, int32_t superCompoundID,
                          int32_t uidCompoundDS = 0) {
  SQVCalibSetEntry e;
  e.MethDesc.fExtCalib = static_cast<int32_t>(fExtCalib);
  e.compoundID = compoundID;
  e.superCompoundID = superCompoundID;
  e.uidCompoundDS = uidCompoundDS;
  return e;
}

std::u16string Text(const char16_t* field, size_t n) {
  return std::u16string(field, pt::BoundedLength(field, n));
}
template <size_t N>
std::u16string Text(const char16_t (&field)[N]) {
  return Text(field, N);
}

// A control-data record of type 14 that frees its buffers.
struct CtrlData {
  SQVUMA_GUICtrlData d{};
  CtrlData() { EXPECT_EQ(d.CreateInitBuffer(kQVGUICtrlCustomResources, nullptr, 0), 1); }
  ~CtrlData() { QVDestroy(&d); }
  uint64_t Count() const {
    uint64_t n = 0;
    std::memcpy(&n, d.initBuffer, sizeof n);
    return n;
  }
  void SetCount(uint64_t n) { std::memcpy(d.initBuffer, &n, sizeof n); }
  SQVUMA_CustomResource Entry(uint64_t i) const {
    SQVUMA_CustomResource g;
    std::memcpy(&g, d.workBuffer + i * sizeof g, sizeof g);
    return g;
  }
  void SetEntries(const std::vector<SQVUMA_CustomResource>& entries) {
    QVDestroyWorkBuffer(&d);
    ASSERT_EQ(QVCreateWorkBuffer(&d, entries.size() * sizeof(SQVUMA_CustomResource), entries.data()), 1);
    SetCount(entries.size());
  }
};

TEST(QVCustomResourceTest, ANewEntryHoldsItsDefaults) {
  const SQVCustomResource e;
  EXPECT_EQ(e.bActive, 0);
  EXPECT_EQ(e.tResource, kQVCustomResNone);
  EXPECT_EQ(e.fIdentify, 0u);
  EXPECT_EQ(e.fParam, 0u);
  EXPECT_EQ(e.uid, -1);
  EXPECT_EQ(e.hDevice, 0u);
  EXPECT_EQ(e.iSysEnum, -1);
  EXPECT_EQ(e.tDevClass, -1);
  EXPECT_EQ(e.captureMode.iMode, kQVModeUnset);
  EXPECT_EQ(e.bTouched, 0);
  SQVCustomResourceList list;
  EXPECT_EQ(list.bFilled, 0);
  EXPECT_EQ(list.qPlainSize, sizeof(int32_t));
}

TEST(QVCustomResourceTest, LookUpsRefuseWhatCannotIdentify) {
  SQVCustomResourceList list;
  int32_t at = 7;
  ASSERT_EQ(list.AddById(&at, 0, kQVCustomResPresenter), 1);
  const SQVDeviceDesc cam = Device(u"cam-A", -1);
  ASSERT_EQ(list.AddFromDevice(&at, &cam, kQVCustomResCamera), 1);
  struct Case {
    const char16_t* text;
    int32_t number;
    int32_t kind;
    int expected;
  };
  const Case cases[] = {
      {u"cam-A", 0, kQVCustomResCamera, 1},  {u"cam-a", 0, kQVCustomResCamera, 0},
      {u"cam-A", 0, kQVCustomResDisplay, 0}, {u"", 0, kQVCustomResCamera, 0},
      {nullptr, 0, kQVCustomResCamera, 0},   {u"cam-A", 0, kQVCustomResNone, 0},
  };
  for (const Case& c : cases) {
    at = 7;
    EXPECT_EQ(list.FindByUidStr(&at, c.text, c.kind), c.expected) << c.kind;
    EXPECT_EQ(at, c.expected == 1 ? 1 : -1);
  }
  const Case byUid[] = {
      {nullptr, 0, kQVCustomResPresenter, 1},
      {nullptr, 0, kQVCustomResCalib, 0},
      {nullptr, -1, kQVCustomResPresenter, 0},
      {nullptr, 0, 5, 0},
  };
  for (const Case& c : byUid) {
    at = 7;
    EXPECT_EQ(list.FindByUid(&at, c.number, c.kind), c.expected) << c.number << " " << c.kind;
    EXPECT_EQ(at, c.expected == 1 ? 0 : -1);
  }
}

TEST(QVCustomResourceTest, TheSameDisplayTwiceGivesOneTouchedEntry) {
  SQVCustomResourceList list;
  SQVDeviceDesc d = Device(u"\\\\?\\DISPLAY#ABC#1", 2, u"Left", u"Generic monitor");
  d.hDevice = 0x10002;
  d.iSysEnum = 1;
  d.tDevClass = 3;
  int32_t first = -1, second = -1;
  ASSERT_EQ(list.AddFromDevice(&first, &d, kQVCustomResDisplay), 1);
  list.entries.buffer[0].bTouched = 0;
  ASSERT_EQ(list.AddFromDevice(&second, &d, kQVCustomResDisplay), 1);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
  ASSERT_EQ(list.entries.count, 1u);
  const SQVCustomResource& e = list.entries.buffer[0];
  EXPECT_EQ(e.bTouched, 1);
  EXPECT_EQ(list.bFilled, 1);
  EXPECT_EQ(e.bActive, 1);
  EXPECT_EQ(e.tResource, kQVCustomResDisplay);
  EXPECT_EQ(e.fIdentify, kQVCustomResIdUidStr | kQVCustomResIdUid | kQVCustomResIdHDevice |
                             kQVCustomResIdSysEnum | kQVCustomResIdOrgDesc | kQVCustomResIdDevClass);
  EXPECT_EQ(e.uid, 2);
  EXPECT_EQ(e.hDevice, 0x10002u);
  EXPECT_EQ(e.iSysEnum, 1);
  EXPECT_EQ(e.tDevClass, 3);
  EXPECT_EQ(Text(e.uidStr), u"\\\\?\\DISPLAY#ABC#1");
  EXPECT_EQ(Text(e.strDesc), u"Left");
  EXPECT_EQ(Text(e.orgDesc), u"Generic monitor");
  EXPECT_EQ(e.fParam, kQVCustomResParamStrDesc);
}

TEST(QVCustomResourceTest, TextAndNumberIdentitiesGiveSeparateEntries) {
  SQVCustomResourceList list;
  int32_t at = -1;
  const SQVDeviceDesc byNumber = Device(u"", 3);
  ASSERT_EQ(list.AddFromDevice(&at, &byNumber, kQVCustomResDisplay), 1);
  EXPECT_EQ(at, 0);
  // A description's class is 5 from its reset.
  EXPECT_EQ(list.entries.buffer[0].fIdentify, kQVCustomResIdUid | kQVCustomResIdDevClass);
  EXPECT_EQ(list.entries.buffer[0].tDevClass, kQVDevClassDefault);
  ASSERT_EQ(list.FindByUid(&at, 3, kQVCustomResDisplay), 1);

  // The same display, now with its identifier text: the search by text does
  // not look at uid.
  const SQVDeviceDesc byText = Device(u"DISPLAY3", 3);
  ASSERT_EQ(list.AddFromDevice(&at, &byText, kQVCustomResDisplay), 1);
  EXPECT_EQ(at, 1);
  ASSERT_EQ(list.entries.count, 2u);
  EXPECT_EQ(list.entries.buffer[1].fIdentify,
            kQVCustomResIdUidStr | kQVCustomResIdUid | kQVCustomResIdDevClass);
  EXPECT_EQ(list.entries.buffer[1].uid, 3);
  // And the same number as a camera is yet another entry.
  ASSERT_EQ(list.AddFromDevice(&at, &byNumber, kQVCustomResCamera), 1);
  EXPECT_EQ(at, 2);
}

TEST(QVCustomResourceTest, DescriptionsOfANewDevice) {
  struct Case {
    const char16_t* desc;
    const char16_t* orgDesc;
    const char16_t* wantStr;
    const char16_t* wantOrg;
    uint32_t wantParam;
  };
  const Case cases[] = {
      {u"A", u"B", u"A", u"B", kQVCustomResParamStrDesc},
      {u"A", u"", u"A", u"A", kQVCustomResParamStrDesc},
      {u"", u"B", u"", u"B", 0},
      {u"", u"", u"", u"", 0},
  };
  for (const Case& c : cases) {
    SQVCustomResourceList list;
    int32_t at = -1;
    const SQVDeviceDesc d = Device(u"cam", -1, c.desc, c.orgDesc);
    ASSERT_EQ(list.AddFromDevice(&at, &d, kQVCustomResCamera), 1);
    const SQVCustomResource& e = list.entries.buffer[0];
    EXPECT_EQ(Text(e.strDesc), c.wantStr);
    EXPECT_EQ(Text(e.orgDesc), c.wantOrg);
    EXPECT_EQ(e.fParam, c.wantParam);
    EXPECT_EQ((e.fIdentify & kQVCustomResIdOrgDesc) != 0, c.wantOrg[0] != u'\0');
  }
}

TEST(QVCustomResourceTest, TheUsersDescriptionIsNotOverwrittenByTheDevice) {
  SQVCustomResourceList list;
  int32_t at = -1;
  const SQVDeviceDesc first = Device(u"cam", -1, u"Ceiling camera");
  ASSERT_EQ(list.AddFromDevice(&at, &first, kQVCustomResCamera), 1);
  SQVDeviceDesc again = Device(u"cam", -1, u"USB Camera", u"USB Camera");
  again.bActive = 0;
  ASSERT_EQ(list.AddFromDevice(&at, &again, kQVCustomResCamera), 1);
  const SQVCustomResource& e = list.entries.buffer[0];
  EXPECT_EQ(Text(e.strDesc), u"Ceiling camera");
  EXPECT_EQ(Text(e.orgDesc), u"USB Camera");
  EXPECT_EQ(e.bActive, 0);
}

TEST(QVCustomResourceTest, AddFromDeviceRefusals) {
  SQVCustomResourceList list;
  int32_t at = 9;
  const SQVDeviceDesc nameless = Device(u"", -1, u"desc");
  const SQVDeviceDesc good = Device(u"x", 0);
  EXPECT_EQ(list.AddFromDevice(&at, nullptr, kQVCustomResCamera), 0);
  EXPECT_EQ(at, -1);
  at = 9;
  EXPECT_EQ(list.AddFromDevice(&at, &good, kQVCustomResNone), 0);
  EXPECT_EQ(at, -1);
  EXPECT_EQ(list.AddFromDevice(&at, &good, -1), 0);
  EXPECT_EQ(list.AddFromDevice(&at, &nameless, kQVCustomResCamera), 0);
  // An identifier that fills its whole field has no end: it identifies
  // nothing, and the device goes by its number when it has one.
  SQVDeviceDesc unended = Device(u"", -1);
  std::fill(std::begin(unended.uidStr), std::end(unended.uidStr), u'u');
  EXPECT_EQ(list.AddFromDevice(&at, &unended, kQVCustomResCamera), 0);
  EXPECT_EQ(list.entries.count, 0u);
  EXPECT_EQ(list.bFilled, 0);
  unended.resID = 2;
  ASSERT_EQ(list.AddFromDevice(&at, &unended, kQVCustomResCamera), 1);
  EXPECT_EQ(list.entries.buffer[0].uid, 2);
  EXPECT_EQ(list.entries.buffer[0].uidStr[0], u'\0');
  EXPECT_EQ(list.entries.buffer[0].fIdentify & (kQVCustomResIdUid | kQVCustomResIdUidStr), kQVCustomResIdUid);
}

TEST(QVCustomResourceTest, ANewCompoundEntryIsNamedAfterItsNumber) {
  SQVCustomResourceList list;
  int32_t at = -1;
  SQVCalibSetEntry set = CalibSet(kQVExtCalibDisplayCompound, 3, -1, 12);
  ASSERT_EQ(list.AddFromCalibSet(&at, &set), 1);
  ASSERT_EQ(at, 0);
  const SQVCustomResource& e = list.entries.buffer[0];
  EXPECT_EQ(e.tResource, kQVCustomResCalib);
  EXPECT_EQ(e.uid, 3);
  EXPECT_EQ(e.bActive, 1);
  EXPECT_EQ(e.fIdentify, kQVCustomResIdUid | kQVCustomResIdOrgDesc);
  EXPECT_EQ(e.fParam, kQVCustomResParamStrDesc);
  EXPECT_EQ(Text(e.strDesc), u"Display Compound 3");
  EXPECT_EQ(Text(e.orgDesc), u"Display Compound 3");

  // Renamed later, and without its compound data set: the own description
  // stays as first given.
  pt::CopyText(set.strSrcW, u"Dome");
  set.uidCompoundDS = -1;
  ASSERT_EQ(list.AddFromCalibSet(&at, &set), 1);
  EXPECT_EQ(at, 0);
  ASSERT_EQ(list.entries.count, 1u);
  EXPECT_EQ(Text(e.strDesc), u"Dome");
  EXPECT_EQ(Text(e.orgDesc), u"Display Compound 3");
  EXPECT_EQ(e.bActive, 0);
}

TEST(QVCustomResourceTest, CalibrationSetKeys) {
  struct Case {
    uint32_t ext;
    int32_t compound;
    int32_t super;
    int expected;
    int32_t uid;
    const char16_t* name;
  };
  const Case cases[] = {
      {kQVExtCalibSuperCompound, 4, 7, 1, 7, u"Super Compound 7"},
      {kQVExtCalibDisplayCompound, 4, 7, 1, 4, u"Display Compound 4"},
      // Both bits: the super-compound number, and none is no key at all.
      {kQVExtCalibSuperCompound | kQVExtCalibDisplayCompound, 4, 7, 1, 7, u"Display Compound 4"},
      {kQVExtCalibSuperCompound | kQVExtCalibDisplayCompound, 4, -1, 0, -1, nullptr},
      {kQVExtCalibSuperCompound, 4, -1, 0, -1, nullptr},
      {kQVExtCalibDisplayCompound, -1, 7, 0, -1, nullptr},
      {0, 4, 7, 0, -1, nullptr},
  };
  for (const Case& c : cases) {
    SQVCustomResourceList list;
    int32_t at = 5;
    const SQVCalibSetEntry set = CalibSet(c.ext, c.compound, c.super);
    EXPECT_EQ(list.AddFromCalibSet(&at, &set), c.expected) << c.ext << " " << c.compound << " " << c.super;
    if (c.expected == 1) {
      ASSERT_EQ(list.entries.count, 1u);
      EXPECT_EQ(list.entries.buffer[0].uid, c.uid);
      EXPECT_EQ(Text(list.entries.buffer[0].strDesc), c.name);
    } else {
      EXPECT_EQ(at, -1);
      EXPECT_EQ(list.entries.count, 0u);
    }
  }
  SQVCustomResourceList list;
  EXPECT_EQ(list.AddFromCalibSet(nullptr, nullptr), 0);
}

TEST(QVCustomResourceTest, AddByIdFindsOrAppendsAndActivates) {
  SQVCustomResourceList list;
  int32_t at = -1;
  ASSERT_EQ(list.AddById(&at, 2, kQVCustomResPresenter), 1);
  EXPECT_EQ(at, 0);
  list.entries.buffer[0].bActive = 0;
  list.entries.buffer[0].bTouched = 0;
  ASSERT_EQ(list.AddById(&at, 1, kQVCustomResPresenter), 1);
  EXPECT_EQ(at, 1);
  ASSERT_EQ(list.AddById(&at, 2, kQVCustomResPresenter), 1);
  EXPECT_EQ(at, 0);
  EXPECT_EQ(list.entries.count, 2u);
  const SQVCustomResource& e = list.entries.buffer[0];
  EXPECT_EQ(e.bActive, 1);
  EXPECT_EQ(e.bTouched, 1);
  EXPECT_EQ(e.fIdentify, kQVCustomResIdUid);
  EXPECT_EQ(list.bFilled, 1);
  EXPECT_EQ(list.AddById(&at, -1, kQVCustomResPresenter), 0);
  EXPECT_EQ(at, -1);
  EXPECT_EQ(list.AddById(&at, 1, kQVCustomResNone), 0);
}

TEST(QVCustomResourceTest, CopyParamsOnlyAddsFlags) {
  SQVCustomResourceList list;
  int32_t at = -1;
  ASSERT_EQ(list.AddById(&at, 0, kQVCustomResCamera), 1);
  SQVCustomResource& target = list.entries.buffer[0];
  pt::CopyText(target.strDesc, u"kept");
  target.fParam = kQVCustomResParamStrDesc;

  SQVCustomResource source;
  pt::CopyText(source.orgDesc, u"own");
  source.fIdentify = kQVCustomResIdOrgDesc;
  source.captureMode.iMode = 3;
  pt::CopyText(source.captureMode.extParamSetName, "wide");
  source.fParam = kQVCustomResParamCaptureMode;

  ASSERT_EQ(list.CopyParams(0, &source, 0), 1);
  EXPECT_EQ(Text(target.strDesc), u"kept");
  EXPECT_EQ(Text(target.orgDesc), u"");
  EXPECT_EQ(target.fIdentify, kQVCustomResIdUid);
  EXPECT_EQ(target.fParam, kQVCustomResParamStrDesc | kQVCustomResParamCaptureMode);
  EXPECT_EQ(target.captureMode.iMode, 3);
  EXPECT_STREQ(target.captureMode.extParamSetName, "wide");

  pt::CopyText(source.strDesc, u"new");
  source.fParam = kQVCustomResParamStrDesc;
  ASSERT_EQ(list.CopyParams(0, &source, 1), 1);
  EXPECT_EQ(Text(target.strDesc), u"new");
  EXPECT_EQ(Text(target.orgDesc), u"own");
  EXPECT_EQ(target.fIdentify, kQVCustomResIdUid | kQVCustomResIdOrgDesc);
  EXPECT_EQ(target.fParam, kQVCustomResParamStrDesc | kQVCustomResParamCaptureMode);

  EXPECT_EQ(list.CopyParams(1, &source, 1), 0);
  EXPECT_EQ(list.CopyParams(-1, &source, 1), 0);
  EXPECT_EQ(list.CopyParams(0, nullptr, 1), 0);
}

TEST(QVCustomResourceTest, RemapGivesTheSameOldNumberTheSameNewOne) {
  SQVCustomResourceList list;
  int32_t at = -1;
  ASSERT_EQ(list.AddById(&at, 5, kQVCustomResCalib), 1);
  ASSERT_EQ(list.AddById(&at, 5, kQVCustomResPresenter), 1);
  list.entries.Append()->tResource = kQVCustomResCalib;  // a second kind-2 entry with 5
  list.entries.buffer[2].uid = 5;
  list.entries.buffer[2].fIdentify = kQVCustomResIdUid;

  CQVIdMap map;
  EXPECT_EQ(list.RemapCalibIds(1000, map), 1);
  EXPECT_EQ(list.entries.buffer[0].uid, 1005);
  EXPECT_EQ(list.entries.buffer[2].uid, 1005);
  EXPECT_EQ(list.entries.buffer[1].uid, 5);  // a presenter is not a calibration
  ASSERT_EQ(map.count, 1u);
  EXPECT_EQ(map.buffer[0].newId, 1005);
  EXPECT_EQ(map.buffer[0].oldId, 5);
}

TEST(QVCustomResourceTest, RemapClearsEntriesWithoutAUsableNumber) {
  struct Case {
    uint32_t fIdentify;
    int32_t uid;
    int32_t offset;
    bool cleared;
  };
  const Case cases[] = {
      {kQVCustomResIdUid, 5, 0, true},
      {kQVCustomResIdUid, -1, 1000, true},
      {kQVCustomResIdOrgDesc, 5, 1000, true},
      {kQVCustomResIdUid, 5, 1000, false},
  };
  for (const Case& c : cases) {
    SQVCustomResourceList list;
    SQVCustomResource* e = list.entries.Append();
    e->tResource = kQVCustomResCalib;
    e->bActive = 1;
    e->fIdentify = c.fIdentify;
    e->uid = c.uid;
    pt::CopyText(e->strDesc, u"x");
    CQVIdMap map;
    EXPECT_EQ(list.RemapCalibIds(c.offset, map), 1);
    EXPECT_EQ(e->tResource == kQVCustomResNone, c.cleared) << c.fIdentify << " " << c.uid << " " << c.offset;
    if (c.cleared) {
      EXPECT_EQ(e->uid, -1);
      EXPECT_EQ(e->bActive, 0);
      EXPECT_EQ(e->strDesc[0], u'\0');
    }
  }
}

TEST(QVCustomResourceTest, RemapStaysPositiveAndAvoidsTakenNumbers) {
  SQVCustomResourceList list;
  int32_t at = -1;
  ASSERT_EQ(list.AddById(&at, INT32_MAX, kQVCustomResCalib), 1);
  ASSERT_EQ(list.AddById(&at, 7, kQVCustomResCalib), 1);
  CQVIdMap map;
  // Another record of the same save already gave 1007 to old number 3.
  map.Append()->newId = 1007;
  map.buffer[0].oldId = 3;
  EXPECT_EQ(list.RemapCalibIds(1000, map), 1);
  // INT32_MAX + 1000 does not fit 32 bits: folded into 1 ... INT32_MAX.
  EXPECT_GE(list.entries.buffer[0].uid, 1);
  EXPECT_EQ(list.entries.buffer[0].uid, 1000);
  EXPECT_EQ(list.entries.buffer[1].uid, 1008);
  EXPECT_EQ(map.count, 3u);
}

TEST(QVCustomResourceTest, ExportHandsOutTheActiveEntriesWithWhatTheyHold) {
  SQVCustomResourceList list;
  int32_t at = -1;
  SQVDeviceDesc cam = Device(u"cam-1", 4, u"Left camera", u"USB Camera");
  cam.hDevice = 77;
  cam.iSysEnum = 2;
  cam.tDevClass = 1;
  ASSERT_EQ(list.AddFromDevice(&at, &cam, kQVCustomResCamera), 1);
  ASSERT_EQ(list.AddById(&at, 9, kQVCustomResPresenter), 1);
  list.entries.buffer[1].bActive = 0;
  ASSERT_EQ(list.AddById(&at, 3, kQVCustomResPresenter), 1);
  // Values behind flags that are not set do not go out.
  list.entries.buffer[2].hDevice = 55;
  list.entries.buffer[2].iSysEnum = 4;
  pt::CopyText(list.entries.buffer[2].strDesc, u"stale");

  CtrlData ctrl;
  // A larger buffer of an earlier export.
  ASSERT_EQ(QVCreateWorkBuffer(&ctrl.d, 5 * sizeof(SQVUMA_CustomResource), nullptr), 1);
  ASSERT_EQ(list.ExportToGui(&ctrl.d), 1);
  ASSERT_EQ(ctrl.Count(), 2u);
  EXPECT_EQ(ctrl.d.workSize, 2 * sizeof(SQVUMA_CustomResource));
  const SQVUMA_CustomResource c = ctrl.Entry(0);
  EXPECT_EQ(c.bActive, 1);
  EXPECT_EQ(c.tResource, kQVCustomResCamera);
  EXPECT_EQ(c.uid, 4);
  EXPECT_EQ(Text(c.uidStr), u"cam-1");
  EXPECT_EQ(c.hDevice, 77u);
  EXPECT_EQ(c.iSysEnum, 2);
  EXPECT_EQ(c.tDevClass, 1);
  EXPECT_EQ(Text(c.orgDesc), u"USB Camera");
  EXPECT_EQ(Text(c.strDesc), u"Left camera");
  EXPECT_EQ(c.fModified, 0);
  const SQVUMA_CustomResource p = ctrl.Entry(1);
  EXPECT_EQ(p.uid, 3);
  EXPECT_EQ(p.fIdentify, kQVCustomResIdUid);
  EXPECT_EQ(p.hDevice, 0u);
  EXPECT_EQ(p.iSysEnum, -1);
  EXPECT_EQ(p.tDevClass, -1);
  EXPECT_EQ(Text(p.uidStr), u"");
  EXPECT_EQ(Text(p.strDesc), u"");
}

TEST(QVCustomResourceTest, ExportOfNothingActiveGivesCountZeroAndNoBuffer) {
  SQVCustomResourceList list;
  int32_t at = -1;
  ASSERT_EQ(list.AddById(&at, 1, kQVCustomResPresenter), 1);
  ASSERT_EQ(list.AddById(&at, 2, kQVCustomResPresenter), 1);
  for (SQVCustomResource& e : list.entries) e.bActive = 0;
  CtrlData ctrl;
  ASSERT_EQ(QVCreateWorkBuffer(&ctrl.d, 64, nullptr), 1);
  ctrl.SetCount(99);
  ASSERT_EQ(list.ExportToGui(&ctrl.d), 1);
  EXPECT_EQ(ctrl.Count(), 0u);
  EXPECT_EQ(ctrl.d.workBuffer, nullptr);
  EXPECT_EQ(ctrl.d.workSize, 0u);

  // Active entries of a list not yet filled do not go out either.
  list.entries.buffer[0].bActive = 1;
  list.bFilled = 0;
  ASSERT_EQ(list.ExportToGui(&ctrl.d), 1);
  EXPECT_EQ(ctrl.Count(), 0u);
}

TEST(QVCustomResourceTest, ExportRefusals) {
  SQVCustomResourceList list;
  EXPECT_EQ(list.ExportToGui(nullptr), 0);
  SQVUMA_GUICtrlData none{};
  none.type = kQVGUICtrlCustomResources;
  EXPECT_EQ(list.ExportToGui(&none), 0);
  SQVUMA_GUICtrlData other{};
  ASSERT_EQ(other.CreateInitBuffer(kQVGUICtrlCalibInfo, nullptr, 0), 1);
  EXPECT_EQ(list.ExportToGui(&other), 0);
  QVDestroy(&other);
}

// A list with a camera by text, a display by number, both active, and the
// front end's copy of it.
struct ImportFixture {
  SQVCustomResourceList list;
  CtrlData ctrl;
  ImportFixture() {
    int32_t at = -1;
    const SQVDeviceDesc cam = Device(u"cam-1", -1, u"", u"USB Camera");
    EXPECT_EQ(list.AddFromDevice(&at, &cam, kQVCustomResCamera), 1);
    const SQVDeviceDesc display = Device(u"", 2, u"Right");
    EXPECT_EQ(list.AddFromDevice(&at, &display, kQVCustomResDisplay), 1);
    EXPECT_EQ(list.ExportToGui(&ctrl.d), 1);
  }
  SQVUMA_CustomResource* Slot(uint64_t i) {
    return reinterpret_cast<SQVUMA_CustomResource*>(ctrl.d.workBuffer) + i;
  }
  void Edit(uint64_t i, const char16_t* text, int32_t modified = kQVCustomResourceStrDescModified) {
    pt::CopyText(Slot(i)->strDesc, text);
    Slot(i)->fModified = modified;
  }
};

TEST(QVCustomResourceTest, ImportTakesChangedDescriptionsAsFileNames) {
  ImportFixture f;
  f.Edit(0, u"Cam/left: \"A\"");
  int32_t unchanged = 7;
  ASSERT_EQ(f.list.ImportFromGui(&unchanged, &f.ctrl.d), 1);
  EXPECT_EQ(unchanged, 0);
  EXPECT_EQ(Text(f.list.entries.buffer[0].strDesc), u"Cam_left_ _A_");
  EXPECT_EQ(f.list.entries.buffer[0].fParam, kQVCustomResParamStrDesc);
  EXPECT_EQ(Text(f.list.entries.buffer[1].strDesc), u"Right");
}

TEST(QVCustomResourceTest, ImportOfAnEmptyDescription) {
  ImportFixture f;
  // The camera falls back to its own description; the display has none of
  // its own (its user description was copied there when it was added, so
  // take that away first) and loses its description.
  f.list.entries.buffer[1].fIdentify &= ~kQVCustomResIdOrgDesc;
  f.Edit(0, u"");
  f.Edit(1, u"");
  int32_t unchanged = 7;
  ASSERT_EQ(f.list.ImportFromGui(&unchanged, &f.ctrl.d), 1);
  EXPECT_EQ(unchanged, 0);
  EXPECT_EQ(Text(f.list.entries.buffer[0].strDesc), u"USB Camera");
  EXPECT_EQ(f.list.entries.buffer[0].fParam, kQVCustomResParamStrDesc);
  EXPECT_EQ(Text(f.list.entries.buffer[1].strDesc), u"");
  EXPECT_EQ(f.list.entries.buffer[1].fParam, 0u);
}

TEST(QVCustomResourceTest, ImportSkipsWhatItCannotPlace) {
  struct Case {
    const char* what;
    void (*change)(SQVUMA_CustomResource&);
  };
  const Case cases[] = {
      {"not modified", [](SQVUMA_CustomResource& g) { g.fModified = 0; }},
      {"modified without the description bit", [](SQVUMA_CustomResource& g) { g.fModified = 0x2; }},
      {"unknown identifier", [](SQVUMA_CustomResource& g) { pt::CopyText(g.uidStr, u"cam-2"); }},
      {"empty identifier", [](SQVUMA_CustomResource& g) { g.uidStr[0] = u'\0'; }},
      {"other kind", [](SQVUMA_CustomResource& g) { g.tResource = kQVCustomResDisplay; }},
      {"kind none", [](SQVUMA_CustomResource& g) { g.tResource = kQVCustomResNone; }},
      {"no identification", [](SQVUMA_CustomResource& g) { g.fIdentify = kQVCustomResIdOrgDesc; }},
      {"negative number",
       [](SQVUMA_CustomResource& g) {
         g.fIdentify = kQVCustomResIdUid;
         g.uid = -1;
       }},
      {"text without end",
       [](SQVUMA_CustomResource& g) { std::fill(std::begin(g.strDesc), std::end(g.strDesc), u'x'); }},
      {"identifier without end",
       [](SQVUMA_CustomResource& g) { std::fill(std::begin(g.uidStr), std::end(g.uidStr), u'c'); }},
  };
  for (const Case& c : cases) {
    ImportFixture f;
    f.Edit(0, u"New");
    c.change(*f.Slot(0));
    int32_t unchanged = 7;
    EXPECT_EQ(f.list.ImportFromGui(&unchanged, &f.ctrl.d), 1) << c.what;
    EXPECT_EQ(unchanged, 1) << c.what;
    EXPECT_EQ(Text(f.list.entries.buffer[0].strDesc), u"") << c.what;
    EXPECT_EQ(f.list.entries.buffer[0].fParam, 0u) << c.what;
  }
}

TEST(QVCustomResourceTest, ImportRefusesACountTheWorkBufferDoesNotHold) {
  const uint64_t counts[] = {3, 1u << 31, UINT64_MAX / sizeof(SQVUMA_CustomResource) + 2, UINT64_MAX};
  for (const uint64_t count : counts) {
    ImportFixture f;
    f.Edit(0, u"New");
    f.ctrl.SetCount(count);
    int32_t unchanged = 7;
    EXPECT_EQ(f.list.ImportFromGui(&unchanged, &f.ctrl.d), 0) << count;
    EXPECT_EQ(unchanged, 1);
    EXPECT_EQ(Text(f.list.entries.buffer[0].strDesc), u"");
  }
  // A work buffer cut short by one byte.
  ImportFixture f;
  f.Edit(1, u"New");
  f.ctrl.d.workSize -= 1;
  EXPECT_EQ(f.list.ImportFromGui(nullptr, &f.ctrl.d), 0);
  f.ctrl.d.workSize += 1;
}

TEST(QVCustomResourceTest, ImportRefusesMalformedRecords) {
  ImportFixture f;
  f.Edit(0, u"New");
  int32_t unchanged = 7;
  EXPECT_EQ(f.list.ImportFromGui(&unchanged, nullptr), 0);
  EXPECT_EQ(unchanged, 1);

  SQVUMA_GUICtrlData copy = f.ctrl.d;
  copy.type = 93;
  EXPECT_EQ(f.list.ImportFromGui(&unchanged, &copy), 0);
  copy.type = kQVGUICtrlCalibInfo;
  EXPECT_EQ(f.list.ImportFromGui(&unchanged, &copy), 0);
  copy = f.ctrl.d;
  copy.initBuffer = nullptr;
  EXPECT_EQ(f.list.ImportFromGui(&unchanged, &copy), 0);
  copy.initSize = 0;
  EXPECT_EQ(f.list.ImportFromGui(&unchanged, &copy), 0);
  copy = f.ctrl.d;
  copy.workBuffer = nullptr;
  EXPECT_EQ(f.list.ImportFromGui(&unchanged, &copy), 0);
  copy.initSize = 4;
  copy.workSize = 0;
  EXPECT_EQ(f.list.ImportFromGui(&unchanged, &copy), 0);
  // No work buffer, or a count of 0: nothing to apply.
  copy.initSize = f.ctrl.d.initSize;
  EXPECT_EQ(f.list.ImportFromGui(&unchanged, &copy), 1);
  f.ctrl.SetCount(0);
  EXPECT_EQ(f.list.ImportFromGui(&unchanged, &f.ctrl.d), 1);
  EXPECT_EQ(unchanged, 1);
  EXPECT_EQ(Text(f.list.entries.buffer[0].strDesc), u"");
}

}  // namespace
