// The device information and capture data sets: the capture-device list with
// its index write-back, the camera's and the producers' image requests, the
// image display's null reads, and "INFO_OS", which answers nothing.

#include "core/records/datasets/QVDS_Devices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/records/datasets/QVImgBufferRequests.h"
#include "core/records/datasets/tests/QVDataSetTableSupport.h"
#include "platform/text/FixedText.h"

namespace {

SQVImgFormat Format(int32_t width, int32_t height, int32_t frames) {
  SQVImgFormat f;
  EXPECT_EQ(f.Init(width, height, kQVImgGray, "img", frames, 0, 0, 0), 1);
  return f;
}

// Two frames of 4 x 2, the first current and filled with 0x5A.
void TwoFrames(SQVImgBuffer& img) {
  const SQVImgFormat f = Format(4, 2, 2);
  ASSERT_EQ(img.Create(&f, 1), 1);
  ASSERT_EQ(img.frames.count, 2u);
  img.iCurrent = 0;
  std::memset(img.GetFrame(0)->pData, 0x5A, img.GetFrame(0)->qBytes);
}

SQVCaptureDeviceDesc Device(int32_t id) {
  SQVCaptureDeviceDesc d;
  d.iDeviceId = id;
  d.wszName[0] = static_cast<char16_t>(u'A' + id);
  return d;
}

SQVOutDisplay Display(std::u16string_view name) {
  SQVOutDisplay d{};
  platform::text::CopyText(d.wszName, name);
  d.iAdapter = 77;  // whatever the caller had: the data set sets the link
  return d;
}

SQVDisplayAdapterDef Adapter(std::u16string_view displayName, int32_t slot) {
  SQVDisplayAdapterDef def;
  InitDisplayAdapterDef(&def);
  platform::text::CopyText(def.monitorInfo.szDevice, displayName);
  def.iSlotIndex = slot;
  return def;
}

std::u16string DisplayName(int i) {
  std::u16string n = u"\\\\.\\DISPLAY";
  for (char c : std::to_string(i)) n.push_back(static_cast<char16_t>(c));
  return n;
}

class QVDS_DevicesTest : public QVDataSetTableTest {
 protected:
  template <class TDataSet>
  CQVEntityRef<TDataSet> Make(const char* name) {
    return Create<TDataSet>(name);
  }
  template <typename T>
  T* Keep(std::unique_ptr<T> p) {
    T* raw = p.get();
    kept_.push_back(std::shared_ptr<void>(std::move(p)));
    return raw;
  }
  template <typename T>
  T* New() {
    return Keep(std::make_unique<T>());
  }
  void* Int(int32_t v) {
    ints_.push_back(v);
    return &ints_.back();
  }
  void* Indexed(int32_t index, int32_t id) {
    auto* d = Keep(std::make_unique<SQVCaptureDeviceDesc>(Device(id)));
    indexed_.push_back({index, d});
    return &indexed_.back();
  }
  // A frame of w x h with every byte set to fill, kept alive by its buffer.
  void* Frame(int32_t w, int32_t h, uint8_t fill) {
    auto* b = New<SQVImgBuffer>();
    const SQVImgFormat f = Format(w, h, 1);
    EXPECT_EQ(b->Create(&f, 1), 1);
    std::memset(b->GetFrame(0)->pData, fill, b->GetFrame(0)->qBytes);
    return b->GetFrame(0);
  }
  void* FormatOf(int32_t w, int32_t h, int32_t frames) {
    return Keep(std::make_unique<SQVImgFormat>(Format(w, h, frames)));
  }

  std::vector<QVRequestRow<CQVDS_FrameProducerBase>> ProducerRows();
  void* DisplayAt(int32_t index, std::u16string_view name) {
    auto* d = Keep(std::make_unique<SQVOutDisplay>(Display(name)));
    displays_.push_back({index, d});
    return &displays_.back();
  }
  void* AdapterDef(std::u16string_view name, int32_t slot) {
    return Keep(std::make_unique<SQVDisplayAdapterDef>(Adapter(name, slot)));
  }
  std::deque<SQVIndexedRecord<SQVOutDisplay>> displays_;

