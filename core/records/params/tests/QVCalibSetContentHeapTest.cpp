// The copy of a calibration-set content when memory runs out part-way.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/records/params/QVCalibSetContent.h"
#include "core/records/params/tests/QVHeapFailure.h"

namespace {

TEST(CalibSetContentHeap, FailedListCopyKeepsWhatWasCopiedBefore) {
  const auto source = std::make_unique<SQVCalibSetContent>();
  source->fContent = 0x10;
  source->colorState.level = 0.5f;
  ASSERT_EQ(source->warpGrid.MakeDefault(1.0f, 2, 0, 4, 4), 1);
  for (int32_t i = 0; i < 3; ++i) {
    SQVMaskImageNode* node = SQVMaskImageNode::New();
    ASSERT_NE(node, nullptr);
    node->id = i;
    ASSERT_EQ(node->image.Prepare(16, 16, 2, 1, 1), 1);
    source->displayItems.PushBack(node);
  }
  bool sawListFailure = false;
  for (int64_t n = 0; n < 200; ++n) {
    const auto target = std::make_unique<SQVCalibSetContent>();
    int result = 0;
    bool failed = false;
    {
      qv_test::SQVHeapFailureGuard guard(n);
      result = target->CopyFrom(source.get());
      failed = qv_test::HeapFailureHappened();
    }
    if (!failed) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(target->displayItems.count, 3);
      break;
    }
    SCOPED_TRACE(n);
    EXPECT_EQ(result, 0);
    // The plain part is always copied first.
    EXPECT_EQ(target->fContent, 0x10u);
    EXPECT_EQ(target->colorState.level, 0.5f);
    if (target->warpGrid.points.count == source->warpGrid.points.count) {
      // The grid made it; the list that failed is left empty, not half copied.
      EXPECT_EQ(target->displayItems.count, 0);
      sawListFailure = true;
    }
  }
  EXPECT_TRUE(sawListFailure);
}

}  // namespace
