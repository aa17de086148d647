// Creating the process agents of a scheduler agent's steps: replacing older
// children, the steps' checks, naming, and the failures on the way.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/scheduling/QVProcessAgentFactory.h"
#include "core/runtime/scheduling/tests/QVSchedulerTestSupport.h"

namespace pk = platform::kernel;

namespace {

class QVProcessAgentFactoryTest : public QVSchedulerTest {
 protected:
  void SetUp() override {
    QVSchedulerTest::SetUp();
    s_ = MakeScheduler("SA_MULTICALIB_1", 28);
  }
  // Runs a creation on the scheduler agent's thread.
  int Create(const std::function<int(QVTestScheduler&)>& creation) { return s_->Call(creation); }
  std::vector<std::string> ChildNames() {
    std::vector<std::string> names;
    const CQVHold hold(s_->childSet.lock, 0, 30'000);
    EXPECT_TRUE(hold.Held());
    for (CQVEntity* e = s_->childSet.children.first; e != nullptr; e = e->next) names.emplace_back(e->name);
    return names;
  }
  static void MakeReady(CQVPAP_AutoBright& p) {
    p.idA = 3;
    p.idB = 4;
    p.displayLink.SetDataSet(&p);
  }
  CQVEntityRef<QVTestScheduler> s_;
};

TEST_F(QVProcessAgentFactoryTest, AStepWithAFixedNameReplacesTheOlderChild) {
  CQVEntityRef<CQVAgent> first;
  CQVEntityRef<CQVAgent> second;
  CQVPAP_AutoBright p1;
  CQVPAP_AutoBright p2;
  MakeReady(p1);
  MakeReady(p2);
  ASSERT_EQ(Create([&](QVTestScheduler& s) {
              return s.CreateAutoBrightAgent(&first, "PA_AUTOBRIGHT_MC", &p1, 30'000);
            }),
            1);
  EXPECT_STREQ(first->name, "PA_AUTOBRIGHT_MC");
  EXPECT_EQ(first->typeCode, kQVTypeAutoBright);
  EXPECT_EQ(first->LifeState(), 2);
  EXPECT_TRUE(first->ThreadAlive());
  EXPECT_NE(first->Activation(), 2) << "not activated";
  EXPECT_EQ(first->GetOwner(30'000), s_.Get());
  ASSERT_EQ(Create([&](QVTestScheduler& s) {
              return s.CreateAutoBrightAgent(&second, "PA_AUTOBRIGHT_MC", &p2, 30'000);
            }),
            1);
  EXPECT_EQ(ChildNames(), std::vector<std::string>{"PA_AUTOBRIGHT_MC"});
  EXPECT_NE(first.Get(), second.Get());
  EXPECT_FALSE(first->ThreadAlive());
  EXPECT_EQ(first->LifeState(), 0) << "the older child was deleted";
  EXPECT_NE(p1.id, p2.id) << "an instance number is drawn every time";
}

TEST_F(QVProcessAgentFactoryTest, AStepNamedWithAnInstanceNumberIsAddedAgainEachTime) {
  CQVPAP_CalibDevConc p1;
  CQVPAP_CalibDevConc p2;
  CQVEntityRef<CQVAgent> a;
  CQVEntityRef<CQVAgent> b;
  int32_t error = -1;
  ASSERT_EQ(Create([&](QVTestScheduler& s) {
              return s.CreateCalibDevConcAgent(&a, "PA_DEVCONC_MC", &p1, &error, 30'000);
            }),
            1);
  EXPECT_EQ(error, kQVErrNone);
  ASSERT_EQ(Create([&](QVTestScheduler& s) {
              return s.CreateCalibDevConcAgent(&b, "PA_DEVCONC_MC", &p2, &error, 30'000);
            }),
            1);
  const std::vector<std::string> expected = {"PA_DEVCONC_MC_" + std::to_string(p1.id),
                                             "PA_DEVCONC_MC_" + std::to_string(p2.id)};
  EXPECT_EQ(ChildNames(), expected) << "the plain name matches neither";
  EXPECT_TRUE(a->ThreadAlive());
}

TEST_F(QVProcessAgentFactoryTest, AFailedCheckRemovesTheOlderChildAndMakesNone) {
  CQVEntityRef<CQVAgent> older;
  CQVPAP_AutoBright ready;
  MakeReady(ready);
  ASSERT_EQ(Create([&](QVTestScheduler& s) {
              return s.CreateAutoBrightAgent(&older, "PA_AUTOBRIGHT_MC", &ready, 30'000);
            }),
            1);
  CQVPAP_AutoBright unset;  // ids still -1
  CQVEntityRef<CQVAgent> none;
  EXPECT_EQ(Create([&](QVTestScheduler& s) {
              return s.CreateAutoBrightAgent(&none, "PA_AUTOBRIGHT_MC", &unset, 30'000);
            }),
            0);
  EXPECT_FALSE(none);
  EXPECT_TRUE(ChildNames().empty());
  EXPECT_EQ(older->LifeState(), 0);
}

TEST_F(QVProcessAgentFactoryTest, EveryStepChecksItsParameters) {
  struct Case {
    const char* what;
    std::function<int(QVTestScheduler&, CQVEntityRef<CQVAgent>*)> create;
    int result;
  };
  CQVPAP_AutoThreshold thresholdNoData;
  thresholdNoData.idA = 1;
  thresholdNoData.idB = 2;
  CQVPAP_CalibHelper helperMode3;
  helperMode3.idA = 1;
  helperMode3.mode = 3;
  CQVPAP_CalibHelper helperOk;
  helperOk.idA = 1;
  helperOk.mode = 2;
  CQVPAP_EstimateGeom geomMissingC;
  geomMissingC.idA = 1;
  geomMissingC.idB = 2;
  CQVPAP_EstimateColor colorOk;
  colorOk.idA = colorOk.idB = colorOk.idC = 1;
  CQVPAP_BubbleInspect bubbleOk;
  bubbleOk.idA = bubbleOk.idB = bubbleOk.idC = 1;
  CQVPAP_ManualMPAdjust manual;
  CQVPAP_NetManualMPAdjust netManual;
  CQVPAP_QVCorrection correction;
  CQVPAP_QVNetCorrection netCorrection;
  const int64_t wide = 5;
  const Case cases[] = {
      {"gui interaction, second id -1",
       [](QVTestScheduler& s, CQVEntityRef<CQVAgent>* a) {
         return s.CreateAddGUIInteractionAgent(a, "PA_GEOMCORRDATASRCSEL_MC", 1, 0, -1, 0, 30'000);
       },
       0},
      {"gui interaction",
       [](QVTestScheduler& s, CQVEntityRef<CQVAgent>* a) {
         return s.CreateAddGUIInteractionAgent(a, "PA_NOTIFYUSERONFATALERROR_MC", 2, 0, 3, 0, 30'000);
       },
       1},
      {"threshold without data",
       [&](QVTestScheduler& s, CQVEntityRef<CQVAgent>* a) {
         return s.CreateAutoThresholdAgent(a, "PA_THRESHOLD_MC", &thresholdNoData, 30'000);
       },
       0},
      {"device selection, second id -1",
       [&](QVTestScheduler& s, CQVEntityRef<CQVAgent>* a) {
         return s.CreateCalibDevSelAgent(a, "PA_CALIBDEVSEL_MC", 1, -1, 0, &wide, 30'000);
       },
       0},
      {"device selection",
       [&](QVTestScheduler& s, CQVEntityRef<CQVAgent>* a) {
         return s.CreateCalibDevSelAgent(a, "PA_CALIBDEVSEL_MC", 1, 2, 0, &wide, 30'000);
       },
       1},
      {"3D device selection, mode 3",
       [](QVTestScheduler& s, CQVEntityRef<CQVAgent>* a) {
         return s.Create3DCalibDevSelAgent(a, "PA_CALIBDEVSEL_3DC", 3, 1, 2, 3, 30'000);
       },
       0},
      {"3D device selection",
       [](QVTestScheduler& s, CQVEntityRef<CQVAgent>* a) {
         return s.Create3DCalibDevSelAgent(a, "PA_MODELSEL_3DT", 2, 1, 2, -1, 30'000);
       },
       1},
      {"remote core selection, first id -1",
       [](QVTestScheduler& s, CQVEntityRef<CQVAgent>* a) {
         return s.CreateRemoteCoreSelAgent(a, "PA_REMOTECORESEL_NC", -1, 2, 0, 1, 0, 30'000);
       },
       0},
      {"helper, mode 3",
       [&](QVTestScheduler& s, CQVEntityRef<CQVAgent>* a) {
         return s.CreateCalibHelperAgent(a, "PA_CALIBHELPER_SC", &helperMode3, 30'000);
       },
       0},
      {"helper",
       [&](QVTestScheduler& s, CQVEntityRef<CQVAgent>* a) {
         return s.CreateCalibHelperAgent(a, "PA_CALIBHELPER_SC", &helperOk, 30'000);
       },
       1},
      {"geometry, third id -1",
       [&](QVTestScheduler& s, CQVEntityRef<CQVAgent>* a) {
         return s.CreateEstimateGeomAgent(a, "PA_GEOMETRICS_MC", &geomMissingC, 30'000);
       },
       0},
      {"colour",
       [&](QVTestScheduler& s, CQVEntityRef<CQVAgent>* a) {
         return s.CreateEstimateColorAgent(a, "PA_COLOR_MC", &colorOk, 30'000);
       },
       1},
      {"bubble inspection",
       [&](QVTestScheduler& s, CQVEntityRef<CQVAgent>* a) {
         return s.CreateBubbleInspectAgent(a, &bubbleOk, 30'000);
       },
       1},
      {"manual adjustment",
       [&](QVTestScheduler& s, CQVEntityRef<CQVAgent>* a) {
         return s.CreateManualMPAdjustAgent(a, &manual, 30'000);
       },
       1},
      {"manual adjustment without parameter",
       [](QVTestScheduler& s, CQVEntityRef<CQVAgent>* a) {
         return s.CreateManualMPAdjustAgent(a, nullptr, 30'000);
       },
       -1},
      {"network manual adjustment",
       [&](QVTestScheduler& s, CQVEntityRef<CQVAgent>* a) {
         return s.CreateNetManualMPAdjustAgent(a, "PA_MANUALMP_NC", &netManual, 30'000);
       },
       1},
      {"correction",
       [&](QVTestScheduler& s, CQVEntityRef<CQVAgent>* a) {
         return s.CreateQVCorrectionAgent(a, "PA_QVCORR_MC", &correction, 30'000);
       },
       1},
      {"network correction",
       [&](QVTestScheduler& s, CQVEntityRef<CQVAgent>* a) {
         return s.CreateQVNetCorrectionAgent(a, "PA_QVNETCORR_PRESENT", &netCorrection, 30'000);
       },
       1},
      {"no name",
       [&](QVTestScheduler& s, CQVEntityRef<CQVAgent>* a) {
         return s.CreateQVCorrectionAgent(a, nullptr, &correction, 30'000);
       },
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CQVEntityRef<CQVAgent> agent;
    EXPECT_EQ(Create([&](QVTestScheduler& s) { return c.create(s, &agent); }), c.result);
    EXPECT_EQ(static_cast<bool>(agent), c.result == 1);
  }
  const std::vector<std::string> names = ChildNames();
  auto has = [&](const std::string& prefix) {
    for (const auto& n : names) {
      if (n.rfind(prefix, 0) == 0) return true;
    }
    return false;
  };
  EXPECT_TRUE(has("PA_MANUALMP_MC_"));
  EXPECT_TRUE(has("PA_BUBBLEINSPECT_MC_"));
  EXPECT_TRUE(has("PA_COLOR_MC_"));
  EXPECT_TRUE(std::find(names.begin(), names.end(), "PA_CALIBDEVSEL_MC") != names.end());
  EXPECT_TRUE(std::find(names.begin(), names.end(), "PA_MODELSEL_3DT") != names.end());
}

TEST_F(QVProcessAgentFactoryTest, TheCalibrationExportTaskCopiesTheControlData) {
  SQVUMA_GUICtrlData data{};
  const uint8_t bytes[4] = {1, 2, 3, 4};
  ASSERT_EQ(data.CreateInitBuffer(10, bytes, sizeof(bytes)), 1);
  CQVEntityRef<CQVAgent> task;
  ASSERT_EQ(
      Create([&](QVTestScheduler& s) { return s.CreateCalibCommerceTaskAgent(&task, &data, 1, 2, 30'000); }),
      1);
  EXPECT_EQ(std::string(task->name).rfind("PA_CALIBCOMMERCE_TASK_", 0), 0u);
  EXPECT_EQ(Create([&](QVTestScheduler& s) {
              return s.CreateCalibCommerceTaskAgent(&task, nullptr, 1, 2, 30'000);
            }),
            0);
  QVDestroy(&data);
}

TEST_F(QVProcessAgentFactoryTest, TheModelComputationReportsItsErrors) {
  CQVPAP_3DModelComputation unset;
  CQVEntityRef<CQVAgent> agent;
  int32_t error = -1;
  EXPECT_EQ(Create([&](QVTestScheduler& s) {
              return s.Create3DModelComputationAgent(&agent, &unset, &error, 30'000);
            }),
            0);
  EXPECT_EQ(error, kQVErrParamMismatch);
  CQVPAP_3DModelComputation ready;
  ready.idA = ready.idB = ready.idC = 1;
  ASSERT_EQ(Create([&](QVTestScheduler& s) {
              return s.Create3DModelComputationAgent(&agent, &ready, &error, 30'000);
            }),
            1);
  EXPECT_STREQ(agent->name, "PA_MODELCOMPUTE_3DT");
  EXPECT_EQ(error, kQVErrNone);
  // Without a registered class: 29, and the older child is gone all the same.
  QVSetProcessAgentClass(kQVType3DModelComputation, nullptr);
  CQVEntityRef<CQVAgent> none;
  EXPECT_EQ(Create([&](QVTestScheduler& s) {
              return s.Create3DModelComputationAgent(&none, &ready, &error, 30'000);
            }),
            -1);
  EXPECT_EQ(error, kQVErrCreateAgent);
  EXPECT_TRUE(ChildNames().empty());
}

TEST_F(QVProcessAgentFactoryTest, FailuresOnTheWayLeaveNoNewChild) {
  CQVPAP_CalibDevConc param;
  CQVEntityRef<CQVAgent> agent;
  int32_t error = -1;
  struct Case {
    const char* what;
    int open;
    int32_t createError;
    std::string name;
    int32_t error;
  };
  const Case cases[] = {
      {"open fails", -1, 0, "PA_DEVCONC_MC", 49},
      {"create refused", 1, 18, "PA_DEVCONC_MC", 18},
      {"name too long", 1, 0, std::string(70, 'N'), 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QVTestStep::OpenResult() = c.open;
    QVTestStep::CreateError() = c.createError;
    EXPECT_EQ(Create([&](QVTestScheduler& s) {
                return s.CreateCalibDevConcAgent(&agent, c.name.c_str(), &param, &error, 30'000);
              }),
              -1);
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(agent);
    EXPECT_TRUE(ChildNames().empty());
  }
  QVTestStep::OpenResult() = 1;
  QVTestStep::CreateError() = 0;
  EXPECT_EQ(Create([&](QVTestScheduler& s) {
              return s.CreateCalibDevConcAgent(&agent, "PA_DEVCONC_MC", nullptr, &error, 30'000);
            }),
            -1);
  EXPECT_EQ(error, kQVErrParamMismatch);
  EXPECT_EQ(Create([&](QVTestScheduler& s) {
              return s.CreateCalibDevConcAgent(&agent, "", &param, &error, 30'000);
            }),
            -1);
  EXPECT_EQ(error, kQVErrParamMissing);
}

TEST_F(QVProcessAgentFactoryTest, StartedChildrenReportTheirStepToTheScheduler) {
  CQVEntityRef<CQVAgent> step;
  CQVPAP_CalibDevConc param;
  ASSERT_EQ(Create([&](QVTestScheduler& s) {
              return s.CreateCalibDevConcAgent(&step, "PA_DEVCONC_MC", &param, nullptr, 30'000);
            }),
            1);
  auto* child = static_cast<QVTestStep*>(step.Get());
  child->handler = [](auto&, uint32_t*, int32_t*, int32_t, int32_t code, void*) {
    return code == kQVTestWork ? 0 : 1;
  };
  ASSERT_EQ(s_->childSet.StartAll(30'000), 1);
  EXPECT_EQ(step->Activation(), 2);
  ASSERT_EQ(step->PostRequest(kQVTestWork, 30'000, nullptr, nullptr), 1);
  ASSERT_TRUE(s_->WaitHandled(kQVAgentReqStepFinished)) << "step done, reported to the owner";
  EXPECT_EQ(s_->Handled().back().pointer, step.Get());
}

}  // namespace
