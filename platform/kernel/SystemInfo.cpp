#include "platform/kernel/SystemInfo.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>

namespace platform::kernel {

int32_t OnlineProcessorCount() noexcept {
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int32_t>(online) : 0;
}

int32_t CurrentProcessId() noexcept { return static_cast<int32_t>(::getpid()); }

std::optional<uint64_t> ProcessAffinityMask() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) != 0) return std::nullopt;
  uint64_t mask = 0;
  for (int cpu = 0; cpu < 64; ++cpu) {
    if (CPU_ISSET(cpu, &set)) mask |= uint64_t{1} << cpu;
  }
  return mask;
}

std::optional<int32_t> ProcessNiceValue() noexcept {
  // -1 is a valid nice value: only errno tells a failure apart.
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, 0);
  if (nice == -1 && errno != 0) return std::nullopt;
  return nice;
}

std::string KernelRelease() {
  struct utsname system {};
  if (::uname(&system) != 0) return {};
  return system.release;
}

}  // namespace platform::kernel