  std::deque<std::shared_ptr<void>> kept_;
  std::deque<int32_t> ints_;
  std::deque<SQVIndexedRecord<SQVCaptureDeviceDesc>> indexed_;
};

TEST_F(QVDS_DevicesTest, TablesAreWellFormedWithTheirTypeCodes) {
  auto in = Make<CQVDS_InDevices>(kQVInDevicesDataSetName);
  auto cam = Make<CQVDS_CameraIA>("CAM");
  auto loader = Make<CQVDS_FileLoader>("LOADER");
  auto grab = Make<CQVDS_ImgDesktopGrab>("GRAB");
  auto display = Make<CQVDS_ImgDisplay>("IMGDISPLAY");
  auto os = Make<CQVDS_OSInfo>(kQVOSInfoDataSetName);
  for (const CQVItemDataSet* ds : {static_cast<CQVItemDataSet*>(in.Get()), static_cast<CQVItemDataSet*>(cam.Get()),
                                   static_cast<CQVItemDataSet*>(loader.Get()),
                                   static_cast<CQVItemDataSet*>(grab.Get()),
                                   static_cast<CQVItemDataSet*>(display.Get())}) {
    EXPECT_TRUE(ds->Items().IsWellFormed()) << ds->name;
  }
  EXPECT_EQ(in->typeCode, kQVDSTypeInDevices);
  EXPECT_EQ(cam->typeCode, kQVDSTypeCameraIA);
  EXPECT_EQ(loader->typeCode, kQVDSTypeFileLoader);
  EXPECT_EQ(grab->typeCode, kQVDSTypeImgDesktopGrab);
  EXPECT_EQ(display->typeCode, kQVDSTypeImgDisplay);
  EXPECT_EQ(os->typeCode, kQVDSTypeOSInfo);
  auto out = Make<CQVDS_OutDevices>(kQVOutDevicesDataSetName);
  EXPECT_TRUE(out->Items().IsWellFormed());
  EXPECT_EQ(out->typeCode, kQVDSTypeOutDevices);
  EXPECT_EQ(cam->iSelA, -1);
  EXPECT_EQ(cam->iSelB, -1);
}

TEST_F(QVDS_DevicesTest, OSInfoAnswersEveryRequestWithMinusOne) {
  auto os = Make<CQVDS_OSInfo>(kQVOSInfoDataSetName);
  int32_t v = 0;
  for (uint32_t code : {kQVReqCalibRef, kQVReqCaptureDevice, kQVReqChangeMask, kQVReqWakeEvent}) {
    EXPECT_EQ(os->Read(code, &v, owner_.Get()), -1) << code;
    EXPECT_EQ(os->Write(code, &v, owner_.Get()), -1) << code;
  }
}

TEST_F(QVDS_DevicesTest, RequestTableOfTheCaptureDeviceList) {
  using T = CQVDS_InDevices;
  const auto three = [](T& ds) {
    for (int32_t i = 0; i < 3; ++i) {
      const SQVCaptureDeviceDesc d = Device(i);
      ASSERT_NE(ds.devices.Append(&d), nullptr);
    }
  };
  const std::vector<QVRequestRow<T>> rows = {
      {.name = "7 write with index 9 into three appends and writes 3 back", .code = kQVReqCaptureDevice,
       .dir = kQVItemWrite, .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .setup = three, .buffer = [this] { return Indexed(9, 7); },
       .check = [this](T& ds) {
         ASSERT_EQ(ds.devices.count, 4u);
         EXPECT_EQ(ds.devices[3].iDeviceId, 7);
         EXPECT_EQ(indexed_.back().index, 3);
       }},
      {.name = "7 write with the count appends", .code = kQVReqCaptureDevice, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0, .setup = three,
       .buffer = [this] { return Indexed(3, 8); },
       .check = [this](T& ds) {
         ASSERT_EQ(ds.devices.count, 4u);
         EXPECT_EQ(indexed_.back().index, 3);
       }},
      {.name = "7 write inside replaces", .code = kQVReqCaptureDevice, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .setup = three,
       .buffer = [this] { return Indexed(1, 9); },
       .check = [](T& ds) {
         ASSERT_EQ(ds.devices.count, 3u);
         EXPECT_EQ(ds.devices[1].iDeviceId, 9);
         EXPECT_EQ(ds.devices[1].wszName[0], u'J');
       }},
      {.name = "7 null empties the list", .code = kQVReqCaptureDevice, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = true, .result = 1, .mask = 0, .setup = three,
       .check = [](T& ds) { EXPECT_EQ(ds.devices.count, 0u); }},
      {.name = "7 write with a null source", .code = kQVReqCaptureDevice, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = -1, .mask = 0, .setup = three,
       .buffer = [this] {
         indexed_.push_back({0, nullptr});
         return static_cast<void*>(&indexed_.back());
       }},
      {.name = "7 read copies", .code = kQVReqCaptureDevice, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .setup = three, .buffer = [this] { return Indexed(2, 99); },
       .check = [this](T&) { EXPECT_EQ(indexed_.back().record->iDeviceId, 2); }},
      {.name = "7 read out of range", .code = kQVReqCaptureDevice, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = -1, .mask = 0, .setup = three, .buffer = [this] { return Indexed(3, 99); }},
      {.name = "7 read at -1", .code = kQVReqCaptureDevice, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = -1, .mask = 0, .setup = three, .buffer = [this] { return Indexed(-1, 99); }},
      {.name = "83 address of the list", .code = kQVReqDeviceListPtr, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return Slot(); },
       .check = [this](T& ds) { EXPECT_EQ(slots_.back(), &ds.devices); }},
  };
  RunTable<T>(rows, [this](const char* name) { return Make<T>(name); });
}

// Three displays, the second with an adapter.
void ThreeDisplays(CQVDS_OutDevices& ds, CQVAgent* agent) {
  for (int i = 0; i < 3; ++i) {
    SQVOutDisplay d = Display(DisplayName(i));
    SQVIndexedRecord<SQVOutDisplay> r{i, &d};
    ASSERT_EQ(ds.WriteRequest(kQVReqDisplayDef, &r, agent), 1);
  }
  SQVDisplayAdapterDef a = Adapter(DisplayName(1), 4);
  ASSERT_EQ(ds.WriteRequest(kQVReqAdapterDef, &a, agent), 1);
}

