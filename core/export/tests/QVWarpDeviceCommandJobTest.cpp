#include "core/export/QVWarpDeviceCommandJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/export/QVWarpDeviceRegistry.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/pools/tests/QVWorkItemTestSupport.h"

namespace {

constexpr size_t kFixed = sizeof(SQVWarpDeviceCommandParam);

// What the last dispatcher call received. Written on the pool's dispatcher
// thread, read after Wait.
struct DispatchCall {
  int calls = 0;
  SQVWarpDeviceRegistry* registry = nullptr;
  std::string family;
  std::string command;
  std::string blockFamily;
  std::string text;
  uint32_t value = 0;
};
DispatchCall g_call;
int g_dispatchResult = 1;
int32_t g_dispatchError = 0;

int RecordingDispatch(SQVWarpDeviceRegistry* registry, const char* family,
                      const SQVWarpDeviceCommandParam* command, const char* text, uint32_t value,
                      int32_t* error) {
  ++g_call.calls;
  g_call.registry = registry;
  g_call.family = family;
  // The words handed over must be terminated inside their fields.
  g_call.command.assign(command->command, ::strnlen(command->command, kQVWarpDeviceWordLength));
  EXPECT_LT(g_call.command.size(), kQVWarpDeviceWordLength);
  g_call.blockFamily.assign(command->family, ::strnlen(command->family, kQVWarpDeviceWordLength));
  g_call.text = text;
  g_call.value = value;
  *error = g_dispatchError;
  return g_dispatchResult;
}

// A block as the script host builds it; textLength 0 means the text's size
// with its NUL.
struct BlockSpec {
  std::string command = "activate";
  std::string family = "mips";
  uint32_t value = 7;
  std::string text = "192.168.1.20";
  uint32_t textLength = 0;
  bool terminate = true;
};

std::vector<uint8_t> MakeBlock(const BlockSpec& spec) {
  SQVWarpDeviceCommandParam head{};
  std::memcpy(head.command, spec.command.data(), std::min(spec.command.size(), sizeof(head.command)));
  std::memcpy(head.family, spec.family.data(), std::min(spec.family.size(), sizeof(head.family)));
  head.value = spec.value;
  const size_t textBytes = spec.text.size() + (spec.terminate ? 1 : 0);
  head.textLength = spec.textLength != 0 ? spec.textLength : static_cast<uint32_t>(textBytes);
  std::vector<uint8_t> block(kFixed + textBytes);
  std::memcpy(block.data(), &head, kFixed);
  std::memcpy(block.data() + kFixed, spec.text.data(), spec.text.size());
  return block;
}

class WarpDeviceCommandJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_call = {};
    g_dispatchResult = 1;
    g_dispatchError = kQVErrNone;
    previous_ = QVSetWarpDeviceDispatchProc(&RecordingDispatch);
  }
  void TearDown() override { QVSetWarpDeviceDispatchProc(previous_); }

  int context_ = 0;
  QVWarpDeviceDispatchProc previous_ = nullptr;
};

TEST_F(WarpDeviceCommandJobTest, UnusableBlocksAreRefusedWithoutReachingTheDispatcher) {
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
    bool context;
  };
  BlockSpec noNul;
  noNul.terminate = false;
  BlockSpec longText;
  longText.textLength = 14;  // one byte more than the block holds
  BlockSpec hugeText;
  hugeText.textLength = 0xFFFFFFFFu;
  BlockSpec nulTooEarly;
  nulTooEarly.text = std::string("abc\0def", 7);
  nulTooEarly.terminate = false;  // the NUL lies inside, but the last byte is 'f'
  BlockSpec noCommand;
  noCommand.command.clear();
  BlockSpec noFamily;
  noFamily.family.clear();
  std::vector<uint8_t> zeroLength = MakeBlock({});
  std::memset(zeroLength.data() + offsetof(SQVWarpDeviceCommandParam, textLength), 0, 4);
  std::vector<uint8_t> fixedOnly = MakeBlock({});
  fixedOnly.resize(kFixed);

  const Case cases[] = {
      {"empty block", {}, true},
      {"shorter than the fixed part", std::vector<uint8_t>(kFixed - 1, 'a'), true},
      {"fixed part without its text", fixedOnly, true},
      {"no context", MakeBlock({}), false},
      {"text length 0", zeroLength, true},
      {"text longer than the block", MakeBlock(longText), true},
      {"text length near 2^32", MakeBlock(hugeText), true},
      {"text without NUL", MakeBlock(noNul), true},
      {"text whose last byte is not NUL", MakeBlock(nulTooEarly), true},
      {"empty command word", MakeBlock(noCommand), true},
      {"empty device family", MakeBlock(noFamily), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QVWorkItemOutcome out =
        QVRunOneWorkItem(&WarpDeviceCommandJob, c.block, c.context ? &context_ : nullptr);
    EXPECT_EQ(out.done, 1);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.error, kQVErrParamMissing);
  }
  EXPECT_EQ(g_call.calls, 0);
}

