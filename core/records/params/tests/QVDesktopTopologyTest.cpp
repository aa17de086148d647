// The desktop topology record: its empty form, whole copies, and a failed
// copy that releases the target rather than leaving it half copied.

#include "core/records/params/QVDesktopTopology.h"

#include <gtest/gtest.h>

namespace {

void Extended(SQVDesktopTopology& t) {
  t.kind = 2;
  t.topology = 4;
  t.reserved[67] = 9;
  const SQVTopologyPath p{0, 1, 1, 0};
  const SQVTopologyMode m{1, 7, 1920, 0, 1280, 1024};
  const SQVTopologyTarget target{7, u"MON"};
  ASSERT_NE(t.paths.Append(&p), nullptr);
  ASSERT_NE(t.modes.Append(&m), nullptr);
  ASSERT_NE(t.modes.Append(&m), nullptr);
  ASSERT_NE(t.targets.Append(&target), nullptr);
}

TEST(QVDesktopTopologyTest, KindsOneToThreeAreValid) {
  SQVDesktopTopology t;
  EXPECT_EQ(t.kind, kQVTopologyKindNone);
  for (int32_t kind : {0, 1, 2, 3, 4, 5, -1}) {
    t.kind = kind;
    EXPECT_EQ(t.IsValid(), kind >= 1 && kind <= 3) << kind;
  }
}

TEST(QVDesktopTopologyTest, CopiesWholeAndAFailedCopyReleasesTheTarget) {
  SQVDesktopTopology source;
  Extended(source);
  SQVDesktopTopology target;
  ASSERT_EQ(target.CopyFrom(source), 1);
  EXPECT_EQ(target.kind, 2);
  EXPECT_EQ(target.topology, 4);
  EXPECT_EQ(target.reserved[67], 9);
  ASSERT_EQ(target.modes.count, 2u);
  EXPECT_EQ(target.modes[1].x, 1920);
  EXPECT_EQ(target.targets[0].wszDevice[0], u'M');

  source.targets.elementSize = 2;
  EXPECT_EQ(target.CopyFrom(source), 0);
  EXPECT_EQ(target.kind, kQVTopologyKindNone);
  EXPECT_EQ(target.paths.count + target.modes.count + target.targets.count, 0u);
  EXPECT_EQ(target.modes.buffer, nullptr);
  source.targets.elementSize = sizeof(SQVTopologyTarget);

  ASSERT_EQ(target.CopyFrom(source), 1);
  target.Reset();
  EXPECT_EQ(target.kind, kQVTopologyKindNone);
  EXPECT_EQ(target.topology, 0);
  EXPECT_EQ(target.modes.count, 0u);
  EXPECT_NE(target.modes.buffer, nullptr) << "reset keeps the memory";
}

}  // namespace