TEST_F(QVDS_DevicesTest, RequestTableOfTheOutputDevices) {
  using T = CQVDS_OutDevices;
  const auto three = [this](T& ds) { ThreeDisplays(ds, owner_.Get()); };
  const std::vector<QVRequestRow<T>> rows = {
      {.name = "6 write with index 9 into three appends and writes 3 back", .code = kQVReqDisplayDef,
       .dir = kQVItemWrite, .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .setup = three, .buffer = [this] { return DisplayAt(9, u"NEW"); },
       .check = [this](T& ds) {
         ASSERT_EQ(ds.displays.count, 4u);
         EXPECT_EQ(displays_.back().index, 3);
         EXPECT_STREQ(ds.displays[3].szName, "NEW");
         EXPECT_EQ(ds.displays[3].iAdapter, -1);
         EXPECT_EQ(ds.AdapterOf(ds.displays[1])->iDisplay, 1);
       }},
      {.name = "6 write inside replaces and drops the old name's link", .code = kQVReqDisplayDef,
       .dir = kQVItemWrite, .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .setup = three, .buffer = [this] { return DisplayAt(1, u"OTHER"); },
       .check = [](T& ds) {
         ASSERT_EQ(ds.displays.count, 3u);
         EXPECT_STREQ(ds.displays[1].szName, "OTHER");
         EXPECT_EQ(ds.displays[1].iAdapter, -1);
         EXPECT_EQ(ds.adapters[0].iDisplay, -1);
       }},
      {.name = "6 null empties displays and adapters", .code = kQVReqDisplayDef, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = true, .result = 1, .mask = 0, .setup = three,
       .check = [](T& ds) {
         EXPECT_EQ(ds.displays.count, 0u);
         EXPECT_EQ(ds.adapters.count, 0u);
       }},
      {.name = "6 write with a null source", .code = kQVReqDisplayDef, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = -1, .mask = 0, .setup = three,
       .buffer = [this] {
         displays_.push_back({0, nullptr});
         return static_cast<void*>(&displays_.back());
       }},
      {.name = "6 read out of range", .code = kQVReqDisplayDef, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = -1, .mask = 0, .setup = three, .buffer = [this] { return DisplayAt(3, u""); }},
      {.name = "6 read copies with the link", .code = kQVReqDisplayDef, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .setup = three,
       .buffer = [this] { return DisplayAt(1, u""); },
       .check = [this](T& ds) {
         EXPECT_STREQ(displays_.back().record->szName, ds.displays[1].szName);
         EXPECT_EQ(displays_.back().record->iAdapter, 0);
       }},
      {.name = "14 write of an unknown display name has no link", .code = kQVReqAdapterDef, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .setup = three,
       .buffer = [this] { return AdapterDef(u"NOWHERE", 2); },
       .check = [](T& ds) {
         ASSERT_EQ(ds.adapters.count, 2u);
         EXPECT_EQ(ds.adapters[1].iDisplay, -1);
         EXPECT_EQ(ds.adapters[1].iIndex, 1);
         EXPECT_EQ(ds.displays[0].iAdapter, -1);
       }},
      {.name = "14 write of a known name replaces and keeps the index", .code = kQVReqAdapterDef,
       .dir = kQVItemWrite, .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .setup = three, .buffer = [this] { return AdapterDef(DisplayName(1), 9); },
       .check = [](T& ds) {
         ASSERT_EQ(ds.adapters.count, 1u);
         EXPECT_EQ(ds.adapters[0].def.iSlotIndex, 9);
         EXPECT_EQ(ds.adapters[0].iIndex, 0);
         EXPECT_EQ(ds.adapters[0].iDisplay, 1);
       }},
      {.name = "14 null empties the adapters", .code = kQVReqAdapterDef, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = true, .result = 1, .mask = 0, .setup = three,
       .check = [](T& ds) {
         EXPECT_EQ(ds.adapters.count, 0u);
         EXPECT_EQ(ds.displays[1].iAdapter, -1);
       }},
      {.name = "83 address of the displays", .code = kQVReqDeviceListPtr, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return Slot(); },
       .check = [this](T& ds) { EXPECT_EQ(slots_.back(), &ds.displays); }},
  };
  RunTable<T>(rows, [this](const char* name) { return Make<T>(name); });
}

TEST_F(QVDS_DevicesTest, LinksSurviveTwoHundredAdapterAppends) {
  auto ds = Make<CQVDS_OutDevices>(kQVOutDevicesDataSetName);
  for (int i = 0; i < 200; ++i) {
    SQVOutDisplay d = Display(DisplayName(i));
    SQVIndexedRecord<SQVOutDisplay> r{i, &d};
    ASSERT_EQ(ds->Write(kQVReqDisplayDef, &r, owner_.Get()), 1);
  }
  for (int i = 199; i >= 0; --i) {
    SQVDisplayAdapterDef a = Adapter(DisplayName(i), i);
    ASSERT_EQ(ds->Write(kQVReqAdapterDef, &a, other_.Get()), 1);
  }
  ASSERT_EQ(ds->adapters.count, 200u);
  for (uint64_t i = 0; i < ds->displays.count; ++i) {
    const SQVOutAdapter* a = ds->AdapterOf(ds->displays[i]);
    ASSERT_NE(a, nullptr) << i;
    EXPECT_STREQ(a->szName, ds->displays[i].szName);
    EXPECT_EQ(a->iDisplay, static_cast<int32_t>(i));
    EXPECT_EQ(a->def.iSlotIndex, static_cast<int32_t>(i));
  }
}

