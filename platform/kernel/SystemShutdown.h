#pragma once
// Asking the operating system to power the machine off or restart it: the
// system's shutdown program is started with a fixed argument vector (never
// through a shell), so no part of the caller's message can become a command
// or an option.
//
// The shutdown program takes a delay in whole minutes; a delay in seconds is
// rounded up, so the machine never goes down earlier than asked. The program
// has no counterpart of "close applications without asking" or of a reason
// code: the init system ends every process anyway.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform::kernel {

// The shutdown program in force unless a test replaces it.
inline constexpr const char* kSystemShutdownProgram = "/sbin/shutdown";
// How long RequestSystemShutdown waits for the program to report.
inline constexpr uint32_t kSystemShutdownAnswerMs = 30'000;

struct ShutdownOrder {
  uint32_t delaySeconds = 0;
  bool restart = false;
  // Shown to logged-in users; empty for none.
  std::string message;
};

// The argument vector for the program: program, "-r" or "-h", "--", then
// "now" or "+minutes", then the message when there is one. The "--" ends the
// options, so a message that starts with '-' stays a message.
std::vector<std::string> ShutdownArguments(const std::filesystem::path& program, const ShutdownOrder& order);

enum class ShutdownOutcome : int32_t {
  kStarted,     // the program ran and reported success (exit code 0)
  kNotStarted,  // the program could not be started (see systemError)
  kRefused,     // it ended with a non-zero exit code or a signal
  kNoAnswer,    // it did not end within the waiting time
};

struct ShutdownResult {
  ShutdownOutcome outcome = ShutdownOutcome::kNotStarted;
  // The program's exit code (kRefused), or 128 + the signal that ended it.
  int32_t exitCode = 0;
  // errno of the failed start (kNotStarted).
  int32_t systemError = 0;
};

// Runs the shutdown program in force for the order, with standard input from
// /dev/null and a fixed minimal environment, and waits up to answerMs for it
// to end. A program that has not ended by then is left running (and reaped
// when it ends); the result is kNoAnswer.
ShutdownResult RequestSystemShutdown(const ShutdownOrder& order, uint32_t answerMs = kSystemShutdownAnswerMs);

// The program in force.
std::filesystem::path SystemShutdownProgram();

// Replaces the shutdown program (an absolute path) while it lives, so tests
// run a program of their own instead of switching the machine off. Overrides
// nest; the innermost wins.
class ScopedShutdownProgram {
 public:
  explicit ScopedShutdownProgram(std::filesystem::path program);
  ~ScopedShutdownProgram();
  ScopedShutdownProgram(const ScopedShutdownProgram&) = delete;
  ScopedShutdownProgram& operator=(const ScopedShutdownProgram&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace platform::kernel
