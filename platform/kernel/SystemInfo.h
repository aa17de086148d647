#pragma once
// Facts about the machine and the running process that the core reports
// and records: processors, the process's CPU affinity and scheduling
// priority, the kernel release.

#include <cstdint>
#include <optional>
#include <string>

namespace platform::kernel {

// Processors online now; 0 when the system does not say.
int32_t OnlineProcessorCount() noexcept;

int32_t CurrentProcessId() noexcept;

// The processors the process may run on, processor n as bit n (the first 64
// processors); nothing when the system does not say.
std::optional<uint64_t> ProcessAffinityMask() noexcept;

// The process's nice value (-20 highest priority .. 19 lowest); nothing
// when the system does not say.
std::optional<int32_t> ProcessNiceValue() noexcept;

// The running kernel's release text ("6.1.0-18-amd64"); empty when the
// system does not say.
std::string KernelRelease();

}  // namespace platform::kernel