// Names outside ASCII keep their characters (UTF-8) and link on both sides.
TEST_F(QVDS_DevicesTest, ANonAsciiDisplayNameLinksByItsUtf8Name) {
  auto ds = Make<CQVDS_OutDevices>(kQVOutDevicesDataSetName);
  const std::u16string_view names[] = {u"\u00C9cran \u2603", u"\u00C9cran \u2604"};
  for (int i = 0; i < 2; ++i) {
    SQVOutDisplay d = Display(names[i]);
    SQVIndexedRecord<SQVOutDisplay> r{i, &d};
    ASSERT_EQ(ds->Write(kQVReqDisplayDef, &r, owner_.Get()), 1);
  }
  EXPECT_STREQ(ds->displays[0].szName, "\xC3\x89" "cran \xE2\x98\x83");
  SQVDisplayAdapterDef a = Adapter(names[1], 3);
  ASSERT_EQ(ds->Write(kQVReqAdapterDef, &a, owner_.Get()), 1);
  EXPECT_EQ(ds->adapters[0].iDisplay, 1);
  EXPECT_EQ(ds->displays[1].iAdapter, ds->adapters[0].iIndex);
  EXPECT_EQ(ds->AdapterOf(ds->displays[0]), nullptr);
  // A wide name longer than the narrow copy is cut at a character boundary.
  std::u16string longName(60, u'\u00E9');
  SQVOutDisplay d = Display(longName);
  SQVIndexedRecord<SQVOutDisplay> r{5, &d};
  ASSERT_EQ(ds->Write(kQVReqDisplayDef, &r, owner_.Get()), 1);
  EXPECT_EQ(std::strlen(ds->displays[2].szName), 70u);
}

TEST_F(QVDS_DevicesTest, RequestTableOfTheCamera) {
  using T = CQVDS_CameraIA;
  const auto frames = [](T& ds) { TwoFrames(ds.img); };
  const std::vector<QVRequestRow<T>> rows = {
      {.name = "45 write of the frame count answers 0 and keeps the index", .code = kQVReqFrameIndex,
       .dir = kQVItemWrite, .caller = QVCaller::kOther, .nullBuffer = false, .result = 0, .mask = 0,
       .setup = frames, .buffer = [this] { return Int(2); }},
      {.name = "45 write inside", .code = kQVReqFrameIndex, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .setup = frames, .buffer = [this] { return Int(1); },
       .check = [](T& ds) { EXPECT_EQ(ds.img.iCurrent, 1); }},
      {.name = "42 write by another agent", .code = kQVReqCurrentFrame, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 0, .mask = 0, .setup = frames,
       .buffer = [this] { return Frame(4, 2, 7); }},
      {.name = "42 write by the owner copies", .code = kQVReqCurrentFrame, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0, .setup = frames,
       .buffer = [this] { return Frame(4, 2, 7); },
       .check = [](T& ds) { EXPECT_EQ(static_cast<const uint8_t*>(ds.img.GetFrame(0)->pData)[3], 7); }},
      {.name = "42 write of another size", .code = kQVReqCurrentFrame, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = -1, .mask = 0, .setup = frames,
       .buffer = [this] { return Frame(8, 2, 7); }},
      {.name = "42 null write", .code = kQVReqCurrentFrame, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = true, .result = -1, .mask = 0, .setup = frames},
      {.name = "43 with a valid index", .code = kQVReqValidFrame, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .setup = frames, .buffer = [this] { return Slot(); },
       .check = [this](T& ds) { EXPECT_EQ(slots_.back(), ds.img.GetFrame(0)); }},
      {.name = "43 without frames", .code = kQVReqValidFrame, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return Slot(); },
       .check = [this](T&) { EXPECT_EQ(slots_.back(), nullptr); }},
      {.name = "43 with no current frame", .code = kQVReqValidFrame, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [](T& ds) {
         TwoFrames(ds.img);
         ds.img.iCurrent = -1;
       },
       .buffer = [this] { return Slot(); }, .check = [this](T&) { EXPECT_EQ(slots_.back(), nullptr); }},
      {.name = "44 write by another agent", .code = kQVReqImgFormat, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 0, .mask = 0,
       .buffer = [this] { return FormatOf(4, 2, 3); }},
      {.name = "44 write by the owner clears the frames", .code = kQVReqImgFormat, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0, .setup = frames,
       .buffer = [this] { return FormatOf(4, 2, 2); },
       .check = [](T& ds) {
         ASSERT_EQ(ds.img.frames.count, 2u);
         EXPECT_EQ(static_cast<const uint8_t*>(ds.img.GetFrame(0)->pData)[0], 0);
       }},
      {.name = "41 address of the buffer", .code = kQVReqImgBuffer, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] { return Slot(); }, .check = [this](T& ds) { EXPECT_EQ(slots_.back(), &ds.img); }},
      {.name = "36 write by another agent", .code = kQVReqFrameTiming, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] {
         auto* t = New<SQVFrameTiming>();
         t->block[5] = 3;
         t->iValue = 11;
         return static_cast<void*>(t);
       },
       .check = [](T& ds) {
         EXPECT_EQ(ds.frameTiming.block[5], 3);
         EXPECT_EQ(ds.frameTiming.iValue, 11);
       }},
      {.name = "36 null zeroes", .code = kQVReqFrameTiming, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 1, .mask = 0, .setup = [](T& ds) { ds.frameTiming.iValue = 5; },
       .check = [](T& ds) { EXPECT_EQ(ds.frameTiming.iValue, 0); }},
      {.name = "125 write", .code = kQVReqSelectionA, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return Int(4); },
       .check = [](T& ds) { EXPECT_EQ(ds.iSelA, 4); }},
      {.name = "127 null gives -1", .code = kQVReqSelectionB, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 1, .mask = 0, .setup = [](T& ds) { ds.iSelB = 6; },
       .check = [](T& ds) { EXPECT_EQ(ds.iSelB, -1); }},
      {.name = "117 is not answered", .code = kQVReqChangeMask, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = -1, .mask = 0, .buffer = [this] { return Int(0); }},
  };
  RunTable<T>(rows, [this](const char* name) { return Make<T>(name); });
}

