#include "platform/kernel/SystemInfo.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

namespace platform::kernel {
namespace {

TEST(SystemInfoTest, ProcessorsAndAffinityAgreeWithTheSystem) {
  const int32_t online = OnlineProcessorCount();
  EXPECT_GE(online, 1);
  EXPECT_EQ(online, static_cast<int32_t>(::sysconf(_SC_NPROCESSORS_ONLN)));
  const auto mask = ProcessAffinityMask();
  ASSERT_TRUE(mask.has_value());
  EXPECT_NE(*mask, 0u);
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
  const int allowed = CPU_COUNT(&set);
  if (allowed <= 64) {
    EXPECT_EQ(std::popcount(*mask), allowed);
  }
}

TEST(SystemInfoTest, AffinityFollowsARestrictedSet) {
  cpu_set_t saved;
  ASSERT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
  int first = -1;
  for (int cpu = 0; cpu < 64 && first < 0; ++cpu) {
    if (CPU_ISSET(cpu, &saved)) first = cpu;
  }
  if (first < 0) GTEST_SKIP() << "no processor below 64 is allowed";
  // The mask is the process's; on Linux that is the calling thread's set,
  // so a thread of its own restricts itself and asks.
  std::optional<uint64_t> seen;
  std::thread worker([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (::sched_setaffinity(0, sizeof one, &one) == 0) seen = ProcessAffinityMask();
  });
  worker.join();
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(*seen, uint64_t{1} << first);
}

TEST(SystemInfoTest, ProcessIdAndNiceValueAreThisProcesss) {
  EXPECT_EQ(CurrentProcessId(), static_cast<int32_t>(::getpid()));
  const auto nice = ProcessNiceValue();
  ASSERT_TRUE(nice.has_value());
  EXPECT_GE(*nice, -20);
  EXPECT_LE(*nice, 19);
  errno = 0;
  EXPECT_EQ(*nice, ::getpriority(PRIO_PROCESS, 0));
}

TEST(SystemInfoTest, KernelReleaseIsTheRunningKernels) {
  utsname system{};
  ASSERT_EQ(::uname(&system), 0);
  EXPECT_EQ(KernelRelease(), system.release);
  EXPECT_FALSE(KernelRelease().empty());
}

}  // namespace
}  // namespace platform::kernel
