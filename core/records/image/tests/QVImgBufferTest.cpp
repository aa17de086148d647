#include "core/records/image/QVImgBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/runtime/base/QVErrorCodes.h"
#include "platform/kernel/Clock.h"

namespace {

SQVImgFormat Format(int32_t w, int32_t h, uint32_t type, int32_t desired, const char* name = nullptr) {
  SQVImgFormat f;
  EXPECT_EQ(f.Init(w, h, type, name, desired, 0, 0, 0), 1);
  return f;
}

// Fills every byte of a frame with a value derived from its index.
void Paint(SQVImgFrame* frame, uint8_t seed) {
  for (uint32_t i = 0; i < frame->qBytes; ++i) frame->pData[i] = static_cast<uint8_t>(seed + i * 7);
}

TEST(QVImgBufferTest, NewBufferIsEmpty) {
  SQVImgBuffer b;
  EXPECT_EQ(b.fmt.tDesired, 0);
  EXPECT_EQ(b.fmt.Width, 0);
  EXPECT_EQ(b.frames.count, 0u);
  EXPECT_EQ(b.pLink1, nullptr);
  EXPECT_EQ(b.iCurrent, -1);
  EXPECT_EQ(b.IsValid(), 0);
}

TEST(QVImgBufferTest, CreateMakesTheFramesTheFormatAsksFor) {
  struct Case {
    int32_t desired;
    uint64_t frames;
    int32_t current;
    int valid;
  };
  const Case cases[] = {{-1, 0, -1, 0}, {0, 1, 0, 1}, {1, 1, 0, 1}, {3, 3, -1, 1}};
  for (const Case& c : cases) {
    SQVImgBuffer b;
    const SQVImgFormat f = Format(5, 3, 2, c.desired);
    ASSERT_EQ(b.Create(&f, 0), 1) << "tDesired " << c.desired;
    EXPECT_EQ(b.frames.count, c.frames) << "tDesired " << c.desired;
    EXPECT_EQ(b.iCurrent, c.current) << "tDesired " << c.desired;
    EXPECT_EQ(b.IsValid(), c.valid) << "tDesired " << c.desired;
    for (SQVImgFrame* frame : b.frames) {
      ASSERT_NE(frame, nullptr);
      EXPECT_EQ(frame->qBytes, 24u);
      EXPECT_EQ(frame->qRows, 3u);
      EXPECT_EQ(frame->IsAllocated(), 1);
      EXPECT_EQ(frame->IsFilled(), 0);
      for (uint32_t r = 0; r < 3; ++r) EXPECT_EQ(frame->ppRows[r], frame->pData + r * 8);
    }
  }
}

TEST(QVImgBufferTest, RecreatingWithTheSameFrameSizeKeepsFramesAndPixels) {
  SQVImgBuffer b;
  const SQVImgFormat grey = Format(8, 4, 2, 2);
  ASSERT_EQ(b.Create(&grey, 0), 1);
  SQVImgFrame* first = b.frames[0];
  uint8_t* pixels = first->pData;
  Paint(first, 3);
  const std::vector<uint8_t> painted(first->pData, first->pData + first->qBytes);

  // BGRA 2 x 4 has the same 32 bytes and 4 rows as grey 8 x 4.
  const SQVImgFormat bgra = Format(2, 4, 1, 2, "other");
  ASSERT_EQ(b.Create(&bgra, 0), 1);
  EXPECT_EQ(b.frames[0], first);
  EXPECT_EQ(first->pData, pixels);
  EXPECT_EQ(std::vector<uint8_t>(first->pData, first->pData + first->qBytes), painted);
  EXPECT_STREQ(b.fmt.Name, "other");

  ASSERT_EQ(b.Create(&bgra, 1), 1);
  EXPECT_EQ(b.frames[0], first);
  for (uint32_t i = 0; i < first->qBytes; ++i) ASSERT_EQ(first->pData[i], 0) << "clear flag zeroes";

  const SQVImgFormat bigger = Format(16, 4, 2, 2);
  ASSERT_EQ(b.Create(&bigger, 0), 1);
  EXPECT_EQ(b.frames[0]->qBytes, 64u);
  EXPECT_EQ(b.frames.count, 2u);
}

TEST(QVImgBufferTest, CreateRefusesInvalidFormatAndEmptiesWithoutOne) {
  SQVImgBuffer b;
  const SQVImgFormat f = Format(4, 4, 0, 0);
  ASSERT_EQ(b.Create(&f, 0), 1);
  SQVImgFormat bad = f;
  bad.BytPerLn = 0;
  EXPECT_EQ(b.Create(&bad, 0), 0);
  EXPECT_EQ(b.fmt.BytPerLn, 12);
  EXPECT_EQ(b.frames.count, 1u);

  EXPECT_EQ(b.Create(nullptr, 0), 1);
  EXPECT_EQ(b.frames.count, 0u);
  EXPECT_EQ(b.fmt.Width, 0);
  EXPECT_EQ(b.iCurrent, -1);
}

TEST(QVImgBufferTest, CreateFillsEmptySlotsAndDropsSurplusFrames) {
  SQVImgBuffer b;
  const SQVImgFormat three = Format(4, 2, 2, 3);
  ASSERT_EQ(b.Create(&three, 0), 1);
  SQVImgFrame::Delete(b.frames[1]);
  b.frames[1] = nullptr;
  ASSERT_EQ(b.Create(&three, 0), 1);
  ASSERT_NE(b.frames[1], nullptr);
  EXPECT_EQ(b.frames[1]->IsAllocated(), 1);

  const SQVImgFormat two = Format(4, 2, 2, 2);
  SQVImgFrame* kept = b.frames[0];
  ASSERT_EQ(b.Create(&two, 0), 1);
  EXPECT_EQ(b.frames.count, 2u);
  EXPECT_EQ(b.frames[0], kept);
}

TEST(QVImgBufferTest, PrepareKeepsMatchingFramesAndRebuildsOtherwise) {
  SQVImgBuffer b;
  ASSERT_EQ(b.Prepare(6, 4, 2, 3, 0), 1);
  EXPECT_EQ(b.frames.count, 3u);
  std::strcpy(b.fmt.Name, "mask");
  SQVImgFrame* frames[3] = {b.frames[0], b.frames[1], b.frames[2]};
  Paint(frames[2], 9);
  const uint8_t painted = frames[2]->pData[5];

  ASSERT_EQ(b.Prepare(6, 4, 2, 2, 0), 1);
  EXPECT_EQ(b.frames.count, 3u) << "frames beyond the count stay";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b.frames[i], frames[i]);
  EXPECT_EQ(frames[2]->pData[5], painted);
  EXPECT_STREQ(b.fmt.Name, "mask");