// The file loader and the desktop grab answer alike (the grab also 36).
std::vector<QVRequestRow<CQVDS_FrameProducerBase>> QVDS_DevicesTest::ProducerRows() {
  using T = CQVDS_FrameProducerBase;
  const auto frames = [](T& ds) { TwoFrames(ds.img); };
  const std::vector<QVRequestRow<T>> rows = {
      {.name = "42 write by another agent copies into the current frame", .code = kQVReqCurrentFrame,
       .dir = kQVItemWrite, .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [](T& ds) {
         TwoFrames(ds.img);
         ds.img.iCurrent = 1;
       },
       .buffer = [this] { return Frame(4, 2, 9); },
       .check = [](T& ds) {
         EXPECT_EQ(static_cast<const uint8_t*>(ds.img.GetFrame(1)->pData)[0], 9);
         EXPECT_EQ(static_cast<const uint8_t*>(ds.img.GetFrame(0)->pData)[0], 0x5A);
       }},
      {.name = "42 write of another size answers 0", .code = kQVReqCurrentFrame, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 0, .mask = 0, .setup = frames,
       .buffer = [this] { return Frame(8, 2, 9); }},
      {.name = "42 null clears the current frame", .code = kQVReqCurrentFrame, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = true, .result = 1, .mask = 0, .setup = frames,
       .check = [](T& ds) { EXPECT_EQ(static_cast<const uint8_t*>(ds.img.GetFrame(0)->pData)[0], 0); }},
      {.name = "42 with an index beyond the frames resets it first", .code = kQVReqCurrentFrame,
       .dir = kQVItemWrite, .caller = QVCaller::kOther, .nullBuffer = true, .result = -1, .mask = 0,
       .setup = [](T& ds) {
         TwoFrames(ds.img);
         ds.img.iCurrent = 5;
       },
       .resultExclusive = -1},
      {.name = "42 read hands out frame 0", .code = kQVReqCurrentFrame, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [](T& ds) {
         TwoFrames(ds.img);
         ds.img.iCurrent = 1;
       },
       .buffer = [this] { return Slot(); }, .check = [this](T& ds) { EXPECT_EQ(slots_.back(), ds.img.GetFrame(0)); }},
      {.name = "44 write keeps the frames' contents", .code = kQVReqImgFormat, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .setup = frames,
       .buffer = [this] { return FormatOf(4, 2, 2); },
       .check = [](T& ds) { EXPECT_EQ(static_cast<const uint8_t*>(ds.img.GetFrame(0)->pData)[0], 0x5A); }},
      {.name = "117 write by another agent", .code = kQVReqChangeMask, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 5,
       .buffer = [this] { return Int(5); }},
      {.name = "117 null gives 0", .code = kQVReqChangeMask, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 1, .mask = 0, .setup = [](T& ds) { ds.fChanged = 3; }},
      {.name = "45 is not answered", .code = kQVReqFrameIndex, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = -1, .mask = 0, .buffer = [this] { return Int(0); }},
  };
  return rows;
}

TEST_F(QVDS_DevicesTest, RequestTableOfTheFileLoader) {
  using T = CQVDS_FrameProducerBase;
  RunTable<T>(ProducerRows(), [this](const char* name) { return CQVEntityRef<T>(Make<CQVDS_FileLoader>(name)); });
  auto loader = Make<CQVDS_FileLoader>("LOADER");
  EXPECT_EQ(loader->Items().Find(kQVReqFrameTiming, kQVItemRead), nullptr);
}

TEST_F(QVDS_DevicesTest, RequestTableOfTheDesktopGrab) {
  using T = CQVDS_FrameProducerBase;
  RunTable<T>(ProducerRows(),
              [this](const char* name) { return CQVEntityRef<T>(Make<CQVDS_ImgDesktopGrab>(name)); });
  using G = CQVDS_ImgDesktopGrab;
  const std::vector<QVRequestRow<G>> grabRows = {
      {.name = "36 null zeroes", .code = kQVReqFrameTiming, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 1, .mask = 0, .setup = [](G& ds) { ds.frameTiming.iValue = 5; },
       .check = [](G& ds) { EXPECT_EQ(ds.frameTiming.iValue, 0); }},
  };
  RunTable<G>(grabRows, [this](const char* name) { return Make<G>((std::string("GRAB_") + name).c_str()); });
}

