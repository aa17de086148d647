// Photometric sanity of rendered frames: black level, monotonic response and
// saturation, gamma, additivity of projectors, exposure, white balance,
// falloff and vignetting.

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "sim/tests/TestScenes.h"

namespace sim {
namespace {

using test::kSecond;

// Shows a sequence of pictures on one rig, one per four seconds, capturing
// each two seconds after it was presented (beyond latency and exposure).
struct Session {
  explicit Session(const Scene& scene, PixelFormat format = PixelFormat::kBGR8) : rig(test::MakeRig(scene)) {
    feed = rig->OpenCamera(0);
    for (size_t i = 0; i < feed->Modes().size(); ++i) {
      if (feed->Modes()[i].format == format) {
        feed->SetMode(static_cast<int32_t>(i));
      }
    }
  }
  CameraFrame Show(const std::vector<Image>& images) {
    time += 4 * kSecond;
    ++frame;
    for (size_t i = 0; i < images.size(); ++i) {
      EXPECT_EQ(rig->Present(static_cast<int32_t>(i), images[i].View(), time, frame), 1);
    }
    CameraFrame out;
    EXPECT_EQ(feed->FrameAt(time + 2 * kSecond, out), 1);
    return out;
  }
  std::unique_ptr<Rig> rig;
  std::unique_ptr<CameraFeed> feed;
  int64_t time = 0;
  int64_t frame = 0;
};

// Projector and camera one metre in front of the screen, looking at it head on.
Scene HeadOnScene() {
  Scene s = test::PlaneScene();
  s.projectors[0] = test::SmallProjector({0, 0, 1}, {0, 0, 0});
  s.camera.pose.position = {0, 0, 1};
  s.camera.pose.lookAt = LookAt{{0, 0, 0}, {0, 1, 0}};
  s.camera.exposure = 1000;  // one second: linear values equal irradiance
  return s;
}

const cv::Rect kCentre(238, 148, 4, 4);

TEST(Photometry, BlackImageGivesBlackLeakTimesPeakPlusAmbient) {
  Scene scene = HeadOnScene();
  scene.ambient = 0.05;
  Session session(scene);
  const CameraFrame frame = session.Show({test::Solid(320, 200, 0)});
  const double expected = scene.projectors[0].blackLeak * scene.projectors[0].peak + scene.ambient;
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(test::MeanOf(frame.linear, c, kCentre), expected, expected * 1e-4);
  }
  EXPECT_GT(expected, 0.0);
}

TEST(Photometry, CameraValuesRiseWithTheLevelUntilTheyClampAt255) {
  Scene scene = HeadOnScene();
  scene.camera.exposure = 30;  // white reaches 1.5 x full scale
  Session session(scene);
  double previousLinear = -1;
  double previousLevel = -1;
  bool saturated = false;
  for (int level = 0; level <= 255; level += 5) {
    const CameraFrame frame = session.Show({test::Solid(320, 200, static_cast<uint8_t>(level))});
    const double linear = test::MeanOf(frame.linear, 1, kCentre);
    const double value = cv::mean(test::AsMat(frame.image)(kCentre))[1];
    EXPECT_GT(linear, previousLinear) << "level " << level;
    EXPECT_GE(value, previousLevel) << "level " << level;
    EXPECT_LE(value, 255.0);
    if (linear >= 1.0) {
      saturated = true;
      EXPECT_EQ(value, 255.0) << "level " << level;
    }
    previousLinear = linear;
    previousLevel = value;
  }
  EXPECT_TRUE(saturated);
}

TEST(Photometry, LinearResponseRecoversTheConfiguredGamma) {
  Scene scene = HeadOnScene();
  scene.camera.exposure = 15;
  scene.projectors[0].gamma = {2.0, 2.2, 2.5};  // red, green, blue
  Session session(scene);
  std::vector<std::array<double, 3>> response;
  for (int level = 0; level <= 255; ++level) {
    const CameraFrame frame = session.Show({test::Solid(320, 200, static_cast<uint8_t>(level))});
    response.push_back({test::MeanOf(frame.linear, 0, kCentre), test::MeanOf(frame.linear, 1, kCentre),
                        test::MeanOf(frame.linear, 2, kCentre)});
  }
  // Linear frames hold blue, green, red.
  const double configured[3] = {2.5, 2.2, 2.0};
  for (int c = 0; c < 3; ++c) {
    // Least-squares slope of log(normalised signal) over log(level).
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (int level = 16; level <= 255; ++level) {
      const double y = (response[level][c] - response[0][c]) / (response[255][c] - response[0][c]);
      const double x = std::log(level / 255.0);
      sx += x;
      sy += std::log(y);
      sxx += x * x;
      sxy += x * std::log(y);
      ++n;
    }
    const double gamma = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    EXPECT_NEAR(gamma, configured[c], 0.02) << "channel " << c;
  }
}

TEST(Photometry, OverlappingProjectorsAddInLinearLight) {
  Scene scene = test::PlaneScene();
  scene.ambient = 0.02;
  scene.projectors[0] = test::SmallProjector({-0.2, 0, 2}, {-0.15, 0, 0});
  scene.projectors.push_back(test::SmallProjector({0.2, 0, 2}, {0.15, 0, 0}));
  Session session(scene);
  const Image white = test::Solid(320, 200, 255);
  const Image black = test::Solid(320, 200, 0);
  const CameraFrame both = session.Show({white, white});
  const CameraFrame first = session.Show({white, black});
  const CameraFrame second = session.Show({black, white});
  const CameraFrame none = session.Show({black, black});
  const CameraTruth truth = session.rig->GetCameraTruth();
  int overlap = 0;
  for (int32_t y = 0; y < both.linear.Height(); ++y) {
    const float* b = both.linear.FloatRow(y);
    const float* f = first.linear.FloatRow(y);
    const float* s = second.linear.FloatRow(y);
    const float* n = none.linear.FloatRow(y);
    for (int32_t i = 0; i < 3 * both.linear.Width(); ++i) {
      // With the other projector black, each alone carries its black leak and
      // the ambient light once more than the sum needs.
      ASSERT_NEAR(b[i], f[i] + s[i] - n[i], 1e-5 * (1 + b[i]));
    }
    for (int32_t x = 0; x < both.linear.Width(); ++x) {
      if (truth.overlap.Row(y)[x] == 2) {
        ++overlap;
        // Where both reach the pixel, each adds to the other.
        EXPECT_GT(b[3 * x + 1], f[3 * x + 1]);
        EXPECT_GT(b[3 * x + 1], s[3 * x + 1]);
      }
    }
  }
  EXPECT_GT(overlap, 10000);
}

TEST(Photometry, DoublingTheExposureDoublesTheLinearSignal) {
  Scene scene = test::PlaneScene();
  scene.ambient = 0.5;
  scene.camera.exposure = 20;
  Session session(scene);
  cv::Point2d origin;
  const Image board = test::Chessboard(320, 200, 20, 13, 7, origin);
  const CameraFrame once = session.Show({board});
  ASSERT_EQ(session.feed->SetControl(Control::kExposure, 40'000, false), 1);
  const CameraFrame twice = session.Show({board});
  double largest = 0;
  for (int32_t y = 0; y < once.linear.Height(); ++y) {
    const float* a = once.linear.FloatRow(y);
    const float* b = twice.linear.FloatRow(y);
    for (int32_t i = 0; i < 3 * once.linear.Width(); ++i) {
      ASSERT_LT(b[i], 1.0f);
      ASSERT_NEAR(b[i], 2 * a[i], 1e-6 * (1 + b[i]));
      largest = std::max<double>(largest, b[i]);
    }
  }
  EXPECT_GT(largest, 0.3);
}

TEST(Photometry, WhiteBalanceGainsActPerChannel) {
  Session session(test::PlaneScene());
  const Image grey = test::Solid(320, 200, 128);
  const CameraFrame plain = session.Show({grey});
  ASSERT_EQ(session.feed->SetControl(Control::kWhiteBalanceRed, 2000, false), 1);
  ASSERT_EQ(session.feed->SetControl(Control::kWhiteBalanceGreen, 1000, false), 1);
  ASSERT_EQ(session.feed->SetControl(Control::kWhiteBalanceBlue, 500, false), 1);
  const CameraFrame balanced = session.Show({grey});
  const cv::Rect area(200, 120, 40, 40);
  const double expected[3] = {0.5, 1.0, 2.0};  // blue, green, red
  for (int c = 0; c < 3; ++c) {
    const double before = test::MeanOf(plain.linear, c, area);
    ASSERT_GT(before, 0.05);
    EXPECT_NEAR(test::MeanOf(balanced.linear, c, area) / before, expected[c], 1e-5) << "channel " << c;
  }
}

// The ratio of two renders that differ only in the falloff (or vignetting)
// removes the geometry; what is left is the configured profile.
TEST(Photometry, FalloffRatioHoldsBetweenCentreAndCorner) {
  Scene flat = HeadOnScene();
  flat.camera.exposure = 30;
  flat.camera.pose.position = {0, 0, 1.6};  // the camera sees the whole picture
  Scene hot = flat;
  hot.projectors[0].falloff = 0.7;
  Session a(flat);
  Session b(hot);
  const CameraFrame fa = a.Show({test::Solid(320, 200, 200)});
  const CameraFrame fb = b.Show({test::Solid(320, 200, 200)});
  // Camera pixels whose centres see the projector's centre and (1.5, 1.5),
  // near its corner but with the whole footprint inside the picture.
  const PairTruth truth = a.rig->GetPairTruth(0);
  auto nearest = [&](double px, double py) {
    double best = 1e9;
    cv::Point at;
    for (int32_t y = 0; y < truth.cameraHeight; ++y) {
      for (int32_t x = 0; x < truth.cameraWidth; ++x) {
        const double* c = &truth.c2p[3 * (static_cast<size_t>(y) * truth.cameraWidth + x)];
        const double d = std::hypot(c[0] - px, c[1] - py);
        if (c[2] > 0.5 && d < best) {
          best = d;
          at = cv::Point(x, y);
        }
      }
    }
    EXPECT_LT(best, 1.5);
    return at;
  };
  auto ratio = [&](const cv::Point& p) {
    const cv::Rect pixel(p.x, p.y, 1, 1);
    return test::MeanOf(fb.linear, 1, pixel) / test::MeanOf(fa.linear, 1, pixel);
  };
  const cv::Point centrePixel = nearest(159.5, 99.5);
  const cv::Point cornerPixel = nearest(2.5, 2.5);
  const double centre = ratio(centrePixel);
  const double corner = ratio(cornerPixel);
  EXPECT_NEAR(centre, 1.0, 0.005);
  // The profile falls to the configured ratio at the image corner (-0.5, -0.5);
  // the sampled pixel lies a little inside it.
  const double* seen =
      &truth.c2p[3 * (static_cast<size_t>(cornerPixel.y) * truth.cameraWidth + cornerPixel.x)];
  const double reach =
      (std::pow(seen[0] - 159.5, 2) + std::pow(seen[1] - 99.5, 2)) / (160.0 * 160 + 100 * 100);
  EXPECT_GT(reach, 0.94);
  EXPECT_NEAR(corner / centre, std::pow(0.7, reach), 0.7 * 0.01);
}

TEST(Photometry, VignettingRatioHoldsBetweenCentreAndCorner) {
  Scene flat = HeadOnScene();
  flat.camera.pose.position = {0, 0, 2.0};
  flat.ambient = 0.4;
  flat.projectors[0].blackLeak = 0;
  Scene dark = flat;
  dark.camera.vignetting = 0.6;
  Session a(flat);
  Session b(dark);
  const CameraFrame fa = a.Show({test::Solid(320, 200, 0)});
  const CameraFrame fb = b.Show({test::Solid(320, 200, 0)});
  auto ratio = [&](const cv::Rect& r) {
    return test::MeanOf(fb.linear, 0, r) / test::MeanOf(fa.linear, 0, r);
  };
  EXPECT_NEAR(ratio(kCentre), 1.0, 0.002);
  EXPECT_NEAR(ratio(cv::Rect(0, 0, 1, 1)), 0.6, 0.6 * 0.01);
  EXPECT_NEAR(ratio(cv::Rect(479, 299, 1, 1)), 0.6, 0.6 * 0.01);
}

}  // namespace
}  // namespace sim