  ASSERT_EQ(b.Prepare(6, 4, 8, 2, 0), 1);
  EXPECT_EQ(b.fmt.tImage, 8u);
  EXPECT_EQ(b.fmt.Name[0], 0) << "a rebuild drops the old name";
  EXPECT_EQ(b.frames.count, 2u);
  EXPECT_EQ(b.fmt.tDesired, 2);

  EXPECT_EQ(b.Prepare(0, 4, 2, 1, 0), 0);
  EXPECT_EQ(b.Prepare(4, 4, 51, 1, 0), 0);
  EXPECT_EQ(b.Prepare(4, 4, 2, 0, 0), 0);
}

TEST(QVImgBufferTest, PrepareGrowingTheBufferFollowsTheClearFlag) {
  SQVImgBuffer b;
  ASSERT_EQ(b.Prepare(6, 4, 2, 1, 0), 1);
  Paint(b.frames[0], 77);
  const uint8_t painted = b.frames[0]->pData[5];
  ASSERT_NE(painted, 0);
  ASSERT_EQ(b.Prepare(6, 4, 2, 2, 0), 1);
  ASSERT_EQ(b.frames.count, 2u);
  EXPECT_EQ(b.frames[0]->pData[5], painted) << "kept frames keep their pixels without the clear flag";
  ASSERT_EQ(b.Prepare(6, 4, 2, 3, 1), 1);
  ASSERT_EQ(b.frames.count, 3u);
  EXPECT_EQ(b.frames[0]->pData[5], 0) << "the clear flag clears the kept frames too";
}