TEST_F(QVDS_DevicesTest, RequestTableOfTheImageDisplay) {
  using T = CQVDS_ImgDisplay;
  const auto frames = [](T& ds) { TwoFrames(ds.img); };
  const std::vector<QVRequestRow<T>> rows = {
      {.name = "42 null write answers 1 without effect", .code = kQVReqCurrentFrame, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = true, .result = 1, .mask = 0, .setup = frames,
       .check = [](T& ds) { EXPECT_EQ(static_cast<const uint8_t*>(ds.img.GetFrame(0)->pData)[0], 0x5A); }},
      {.name = "42 write of another size answers 0", .code = kQVReqCurrentFrame, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 0, .mask = 0, .setup = frames,
       .buffer = [this] { return Frame(4, 4, 1); }},
      {.name = "42 write by another agent", .code = kQVReqCurrentFrame, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .setup = frames,
       .buffer = [this] { return Frame(4, 2, 1); },
       .check = [](T& ds) { EXPECT_EQ(static_cast<const uint8_t*>(ds.img.GetFrame(0)->pData)[0], 1); }},
      {.name = "45 write", .code = kQVReqFrameIndex, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .setup = frames, .buffer = [this] { return Int(1); },
       .check = [](T& ds) { EXPECT_EQ(ds.img.iCurrent, 1); }},
      {.name = "44 write keeps the contents", .code = kQVReqImgFormat, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .setup = frames,
       .buffer = [this] { return FormatOf(4, 2, 2); },
       .check = [](T& ds) { EXPECT_EQ(static_cast<const uint8_t*>(ds.img.GetFrame(0)->pData)[0], 0x5A); }},
      {.name = "41 is not answered", .code = kQVReqImgBuffer, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = -1, .mask = 0, .buffer = [this] { return Slot(); }},
  };
  RunTable<T>(rows, [this](const char* name) { return Make<T>(name); });
}

// The null-buffer answers of the class: the base Read refuses them with 0
// before the class runs; the class itself answers 1 for its read codes.
TEST_F(QVDS_DevicesTest, NullReadsOfTheImageDisplayAndTheCamera) {
  auto display = Make<CQVDS_ImgDisplay>("IMGDISPLAY");
  TwoFrames(display->img);
  for (uint32_t code : {kQVReqImgBufferState, kQVReqCurrentFrame, kQVReqImgFormat, kQVReqFrameIndex}) {
    EXPECT_EQ(display->ReadRequest(code, nullptr, other_.Get()), 1) << code;
    EXPECT_EQ(display->Read(code, nullptr, other_.Get()), 0) << code;
  }
  EXPECT_EQ(display->ReadRequest(kQVReqImgBuffer, nullptr, other_.Get()), -1);
  auto cam = Make<CQVDS_CameraIA>("CAM");
  EXPECT_EQ(cam->Read(kQVReqValidFrame, nullptr, other_.Get()), 0);
}

// A table with one monitor, shown by two device entries.
void OneMonitor(SQVDisplayIdentTable& t) {
  SQVDisplayIdentEntry e{};
  platform::text::CopyText(e.szName, "MON0001");
  e.fFlags = kQVIdentEntryValid;
  const std::u16string_view ids[] = {u"DEV\\A\\0", u"DEV\\A\\1"};
  ASSERT_EQ(t.AddEntry(e, ids), 1);
  t.bValid = 1;
}

// An extended desktop of two monitors.
void Extended(SQVDesktopTopology& t) {
  t.kind = 2;
  t.topology = 4;
  const SQVTopologyPath p{0, 1, 1, 0};
  ASSERT_NE(t.paths.Append(&p), nullptr);
  ASSERT_NE(t.paths.Append(&p), nullptr);
}

