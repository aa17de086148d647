#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/environment/QVEnvironment.h"
#include "core/environment/tests/QVEnvironmentTestSupport.h"
#include "platform/messages/MessageSink.h"
#include "platform/messages/RecordingSink.h"

namespace {

using namespace qvenvtest;
namespace pm = platform::messages;

class BlocksTest : public EnvironmentTest {};

TEST_F(BlocksTest, DshCameraBlockIsRaisedWhenStored) {
  SQVDshInputDevParam param;
  SQVDshInputDevParam::Init(param);
  param.fImgLatency = 0.005f;
  param.tmLatencyMax = 500;
  param.minAutoStencilBrightChange = 200;
  ASSERT_EQ(env_.blocks.SetDshCameraParam(param), 1);
  SQVDshInputDevParam stored;
  ASSERT_EQ(env_.blocks.GetDshCameraParam(&stored, 5000), 1);
  EXPECT_FLOAT_EQ(stored.fImgLatency, 0.01f);
  EXPECT_EQ(stored.tmLatencyMax, 1000u);
  EXPECT_EQ(stored.minAutoStencilBrightChange, 200);

  // Compared as unsigned: a huge maximum stays.
  param.tmLatencyMax = 0xFFFFFFF0u;
  ASSERT_EQ(env_.blocks.SetDshCameraParam(param), 1);
  ASSERT_EQ(env_.blocks.GetDshCameraParam(&stored, 5000), 1);
  EXPECT_EQ(stored.tmLatencyMax, 0xFFFFFFF0u);
}

TEST_F(BlocksTest, GettersGiveDefaultsWhenRefused) {
  SQVEnvironment notReady;
  SQVManualMPPresetParam preset;
  std::memset(&preset, 0x5A, sizeof(preset));
  EXPECT_EQ(notReady.blocks.GetManualMPParam(&preset, 5000), -2);
  EXPECT_EQ(preset.presetTyp, 0);
  EXPECT_FLOAT_EQ(preset.virtualCameraRatio, 1.7777778f);
  EXPECT_FLOAT_EQ(preset.virtualCanvasRatio, 1.3333334f);
  EXPECT_EQ(preset.contentOverlapX, 200.0f);
  EXPECT_EQ(preset.contentOverlapY, 200.0f);
  EXPECT_EQ(preset.count1, 2);
  EXPECT_EQ(preset.count2, 2);

  SQVDshInputDevParam camera;
  std::memset(&camera, 0x5A, sizeof(camera));
  ASSERT_EQ(env_.Lock().Lock(1, 5000), 1);
  EXPECT_EQ(env_.blocks.GetDshCameraParam(&camera, 0), 0);
  env_.Lock().Unlock();
  EXPECT_EQ(camera.bPackedToRGBA, 1);
  EXPECT_EQ(camera.tmLatencyMax, 1500u);
  EXPECT_EQ(camera.bInitCameraModeFromCalib, 1);

  SQVGeomCorrParam geom;
  std::memset(&geom, 0x5A, sizeof(geom));
  EXPECT_EQ(notReady.blocks.GetGeomCorrParam(&geom, 5000), -2);
  EXPECT_FLOAT_EQ(geom.AreaSizeFactor, 1.2f);
  EXPECT_EQ(geom.qPtsPerQuarter, 32);
  EXPECT_EQ(geom.unnamed1, 90.0);
  EXPECT_EQ(geom.bubbleDetectCalcNoise, 1.0);

  int32_t flag = 0;
  EXPECT_EQ(notReady.blocks.GetCalibOptionFlag(&flag, 5000), -2);
  EXPECT_EQ(flag, 1);
}

TEST_F(BlocksTest, ManualPresetIsNormalisedWhenStored) {
  SQVManualMPPresetParam preset;
  SQVManualMPPresetParam::Init(preset);
  preset.presetTyp = -1;
  preset.count1 = 1;
  preset.count2 = 3;
  preset.virtualCameraRatio = 0.0f;
  preset.virtualCanvasRatio = -2.0f;
  preset.virtualCameraMarginX = -5.0f;
  preset.contentOverlapY = 12.5f;
  ASSERT_EQ(env_.blocks.SetManualMPParam(preset), 1);
  SQVManualMPPresetParam stored;
  ASSERT_EQ(env_.blocks.GetManualMPParam(&stored, 5000), 1);
  EXPECT_EQ(stored.presetTyp, 0);
  EXPECT_EQ(stored.count1, 2);
  EXPECT_EQ(stored.count2, 3);
  EXPECT_FLOAT_EQ(stored.virtualCameraRatio, 1.7777778f);
  EXPECT_FLOAT_EQ(stored.virtualCanvasRatio, 1.3333334f);
  EXPECT_EQ(stored.virtualCameraMarginX, 0.0f);
  EXPECT_EQ(stored.contentOverlapY, 12.5f);

  preset.presetTyp = 4;
  preset.count1 = -3;  // unsigned: huge, stays
  ASSERT_EQ(env_.blocks.SetManualMPParam(preset), 1);
  ASSERT_EQ(env_.blocks.GetManualMPParam(&stored, 5000), 1);
  EXPECT_EQ(stored.presetTyp, 4);
  EXPECT_EQ(stored.count1, -3);
}

TEST_F(BlocksTest, GeomCorrAreaSizeFactorIsAtLeastATenth) {
  SQVGeomCorrParam param;
  SQVGeomCorrParam::Init(param);
  param.AreaSizeFactor = 0.05f;
  param.qPtsPerQuarter = 40;
  ASSERT_EQ(env_.blocks.SetGeomCorrParam(param), 1);
  SQVGeomCorrParam stored;
  ASSERT_EQ(env_.blocks.GetGeomCorrParam(&stored, 5000), 1);
  EXPECT_FLOAT_EQ(stored.AreaSizeFactor, 0.1f);
  EXPECT_EQ(stored.qPtsPerQuarter, 40);
}

TEST_F(BlocksTest, NullBlocksStoreTheDefaults) {
  SQVDx9DisplayParam dx9;
  std::memset(&dx9, 0x11, sizeof(dx9));
  ASSERT_EQ(env_.blocks.SetDx9Param(&dx9), 1);
  ASSERT_EQ(env_.blocks.SetDx9Param(nullptr), 1);
  SQVDx9DisplayParam stored;
  ASSERT_EQ(env_.blocks.GetDx9Param(&stored, 5000), 1);
  EXPECT_EQ(std::u16string(stored.fontFace), u"Verdana");
  EXPECT_EQ(stored.fontHeight, 22);
  EXPECT_EQ(stored.fontWeight, 500);
  EXPECT_EQ(stored.adapterIndex, -1);
  EXPECT_EQ(stored.tPresentation, 1);
  EXPECT_EQ(stored.qPresentThreadBuffer, 4);
  EXPECT_EQ(stored.qVBlankScanLines, 10);
  EXPECT_EQ(stored.qBackBuffer, 1);
  EXPECT_EQ(stored.tmOutAccessDefault, 5000);
  EXPECT_EQ(stored.tmSleepTexFmtConvertShader, 1);
  EXPECT_EQ(stored.bContinuousRendering, 0);
  EXPECT_EQ(stored.bgColorPacked, 0u);
  EXPECT_EQ(stored.projection[3], 0.0f);

  const SQVCalibSaveParam save{0, 9, 3};
  ASSERT_EQ(env_.blocks.SetCalibSaveParam(&save), 1);
  SQVCalibSaveParam storedSave{};
  ASSERT_EQ(env_.blocks.GetCalibSaveParam(&storedSave, 5000), 1);
  EXPECT_EQ(storedSave.iCompressLevel, 9);
  ASSERT_EQ(env_.blocks.SetCalibSaveParam(nullptr), 1);
  ASSERT_EQ(env_.blocks.GetCalibSaveParam(&storedSave, 5000), 1);
  EXPECT_EQ(storedSave.bUseCompressedXmlFiles, 1);
  EXPECT_EQ(storedSave.iCompressLevel, 6);
  EXPECT_EQ(storedSave.fReducedCalibSet, 0);
}

TEST(CalibSaveOptions, DefaultsInBothForms) {
  SQVCalibSaveParam options{0, 9, 3};
  EXPECT_EQ(InitCalibSaveOptions(&options), &options);
  EXPECT_EQ(options.bUseCompressedXmlFiles, 1);
  EXPECT_EQ(options.iCompressLevel, 6);
  EXPECT_EQ(options.fReducedCalibSet, 0);
  EXPECT_EQ(InitCalibSaveOptions(nullptr), nullptr);

  SQVCalibSaveParam other{0, 1, 1};
  InitCalibSaveOptions(other);
  EXPECT_EQ(std::memcmp(&other, &options, sizeof options), 0);
}

TEST_F(BlocksTest, PlainBlocksRoundTrip) {
  SQVCalibSetHandlingParam handling;
  SQVCalibSetHandlingParam::Init(handling);
  EXPECT_FLOAT_EQ(handling.brightScaleGamma, 0.5f);
  handling.autoBlacklevelExtend[2] = 7;
  ASSERT_EQ(env_.blocks.SetCalibSetHandlingParam(handling), 1);
  SQVCalibSetHandlingParam storedHandling{};
  ASSERT_EQ(env_.blocks.GetCalibSetHandlingParam(&storedHandling, 5000), 1);
  EXPECT_EQ(std::memcmp(&storedHandling, &handling, sizeof(handling)), 0);

  SQVPresenterImageTransportParam transport;
  SQVPresenterImageTransportParam::Init(transport);
  EXPECT_EQ(transport.tmWaitForOutDeviceAccess, -1);
  transport.iVideoFormat = 13;
  ASSERT_EQ(env_.blocks.SetPresenterImageTransportParam(transport), 1);
  SQVPresenterImageTransportParam storedTransport{};
  ASSERT_EQ(env_.blocks.GetPresenterImageTransportParam(&storedTransport, 5000), 1);
  EXPECT_EQ(std::memcmp(&storedTransport, &transport, sizeof(transport)), 0);

  uint32_t flags = 77;
  ASSERT_EQ(env_.blocks.GetClientClearFlags(&flags, 5000), 1);
  EXPECT_EQ(flags, 0u);
  ASSERT_EQ(env_.blocks.SetClientClearFlags(0x8A), 1);
  ASSERT_EQ(env_.blocks.GetClientClearFlags(&flags, 5000), 1);
  EXPECT_EQ(flags, 0x8Au);
  int32_t option = 0;
  ASSERT_EQ(env_.blocks.GetCalibOptionFlag(&option, 5000), 1);
  EXPECT_EQ(option, 1);
}

TEST_F(BlocksTest, BlocksAreCopiedWholeWhileWrittenConcurrently) {
  SQVGeomCorrParam first;
  SQVGeomCorrParam::Init(first);
  first.qHomoHypothesis = first.qPtsPerQuarter;
  ASSERT_EQ(env_.blocks.SetGeomCorrParam(first), 1);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop.load()) {
      SQVGeomCorrParam param;
      if (env_.blocks.GetGeomCorrParam(&param, platform::kernel::kInfinite) == 1 &&
          param.qPtsPerQuarter != param.qHomoHypothesis) {
        ++torn;
      }
    }
  });
  for (int i = 0; i < 2000; ++i) {
    SQVGeomCorrParam param;
    SQVGeomCorrParam::Init(param);
    param.qPtsPerQuarter = i;
    param.qHomoHypothesis = i;
    ASSERT_EQ(env_.blocks.SetGeomCorrParam(param), 1);
  }
  stop = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