TEST(QVImgBufferTest, SetFrameCountGrowsAndShrinksTheList) {
  SQVImgBuffer b;
  const SQVImgFormat one = Format(4, 4, 2, 0);
  ASSERT_EQ(b.Create(&one, 0), 1);
  ASSERT_EQ(b.SetFrameCount(3), 1);
  EXPECT_EQ(b.frames.count, 3u);
  EXPECT_EQ(b.fmt.tDesired, 3);
  EXPECT_EQ(b.IsValid(), 1);
  for (SQVImgFrame* f : b.frames) EXPECT_EQ(f->IsAllocated(), 1);

  ASSERT_EQ(b.SetFrameCount(1), 1);
  EXPECT_EQ(b.frames.count, 1u);
  EXPECT_EQ(b.fmt.tDesired, 1);
  EXPECT_EQ(b.SetFrameCount(1), 1);
  EXPECT_EQ(b.SetFrameCount(0), 0);

  SQVImgBuffer invalid;
  EXPECT_EQ(invalid.SetFrameCount(2), 0);
}

TEST(QVImgBufferTest, SetFrameFillsOrClearsOneSlot) {
  SQVImgBuffer b;
  const SQVImgFormat f = Format(4, 2, 2, 2);
  ASSERT_EQ(b.Create(&f, 0), 1);
  SQVImgFrame::Delete(b.frames[1]);
  b.frames[1] = nullptr;
  const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(b.SetFrame(1, data), 1);
  ASSERT_NE(b.frames[1], nullptr);
  EXPECT_EQ(std::memcmp(b.frames[1]->pData, data, 8), 0);
  EXPECT_EQ(b.frames[1]->IsFilled(), 1);
  EXPECT_EQ(b.frames[1]->iFrameNo, 0);

  ASSERT_EQ(b.SetFrame(1, nullptr), 1);
  EXPECT_EQ(b.frames[1]->pData[3], 0);
  EXPECT_EQ(b.frames[1]->tFill, 0);
  EXPECT_EQ(b.SetFrame(2, data), 0);
  EXPECT_EQ(b.SetFrame(-1, data), 0);
}

TEST(QVImgBufferTest, NextFrameCyclesThroughTheFramesAndWraps) {
  SQVImgBuffer b;
  const SQVImgFormat f = Format(2, 2, 2, 2);
  ASSERT_EQ(b.Create(&f, 0), 1);
  ASSERT_EQ(b.iCurrent, -1);
  EXPECT_EQ(b.CurrentFrame(), nullptr);
  EXPECT_EQ(b.NextFrame(), 1);
  EXPECT_EQ(b.iCurrent, 0);
  EXPECT_EQ(b.CurrentFrame(), b.frames[0]);
  EXPECT_EQ(b.NextFrame(), 1);
  EXPECT_EQ(b.iCurrent, 1);
  EXPECT_EQ(b.NextFrame(), 0);
  EXPECT_EQ(b.iCurrent, -1);
  EXPECT_EQ(b.NextFrame(), 1);
  EXPECT_EQ(b.iCurrent, 0);

  b.iCurrent = 5;
  EXPECT_EQ(b.CurrentFrame(), nullptr);
  EXPECT_EQ(b.iCurrent, -1);
}

TEST(QVImgBufferTest, StateReportsFrameCountAndWhetherCurrentIsFilled) {
  SQVImgBuffer b;
  const SQVImgFormat f = Format(2, 2, 2, 0);
  ASSERT_EQ(b.Create(&f, 0), 1);
  SQVImgBufferState state;
  b.GetState(&state);
  EXPECT_EQ(state.iReserved0, 0);
  EXPECT_EQ(state.tDesired, 0);
  EXPECT_EQ(state.iReserved2, 0);
  EXPECT_EQ(state.bCurrentFilled, 0);
  const uint8_t px[8] = {};
  ASSERT_EQ(b.frames[0]->Fill(px, 8, nullptr, 4), 1);
  b.GetState(&state);
  EXPECT_EQ(state.bCurrentFilled, 1);
  b.iCurrent = 3;
  b.GetState(&state);
  EXPECT_EQ(state.bCurrentFilled, 0);
  EXPECT_EQ(b.iCurrent, -1);
}

