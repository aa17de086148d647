#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/records/params/QVChildAgentRef.h"
#include "core/runtime/agents/QVAgent.h"
#include "core/runtime/entities/QVEntity.h"

namespace {

// A process agent that is never created or run: its identity fields are all
// the reference reads.
class ProbeAgent final : public CQVAgent {
 public:
  ProbeAgent() : CQVAgent(kKindProcess, 47) {}
  uint8_t RequestKind() const override { return 0; }
};

TEST(QVChildAgentRefTest, WithoutAnAgentTheRecordStays) {
  SQVChildAgentRef ref;
  ref.qState = 3;
  ref.idAgent = 8;
  ref.index = 2;
  std::strcpy(ref.strAgentName, "old");
  SQVChildAgentRef before = ref;
  EXPECT_EQ(ref.InitFromAgent(nullptr, 5), 0);
  EXPECT_EQ(std::memcmp(&ref, &before, sizeof ref), 0);
}

TEST(QVChildAgentRefTest, FillsFromTheAgent) {
  CQVEntityRef<ProbeAgent> agent = QVNewEntity<ProbeAgent>();
  agent->id = 12;
  std::strcpy(agent->name, "MODEL3D_PROC_2");
  SQVChildAgentRef ref;
  ref.qState = 3;
  ref.pData = &ref;
  ref.index = 4;
  ref.flags = 9;
  std::memset(ref.strAgentName, 'x', sizeof ref.strAgentName);
  ASSERT_EQ(ref.InitFromAgent(agent.Get(), 0xC0FFEE), 1);
  EXPECT_EQ(ref.qState, 0u);
  EXPECT_EQ(ref.idAgent, 12);
  EXPECT_EQ(ref.tAgent, 47u);
  EXPECT_EQ(ref.tAgentSub, static_cast<uint32_t>(CQVAgent::kKindProcess));
  EXPECT_EQ(ref.pAgent, agent.Get());
  EXPECT_EQ(std::string(ref.strAgentName), "MODEL3D_PROC_2");
  EXPECT_EQ(ref.strAgentName[sizeof ref.strAgentName - 1], '\0');
  EXPECT_EQ(ref.value, 0xC0FFEEu);
  EXPECT_EQ(ref.pData, nullptr);
  EXPECT_EQ(ref.index, -1);
  EXPECT_EQ(ref.flags, 0u);
}

}  // namespace
