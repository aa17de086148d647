// The content-cache settings in force: defaults and the bounds applied when
// the settings reader puts values in force.

#include "core/runtime/records/QVContentCacheSettings.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct Restore {
  ~Restore() {
    QVSetContentCacheSettings(kQVContentCacheFramesMinDefault, kQVContentCacheDelayTimeGetDefault);
  }
};

TEST(QVContentCacheSettingsTest, DefaultsHoldUntilValuesArePutInForce) {
  Restore restore;
  EXPECT_EQ(QVGetContentCacheFramesMin(), 6);
  EXPECT_DOUBLE_EQ(QVGetContentCacheDelayTimeGet(), 2.0);
}

TEST(QVContentCacheSettingsTest, ValuesAreBounded) {
  Restore restore;
  struct Case {
    int32_t frames;
    double delay;
    int32_t framesInForce;
    double delayInForce;
  };
  const Case cases[] = {
      {4, 1.5, 4, 1.5}, {1, 1.0, 2, 1.0},  {65, 3.0, 64, 3.0},
      {6, 9.5, 6, 6.0}, {6, -1.0, 6, 0.0}, {2, std::numeric_limits<double>::quiet_NaN(), 2, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " / " << c.delay);
    QVSetContentCacheSettings(c.frames, c.delay);
    EXPECT_EQ(QVGetContentCacheFramesMin(), c.framesInForce);
    EXPECT_DOUBLE_EQ(QVGetContentCacheDelayTimeGet(), c.delayInForce);
  }
}

}  // namespace
