// The main of every test program: the same clean environment for all tests.

#include <gtest/gtest.h>

#include "platform/testsupport/TestEnvironment.h"

int main(int argc, char** argv) {
  platform::testsupport::PrepareProcessEnvironment();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