TEST(QVImgBufferTest, FillCopiesAtMostTheFrameAndKeepsTheNumberWithoutData) {
  SQVImgBuffer b;
  const SQVImgFormat f = Format(4, 2, 2, 0);
  ASSERT_EQ(b.Create(&f, 0), 1);
  SQVImgFrame* frame = b.frames[0];
  std::vector<uint8_t> big(32);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i + 1);
  ASSERT_EQ(frame->Fill(big.data(), 32, nullptr, 11), 1);
  EXPECT_EQ(std::memcmp(frame->pData, big.data(), 8), 0);
  EXPECT_EQ(frame->tFill, 1);
  EXPECT_EQ(frame->iFrameNo, 11);
  EXPECT_EQ(frame->tmDelta, 0u);

  ASSERT_EQ(frame->Fill(nullptr, 0, nullptr, 12), 1);
  EXPECT_EQ(frame->pData[0], 0);
  EXPECT_EQ(frame->tFill, 0);
  EXPECT_EQ(frame->tmStamp, 0u);
  EXPECT_EQ(frame->qPerfCount, 0);
  EXPECT_EQ(frame->iFrameNo, 12);

  frame->tFill = -1;
  EXPECT_EQ(frame->Fill(big.data(), 8, nullptr, 13), 0);
  EXPECT_EQ(frame->iFrameNo, 12);
  SQVImgFrame empty;
  EXPECT_EQ(empty.Fill(big.data(), 8, nullptr, 1), 0);
}

// A clock whose tick count and counter the test sets.
class FixedClock final : public platform::kernel::ClockSource {
 public:
  uint64_t tick = 0;
  int64_t counter = 0;
  int64_t PerformanceCounter() noexcept override { return counter; }
  uint64_t TickCount64() noexcept override { return tick; }
  platform::SYSTEMTIME LocalTime() noexcept override { return {}; }
  platform::FILETIME SystemTime() noexcept override { return {}; }
};

TEST(QVImgBufferTest, StampDeltaIsElapsedTimeAcrossTheTickWrap) {
  FixedClock clock;
  platform::kernel::ScopedClockOverride use(clock);
  SQVImgFrame frame;
  ASSERT_EQ(frame.Alloc(4, 1, 1), 1);

  clock.tick = (uint64_t{1} << 32) + 16;  // the 32-bit tick count reads 16
  clock.counter = 123456789;
  EXPECT_EQ(frame.StampTime(4294967280u), 16u);
  EXPECT_EQ(frame.tmStamp, 16u);
  EXPECT_EQ(frame.tmDelta, 32u) << "16 ms before the wrap plus 16 after";
  EXPECT_EQ(frame.qPerfCount, 123456789);

  clock.tick = 1000;
  EXPECT_EQ(frame.StampTime(400), 1000u);
  EXPECT_EQ(frame.tmDelta, 600u);
  EXPECT_EQ(frame.StampTime(0), 1000u);
  EXPECT_EQ(frame.tmDelta, 0u) << "no previous stamp";

  // Fill passes the previous tick through and hands the new one back.
  uint32_t previous = 900;
  const uint8_t px[4] = {1, 2, 3, 4};
  ASSERT_EQ(frame.Fill(px, 4, &previous, 1), 1);
  EXPECT_EQ(previous, 1000u);
  EXPECT_EQ(frame.tmDelta, 100u);
  frame.Release();
}

