// The display list when the core heap fails part way through a copy.

#include <gtest/gtest.h>

#include "core/records/params/QVDisplayCalib.h"
#include "core/records/params/tests/QVBlackLevelTestSupport.h"
#include "core/records/params/tests/QVHeapFailure.h"

namespace {

void Build(SQVDisplayCalibList& list, int n) {
  for (int i = 0; i < n; ++i) {
    SQVDisplayCalib* c = SQVDisplayCalib::New();
    ASSERT_NE(c, nullptr);
    c->srcPrjInfo.resID = i;
    const SQVSurfaceArea area{4, 0, 1000, 0, 0, -1000, 1000};
    ASSERT_NE(c->topology.surfAreas.Append(&area), nullptr);
    ASSERT_EQ(c->CalibBmp.Prepare(8, 4, kQVImgFloatBGR, 2, 1), 1);
    ASSERT_EQ(c->OverlapContourSet.Setup(20, 10), 1);
    ASSERT_EQ(qv_blacklevel_test::SetWithFullContours(c->BlacklevelContourSet, 16, 12, 1, 1, kQVOverlapBorderStick), 1);
    list.Append(c);
  }
}

TEST(DisplayCalibListHeap, AFailedCopyLeavesTheListEmpty) {
  int failures = 0;
  for (int64_t n = 0;; ++n) {
    SQVDisplayCalibList source, target;
    Build(source, 3);
    Build(target, 1);
    int rc = 0;
    {
      qv_test::SQVHeapFailureGuard guard(n);
      rc = target.CopyFrom(source);
    }
    if (!qv_test::HeapFailureHappened()) {
      EXPECT_EQ(rc, 1);
      EXPECT_EQ(target.count, 3);
      break;
    }
    ++failures;
    EXPECT_EQ(rc, 0) << "allocation " << n;
    EXPECT_EQ(target.first, nullptr) << "allocation " << n;
    EXPECT_EQ(target.last, nullptr);
    EXPECT_EQ(target.count, 0);
  }
  EXPECT_GE(failures, 3);
}

}  // namespace
