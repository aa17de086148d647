// The concrete create parameters of agents and data sets: codes and defaults,
// Reset, copy, the base rules of Check, the consumer's refusals (3 against
// 13) and the multi-projector calibration's option block.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/params/QVDSPParams.h"
#include "core/runtime/params/QVIAPParams.h"
#include "core/runtime/params/QVPAPParams.h"
#include "core/runtime/params/QVSAPParams.h"
#include "core/runtime/agents/tests/QVAgentTestSupport.h"
#include "platform/messages/MessageSink.h"
#include "platform/messages/RecordingSink.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"

namespace {

template <class... T>
struct ParamList {
  using Gtest = ::testing::Types<T...>;
  static std::vector<int32_t> Codes() { return {T::kTypeCode...}; }
};

using AllParams =
    ParamList<CQVIAP_GlDisplay, CQVIAP_DxDisplay, CQVIAP_ImgDisplay, CQVIAP_DeltaDisplay, CQVIAP_Camera,
              CQVIAP_OSInfo, CQVIAP_GUITransceiver, CQVIAP_ImgDesktopGrab, CQVIAP_FileLoader, CQVPAP_CalibDevSel,
              CQVPAP_3DCalibDevSel, CQVPAP_AutoBright, CQVPAP_CalibDevConc, CQVPAP_ManualMPAdjust,
              CQVPAP_NetManualMPAdjust, CQVPAP_AutoThreshold, CQVPAP_BubbleInspect, CQVPAP_EstimateGeom,
              CQVPAP_EstimateColor, CQVPAP_CalibHelper, CQVPAP_QVCorrection, CQVPAP_QVNetCorrection,
              CQVPAP_PixelMap, CQVPAP_ManageIdleDS, CQVPAP_CalibRoundCaveMeasure, CQVPAP_RemoteCoreSel,
              CQVPAP_CalibCommerceTask, CQVPAP_3DModelMeasure, CQVPAP_3DModelComputation,
              CQVPAP_IntrinsicPrjCalib, CQVPAP_AddGUIInteraction, CQVSAP_IdleCreate, CQVSAP_SingleCalib,
              CQVSAP_ScatterCalib, CQVSAP_MultiCalib, CQVSAP_3DModelCalib, CQVSAP_RoundCaveCalib, CQVSAP_NetCalib,
              CQVSAP_Presenter, CQVSAP_NetPresenter, CQVSAP_GUIService, CQVSAP_NetworkController,
              CQVSAP_DirectRenderer, CQVSAP_CalibCommerce, CQVSAP_3DModelTreating, CQVSAP_ScriptHost,
              CQVSAP_AbstractDisplay, CQVSAP_CamBasedCalib, CQVSAP_NativeWarpUse, CQVDSP_AppFrontend,
              CQVDSP_GUIData>;

template <class T>
constexpr bool kIsAgentParam = std::is_base_of_v<CQVAgentCreateParam, T>;

// Every byte of the class's own fields changed (through a complete local
// record, so nothing beside the fields is touched).
template <class T>
void Scribble(T& p) {
  typename T::Fields scribbled;
  std::memset(static_cast<void*>(&scribbled), 0x5A, sizeof(scribbled));
  p.OwnFields() = scribbled;
}

template <class T>
void FillBase(T& p, CQVDataSet* dataSet) {
  p.SetName("STEP");
  p.id = 9;
  p.core = QVTestCore();
  p.error = kQVErrParamContainerMissing;
  p.defaultTimeout = 250;
  auto* agent = reinterpret_cast<CQVAgent*>(&p);
  p.pOwner = agent;
  if constexpr (kIsAgentParam<T>) {
    p.valCreate = 3;
    ASSERT_EQ(p.AddDataSet(dataSet, SQVSubscribeOptions{8, 1, 0, 0}), 1);
  } else {
    (void)dataSet;
    p.bOwnerOnly = 1;
  }
}

template <class T>
class QVCreateParamTypedTest : public ::testing::Test {
 protected:
  CQVDataSet* const dataSet_ = reinterpret_cast<CQVDataSet*>(this);
};

TYPED_TEST_SUITE(QVCreateParamTypedTest, AllParams::Gtest);

TYPED_TEST(QVCreateParamTypedTest, ConstructsWithItsCodeKindAndDefaults) {
  TypeParam p;
  EXPECT_EQ(p.typeCode, TypeParam::kTypeCode);
  EXPECT_EQ(p.kind, kIsAgentParam<TypeParam> ? CQVParam::kAgent : CQVParam::kDataSet);
  EXPECT_TRUE(p.OwnFields() == typename TypeParam::Fields{});
  EXPECT_EQ(p.id, -1);
  EXPECT_EQ(p.gateFlag, 1);
  EXPECT_EQ(p.lockFlag, 1);
  EXPECT_EQ(p.Reserved(), 0);
}

TYPED_TEST(QVCreateParamTypedTest, PartialResetRestoresOnlyTheOwnFields) {
  TypeParam p;
  FillBase(p, this->dataSet_);
  Scribble(p);
  if constexpr (!std::is_empty_v<typename TypeParam::Fields>) {
    ASSERT_FALSE(p.OwnFields() == typename TypeParam::Fields{});
  }
  p.Reset(0);
  EXPECT_TRUE(p.OwnFields() == typename TypeParam::Fields{});
  EXPECT_STREQ(p.name, "STEP");
  EXPECT_EQ(p.id, 9);
  EXPECT_EQ(p.core, QVTestCore());
  EXPECT_NE(p.pOwner, nullptr);
  if constexpr (kIsAgentParam<TypeParam>) {
    EXPECT_EQ(p.dataSets.count, 1u) << "the inherited arrays stay";
    EXPECT_EQ(p.options.count, 1u);
    EXPECT_EQ(p.valCreate, 3);
  } else {
    EXPECT_EQ(p.bOwnerOnly, 1);
  }
}

TYPED_TEST(QVCreateParamTypedTest, FullResetRestoresEveryDefaultButCodeAndKind) {
  TypeParam p;
  FillBase(p, this->dataSet_);
  Scribble(p);
  const int32_t kind = p.kind;
  p.Reset(1);
  EXPECT_TRUE(p.OwnFields() == typename TypeParam::Fields{});
  EXPECT_EQ(p.typeCode, TypeParam::kTypeCode);
  EXPECT_EQ(p.kind, kind);
  EXPECT_STREQ(p.name, "");
  EXPECT_EQ(p.id, -1);
  EXPECT_EQ(p.core, nullptr);
  EXPECT_EQ(p.error, kQVErrNone);
  EXPECT_EQ(p.defaultTimeout, platform::kernel::kInfinite);
  EXPECT_EQ(p.pOwner, nullptr);
  if constexpr (kIsAgentParam<TypeParam>) {
    EXPECT_EQ(p.dataSets.count, 0u);
    EXPECT_EQ(p.options.count, 0u);
    EXPECT_NE(p.dataSets.buffer, nullptr) << "buffers are kept for reuse";
    EXPECT_EQ(p.valCreate, 0);
  } else {
    EXPECT_EQ(p.bOwnerOnly, 0);
  }
}

TYPED_TEST(QVCreateParamTypedTest, CopyMakesAnEqualIndependentParameter) {
  TypeParam from;
  FillBase(from, this->dataSet_);
  Scribble(from);
  TypeParam to;
  ASSERT_EQ(to.CopyFrom(from), 1);
  EXPECT_TRUE(to.OwnFields() == from.OwnFields());
  EXPECT_STREQ(to.name, "STEP");
  EXPECT_EQ(to.id, 9);
  EXPECT_EQ(to.core, from.core);
  EXPECT_EQ(to.error, kQVErrParamContainerMissing);
  EXPECT_EQ(to.defaultTimeout, 250u);
  EXPECT_EQ(to.pOwner, from.pOwner);
  if constexpr (kIsAgentParam<TypeParam>) {
    ASSERT_EQ(to.dataSets.count, 1u);
    EXPECT_NE(to.dataSets.buffer, from.dataSets.buffer);
    EXPECT_EQ(to.dataSets[0], this->dataSet_);
    EXPECT_EQ(to.options[0].fChangeMask, 8);
    EXPECT_EQ(to.valCreate, 3);
  } else {
    EXPECT_EQ(to.bOwnerOnly, 1);
  }
  EXPECT_EQ(to.CopyFrom(to), 1) << "a copy onto itself changes nothing";
  EXPECT_EQ(to.id, 9);
}

// Concrete classes add no rule of their own to Check: only the base rule
// counts, whatever the own fields hold.
TYPED_TEST(QVCreateParamTypedTest, CheckIsTheBaseRule) {
  TypeParam p;
  Scribble(p);
  EXPECT_EQ(p.Check(), 0);
  p.id = 1;
  p.core = QVTestCore();
  if constexpr (kIsAgentParam<TypeParam>) {
    EXPECT_EQ(p.Check(), 1);
    ASSERT_EQ(p.dataSets.Append(this->dataSet_), 1);
    EXPECT_EQ(p.Check(), 0) << "a data set without its options";
  } else {
    EXPECT_EQ(p.Check(), 0) << "a data-set parameter without owner";
    p.pOwner = reinterpret_cast<CQVAgent*>(&p);
    EXPECT_EQ(p.Check(), 1);
    p.lockFlag = 0;
    EXPECT_EQ(p.Check(), 0);
  }
}

TYPED_TEST(QVCreateParamTypedTest, AParameterOfAnotherClassIsRefused) {
  // Two classes with the same fields: the consumer must still tell them apart.
  std::unique_ptr<CQVParam> other;
  if constexpr (std::is_same_v<TypeParam, CQVSAP_CalibCommerce>) {
    other = std::make_unique<CQVIAP_OSInfo>();
  } else {
    other = std::make_unique<CQVSAP_CalibCommerce>();
  }
  EXPECT_EQ(QVAcceptCreateParam<TypeParam>(other.get()), nullptr);
  EXPECT_EQ(other->error, TypeParam::kConsumerRule == EQVParamConsumer::kComparesCode
                              ? kQVErrWrongParamContainer
                              : kQVErrParamMismatch);
}

TEST(QVCreateParamsTest, TypeCodesAreDistinctAndLeaveTheUnusedOnesFree) {
  const std::vector<int32_t> codes = AllParams::Codes();
  const std::set<int32_t> distinct(codes.begin(), codes.end());
  EXPECT_EQ(distinct.size(), codes.size());
  EXPECT_EQ(codes.size(), 51u);
  for (const int32_t unused : {2, 9, 14, 31, 32, 44}) EXPECT_EQ(distinct.count(unused), 0u) << unused;
  EXPECT_EQ(*distinct.begin(), kQVParamIdleCreate);
  EXPECT_EQ(*distinct.rbegin(), kQVParamGUIData);
  for (const int32_t code : codes) EXPECT_NE(QVParamTypeClassName(code), nullptr) << code;
  EXPECT_STREQ(QVParamTypeClassName(kQVParamMultiCalib), "CQVSAP_MultiCalib");
}

// ---------------------------------------------------------------------------
// The consumers' rules

struct AcceptCase {
  const char* what;
  std::function<std::unique_ptr<CQVParam>()> make;
  std::function<bool(CQVParam*)> accept;
  bool accepted;
  int32_t error;
};

template <class T, class TConsumer = T>
AcceptCase Case(const char* what, std::function<void(T&)> fill, bool accepted, int32_t error) {
  return {what,
          [fill] {
            auto p = std::make_unique<T>();
            fill(*p);
            return std::unique_ptr<CQVParam>(std::move(p));
          },
          [](CQVParam* p) { return QVAcceptCreateParam<TConsumer>(p) != nullptr; }, accepted, error};
}

template <class T>
void SetIds(T& p, std::type_identity_t<std::initializer_list<int32_t T::*>> ids) {
  for (int32_t T::*id : ids) p.*id = 1;
}

TEST(QVCreateParamsTest, ConsumersApplyTheirFieldRules) {
  int parameterOwner = 0;
  void* const dataSet = &parameterOwner;
  using DS = CQVPAP_CalibDevSel;
  using MM = CQVPAP_ManualMPAdjust;
  using MC = CQVPAP_3DModelComputation;
  const AcceptCase cases[] = {
      Case<DS>(
          "process agent, required ids -1", [](DS&) {}, false, kQVErrParamMismatch),
      Case<DS>(
          "process agent, A and B set", [](DS& p) { p.idA = p.idB = 0; }, true, kQVErrNone),
      Case<CQVPAP_3DCalibDevSel>(
          "3D selection, mode 3", [](auto& p) { p.idA = p.idB = 1; }, false, kQVErrParamMismatch),
      Case<CQVPAP_3DCalibDevSel>(
          "3D selection, mode 2",
          [](auto& p) {
            p.idA = p.idB = 1;
            p.mode = 2;
          },
          true, kQVErrNone),
      Case<CQVPAP_AutoBright>(
          "brightness without the display's data set", [](auto& p) { p.idA = 1; }, false,
          kQVErrParamMismatch),
      Case<CQVPAP_AutoBright>(
          "brightness",
          [dataSet](auto& p) {
            p.idA = 1;
            p.displayLink.SetDataSet(dataSet);
          },
          true, kQVErrNone),
      Case<CQVPAP_AutoThreshold>(
          "threshold without C",
          [dataSet](auto& p) {
            p.idA = 1;
            p.displayLink.SetDataSet(dataSet);
          },
          false, kQVErrParamMismatch),
      Case<CQVPAP_AutoThreshold>(
          "threshold",
          [dataSet](auto& p) {
            p.idA = p.idC = 1;
            p.displayLink.SetDataSet(dataSet);
          },
          true, kQVErrNone),
      Case<CQVPAP_CalibDevConc>(
          "concurrence, C missing", [](auto& p) { p.idA = 1; }, false, kQVErrParamMismatch),
      Case<MM>(
          "manual, mode 1 with A and C",
          [](MM& p) {
            SetIds(p, {&MM::mode, &MM::idA, &MM::idC});
          },
          true, kQVErrNone),
      Case<MM>(
          "manual, mode 1 without C: no code",
          [](MM& p) {
            SetIds(p, {&MM::mode, &MM::idA, &MM::idE});
          },
          false, kQVErrNone),
      Case<MM>(
          "manual, mode 0 with A and E",
          [](MM& p) {
            SetIds(p, {&MM::idA, &MM::idE});
          },
          true, kQVErrNone),
      Case<MM>(
          "manual, mode 0 without E: no code",
          [](MM& p) {
            SetIds(p, {&MM::idA, &MM::idC});
          },
          false, kQVErrNone),
      Case<CQVPAP_CalibHelper>(
          "helper, mode 3",
          [](auto& p) {
            p.idA = 1;
            p.mode = 3;
          },
          false, kQVErrParamMismatch),
      Case<CQVPAP_QVNetCorrection>(
          "network correction, D set", [](auto& p) { p.idD = 1; }, true, kQVErrNone),
      Case<CQVPAP_QVCorrection>(
          "correction: taken over as given", [](auto&) {}, true, kQVErrNone),
      Case<CQVPAP_RemoteCoreSel>(
          "remote cores, mode 7",
          [](auto& p) {
            p.idA = p.idB = 1;
            p.mode = 7;
          },
          false, kQVErrParamMismatch),
      Case<CQVPAP_RemoteCoreSel>(
          "remote cores, mode 6",
          [](auto& p) {
            p.idA = p.idB = 1;
            p.mode = 6;
          },
          true, kQVErrNone),
      Case<CQVPAP_3DModelMeasure>(
          "model measure, E missing", [](auto& p) { p.idA = p.idD = 1; }, false, kQVErrParamMismatch),
      Case<MC>(
          "model computation, mode 2 without E",
          [](MC& p) {
            SetIds(p, {&MC::idA, &MC::idB, &MC::idC});
            p.mode = 2;
          },
          false, kQVErrParamMismatch),
      Case<MC>(
          "model computation, mode 2 with E",
          [](MC& p) {
            SetIds(p, {&MC::idA, &MC::idB, &MC::idC, &MC::idE});
            p.mode = 2;
          },
          true, kQVErrNone),
      Case<CQVPAP_IntrinsicPrjCalib>(
          "intrinsic, C optional", [](auto& p) { p.idA = p.idB = p.idD = p.idE = p.idF = 1; }, true,
          kQVErrNone),
      Case<CQVPAP_AddGUIInteraction>(
          "interaction, C missing", [](auto& p) { p.idB = 1; }, false, kQVErrParamMismatch),
      // Same fields, another class: a process agent refuses it rather than
      // misreading it.
      Case<CQVPAP_EstimateColor, CQVPAP_3DModelMeasure>(
          "model measure given colour estimation", [](auto& p) { p.idA = p.idD = p.idE = 1; }, false,
          kQVErrParamMismatch),
      Case<CQVSAP_SingleCalib, CQVSAP_RoundCaveCalib>(
          "round cave given single calibration", [](auto&) {}, false, kQVErrWrongParamContainer),
      Case<CQVSAP_NetCalib>(
          "network calibration, mode 0", [](auto&) {}, false, kQVErrParamMismatch),
      Case<CQVSAP_NetCalib>(
          "network calibration, mode 3", [](auto& p) { p.tMode = 3; }, true, kQVErrNone),
      Case<CQVSAP_AbstractDisplay>(
          "abstract display without source", [](auto&) {}, false, kQVErrParamMismatch),
      Case<CQVSAP_AbstractDisplay>(
          "abstract display", [](auto& p) { p.idSourceDataSet = 0; }, true, kQVErrNone),
      Case<CQVSAP_SingleCalib>(
          "single calibration: code only", [](auto& p) { p.tMode = 77; }, true, kQVErrNone),
      Case<CQVDSP_AppFrontend>(
          "front end, five inputs", [](auto& p) { p.qInputDef = 5; }, false, kQVErrParamMismatch),
      Case<CQVDSP_AppFrontend>(
          "front end, negative outputs", [](auto& p) { p.qOutputDef = -1; }, false, kQVErrParamMismatch),
      Case<CQVDSP_AppFrontend>(
          "front end, four of each",
          [](auto& p) {
            p.qInputDef = 4;
            p.qOutputDef = 4;
          },
          true, kQVErrNone),
      Case<CQVDSP_GUIData, CQVDSP_AppFrontend>(
          "front end given a GUI data set parameter", [](auto&) {}, false, kQVErrWrongParamContainer),
      Case<CQVIAP_GUITransceiver>(
          "transceiver without window", [](auto&) {}, true, kQVErrNone),
      Case<CQVIAP_ImgDisplay, CQVIAP_GlDisplay>(
          "GL display given an image display parameter", [](auto&) {}, false, kQVErrWrongParamContainer),
  };
  for (const AcceptCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<CQVParam> p = c.make();
    EXPECT_EQ(c.accept(p.get()), c.accepted);
    EXPECT_EQ(p->error, c.error);
  }
}

TEST(QVCreateParamsTest, TheTransceiverRefusesAWindowThatIsNotAWindow) {
  namespace pm = platform::messages;
  const pm::WindowId window = pm::RegisterSink(std::make_shared<pm::RecordingSink>());
  ASSERT_NE(window, pm::kNoWindow);
  CQVIAP_GUITransceiver p;
  p.hFrontendWnd = window;
  EXPECT_NE(QVAcceptCreateParam<CQVIAP_GUITransceiver>(&p), nullptr);
  ASSERT_TRUE(pm::UnregisterSink(window));
  EXPECT_EQ(QVAcceptCreateParam<CQVIAP_GUITransceiver>(&p), nullptr);
  EXPECT_EQ(p.error, kQVErrParamMissing);
}

class QVScriptHostParamTest : public platform::testsupport::TempFolderTest {};

TEST_F(QVScriptHostParamTest, ANamedScriptFileMustBeAReadableFile) {
  const std::string file = (Root() / "start.qvs").string();
  platform::testsupport::WriteBytes(file, "x");
  struct Row {
    std::string name;
    bool accepted;
  };
  const Row rows[] = {
      {"", true},
      {file, true},
      {(Root() / "missing.qvs").string(), false},
      {Root().string(), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CQVSAP_ScriptHost p;
    ASSERT_LT(r.name.size(), sizeof(p.scriptFile));
    std::memcpy(p.scriptFile, r.name.c_str(), r.name.size() + 1);
    EXPECT_EQ(QVAcceptCreateParam<CQVSAP_ScriptHost>(&p) != nullptr, r.accepted);
    EXPECT_EQ(p.error, r.accepted ? kQVErrNone : kQVErrParamMismatch);
  }
  CQVSAP_ScriptHost unterminated;
  std::memset(unterminated.scriptFile, 'a', sizeof(unterminated.scriptFile));
  EXPECT_EQ(QVAcceptCreateParam<CQVSAP_ScriptHost>(&unterminated), nullptr);
}

// ---------------------------------------------------------------------------
// The multi-projector calibration

std::vector<uint8_t> OptionBlock(uint32_t word0, int32_t count, size_t bytes = kQVMultiCalibOptionBlockBytes) {
  std::vector<uint8_t> block(bytes, 0);
  std::memcpy(block.data(), &word0, 4);
  const uint32_t word5 = QVFloatWord(2.0f);
  std::memcpy(block.data() + 20, &word5, 4);
  if (bytes >= kQVMultiCalibListFirstByte) std::memcpy(block.data() + kQVMultiCalibListCountByte, &count, 4);
  for (size_t at = kQVMultiCalibListFirstByte, i = 0; at + 4 <= bytes; at += 4, ++i) {
    const auto id = static_cast<int32_t>(100 + i);
    std::memcpy(block.data() + at, &id, 4);
  }
  return block;
}

TEST(QVMultiCalibParamTest, DefaultsOfTheOptionWords) {
  const CQVSAP_MultiCalib p;
  EXPECT_EQ(p.tVariant, 3);
  EXPECT_FLOAT_EQ(QVWordFloat(p.calibOptions.word[5]), 1.3333334f);
  EXPECT_FLOAT_EQ(QVWordFloat(p.calibOptions.word[6]), 1.2f);
  EXPECT_EQ(static_cast<int32_t>(p.calibOptions.word[14]), -1);
  for (int w : {0, 1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13}) EXPECT_EQ(p.calibOptions.word[w], 0u) << w;
}

TEST(QVMultiCalibParamTest, TheOptionBlockFillsOptionsAndDisplayList) {
  CQVSAP_MultiCalib p;
  const std::vector<uint8_t> block = OptionBlock(0x7, 3);
  ASSERT_EQ(p.TakeBehaviourOptions(block.data(), block.size()), 1);
  EXPECT_EQ(p.calibOptions.word[0], 0x6u) << "bit 0 is cleared";
  EXPECT_FLOAT_EQ(QVWordFloat(p.calibOptions.word[5]), 2.0f);
  EXPECT_EQ(p.calibOptions.word[13], 3u) << "the 15 words are copied whole";
  EXPECT_EQ(p.calibOptions.word[14], 100u);
  ASSERT_EQ(p.displayList.count, 3u);
  EXPECT_EQ(p.displayList[0], 100);
  EXPECT_EQ(p.displayList[2], 102);
  // Without bit 0 there is no list, whatever word 13 says.
  const std::vector<uint8_t> plain = OptionBlock(0x6, 40);
  ASSERT_EQ(p.TakeBehaviourOptions(plain.data(), plain.size()), 1);
  EXPECT_EQ(p.displayList.count, 0u);
  EXPECT_EQ(p.calibOptions.word[0], 0x6u);
}

// The count comes from a request that another core may have sent: it is
// bounded by the entries the block holds. Exact-size heap blocks let the
// address sanitizer catch any read beyond them.
TEST(QVMultiCalibParamTest, TheDisplayListIsBoundedByTheBlock) {
  struct Row {
    const char* what;
    int32_t count;
    size_t bytes;
    int result;
    uint64_t listCount;
  };
  const Row rows[] = {
      {"51 entries fill the block", 51, 260, 1, 51},
      {"52 entries do not fit", 52, 260, 0, 0},
      {"a huge count", INT_MAX, 260, 0, 0},
      {"a negative count", -1, 260, 0, 0},
      {"a larger block still holds 51", 52, 400, 0, 0},
      {"a short block holds one entry", 1, 60, 1, 1},
      {"a short block, two entries", 2, 60, 0, 0},
      {"shorter than the 15 words", 0, 59, 0, 0},
      {"an empty list", 0, 260, 1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CQVSAP_MultiCalib p;
    const int32_t before = 77;
    ASSERT_NE(p.displayList.Append(&before), nullptr);
    const std::vector<uint8_t> block = OptionBlock(0x1, r.count, r.bytes);
    auto exact = std::make_unique<uint8_t[]>(r.bytes);
    std::memcpy(exact.get(), block.data(), r.bytes);
    EXPECT_EQ(p.TakeBehaviourOptions(exact.get(), r.bytes), r.result);
    if (r.result == 1) {
      EXPECT_EQ(p.displayList.count, r.listCount);
      EXPECT_EQ(p.error, kQVErrNone);
      if (r.listCount != 0) {
        EXPECT_EQ(p.displayList[r.listCount - 1], static_cast<int32_t>(99 + r.listCount));
      }
    } else {
      EXPECT_EQ(p.error, kQVErrParamMismatch);
      ASSERT_EQ(p.displayList.count, 1u) << "a refusal changes nothing";
      EXPECT_EQ(p.displayList[0], 77);
      EXPECT_TRUE(p.calibOptions == SQVMultiCalibOptions{});
    }
  }
  CQVSAP_MultiCalib p;
  EXPECT_EQ(p.TakeBehaviourOptions(nullptr, 260), 0);
  EXPECT_EQ(p.error, kQVErrParamMismatch);
}

TEST(QVMultiCalibParamTest, VariantsStatusFlagsAndModeThree) {
  struct Row {
    int32_t variant;
    int32_t effective;
  };
  for (const Row r : {Row{0, 2}, Row{1, 1}, Row{2, 2}, Row{3, 2}, Row{-4, 2}}) {
    CQVSAP_MultiCalib p;
    p.tVariant = r.variant;
    EXPECT_EQ(p.EffectiveVariant(), r.effective) << r.variant;
  }
  CQVSAP_MultiCalib p;
  p.fStatus = 0xFFu;
  EXPECT_EQ(p.StatusFlags(), 0x3Fu);
  const int32_t id = 5;
  ASSERT_NE(p.displayList.Append(&id), nullptr);
  EXPECT_TRUE(p.UsesDisplayList());
  p.tMode = 3;
  EXPECT_FALSE(p.UsesDisplayList()) << "mode 3 ignores the display list";
  p.calibOptions.word[0] = 0x3;
  EXPECT_EQ(p.TakenCalibOptions().word[0], 0x2u);
  EXPECT_EQ(p.calibOptions.word[0], 0x3u);

  CQVSAP_NetCalib net;
  net.fStatus = 0xFFu;
  EXPECT_EQ(net.StatusFlags(), 0x3Fu);
  net.fStatus = 0x40u;
  EXPECT_EQ(net.StatusFlags(), 0x1u) << "bit 0 forced on, bits above 5 dropped";
}

// ---------------------------------------------------------------------------
// What the classes own beside their fields

TEST(QVCreateParamsTest, TheCameraHasTheDeviceOfItsFirstCaptureMode) {
  CQVIAP_Camera p;
  EXPECT_EQ(p.DeviceIndex(), -1);
  EXPECT_EQ(p.bShareDevice, 1);
  SQVCaptureModeEntry e;
  EXPECT_EQ(e.iDevice, -1);
  e.iDevice = 7;
  ASSERT_NE(p.captureModes.Append(&e), nullptr);
  e.iDevice = 8;
  ASSERT_NE(p.captureModes.Append(&e), nullptr);
  EXPECT_EQ(p.DeviceIndex(), 7);
  CQVIAP_Camera copy;
  ASSERT_EQ(copy.CopyFrom(p), 1);
  ASSERT_EQ(copy.captureModes.count, 2u);
  EXPECT_NE(copy.captureModes.buffer, p.captureModes.buffer);
  EXPECT_EQ(copy.captureModes[1].iDevice, 8);
  const uint64_t capacity = p.captureModes.capacity;
  p.Reset(0);
  EXPECT_EQ(p.DeviceIndex(), -1);
  EXPECT_EQ(p.captureModes.capacity, capacity) << "Reset keeps the buffer";
  EXPECT_EQ(p.timing.qFramesMin, 6);
  EXPECT_DOUBLE_EQ(p.timing.fDelayTimeGet, 2.0);
}

TEST(QVCreateParamsTest, TheExportTaskOwnsItsControlData) {
  CQVPAP_CalibCommerceTask p;
  const uint8_t bytes[4] = {1, 2, 3, 4};
  ASSERT_EQ(p.controlData.CreateInitBuffer(10, bytes, sizeof(bytes)), 1);
  ASSERT_EQ(QVCreateWorkBuffer(&p.controlData, 16, nullptr), 1);
  CQVPAP_CalibCommerceTask copy;
  ASSERT_EQ(copy.CopyFrom(p), 1);
  EXPECT_EQ(copy.controlData.type, 10u);
  EXPECT_NE(copy.controlData.initBuffer, p.controlData.initBuffer);
  EXPECT_EQ(copy.controlData.initBuffer[3], 4);
  p.Reset(0);
  EXPECT_EQ(p.controlData.initBuffer, nullptr) << "Reset frees both buffers";
  EXPECT_EQ(p.controlData.workBuffer, nullptr);
  EXPECT_EQ(p.controlData.type, 0u);
}

TEST(QVCreateParamsTest, TheDisplayLinkStartsFreeAndResetsFree) {
  CQVPAP_AutoBright p;
  EXPECT_EQ(p.displayLink.entry.agentId, -1);
  EXPECT_EQ(p.displayLink.entry.typeCode, kQVTypeNone);
  EXPECT_EQ(p.displayLink.entry.kind, 3);
  p.displayLink.entry.agentId = 12;
  p.displayLink.SetDataSet(&p);
  CQVPAP_AutoBright copy;
  ASSERT_EQ(copy.CopyFrom(p), 1);
  EXPECT_EQ(copy.displayLink.entry.agentId, 12);
  EXPECT_EQ(copy.displayLink.DataSet(), &p);
  p.Reset(0);
  EXPECT_EQ(p.displayLink.entry.agentId, -1);
  EXPECT_EQ(p.displayLink.DataSet(), nullptr);
}

TEST(QVCreateParamsTest, TheFrontEndTablesAreFilledByCount) {
  CQVDSP_AppFrontend p;
  uint8_t inputs[2][kQVFrontendInputDefBytes];
  std::memset(inputs, 0x11, sizeof(inputs));
  uint8_t outputs[5][kQVFrontendOutputDefBytes];
  std::memset(outputs, 0x22, sizeof(outputs));
  EXPECT_EQ(p.SetFrontend(42, 2, inputs, 5, outputs), 0) << "five outputs do not fit";
  EXPECT_EQ(p.hFrontendWnd, platform::messages::kNoWindow);
  EXPECT_EQ(p.SetFrontend(42, 1, nullptr, 0, nullptr), 0) << "entries missing for the count";
  ASSERT_EQ(p.SetFrontend(42, 2, inputs, 4, outputs), 1);
  EXPECT_EQ(p.hFrontendWnd, 42u);
  EXPECT_EQ(p.qInputDef, 2);
  EXPECT_EQ(p.inputDefs[1][83], 0x11);
  EXPECT_EQ(p.inputDefs[2][0], 0) << "beyond the count the table is zero";
  EXPECT_EQ(p.qOutputDef, 4);
  EXPECT_EQ(p.outputDefs[3][95], 0x22);
  EXPECT_NE(QVAcceptCreateParam<CQVDSP_AppFrontend>(&p), nullptr);
}

TEST(QVCreateParamsTest, TheDxDisplayUsesAnExternalWindowOnlyWithFlagBitTwo) {
  int window = 0;
  struct Row {
    uint32_t flags;
    bool withWindow;
    int32_t mode;
  };
  for (const Row r : {Row{0x4, true, 7}, Row{0x4, false, 2}, Row{0x3, true, 2}, Row{0x0, false, 2}}) {
    CQVIAP_DxDisplay p;
    EXPECT_EQ(p.windowMode, 2);
    EXPECT_EQ(p.display.iDisplay, -1);
    p.display.fOutOptions = r.flags;
    p.windowMode = 7;
    p.externalWindow = r.withWindow ? &window : nullptr;
    EXPECT_EQ(p.EffectiveWindowMode(), r.mode) << r.flags << " " << r.withWindow;
  }
}

TEST(QVCreateParamsTest, TheAbstractDisplayKeepsTwoBitsOfItsParameter) {
  CQVSAP_AbstractDisplay p;
  EXPECT_EQ(p.display.size, 48);
  EXPECT_EQ(p.display.values[2], -1);
  EXPECT_EQ(p.value2, 5);
  p.displayParam = 0x7;
  EXPECT_EQ(p.KeptDisplayParam(), 0x3);
}

}  // namespace