TEST(QVImgBufferTest, FrameAllocKeepsWhatFitsAndReleasesOnSizeZero) {
  SQVImgFrame frame;
  ASSERT_EQ(frame.Alloc(12, 3, 0), 1);
  uint8_t* data = frame.pData;
  uint8_t** rows = frame.ppRows;
  frame.iFrameNo = 7;
  frame.tFill = 1;
  ASSERT_EQ(frame.Alloc(12, 3, 0), 1);
  EXPECT_EQ(frame.pData, data);
  EXPECT_EQ(frame.ppRows, rows);
  EXPECT_EQ(frame.iFrameNo, 7);
  EXPECT_EQ(frame.tFill, 1);

  ASSERT_EQ(frame.Alloc(12, 4, 0), 1);
  EXPECT_EQ(frame.pData, data) << "a new row count keeps the pixels";
  EXPECT_EQ(frame.qRows, 4u);
  EXPECT_EQ(frame.ppRows[3], frame.pData + 9);

  ASSERT_EQ(frame.Alloc(16, 4, 0), 1);
  EXPECT_EQ(frame.iFrameNo, 0) << "new memory starts a new frame";
  EXPECT_EQ(frame.tFill, 0);

  ASSERT_EQ(frame.Alloc(16, 0, 0), 1);
  EXPECT_EQ(frame.ppRows, nullptr);
  EXPECT_EQ(frame.IsAllocated(), 0);

  ASSERT_EQ(frame.Alloc(0, 4, 0), 1);
  EXPECT_EQ(frame.pData, nullptr);
  EXPECT_EQ(frame.qBytes, 0u);
  SQVImgFrame::Delete(nullptr);
}

TEST(QVImgBufferTest, ReplicateFirstRowCopiesAtMostOneRow) {
  SQVImgFrame frame;
  ASSERT_EQ(frame.Alloc(12, 3, 1), 1);
  for (int i = 0; i < 4; ++i) frame.pData[i] = static_cast<uint8_t>(10 + i);
  ASSERT_EQ(frame.ReplicateFirstRow(3), 1);
  EXPECT_EQ(frame.ppRows[2][2], 12);
  EXPECT_EQ(frame.ppRows[2][3], 0);
  ASSERT_EQ(frame.ReplicateFirstRow(1000), 1);
  EXPECT_EQ(frame.ppRows[1][3], 13);
  frame.Release();
}

TEST(QVImgBufferTest, CopyFromMakesAnEqualBufferWithEmptySlots) {
  SQVImgBuffer src;
  const SQVImgFormat f = Format(3, 2, 0, 3, "src");
  ASSERT_EQ(src.Create(&f, 0), 1);
  Paint(src.frames[0], 1);
  Paint(src.frames[2], 2);
  src.frames[0]->iFrameNo = 40;
  src.frames[2]->tmStamp = 77;
  src.frames[2]->tFill = 1;
  SQVImgFrame::Delete(src.frames[1]);
  src.frames[1] = nullptr;

  SQVImgBuffer dst;
  const SQVImgFormat other = Format(9, 9, 6, 5);
  ASSERT_EQ(dst.Create(&other, 0), 1);
  dst.iCurrent = 4;
  ASSERT_EQ(dst.CopyFrom(src), 1);
  EXPECT_EQ(std::memcmp(&dst.fmt, &src.fmt, sizeof dst.fmt), 0);
  ASSERT_EQ(dst.frames.count, 3u);
  EXPECT_EQ(dst.frames[1], nullptr);
  for (int i : {0, 2}) {
    ASSERT_NE(dst.frames[i], nullptr);
    EXPECT_NE(dst.frames[i], src.frames[i]);
    EXPECT_EQ(dst.frames[i]->qBytes, src.frames[i]->qBytes);
    EXPECT_EQ(std::memcmp(dst.frames[i]->pData, src.frames[i]->pData, src.frames[i]->qBytes), 0);
    EXPECT_EQ(dst.frames[i]->iFrameNo, src.frames[i]->iFrameNo);
    EXPECT_EQ(dst.frames[i]->tmStamp, src.frames[i]->tmStamp);
    EXPECT_EQ(dst.frames[i]->tFill, src.frames[i]->tFill);
    EXPECT_EQ(dst.frames[i]->ppRows[1], dst.frames[i]->pData + 12);
  }
  EXPECT_EQ(dst.iCurrent, 4) << "the current index is not copied";

  SQVImgBuffer none;
  ASSERT_EQ(dst.CopyFramesFrom(none.frames), 1);
  EXPECT_EQ(dst.frames.count, 0u);
}