// The layout and desktop requests of "DEVINFO_OUT". A failed copy is made
// with a source or destination whose array has another element size.
TEST_F(QVDS_DevicesTest, RequestTableOfTheOutputLayoutAndDesktop) {
  using T = CQVDS_OutDevices;
  const auto filled = [](T& ds) {
    OneMonitor(ds.layout);
    Extended(ds.desktopRecord);
  };
  const auto table = [this](bool foreign) {
    auto* t = New<SQVDisplayIdentTable>();
    OneMonitor(*t);
    if (foreign) t->deviceIds.elementSize = 2;
    return static_cast<void*>(t);
  };
  const auto desktop = [this](int32_t kind, bool foreign) {
    auto* t = New<SQVDesktopTopology>();
    Extended(*t);
    t->kind = kind;
    if (foreign) t->modes.elementSize = 2;
    return static_cast<void*>(t);
  };
  const auto emptied = [](T& ds) {
    EXPECT_EQ(ds.layout.bValid, 0);
    EXPECT_EQ(ds.layout.entries.count, 0u);
  };
  const std::vector<QVRequestRow<T>> rows = {
      {.name = "21 read gives the address of the table", .code = kQVReqDisplayLayout, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .setup = filled,
       .buffer = [this] { return Slot(); },
       .check = [this](T& ds) {
         ASSERT_EQ(slots_.back(), &ds.layout);
         const auto* t = static_cast<const SQVDisplayIdentTable*>(slots_.back());
         EXPECT_EQ(t->FindByDeviceId(u"DEV\\A\\1"), &ds.layout.entries[0]);
       }},
      {.name = "21 write by the owner copies the table", .code = kQVReqDisplayLayout, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [table] { return table(false); },
       .check = [](T& ds) {
         EXPECT_EQ(ds.layout.bValid, 1);
         ASSERT_EQ(ds.layout.entries.count, 1u);
         EXPECT_EQ(ds.layout.FindByDeviceId(u"DEV\\A\\0"), &ds.layout.entries[0]);
       }},
      {.name = "21 write by another agent", .code = kQVReqDisplayLayout, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 0, .mask = 0,
       .buffer = [table] { return table(false); }},
      {.name = "21 null empties the table", .code = kQVReqDisplayLayout, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = true, .result = 1, .mask = 0, .setup = filled, .check = emptied},
      {.name = "21 failed copy empties the table", .code = kQVReqDisplayLayout, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = -1, .mask = 0, .setup = filled,
       .buffer = [table] { return table(true); }},
      {.name = "26 read copies the desktop", .code = kQVReqDisplayTopology, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .setup = filled,
       .buffer = [desktop] { return desktop(4, false); },
       .check = [this](T&) {
         EXPECT_EQ(static_cast<const SQVDesktopTopology*>(kept_.back().get())->kind, 2);
         EXPECT_EQ(static_cast<const SQVDesktopTopology*>(kept_.back().get())->paths.count, 2u);
       }},
      {.name = "26 failed read releases the caller's record", .code = kQVReqDisplayTopology,
       .dir = kQVItemRead, .caller = QVCaller::kOther, .nullBuffer = false, .result = -1, .mask = 0,
       .setup = filled, .buffer = [desktop] { return desktop(3, true); }},
      {.name = "26 write by the owner copies", .code = kQVReqDisplayTopology, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [desktop] { return desktop(3, false); },
       .check = [](T& ds) {
         EXPECT_EQ(ds.desktopRecord.kind, 3);
         EXPECT_EQ(ds.desktopRecord.paths.count, 2u);
       }},
      {.name = "26 write by another agent", .code = kQVReqDisplayTopology, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 0, .mask = 0,
       .buffer = [desktop] { return desktop(3, false); }},
      {.name = "26 null: counts 0 and kind 4", .code = kQVReqDisplayTopology, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = true, .result = 1, .mask = 0, .setup = filled,
       .check = [](T& ds) {
         EXPECT_EQ(ds.desktopRecord.kind, kQVTopologyKindNone);
         EXPECT_EQ(ds.desktopRecord.paths.count, 0u);
       }},
      {.name = "26 failed copy releases the stored record", .code = kQVReqDisplayTopology, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = -1, .mask = 0, .setup = filled,
       .buffer = [desktop] { return desktop(3, true); }},
  };
  RunTable<T>(rows, [this](const char* name) { return Make<T>(name); });
}

// Failed copies seen from both sides: the caller's record after a failed 26
// read, the stored ones after failed 21 and 26 writes.
TEST_F(QVDS_DevicesTest, FailedLayoutAndDesktopCopiesLeaveNothingHalfCopied) {
  auto ds = Make<CQVDS_OutDevices>(kQVOutDevicesDataSetName);
  OneMonitor(ds->layout);
  Extended(ds->desktopRecord);
  SQVDesktopTopology mine;
  Extended(mine);
  mine.modes.elementSize = 2;
  EXPECT_EQ(ds->Read(kQVReqDisplayTopology, &mine, other_.Get()), -1);
  EXPECT_EQ(mine.kind, kQVTopologyKindNone);
  EXPECT_EQ(mine.paths.count, 0u);
  EXPECT_EQ(mine.paths.buffer, nullptr);
  EXPECT_EQ(ds->desktopRecord.kind, 2) << "the stored record stays";

  EXPECT_EQ(ds->Write(kQVReqDisplayTopology, &mine, owner_.Get()), -1);
  EXPECT_EQ(ds->desktopRecord.kind, kQVTopologyKindNone);
  EXPECT_EQ(ds->desktopRecord.paths.buffer, nullptr);

  SQVDisplayIdentTable foreign;
  OneMonitor(foreign);
  foreign.entries.elementSize = 2;
  EXPECT_EQ(ds->Write(kQVReqDisplayLayout, &foreign, owner_.Get()), -1);
  EXPECT_EQ(ds->layout.bValid, 0);
  EXPECT_EQ(ds->layout.FindByDeviceId(u"DEV\\A\\0"), nullptr);
}

