// The behaviour-type table: which scheduler agent type serves a behaviour.

#include "core/runtime/entities/QVAgentTypes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

namespace {

TEST(QVBehaviourTypeToAgentType, EveryBehaviourOfTheTableAndNoOther) {
  const std::map<uint32_t, std::pair<int32_t, const char*>> table = {
      {6, {27, "SA_SINGLECALIB"}},     {7, {28, "SA_MULTICALIB"}},      {8, {30, "SA_ROUNDCAVECALIB"}},
      {9, {31, "SA_SCATTERCALIB"}},    {10, {32, "SA_NETCALIB"}},       {11, {29, "SA_3DMODELCALIB"}},
      {14, {22, "SA_3DMODELTREATING"}}, {15, {23, "SA_SCRIPTHOST"}},    {16, {15, "SA_PRESENTER"}},
      {21, {24, "SA_ABSTRACTDISPLAY"}}, {25, {16, "SA_NETPRESENTER"}},  {27, {19, "SA_CalibCommerce"}},
      {36, {19, "SA_CalibCommerce"}},  {44, {25, "SA_NATIVEWARPUSE"}},
  };
  for (const auto& [behaviour, agent] : table) {
    EXPECT_EQ(QVBehaviourTypeToAgentType(behaviour), agent.first) << behaviour;
    EXPECT_STREQ(QVAgentTypeName(agent.first), agent.second) << behaviour;
  }
  // Every other value, the camera-based calibration (12), the GUI service
  // (26), the network controller (24), "none" (47) and values that wrap as
  // negative numbers included, has no scheduler agent type.
  for (uint32_t behaviour = 0; behaviour < 256; ++behaviour) {
    if (table.count(behaviour) == 0) {
      EXPECT_EQ(QVBehaviourTypeToAgentType(behaviour), 61) << behaviour;
    }
  }
  EXPECT_EQ(QVBehaviourTypeToAgentType(12), kQVTypeNone);
  EXPECT_EQ(QVBehaviourTypeToAgentType(0xFFFFFFFFu), 61);
  EXPECT_EQ(QVBehaviourTypeToAgentType(0x10000u + 16), 61) << "a message word is not a behaviour type";
}

}  // namespace