TEST(QVImgBufferTest, FindFrameReturnsTheLowerIndexAndSkipsEmptySlots) {
  SQVImgBuffer b;
  const SQVImgFormat f = Format(2, 2, 2, 4);
  ASSERT_EQ(b.Create(&f, 0), 1);
  b.frames[1]->iFrameNo = 5;
  b.frames[3]->iFrameNo = 5;
  SQVImgFrame::Delete(b.frames[0]);
  b.frames[0] = nullptr;
  EXPECT_EQ(b.FindFrameIndex(5), 1);
  EXPECT_EQ(b.FindFrame(5), b.frames[1]);
  EXPECT_EQ(b.FindFrameIndex(0), 2);
  EXPECT_EQ(b.FindFrameIndex(6), -1);
  EXPECT_EQ(b.FindFrame(6), nullptr);
}

TEST(QVImgBufferTest, ValidityNeedsTheFrameCountTheFormatAsksFor) {
  struct Case {
    int32_t desired;
    int frames;
    int valid;
  };
  const Case cases[] = {{0, 1, 1}, {0, 2, 0}, {2, 1, 0}, {2, 2, 1}, {-1, 0, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    SQVImgBuffer b;
    b.fmt = Format(2, 2, 2, c.desired);
    for (int i = 0; i < c.frames; ++i) ASSERT_EQ(b.frames.Append(SQVImgFrame::New()), 1);
    EXPECT_EQ(b.IsValid(), c.valid) << "tDesired " << c.desired << ", " << c.frames << " frames";
  }
}

TEST(QVImgBufferTest, SwapExchangesContentsButNotLinks) {
  SQVImgBuffer a;
  SQVImgBuffer b;
  const SQVImgFormat fa = Format(4, 4, 2, 2, "a");
  const SQVImgFormat fb = Format(3, 3, 6, 0, "b");
  ASSERT_EQ(a.Create(&fa, 0), 1);
  ASSERT_EQ(b.Create(&fb, 0), 1);
  int linkA = 0;
  int linkB = 0;
  a.pLink1 = &linkA;
  b.pLink2 = &linkB;
  a.iCurrent = 1;
  SQVImgFrame* aFrame = a.frames[0];
  SQVImgFrame* bFrame = b.frames[0];
  ASSERT_EQ(a.Swap(b), 1);
  EXPECT_STREQ(a.fmt.Name, "b");
  EXPECT_STREQ(b.fmt.Name, "a");
  EXPECT_EQ(a.frames[0], bFrame);
  EXPECT_EQ(b.frames[0], aFrame);
  EXPECT_EQ(a.frames.count, 1u);
  EXPECT_EQ(b.frames.count, 2u);
  EXPECT_EQ(a.iCurrent, 0);
  EXPECT_EQ(b.iCurrent, 1);
  EXPECT_EQ(a.pLink1, &linkA);
  EXPECT_EQ(b.pLink2, &linkB);
  EXPECT_EQ(a.pLink2, nullptr);
}

class CopyRegionTest : public ::testing::Test {
 protected:
  // A 100 x 10 BGR source with two frames whose bytes name their position.
  void SetUp() override {
    const SQVImgFormat f = Format(100, 10, 0, 2, "region");
    ASSERT_EQ(src_.Create(&f, 0), 1);
    src_.fmt.tContent = 3;
    for (int i = 0; i < 2; ++i) {
      SQVImgFrame* frame = src_.frames[i];
      for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 100; ++x) {
          uint8_t* px = frame->ppRows[y] + 3 * x;
          px[0] = static_cast<uint8_t>(x);
          px[1] = static_cast<uint8_t>(y);
          px[2] = static_cast<uint8_t>(i);
        }
      }
      frame->tFill = 1;
      frame->iFrameNo = 20 + i;
      frame->tmStamp = 500 + i;
    }
  }
  SQVImgBuffer src_;
};

