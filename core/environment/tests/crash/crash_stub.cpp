// Test helper of the crash filter's tests, in two roles:
//   crash_stub <host pid> <program> <argv...>   a supervisor that, instead of
//       starting the program, writes the delay and the arguments it would
//       start with into the file $NUVEXA_CRASH_STUB_OUT
//   crash_stub --record-argv <args...>           a restarted program that
//       writes its own arguments into that file (and whether it started
//       with SIGUSR1 blocked)
// The file holds the delay (or "program") and then every argument, each
// ended by a NUL byte.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/environment/QVCrashRestart.h"

namespace {

int WriteOut(const std::string& first, const std::vector<std::string>& arguments) {
  const char* out = std::getenv("NUVEXA_CRASH_STUB_OUT");
  if (out == nullptr) return 3;
  const std::string temporary = std::string(out) + ".part";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return 3;
  std::fwrite(first.c_str(), 1, first.size() + 1, file);
  for (const std::string& argument : arguments) std::fwrite(argument.c_str(), 1, argument.size() + 1, file);
  std::fclose(file);
  return std::rename(temporary.c_str(), out) == 0 ? 0 : 3;
}

int Record(const std::string&, const std::vector<std::string>& arguments, int32_t delayMs) {
  return WriteOut(std::to_string(delayMs), arguments);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--record-argv") == 0) {
    // Whether it started with SIGUSR1 blocked, as the crashed host had it.
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    const std::string first = sigismember(&mask, SIGUSR1) == 1 ? "program, SIGUSR1 blocked" : "program";
    return WriteOut(first, std::vector<std::string>(argv, argv + argc));
  }
  return QVRunRestartSupervisor(argc, argv, 3, 4, &Record);
}
