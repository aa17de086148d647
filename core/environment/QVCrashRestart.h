#pragma once
// The automatic restart after a crash: the record the crash filter writes
// into the supervisor's pipe, and the supervisor's body.
//
// The supervisor is started by the filter's install as
//   nuvexa_restart <host pid> <program> <argv[0]> <arguments...>
// with the pipe's read end as descriptor 3 and a pidfd of the host as 4. When the host ends normally the
// pipe closes and the supervisor leaves. When a record arrives it waits for
// the host's end (through a pidfd), sleeps the record's delay and starts the
// program with the original arguments, plus "/L:" joined to the last setup
// file when the record asks for it. No shell is involved: every argument,
// quotes, blanks and semicolons included, arrives as it is.

#include <spawn.h>

#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t kQVRestartRecordMagic = 0x4E565253u;
inline constexpr size_t kQVRestartPathChars = 260;

struct SQVRestartRecord {
  uint32_t magic;
  int32_t delayMs;
  int32_t loadLast;  // 1: add "/L:" with path (when path is not empty)
  char path[kQVRestartPathChars];
};
static_assert(sizeof(SQVRestartRecord) == 272);

// The arguments of the restarted program: the original ones (argv[0]
// first), an earlier "/L:" switch dropped when a new one is added.
std::vector<std::string> QVRestartArguments(const std::vector<std::string>& original,
                                            const SQVRestartRecord& record);

// Starts the program (after the delay has passed). 0 started.
using QVRestartLauncher = int (*)(const std::string& program, const std::vector<std::string>& arguments,
                                  int32_t delayMs);

// The supervisor's body with argv as above, the record read from recordFd
// and the host's end awaited on hostFd (-1: none; then the host must be the
// parent). 0 when the host ended without a record or the program was
// started; 1 the program could not be started; 2 bad arguments or a bad
// record.
int QVRunRestartSupervisor(int argc, char** argv, int recordFd, int hostFd, QVRestartLauncher launch);

// Spawn attributes that give the new process a clean signal state: nothing
// blocked and every signal at its default action, whatever the spawning
// thread had.
void QVCleanSpawnSignals(posix_spawnattr_t* attributes);

// The real launcher: posix_spawn with the supervisor's environment.
int QVSpawnRestartProgram(const std::string& program, const std::vector<std::string>& arguments,
                          int32_t delayMs);