// A read of 26 without a buffer asks whether a topology is known. The base
// Read refuses such reads with 0 before the class runs, so the class's
// answer is seen at ReadRequest only.
TEST_F(QVDS_DevicesTest, ANullDesktopReadTellsWhetherATopologyIsKnown) {
  auto ds = Make<CQVDS_OutDevices>(kQVOutDevicesDataSetName);
  struct Case {
    int32_t kind;
    int answer;
  };
  for (const Case c : {Case{1, 1}, Case{2, 1}, Case{3, 1}, Case{4, 0}, Case{0, 0}, Case{5, 0}}) {
    ds->desktopRecord.kind = c.kind;
    EXPECT_EQ(ds->ReadRequest(kQVReqDisplayTopology, nullptr, other_.Get()), c.answer) << c.kind;
    EXPECT_EQ(ds->Read(kQVReqDisplayTopology, nullptr, other_.Get()), 0) << c.kind;
  }
  ds->desktopRecord.kind = 2;
  ASSERT_EQ(ds->Write(kQVReqDisplayTopology, nullptr, owner_.Get()), 1);
  EXPECT_EQ(ds->ReadRequest(kQVReqDisplayTopology, nullptr, owner_.Get()), 0) << "after a reset";
  // Other read codes keep the base rule for a missing buffer.
  EXPECT_EQ(ds->ReadRequest(kQVReqDisplayLayout, nullptr, other_.Get()), -1);
}

TEST_F(QVDS_DevicesTest, RequestTableOfTheMediaControl) {
  using T = CQVDS_ImgMediaCtrl;
  const auto info = [this](int32_t device, bool foreign) {
    auto* i = New<SQVInDevInfo>();
    i->iDevice = device;
    i->width = 640;
    const int32_t format = 3;
    EXPECT_NE(i->formats.Append(&format), nullptr);
    if (foreign) i->formats.elementSize = 2;
    return static_cast<void*>(i);
  };
  const auto stored = [](T& ds) {
    ds.inDevInfo.iDevice = 5;
    const int32_t format = 8;
    ASSERT_NE(ds.inDevInfo.formats.Append(&format), nullptr);
    ds.input.iItem = 2;
  };
  const std::vector<QVRequestRow<T>> rows = {
      {.name = "37 write by another agent copies in", .code = kQVReqInDevInfo, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [info] { return info(2, false); },
       .check = [](T& ds) {
         EXPECT_EQ(ds.inDevInfo.iDevice, 2);
         EXPECT_EQ(ds.inDevInfo.width, 640);
         ASSERT_EQ(ds.inDevInfo.formats.count, 1u);
         EXPECT_EQ(ds.inDevInfo.formats[0], 3);
       }},
      {.name = "37 null resets", .code = kQVReqInDevInfo, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 1, .mask = 0, .setup = stored,
       .check = [](T& ds) {
         EXPECT_EQ(ds.inDevInfo.iDevice, -1);
         EXPECT_EQ(ds.inDevInfo.formats.count, 0u);
       }},
      {.name = "37 write whose formats cannot be copied", .code = kQVReqInDevInfo, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = -1, .mask = 0, .setup = stored,
       .buffer = [info] { return info(2, true); }},
      {.name = "37 read copies out", .code = kQVReqInDevInfo, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .setup = stored, .buffer = [info] { return info(0, false); },
       .check = [this](T&) {
         const auto* i = static_cast<const SQVInDevInfo*>(kept_.back().get());
         EXPECT_EQ(i->iDevice, 5);
         ASSERT_EQ(i->formats.count, 1u);
         EXPECT_EQ(i->formats[0], 8);
       }},
      {.name = "37 read into formats of another size", .code = kQVReqInDevInfo, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = -1, .mask = 0, .setup = stored,
       .buffer = [info] { return info(0, true); }},
      {.name = "38 address of the information", .code = kQVReqInDevInfoPtr, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] { return Slot(); }, .check = [this](T& ds) { EXPECT_EQ(slots_.back(), &ds.inDevInfo); }},
      {.name = "39 write by another agent", .code = kQVReqInputRecord, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] {
         auto* in = New<SQVMediaInput>();
         in->tInput = 2;
         in->iNext = 4;
         return static_cast<void*>(in);
       },
       .check = [](T& ds) {
         EXPECT_EQ(ds.input.tInput, 2);
         EXPECT_EQ(ds.input.iNext, 4);
       }},
      {.name = "39 null empties", .code = kQVReqInputRecord, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 1, .mask = 0, .setup = stored,
       .check = [](T& ds) {
         EXPECT_EQ(ds.input.iItem, -1);
         EXPECT_EQ(ds.input.iNext, -1);
         EXPECT_EQ(ds.input.tInput, 0);
       }},
      {.name = "39 read", .code = kQVReqInputRecord, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .setup = stored, .buffer = [this] { return New<SQVMediaInput>(); },
       .check = [this](T&) { EXPECT_EQ(static_cast<const SQVMediaInput*>(kept_.back().get())->iItem, 2); }},
      {.name = "117 is not answered", .code = kQVReqChangeMask, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = -1, .mask = 0, .buffer = [this] { return Int(0); }},
  };
  RunTable<T>(rows, [this](const char* name) { return Make<T>(name); });
  auto ds = Make<T>("SCHED_IMGCTRL");
  EXPECT_TRUE(ds->Items().IsWellFormed());
  EXPECT_EQ(ds->typeCode, kQVDSTypeImgMediaCtrl);
  EXPECT_EQ(ds->input.iItem, -1);
  EXPECT_EQ(ds->input.iNext, -1);
  EXPECT_STREQ(kQVImgMediaCtrlNameFormat, "%s_IMGCTRL");
}

}  // namespace
