#include "platform/messages/RegisteredMessage.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/messages/Msg.h"

namespace platform::messages {
namespace {

TEST(RegisteredMessage, SameNameGivesTheSameCodeIgnoringAsciiCase) {
  const uint32_t code = RegisterWindowMessage("NvTest.Calibration-Done");
  EXPECT_GE(code, kFirstRegisteredMessage);
  EXPECT_LE(code, kLastRegisteredMessage);
  EXPECT_EQ(RegisterWindowMessage("NvTest.Calibration-Done"), code);
  EXPECT_EQ(RegisterWindowMessage("nvtest.calibration-done"), code);
  EXPECT_EQ(RegisterWindowMessage("NVTEST.CALIBRATION-DONE"), code);
  EXPECT_NE(RegisterWindowMessage("NvTest.Calibration-Done "), code);
  EXPECT_NE(RegisterWindowMessage("NvTest.Calibration-Dono"), code);
}

TEST(RegisteredMessage, OnlyAsciiLettersFold) {
  EXPECT_NE(RegisterWindowMessage("NvTest.\xC3\xA9"), RegisterWindowMessage("NvTest.\xC3\x89"))
      << "é and É are different byte strings";
  EXPECT_NE(RegisterWindowMessage("NvTest.["), RegisterWindowMessage("NvTest.{"))
      << "'[' is not an upper-case '{'";
}

TEST(RegisteredMessage, EmptyNameIsRefused) { EXPECT_EQ(RegisterWindowMessage(""), 0u); }

TEST(RegisteredMessage, ThreadsRegisteringTheSameNamesAgree) {
  constexpr int kThreads = 8;
  constexpr int kNames = 50;
  std::vector<std::vector<uint32_t>> codes(kThreads, std::vector<uint32_t>(kNames));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kNames; ++i) {
        std::string name = "NvTest.Concurrent." + std::to_string(i);
        if (t % 2 == 1) {
          for (char& c : name) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
          }
        }
        codes[t][i] = RegisterWindowMessage(name);
      }
    });
  }
  for (auto& th : threads) th.join();
  std::set<uint32_t> distinct(codes[0].begin(), codes[0].end());
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kNames));
  for (int t = 1; t < kThreads; ++t) {
    EXPECT_EQ(codes[t], codes[0]) << "thread " << t;
  }
}

}  // namespace
}  // namespace platform::messages
