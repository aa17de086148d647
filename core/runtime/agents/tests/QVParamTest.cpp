// Creation parameters.

#include <gtest/gtest.h>

#include <string>

#include "core/runtime/entities/QVParam.h"
#include "core/runtime/agents/tests/QVAgentTestSupport.h"

namespace {

TEST(QVParamTest, ConstructedDefaults) {
  CQVAgentCreateParam a;
  EXPECT_EQ(a.typeCode, -1);
  EXPECT_EQ(a.kind, 0);
  EXPECT_EQ(a.id, -1);
  EXPECT_EQ(a.gateFlag, 1);
  EXPECT_EQ(a.lockFlag, 1);
  EXPECT_EQ(a.defaultTimeout, platform::kernel::kInfinite);
  EXPECT_EQ(CQVDataSetCreateParam{}.kind, 1);
  CQVInterObCreateParam i;
  EXPECT_EQ(i.kind, 2);
  EXPECT_EQ(i.gateFlag, 0);
}

TEST(QVParamTest, AgentParameterNeedsIdGateCoreAndOneOptionsEntryPerDataSet) {
  CQVAgentCreateParam p;
  EXPECT_EQ(p.Check(), 0);
  p.id = 4;
  EXPECT_EQ(p.Check(), 0);
  p.core = QVTestCore();
  EXPECT_EQ(p.Check(), 1);
  auto* fake = reinterpret_cast<CQVDataSet*>(&p);
  ASSERT_EQ(p.dataSets.Append(fake), 1);
  ASSERT_EQ(p.dataSets.Append(fake), 1);
  SQVSubscribeOptions o;
  ASSERT_NE(p.options.Append(&o), nullptr);
  EXPECT_EQ(p.Check(), 0);
  ASSERT_NE(p.options.Append(&o), nullptr);
  EXPECT_EQ(p.Check(), 1);
  p.gateFlag = 0;
  EXPECT_EQ(p.Check(), 0);
}

TEST(QVParamTest, DataSetParameterNeedsBothEventsAndAnOwner) {
  CQVDataSetCreateParam p;
  p.id = 1;
  p.core = QVTestCore();
  EXPECT_EQ(p.Check(), 0);
  p.pOwner = reinterpret_cast<CQVAgent*>(&p);
  EXPECT_EQ(p.Check(), 1);
  p.lockFlag = 0;
  EXPECT_EQ(p.Check(), 0);
}

TEST(QVParamTest, InterObParameterFailsAfterAFullResetUntilTheGateFlagIsCleared) {
  CQVInterObCreateParam p;
  p.id = 1;
  p.core = QVTestCore();
  p.subscriber = reinterpret_cast<CQVAgent*>(&p);
  p.dataSet = reinterpret_cast<CQVDataSet*>(&p);
  EXPECT_EQ(p.Check(), 1);
  p.deliveryMode = 3;
  EXPECT_EQ(p.Check(), 0);
  p.Reset(1);
  EXPECT_EQ(p.gateFlag, 1);
  EXPECT_EQ(p.kind, 2);
  p.id = 1;
  p.core = QVTestCore();
  p.subscriber = reinterpret_cast<CQVAgent*>(&p);
  p.dataSet = reinterpret_cast<CQVDataSet*>(&p);
  EXPECT_EQ(p.Check(), 0);
  p.gateFlag = 0;
  EXPECT_EQ(p.Check(), 1);
}

TEST(QVParamTest, PartialResetKeepsTheRootFields) {
  CQVAgentCreateParam p;
  p.id = 9;
  p.SetName("X");
  p.pOwner = reinterpret_cast<CQVAgent*>(&p);
  p.valCreate = 3;
  p.Reset(0);
  EXPECT_EQ(p.pOwner, nullptr);
  EXPECT_EQ(p.valCreate, 0);
  EXPECT_EQ(p.id, 9);
  EXPECT_STREQ(p.name, "X");
  p.Reset(1);
  EXPECT_EQ(p.id, -1);
  EXPECT_STREQ(p.name, "");
}

TEST(QVParamTest, NameOf72CharactersDoesNotFit) {
  CQVAgentCreateParam p;
  EXPECT_EQ(p.SetName(std::string(71, 'a').c_str()), 1);
  EXPECT_EQ(p.SetName(std::string(72, 'b').c_str()), 0);
  EXPECT_EQ(std::string(p.name), std::string(71, 'a'));
}

}  // namespace