TEST_F(WarpDeviceCommandJobTest, DispatcherGetsTheCoreRegistryAndTheNormalisedWords) {
  struct Case {
    std::string command;
    std::string family;
    const char* expectedCommand;
    const char* expectedFamily;
  };
  const Case cases[] = {
      {"activate", "Warper4K", "activate", "Warper4K"},
      {"deactivate", "mips", "deactivate", "mips"},
      {"test", "pulse", "test", "pulse"},
      {"transfer", "Norxe", "transfer", "Norxe"},
      {"command", "DELTA", "command", "DELTA"},
      {"command", "hive", "command", "hive"},
      {"reboot", "hive", "undefined", "hive"},
      {"Activate", "MIPS", "undefined", "undefined"},
      {"test", "warper4k ", "test", "undefined"},
      // Fields filled to their end with no NUL are read no further.
      {std::string(kQVWarpDeviceWordLength, 'x'), std::string(kQVWarpDeviceWordLength, 'y'), "undefined",
       "undefined"},
  };
  uint32_t value = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " / " + c.family);
    g_call = {};
    BlockSpec spec;
    spec.command = c.command;
    spec.family = c.family;
    spec.value = ++value;
    spec.text = "pattern " + std::to_string(value);
    const QVWorkItemOutcome out = QVRunOneWorkItem(&WarpDeviceCommandJob, MakeBlock(spec), &context_);
    EXPECT_EQ(out.done, 1);
    EXPECT_EQ(out.result, 1);
    EXPECT_EQ(out.error, kQVErrNone);
    ASSERT_EQ(g_call.calls, 1);
    EXPECT_EQ(g_call.registry, &QVGetWarpDeviceRegistry());
    EXPECT_EQ(g_call.command, c.expectedCommand);
    EXPECT_EQ(g_call.family, c.expectedFamily);
    EXPECT_EQ(g_call.blockFamily, c.expectedFamily);
    EXPECT_EQ(g_call.text, spec.text);
    EXPECT_EQ(g_call.value, value);
  }
}

TEST_F(WarpDeviceCommandJobTest, TextIsTakenByItsLengthFromALargerBlock) {
  // Only the NUL: an empty text is still a text. Bytes after it are not read.
  BlockSpec spec;
  spec.text.clear();
  std::vector<uint8_t> block = MakeBlock(spec);
  block.push_back('z');
  const QVWorkItemOutcome out = QVRunOneWorkItem(&WarpDeviceCommandJob, block, &context_);
  EXPECT_EQ(out.result, 1);
  ASSERT_EQ(g_call.calls, 1);
  EXPECT_EQ(g_call.text, "");
}

TEST_F(WarpDeviceCommandJobTest, DispatcherFailureBecomesTheItemsResultAndError) {
  g_dispatchResult = -1;
  g_dispatchError = kQVErrGetData;
  const QVWorkItemOutcome out = QVRunOneWorkItem(&WarpDeviceCommandJob, MakeBlock({}), &context_);
  EXPECT_EQ(out.done, 1);
  EXPECT_EQ(out.result, -1);
  EXPECT_EQ(out.error, kQVErrGetData);
}

TEST_F(WarpDeviceCommandJobTest, WithoutDeviceSupportTheCommandFailsAsNotAvailable) {
  QVSetWarpDeviceDispatchProc(nullptr);
  const QVWorkItemOutcome out = QVRunOneWorkItem(&WarpDeviceCommandJob, MakeBlock({}), &context_);
  EXPECT_EQ(out.done, 1);
  EXPECT_EQ(out.result, -1);
  EXPECT_EQ(out.error, kQVErrAreaUnavailable);
  EXPECT_EQ(g_call.calls, 0);
}

}  // namespace