// ---------------------------------------------------------------------------
// GUI channels

class ChannelsTest : public EnvironmentWithWindowTest {
 protected:
  static SQVUMA_GUICtrlData SevenInts(int32_t first) {
    SQVUMA_GUICtrlData data{};
    const int32_t values[8] = {first, 0, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(data.CreateInitBuffer(15, values, sizeof(values)), 1);
    return data;
  }
  std::vector<pm::Msg> Posted() const { return sink_->Messages(); }
};

TEST_F(ChannelsTest, NegativeIdsAreAcknowledgedButNothingIsStored) {
  ASSERT_EQ(env_.gui.AddGUIChannel(1, 1, 1, window_, 5000), 1);
  SQVUMA_GUICtrlData data = SevenInts(1);
  int32_t error = -1;
  EXPECT_EQ(env_.gui.SetGUIChannelData(1, -1, &data, 0, &error, 5000), 1);
  EXPECT_EQ(error, kQVErrParamMismatch);
  EXPECT_EQ(env_.gui.SetGUIChannelData(-1, 0, &data, 0, &error, 5000), 1);
  EXPECT_EQ(error, kQVErrParamMismatch);
  EXPECT_TRUE(Posted().empty());
  SQVUMA_GUICtrlData copy{};
  EXPECT_EQ(env_.gui.GetGUIChannelData(1, 0, &copy, nullptr, &error, 5000), -2);
  EXPECT_EQ(error, kQVErrObjectNotFound);
  QVDestroy(&data);
}

TEST_F(ChannelsTest, AnAgentsEmptyPartCompletesItsChannelOnce) {
  EXPECT_EQ(env_.gui.DeliverGUIChannelPart(9, 9, nullptr, 0, 5000), 0);
  EXPECT_EQ(env_.gui.GUIChannelComplete(9), -1);
  ASSERT_EQ(env_.gui.AddGUIChannel(9, 1, 1, window_, 5000), 1);
  EXPECT_EQ(env_.gui.GUIChannelComplete(9), 0);
  ASSERT_EQ(env_.gui.DeliverGUIChannelPart(9, 9, nullptr, 0, 5000), 1);
  EXPECT_EQ(env_.gui.GUIChannelComplete(9), 1);
  ASSERT_EQ(Posted().size(), 1u);
  EXPECT_EQ(Posted()[0].message, 1068u);
  EXPECT_EQ(Posted()[0].wParam, 9u * 65536u + 6u);
  // The part came before: nothing changes, nobody is told again.
  EXPECT_EQ(env_.gui.DeliverGUIChannelPart(9, 9, nullptr, 0, 5000), 0);
  EXPECT_EQ(Posted().size(), 1u);
}

TEST_F(ChannelsTest, OnlyAChangeIsPosted) {
  ASSERT_EQ(env_.gui.AddGUIChannel(5, 1, 1, window_, 5000), 1);
  SQVUMA_GUICtrlData data = SevenInts(10);
  int32_t error = -1;
  ASSERT_EQ(env_.gui.SetGUIChannelData(5, 2, &data, 0, &error, 5000), 1);
  EXPECT_EQ(error, kQVErrNone);
  ASSERT_EQ(env_.gui.SetGUIChannelData(5, 2, &data, 0, &error, 5000), 1);
  ASSERT_EQ(Posted().size(), 1u);
  EXPECT_EQ(Posted()[0].message, 1068u);
  EXPECT_EQ(Posted()[0].wParam, 5u * 65536u + 6u);
  EXPECT_EQ(Posted()[0].lParam, 0);

  // A different extra value or different bytes are a change.
  ASSERT_EQ(env_.gui.SetGUIChannelData(5, 2, &data, 1, &error, 5000), 1);
  SQVUMA_GUICtrlData other = SevenInts(11);
  ASSERT_EQ(env_.gui.SetGUIChannelData(5, 2, &other, 1, &error, 5000), 1);
  EXPECT_EQ(Posted().size(), 3u);

  SQVUMA_GUICtrlData copy{};
  int32_t extra = 0;
  ASSERT_EQ(env_.gui.GetGUIChannelData(5, 2, &copy, &extra, &error, 5000), 1);
  EXPECT_EQ(extra, 1);
  ASSERT_EQ(copy.initSize, other.initSize);
  EXPECT_EQ(std::memcmp(copy.initBuffer, other.initBuffer, copy.initSize), 0);
  QVDestroy(&copy);
  QVDestroy(&data);
  QVDestroy(&other);
}

TEST_F(ChannelsTest, NoticeGoesToTheFrontEndWindowOrNowhere) {
  struct Case {
    const char* label;
    int32_t notify;
    int32_t kind;
    bool ownWindow;
    bool frontEnd;
    bool posted;
  } const cases[] = {
      {"own window", 1, 1, true, false, true},
      {"front-end window for kind 1", 1, 1, false, true, true},
      {"no window known", 1, 1, false, false, false},
      {"notify off", 0, 1, true, true, false},
      {"other kind", 1, 2, true, true, false},
  };
  int32_t setId = 0x12345;  // taken as 16 bits in the message
  for (const Case& c : cases) {
    sink_->Clear();
    ASSERT_EQ(env_.identity.SetFrontendWindow(c.frontEnd ? window_ : pm::kNoWindow, nullptr, 5000), 1);
    ASSERT_EQ(env_.gui.AddGUIChannel(setId, c.notify, c.kind, c.ownWindow ? window_ : pm::kNoWindow, 5000),
              1);
    SQVUMA_GUICtrlData data = SevenInts(setId);
    ASSERT_EQ(env_.gui.SetGUIChannelData(setId, 0, &data, 0, nullptr, 5000), 1) << c.label;
    QVDestroy(&data);
    const auto posted = Posted();
    ASSERT_EQ(posted.size(), c.posted ? 1u : 0u) << c.label;
    if (c.posted) {
      EXPECT_EQ(posted[0].wParam, (static_cast<uint64_t>(setId & 0xFFFF) << 16) + 6) << c.label;
      EXPECT_EQ(posted[0].wParam >> 16, 0x2345u + (setId - 0x12345)) << c.label;
    }
    ++setId;
  }
}

TEST_F(ChannelsTest, RemoveAndItems) {
  const int32_t values[] = {4, 5, 6};
  EXPECT_EQ(env_.gui.SetGUIChannelItems(3, values, 3, 5000), -2);  // no such set
  ASSERT_EQ(env_.gui.AddGUIChannel(3, 0, 0, pm::kNoWindow, 5000), 1);
  EXPECT_EQ(env_.gui.SetGUIChannelItems(3, values, 3, 5000), 1);
  EXPECT_EQ(env_.gui.GUIChannelItemCount(3), 3);
  EXPECT_EQ(env_.gui.SetGUIChannelItems(3, values, 1, 5000), 1);
  EXPECT_EQ(env_.gui.GUIChannelItemCount(3), 1);
  EXPECT_EQ(env_.gui.SetGUIChannelItems(3, values, 0, 5000), -2);
  EXPECT_EQ(env_.gui.SetGUIChannelItems(-3, values, 3, 5000), -2);

  SQVUMA_GUICtrlData data = SevenInts(1);
  ASSERT_EQ(env_.gui.SetGUIChannelData(3, 0, &data, 0, nullptr, 5000), 1);
  QVDestroy(&data);
  EXPECT_EQ(env_.gui.RemoveGUIChannel(3, 5000), 1);
  EXPECT_EQ(env_.gui.RemoveGUIChannel(3, 5000), -2);
  EXPECT_EQ(env_.gui.RemoveGUIChannel(-1, 5000), -2);
  SQVUMA_GUICtrlData copy{};
  int32_t error = -1;
  EXPECT_EQ(env_.gui.GetGUIChannelData(3, 0, &copy, nullptr, &error, 5000), -2);
  EXPECT_EQ(error, kQVErrObjectNotFound);
}

TEST_F(ChannelsTest, AddingAChannelAgainReplacesItButKeepsStoredData) {
  const int32_t values[] = {4, 5, 6};
  ASSERT_EQ(env_.gui.AddGUIChannel(7, 1, 1, window_, 5000), 1);
  ASSERT_EQ(env_.gui.SetGUIChannelItems(7, values, 3, 5000), 1);
  SQVUMA_GUICtrlData data = SevenInts(1);
  ASSERT_EQ(env_.gui.SetGUIChannelData(7, 0, &data, 3, nullptr, 5000), 1);
  QVDestroy(&data);
  ASSERT_EQ(Posted().size(), 1u);

  ASSERT_EQ(env_.gui.AddGUIChannel(7, 0, 0, pm::kNoWindow, 5000), 1);
  EXPECT_EQ(env_.gui.GUIChannelItemCount(7), 0) << "the new channel has no items";
  SQVUMA_GUICtrlData copy{};
  int32_t extra = 0;
  ASSERT_EQ(env_.gui.GetGUIChannelData(7, 0, &copy, &extra, nullptr, 5000), 1);
  EXPECT_EQ(extra, 3);
  QVDestroy(&copy);
  data = SevenInts(2);
  ASSERT_EQ(env_.gui.SetGUIChannelData(7, 0, &data, 3, nullptr, 5000), 1);
  QVDestroy(&data);
  EXPECT_EQ(Posted().size(), 1u) << "the new channel asks for no notices";
}

TEST_F(ChannelsTest, DataStoredWithoutAChannelAreKeptUnannounced) {
  ASSERT_EQ(env_.identity.SetFrontendWindow(window_, nullptr, 5000), 1);
  SQVUMA_GUICtrlData data = SevenInts(9);
  int32_t error = -1;
  ASSERT_EQ(env_.gui.SetGUIChannelData(9, 1, &data, 0, &error, 5000), 1);
  EXPECT_EQ(error, kQVErrNone);
  QVDestroy(&data);
  EXPECT_TRUE(Posted().empty());
  SQVUMA_GUICtrlData copy{};
  ASSERT_EQ(env_.gui.GetGUIChannelData(9, 1, &copy, nullptr, &error, 5000), 1);
  EXPECT_EQ(copy.type, 15u);
  QVDestroy(&copy);
  EXPECT_EQ(env_.gui.RemoveGUIChannel(9, 5000), -2) << "no channel was registered";
  EXPECT_EQ(env_.gui.GetGUIChannelData(9, 1, &copy, nullptr, &error, 5000), -2) << "but its data are gone";
  EXPECT_EQ(error, kQVErrObjectNotFound);
}

TEST_F(ChannelsTest, AWindowThatIsNotAWindowLeavesNoticesToTheFrontEnd) {
  ASSERT_EQ(env_.identity.SetFrontendWindow(window_, nullptr, 5000), 1);
  ASSERT_EQ(env_.gui.AddGUIChannel(8, 1, 1, pm::WindowId{987654321}, 5000), 1);
  SQVUMA_GUICtrlData data = SevenInts(8);
  ASSERT_EQ(env_.gui.SetGUIChannelData(8, 0, &data, 0, nullptr, 5000), 1);
  QVDestroy(&data);
  ASSERT_EQ(Posted().size(), 1u);
  EXPECT_EQ(Posted()[0].wParam, 8u * 65536u + 6u);
}

TEST_F(ChannelsTest, ConcurrentStoresAndReads) {
  for (int32_t id = 0; id < 4; ++id) ASSERT_EQ(env_.gui.AddGUIChannel(id, 1, 1, window_, 5000), 1);
  std::vector<std::thread> threads;
  for (int32_t id = 0; id < 4; ++id) {
    threads.emplace_back([this, id] {
      for (int i = 0; i < 200; ++i) {
        SQVUMA_GUICtrlData data = SevenInts(i);
        EXPECT_EQ(env_.gui.SetGUIChannelData(id, i % 3, &data, 0, nullptr, platform::kernel::kInfinite), 1);
        QVDestroy(&data);
        SQVUMA_GUICtrlData copy{};
        env_.gui.GetGUIChannelData(id, i % 3, &copy, nullptr, nullptr, platform::kernel::kInfinite);
        QVDestroy(&copy);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(Posted().size(), 4u * 200u);
}

}  // namespace
