#include "core/scripts/QVGUIManipulationRequest.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

TEST(QVGUIManipulationRequestTest, InitGivesAnEmptyRequestWithIndexMinusOne) {
  SQVGUIManipulationRequest request;
  std::memset(&request, 0xA5, sizeof(request));
  InitGUIManipulationRequest(&request);
  EXPECT_EQ(request.index, -1);
  EXPECT_EQ(request.plainSize, 632u);
  EXPECT_EQ(request.ctrlData.type, 0u);
  EXPECT_EQ(request.ctrlData.initBuffer, nullptr);
  EXPECT_EQ(request.ctrlData.workBuffer, nullptr);
  EXPECT_EQ(request.next, nullptr);
  EXPECT_EQ(request.previous, nullptr);
  for (uint8_t byte : request.content) ASSERT_EQ(byte, 0);
}

TEST(QVGUIManipulationRequestTest, ClearReleasesTheControlDataAndZeroesThePlainPart) {
  SQVGUIManipulationRequest request;
  InitGUIManipulationRequest(&request);
  ASSERT_EQ(request.ctrlData.CreateInitBuffer(15, nullptr, 0), 1);
  ASSERT_NE(request.ctrlData.initBuffer, nullptr);
  request.content[0] = 7;
  request.content[627] = 9;
  request.index = 12;
  SQVGUIManipulationRequest neighbour;
  request.next = &neighbour;

  ClearGUIManipulationRequest(&request);
  EXPECT_EQ(request.index, -1);
  EXPECT_EQ(request.content[0], 0);
  EXPECT_EQ(request.content[627], 0);
  EXPECT_EQ(request.ctrlData.initBuffer, nullptr);
  EXPECT_EQ(request.ctrlData.type, 0u);
  // The queue links are the queue's.
  EXPECT_EQ(request.next, &neighbour);
  EXPECT_EQ(request.plainSize, 632u);
}

}  // namespace
