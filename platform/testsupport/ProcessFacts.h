#pragma once
// The test process and the programs it runs: the threads it has (to see
// that what a test started has ended) and another program run to its end,
// with a bound on the wait.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace platform::testsupport {

// Threads of this process right now.
size_t ThreadCount();
// Waits until the process has at most `count` threads (ended threads leave
// /proc a moment after their end is signalled). False after `patience`.
bool ThreadsSettleAt(size_t count, std::chrono::milliseconds patience = std::chrono::seconds(30));

struct ProgramRun {
  bool ended = false;  // false: still running after the patience, killed
  int exitCode = -1;   // when it exited
  int signal = 0;      // when a signal ended it
  std::string output;  // standard output and standard error together
};

// Runs the program (argv[0] is its path) with standard input from /dev/null
// and waits for its end, at most `patience`; one that runs longer is killed.
ProgramRun RunProgram(const std::vector<std::string>& argv,
                      std::chrono::milliseconds patience = std::chrono::seconds(90));

}  // namespace platform::testsupport