TEST_F(CopyRegionTest, NegativeOriginIsRaisedAndWidthKept) {
  SQVImgBuffer dst;
  int32_t error = -7;
  ASSERT_EQ(src_.CopyRegion(&dst, -5, 2, 20, 3, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(dst.fmt.Width, 20);
  EXPECT_EQ(dst.fmt.Height, 3);
  EXPECT_EQ(dst.fmt.tContent, 3);
  EXPECT_STREQ(dst.fmt.Name, "region");
  ASSERT_EQ(dst.frames.count, 2u);
  for (int i = 0; i < 2; ++i) {
    const SQVImgFrame* frame = dst.frames[i];
    EXPECT_EQ(frame->iFrameNo, 20 + i);
    EXPECT_EQ(frame->tmStamp, 500u + i);
    EXPECT_EQ(frame->tFill, 1);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 20; ++x) {
        const uint8_t* px = frame->ppRows[y] + 3 * x;
        ASSERT_EQ(px[0], x);
        ASSERT_EQ(px[1], 2 + y);
        ASSERT_EQ(px[2], i);
      }
    }
  }
}

TEST_F(CopyRegionTest, RectangleIsCutAtTheRightAndBottom) {
  SQVImgBuffer dst;
  ASSERT_EQ(src_.CopyRegion(&dst, 90, 8, 50, 50, nullptr), 1);
  EXPECT_EQ(dst.fmt.Width, 10);
  EXPECT_EQ(dst.fmt.Height, 2);
  EXPECT_EQ(dst.frames[1]->ppRows[1][3 * 9], 99);
  EXPECT_EQ(dst.frames[1]->ppRows[1][3 * 9 + 1], 9);
}

TEST_F(CopyRegionTest, ErrorsEmptyTheDestination) {
  struct Case {
    int32_t x, y, w, h;
    int32_t error;
  };
  const Case cases[] = {{100, 0, 5, 5, kQVErrParamMismatch},
                        {0, 10, 5, 5, kQVErrParamMismatch},
                        {0, 0, 0, 5, kQVErrParamMismatch},
                        {0, 0, 5, -1, kQVErrParamMismatch}};
  for (const Case& c : cases) {
    SQVImgBuffer dst;
    const SQVImgFormat f = Format(4, 4, 2, 0);
    ASSERT_EQ(dst.Create(&f, 0), 1);
    int32_t error = 0;
    EXPECT_EQ(src_.CopyRegion(&dst, c.x, c.y, c.w, c.h, &error), 0);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(dst.frames.count, 0u);
    EXPECT_EQ(dst.fmt.Width, 0);
  }
}

TEST(QVImgBufferCopyRegionTest, SourceWithoutPixelSizeOrNotValidIsRefused) {
  SQVImgBuffer points;
  const SQVImgFormat f = Format(4, 4, 34, 0);
  ASSERT_EQ(points.Create(&f, 0), 1);
  SQVImgBuffer dst;
  int32_t error = 0;
  EXPECT_EQ(points.CopyRegion(&dst, 0, 0, 2, 2, &error), 0);
  EXPECT_EQ(error, kQVErrInitObject);

  // More frames than the format's tDesired: the destination, built from
  // tDesired, would not have a frame for each source frame.
  SQVImgBuffer extra;
  const SQVImgFormat one = Format(4, 4, 2, 1);
  ASSERT_EQ(extra.Create(&one, 0), 1);
  ASSERT_EQ(extra.frames.Append(SQVImgFrame::New()), 1);
  ASSERT_EQ(extra.frames[1]->Alloc(16, 4, 1), 1);
  EXPECT_EQ(extra.CopyRegion(&dst, 0, 0, 2, 2, &error), 0);
  EXPECT_EQ(error, kQVErrInitObject);
  EXPECT_EQ(dst.frames.count, 0u);
}

TEST(QVImgBufferCopyRegionTest, EmptySourceSlotLeavesTheDestinationSlotEmpty) {
  SQVImgBuffer src;
  const SQVImgFormat f = Format(8, 8, 8, 2);
  ASSERT_EQ(src.Create(&f, 0), 1);
  SQVImgFrame::Delete(src.frames[0]);
  src.frames[0] = nullptr;
  SQVImgBuffer dst;
  ASSERT_EQ(src.CopyRegion(&dst, 2, 2, 3, 3, nullptr), 1);
  ASSERT_EQ(dst.frames.count, 2u);
  EXPECT_EQ(dst.frames[0], nullptr);
  EXPECT_NE(dst.frames[1], nullptr);
  EXPECT_EQ(dst.fmt.BytPerLn, 12);
}

}  // namespace
